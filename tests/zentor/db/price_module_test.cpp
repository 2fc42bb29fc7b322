// The price data module on a temporary workspace: connecting and the work after it, the
// order quantities, the archive sum, the master-detail chains, keys by tag, and the record
// helpers with their log lines.

#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uInsDelUpd.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/db/uUpdateDB.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Runs statements on the workspace through a connection of its own (as another program would).
void runSql(const QString& path, const QStringList& statements)
{
    // Each statement is committed with commitRetaining before the next one is prepared, so the
    // drop and re-add of FPOP_PASS in the first test are two committed steps. The final commit
    // ends the transaction before the connection goes out of scope.
    zfb::ConnectParams p;
    p.database = path;
    zfb::Database db;
    db.open(p);
    zfb::Transaction tr(db);
    for (const QString& s : statements) {
        zfb::Query q(tr);
        q.setParamCheck(false);
        q.prepare(s);
        q.execute();
        tr.commitRetaining();
    }
    tr.commit();
}

// Reads the first column of the first row through a fresh connection, so it sees only what the
// module has committed. An empty result gives the text "<no row>", which shows up in a failed text
// comparison; converted to a number it reads as 0.
QVariant readValue(const QString& path, const QString& select)
{
    zfb::ConnectParams p;
    p.database = path;
    zfb::Database db;
    db.open(p);
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    q.prepare(select);
    q.open();
    return q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
}

// Keeps the log lines that contain the given text anywhere, in their original order; the tests
// count them to check that a message was written once, or never.
QStringList linesWith(const QStringList& lines, const QString& part)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.contains(part))
            out << l;
    return out;
}

// Two suppliers offering one name from two manufacturers, and an order archive.
const QStringList kPriceRows = {
    "INSERT INTO tsuppliers (id, fname) VALUES (10, 'Alpha')",
    "INSERT INTO tsuppliers (id, fname) VALUES (11, 'Beta')",
    "INSERT INTO tgoods (id, fname, ftype) VALUES (20, 'Aspirin', 0)",
    "INSERT INTO tvendors (id, fname, ftype) VALUES (30, 'Bayer', 0)",
    "INSERT INTO tvendors (id, fname, ftype) VALUES (31, 'Darnitsa', 0)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id, fbox) VALUES (40, 20, 30, 10)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id, fbox) VALUES (41, 20, 31, 20)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, fcurrency, fnds) VALUES (50, 10, 40, 12.5, 1, 3, 2, 7)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, fcurrency, fnds) VALUES (51, 11, 40, 11.0, 1, 1, 9, 7)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, fcurrency, fnds, forder) VALUES (52, 11, 41, 2.333, 1, 1, 1, 7, 3)",
    "INSERT INTO torderarch (id, fsuppliers_id, fsumma, fdate, fsend) VALUES (60, 10, 0, '2026-01-02', 0)",
    "INSERT INTO torderarchitems (id, forderarch_id, fgoodsvendors_id, fprice, ftotal) VALUES (70, 60, 40, 0.333, 1)",
    "INSERT INTO torderarchitems (id, forderarch_id, fgoodsvendors_id, fprice, ftotal) VALUES (71, 60, 41, 0.333, 1)",
};

// Each test gets a fresh temporary workspace, a recorder of log lines (lines), boxed messages
// (told) and progress, and a price module that reports to that recorder.
class PriceModuleTest : public ::testing::Test {
protected:
    // The recorder is attached before any connect, so the module's first connect lines are
    // captured, including the second line the first test checks.
    void SetUp() override { dm.setFeedback(&fb); }
    // EXPECT prints the error text; the result is returned so callers can stop the test with
    // ASSERT_TRUE when connecting fails.
    bool connect()
    {
        QString error;
        // Later tests search the log for this password, to show that the connect step writes it
        // nowhere.
        const bool ok = dm.connectDatabase(ws.path(), QStringLiteral("SYSDBA"), QStringLiteral("secret-pw"), &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    QString path() const { return ws.path(); }

    // Members are destroyed in reverse order: first the module, then the recorder it points to,
    // then the workspace it was connected to.
    ztest::FbWorkspace ws;
    zentor::RecordingFeedback fb;
    TdmPrice dm;
};

}  // namespace

TEST_F(PriceModuleTest, MissingColumnsAreAddedWithDescriptionAndFillOnceAndTheSecondConnectDoesNothing)
{
    // Two rows are inserted before the drops so the fills have something to work on: goods 5 has a
    // name to copy into FNAME_RUS, and client 5 gets a default type. FPOP_PASS is dropped and
    // re-added as VARCHAR(30), so the connect step finds it too short and widens it to the 200
    // checked below.
    runSql(path(), {"INSERT INTO tgoods (id, fname, ftype) VALUES (5, 'Analgin', 0)",
                    "INSERT INTO tclients (id, fname) VALUES (5, 'Client')", "ALTER TABLE TPRICE DROP FADD",
                    "ALTER TABLE TGOODS DROP FNAME_RUS", "ALTER TABLE TCLIENTS DROP FTYPE", "ALTER TABLE TVENDORS DROP FCODE2",
                    "ALTER TABLE TCONFIG_EMAIL DROP FPOP_PASS", "ALTER TABLE TCONFIG_EMAIL ADD FPOP_PASS VARCHAR(30)"});
    // The spy is made before connecting, so it counts the one afterConnectDone of this connect;
    // the reconnect later takes it to 2.
    QSignalSpy done(&dm, &TdmPrice::afterConnectDone);
    ASSERT_TRUE(connect());
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(dm.connected());
    // value(1) returns an empty string when the log has fewer than two lines, so a short log fails
    // this comparison instead of reading past the end.
    EXPECT_EQ(fb.lines.value(1), QStringLiteral("Database connected"));
    EXPECT_EQ(fb.lastTotal, 0);  // the progress bar is reset

    struct Case {
        const char* table;
        const char* column;
        const char* description;
    };
    const Case added[] = {{"TPRICE", "FADD", "Доп.значение для кода товара"},
                          {"TGOODS", "FNAME_RUS", "Название на укр. языке"},
                          {"TCLIENTS", "FTYPE", "Тип клиента (1 - клиент, 2 - поставщик, 3 - торговая точка)"},
                          {"TVENDORS", "FCODE2", "Код изготовителя 2"}};
    // For each dropped column, exactly one "Add field-" line must name the column before the
    // table. The description read back from rdb$relation_fields must match the expected text.
    for (const Case& c : added) {
        // The table.column text is used only in failure output.
        const QString what = QStringLiteral("%1.%2").arg(QLatin1String(c.table), QLatin1String(c.column));
        EXPECT_EQ(linesWith(fb.lines, QStringLiteral("Add field-%1 to table-%2").arg(QLatin1String(c.column), QLatin1String(c.table))).size(), 1)
            << what.toStdString();
        EXPECT_EQ(readValue(path(), QStringLiteral("SELECT rdb$description FROM rdb$relation_fields WHERE rdb$relation_name='%1' "
                                                   "AND rdb$field_name='%2'")
                                        .arg(QLatin1String(c.table), QLatin1String(c.column)))
                      .toString(),
                  QString::fromUtf8(c.description))
            << what.toStdString();
    }
    // The fills of the columns just added, and the lines they log.
    EXPECT_EQ(readValue(path(), "SELECT fname_rus FROM tgoods WHERE id=5").toString(), QStringLiteral("Analgin"));
    // The client inserted before its FTYPE column existed receives 1 as its default type.
    EXPECT_EQ(readValue(path(), "SELECT ftype FROM tclients WHERE id=5").toInt(), 1);
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("SUCCESS-Обновляем поле FNAME_RUS данными с поля FNAME в таблице TGOODS")));
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("SUCCESS-Обновляем поле FTYPE значением по умолчанию")));
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("SUCCESS-Добавление комментария")));
    // The mail password column takes a protected form again.
    EXPECT_EQ(readValue(path(), "SELECT f.rdb$character_length FROM rdb$fields f, rdb$relation_fields r WHERE "
                                "f.rdb$field_name=r.rdb$field_source AND r.rdb$relation_name='TCONFIG_EMAIL' AND r.rdb$field_name='FPOP_PASS'")
                  .toInt(),
              200);
    // The whole upgrade ran without showing anything in a box; on failure the boxed texts are
    // printed.
    EXPECT_TRUE(fb.told.isEmpty()) << fb.told.join('\n').toStdString();
    // The after-connect work left the two queries open.
    EXPECT_TRUE(dm.ibqConfig_LoadPrice().isOpen());
    EXPECT_TRUE(dm.ibqSelectSuppliers().isOpen());

    // A second connect finds everything in place.
    fb.lines.clear();
    // After disconnecting, connected() is false again; the reconnect below runs the same checks on
    // a workspace that now has every column.
    dm.disconnectDatabase();
    EXPECT_FALSE(dm.connected());
    ASSERT_TRUE(connect());
    EXPECT_EQ(done.count(), 2);
    // An "Add field-", SUCCESS or ERROR line on the second connect would mean a check misjudged an
    // existing column; on failure the whole log is printed.
    EXPECT_TRUE(linesWith(fb.lines, QStringLiteral("Add field-")).isEmpty()) << fb.lines.join('\n').toStdString();
    EXPECT_TRUE(linesWith(fb.lines, QStringLiteral("SUCCESS-")).isEmpty()) << fb.lines.join('\n').toStdString();
    EXPECT_TRUE(linesWith(fb.lines, QStringLiteral("ERROR")).isEmpty()) << fb.lines.join('\n').toStdString();
    // No password in any line.
    EXPECT_TRUE(linesWith(fb.lines, QStringLiteral("secret-pw")).isEmpty());
}

TEST_F(PriceModuleTest, ConnectFailuresGiveAClearErrorAndLeaveTheModuleUsable)
{
    // QTemporaryDir removes the files it holds when the test ends.
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.fdb"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 16384 copies of one character make a file that exists, so it gets past the not-found
        // case, but the database side rejects it as not a database.
        f.write(QByteArray(16384, 'x'));
    }
    const QString locked = dir.filePath(QStringLiteral("locked.fdb"));
    // A copy of the good workspace with every permission bit cleared: the file exists and holds a
    // valid database, but it cannot be opened.
    ASSERT_TRUE(QFile::copy(ws.path(), locked));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    struct Case {
        QString path;
        const char* expect;  // a part of the error text
    };
    // A missing file and an empty path share the not-found text. The junk and locked files get
    // error texts that come from the database side.
    const Case cases[] = {{dir.filePath(QStringLiteral("missing.fdb")), "Не найден файл-"},
                          {QString(), "Не найден файл-"},
                          {junk, "not a valid database"},
                          {locked, "no permission"}};
    QSignalSpy done(&dm, &TdmPrice::afterConnectDone);
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(dm.connectDatabase(c.path, QStringLiteral("SYSDBA"), QStringLiteral("pw"), &error)) << c.path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << c.path.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expect))) << error.toStdString();
        // Each failure leaves the module disconnected but keeps the attempted path as its database
        // name, including the empty one.
        EXPECT_FALSE(dm.connected());
        EXPECT_EQ(dm.databaseName(), c.path);
    }
    // None of the four failures emits afterConnectDone.
    EXPECT_EQ(done.count(), 0);
    EXPECT_THROW(dm.ibqPrice().open(), zfb::Error);  // a dataset of a closed module fails cleanly
    // Permissions are given back to the copy before the module connects again, this time to the
    // fixture workspace.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    // The same module object connects after four failures and its price dataset opens, so the
    // failures left no half-made connection behind.
    ASSERT_TRUE(connect());
    dm.ibqPrice().open();
    EXPECT_TRUE(dm.ibqPrice().isOpen());
}

TEST_F(PriceModuleTest, OffersFollowTheGoodsListByModeAndSupplier)
{
    runSql(path(), kPriceRows);
    // Each case sets the two option flags and the supplier choice. It then lists the offers that
    // the detail dataset shows for the first row of the goods list.
    struct Case {
        bool onlyGood;
        bool findGoods;
        QString supplier;
        QStringList offers;  // FSUPPLIER/FPRICE of the first goods row, by price
    };
    // With the rows inserted above, goods card 40 is offered at 12.5 by supplier 10 and at 11 by
    // supplier 11; card 41 of the same name is offered only by supplier 11, at 2.333. Listed per
    // card, the first row is card 40 and its offers sort by price. Grouped by name, the offers of
    // both cards show, with 2.333 first.
    const Case cases[] = {
        {false, true, QString(), {"Beta/11", "Alpha/12.5"}},         // one pair: Bayer only
        {true, true, QString(), {"Beta/2.333", "Beta/11", "Alpha/12.5"}},  // the name from both manufacturers
        {false, false, QStringLiteral("Alpha"), {"Alpha/12.5"}},     // one supplier chosen
        {false, true, QStringLiteral("Alpha"), {"Beta/11", "Alpha/12.5"}},  // ... but others shown too
        {false, false, QStringLiteral("Все"), {"Beta/11", "Alpha/12.5"}},
    };
    // The test connects once; each case changes the options and reopens the dataset instead of
    // reconnecting.
    ASSERT_TRUE(connect());
    // Each time the price dataset opens, the last value of priceRowCount must equal the row count
    // of the open dataset.
    QSignalSpy count(&dm, &TdmPrice::priceRowCount);
    for (const Case& c : cases) {
        // The first flag switches the SQL report on (see the report test below), and the fourth
        // stays false throughout; the middle two come from the case.
        dm.setOptions({false, c.findGoods, c.onlyGood, false});
        dm.setSupplierChoice(c.supplier);
        zfb::Dataset& price = dm.ibqPrice();
        // The dataset is closed before its SQL lines change, so the next open uses the new text.
        price.close();
        if (c.onlyGood) {
            price.setSqlLine(0, "SELECT g.id,g.fname as fgood,\"Изготовитель\" as fvendor,g.ftype as ftip,MAX(p.ftype) as ftype,"
                                "MAX(p.fnds) as fnds,g.id as g_id,1 as v_id ");
            price.setSqlLine(1, "FROM tsuppliers sp,tprice p,tgoodsvendors gv,tgoods g ");
            price.setSqlLine(2, "WHERE p.fgoodsvendors_id=gv.id  AND gv.fgoods_id=g.id AND sp.id=p.fsuppliers_id ");
            price.setSqlLine(5, "GROUP BY g.id,g.fname,g.ftype,g.id ");
            price.setSqlLine(6, "ORDER BY g.fname COLLATE WIN1251_UA");
        } else {
            // Cases that do not group restore the whole designed text, undoing the rewrite done by
            // the grouped case.
            price.setSqlLines(TdmPrice::priceDesignedSql());
        }
        price.open();
        ASSERT_GT(price.recordCount(), 0);
        EXPECT_EQ(count.last().at(0).toInt(), price.recordCount());
        // In every mode the first field keeps its label, and the row-number field N shows 1 on the
        // first row.
        EXPECT_EQ(price.field(0).label(), QStringLiteral("№"));
        EXPECT_EQ(price.displayText(QStringLiteral("N")), QStringLiteral("1"));
        // The detail follows the current, first, row of the price dataset; its rows are read from
        // first to eof as supplier/price pairs.
        zfb::Dataset& o = dm.ibqOrder();
        QStringList got;
        for (o.first(); !o.eof(); o.next())
            got << o.asString("FSUPPLIER") + "/" + o.asString("FPRICE");
        EXPECT_EQ(got, c.offers) << "onlyGood=" << c.onlyGood << " supplier=" << c.supplier.toStdString();
    }
    // Calculated fields: currency text and the retail price (the rule of the markup settings).
    dm.setOptions({false, true, false, false});
    dm.setSupplierChoice(QString());
    dm.retailPriceRule = [](TdmPrice&, zfb::Dataset& d) { d.setValue("FPRICE_OUT", d.asDouble("FPRICE") * 2); };
    dm.ibqPrice().close();
    dm.ibqPrice().setSqlLines(TdmPrice::priceDesignedSql());
    dm.ibqPrice().open();
    zfb::Dataset& o = dm.ibqOrder();
    // Row 50 has currency code 2, which has a text; row 51 has code 9, which has none.
    ASSERT_TRUE(o.locate("ID", 50));
    EXPECT_EQ(o.asString("fcur"), QStringLiteral("Дол"));
    EXPECT_DOUBLE_EQ(o.asDouble("FPRICE_OUT"), 25.0);
    EXPECT_EQ(o.field("FPRICE").displayFormat, QStringLiteral("#,##0.00"));
    ASSERT_TRUE(o.locate("ID", 51));
    EXPECT_TRUE(o.isNull("fcur"));  // an unknown currency code shows nothing
    // Inserts are refused quietly.
    const int rows = o.recordCount();
    EXPECT_THROW(o.append(), zfb::Abort);
    EXPECT_EQ(o.recordCount(), rows);
}

TEST_F(PriceModuleTest, AnOrderQuantityPostedInTheOffersIsKeptAtOnceAndSurvivesAReconnect)
{
    runSql(path(), kPriceRows);
    // The options match the first case of the offers test, where row 50 is one of the offers of
    // the first list row.
    dm.setOptions({false, true, false, false});
    ASSERT_TRUE(connect());
    dm.ibqPrice().open();
    zfb::Dataset& o = dm.ibqOrder();
    ASSERT_TRUE(o.locate("ID", 50));
    // Posting writes the quantity and commits it at once, so no update is left pending in the
    // dataset.
    o.edit();
    o.setValue("FORDER", 7);
    o.post();
    EXPECT_EQ(o.pendingUpdates(), 0);
    // Visible to another connection at once: committed, not just written.
    EXPECT_EQ(readValue(path(), "SELECT forder FROM tprice WHERE id=50").toInt(), 7);
    // Disconnecting and reconnecting loads the offers afresh, so the 7 read back comes from the
    // table.
    dm.disconnectDatabase();
    ASSERT_TRUE(connect());
    dm.ibqPrice().open();
    ASSERT_TRUE(dm.ibqOrder().locate("ID", 50));
    EXPECT_EQ(dm.ibqOrder().asInt("FORDER"), 7);
    // Only the order quantity and the priority are editable.
    EXPECT_TRUE(dm.ibqOrder().field("FPRICE").readOnly);
    EXPECT_FALSE(dm.ibqOrder().field("FORDER").readOnly);
}

TEST_F(PriceModuleTest, OrderSelectionChainsOpenTogetherAndSumEachSupplier)
{
    runSql(path(), kPriceRows);
    ASSERT_TRUE(connect());
    zfb::Dataset& s = dm.ibqSelectSuppliers();  // opened by the after-connect work
    ASSERT_TRUE(s.isOpen());
    // Supplier 11 has two offers: row 51, which has no order quantity and adds nothing to the sum,
    // and row 52, with 3 at 2.333.
    ASSERT_TRUE(s.locate("ID", 11));
    EXPECT_EQ(s.field("FSUM").label(), QStringLiteral("Сумма"));
    EXPECT_DOUBLE_EQ(s.asDouble("FSUM"), 7.0);  // round(3 * 2.333, 2)
    // Stripping everything but digits leaves 700 for 7.0, so the sum shows two decimals whatever
    // separators the locale uses.
    EXPECT_EQ(s.displayText("FSUM").remove(QRegularExpression("\\D")), QStringLiteral("700"));
    // The price chain for supplier 11 holds one row, card 41, the only card where that supplier
    // has an order quantity; card 40's row 51 has none.
    zfb::Dataset& sp = dm.ibqSelectPrice();
    ASSERT_TRUE(sp.isOpen());
    ASSERT_EQ(sp.recordCount(), 1);
    EXPECT_EQ(sp.asInt("ID"), 41);
    // The order chain below it holds price row 52, whose quantity is edited next.
    zfb::Dataset& so = dm.ibqSelectOrder();
    ASSERT_TRUE(so.isOpen());
    ASSERT_EQ(so.recordCount(), 1);
    EXPECT_EQ(so.field("FTOTAL").label(), QStringLiteral("Наличие"));
    // A quantity changed in the details is kept.
    so.edit();
    so.setValue("FORDER", 4);
    so.post();
    EXPECT_EQ(readValue(path(), "SELECT forder FROM tprice WHERE id=52").toInt(), 4);
    // Neither detail accepts new rows.
    EXPECT_THROW(sp.append(), zfb::Abort);
    EXPECT_THROW(so.append(), zfb::Abort);
}

TEST_F(PriceModuleTest, AnArchiveLineQuantityChangeRecomputesTheSumRoundedPerLine)
{
    runSql(path(), kPriceRows);
    ASSERT_TRUE(connect());
    // The archive master is opened by hand here. Its items detail opens with it and follows
    // archive 60, which holds items 70 and 71.
    zfb::Dataset& a = dm.ibqOrderArch();
    a.open();
    ASSERT_TRUE(a.locate("ID", 60));
    EXPECT_EQ(a.field("FSEND").label(), QStringLiteral("Отправка"));
    zfb::Dataset& items = dm.ibqOrderArchItems();
    ASSERT_TRUE(items.isOpen());
    ASSERT_EQ(items.recordCount(), 2);
    ASSERT_TRUE(items.locate("ID", 70));
    items.edit();
    items.setValue("FTOTAL", 4);  // 1.332 -> 1.33, plus 0.333 -> 0.33
    items.post();
    // Each line is rounded to two places before the lines are summed. The master FSUMMA is updated
    // both in the open dataset and in torderarch.
    EXPECT_DOUBLE_EQ(a.asDouble("FSUMMA"), 1.66);
    EXPECT_DOUBLE_EQ(readValue(path(), "SELECT fsumma FROM torderarch WHERE id=60").toDouble(), 1.66);
    EXPECT_EQ(readValue(path(), "SELECT ftotal FROM torderarchitems WHERE id=70").toInt(), 4);
    // Nothing is shown in a box during the recompute.
    EXPECT_TRUE(fb.told.isEmpty()) << fb.told.join('\n').toStdString();
    EXPECT_THROW(items.append(), zfb::Abort);
}

TEST_F(PriceModuleTest, DirectoryRowsTakeTheirKeysByTagAndAliasesFollowTheirName)
{
    ASSERT_TRUE(connect());
    // Tags 11, 14 and 32 map to their key procedures. Tags 10 and 33, next to the lowest and
    // highest tags checked, map to nothing.
    EXPECT_EQ(TdmPrice::keyProcedureOfTag(11), QStringLiteral("SP_GEN_TSUPPLIERS_ID"));
    EXPECT_EQ(TdmPrice::keyProcedureOfTag(14), QStringLiteral("SP_GEN_TGOODS_ID"));
    EXPECT_EQ(TdmPrice::keyProcedureOfTag(32), QStringLiteral("SP_GEN_TINVOICEITEMS_ID"));
    EXPECT_TRUE(TdmPrice::keyProcedureOfTag(33).isEmpty());
    EXPECT_TRUE(TdmPrice::keyProcedureOfTag(10).isEmpty());

    zfb::Dataset& g = dm.ibqGoods();
    // The goods dataset carries tag 14, so a row appended to it takes its key from
    // SP_GEN_TGOODS_ID when posted.
    EXPECT_EQ(g.tag(), 14);
    g.open();
    g.append();
    g.setValue("fname", "Nurofen");
    g.setValue("ftype", 1);
    g.post();
    const qint64 id = g.asInt("id");
    // The key is above 1 because a new workspace already has goods row 1, which the helper test
    // below also updates.
    EXPECT_GT(id, 1);
    EXPECT_EQ(readValue(path(), QStringLiteral("SELECT fname FROM tgoods WHERE id=%1").arg(id)).toString(), QStringLiteral("Nurofen"));

    // Aliases follow the current goods row. Positioned on the new card, the alias list starts
    // empty, and an appended alias takes its fgoods_id from that row.
    zfb::Dataset& al = dm.ibtListGoods();
    ASSERT_TRUE(g.locate("id", id));
    al.open();
    EXPECT_EQ(al.recordCount(), 0);
    al.append();
    al.setValue("fname", "NUROFEN 200");
    al.post();
    EXPECT_EQ(readValue(path(), "SELECT fgoods_id FROM tlistgoods WHERE fname='NUROFEN 200'").toLongLong(), id);

    // A key procedure that is missing raises the database error to the poster.
    runSql(path(), {"DROP PROCEDURE SP_GEN_TVENDORS_ID"});
    // With its key procedure dropped, the vendors post throws the database error to the caller.
    // cancel then drops the unposted row.
    zfb::Dataset& v = dm.ibqVendors();
    v.open();
    v.append();
    v.setValue("fname", "Nobody");
    EXPECT_THROW(v.post(), zfb::Error);
    v.cancel();
}

TEST_F(PriceModuleTest, SqlReportShowsTheTextsOnlyWhenSwitchedOn)
{
    runSql(path(), kPriceRows);
    ASSERT_TRUE(connect());
    // The log is cleared after connecting, so only the lines of the opens below count.
    fb.lines.clear();
    dm.ibqPrice().open();
    dm.ibsTemp().setSql("SELECT 1 FROM RDB$DATABASE");
    // With the report off, neither the open nor the text given to ibsTemp writes any line.
    EXPECT_TRUE(linesWith(fb.lines, "BeforeOpen").isEmpty());
    EXPECT_TRUE(linesWith(fb.lines, "ibsTemp=").isEmpty());

    // With the first flag on, the reopen logs the price text once before opening and an after-open
    // line. It also logs the detail's text as the detail follows its master, and the text given to
    // ibsTemp.
    dm.setOptions({true, true, false, false});
    dm.ibqPrice().close();
    dm.ibqPrice().open();
    dm.ibsTemp().setSql("SELECT 2 FROM RDB$DATABASE");
    EXPECT_EQ(linesWith(fb.lines, "ibqPrice.BeforeOpen=SELECT gv.id").size(), 1);
    EXPECT_TRUE(fb.lines.contains("After open ibqPrice"));
    EXPECT_FALSE(linesWith(fb.lines, "ibqOrder.AfterOpen=SELECT sp.fname").isEmpty());
    EXPECT_TRUE(fb.lines.contains("ibsTemp=SELECT 2 FROM RDB$DATABASE"));
}

TEST_F(PriceModuleTest, RecordHelpersInsertAndLogAsTheyShould)
{
    ASSERT_TRUE(connect());
    // All the helpers below share the module's one statement object.
    zfb::Query& st = dm.ibsTemp();
    fb.lines.clear();

    // A successful insert writes no line; only the failed insert below does.
    EXPECT_TRUE(fInsertGoods(100, 2, "Paracetamol", true, &fb, st));
    EXPECT_FALSE(fInsertGoods(100, 2, "Paracetamol again", true, &fb, st));  // the key is taken
    ASSERT_EQ(fb.lines.size(), 1);
    // The error line starts with the helper's name and the goods name, then CR LF, then the rest
    // of the message.
    EXPECT_TRUE(fb.lines[0].startsWith("ERROR uInsDelUpd.fInsertGoods-Paracetamol again\r\n")) << fb.lines[0].toStdString();

    // The empty sixth argument leaves FCNTRCODE NULL, shown as -1 by COALESCE, and the name also
    // fills FNAME_RUS.
    EXPECT_TRUE(fInsertVendors(200, 1, "Pharmak", "123", "AB1", "", true, &fb, st));
    EXPECT_EQ(readValue(path(), "SELECT fname_rus || '|' || fcode || '|' || fcode2 || '|' || COALESCE(fcntrcode, -1) FROM tvendors WHERE id=200").toString(),
              QStringLiteral("Pharmak|123|AB1|-1"));
    EXPECT_TRUE(fInsertListgoods(100, "PARACETAMOL 500", st, true, &fb));
    EXPECT_EQ(readValue(path(), "SELECT fgoods_id FROM tlistgoods WHERE fname='PARACETAMOL 500'").toInt(), 100);

    struct GvCase {
        qint64 id;
        const char* uktzed;
        const char* stored;
    };
    // The first code is stored with its dot and space removed. The three- and five-digit codes are
    // stored as nothing: NULL and empty read the same under COALESCE.
    const GvCase gv[] = {{300, "3004.90 00", "30049000"}, {301, "123", ""}, {302, "12 345", ""}};
    for (const GvCase& c : gv) {
        // Committed even though the caller asks nothing: another connection sees it.
        EXPECT_TRUE(fInsertGoodsVendors(c.id, 100, 200, 1, 1, 1, 555, 10, 25, "4820000000001", c.uktzed, "шт", st, &fb));
        EXPECT_EQ(readValue(path(), QStringLiteral("SELECT COALESCE(fuzdk, '') FROM tgoodsvendors WHERE id=%1").arg(c.id)).toString(),
                  QString::fromUtf8(c.stored))
            << c.uktzed;
    }
    // The seventh to ninth arguments land in fmorion, fbox and fmarkup: 555 + 10 + 25 = 590.
    EXPECT_EQ(readValue(path(), "SELECT fmorion + fbox + fmarkup FROM tgoodsvendors WHERE id=300").toInt(), 590);

    fb.lines.clear();
    // The statement line comes first, then the row count (goods 1 and 100 both exist), then the
    // SUCCESS line, which carries the given message instead of the statement.
    EXPECT_TRUE(fExecSQLNew("renamed", "UPDATE tgoods SET ftype=0 WHERE id IN (1, 100)", st, true, 1, &fb));
    EXPECT_EQ(fb.lines, (QStringList{"uSQLFunc.fExecSQLNew-UPDATE tgoods SET ftype=0 WHERE id IN (1, 100)", "UDATES-2 lines",
                                     "SUCCESS-renamed"}));
    fb.lines.clear();
    // With no message, the flag off and no rows changed, only the statement line is logged.
    EXPECT_TRUE(fExecSQLNew("", "UPDATE tgoods SET ftype=0 WHERE id=-5", st, false, 1, &fb));
    EXPECT_EQ(fb.lines.size(), 1);  // no rows, no message: only the statement
    fb.lines.clear();
    // A statement on a missing table returns false and writes one ERROR line naming the message,
    // and nothing is shown in a box.
    EXPECT_FALSE(fExecSQLNew("broken", "UPDATE nosuchtable SET x=1", st, true, 0, &fb));
    ASSERT_EQ(fb.lines.size(), 1);
    EXPECT_TRUE(fb.lines[0].startsWith("ERROR uSQLFunc.fExecSQLNew-broken\r\n"));
    EXPECT_TRUE(fb.told.isEmpty());

    fb.lines.clear();
    // The value and the key text are bound to :fname and :id; on success only the SUCCESS line is
    // written.
    EXPECT_TRUE(fExecSQLTwo("two", "UPDATE tgoods SET fname=:fname WHERE id=:id", "Paracetamol 500", true, 0, &fb, st, "100"));
    EXPECT_EQ(fb.lines, (QStringList{"SUCCESS-two"}));
    EXPECT_EQ(readValue(path(), "SELECT fname FROM tgoods WHERE id=100").toString(), QStringLiteral("Paracetamol 500"));
    // Text that is not a number, bound to the integer column, makes the helper return false and
    // log an ERROR line.
    EXPECT_FALSE(fExecSQLTwo("two", "UPDATE tgoods SET ftype=:ftype WHERE id=:id", "not a number", true, 0, &fb, st, "100"));
    EXPECT_TRUE(fb.lines.last().startsWith("ERROR uSQLFunc.fExecSQLTwo-two\r\n"));

    QString error;
    // Each call takes the next value of the generator, so two calls in a row differ by one.
    const qint64 k1 = dm.gen_id("GEN_TGOODS_ID", &error);
    EXPECT_GT(k1, 0) << error.toStdString();
    EXPECT_EQ(dm.gen_id("GEN_TGOODS_ID"), k1 + 1);
    // A generator name that carries extra SQL text is not run: the call returns 0 and sets the
    // error text.
    EXPECT_EQ(dm.gen_id("GEN_TGOODS_ID,1) FROM RDB$DATABASE --", &error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PriceModuleTest, AddFieldAddsOnceAndShowsItsFailure)
{
    ASSERT_TRUE(connect());
    fb.lines.clear();
    // A new column logs one "Add field-" line, and fFieldExists then finds it even though the
    // names are given in lower case.
    EXPECT_TRUE(fAddField("TPARAMS", "FEXTRA", "VARCHAR(5)", dm.taTemp(), &fb));
    EXPECT_EQ(fb.lines, (QStringList{"Add field-FEXTRA to table-TPARAMS"}));
    EXPECT_TRUE(fFieldExists("tparams", "fextra", dm.taTemp()));
    // Adding the same column again returns false and writes neither a line nor a box.
    EXPECT_FALSE(fAddField("TPARAMS", "FEXTRA", "VARCHAR(5)", dm.taTemp(), &fb));
    EXPECT_EQ(fb.lines.size(), 1);
    EXPECT_TRUE(fb.told.isEmpty());

    // An unknown type is reported in a box: the ERROR prefix, the same "Add field-" wording, CR
    // LF, then the database text.
    EXPECT_FALSE(fAddField("TPARAMS", "FBAD", "NOSUCHTYPE(3)", dm.taTemp(), &fb));
    ASSERT_EQ(fb.told.size(), 1);  // shown in a box
    EXPECT_TRUE(fb.told[0].startsWith("ERROR Add field-FBAD to table-TPARAMS\r\n"));
    // A table name that holds a second statement is refused and also reported in a box.
    EXPECT_FALSE(fAddField("TPARAMS; DROP TABLE TGOODS", "FX", "INTEGER", dm.taTemp(), &fb));
    EXPECT_EQ(fb.told.size(), 2);
    // The failures left the transaction usable.
    EXPECT_TRUE(fExecSQLNew("", "UPDATE tparams SET fextra='x'", dm.ibsTemp(), true, 0, &fb));
}

TEST_F(PriceModuleTest, SettingsTablesTakeALongProtectedPasswordAndKeepIt)
{
    ASSERT_TRUE(connect());
    zfb::Dataset& mail = dm.ibtConfig_Email();
    mail.open();
    ASSERT_EQ(mail.recordCount(), 1);
    // With the prefix the password is 160 characters long; it must be stored and read back intact.
    const QString stored = QStringLiteral("protected:") + QString(150, QLatin1Char('A'));
    mail.edit();
    mail.setValue("FSMTP_PASS", stored);
    mail.setValue("FSMTP_HOST", "smtp.example.org");
    mail.post();
    EXPECT_EQ(readValue(path(), "SELECT fsmtp_pass FROM tconfig_email").toString(), stored);
    EXPECT_EQ(readValue(path(), "SELECT fsmtp_host FROM tconfig_email").toString(), QStringLiteral("smtp.example.org"));
    // No part of the password reaches a log line.
    EXPECT_TRUE(linesWith(fb.lines, "AAAAAAAA").isEmpty());
}
