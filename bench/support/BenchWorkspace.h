#pragma once
// What the database benchmarks share: a new workspace from the structure scripts and a
// count of rows.

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <vector>

namespace zbench {

// Creates the workspace file `path` from the scripts of the folder given as the first
// argument (default: sql/ beside the program). False, with the reason on stderr, when it
// cannot be made.
inline bool createBenchWorkspace(int argc, char** argv, const QString& path, zfb::ConnectParams* params)
{
    const QString sql = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath() + QStringLiteral("/sql/");
    params->database = path;
    QString error;
    if (!zdb::createWorkspace(*params, sql, [](const QString&) {}, &error)) {
        std::fprintf(stderr, "cannot create the workspace: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The first column of the first row of a counting statement (-1 without a row).
inline qint64 benchCount(zfb::Transaction& tr, const char* sql)
{
    zfb::Query q(tr);
    q.prepare(QString::fromUtf8(sql));
    q.open();
    return q.next() ? q.asInt(0) : -1;
}

// Adds `count` manufacturers "Изготовитель 0", "Изготовитель 1", ...; their keys in order.
inline std::vector<qint64> addBenchVendors(zfb::Transaction& tr, int count)
{
    zfb::Query v(tr);
    v.prepare(QStringLiteral("INSERT INTO tvendors (fname, ftype) VALUES (:n, 0) RETURNING id"));
    std::vector<qint64> vendors;
    for (int i = 0; i < count; ++i) {
        v.setText("n", QStringLiteral("Изготовитель %1").arg(i));
        v.execute();
        vendors.push_back(v.asInt(0));
    }
    return vendors;
}

}  // namespace zbench
