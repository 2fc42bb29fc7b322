/*
 * Reads a plain SQL script into a list of statements, then runs that list against a database
 * reached through connection parameters. The reader splits a statement only at a ";" that ends a
 * trimmed line. It drops blank and "--" lines only between statements. The runner opens its own
 * database, transaction and query, so the caller needs nothing but a file path and the connection
 * settings.
 */
#include "zentor/db/uSqlScript.h"

#include "common/Feedback.h"
#include "platform/fb/Query.h"
#include "platform/ini/IniFile.h"

#include <QRegularExpression>

namespace zentor {

bool fReadSqlStatements(const QString& path, QStringList* statements, QString* error)
{
    QStringList lines;
    if (!zini::readLines(path, &lines, error))
        return false;
    QString current;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        // A blank or "--" line met inside a statement is kept in that statement's text; only lines
        // between statements are dropped.
        if (current.isEmpty() && (t.isEmpty() || t.startsWith(QLatin1String("--"))))
            continue;
        current += line + QLatin1Char('\n');
        // Example: the lines "CREATE TABLE T (" and "  A INT);" give the statement "CREATE TABLE T
        // (\n  A INT)", with the ";" chopped off. A ";" in the middle of a line does not split.
        if (t.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            statements->append(current);
            current.clear();
        }
    }
    // A last statement that has no closing ";" is still kept.
    if (!current.trimmed().isEmpty())
        statements->append(current.trimmed());
    return true;
}

bool fRunSqlStatements(const zfb::ConnectParams& params, const QStringList& statements, QString* error)
{
    try {
        zfb::Database db;
        db.open(params);
        zfb::Transaction tr(db);
        zfb::Query q(tr);
        q.setParamCheck(false);
        for (int n = 0; n < statements.size(); ++n) {
            // The script runs in one transaction committed at its end: a script's own
            // COMMIT (as isql scripts end) has nothing left to do.
            static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                                   QRegularExpression::CaseInsensitiveOption);
            if (commit.match(statements[n].trimmed()).hasMatch())
                continue;
            try {
                q.prepare(statements[n]);
                q.execute();
            } catch (const zfb::Error& e) {
                // n + 1 numbers statements from 1, the way they are counted in the file. The
                // statement's text follows the message so it can be found.
                return setError(error, QStringLiteral("Statement %1: %2\n%3").arg(n + 1).arg(e.message(), statements[n]));
            }
        }
        tr.commit();
        return true;
    } catch (const zfb::Error& e) {
        return setError(error, e.message());
    }
}

}  // namespace zentor
