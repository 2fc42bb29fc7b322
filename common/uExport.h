#pragma once
// Exports of grids and query results to workbooks and semicolon text files, the order
// form filled from the order archive, and the price export built from the export
// settings.
//
// Workbooks are .xlsx files written by this program (no spreadsheet program is driven):
// a workbook "shown to the user" is saved and opened with the desktop's handler.
// Semicolon text files are written in code page 1251 (Windows "ANSI" for Cyrillic), the
// form the Windows programs that read them expect, whatever the locale of this machine.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QPlainTextEdit;
class QProgressBar;
class QTableView;

namespace zfb {
class Dataset;
}
namespace zentor {
class Feedback;
}

// The routines tell the user what they do through a Feedback (log lines, progress, the busy
// state, messages); a failure the user must see is logged and told (feedback.tell), and
// given to the caller in *error. The forms taking widgets (a log pane and a progress bar,
// either may be null) are in the library common_widgets.

namespace zexport {
// A column of a model export: the model's column and the title written above it.
struct GridColumn {
    int column = 0;
    QString title;
};
// Every column of the model in its order, titled from its header.
QList<GridColumn> modelColumns(const QAbstractItemModel* model);
}  // namespace zexport

// The rows of the model (the given columns in that order) into a new workbook named after
// `name` that is then opened for the user. An empty model tells "Данных по запросу не найдено" and writes
// nothing. False only after an error.
bool fExportModelToExcel(QAbstractItemModel* model, const QList<zexport::GridColumn>& columns, const QString& name,
                         zentor::Feedback& feedback, QString* error = nullptr);
// The window form: the grid's visible columns in their shown order, titles from the header.
bool fExportDBGridToExcel(QTableView* grid, QPlainTextEdit* pane);

// Runs `sql` on `query` (with `params` bound by name) and writes the result to
// fileName + "." + format: "csv"/"txt" as semicolon text, "xls" as a workbook with a
// record number column (refused above 65500 records). The workbook is written as
// fileName + ".xlsx" (".XLSX" for "XLS"), because its content is the .xlsx format.
// With `appExe` given, the file is opened afterwards: with that program when it is
// installed here, otherwise with the desktop's handler. `titles`, when given, head the
// columns of the result in place of the field names (labels in a workbook), one per field.
// True when a file was written.
bool fExportSQLToExcelCSV(const QString& sql, const QString& fileName, const QString& format, const QString& appExe,
                          zentor::Feedback& feedback, zfb::Dataset& query,
                          const QHash<QString, QVariant>& params = {}, QString* error = nullptr,
                          const QStringList& titles = {});
bool fExportSQLToExcelCSV(const QString& sql, const QString& fileName, const QString& format, const QString& appExe,
                          QPlainTextEdit* pane, QProgressBar* progress, zfb::Dataset& query,
                          const QHash<QString, QVariant>& params = {});

// The order form of archived order `orderId` from the blank `blankPath` (the .xlsx of the
// same name first, then the path itself; with neither, a plain new workbook is made and
// the log says the blank was not found), saved to `targetPath` or, when that is empty,
// opened for the user. A target that is the blank itself is refused. `items` runs the items
// query; `firm` is the pharmacy's attributes (FNAME, FADDRESS, FPHONE, FEMAIL).
bool fExportBlank1Excel(const QString& targetPath, const QString& blankPath, qint64 orderId,
                        zentor::Feedback& feedback, zfb::Dataset& items, zfb::Dataset& firm, QString* error = nullptr);
bool fExportBlank1Excel(const QString& targetPath, const QString& blankPath, qint64 orderId, QPlainTextEdit* pane,
                        zfb::Dataset& items, zfb::Dataset& firm);

// The price export: builds the statement from the current record of TCONFIG_EXPORTPRICE
// (`settings`) and hands it to fExportSQLToExcelCSV. `supplier` empty or "Все" (or its
// translation) exports every supplier. `markup` is the state of "Делать наценку на товар
// согласно колонки наценка". True when the statement was built and handed to the export
// (which tells the user itself when it writes nothing).
bool fExportPrice(const QString& supplier, zfb::Dataset& settings, zfb::Dataset& query, zentor::Feedback& feedback,
                  bool markup, QString* error = nullptr);
bool fExportPrice(const QString& supplier, zfb::Dataset& settings, zfb::Dataset& query, QProgressBar* progress,
                  QPlainTextEdit* pane, bool markup);

namespace zexport {

// --- the price export statement ---

struct PriceSettings {
    int minMax = 0;  // FMINMAX: 1 = MAX, else MIN
    // Output column numbers (1..21 places the column; anything else leaves it out).
    int colGood = 0, colVendor = 0, colTotal = 0, colPrice = 0, colPriceOut = 0, colPriceRek = 0, colMorion = 0,
        colId = 0, colBarcode = 0, colUktzed = 0, colFitDate = 0, colBox = 0, colCodeOut = 0, colNumberSert = 0,
        colNumberReg = 0, colType = 0, colSubType = 0, colComment = 0, colCurrency = 0, enabled = 0;
    double nacenka = 0;    // FNACENKA, percent
    double priceFrom = 0;  // FPRICEFROM
    double totalFrom = 0;  // FTOTALFROM
    QString type;          // FTYPE
    QString pathExp;       // FPATHEXP
    QString name;          // FNAME
};

// The settings of the dataset's current record (missing or null columns read as 0 / empty).
PriceSettings readPriceSettings(const zfb::Dataset& settings);

struct PriceStatement {
    QString sql;                      // empty when the second column is not set
    QHash<QString, QVariant> params;  // the supplier, when the export is for one supplier
    // The heading of each selected column, in order: its name in the statement, except the
    // output price column, headed "PRICE" or "PRICEOUT" as its markup gives.
    QStringList titles;
};

// The grouped SELECT of the price export. `allSuppliers` is the text that stands for every
// supplier (the translation of "Все"); an empty supplier means all as well.
PriceStatement buildPriceStatement(const PriceSettings& s, const QString& supplier, bool markup,
                                   const QString& allSuppliers);

// --- the semicolon text format ---

// One line: every field with ";" removed and followed by ";", then CR LF.
QString semicolonLine(const QStringList& fields);
// A field value as the text file shows it: numbers without grouping (decimal separator
// of the system), dates "dd.MM.yyyy" with " H:mm:ss" when there is a time.
QString fieldText(const QVariant& value);

// The file an export format writes to: base + "." + format, but base + ".xlsx" for "xls"
// (".XLSX" for "XLS", the letter case kept).
QString exportFileName(const QString& base, const QString& format);

// Most records a workbook export takes.
constexpr int kMaxWorkbookRecords = 65500;

// --- the order form ---

struct FirmDetails {
    QString name, address, phone, email;
};
struct OrderItem {
    QString codeOut;  // FCODEOUT as text
    QString add;      // FADD
    QVariant morion;  // FMORION (invalid when null)
    QString name;     // goods name
    double total = 0;
    double price = 0;
};
// Fills the order form: firm cells, the items from the last to the first from row 11
// numbered from 0, the spare rows removed. Writes `outputPath`. Without a blank, a plain
// workbook with fitted columns. False with `error` set when it fails.
bool fillOrderForm(const QString& blankPath, const QString& outputPath, const FirmDetails& firm,
                   const std::vector<OrderItem>& items, QString* error);
// The blank to use for a blank path: the .xlsx of the same name when the path names an
// .xls and that exists, else the path itself; empty when neither exists.
QString resolveBlank(const QString& blankPath);

// --- showing files to the user ---

// Opens a written file for the user: program (may be empty) and file. The default starts
// the program when it is installed, otherwise the desktop's handler.
using Opener = std::function<bool(const QString& program, const QString& file)>;
void setOpener(Opener opener);  // an empty function restores the default
bool openForUser(const QString& program, const QString& file);

// The folder for workbooks that are only opened for the user (a private folder under the
// system's temporary folder unless set).
void setScratchFolder(const QString& folder);
QString scratchFolder();

// Installs an opener and a scratch folder for a scope (tests), restoring the defaults after.
class ScopedOpener {
public:
    explicit ScopedOpener(Opener opener, const QString& folder = QString());
    ~ScopedOpener();
    ScopedOpener(const ScopedOpener&) = delete;
    ScopedOpener& operator=(const ScopedOpener&) = delete;
};

}  // namespace zexport
