// zentor --autoload [--config INI]
// The window's "Автозагрузка" without a window, for cron or a systemd timer: the supplier
// mailbox into the auto-load folder, its archives unpacked, every workbook of the folder
// loaded. The folder is leAutoLoad.Text of section Main (default: the program folder's
// "auto/"), the mailbox the first row of the workspace's mail settings, the workspace and
// the loader's options as for --load. Log lines go to standard output and the log file.
//
// Exit status: 0 when everything found was taken in (the mailbox read, every archive
// unpacked, every workbook loaded and moved into the subfolder "loaded"); 1 when anything
// was not (it stays in the folder, or in its subfolder "refused", or on the server, and the
// log says why); 2 for a wrong command line, a workspace that cannot be opened, a missing
// folder or one that cannot be written (a full disk); 3 when another run works on the same
// folder (nothing is done).

#include "zentor/app/commands/Commands.h"
#include "zentor/app/commands/uCommandSettings.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "common/uUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/pricelist/uAutoLoad.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char* kUsage = "Usage: zentor --autoload [--config INI]\n";

}  // namespace

int runAutoLoad(const QStringList& args)
{
    QString config;
    if (!zentor::fConfigOnlyArgs(args, &config)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString ownConfig = zos::programFolder() + QStringLiteral("/zentor.ini");
    if (!zentor::fResolveCommandConfig(&config))
        return 2;

    zentor::StreamFeedback out(stdout);
    zentor::fStartCommandLog(QStringLiteral("--autoload"), config, &out);
    const zini::IniFile ini(config);
    zprice::AutoLoadSettings settings;
    settings.folder = ini.readString(QStringLiteral("Main"), QStringLiteral("leAutoLoad.Text"),
                                     zos::programFolder() + QStringLiteral("/auto/"));
    settings.load = zentor::fLoadOptionsFromIni(ini);
    settings.statusText = [](const QString& path) { zlog::trace(QStringLiteral("autoload ") + path); };

    TdmPrice dm;
    if (!zentor::fOpenWorkspaceFromIni(ini, config, dm, out))
        return 2;
    // The mail password is kept under the key of the settings file it was typed with: the
    // one named here, else the program's own.
    QString error;
    bool mailboxOk = zprice::fReadMailbox(dm, zsecret::keyFileFor(config), &settings.mailbox, &error);
    if (!mailboxOk && config != ownConfig)
        mailboxOk = zprice::fReadMailbox(dm, zsecret::keyFileFor(ownConfig), &settings.mailbox, &error);
    if (!mailboxOk)
        pWriteLog(fTrs(QStringLiteral("Ошибка загрузки файла-")) + settings.folder + QLatin1Char(' ') + error, out);

    zprice::AutoLoadResult result;
    zprice::fAutoLoad(dm, settings, out, &result);
    dm.disconnectDatabase();
    switch (result.outcome) {
    case zprice::AutoLoadResult::Outcome::FolderMissing:
    case zprice::AutoLoadResult::Outcome::FolderUnwritable: return 2;
    case zprice::AutoLoadResult::Outcome::Busy: return 3;
    case zprice::AutoLoadResult::Outcome::Done: break;
    }
    return mailboxOk && result.complete() ? 0 : 1;
}
