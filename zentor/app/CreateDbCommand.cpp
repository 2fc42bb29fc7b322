// zentor --create-db PATH [--sql FOLDER]
// Creates a new workspace database: PATH is a file (opened in-process) or "host:path" /
// "host/port:path" on a server. The user and password come from the environment
// (ISC_USER, default SYSDBA; ISC_PASSWORD), never from the command line. The structure
// scripts are those of the program's "sql" folder unless --sql names another.

#include "zentor/app/Commands.h"

#include "platform/os/Os.h"
#include "zentor/db/WorkspaceCreate.h"

#include <cstdio>

int runCreateDb(const QStringList& args)
{
    QString path;
    QString sqlFolder = zos::programFolder() + QStringLiteral("/sql/");
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sql") && i + 1 < args.size())
            sqlFolder = args[++i];
        else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            path = args[i];
        else {
            std::fprintf(stderr, "Usage: zentor --create-db PATH [--sql FOLDER]\n");
            return 2;
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "Usage: zentor --create-db PATH [--sql FOLDER]\n");
        return 2;
    }
    zfb::ConnectParams params;
    params.database = path;
    const QByteArray user = qgetenv("ISC_USER");
    if (!user.isEmpty())
        params.user = QString::fromLocal8Bit(user);
    params.password = QString::fromLocal8Bit(qgetenv("ISC_PASSWORD"));

    QString error;
    const bool ok = zdb::createWorkspace(params, sqlFolder, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }, &error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("Workspace created: %s\n", path.toUtf8().constData());
    return 0;
}
