#pragma once
// Ranked suggestions of standard names for a supplier's name (an alias).
//
// The index is built once over the standard names of one kind (goods names or manufacturers)
// and answers "which standard names look most like this text" with a score from 0 to 100.
// The text is normalised before comparing: letter case, Latin letters that look like Cyrillic
// ones, Russian and Ukrainian spellings, dosage and pack notation, word order and punctuation.
// Manufacturers are compared in their Latin sound ("KRKA" = "КРКА"), without legal forms
// ("ТОВ", "GmbH") and countries ("(Словенія)", ", Germany").
// Aliases already bound to a standard name (tlistgoods, tlistvendors) put that name first.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace fb { class Connection; }

namespace zentor {

struct Suggestion {
    qint64 id = 0;     // key of the standard name (TGOODS.ID or TVENDORS.ID)
    QString name;      // the standard name as stored
    int score = 0;     // 0..100, 100 = the same after normalisation
};

// A score at or above this is a near-certain match (the new-goods window marks such lines).
// It takes every weighty word of the standard name found as written (or cut short), the
// numbers in agreement, no word of the alias naming another form or variant, and no other
// name about as good.
inline constexpr int kNearCertainScore = 90;

// What the index holds: goods names or manufacturers (compared by their Latin sound).
enum class SuggestKind { Names, Manufacturers };

class SuggestIndex {
public:
    explicit SuggestIndex(SuggestKind kind = SuggestKind::Names);
    ~SuggestIndex();
    SuggestIndex(SuggestIndex&&) noexcept;
    SuggestIndex& operator=(SuggestIndex&&) noexcept;

    // Replaces the contents with these names (key, text).
    void build(const std::vector<std::pair<qint64, QString>>& names);
    // Adds or replaces one name (after "Добавить", a rename or a merge).
    void add(qint64 id, const QString& name);
    void remove(qint64 id);
    int size() const;
    SuggestKind kind() const;

    // A supplier's text already bound to the standard name `id`: a text that normalises like
    // it gets that name first (score 100). Kept over build(); cleared by clearAliases().
    void addAlias(const QString& alias, qint64 id);
    void clearAliases();

    // The best `limit` names for `text`, best first; ties by shorter name, then key.
    std::vector<Suggestion> suggest(const QString& text, int limit = 5) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The normal form used for comparing (exposed for tests and the benchmark).
QString suggestNormalize(const QString& text, SuggestKind kind = SuggestKind::Names);

}  // namespace zentor
