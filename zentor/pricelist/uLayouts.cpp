/*
 * Keeps the table of the 16 layout fields (tag, column, caption, width), which drives loading a
 * TCONFIG_LOADPRICE row into the working TLayout and saving it back. Check points are stored as
 * "X;Y;name;" text. fCheckPointsText and fParseCheckPoints convert to and from it,
 * fCheckPointTextProblem keeps ";" and line breaks out of it, and fCheckPointsMatch compares the
 * points with a sheet. FFINDCOL stores a kind of lookup (FindCode) while TLayout keeps a sheet
 * column. pApplyLayoutRow maps the code to the column, and findCode maps it back. The supplier
 * functions query and change tsuppliers and the layout rows, committing (retaining) each change.
 */
#include "zentor/pricelist/uLayouts.h"

#include "common/Feedback.h"
#include "common/uExportRead.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"

namespace zprice {

namespace {

// TLayout::columns is indexed by these tags, so each tag 1 to 16 must appear exactly once. The
// order of the entries is the order of the SET list when saving.
const LayoutField kFields[] = {
    {kNds, "FNDS", "НДС", false},
    {kPrice, "FPRICE", "Цена", false},
    {kBarcode, "FBARCODE", "Штрих-код", false},
    {kFitDate, "FFITDATE", "Годен до", false},
    {kGuage, "FGUAGE", "Ед.изм", false},
    {kMorion, "FMORION", "Код Морион", false},
    {kBox, "FBOX", "Шт./уп.", false},
    {kCodeOut, "FCODEOUT", "Внеш.код", false},
    {kUktzed, "FUKTZED", "УКТЗЕД", false},
    {kNumberSert, "FNUMBERSERT", "Модель", false},
    {kGood, "FGOOD", "Наименование", true},
    {kVendor, "FVENDOR", "Изготовитель", true},
    {kNumberReg, "FNUMBERREG", "Тех.характеристики", true},
    {kComment, "FCOMMENT", "Описание", true},
    {kTotal, "FTOTAL", "Количество", false},
    {kPriceOut, "FPRICEOUT", "Цена реком", false},
};

}  // namespace

const LayoutField* layoutField(int tag)
{
    for (const LayoutField& f : kFields)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

QString currencyCaption(int code)
{
    static const char* const names[] = {"Гривна", "Доллар", "Евро", "Рубль"};
    // Code 2 gives "Доллар", while 0 and 5 give an empty string.
    return code >= 1 && code <= kCurrencyCount ? QString::fromUtf8(names[code - 1]) : QString();
}

QString fCheckPointsText(const QList<TCheckPoint>& points)
{
    QString text;
    for (const TCheckPoint& p : points)
        text += p.X + QLatin1Char(';') + p.Y + QLatin1Char(';') + p.name + QLatin1Char(';');
    return text;
}

QList<TCheckPoint> fParseCheckPoints(const QString& text)
{
    QStringList fields = text.split(QLatin1Char(';'));
    // "2;3;A;" splits into "2", "3", "A" and "". An empty text splits into one "", so the list is
    // never empty here. A text without a final ";" loses its last real field: "2;3;A" leaves "2",
    // "3" and no point.
    fields.removeLast();  // what follows the last ";" is no field
    QList<TCheckPoint> points;
    // i + 2 < size admits only complete groups of three.
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3)
        points.append({fields[i], fields[i + 1], fields[i + 2]});
    return points;
}

QString fCheckPointTextProblem(const QString& text)
{
    if (text.contains(QLatin1Char(';')))
        return fTrs(QStringLiteral("Текст точки проверки не может содержать \";\""));
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return fTrs(QStringLiteral("Текст точки проверки не может содержать перевод строки"));
    return QString();
}

bool fCheckPointsMatch(const QList<TCheckPoint>& points, const StrGrid& grid)
{
    if (points.isEmpty())
        return false;
    for (const TCheckPoint& p : points) {
        bool okX = false, okY = false;
        const int x = p.X.toInt(&okX), y = p.Y.toInt(&okY);
        // X is the column and Y the row, both 1-based, while cells takes 0-based column then row:
        // X = 2, Y = 3 reads cells(1, 2). Text that is not a number, or is below 1, fails the
        // whole list.
        if (!okX || !okY || x < 1 || y < 1 || grid.cells(x - 1, y - 1) != p.name)
            return false;
    }
    return true;
}

int TLayout::findCode() const
{
    // findColumn 0 never matches, even for fields whose column is 0. When two fields share the
    // lookup column, the earlier test wins: barcode before Morion, and so on.
    auto is = [this](int tag) { return findColumn > 0 && findColumn == column(tag); };
    if (is(kBarcode))
        return kFindBarcode;
    if (is(kMorion))
        return kFindMorion;
    if (is(kCodeOut))
        return kFindCodeOut;
    if (is(kNumberSert))
        return kFindModel;
    return kFindName;
}

bool TLayout::canFindBy(int col) const
{
    if (col <= 0)
        return false;
    for (int tag : {kCodeOut, kBarcode, kMorion, kGood, kNumberSert})
        if (column(tag) == col)
            return true;
    return false;
}

void TLayout::clear()
{
    // withNds is not touched here, so it keeps its value across a clear.
    currency = 1;
    currentCol = currentRow = 0;
    beginRow = 0;
    columns.fill(0);
    findColumn = 0;
    nameAndModel = false;
    checkPoints.clear();
}

void pApplyLayoutRow(const zfb::Dataset& row, TLayout& layout)
{
    layout.clear();
    layout.beginRow = int(row.asInt(QStringLiteral("FBEGINROW")));
    for (const LayoutField& f : kFields) {
        const int v = int(row.asInt(QLatin1String(f.column)));
        // Values of 0 or below leave the field absent (0).
        if (v > 0)
            layout.columns[size_t(f.tag)] = v;
    }
    layout.nameAndModel = row.asInt(QStringLiteral("FNAMEANDMODEL")) == 1;
    // An unknown code gives no lookup column. So does a known code whose field has no column in
    // this row, since column() returns 0 for it.
    switch (row.asInt(QStringLiteral("FFINDCOL"))) {
    case kFindBarcode: layout.findColumn = layout.column(kBarcode); break;
    case kFindMorion: layout.findColumn = layout.column(kMorion); break;
    case kFindCodeOut: layout.findColumn = layout.column(kCodeOut); break;
    case kFindName: layout.findColumn = layout.column(kGood); break;
    case kFindModel: layout.findColumn = layout.column(kNumberSert); break;
    default: layout.findColumn = 0;
    }
    const int currency = int(row.asInt(QStringLiteral("FCURRENCY")));
    // A currency outside 1 to 4 falls back to hryvnia (1).
    layout.currency = currency >= 1 && currency <= kCurrencyCount ? currency : 1;
    layout.withNds = row.asInt(QStringLiteral("FWITHNDS")) == 1;
    layout.checkPoints = fParseCheckPoints(row.asString(QStringLiteral("FCHECKPRICE")));
}

bool fSaveConfig_loadprice(zfb::Transaction& tr, const TLayout& layout, qint64 supplierId, QString* error)
{
    using zentor::setError;
    if (layout.checkPoints.isEmpty())
        return setError(error, fTrs(QStringLiteral("Добавить точку проверки")));
    if (layout.findColumn <= 0)
        return setError(error, fTrs(QStringLiteral("Выбор колонки поиска товара")));
    if (supplierId <= 0)
        return setError(error, fTrs(QStringLiteral("Добавить поставщика")));
    for (const TCheckPoint& p : layout.checkPoints) {
        // X, Y and the text are joined, so one check covers all three fields.
        const QString problem = fCheckPointTextProblem(p.X + p.Y + p.name);
        if (!problem.isEmpty())
            return setError(error, problem);
    }
    const QString points = fCheckPointsText(layout.checkPoints);
    // The length is measured on the text that will be stored, with its separators.
    if (points.size() > kCheckPointsMaxLength)
        return setError(error, fTrs(QStringLiteral("Точки проверки длиннее 250 символов")));

    try {
        // The missing row is inserted and committed on its own, so if the update below fails, the
        // new row stays with its defaults.
        if (!fSupplierHasLayout(tr, supplierId)) {
            zfb::Query q(tr);
            q.prepare(QStringLiteral("INSERT INTO TCONFIG_LOADPRICE(id,fsuppliers_id)VALUES(gen_id(GEN_TCONFIG_LOADPRICE_ID,1),:s)"));
            q.setInt("s", supplierId);
            q.execute();
            tr.commitRetaining();
        }
        QStringList sets;
        for (const LayoutField& f : kFields)
            sets << QLatin1String(f.column) + QStringLiteral("=:") + QLatin1String(f.column);
        sets << QStringLiteral("FBEGINROW=:FBEGINROW") << QStringLiteral("FCURRENCY=:FCURRENCY")
             << QStringLiteral("FNAMEANDMODEL=:FNAMEANDMODEL") << QStringLiteral("FWITHNDS=:FWITHNDS")
             << QStringLiteral("FFINDCOL=:FFINDCOL") << QStringLiteral("FCHECKPRICE=:FCHECKPRICE");
        zfb::Query q(tr);
        q.prepare(QStringLiteral("UPDATE TCONFIG_LOADPRICE SET ") + sets.join(QLatin1Char(','))
                  + QStringLiteral(" WHERE FSUPPLIERS_ID=:FSUPPLIERS_ID"));
        for (const LayoutField& f : kFields)
            q.setInt(QLatin1String(f.column), layout.column(f.tag));
        q.setInt("FBEGINROW", layout.beginRow);
        q.setInt("FCURRENCY", layout.currency);
        q.setInt("FNAMEANDMODEL", layout.nameAndModel ? 1 : 0);
        q.setInt("FWITHNDS", layout.withNds ? 1 : 0);
        // findCode derives FFINDCOL from findColumn: with findColumn 4 and the barcode in column
        // 4, it stores 1.
        q.setInt("FFINDCOL", layout.findCode());
        q.setText("FCHECKPRICE", points);
        q.setInt("FSUPPLIERS_ID", supplierId);
        q.execute();
        tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        return setError(error, e.message());
    }
}

qint64 fSupplierByName(zfb::Transaction& tr, const QString& name)
{
    zfb::Query q(tr);
    // With several suppliers of the same name, ORDER BY id returns the lowest key.
    q.prepare(QStringLiteral("SELECT id FROM tsuppliers WHERE fname=:fname ORDER BY id"));
    q.setText("fname", name);
    q.open();
    return q.next() ? q.asInt(0) : 0;
}

bool fSupplierHasLayout(zfb::Transaction& tr, qint64 supplierId)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT 1 FROM TCONFIG_LOADPRICE WHERE FSUPPLIERS_ID=:s"));
    q.setInt("s", supplierId);
    q.open();
    return q.next();
}

bool fInsertSupplier(zfb::Transaction& tr, const QString& name, const QString& edrpou, qint64* id, QString* error)
{
    for (QChar c : edrpou)
        if (!c.isDigit() || c.unicode() > 127)
            return zentor::setError(error, fTrs(QStringLiteral("Код ЕДРПОУ может содержать только цифры")));
    try {
        zfb::Query q(tr);
        q.prepare(QStringLiteral("INSERT INTO tsuppliers (id,fname,fedrpou) VALUES (gen_id(GEN_TSUPPLIERS_ID,1),:fname,:fedrpou) "
                                 "RETURNING id"));
        q.setText("fname", name);
        if (edrpou.isEmpty())
            q.setNull("fedrpou");
        else
            q.setText("fedrpou", edrpou);
        q.execute();
        // The key comes from RETURNING and is read after execute, before the commit.
        const qint64 key = q.asInt(0);
        tr.commitRetaining();
        if (id)
            *id = key;
        return true;
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
}

void pDeleteLayout(zfb::Transaction& tr, qint64 supplierId)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("DELETE FROM TCONFIG_LOADPRICE WHERE FSUPPLIERS_ID=:s"));
    q.setInt("s", supplierId);
    q.execute();
    tr.commitRetaining();
}

}  // namespace zprice
