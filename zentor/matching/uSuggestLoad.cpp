#include "zentor/matching/uSuggestLoad.h"

#include "common/Feedback.h"
#include "platform/fb/FbError.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"

bool fBuildSuggestIndex(TdmPrice& dm, bool vendors, zentor::SuggestIndex& index, QString* error)
{
    try {
        zfb::Query q(dm.taTemp());
        q.prepare(vendors ? QStringLiteral("SELECT id, fname FROM tvendors WHERE ftype<2")
                          : QStringLiteral("SELECT id, fname FROM tgoods WHERE ftype<2"));
        q.open();
        std::vector<std::pair<qint64, QString>> names;
        while (q.next())
            names.emplace_back(q.asInt(0), q.asString(1));
        index.build(names);
        return true;
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
}
