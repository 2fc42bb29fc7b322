/*
 * Creates a new workspace database and fills it with its structure and starting rows.
 * createWorkspace checks the target path and the four script files, creates the database, then
 * runs applyStructureScripts and addStartingRows, and closes the connection. Each step reports
 * through the LogSink via say, and their bool results are combined so that every step runs even
 * after another one fails. If any step fails, a local file is deleted, and for a remote database
 * the error text says it was left on the server.
 */
#include "zentor/db/WorkspaceCreate.h"

#include "common/uLogFile.h"
#include "platform/fb/Query.h"
#include "zentor/db/ScriptBlocks.h"
#include "zentor/db/uCheckStructure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zdb {

namespace {

// Binds the upper-cased name as the only parameter, so a lower-case name still matches a name
// stored in upper case. The query is closed before returning, so the caller can prepare q again.
bool exists(zfb::Query& q, const QString& sql, const QString& name)
{
    q.prepare(sql);
    q.setText(0, name.toUpper());
    q.open();
    const bool found = q.next();
    q.close();
    return found;
}

// Used with exists() to make sure a generator is there before it is read or set.
const QString kGenerator = QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME=:name");

// An empty LogSink drops the line, so every caller may be given no sink.
void say(const LogSink& log, const QString& line)
{
    if (log)
        log(line);
}

// The structure check's log lines go to the creation's log.
class SinkFeedback : public zentor::NullFeedback {
public:
    explicit SinkFeedback(const LogSink& log) : m_log(log) {}
    void logLine(const QString& line) override { say(m_log, line); }

private:
    // Held by reference: the feedback must not outlive the sink it was built from. Both users keep
    // it on the stack inside the same call.
    const LogSink& m_log;
};

}  // namespace

// Runs the four checks in order (tables, secondary keys, triggers, procedures) in one transaction.
// Because of &=, a failed check does not stop the later ones, and the transaction is committed
// whatever ok is. Only a thrown zfb::Error skips the commit and returns false.
bool applyStructureScripts(zfb::Database& db, const QString& sqlFolder, const LogSink& log)
{
    SinkFeedback feedback(log);
    CheckStructureOptions options;  // no update server: the scripts are taken as they are
    options.sqlFolder = sqlFolder;
    try {
        zfb::Transaction tr(db);
        bool ok = fCheckTables(options, tr, &feedback);
        ok &= fCheckSecondaryKeys(options, tr, &feedback);
        ok &= fCheckTriggers(options, tr, &feedback);
        ok &= fCheckProcedures(options, tr, &feedback);
        tr.commit();
        return ok;
    } catch (const zfb::Error& e) {
        say(log, QStringLiteral("ERROR check structure\r\n") + e.message());
        return false;
    }
}

bool addStartingRows(zfb::Database& db, const LogSink& log)
{
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    zfb::Query stmt(tr);
    bool ok = true;
    try {
        // The columns, view and generators of the structure check (on a new workspace only
        // the view and generators are missing).
        SinkFeedback feedback(log);
        ok &= fCheckFields(tr, &feedback);
        stmt.setParamCheck(true);

        // Placeholder rows with id 1: goods cards point at them until a group, subgroup or
        // substance is chosen; the generators start after them.
        struct Seed { const char* table; QString insert; QVariantList values; };
        const QString none = fTrs(QStringLiteral("Не указано"));
        const std::vector<Seed> seeds = {
            {"TGOODS", QStringLiteral("INSERT INTO TGOODS (ID, FNAME, FNAME_RUS, FTYPE) VALUES (1, :n, :n, 0)"), {none}},
            {"TVENDORS", QStringLiteral("INSERT INTO TVENDORS (ID, FNAME, FNAME_RUS, FTYPE) VALUES (1, :n, :n, 0)"), {none}},
            {"TTYPE", QStringLiteral("INSERT INTO TTYPE (ID, FNAME) VALUES (1, :n)"), {fTrs(QStringLiteral("Без группы"))}},
            {"TSUBTYPE", QStringLiteral("INSERT INTO TSUBTYPE (ID, FNAME) VALUES (1, :n)"), {fTrs(QStringLiteral("Без подгруппы"))}},
            {"TSUBSTANCE", QStringLiteral("INSERT INTO TSUBSTANCE (ID, FNAME) VALUES (1, :n)"), {none}},
            {"TATTRIBUTES", QStringLiteral("INSERT INTO TATTRIBUTES (ID) VALUES (1)"), {}},
            {"TCONFIG_EMAIL", QStringLiteral("INSERT INTO TCONFIG_EMAIL (ID, FTIMEOUT, FPOP_PORT, FSMTP_PORT) VALUES (1, 30, 110, 25)"), {}},
            {"TCONFIG_EXPORTPRICE",
             QStringLiteral("INSERT INTO TCONFIG_EXPORTPRICE (ID, FEMAILTHEME, FTYPE, FENABLED, FARCH) VALUES (0, \"ZENTOR\", \"xls\", 0, 0)"), {}},
            {"TCONFIG_EXPORT", QStringLiteral("INSERT INTO TCONFIG_EXPORT (ID) VALUES (1)"), {}},
        };
        // The five directory tables are seeded when they have no row with ID 1, even if they hold
        // other rows. The other tables are seeded only when empty. Example: TTYPE with rows 5 and
        // 7 gets its row 1, while TCONFIG_EMAIL with any row is skipped.
        for (const Seed& s : seeds) {
            const QString table = QLatin1String(s.table);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
            q.open();
            const qint64 rows = q.next() ? q.asInt(0) : 0;
            q.close();
            if (table == QLatin1String("TGOODS") || table == QLatin1String("TVENDORS") || table == QLatin1String("TTYPE")
                || table == QLatin1String("TSUBTYPE") || table == QLatin1String("TSUBSTANCE")) {
                q.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ID=1"));
                q.open();
                const bool has1 = q.next() && q.asInt(0) > 0;
                q.close();
                if (has1)
                    continue;
            } else if (rows > 0) {
                continue;
            }
            try {
                stmt.prepare(s.insert);
                // Only the directory inserts carry the :n parameter; their single value is bound
                // to it.
                if (!s.values.isEmpty())
                    stmt.setValue(QStringLiteral("n"), s.values.first());
                stmt.execute();
                const QString gen = QStringLiteral("GEN_") + table + QStringLiteral("_ID");
                // For example GEN_TTYPE_ID: step 0 reads the current value without advancing it. A
                // value below 1 is raised to 1, so the next key made by the generator comes after
                // the placeholder row.
                if (exists(q, kGenerator, gen) && db.genId(tr, gen, 0) < 1) {
                    zfb::Query set(tr);
                    set.setParamCheck(false);
                    set.prepare(QStringLiteral("SET GENERATOR ") + gen + QStringLiteral(" TO 1"));
                    set.execute();
                }
                // Each seed is committed on its own, so a later failing insert does not undo
                // earlier ones. The inner catch marks ok false and moves on to the next table.
                tr.commitRetaining();
                say(log, QStringLiteral("Add row-") + table);
            } catch (const zfb::Error& e) {
                say(log, QStringLiteral("ERROR add row-") + table + QStringLiteral("\r\n") + e.message());
                ok = false;
            }
        }
        tr.commit();
    } catch (const zfb::Error& e) {
        say(log, QStringLiteral("ERROR add starting rows\r\n") + e.message());
        return false;
    }
    return ok;
}

// Returns true only when creation, both filling steps and the close all succeed; otherwise *error
// (if given) gets the reason.
bool createWorkspace(const zfb::ConnectParams& params, const QString& sqlFolder, const LogSink& log, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Only a local path can be checked on disk; a remote database goes straight to the script
    // check and creation.
    const bool local = !zfb::isRemoteDatabase(params.database);
    if (local) {
        // A symbolic link counts as existing even when it points nowhere: the engine would
        // follow it and create the file wherever it points.
        const QFileInfo info(params.database);
        if (info.exists() || info.isSymLink())
            return fail(fTrs(QStringLiteral("Файл базы данных уже существует-")) + params.database);
        if (!info.absoluteDir().exists())
            return fail(fTrs(QStringLiteral("Не найдена папка-")) + info.absolutePath());
    }
    // Every script must be there before anything is created.
    const QString folder = sqlFolder.endsWith(QLatin1Char('/')) ? sqlFolder : sqlFolder + QLatin1Char('/');
    for (ScriptKind kind : {ScriptKind::Tables, ScriptKind::Secondary, ScriptKind::Triggers, ScriptKind::Procedures}) {
        const QString path = folder + scriptFileName(kind);
        if (!QFileInfo(path).isFile()) {
            say(log, QStringLiteral("Не найден файл-") + path);
            return fail(fTrs(QStringLiteral("Не найден файл-")) + path);
        }
    }

    zfb::Database db;
    try {
        // A creation error returns at once: no file was made, so there is nothing to remove.
        db.create(params);
    } catch (const zfb::Error& e) {
        return fail(e.message());
    }
    say(log, QStringLiteral("Database created-") + params.database);
    QString failure;
    // From here on failures do not return early, because the database must be closed and possibly
    // removed first.
    try {
        bool ok = applyStructureScripts(db, folder, log);
        ok &= addStartingRows(db, log);
        if (!ok)
            failure = fTrs(QStringLiteral("Структура базы данных создана с ошибками"));
    } catch (const zfb::Error& e) {
        failure = e.message();
    }
    try {
        db.close();
    } catch (const zfb::Error& e) {
        // A close error is reported only when nothing failed before it, so the first cause is
        // kept.
        if (failure.isEmpty())
            failure = e.message();
    }
    if (failure.isEmpty())
        return true;
    // A half-made workspace is not left behind: a retry would be refused as existing.
    if (local) {
        // If the removal fails, the message grows by a line naming the file that is left behind.
        if (QFile::remove(params.database))
            say(log, QStringLiteral("Database removed-") + params.database);
        else
            failure += QStringLiteral("\n") + fTrs(QStringLiteral("Не удалось удалить файл-")) + params.database;
    } else {
        failure += QStringLiteral("\n") + fTrs(QStringLiteral("Недостроенная база данных осталась на сервере-")) + params.database;
    }
    return fail(failure);
}

}  // namespace zdb
