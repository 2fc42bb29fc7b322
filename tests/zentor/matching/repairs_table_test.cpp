// The maintenance window's work on a temporary workspace: goods cards sharing a Morion code
// listed in pairs with their marks, and the marks applied.

#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/matching/uRepairsTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zmatch;

namespace {

class RepairsTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(ws.params());
        tr = std::make_unique<zfb::Transaction>(db);
        supplier = insert(QStringLiteral("INSERT INTO tsuppliers (fname) VALUES (?)"), {QStringLiteral("Фарма")});
    }
    void TearDown() override
    {
        tr.reset();
        db.close();
    }
    qint64 insert(const QString& sql, std::initializer_list<QVariant> values)
    {
        zfb::Query q(*tr);
        q.prepare(sql + QStringLiteral(" RETURNING id"));
        int i = 0;
        for (const QVariant& v : values)
            q.setValue(i++, v);
        q.execute();
        return q.asInt(0);
    }
    qint64 goods(const QString& n) { return insert(QStringLiteral("INSERT INTO tgoods (fname, ftype) VALUES (?, 0)"), {n}); }
    qint64 vendor(const QString& n) { return insert(QStringLiteral("INSERT INTO tvendors (fname, ftype) VALUES (?, 0)"), {n}); }
    qint64 card(qint64 g, qint64 v, int morion, const QVariant& barcode = QVariant())
    {
        const qint64 c = insert(QStringLiteral("INSERT INTO tgoodsvendors (fgoods_id, fvendors_id, fmorion, fbarcode) VALUES (?, ?, ?, ?)"),
                                {g, v, morion, barcode});
        // every card has a price line
        insert(QStringLiteral("INSERT INTO tprice (fgoodsvendors_id, fsuppliers_id, fprice) VALUES (?, ?, 10)"), {c, supplier});
        return c;
    }
    qint64 scalar(const QString& sql)
    {
        zfb::Query q(*tr);
        q.prepare(sql);
        q.open();
        return q.next() ? q.asInt(0) : -1;
    }
    QString text(const QString& sql)
    {
        zfb::Query q(*tr);
        q.prepare(sql);
        q.open();
        return q.next() ? q.asString(0) : QStringLiteral("<no row>");
    }
    QString n(qint64 v) { return QString::number(v); }

    ztest::FbWorkspace ws;
    zfb::Database db;
    std::unique_ptr<zfb::Transaction> tr;
    zentor::RecordingFeedback fb;
    qint64 supplier = 0;
};

}  // namespace

TEST(RepairMarks, ClicksCycleTheMarks)
{
    const struct { const char* from; const char* to; } cases[] = {
        {"<==", "<--"}, {"<--", "==>"}, {"==>", "-->"}, {"-->", "***"}, {"***", "<=="}, {"===", "==="}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(fNextMark(QString::fromUtf8(c.from)), QString::fromUtf8(c.to)) << c.from;
}

TEST_F(RepairsTableTest, PairsByMorionCodeAndTheirDefaultMarksApplied)
{
    const qint64 a = goods(QStringLiteral("Аспирин")), b = goods(QStringLiteral("Аспирин табл")), d = goods(QStringLiteral("Цитрамон"));
    const qint64 v1 = vendor(QStringLiteral("Байер")), v2 = vendor(QStringLiteral("Bayer"));
    const qint64 c1 = card(a, v1, 111, QStringLiteral("4820000000017"));
    const qint64 c2 = card(b, v2, 111);
    const qint64 c3 = card(a, v1, 111, QString());
    const qint64 c4 = card(d, v1, 222, QStringLiteral("4820000000024"));
    const qint64 c5 = card(d, v1, 222, QStringLiteral("4820000000031"));
    const qint64 c6 = card(d, v2, 333);
    const qint64 c7 = card(d, v2, 333, QStringLiteral("4820000000048"));
    card(d, v1, 444);  // a code of one card only
    card(d, v1, 0);
    card(d, v1, 0);

    QList<CodePairRow> rows;
    ASSERT_TRUE(fCompareCardsByCode(*tr, fb, &rows));
    ASSERT_EQ(rows.size(), 4);
    // The first card of a code is card 1 of every row of that code.
    EXPECT_EQ(codePairTexts(rows[0], 1),
              QStringList({"1", "111", n(c1), n(c3), n(a), "0", "Аспирин", "===", n(a), "0", "Аспирин", n(v1), "0", "Байер", "===",
                           n(v1), "0", "Байер", "4820000000017", ""}));
    EXPECT_EQ(rows[1].gv1, c1);
    EXPECT_EQ(rows[1].gv2, c2);
    EXPECT_EQ(rows[1].goodsMark, QStringLiteral("<=="));
    EXPECT_EQ(rows[1].vendorMark, QStringLiteral("<--"));
    EXPECT_EQ(rows[2].key, QStringLiteral("222"));  // two different barcodes
    EXPECT_EQ(rows[2].goodsMark, QStringLiteral("***"));
    EXPECT_EQ(rows[2].vendorMark, QStringLiteral("***"));
    EXPECT_EQ(rows[3].gv1, c6);
    EXPECT_EQ(codePairColumns().size(), 20);
    EXPECT_EQ(codePairTexts(rows[3], 4).size(), 20);
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("НАЧАЛО! Сравнение товара+изготовитель TGOODSVENDORS по штрих коду")));

    fb.lines.clear();
    ASSERT_TRUE(fApplyCodeMarks(*tr, fb, rows));
    // 111: card 3 merged into card 1; the second name merged into the first and kept as its
    // alias; card 2 moved to the first manufacturer, then merged into card 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE fmorion=111")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fgoodsvendors_id=") + n(c1)), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=") + n(b)), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT fgoods_id FROM tlistgoods WHERE fname=\"Аспирин табл\"")), a);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tvendors WHERE id=") + n(v2)), 1);  // only the card moved
    EXPECT_EQ(text(QStringLiteral("SELECT fbarcode FROM tgoodsvendors WHERE id=") + n(c1)), QStringLiteral("4820000000017"));
    // 222: the barcodes are gone, the cards stay.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE fbarcode IS NULL AND id IN (") + n(c4) + QLatin1Char(',')
                     + n(c5) + QLatin1Char(')')),
              2);
    // 333: the surviving card takes the barcode of the other.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE id=") + n(c7)), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT fbarcode FROM tgoodsvendors WHERE id=") + n(c6)), QStringLiteral("4820000000048"));
    for (const CodePairRow& r : rows) {
        EXPECT_TRUE(r.goodsMark.isEmpty());
        EXPECT_TRUE(r.vendorMark.isEmpty());
    }
    for (const QString& line : {QStringLiteral("UPDATE tgoods SET id=") + n(a) + QStringLiteral(" WHERE id=") + n(b),
                                QStringLiteral("UPDATE tgoodsvendors SET fvendors_id=") + n(v1) + QStringLiteral(" WHERE id=") + n(c2),
                                QStringLiteral("UPDATE tgoodsvendors SET id=") + n(c1) + QStringLiteral(" WHERE id=") + n(c2)})
        EXPECT_TRUE(fb.lines.contains(line)) << line.toStdString();
    EXPECT_TRUE(fb.lines.last().startsWith(QStringLiteral("КОНЕЦ! Исправление товара+изготовитель TGOODSVENDORS по штрих коду! Время-")));

    // Only the cards of 222 are still listed, with nothing between them now.
    ASSERT_TRUE(fCompareCardsByCode(*tr, fb, &rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].key, QStringLiteral("222"));
    EXPECT_EQ(rows[0].goodsMark, kMarkSame);
    EXPECT_EQ(rows[0].vendorMark, kMarkSame);
}

// The other direction: the first name merged into the second and the first card moved to
// the second manufacturer; the row after it follows the records that changed and gets a mark
// back instead of merging cards that are no longer alike.
TEST_F(RepairsTableTest, MarksTowardsTheSecondCardAndLaterRowsFollow)
{
    const qint64 a = goods(QStringLiteral("Анальгин")), b = goods(QStringLiteral("Анальгин-Дарница"));
    const qint64 v1 = vendor(QStringLiteral("Дарниця")), v2 = vendor(QStringLiteral("Дарница"));
    const qint64 c1 = card(a, v1, 555), c2 = card(b, v2, 555), c3 = card(b, v1, 555);
    QList<CodePairRow> rows;
    ASSERT_TRUE(fCompareCardsByCode(*tr, fb, &rows));
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[0].gv2, c2);
    ASSERT_EQ(rows[1].gv2, c3);
    ASSERT_EQ(rows[1].vendorMark, kMarkSame);
    rows[0].goodsMark = kMarkMergeInto2;
    rows[0].vendorMark = fNextMark(fNextMark(fNextMark(kMarkMergeInto1)));
    ASSERT_EQ(rows[0].vendorMark, kMarkMoveTo2);
    ASSERT_TRUE(fApplyCodeMarks(*tr, fb, rows)) << fb.lines.join('\n').toStdString();

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=") + n(a)), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT fgoods_id FROM tlistgoods WHERE fname=\"Анальгин\"")), b);
    EXPECT_EQ(scalar(QStringLiteral("SELECT fvendors_id FROM tgoodsvendors WHERE id=") + n(c1)), v2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE id=") + n(c2)), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fgoodsvendors_id=") + n(c1)), 2);
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("UPDATE tgoods SET id=") + n(b) + QStringLiteral(" WHERE id=") + n(a)));
    // Row 2 now holds one name and two manufacturers: card 3 stays.
    EXPECT_EQ(rows[1].g1, b);
    EXPECT_EQ(rows[1].goodsMark, kMarkSame);
    EXPECT_EQ(rows[1].vendorMark, kMarkMoveTo1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE id=") + n(c3)), 1);
    for (const QString& line : fb.lines)
        EXPECT_FALSE(line.contains(QLatin1String("ОШИБКА")) || line.contains(QLatin1String("Ошибка"))) << line.toStdString();
}
