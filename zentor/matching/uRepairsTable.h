#pragma once
// The maintenance window's work: goods cards that share a Morion code, listed in pairs with
// a mark for the goods names and one for the manufacturers, and the marks applied.
//
// Marks: "<==" merge the second record into the first (and keep the second's name as an
// alias of the first), "==>" the other way round, "<--" move only the second card to the
// first record, "-->" only the first card to the second, "***" clear the barcodes of both
// cards, "===" nothing to do for this kind. When both marks are "===" the two cards are
// merged into the first.
//
// The listing reads the card's barcode under the alias "fmorion" and its Morion code under
// "fbarcode", and the rows keep those names: `key` (shown as "BARCODE") is the shared Morion
// code, `morion1`/`morion2` (shown as "MORION1"/"MORION2") are the cards' barcodes.

#include <QList>
#include <QString>
#include <QStringList>

namespace zfb {
class Transaction;
}
namespace zentor {
class Feedback;
}

namespace zmatch {

extern const QString kMarkMergeInto1;  // "<=="
extern const QString kMarkMoveTo1;     // "<--"
extern const QString kMarkMergeInto2;  // "==>"
extern const QString kMarkMoveTo2;     // "-->"
extern const QString kMarkClearCodes;  // "***"
extern const QString kMarkSame;        // "==="

struct CodePairRow {
    QString key;  // "BARCODE": the shared Morion code
    qint64 gv1 = 0, gv2 = 0;
    qint64 g1 = 0, g2 = 0;
    int gtype1 = 0, gtype2 = 0;
    QString good1, good2;
    QString goodsMark;
    qint64 v1 = 0, v2 = 0;
    int vtype1 = 0, vtype2 = 0;
    QString vendor1, vendor2;
    QString vendorMark;
    QString morion1, morion2;  // "MORION1", "MORION2": the cards' barcodes
};

// The grid's column titles (20).
QStringList codePairColumns();
// The texts of a row for the grid, in the order of codePairColumns (the first is the number).
QStringList codePairTexts(const CodePairRow& row, int number);
// The mark after a click: "<==" -> "<--" -> "==>" -> "-->" -> "***" -> "<=="; others stay.
QString fNextMark(const QString& mark);

// Lists the cards sharing a Morion code: every card of a code after its first makes a row
// with the code's first card as card 1. Traced; false (rows empty) on a database error.
bool fCompareCardsByCode(zfb::Transaction& tr, zentor::Feedback& fb, QList<CodePairRow>* rows);

// Applies the marks of every row in order (see above), updating the rows as it goes: a
// record merged away is replaced by its survivor in the rows after it too. Traced; false when
// an error ended the walk.
bool fApplyCodeMarks(zfb::Transaction& tr, zentor::Feedback& fb, QList<CodePairRow>& rows);

}  // namespace zmatch
