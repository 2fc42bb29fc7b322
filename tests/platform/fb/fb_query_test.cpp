// Connection, transactions and statements on a temporary embedded workspace.

#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/SqlParams.h"
#include "tests/support/FbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zfb;

namespace {

// Each test gets a fresh workspace and a Database opened on it in SetUp, so rows written by one
// test are never seen by another.
class FbQueryTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(ws.params()); }
    // Declared before db, so the workspace is built before the connection opens and, since members
    // are destroyed in reverse order, outlives it.
    ztest::FbWorkspace ws;
    Database db;
};

// Runs a one-row query and returns its first column as an integer. It returns -1 when there is no
// row, which keeps "no row" apart from a real count of 0.
qint64 count(Transaction& tr, const QString& sql)
{
    Query q(tr);
    q.prepare(sql);
    q.open();
    return q.next() ? q.asInt(0) : -1;
}

}  // namespace

// Each :name outside quotes, comments and routine bodies becomes ?, and its upper-cased name is
// listed once per occurrence, so a repeated :a yields "A" twice. A CREATE PROCEDURE text is left
// whole. In EXECUTE BLOCK only the header's :p is replaced, and the :p in the body stays as
// written.
TEST(SqlParams, NamedParametersOutsideLiteralsCommentsAndBodies)
{
    // names holds the expected upper-cased names in order of appearance; an empty list means
    // nothing is replaced.
    struct Case { const char* sql; const char* expected; QStringList names; };
    const Case cases[] = {
        {"SELECT * FROM t WHERE a=:a AND b=:B OR c=:a", "SELECT * FROM t WHERE a=? AND b=? OR c=?", {"A", "B", "A"}},
        {"SELECT \"x:y\", 'p:q' FROM t WHERE f=:f", "SELECT \"x:y\", 'p:q' FROM t WHERE f=?", {"F"}},
        {"SELECT 'it''s :no' FROM t WHERE f=:yes", "SELECT 'it''s :no' FROM t WHERE f=?", {"YES"}},
        {"SELECT a -- :no\nFROM t /* :no */ WHERE x=:x", "SELECT a -- :no\nFROM t /* :no */ WHERE x=?", {"X"}},
        {"CREATE PROCEDURE P RETURNS (ID INTEGER) AS BEGIN SELECT 1 FROM t INTO :ID; END",
         "CREATE PROCEDURE P RETURNS (ID INTEGER) AS BEGIN SELECT 1 FROM t INTO :ID; END", {}},
        {"EXECUTE BLOCK (p INTEGER = :p) AS DECLARE v INTEGER; BEGIN v = :p; END",
         "EXECUTE BLOCK (p INTEGER = ?) AS DECLARE v INTEGER; BEGIN v = :p; END", {"P"}},
        {"UPDATE t SET f=:f_1 WHERE id=:old_id", "UPDATE t SET f=? WHERE id=?", {"F_1", "OLD_ID"}},
        // Alternative quoting: the text runs to the closing delimiter and a quote.
        {"SELECT q'{a:b 'x'}' FROM t WHERE f=:f", "SELECT q'{a:b 'x'}' FROM t WHERE f=?", {"F"}},
        {"SELECT Q'(:no)', q'[:no]', q'<:no>', q'!it's :no!' FROM t WHERE g=:g",
         "SELECT Q'(:no)', q'[:no]', q'<:no>', q'!it's :no!' FROM t WHERE g=?", {"G"}},
        {"SELECT q'{never closed :no", "SELECT q'{never closed :no", {}},
    };
    for (const Case& c : cases) {
        const ParsedSql p = parseNamedParams(QString::fromUtf8(c.sql));
        // The input text is streamed with each failure so the failing case can be told apart in
        // the loop.
        EXPECT_EQ(p.sql, QString::fromUtf8(c.expected)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

// In dialect 1 a double-quoted token is a string literal, not an identifier. That holds in the
// select list, in VALUES and in the WHERE used by count.
TEST_F(FbQueryTest, DoubleQuotedLiteralsAreStringsInDialect1)
{
    Transaction tr(db);
    Query q(tr);
    q.prepare(QStringLiteral("SELECT \"Аналог\" AS t, \"0\" AS z FROM RDB$DATABASE"));
    q.open();
    ASSERT_TRUE(q.next());
    // The same row is read by alias name and by index, so both lookups are exercised.
    EXPECT_EQ(q.asString("t"), QStringLiteral("Аналог"));
    EXPECT_EQ(q.asString(1), QStringLiteral("0"));
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tgoods (id, fname, ftype) VALUES (100, \"Аналог\", 0)"));
    ins.execute();
    EXPECT_EQ(count(tr, QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=\"Аналог\"")), 1);
}

TEST_F(FbQueryTest, CyrillicRoundTripIsStoredAsCp1251)
{
    // Characters outside basic Cyrillic are included, so the conversion is tested on more than the
    // plain alphabet.
    const QString text = QStringLiteral("Ёжик ЇЄІҐ їєіґ №5 «Аспирин» – ok");
    Transaction tr(db);
    Query ins(tr);
    // The one :n fills both columns from a single setText.
    ins.prepare(QStringLiteral("INSERT INTO tgoods (id, fname, fname_rus, ftype) VALUES (:id, :n, :n, 0)"));
    ins.setInt("id", 200);
    ins.setText("n", text);
    ins.execute();
    Query q(tr);
    // Casting to OCTETS returns the stored bytes without conversion, so the next checks can
    // compare them with toCp1251 directly.
    q.prepare(QStringLiteral("SELECT fname, fname_rus, CAST(fname AS VARCHAR(100) CHARACTER SET OCTETS) AS raw "
                             "FROM tgoods WHERE id=200"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asString("fname"), text);
    EXPECT_EQ(q.asString("fname_rus"), text);
    EXPECT_EQ(q.asBytes("raw"), toCp1251(text));
    // The test expects a lossless round trip, so every character in text must have a CP1251 code.
    EXPECT_EQ(fromCp1251(toCp1251(text)), text);
}

TEST_F(FbQueryTest, RepeatedNamedParameterBindsEveryPosition)
{
    Transaction tr(db);
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tgoods (id, fname, fname_rus, ftype) VALUES (:id, :name, :name, :t)"));
    // paramCount counts positions (four ?), while paramNames lists each distinct name once
    // (three).
    EXPECT_EQ(ins.paramCount(), 4);
    EXPECT_EQ(ins.paramNames(), (QStringList{"ID", "NAME", "T"}));
    // The one prepared statement is rebound and run three times, inserting ids 300 to 302. Names
    // are matched regardless of case ("ID", "Name", "t").
    for (int i = 0; i < 3; ++i) {
        ins.setInt("ID", 300 + i);
        ins.setText("Name", QStringLiteral("Имя %1").arg(i));
        // An invalid QVariant binds NULL, which is why the count below filters on ftype IS NULL.
        ins.setValue("t", QVariant());
        ins.execute();
    }
    Query q(tr);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=:n AND fname_rus=:n AND ftype IS NULL"));
    q.setText("n", QStringLiteral("Имя 1"));
    q.open();
    ASSERT_TRUE(q.next());
    // Only the row named "Имя 1" matches, so the count is 1, not 3.
    EXPECT_EQ(q.asInt(0), 1);
    // Setting a name the statement does not have throws instead of being ignored.
    EXPECT_THROW(q.setText("missing", QString()), Error);
}

// commitRetaining commits the ten inserts but keeps the transaction and its open cursor. Three
// rows are read before the retained commit and seven after it, for a total of 10.
TEST_F(FbQueryTest, CommitRetainingKeepsCursorOpen)
{
    Transaction tr(db);
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tsuppliers (id, fname) VALUES (:id, :n)"));
    for (int i = 0; i < 10; ++i) {
        ins.setInt("id", 10 + i);
        ins.setText("n", QString::number(i));
        ins.execute();
    }
    tr.commitRetaining();
    Query q(tr);
    q.prepare(QStringLiteral("SELECT id FROM tsuppliers ORDER BY id"));
    q.open();
    int seen = 0;
    // seen < 3 is tested first, so a fourth row is not fetched before the commit.
    while (seen < 3 && q.next())
        ++seen;
    tr.commitRetaining();
    EXPECT_TRUE(q.isOpen());
    while (q.next())
        ++seen;
    EXPECT_EQ(seen, 10);
    // A hard commit closes the cursor first instead of leaving it dangling.
    q.open();
    ASSERT_TRUE(q.next());
    // A plain commit ends the transaction, so the cursor opened above is closed and next returns
    // false.
    tr.commit();
    EXPECT_FALSE(q.isOpen());
    EXPECT_FALSE(q.next());
}

// The inner Transaction is destroyed without a commit. Its own row is visible inside it (count 1),
// but a new transaction sees 0, so destruction rolls back.
TEST_F(FbQueryTest, UnfinishedTransactionRollsBackOnRelease)
{
    {
        Transaction tr(db);
        Query ins(tr);
        ins.prepare(QStringLiteral("INSERT INTO tsuppliers (id, fname) VALUES (500, \"temp\")"));
        ins.execute();
        EXPECT_EQ(count(tr, QStringLiteral("SELECT COUNT(*) FROM tsuppliers WHERE id=500")), 1);
    }
    Transaction tr(db);
    EXPECT_EQ(count(tr, QStringLiteral("SELECT COUNT(*) FROM tsuppliers WHERE id=500")), 0);
}

TEST_F(FbQueryTest, TransactionControlIsRefusedAsAStatement)
{
    // A COMMIT run as a statement ended the transaction behind the object's back, and the
    // object's own commit or rollback then crashed on the released handle.
    Transaction tr(db);
    // Each refused text is prepared on the same Query that ran the insert, and the test expects an
    // Error for each one.
    Query q(tr);
    q.setParamCheck(false);
    q.prepare(QStringLiteral("INSERT INTO tsuppliers (id, fname) VALUES (600, \"kept\")"));
    q.execute();
    for (const char* text : {"COMMIT", "commit work", "ROLLBACK", "SET TRANSACTION"})
        EXPECT_THROW(
            {
                q.prepare(QString::fromLatin1(text));
                q.execute();
            },
            Error)
            << text;
    // This commit still works after the refusals, and a separate transaction then finds row 600,
    // so the transaction was never ended from inside.
    tr.commit();
    Transaction check(db);
    EXPECT_EQ(count(check, QStringLiteral("SELECT COUNT(*) FROM tsuppliers WHERE id=600")), 1);
}

// Rows 1 to 4 each report one affected row. Rows 1 to 3 get ftotal as the text "7", which goes
// into an integer column, and row 4 gets NULL. The update therefore touches 3 rows and leaves
// forder NULL on row 4.
TEST_F(FbQueryTest, AffectedRowsAndTypedColumns)
{
    Transaction tr(db);
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tprice (id, fprice, fdate, fgood, ftotal) VALUES (:id, :p, :d, :g, :t)"));
    // The time has milliseconds and is compared for exact equality after reading it back, so the
    // sub-second part must survive the round trip.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 7, 120));
    for (int i = 1; i <= 4; ++i) {
        ins.setInt("id", i);
        ins.setDouble("p", 10.25 * i);
        ins.setDateTime("d", when);
        ins.setText("g", QString::number(i));
        if (i == 4) ins.setNull("t"); else ins.setText("t", QStringLiteral("7"));  // text into an integer
        ins.execute();
        EXPECT_EQ(ins.rowsAffected(), 1);
    }
    Query upd(tr);
    upd.prepare(QStringLiteral("UPDATE tprice SET forder=2 WHERE ftotal=:t"));
    upd.setInt("t", 7);
    upd.execute();
    EXPECT_EQ(upd.rowsAffected(), 3);

    Query q(tr);
    q.prepare(QStringLiteral("SELECT fprice, fdate, ftotal, forder FROM tprice WHERE id=:id"));
    q.setInt("id", 4);
    q.open();
    ASSERT_TRUE(q.next());
    // Row 4 was priced 10.25 * 4 = 41.0.
    EXPECT_DOUBLE_EQ(q.asDouble("fprice"), 41.0);
    EXPECT_EQ(q.asDateTime("fdate"), when);
    // A NULL column reads as null, as an invalid QVariant, and as 0 through asInt.
    EXPECT_TRUE(q.isNull("ftotal"));
    EXPECT_FALSE(q.value("ftotal").isValid());
    EXPECT_EQ(q.asInt("ftotal"), 0);
    EXPECT_TRUE(q.isNull("forder"));
    EXPECT_EQ(q.column(0).type, FieldType::Double);
    EXPECT_EQ(q.column(1).type, FieldType::DateTime);  // dialect 1: DATE carries the time
}

TEST_F(FbQueryTest, GeneratorsAndKeyProcedures)
{
    Transaction tr(db);
    // Each genId call advances the generator by one. An increment of 0 reads the current value, a
    // + 1, without advancing.
    const qint64 a = db.genId(tr, QStringLiteral("GEN_TGOODS_ID"));
    EXPECT_EQ(db.genId(tr, QStringLiteral("GEN_TGOODS_ID")), a + 1);
    EXPECT_EQ(db.genId(tr, QStringLiteral("GEN_TGOODS_ID"), 0), a + 1);
    // A generator name that is not a plain identifier is refused with an Error rather than run as
    // SQL.
    EXPECT_THROW(db.genId(tr, QStringLiteral("GEN_X; DROP TABLE tgoods")), Error);
    Query sp(tr);
    sp.prepare(QStringLiteral("EXECUTE PROCEDURE SP_GEN_TGOODS_ID"));
    sp.execute();
    // The procedure advances the same generator to a + 2, and its output parameter is read by name
    // after execute.
    EXPECT_EQ(sp.asInt("ID"), a + 2);
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tlistgoods (id, fname, fgoods_id) VALUES (GEN_ID(GEN_TLISTGOODS_ID,1), :fname, 1)"));
    ins.setText("fname", QStringLiteral("алиас"));
    ins.execute();
    EXPECT_EQ(count(tr, QStringLiteral("SELECT COUNT(*) FROM tlistgoods WHERE fname=\"алиас\"")), 1);
}

TEST_F(FbQueryTest, BlobsRoundTrip)
{
    // Byte i holds i * 7 truncated to a char. Because 7 is odd this cycles through all 256 values,
    // including zero bytes, over the 100000 bytes.
    QByteArray image(100000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    Transaction tr(db);
    Query ins(tr);
    ins.prepare(QStringLiteral("UPDATE ttype SET fimage=:img WHERE id=1"));
    ins.setBlob("img", image);
    ins.execute();
    Query q(tr);
    q.prepare(QStringLiteral("SELECT fimage FROM ttype WHERE id=1"));
    q.open();
    ASSERT_TRUE(q.next());
    // The blob is compared whole, byte for byte, with what was written.
    EXPECT_EQ(q.asBytes(0), image);
}

TEST_F(FbQueryTest, RussianServerErrorReachesCallerIntact)
{
    Transaction tr(db);
    Query ddl(tr);
    ddl.setParamCheck(false);
    ddl.prepare(QStringLiteral("CREATE EXCEPTION E_NO_GOODS 'Товар не найден: проверьте справочник'"));
    ddl.execute();
    // The new exception is committed before the block that raises it is prepared.
    tr.commitRetaining();
    Query q(tr);
    q.prepare(QStringLiteral("EXECUTE BLOCK AS BEGIN EXCEPTION E_NO_GOODS; END"));
    try {
        q.execute();
        FAIL() << "no error";
    } catch (const Error& e) {
        // The user exception's Cyrillic text must reach the message unchanged, with a nonzero
        // server status code.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Товар не найден: проверьте справочник"))) << e.message().toStdString();
        EXPECT_NE(e.gdsCode(), 0);
    }
    // An error of the statement text itself, with the server's code.
    Query bad(tr);
    try {
        // An unknown column fails at prepare. The message names it upper-cased, and the test
        // expects the server's SQL code.
        bad.prepare(QStringLiteral("SELECT nosuchcolumn FROM tgoods"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOSUCHCOLUMN"))) << e.message().toStdString();
        EXPECT_EQ(e.sqlCode(), -206);
    }
}

TEST_F(FbQueryTest, TooLongTextIsRefusedNotCut)
{
    Transaction tr(db);
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tlistvendors (id, fname, fcode) VALUES (1, :n, :c)"));
    ins.setText("n", QStringLiteral("x"));
    // The test treats fcode as seven characters wide. An eighth character is refused, and so is an
    // inner blank followed by text.
    EXPECT_THROW(ins.setText("c", QStringLiteral("12345678")), Error);
    EXPECT_THROW(ins.setText("c", QStringLiteral("1234567 8 ")), Error);
    // Blanks past the width are dropped, as the server itself does with a literal.
    ins.setText("c", QStringLiteral("1234567   "));
    ins.execute();
    EXPECT_EQ(count(tr, QStringLiteral("SELECT COUNT(*) FROM tlistvendors WHERE fcode=\"1234567\"")), 1);
}

// A number the column cannot hold is refused with the parameter's name, never stored
// wrapped or cut (an exact NUMERIC(9,2) is a 32-bit integer of hundredths in dialect 1).
TEST(FbDatabase, NumbersThatDoNotFitTheColumnAreRefused)
{
    // A new empty database, so the test can create its own table with exact numeric types.
    ztest::FbEmptyDatabase file;
    Database db;
    db.open(file.params());
    db.executeImmediate(QStringLiteral("CREATE TABLE tnum (n92 NUMERIC(9,2), n42 NUMERIC(4,2), i INTEGER, "
                                       "s SMALLINT, f FLOAT, d DOUBLE PRECISION)"));
    const double inf = std::numeric_limits<double>::infinity();
    // fits says whether the insert must succeed; stored is the value expected on reading the
    // column back. For example 21474837 × 100 = 2147483700 exceeds 2147483647 and is refused,
    // while -21474836 × 100 = -2147483600 fits. 1234567.891 keeps two decimals, 1234567.89. In
    // NUMERIC(4,2), 328 becomes 32800, past a 16-bit integer, while "327,67" becomes 32767 and
    // fits, with a comma accepted as the decimal mark.
    struct Case { const char* column; QVariant value; bool fits; double stored; };
    const Case cases[] = {
        {"n92", QVariant(qint64(184467440737095517)), false, 0},  // x100 wraps to 84 in 64 bits
        {"n92", QVariant(qint64(21474837)), false, 0},            // x100 past 32 bits
        {"n92", QVariant(qint64(-21474836)), true, -21474836},
        {"n92", QVariant(1e300), false, 0},
        {"n92", QVariant(inf), false, 0},
        {"n92", QVariant(std::nan("")), false, 0},
        {"n92", QVariant(1234567.891), true, 1234567.89},
        {"n42", QVariant(qint64(328)), false, 0},
        {"n42", QVariant(QStringLiteral("327,67")), true, 327.67},
        {"i", QVariant(std::numeric_limits<quint64>::max()), false, 0},
        {"i", QVariant(quint64(7)), true, 7},
        {"i", QVariant(QStringLiteral("1e30")), false, 0},
        {"i", QVariant(9.3e18), false, 0},
        {"s", QVariant(40000), false, 0},
        {"f", QVariant(1e300), false, 0},
        {"d", QVariant(1e300), true, 1e300},
        {"d", QVariant(std::numeric_limits<quint64>::max()), true, 18446744073709551615.0},
    };
    Transaction tr(db);
    int stored = 0;
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        Query ins(tr);
        // The column name doubles as the parameter name, for example "INSERT INTO tnum (n92)
        // VALUES (:n92)".
        ins.prepare(QStringLiteral("INSERT INTO tnum (%1) VALUES (:%1)").arg(column));
        const QString label = column + QLatin1String(" <- ") + c.value.toString();
        try {
            // A refusal may come from setValue or from execute; both are inside the try.
            ins.setValue(column, c.value);
            ins.execute();
            EXPECT_TRUE(c.fits) << label.toStdString() << " was stored";
            ++stored;
            Query q(tr);
            q.prepare(QStringLiteral("SELECT %1 FROM tnum WHERE %1 IS NOT NULL").arg(column));
            q.open();
            double last = 0;
            while (q.next())
                last = q.asDouble(0);
            EXPECT_DOUBLE_EQ(last, c.stored) << label.toStdString();
            // Clearing after each stored case keeps the next readback to its own row and leaves
            // the table empty for the final count.
            Query clear(tr);
            clear.prepare(QStringLiteral("DELETE FROM tnum"));
            clear.execute();
        } catch (const Error& e) {
            EXPECT_FALSE(c.fits) << label.toStdString() << ": " << e.message().toStdString();
            // Parameter names are upper-cased by parsing, so the message must contain the
            // upper-cased column.
            EXPECT_TRUE(e.message().contains(column.toUpper())) << e.message().toStdString();
        }
    }
    EXPECT_EQ(stored, int(std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.fits; })));
    // No refused value left a row behind.
    EXPECT_EQ(count(tr, QStringLiteral("SELECT COUNT(*) FROM tnum")), 0);
}

TEST_F(FbQueryTest, ClosingInAnyOrderIsSafe)
{
    auto tr = std::make_unique<Transaction>(db);
    auto q = std::make_unique<Query>(*tr);
    q->prepare(QStringLiteral("SELECT id FROM tgoods"));
    q->open();
    ASSERT_TRUE(q->next());
    // Closing the connection under an open cursor and transaction ends both, and destroying them
    // afterwards must not fail.
    db.close();  // frees the statement and ends the transaction first
    EXPECT_FALSE(q->isOpen());
    EXPECT_FALSE(tr->isActive());
    q.reset();
    tr.reset();

    db.open(ws.params());
    auto tr2 = std::make_unique<Transaction>(db);
    auto q2 = std::make_unique<Query>(*tr2);
    q2->prepare(QStringLiteral("SELECT id FROM tgoods"));
    q2->open();
    // The transaction is destroyed before its statement, which closes the cursor. Reopening then
    // throws instead of using a released handle.
    tr2.reset();  // the statement outlives its transaction
    EXPECT_FALSE(q2->isOpen());
    EXPECT_THROW(q2->open(), Error);
    q2.reset();

    // Reconnecting re-prepares on first use.
    Transaction tr3(db);
    Query q3(tr3);
    q3.prepare(QStringLiteral("SELECT COUNT(*) FROM tgoods"));
    db.close();
    db.open(ws.params());
    // q3 was prepared on the closed connection. Opening it after reconnecting prepares it again
    // before it runs.
    q3.open();
    EXPECT_TRUE(q3.next());
}

TEST(FbDatabase, CreatesDialect1Win1251)
{
    ztest::FbEmptyDatabase file;
    Database db;
    db.open(file.params());
    Transaction tr(db);
    Query q(tr);
    q.prepare(QStringLiteral("SELECT MON$SQL_DIALECT, MON$PAGE_SIZE, "
                             "(SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE) FROM MON$DATABASE"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt(0), 1);
    EXPECT_EQ(q.asInt(1), 8192);
    EXPECT_EQ(q.asString(2), QStringLiteral("WIN1251"));
    // A plain path counts as local. A "host:" or "host/port:" prefix marks the database as remote.
    EXPECT_FALSE(isRemoteDatabase(QStringLiteral("/tmp/a.fdb")));
    EXPECT_TRUE(isRemoteDatabase(QStringLiteral("127.0.0.1:/tmp/a.fdb")));
    EXPECT_TRUE(isRemoteDatabase(QStringLiteral("host/3051:/tmp/a.fdb")));
}

TEST(FbDatabase, MissingFileGivesReadableError)
{
    Database db;
    ConnectParams p;
    p.database = QStringLiteral("/nonexistent-folder/x.fdb");
    try {
        db.open(p);
        FAIL();
    } catch (const Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(db.isOpen());
    }
}

TEST(FbDatabase, ConnectionParameterLines)
{
    ConnectParams p;
    // Keys are matched regardless of case, and each line is split at its first '=', so the
    // password keeps its inner '=' and trailing blank. A line without '=' does not stop the call.
    applyParamLines(p, {QStringLiteral("user_name=ANNA"), QStringLiteral("Password=se=cret "), QStringLiteral("LC_CTYPE=WIN1251"),
                        QStringLiteral("garbage")});
    EXPECT_EQ(p.user, QStringLiteral("ANNA"));
    EXPECT_EQ(p.password, QStringLiteral("se=cret "));
    EXPECT_EQ(p.charset, QStringLiteral("WIN1251"));
}
