// zentor --load FILE... [--config INI]
// Loads each price list, in order, into the workspace of the settings file with the same
// routine and the same options as the window's "Загрузить". The settings file has the form
// of zentor.ini ([Database] lePathDB.Text, leLogin.Text, lePassword.Text; [Main] the loader's
// check boxes as 1/0); without --config the program's own zentor.ini is read, and a key
// missing from the file takes its default (the password: the installation's default
// database password, ZENTOR_DB_PASSWORD). Log lines go to standard output and the log
// file; the reports and the change list are written to the current folder.
//
// Exit status: 0 when every file was loaded; 1 when any file could not be (missing,
// unreadable, no supplier recognised, stopped by an error), the other files still loaded;
// 2 for a wrong command line or a workspace that cannot be opened.

#include "zentor/app/commands/Commands.h"
#include "zentor/app/commands/uCommandSettings.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/pricelist/uLoadPrice.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char* kUsage = "Usage: zentor --load FILE... [--config INI]\n";

}  // namespace

int runLoad(const QStringList& args)
{
    QStringList files;
    QString config;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--config")) {
            if (i + 1 >= args.size() || !config.isEmpty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            config = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            files << args[i];
        }
    }
    if (files.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!zentor::fResolveCommandConfig(&config))
        return 2;

    zentor::StreamFeedback out(stdout);
    zentor::fStartCommandLog(QStringLiteral("--load"), config, &out);
    const zini::IniFile ini(config);
    const zprice::LoadPriceOptions options = zentor::fLoadOptionsFromIni(ini);
    TdmPrice dm;
    if (!zentor::fOpenWorkspaceFromIni(ini, config, dm, out))
        return 2;
    QString error;

    int failed = 0;
    for (const QString& file : files) {
        zprice::LoadPriceResult result;
        error.clear();
        if (zprice::pLoadPrice(dm, file, options, out, &result, nullptr, &error)) {
            if (result.newLines > 0)
                pLogLine(&out, fTrs(QStringLiteral("Добавлено ")) + QString::number(result.newLines) + fTrs(QStringLiteral(" товаров")));
        } else {
            ++failed;
            std::fprintf(stderr, "%s: %s\n", file.toLocal8Bit().constData(), error.toUtf8().constData());
        }
    }
    dm.disconnectDatabase();
    return failed == 0 ? 0 : 1;
}
