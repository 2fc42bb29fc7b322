#pragma once
// Temporary embedded Firebird databases for the tests.
//
//   ztest::FbWorkspace ws;                 // a fresh workspace built from sql/*.sql
//   zfb::Database db; db.open(ws.params());
//
// Building a workspace runs the structure scripts (a few seconds), so the first build for a
// given version of the scripts is kept as a template in the temporary folder and later
// fixtures copy it. The file is deleted with the fixture.

#include "platform/fb/Database.h"

#include <QString>
#include <QTemporaryDir>

namespace ztest {

class FbDatabaseFile {
public:
    virtual ~FbDatabaseFile() = default;
    const QString& path() const { return m_path; }
    zfb::ConnectParams params() const;

protected:
    FbDatabaseFile();
    QTemporaryDir m_dir;
    QString m_path;
};

// An empty database: dialect 1, default character set WIN1251, no tables.
class FbEmptyDatabase : public FbDatabaseFile {
public:
    FbEmptyDatabase();
};

// A workspace with every table, key, trigger, procedure and starting row.
class FbWorkspace : public FbDatabaseFile {
public:
    FbWorkspace();
};

}  // namespace ztest
