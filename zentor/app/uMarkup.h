#pragma once
// Markup and VAT of the price lines: the retail price shown beside each offer (never
// stored), and the two bulk commands of the goods list's context menu that change the
// stored markup percentage and VAT rate of price lines.

#include "zentor/app/uPriceView.h"

#include <QList>
#include <QString>

class TdmPrice;
namespace zfb {
class Dataset;
class Transaction;
}

namespace zentor {

class Feedback;
struct ConfigSettings;

// The markup options of the settings ("Прайс" page).
struct MarkupOptions {
    bool grid = false;         // chbGradacia: the markup grid by price band and VAT rate
    bool line = false;         // chbMarkup: each line's own FMARKUP
    QString notNds[2][5];      // sgnotNDS: VAT 0 and 7; row 0 thresholds, row 1 markups
    QString withNds[2][5];     // sgwithNDS: VAT 20
    static MarkupOptions fromSettings(const ConfigSettings& s);
};

// The retail price of one offer. goodsNds is the VAT of the goods list row (not of the
// line). Grid: every column up to the first empty markup cell whose threshold lies strictly
// below the price sets price × (1 + markup / 100), so the rightmost such column wins. Line
// option (wins over the grid): a negative markup is a discount from the recommended price,
// else a markup on the purchase price. No rounding. A grid cell that is not a whole number
// stops the calculation: the value reached so far is returned and *error says why.
double fRetailPrice(const MarkupOptions& o, int goodsNds, double price, double recommended, int markup,
                    QString* error = nullptr);

// The retail price of the current offer row of the data module's offers (calculated field
// FPRICE_OUT) with the VAT of the current goods list row. A bad grid cell leaves the value
// reached so far and throws, for the dataset's calculation to log.
void pRetailPriceOfOffer(TdmPrice& dm, zfb::Dataset& order, const MarkupOptions& o);

// A whole number as the input boxes take it: decimal, optionally signed, blanks around
// allowed; false with *error set otherwise (also outside the small-integer range of the
// columns).
bool fParseWholeNumber(const QString& text, int* value, QString* error);

// The markup statement for the list mode and the supplier (key 0: every supplier); its
// parameters are :fmarkup and :id (a goods card in goods mode, a standard name otherwise).
QString fMarkupStatement(PriceListMode mode, qint64 supplierKey);

// The key of a supplier by name; 0 when there is none.
qint64 fSupplierKey(zfb::Transaction& tr, const QString& name);

// Sets the markup of the lines of every given row (keys as for fMarkupStatement) with one
// statement per row, progress per row, and one commit after the last. On an error nothing
// of this command is kept (rolled back), the error is in *error.
bool fChangeMarkup(zfb::Transaction& tr, Feedback& fb, PriceListMode mode, qint64 supplierKey, int markup,
                   const QList<qint64>& ids, QString* error);

// Sets the VAT of every price line, of every supplier, whose goods card belongs to a
// standard name of this text; commits.
bool fChangeVat(zfb::Transaction& tr, int nds, const QString& goodsName, QString* error);

}  // namespace zentor
