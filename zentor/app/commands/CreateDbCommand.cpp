// zentor --create-db PATH [--sql FOLDER] [--seed FILE]
// Creates a new workspace database: PATH is a file (opened in-process) or "host:path" /
// "host/port:path" on a server. The user and password come from the environment
// (ISC_USER, default SYSDBA; ISC_PASSWORD), never from the command line. The structure
// scripts are those of the program's "sql" folder unless --sql names another. --seed runs
// the statements of FILE (each ending with ";" at the end of a line, "--" comment lines
// skipped) in one transaction; when one fails the new file is removed again.

#include "zentor/app/commands/Commands.h"

#include "platform/fb/Database.h"
#include "platform/os/Os.h"
#include "zentor/db/uSqlScript.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QFile>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "Usage: zentor --create-db PATH [--sql FOLDER] [--seed FILE]\n");
    return 2;
}

}  // namespace

int runCreateDb(const QStringList& args)
{
    QString path;
    QString seedFile;
    QString sqlFolder = zos::programFolder() + QStringLiteral("/sql/");
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sql") && i + 1 < args.size())
            sqlFolder = args[++i];
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seedFile = args[++i];
        else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            path = args[i];
        else
            return usage();
    }
    if (path.isEmpty())
        return usage();
    zfb::ConnectParams params;
    params.database = path;
    const QByteArray user = qgetenv("ISC_USER");
    if (!user.isEmpty())
        params.user = QString::fromLocal8Bit(user);
    params.password = QString::fromLocal8Bit(qgetenv("ISC_PASSWORD"));

    QStringList statements;
    QString error;
    if (!seedFile.isEmpty() && !zentor::fReadSqlStatements(seedFile, &statements, &error)) {
        std::fprintf(stderr, "%s: %s\n", seedFile.toUtf8().constData(), error.toUtf8().constData());
        return 1;
    }
    const bool ok = zdb::createWorkspace(params, sqlFolder, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }, &error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    if (!seedFile.isEmpty()) {
        if (!zentor::fRunSqlStatements(params, statements, &error)) {
            std::fprintf(stderr, "%s: %s\n", seedFile.toUtf8().constData(), error.toUtf8().constData());
            if (!zfb::isRemoteDatabase(path))
                QFile::remove(path);  // made just now: a half-filled workspace would not be tried again
            return 1;
        }
        std::printf("Seeded from %s: %lld statements\n", seedFile.toUtf8().constData(), static_cast<long long>(statements.size()));
    }
    std::printf("Workspace created: %s\n", path.toUtf8().constData());
    return 0;
}
