#pragma once
// Generator of real-looking pharmacy goods names for the suggestion benchmark: a catalog of
// standard names ("Амоксициллин капс. 500мг №16") made of drug names, dosage forms, doses
// and pack counts, and aliases of some of them written the ways suppliers write them
// (letter case, Latin look-alike letters, Ukrainian spellings, other dose, pack and form
// notation, word order, punctuation, an appended manufacturer, a cut drug name, now and
// then a typing error).
// The same seed gives the same set.

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace zbench {

struct AliasCase {
    QString alias;
    qint64 expected = 0;  // key of the standard name it was made from
    QString variations;   // the variations applied, for reading the misses
};

struct SuggestSet {
    std::vector<std::pair<qint64, QString>> names;  // keys 1..N
    std::vector<AliasCase> aliases;
    // Aliases of goods the catalog lacks (made like the others from names kept out of it,
    // mostly a dose, pack or form of a drug it has): expected 0.
    std::vector<AliasCase> strangers;
};

SuggestSet makeSuggestSet(int names, int aliases, int strangers, std::uint32_t seed = 20261215);

}  // namespace zbench
