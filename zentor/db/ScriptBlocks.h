#pragma once
// The structure scripts of the workspace ("tables.sql", "secondary.sql", "triggers.sql",
// "procedures.sql") read into the statements they hold. The three block files hold blocks
// that begin at a line containing "CREATE TABLE" / "CREATE TRIGGER" / "CREATE PROCEDURE" and
// run to the next such line; "secondary.sql" holds one statement per line. Each block is
// named after the object it creates (the rules the upgrade has always used).

#include <QList>
#include <QString>
#include <QStringList>

namespace zdb {

enum class ScriptKind { Tables, Secondary, Triggers, Procedures };

struct ScriptBlock {
    QString name;  // table, constraint, trigger or procedure name
    QString text;  // the statement, line breaks kept
};

QString scriptFileName(ScriptKind kind);
QList<ScriptBlock> splitScript(const QStringList& lines, ScriptKind kind);
// False with an error text when the file cannot be read.
bool readScript(const QString& path, ScriptKind kind, QList<ScriptBlock>* blocks, QString* error = nullptr);

}  // namespace zdb
