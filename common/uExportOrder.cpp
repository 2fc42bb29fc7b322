// The order form: an archived order filled into the order blank.

#include "common/uExport.h"

#include "common/Feedback.h"
#include "common/uBlanks.h"
#include "common/uExportSupport.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Dataset.h"
#include "platform/sheet/write/BlankWorkbook.h"
#include "platform/sheet/write/NewWorkbook.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

using zexport::detail::ControlsOff;
using zexport::detail::elapsedText;
using zexport::detail::errorText;
using zexport::detail::utf8;
using zsheet::CellValue;

namespace zexport {

// Each path fBlankCandidates gives for the folder and file name of blankPath is tried in turn, and
// the first that exists as a file wins. An empty blankPath, or no candidate on disk, gives empty
// text, which callers take as "write without a blank".
QString resolveBlank(const QString& blankPath)
{
    if (blankPath.isEmpty())
        return QString();
    const QFileInfo info(blankPath);
    for (const QString& path : fBlankCandidates(info.path(), info.fileName(), QString()))
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

namespace {

// Sheet row (1-based) of the first item line, in the blank and in the plain form alike; the firm
// details take rows 1 to 4 and 6 above it.
constexpr int kFirstItemRow = 11;

// The trimmed fadd text when it has any, otherwise the fcodeout text.
std::string itemCode(const OrderItem& item) { return utf8(item.add.isEmpty() ? item.codeOut : item.add); }

// Row 11 gives "=E11*F11", the product of the values written to columns 5 and 6 of the same row.
std::string itemFormula(int row)
{
    // Quantity times price: the R1C1 form "=(RC[-2]*RC[-1])" of the blank's column 7.
    return "=E" + std::to_string(row) + "*F" + std::to_string(row);
}

// Used when no blank was found; it writes the same cell layout the blank gets, firm text in the
// fourth column and items from kFirstItemRow down. Gives false with the reason in *error, which
// must not be null here, when the workbook cannot be created, closed or moved into place.
bool fillPlainOrderForm(const QString& outputPath, const FirmDetails& firm, const std::vector<OrderItem>& items,
                        QString* error)
{
    zsheet::NewWorkbook::Options options;
    options.borders = false;
    // Written beside the target and renamed over it once complete.
    const std::string part = outputPath.toStdString() + ".part";
    zsheet::NewWorkbook wb(part, options);
    if (!wb.ok()) {
        *error = QString::fromStdString(wb.errorText());
        return false;
    }
    // The three empty cells put the firm text in column 4, where the blank has it.
    auto firmRow = [&](int row, const QString& text) {
        wb.writeRow(row, {CellValue::empty(), CellValue::empty(), CellValue::empty(), CellValue::str(utf8(text))});
    };
    firmRow(1, firm.name);
    firmRow(2, firm.address);
    firmRow(3, firm.phone);
    firmRow(4, firm.email);
    firmRow(6, firm.name);
    const int n = static_cast<int>(items.size());
    // Items are written last first: with three items, row 11 gets items[2], row 12 items[1] and
    // row 13 items[0]; the first column holds the loop index, starting at 0.
    for (int i = 0; i < n; ++i) {
        const OrderItem& item = items[n - 1 - i];
        const int row = kFirstItemRow + i;
        const CellValue morion = item.morion.isValid() ? CellValue::num(item.morion.toDouble()) : CellValue::empty();
        wb.writeRow(row, {CellValue::num(i), CellValue::str(itemCode(item)), morion, CellValue::str(utf8(item.name)),
                          CellValue::num(fRoundCurr(2, item.total)), CellValue::num(fRoundCurr(2, item.price)),
                          CellValue::formula(itemFormula(row))});
    }
    std::string err;
    // On a failed close the .part file is removed and an existing target is left as it was.
    if (!wb.close(&err)) {
        std::remove(part.c_str());
        *error = QString::fromStdString(err);
        return false;
    }
    // The system's error text is reported together with the target path.
    if (std::rename(part.c_str(), outputPath.toStdString().c_str()) != 0) {
        std::remove(part.c_str());
        *error = outputPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

// Opens the resolved blank, edits it in memory and saves it under outputPath; without a blank the
// work goes to fillPlainOrderForm.
bool fillOrderForm(const QString& blankPath, const QString& outputPath, const FirmDetails& firm,
                   const std::vector<OrderItem>& items, QString* error)
{
    // A null error pointer is redirected to a local string, so every failure path below can write
    // *error.
    QString dummy;
    if (!error)
        error = &dummy;
    const QString blank = resolveBlank(blankPath);
    if (blank.isEmpty())
        return fillPlainOrderForm(outputPath, firm, items, error);

    zsheet::BlankWorkbook wb;
    std::string err;
    if (!wb.open(blank.toStdString(), &err)) {
        *error = QString::fromStdString(err);
        return false;
    }
    wb.setText(1, 4, utf8(firm.name));
    wb.setText(2, 4, utf8(firm.address));
    wb.setText(3, 4, utf8(firm.phone));
    wb.setText(4, 4, utf8(firm.email));
    wb.setText(6, 4, utf8(firm.name));

    // Every item gets an inserted row below it, so what follows the item area moves down
    // (and ranges over the area grow); all rows are inserted at once, which ends the same.
    const int n = static_cast<int>(items.size());
    // Example with three items: three rows are inserted at row 12, moving the blank's row 12 to
    // 15; items fill rows 11 to 13 and the delete below removes rows 14 and 15. With no items
    // nothing is inserted or removed and row 11 keeps what the blank has.
    if (n > 0)
        wb.insertRows(kFirstItemRow + 1, n);
    for (int i = 0; i < n; ++i) {
        const OrderItem& item = items[n - 1 - i];
        const int row = kFirstItemRow + i;
        wb.setNumber(row, 1, i);
        wb.setText(row, 2, itemCode(item));
        // Clearing, rather than skipping, keeps whatever the blank holds in that cell from staying
        // beside an item without a morion code.
        if (item.morion.isValid())
            wb.setNumber(row, 3, item.morion.toDouble());
        else
            wb.clearCell(row, 3);
        wb.setText(row, 4, utf8(item.name));
        wb.setNumber(row, 5, fRoundCurr(2, item.total));
        wb.setNumber(row, 6, fRoundCurr(2, item.price));
        wb.setFormula(row, 7, itemFormula(row));
    }
    // The empty row inserted last and the blank's spare row after the item area.
    if (n > 0)
        wb.deleteRows(kFirstItemRow + n, 2);

    if (!wb.save(outputPath.toStdString(), &err)) {
        *error = QString::fromStdString(err);
        return false;
    }
    return true;
}

}  // namespace zexport

// Reads the archived order's items by order id and the firm details from the firm dataset, then
// writes the form through fillOrderForm. An empty targetPath writes to a timestamped file in the
// scratch folder and opens it for the user. Failures are logged to the feedback and returned
// through zentor::setError; thrown ones are caught at the end.
bool fExportBlank1Excel(const QString& targetPath, const QString& blankPath, qint64 orderId,
                        zentor::Feedback& feedback, zfb::Dataset& items, zfb::Dataset& firm, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    zlog::trace(QStringLiteral("fExportBlank1Excel fname=") + targetPath + QStringLiteral(" blank=") + blankPath +
          QStringLiteral(" id=") + QString::number(orderId));
    try {
        items.close();
        items.setSql(QStringLiteral(
            "SELECT oai.fcodeout,gv.fmorion,g.fname,oai.ftotal,oai.fprice,oai.fadd FROM torderarch oa,tgoodsvendors "
            "gv,tgoods g,torderarchitems oai WHERE g.id=gv.fgoods_id AND oai.fgoodsvendors_id=gv.id AND "
            "oa.id=oai.forderarch_id  AND oa.id=:id"));
        items.clearParams();
        items.setParam(QStringLiteral("id"), orderId);
        items.open();
        pWriteLog(items.sqlText(), feedback);
        // An order without items is reported and no form is written.
        if (items.isEmpty()) {
            const QString text = fTrs(QStringLiteral("Данных по запросу не найдено"));
            pWriteLog(text, feedback);
            return zentor::setError(error, text);
        }
        std::vector<zexport::OrderItem> list;
        {
            // Held for the loop and the rewind to the first record, released at the closing brace.
            ControlsOff off(&items);
            for (items.first(); !items.eof(); items.next()) {
                zexport::OrderItem item;
                item.codeOut = zexport::fieldText(items.value(QStringLiteral("fcodeout")));
                item.add = items.asString(QStringLiteral("fadd")).trimmed();
                const QVariant morion = items.value(QStringLiteral("fmorion"));
                // A null morion stays an invalid QVariant, which both form writers turn into an
                // empty cell.
                if (morion.isValid() && !morion.isNull())
                    item.morion = morion;
                item.name = items.asString(QStringLiteral("fname"));
                item.total = items.asDouble(QStringLiteral("ftotal"));
                item.price = items.asDouble(QStringLiteral("fprice"));
                list.push_back(item);
            }
            items.first();
        }

        zexport::FirmDetails details;
        // The firm dataset is opened here only when it is bound; if it stays closed or is empty,
        // the details stay empty text and the firm rows of the form are blank.
        if (!firm.isOpen() && firm.isBound())
            firm.open();
        if (firm.isOpen() && !firm.isEmpty()) {
            // A column missing from the firm query gives empty text instead of an error.
            auto text = [&](const char* name) {
                return firm.fieldIndex(QLatin1String(name)) < 0 ? QString() : firm.asString(QLatin1String(name));
            };
            details.name = text("FNAME");
            details.address = text("FADDRESS");
            details.phone = text("FPHONE");
            details.email = text("FEMAIL");
        }

        QString output = targetPath;
        if (output.isEmpty()) {
            // Example: order 42 written at 14:30:05.123 gives order_42_143005123.xlsx in the
            // scratch folder, whose path is created first.
            output = zexport::scratchFolder() + QStringLiteral("/order_") + QString::number(orderId) +
                     QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("HHmmsszzz")) +
                     QStringLiteral(".xlsx");
            QDir().mkpath(QFileInfo(output).absolutePath());
        }
        const QString blank = zexport::resolveBlank(blankPath);
        // A blank that was asked for but not found is only logged; fillOrderForm then writes the
        // plain form.
        if (!blankPath.isEmpty() && blank.isEmpty())
            pWriteLog(fTrs(QStringLiteral("Не найден бланк-")) + QDir::toNativeSeparators(blankPath) + QStringLiteral(". ") +
                          fTrs(QStringLiteral("Документ будет записан без бланка")),
                      feedback);
        // A filled form never takes the blank's place: the next form would be filled into it.
        if (!blank.isEmpty() && !targetPath.isEmpty() &&
            QFileInfo(blank).canonicalFilePath() == QFileInfo(targetPath).canonicalFilePath())
            throw std::runtime_error(utf8(fTrs(QStringLiteral("Заполненный документ нельзя записать на место бланка-")) +
                                          QDir::toNativeSeparators(targetPath)));
        // An existing form is replaced only by a complete new one.
        QString why;
        // A failure comes back as text and is rethrown, so the catch below logs it like any other
        // error.
        if (!zexport::fillOrderForm(blank, output, details, list, &why))
            throw std::runtime_error(utf8(why));
        // Only the scratch file is opened; a file written to an explicit target is not.
        if (targetPath.isEmpty() && !zexport::openForUser(QString(), output))
            throw std::runtime_error(
                utf8(fTrs(QStringLiteral("Не удалось открыть файл-")) + QDir::toNativeSeparators(output)));
        pWriteLog(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), feedback);
        return true;
    } catch (const std::exception& e) {
        const QString text = fTrs(QStringLiteral("Ошибка-")) + errorText(e);
        pWriteLog(text, feedback);
        return zentor::setError(error, text);
    }
}
