#pragma once
// The comparison sheet of suppliers' prices: one workbook row per row of the goods list (as
// the prices page builds it from its filters and mode), a column pair (price, availability)
// per supplier, the best price among the offers in stock marked in each row, and a heading
// with the date and the filters.
//
// The price of a pair is the one the offers grid shows as retail: the purchase price raised
// by the markup options (the purchase price itself when none is on). Of several lines of one
// supplier for a row (names mode: several manufacturers; several supplier codes), the
// cheapest line in stock stands for the supplier, else the cheapest line.
//
//   PriceSheetOptions o;
//   o.filter = page.currentFilter();
//   o.findGoods = dm.options().findGoods;
//   o.markup = MarkupOptions::fromSettings(settings);
//   fExportPriceSheet(dm.taTemp(), o, "/home/u/export/prices.xlsx", feedback, &error);

#include "zentor/app/uMarkup.h"
#include "zentor/app/uPriceView.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zfb {
class Transaction;
}

namespace zentor {

class Feedback;

struct PriceSheetOptions {
    PriceListFilter filter;
    bool findGoods = true;  // chbFindGoods: with one supplier chosen, the other suppliers' offers too
    MarkupOptions markup;
};

struct PriceSheetOffer {
    bool has = false;    // the supplier offers the row
    double price = 0;    // retail price, rounded to kopecks
    int present = 0;     // FTYPE of the line standing for the supplier (1: in the latest load)
    bool best = false;   // the lowest price of the row among the offers in stock
};

struct PriceSheetRow {
    QVariant id;  // the list's ID column (card key, name key or Morion code)
    QString good, vendor;
    int nds = 0;
    std::vector<PriceSheetOffer> offers;  // one per supplier column
};

struct PriceSheet {
    QDateTime made;
    QStringList filterTexts;  // "Поставщик: Все", "НДС: 20", ... translated
    QStringList suppliers;    // the column pairs, by supplier name
    std::vector<PriceSheetRow> rows;
    QString markupError;      // a markup grid cell that is not a whole number, once
};

// Reads the goods list and every price line it needs, each in one statement, into the
// sheet's rows. Suppliers without an offer in any row get no columns. Throws the database's
// error.
PriceSheet fBuildPriceSheet(zfb::Transaction& tr, const PriceSheetOptions& options);

// Writes the sheet as an .xlsx workbook at `path` (replacing it only when complete), the
// rows counted on fb's progress. False with *error when it cannot be written.
bool fWritePriceSheet(const PriceSheet& sheet, const QString& path, QString* error, Feedback* fb = nullptr);

// Both, with the log lines of an export ("Сохраняем файл-", the time) and the progress.
// False (logged, and *error set) when the list cannot be read or the file not written.
bool fExportPriceSheet(zfb::Transaction& tr, const PriceSheetOptions& options, const QString& path, Feedback& fb,
                       int* rows = nullptr, QString* error = nullptr);

}  // namespace zentor
