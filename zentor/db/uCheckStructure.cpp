/*
 * Brings an open database up to the structure the programs expect, working only through the
 * server's catalogue (the RDB$ tables) and one shared transaction. fCheckStructure runs five steps
 * in a fixed order: tables from a script, built-in columns and fixes, secondary keys, triggers,
 * then procedures. Each script step finds or downloads its file, reads it into named blocks and
 * applies a block only when the catalogue lacks that object. Each statement commits retaining on
 * success and rolls back retaining on failure, so one bad object does not stop the rest. Results
 * are combined with &=, so false means at least one logged failure.
 */
#include "zentor/db/uCheckStructure.h"

#include "common/uLogFile.h"
#include "common/mail/uSignedDownload.h"
#include "platform/fb/Query.h"
#include "platform/ini/IniFile.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/db/uUpdateDB.h"

#include <QFileInfo>

#include <functional>

namespace {

// Joins a headline to the server's error text in the log lines below.
const QString kCrLf = QStringLiteral("\r\n");

// Makes a folder ready to have a file name appended: "sql" becomes "sql/" and "sql/" is left as it
// is. An empty folder stays empty, so the file name is then relative to the current folder.
QString withSeparator(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Binds the name to the lookup's only parameter by position and reports whether any row came back.
// The name is upper-cased so that a lower-case name in a script still matches an unquoted
// identifier, which the server stores in upper case.
bool exists(zfb::Transaction& tr, const QString& sql, const QString& name)
{
    zfb::Query q(tr);
    q.prepare(sql);
    q.setText(0, name.toUpper());
    q.open();
    return q.next();
}

// Each lookup has exactly one parameter, which exists binds by position. The double-quoted literal
// in kForeignKey is a string only under dialect 1 quoting.
const QString kRelation = QStringLiteral("SELECT * FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=:table");
const QString kGenerator = QStringLiteral("SELECT * FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :GEN");
const QString kForeignKey = QStringLiteral(
    "SELECT * FROM RDB$RELATION_CONSTRAINTS WHERE rdb$constraint_type=\"FOREIGN KEY\" AND rdb$constraint_name=:FK");
const QString kTrigger = QStringLiteral("SELECT * FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=:sp_trigger");
const QString kProcedure = QStringLiteral("SELECT * FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME=:sp_procedure");

// Runs a statement of a script or of the check as it stands (colons included) and commits
// retaining; throws on failure. The server carries out a structure change at the commit, so
// a change it refuses is rolled back there: left pending, it would fail every later commit.
void runDdl(zfb::Transaction& tr, const QString& sql)
{
    try {
        zfb::Query stmt(tr);
        // Parameter checking is off because trigger and procedure bodies refer to their variables
        // with a leading colon, which would otherwise be read as parameters.
        stmt.setParamCheck(false);
        stmt.prepare(sql);
        stmt.execute();
        tr.commitRetaining();
    } catch (...) {
        // A failing rollback is swallowed so that the statement's own error is the one rethrown.
        try {
            tr.rollbackRetaining();
        } catch (...) {
        }
        throw;
    }
}

// Runs one statement in its own error scope with its success and failure lines.
bool tryDdl(zfb::Transaction& tr, const QString& sql, const QString& done, const QString& failed, zentor::Feedback* memo)
{
    // Only std::exception is turned into a false result; anything else propagates to the caller.
    try {
        runDdl(tr, sql);
        pLogLine(memo, done);
        return true;
    } catch (const std::exception& e) {
        pLogLine(memo, failed + kCrLf + zfb::errorText(e));
        return false;
    }
}

// An existing generator counts as success. A failing lookup throws out of here rather than
// returning false, so callers need their own catch.
bool addGenerator(zfb::Transaction& tr, const QString& gen, zentor::Feedback* memo)
{
    if (exists(tr, kGenerator, gen))
        return true;
    return tryDdl(tr, QStringLiteral("CREATE GENERATOR ") + gen, QStringLiteral("Add generator-") + gen,
                  QStringLiteral("ERROR add generator-") + gen, memo);
}

// What the server's catalogue says of one user column.
struct Column {
    bool found = false;
    int type = 0;        // RDB$FIELD_TYPE: 7 smallint, 14 char, 27 double, 37 varchar, ...
    int length = 0;      // characters for text columns, bytes otherwise
    bool notNull = false;
    bool hasDefault = false;
};

// Joins each column to its domain in rdb$fields. COALESCE prefers the character length, so a
// VARCHAR(100) reports 100 whatever its byte width. Unlike exists, the names are bound exactly as
// given, so callers pass them upper case. A null flag of 1 means NOT NULL, and a default counts as
// present when either its value or its source is set.
Column readColumn(zfb::Transaction& tr, const QString& table, const QString& column)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral(
        "SELECT f.rdb$field_type, COALESCE(f.rdb$character_length, f.rdb$field_length), r.rdb$null_flag, "
        "CASE WHEN r.rdb$default_value IS NULL AND r.rdb$default_source IS NULL THEN 0 ELSE 1 END "
        "FROM rdb$fields f, rdb$relation_fields r WHERE f.rdb$field_name=r.rdb$field_source AND r.rdb$system_flag=0 "
        "AND r.rdb$relation_name=:tbl AND r.rdb$field_name=:fld"));
    q.setText("tbl", table);
    q.setText("fld", column);
    q.open();
    Column c;
    if (!q.next())
        return c;
    c.found = true;
    c.type = int(q.asInt(0));
    c.length = int(q.asInt(1));
    c.notNull = q.asInt(2) == 1;
    c.hasDefault = q.asInt(3) != 0;
    return c;
}

// Only CHAR and VARCHAR count as text, so any other type is refused by setTextLength and treated
// as non-text by dropEmptyColumn.
bool isText(const Column& c) { return c.type == 14 || c.type == 37; }

// Widens a text column to `length` characters. A column that is longer already is not
// shortened: that could cut stored values, so it is a failure and nothing changes.
void setTextLength(zfb::Transaction& tr, const QString& table, const QString& column, int length)
{
    const Column c = readColumn(tr, table, column);
    // A missing column, or one already at the wanted length, is left alone without error.
    if (!c.found || c.length == length)
        return;
    if (!isText(c))
        throw zfb::Error(fTrs(QStringLiteral("Поле не текстовое-")) + table + QLatin1Char('.') + column);
    if (c.length > length)
        throw zfb::Error(fTrs(QStringLiteral("Поле длиннее, чем нужно, и не укорочено, чтобы не потерять данные-")) + table +
                         QLatin1Char('.') + column + QStringLiteral(" (%1 > %2)").arg(c.length).arg(length));
    // The kind of text is kept. For example, TCLIENTS.FACCOUNT as VARCHAR(20) widened to 30
    // becomes "ALTER TABLE TCLIENTS ALTER COLUMN FACCOUNT TYPE VARCHAR(30)", and a CHAR column
    // stays CHAR.
    const QString type = c.type == 14 ? QStringLiteral("CHAR(%1)") : QStringLiteral("VARCHAR(%1)");
    runDdl(tr, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + column + QStringLiteral(" TYPE ") +
                   type.arg(length));
}

// Drops a column only while it holds no value: the data of a pharmacy is never thrown away.
void dropEmptyColumn(zfb::Transaction& tr, const QString& table, const QString& column)
{
    const Column c = readColumn(tr, table, column);
    zfb::Query q(tr);
    // For a text column, empty strings are not counted, so a column holding only '' or NULL is
    // dropped.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + column + QStringLiteral(" IS NOT NULL") +
              (isText(c) ? QStringLiteral(" AND ") + column + QStringLiteral("<>\"\"") : QString()));
    q.open();
    // A count that returns no row is taken as zero.
    const qint64 filled = q.next() ? q.asInt(0) : 0;
    // The count's cursor is closed before the change runs on the same transaction.
    q.close();
    if (filled > 0)
        throw zfb::Error(fTrs(QStringLiteral("Колонка содержит данные и не удалена, строк-")) + QString::number(filled));
    runDdl(tr, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP ") + column);
}

// How a fix writes its failure line.
enum class FailLine {
    Error,   // tag description - ОШИБКА error
    Blank,   // tag description error
    NoText,  // tag description - ОШИБКА (the error text goes to the log file only)
};

// tag and description head the fix's log line. needed checks the catalogue and returns true only
// when the change applies. change makes the change and throws on failure.
struct Fix {
    const char* tag;
    const char* description;
    FailLine failLine;
    std::function<bool(zfb::Transaction&)> needed;
    std::function<void(zfb::Transaction&)> change;
};

// Returns -1 for a missing column, so the predicates can tell "missing" from any real length.
int textLength(zfb::Transaction& tr, const char* table, const char* column)
{
    const Column c = readColumn(tr, QLatin1String(table), QLatin1String(column));
    return c.found ? c.length : -1;
}

// The captured table and column names are string literals, so the const char* captures stay valid
// for as long as the fixes exist. The list is rebuilt on each call.
std::vector<Fix> builtInFixes()
{
    // True only when the column exists with a different length. Taking FNAME at 100: 60 means
    // needed, 100 means not needed, and a missing column means not needed. A column longer than
    // 100 is also needed, but setTextLength then refuses it and the fix logs a failure.
    auto lengthIsNot = [](const char* table, const char* column, int length) {
        return [=](zfb::Transaction& tr) {
            const int now = textLength(tr, table, column);
            return now >= 0 && now != length;
        };
    };
    // Matches exactly 20, so a FACCOUNT already widened to 25 by hand is left alone.
    auto lengthIs = [](const char* table, const char* column, int length) {
        return [=](zfb::Transaction& tr) { return textLength(tr, table, column) == length; };
    };
    // The first three widen a name and end the transaction with a hard commit.
    auto widenAndCommit = [](const char* table, const char* column, int length) {
        return [=](zfb::Transaction& tr) {
            setTextLength(tr, QLatin1String(table), QLatin1String(column), length);
            // Unlike the retaining commits used everywhere else, this is a full commit of the
            // transaction.
            tr.commit();
        };
    };
    auto widen = [](const char* table, const char* column, int length) {
        return [=](zfb::Transaction& tr) { setTextLength(tr, QLatin1String(table), QLatin1String(column), length); };
    };
    auto columnExists = [](const char* table, const char* column) {
        return [=](zfb::Transaction& tr) { return fFieldExists(QLatin1String(table), QLatin1String(column), tr); };
    };
    auto drop = [](const char* table, const char* column) {
        return [=](zfb::Transaction& tr) { dropEmptyColumn(tr, QLatin1String(table), QLatin1String(column)); };
    };
    // Type code 7 is SMALLINT, as listed in Column.
    auto isSmallInt = [](const char* table, const char* column) {
        return [=](zfb::Transaction& tr) {
            const Column c = readColumn(tr, QLatin1String(table), QLatin1String(column));
            return c.found && c.type == 7;
        };
    };
    auto toDouble = [](const char* table, const char* column) {
        return [=](zfb::Transaction& tr) {
            // Runs without checking the data; every SMALLINT value fits in DOUBLE PRECISION.
            runDdl(tr, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE DOUBLE PRECISION").arg(QLatin1String(table), QLatin1String(column)));
        };
    };

    // Fixes run in this order, each in its own error scope. Entries may share a tag; each is still
    // checked and logged on its own.
    return {
        {"3.8.9.11", "Изменение поля FNAME таблицы TCONFIG_EXPORTPRICE на 100 символов", FailLine::Error,
         lengthIsNot("TCONFIG_EXPORTPRICE", "FNAME", 100), widenAndCommit("TCONFIG_EXPORTPRICE", "FNAME", 100)},
        {"3.8.9.12", "Изменение поля FNAME таблицы TCLIENTS на 100 символов", FailLine::Error,
         lengthIsNot("TCLIENTS", "FNAME", 100), widenAndCommit("TCLIENTS", "FNAME", 100)},
        {"3.9.0.4", "Изменение поля FNAME для таблицы TSUBSTANCE на 300 символов", FailLine::NoText,
         lengthIsNot("TSUBSTANCE", "FNAME", 300), widenAndCommit("TSUBSTANCE", "FNAME", 300)},
        {"3.9.7.27", "Добавление таблицы VLISTGV (VIEW сведения товар+изготовитель)", FailLine::Error,
         [](zfb::Transaction& tr) { return !exists(tr, kRelation, QStringLiteral("VLISTGV")); },
         [](zfb::Transaction& tr) {
             // Views are listed in RDB$RELATIONS, so the kRelation lookup used by needed also
             // finds an existing VLISTGV.
             runDdl(tr, QStringLiteral("CREATE VIEW VLISTGV(ID,FGOOD,FVENDOR,FGOODSVENDORS_ID) AS select lgv.id,g.fname as fgood,"
                                       "v.fname as fvendor,lgv.fgoodsvendors_id from tlistgv lgv,tgoods g,tvendors v "
                                       "where lgv.fgoods_id=g.id and lgv.fvendors_id=v.id"));
         }},
        {"3.9.9.50", "Изменение всех полей EMAIL на 50 символов", FailLine::Error, lengthIsNot("TATTRIBUTES", "FEMAIL", 50),
         [](zfb::Transaction& tr) {
             // Whether this fix is needed is decided by TATTRIBUTES.FEMAIL alone. Once it runs,
             // all six columns are brought to 50, and setTextLength skips any that are missing or
             // already at 50.
             const char* const columns[][2] = {{"TCONFIG_EMAIL", "FSMTP_LOGIN"}, {"TCONFIG_EMAIL", "FPOP_LOGIN"},
                                               {"TSUPPLIERS", "FEMAIL"},         {"TCLIENTS", "FEMAIL"},
                                               {"TCONFIG_EMAIL", "FEMAIL"},      {"TATTRIBUTES", "FEMAIL"}};
             // Each column on its own, so that one that cannot change keeps none of the others back.
             QStringList errors;
             for (const auto& c : columns) {
                 try {
                     setTextLength(tr, QLatin1String(c[0]), QLatin1String(c[1]), 50);
                 } catch (const std::exception& e) {
                     errors << zfb::errorText(e);
                 }
             }
             // The columns that did change were already committed by runDdl. The joined errors
             // only mark the whole fix as failed in its log line.
             if (!errors.isEmpty())
                 throw zfb::Error(errors.join(kCrLf));
         }},
        {"3.9.13.26", "Удаляем колонку FCOMMENT для таблицы TSALES", FailLine::Error, columnExists("TSALES", "FCOMMENT"),
         drop("TSALES", "FCOMMENT")},
        {"3.9.13.26", "Удаляем колонку FDATELISTVENDOUPDATE для таблицы TATTRIBUTES", FailLine::Error,
         columnExists("TATTRIBUTES", "FDATELISTVENDOUPDATE"), drop("TATTRIBUTES", "FDATELISTVENDOUPDATE")},
        {"3.9.13.32", "Разрешение пустых значений в поле FPRICE таблицы TSTORE", FailLine::Error,
         [](zfb::Transaction& tr) { return readColumn(tr, QStringLiteral("TSTORE"), QStringLiteral("FPRICE")).notNull; },
         [](zfb::Transaction& tr) { runDdl(tr, QStringLiteral("ALTER TABLE TSTORE ALTER COLUMN FPRICE DROP NOT NULL")); }},
        {"3.9.14.3", "Проверка и добавление генератора GEN_TFISCAL_ID", FailLine::Error,
         [](zfb::Transaction& tr) { return !exists(tr, kGenerator, QStringLiteral("GEN_TFISCAL_ID")); },
         [](zfb::Transaction& tr) {
             // The new generator starts at zero and is then raised by GEN_TKASSA_ID after that one
             // has itself been advanced by 10. If GEN_TKASSA_ID stands at 500, both end at 510.
             runDdl(tr, QStringLiteral("CREATE GENERATOR GEN_TFISCAL_ID"));
             zfb::Query q(tr);
             q.prepare(QStringLiteral("SELECT GEN_ID(GEN_TFISCAL_ID,GEN_ID(GEN_TKASSA_ID,10)) FROM RDB$DATABASE"));
             q.open();
             q.next();
             q.close();
             tr.commitRetaining();
         }},
        {"3.9.14.37", "Удаление значения по умолчанию для поля FINOUT таблицы TKASSA", FailLine::Error,
         [](zfb::Transaction& tr) { return readColumn(tr, QStringLiteral("TKASSA"), QStringLiteral("FINOUT")).hasDefault; },
         [](zfb::Transaction& tr) { runDdl(tr, QStringLiteral("ALTER TABLE TKASSA ALTER COLUMN FINOUT DROP DEFAULT")); }},
        {"3.9.15.73", "Изменение типа поля FACCOUNT таблицы TATTRIBUTES с VARCHAR(20) на VARHCAR(30)", FailLine::Blank,
         lengthIs("TATTRIBUTES", "FACCOUNT", 20), widen("TATTRIBUTES", "FACCOUNT", 30)},
        {"3.9.16.19", "Изменение типа поля FACCOUNT таблицы TCLIENTS с VARCHAR(20) на VARHCAR(30)", FailLine::Blank,
         lengthIs("TCLIENTS", "FACCOUNT", 20), widen("TCLIENTS", "FACCOUNT", 30)},
        {"3.9.16.19", "Изменение типа поля FACCOUNT таблицы TSUPPLIERS с VARCHAR(20) на VARHCAR(30)", FailLine::Blank,
         lengthIs("TSUPPLIERS", "FACCOUNT", 20), widen("TSUPPLIERS", "FACCOUNT", 30)},
        {"3.9.19.40", "Изменение типа поля FMIN таблицы TORDER с SMALLINT на DOUBLE PRECISION", FailLine::Blank,
         isSmallInt("TORDER", "FMIN"), toDouble("TORDER", "FMIN")},
        {"3.9.19.40", "Изменение типа поля FORDER таблицы TORDER с SMALLINT на DOUBLE PRECISION", FailLine::Blank,
         isSmallInt("TORDER", "FORDER"), toDouble("TORDER", "FORDER")},
    };
}

// One fix in its own error scope; false when it was needed and failed.
bool runFix(const Fix& fix, zfb::Transaction& tr, zentor::Feedback* memo)
{
    // The description passes through fTrs before it is logged; the tag is logged as it stands.
    const QString head = QLatin1String(fix.tag) + QLatin1Char(' ') + fTrs(QString::fromUtf8(fix.description));
    try {
        // needed runs inside the try, so a failing catalogue read is reported as this fix's
        // failure and not as the whole step's.
        if (!fix.needed(tr))
            return true;
        fix.change(tr);
        pLogLine(memo, head + QStringLiteral(" - ") + fTrs(QStringLiteral("УСПЕШНО")));
        return true;
    } catch (const std::exception& e) {
        const QString failed = fTrs(QStringLiteral("ОШИБКА"));
        // Every branch returns false afterwards; only the wording and destination of the error
        // differ.
        switch (fix.failLine) {
        case FailLine::Error: pLogLine(memo, head + QStringLiteral(" - ") + failed + QLatin1Char(' ') + zfb::errorText(e)); break;
        case FailLine::Blank: pLogLine(memo, head + QLatin1Char(' ') + zfb::errorText(e)); break;
        case FailLine::NoText:
            pLogLine(memo, head + QStringLiteral(" - ") + failed);
            // The full error text goes to the trace log only, while the feedback gets just the
            // short line.
            zlog::trace(head + kCrLf + zfb::errorText(e));
            break;
        }
        return false;
    }
}

// The built-in column list: table, column, type, and the statement that fills the column
// when it was added now.
struct BuiltInColumn {
    const char* table;
    const char* column;
    const char* type;
    const char* fill = nullptr;
};

// Order matters. TCONFIG_EXPORTPRICE.ID comes just before FEMAILTHEME, whose fill also sets ID.
// TCONFIG_EXPORT.FUPDATEMARKUP comes after every column that moveSettings writes.
const BuiltInColumn kColumns[] = {
    {"TPRICE", "FTOTAL", "INTEGER"},
    {"TPRICE", "FORDER", "INTEGER"},
    {"TPRICE", "FBOX", "INTEGER"},
    {"TPRICE", "FMARKUP", "SMALLINT DEFAULT 0", "UPDATE  TPRICE SET FMARKUP=1"},
    {"TPRICE", "FCURRENCY", "SMALLINT DEFAULT 1", "UPDATE  TPRICE SET FCURRENCY=1"},
    {"TPRICE", "FPRICEOUT", "DOUBLE PRECISION"},
    {"TPRICE", "FLISTVENDORS_ID", "INTEGER"},
    {"TPRICE", "FLISTGOODS_ID", "INTEGER"},
    {"TSTORES", "FEDRPOU", "VARCHAR(10)"},
    {"TSTORES", "FORDERCREATE", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TSTORES", "FORDERUPDATE", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TSTORES", "FINETUPDATE", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TSTORES", "FLASTORDER", "INTEGER DEFAULT 0"},
    {"TPAYMENT", "FSTORE", "VARCHAR(10)"},
    {"TPAYMENT", "FSUPPLIERS_ID", "INTEGER",
     "UPDATE tpayment p SET p.fsuppliers_id=(SELECT MIN(sp.id) FROM tsuppliers sp WHERE p.fsuppliers=sp.fname)"},
    {"TORDER", "FMAX", "INTEGER"},
    {"TORDER", "FABC", "VARCHAR(2)"},
    {"TORDER", "FINVDAYS", "INTEGER"},
    {"TORDER", "FSALDAYS", "INTEGER"},
    {"TORDER", "FDEFECTURE", "DOUBLE PRECISION"},
    {"TORDER", "FACTION", "DOUBLE PRECISION"},
    {"TORDER", "FMATRIX", "INTEGER DEFAULT 1"},
    {"TDEFECTURE", "FSTORE", "INTEGER DEFAULT 1"},
    {"TDEFECTURE", "FDATE_E", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TDEFECTURE", "FSALES_ID", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TREVALUATION", "FCHECK", "SMALLINT"},
    {"TGOODSVENDORS", "FTOTAL", "SMALLINT"},
    {"TGOODSVENDORS", "FBOX", "SMALLINT"},
    {"TGOODSVENDORS", "FPRICE", "DOUBLE PRECISION"},
    {"TGOODSVENDORS", "FPRICE_D", "DOUBLE PRECISION"},
    {"TGOODSVENDORS", "FRESTID", "INTEGER"},
    {"TGOODSVENDORS", "FIMAGE", "BLOB"},
    {"TTYPE", "FIMAGE", "BLOB"},
    {"TUSERS", "FLOGIN", "SMALLINT DEFAULT 0"},
    {"TUSERS", "FCOUNT_BEGIN", "SMALLINT"},
    {"TUSERS", "FCOUNT_END", "SMALLINT"},
    {"TUSERS", "FDATE_E", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TINVOICEITEMS", "FUKTZED", "VARCHAR(10)",
     "UPDATE TINVOICEITEMS ii SET FUKTZED=(SELECT gv.fuzdk FROM tgoodsvendors gv WHERE ii.fgoodsvendors_id=gv.id)"},
    {"TINVOICEITEMS", "FDATE_E", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TSTORE", "FPRICE", "DOUBLE PRECISION", "UPDATE TSTORE s SET FPRICE=(SELECT ii.fprice FROM tinvoiceitems ii WHERE ii.id=s.fitems_id)"},
    {"TATTRIBUTES", "FDATEUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATEPRICEUPDATE", "DATE"},
    {"TATTRIBUTES", "FNUMBER", "INTEGER"},
    {"TATTRIBUTES", "FDATECLIENTUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATESUPPLIERUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATEDOCTORUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATEGOODUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATEVENDORUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATEGVUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATELISTGOODUPDATE", "DATE"},
    {"TATTRIBUTES", "FDATELISTVENDORUPDATE", "DATE"},
    {"TGOODS", "FSTORE", "SMALLINT"},
    {"TVENDORS", "FSTORE", "SMALLINT"},
    {"TLISTGOODS", "FSTORE", "SMALLINT"},
    {"TLISTVENDORS", "FSTORE", "SMALLINT"},
    {"TOVERVALUE", "FSTORE", "SMALLINT DEFAULT 1"},
    {"TPARAMS", "FNAME", "VARCHAR(100)"},
    {"TMENUPOSITION", "FPRICE", "DOUBLE PRECISION"},
    {"TMENU", "FDATE_E", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TORDER", "FDATE_E", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TORDERARCH", "FDATE_E", "DATE DEFAULT CURRENT_TIMESTAMP"},
    {"TORDERARCHITEMS", "FCODEOUT", "INTEGER"},
    {"TCONFIG_EXPORTPRICE", "FDISCOUNT1", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FDISCOUNT2", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FDISCOUNT3", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FPRICE1", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FCOLPRICEOUT", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FCOLPRICEREK", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FCOLNUMBER", "INTEGER DEFAULT 1"},
    {"TCONFIG_EXPORTPRICE", "FCOLGOOD", "INTEGER DEFAULT 2"},
    {"TCONFIG_EXPORTPRICE", "FCOLVENDOR", "INTEGER DEFAULT 3"},
    {"TCONFIG_EXPORTPRICE", "FCOLPRICE", "INTEGER DEFAULT 4"},
    {"TCONFIG_EXPORTPRICE", "FCOLMORION", "INTEGER DEFAULT 5"},
    {"TCONFIG_EXPORTPRICE", "FCOLID", "INTEGER DEFAULT 6"},
    {"TCONFIG_EXPORTPRICE", "FCOLGAUGE", "INTEGER DEFAULT 7"},
    {"TCONFIG_EXPORTPRICE", "FCOLBARCODE", "INTEGER DEFAULT 8"},
    {"TCONFIG_EXPORTPRICE", "FCOLUKTZED", "INTEGER DEFAULT 9"},
    {"TCONFIG_EXPORTPRICE", "FCOLBOX", "INTEGER DEFAULT 10"},
    {"TCONFIG_EXPORTPRICE", "FCOLFITDATE", "INTEGER DEFAULT 11"},
    {"TCONFIG_EXPORTPRICE", "FCOLTOTAL", "INTEGER DEFAULT 12"},
    {"TCONFIG_EXPORTPRICE", "ID", "INTEGER"},
    {"TCONFIG_EXPORTPRICE", "FEMAILTHEME", "VARCHAR(50)", "UPDATE TCONFIG_EXPORTPRICE SET ID=0,FEMAILTHEME=\"ZENTOR\""},
    {"TCONFIG_EXPORTPRICE", "FBLANK", "VARCHAR(50)"},
    {"TCONFIG_EXPORTPRICE", "FARCH", "SMALLINT DEFAULT 0"},
    {"TCONFIG_EXPORTPRICE", "FCOLCODEOUT", "SMALLINT DEFAULT 13"},
    {"TCONFIG_EXPORTPRICE", "FCOLNUMBERSERT", "SMALLINT DEFAULT 14"},
    {"TCONFIG_EXPORTPRICE", "FCOLNUMBERREG", "SMALLINT DEFAULT 15"},
    {"TCONFIG_EXPORTPRICE", "FCOLCOMMENT", "SMALLINT DEFAULT 16"},
    {"TCONFIG_EXPORTPRICE", "FCOLCURRENCY", "SMALLINT DEFAULT 17"},
    {"TCONFIG_EXPORTPRICE", "FCOLTYPE", "SMALLINT DEFAULT 18"},
    {"TCONFIG_EXPORTPRICE", "FCOLSUBTYPE", "SMALLINT DEFAULT 19"},
    {"TCONFIG_EXPORTPRICE", "FENABLED", "SMALLINT DEFAULT 0", "UPDATE TCONFIG_EXPORTPRICE SET FENABLED=0"},
    {"TCONFIG_EXPORTPRICE", "FPRICE2", "SMALLINT"},
    {"TCONFIG_EXPORTPRICE", "FTOTALFROM", "DOUBLE PRECISION"},
    {"TCONFIG_LOADPRICE", "FMARKUP", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FWITHNDS", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FCHECKPRICE", "VARCHAR(250)"},
    {"TCONFIG_LOADPRICE", "FNUMBERSERT", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FNUMBERREG", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FTOTAL", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FCOMMENT", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FCURRENCY", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FNAMEANDMODEL", "SMALLINT"},
    {"TCONFIG_LOADPRICE", "FPRICEOUT", "SMALLINT"},
    {"TCONFIG_EXPORT", "FEXP_T", "SMALLINT"},
    {"TCONFIG_EXPORT", "FONLYMOVE", "SMALLINT DEFAULT 1"},
    {"TCONFIG_EXPORT", "FSECTION3", "SMALLINT DEFAULT 1"},
    {"TCONFIG_EXPORT", "FAUTOLOAD", "SMALLINT DEFAULT 1"},
    {"TCONFIG_EXPORT", "FLOADPRICE_IN", "SMALLINT DEFAULT 1"},
    {"TCONFIG_EXPORT", "FLOADTOSTORE", "SMALLINT DEFAULT 1"},
    {"TCONFIG_EXPORT", "FCHECKEDRPOU", "SMALLINT DEFAULT 0"},
    {"TCONFIG_EXPORT", "FMORIONTOID", "SMALLINT DEFAULT 0"},
    {"TCONFIG_EXPORT", "FMORIONTOCODEOUT", "SMALLINT DEFAULT 0"},
    {"TCONFIG_EXPORT", "FUPDATEMORION", "SMALLINT DEFAULT 0"},
    {"TCONFIG_EXPORT", "FUPDATEUKTZED", "SMALLINT DEFAULT 0"},
    {"TCONFIG_EXPORT", "FUPDATEMARKUP", "SMALLINT DEFAULT 0"},
};

// The options of the catalog library that older releases kept in the program's settings
// file move into TCONFIG_EXPORT, where the library reads them.
bool moveSettings(zfb::Transaction& tr, const QString& settingsFile, zentor::Feedback* memo)
{
    try {
        // With no settings file, a default-constructed IniFile is read.
        const zini::IniFile ini = settingsFile.isEmpty() ? zini::IniFile() : zini::IniFile(settingsFile);
        const QString other = QStringLiteral("Other");
        // Turns the bool read from the [Other] section into the 0 or 1 stored in the SMALLINT
        // columns. byDefault is passed to readBool as its default value.
        auto flag = [&](const char* key, bool byDefault) { return qint64(ini.readBool(other, QLatin1String(key), byDefault)); };
        zfb::Query q(tr);
        // The UPDATE has no WHERE clause, so every row of TCONFIG_EXPORT gets the same values, and
        // FUPDATEMARKUP is always written as 0.
        q.prepare(QStringLiteral(
            "UPDATE TCONFIG_EXPORT SET FAUTOLOAD=:FAUTOLOAD,FLOADPRICE_IN=:FLOADPRICE_IN,FLOADTOSTORE=:FLOADTOSTORE,"
            "FCHECKEDRPOU=:FCHECKEDRPOU,FMORIONTOID=:FMORIONTOID,FMORIONTOCODEOUT=:FMORIONTOCODEOUT,"
            "FUPDATEMORION=:FUPDATEMORION,FUPDATEUKTZED=:FUPDATEUKTZED,FUPDATEMARKUP=0"));
        q.setInt("FAUTOLOAD", flag("chbAutoLoadAccount.Checked", true));
        q.setInt("FLOADPRICE_IN", flag("chbPrihodSklad.Checked", true));
        // Which key was meant for the store load is not known; the older releases read this one.
        q.setInt("FLOADTOSTORE", flag("chbPrihodSklad.Checked", false));
        q.setInt("FCHECKEDRPOU", flag("chbAutoEDRPOU.Checked", false));
        q.setInt("FMORIONTOID", flag("chbMorionToId.Checked", false));
        q.setInt("FMORIONTOCODEOUT", flag("chbMorionToCodeout.Checked", false));
        q.setInt("FUPDATEMORION", flag("chbUpdateMorionCode.Checked", false));
        q.setInt("FUPDATEUKTZED", flag("chbUpdateUKTZEDCode.Checked", false));
        q.execute();
        // moveSettings runs only in the pass that adds FUPDATEMARKUP, so this commit is what keeps
        // the moved values.
        tr.commitRetaining();
        return true;
    } catch (const std::exception& e) {
        pLogLine(memo, QStringLiteral("ERROR move settings to TCONFIG_EXPORT") + kCrLf + zfb::errorText(e));
        return false;
    }
}

// A script kind and the two fixed log headlines of one script step.
struct ScriptStep {
    zdb::ScriptKind kind;
    const char* title;     // "Check table"
    const char* readError; // "ERROR check table"
};

// Fetches and reads the step's script, then hands every block to `apply`.
bool runScriptStep(const ScriptStep& step, const CheckStructureOptions& options, zentor::Feedback* memo,
                   const std::function<bool(const zdb::ScriptBlock&)>& apply)
{
    // The title is logged before the fetch, so a missing or failed download is reported under its
    // step.
    pLogLine(memo, QLatin1String(step.title));
    QString path;
    if (!fFetchScript(step.kind, options, memo, &path))
        return false;
    bool ok = true;
    try {
        QList<zdb::ScriptBlock> blocks;
        QString error;
        // A read error is thrown so it reaches the same catch and headline as an error thrown
        // while applying the blocks.
        if (!zdb::readScript(path, step.kind, &blocks, &error))
            throw zfb::Error(error);
        // Every block is tried even after one returns false. An exception from apply, such as a
        // failing catalogue lookup, skips the remaining blocks and makes the step return false.
        for (const zdb::ScriptBlock& b : blocks)
            ok &= apply(b);
    } catch (const std::exception& e) {
        pLogLine(memo, QLatin1String(step.readError) + kCrLf + zfb::errorText(e));
        return false;
    }
    return ok;
}

}  // namespace

// Returns true only when the script file exists at the end. path is set before any check, so it is
// filled even on failure. A local file is always used as it is; a download is attempted only when
// the file is missing and updateUrl is not blank.
bool fFetchScript(zdb::ScriptKind kind, const CheckStructureOptions& options, zentor::Feedback* memo, QString* path)
{
    const QString name = zdb::scriptFileName(kind);
    const QString target = withSeparator(options.sqlFolder) + name;
    if (path)
        *path = target;
    if (QFileInfo(target).isFile())
        return true;
    if (!options.updateUrl.trimmed().isEmpty()) {
        // Trailing slashes are stripped before "/updates/sql/" is added, so a base such as
        // "srv/zentor//" gives "srv/zentor/updates/sql/" followed by the script name.
        QString base = options.updateUrl.trimmed();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QString url = base + QStringLiteral("/updates/sql/") + name;
        QString error;
        // The download is checked against options.publicKey. Either result is only logged; the
        // file check below decides the return value.
        if (fDownloadSignedFile(url, target, options.publicKey, &error))
            pLogLine(memo, fTrs(QStringLiteral("Успешаная загрузка-")) +
                               (kind == zdb::ScriptKind::Tables ? QStringLiteral(" \"") : QStringLiteral("\"")) + name +
                               QLatin1Char('"'));
        else
            pLogLine(memo, fTrs(QStringLiteral("Ошибка загрузки файла-")) + QLatin1Char('"') + url + QLatin1Char('"') +
                               (error.isEmpty() ? QString() : kCrLf + error));
    }
    if (QFileInfo(target).isFile())
        return true;
    pLogLine(memo, fTrs(QStringLiteral("Не найден файл-")) + target);
    return false;
}

bool fCheckTables(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo)
{
    // A table that already exists is not compared with its script block; added columns are the job
    // of fCheckFields.
    return runScriptStep({zdb::ScriptKind::Tables, "Check table", "ERROR check table"}, options, memo,
                         [&](const zdb::ScriptBlock& b) {
                             pLogLine(memo, QStringLiteral("Check table-") + b.name);
                             // GEN_<table>_ID is ensured for every block, including tables that
                             // already exist.
                             bool ok = addGenerator(tr, QStringLiteral("GEN_") + b.name + QStringLiteral("_ID"), memo);
                             if (!exists(tr, kRelation, b.name))
                                 ok &= tryDdl(tr, b.text, QStringLiteral("Add table-") + b.name,
                                              QStringLiteral("ERROR add table-") + b.name, memo);
                             return ok;
                         });
}

bool fCheckSecondaryKeys(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo)
{
    return runScriptStep({zdb::ScriptKind::Secondary, "Check secondary keys", "ERROR check secondary keys"}, options, memo,
                         [&](const zdb::ScriptBlock& b) {
                             // The lookup runs before the "Check" line is logged, so a failing
                             // lookup throws before that line appears.
                             const bool found = exists(tr, kForeignKey, b.name);
                             pLogLine(memo, QStringLiteral("Check secondary key-") + b.name);
                             // A key block is applied only when its text agrees with the
                             // catalogue: " ADD " for a missing key, " DROP " for a present one.
                             // Anything else, such as a drop of a key that is not there, counts as
                             // success without running anything.
                             if (!found && b.text.contains(QLatin1String(" ADD ")))
                                 return tryDdl(tr, b.text, QStringLiteral("Add secondary key-") + b.name,
                                               QStringLiteral("ERROR add secondary key-") + b.name, memo);
                             if (found && b.text.contains(QLatin1String(" DROP ")))
                                 return tryDdl(tr, b.text, QStringLiteral("Delete secondary key-") + b.name,
                                               QStringLiteral("ERROR delete secondary key-") + b.name, memo);
                             return true;
                         });
}

bool fCheckTriggers(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo)
{
    return runScriptStep({zdb::ScriptKind::Triggers, "Check triggers", "ERROR check triggers"}, options, memo,
                         [&](const zdb::ScriptBlock& b) {
                             pLogLine(memo, QStringLiteral("Check trigger-") + b.name);
                             // An existing trigger is never replaced, so a changed body in the
                             // script does not reach a database that already has the trigger.
                             if (exists(tr, kTrigger, b.name))
                                 return true;
                             return tryDdl(tr, b.text, QStringLiteral("Add trigger-") + b.name,
                                           QStringLiteral("ERROR add trigger-") + b.name, memo);
                         });
}

bool fCheckProcedures(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo)
{
    return runScriptStep({zdb::ScriptKind::Procedures, "Check procedures", "ERROR check procedures"}, options, memo,
                         [&](const zdb::ScriptBlock& b) {
                             pLogLine(memo, QStringLiteral("Check procedure-") + b.name);
                             // As with triggers, only missing procedures are created; existing
                             // bodies stay as they are.
                             if (exists(tr, kProcedure, b.name))
                                 return true;
                             return tryDdl(tr, b.text, QStringLiteral("Add procedure-") + b.name,
                                           QStringLiteral("ERROR add procedure-") + b.name, memo);
                         });
}

bool fCheckFields(zfb::Transaction& tr, zentor::Feedback* memo, const QString& settingsFile)
{
    bool ok = true;
    // This query object is shared by every fill statement that fExecSQL runs.
    zfb::Query stmt(tr);
    for (const BuiltInColumn& c : kColumns) {
        bool failed = false;
        // added and failed are separate results: a column that was already there gives added false
        // without a failure, and fill runs only for newly added columns.
        const bool added = fAddField(QLatin1String(c.table), QLatin1String(c.column), QLatin1String(c.type), tr, memo, &failed);
        ok &= !failed;
        if (!added)
            continue;
        if (c.fill)
            ok &= fExecSQL(QString(), QLatin1String(c.fill), stmt, memo);
        // The settings move is tied to the pass that first adds the last TCONFIG_EXPORT column, so
        // it happens only once per database.
        if (qstrcmp(c.table, "TCONFIG_EXPORT") == 0 && qstrcmp(c.column, "FUPDATEMARKUP") == 0)
            ok &= moveSettings(tr, settingsFile, memo);
    }
    // The fixes run after the columns, so a column a fix inspects, such as TSTORE.FPRICE, has
    // already been added.
    for (const Fix& fix : builtInFixes())
        ok &= runFix(fix, tr, memo);
    // Older releases made no generator for the document numbers.
    try {
        // This is the one addGenerator call outside a script step's catch, so its lookup errors
        // are caught and logged here.
        ok &= addGenerator(tr, QStringLiteral("GEN_FNUMBER"), memo);
    } catch (const std::exception& e) {
        pLogLine(memo, QStringLiteral("ERROR add generator-GEN_FNUMBER") + kCrLf + zfb::errorText(e));
        ok = false;
    }
    return ok;
}

bool fCheckStructure(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo)
{
    // Tables come first so the column step finds them, and keys, triggers and procedures follow
    // the columns. Every step runs even when an earlier one failed.
    bool ok = fCheckTables(options, tr, memo);
    ok &= fCheckFields(tr, memo, options.settingsFile);
    ok &= fCheckSecondaryKeys(options, tr, memo);
    ok &= fCheckTriggers(options, tr, memo);
    ok &= fCheckProcedures(options, tr, memo);
    return ok;
}
