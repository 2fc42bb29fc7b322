// zentor --check-structure [--config INI]
// Runs the full structure check on the workspace of the settings file, as the main window's
// "Проверка структуры БД" does, for an administrator who updates several pharmacies from a
// script. The settings file has the form of zentor.ini ([Database] as for --load; [Main]
// leSQLFolder.Text, the folder of the structure scripts, default the program folder's
// "sql/"); without --config the program's own zentor.ini is read. A script missing from the
// folder is downloaded from the installation's update server (ZENTOR_UPDATE_SERVER) and used
// only with the maker's signature (ZENTOR_UPDATE_KEY). Log lines go to standard output and
// the log file.
//
// The last line is the verdict: "Структура в порядке" (nothing to change), "Структура
// обновлена, изменений-N", or, when a step failed, "Структура проверена с ошибками...".
// Exit status: 0 when every step succeeded; 1 when any step failed (its lines say which);
// 2 for a wrong command line or a workspace that cannot be opened.

#include "zentor/app/commands/uCommandSettings.h"
#include "zentor/app/commands/Commands.h"
#include "zentor/app/StructureCheck.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char* kUsage = "Usage: zentor --check-structure [--config INI]\n";

// Standard output takes each line once: a failure that the window shows in a box as well is
// not printed twice.
class LinesFeedback : public zentor::StreamFeedback {
public:
    LinesFeedback() : zentor::StreamFeedback(stdout) {}
    void tell(const QString&) override {}
    // Counts the lines of a change the check made: an object added or deleted ("Add ...",
    // "Delete ...") or an upgrade step done ("... - УСПЕШНО").
    void logLine(const QString& line) override
    {
        zentor::StreamFeedback::logLine(line);
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("Add ")) || text.startsWith(QLatin1String("Delete ")) ||
            text.endsWith(QStringLiteral(" - ") + fTrs(QStringLiteral("УСПЕШНО"))))
            ++changes;
    }
    int changes = 0;
};

}  // namespace

int runCheckStructure(const QStringList& args)
{
    QString config;
    if (!zentor::fConfigOnlyArgs(args, &config)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!zentor::fResolveCommandConfig(&config))
        return 2;

    LinesFeedback out;
    zentor::fStartCommandLog(QStringLiteral("--check-structure"), config, &out);
    const zini::IniFile ini(config);
    const QString sqlFolder = ini.readString(QStringLiteral("Main"), QStringLiteral("leSQLFolder.Text"),
                                             zos::programFolder() + QStringLiteral("/sql/"));

    TdmPrice dm;
    if (!zentor::fOpenWorkspaceFromIni(ini, config, dm, out))
        return 2;
    const bool ok = pCheckStructureDB(dm, fStructureCheckOptions(sqlFolder, config), out);
    dm.disconnectDatabase();
    // The verdict, the last line.
    if (!ok)
        pLogLine(&out, fTrs(QStringLiteral("Структура проверена с ошибками, см. строки выше; изменений-")) + QString::number(out.changes));
    else if (out.changes > 0)
        pLogLine(&out, fTrs(QStringLiteral("Структура обновлена, изменений-")) + QString::number(out.changes));
    else
        pLogLine(&out, fTrs(QStringLiteral("Структура в порядке")));
    return ok ? 0 : 1;
}
