// Datasets: slot lines, parameters, master-detail, calculated fields, formats, locate,
// posting through update statements with generator keys, cached updates, in-memory form,
// the table model and the grid column files.

#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"
#include "platform/fbwidgets/GridColumns.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "tests/support/FbFixture.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zfb;

namespace {

// Each test gets a fresh workspace, a connection and one transaction, with five goods and three
// aliases seeded and committed.
class FbDatasetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(ws.params());
        tr = std::make_unique<Transaction>(db);
        Query ins(*tr);
        ins.prepare(QStringLiteral("INSERT INTO tgoods (id, fname, ftype) VALUES (:id, :n, :t)"));
        // The names mix capital and lowercase first letters and include an underscore variant, for
        // the collation, case and locate tests.
        const QStringList names = {"Аспирин", "Аспирин_С", "Анальгин", "Но-шпа", "аскорбинка"};
        for (int i = 0; i < names.size(); ++i) {
            // Ids run 10 to 14 in list order, so id 12 is Анальгин and id 13 is Но-шпа, which
            // later lookups rely on.
            ins.setInt("id", 10 + i);
            ins.setText("n", names[i]);
            ins.setInt("t", 0);
            ins.execute();
        }
        Query al(*tr);
        // Alias keys come from the generator inside the statement itself. Goods 10 gets two
        // aliases, goods 11 none and goods 12 one, which the master-detail tests expect as the
        // master walks ids 10, 11, 12.
        al.prepare(QStringLiteral("INSERT INTO tlistgoods (id, fname, fgoods_id) VALUES (GEN_ID(GEN_TLISTGOODS_ID,1), :n, :g)"));
        for (auto [g, n] : {std::pair{10, "aspirin"}, {10, "ASPIRIN 500"}, {12, "analgin"}}) {
            al.setText("n", QString::fromUtf8(n));
            al.setInt("g", g);
            al.execute();
        }
        // Committing with retaining leaves the seeded rows committed while the same transaction
        // stays usable for the test.
        tr->commitRetaining();
    }

    void goodsQuery(Dataset& ds)
    {
        ds.setSqlLines({"SELECT id, fname, ftype, fname_rus, fdate_e", "FROM tgoods", "WHERE id>1", "", "", "", "",
                        "ORDER BY fname COLLATE WIN1251_UA"});
        ds.setGenerator(QStringLiteral("GEN_TGOODS_ID"));
        // The four statements are, in order, insert, modify, remove and refresh. The refresh one
        // re-reads the posted row by its key, which is how fdate_e, written by neither insert nor
        // update, shows up filled after a post.
        ds.setUpdateSql({QStringLiteral("INSERT INTO tgoods (id, fname, ftype, fname_rus) VALUES (:id, :fname, :ftype, :fname_rus)"),
                         QStringLiteral("UPDATE tgoods SET fname=:fname, ftype=:ftype, fname_rus=:fname_rus WHERE id=:old_id"),
                         QStringLiteral("DELETE FROM tgoods WHERE id=:old_id"),
                         QStringLiteral("SELECT id, fname, ftype, fname_rus, fdate_e FROM tgoods WHERE id=:id")});
    }

    ztest::FbWorkspace ws;
    Database db;
    std::unique_ptr<Transaction> tr;
};

// Collects what the model tester reports (it warns under the "qt.modeltest" category).
class ModelTesterLog {
public:
    // The previous handler is kept so the destructor can restore it; the failure list is static
    // and shared, so each user clears it before checking.
    ModelTesterLog() { m_prev = qInstallMessageHandler(&ModelTesterLog::handle); }
    ~ModelTesterLog() { qInstallMessageHandler(m_prev); }
    static QStringList& failures()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        // Only warnings and worse from the model tester's category are collected.
        if (type >= QtWarningMsg && ctx.category && qstrcmp(ctx.category, "qt.modeltest") == 0)
            failures() << msg;
    }
    QtMessageHandler m_prev = nullptr;
};

// The walk leaves the dataset at its end; on a master this also moves its detail.
QStringList column(Dataset& ds, const QString& field)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.asString(field);
    return out;
}

}  // namespace

TEST_F(FbDatasetTest, SlotLinesChangeTheSelectAndCloseTheDataset)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 5);
    // Changing a slot line closes the dataset, so the parameter is set and the dataset reopened
    // before reading again.
    ds.setSqlLine(3, QStringLiteral("AND UPPER(fname) STARTING WITH :p"));
    EXPECT_FALSE(ds.isOpen());
    ds.setParam(QStringLiteral("p"), QStringLiteral("АС"));
    ds.open();
    // UPPER knows the Cyrillic letters of the code page; the Ukrainian collation ignores case.
    EXPECT_EQ(column(ds, "fname"), (QStringList{"аскорбинка", "Аспирин", "Аспирин_С"}));
    ds.setSqlLine(7, QStringLiteral("ORDER BY fname COLLATE WIN1251_UA DESC"));
    ds.open();
    EXPECT_EQ(column(ds, "fname"), (QStringList{"Аспирин_С", "Аспирин", "аскорбинка"}));
    EXPECT_EQ(ds.sqlLines().size(), 8);
}

TEST_F(FbDatasetTest, CalculatedRecordNumberAndDisplayFormats)
{
    Dataset ds(tr.get());
    ds.setSqlLines({"SELECT id, fname, CAST(1234567.5 AS DOUBLE PRECISION) AS price, fdate_e", "FROM tgoods", "WHERE id>1", "ORDER BY id"});
    // Defined first, the calculated field comes first in the field names. The handler counts its
    // calls, and reading 1 on the first row and 5 on the last means it ran once per row, in row
    // order.
    ds.defineField("RecNo", FieldType::Integer).calculated = true;
    ds.field("RecNo").displayLabel = QStringLiteral("№");
    ds.defineField("fname").displayLabel = QStringLiteral("Наименование");
    // A row-number field holds the 1-based position: the row at index 1 shows "2".
    ds.defineField("N").rowNumber = true;
    ds.defineField("price").displayFormat = QStringLiteral("#,##0.00");
    ds.defineField("fdate_e").displayFormat = QStringLiteral("dd.mm.yy");
    int calls = 0;
    ds.onCalcFields = [&](Dataset& d) { d.setValue("RecNo", ++calls); };
    ds.open();
    EXPECT_EQ(ds.fieldNames().first(), QStringLiteral("RecNo"));
    EXPECT_EQ(ds.asInt("RecNo"), 1);
    ds.last();
    EXPECT_EQ(ds.asInt("RecNo"), 5);
    EXPECT_EQ(ds.asInt("N"), 5);
    EXPECT_EQ(ds.rowDisplayText(1, ds.fieldIndex("N")), QStringLiteral("2"));
    // The filter keeps ids 12, 13 and 14, so the last shown row is numbered 3, not 5.
    ds.setFilter([](const Dataset& d, int row) { return d.storedValue(row, d.fieldIndex("id")).toInt() > 11; });
    ds.last();
    EXPECT_EQ(ds.asInt("N"), 3);  // the position among the rows shown
    ds.clearFilter();
    // With a decimal comma and a no-break space for grouping, 1234567.5 under "#,##0.00" becomes
    // "1 234 567,50".
    setFormatSeparators(QLatin1Char(','), QChar(0x00A0));
    EXPECT_EQ(ds.displayText("price"), QStringLiteral("1\u00A0234\u00A0567,50"));
    // In the dataset's format "mm" is the month, matched here against Qt's "MM"; the seeded rows
    // are expected to carry today's date.
    EXPECT_EQ(ds.displayText("fdate_e"), QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
    EXPECT_EQ(ds.field("fname").label(), QStringLiteral("Наименование"));
}

TEST(FbDisplayFormat, WindowsFormatStrings)
{
    // The cases check several rules. "#,##0.00" rounds to two decimals, so 0.125 gives "0.13".
    // With "0.00#,##" at least two decimals show but more are kept: 1234.56789 stays whole. A null
    // value formats as empty. "mm" after "hh" means minutes, "nn" is always minutes.
    setFormatSeparators(QLatin1Char('.'), QLatin1Char(','));
    struct Case { QVariant v; const char* format; const char* expected; };
    const Case cases[] = {
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.5, "#,##0.00", "0.50"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {12.5, "0.00#,##", "12.50"},
        {1234.56789, "0.00#,##", "1,234.56789"},
        {12.0, "0.0000", "12.0000"},
        {2.5, "0.000#,###", "2.500"},
        {7, "0.00", "7.00"},
        {0.125, "0.00", "0.13"},
        {QVariant(), "0.00", ""},
        {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "dd.mm.yy", "05.03.24"},
        {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "dd.MM.yy hh:nn", "05.03.24 14:07"},
        {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "dd.mm.yyyy hh:mm", "05.03.2024 14:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.v, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;
}

TEST_F(FbDatasetTest, LocateWithUnderscoreRuleAndBookmarks)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.open();
    // The lowercase name is expected to land on the underscore variant, not on the plain name.
    EXPECT_TRUE(ds.locateName("fname", QStringLiteral("аспирин")));
    EXPECT_EQ(ds.asString("fname"), QStringLiteral("Аспирин_С"));
    EXPECT_TRUE(ds.locateName("fname", QStringLiteral("АН")));
    EXPECT_EQ(ds.asString("fname"), QStringLiteral("Анальгин"));
    // A failed lookup leaves the current row where it was.
    EXPECT_FALSE(ds.locateName("fname", QStringLiteral("Цитрамон")));
    EXPECT_EQ(ds.asString("fname"), QStringLiteral("Анальгин"));
    EXPECT_TRUE(ds.locate("id", 13));
    EXPECT_EQ(ds.asString("fname"), QStringLiteral("Но-шпа"));
    const auto mark = ds.bookmark();
    ds.first();
    EXPECT_TRUE(ds.gotoBookmark(mark));
    EXPECT_EQ(ds.asInt("id"), 13);
    // Refresh re-reads the rows and returns to the one with the same key, id 13.
    ds.refresh();  // keeps the row by key
    EXPECT_EQ(ds.asInt("id"), 13);
}

TEST_F(FbDatasetTest, MasterDetailReopensWhenMasterMoves)
{
    Dataset goods(tr.get());
    goods.setSqlLines({"SELECT id, fname FROM tgoods", "WHERE id>1", "ORDER BY id"});
    Dataset aliases(tr.get());
    aliases.setSqlLines({"SELECT id, fname, fdate_e, fgoods_id", "FROM tlistgoods", "WHERE id>0 AND fgoods_id=:id", "", "ORDER BY fname"});
    // The detail's :id parameter follows the master's current id: id 10 gives two aliases in fname
    // order, id 11 none, id 12 one.
    aliases.setMaster(&goods);
    goods.open();
    aliases.open();
    EXPECT_EQ(column(aliases, "fname"), (QStringList{"ASPIRIN 500", "aspirin"}));
    goods.next();
    EXPECT_EQ(aliases.recordCount(), 0);
    goods.next();
    EXPECT_EQ(column(aliases, "fname"), QStringList{"analgin"});
    // A new alias posted through the detail takes its owner from the master row.
    aliases.setGenerator(QStringLiteral("GEN_TLISTGOODS_ID"));
    aliases.setUpdateSql({QStringLiteral("INSERT INTO tlistgoods (id, fname, fgoods_id) VALUES (:id, :fname, :fgoods_id)"), {}, {},
                          QStringLiteral("SELECT id, fname, fdate_e, fgoods_id FROM tlistgoods WHERE id=:id")});
    aliases.append();
    aliases.setValue("fname", QStringLiteral("анальгін"));
    // The owner key is copied from the master's current row, id 12.
    aliases.setValue("fgoods_id", goods.value("id"));
    aliases.post();
    EXPECT_TRUE(aliases.value("fdate_e").isValid());  // read back by the refresh statement
    goods.first();
    // Row 2 by id order is id 12 again, which now has two aliases.
    goods.setCurrentRow(2);
    EXPECT_EQ(aliases.recordCount(), 2);
    goods.close();  // the detail stays as it is, and follows the master when it opens again
    EXPECT_TRUE(aliases.isOpen());
    goods.open();
    EXPECT_EQ(column(aliases, "fname"), (QStringList{"ASPIRIN 500", "aspirin"}));
}

TEST_F(FbDatasetTest, PostTakesKeyFromGeneratorAndWritesThroughUpdateStatements)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.open();
    // The new row is expected to get the generator's current value plus one.
    const qint64 before = db.genId(*tr, QStringLiteral("GEN_TGOODS_ID"), 0);
    ds.append();
    ds.setValue("fname", QStringLiteral("Цитрамон"));
    ds.setValue("ftype", 1);
    ds.post();
    EXPECT_EQ(ds.asInt("id"), before + 1);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_TRUE(ds.value("fdate_e").isValid());

    ASSERT_TRUE(ds.locate("fname", QStringLiteral("Но-шпа")));
    ds.edit();
    ds.setValue("fname", QStringLiteral("Но-шпа форте"));
    // During the edit the stored value stays readable as the old value.
    EXPECT_EQ(ds.oldValue("fname").toString(), QStringLiteral("Но-шпа"));
    ds.post();
    ASSERT_TRUE(ds.locate("fname", QStringLiteral("Анальгин")));
    // Анальгин (id 12) still has an alias, so the server refuses the delete. The dataset keeps the
    // row and its position.
    EXPECT_THROW(ds.remove(), Error);  // has aliases: the foreign key refuses, the row stays
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.asString("fname"), QStringLiteral("Анальгин"));
    // Once the alias is deleted in the same transaction, the dataset's delete goes through.
    Query del(*tr);
    del.prepare(QStringLiteral("DELETE FROM tlistgoods WHERE fgoods_id=12"));
    del.execute();
    ds.remove();
    EXPECT_EQ(ds.recordCount(), 5);
    tr->commitRetaining();

    Dataset check(tr.get());
    check.setSql(QStringLiteral("SELECT fname FROM tgoods WHERE id>1 ORDER BY id"));
    check.open();
    // The seeded ids 10 to 14 were inserted directly, not from the generator, so the generated key
    // sorts before them. The edited name is kept, and Анальгин is gone.
    EXPECT_EQ(column(check, "fname"), (QStringList{"Цитрамон", "Аспирин", "Аспирин_С", "Но-шпа форте", "аскорбинка"}));
}

// The expected event list shows three post attempts, each running beforePost. The first fails in
// the handler on the empty name, the second fails at the server on the over-long value, and only
// the third reaches afterPost; the dataset stays inserting after each failure.
TEST_F(FbDatasetTest, PostErrorKeepsEditStateAndEventsRun)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    QStringList events;
    ds.beforeOpen = [&](Dataset&) { events << "beforeOpen"; };
    ds.afterOpen = [&](Dataset&) { events << "afterOpen"; };
    ds.beforePost = [&](Dataset& d) {
        events << "beforePost";
        if (d.asString("fname").isEmpty())
            throw Error(QStringLiteral("Не заполнены обязательные поля! (*)"));
    };
    ds.afterPost = [&](Dataset&) { events << "afterPost"; };
    ds.beforeInsert = [&](Dataset&) { events << "beforeInsert"; };
    ds.open();
    ds.append();
    EXPECT_THROW(ds.post(), Error);
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    ds.setValue("fname", QString(150, QLatin1Char('x')));  // longer than the column
    EXPECT_THROW(ds.post(), Error);
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    ds.setValue("fname", QStringLiteral("ok"));
    ds.post();
    EXPECT_EQ(events, (QStringList{"beforeOpen", "afterOpen", "beforeInsert", "beforePost", "beforePost", "beforePost", "afterPost"}));

    Dataset noInsert(tr.get());
    goodsQuery(noInsert);
    // An Abort thrown from beforeInsert cancels the append and leaves the dataset browsing.
    noInsert.beforeInsert = [](Dataset&) { throw Abort(); };
    noInsert.open();
    EXPECT_THROW(noInsert.append(), Abort);
    EXPECT_EQ(noInsert.state(), DatasetState::Browse);
}

TEST_F(FbDatasetTest, CachedUpdatesWaitForApply)
{
    Dataset ds(tr.get());
    ds.setSqlLines({"SELECT id, fname, ftype FROM tgoods", "WHERE id>1", "ORDER BY id"});
    // Only a modify statement is given, and the posts are held until applyUpdates.
    ds.setUpdateSql({{}, QStringLiteral("UPDATE tgoods SET ftype=:ftype WHERE id=:old_id"), {}, {}});
    ds.setCachedUpdates(true);
    ds.open();
    ds.edit();
    ds.setValue("ftype", 2);
    ds.post();
    ds.next();
    // Here a value is set without calling edit; the test expects the post to queue a second
    // pending update for the next row.
    ds.setValue("ftype", 2);
    ds.post();
    EXPECT_EQ(ds.pendingUpdates(), 2);
    Transaction other(db);
    auto countType2 = [&](Transaction& t) {
        Query q(t);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE ftype=2"));
        q.open();
        q.next();
        return q.asInt(0);
    };
    // Held posts have not reached the server even inside the dataset's own transaction.
    EXPECT_EQ(countType2(*tr), 0);
    ds.applyUpdates();
    EXPECT_EQ(ds.pendingUpdates(), 0);
    EXPECT_EQ(countType2(*tr), 2);
    tr->commitRetaining();
    // The other transaction sees both rows once the dataset's transaction commits.
    EXPECT_EQ(countType2(other), 2);
}

TEST(FbMemoryDataset, AppendFilterLocate)
{
    // A dataset with no transaction lives in memory, with its fields defined by hand.
    Dataset cds;
    cds.defineField("id", FieldType::Integer);
    cds.defineField("flist_name", FieldType::Text, 100).displayLabel = QStringLiteral("Наименование поставщика");
    cds.defineField("ftype", FieldType::SmallInt).visible = false;
    cds.open();
    const QStringList names = {"Парацетамол табл.", "ПАРАЦЕТАМОЛ сироп", "Ибупрофен", "Нурофен"};
    for (int i = 0; i < names.size(); ++i) {
        cds.append();
        cds.setValue("flist_name", names[i]);
        cds.setValue("ftype", 2);
        cds.post();
    }
    EXPECT_EQ(cds.recordCount(), 4);
    // The filter ignores case: both spellings of the name match, and the dataset is left on the
    // first match.
    cds.setFilterContains("flist_name", QStringLiteral("парацетамол"));
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.asString("flist_name"), QStringLiteral("Парацетамол табл."));
    cds.next();
    // The second match, the syrup, gets the id; after the filter is cleared the id locates that
    // same row.
    cds.setValue("id", 77);  // binding a standard row
    cds.post();
    cds.clearFilter();
    EXPECT_EQ(cds.recordCount(), 4);
    ASSERT_TRUE(cds.locate("id", 77));
    EXPECT_EQ(cds.asString("flist_name"), QStringLiteral("ПАРАЦЕТАМОЛ сироп"));
    cds.remove();
    EXPECT_EQ(cds.recordCount(), 3);
    // The two flags let a lowercase fragment find "Нурофен".
    EXPECT_TRUE(cds.locate("flist_name", QStringLiteral("нуро"), true, true));
}

TEST_F(FbDatasetTest, TableModelShowsFormatsAndPostsEdits)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.defineField("id").displayLabel = QStringLiteral("Код");
    ds.defineField("fname").displayLabel = QStringLiteral("Наименование");
    ds.defineField("ftype").visible = false;
    ds.open();
    DatasetModel model(&ds);
    QTableView view;
    attachView(&model, &view);
    EXPECT_EQ(model.rowCount(), 5);
    // Five selected fields minus the hidden ftype leave four columns.
    EXPECT_EQ(model.columnCount(), 4);  // ftype hidden
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    // Under the collation, row 0 is Анальгин and row 1 is аскорбинка.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Анальгин"));
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("аскорбинка"));
    // Setting model data posts at once and moves both the dataset and the view to the edited row.
    ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Аскорбинка 500")));
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Аскорбинка 500"));
    ds.refresh();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Аскорбинка 500"));
    // A value too long for the column makes setData fail and leaves the server's message in
    // lastError.
    EXPECT_FALSE(model.setData(model.index(1, 1), QString(200, QLatin1Char('y'))));
    EXPECT_FALSE(model.lastError().isEmpty());

    // Moving the view's current index moves the dataset too.
    view.setCurrentIndex(model.index(3, 0));
    EXPECT_EQ(ds.currentRow(), 3);

    // Column layout: widths, order and visibility survive a save and load; the titles come
    // from the field labels of the day (the language), not from the file.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/zentor_dbgGoods_columns.ini");
    view.horizontalHeader()->resizeSection(1, 234);
    view.horizontalHeader()->moveSection(1, 0);
    view.horizontalHeader()->setSectionHidden(2, true);
    // The title changed here must not survive: after loading, the header shows the field's label
    // again.
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("ID"));
    ASSERT_TRUE(saveGridColumns(&view, file));
    QTableView view2;
    DatasetModel model2(&ds);
    attachView(&model2, &view2);
    // The label is assigned again so the title is taken from the field when the columns are
    // loaded.
    ds.field("id").displayLabel = QStringLiteral("Код");
    ASSERT_TRUE(loadGridColumns(&view2, file));
    EXPECT_EQ(view2.horizontalHeader()->sectionSize(1), 234);
    EXPECT_EQ(view2.horizontalHeader()->visualIndex(1), 0);
    EXPECT_TRUE(view2.horizontalHeader()->isSectionHidden(2));
    EXPECT_EQ(model2.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Код"));
}

TEST_F(FbDatasetTest, GridColumnFilesKeepEachColumnsFontAndColours)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.open();
    DatasetModel model(&ds);
    QTableView view;
    attachView(&model, &view);
    QFont bold = view.font();
    bold.setBold(true);
    const int name = model.columnOfField("fname"), type = model.columnOfField("ftype");
    model.setColumnData(name, Qt::FontRole, bold);
    model.setColumnData(name, Qt::ForegroundRole, QColor(Qt::red));
    model.setColumnData(type, Qt::BackgroundRole, QColor(0x80, 0xFF, 0xFF, 0x40));
    EXPECT_TRUE(model.data(model.index(2, name), Qt::FontRole).value<QFont>().bold());

    // The look belongs to the field: it stays when the columns are rebuilt without one.
    ds.field("id").visible = false;
    model.resetColumns();
    EXPECT_EQ(model.data(model.index(0, model.columnOfField("fname")), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    ds.field("id").visible = true;
    // With id shown again, name and type match the column numbers the second model will use.
    model.resetColumns();

    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/zentor_dbgGoods_columns.ini");
    ASSERT_TRUE(saveGridColumns(&view, file));
    DatasetModel model2(&ds);
    QTableView view2;
    attachView(&model2, &view2);
    ASSERT_TRUE(loadGridColumns(&view2, file));
    EXPECT_TRUE(model2.data(model2.index(0, name), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model2.data(model2.index(0, name), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model2.data(model2.index(0, type), Qt::BackgroundRole).value<QColor>(), QColor(0x80, 0xFF, 0xFF, 0x40));
    // Columns given no look keep no font after loading.
    EXPECT_FALSE(model2.data(model2.index(0, model2.columnOfField("id")), Qt::FontRole).isValid());

    // A file of the older form (no look keys) places the columns and leaves their look alone.
    QFile old(dir.path() + QStringLiteral("/old.ini"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old form has CRLF lines, only placement keys and the field name in capitals, and it
    // still places the fname column.
    old.write("[Columns]\r\nCount=1\r\n[Column0]\r\nFieldName=FNAME\r\nWidth=150\r\nPosition=0\r\nVisible=1\r\n");
    old.close();
    DatasetModel model3(&ds);
    QTableView view3;
    attachView(&model3, &view3);
    ASSERT_TRUE(loadGridColumns(&view3, old.fileName()));
    EXPECT_EQ(view3.horizontalHeader()->sectionSize(name), 150);
    EXPECT_EQ(view3.horizontalHeader()->visualIndex(name), 0);
    for (int role : {int(Qt::FontRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole)})
        EXPECT_FALSE(model3.data(model3.index(0, name), role).isValid()) << role;
}

TEST_F(FbDatasetTest, DatasetOutlivingItsTransactionFailsCleanly)
{
    auto local = std::make_unique<Transaction>(db);
    Dataset ds(local.get());
    goodsQuery(ds);
    ds.open();
    ds.first();
    // The transaction is destroyed while the dataset is open and positioned.
    local.reset();
    EXPECT_EQ(ds.recordCount(), 5);  // the rows read stay readable
    EXPECT_FALSE(ds.asString("fname").isEmpty());
    ds.setValue("fname", QStringLiteral("x"));
    // Without a transaction, writing fails with an Error; cancel and close still work, and
    // reopening fails.
    EXPECT_THROW(ds.post(), Error);
    ds.cancel();
    ds.close();
    EXPECT_THROW(ds.open(), Error);
}

// Values set while a new row is being prepared are defaults: leaving the row untouched
// drops it, as does a failing preparation.
TEST(FbMemoryDataset, NewRowWithOnlyDefaultsIsDroppedWhenLeft)
{
    Dataset cds;
    cds.defineField("id", FieldType::Integer);
    cds.defineField("fstore", FieldType::Integer);
    cds.open();
    // Values set by onNewRecord do not mark the row modified, so moving away drops it: the count
    // stays 0.
    cds.onNewRecord = [](Dataset& d) { d.setValue("fstore", 1); };
    cds.append();
    EXPECT_FALSE(cds.modified());
    EXPECT_EQ(cds.asInt("fstore"), 1);
    cds.first();
    EXPECT_EQ(cds.recordCount(), 0);
    cds.append();
    // A value set after the row started counts as a change, so this row is kept.
    cds.setValue("id", 5);
    cds.first();
    EXPECT_EQ(cds.recordCount(), 1);

    // When the preparation throws, append fails, the dataset stays browsing and the current row is
    // still the id 5 row.
    cds.onNewRecord = [](Dataset&) { throw Error(QStringLiteral("no store")); };
    EXPECT_THROW(cds.append(), Error);
    EXPECT_EQ(cds.state(), DatasetState::Browse);
    EXPECT_EQ(cds.asInt("id"), 5);
}

// A cancelled edit is shown at once: the grid is told the row went back to its stored values.
TEST(FbMemoryDataset, CancelledEditRepaintsTheRow)
{
    Dataset cds;
    cds.defineField("fname", FieldType::Text, 20);
    cds.open();
    cds.append();
    cds.setValue("fname", QStringLiteral("Аспирин"));
    cds.post();
    DatasetModel model(&cds);
    std::vector<int> repainted;
    // Records the top row of each dataChanged, to check that the cancel repaints exactly row 0.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) { repainted.push_back(a.row()); });
    cds.edit();
    cds.setValue("fname", QStringLiteral("Анальгин"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Анальгин"));
    repainted.clear();
    cds.cancel();
    EXPECT_EQ(repainted, std::vector<int>{0});
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Аспирин"));
}

// An in-memory dataset has nothing to re-read: refreshing it keeps its rows and position.
TEST(FbMemoryDataset, RefreshKeepsTheRows)
{
    Dataset cds;
    cds.defineField("id", FieldType::Integer);
    cds.open();
    for (int id : {1, 2, 3}) {
        cds.append();
        cds.setValue("id", id);
        cds.post();
    }
    // Id 2 is row 1; refresh of an in-memory dataset keeps all three rows and stays there.
    cds.locate("id", 2);
    cds.refresh();
    EXPECT_EQ(cds.recordCount(), 3);
    EXPECT_EQ(cds.asInt("id"), 2);
}

// An empty text put into a number or date field clears it (an emptied grid cell), as a
// field's text setter always has; it is not sent to the server as the text "".
TEST_F(FbDatasetTest, EmptyTextClearsANumberOrDateField)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.setUpdateSql({QString(), QStringLiteral("UPDATE tgoods SET ftype=:ftype, fdate_e=:fdate_e WHERE id=:old_id"), QString(),
                     QString()});
    ds.open();
    ds.edit();
    // Both a null string and an empty string clear the field; the server is then expected to hold
    // NULL.
    ds.setValue("ftype", QString());
    ds.setValue("fdate_e", QLatin1String(""));
    EXPECT_TRUE(ds.isNull("ftype"));
    ASSERT_NO_THROW(ds.post());
    Query q(*tr);
    q.prepare(QStringLiteral("SELECT ftype FROM tgoods WHERE id=:id"));
    q.setInt("id", ds.asInt("id"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.isNull(0));
}

// A detail row being edited is saved before the detail follows its master to another row,
// as any dataset saves it before it moves.
TEST_F(FbDatasetTest, DetailEditIsPostedWhenTheMasterMoves)
{
    Dataset goods(tr.get());
    goods.setSqlLines({"SELECT id, fname FROM tgoods", "WHERE id>1", "ORDER BY id"});
    Dataset aliases(tr.get());
    aliases.setSqlLines({"SELECT id, fname, fgoods_id", "FROM tlistgoods", "WHERE fgoods_id=:id", "ORDER BY fname"});
    // Only a modify statement is given, enough to save the edited alias.
    aliases.setUpdateSql({{}, QStringLiteral("UPDATE tlistgoods SET fname=:fname WHERE id=:old_id"), {}, {}});
    aliases.setMaster(&goods);
    goods.open();
    aliases.open();
    // Setting a value on the current detail row, goods 10's "ASPIRIN 500", starts an edit without
    // an explicit call.
    aliases.setValue("fname", QStringLiteral("ASPIRIN 1000"));
    goods.next();
    EXPECT_EQ(aliases.state(), DatasetState::Browse);
    goods.first();
    // Back on goods 10, the saved name sorts before "aspirin".
    EXPECT_EQ(column(aliases, "fname"), (QStringList{"ASPIRIN 1000", "aspirin"}));
}

// The table model tells its views about every change in the order Qt requires: rows are
// announced before the dataset changes them and confirmed after; a reopened, filtered or
// refreshed dataset resets the model around the change. The model tester watches a shown grid.
TEST_F(FbDatasetTest, TableModelReportsChangesInTheOrderViewsRequire)
{
    // The log is installed before the tester exists, so its first checks are caught.
    ModelTesterLog log;
    ModelTesterLog::failures().clear();
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.open();
    DatasetModel model(&ds);
    QTableView view;
    attachView(&model, &view);
    view.show();
    // In Warning mode, problems the tester finds go to the log instead of stopping the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The tester does not look at resets: a reset must also be announced while the model
    // still has the rows its views were last told about.
    int known = model.rowCount();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](auto, int a, int b) { known += b - a + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](auto, int a, int b) { known -= b - a + 1; });
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] {
        if (model.rowCount() != known)
            ModelTesterLog::failures() << QStringLiteral("reset announced after the rows changed");
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { known = model.rowCount(); });
    // Pending view events run first. Then each step must leave no tester complaint, the same row
    // count in model and dataset, and the view's current row matching the dataset's.
    auto inSync = [&](const char* step) {
        SCOPED_TRACE(step);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join(QLatin1Char('\n')).toStdString();
        ModelTesterLog::failures().clear();
        EXPECT_EQ(model.rowCount(), ds.recordCount());
        EXPECT_EQ(view.currentIndex().row(), ds.currentRow());
    };

    ds.append();
    ds.setValue("fname", QStringLiteral("Цитрамон"));
    ds.post();
    inSync("append");
    // The appended row goes after the five seeded rows, at index 5.
    EXPECT_EQ(model.data(model.index(5, 1)).toString(), QStringLiteral("Цитрамон"));
    ds.setCurrentRow(2);
    // Insert puts the new row at the current position, index 2.
    ds.insert();
    ds.setValue("fname", QStringLiteral("Валидол"));
    ds.post();
    inSync("insert");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("Валидол"));
    ds.remove();
    inSync("delete in the middle");
    ds.last();
    ds.remove();
    inSync("delete the last row");
    ds.append();
    ds.setValue("fname", QStringLiteral("x"));
    // Neither the cancelled append nor the untouched insert should leave a row behind.
    ds.cancel();
    ds.insert();
    ds.first();
    inSync("cancelled and untouched new rows");
    ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Аскорбинка")));
    inSync("edit");
    // Two names start with "асп"; аскорбинка does not match.
    ds.setFilterContains("fname", QStringLiteral("асп"));
    inSync("filter");
    EXPECT_EQ(model.rowCount(), 2);
    ds.clearFilter();
    ds.refresh();
    inSync("refresh");
    ds.close();
    inSync("close");
    ds.open();
    inSync("reopen");
    // Five rows again: two were added and two removed before the reopen.
    EXPECT_EQ(model.rowCount(), 5);
}

// Cancelling cached updates puts the rows back as they were at the last apply: edited values
// return, new rows go, deleted rows come back; what was applied stays.
TEST_F(FbDatasetTest, CancelUpdatesPutsTheRowsBackAsAtTheLastApply)
{
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.setCachedUpdates(true);
    ds.open();
    DatasetModel model(&ds);
    // The first row's edit is applied, and the names read afterwards are the state that
    // cancelUpdates must return to.
    ds.setValue("fname", QStringLiteral("Анальгин-У"));
    ds.post();
    ds.applyUpdates();
    const QStringList applied = column(ds, "fname");

    ASSERT_TRUE(ds.locate("fname", QStringLiteral("Аспирин")));
    ds.setValue("fname", QStringLiteral("Аспирин 500"));
    ds.post();
    ds.remove();  // the row just edited
    ds.first();
    ds.remove();
    ds.append();
    ds.setValue("fname", QStringLiteral("Новый"));
    ds.post();
    ds.setValue("fname", QStringLiteral("Новый 2"));  // a new row edited again
    ds.post();
    ds.setCurrentRow(1);
    ds.insert();
    ds.setValue("fname", QStringLiteral("Вставка"));
    ds.post();
    ds.setValue("fname", QStringLiteral("не сохранено"));  // an edit not yet posted
    // The pending count takes in the edit, the deletes, the new and inserted rows, and the
    // still-unposted edit.
    ASSERT_EQ(ds.pendingUpdates(), 6);

    // Cancelling also drops the edit not yet posted, and the dataset is browsing again.
    ds.cancelUpdates();
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_EQ(ds.pendingUpdates(), 0);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(column(ds, "fname"), applied);
    ds.applyUpdates();
    // Nothing is pending, so apply writes nothing; the re-read rows match the applied state.
    ds.refresh();  // the database holds only what was applied
    EXPECT_EQ(column(ds, "fname"), applied);
}

// A dialect-1 DATE comes back as a date-time (midnight, or the time a trigger stamped): a
// date looked up finds the row of that day, whatever its time.
TEST_F(FbDatasetTest, LocateADateFindsTheRowOfThatDay)
{
    Query up(*tr);
    up.prepare(QStringLiteral("UPDATE tgoods SET fdate_e=:d WHERE id=:id"));
    // Id 12 gets a midnight stamp and id 13 a stamp with a time of day.
    for (auto [id, stamp] : {std::pair{12, "2026-03-08T00:00:00"}, {13, "2026-03-09T14:30:00"}}) {
        up.setValue("d", QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODate));
        up.setInt("id", id);
        up.execute();
    }
    Dataset ds(tr.get());
    goodsQuery(ds);
    ds.open();
    struct Case { QDate date; int id; };
    for (const Case& c : {Case{QDate(2026, 3, 8), 12}, Case{QDate(2026, 3, 9), 13}, Case{QDate(2026, 3, 10), 0}}) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        // Under the collation order, row 2 is id 10, which has neither date, so each lookup has to
        // move.
        ds.setCurrentRow(2);  // id 10, none of them
        // A date that no row has, March 10, makes locate return false.
        EXPECT_EQ(ds.locate("fdate_e", c.date), c.id != 0);
        if (c.id) {
            EXPECT_EQ(ds.asInt("id"), c.id);
        }
    }
}
