#pragma once
// The price-list loader: one supplier spreadsheet into the supplier's price lines.
//
//   zprice::LoadPriceOptions options;           // from the live settings ("Другое" page)
//   zprice::LoadPriceResult result;
//   QString error;
//   if (!zprice::pLoadPrice(dm, file, options, feedback, &result, &newLines, &error)) ...
//
// The load recognises the supplier by the check points of the layouts, reads every data
// row through the supplier's layout, matches it by supplier code, barcode, Morion code or
// name and manufacturer, and refreshes or inserts the supplier's price line.
//
// Only one load at a time writes into a workspace: a load takes the workspace's load lock
// (the row of TLOADLOCK) in its own transaction before it reads the catalog, so a second
// load, in this process or another, waits for the first to end (or gives up after
// LoadPriceOptions::lockWaitSeconds); a killed process releases the lock with its
// transaction.
//
// A load is one unit of work: everything it writes (price lines, new names, aliases, goods
// cards, catalog repairs) goes into a transaction of its own that is committed when the
// last row is done. A load that stops on the way (an error outside a row, a stop request,
// the process killed) writes nothing at all, so loading the same file again gives exactly
// what an uninterrupted load gives. Only the change list file is written in any case.
//
// Lookups of names, aliases, manufacturers, goods cards and the supplier's lines go through
// maps read once at the start of the load and kept up to date as the load adds to them;
// each statement is prepared once per load.

#include "common/Feedback.h"
#include "common/uExportRead.h"
#include "zentor/pricelist/uLayouts.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TdmPrice;
namespace zfb {
class Dataset;
}

namespace zprice {

// The loader's options (the "Другое" page of the settings).
struct LoadPriceOptions {
    bool replacePrice = true;      // chbReplacePrice: "Обновлять наличие товара"
    bool addFindBarcode = true;    // chbAddFindBarcode: barcode when the supplier's code is not found
    bool addFindMorion = true;     // chbAddFindMorion: Morion code when the supplier's code is not found
    // chbCommitGV. Read and kept for the settings, but the load stays one unit: committing
    // each row would let a stopped load leave half a price list that no reload can set right.
    bool commitEachRow = false;
    bool checkDoublePrice = true;  // chbCheckedDoublePrice: the two reports after the load
    bool repairMode = false;       // chbCheckDobleConsolid: repair the catalog while matching
    bool deleteAfterLoad = false;  // chbDelAfterLoad
    QDate fitDate = QDate(2020, 1, 1);  // dtpFitDate: expiry date for goods without one
    // The program the reports are opened with ("notepad.exe" in the window); empty: the
    // reports are written and not opened (the command line).
    QString reportViewer = QStringLiteral("notepad.exe");
    // Loads into one workspace never interleave: a load waits this long for another one
    // (of any process) to end, then gives up (0: gives up at once).
    int lockWaitSeconds = 60;
    // Where the reports and the change list are written (leExportFolder; empty: the
    // program folder's "export/", see fExportFolder).
    QString exportFolder;
    // Asked before each row; true stops the load (the window was closed). The stopped load
    // writes nothing (see above).
    std::function<bool()> stopRequested;
};

// The counters of one load and what the comparison window needs.
struct LoadPriceResult {
    int newByName = 0;   // "Найдено новых товаров-"
    int inserted = 0;    // "Добавлено  в прайс-"
    int updated = 0;     // "Найдено в прйсе и обновлены цены-"
    int duplicates = 0;  // "Дублей товаров-"
    int errors = 0;      // "/Ошибок-"
    int skipped = 0;     // "Пропущено записей-"
    int rows = 0;        // data rows of the table (table rows − FBEGINROW), with the rows left out
    // Rows past the sheet's last row that the reader had to leave out (counted as skipped
    // too). A load with such rows writes what was read but is not complete.
    qint64 omittedRows = 0;
    qint64 supplierId = 0;
    QString supplierName;
    QDateTime priceDate;  // the file's modification time
    int newLines = 0;     // rows put into the list of new lines
    bool committed = false;
    bool noSupplier = false;  // no layout recognised the file
    QString changeListPath;
    // Time split in milliseconds.
    // reading the file, reading the catalog and the supplier's lines, preparing statements,
    // matching (parsing and lookups), running the writes, the final commit, all of it.
    qint64 readMs = 0, prefetchMs = 0, prepareMs = 0, matchMs = 0, writeMs = 0, commitMs = 0, totalMs = 0;
};

// Check points (TCheckPoint, fParseCheckPoints, fCheckPointsMatch) are the layouts' own:
// zentor/pricelist/uLayouts.h.

// One layout (a row of tconfig_loadprice); column numbers 1-based, 0 = absent.
struct PriceLayout {
    qint64 supplierId = 0;
    QString supplierName;
    int beginRow = 0, good = 0, vendor = 0, nameAndModel = 0, price = 0, priceOut = 0, nds = 0, withNds = 0,
        barcode = 0, morion = 0, codeOut = 0, uktzed = 0, box = 0, gauge = 0, total = 0, fitDate = 0,
        numberSert = 0, numberReg = 0, comment = 0, currency = 1, findCol = 0;
    QString checkPrice;
};

// The working record of one price row.
struct TGood {
    qint64 gv_id = 0, g_id = 0, v_id = 0, p_id = 0, sp_id = 0, lg_id = 1, lv_id = 1;
    QString v_fcode, v_fcode2, v_fcntrcode;
    QString good, vendor, fgood, fvendor, gauge, uktzed, art, specific, descrip, barcode, code;
    qint64 morion = 0;
    int box = 0;
    qint64 codeout = 0;
    int currency = 1;
    int nds = 20;
    int total = 0;
    double price = 0, priceout = 0;
    QDate fitdate;
    QDateTime pricedate;
};

// The supplier's code of a cell as a number (see pParsePriceRow); *code gets the text as
// written when it had to be converted, else stays empty.
qint64 fSupplierCode(const QString& cell, QString* code);
// VAT rate of a cell: 7 for the known 7 % texts, else 20.
int fNdsOfCell(const QString& cell);

// Fills a record from table row `row` through the layout. `shared`: name and manufacturer
// stand in one column. `fitDate`: the date for goods without expiry date.
TGood pParsePriceRow(int row, bool shared, const StrGrid& sheet, const PriceLayout& layout, const QDate& fitDate);

// The layout whose check points all hold in the table, in the order of the list (supplier
// name); -1 when none. A layout without check points never matches.
int fMatchLayout(const QList<PriceLayout>& layouts, const StrGrid& sheet);

// The layouts of ibqConfig_LoadPrice, in its order.
QList<PriceLayout> readLayouts(zfb::Dataset& layouts);

// Recognises the supplier of the table: positions ibqConfig_LoadPrice on its layout, logs
// "Найден поставщик-...", and gives the supplier key and, when asked, its layout as read (the
// layouts are read once). False with the reason logged.
bool fFindSupplier(zfb::Dataset& layouts, const StrGrid& sheet, zentor::Feedback& memo, qint64* supplier,
                   PriceLayout* layout = nullptr);

// The price list's cell table: the one place the loader calls the sheet reader. False with
// the reader's text when the file cannot be read (the table is then empty).
bool fReadPriceSheet(const QString& path, StrGrid& sheet, QString* error);

// Declares the fields of the list of new lines on an unbound dataset (see pLoadPrice).
void defineNewLinesFields(zfb::Dataset& list);

// Loads one file. Returns true when the load ran to its end and was committed; false when
// the file could not be read, no supplier was recognised, or the load stopped (nothing is
// then written; *error says why), and also when the sheet had rows past its last row
// (result->committed: the rows read are written; the supplier's other lines keep their
// availability and the file is kept). Rows that fail are logged and counted, and the load goes
// on. `newLines` (optional, unbound) is emptied and gets the rows whose goods name or
// manufacturer is not yet consolidated. A second call while a load runs is refused.
bool pLoadPrice(TdmPrice& dm, const QString& file, const LoadPriceOptions& options, zentor::Feedback& memo,
                LoadPriceResult* result = nullptr, zfb::Dataset* newLines = nullptr, QString* error = nullptr);

}  // namespace zprice
