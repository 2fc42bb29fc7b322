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
    // The aliases bound to those names: the same text later gets its name first.
    const QString aliasSql = vendors ? QStringLiteral("SELECT a.fname, a.fvendors_id FROM tlistvendors a "
                                                      "JOIN tvendors v ON v.id=a.fvendors_id WHERE v.ftype<2 AND v.id<>1")
                                     : QStringLiteral("SELECT a.fname, a.fgoods_id FROM tlistgoods a "
                                                      "JOIN tgoods g ON g.id=a.fgoods_id WHERE g.ftype<2 AND g.id<>1");
    std::vector<std::pair<qint64, QString>> names, aliases;
    QString current = sql;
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
        current = aliasSql;
        zfb::Query a(dm.taTemp());
        a.prepare(aliasSql);
        a.open();
        while (a.next()) {
            const QString alias = a.asString(0).trimmed();
            if (!alias.isEmpty())
                aliases.emplace_back(a.asInt(1), alias);
        }
        a.close();
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        zlog::trace(QStringLiteral("ERROR uSuggestLoad.fBuildSuggestIndex-") + current + QStringLiteral(" ") + why);
        return setError(error, why);
    }
    SuggestIndex fresh(vendors ? SuggestKind::Manufacturers : SuggestKind::Names);
    fresh.build(names);
    for (const auto& [id, alias] : aliases)
        fresh.addAlias(alias, id);
    index = std::move(fresh);
    return true;
}

}  // namespace zentor
