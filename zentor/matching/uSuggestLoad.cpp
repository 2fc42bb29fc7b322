#include "zentor/matching/uSuggestLoad.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uSuggest.h"

#include <exception>
#include <utility>
#include <vector>

namespace zentor {

bool fBuildSuggestIndex(TdmPrice& dm, bool vendors, SuggestIndex& index, QString* error)
{
    // The row with key 1 is the placeholder ("Не указано") that cards point at until the real
    // one is known: binding a supplier's name to it would be wrong, so it is never offered.
    const QString sql = vendors ? QStringLiteral("SELECT id, fname FROM tvendors WHERE ftype<2 AND id<>1")
                                : QStringLiteral("SELECT id, fname FROM tgoods WHERE ftype<2 AND id<>1");
    if (!dm.connected())
        return setError(error, fTrs(QStringLiteral("Нет связи с базой данных")));
    std::vector<std::pair<qint64, QString>> names;
    try {
        zfb::Query q(dm.taTemp());
        q.prepare(sql);
        q.open();
        while (q.next()) {
            const QString name = q.asString(1).trimmed();
            if (!name.isEmpty())
                names.emplace_back(q.asInt(0), name);
        }
        q.close();
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        zlog::trace(QStringLiteral("ERROR uSuggestLoad.fBuildSuggestIndex-") + sql + QStringLiteral(" ") + why);
        return setError(error, why);
    }
    index.build(names);
    return true;
}

}  // namespace zentor
