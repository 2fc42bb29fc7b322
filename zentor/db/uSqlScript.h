#pragma once
// Plain SQL scripts run against a workspace (the demo catalog of samples/): statements end
// with ";" at the end of a line, lines beginning with "--" between statements are comments.

#include "platform/fb/Database.h"

#include <QString>
#include <QStringList>

namespace zentor {

// The statements of a script file; false with the reason when it cannot be read.
bool fReadSqlStatements(const QString& path, QStringList* statements, QString* error);
// Runs them in one transaction, committed at the end; on the first failure nothing is
// committed and *error names the statement.
bool fRunSqlStatements(const zfb::ConnectParams& params, const QStringList& statements, QString* error);

}  // namespace zentor
