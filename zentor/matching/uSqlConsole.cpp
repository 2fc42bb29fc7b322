#include "zentor/matching/uSqlConsole.h"

#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"

#include <stdexcept>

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
    q.close();
    q.setSql(text);
    if (fIsExecutedStatement(text)) {
        zfb::Query statement(dm.taTemp());
        statement.prepare(text);
        statement.execute();
        dm.commitRetaining();
        return 0;
    }
    q.open();
    return q.recordCount();
}

}  // namespace zentor
