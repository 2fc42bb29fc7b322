#pragma once
// Temporary embedded Firebird database files for the tests, with no price desk code:
//
//   ztest::FbEmptyDatabase file;           // an empty database, no tables
//   zfb::Database db; db.open(file.params());
//
// The file is deleted with the fixture. A whole workspace is ztest::FbWorkspace
// (tests/support/FbFixture.h, in test_support_zentor).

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

}  // namespace ztest
