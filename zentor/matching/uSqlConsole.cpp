/*
 * Decides by its keywords whether a console text modifies data, then either executes it on the
 * data module's temporary transaction and commits retaining, or opens it on the scratch dataset
 * and reports its row count.
 */
#include "zentor/matching/uSqlConsole.h"

#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"

#include <climits>
#include <stdexcept>
#include <string>

namespace zentor {

bool fIsExecutedStatement(const QString& text)
{
    for (const QString& word : {QStringLiteral("delete"), QStringLiteral("update"), QStringLiteral("alter"), QStringLiteral("create")})
        if (text.contains(word, Qt::CaseSensitive) || text.contains(word.toUpper(), Qt::CaseSensitive))
            return true;
    return false;
}

int fRunConsoleStatement(TdmPrice& dm, const QString& text)
{
    if (!dm.connected())
        throw std::runtime_error(fTrs(QStringLiteral("Нет связи с базой данных")).toStdString());
    zfb::Dataset& q = dm.ibqTemp();
    // The scratch dataset is closed and given the text on both paths, so it holds no rows from an
    // earlier text.
    q.close();
    q.setSql(text);
    if (fIsExecutedStatement(text)) {
        zfb::Transaction& tr = dm.taTemp();
        try {
            zfb::Query statement(tr);
            statement.prepare(text);
            statement.execute();
            const qint64 changed = statement.rowsAffected();
            dm.commitRetaining();
            // The row count is a 64-bit value; it is capped at INT_MAX to fit the int result.
            return int(qMin<qint64>(changed, INT_MAX));
        } catch (const std::exception& e) {
            // The engine carries out a structure change at the commit; one it refuses there
            // stays pending and would fail every later commit of the desk, so it is undone.
            try {
                // A failing rollback is ignored so that the statement's own error is the one
                // rethrown.
                tr.rollbackRetaining();
            } catch (...) {
            }
            throw std::runtime_error(std::string(e.what()) + "\n" +
                                     fTrs(QStringLiteral("Изменения отменены (откат транзакции)")).toStdString());
        }
    }
    q.open();
    return q.recordCount();
}

}  // namespace zentor
