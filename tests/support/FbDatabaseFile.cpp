/*
 * Places each fixture's database as test.fdb in its own temporary folder; the empty variant
 * creates it and closes the connection.
 */
#include "tests/support/FbDatabaseFile.h"

namespace ztest {

FbDatabaseFile::FbDatabaseFile() { m_path = m_dir.path() + QStringLiteral("/test.fdb"); }

zfb::ConnectParams FbDatabaseFile::params() const
{
    zfb::ConnectParams p;
    p.database = m_path;
    return p;
}

FbEmptyDatabase::FbEmptyDatabase()
{
    zfb::Database db;
    db.create(params());
    db.close();
}

}  // namespace ztest
