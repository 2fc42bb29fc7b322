// The structure check on a workspace made by an older release, and the changes it refuses.

#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/ScriptBlocks.h"
#include "zentor/db/uCheckStructure.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The trailing slash lets a script's file name be appended directly.
QString sqlDir() { return ztest::sourceDir() + QStringLiteral("/sql/"); }

// The open is checked with EXPECT, not ASSERT, so a file that fails to open records a failure. It
// then yields a list holding one empty line rather than stopping the test.
QStringList readLines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// An ASSERT in a void helper returns only from the helper. The calling test goes on without the
// file.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text.toUtf8());
}

// Each statement is committed with commitRetaining. Its schema changes are then in place for the
// next statement, while the same transaction stays open for the whole setup.
void exec(zfb::Transaction& tr, const QString& sql)
{
    zfb::Query q(tr);
    q.setParamCheck(false);
    try {
        q.prepare(sql);
        q.execute();
        tr.commitRetaining();
    } catch (const zfb::Error& e) {
        ADD_FAILURE() << e.message().toStdString() << "\n  in: " << sql.toStdString();
    }
}

// Returns the first column of the first row, or an invalid QVariant when the query returns no
// rows.
QVariant scalar(zfb::Transaction& tr, const QString& sql)
{
    zfb::Query q(tr);
    q.prepare(sql);
    q.open();
    return q.next() ? q.value(0) : QVariant();
}

// A default-built value means the column was not found: type 0, length 0 and no flags.
struct ColumnFacts {
    bool found = false;
    int type = 0;
    int length = 0;
    bool hasDefault = false;
    bool notNull = false;
};

// The column's facts are read from Firebird's system tables by joining the relation field to its
// domain. The length is the character length, or 0 when that is null, as for numbers and dates.
// The table and column names must match as stored, so unquoted names are given in upper case.
ColumnFacts column(zfb::Transaction& tr, const QString& table, const QString& name)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT f.rdb$field_type, COALESCE(f.rdb$character_length, 0), "
                             "CASE WHEN r.rdb$default_source IS NULL THEN 0 ELSE 1 END, COALESCE(r.rdb$null_flag, 0) "
                             "FROM rdb$relation_fields r, rdb$fields f WHERE f.rdb$field_name=r.rdb$field_source "
                             "AND r.rdb$relation_name=:t AND r.rdb$field_name=:c"));
    q.setText("t", table);
    q.setText("c", name);
    q.open();
    ColumnFacts c;
    if (q.next())
        c = {true, int(q.asInt(0)), int(q.asInt(1)), q.asInt(2) != 0, q.asInt(3) != 0};
    return c;
}

// Changes one table of the creation script into its older form: a column dropped
// (definition empty), given another definition, or added before the key.
QString olderTable(QString block, const QHash<QString, QString>& changes)
{
    // Each change finds its column by a trimmed line that starts with the name plus a space, so
    // FNAME does not match FNAMEX.
    QStringList lines = block.split(QLatin1Char('\n'));
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString name = it.key();
        const int at = int(std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                               return l.trimmed().startsWith(name + QLatin1Char(' '));
                           }) - lines.begin());
        // If no line names the column, it is inserted before the first CONSTRAINT line, or at the
        // end when there is none. For example, {"FX", "DATE"} adds "  FX DATE," above the key.
        if (at == lines.size()) {
            const int key = int(std::find_if(lines.begin(), lines.end(), [](const QString& l) {
                                    return l.trimmed().startsWith(QLatin1String("CONSTRAINT"));
                                }) - lines.begin());
            lines.insert(key, QStringLiteral("  ") + name + QLatin1Char(' ') + it.value() + QLatin1Char(','));
        } else if (it.value().isEmpty()) {
            lines.removeAt(at);
        } else {
            lines[at] = QStringLiteral("  ") + name + QLatin1Char(' ') + it.value() + QLatin1Char(',');
        }
    }
    // The lookups run again for every change, so an earlier insert or removal never leaves a later
    // change pointing at a stale index.
    return lines.join(QLatin1Char('\n'));
}

// The releases before the check knew fewer columns, shorter texts and other types.
const QHash<QString, QHash<QString, QString>> kOlder = {
    {"TPRICE", {{"FTOTAL", ""}, {"FMARKUP", ""}, {"FCURRENCY", ""}, {"FLISTGOODS_ID", ""}}},
    {"TPAYMENT", {{"FSUPPLIERS_ID", ""}}},
    {"TINVOICEITEMS", {{"FUKTZED", ""}, {"FDATE_E", ""}}},
    {"TSTORE", {{"FPRICE", ""}}},
    {"TORDER", {{"FMAX", ""}, {"FMATRIX", ""}, {"FDATE_E", ""}, {"FMIN", "SMALLINT"}, {"FORDER", "SMALLINT"}}},
    {"TCONFIG_EXPORTPRICE", {{"FEMAILTHEME", ""}, {"FENABLED", ""}, {"FCOLTOTAL", ""}, {"FNAME", "VARCHAR(50)"}}},
    {"TCONFIG_EXPORT", {{"FUPDATEMARKUP", ""}, {"FUPDATEUKTZED", ""}}},
    {"TATTRIBUTES",
     {{"FDATEGVUPDATE", ""}, {"FEMAIL", "VARCHAR(30)"}, {"FACCOUNT", "VARCHAR(20)"}, {"FDATELISTVENDOUPDATE", "DATE"}}},
    {"TCLIENTS", {{"FNAME", "VARCHAR(50)"}, {"FACCOUNT", "VARCHAR(20)"}, {"FEMAIL", "VARCHAR(30)"}}},
    {"TSUPPLIERS", {{"FACCOUNT", "VARCHAR(20)"}, {"FEMAIL", "VARCHAR(30)"}}},
    {"TCONFIG_EMAIL", {{"FEMAIL", "VARCHAR(30)"}, {"FSMTP_LOGIN", "VARCHAR(30)"}, {"FPOP_LOGIN", "VARCHAR(30)"}}},
    {"TSUBSTANCE", {{"FNAME", "VARCHAR(100)"}}},
    {"TKASSA", {{"FINOUT", "VARCHAR(2) DEFAULT \"1\""}}},
    {"TSALES", {{"FCOMMENT", "VARCHAR(100)"}}},
    {"TGOODS", {{"FSTORE", ""}}},
    {"TUSERS", {{"FLOGIN", ""}}},
};

// Tables the older release did not have at all.
const QStringList kNewTables = {"TMENU", "TMENUPOSITION", "TREQUESTITEMS", "TLOADLOCK"};

// A key and a procedure of the older release: the key is already there, the procedure
// has a body of its own that the check must keep.
const char* kOldKey = "ALTER TABLE TGOODSVENDORS ADD CONSTRAINT FK_TGOODSVENDORS_GOODS FOREIGN KEY (FGOODS_ID) REFERENCES TGOODS (ID)";
// The body returns 777. The test runs this procedure after the check and expects 777, which shows
// the check left the body alone.
const char* kOldProcedure = "CREATE PROCEDURE SP_GEN_TGOODS_ID\nRETURNS (ID INTEGER)\nAS\nBEGIN\n  ID = 777;\n  SUSPEND;\nEND";
// A key the newer scripts drop.
const char* kDroppedKey = "ALTER TABLE TPRICE ADD CONSTRAINT FK_TPRICE_OLDLIST FOREIGN KEY (FLISTVENDORS_ID) REFERENCES TLISTVENDORS (ID)";

// The rows are sized to fit the older widths exactly, so any cut after the change would show. The
// TCLIENTS name is 50 characters, matching its older VARCHAR(50), and each account has 20 digits,
// matching VARCHAR(20).
const char* kRows[] = {
    "INSERT INTO TGOODS (ID, FNAME, FTYPE) VALUES (1, \"Аспирин\", 0)",
    "INSERT INTO TGOODS (ID, FNAME, FTYPE) VALUES (2, \"Бинт\", 2)",
    "INSERT INTO TVENDORS (ID, FNAME, FTYPE) VALUES (1, \"Байер\", 0)",
    "INSERT INTO TTYPE (ID, FNAME) VALUES (1, \"Без группы\")",
    "INSERT INTO TSUBTYPE (ID, FNAME) VALUES (1, \"Без подгруппы\")",
    "INSERT INTO TGOODSVENDORS (ID, FGOODS_ID, FVENDORS_ID, FUZDK) VALUES (1, 1, 1, \"3004\")",
    "INSERT INTO TGOODSVENDORS (ID, FGOODS_ID, FVENDORS_ID, FUZDK) VALUES (2, 2, 1, \"3005\")",
    "INSERT INTO TSUPPLIERS (ID, FNAME, FACCOUNT, FEMAIL) VALUES (1, \"Альфа\", \"26001234567890123456\", \"a@alfa.ua\")",
    "INSERT INTO TSUPPLIERS (ID, FNAME) VALUES (2, \"Бета\")",
    "INSERT INTO TPRICE (ID, FSUPPLIERS_ID, FGOODSVENDORS_ID, FPRICE, FTYPE) VALUES (1, 1, 1, 10.5, 1)",
    "INSERT INTO TPRICE (ID, FSUPPLIERS_ID, FGOODSVENDORS_ID, FPRICE, FTYPE) VALUES (2, 2, 1, 11, 1)",
    "INSERT INTO TPRICE (ID, FSUPPLIERS_ID, FGOODSVENDORS_ID, FPRICE, FTYPE) VALUES (3, 2, 2, 3.25, 0)",
    "INSERT INTO TPAYMENT (ID, FNUMBER, FSUPPLIERS, FSUMMA) VALUES (1, 7, \"Бета\", 100)",
    "INSERT INTO TINVOICES (ID, FNUMBER) VALUES (1, \"15\")",
    "INSERT INTO TINVOICEITEMS (ID, FINVOICES_ID, FGOODSVENDORS_ID, FPRICE, FTOTAL) VALUES (1, 1, 2, 12.5, 3)",
    "INSERT INTO TSTORE (ID, FITEMS_ID, FTOTAL) VALUES (1, 1, 3)",
    "INSERT INTO TORDER (ID, FGOODS_ID, FMIN, FORDER) VALUES (1, 1, 3, 4)",
    "INSERT INTO TKASSA (ID, FNUMBER, FSUMMA) VALUES (1, 1, 50)",
    "INSERT INTO TCLIENTS (ID, FNAME, FACCOUNT, FEMAIL) VALUES (1, \"Клиент с именем ровно в пятьдесят символов длиной!\", \"26000000000000000001\", \"c@x.ua\")",
    "INSERT INTO TATTRIBUTES (ID, FNAME, FEMAIL, FACCOUNT) VALUES (1, \"Аптека\", \"apteka@x.ua\", \"26000000000000000002\")",
    "INSERT INTO TCONFIG_EXPORTPRICE (ID, FNAME, FTYPE) VALUES (5, \"price\", \"xls\")",
    "INSERT INTO TCONFIG_EXPORT (ID) VALUES (1)",
    "INSERT INTO TCONFIG_EMAIL (ID, FEMAIL, FPOP_LOGIN) VALUES (1, \"shop@x.ua\", \"shop\")",
    "INSERT INTO TSUBSTANCE (ID, FNAME) VALUES (1, \"Кислота ацетилсалициловая\")",
    "INSERT INTO TSUBSTANCE (ID, FNAME) VALUES (2, \"Марля\")",
    "INSERT INTO TSALES (ID, FDATE, FSTORE) VALUES (1, \"2020-01-02\", 1)",
    "INSERT INTO TUSERS (ID, FNAME) VALUES (1, \"Оля\")",
};

// Rows in each of these tables are counted before and after the check to prove that no row was
// lost.
const QStringList kCountedTables = {"TTYPE", "TSUBTYPE", "TGOODS", "TVENDORS", "TGOODSVENDORS", "TSUPPLIERS", "TPRICE", "TPAYMENT", "TINVOICES",
                                    "TINVOICEITEMS", "TSTORE", "TORDER", "TKASSA", "TCLIENTS", "TATTRIBUTES",
                                    "TCONFIG_EXPORTPRICE", "TCONFIG_EXPORT", "TCONFIG_EMAIL", "TSUBSTANCE", "TSALES", "TUSERS"};

// The fixture builds a workspace with the older structure from the current tables.sql, changed as
// kOlder says. It fills the workspace with rows and points the check at copies of the newer
// scripts and at an older settings file.
class OldWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty database comes from the FbEmptyDatabase fixture member, so the tables come
        // only from the script below.
        db.open(empty.params());
        tr = std::make_unique<zfb::Transaction>(db);
        // The older tables, with their generators (but for one table).
        QList<zdb::ScriptBlock> tables;
        ASSERT_TRUE(zdb::readScript(sqlDir() + QStringLiteral("tables.sql"), zdb::ScriptKind::Tables, &tables));
        for (const zdb::ScriptBlock& b : tables) {
            // Tables the older release lacked are left out, so the check has to create them.
            if (kNewTables.contains(b.name))
                continue;
            // For a table with no entry, kOlder.value gives an empty hash, and the block is run
            // unchanged.
            exec(*tr, olderTable(b.text, kOlder.value(b.name)));
            // TPRICE alone gets no generator, so the check must report adding GEN_TPRICE_ID.
            if (b.name != QLatin1String("TPRICE"))
                exec(*tr, QStringLiteral("CREATE GENERATOR GEN_") + b.name + QStringLiteral("_ID"));
        }
        // The generator starts at 5. After the check, the test reads 15 from both it and
        // GEN_TFISCAL_ID.
        exec(*tr, QStringLiteral("SET GENERATOR GEN_TKASSA_ID TO 5"));
        // This key already exists, so the check must not report adding it.
        exec(*tr, QLatin1String(kOldKey));
        // This key is removed by the drop line appended to the copied secondary.sql below.
        exec(*tr, QLatin1String(kDroppedKey));
        exec(*tr, QLatin1String(kOldProcedure));
        for (const char* row : kRows)
            exec(*tr, QString::fromUtf8(row));
        // Counts are taken after all inserts and before the check runs.
        for (const QString& t : kCountedTables)
            rowsBefore[t] = scalar(*tr, QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt();

        // The maker's newer scripts, one of whose key lines drops the old key and one drops
        // a key that was never there.
        for (const char* name : {"tables.sql", "triggers.sql", "procedures.sql", "secondary.sql"})
            ASSERT_TRUE(QFile::copy(sqlDir() + QLatin1String(name), scripts.filePath(QLatin1String(name))));
        // Only the copy in the temporary folder gets the two drop lines; the source secondary.sql
        // stays unchanged. The second line names a key that was never made. Since no ERROR line
        // may appear in the log, that drop must pass without an error.
        QFile sec(scripts.filePath(QStringLiteral("secondary.sql")));
        ASSERT_TRUE(sec.open(QIODevice::Append));
        sec.write("\nALTER TABLE TPRICE DROP CONSTRAINT FK_TPRICE_OLDLIST\nALTER TABLE TPRICE DROP CONSTRAINT FK_NEVER_THERE\n");
        sec.close();
        // The older release kept the catalog's options in its own settings file.
        writeFile(settings.filePath(QStringLiteral("zentor.ini")),
                  QStringLiteral("[Other]\nchbAutoLoadAccount.Checked=0\nchbPrihodSklad.Checked=1\n"
                                 "chbAutoEDRPOU.Checked=1\nchbUpdateUKTZEDCode.Checked=1\n"));
        // Both options point at the temporary copies, so the check never reads the scripts or
        // settings in the source tree.
        options.sqlFolder = scripts.path();
        options.settingsFile = settings.filePath(QStringLiteral("zentor.ini"));
    }

    // Members are destroyed in reverse order of declaration. The transaction therefore goes first,
    // then the database, then the empty database fixture it was opened from.
    ztest::FbEmptyDatabase empty;
    zfb::Database db;
    std::unique_ptr<zfb::Transaction> tr;
    QTemporaryDir scripts, settings;
    CheckStructureOptions options;
    QHash<QString, int> rowsBefore;
};

}  // namespace

TEST_F(OldWorkspace, CheckBringsItToTheNewStructureWithoutLosingData)
{
    zentor::RecordingFeedback log;
    // The whole log is printed when the check fails.
    EXPECT_TRUE(fCheckStructure(options, *tr, &log)) << log.lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.startsWith(QLatin1String("ERROR")) || line.contains(QLatin1String("ОШИБКА"))) << line.toStdString();

    // The steps in their order, each with its lines.
    const QStringList firsts = {"Check table", "Check secondary keys", "Check triggers", "Check procedures"};
    // indexOf returns -1 when a line is missing. Because last starts at -1, a missing first step
    // fails the check as GT(-1, -1). Each later step must come after the one before it.
    int last = -1;
    for (const QString& f : firsts) {
        const int at = int(log.lines.indexOf(f));
        EXPECT_GT(at, last) << f.toStdString();
        last = at;
    }
    // Adding columns must come after new tables are created and before secondary keys are checked.
    const int fieldsAt = int(log.lines.indexOf(QStringLiteral("Add field-FTOTAL to table-TPRICE")));
    EXPECT_GT(fieldsAt, int(log.lines.indexOf(QStringLiteral("Add table-TREQUESTITEMS"))));
    EXPECT_LT(fieldsAt, int(log.lines.indexOf(QStringLiteral("Check secondary keys"))));
    // The English lines come from the steps driven by the scripts. The Russian lines, each
    // starting with a number, report the individual field fixes, and each must end in УСПЕШНО.
    for (const char* line : {"Add table-TMENU", "Add generator-GEN_TMENU_ID", "Add table-TLOADLOCK", "Add generator-GEN_TPRICE_ID",
                             "Add secondary key-FK_TPRICE_SUPPLIERS", "Delete secondary key-FK_TPRICE_OLDLIST",
                             "Add trigger-TGOODS_BI", "Add procedure-SP_GEN_TVENDORS_ID", "Add generator-GEN_FNUMBER",
                             "3.8.9.11 Изменение поля FNAME таблицы TCONFIG_EXPORTPRICE на 100 символов - УСПЕШНО",
                             "3.9.0.4 Изменение поля FNAME для таблицы TSUBSTANCE на 300 символов - УСПЕШНО",
                             "3.9.7.27 Добавление таблицы VLISTGV (VIEW сведения товар+изготовитель) - УСПЕШНО",
                             "3.9.13.26 Удаляем колонку FCOMMENT для таблицы TSALES - УСПЕШНО",
                             "3.9.14.37 Удаление значения по умолчанию для поля FINOUT таблицы TKASSA - УСПЕШНО",
                             "3.9.16.19 Изменение типа поля FACCOUNT таблицы TSUPPLIERS с VARCHAR(20) на VARHCAR(30) - УСПЕШНО",
                             "3.9.19.40 Изменение типа поля FORDER таблицы TORDER с SMALLINT на DOUBLE PRECISION - УСПЕШНО"})
        EXPECT_TRUE(log.lines.contains(QString::fromUtf8(line))) << line;
    // These three already exist in the older workspace, so the log must never report adding them.
    EXPECT_FALSE(log.lines.contains(QStringLiteral("Add secondary key-FK_TGOODSVENDORS_GOODS")));
    EXPECT_FALSE(log.lines.contains(QStringLiteral("Add table-TPRICE")));
    EXPECT_FALSE(log.lines.contains(QStringLiteral("Add procedure-SP_GEN_TGOODS_ID")));

    // Every column the older tables lacked is there now, with its type (7 smallint,
    // 8 integer, 12 date, 27 double, 35 timestamp, 37 varchar).
    struct Expected { const char* table; const char* column; int type; int length; };
    const Expected columns[] = {
        {"TPRICE", "FTOTAL", 8, 0},          {"TPRICE", "FMARKUP", 7, 0},       {"TPRICE", "FCURRENCY", 7, 0},
        {"TPRICE", "FLISTGOODS_ID", 8, 0},   {"TPAYMENT", "FSUPPLIERS_ID", 8, 0}, {"TINVOICEITEMS", "FUKTZED", 37, 10},
        {"TINVOICEITEMS", "FDATE_E", 35, 0}, {"TSTORE", "FPRICE", 27, 0},       {"TORDER", "FMAX", 8, 0},
        {"TORDER", "FMATRIX", 8, 0},         {"TORDER", "FDATE_E", 35, 0},      {"TORDER", "FMIN", 27, 0},
        {"TORDER", "FORDER", 27, 0},         {"TCONFIG_EXPORTPRICE", "FEMAILTHEME", 37, 50},
        {"TCONFIG_EXPORTPRICE", "FENABLED", 7, 0}, {"TCONFIG_EXPORTPRICE", "FCOLTOTAL", 8, 0},
        {"TCONFIG_EXPORTPRICE", "FNAME", 37, 100}, {"TCONFIG_EXPORT", "FUPDATEMARKUP", 7, 0},
        {"TCONFIG_EXPORT", "FUPDATEUKTZED", 7, 0}, {"TATTRIBUTES", "FDATEGVUPDATE", 35, 0},
        {"TATTRIBUTES", "FEMAIL", 37, 50},   {"TATTRIBUTES", "FACCOUNT", 37, 30}, {"TCLIENTS", "FNAME", 37, 100},
        {"TCLIENTS", "FACCOUNT", 37, 30},    {"TCLIENTS", "FEMAIL", 37, 50},    {"TSUPPLIERS", "FACCOUNT", 37, 30},
        {"TSUPPLIERS", "FEMAIL", 37, 50},    {"TCONFIG_EMAIL", "FEMAIL", 37, 50}, {"TCONFIG_EMAIL", "FSMTP_LOGIN", 37, 50},
        {"TCONFIG_EMAIL", "FPOP_LOGIN", 37, 50}, {"TSUBSTANCE", "FNAME", 37, 300}, {"TGOODS", "FSTORE", 7, 0},
        {"TUSERS", "FLOGIN", 7, 0},          {"TMENU", "FDATE_E", 35, 0},
    };
    for (const Expected& e : columns) {
        const ColumnFacts c = column(*tr, QLatin1String(e.table), QLatin1String(e.column));
        EXPECT_TRUE(c.found) << e.table << "." << e.column;
        EXPECT_EQ(c.type, e.type) << e.table << "." << e.column;
        if (e.length) {
            EXPECT_EQ(c.length, e.length) << e.table << "." << e.column;
        }
    }
    // The default of FINOUT is gone, FCOMMENT is dropped, and FDATELISTVENDOUPDATE must be gone
    // too.
    EXPECT_FALSE(column(*tr, QStringLiteral("TKASSA"), QStringLiteral("FINOUT")).hasDefault);
    EXPECT_FALSE(column(*tr, QStringLiteral("TSALES"), QStringLiteral("FCOMMENT")).found);
    EXPECT_FALSE(column(*tr, QStringLiteral("TATTRIBUTES"), QStringLiteral("FDATELISTVENDOUPDATE")).found);

    // No row was lost, and the values survived the type and length changes.
    for (const QString& t : kCountedTables)
        EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt(), rowsBefore.value(t)) << t.toStdString();
    // The values 3 and 4, stored as SMALLINT, must still add up to 7.0 after the change to DOUBLE
    // PRECISION.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FMIN + FORDER FROM TORDER")).toDouble(), 7.0);
    // The 20-digit account and the 50-character name must come through the widening unchanged.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FACCOUNT FROM TSUPPLIERS WHERE ID=1")).toString(), QStringLiteral("26001234567890123456"));
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FNAME FROM TCLIENTS")).toString(),
              QStringLiteral("Клиент с именем ровно в пятьдесят символов длиной!"));
    // The row was inserted without FINOUT, so it took the old default of "1". Removing the default
    // must keep that stored value.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FINOUT FROM TKASSA")).toString(), QStringLiteral("1"));

    // The fills of columns added now.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT COUNT(*) FROM TPRICE WHERE FMARKUP=1 AND FCURRENCY=1")).toInt(), 3);
    // The payment names its supplier only as the text "Бета". The new id column must be filled
    // with 2, the id of the supplier with that name.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FSUPPLIERS_ID FROM TPAYMENT")).toInt(), 2);
    // Invoice item 1 refers to goods-vendor row 2, whose FUZDK is "3005". That value must be
    // copied into the new FUKTZED column.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FUKTZED FROM TINVOICEITEMS")).toString(), QStringLiteral("3005"));
    // Store row 1 points at invoice item 1, so its new FPRICE must hold that item's price, 12.5.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FPRICE FROM TSTORE")).toDouble(), 12.5);
    // The row inserted with ID 5 must read back as ID 0, with theme ZENTOR and FENABLED 0, joined
    // by "/".
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT ID || \"/\" || FEMAILTHEME || \"/\" || FENABLED FROM TCONFIG_EXPORTPRICE")).toString(),
              QStringLiteral("0/ZENTOR/0"));
    // Nine flags are concatenated one digit each, in the column order listed. For example,
    // FAUTOLOAD gives the first digit, 0, and FUPDATEUKTZED the eighth, 1.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FAUTOLOAD || FLOADPRICE_IN || FLOADTOSTORE || FCHECKEDRPOU || FMORIONTOID || "
                                         "FMORIONTOCODEOUT || FUPDATEMORION || FUPDATEUKTZED || FUPDATEMARKUP FROM TCONFIG_EXPORT"))
                  .toString(),
              QStringLiteral("011100010"));
    // A price line added later starts without markup.
    exec(*tr, QStringLiteral("INSERT INTO TPRICE (ID, FSUPPLIERS_ID, FGOODSVENDORS_ID, FPRICE) VALUES (4, 1, 2, 1)"));
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT FMARKUP FROM TPRICE WHERE ID=4")).toInt(), 0);

    // Generators, the view, keys, triggers; the older procedure body is kept.
    zfb::Database& d = db;
    // Each generator is read with a step of 0.
    EXPECT_EQ(d.genId(*tr, QStringLiteral("GEN_TKASSA_ID"), 0), 15);
    EXPECT_EQ(d.genId(*tr, QStringLiteral("GEN_TFISCAL_ID"), 0), 15);
    EXPECT_EQ(d.genId(*tr, QStringLiteral("GEN_FNUMBER"), 0), 0);
    // The count query must run on the new view; the view is expected to hold no rows.
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT COUNT(*) FROM VLISTGV")).toInt(), 0);
    // The expected number of foreign keys is the number of " ADD " lines in the unchanged source
    // secondary.sql. The dropped key and a doubled kOldKey would both upset the count.
    int keyLines = 0;
    for (const QString& l : readLines(sqlDir() + QStringLiteral("secondary.sql")))
        keyLines += l.contains(QLatin1String(" ADD ")) ? 1 : 0;
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE=\"FOREIGN KEY\"")).toInt(),
              keyLines);
    // No ID is given, so only the trigger can make ID greater than 0. FDATE_E must also be filled
    // on insert.
    exec(*tr, QStringLiteral("INSERT INTO TMENU (FNAME) VALUES (\"x\")"));  // the trigger gives the key
    EXPECT_EQ(scalar(*tr, QStringLiteral("SELECT COUNT(*) FROM TMENU WHERE ID>0 AND FDATE_E IS NOT NULL")).toInt(), 1);
    // The procedure must still return 777, the older body.
    zfb::Query sp(*tr);
    sp.prepare(QStringLiteral("EXECUTE PROCEDURE SP_GEN_TGOODS_ID"));
    sp.execute();
    EXPECT_EQ(sp.asInt("ID"), 777);

    // A second run finds nothing to do.
    zentor::RecordingFeedback again;
    // On the second run the structure is already current. Every log line must be a "Check ..."
    // line, with no add, delete or fix reported.
    EXPECT_TRUE(fCheckStructure(options, *tr, &again));
    for (const QString& line : again.lines)
        EXPECT_TRUE(line.startsWith(QLatin1String("Check "))) << line.toStdString();
    EXPECT_TRUE(again.lines.contains(QStringLiteral("Check procedure-SP_GEN_TGOODS_ID")));
}

// A change that would cut stored values or throw them away is reported and not made; the
// fixes after it still run.
TEST(CheckFields, ChangesThatWouldLoseDataAreRefused)
{
    // This test starts from a workspace at the current structure. It then widens two columns,
    // restores a dropped column, sets NOT NULL, and stores values that the fixes would cut or
    // discard.
    ztest::FbWorkspace ws;
    zfb::Database db;
    db.open(ws.params());
    zfb::Transaction tr(db);
    // 140 characters, longer than the 100 that the TCLIENTS fix would set.
    const QString longName = QString(140, QChar(0x0416));  // "Ж" x 140
    exec(tr, QStringLiteral("ALTER TABLE TCLIENTS ALTER COLUMN FNAME TYPE VARCHAR(150)"));
    exec(tr, QStringLiteral("ALTER TABLE TSUBSTANCE ALTER COLUMN FNAME TYPE VARCHAR(400)"));
    exec(tr, QStringLiteral("ALTER TABLE TSALES ADD FCOMMENT VARCHAR(100)"));
    exec(tr, QStringLiteral("ALTER TABLE TSTORE ALTER COLUMN FPRICE SET NOT NULL"));
    exec(tr, QStringLiteral("INSERT INTO TCLIENTS (ID, FNAME) VALUES (5, \"") + longName + QStringLiteral("\")"));
    exec(tr, QStringLiteral("INSERT INTO TSALES (ID, FCOMMENT) VALUES (5, \"keep me\")"));

    zentor::RecordingFeedback log;
    // Any refused change makes fCheckFields return false.
    EXPECT_FALSE(fCheckFields(tr, &log));
    const QString joined = log.lines.join(QLatin1Char('\n'));
    // Returns the first log line that starts with head, or an empty string when no line does.
    auto lineStarting = [&](const QString& head) {
        for (const QString& l : log.lines)
            if (l.startsWith(head))
                return l;
        return QString();
    };
    // The error line for TCLIENTS must go on to name the column TCLIENTS.FNAME after its prefix.
    EXPECT_TRUE(lineStarting(QStringLiteral("3.8.9.12 Изменение поля FNAME таблицы TCLIENTS на 100 символов - ОШИБКА ")).contains(QLatin1String("TCLIENTS.FNAME")))
        << joined.toStdString();
    EXPECT_TRUE(log.lines.contains(QStringLiteral("3.9.0.4 Изменение поля FNAME для таблицы TSUBSTANCE на 300 символов - ОШИБКА")))
        << joined.toStdString();
    // The FCOMMENT drop is refused because the column holds "keep me".
    EXPECT_FALSE(lineStarting(QStringLiteral("3.9.13.26 Удаляем колонку FCOMMENT для таблицы TSALES - ОШИБКА ")).isEmpty())
        << joined.toStdString();
    // The NOT NULL fix comes after the refused ones and must still succeed.
    EXPECT_TRUE(log.lines.contains(QStringLiteral("3.9.13.32 Разрешение пустых значений в поле FPRICE таблицы TSTORE - УСПЕШНО")))
        << joined.toStdString();

    // The refused columns keep their widths and values, and only FPRICE loses its NOT NULL.
    EXPECT_EQ(column(tr, QStringLiteral("TCLIENTS"), QStringLiteral("FNAME")).length, 150);
    EXPECT_EQ(column(tr, QStringLiteral("TSUBSTANCE"), QStringLiteral("FNAME")).length, 400);
    EXPECT_EQ(scalar(tr, QStringLiteral("SELECT FNAME FROM TCLIENTS WHERE ID=5")).toString(), longName);
    EXPECT_EQ(scalar(tr, QStringLiteral("SELECT FCOMMENT FROM TSALES WHERE ID=5")).toString(), QStringLiteral("keep me"));
    EXPECT_FALSE(column(tr, QStringLiteral("TSTORE"), QStringLiteral("FPRICE")).notNull);
    // Nothing refused stays pending: the transaction still commits.
    EXPECT_NO_THROW(tr.commit());
}

// A script that is neither in the folder nor obtainable from the update server skips its
// step with the path in the log; the failed download names the address.
TEST(CheckStructure, MissingScriptsAreReportedAndTheirStepsSkipped)
{
    // The script folder does not exist, and each download from the update address is expected to
    // fail.
    ztest::FbWorkspace ws;
    zfb::Database db;
    db.open(ws.params());
    zfb::Transaction tr(db);
    QTemporaryDir dir;
    CheckStructureOptions options;
    options.sqlFolder = dir.filePath(QStringLiteral("no-such-folder"));
    options.updateUrl = QStringLiteral("https://127.0.0.1:9/");
    zentor::RecordingFeedback log;
    // Missing scripts make the whole check return false.
    EXPECT_FALSE(fCheckStructure(options, tr, &log));
    for (const char* name : {"tables.sql", "secondary.sql", "triggers.sql", "procedures.sql"}) {
        const QString file = QLatin1String(name);
        // The download error gives the full address in quotes: the update URL, then updates/sql/,
        // then the file name. Any detail may follow.
        const QString download = QStringLiteral("Ошибка загрузки файла-\"https://127.0.0.1:9/updates/sql/") + file + QLatin1Char('"');
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [&](const QString& l) { return l.startsWith(download); }))
            << log.lines.join(QLatin1Char('\n')).toStdString();
        // Each script gets a not-found line with its full path, and no file of that name is
        // created by the failed download.
        EXPECT_TRUE(log.lines.contains(QStringLiteral("Не найден файл-") + options.sqlFolder + QLatin1Char('/') + file)) << name;
        EXPECT_FALSE(QFileInfo::exists(options.sqlFolder + QLatin1Char('/') + file));
    }
    // Without tables.sql, the table step is skipped, so no table check is logged.
    EXPECT_FALSE(log.lines.contains(QStringLiteral("Check table-TGOODS")));
}
