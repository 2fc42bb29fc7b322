#include "zentor/matching/uSuggest.h"

#include <algorithm>
#include <map>

// Placeholder: exact comparison of the lower-cased, simplified text.
namespace zentor {

struct SuggestIndex::Impl {
    std::map<qint64, QString> names;
};

SuggestIndex::SuggestIndex() : d(std::make_unique<Impl>()) {}
SuggestIndex::~SuggestIndex() = default;
SuggestIndex::SuggestIndex(SuggestIndex&&) noexcept = default;
SuggestIndex& SuggestIndex::operator=(SuggestIndex&&) noexcept = default;

void SuggestIndex::build(const std::vector<std::pair<qint64, QString>>& names)
{
    d->names.clear();
    for (const auto& [id, name] : names)
        d->names[id] = name;
}

void SuggestIndex::add(qint64 id, const QString& name) { d->names[id] = name; }
void SuggestIndex::remove(qint64 id) { d->names.erase(id); }
int SuggestIndex::size() const { return int(d->names.size()); }

std::vector<Suggestion> SuggestIndex::suggest(const QString& text, int limit) const
{
    std::vector<Suggestion> out;
    const QString key = suggestNormalize(text);
    for (const auto& [id, name] : d->names) {
        if (suggestNormalize(name) == key)
            out.push_back({id, name, 100});
        if (int(out.size()) >= limit)
            break;
    }
    return out;
}

QString suggestNormalize(const QString& text) { return text.simplified().toLower(); }

}  // namespace zentor
