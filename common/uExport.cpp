// The table export: grids and query results into workbooks and semicolon text files, and
// the showing of written files to the user.

#include "common/uExport.h"

#include "common/Feedback.h"
#include "common/uExportSupport.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/os/Os.h"
#include "platform/sheet/write/NewWorkbook.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTime>

#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

namespace zexport {

namespace {

// The opener installed by setOpener, kept in a function-local static. It stays empty until set,
// and openForUser then takes its default path.
Opener& opener()
{
    static Opener o;
    return o;
}

// The scratch folder set by setScratchFolder. The empty string means none is set, and
// scratchFolder then makes its own.
QString& scratchOverride()
{
    static QString s;
    return s;
}

}  // namespace

// openForUser tests this function for emptiness, so installing an empty Opener brings the default
// behaviour back.
void setOpener(Opener o) { opener() = std::move(o); }

// Tries three ways in order. First an installed opener, whose result is returned as is. Then a
// non-empty program found on the search path, started detached with the file as its only argument.
// Otherwise the desktop's handler. A program name that is not found falls through to the desktop
// handler.
bool openForUser(const QString& program, const QString& file)
{
    if (opener())
        return opener()(program, file);
    if (!program.isEmpty()) {
        const QString exe = QStandardPaths::findExecutable(program);
        if (!exe.isEmpty())
            return QProcess::startDetached(exe, {file});
    }
    return zos::openWithDesktop(file);
}

// An empty folder clears the setting, so scratchFolder goes back to its private temporary folder.
void setScratchFolder(const QString& folder) { scratchOverride() = folder; }

// A set folder always wins. The private folder is made only on the first call that needs it, and
// the same path is returned for the rest of the run.
QString scratchFolder()
{
    if (!scratchOverride().isEmpty())
        return scratchOverride();
    // One private folder per run; it stays after exit because the files are still open
    // in the programs that show them.
    static const QString folder = [] {
        // QTemporaryDir replaces the trailing XXXXXX with random characters. If the folder cannot
        // be made, the system temporary folder itself is used instead.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zentor-export-XXXXXX"));
        dir.setAutoRemove(false);
        return dir.isValid() ? dir.path() : QDir::tempPath();
    }();
    return folder;
}

// Sets both process-wide values. The destructor resets them to the defaults, not to whatever was
// installed before.
ScopedOpener::ScopedOpener(Opener o, const QString& folder)
{
    setOpener(std::move(o));
    setScratchFolder(folder);
}

ScopedOpener::~ScopedOpener()
{
    setOpener({});
    setScratchFolder(QString());
}

}  // namespace zexport

// ---------------------------------------------------------------------------------------
// Shared pieces

namespace zexport::detail {

// UTF-8 bytes in a std::string, the form the workbook cells take.
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Number text without grouping; integral values without a fraction.
QString numberText(double v, QChar decimal)
{
    if (std::isfinite(v) && std::fabs(v) < 1e15 && v == std::trunc(v))
        return QString::number(static_cast<qint64>(v));
    char buf[40];
    // 15 significant digits, as people see numbers (no binary tails like 0.1+0.2).
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, res.ptr - buf);
    if (decimal != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), decimal);
    return s;
}

QString dateTimeText(const QDateTime& dt)
{
    // Only an exact 00:00:00.000 counts as midnight. Such a value prints as a date alone, so a
    // real event at midnight also loses its time.
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

QString elapsedText(const QElapsedTimer& timer)
{
    // QTime wraps at 24 hours, so a run of 25 hours prints as 01:00:00.
    return QTime(0, 0).addMSecs(static_cast<int>(timer.elapsed())).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace zexport::detail

namespace {

using namespace zexport::detail;
using zsheet::CellValue;

// Halves away from zero, on the value as people see it (15 significant digits), so that
// 2.345 gives 2.35 although its binary value lies a little below.
double roundHalfAway2(double v)
{
    if (!std::isfinite(v) || v == 0)
        return v;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const std::string text(buf, res.ptr);  // d.dddddddddddddde+XX
    const size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    const int exponent = std::stoi(text.substr(e + 1));
    const long long mantissa = std::stoll(digits);  // v = mantissa * 10^(exponent-14)
    const int shift = 12 - exponent;                // cents = mantissa / 10^shift
    if (shift <= 0)
        return v;                                   // no fraction below the cents
    if (shift > 15)
        return 0.0;
    long long p = 1;
    for (int i = 0; i < shift; ++i)
        p *= 10;
    long long cents = mantissa / p;
    if ((mantissa % p) * 2 >= p)
        ++cents;
    return std::copysign(static_cast<double>(cents) / 100.0, v);
}

// Milliseconds go into the seconds as a fraction, so 12:00:01.500 gives 1.5 seconds.
CellValue dateTimeCell(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return CellValue::dateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0);
}

// --- grid export ---

enum class ColumnKind { Text, Integer, Float, DateTime, Other };

// Only the Qt value types listed here have a kind of their own. Booleans and anything else give
// Other, which gridCell handles by conversion.
ColumnKind kindOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return ColumnKind::Text;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ColumnKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnKind::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ColumnKind::DateTime;
    default:
        return ColumnKind::Other;
    }
}

// The kind of a dataset field's column.
std::optional<ColumnKind> kindOfField(zfb::FieldType t)
{
    switch (t) {
    case zfb::FieldType::Text:
        return ColumnKind::Text;
    case zfb::FieldType::SmallInt:
    case zfb::FieldType::Integer:
    case zfb::FieldType::BigInt:
        return ColumnKind::Integer;
    case zfb::FieldType::Double:
        return ColumnKind::Float;
    case zfb::FieldType::Date:
    case zfb::FieldType::DateTime:
        return ColumnKind::DateTime;
    case zfb::FieldType::Unknown:
        return std::nullopt;
    default:
        return ColumnKind::Other;
    }
}

// Null cells stay empty. Float values are rounded to cents. Dates and times are written as the
// text "dd.MM.yyyy[ H:mm:ss]", not as date cells. In an Other column, any value that converts to a
// number becomes a numeric cell, except a QString. That way a text such as "007" keeps its leading
// zeros.
CellValue gridCell(const QVariant& v, ColumnKind kind)
{
    if (!v.isValid() || v.isNull())
        return CellValue::empty();
    switch (kind) {
    case ColumnKind::Text:
        return CellValue::str(utf8(v.toString()));
    case ColumnKind::Integer:
        return CellValue::num(static_cast<double>(v.toLongLong()));
    case ColumnKind::Float:
        return CellValue::num(roundHalfAway2(v.toDouble()));
    case ColumnKind::DateTime:
        return CellValue::str(utf8(dateTimeText(v.toDateTime())));
    case ColumnKind::Other:
        break;
    }
    bool isNumber = false;
    const double d = v.toDouble(&isNumber);
    if (isNumber && v.metaType().id() != QMetaType::QString)
        return CellValue::num(d);
    return CellValue::str(utf8(v.toString()));
}

// --- query export ---

bool isWorkbookInteger(zfb::FieldType t) { return t == zfb::FieldType::Integer; }

// Unlike gridCell, doubles are written unrounded and DateTime fields become real date cells. Only
// Integer fields become numbers. SmallInt, BigInt, Date and every other type are written as the
// text fieldText gives.
CellValue queryCell(const QVariant& v, zfb::FieldType type)
{
    if (!v.isValid() || v.isNull())
        return CellValue::empty();
    if (isWorkbookInteger(type))
        return CellValue::num(static_cast<double>(v.toLongLong()));
    if (type == zfb::FieldType::Double)
        return CellValue::num(v.toDouble());
    if (type == zfb::FieldType::DateTime)
        return dateTimeCell(v.toDateTime());
    return CellValue::str(utf8(zexport::fieldText(v)));
}

QString lowerFormat(const QString& format) { return format.trimmed().toLower(); }

// A failure the user must see: logged, shown to the feedback's log and in a box, and
// given to the caller.
bool fail(zentor::Feedback& feedback, const QString& text, QString* error)
{
    // The true argument makes pWriteLog show the text in a box as well. The callers take the value
    // returned here as their own result.
    pWriteLog(text, feedback, true);
    return zentor::setError(error, text);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The text format

namespace zexport {

// ["a;b", "c"] gives "ab;c;" followed by CR LF. Every field, the last one too, ends with ";". An
// empty list gives only CR LF.
QString semicolonLine(const QStringList& fields)
{
    QString line;
    for (const QString& f : fields) {
        QString text = f;
        text.remove(QLatin1Char(';'));
        line += text;
        line += QLatin1Char(';');
    }
    line += QStringLiteral("\r\n");
    return line;
}

// Null values give an empty field. Types not listed here use QVariant's own conversion, so
// integers print without grouping.
QString fieldText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // decimalPoint() returns a string in Qt 6, so its first character is taken.
        return numberText(value.toDouble(), QLocale::system().decimalPoint().at(0));
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("H:mm:ss"));
    default:
        return value.toString();
    }
}

// A null model gives an empty list. Each entry holds the logical column index and its horizontal
// DisplayRole header.
QList<GridColumn> modelColumns(const QAbstractItemModel* model)
{
    QList<GridColumn> columns;
    for (int c = 0, n = model ? model->columnCount() : 0; c < n; ++c)
        columns.append({c, model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()});
    return columns;
}

// The format is trimmed, and the match on "xls" ignores case. The last letter of the format sets
// the case of the added x: "XLS" gives ".XLSX" and "Xls" gives ".Xlsx". Every other format is
// appended unchanged.
QString exportFileName(const QString& base, const QString& formatText)
{
    const QString format = formatText.trimmed();
    if (format.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        const bool upper = format.at(format.size() - 1).isUpper();
        return base + QLatin1Char('.') + format + (upper ? QLatin1Char('X') : QLatin1Char('x'));
    }
    return base + QLatin1Char('.') + format;
}

}  // namespace zexport

// ---------------------------------------------------------------------------------------
// The exports

bool fExportModelToExcel(QAbstractItemModel* model, const QList<zexport::GridColumn>& shown, const QString& name,
                         zentor::Feedback& feedback, QString* error)
{
    zentor::BusyScope busy(feedback);
    zlog::trace(QStringLiteral("uExport.fExportDBGridToExcel fname= blank= dbgrid.name=") + name);  // the log file only
    // A null or empty model only tells the user and counts as success. No file is written.
    if (!model || model->rowCount() == 0) {
        feedback.tell(fTrs(QStringLiteral("Данных по запросу не найдено")));
        return true;
    }

    QElapsedTimer timer;
    timer.start();
    bool result = true;
    try {
        struct Column {
            int logical;
            QString label;
            ColumnKind kind = ColumnKind::Other;
        };
        std::vector<Column> columns;
        // Requested columns outside the model's range are dropped without a message.
        for (const zexport::GridColumn& c : shown)
            if (c.column >= 0 && c.column < model->columnCount())
                columns.push_back({c.column, c.title});
        const int rows = model->rowCount();
        // A column's kind: its field's type when the grid shows a dataset, otherwise the
        // type of its values (the first one that is not null).
        auto* datasetModel = qobject_cast<zfb::DatasetModel*>(model);
        // A dataset is used only when the model is a DatasetModel. Any other model has its column
        // kinds guessed from its values.
        zfb::Dataset* dataset = datasetModel ? datasetModel->dataset() : nullptr;
        for (Column& c : columns) {
            if (dataset) {
                // A negative field index means the column has no field, so its values are sampled
                // instead.
                const int fi = datasetModel->fieldOfColumn(c.logical);
                if (fi >= 0)
                    if (const auto k = kindOfField(dataset->field(fi).type)) {
                        c.kind = *k;
                        continue;
                    }
            }
            // A column whose every value is null keeps the kind Other.
            for (int r = 0; r < rows; ++r) {
                const QVariant v = model->data(model->index(r, c.logical), Qt::EditRole);
                if (v.isValid() && !v.isNull()) {
                    c.kind = kindOf(v);
                    break;
                }
            }
        }
        ControlsOff off(dataset);

        // The timestamp includes milliseconds, so two exports of the same grid in one run get
        // different files.
        const QString path = zexport::scratchFolder() + QLatin1Char('/') +
                             (name.isEmpty() ? QStringLiteral("export") : name) + QLatin1Char('_') +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")) +
                             QStringLiteral(".xlsx");
        // The scratch folder may be set to a folder that does not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        zsheet::NewWorkbook wb(path.toStdString());
        if (!wb.ok())
            throw std::runtime_error(wb.errorText());
        std::vector<CellValue> cells;
        // setTextColumn takes 1-based column numbers, hence i + 1.
        for (size_t i = 0; i < columns.size(); ++i) {
            cells.push_back(CellValue::str(utf8(columns[i].label)));
            if (columns[i].kind == ColumnKind::Text)
                wb.setTextColumn(static_cast<int>(i) + 1);
        }
        wb.writeRow(1, cells, true);
        zentor::ProgressScope progress(feedback, rows);
        // Grid row r goes to sheet row r + 2, because row 1 holds the titles.
        for (int r = 0; r < rows; ++r) {
            cells.clear();
            for (const Column& c : columns)
                cells.push_back(gridCell(model->data(model->index(r, c.logical), Qt::EditRole), c.kind));
            if (!wb.writeRow(r + 2, cells)) {
                // The row is written again as the texts the grid shows.
                cells.clear();
                for (const Column& c : columns)
                    cells.push_back(CellValue::str(
                        utf8(model->data(model->index(r, c.logical), Qt::DisplayRole).toString())));
                wb.writeRow(r + 2, cells);
            }
            progress.step();
        }
        std::string err;
        // A failure to close lands in the catch below, so the user sees it.
        if (!wb.close(&err))
            throw std::runtime_error(err);
        // An empty program means the installed opener, or else the desktop's handler.
        if (!zexport::openForUser(QString(), path))
            throw std::runtime_error(
                utf8(fTrs(QStringLiteral("Не удалось открыть файл-")) + QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        // Every failure, from the workbook, the close or the open step, ends here. The elapsed
        // time below is logged in either case.
        result = fail(feedback, fTrs(QStringLiteral("Ошибка-")) + errorText(e), error);
    }
    zlog::trace(QStringLiteral("uExport.fExportDBGridToExcel Time-") + elapsedText(timer));
    return result;
}

bool fExportSQLToExcelCSV(const QString& sql, const QString& fileName, const QString& format, const QString& appExe,
                          zentor::Feedback& feedback, zfb::Dataset& query, const QHash<QString, QVariant>& params,
                          QString* error, const QStringList& titles)
{
    zentor::BusyScope busy(feedback);
    zlog::trace(QStringLiteral("uExport.fExportSQLToExcelCSV blank= fname=") + fileName + QStringLiteral(" tip=") +
                format + QStringLiteral(" app_exe=") + appExe);
    zlog::trace(QStringLiteral("sql=") + sql);
    QElapsedTimer timer;
    timer.start();
    bool written = false;

    // The lowered text only chooses the branch. exportFileName gets the original format so the
    // letter case of the extension is kept.
    const QString tip = lowerFormat(format);
    const bool text = tip == QLatin1String("csv") || tip == QLatin1String("txt");
    const bool book = tip == QLatin1String("xls");
    // An unknown format is traced to the log file only and is not shown to the user.
    if (!text && !book) {
        const QString why = QStringLiteral("uExport.fExportSQLToExcelCSV unknown format-") + format;
        zlog::trace(why);
        return zentor::setError(error, why);
    }

    try {
        try {
            // The old statement is closed and its parameters cleared first. Otherwise parameters
            // bound for a previous statement would still be set.
            query.close();
            query.setSql(sql);
            query.clearParams();
            for (auto it = params.begin(); it != params.end(); ++it)
                query.setParam(it.key(), it.value());
            query.open();
        } catch (const std::exception& e) {
            // If opening the query fails, the function returns at once, before any file is
            // touched.
            return fail(feedback, fTrs(QStringLiteral("Ошибка-")) + errorText(e), error);
        }
        // An empty result is told to the user and also given to the caller as the error text.
        // Nothing is written.
        if (query.isEmpty()) {
            const QString none = fTrs(QStringLiteral("Данных по запросу не найдено"));
            feedback.tell(none);
            return zentor::setError(error, none);
        }
        // The record count drives the progress bar and the workbook limit.
        const int records = query.recordCount();
        const int fields = query.fieldCount();
        const QString target = zexport::exportFileName(fileName, format);
        zlog::trace(QStringLiteral("Add data to file-") + target);
        zentor::ProgressScope progress(feedback, records);

        if (text) {
            pWriteLog(fTrs(QStringLiteral("Сохраняем файл-")) + target, feedback);
            // Written beside the target and renamed at the end: a failure keeps the previous export.
            QSaveFile file(target);
            bool ok = file.open(QIODevice::WriteOnly);
            if (ok) {
                QStringEncoder encoder("windows-1251");
                QStringList line;
                for (int f = 0; f < fields; ++f)
                    line << titles.value(f, query.field(f).name);
                QByteArray chunk = encoder.encode(zexport::semicolonLine(line));
                ControlsOff off(&query);
                // The loop stops at the first short write. Rows are gathered into chunks flushed
                // at 1 MiB, which bounds the memory used on large results.
                for (query.first(); ok && !query.eof(); query.next()) {
                    line.clear();
                    for (int f = 0; f < fields; ++f)
                        line << zexport::fieldText(query.value(f));
                    chunk += encoder.encode(zexport::semicolonLine(line));
                    if (chunk.size() >= (1 << 20)) {
                        ok = file.write(chunk) == chunk.size();
                        chunk.clear();
                    }
                    progress.step();
                }
                // Moves the cursor back to the first record after the walk.
                query.first();
                // The last partial chunk is written, then commit() replaces the target only if
                // every write succeeded.
                ok = ok && file.write(chunk) == chunk.size();
                ok = ok && file.commit();
            }
            if (!ok) {
                // A wrong folder in the settings, a full disk: the user must hear of it.
                const QString why = file.errorString();
                // Discards the partly written file, so the earlier export under the same name
                // survives.
                file.cancelWriting();
                fail(feedback,
                     fTrs(QStringLiteral("Ошибка-")) + QDir::toNativeSeparators(target) + QStringLiteral(": ") + why,
                     error);
            } else {
                written = true;
                // If the program fails to open, the failure is only logged. The file still counts
                // as written.
                if (!appExe.isEmpty() && !zexport::openForUser(appExe, target))
                    pWriteLog(fTrs(QStringLiteral("Файл сохранён, программа для него не открылась-")) +
                                  QDir::toNativeSeparators(target),
                              feedback);
            }
        } else if (records > zexport::kMaxWorkbookRecords) {
            const QString tooMany = fTrs(QStringLiteral("Данных больше 65500! Нужно выгужать в формате CSV"));
            pWriteLog(tooMany, feedback);
            zentor::setError(error, tooMany);
        } else {
            // The sheet row of the record being written, quoted in the error message. It stays 1
            // while the header is written.
            int row = 1;
            try {
                zsheet::NewWorkbook wb(target.toStdString());
                if (!wb.ok())
                    throw std::runtime_error(wb.errorText());
                std::vector<CellValue> cells;
                // An extra first column numbers the records from 1.
                cells.push_back(CellValue::str("№"));
                for (int f = 0; f < fields; ++f)
                    cells.push_back(CellValue::str(utf8(titles.value(f, query.field(f).label()))));
                wb.writeRow(1, cells, true);
                zlog::trace(QStringLiteral("Add records"));
                {
                    ControlsOff off(&query);
                    int n = 0;
                    for (query.first(); !query.eof(); query.next()) {
                        ++n;
                        // Record 1 goes to sheet row 2, below the titles.
                        row = n + 1;
                        cells.clear();
                        cells.push_back(CellValue::num(n));
                        for (int f = 0; f < fields; ++f)
                            cells.push_back(queryCell(query.value(f), query.field(f).type));
                        // Unlike the grid export, a row that cannot be written abandons the whole
                        // workbook.
                        if (!wb.writeRow(row, cells))
                            throw std::runtime_error(wb.errorText());
                        progress.step();
                    }
                    query.first();
                }
                std::string err;
                if (!wb.close(&err))
                    throw std::runtime_error(err);
                // The file is counted as written before it is opened. The result of opening it is
                // not checked.
                written = true;
                if (!appExe.isEmpty()) {
                    zlog::trace(fTrs(QStringLiteral("Открываем отчёт")));
                    zexport::openForUser(appExe, target);
                }
            } catch (const std::exception& e) {
                fail(feedback, fTrs(QStringLiteral("Ошибка-")) + QString::number(row) + QLatin1Char(' ') + errorText(e),
                     error);
            }
        }
        // The elapsed time is reached after success and after the handled failures above, but not
        // when the outer catch fires.
        pWriteLog(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), feedback);
    } catch (const std::exception& e) {
        const QString why = fTrs(QStringLiteral("Ошибка-")) + errorText(e);
        zlog::trace(why + QLatin1Char(' ') + sql);
        zentor::setError(error, why);
    }
    // True only when a text file was committed or a workbook was closed.
    return written;
}
