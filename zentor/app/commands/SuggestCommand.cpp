// zentor --suggest TEXT [--config INI] [--vendors] [--limit N]
// Prints the standard names of the workspace (manufacturers with --vendors) that look most
// like TEXT, best first, with the same routine as the matching window: one line each,
// "score;key;name", UTF-8 (the name is the last field and may hold ";" itself). The
// workspace is the one of the settings file, read as --load reads it. Several words after
// --suggest are taken as one text, joined by blanks.
//
// Exit status: 0 when at least one name was printed; 1 when none looks like TEXT; 2 for a
// wrong command line or a workspace that cannot be opened or read.

#include "zentor/app/commands/Commands.h"
#include "zentor/app/commands/uCommandSettings.h"
#include "zentor/app/uConfig.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/matching/uSuggest.h"
#include "zentor/matching/uSuggestLoad.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char* kUsage = "Usage: zentor --suggest TEXT [--config INI] [--vendors] [--limit N]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int runSuggest(const QStringList& args)
{
    QStringList words;
    QString config;
    bool vendors = false;
    int limit = 5;
    bool limitGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--config")) {
            if (i + 1 >= args.size() || !config.isEmpty())
                return usage();
            config = args[++i];
        } else if (a == QLatin1String("--vendors")) {
            vendors = true;
        } else if (a == QLatin1String("--limit")) {
            bool ok = false;
            if (i + 1 >= args.size() || limitGiven)
                return usage();
            limit = args[++i].toInt(&ok);
            limitGiven = true;
            if (!ok || limit < 1) {
                std::fprintf(stderr, "--limit: a whole number of 1 or more, not %s\n", args[i].toLocal8Bit().constData());
                return 2;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            words << a;
        }
    }
    const QString text = words.join(QLatin1Char(' ')).trimmed();
    if (text.isEmpty())
        return usage();
    if (!zentor::fResolveCommandConfig(&config))
        return 2;

    // Log lines go to stderr: stdout holds the names only.
    zentor::StreamFeedback err(stderr);
    zentor::fStartCommandLog(QStringLiteral("--suggest"), config, &err);
    const zini::IniFile ini(config);
    TdmPrice dm;
    if (!zentor::fOpenWorkspaceFromIni(ini, config, dm, err))
        return 2;
    QString error;
    zentor::SuggestIndex index;
    if (!zentor::fBuildSuggestIndex(dm, vendors, index, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        dm.disconnectDatabase();
        return 2;
    }
    dm.disconnectDatabase();

    const std::vector<zentor::Suggestion> found = index.suggest(text, limit);
    for (const zentor::Suggestion& s : found)
        std::printf("%d;%lld;%s\n", s.score, static_cast<long long>(s.id), s.name.toUtf8().constData());
    std::fflush(stdout);
    return found.empty() ? 1 : 0;
}
