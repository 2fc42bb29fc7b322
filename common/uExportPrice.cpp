// The price export: the statement built from the export settings, and its run.

#include "common/uExport.h"

#include "common/Feedback.h"
#include "common/uExportSupport.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"

#include <cmath>

using zexport::detail::elapsedText;
using zexport::detail::errorText;

namespace zexport {

namespace {

// Text of a number setting inside the statement: whole numbers without a fraction.
QString settingText(double v) { return detail::numberText(v, QLatin1Char('.')); }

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

}  // namespace zexport

bool fExportPrice(const QString& supplier, zfb::Dataset& settings, zfb::Dataset& query, zentor::Feedback& feedback,
                  bool markup, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    zlog::trace(QStringLiteral("uExport.fExportPrice sup=") + supplier);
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
            const QString text = fTrs(QStringLiteral("Вторая колонка должна быть определена обьязательно!"));
            pWriteLog(text, feedback, true);
            return zentor::setError(error, text);
        }
        sql = st.sql;
        QString folder = s.pathExp;
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // The export itself tells the user what went wrong; the price export only reports
        // that its statement could be run.
        fExportSQLToExcelCSV(sql, folder + s.name, s.type, QString(), feedback, query, st.params);
        result = true;
    } catch (const std::exception& e) {
        const QString text = fTrs(QStringLiteral("Ошибка-")) + errorText(e);
        pWriteLog(text + QLatin1Char(' ') + sql, feedback);
        zentor::setError(error, text);
    }
    pWriteLog(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), feedback);
    return result;
}
