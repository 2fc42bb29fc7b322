/*
 * Turns a settings file of the zentor.ini form into what a window-less command needs: its path,
 * the log's start line, the loader's options and an open workspace. The commands shown call
 * fResolveCommandConfig first, then fStartCommandLog, then build an IniFile that feeds
 * fLoadOptionsFromIni and fOpenWorkspaceFromIni. The last reads the Database section and opens a
 * protected password with the key file beside the settings file. After a failed connection it asks
 * fFileHeldByAnotherProcess so it can give a plainer message. No state is kept between calls; the
 * TdmPrice and the feedback belong to the caller.
 */
#include "zentor/app/commands/uCommandSettings.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "common/uUtils.h"
#include "platform/fb/Database.h"
#include "platform/fb/FbError.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/app/uConfig.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"

#include <QFileInfo>

#include <cstdio>

namespace zentor {

// The keys and defaults are those pReadConfigFile uses for the same boxes, so one file drives the
// window and the commands alike; chbCheckedDoublePrice has no .Checked suffix there either.
zprice::LoadPriceOptions fLoadOptionsFromIni(const zini::IniFile& ini)
{
    const QString main = QStringLiteral("Main");
    zprice::LoadPriceOptions options;
    options.replacePrice = ini.readBool(main, QStringLiteral("chbReplacePrice.Checked"), true);
    options.addFindBarcode = ini.readBool(main, QStringLiteral("chbAddFindBarcode.Checked"), true);
    options.addFindMorion = ini.readBool(main, QStringLiteral("chbAddFindMorion.Checked"), true);
    options.deleteAfterLoad = ini.readBool(main, QStringLiteral("chbDelAfterLoad.Checked"), false);
    options.commitEachRow = ini.readBool(main, QStringLiteral("chbCommitGV.Checked"), false);
    options.checkDoublePrice = ini.readBool(main, QStringLiteral("chbCheckedDoublePrice"), true);
    options.repairMode = ini.readBool(main, QStringLiteral("chbCheckDobleConsolid.Checked"), false);
    options.reportViewer.clear();  // no display: the reports are written, not opened
    options.exportFolder = ini.readString(main, QStringLiteral("leExportFolder.Text"), QString());
    return options;
}

// Only whole --config VALUE pairs are accepted. A trailing --config, a second one once config is
// set, or any other word gives false. Example: --config a.ini --config b.ini fails at the second
// pair. No arguments give true with config untouched.
bool fConfigOnlyArgs(const QStringList& args, QString* config)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--config") && i + 1 < args.size() && config->isEmpty())
            *config = args[++i];
        else
            return false;
    }
    return true;
}

// An empty path becomes the program folder's zentor.ini with no check that it exists. Only a path
// given on the command line must name an existing file, so a folder fails too.
bool fResolveCommandConfig(QString* config)
{
    if (config->isEmpty()) {
        *config = zos::programFolder() + QStringLiteral("/zentor.ini");
        return true;
    }
    if (!QFileInfo(*config).isFile()) {
        std::fprintf(stderr, "%s: no such settings file\n", config->toLocal8Bit().constData());
        return false;
    }
    return true;
}

void fStartCommandLog(const QString& option, const QString& config, Feedback* out)
{
    pWriteLog(QStringLiteral("Start zentor ") + option + QLatin1Char(' ') + programVersion());
    try {
        fLoadLangValues(config);
    } catch (const std::exception& e) {
        if (out)
            pLogLine(out, QString::fromUtf8(e.what()));
        else
            zlog::trace(QString::fromUtf8(e.what()));
    }
}

bool fOpenWorkspaceFromIni(const zini::IniFile& ini, const QString& config, TdmPrice& dm, Feedback& out,
                           QString* error)
{
    const QString db = QStringLiteral("Database");
    QString path = ini.readString(db, QStringLiteral("lePathDB.Text"), fDefaultDatabaseFile(zos::programFolder())).trimmed();
    // A key that is present but blank falls back to zentor.gdb in the program folder; a missing
    // key takes the file fDefaultDatabaseFile finds.
    if (path.isEmpty())
        path = zos::programFolder() + QStringLiteral("/zentor.gdb");
    const QString user = ini.readString(db, QStringLiteral("leLogin.Text"), QStringLiteral("SYSDBA"));
    // Settings without a password take the installation's default, as the window does.
    QString password = InstallSettings::fromEnvironment().defaultDbPassword;
    QString why;
    const QString passwordKey = QStringLiteral("lePassword.Text");
    // A password that cannot be opened stops here, before any connection is tried, with the reason
    // on stderr and in error.
    if (ini.valueExists(db, passwordKey) &&
        !zsecret::reveal(ini.readString(db, passwordKey), zsecret::keyFileFor(config), &password, &why)) {
        std::fprintf(stderr, "%s: %s\n", config.toLocal8Bit().constData(), why.toUtf8().constData());
        return setError(error, config + QStringLiteral(": ") + why);
    }
    dm.setFeedback(&out);
    QString why2;
    if (!dm.connectDatabase(path, user, password, &why2)) {
        QString text = fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")) + QStringLiteral("\r\n") + why2;
        if (fFileHeldByAnotherProcess(path, user, password))
            text = fTrs(QStringLiteral("Файл базы данных открыт другой программой: закройте её окно или укажите путь к базе на сервере (сервер:путь)-")) +
                   path + QStringLiteral("\r\n") + text;
        pLogLine(&out, text);
        return setError(error, text);
    }
    return true;
}

bool fFileHeldByAnotherProcess(const QString& path, const QString& user, const QString& password)
{
    // Only a local file is probed. A probe that opens is closed at once and gives false; only an
    // engine error carrying the already-opened code counts as held.
    if (zfb::isRemoteDatabase(path) || !QFileInfo(path).isFile())
        return false;
    // The data module keeps only the engine's text; a second attempt gives its codes.
    zfb::ConnectParams p;
    p.database = path;
    p.user = user;
    p.password = password;
    zfb::Database probe;
    try {
        probe.open(p);
    } catch (const zfb::Error& e) {
        return e.hasCode(zfb::Error::kAlreadyOpened);
    } catch (const std::exception&) {
        return false;
    }
    probe.close();
    return false;
}

}  // namespace zentor
