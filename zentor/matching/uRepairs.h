#pragma once
// Repair of duplicate catalog entries: standard goods names, manufacturers and goods cards
// that were entered twice are merged into one record, and aliases that contradict a
// standard name are removed. The merge itself (common/workspace/uRecordMerge.h) is shared
// with the other deliverables of the workspace; its names are offered here as well.

#include "common/workspace/uRecordMerge.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace zfb {
class Transaction;
}
namespace zentor {
class Feedback;
}

namespace zmatch {

// Which record of a group of equal names survives.
enum class Survivor { Highest, Lowest };

using zws::fDeleteRecordFirebird;
using zws::fLookupValue;
using zws::fNextGenValue;
using zws::fUpdateRecordFirebird;
using zws::fUpdateRecordFirebirdAll;
using zws::listedReferences;
using zws::mergeRecord;
using zws::RecordKind;
using zws::Reference;
using zws::referenceColumnOf;
using zws::referencesOf;
using zws::tableOf;

// Merges the goods names with equal names, then the manufacturers; true unless a table
// failed as a whole. The progress runs over each pass when showProgress is set.
// A pass (and likewise a pass of the cards repair) is done set-wise: one statement per
// reference and one delete for all groups of the pass, inside a savepoint. When that fails,
// the pass is undone and repeated group by group, so that only the failing groups stay and
// are reported.
bool fRepairDuplicateNames(Survivor rule, zfb::Transaction& tr, zentor::Feedback& fb, bool showProgress = true);
// Merges the goods cards of the same goods name and manufacturer into the lowest card.
bool fRepairDuplicateCards(zfb::Transaction& tr, zentor::Feedback& fb);
// Deletes the goods and manufacturer aliases whose text is the standard name of another
// record ("Check and repair wrong TLISTGOODS" / "... TLISTVENDORS").
bool fCheckAliases(zfb::Transaction& tr, zentor::Feedback& fb);
// Merges goods name `replaced` into `survivor` (the loader's use; commit as for mergeRecord).
bool fChangeLinkGoods(qint64 survivor, qint64 replaced, zfb::Transaction& tr, bool trace, zentor::Feedback& fb,
                      bool commit = true);

}  // namespace zmatch
