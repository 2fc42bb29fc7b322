#pragma once
// Filling a suggestion index from the workspace.

#include <QString>

class TdmPrice;

namespace zentor {

class SuggestIndex;

// Replaces the contents of index with the standard goods names (tgoods) or, with vendors,
// the standard manufacturers (tvendors): the rows of type below 2, the names the matching
// window offers, without the placeholder row of key 1, and the aliases bound to them
// (tlistgoods, tlistvendors), which put their name first. The index takes the kind of the
// names (manufacturers are compared by their Latin sound). One read of each table in the
// working transaction. False with the reason
// in *error when the database cannot be read; the index is then left as it was.
bool fBuildSuggestIndex(TdmPrice& dm, bool vendors, SuggestIndex& index, QString* error);

}  // namespace zentor
