#pragma once
// The list of new lines of a load, written into the catalog: a line added as it stands
// (pInsertNewGoodsVendors: missing names, manufacturer and goods card are created from the
// supplier's texts, then the supplier's price line), a line completed once both its names
// are bound to standard ones (pCheckGOODSVENDORS), and the undoing of a barcode binding.
//
// The list is the loader's unbound dataset (zprice::defineNewLinesFields). A line that has
// a goods card (fgv_id not 0) is priced already and is passed over by the adds; a line
// added here gets the card it was written to, so adding it a second time does nothing.
// Every value goes to the database as a parameter.

#include "common/Feedback.h"
#include "zentor/matching/uSuggest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TdmPrice;
namespace zfb {
class Dataset;
}

namespace zmatch {

// The load the lines came from: its supplier and the date of its price list.
struct NewLinesSource {
    qint64 supplierId = 0;
    QDateTime priceDate;
};

// The list of new lines rebuilt from the workspace (after a restart nothing is left in
// memory): one line per price line whose goods card has a goods name or a manufacturer
// still created automatically (type 2), with its supplier's texts, code and values, the
// card (fgv_id) and the names already standard; ordered by supplier and text. Lines carry
// their own supplier and price date where the list has the fields for them
// (fsuppliers_id, fpricedate); *firstSource is the supplier and date of the first line.
// Replaces the contents of `lines`; the number of lines, or -1 with the reason in *error
// when the database cannot be read (the list is then empty).
int fLoadStrandedLines(TdmPrice& dm, zfb::Dataset& lines, NewLinesSource* firstSource = nullptr, QString* error = nullptr);

// The load the current line came from: its own supplier and price date when it carries
// them (a list gathered over several suppliers' files), else `fallback`.
NewLinesSource fLineSource(const zfb::Dataset& lines, const NewLinesSource& fallback);

// The supplier's code of a line as a whole number: empty is 0; false for a text that is
// no whole number.
bool fLineCode(const QString& text, qint64* code);

// Adds the current line (see above). *added is true when a price line was written. On a
// failure traces "Ошибка-" + fgood + " " + the error in the log pane and returns false with
// the error text; what the line wrote before the failure stays (uncommitted).
bool pInsertNewGoodsVendors(TdmPrice& dm, zfb::Dataset& lines, const NewLinesSource& source, zentor::Feedback& fb,
                            bool* added = nullptr, QString* error = nullptr);

// Adds the lines at these positions (0-based, in this order), each through
// pInsertNewGoodsVendors with the progress advancing per line; a failing line is skipped.
// Commits at the end and returns the number of lines added.
int fAddNewLines(TdmPrice& dm, zfb::Dataset& lines, const QList<int>& rows, const NewLinesSource& source,
                 zentor::Feedback& fb);

// "Удалить привязку по штрих коду" for the current line: the barcode of its goods card is
// cleared and committed, then the line loses its card and both names. False (nothing
// changed in the list) when the database refused.
bool fUndoBarcodeBinding(TdmPrice& dm, zfb::Dataset& lines, QString* error = nullptr);

// A line that adding would give a new standard name although a standard name is a
// near-certain match for it.
struct NearMatch {
    int row = 0;            // position in the list
    bool vendor = false;    // the manufacturer (false: the goods name)
    zentor::Suggestion suggestion;  // the best standard name
};
// The lines among `rows` that "Добавить все позиции" must not add unasked: no card, no bound
// name of the kind, no standard name spelled exactly like the supplier's, and a suggestion
// scoring kNearCertainScore or more. The goods name is checked first; one entry per line.
QList<NearMatch> fNearCertainLines(TdmPrice& dm, zfb::Dataset& lines, const QList<int>& rows,
                                   const zentor::SuggestIndex& goods, const zentor::SuggestIndex& vendors,
                                   QString* error = nullptr);

// Moves the lines at these positions to the top of the list, in their order (the held-back
// lines of "Добавить все позиции" are shown first).
void fMoveLinesFirst(zfb::Dataset& lines, QList<int> rows);

// The options of pCheckGOODSVENDORS.
struct CompleteOptions {
    // "При сведении подбирать изготовителя по названию товара": a line of the placeholder
    // manufacturer (1) takes the first card of its goods when it has none of its own.
    bool findVendorByGoods = false;
};

// Completes the current line, which has a standard goods identifier and a standard
// manufacturer identifier (fg_id, fv_id above 0), into a goods card and the supplier's
// price line; then the line leaves the list and the work is committed. `alias` names the
// line in the error text ("Ошибка-" + alias + " ; " + error, box and log pane).
bool pCheckGOODSVENDORS(TdmPrice& dm, zfb::Dataset& lines, const NewLinesSource& source,
                        const CompleteOptions& options, const QString& alias, zentor::Feedback& fb,
                        QString* error = nullptr);

}  // namespace zmatch
