/*
 * Checks the system tables for a user column and adds the column with ALTER TABLE when it is
 * missing. Each added column is committed retaining at once, so later statements in the same
 * transaction build on it. A refused change is rolled back retaining, so it does not fail later
 * commits.
 */
#include "zentor/db/uUpdateDB.h"

#include "platform/fb/Query.h"
#include "common/workspace/uSQLFunc.h"

bool fFieldExists(const QString& table, const QString& column, zfb::Transaction& tr)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT 1 FROM rdb$fields f,rdb$relation_fields r WHERE f.rdb$field_name=r.rdb$field_source "
                             "AND r.rdb$system_flag=0 AND (r.rdb$field_name=:fld) AND (rdb$relation_name=:tbl)"));
    // Both names are upper-cased to match how unquoted names are stored in the system tables. A
    // name created quoted in mixed case is therefore not found.
    q.setText("fld", column.toUpper());
    q.setText("tbl", table.toUpper());
    q.open();
    return q.next();
}

bool fAddField(const QString& table, const QString& column, const QString& type, zfb::Transaction& tr,
               zentor::Feedback* memo, bool* failed)
{
    if (failed)
        *failed = false;
    // The same "column to table-table" text goes into both the success log line and the error log
    // line.
    const QString what = column + QStringLiteral(" to table-") + table;
    try {
        // The names go into the statement text: only plain SQL names are taken.
        if (!zfb::Database::isIdentifier(table) || !zfb::Database::isIdentifier(column))
            throw zfb::Error(QStringLiteral("Bad table or column name"));
        // An existing column is not an error: the call returns false and *failed stays false. Only
        // *failed tells "already there" apart from a failure.
        if (fFieldExists(table, column, tr))
            return false;
        zfb::Query q(tr);
        q.setParamCheck(false);
        q.prepare(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + QLatin1Char(' ') + type);
        q.execute();
        tr.commitRetaining();
        pLogLine(memo, QStringLiteral("Add field-") + what);
        return true;
    } catch (const std::exception& e) {
        // A refused change stays pending until the transaction ends: drop it, or every
        // later commit would fail on it again.
        try {
            tr.rollbackRetaining();
        } catch (...) {
        }
        pLogLine(memo, QStringLiteral("ERROR Add field-") + what + QStringLiteral("\r\n") + zfb::errorText(e), true);
        if (failed)
            *failed = true;
        return false;
    }
}
