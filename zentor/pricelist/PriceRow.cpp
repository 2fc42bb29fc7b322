// Reading one price row through a layout, the check points, and the layout list.

#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Dataset.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/pricelist/uLoadPrice.h"

namespace zprice {

namespace {

// The cell of a 1-based layout column in a table row; empty when the column is absent.
QString cellOf(const StrGrid& sheet, int column, int row)
{
    // Layout columns count from 1 and the grid from 0, so column 3 reads grid column 2; a layout
    // stores 0 (or less) for a column it does not have, and that gives an empty cell.
    return column > 0 ? sheet.cells(column - 1, row) : QString();
}

// A whole number of a cell (32-bit, as the table columns take it), 0 when it is not one.
qint64 wholeNumber(const QString& text)
{
    // Only a plain integer within 32 bits converts: "12.5", "abc", an empty cell or a value beyond
    // the int range all give 0.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

// Rewrites the cell before reading it as a number: dots become zeros, a "-00" drops the fourth
// character (keeping characters 0–2 and the five after), and a "П" keeps eight characters from
// index 2. Example: "123-0045678" gives "123" + "00456", so 12300456. When any rewrite happened,
// the trimmed original cell, cut to 12 characters, goes to *code; otherwise *code is left as it
// was.
qint64 fSupplierCode(const QString& cell, QString* code)
{
    QString text = cell.trimmed();
    bool converted = false;
    // The dot step runs first, so "12.5" becomes "1205" and reads as 1205 before the other checks
    // see it.
    if (text.contains(QLatin1Char('.'))) {
        converted = true;
        text.replace(QLatin1Char('.'), QLatin1Char('0'));
    }
    if (text.contains(QLatin1String("-00"))) {
        converted = true;
        text = text.mid(0, 3) + text.mid(4, 5);
    }
    if (text.contains(QChar(0x041F))) {  // "П"
        converted = true;
        text = text.mid(2, 8);
    }
    if (converted && code)
        *code = cell.trimmed().left(12);  // FADD holds 12 characters
    return wholeNumber(text);
}

int fNdsOfCell(const QString& cell)
{
    static const QStringList seven = {QStringLiteral("7"),      QStringLiteral("7%"),    QStringLiteral("НДС - 7%"),
                                      QStringLiteral("НДС 7"),  QStringLiteral("НДС7"),  QStringLiteral("НДС 7%"),
                                      QStringLiteral("ПДВ 7"),  QStringLiteral("ПДВ 7%")};
    // The match is exact, with no trimming or case folding: "7%" gives 7, while " 7%", "7 %" and
    // an empty cell all give 20.
    return seven.contains(cell) ? 7 : 20;
}

// Builds one TGood from one grid row through the layout's column numbers. A column the layout
// lacks gives an empty text or 0, and prices get the VAT factor below. A shared price never gets a
// vendor.
TGood pParsePriceRow(int row, bool shared, const StrGrid& sheet, const PriceLayout& l, const QDate& fitDate)
{
    TGood g;
    // The cut to 100 comes before trimming, so leading blanks in the cell count toward the 100.
    g.good = cellOf(sheet, l.good, row).left(100).trimmed();
    if (l.vendor > 0 && !shared)
        g.vendor = cellOf(sheet, l.vendor, row).left(50).trimmed();
    g.gauge = cellOf(sheet, l.gauge, row).trimmed();
    g.uktzed = fCleanUktzed(cellOf(sheet, l.uktzed, row));
    if (l.numberSert > 0) {
        g.art = cellOf(sheet, l.numberSert, row).trimmed().left(20);
        if (!g.art.isEmpty())  // an empty model puts no blank in front of the name
            g.good = (g.art + QLatin1Char(' ') + g.good).left(100);
    }
    g.specific = cellOf(sheet, l.numberReg, row).trimmed().left(300);
    g.descrip = cellOf(sheet, l.comment, row).trimmed().left(3000);
    g.barcode = cellOf(sheet, l.barcode, row).trimmed();
    // Only the text after the first comma is kept: "abc, 4820000" gives "4820000".
    if (const int comma = int(g.barcode.indexOf(QLatin1Char(','))); comma >= 0)
        g.barcode = g.barcode.mid(comma + 1).trimmed();
    g.morion = wholeNumber(cellOf(sheet, l.morion, row));
    g.box = int(wholeNumber(cellOf(sheet, l.box, row)));
    g.total = int(wholeNumber(cellOf(sheet, l.total, row)));
    // Without a supplier-code column, codeout is 0 and g.code is never written.
    g.codeout = l.codeOut > 0 ? fSupplierCode(cellOf(sheet, l.codeOut, row), &g.code) : 0;
    g.nds = l.nds > 0 ? fNdsOfCell(cellOf(sheet, l.nds, row)) : 20;
    // withNds == 1 keeps the prices as read; any other value adds the VAT. Example: nds 7 and a
    // price cell "100" give 107.00, nds 20 gives 120.00.
    const double factor = l.withNds == 1 ? 1.0 : 1.0 + g.nds / 100.0;
    auto money = [&](int column) {
        const QString text = cellOf(sheet, column, row);
        // An empty cell gives 0 without parsing; otherwise rounding to 2 places comes after the
        // multiplication.
        return text.isEmpty() ? 0.0 : fRoundCurr(2, fStrToFloatAny(text) * factor);
    };
    g.price = money(l.price);
    g.priceout = money(l.priceOut);
    const QString fit = cellOf(sheet, l.fitDate, row);
    // A date in the row replaces the caller's date only when the cell is not empty.
    g.fitdate = fit.isEmpty() ? fitDate : fStrToDateDef(fit);
    g.currency = l.currency;
    return g;
}

// The first layout in list order whose check points match the sheet wins. The result is -1 for no
// match or an empty list.
int fMatchLayout(const QList<PriceLayout>& layouts, const StrGrid& sheet)
{
    for (int i = 0; i < layouts.size(); ++i)
        if (fCheckPointsMatch(fParseCheckPoints(layouts[i].checkPrice), sheet))
            return i;
    return -1;
}

// Opens the dataset if needed and turns each record into one PriceLayout, in record order. A field
// the dataset does not carry reads as 0 or empty text instead of failing.
QList<PriceLayout> readLayouts(zfb::Dataset& ds)
{
    QList<PriceLayout> list;
    if (!ds.isOpen())
        ds.open();
    auto num = [&](int row, const char* name) {
        const int i = ds.fieldIndex(QLatin1String(name));
        return i < 0 ? 0 : ds.rowValue(row, i).toInt();
    };
    auto text = [&](int row, const char* name) {
        const int i = ds.fieldIndex(QLatin1String(name));
        return i < 0 ? QString() : ds.rowValue(row, i).toString();
    };
    for (int r = 0; r < ds.recordCount(); ++r) {
        PriceLayout l;
        l.supplierId = num(r, "FSUPPLIERS_ID");
        l.supplierName = text(r, "FNAME");
        l.beginRow = num(r, "FBEGINROW");
        l.good = num(r, "FGOOD");
        l.vendor = num(r, "FVENDOR");
        l.nameAndModel = num(r, "FNAMEANDMODEL");
        l.price = num(r, "FPRICE");
        l.priceOut = num(r, "FPRICEOUT");
        l.nds = num(r, "FNDS");
        l.withNds = num(r, "FWITHNDS");
        l.barcode = num(r, "FBARCODE");
        l.morion = num(r, "FMORION");
        l.codeOut = num(r, "FCODEOUT");
        l.uktzed = num(r, "FUKTZED");
        l.box = num(r, "FBOX");
        l.gauge = num(r, "FGUAGE");
        l.total = num(r, "FTOTAL");
        l.fitDate = num(r, "FFITDATE");
        l.numberSert = num(r, "FNUMBERSERT");
        l.numberReg = num(r, "FNUMBERREG");
        l.comment = num(r, "FCOMMENT");
        l.currency = num(r, "FCURRENCY");
        if (l.currency < 1)
            l.currency = 1;  // a layout without currency: hryvnia, the designer's default
        l.findCol = num(r, "FFINDCOL");
        l.checkPrice = text(r, "FCHECKPRICE");
        list.append(l);
    }
    return list;
}

bool fFindSupplier(zfb::Dataset& layouts, const StrGrid& sheet, zentor::Feedback& memo, qint64* supplier, PriceLayout* layout)
{
    try {
        const QList<PriceLayout> list = readLayouts(layouts);
        const int found = fMatchLayout(list, sheet);
        if (found < 0) {
            pLogLine(&memo, fTrs(QStringLiteral("НЕ УДАЛОСЬ ОПРЕДЕЛИТЬ ПОСТАВЩИКА ПРАЙСА")));
            return false;
        }
        // The index from fMatchLayout equals the record number because readLayouts appended one
        // layout per record in order. This leaves the dataset positioned on the matched layout.
        layouts.setCurrentRow(found);
        if (supplier)
            *supplier = list[found].supplierId;
        if (layout)
            *layout = list[found];
        pLogLine(&memo, fTrs(QStringLiteral("Найден поставщик-")) + list[found].supplierName + fTrs(QStringLiteral(" с кодом-")) +
                            QString::number(list[found].supplierId));
        return true;
    } catch (const std::exception& e) {
        pLogLine(&memo, fTrs(QStringLiteral("Ошибка определения поставщика прайса-")) + zfb::errorText(e), true);
        return false;
    }
}

bool fReadPriceSheet(const QString& path, StrGrid& sheet, QString* error)
{
    zlog::trace(QStringLiteral("uExport.pXlsToStrGrid xlsname=") + path);
    return fReadSheetToStrGrid(path, sheet, CellForm::Plain, error, u';');
}

}  // namespace zprice
