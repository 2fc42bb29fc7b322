// The structure scripts and the creation of a new workspace.

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/ScriptBlocks.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zdb;

// splitScript cuts a script into blocks. Each block starts at a line that opens an object and runs
// up to the next such line, with its lines joined by newlines and blank lines inside it kept. The
// block's name is the object named on its first line.
TEST(ScriptBlocks, BlocksAndNamesFollowTheUpgradeRules)
{
    // The second CREATE TABLE starts a new block, so the one-line table is a block of its own,
    // while the first table keeps its inner blank line.
    const QStringList tables = {"CREATE TABLE TGOODS (", "  ID INTEGER NOT NULL,", "", "  FNAME VARCHAR(100))",
                                "CREATE TABLE TVENDORS (ID INTEGER)", ""};
    const auto t = splitScript(tables, ScriptKind::Tables);
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].name, QStringLiteral("TGOODS"));
    EXPECT_EQ(t[0].text, QStringLiteral("CREATE TABLE TGOODS (\n  ID INTEGER NOT NULL,\n\n  FNAME VARCHAR(100))"));
    EXPECT_EQ(t[1].name, QStringLiteral("TVENDORS"));

    // Each procedure runs from its CREATE PROCEDURE line to the next one, so SP_B, whose whole
    // body is on one line, still forms a block.
    const QStringList procs = {"CREATE PROCEDURE SP_GEN_TGOODS_ID (", "  X INTEGER)", "RETURNS (ID INTEGER)", "AS",
                               "BEGIN", "  ID = :X;", "END", "CREATE PROCEDURE SP_B", "AS BEGIN END"};
    const auto p = splitScript(procs, ScriptKind::Procedures);
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].name, QStringLiteral("SP_GEN_TGOODS_ID"));
    EXPECT_TRUE(p[0].text.contains(QLatin1String("ID = :X;")));
    EXPECT_EQ(p[1].name, QStringLiteral("SP_B"));

    // A trigger is named by the word after TRIGGER, not by the table after FOR.
    const auto tr = splitScript({"CREATE TRIGGER TGOODS_BI FOR TGOODS", "AS BEGIN END"}, ScriptKind::Triggers);
    ASSERT_EQ(tr.size(), 1);
    EXPECT_EQ(tr[0].name, QStringLiteral("TGOODS_BI"));

    // For secondary statements the name is the constraint's, whether the line adds it or drops it.
    const auto s = splitScript({"ALTER TABLE TPRICE ADD CONSTRAINT FK_TPRICE_SUPPLIERS FOREIGN KEY (FSUPPLIERS_ID) REFERENCES TSUPPLIERS (ID)",
                                "", "ALTER TABLE TX DROP CONSTRAINT FK_OLD"},
                               ScriptKind::Secondary);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].name, QStringLiteral("FK_TPRICE_SUPPLIERS"));
    EXPECT_EQ(s[1].name, QStringLiteral("FK_OLD"));
}

namespace {

// Opens the fixture workspace and one transaction for the test. The transaction is held by pointer
// so a test can end it early; declared after the database, it is destroyed first.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(ws.params());
        tr = std::make_unique<zfb::Transaction>(db);
    }
    ztest::FbWorkspace ws;
    zfb::Database db;
    std::unique_ptr<zfb::Transaction> tr;
};

}  // namespace

// The statements the programs run against the workspace must prepare: every table and column
// they name exists with a usable type.
TEST_F(WorkspaceTest, StatementsOfTheProgramsPrepare)
{
    // These are only prepared, never executed, so an empty workspace is enough. Preparing still
    // checks that every table, view, column and generator named exists with a usable type.
    const char* const statements[] = {
        // price desk
        "SELECT gv.id, g.fname as fgood, v.fname as fvendor, g.ftype as ftip, MAX(p.ftype) as ftype, MAX(p.fnds) as fnds, g.id as g_id, v.id as v_id "
        "FROM tgoods g, tvendors v, tgoodsvendors gv, tprice p WHERE g.id=gv.fgoods_id AND v.id=gv.fvendors_id AND gv.id=p.fgoodsvendors_id "
        "AND p.ftype>0 GROUP BY gv.id, g.fname, v.fname, g.ftype, g.id, v.id ORDER BY g.fname COLLATE WIN1251_UA, v.fname",
        "SELECT sp.fname as fsupplier, v.fname as fvendor, p.ftype, p.fcodeout, p.fmarkup, p.fprice, p.fpriceout, p.ffitdate, p.fbarcode, gv.fbox, "
        "p.fdate, p.ftotal, p.forder, p.id, p.fcurrency, p.fgood as foldgood,p.fvendor as foldvendor,gv.fbox as pbox,p.fmorion "
        "FROM tvendors v, tgoods g, tprice p, tsuppliers sp, tgoodsvendors gv WHERE v.id=gv.fvendors_id AND g.id=gv.fgoods_id "
        "AND gv.id=p.fgoodsvendors_id AND sp.id=p.fsuppliers_id AND gv.id=:id ORDER BY p.fprice",
        "SELECT sp.id, sp.fname, SUM(round(p.forder*p.fprice,2)) as FSUM FROM tsuppliers sp, tprice p WHERE sp.id=p.fsuppliers_id GROUP BY sp.id, sp.fname",
        "SELECT oa.id, sp.fname, oa.fsumma, oa.fdate, oa.fsend, sp.femail, cl.fexportblank, oa.fsuppliers_id FROM torderarch oa "
        "JOIN tsuppliers sp ON sp.id=oa.fsuppliers_id LEFT JOIN tconfig_loadprice cl ON cl.fsuppliers_id=sp.id ORDER BY oa.fdate DESC",
        "SELECT id, fgoodsvendors_id, fprice, ftotal, fcodeout, fadd, forderarch_id FROM torderarchitems",
        "SELECT fgoods_id, fmin, fmax, forder, fabc, finvdays, fsaldays, fdefecture, faction, fmatrix, fdate_e FROM torder",
        "SELECT id, fsuppliers_id, fbeginrow, fgood, fvendor, fnameandmodel, fprice, fpriceout, fnds, fwithnds, fbarcode, fmorion, fcodeout, "
        "fuktzed, fbox, fguage, ftotal, ffitdate, fnumbersert, fnumberreg, fcomment, fcurrency, fmarkup, ffindcol, fexportblank, fcheckprice FROM tconfig_loadprice",
        "SELECT fname, femail, ftimeout, fpop_host, fpop_port, fpop_login, fpop_pass, fpop_ssl, fsmtp_host, fsmtp_port, fsmtp_login, fsmtp_pass, fsmtp_tsl FROM TCONFIG_EMAIL",
        "SELECT id, fnds, fnacenka, fdiscount, fpricefrom, ftotalfrom, fprocent, fstore, femail, femailtheme, ftype, fname, fpathexp, fdeleteafter, fminmax, "
        "fupdatenumreg, ffitdatecheck, farch, fblank, fcolnumber, fcolgood, fcolvendor, fcolprice, fcolpriceout, fcolpricerek, fcolmorion, fcolid, fcolgauge, "
        "fcolbarcode, fcoluktzed, fcolbox, fcolfitdate, fcoltotal, fcolcodeout, fcolnumbersert, fcolnumberreg, fcolcomment, fcolcurrency, fcoltype, fcolsubtype, "
        "fdiscount1, fdiscount2, fdiscount3, fprice1, fprice2, fenabled FROM TCONFIG_EXPORTPRICE",
        "SELECT fname, faddress, fphone, femail, fbank, fmfo, faccount, fedrpou, finn, fsertificate, fdirector, fzavaptekoy, fcomment, fdate, fnumber, "
        "fdateupdate, fdatepriceupdate, fdateclientupdate, fdatesupplierupdate, fdatedoctorupdate, fdategoodupdate, fdatevendorupdate, fdategvupdate, "
        "fdatelistgoodupdate, fdatelistvendorupdate, fbuhgalter, fmanager FROM tattributes",
        "SELECT id, fcode, fcomment, fvalue, fname FROM tparams",
        "SELECT id, fgood, fvendor, fgoodsvendors_id FROM VLISTGV",
        "SELECT id, fcomment, fgoodsvendors_id FROM tgvcomment",
        "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id, ftype_id, fsubtype_id, fsubstance_id, fmorion, fbox, fmarkup, fbarcode, fuzdk, fgauge) "
        "VALUES (:id, :g, :v, :t, :st, :s, :m, :b, :mk, :bc, :u, :ga)",
        "INSERT INTO tvendors(id, fname, fname_rus, ftype, fcode, fcode2, fcntrcode) VALUES (:id, :n, :n, :t, :c1, :c2, :cc)",
        "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, flistgoods_id, flistvendors_id, fgood, fvendor, fprice, fpriceout, ftype, ftotal, "
        "forder, fdate, ffitdate, fcodeout, fadd, fnds, fcurrency, fmarkup, fbox, fbarcode, fmorion) VALUES (GEN_ID(GEN_TPRICE_ID,1), :a, :b, :c, :d, "
        ":e, :f, :g, :h, :i, :j, :k, :l, :m, :n, :o, :p, :q, :r, :s, :t, :u)",
        // catalog
        "SELECT gv.id, g.fgood, g.fgood_rus, v.fvendor, v.fvendor_rus, t.ftype, st.fsubtype,gv.fpriceref, gv.fnumbersert, gv.fgauge, gv.fnds, gv.fbox, "
        "gv.fmarkup, gv.fbarcode, gv.fprice, gv.fprice_d,  gv.fmorion, gv.frecipe, gv.fgroup, gv.fuzdk, gv.frestid, gv.fperiodreg, gv.fimage, gv.fdate_e, "
        "gv.fgoods_id, gv.fvendors_id, gv.ftype_id, gv.fsubtype_id, gv.fsubstance_id, g.ftype as fgood_type, v.ftype as fvendor_type, gv.fweight, "
        "gv.fdivisible, gv.fprice_z, gv.fstore, gv.fakciz, gv.fpricelim,gv.fexcise\n"
        "FROM tgoodsvendors gv, (SELECT id, fname as fgood, fname_rus as fgood_rus, ftype FROM tgoods) as g, (SELECT id, fname as fvendor, "
        "fname_rus as fvendor_rus, ftype FROM tvendors) as v, (SELECT id, fname as ftype FROM ttype) as t,  (SELECT id, fname as fsubtype FROM tsubtype) as st\n"
        "WHERE  g.id=gv.fgoods_id  AND v.id=gv.fvendors_id AND t.id=gv.ftype_id AND st.id=gv.fsubtype_id\n"
        "ORDER BY g.fgood COLLATE WIN1251_UA, v.fvendor COLLATE WIN1251_UA",
        "SELECT id, fname, ffullname, faddress, fphone, femail, fbarcode, fbank, fmfo, faccount, fedrpou, finn, finn_type, fsertificate, fsumma, "
        "fdiscount, fpaydays, fchangedisc, fcomment, fdate_e, ftype, DECODE(ftype, 1, \"Клиент\", 2, \"Поставщик\", 3, \"Торговая точка\") as ftype_name, "
        "fshow FROM tclients WHERE id>0 ORDER BY fname",
        "SELECT id, fname, faddress, fphone, femail, fcontact, fbank, fmfo, faccount, fedrpou, finn, fsertificate, fcomment, ffullname, fpaydays, "
        "fdaylist, fkurs, fdate_e, fbarcode_column, fuktzed_column, fshow FROM tsuppliers WHERE id>0 ORDER BY fname",
        "SELECT id, fname, fpassword, ftype, fcomment, fcount_begin, fcount_end, fshow FROM tusers WHERE id>0 ORDER BY fname",
        "SELECT id, fname, fimage FROM ttype WHERE id>0",
        "SELECT id, fname FROM tsubtype WHERE id>0",
        "SELECT id, fname FROM tsubstance WHERE id>0",
        "SELECT id, fname, fnumber, ftrade, fsumma, fdiscount, fphone, femail, fhospital, faddress, fkabinet, fcomment, fdate_e FROM tdoctors WHERE id>0",
        "SELECT id, fname, fnumber, findex, fpoint, femail, fcomment, fedrpou, finetupdate FROM tstores WHERE id>=0 ORDER BY fnumber",
        "SELECT p.id, p.fnumber, p.fdate, sp.fname, p.fsumma, p.fnds, p.fstore, p.fcomment, p.finvoices_id, p.fsuppliers_id FROM tsuppliers sp, tpayment p "
        "WHERE sp.id=p.fsuppliers_id AND p.id>0 ORDER BY fdate DESC",
        "SELECT d.id, g.fname as fgood, v.fname as fvendor, d.fdate, d.ftotal, d.fstore, u.fname as fuser, d.fusers_id, d.fgoodsvendors_id, d.fdate_e "
        "FROM tdefecture d, tgoods g, tvendors v, tgoodsvendors gv, tusers u WHERE g.id=gv.fgoods_id AND v.id=gv.fvendors_id AND gv.id=d.fgoodsvendors_id "
        "AND u.id=d.fusers_id AND d.id>0 AND d.fdate>=:fdate_begin AND d.fdate<:fdate_end ORDER BY d.fdate DESC, g.fname, v.fname",
        "SELECT k.id, k.fdate, k.fnumber, k.fkassa, k.fnds, k.fsumma, k.finout, k.ftype, k.fcomment, k.fstore, k.fusers_id, u.fname as fuser, k.fdate_e, "
        "k.fmanagers_id, m.fname as fmanagers, k.finvoice FROM tkassa k LEFT JOIN (SELECT id, fname FROM tusers) as m ON m.id = k.fmanagers_id, tusers u "
        "WHERE u.id = k.fusers_id AND k.id > 0 ORDER BY k.fdate DESC",
        "SELECT k.id, u.fname as fuser, k.fdate, k.fkassa, k.ftype, k.fusers_id, k.fstore, k.ftotal FROM tloginout k, tusers u WHERE u.id=k.fusers_id AND k.id>0",
        "SELECT g.fgoods_id, g.fgoods, g.ftype, lg.flistgoods_id, lg.flistgoods, lg.fdate_e FROM (SELECT id as fgoods_id, fname as fgoods, ftype FROM tgoods) as g, "
        "(SELECT id as flistgoods_id, fname as flistgoods, fgoods_id, fdate_e FROM tlistgoods WHERE id>0) as lg WHERE g.fgoods_id=lg.fgoods_id ORDER BY g.fgoods, lg.flistgoods",
        "SELECT v.fvendors_id, v.fvendors, v.fcountry, v.ftype, lv.flistvendors_id, lv.flistvendors, lv.fdate_e FROM (SELECT id as fvendors_id, fname as fvendors, "
        "fcountry, ftype FROM tvendors) as v, (SELECT id as flistvendors_id, fname as flistvendors, fvendors_id, fdate_e FROM tlistvendors WHERE id>0) as lv "
        "WHERE v.fvendors_id=lv.fvendors_id",
        "SELECT id, fcode, fname, fvendors_id, fdate_e FROM tlistvendors WHERE id>0 AND fvendors_id=:id ORDER BY fdate_e DESC",
        "SELECT DISTINCT(fcomment) FROM tkassa",
        "SELECT ii.id, ii.finvoices_id, ii.fgoodsvendors_id, ii.fuktzed, s.fitems_id, s.ftotal, s.fprice, i.fsuppliers_id FROM tinvoiceitems ii, tstore s, tinvoices i "
        "WHERE s.fitems_id=ii.id AND i.id=ii.finvoices_id",
        "SELECT fusers_id, fdate, fstore FROM tsales",
        "SELECT fexp_t, fonlymove, fsection3, fautoload, floadprice_in, floadtostore, fcheckedrpou, fmoriontoid, fmoriontocodeout, fupdatemorion, "
        "fupdateuktzed, fupdatemarkup FROM TCONFIG_EXPORT",
        "UPDATE OR INSERT INTO tlistsuppliers (id, fsuppliers_id, fname) VALUES (GEN_ID(GEN_TSUPPLIERS_ID, 1), :id, :fname) MATCHING (fsuppliers_id, fname)",
        "SELECT I.RDB$RELATION_NAME, S.RDB$FIELD_NAME FROM RDB$INDICES I, RDB$INDEX_SEGMENTS S WHERE I.RDB$INDEX_NAME=S.RDB$INDEX_NAME AND S.RDB$FIELD_NAME=:FIELD_NAME",
        "SELECT gen_id(GEN_FNUMBER,1) FROM RDB$DATABASE",
        "SELECT gen_id(GEN_TFISCAL_ID,0) FROM RDB$DATABASE",
        // the merges of names, manufacturers and goods cards re-point these
        "UPDATE torder SET fvendors_id=:n WHERE fvendors_id=:o",
        "UPDATE tamplitude SET fgoodsvendors_id=:n WHERE fgoodsvendors_id=:o",
        "UPDATE trequestitems SET fgoodsvendors_id=:n WHERE fgoodsvendors_id=:o",
    };
    // Each statement gets its own query. A failed prepare is recorded with its message and text
    // and the loop goes on, so one run lists every statement that does not fit.
    for (const char* sql : statements) {
        zfb::Query q(*tr);
        try {
            q.prepare(QString::fromUtf8(sql));
        } catch (const zfb::Error& e) {
            ADD_FAILURE() << e.message().toStdString() << "\n  in: " << sql;
        }
    }
}

TEST_F(WorkspaceTest, KeyProceduresAndStartingRows)
{
    // 22 key procedures, the same count the command-line test expects isql to report for names
    // starting with SP_GEN.
    const char* const procedures[] = {"SP_GEN_TSUPPLIERS_ID", "SP_GEN_TCLIENTS_ID", "SP_GEN_TVENDORS_ID", "SP_GEN_TGOODS_ID",
        "SP_GEN_TUSERS_ID", "SP_GEN_TSALES_ID", "SP_GENSALES_ID", "SP_GEN_TLISTVENDORS_ID", "SP_GEN_TLISTGOODS_ID", "SP_GEN_TCODEOUT_ID",
        "SP_GEN_TPAYMENT_ID", "SP_GEN_TSTORES_ID", "SP_GEN_TKASSA_ID", "SP_GEN_TMORION_ID", "SP_GEN_TDEFECTURE_ID", "SP_GEN_TTYPE_ID",
        "SP_GEN_TSUBTYPE_ID", "SP_GEN_TSUBSTANCE_ID", "SP_GEN_TDOCTORS_ID", "SP_GEN_TGOODSVENDORS_ID", "SP_GEN_TPARAMS_ID", "SP_GEN_TINVOICEITEMS_ID"};
    // Run twice in the same transaction, each procedure must give consecutive keys, the first at
    // least 1.
    for (const char* name : procedures) {
        zfb::Query sp(*tr);
        sp.prepare(QStringLiteral("EXECUTE PROCEDURE ") + QLatin1String(name));
        sp.execute();
        // The key is read from the procedure's output column ID.
        const qint64 first = sp.asInt("ID");
        sp.execute();
        EXPECT_EQ(sp.asInt("ID"), first + 1) << name;
        EXPECT_GE(first, 1) << name;
    }
    // The placeholder rows let a new goods card show in the goods cards catalog; the
    // generators start after them.
    zfb::Query ins(*tr);
    // A goods card inserted with only goods 1 and manufacturer 1 must still join to a type,
    // subtype and substance row through the inner joins below. The count of 1 also shows that a
    // new workspace has no other joinable card.
    ins.prepare(QStringLiteral("INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id) VALUES (GEN_ID(GEN_TGOODSVENDORS_ID,1), 1, 1)"));
    ins.execute();
    zfb::Query q(*tr);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors gv, tgoods g, tvendors v, ttype t, tsubtype st, tsubstance s "
                             "WHERE g.id=gv.fgoods_id AND v.id=gv.fvendors_id AND t.id=gv.ftype_id AND st.id=gv.fsubtype_id AND s.id=gv.fsubstance_id"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt(0), 1);
    // Each of the three settings tables holds exactly one row.
    for (const char* table : {"TATTRIBUTES", "TCONFIG_EMAIL", "TCONFIG_EXPORTPRICE"}) {
        zfb::Query c(*tr);
        c.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
        c.open();
        ASSERT_TRUE(c.next());
        EXPECT_EQ(c.asInt(0), 1) << table;
    }
    // A key taken from GEN_TTYPE_ID is at least 2, so it comes after the starting type row.
    EXPECT_GE(db.genId(*tr, QStringLiteral("GEN_TTYPE_ID")), 2);
    // Triggers fill the key and the change date of a row inserted without them.
    zfb::Query bare(*tr);
    // The insert names neither the key nor the change date; RETURNING reads back what the triggers
    // set.
    bare.prepare(QStringLiteral("INSERT INTO tlistgoods (fname, fgoods_id) VALUES (\"x\", 1) RETURNING id, fdate_e"));
    bare.execute();
    EXPECT_GT(bare.asInt("ID"), 0);
    EXPECT_FALSE(bare.isNull("FDATE_E"));
}

TEST_F(WorkspaceTest, ApplyingTheScriptsAgainChangesNothing)
{
    // The fixture's transaction is released first, so none of the test's own is open while the
    // helpers work on the connection.
    tr.reset();
    QStringList log;
    // On a workspace that already has the full structure, running the scripts and the starting
    // rows again succeeds and logs no Add or ERROR line.
    EXPECT_TRUE(applyStructureScripts(db, ztest::sourceDir() + QStringLiteral("/sql"), [&](const QString& l) { log << l; }));
    EXPECT_TRUE(addStartingRows(db, [&](const QString& l) { log << l; }));
    for (const QString& line : log)
        EXPECT_FALSE(line.startsWith(QLatin1String("Add")) || line.startsWith(QLatin1String("ERROR"))) << line.toStdString();
    // The Check line shows that the tables were still walked, not skipped.
    EXPECT_TRUE(log.contains(QStringLiteral("Check table-TGOODS")));
}

TEST(WorkspaceCreate, RefusesAnExistingFileAndReportsAMissingScript)
{
    // An existing database file is refused, and the error names its path.
    ztest::FbEmptyDatabase existing;
    QString error;
    EXPECT_FALSE(createWorkspace(existing.params(), ztest::sourceDir() + QStringLiteral("/sql"), {}, &error));
    EXPECT_TRUE(error.contains(existing.path())) << error.toStdString();

    QTemporaryDir dir;
    zfb::ConnectParams p;
    p.database = dir.path() + QStringLiteral("/new.fdb");
    QStringList log;
    // In a directory with no scripts, the log names tables.sql under it with the not-found prefix
    // that the connect errors also use.
    EXPECT_FALSE(createWorkspace(p, dir.path(), [&](const QString& l) { log << l; }, &error));
    EXPECT_TRUE(log.contains(QStringLiteral("Не найден файл-") + dir.path() + QStringLiteral("/tables.sql")));
}

// A creation that fails half-way leaves no file behind, so the next attempt runs again
// instead of being refused as an existing database.
TEST(WorkspaceCreate, FailureRemovesTheFileItMade)
{
    QTemporaryDir scripts;
    // The ASSERT inside the lambda returns only from the lambda, so a failed open leaves that
    // script unwritten while the test goes on.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(scripts.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // A table with an unknown type makes the tables script fail after the database file has been
    // created; the other three scripts are empty.
    write("tables.sql", "CREATE TABLE TBROKEN (\n  ID NO_SUCH_TYPE\n)\n");
    for (const char* name : {"secondary.sql", "triggers.sql", "procedures.sql"})
        write(name, "");
    QTemporaryDir dir;
    zfb::ConnectParams p;
    p.database = dir.filePath(QStringLiteral("half.fdb"));
    // Both attempts must fail in the same way: each logs that the database was created, fails, and
    // leaves no file behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QStringList log;
        QString error;
        EXPECT_FALSE(createWorkspace(p, scripts.path(), [&](const QString& l) { log << l; }, &error));
        // The error text is printed with the attempt number to tell the two runs apart.
        EXPECT_TRUE(log.contains(QStringLiteral("Database created-") + p.database)) << "attempt " << attempt << ": " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p.database)) << "attempt " << attempt;
    }
}

TEST(WorkspaceCreate, RefusesASymbolicLinkThatPointsNowhere)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere.fdb"));
    const QString link = dir.filePath(QStringLiteral("link.fdb"));
    // A link to a file that does not exist must be refused by the link's path. Nothing may be
    // created at the target, and the link must stay as it was.
    ASSERT_TRUE(QFile::link(target, link));
    zfb::ConnectParams p;
    p.database = link;
    QString error;
    EXPECT_FALSE(createWorkspace(p, ztest::sourceDir() + QStringLiteral("/sql"), {}, &error));
    EXPECT_TRUE(error.contains(link)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// The command line: a failed creation can be retried, and a dangling link is not followed.
TEST(WorkspaceCreate, CommandLineLeavesNothingBehindAndFollowsNoLink)
{
    const QString bin = qEnvironmentVariable("ZENTOR_BIN_DIR");
    // The test is skipped when ZENTOR_BIN_DIR is unset or holds no zentor binary.
    if (bin.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/zentor")))
        GTEST_SKIP() << "zentor not found";
    QTemporaryDir dir, emptySql;
    // Runs zentor with --create-db and the given arguments, waits up to 60 seconds, stores
    // standard error in err and returns the exit code.
    auto run = [&](const QStringList& args, QString* err) {
        QProcess zentor;
        zentor.start(bin + QStringLiteral("/zentor"), QStringList{QStringLiteral("--create-db")} + args);
        EXPECT_TRUE(zentor.waitForFinished(60000));
        *err = QString::fromUtf8(zentor.readAllStandardError());
        return zentor.exitCode();
    };
    const QString path = dir.filePath(QStringLiteral("new.fdb"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString err;
        // With an empty script directory, both runs exit with 1, name tables.sql as the reason and
        // leave no file.
        EXPECT_EQ(run({path, QStringLiteral("--sql"), emptySql.path()}, &err), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("tables.sql"))) << err.toStdString();  // the reason, not "already exists"
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    const QString target = dir.filePath(QStringLiteral("target.fdb"));
    const QString link = dir.filePath(QStringLiteral("link.fdb"));
    ASSERT_TRUE(QFile::link(target, link));
    QString err;
    // For the dangling link the process exits with 1 and creates nothing at the target.
    EXPECT_EQ(run({link}, &err), 1);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(WorkspaceCreate, CommandLineMakesADatabaseIsqlOpens)
{
    const QString bin = qEnvironmentVariable("ZENTOR_BIN_DIR");
    // isql-fb is looked up on PATH; without it or zentor the test is skipped.
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (bin.isEmpty() || isql.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/zentor")))
        GTEST_SKIP() << "zentor or isql-fb not found";
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/cli.fdb");
    QProcess zentor;
    // A full creation with the real scripts is allowed 120 seconds.
    zentor.start(bin + QStringLiteral("/zentor"), {QStringLiteral("--create-db"), path});
    ASSERT_TRUE(zentor.waitForFinished(120000));
    EXPECT_EQ(zentor.exitCode(), 0) << zentor.readAllStandardError().toStdString();
    QProcess shell;
    // The commands go to isql on standard input; closing the write channel gives it the end of
    // input, so it runs them and exits.
    shell.start(isql, {QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
    shell.write("show tables;\nselect count(*) from rdb$procedures where rdb$procedure_name starting with 'SP_GEN';\nquit;\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(shell.readAllStandardOutput());
    // Word boundaries keep a name like TGOODS from matching inside TGOODSVENDORS.
    for (const char* table : {"TGOODS", "TVENDORS", "TGOODSVENDORS", "TLISTGOODS", "TLISTVENDORS", "TLISTGV", "TGVCOMMENT", "TSUPPLIERS",
                              "TPRICE", "TORDERARCH", "TORDERARCHITEMS", "TORDER", "TCONFIG_LOADPRICE", "TCONFIG_EMAIL", "TCONFIG_EXPORTPRICE",
                              "TATTRIBUTES", "TPARAMS", "TUSERS", "TCLIENTS", "TDOCTORS", "TSTORES", "TPAYMENT", "TDEFECTURE", "TKASSA",
                              "TLOGINOUT", "TTYPE", "TSUBTYPE", "TSUBSTANCE", "TINVOICES", "TINVOICEITEMS", "TSTORE", "TSALES",
                              "TAMPLITUDE", "TREQUESTITEMS"})
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\\b") + QLatin1String(table) + QStringLiteral("\\b")))) << table;
    // 22 is the count of key procedures listed in the key-procedure test; the whole output is
    // printed on failure.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\\b22\\b")))) << out.toStdString();
    // A second run refuses to overwrite the workspace.
    zentor.start(bin + QStringLiteral("/zentor"), {QStringLiteral("--create-db"), path});
    // The second run on the same path must exit with 1.
    ASSERT_TRUE(zentor.waitForFinished(60000));
    EXPECT_EQ(zentor.exitCode(), 1);
}

// A new workspace already holds every column the connect step and the structure check add,
// in the widths those checks expect, so neither changes anything on it.
TEST_F(WorkspaceTest, HoldsEveryColumnTheUpgradeWouldAdd)
{
    // Each line is a table name followed by the columns that must exist in it.
    const char* const columns[] = {
        "TPRICE FADD",
        "TVENDORS FCODE",
        "TVENDORS FCNTRCODE",
        "TPRICE FBARCODE",
        "TPRICE FMORION",
        "TGOODS FNAME_RUS",
        "TVENDORS FNAME_RUS",
        "TSTORES FPOINT",
        "TCLIENTS FTYPE",
        "TVENDORS FCODE2",
        "TLISTVENDORS FCODE",
        "TPRICE FGOOD",
        "TPRICE FVENDOR",
        "TORDERARCHITEMS FADD",
        "TPRICE FTOTAL FORDER FBOX FMARKUP FCURRENCY FPRICEOUT FLISTVENDORS_ID FLISTGOODS_ID",
        "TSTORES FEDRPOU FORDERCREATE FORDERUPDATE FINETUPDATE FLASTORDER",
        "TPAYMENT FSTORE FSUPPLIERS_ID",
        "TORDER FMAX FABC FINVDAYS FSALDAYS FDEFECTURE FACTION FMATRIX",
        "TDEFECTURE FSTORE FDATE_E FSALES_ID",
        "TREVALUATION FCHECK",
        "TGOODSVENDORS FTOTAL FBOX FPRICE FPRICE_D FRESTID FIMAGE",
        "TTYPE FIMAGE",
        "TUSERS FLOGIN FCOUNT_BEGIN FCOUNT_END FDATE_E",
        "TINVOICEITEMS FUKTZED FDATE_E",
        "TSTORE FPRICE",
        "TATTRIBUTES FDATEUPDATE FDATEPRICEUPDATE FNUMBER FDATECLIENTUPDATE FDATESUPPLIERUPDATE FDATEDOCTORUPDATE FDATEGOODUPDATE FDATEVENDORUPDATE FDATEGVUPDATE FDATELISTGOODUPDATE FDATELISTVENDORUPDATE",
        "TGOODS FSTORE",
        "TVENDORS FSTORE",
        "TLISTGOODS FSTORE",
        "TLISTVENDORS FSTORE",
        "TOVERVALUE FSTORE",
        "TPARAMS FNAME",
        "TMENUPOSITION FPRICE",
        "TMENU FDATE_E",
        "TORDER FDATE_E",
        "TORDERARCH FDATE_E",
        "TORDERARCHITEMS FCODEOUT",
        "TCONFIG_EXPORTPRICE FDISCOUNT1 FDISCOUNT2 FDISCOUNT3 FPRICE1 FCOLPRICEOUT FCOLPRICEREK FCOLNUMBER FCOLGOOD FCOLVENDOR FCOLPRICE FCOLMORION FCOLID FCOLGAUGE FCOLBARCODE FCOLUKTZED FCOLBOX FCOLFITDATE FCOLTOTAL ID FEMAILTHEME FBLANK FARCH FCOLCODEOUT FCOLNUMBERSERT FCOLNUMBERREG FCOLCOMMENT FCOLCURRENCY FCOLTYPE FCOLSUBTYPE FENABLED FPRICE2 FTOTALFROM",
        "TCONFIG_LOADPRICE FMARKUP FWITHNDS FCHECKPRICE FNUMBERSERT FNUMBERREG FTOTAL FCOMMENT FCURRENCY FNAMEANDMODEL FPRICEOUT",
        "TCONFIG_EXPORT FEXP_T FONLYMOVE FSECTION3 FAUTOLOAD FLOADPRICE_IN FLOADTOSTORE FCHECKEDRPOU FMORIONTOID FMORIONTOCODEOUT FUPDATEMORION FUPDATEUKTZED FUPDATEMARKUP"};
    zfb::Query q(*tr);
    // Prepared once and rebound for each pair; rdb$system_flag=0 limits the search to user-defined
    // columns.
    q.prepare(QStringLiteral("SELECT 1 FROM rdb$fields f,rdb$relation_fields r WHERE f.rdb$field_name=r.rdb$field_source "
                             "AND r.rdb$system_flag=0 AND r.rdb$field_name=:c AND r.rdb$relation_name=:t"));
    for (const char* line : columns) {
        const QStringList words = QString::fromLatin1(line).split(QLatin1Char(' '));
        // The loop starts at 1 because word 0 is the table name.
        for (int i = 1; i < words.size(); ++i) {
            q.setText("t", words[0]);
            q.setText("c", words[i]);
            q.open();
            EXPECT_TRUE(q.next()) << words[0].toStdString() << "." << words[i].toStdString();
            // The query is closed before it is rebound and opened for the next pair.
            q.close();
        }
    }
    struct Width { const char* table; const char* column; int length; };
    // Character widths these columns must have on a new workspace.
    const Width widths[] = {{"TCONFIG_EXPORTPRICE", "FNAME", 100}, {"TCLIENTS", "FNAME", 100}, {"TSUBSTANCE", "FNAME", 300},
                            {"TATTRIBUTES", "FEMAIL", 50}, {"TATTRIBUTES", "FACCOUNT", 30}, {"TCLIENTS", "FACCOUNT", 30},
                            {"TSUPPLIERS", "FACCOUNT", 30}};
    zfb::Query len(*tr);
    len.prepare(QStringLiteral("SELECT f.rdb$character_length FROM rdb$fields f, rdb$relation_fields r WHERE "
                               "f.rdb$field_name=r.rdb$field_source AND r.rdb$relation_name=:t AND r.rdb$field_name=:c"));
    // Each listed column must exist and have exactly the given character length.
    for (const Width& w : widths) {
        len.setText("t", QLatin1String(w.table));
        len.setText("c", QLatin1String(w.column));
        len.open();
        ASSERT_TRUE(len.next()) << w.table << "." << w.column;
        EXPECT_EQ(len.asInt(0), w.length) << w.table << "." << w.column;
        len.close();
    }
}
