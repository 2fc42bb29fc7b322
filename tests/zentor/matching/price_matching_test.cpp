// Binding suppliers' names to standard names: the prefill and filter rules, the two modes
// over the list of new lines, binding, rename, add, merge and saving, on a temporary
// workspace; and the whole road from a load through matching to the next load.

#include "tests/support/TestSupport.h"
#include "tests/zentor/matching/NewLinesDesk.h"
#include "zentor/matching/uPriceMatching.h"
#include "zentor/matching/uRepairs.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zmatch;

namespace {

// The table pins fPrefill's cases: a two-letter name comes back whole, the 7- and 15-character
// names give their first five letters, the 21-character name gives its whole first word, and a
// 30-character name with no blank gives an empty string.
TEST(PriceMatchingRules, Prefill)
{
    // Plain char pointers hold the UTF-8 Cyrillic literals, and each is turned into a QString with
    // fromUtf8 at the comparison.
    struct Case {
        const char* alias;
        const char* prefill;
    } cases[] = {
        {"Аспирин", "Аспир"},
        {"Но", "Но"},
        {"Парацетамол 200мг №10", "Парацетамол"},                // 21 characters: the first word
        {"АМОКСИЦИЛЛИНКЛАВУЛАНАТ500125МГ", ""},                // 30 characters, no blank: empty
        {"Анальгин 500 мг", "Аналь"},
    };
    // The alias is streamed into each expectation, so a failing case names itself in the test
    // output.
    for (const Case& c : cases)
        EXPECT_EQ(fPrefill(QString::fromUtf8(c.alias)), QString::fromUtf8(c.prefill)) << c.alias;
}

// The fixture uses dm, fb, lines and source without declaring them, so they come from
// NewLinesDesk, as do the helpers goods, add, vendor, card, sql, rows and count.
class PriceMatchingTest : public ::testing::Test, public ztest::NewLinesDesk {
protected:
    // Base classes are built before members, so dm and fb already exist when pm takes them in its
    // constructor.
    PriceMatchingTest() : pm(dm, fb) {}
    // Reads fname from every row of the standard list in its current order, so tests compare both
    // which names a filter keeps and their order.
    QStringList standardNames()
    {
        QStringList out;
        for (int r = 0; r < pm.standard().recordCount(); ++r)
            out << pm.standard().rowValue(r, pm.standard().fieldIndex(QStringLiteral("fname"))).toString();
        return out;
    }
    // Same walk over the matching list's foldname column, the suppliers' aliases still waiting to
    // be bound.
    QStringList matchingAliases()
    {
        QStringList out;
        for (int r = 0; r < pm.matching().recordCount(); ++r)
            out << pm.matching().rowValue(r, pm.matching().fieldIndex(QStringLiteral("foldname"))).toString();
        return out;
    }
    // EXPECT_TRUE records a failure with the error text but lets the test go on; callers wrap the
    // returned flag in ASSERT_TRUE to stop there.
    bool open(MatchMode mode)
    {
        QString error;
        const bool ok = pm.fOpenMergeGoodsOrVendors(mode, lines, source, {}, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    PriceMatching pm;
};

// The filter words are parameters: a quote or a wildcard in them is only a letter.
TEST_F(PriceMatchingTest, LeftFilterFindsTheFormsOfBothWords)
{
    // Nine names of type 0 are the offered standard names; the mixed case and word order test that
    // the filter ignores both.
    for (const char* name : {"Аспирин таблетки 500", "АСПИРИН ТАБЛЕТКИ", "Таблетки аспирин", "Аспирин капсулы",
                             "Анальгин таблетки", "Глюкоза 5% раствор", "Глюкоза 50 раствор", "Служебное", "Авто"})
        goods(QString::fromUtf8(name), 0);
    goods(QStringLiteral("Аспирин таблетки авто"), 2);  // automatic names are not offered
    ASSERT_TRUE(open(MatchMode::Goods));

    // Blanks and case in the box are ignored. Each kept name has both words in some order, while
    // "Аспирин капсулы" and "Анальгин таблетки" have only one and drop out, as does the automatic
    // name.
    pm.setLeftText(QStringLiteral("  аспирин таблетки "), BoxMode::LeftFilter);
    EXPECT_EQ(standardNames(), (QStringList{QStringLiteral("АСПИРИН ТАБЛЕТКИ"), QStringLiteral("Аспирин таблетки 500"),
                                            QStringLiteral("Таблетки аспирин")}));
    // The filter words never appear in the query text, which shows they are bound as parameters.
    EXPECT_FALSE(pm.standard().sqlText().contains(QStringLiteral("аспирин"), Qt::CaseInsensitive));
    // "5%" keeps only "Глюкоза 5% раствор" and not "Глюкоза 50 раствор", so % matches only itself.
    pm.setLeftText(QStringLiteral("5%"), BoxMode::LeftFilter);
    EXPECT_EQ(standardNames(), QStringList{QStringLiteral("Глюкоза 5% раствор")});
    pm.setLeftText(QStringLiteral("о\"р"), BoxMode::RightFilter);  // any button but the left search filters
    EXPECT_TRUE(standardNames().isEmpty());
    pm.setLeftText(QString(), BoxMode::LeftFilter);
    // The count is the nine type-0 names plus the placeholder; the type-2 name stays out even
    // without a filter.
    EXPECT_EQ(standardNames().size(), 10);  // with the workspace's placeholder name

    // search: the first name beginning with the text, whatever its case
    pm.setLeftText(QStringLiteral("глюкоза 50"), BoxMode::LeftSearch);
    // Search leaves the list whole and moves the current row; "глюкоза 50" picks the 50 solution,
    // not the 5% one.
    EXPECT_EQ(pm.standard().asString(QStringLiteral("fname")), QStringLiteral("Глюкоза 50 раствор"));
}

// All four aliases are unbound under the same supplier manufacturer, so each is listed.
TEST_F(PriceMatchingTest, RightBoxSearchFilterAndPrefix)
{
    for (const char* alias : {"Бета", "альфа плюс", "Альфа", "Гамма альфа"})
        add({.good = QString::fromUtf8(alias), .vendor = QStringLiteral("В")});
    ASSERT_TRUE(open(MatchMode::Goods));
    pm.setRightText(QStringLiteral("альфа"), BoxMode::RightFilter);
    // Filter keeps aliases containing "альфа" anywhere, in any case; only "Бета" drops out.
    EXPECT_EQ(matchingAliases(), (QStringList{QStringLiteral("альфа плюс"), QStringLiteral("Альфа"), QStringLiteral("Гамма альфа")}));
    pm.setRightText(QStringLiteral("альфа"), BoxMode::Prefix);
    // Prefix keeps only aliases that begin with the text, so "Гамма альфа" drops out.
    EXPECT_EQ(matchingAliases(), (QStringList{QStringLiteral("альфа плюс"), QStringLiteral("Альфа")}));
    pm.setRightText(QStringLiteral("гам"), BoxMode::RightSearch);
    // RightSearch filters nothing: all four rows stay, and the current row moves to the first
    // alias beginning with "гам".
    EXPECT_EQ(matchingAliases().size(), 4);
    EXPECT_EQ(pm.matching().asString(QStringLiteral("foldname")), QStringLiteral("Гамма альфа"));
}

TEST_F(PriceMatchingTest, ThreeAliasesBoundByOneDoubleClick)
{
    const qint64 aspirin = goods(QStringLiteral("Аспирин"));
    for (const char* alias : {"а1", "а2", "а3", "а4", "а5"})
        add({.good = QString::fromUtf8(alias), .vendor = QStringLiteral("В")});
    add({.good = QStringLiteral("бound"), .vendor = QStringLiteral("В"), .g = aspirin});  // resolved: not listed
    ASSERT_TRUE(open(MatchMode::Goods));
    // Five aliases are listed; the alias added with .g already set is left out.
    EXPECT_EQ(matchingAliases().size(), 5);
    pm.standard().locate(QStringLiteral("id"), aspirin);
    pm.matching().setCurrentRow(1);
    // Rows 0, 1 and 3 are bound to the located standard name, and the current row moves on to row
    // 2, whose alias comes back.
    EXPECT_EQ(pm.bindCurrent({0, 1, 3}), QStringLiteral("а3"));  // the row after the current one
    EXPECT_EQ(pm.matching().currentRow(), 2);
    QStringList bound;
    // Column 1 holds the bound standard name for display; rows 2 and 4 were not selected and stay
    // empty.
    for (int r = 0; r < 5; ++r)
        bound << pm.matching().rowValue(r, 1).toString();
    EXPECT_EQ(bound, (QStringList{QStringLiteral("Аспирин"), QStringLiteral("Аспирин"), QString(), QStringLiteral("Аспирин"), QString()}));
    // one selected row: the current row only; then the binding is removed again
    pm.matching().setCurrentRow(4);
    // The selection names row 0, but with one row selected only the current row 4 is bound; row 0
    // keeps its earlier binding.
    pm.bindCurrent({0});
    EXPECT_EQ(pm.matching().rowValue(4, 0).toLongLong(), aspirin);
    EXPECT_EQ(pm.matching().rowValue(0, 0).toLongLong(), aspirin);
    // bindCurrent moved the current row forward, so it is set back to row 4 before the binding is
    // removed.
    pm.matching().setCurrentRow(4);
    pm.removeBinding();
    // Column 0 holds the bound id; removing the binding resets it to 0.
    EXPECT_EQ(pm.matching().rowValue(4, 0).toLongLong(), 0);
}

TEST_F(PriceMatchingTest, RenameStoresTheOldNameOfAUserNameAsAlias)
{
    // Type 0 is a standard name and type 1 a user name; the test renames one of each.
    const qint64 standard = goods(QStringLiteral("Стандарт"), 0), user = goods(QStringLiteral("Свое"), 1);
    ASSERT_TRUE(open(MatchMode::Goods));
    pm.standard().locate(QStringLiteral("id"), standard);
    // Surrounding blanks are trimmed before storing.
    ASSERT_TRUE(pm.rename(QStringLiteral("  Стандарт новый ")));
    pm.standard().locate(QStringLiteral("id"), user);
    ASSERT_TRUE(pm.rename(QStringLiteral("Свое новое")));
    // Both renamed names end with type 1, the standard one included.
    EXPECT_EQ(rows(QStringLiteral("SELECT fname,ftype FROM tgoods WHERE id IN (?,?) ORDER BY id"), {standard, user}),
              (QStringList{QStringLiteral("Стандарт новый|1"), QStringLiteral("Свое новое|1")}));
    // Only the user name's old text is kept as an alias; the standard name's old text is not
    // stored.
    EXPECT_EQ(rows(QStringLiteral("SELECT fname,fgoods_id FROM tlistgoods")), QStringList{QStringLiteral("Свое|%1").arg(user)});
    // The current row follows the renamed record, even though the rename may change its place in
    // the sorted list.
    EXPECT_EQ(pm.standard().asInt(QStringLiteral("id")), user);
}

TEST_F(PriceMatchingTest, MergeNeedsExactlyTwoNames)
{
    const qint64 a = goods(QStringLiteral("Один")), b = goods(QStringLiteral("Два")), c = goods(QStringLiteral("Три"));
    const qint64 v = vendor(QStringLiteral("Изг"));
    const qint64 cardB = card(b, v);
    // An alias on b checks that aliases follow their name into the merge.
    sql(QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) VALUES('два-алиас',?)"), {b});
    ASSERT_TRUE(open(MatchMode::Goods));
    // One name and three names are both refused, each with one feedback line, no question and no
    // deletion.
    for (const QList<qint64>& selected : {QList<qint64>{a}, QList<qint64>{a, b, c}}) {
        fb.lines.clear();
        EXPECT_FALSE(pm.mergeSelected(selected));
        EXPECT_EQ(fb.lines.size(), 1);
        EXPECT_TRUE(fb.lines.value(0).endsWith(QStringLiteral("Для обьеденения нужно выбрать две строки")));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id IN (?,?,?)"), {a, b, c}), 3);
    EXPECT_TRUE(fb.asked.isEmpty());

    // The current standard row is the name that survives; the other selected name is the one
    // replaced.
    pm.standard().locate(QStringLiteral("id"), a);
    // One queued answer: the confirmation is answered yes.
    fb.answers = {true};
    ASSERT_TRUE(pm.mergeSelected({a, b}));
    // The question names the replaced name first and the kept one second.
    EXPECT_EQ(fb.asked, QStringList{QStringLiteral("Заменить\nДва\nна\nОдин")});
    EXPECT_EQ(fb.destructive, fb.asked) << "a merge is asked with No as the default";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=?"), {b}), 0);
    // count() returns the query's first value, so here it reads card B's goods id, which now
    // points to a.
    EXPECT_EQ(count(QStringLiteral("SELECT fgoods_id FROM tgoodsvendors WHERE id=?"), {cardB}), a);
    EXPECT_EQ(count(QStringLiteral("SELECT fgoods_id FROM tlistgoods WHERE fname='два-алиас'")), a);
    // The current row stays on the surviving name.
    EXPECT_EQ(pm.standard().asInt(QStringLiteral("id")), a);
}

// One manufacturer alias of five lines is listed once; saving completes the four lines that
// have a goods name and keeps the fifth.
TEST_F(PriceMatchingTest, ManufacturerAliasOfFiveLines)
{
    // Four goods names exist for five lines; names.value(4) is out of range, so QList returns 0
    // and the fifth line has no goods name.
    const qint64 v = vendor(QStringLiteral("Фармак"));
    QList<qint64> names;
    for (int i = 0; i < 4; ++i)
        names << goods(QStringLiteral("Товар %1").arg(i));
    for (int i = 0; i < 5; ++i)
        add({.good = QStringLiteral("Товар %1").arg(i), .vendor = QStringLiteral("ФАРМАК ПАТ"), .g = names.value(i), .code = QString::number(i + 1)});
    add({.good = QStringLiteral("Другой"), .vendor = QStringLiteral("Другой изг")});
    ASSERT_TRUE(open(MatchMode::Vendors));
    // Six lines give two manufacturer aliases; the five-line alias is listed once, in first place.
    EXPECT_EQ(matchingAliases(), (QStringList{QStringLiteral("ФАРМАК ПАТ"), QStringLiteral("Другой изг")}));
    // The feedback's highest total is 6, the number of lines, not the two aliases.
    EXPECT_EQ(fb.highestTotal, 6);
    pm.standard().locate(QStringLiteral("id"), v);
    pm.matching().first();
    // An empty selection binds only the current row, here the five-line alias.
    pm.bindCurrent({});
    // save returns the number of lines still in the list: the fifth line without a goods name, and
    // the line of the other manufacturer.
    EXPECT_EQ(pm.save(), 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT fname,fvendors_id FROM tlistvendors")), QStringList{QStringLiteral("ФАРМАК ПАТ|%1").arg(v)});
    // Four price lines land on cards of the bound manufacturer and point at the stored alias row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id "
                                   "WHERE gv.fvendors_id=? AND p.flistvendors_id=(SELECT id FROM tlistvendors)"),
                    {v}),
              4);
    // the fifth line has its manufacturer now and waits for its goods name
    lines.first();
    // The four completed lines are gone from the list, so its first row is now the fifth line.
    EXPECT_EQ(lines.asString(QStringLiteral("foldgoods")), QStringLiteral("Товар 4"));
    EXPECT_EQ(lines.asInt(QStringLiteral("fv_id")), v);
    EXPECT_EQ(matchingAliases(), QStringList{QStringLiteral("Другой изг")});
}

// The suggestions of the window come from the workspace: manufacturers by their Latin sound,
// and an alias bound before puts its name first.
TEST_F(PriceMatchingTest, SuggestionsKnowTheScriptsAndTheStoredAliases)
{
    // The supplier writes KRKA in Cyrillic; the Latin name must still come before the Cyrillic
    // "Крафт Фарма".
    const qint64 krka = vendor(QStringLiteral("KRKA d.d. (Словенія)"));
    vendor(QStringLiteral("Крафт Фарма"));
    const qint64 darnitsa = vendor(QStringLiteral("Дарниця ПрАТ"));
    vendor(QStringLiteral("Darnitsa-Pharm"), 2);  // automatic: never offered
    // The stored alias binds "ФФ ДАРНИЦА" to the Ukrainian spelling.
    sql(QStringLiteral("INSERT INTO tlistvendors(fname,fvendors_id) VALUES('ФФ ДАРНИЦА',?)"), {darnitsa});
    add({.good = QStringLiteral("Товар"), .vendor = QStringLiteral("КРКА, Словения")});
    ASSERT_TRUE(open(MatchMode::Vendors));
    ASSERT_FALSE(pm.suggestions(QStringLiteral("КРКА, Словения")).empty());
    EXPECT_EQ(pm.suggestions(QStringLiteral("КРКА, Словения"))[0].id, krka);
    ASSERT_FALSE(pm.suggestions(QStringLiteral("фф дарница")).empty());
    EXPECT_EQ(pm.suggestions(QStringLiteral("фф дарница"))[0].id, darnitsa);
    // A stored alias matched regardless of case gives the top score of 100.
    EXPECT_EQ(pm.suggestions(QStringLiteral("фф дарница"))[0].score, 100);
    // The lists are closed before open is called again in the other mode.
    pm.closeLists();

    const qint64 pack20 = goods(QStringLiteral("Аспирин табл. 500мг №20"));
    goods(QStringLiteral("Аспирин табл. 500мг №10"));
    // the supplier writes the pack of 20 as "№10" (two blisters of ten): bound so before
    sql(QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) VALUES('Аспирин 500мг №10 (2 бл.)',?)"), {pack20});
    ASSERT_TRUE(open(MatchMode::Goods));
    ASSERT_FALSE(pm.suggestions(QStringLiteral("АСПИРИН 500мг №10 (2 бл.)")).empty());
    // The stored alias wins over the name whose text literally ends in "№10".
    EXPECT_EQ(pm.suggestions(QStringLiteral("АСПИРИН 500мг №10 (2 бл.)"))[0].id, pack20);
}

TEST_F(PriceMatchingTest, AddTurnsTheAliasIntoAStandardName)
{
    const qint64 v = vendor(QStringLiteral("Изг"));
    // The first line carries a manufacturer id and code 5, so adding its name can complete it into
    // a price line.
    add({.good = QStringLiteral("Новое имя"), .vendor = QStringLiteral("Изг"), .v = v, .code = QStringLiteral("5")});
    add({.good = QStringLiteral("Прочее"), .vendor = QStringLiteral("Изг"), .v = v});
    ASSERT_TRUE(open(MatchMode::Goods));
    // One queued answer, No: addStandard asks once, adds nothing and reports false.
    fb.answers = {false};
    EXPECT_FALSE(pm.addStandard());
    EXPECT_EQ(fb.asked, QStringList{QStringLiteral("Добавить-Новое имя")});
    fb.answers = {true};
    ASSERT_TRUE(pm.addStandard());
    // The alias becomes a standard name of type 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tgoods WHERE fname='Новое имя'")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(pm.standard().asString(QStringLiteral("fname")), QStringLiteral("Новое имя"));
    // A price line with code 5 shows the line was completed with the new name.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fcodeout=5")), 1);
    // The alias itself became the name, so no alias row is stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tlistgoods")), 0);
    EXPECT_EQ(matchingAliases(), QStringList{QStringLiteral("Прочее")});
    // Only the second line stays in the list.
    EXPECT_EQ(lines.recordCount(), 1);
}

// --- from a load through matching to the next load ---------------------------------------

class LoadThenMatchTest : public PriceMatchingTest {
protected:
    // The working directory moves into the temporary directory for each test; TearDown restores it
    // before m_dir is destroyed and removes the directory.
    void SetUp() override
    {
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override { QDir::setCurrent(m_oldDir); }
    // Writes a header and semicolon-separated rows to price.csv in windows-1251 with CRLF line
    // ends. Each call overwrites the same file, and the column order matches the config rows the
    // tests insert.
    QString file(const QList<QStringList>& dataRows)
    {
        QStringList text{QStringLiteral("Код;Наименование;Производитель;Штрихкод;Морион;Цена;Кол-во;НДС")};
        for (const QStringList& r : dataRows)
            text << r.join(QLatin1Char(';'));
        const QString path = m_dir.filePath(QStringLiteral("price.csv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The trailing CRLF also ends the last data row.
        f.write(QStringEncoder("windows-1251").encode(text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return path;
    }
    // Loads with the report viewer cleared and the double-price check off. The loader fills lines,
    // and source gets the loaded supplier and date so a following open() matches that list.
    bool load(const QString& path)
    {
        zprice::LoadPriceOptions o;
        o.reportViewer.clear();
        o.checkDoublePrice = false;
        zprice::LoadPriceResult r;
        QString error;
        const bool ok = zprice::pLoadPrice(dm, path, o, fb, &r, &lines, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        source.supplierId = r.supplierId;
        source.priceDate = r.priceDate;
        return ok;
    }
    QTemporaryDir m_dir;
    QString m_oldDir;
};

TEST_F(LoadThenMatchTest, BoundLinesKeepOnePriceLineAndTheNextLoadKnowsTheAliases)
{
    const qint64 g = goods(QStringLiteral("Аспирин 500мг №10")), v = vendor(QStringLiteral("Байер"));
    const qint64 sp = source.supplierId;
    // Column numbers 1 to 8 follow the header order that file() writes: code, name, manufacturer,
    // barcode, Morion code, price, quantity and VAT.
    sql(QStringLiteral("INSERT INTO tconfig_loadprice(fsuppliers_id,fbeginrow,fcodeout,fgood,fvendor,fbarcode,fmorion,"
                       "fprice,ftotal,fnds,fwithnds,fcurrency,ffindcol,fcheckprice) VALUES(?,1,1,2,3,4,5,6,7,8,1,1,3,?)"),
        {sp, QStringLiteral("2;1;Наименование;")});
    // Closing and reopening the config query makes it read the row just inserted.
    dm.ibqConfig_LoadPrice().close();
    dm.ibqConfig_LoadPrice().open();
    const QString path = file({{QStringLiteral("101"), QStringLiteral("АСПИРИН табл 500мг N10"), QStringLiteral("Bayer AG"),
                                QStringLiteral("4820000000011"), QString(), QStringLiteral("25,40"), QStringLiteral("12"), QString()}});
    // Neither the name nor the manufacturer is known yet, so the single data row becomes one new
    // line.
    ASSERT_TRUE(load(path));
    ASSERT_EQ(lines.recordCount(), 1);

    ASSERT_TRUE(open(MatchMode::Goods));
    pm.standard().locate(QStringLiteral("id"), g);
    // The goods binding is saved first, then the manufacturer is bound in a second session.
    pm.bindCurrent({});
    pm.save();
    pm.closeLists();
    ASSERT_TRUE(open(MatchMode::Vendors));
    pm.standard().locate(QStringLiteral("id"), v);
    pm.bindCurrent({});
    // With both bound, no line is left.
    EXPECT_EQ(pm.save(), 0);

    // one price line, on the standard card; the automatic name and manufacturer are gone
    EXPECT_EQ(rows(QStringLiteral("SELECT gv.fgoods_id,gv.fvendors_id,p.fcodeout FROM tprice p "
                                  "JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id")),
              QStringList{QStringLiteral("%1|%2|101").arg(g).arg(v)});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE ftype=2")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tvendors WHERE ftype=2")), 0);
    // the aliases survive the alias check that runs before every load
    ASSERT_TRUE(fCheckAliases(dm.taTemp(), fb));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tlistgoods WHERE fname='АСПИРИН табл 500мг N10' AND fgoods_id=?"), {g}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tlistvendors WHERE fname='Bayer AG' AND fvendors_id=?"), {v}), 1);

    // A second load of the same file finds both aliases: no new line and still one price line.
    ASSERT_TRUE(load(path));
    EXPECT_EQ(lines.recordCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 1);
}

// The supplier's text got an automatic name whose card, once bound, merges into a standard
// card the supplier already has a line on: the supplier keeps one line there, as a reload
// would, with the new list's price and quantity and the order of the old line. A line with
// another supplier code stays a line of its own, as the loader keeps it.
TEST_F(LoadThenMatchTest, BindingIntoACardWithTheSuppliersLineKeepsOneLine)
{
    const qint64 sp = source.supplierId;
    const qint64 v = vendor(QStringLiteral("Байер"));
    sql(QStringLiteral("INSERT INTO tconfig_loadprice(fsuppliers_id,fbeginrow,fcodeout,fgood,fvendor,fbarcode,fmorion,"
                       "fprice,ftotal,fnds,fwithnds,fcurrency,ffindcol,fcheckprice) VALUES(?,1,1,2,3,4,5,6,7,8,1,1,3,?)"),
        {sp, QStringLiteral("2;1;Наименование;")});
    dm.ibqConfig_LoadPrice().close();
    dm.ibqConfig_LoadPrice().open();
    // In the first case the old line has code 0 and ends as one line with the new code, price and
    // quantity and the old order 3. In the second case code 55 differs from 102, so the old line
    // stays as it was and the new one follows without an order.
    struct Case {
        const char *standard, *alias, *code;
        int oldCode;
        QStringList lines;  // code|price|total|order of the supplier's lines of the card afterwards
    } cases[] = {
        {"Аспирин", "АСПИРИН X", "101", 0, {QStringLiteral("101|25.4|12|3")}},
        {"Бинт", "БИНТ X", "102", 55, {QStringLiteral("55|1|0|3"), QStringLiteral("102|25.4|12|")}},
    };
    QList<qint64> standard, cards;
    QList<QStringList> data;
    for (const Case& c : cases) {
        standard << goods(QString::fromUtf8(c.standard));
        cards << card(standard.last(), v);
        // Each standard card starts with one line of this supplier: price 1, quantity 0, order 3.
        sql(QStringLiteral("INSERT INTO tprice(fsuppliers_id,fgoodsvendors_id,fcodeout,fprice,ftotal,forder,ftype,fdate) "
                           "VALUES(?,?,?,1,0,3,0,'2026-11-01')"),
            {sp, cards.last(), c.oldCode});
        // The price "25,40" uses a decimal comma and is stored as 25.4.
        data << QStringList{QString::fromUtf8(c.code), QString::fromUtf8(c.alias), QStringLiteral("Байер"), QString(), QString(),
                            QStringLiteral("25,40"), QStringLiteral("12"), QString()};
    }
    ASSERT_TRUE(load(file(data)));
    ASSERT_EQ(lines.recordCount(), 2);

    ASSERT_TRUE(open(MatchMode::Goods));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pm.standard().locate(QStringLiteral("id"), standard[i]));
        // Locating by alias pairs each alias with its own standard name whatever the list order.
        ASSERT_TRUE(pm.matching().locate(QStringLiteral("foldname"), QString::fromUtf8(cases[i].alias)));
        pm.bindCurrent({});
    }
    EXPECT_EQ(pm.save(), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rows(QStringLiteral("SELECT p.fcodeout,p.fprice,p.ftotal,p.forder FROM tprice p JOIN tgoodsvendors gv ON "
                                      "gv.id=p.fgoodsvendors_id WHERE p.fsuppliers_id=? AND gv.fgoods_id=? ORDER BY p.fcodeout"),
                       {sp, standard[i]}),
                  cases[i].lines)
            << cases[i].standard;
    // Two cards remain, so the cards made for the aliases were merged into the standard cards.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE ftype=2")), 0);
}

TEST_F(LoadThenMatchTest, ConvertedSupplierCodesCompleteAndAFailedLineLeavesTheOthersSaved)
{
    const qint64 sp = source.supplierId;
    vendor(QStringLiteral("Байер"));
    sql(QStringLiteral("INSERT INTO tconfig_loadprice(fsuppliers_id,fbeginrow,fcodeout,fgood,fvendor,fbarcode,fmorion,"
                       "fprice,ftotal,fnds,fwithnds,fcurrency,ffindcol,fcheckprice) VALUES(?,1,1,2,3,4,5,6,7,8,1,1,3,?)"),
        {sp, QStringLiteral("2;1;Наименование;")});
    dm.ibqConfig_LoadPrice().close();
    dm.ibqConfig_LoadPrice().open();
    // The fourth field is the code the list is expected to hold once the file code is converted:
    // "П-12345" gives 12345, "123-00456" gives 12300456 and "12.5" gives 1205.
    struct Row {
        const char *code, *alias, *standard, *number;
    } list[] = {
        {"101", "АСПИРИН X", "Аспирин", "101"},
        {"П-12345", "ВИТАМИН X", "Вітамін С", "12345"},
        {"123-00456", "НОШПА X", "Но-шпа", "12300456"},
        {"12.5", "ЦИТРАМОН X", "Цитрамон", "1205"},
    };
    QList<qint64> standard;
    QList<QStringList> data;
    for (const Row& r : list)
        standard << goods(QString::fromUtf8(r.standard));
    for (const Row& r : list)
        data << QStringList{QString::fromUtf8(r.code), QString::fromUtf8(r.alias), QStringLiteral("Байер"), QString(), QString(),
                            QStringLiteral("10"), QStringLiteral("2"), QString()};
    ASSERT_TRUE(load(file(data)));
    ASSERT_EQ(lines.recordCount(), 4);
    // the list keeps the codes as the price lines have them
    QStringList codes;
    for (int r = 0; r < lines.recordCount(); ++r)
        codes << lines.rowValue(r, lines.fieldIndex(QStringLiteral("fcodeout"))).toString();
    EXPECT_EQ(codes, (QStringList{QStringLiteral("101"), QStringLiteral("12345"), QStringLiteral("12300456"), QStringLiteral("1205")}));
    // a line that cannot be completed (a code spoilt by hand) comes first in the save
    lines.first();
    lines.edit();
    // The letter O stands where a zero would be, so the code is not an integer and the line cannot
    // become a price line.
    lines.setValue(QStringLiteral("fcodeout"), QStringLiteral("1O1"));
    // post writes the edit into the list before the matching session reads it.
    lines.post();

    ASSERT_TRUE(open(MatchMode::Goods));
    for (int i = 0; i < 4; ++i) {
        const Row& r = list[i];
        ASSERT_TRUE(pm.standard().locate(QStringLiteral("id"), standard[i]));
        ASSERT_TRUE(pm.matching().locate(QStringLiteral("foldname"), QString::fromUtf8(r.alias)));
        pm.bindCurrent({});
    }
    // The other three lines are saved even though the first one fails.
    EXPECT_EQ(pm.save(), 1);  // only the spoilt line is left
    EXPECT_TRUE(fb.lines.join(QLatin1Char('\n')).contains(QStringLiteral(" Ошибка-АСПИРИН X ; Код поставщика не является целым числом-1O1")))
        << fb.lines.join(QLatin1Char('\n')).toStdString();
    // The codes are compared as numbers, so 1205 sorts before 12345 and 12300456; each sits on the
    // card of its own standard name.
    EXPECT_EQ(rows(QStringLiteral("SELECT gv.fgoods_id,p.fcodeout FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id "
                                  "JOIN tgoods g ON g.id=gv.fgoods_id WHERE p.fcodeout<>101 ORDER BY p.fcodeout")),
              (QStringList{QStringLiteral("%1|1205").arg(standard[3]), QStringLiteral("%1|12345").arg(standard[1]),
                           QStringLiteral("%1|12300456").arg(standard[2])}));
}

}  // namespace
