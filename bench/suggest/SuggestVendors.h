#pragma once
// Generator of manufacturers for the suggestion benchmark: a catalog of standard
// manufacturers ("KRKA d.d. (Словенія)", "Фармак ПАТ") made of well-known makers and
// made-up ones sharing parts of their names, and suppliers' spellings of some of them
// (the other script, Ukrainian or Russian letters, letter case, a legal form added, changed
// or left out, the country added, changed or left out, other punctuation). The same seed
// gives the same set.

#include "bench/suggest/SuggestNames.h"

namespace zbench {

SuggestSet makeVendorSet(int names, int aliases, std::uint32_t seed = 20261218);

}  // namespace zbench
