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
    const QString sql = vendors ? QStringLiteral("SELECT id, fname FROM tvendors WHERE ftype<2")
                                : QStringLiteral("SELECT id, fname FROM tgoods WHERE ftype<2");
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
