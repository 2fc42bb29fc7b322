#include "zentor/db/WorkspaceCreate.h"

#include "common/uLogFile.h"
#include "platform/fb/Query.h"
#include "zentor/db/ScriptBlocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zdb {

namespace {

bool exists(zfb::Query& q, const QString& sql, const QString& name)
{
    q.prepare(sql);
    q.setText(0, name.toUpper());
    q.open();
    const bool found = q.next();
    q.close();
    return found;
}

const QString kRelation = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=:name");
const QString kGenerator = QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME=:name");
const QString kForeignKey = QStringLiteral(
    "SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE rdb$constraint_type=\"FOREIGN KEY\" AND rdb$constraint_name=:name");
const QString kTrigger = QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=:name");
const QString kProcedure = QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME=:name");

void say(const LogSink& log, const QString& line)
{
    if (log)
        log(line);
}

// Runs one script statement (colons passed through) and commits retaining.
bool run(zfb::Query& stmt, zfb::Transaction& tr, const QString& sql, const QString& done, const QString& failed,
         const LogSink& log)
{
    try {
        stmt.prepare(sql);
        stmt.execute();
        tr.commitRetaining();
        say(log, done);
        return true;
    } catch (const zfb::Error& e) {
        say(log, failed + QStringLiteral("\r\n") + e.message());
        return false;
    }
}

}  // namespace

bool applyStructureScripts(zfb::Database& db, const QString& sqlFolder, const LogSink& log)
{
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    zfb::Query stmt(tr);
    stmt.setParamCheck(false);
    bool ok = true;
    const QString folder = sqlFolder.endsWith(QLatin1Char('/')) ? sqlFolder : sqlFolder + QLatin1Char('/');
    auto load = [&](ScriptKind kind, QList<ScriptBlock>* blocks) {
        const QString path = folder + scriptFileName(kind);
        if (!QFileInfo(path).isFile()) {
            say(log, QStringLiteral("Не найден файл-") + path);
            ok = false;
            return false;
        }
        QString error;
        if (!readScript(path, kind, blocks, &error)) {
            say(log, QStringLiteral("ERROR read ") + path + QStringLiteral("\r\n") + error);
            ok = false;
            return false;
        }
        return true;
    };

    try {
        QList<ScriptBlock> blocks;
        say(log, QStringLiteral("Check table"));
        if (load(ScriptKind::Tables, &blocks)) {
            for (const ScriptBlock& b : blocks) {
                say(log, QStringLiteral("Check table-") + b.name);
                const QString gen = QStringLiteral("GEN_") + b.name + QStringLiteral("_ID");
                if (!exists(q, kGenerator, gen))
                    ok &= run(stmt, tr, QStringLiteral("CREATE GENERATOR ") + gen, QStringLiteral("Add generator-") + gen,
                              QStringLiteral("ERROR add generator-") + gen, log);
                if (!exists(q, kRelation, b.name))
                    ok &= run(stmt, tr, b.text, QStringLiteral("Add table-") + b.name, QStringLiteral("ERROR add table-") + b.name, log);
            }
        }
        say(log, QStringLiteral("Check secondary keys"));
        if (load(ScriptKind::Secondary, &blocks)) {
            for (const ScriptBlock& b : blocks) {
                say(log, QStringLiteral("Check secondary key-") + b.name);
                const bool found = exists(q, kForeignKey, b.name);
                if (!found && b.text.contains(QLatin1String(" ADD ")))
                    ok &= run(stmt, tr, b.text, QStringLiteral("Add secondary key-") + b.name,
                              QStringLiteral("ERROR add secondary key-") + b.name, log);
                else if (found && b.text.contains(QLatin1String(" DROP ")))
                    ok &= run(stmt, tr, b.text, QStringLiteral("Delete secondary key-") + b.name,
                              QStringLiteral("ERROR delete secondary key-") + b.name, log);
            }
        }
        say(log, QStringLiteral("Check triggers"));
        if (load(ScriptKind::Triggers, &blocks)) {
            for (const ScriptBlock& b : blocks) {
                say(log, QStringLiteral("Check trigger-") + b.name);
                if (!exists(q, kTrigger, b.name))
                    ok &= run(stmt, tr, b.text, QStringLiteral("Add trigger-") + b.name, QStringLiteral("ERROR add trigger-") + b.name, log);
            }
        }
        say(log, QStringLiteral("Check procedures"));
        if (load(ScriptKind::Procedures, &blocks)) {
            for (const ScriptBlock& b : blocks) {
                say(log, QStringLiteral("Check procedure-") + b.name);
                if (!exists(q, kProcedure, b.name))
                    ok &= run(stmt, tr, b.text, QStringLiteral("Add procedure-") + b.name,
                              QStringLiteral("ERROR add procedure-") + b.name, log);
            }
        }
        tr.commit();
    } catch (const zfb::Error& e) {
        say(log, QStringLiteral("ERROR check structure\r\n") + e.message());
        return false;
    }
    return ok;
}

bool addStartingRows(zfb::Database& db, const LogSink& log)
{
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    zfb::Query stmt(tr);
    bool ok = true;
    try {
        for (const char* gen : {"GEN_FNUMBER", "GEN_TFISCAL_ID"}) {
            const QString name = QLatin1String(gen);
            if (!exists(q, kGenerator, name)) {
                stmt.setParamCheck(false);
                ok &= run(stmt, tr, QStringLiteral("CREATE GENERATOR ") + name, QStringLiteral("Add generator-") + name,
                          QStringLiteral("ERROR add generator-") + name, log);
            }
        }
        if (!exists(q, kRelation, QStringLiteral("VLISTGV"))) {
            stmt.setParamCheck(false);
            ok &= run(stmt, tr,
                      QStringLiteral("CREATE VIEW VLISTGV(ID,FGOOD,FVENDOR,FGOODSVENDORS_ID) AS select lgv.id,g.fname as fgood,"
                                     "v.fname as fvendor,lgv.fgoodsvendors_id from tlistgv lgv,tgoods g,tvendors v "
                                     "where lgv.fgoods_id=g.id and lgv.fvendors_id=v.id"),
                      QStringLiteral("Add view-VLISTGV"), QStringLiteral("ERROR add view-VLISTGV"), log);
        }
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
                if (!s.values.isEmpty())
                    stmt.setValue(QStringLiteral("n"), s.values.first());
                stmt.execute();
                const QString gen = QStringLiteral("GEN_") + table + QStringLiteral("_ID");
                if (exists(q, kGenerator, gen) && db.genId(tr, gen, 0) < 1) {
                    zfb::Query set(tr);
                    set.setParamCheck(false);
                    set.prepare(QStringLiteral("SET GENERATOR ") + gen + QStringLiteral(" TO 1"));
                    set.execute();
                }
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

bool createWorkspace(const zfb::ConnectParams& params, const QString& sqlFolder, const LogSink& log, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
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
        db.create(params);
    } catch (const zfb::Error& e) {
        return fail(e.message());
    }
    say(log, QStringLiteral("Database created-") + params.database);
    QString failure;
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
        if (failure.isEmpty())
            failure = e.message();
    }
    if (failure.isEmpty())
        return true;
    // A half-made workspace is not left behind: a retry would be refused as existing.
    if (local) {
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
