#pragma once
// Price-list layouts: per supplier, the row where the data begins, the column of each
// field, the lookup column, the currency, the VAT flag and the check points that recognise
// the supplier's spreadsheet. A layout is one row of TCONFIG_LOADPRICE.
//
// The designer keeps one working layout (TLayout) in memory; "Применить настройки" fills it
// from a stored row (pApplyLayoutRow), "Сохранить настройки" writes it to a supplier
// (fSaveConfig_loadprice). The loader compares the check points with the plain cell texts
// of the sheet (fCheckPointsMatch), so a check point always keeps the plain text of its cell.

#include <QList>
#include <QString>

#include <array>

class StrGrid;
namespace zfb {
class Dataset;
class Transaction;
}
namespace zentor {
class Feedback;
}

namespace zprice {

// The column fields of a layout by their designer tag (1-16).
enum LayoutTag {
    kNds = 1,
    kPrice = 2,
    kBarcode = 3,
    kFitDate = 4,
    kGuage = 5,
    kMorion = 6,
    kBox = 7,
    kCodeOut = 8,
    kUktzed = 9,
    kNumberSert = 10,
    kGood = 11,
    kVendor = 12,
    kNumberReg = 13,
    kComment = 14,
    kTotal = 15,
    kPriceOut = 16,
};
constexpr int kFirstTag = 1;
constexpr int kLastTag = 16;

struct LayoutField {
    int tag;
    const char* column;   // FGOOD
    const char* caption;  // "Наименование", the designer's caption of the column
    bool wide;            // shown 300 pixels wide (else 80)
};
// The field of a tag (1-16); nullptr for another number.
const LayoutField* layoutField(int tag);

// Codes of FFINDCOL.
enum FindCode { kFindBarcode = 1, kFindMorion = 2, kFindCodeOut = 3, kFindName = 4, kFindModel = 5 };
// Codes of FCURRENCY: 1 hryvnia, 2 dollar, 3 euro, 4 rouble.
constexpr int kCurrencyCount = 4;
// "Гривна", "Доллар", "Евро", "Рубль" by code (1-4).
QString currencyCaption(int code);

// A cell with a fixed text: column X and row Y (1-based, as text) and the expected text.
struct TCheckPoint {
    QString X;
    QString Y;
    QString name;
    bool operator==(const TCheckPoint&) const = default;
};

// The longest FCHECKPRICE the table keeps.
constexpr int kCheckPointsMaxLength = 250;

// "X;Y;name;" for every point.
QString fCheckPointsText(const QList<TCheckPoint>& points);
// Groups of three ";"-terminated fields; an incomplete trailing group is ignored.
QList<TCheckPoint> fParseCheckPoints(const QString& text);
// Why a point with this text cannot be stored (";" would break the list, a line break the
// one-line layout file); empty when it can.
QString fCheckPointTextProblem(const QString& text);
// True when every point's cell (column X - 1, row Y - 1 of the grid) holds exactly its text;
// false for an empty list. The comparison is exact, without trimming.
bool fCheckPointsMatch(const QList<TCheckPoint>& points, const StrGrid& grid);

// The working layout of the designer.
struct TLayout {
    int beginRow = 0;                 // first data row, 0: not set
    std::array<int, kLastTag + 1> columns{};  // by tag; 0: the field is absent
    int findColumn = 0;               // the lookup column (a sheet column), 0: none
    int currency = 1;
    bool withNds = true;
    bool nameAndModel = false;
    QList<TCheckPoint> checkPoints;
    int currentCol = 0;               // the selected cell, 0: none
    int currentRow = 0;

    int column(int tag) const { return tag >= kFirstTag && tag <= kLastTag ? columns[size_t(tag)] : 0; }
    // FFINDCOL for the lookup column: 1 barcode, else 2 Morion code, else 3 supplier's code,
    // else 5 model, else 4 (name).
    int findCode() const;
    // Whether a column may be the lookup column (supplier's code, barcode, Morion code, name
    // or model).
    bool canFindBy(int column) const;
    // Clears the fields of the working layout ("Очистить настройки"): currency hryvnia, no
    // current cell, no start row, no columns, no lookup column, model flag off, no check
    // points. The VAT flag stays.
    void clear();
};

// Fills the working layout from the current row of a layout list (ibqConfig_LoadPrice):
// start row, every column above 0, model flag, lookup column from FFINDCOL, currency,
// VAT flag, check points. The layout is cleared first.
void pApplyLayoutRow(const zfb::Dataset& row, TLayout& layout);

// Writes the working layout to supplier `supplierId` in this order of checks: check
// points, lookup column, supplier; then creates the supplier's layout row when it has none
// and updates it (parameters only), committing. False with the translated reason in
// *error (nothing written): the caller shows and logs "Ошибка-" + reason.
bool fSaveConfig_loadprice(zfb::Transaction& tr, const TLayout& layout, qint64 supplierId, QString* error);

// --- suppliers ---
// The key of the supplier with exactly this name; 0 when there is none. Throws zfb::Error.
qint64 fSupplierByName(zfb::Transaction& tr, const QString& name);
// Whether the supplier has a layout row. Throws zfb::Error.
bool fSupplierHasLayout(zfb::Transaction& tr, qint64 supplierId);
// Inserts a supplier (name, EDRPOU code or empty) and commits; its key in *id. The code,
// when given, must be digits (it names the layout file). False with the reason in *error.
bool fInsertSupplier(zfb::Transaction& tr, const QString& name, const QString& edrpou, qint64* id, QString* error);
// Deletes the supplier's layout row (the supplier stays) and commits. Throws zfb::Error.
void pDeleteLayout(zfb::Transaction& tr, qint64 supplierId);

}  // namespace zprice
