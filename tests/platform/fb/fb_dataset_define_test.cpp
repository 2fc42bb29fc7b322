// The data-module kit: datasets over one table with their write statements and generator,
// writes kept by commit retaining, refused inserts, and the field marks.

#include "platform/fb/Database.h"
#include "platform/fb/DatasetDefine.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"

#include <gtest/gtest.h>

using namespace zfb;

namespace {

// Each test gets a fresh workspace database, a connection opened on its parameters, and one
// transaction through which the datasets under test read and write.
class FbDatasetDefineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(ws.params());
        // The transaction is made only after the connection is open, and, being declared last, it
        // is destroyed first, before the connection and the workspace.
        tr = std::make_unique<Transaction>(db);
    }

    // What another connection's transaction sees: only what was committed.
    QStringList committed(const QString& sql)
    {
        // A second connection with its own transaction finds a row only once it is committed, so a
        // match here shows the dataset's write was committed and not merely posted inside the
        // tested transaction.
        Database other;
        other.open(ws.params());
        Transaction otr(other);
        Query q(otr);
        q.prepare(sql);
        q.open();
        QStringList out;
        while (q.next())
            out << q.asString(0);
        return out;
    }

    ztest::FbWorkspace ws;
    Database db;
    std::unique_ptr<Transaction> tr;
};

}  // namespace

TEST_F(FbDatasetDefineTest, TableDatasetPostsWithItsGeneratorAndKeepsEveryWrite)
{
    Dataset ds(tr.get());
    defineTable(ds, {.table = "ttype", .columns = {"id", "fname"}, .order = "fname", .generator = "GEN_TTYPE_ID", .slotLines = 3});
    label(ds, "fname", "Название");
    keepWrites(ds);
    // Seven lines are expected: select, from, the added where, the three empty slot lines asked
    // for, then the order line.
    EXPECT_EQ(ds.sqlLines(), (QStringList{"SELECT id,fname", "FROM ttype", "WHERE id>0", "", "", "", "ORDER BY fname"}));
    ds.open();
    // The posted row is expected to get this value plus one, so an increment of 0 is used here to
    // read the generator without moving it.
    const qint64 before = db.genId(*tr, QStringLiteral("GEN_TTYPE_ID"), 0);

    ds.append();
    ds.setValue("fname", QStringLiteral("Мази"));
    ds.post();
    EXPECT_EQ(ds.asInt("id"), before + 1);
    const QString key = QString::number(before + 1);
    // The read runs in the other connection, so this passes only if the post was already
    // committed.
    EXPECT_EQ(committed("SELECT fname FROM ttype WHERE id=" + key), QStringList{"Мази"});

    ds.edit();
    ds.setValue("fname", QStringLiteral("Кремы"));
    ds.post();
    EXPECT_EQ(committed("SELECT fname FROM ttype WHERE id=" + key), QStringList{"Кремы"});

    // The removal is committed at once too: afterwards the other connection no longer finds the
    // key.
    ds.remove();
    EXPECT_TRUE(committed("SELECT fname FROM ttype WHERE id=" + key).isEmpty());
}

TEST_F(FbDatasetDefineTest, WholeTableMakesItsStatementsFromTheColumnsOnOpen)
{
    Dataset ds(tr.get());
    // Only the table and generator are given; the update statements are built from the columns
    // when the dataset opens.
    wholeTable(ds, "TATTRIBUTES", "GEN_TATTRIBUTES_ID");
    keepWrites(ds);
    ds.open();
    const UpdateSql sql = ds.updateSql();
    EXPECT_TRUE(sql.insert.startsWith("INSERT INTO TATTRIBUTES (ID,FNAME,"));
    EXPECT_TRUE(sql.modify.startsWith("UPDATE TATTRIBUTES SET FNAME=:FNAME,"));
    // The key column is left out of the SET list, and the row is matched by its old key.
    EXPECT_FALSE(sql.modify.contains("ID=:ID"));
    EXPECT_TRUE(sql.modify.endsWith(" WHERE id=:old_id"));
    EXPECT_EQ(sql.remove, "DELETE FROM TATTRIBUTES WHERE id=:old_id");

    ds.append();
    ds.setValue("FNAME", QStringLiteral("Аптека №1"));
    ds.post();
    EXPECT_FALSE(ds.isNull("ID"));
    EXPECT_EQ(committed("SELECT fname FROM tattributes WHERE id=" + ds.asString("ID")), QStringList{"Аптека №1"});
}

TEST_F(FbDatasetDefineTest, RefusedInsertAndFieldMarks)
{
    Dataset ds(tr.get());
    defineTable(ds, {.table = "tgoods", .columns = {"id", "fname", "ftype"}, .order = "fname", .generator = {}});
    plain(ds, {"id"});
    label(ds, "fname", "Наименование", "@");
    markRequired(ds, {"fname"});
    markHidden(ds, {"ftype"});
    markInvisible(ds, {"id"});
    // Every field except fname becomes read-only, which is why ftype and id are expected read-only
    // below although only fname was named.
    readOnlyExcept(ds, {"fname"});
    refuseInsert(ds);
    ds.open();
    // The refused append throws Abort and leaves the dataset browsing, with no new row started.
    EXPECT_THROW(ds.append(), Abort);
    EXPECT_EQ(ds.state(), DatasetState::Browse);

    const Field& name = ds.field("fname");
    EXPECT_EQ(name.label(), QStringLiteral("Наименование"));
    EXPECT_EQ(name.displayFormat, "@");
    EXPECT_TRUE(name.required);
    EXPECT_FALSE(name.readOnly);
    EXPECT_TRUE(ds.field("ftype").hidden);
    EXPECT_TRUE(ds.field("ftype").readOnly);
    EXPECT_FALSE(ds.field("id").visible);
    EXPECT_TRUE(ds.field("id").readOnly);
}
