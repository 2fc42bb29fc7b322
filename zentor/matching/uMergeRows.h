#pragma once
// The database side of merging two rows of the consolidated goods list ("Обьеденить
// наименования" / "Обьеденить изготовителей" of the list's context menu): the window
// passes the two selected rows and a Feedback for its log pane, boxes and questions, then
// reopens the list. Every merge re-points all references (see uRepairs.h) and is all or
// nothing.

#include <QString>

namespace zfb {
class Transaction;
}
namespace zentor {
class Feedback;
}

namespace zmatch {

enum class MergeWhat { Names, Vendors };

// One selected row of the list: its key (a goods card, or a goods name in the names mode)
// and the text of the merged kind (name or manufacturer).
struct ListRow {
    qint64 id = 0;
    QString text;
};

enum class MergeResult {
    Merged,     // done (the list is to be reopened)
    Refused,    // the rows cannot be merged this way; the user was told why
    Cancelled,  // the user answered No
    Failed,     // a database error; traced, nothing half done
};

// Merges the other row `other` into the current row `current`. In the names mode the rows
// are goods names: the other name takes the current one's text and the duplicate names and
// cards repairs merge them.
MergeResult fMergeTwoRows(zfb::Transaction& tr, zentor::Feedback& fb, MergeWhat what, bool namesMode,
                          const ListRow& current, const ListRow& other);

// Merges goods card `replaced` into `survivor` (all references, then the card is deleted).
bool fMergeGoodsRow(zfb::Transaction& tr, zentor::Feedback& fb, qint64 survivor, qint64 replaced);

// After cards were merged into `card`: a supplier with two lines on the card keeps one, as
// a reload refreshes one line of a card (the line of the same supplier code, else one
// without a code). The line of the latest load (price date, then present, then newest)
// survives with its price and quantity and takes the folded line's order quantity; a line
// with another supplier code stays. The number of folded lines; throws zfb::Error.
int fFoldSupplierLines(zfb::Transaction& tr, qint64 card);

// Merges every group of goods cards of the same name and manufacturer into its lowest card.
bool fRepairDuplicatePairs(zfb::Transaction& tr, zentor::Feedback& fb);

}  // namespace zmatch
