#include "common/uExport.h"

#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"
#include "platform/os/Os.h"
#include "platform/sheet/write/BlankWorkbook.h"
#include "platform/sheet/write/NewWorkbook.h"
#include "platform/ui/Prompter.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTime>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace zexport {

namespace {

Opener& opener()
{
    static Opener o;
    return o;
}

QString& scratchOverride()
{
    static QString s;
    return s;
}

}  // namespace

void setOpener(Opener o) { opener() = std::move(o); }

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

void setScratchFolder(const QString& folder) { scratchOverride() = folder; }

QString scratchFolder()
{
    if (!scratchOverride().isEmpty())
        return scratchOverride();
    // One private folder per run; it stays after exit because the files are still open
    // in the programs that show them.
    static const QString folder = [] {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zentor-export-XXXXXX"));
        dir.setAutoRemove(false);
        return dir.isValid() ? dir.path() : QDir::tempPath();
    }();
    return folder;
}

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

namespace {

using zsheet::CellValue;

// The busy cursor for the life of an export, restored on every path.
class BusyCursor {
public:
    BusyCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on;
};

// A trace that never breaks the export: when the log file cannot be written, the pane
// and the box still get the text.
void trace(const QString& text, QPlainTextEdit* pane = nullptr, bool box = false)
{
    try {
        pWriteLog(text, pane, box);
        return;
    } catch (const std::exception&) {
    }
    if (pane)
        pane->appendPlainText(logLinePrefix() + QLatin1Char(' ') + text);
    if (box)
        zui::prompter().tell(text);
}

QString elapsedText(const QElapsedTimer& timer)
{
    return QTime(0, 0).addMSecs(static_cast<int>(timer.elapsed())).toString(QStringLiteral("HH:mm:ss"));
}

QString errorText(const std::exception& e)
{
    if (const auto* fe = dynamic_cast<const zfb::Error*>(&e))
        return fe->message();
    return QString::fromUtf8(e.what());
}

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

CellValue dateTimeCell(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return CellValue::dateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0);
}

QString dateTimeText(const QDateTime& dt)
{
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

// Walking the rows of a dataset must not repaint its grids or reopen its details.
class ControlsOff {
public:
    explicit ControlsOff(zfb::Dataset* ds) : m_ds(ds)
    {
        if (m_ds)
            m_ds->disableControls();
    }
    ~ControlsOff()
    {
        if (m_ds)
            m_ds->enableControls();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    zfb::Dataset* m_ds;
};

void advance(QProgressBar* progress, int value)
{
    if (!progress)
        return;
    progress->setValue(value);
    if (value % 200 == 0)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// --- grid export ---

enum class ColumnKind { Text, Integer, Float, DateTime, Other };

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

}  // namespace

// ---------------------------------------------------------------------------------------
// Pure pieces

namespace zexport {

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

QString fieldText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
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

QString exportFileName(const QString& base, const QString& formatText)
{
    const QString format = formatText.trimmed();
    if (format.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        const bool upper = format.at(format.size() - 1).isUpper();
        return base + QLatin1Char('.') + format + (upper ? QLatin1Char('X') : QLatin1Char('x'));
    }
    return base + QLatin1Char('.') + format;
}

namespace {

// Text of a number setting inside the statement: whole numbers without a fraction.
QString settingText(double v) { return numberText(v, QLatin1Char('.')); }

}  // namespace

PriceStatement buildPriceStatement(const PriceSettings& s, const QString& supplier, bool markup,
                                   const QString& allSuppliers)
{
    const QString agg = s.minMax == 1 ? QStringLiteral("MAX") : QStringLiteral("MIN");
    QString priceOut;
    if (markup)
        priceOut = agg + QStringLiteral("(p.fprice+(p.fprice/100)*p.fmarkup) as PRICE");
    else if (s.nacenka <= 0)
        priceOut = agg + QStringLiteral("(p.fprice) as PRICE");
    else
        priceOut = agg + QStringLiteral("(p.fprice*(") + settingText(s.nacenka) + QStringLiteral("/100+1)) as PRICEOUT");

    struct Column {
        int number;
        QString select;
        QString group;
    };
    const Column columns[] = {
        {s.colGood, QStringLiteral("g.fname as GOOD"), QStringLiteral("g.fname")},
        {s.colVendor, QStringLiteral("v.fname as VENDOR"), QStringLiteral("v.fname")},
        {s.colTotal, QStringLiteral("SUM(p.ftotal) as TOTAL"), QString()},
        {s.colPrice, agg + QStringLiteral("(p.fprice) as PRICE"), QString()},
        {s.colPriceOut, priceOut, QString()},
        {s.colPriceRek, agg + QStringLiteral("(p.fpriceout) as PRICEOUT"), QString()},
        {s.colMorion, QStringLiteral("gv.fmorion as MORION"), QStringLiteral("gv.fmorion")},
        {s.colId, QStringLiteral("gv.ID as ID"), QStringLiteral("gv.ID")},
        {s.colBarcode, QStringLiteral("gv.fbarcode as BARCODE"), QStringLiteral("gv.fbarcode")},
        {s.colUktzed, QStringLiteral("gv.fuzdk as UKTZED"), QStringLiteral("gv.fuzdk")},
        {s.colFitDate, QStringLiteral("p.ffitdate as FITDATE"), QStringLiteral("p.ffitdate")},
        {s.colBox, QStringLiteral("p.fbox as BOX"), QStringLiteral("p.fbox")},
        {s.colCodeOut, QStringLiteral("p.fcodeout as CODEOUT"), QStringLiteral("p.fcodeout")},
        {s.colNumberSert, QStringLiteral("gv.FNUMBERSERT as MODEL"), QStringLiteral("gv.FNUMBERSERT")},
        {s.colNumberReg, QStringLiteral("gv.FNUMBERREG as TECH"), QStringLiteral("gv.FNUMBERREG")},
        {s.colType, QStringLiteral("gv.ftype_id as GRUP"), QStringLiteral("gv.ftype_id")},
        {s.colSubType, QStringLiteral("gv.fsubtype_id as SUBGRUP"), QStringLiteral("gv.fsubtype_id")},
        {s.colComment, QStringLiteral("gvc.FCOMMENT as FCOMMENT"), QStringLiteral("gvc.FCOMMENT")},
        {s.colCurrency, QStringLiteral("p.fcurrency as CURRENCY"), QStringLiteral("p.fcurrency")},
        {s.enabled, QStringLiteral("MAX(p.ftype) as ENABLED"), QString()},
    };
    QString slot[22];
    QStringList groups;
    for (const Column& c : columns) {
        if (c.number < 1 || c.number > 21)
            continue;
        slot[c.number] = c.select;
        if (!c.group.isEmpty())
            groups << c.group;
    }
    PriceStatement out;
    if (slot[2].isEmpty())
        return out;

    QString sql = QStringLiteral("SELECT  ") + slot[2];
    for (int i = 3; i <= 21; ++i)
        if (!slot[i].isEmpty())
            sql += QLatin1Char(',') + slot[i];
    const QString where = QStringLiteral(
        "WHERE p.fgoodsvendors_id=gv.id AND g.id=gv.fgoods_id AND v.id=gv.fvendors_id AND sp.id=p.fsuppliers_id ");
    if (s.colComment >= 1 && s.colComment <= 21)
        sql += QStringLiteral(" FROM tprice p,tgoods g,tvendors v,tsuppliers sp,tgoodsvendors gv LEFT JOIN tgvcomment "
                              "gvc on (gv.id=gvc.fgoodsvendors_id) ") +
               where;
    else
        sql += QStringLiteral(" FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v,tsuppliers sp ") + where;
    if (s.priceFrom > 0)
        sql += QStringLiteral(" AND p.fprice>") + settingText(s.priceFrom);
    if (s.totalFrom > 0)
        sql += QStringLiteral(" AND p.ftotal>") + settingText(s.totalFrom);
    if (s.enabled == 1)
        sql += QStringLiteral(" AND p.ftype=1");
    if (!supplier.isEmpty() && supplier != allSuppliers && supplier != QStringLiteral("Все")) {
        sql += QStringLiteral(" AND sp.fname=:fsupplier");
        out.params.insert(QStringLiteral("fsupplier"), supplier);
    }
    sql += QStringLiteral(" GROUP BY ") + groups.join(QLatin1Char(',')) + QStringLiteral(" ORDER BY g.fname,v.fname ");
    out.sql = sql;
    return out;
}

PriceSettings readPriceSettings(const zfb::Dataset& ds)
{
    auto num = [&](const char* name) -> double {
        const int i = ds.fieldIndex(QLatin1String(name));
        if (i < 0 || ds.isEmpty())
            return 0;
        const QVariant v = ds.value(i);
        return v.isValid() ? v.toDouble() : 0;
    };
    auto integer = [&](const char* name) { return static_cast<int>(std::lround(num(name))); };
    auto text = [&](const char* name) -> QString {
        const int i = ds.fieldIndex(QLatin1String(name));
        return i < 0 || ds.isEmpty() ? QString() : ds.value(i).toString().trimmed();
    };
    PriceSettings s;
    s.minMax = integer("FMINMAX");
    s.colGood = integer("FCOLGOOD");
    s.colVendor = integer("FCOLVENDOR");
    s.colTotal = integer("FCOLTOTAL");
    s.colPrice = integer("FCOLPRICE");
    s.colPriceOut = integer("FCOLPRICEOUT");
    s.colPriceRek = integer("FCOLPRICEREK");
    s.colMorion = integer("FCOLMORION");
    s.colId = integer("FCOLID");
    s.colBarcode = integer("FCOLBARCODE");
    s.colUktzed = integer("FCOLUKTZED");
    s.colFitDate = integer("FCOLFITDATE");
    s.colBox = integer("FCOLBOX");
    s.colCodeOut = integer("FCOLCODEOUT");
    s.colNumberSert = integer("FCOLNUMBERSERT");
    s.colNumberReg = integer("FCOLNUMBERREG");
    s.colType = integer("FCOLTYPE");
    s.colSubType = integer("FCOLSUBTYPE");
    s.colComment = integer("FCOLCOMMENT");
    s.colCurrency = integer("FCOLCURRENCY");
    s.enabled = integer("FENABLED");
    s.nacenka = num("FNACENKA");
    s.priceFrom = num("FPRICEFROM");
    s.totalFrom = num("FTOTALFROM");
    s.type = text("FTYPE");
    s.pathExp = text("FPATHEXP");
    s.name = text("FNAME");
    return s;
}

QString resolveBlank(const QString& blankPath)
{
    if (blankPath.isEmpty())
        return QString();
    if (QFileInfo(blankPath).isFile())
        return blankPath;
    if (blankPath.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
        const QString x = blankPath + QLatin1Char(blankPath.back().isUpper() ? 'X' : 'x');
        if (QFileInfo(x).isFile())
            return x;
    }
    return QString();
}

namespace {

constexpr int kFirstItemRow = 11;

std::string itemCode(const OrderItem& item) { return utf8(item.add.isEmpty() ? item.codeOut : item.add); }

std::string itemFormula(int row)
{
    // Quantity times price: the R1C1 form "=(RC[-2]*RC[-1])" of the blank's column 7.
    return "=E" + std::to_string(row) + "*F" + std::to_string(row);
}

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
    auto firmRow = [&](int row, const QString& text) {
        wb.writeRow(row, {CellValue::empty(), CellValue::empty(), CellValue::empty(), CellValue::str(utf8(text))});
    };
    firmRow(1, firm.name);
    firmRow(2, firm.address);
    firmRow(3, firm.phone);
    firmRow(4, firm.email);
    firmRow(6, firm.name);
    const int n = static_cast<int>(items.size());
    for (int i = 0; i < n; ++i) {
        const OrderItem& item = items[n - 1 - i];
        const int row = kFirstItemRow + i;
        const CellValue morion = item.morion.isValid() ? CellValue::num(item.morion.toDouble()) : CellValue::empty();
        wb.writeRow(row, {CellValue::num(i), CellValue::str(itemCode(item)), morion, CellValue::str(utf8(item.name)),
                          CellValue::num(fRoundCurr(2, item.total)), CellValue::num(fRoundCurr(2, item.price)),
                          CellValue::formula(itemFormula(row))});
    }
    std::string err;
    if (!wb.close(&err)) {
        std::remove(part.c_str());
        *error = QString::fromStdString(err);
        return false;
    }
    if (std::rename(part.c_str(), outputPath.toStdString().c_str()) != 0) {
        std::remove(part.c_str());
        *error = outputPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

bool fillOrderForm(const QString& blankPath, const QString& outputPath, const FirmDetails& firm,
                   const std::vector<OrderItem>& items, QString* error)
{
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
    if (n > 0)
        wb.insertRows(kFirstItemRow + 1, n);
    for (int i = 0; i < n; ++i) {
        const OrderItem& item = items[n - 1 - i];
        const int row = kFirstItemRow + i;
        wb.setNumber(row, 1, i);
        wb.setText(row, 2, itemCode(item));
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

// ---------------------------------------------------------------------------------------
// The exports

bool fExportDBGridToExcel(QTableView* grid, QPlainTextEdit* pane)
{
    BusyCursor busy;
    const QString gridName = grid ? grid->objectName() : QString();
    trace(QStringLiteral("uExport.fExportDBGridToExcel fname= blank= dbgrid.name=") + gridName, pane);
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || model->rowCount() == 0) {
        zui::prompter().tell(fTrs(QStringLiteral("Данных по запросу не найдено")));
        return true;
    }

    QElapsedTimer timer;
    timer.start();
    bool result = true;
    try {
        // The grid's columns as shown: visual order, hidden ones left out.
        struct Column {
            int logical;
            QString label;
            ColumnKind kind = ColumnKind::Other;
        };
        std::vector<Column> columns;
        QHeaderView* header = grid->horizontalHeader();
        const int count = model->columnCount();
        for (int visual = 0; visual < count; ++visual) {
            const int logical = header ? header->logicalIndex(visual) : visual;
            if (logical < 0 || grid->isColumnHidden(logical))
                continue;
            columns.push_back({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()});
        }
        const int rows = model->rowCount();
        // A column's kind: its field's type when the grid shows a dataset, otherwise the
        // type of its values (the first one that is not null).
        auto* datasetModel = qobject_cast<zfb::DatasetModel*>(model);
        zfb::Dataset* dataset = datasetModel ? datasetModel->dataset() : nullptr;
        for (Column& c : columns) {
            if (dataset) {
                const int fi = datasetModel->fieldOfColumn(c.logical);
                if (fi >= 0)
                    if (const auto k = kindOfField(dataset->field(fi).type)) {
                        c.kind = *k;
                        continue;
                    }
            }
            for (int r = 0; r < rows; ++r) {
                const QVariant v = model->data(model->index(r, c.logical), Qt::EditRole);
                if (v.isValid() && !v.isNull()) {
                    c.kind = kindOf(v);
                    break;
                }
            }
        }
        ControlsOff off(dataset);

        const QString path = zexport::scratchFolder() + QLatin1Char('/') +
                             (gridName.isEmpty() ? QStringLiteral("export") : gridName) + QLatin1Char('_') +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")) +
                             QStringLiteral(".xlsx");
        QDir().mkpath(QFileInfo(path).absolutePath());
        zsheet::NewWorkbook wb(path.toStdString());
        if (!wb.ok())
            throw std::runtime_error(wb.errorText());
        std::vector<CellValue> cells;
        for (size_t i = 0; i < columns.size(); ++i) {
            cells.push_back(CellValue::str(utf8(columns[i].label)));
            if (columns[i].kind == ColumnKind::Text)
                wb.setTextColumn(static_cast<int>(i) + 1);
        }
        wb.writeRow(1, cells, true);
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
        }
        std::string err;
        if (!wb.close(&err))
            throw std::runtime_error(err);
        if (!zexport::openForUser(QString(), path))
            throw std::runtime_error(
                utf8(fTrs(QStringLiteral("Не удалось открыть файл-")) + QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        trace(fTrs(QStringLiteral("Ошибка-")) + errorText(e), pane, true);
        result = false;
    }
    trace(QStringLiteral("uExport.fExportDBGridToExcel Time-") + elapsedText(timer));
    return result;
}

bool fExportSQLToExcelCSV(const QString& sql, const QString& fileName, const QString& format, const QString& appExe,
                          QPlainTextEdit* pane, QProgressBar* progress, zfb::Dataset& query,
                          const QHash<QString, QVariant>& params)
{
    BusyCursor busy;
    trace(QStringLiteral("uExport.fExportSQLToExcelCSV blank= fname=") + fileName + QStringLiteral(" tip=") + format +
          QStringLiteral(" app_exe=") + appExe);
    trace(QStringLiteral("sql=") + sql);
    QElapsedTimer timer;
    timer.start();
    bool written = false;
    struct ProgressReset {
        QProgressBar* p;
        ~ProgressReset()
        {
            if (p)
                p->setValue(0);
        }
    } progressReset{progress};

    const QString tip = lowerFormat(format);
    const bool text = tip == QLatin1String("csv") || tip == QLatin1String("txt");
    const bool book = tip == QLatin1String("xls");
    if (!text && !book) {
        trace(QStringLiteral("uExport.fExportSQLToExcelCSV unknown format-") + format);
        return false;
    }

    try {
        try {
            query.close();
            query.setSql(sql);
            query.clearParams();
            for (auto it = params.begin(); it != params.end(); ++it)
                query.setParam(it.key(), it.value());
            query.open();
        } catch (const std::exception& e) {
            trace(fTrs(QStringLiteral("Ошибка-")) + errorText(e), pane, true);
            return false;
        }
        if (query.isEmpty()) {
            zui::prompter().tell(fTrs(QStringLiteral("Данных по запросу не найдено")));
            return false;
        }
        const int records = query.recordCount();
        const int fields = query.fieldCount();
        const QString target = zexport::exportFileName(fileName, format);
        trace(QStringLiteral("Add data to file-") + target);
        if (progress) {
            progress->setMaximum(records);
            progress->setValue(0);
        }

        if (text) {
            trace(fTrs(QStringLiteral("Сохраняем файл-")) + target, pane);
            // Written beside the target and renamed at the end: a failure keeps the previous export.
            QSaveFile file(target);
            bool ok = file.open(QIODevice::WriteOnly);
            if (ok) {
                QStringEncoder encoder("windows-1251");
                QStringList line;
                for (int f = 0; f < fields; ++f)
                    line << query.field(f).name;
                QByteArray chunk = encoder.encode(zexport::semicolonLine(line));
                ControlsOff off(&query);
                int n = 0;
                for (query.first(); ok && !query.eof(); query.next()) {
                    line.clear();
                    for (int f = 0; f < fields; ++f)
                        line << zexport::fieldText(query.value(f));
                    chunk += encoder.encode(zexport::semicolonLine(line));
                    if (chunk.size() >= (1 << 20)) {
                        ok = file.write(chunk) == chunk.size();
                        chunk.clear();
                    }
                    advance(progress, ++n);
                }
                query.first();
                ok = ok && file.write(chunk) == chunk.size();
                ok = ok && file.commit();
            }
            if (!ok) {
                // A wrong folder in the settings, a full disk: the user must hear of it.
                const QString why = file.errorString();
                file.cancelWriting();
                trace(fTrs(QStringLiteral("Ошибка-")) + QDir::toNativeSeparators(target) + QStringLiteral(": ") + why,
                      pane, true);
            } else {
                written = true;
                if (!appExe.isEmpty())
                    zexport::openForUser(appExe, target);
            }
        } else if (records > zexport::kMaxWorkbookRecords) {
            trace(fTrs(QStringLiteral("Данных больше 65500! Нужно выгужать в формате CSV")), pane);
        } else {
            int row = 1;
            try {
                zsheet::NewWorkbook wb(target.toStdString());
                if (!wb.ok())
                    throw std::runtime_error(wb.errorText());
                std::vector<CellValue> cells;
                cells.push_back(CellValue::str("№"));
                for (int f = 0; f < fields; ++f)
                    cells.push_back(CellValue::str(utf8(query.field(f).label())));
                wb.writeRow(1, cells, true);
                trace(QStringLiteral("Add records"));
                {
                    ControlsOff off(&query);
                    int n = 0;
                    for (query.first(); !query.eof(); query.next()) {
                        ++n;
                        row = n + 1;
                        cells.clear();
                        cells.push_back(CellValue::num(n));
                        for (int f = 0; f < fields; ++f)
                            cells.push_back(queryCell(query.value(f), query.field(f).type));
                        if (!wb.writeRow(row, cells))
                            throw std::runtime_error(wb.errorText());
                        advance(progress, n);
                    }
                    query.first();
                }
                std::string err;
                if (!wb.close(&err))
                    throw std::runtime_error(err);
                written = true;
                if (!appExe.isEmpty()) {
                    trace(fTrs(QStringLiteral("Открываем отчёт")));
                    zexport::openForUser(appExe, target);
                }
            } catch (const std::exception& e) {
                trace(fTrs(QStringLiteral("Ошибка-")) + QString::number(row) + QLatin1Char(' ') + errorText(e), pane,
                      true);
            }
        }
        trace(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), pane);
    } catch (const std::exception& e) {
        trace(fTrs(QStringLiteral("Ошибка-")) + errorText(e) + QLatin1Char(' ') + sql);
    }
    return written;
}

bool fExportBlank1Excel(const QString& targetPath, const QString& blankPath, qint64 orderId, QPlainTextEdit* pane,
                        zfb::Dataset& items, zfb::Dataset& firm)
{
    QElapsedTimer timer;
    timer.start();
    trace(QStringLiteral("fExportBlank1Excel fname=") + targetPath + QStringLiteral(" blank=") + blankPath +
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
        trace(items.sqlText(), pane);
        if (items.isEmpty()) {
            trace(fTrs(QStringLiteral("Данных по запросу не найдено")), pane);
            return false;
        }
        std::vector<zexport::OrderItem> list;
        {
            ControlsOff off(&items);
            for (items.first(); !items.eof(); items.next()) {
                zexport::OrderItem item;
                item.codeOut = zexport::fieldText(items.value(QStringLiteral("fcodeout")));
                item.add = items.asString(QStringLiteral("fadd")).trimmed();
                const QVariant morion = items.value(QStringLiteral("fmorion"));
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
        if (!firm.isOpen() && firm.isBound())
            firm.open();
        if (firm.isOpen() && !firm.isEmpty()) {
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
            output = zexport::scratchFolder() + QStringLiteral("/order_") + QString::number(orderId) +
                     QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("HHmmsszzz")) +
                     QStringLiteral(".xlsx");
            QDir().mkpath(QFileInfo(output).absolutePath());
        }
        // An existing form is replaced only by a complete new one.
        QString error;
        if (!zexport::fillOrderForm(blankPath, output, details, list, &error))
            throw std::runtime_error(utf8(error));
        if (targetPath.isEmpty() && !zexport::openForUser(QString(), output))
            throw std::runtime_error(
                utf8(fTrs(QStringLiteral("Не удалось открыть файл-")) + QDir::toNativeSeparators(output)));
        trace(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), pane);
        return true;
    } catch (const std::exception& e) {
        trace(fTrs(QStringLiteral("Ошибка-")) + errorText(e), pane);
        return false;
    }
}

bool fExportPrice(const QString& supplier, zfb::Dataset& settings, zfb::Dataset& query, QProgressBar* progress,
                  QPlainTextEdit* pane, bool markup)
{
    QElapsedTimer timer;
    timer.start();
    trace(QStringLiteral("uExport.fExportPrice sup=") + supplier);
    QString sql;
    bool result = false;
    try {
        if (!settings.isOpen())
            settings.open();
        const zexport::PriceSettings s = zexport::readPriceSettings(settings);
        if (!query.transaction())
            throw std::runtime_error("the export query has no database");
        {
            zfb::Query reset(*query.transaction());
            reset.prepare(QStringLiteral("SET GENERATOR GEN_FNUMBER TO 0"));
            reset.execute();
        }
        const zexport::PriceStatement st =
            zexport::buildPriceStatement(s, supplier, markup, fTrs(QStringLiteral("Все")));
        if (st.sql.isEmpty()) {
            trace(fTrs(QStringLiteral("Вторая колонка должна быть определена обьязательно!")), pane, true);
            return false;
        }
        sql = st.sql;
        QString folder = s.pathExp;
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        fExportSQLToExcelCSV(sql, folder + s.name, s.type, QString(), pane, progress, query, st.params);
        result = true;
    } catch (const std::exception& e) {
        trace(fTrs(QStringLiteral("Ошибка-")) + errorText(e) + QLatin1Char(' ') + sql, pane);
    }
    trace(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), pane);
    return result;
}
