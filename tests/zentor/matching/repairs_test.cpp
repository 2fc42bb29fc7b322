// Merging duplicate goods names, manufacturers and goods cards on a real workspace.

#include "common/Feedback.h"
#include "common/workspace/uSQLFunc.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/matching/uMergeRows.h"
#include "zentor/matching/uRepairs.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zmatch;

namespace {

// A reference that a merge must have moved from one record to the other.
struct Moved {
    // Also chooses the record table that recordTable checks: FGOODS_ID maps to TGOODS, FVENDORS_ID
    // to TVENDORS, and any other value to TGOODSVENDORS.
    QString column;  // FGOODS_ID, FVENDORS_ID, FGOODSVENDORS_ID
    // Key of the record that must remain. Every table in tables must have at least one row
    // pointing at it after the merge, and its own record row must still exist.
    qint64 survivor;
    // Key of the record the merge must remove. After the merge no row in tables may point at it,
    // and its row in the record table must be gone.
    qint64 replaced;
    // Filled by referTo before the merge runs, so the checks cover exactly the rows the case
    // inserted and no others.
    QStringList tables;  // the tables given a row pointing at the replaced record
};

// The pane lines without the time the event log puts before them, so that traces compare
// as the routines word them.
struct BareFeedback : zentor::RecordingFeedback {
    // Removes a leading day.month.year hour:minute:second stamp and the space after it, then
    // records what remains. A line without such a prefix is recorded unchanged.
    void logLine(const QString& line) override
    {
        // Static, so the pattern is built once and shared by all calls. The ^ anchor means only a
        // stamp at the very start is removed, never one inside the text.
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d "));
        QString bare = line;
        bare.remove(stamp);
        RecordingFeedback::logLine(bare);
    }
};

// Each test gets a fresh database connection and one transaction. Every helper below runs its
// statements in that same transaction, so the routines under test, given *tr, see the rows the
// test inserted even though they are not committed.
class RepairsTest : public ::testing::Test {
protected:
    // The database has to be open before a transaction can be created on it.
    void SetUp() override
    {
        db.open(ws.params());
        tr = std::make_unique<zfb::Transaction>(db);
    }
    void TearDown() override
    {
        // The transaction is released first, so it ends while its database connection is still
        // open.
        tr.reset();
        db.close();
    }

public:
    // Appends RETURNING id and binds only the named parameters the statement actually has (:n as
    // text, :a and :b as integers). That lets one helper serve inserts that use any subset of
    // them. Returns the new row's key from column 0.
    qint64 returning(const QString& sql, const QString& text = QString(), qint64 a = 0, qint64 b = 0)
    {
        zfb::Query q(*tr);
        q.prepare(sql + QStringLiteral(" RETURNING id"));
        if (q.hasParam(QStringLiteral("n")))
            q.setText("n", text);
        if (q.hasParam(QStringLiteral("a")))
            q.setInt("a", a);
        if (q.hasParam(QStringLiteral("b")))
            q.setInt("b", b);
        q.execute();
        return q.asInt(0);
    }
    qint64 goods(const QString& name) { return returning(QStringLiteral("INSERT INTO tgoods (fname, ftype) VALUES (:n, 0)"), name); }
    qint64 vendor(const QString& name) { return returning(QStringLiteral("INSERT INTO tvendors (fname, ftype) VALUES (:n, 0)"), name); }
    // A goods card links one goods name to one manufacturer. Calling this twice with the same pair
    // is how the cases make duplicate cards.
    qint64 card(qint64 g, qint64 v)
    {
        return returning(QStringLiteral("INSERT INTO tgoodsvendors (fgoods_id, fvendors_id) VALUES (:a, :b)"), {}, g, v);
    }
    // Binds id to the first parameter only when the query has one, so parameterless counts work
    // too. Returns -1 when no row comes back; a COUNT(*) query always returns a row.
    qint64 scalar(const QString& sql, qint64 id = 0)
    {
        zfb::Query q(*tr);
        q.prepare(sql);
        if (q.paramCount() > 0)
            q.setInt(0, id);
        q.open();
        return q.next() ? q.asInt(0) : -1;
    }
    void exec(const QString& sql)
    {
        zfb::Query q(*tr);
        q.prepare(sql);
        q.execute();
    }

    // One row in every user table that has the column, pointing at id (found through the
    // database catalog, so a table added later is covered too). Other required columns get
    // the placeholder records with id 1.
    QStringList referTo(const QString& column, qint64 id)
    {
        QStringList tables;
        {
            zfb::Query q(*tr);
            // Lists the user tables, excluding views, that have a column with exactly this name.
            // Catalog names come back space-padded, which is why each one is trimmed.
            q.prepare(QStringLiteral("SELECT rf.rdb$relation_name FROM rdb$relation_fields rf, rdb$relations r "
                                     "WHERE rf.rdb$relation_name=r.rdb$relation_name AND r.rdb$system_flag=0 "
                                     "AND r.rdb$view_source IS NULL AND rf.rdb$field_name=:c"));
            q.setText("c", column);
            q.open();
            while (q.next())
                tables << q.asString(0).trimmed();
        }
        // For each table found, builds one INSERT. ID comes from that table's generator, the given
        // column is set to id, and every other NOT NULL column is set to 1.
        for (const QString& t : tables) {
            QStringList cols{QStringLiteral("ID"), column};
            // Relies on every such table having a generator named GEN_<table>_ID. GEN_ID with step
            // 1 advances it and yields the new key.
            QStringList values{QStringLiteral("GEN_ID(GEN_") + t + QStringLiteral("_ID,1)"), QString::number(id)};
            zfb::Query req(*tr);
            // rdb$null_flag=1 marks the columns declared NOT NULL.
            req.prepare(QStringLiteral("SELECT rdb$field_name FROM rdb$relation_fields WHERE rdb$relation_name=:t AND rdb$null_flag=1"));
            req.setText("t", t);
            req.open();
            while (req.next()) {
                const QString c = req.asString(0).trimmed();
                // ID and the target column already have values, so a NOT NULL ID or target column
                // is not added a second time.
                if (!cols.contains(c)) {
                    cols << c;
                    // The value 1 stands for the records with id 1 mentioned in the comment above.
                    // It is also used for any NOT NULL column that is not a reference.
                    values << QStringLiteral("1");
                }
            }
            exec(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                 + values.join(QLatin1Char(',')) + QStringLiteral(")"));
        }
        // The caller stores this list in Moved.tables, so the later checks visit exactly the
        // tables that got a row.
        return tables;
    }

    qint64 rowsPointingAt(const QString& table, const QString& column, qint64 id)
    {
        // Table and column are spliced into the SQL text; only the key is bound. The helper is
        // used both for references (a foreign-key column) and for the record itself (column ID).
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + column + QStringLiteral("=?"), id);
    }

    // Members are destroyed in reverse order: tr, then db, then ws. TearDown already releases tr
    // and closes db before that happens.
    ztest::FbWorkspace ws;
    zfb::Database db;
    std::unique_ptr<zfb::Transaction> tr;
    // Every routine under test gets this object. The tests read its lines, asked and told, and
    // script its answers.
    BareFeedback fb;
};

QString recordTable(const QString& column)
{
    return column == QLatin1String("FGOODS_ID") ? QStringLiteral("TGOODS")
         : column == QLatin1String("FVENDORS_ID") ? QStringLiteral("TVENDORS") : QStringLiteral("TGOODSVENDORS");
}

// One parameter of MergeTest. name becomes the gtest case name, and run does the whole setup and
// merge.
struct MergeCase {
    const char* name;
    // Makes the duplicates, gives the replaced records a row in every referencing table,
    // runs the merge (expecting success) and says what must have moved.
    std::function<std::vector<Moved>(RepairsTest&)> run;
};

// gtest calls this to print a parameter, so failure messages show the case's name rather than raw
// bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

const QString G = QStringLiteral("FGOODS_ID"), V = QStringLiteral("FVENDORS_ID"), GV = QStringLiteral("FGOODSVENDORS_ID");

// Every case only sets up data, merges, and reports what moved. The one shared test below then
// checks each case in the same way.
const MergeCase kMerges[] = {
    {"NamesRepairLowestSurvives",
     [](RepairsTest& t) {
         // a is inserted first, so it is taken to have the lower key. That is why it is the
         // expected survivor under Survivor::Lowest.
         const qint64 a = t.goods(QStringLiteral("Аспирин")), b = t.goods(QStringLiteral("Аспирин"));
         Moved m{G, a, b, t.referTo(G, b)};
         EXPECT_TRUE(fRepairDuplicateNames(Survivor::Lowest, *t.tr, t.fb));
         return std::vector<Moved>{m};
     }},
    {"NamesRepairHighestSurvives",
     [](RepairsTest& t) {
         const qint64 a = t.goods(QStringLiteral("Аспирин")), b = t.goods(QStringLiteral("Аспирин"));
         // The mirror of the previous case: b, the higher key, survives, so the references are
         // placed on a.
         Moved m{G, b, a, t.referTo(G, a)};
         EXPECT_TRUE(fRepairDuplicateNames(Survivor::Highest, *t.tr, t.fb));
         return std::vector<Moved>{m};
     }},
    {"NamesRepairOfManufacturers",
     [](RepairsTest& t) {
         const qint64 a = t.vendor(QStringLiteral("Дарниця")), b = t.vendor(QStringLiteral("Дарниця"));
         Moved m{V, a, b, t.referTo(V, b)};
         // The same routine as for goods names, this time given only duplicate manufacturers; a,
         // the lower key, must survive.
         EXPECT_TRUE(fRepairDuplicateNames(Survivor::Lowest, *t.tr, t.fb));
         return std::vector<Moved>{m};
     }},
    {"CardsRepair",
     [](RepairsTest& t) {
         const qint64 g = t.goods(QStringLiteral("Цитрамон")), v = t.vendor(QStringLiteral("Дарниця"));
         // Two cards for the same goods and manufacturer pair; a, made first, survives.
         const qint64 a = t.card(g, v), b = t.card(g, v);
         Moved m{GV, a, b, t.referTo(GV, b)};
         EXPECT_TRUE(fRepairDuplicateCards(*t.tr, t.fb));
         return std::vector<Moved>{m};
     }},
    {"ChangeLinkGoods",
     [](RepairsTest& t) {
         // The two names differ, so this is a merge of explicitly chosen keys, not of equal names:
         // a survives and b is replaced.
         const qint64 a = t.goods(QStringLiteral("Но-шпа")), b = t.goods(QStringLiteral("Ношпа"));
         Moved m{G, a, b, t.referTo(G, b)};
         EXPECT_TRUE(fChangeLinkGoods(a, b, *t.tr, true, t.fb));
         return std::vector<Moved>{m};
     }},
    {"MergeByColumnName",
     [](RepairsTest& t) {
         const qint64 g = t.goods(QStringLiteral("Цитрамон"));
         // Two cards of one goods name with different manufacturers, merged directly by table and
         // column rather than by any duplicate search.
         const qint64 a = t.card(g, t.vendor(QStringLiteral("Дарниця"))), b = t.card(g, t.vendor(QStringLiteral("Фармак")));
         Moved m{GV, a, b, t.referTo(GV, b)};
         EXPECT_TRUE(fUpdateRecordFirebirdAll(QStringLiteral("TGOODSVENDORS"), GV, a, b, *t.tr, t.fb));
         return std::vector<Moved>{m};
     }},
    {"ListMergeOfManufacturers",
     [](RepairsTest& t) {
         const qint64 g = t.goods(QStringLiteral("Цитрамон"));
         const qint64 v1 = t.vendor(QStringLiteral("Дарниця")), v2 = t.vendor(QStringLiteral("Дарница"));
         // One card per manufacturer. Once v2 is merged into v1, c1 and c2 name the same pair, so
         // the cards must merge too, with c1 surviving.
         const qint64 c1 = t.card(g, v1), c2 = t.card(g, v2);
         Moved mv{V, v1, v2, t.referTo(V, v2)};
         Moved mc{GV, c1, c2, t.referTo(GV, c2)};
         // Scripts the answer to the single confirmation. The check after the call makes sure
         // exactly one question was asked.
         t.fb.answers = {true};
         // The rows passed are card keys with their shown texts. With MergeWhat::Vendors, it is
         // the manufacturers behind c1 and c2 that merge.
         EXPECT_EQ(fMergeTwoRows(*t.tr, t.fb, MergeWhat::Vendors, false, {c1, QStringLiteral("Дарниця")}, {c2, QStringLiteral("Дарница")}),
                   MergeResult::Merged);
         EXPECT_EQ(t.fb.asked.size(), 1);
         return std::vector<Moved>{mv, mc};
     }},
    {"ListMergeOfNames",
     [](RepairsTest& t) {
         const qint64 g1 = t.goods(QStringLiteral("Цитрамон")), g2 = t.goods(QStringLiteral("Цитрамон-Д"));
         const qint64 v = t.vendor(QStringLiteral("Дарниця"));
         // Both cards share the manufacturer v. Merging g2 into g1 therefore leaves two cards for
         // one pair, and c1 survives.
         const qint64 c1 = t.card(g1, v), c2 = t.card(g2, v);
         Moved mg{G, g1, g2, t.referTo(G, g2)};
         Moved mc{GV, c1, c2, t.referTo(GV, c2)};
         t.fb.answers = {true};
         EXPECT_EQ(fMergeTwoRows(*t.tr, t.fb, MergeWhat::Names, false, {c1, QStringLiteral("Цитрамон")}, {c2, QStringLiteral("Цитрамон-Д")}),
                   MergeResult::Merged);
         return std::vector<Moved>{mg, mc};
     }},
    {"ListMergeOfNamesWithoutManufacturers",
     [](RepairsTest& t) {
         const qint64 g1 = t.goods(QStringLiteral("Цитрамон")), g2 = t.goods(QStringLiteral("Цитрамон-Д"));
         const qint64 v = t.vendor(QStringLiteral("Дарниця"));
         const qint64 c1 = t.card(g1, v), c2 = t.card(g2, v);
         Moved mg{G, g1, g2, t.referTo(G, g2)};
         Moved mc{GV, c1, c2, t.referTo(GV, c2)};
         // Here the rows passed are goods keys, not card keys, and no answer is scripted. The
         // cards of g1 and g2 must still end up merged.
         EXPECT_EQ(fMergeTwoRows(*t.tr, t.fb, MergeWhat::Names, true, {g1, QStringLiteral("Цитрамон")}, {g2, QStringLiteral("Цитрамон-Д")}),
                   MergeResult::Merged);
         return std::vector<Moved>{mg, mc};
     }},
    {"ListMergeOfTwoCardsOfOnePair",  // the current row survives, even with the higher key
     [](RepairsTest& t) {
         const qint64 g = t.goods(QStringLiteral("Цитрамон")), v = t.vendor(QStringLiteral("Дарниця"));
         const qint64 low = t.card(g, v), high = t.card(g, v);
         // low was created first, yet high, passed as the first row, is the survivor and low is
         // the one replaced.
         Moved m{GV, high, low, t.referTo(GV, low)};
         EXPECT_EQ(fMergeTwoRows(*t.tr, t.fb, MergeWhat::Names, false, {high, QStringLiteral("Цитрамон")}, {low, QStringLiteral("Цитрамон")}),
                   MergeResult::Merged);
         return std::vector<Moved>{m};
     }},
    {"DuplicatePairsRepair",
     [](RepairsTest& t) {
         const qint64 g = t.goods(QStringLiteral("Цитрамон")), v = t.vendor(QStringLiteral("Дарниця"));
         // Two cards of the same pair; a, made first, survives the pairs repair.
         const qint64 a = t.card(g, v), b = t.card(g, v);
         Moved m{GV, a, b, t.referTo(GV, b)};
         EXPECT_TRUE(fRepairDuplicatePairs(*t.tr, t.fb));
         EXPECT_TRUE(t.fb.lines.contains(QStringLiteral("Все задвоенные значения товар+производитель удалены")));
         return std::vector<Moved>{m};
     }},
};

class MergeTest : public RepairsTest, public ::testing::WithParamInterface<MergeCase> {};

}  // namespace

// Each merge, on records that have a row in every table referring to them: everything ends
// up on the survivor, the replaced record is gone, and the foreign keys let it happen.
TEST_P(MergeTest, MovesEveryReferenceAndDeletesTheReplacedRecord)
{
    // Runs the case against this fixture, so the case uses this test's own transaction and
    // feedback.
    const std::vector<Moved> moved = GetParam().run(*this);
    for (const Moved& m : moved) {
        if (m.column == GV)  // the references the foreign keys used to block
            for (const char* t : {"TGVCOMMENT", "TCODEOUT", "TMORION", "TSALES", "TLISTGV", "TAMPLITUDE", "TREQUESTITEMS", "TPRICE"})
                EXPECT_TRUE(m.tables.contains(QLatin1String(t))) << t;
        else
            for (const char* t : {"TGOODSVENDORS", "TORDER", "TLISTGV"})
                EXPECT_TRUE(m.tables.contains(QLatin1String(t))) << t;
        // For every table that got a row: nothing may still point at the replaced record, and at
        // least one row must point at the survivor.
        for (const QString& t : m.tables) {
            EXPECT_EQ(rowsPointingAt(t, m.column, m.replaced), 0) << t.toStdString() << "." << m.column.toStdString();
            EXPECT_GE(rowsPointingAt(t, m.column, m.survivor), 1) << t.toStdString() << "." << m.column.toStdString();
        }
        // The replaced record's own row is gone, and exactly one row with the survivor's key
        // remains.
        EXPECT_EQ(rowsPointingAt(recordTable(m.column), QStringLiteral("ID"), m.replaced), 0);
        EXPECT_EQ(rowsPointingAt(recordTable(m.column), QStringLiteral("ID"), m.survivor), 1);
    }
    // No pane line may contain the error word, in either letter case.
    for (const QString& line : fb.lines)
        EXPECT_FALSE(line.contains(QLatin1String("ОШИБКА")) || line.contains(QLatin1String("Ошибка"))) << line.toStdString();
}

// Names each instantiation after its case, e.g.
// Merges/MergeTest.MovesEveryReferenceAndDeletesTheReplacedRecord/CardsRepair.
INSTANTIATE_TEST_SUITE_P(Merges, MergeTest, ::testing::ValuesIn(kMerges),
                         [](const ::testing::TestParamInfo<MergeCase>& i) { return std::string(i.param.name); });

// A merge that fails on one of its statements undoes all it did, and only that: the
// caller's own unfinished work in the same transaction stays.
TEST_F(RepairsTest, AFailingMergeLeavesNothingHalfDone)
{
    const qint64 a = goods(QStringLiteral("Аспирин")), b = goods(QStringLiteral("Аспирин"));
    // Only b gets referencing rows, so the merge of b into a has rows to re-point in each of those
    // tables.
    referTo(G, b);
    // Commits the setup but keeps tr open. Everything after this point in tr is uncommitted work,
    // part of it the test's own and part of it the merge's.
    tr->commitRetaining();
    // The check forbids any TORDER row pointing at a. Re-pointing TORDER's row from b to a
    // therefore fails partway through the merge.
    db.executeImmediate(QStringLiteral("ALTER TABLE TORDER ADD CONSTRAINT CHK_TORDER_TEST CHECK (FGOODS_ID<>") + QString::number(a)
                        + QStringLiteral(")"));
    // The caller's own uncommitted row. It must survive the merge undoing its own statements.
    const qint64 param = returning(QStringLiteral("INSERT INTO tparams (id, fname) VALUES (GEN_ID(GEN_TPARAMS_ID,1), :n)"),
                                   QStringLiteral("не сохранено"));

    EXPECT_FALSE(fChangeLinkGoods(a, b, *tr, true, fb));
    // TLISTGOODS and TGOODSVENDORS come before TORDER and were re-pointed, then undone.
    for (const char* t : {"TLISTGOODS", "TGOODSVENDORS", "TORDER", "TLISTGV"})
        EXPECT_EQ(rowsPointingAt(QLatin1String(t), G, b), 1) << t;
    // The replaced record is still there, because the delete was undone along with the updates.
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TGOODS"), QStringLiteral("ID"), b), 1);
    // The test's own row survives, so the undo reached only the merge's statements and not the
    // whole transaction.
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TPARAMS"), QStringLiteral("ID"), param), 1);
    // Exactly one line reports the failed TORDER update, so the failure is traced once and not
    // repeated.
    EXPECT_TRUE(fb.lines.filter(QStringLiteral("При обновлении в таблице-TORDER")).size() == 1) << fb.lines.join('\n').toStdString();

    // The names repair reports the group, repairs nothing and does not loop on it.
    fb.lines.clear();
    // Still returns true although nothing could be repaired. The lines checked below show the
    // group was found once and repaired zero times.
    EXPECT_TRUE(fRepairDuplicateNames(Survivor::Lowest, *tr, fb, false));
    EXPECT_EQ(fb.lines.filter(QStringLiteral("ОШИБКА удаления задвоенного значения-Аспирин-")).size(), 1);
    // Found 1, repaired 0: the constraint still blocks the same group, and the routine stops
    // instead of retrying it forever.
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("tgoods ;НАЙДЕНО-1;ИСПРАВЛЕНО-0")));
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TGOODS"), QStringLiteral("ID"), b), 1);
}

// Three equal names lose one record per pass; a trailing blank or another letter case makes
// another name.
TEST_F(RepairsTest, ThreeEqualNamesEndAsOneByEitherRule)
{
    // The same data is rebuilt for each rule, so the two runs do not affect each other.
    for (Survivor rule : {Survivor::Lowest, Survivor::Highest}) {
        // tlistgoods is emptied first because its rows point at tgoods. All goods except the
        // record with id 1 are then removed.
        exec(QStringLiteral("DELETE FROM tlistgoods"));
        exec(QStringLiteral("DELETE FROM tgoods WHERE id>1"));
        // Keys 5, 9 and 12 share one name. Key 20 has a trailing blank and key 21 differs only in
        // letter case; both count as other names.
        for (int id : {5, 9, 12})
            exec(QStringLiteral("INSERT INTO tgoods (id, fname) VALUES (%1, \"Аспирин\")").arg(id));
        exec(QStringLiteral("INSERT INTO tgoods (id, fname) VALUES (20, \"Аспирин \")"));
        exec(QStringLiteral("INSERT INTO tgoods (id, fname) VALUES (21, \"аспирин\")"));
        // One alias per duplicate, so after the merges the survivor must hold all three.
        for (int id : {5, 9, 12})
            exec(QStringLiteral("INSERT INTO tlistgoods (fname, fgoods_id) VALUES (\"a%1\", %1)").arg(id));
        fb.lines.clear();
        EXPECT_TRUE(fRepairDuplicateNames(rule, *tr, fb));
        // Lowest keeps 5 and Highest keeps 12. Either way two of 5, 9 and 12 are removed, so three
        // of the five rows remain.
        const qint64 kept = rule == Survivor::Lowest ? 5 : 12;
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id IN (5,9,12,20,21)")), 3);
        EXPECT_EQ(rowsPointingAt(QStringLiteral("TGOODS"), QStringLiteral("ID"), kept), 1);
        EXPECT_EQ(rowsPointingAt(QStringLiteral("TLISTGOODS"), G, kept), 3);
        // Found 2, repaired 2. The first pass repairs one record of the three-way group, the
        // second pass repairs one more, and a third pass finds nothing.
        EXPECT_TRUE(fb.lines.contains(QStringLiteral("tgoods ;НАЙДЕНО-2;ИСПРАВЛЕНО-2"))) << fb.lines.join('\n').toStdString();
        EXPECT_TRUE(fb.lines.contains(QStringLiteral("tvendors ;НАЙДЕНО-0;ИСПРАВЛЕНО-0")));
    }
}

TEST_F(RepairsTest, AliasCheckDropsAliasesThatNameAnotherStandardRecord)
{
    const qint64 three = goods(QStringLiteral("Аспирин")), seven = goods(QStringLiteral("Ацетилсаліцилова кислота"));
    // An alias whose text equals the standard name of three but which points at seven must be
    // dropped.
    const qint64 wrong = returning(QStringLiteral("INSERT INTO tlistgoods (fname, fgoods_id) VALUES (:n, :a)"), QStringLiteral("Аспирин"), seven);
    // An alias equal to the name of the record it points at must be kept.
    const qint64 own = returning(QStringLiteral("INSERT INTO tlistgoods (fname, fgoods_id) VALUES (:n, :a)"), QStringLiteral("Аспирин"), three);
    const qint64 v = vendor(QStringLiteral("Bayer")), v2 = vendor(QStringLiteral("Байер"));
    // An alias whose text equals v's name but which is bound to v2 must be dropped in the same
    // way.
    const qint64 wrongV = returning(QStringLiteral("INSERT INTO tlistvendors (fname, fvendors_id) VALUES (:n, :a)"), QStringLiteral("Bayer"), v2);
    EXPECT_TRUE(fCheckAliases(*tr, fb));
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TLISTGOODS"), QStringLiteral("ID"), wrong), 0);
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TLISTGOODS"), QStringLiteral("ID"), own), 1);
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TLISTVENDORS"), QStringLiteral("ID"), wrongV), 0);
    // Exactly these two lines, so nothing else is traced when both checks succeed.
    EXPECT_EQ(fb.lines, QStringList({QStringLiteral("SUCCESS-Check and repair wrong TLISTGOODS"),
                                     QStringLiteral("SUCCESS-Check and repair wrong TLISTVENDORS")}));
    (void)v;
}

// Merges that must not run at all, and the small helpers.
TEST_F(RepairsTest, RefusalsAndHelpers)
{
    const qint64 a = goods(QStringLiteral("Аспирин"));
    // Gives a a row in every referencing table, so a refusal that still changed something would
    // show up in the counts below.
    referTo(G, a);
    EXPECT_FALSE(fChangeLinkGoods(a, a, *tr, false, fb));  // into itself would delete it
    EXPECT_FALSE(fChangeLinkGoods(999999, a, *tr, false, fb));  // no survivor: would orphan
    // After both refusals the record and its TORDER reference are untouched.
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TGOODS"), QStringLiteral("ID"), a), 1);
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TORDER"), G, a), 1);
    EXPECT_FALSE(fUpdateRecordFirebird(QStringLiteral("TGOODS; DROP TABLE TPRICE"), QStringLiteral("FNAME"), QStringLiteral("ID"), fb, *tr, a, 1));
    // The empty first argument is accepted. The trace must start with the routine's name, the SQL
    // and a CR LF.
    EXPECT_FALSE(fExecSQL(QString(), QStringLiteral("DELETE FROM no_such_table"), *tr, fb));
    EXPECT_TRUE(fb.lines.last().startsWith(QStringLiteral("ERROR uRepairs.fExecSQL-DELETE FROM no_such_table\r\n")));
    // a failing delete is traced in the repair's wording
    EXPECT_FALSE(fDeleteRecordFirebird(QStringLiteral("TGOODS"), QStringLiteral("ID"), a, fb, *tr));
    EXPECT_TRUE(fb.lines.last().startsWith(QStringLiteral("Ошибка удаления в таблице-TGOODS, по полю-ID, код-") + QString::number(a)));

    qint64 v1 = 0, v2 = 0;
    QString error;
    EXPECT_TRUE(fNextGenValue(*tr, QStringLiteral("GEN_TGOODS_ID"), &v1));
    EXPECT_TRUE(fNextGenValue(*tr, QStringLiteral("GEN_TGOODS_ID"), &v2));
    // Each call advances the generator by exactly one.
    EXPECT_EQ(v2, v1 + 1);
    // A name with extra SQL text after it is rejected, and error is filled in.
    EXPECT_FALSE(fNextGenValue(*tr, QStringLiteral("GEN_TGOODS_ID,1) FROM RDB$DATABASE --"), &v1, &error));
    EXPECT_FALSE(error.isEmpty());

    qint64 id = 0;
    EXPECT_TRUE(fLookupValue(*tr, QStringLiteral("SELECT ID FROM TGOODS WHERE FNAME=:fname"), QStringLiteral("Аспирин"), &id));
    EXPECT_EQ(id, a);
    // The quote is bound as data and matches no name. The result is false with an empty error: not
    // found is kept apart from a failed query.
    EXPECT_FALSE(fLookupValue(*tr, QStringLiteral("SELECT ID FROM TGOODS WHERE FNAME=:fname"), QStringLiteral("\" OR 1=1"), &id, &error));
    EXPECT_TRUE(error.isEmpty());  // not found is no error
    // The integer overload. A query on an unknown table fails, and this time error is set.
    EXPECT_FALSE(fLookupValue(*tr, QStringLiteral("SELECT ID FROM NO_SUCH_TABLE WHERE ID=:id"), 1, &id, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The list's merge refuses rows that are already equal in the merged kind, and a No keeps
// everything as it was.
TEST_F(RepairsTest, ListMergeRefusesOrStopsWithoutChanges)
{
    const qint64 g = goods(QStringLiteral("Цитрамон"));
    const qint64 v1 = vendor(QStringLiteral("Дарниця")), v2 = vendor(QStringLiteral("Фармак"));
    const qint64 c1 = card(g, v1), c2 = card(g, v2);
    // Both rows already carry the same goods name, so a Names merge is refused with one message
    // and no question.
    EXPECT_EQ(fMergeTwoRows(*tr, fb, MergeWhat::Names, false, {c1, QStringLiteral("Цитрамон")}, {c2, QStringLiteral("Цитрамон")}),
              MergeResult::Refused);
    EXPECT_EQ(fb.told.size(), 1);
    // Scripts a No to the confirmation. The counts afterwards show that nothing was changed.
    fb.answers = {false};
    EXPECT_EQ(fMergeTwoRows(*tr, fb, MergeWhat::Vendors, false, {c1, QStringLiteral("Дарниця")}, {c2, QStringLiteral("Фармак")}),
              MergeResult::Cancelled);
    EXPECT_EQ(fb.asked.size(), 1);
    // v1 is bound and v2 is spliced into the text; both manufacturers must still exist.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tvendors WHERE id IN (?, ") + QString::number(v2) + QStringLiteral(")"), v1), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE fgoods_id=?"), g), 2);
}

// A pass is done set-wise; when one group of it cannot be merged, the pass goes group by
// group, so the others are still repaired and only the failing one is reported.
TEST_F(RepairsTest, OneFailingGroupDoesNotStopTheOthersOfItsPass)
{
    // Two groups of equal names. Only b and d get referencing rows, so each merge has references
    // to move.
    const qint64 a = goods(QStringLiteral("Аспирин")), b = goods(QStringLiteral("Аспирин"));
    const qint64 c = goods(QStringLiteral("Анальгин")), d = goods(QStringLiteral("Анальгин"));
    referTo(G, b);
    referTo(G, d);
    tr->commitRetaining();
    // Only the group that survives into a is blocked. The c and d group can still merge.
    db.executeImmediate(QStringLiteral("ALTER TABLE TORDER ADD CONSTRAINT CHK_TORDER_TEST CHECK (FGOODS_ID<>") + QString::number(a)
                        + QStringLiteral(")"));
    EXPECT_TRUE(fRepairDuplicateNames(Survivor::Lowest, *tr, fb, false));
    // The failing group is tried once more by the second pass, which repairs nothing and ends.
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("tgoods ;НАЙДЕНО-3;ИСПРАВЛЕНО-1"))) << fb.lines.join('\n').toStdString();
    // One error line per pass for the blocked group: the first pass and the retry.
    EXPECT_EQ(fb.lines.filter(QStringLiteral("ОШИБКА удаления задвоенного значения-Аспирин-")).size(), 2);
    // The repaired group produces no line naming it.
    EXPECT_TRUE(fb.lines.filter(QStringLiteral("Анальгин")).isEmpty());
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TGOODS"), QStringLiteral("ID"), b), 1);
    // d is merged away and its TORDER reference now points at c, while b and its reference stay as
    // they were.
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TGOODS"), QStringLiteral("ID"), d), 0);
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TORDER"), G, c), 1);
    EXPECT_EQ(rowsPointingAt(QStringLiteral("TORDER"), G, b), 1);
}
