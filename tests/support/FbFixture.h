#pragma once
// Temporary price desk workspaces for the tests (test_support_zentor: they need the
// workspace's structure scripts and the data module).
//
//   ztest::FbWorkspace ws;                 // a fresh workspace built from sql/*.sql
//   zfb::Database db; db.open(ws.params());
//
// Building a workspace runs the structure scripts (a few seconds), so the first build for a
// given version of the scripts is kept as a template in the temporary folder and later
// fixtures copy it. The file is deleted with the fixture. FbDatabaseFile and
// FbEmptyDatabase are in tests/support/FbDatabaseFile.h (test_support).

#include "tests/support/FbDatabaseFile.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class TdmPrice;

namespace ztest {

// A workspace with every table, key, trigger, procedure and starting row.
class FbWorkspace : public FbDatabaseFile {
public:
    FbWorkspace();
};

// One statement on the data module's transaction, values bound by position, committed
// (retaining): the first column of a returned row, else 0.
qint64 execCommitted(TdmPrice& dm, const QString& text, const QVariantList& values = {});

// The rows of a select as "a|b|c", read in a transaction of its own, so that only committed
// work counts.
QStringList committedRows(TdmPrice& dm, const QString& select, const QVariantList& values = {});

// Runs the statements of an SQL file written one to a line (";" at the end; blank lines,
// "--" comments and COMMIT; skipped) on the database and commits. False when the file
// cannot be read.
bool applySqlLines(const zfb::ConnectParams& params, const QString& sqlFile);

// The demo catalog of the sample price lists (samples/pricelists/demo_catalog.sql).
QString demoCatalogSql();

}  // namespace ztest
