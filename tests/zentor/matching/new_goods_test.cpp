// Adding the new lines of a load as they stand, undoing a barcode binding, the lines that
// "Добавить все позиции" holds back, and completing a bound line, on a temporary workspace.

#include "tests/support/TestSupport.h"
#include "tests/zentor/matching/NewLinesDesk.h"
#include "zentor/matching/uNewGoods.h"
#include "zentor/matching/uSuggestLoad.h"

#include <gtest/gtest.h>

using namespace zmatch;

namespace {

const QString kAspirin = QStringLiteral("Аспирин 500мг №10");
const QString kBayer = QStringLiteral("Байер");

// gtest builds a new fixture object for each test, so every test gets its own workspace, supplier
// and list.
class NewGoodsTest : public ::testing::Test, public ztest::NewLinesDesk {
protected:
    qint64 pricesOf(qint64 card)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fgoodsvendors_id=?"), {card});
    }
    // Reads the id through count, so a pair with no card gives 0, and if several cards match, only
    // the first row's id is returned.
    qint64 cardOf(const QString& good, const QString& vendor)
    {
        return count(QStringLiteral("SELECT gv.id FROM tgoodsvendors gv JOIN tgoods g ON g.id=gv.fgoods_id "
                                    "JOIN tvendors v ON v.id=gv.fvendors_id WHERE g.fname=? AND v.fname=?"),
                     {good, vendor});
    }
};

TEST_F(NewGoodsTest, AddAllReusesNamesAndCreatesEachNewOneOnce)
{
    const qint64 aspirin = goods(kAspirin), bayer = vendor(kBayer);
    // Counted after the known name is seeded, so the later "+ 1" check measures only the names
    // that fAddNewLines creates.
    const qint64 goodsBefore = count(QStringLiteral("SELECT COUNT(*) FROM tgoods"));
    add({.good = kAspirin, .vendor = kBayer, .code = QStringLiteral("101"), .barcode = QStringLiteral("4820000000011")});
    // The comment is 3100 characters long, and the check at the end expects the stored one to be
    // cut to 3000.
    add({.good = QStringLiteral("Ксилонорм 0,1% 10мл"), .vendor = QStringLiteral("Фармак АТ"), .code = QStringLiteral("102"),
         .uktzed = QStringLiteral("300490"), .box = 1, .comment = QString(3100, QChar(u'к'))});
    // Same name and manufacturer as the line above with a different code, so it must reuse what
    // that line created instead of creating a second name or card.
    add({.good = QStringLiteral("Ксилонорм 0,1% 10мл"), .vendor = QStringLiteral("Фармак АТ"), .code = QStringLiteral("103")});

    // The return value is the number of lines written, here all three.
    EXPECT_EQ(fAddNewLines(dm, lines, allRows(), source, fb), 3);

    // the existing name and manufacturer are reused: one card of theirs with the line's barcode
    const qint64 known = cardOf(kAspirin, kBayer);
    EXPECT_EQ(rows(QStringLiteral("SELECT fgoods_id,fvendors_id,fbarcode FROM tgoodsvendors WHERE id=?"), {known}),
              QStringList{QStringLiteral("%1|%2|4820000000011").arg(aspirin).arg(bayer)});
    // the two lines of one new name: one name, one manufacturer (both automatic), one card, two price lines
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods")), goodsBefore + 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=?"), {QStringLiteral("Ксилонорм 0,1% 10мл")}),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tvendors WHERE fname=?"), {QStringLiteral("Фармак АТ")}),
              QStringList{QStringLiteral("2")});
    const qint64 fresh = cardOf(QStringLiteral("Ксилонорм 0,1% 10мл"), QStringLiteral("Фармак АТ"));
    // Counts the cards that share the new card's goods id, so 1 means the second line did not
    // create a second card.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE fgoods_id=(SELECT fgoods_id FROM tgoodsvendors WHERE id=?)"),
                    {fresh}),
              1);
    // Each price line is written under the fixture's supplier and with the source's date, which
    // rows prints as day.month.year.
    EXPECT_EQ(rows(QStringLiteral("SELECT fcodeout,fsuppliers_id,ftype,flistgoods_id,flistvendors_id,fdate FROM tprice "
                                  "WHERE fgoodsvendors_id=? ORDER BY fcodeout"),
                   {fresh}),
              (QStringList{QStringLiteral("102|%1|1|1|1|01.12.2026").arg(source.supplierId),
                           QStringLiteral("103|%1|1|1|1|01.12.2026").arg(source.supplierId)}));
    EXPECT_EQ(rows(QStringLiteral("SELECT fuzdk,fbox FROM tgoodsvendors WHERE id=?"), {fresh}), QStringList{QStringLiteral("300490|1")});
    EXPECT_EQ(count(QStringLiteral("SELECT CHAR_LENGTH(fcomment) FROM tgvcomment WHERE fgoodsvendors_id=?"), {fresh}), 3000);
}

TEST_F(NewGoodsTest, ASecondAdditionOfTheSameLineWritesNothing)
{
    add({.good = QStringLiteral("Новинка"), .vendor = kBayer, .code = QStringLiteral("7")});
    // The second call on the same row writes no new price line and returns 0.
    EXPECT_EQ(fAddNewLines(dm, lines, {0}, source, fb), 1);
    EXPECT_EQ(fAddNewLines(dm, lines, {0}, source, fb), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 1);
    // the line shows the card it was written to
    lines.first();
    // The added card's id is written back into the line's fgv_id.
    EXPECT_EQ(lines.asInt(QStringLiteral("fgv_id")), cardOf(QStringLiteral("Новинка"), kBayer));
}

TEST_F(NewGoodsTest, BarcodeBoundLineIsSkippedUntilTheBindingIsUndone)
{
    // The card already holds the line's barcode, and the line points to it through gv, so the line
    // counts as bound rather than new.
    const qint64 bound = card(goods(kAspirin), vendor(kBayer), QStringLiteral("4820000000011"));
    add({.good = QStringLiteral("Аспірин 0,5 №10"), .vendor = QStringLiteral("Bayer AG"), .gv = bound, .code = QStringLiteral("5"),
         .barcode = QStringLiteral("4820000000011")});
    // A bound line is skipped: 0 is returned and no price line is written.
    EXPECT_EQ(fAddNewLines(dm, lines, allRows(), source, fb), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 0);

    lines.first();
    // Undoing clears the barcode on the card (read as '-' through COALESCE) and resets the line's
    // fgv_id and fg_id to 0.
    ASSERT_TRUE(fUndoBarcodeBinding(dm, lines));
    EXPECT_EQ(rows(QStringLiteral("SELECT COALESCE(fbarcode,'-') FROM tgoodsvendors WHERE id=?"), {bound}), QStringList{QStringLiteral("-")});
    EXPECT_EQ(lines.asInt(QStringLiteral("fgv_id")), 0);
    EXPECT_EQ(lines.asInt(QStringLiteral("fg_id")), 0);

    // Once unbound, the line is added under its own names as a new card with one price line.
    EXPECT_EQ(fAddNewLines(dm, lines, allRows(), source, fb), 1);
    EXPECT_EQ(pricesOf(cardOf(QStringLiteral("Аспірин 0,5 №10"), QStringLiteral("Bayer AG"))), 1);
}

TEST_F(NewGoodsTest, ALineThatFailsIsReportedAndTheOthersAreAdded)
{
    add({.good = QStringLiteral("Первый"), .vendor = kBayer, .code = QStringLiteral("12A")});
    add({.good = QStringLiteral("Второй"), .vendor = kBayer, .code = QStringLiteral("13")});
    // The "12A" line fails its integer check while "13" is written, so the result is 1, and the
    // failure goes to fb instead of stopping the run.
    EXPECT_EQ(fAddNewLines(dm, lines, allRows(), source, fb), 1);
    // the message names the line and the reason, in readable words
    EXPECT_TRUE(fb.lines.join(QLatin1Char('\n')).contains(QStringLiteral(" Ошибка-Первый Код поставщика не является целым числом-12A")))
        << fb.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT fcodeout FROM tprice")), QStringList{QStringLiteral("13")});
}

TEST_F(NewGoodsTest, NearCertainMatchesAreHeldBackFromAddAll)
{
    goods(kAspirin);
    vendor(kBayer);
    zentor::SuggestIndex goodsIndex, vendorsIndex;
    QString error;
    // The false index is built over goods names and the true index over manufacturers. Both are
    // built after the seeding so they contain those names.
    ASSERT_TRUE(fBuildSuggestIndex(dm, false, goodsIndex, &error)) << error.toStdString();
    ASSERT_TRUE(fBuildSuggestIndex(dm, true, vendorsIndex, &error)) << error.toStdString();
    add({.good = kAspirin, .vendor = kBayer});                            // exact: reused, nothing new
    add({.good = QStringLiteral("АСПИРИН  500мг №10"), .vendor = kBayer});  // would be a new name
    // The manufacturer differs from the stored one only in letter case, while the goods name
    // matches nothing.
    add({.good = QStringLiteral("Нечто совсем другое"), .vendor = QStringLiteral("БАЙЕР")});
    add({.good = QStringLiteral("аспирин 500мг №10"), .vendor = kBayer, .gv = 1});  // priced already
    const QList<NearMatch> held = fNearCertainLines(dm, lines, allRows(), goodsIndex, vendorsIndex, &error);
    // Row 0 matches exactly and row 3 already has a card, so only rows 1 and 2 are held. The
    // vendor flag tells which side matched, and suggestion names the stored spelling.
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held[0].row, 1);
    EXPECT_FALSE(held[0].vendor);
    EXPECT_EQ(held[0].suggestion.name, kAspirin);
    EXPECT_EQ(held[1].row, 2);
    EXPECT_TRUE(held[1].vendor);
    EXPECT_EQ(held[1].suggestion.name, kBayer);
}

// Completing a bound line: the card's empty attributes are filled, "0" is no UKTZED code,
// the supplier's line of the card is refreshed, and the line leaves the list.
TEST_F(NewGoodsTest, CompletingFillsTheCardAndRefreshesThePriceLine)
{
    const qint64 g = goods(kAspirin), v = vendor(kBayer);
    const qint64 c = card(g, v);
    // The supplier's existing line for this card. Completion must update this row in place (same
    // id) rather than add another.
    const qint64 existing = priceLine(c, QStringLiteral("1"));
    // UKTZED "0" must leave fuzdk empty. The barcode, box and morion fill the card's empty
    // attributes.
    add({.good = QStringLiteral("Аспирин"), .vendor = QStringLiteral("Bayer"), .g = g, .v = v, .code = QStringLiteral("44"),
         .barcode = QStringLiteral("4820000000011"), .uktzed = QStringLiteral("0"), .box = 10, .morion = 555, .price = 12.5});
    lines.first();
    // Completing takes the current record and, on success, removes it from the list, which leaves
    // zero records.
    ASSERT_TRUE(pCheckGOODSVENDORS(dm, lines, source, {}, QStringLiteral("Аспирин"), fb));
    EXPECT_EQ(lines.recordCount(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT fbarcode,fmorion,fbox,COALESCE(fuzdk,'') FROM tgoodsvendors WHERE id=?"), {c}),
              QStringList{QStringLiteral("4820000000011|555|10|")});
    EXPECT_EQ(rows(QStringLiteral("SELECT id,fcodeout,fprice,ftotal FROM tprice WHERE fgoodsvendors_id=?"), {c}),
              QStringList{QStringLiteral("%1|44|12.5|3").arg(existing)});

    // a card's own values stay; a line of the placeholder manufacturer takes the goods' card
    // when the option says so, else gets a card of its own
    const qint64 g2 = goods(QStringLiteral("Бинт"));
    // This card already has its own barcode and UKTZED, which must survive a line that carries
    // different values.
    const qint64 c2 = card(g2, v, QStringLiteral("111"), QStringLiteral("3005"));
    add({.good = QStringLiteral("Бинт"), .vendor = QString(), .g = g2, .v = 1, .barcode = QStringLiteral("222"), .uktzed = QStringLiteral("3006")});
    lines.first();
    CompleteOptions byGoods;
    byGoods.findVendorByGoods = true;
    // With findVendorByGoods, a line of manufacturer 1 is attached to the goods' existing card c2
    // and gets one price line there.
    ASSERT_TRUE(pCheckGOODSVENDORS(dm, lines, source, byGoods, QStringLiteral("Бинт"), fb));
    EXPECT_EQ(rows(QStringLiteral("SELECT fbarcode,fuzdk FROM tgoodsvendors WHERE id=?"), {c2}), QStringList{QStringLiteral("111|3005")});
    EXPECT_EQ(pricesOf(c2), 1);
    add({.good = QStringLiteral("Бинт"), .vendor = QString(), .g = g2, .v = 1, .code = QStringLiteral("9")});
    lines.first();
    // Without the option, the same kind of line gets a new card under manufacturer 1. The check
    // finds that card through the name stored for id 1.
    ASSERT_TRUE(pCheckGOODSVENDORS(dm, lines, source, {}, QStringLiteral("Бинт"), fb));
    EXPECT_EQ(pricesOf(cardOf(QStringLiteral("Бинт"), rows(QStringLiteral("SELECT fname FROM tvendors WHERE id=1")).value(0))), 1);
}

// The list rebuilt from the workspace: every price line whose card has an automatic name
// (goods or manufacturer), with its own supplier, code and price date; nothing else.
TEST_F(NewGoodsTest, StrandedLinesComeBackFromTheWorkspace)
{
    // The second argument 2 gives an automatic name. Here one goods name and one manufacturer are
    // automatic, and the others are standard.
    const qint64 aspirin = goods(QStringLiteral("Аспирин")), upsa = goods(QStringLiteral("АСПИРИН УПСА"), 2);
    const qint64 bayer = vendor(QStringLiteral("Байер")), bristol = vendor(QStringLiteral("BRISTOL"), 2);
    const qint64 other = sql(QStringLiteral("INSERT INTO tsuppliers(fname) VALUES('Вента') RETURNING id"));
    priceLine(card(aspirin, bayer), QStringLiteral("1"));  // both names standard: not listed
    priceLine(card(aspirin, 1), QStringLiteral("2"));     // the placeholder manufacturer: not listed
    const qint64 upsaCard = card(upsa, bayer, QStringLiteral("4820000000017"));
    // A second supplier's line with its own text, code, price date and price, on a card with a
    // barcode. Its automatic goods name makes it listed.
    sql(QStringLiteral("INSERT INTO tprice(fsuppliers_id,fgoodsvendors_id,fcodeout,fprice,ftype,fgood,fvendor,fdate,fnds) "
                       "VALUES(?,?,12345,7.5,1,'Аспирин Упса шип.','Bayer',?,20)"),
        {other, upsaCard, QDate(2026, 11, 30)});
    const qint64 bristolCard = card(aspirin, bristol);
    // A standard goods name with an automatic manufacturer. The row checks below expect this line
    // to be listed too.
    priceLine(bristolCard, QStringLiteral("3"));

    zfb::Dataset list;
    zprice::defineNewLinesFields(list);
    // Adds the supplier and date fields only when the loader's field set lacks them, so
    // defineField is never called twice for one name.
    for (const char* f : {"fsuppliers_id", "fpricedate"})  // the fields lines of several suppliers carry
        if (list.fieldIndex(QLatin1String(f)) < 0)
            list.defineField(QLatin1String(f), QLatin1String(f) == QLatin1String("fpricedate") ? zfb::FieldType::DateTime
                                                                                           : zfb::FieldType::Integer);
    zmatch::NewLinesSource first;
    QString error;
    // Two lines qualify. first receives the source of the first listed line, and error is filled
    // on failure.
    ASSERT_EQ(zmatch::fLoadStrandedLines(dm, list, &first, &error), 2) << error.toStdString();
    // Reads a cell of the list as text, looked up by field name.
    auto at = [&](int row, const char* field) { return list.rowValue(row, list.fieldIndex(QLatin1String(field))).toString(); };
    // ordered by supplier: the fixture's supplier first
    EXPECT_EQ(first.supplierId, source.supplierId);
    EXPECT_EQ(at(0, "fsuppliers_id").toLongLong(), source.supplierId);
    EXPECT_EQ(at(0, "fgood"), QStringLiteral("Аспирин"));  // the standard name is kept
    EXPECT_EQ(at(0, "fg_id").toLongLong(), aspirin);
    // The automatic manufacturer leaves fv_id at 0, and its name goes into foldvendors.
    EXPECT_EQ(at(0, "fv_id").toLongLong(), 0);
    EXPECT_EQ(at(0, "foldvendors"), QStringLiteral("BRISTOL"));
    EXPECT_EQ(at(0, "fgv_id").toLongLong(), bristolCard);
    EXPECT_EQ(at(1, "fsuppliers_id").toLongLong(), other);
    EXPECT_EQ(list.rowValue(1, list.fieldIndex(QStringLiteral("fpricedate"))).toDate(), QDate(2026, 11, 30));
    EXPECT_EQ(at(1, "foldgoods"), QStringLiteral("Аспирин Упса шип."));  // the supplier's own text
    // The automatic goods name leaves fg_id at 0, while the standard manufacturer's id is kept.
    EXPECT_EQ(at(1, "fg_id").toLongLong(), 0);
    EXPECT_EQ(at(1, "fv_id").toLongLong(), bayer);
    EXPECT_EQ(at(1, "fcodeout"), QStringLiteral("12345"));
    EXPECT_EQ(at(1, "fbarcode"), QStringLiteral("4820000000017"));
    EXPECT_EQ(at(1, "fprice").toDouble(), 7.5);
    EXPECT_EQ(at(1, "fgv_id").toLongLong(), upsaCard);

    // a second call replaces the list
    EXPECT_EQ(zmatch::fLoadStrandedLines(dm, list), 2);
    EXPECT_EQ(list.recordCount(), 2);
}

}  // namespace
