/*
 * Builds and writes a workbook that compares suppliers' prices. fBuildPriceSheet runs the
 * goods-list statement from fBuildPriceList and indexes its rows by key. It then reads every price
 * line once, keeping for each row and supplier the best line after markup and rounding. Finally it
 * orders the supplier columns by name and marks each row's lowest in-stock price. fWritePriceSheet
 * writes that sheet into a ".part" file and renames it over the target only after the workbook
 * closes, and fExportPriceSheet runs the two in that order, turning failures into log lines and
 * *error.
 */
#include "zentor/app/uPriceSheet.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/sheet/write/NewWorkbook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zentor {

namespace {

// The goods list key the offers of a row are found by, and the same key of a price line:
// names and Morion mode show every line of the standard name, goods mode those of the card.
const char* rowKeyField(PriceListMode mode) { return mode == PriceListMode::Goods ? "ID" : "G_ID"; }

// Only the phrase is translated; the value is appended as given, giving "phrase: value".
QString labelled(const char* phrase, const QString& value)
{
    return fTrs(QString::fromUtf8(phrase)) + QStringLiteral(": ") + value;
}

// Builds the texts of the heading's third row. Supplier, VAT and availability always appear, the
// search only when set, then at most one mode line and at most one markup line, with per-line
// markup taking precedence over the grid when both are on.
QStringList filterTexts(const PriceSheetOptions& o)
{
    const PriceListFilter& f = o.filter;
    const QString all = fTrs(QStringLiteral("Все"));
    QStringList out;
    out << labelled("Поставщик", f.supplier.isEmpty() ? all : f.supplier);
    // A negative rate means every rate, the same case in which fBuildPriceList adds no VAT
    // condition.
    out << labelled("НДС", f.nds < 0 ? all : QString::number(f.nds));
    out << labelled("Наличие", f.present ? fTrs(QStringLiteral("Да")) : fTrs(QStringLiteral("Нет")));
    if (!f.search.isEmpty())
        out << labelled("Фильтр", f.search);
    if (f.mode == PriceListMode::Names)
        out << fTrs(QStringLiteral("Отображать наименования без изготовителей"));
    else if (f.mode == PriceListMode::Morion)
        out << fTrs(QStringLiteral("Вместо кода товара отображать код Морион"));
    if (o.markup.line)
        out << fTrs(QStringLiteral("Делать наценку на товар согласно колонки наценка"));
    else if (o.markup.grid)
        out << fTrs(QStringLiteral("Делать наценку на товар согласно сетке"));
    return out;
}

// The workbook writer takes std::string, so every text passes through here.
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

PriceSheet fBuildPriceSheet(zfb::Transaction& tr, const PriceSheetOptions& o)
{
    PriceSheet sheet;
    sheet.made = QDateTime::currentDateTime();
    sheet.filterTexts = filterTexts(o);
    const PriceListMode mode = o.filter.mode;

    // 1. The goods list, as the page opens it; its rows by their key.
    QHash<qint64, std::vector<int>> rowsOfKey;
    {
        const PriceListSql list = fBuildPriceList(o.filter);
        zfb::Query q(tr);
        q.prepare(list.lines.join(QLatin1Char('\n')));
        for (auto it = list.params.cbegin(); it != list.params.cend(); ++it)
            q.setValue(it.key(), it.value());
        q.open();
        // Column positions are looked up by name once, before the loop; the key column is ID in
        // goods mode and G_ID otherwise.
        const int id = q.columnIndex(QStringLiteral("ID")), good = q.columnIndex(QStringLiteral("FGOOD")),
                  vendor = q.columnIndex(QStringLiteral("FVENDOR")), nds = q.columnIndex(QStringLiteral("FNDS")),
                  key = q.columnIndex(QLatin1String(rowKeyField(mode)));
        while (q.next()) {
            PriceSheetRow row;
            row.id = q.value(id);
            row.good = q.asString(good);
            row.vendor = q.asString(vendor);
            row.nds = int(q.asInt(nds));
            // The index is taken before the push, so it equals the row's position: the third row
            // read gets index 2. Several rows can share one key, hence a list per key.
            rowsOfKey[q.asInt(key)].push_back(int(sheet.rows.size()));
            sheet.rows.push_back(std::move(row));
        }
    }
    // With no rows there are no price lines to match; the date and filter texts are still set.
    if (sheet.rows.empty())
        return sheet;

    // 2. Every price line in one pass: the supplier's column from a map made as the
    // suppliers appear, the line kept when it beats the supplier's line of the row so far.
    struct Best {
        double price;
        int present;
    };
    QHash<qint64, QString> supplierName;
    {
        zfb::Query q(tr);
        q.prepare(QStringLiteral("SELECT id,fname FROM tsuppliers"));
        q.open();
        while (q.next())
            supplierName.insert(q.asInt(0), q.asString(1).trimmed());
    }
    QHash<qint64, int> columnOfSupplier;
    QList<QPair<QString, qint64>> supplierNames;
    // Per row, per supplier column (grown as columns appear).
    std::vector<std::vector<Best>> best(sheet.rows.size());
    // NaN marks a supplier cell that has no line yet.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    {
        // Only with a supplier chosen and findGoods off are the lines limited to that supplier.
        // VAT and availability filters are not applied here, so every line of a listed row counts.
        const bool oneSupplier = !o.filter.supplier.isEmpty() && !o.findGoods;
        // Goods mode needs no join: the line names its card.
        QString sql = mode == PriceListMode::Goods
                          ? QStringLiteral("SELECT p.fsuppliers_id,p.fgoodsvendors_id,p.fprice,p.fpriceout,p.fmarkup,p.ftype "
                                           "FROM tprice p")
                          : QStringLiteral("SELECT p.fsuppliers_id,gv.fgoods_id,p.fprice,p.fpriceout,p.fmarkup,p.ftype "
                                           "FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id");
        if (oneSupplier)
            sql += QStringLiteral(" WHERE p.fsuppliers_id IN (SELECT id FROM tsuppliers WHERE fname=:fsupplier)");
        zfb::Query q(tr);
        q.prepare(sql);
        if (oneSupplier)
            q.setText(QStringLiteral("fsupplier"), o.filter.supplier);
        q.open();
        const bool markup = o.markup.grid || o.markup.line;
        while (q.next()) {
            // Lines whose key belongs to no listed row are skipped.
            const auto rows = rowsOfKey.constFind(q.asInt(1));
            if (rows == rowsOfKey.cend())
                continue;
            const qint64 supplier = q.asInt(0);
            auto col = columnOfSupplier.constFind(supplier);
            if (col == columnOfSupplier.cend()) {
                if (!supplierName.contains(supplier))
                    continue;  // a line without its supplier is in no list
                // Columns are numbered in order of first appearance; insert's iterator replaces
                // the failed lookup so the code below can use it.
                col = columnOfSupplier.insert(supplier, int(supplierNames.size()));
                supplierNames.append({supplierName.value(supplier), supplier});
            }
            const double price = q.asDouble(2);
            const int present = int(q.asInt(5));
            for (int r : *rows) {
                double retail = price;
                if (markup) {
                    QString why;
                    // Markup depends on the row's VAT, so it is computed per row. Only the first
                    // non-empty message is kept.
                    retail = fRetailPrice(o.markup, sheet.rows[size_t(r)].nds, price, q.asDouble(3), int(q.asInt(4)), &why);
                    if (!why.isEmpty() && sheet.markupError.isEmpty())
                        sheet.markupError = why;
                }
                // Rounding before the comparison makes ties compare on the kopecks that are shown.
                retail = fRoundCurr(2, retail);
                std::vector<Best>& cells = best[size_t(r)];
                if (cells.size() <= size_t(*col))
                    cells.resize(size_t(*col) + 1, Best{kNone, 0});
                Best& b = cells[size_t(*col)];
                const bool inStock = present > 0, bestInStock = b.present > 0;
                // The first line is always taken, an in-stock line replaces one that is not, and
                // with the same stock state a strictly lower price wins. Example: 10.00 absent,
                // then 12.00 present replaces it, then 11.50 present replaces that, and a later
                // 11.50 present keeps the earlier one.
                if (std::isnan(b.price) || (inStock && !bestInStock) || (inStock == bestInStock && retail < b.price))
                    b = Best{retail, present};
            }
        }
    }

    // 3. The columns by supplier name; each row's best price among the offers in stock.
    std::vector<int> order(size_t(supplierNames.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Names are compared locale-aware; equal names fall back to the supplier key so their order is
    // fixed.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = QString::localeAwareCompare(supplierNames[a].first, supplierNames[b].first);
        return c != 0 ? c < 0 : supplierNames[a].second < supplierNames[b].second;
    });
    for (int i : order)
        sheet.suppliers << supplierNames[i].first;
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        PriceSheetRow& row = sheet.rows[r];
        // Every row gets one offer per column; offers never filled stay has=false and print as
        // empty cells.
        row.offers.resize(order.size());
        double lowest = kNone;
        for (size_t c = 0; c < order.size(); ++c) {
            // order[c] maps a displayed column to its first-appearance index in best.
            const size_t from = size_t(order[c]);
            // best[r] can be shorter than the column count because it grows only as lines appear.
            if (from >= best[r].size() || std::isnan(best[r][from].price))
                continue;
            PriceSheetOffer& offer = row.offers[c];
            offer.has = true;
            offer.price = best[r][from].price;
            offer.present = best[r][from].present;
            // Only in-stock offers compete for the lowest price; a row with none in stock marks
            // nothing.
            if (offer.present > 0 && (std::isnan(lowest) || offer.price < lowest))
                lowest = offer.price;
        }
        if (!std::isnan(lowest))
            for (PriceSheetOffer& offer : row.offers)
                offer.best = offer.has && offer.present > 0 && offer.price == lowest;
    }
    return sheet;
}

// Rows 1–4 hold the title, date, filters and legend, and row 6 has supplier names merged over
// their two columns. Row 7 names each column and data starts at row 8. The frozen panes keep seven
// rows and three columns in view.
bool fWritePriceSheet(const PriceSheet& sheet, const QString& path, QString* error, Feedback* fb)
{
    NullFeedback quiet;
    // Without a feedback object, progress goes to a local NullFeedback.
    ProgressScope progress(fb ? *fb : quiet, qint64(sheet.rows.size()));
    using zsheet::CellValue;
    constexpr int kHeadingRow = 6;  // supplier names; the row below names the pair's columns
    constexpr int kFixedColumns = 3;
    zsheet::NewWorkbook::Options options;
    options.frozenRows = kHeadingRow + 1;
    options.frozenColumns = kFixedColumns;
    options.sheetName = utf8(fTrs(QStringLiteral("Сравнение цен")));
    // Written beside the target and renamed over it once complete.
    const QString part = path + QStringLiteral(".part");
    // The workbook exists only inside the lambda, so it is destroyed before the part file is
    // removed or renamed.
    const auto write = [&]() -> bool {
        zsheet::NewWorkbook wb(part.toStdString(), options);
        if (!wb.ok())
            return setError(error, QString::fromStdString(wb.errorText()));
        auto loose = [](const QString& text) { return CellValue::str(utf8(text)).with(CellValue::Loose); };
        wb.writeRow(1, {loose(fTrs(QStringLiteral("Сравнение цен поставщиков")))}, true);
        wb.writeRow(2, {loose(fTrs(QStringLiteral("Дата")) + QStringLiteral(": ") +
                              sheet.made.toString(QStringLiteral("dd.MM.yyyy HH:mm")))});
        wb.writeRow(3, {loose(sheet.filterTexts.join(QStringLiteral("; ")))});
        wb.writeRow(4, {CellValue::str(utf8(fTrs(QStringLiteral("Лучшая цена")))).with(CellValue::Marked),
                        loose(fTrs(QStringLiteral("Самая низкая цена среди предложений в наличии")))});

        std::vector<CellValue> cells = {CellValue::str("ID"), CellValue::str(utf8(fTrs(QStringLiteral("Наименование")))),
                                        CellValue::str(utf8(fTrs(QStringLiteral("Изготовитель"))))};
        wb.writeRow(kHeadingRow, cells, true);
        for (int s = 0; s < sheet.suppliers.size(); ++s) {
            // Supplier s spans columns 4+2s and 5+2s: s=0 gives 4–5, s=1 gives 6–7.
            const int first = kFixedColumns + 1 + 2 * s;
            wb.mergeCells(kHeadingRow, first, first + 1, utf8(sheet.suppliers[s]), true);
        }
        // The column-name row leaves the three fixed columns blank.
        cells.assign(kFixedColumns, CellValue::empty());
        const std::string price = utf8(fTrs(QStringLiteral("Цена"))), present = utf8(fTrs(QStringLiteral("Наличие")));
        for (int s = 0; s < sheet.suppliers.size(); ++s) {
            cells.push_back(CellValue::str(price));
            cells.push_back(CellValue::str(present));
        }
        wb.writeRow(kHeadingRow + 1, cells, true);

        int rowNumber = kHeadingRow + 2;
        for (const PriceSheetRow& row : sheet.rows) {
            cells.clear();
            bool number = false;
            // The ID can be a number or text depending on the mode; numeric IDs go in as numbers,
            // the rest as strings.
            const qint64 id = row.id.toLongLong(&number);
            cells.push_back(number ? CellValue::num(double(id)) : CellValue::str(utf8(row.id.toString())));
            cells.push_back(CellValue::str(utf8(row.good)));
            cells.push_back(CellValue::str(utf8(row.vendor)));
            for (const PriceSheetOffer& offer : row.offers) {
                if (!offer.has) {
                    cells.push_back(CellValue::empty());
                    cells.push_back(CellValue::empty());
                    continue;
                }
                CellValue p = CellValue::num(offer.price).with(CellValue::Money);
                if (offer.best)
                    p.with(CellValue::Marked);
                cells.push_back(p);
                cells.push_back(CellValue::num(offer.present));
            }
            // A failed row ends the write with the workbook's error; the part file is then removed
            // below.
            if (!wb.writeRow(rowNumber++, cells))
                return setError(error, QString::fromStdString(wb.errorText()));
            progress.step();
        }
        std::string why;
        if (!wb.close(&why))
            return setError(error, QString::fromStdString(why));
        return true;
    };
    // On any write failure the target file is left as it was.
    if (!write()) {
        QFile::remove(part);
        return false;
    }
    // The paths use the file-system encoding, and errno is read right after the call so no other
    // call can overwrite it.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return setError(error, QDir::toNativeSeparators(path) + QStringLiteral(": ") + why);
    }
    return true;
}

bool fExportPriceSheet(zfb::Transaction& tr, const PriceSheetOptions& options, const QString& path, Feedback& fb,
                       int* rows, QString* error)
{
    // The busy state covers both the build and the write.
    BusyScope busy(fb);
    QElapsedTimer timer;
    timer.start();
    zlog::trace(QStringLiteral("uPriceSheet.fExportPriceSheet fname=") + path);
    PriceSheet sheet;
    // Database errors and any other standard exception are both logged and returned as the same
    // kind of message.
    try {
        sheet = fBuildPriceSheet(tr, options);
    } catch (const zfb::Error& e) {
        const QString text = fTrs(QStringLiteral("Ошибка-")) + e.message();
        pWriteLog(text, fb, true);
        return setError(error, text);
    } catch (const std::exception& e) {
        const QString text = fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what());
        pWriteLog(text, fb, true);
        return setError(error, text);
    }
    // A markup problem is logged but does not stop the export.
    if (!sheet.markupError.isEmpty())
        pWriteLog(fTrs(QStringLiteral("Ошибка-")) + sheet.markupError, fb);
    // The row count is set before writing, so the caller has it even when the file cannot be
    // written.
    if (rows)
        *rows = int(sheet.rows.size());
    pWriteLog(fTrs(QStringLiteral("Сохраняем файл-")) + QDir::toNativeSeparators(path), fb);
    QString why;
    if (!fWritePriceSheet(sheet, path, &why, &fb)) {
        const QString text = fTrs(QStringLiteral("Ошибка-")) + why;
        pWriteLog(text, fb, true);
        return setError(error, text);
    }
    // The elapsed milliseconds are shown as a time of day from midnight.
    pWriteLog(fTrs(QStringLiteral("Время выполнения-")) +
                  QTime(0, 0).addMSecs(int(timer.elapsed())).toString(QStringLiteral("HH:mm:ss")),
              fb);
    return true;
}

}  // namespace zentor
