/*
 * Runs single SQL statements on a caller's zfb::Query, logging each step and committing retaining
 * when asked. fExecSQLNew and fExecSQLTwo share execWithLog, which adds optional SQL logging,
 * positional text binding and an optional commit. fExecSQL always commits. Any failure becomes a
 * logged line and false.
 */
#include "common/workspace/uSQLFunc.h"

#include "common/uLogFile.h"
#include "platform/fb/Database.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool execWithLog(const char* routine, const QString& message, const QString& sql, zfb::Query& statement, bool commit,
                 int log, zentor::Feedback* memo, const QStringList* values)
{
    const QString name = QStringLiteral("uSQLFunc.") + QLatin1String(routine);
    try {
        if (log)
            pLogLine(memo, name + QLatin1Char('-') + sql);
        // The statement is reused, so it is closed before the new text is set, in case an earlier
        // statement left a cursor open.
        statement.close();
        statement.setSql(sql);
        if (values) {
            statement.prepare();
            // Binds by position up to the smaller count: extra values are ignored and unmatched
            // parameters stay unbound.
            for (int i = 0; i < values->size() && i < statement.paramCount(); ++i)
                statement.setText(i, values->at(i));
        }
        statement.execute();
        if (log == 1) {
            const qint64 rows = statement.rowsAffected();
            if (rows > 0)
                pLogLine(memo, QStringLiteral("UDATES-%1 lines").arg(rows));
        }
        if (commit)
            statement.transaction().commitRetaining();
        if (!message.isEmpty())
            pLogLine(memo, QStringLiteral("SUCCESS-") + message);
        return true;
    } catch (const std::exception& e) {
        // The failure line names the routine and the message, not the sql.
        pLogLine(memo, QStringLiteral("ERROR ") + name + QLatin1Char('-') + message + kCrLf + zfb::errorText(e));
        return false;
    }
}

}  // namespace

void pLogLine(zentor::Feedback* memo, const QString& line, bool box)
{
    zlog::trace(line);
    if (!memo)
        return;
    // Errors from the log pane are swallowed so that logging never raises into a caller's error
    // path.
    try {
        memo->logLine(line);
        if (box)
            memo->tell(line);
    } catch (...) {
    }
}

bool fExecSQLNew(const QString& message, const QString& sql, zfb::Query& statement, bool commit, int log,
                 zentor::Feedback* memo)
{
    return execWithLog("fExecSQLNew", message, sql, statement, commit, log, memo, nullptr);
}

bool fExecSQLTwo(const QString& message, const QString& sql, const QString& value1, bool commit, int log,
                 zentor::Feedback* memo, zfb::Query& statement, const QString& value2)
{
    const QStringList values{value1, value2};
    return execWithLog("fExecSQLTwo", message, sql, statement, commit, log, memo, &values);
}

bool fExecSQL(const QString& message, const QString& sql, zfb::Query& statement, zentor::Feedback* memo)
{
    try {
        statement.close();
        statement.setSql(sql);
        statement.execute();
        statement.transaction().commitRetaining();
        if (!message.isEmpty())
            pLogLine(memo, QStringLiteral("SUCCESS-") + message);
        return true;
    } catch (const std::exception& e) {
        pLogLine(memo, QStringLiteral("ERROR uRepairs.fExecSQL-") + sql + kCrLf + zfb::errorText(e));
        return false;
    }
}

bool fExecSQL(const QString& message, const QString& sql, zfb::Transaction& tr, zentor::Feedback& fb)
{
    zfb::Query statement(tr);
    return fExecSQL(message, sql, statement, &fb);
}
