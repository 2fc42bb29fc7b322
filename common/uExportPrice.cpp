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

// Each output column whose number is between 1 and 21 takes the slot of that number, and slots 2
// to 21 are selected in order, so the numbers decide both which columns appear and where. An empty
// sql, with no titles, means slot 2 was unset. params holds the supplier when the statement
// filters by one.
PriceStatement buildPriceStatement(const PriceSettings& s, const QString& supplier, bool markup,
                                   const QString& allSuppliers)
{
    // FMINMAX 1 takes the highest price among the grouped rows; any other value, 0 included, the
    // lowest.
    const QString agg = s.minMax == 1 ? QStringLiteral("MAX") : QStringLiteral("MIN");
    // Each column has its own name in the statement (the dataset keeps one column per
    // name, so two "PRICE" columns would come out as one); the file's heading keeps the
    // names the export has always written, below as the title.
    QString priceOut, priceOutTitle = QStringLiteral("PRICE");
    // With markup each price is raised by its own fmarkup percent; otherwise a setting of 0 or
    // less takes the price as is, and a positive one is written into the statement, so nacenka 15
    // gives MIN(p.fprice*(15/100+1)) and the heading becomes PRICEOUT.
    if (markup) {
        priceOut = agg + QStringLiteral("(p.fprice+(p.fprice/100)*p.fmarkup)");
    } else if (s.nacenka <= 0) {
        priceOut = agg + QStringLiteral("(p.fprice)");
    } else {
        priceOut = agg + QStringLiteral("(p.fprice*(") + settingText(s.nacenka) + QStringLiteral("/100+1))");
        priceOutTitle = QStringLiteral("PRICEOUT");
    }

    // One possible output column: its slot number from the settings, its select expression and its
    // GROUP BY term, which aggregates leave empty.
    struct Column {
        int number;
        QString expression;
        QString name;   // the column's name in the statement
        QString title;  // its heading in the file; the name when empty
        QString group;
    };
    const Column columns[] = {
        {s.colGood, QStringLiteral("g.fname"), QStringLiteral("GOOD"), QString(), QStringLiteral("g.fname")},
        {s.colVendor, QStringLiteral("v.fname"), QStringLiteral("VENDOR"), QString(), QStringLiteral("v.fname")},
        {s.colTotal, QStringLiteral("SUM(p.ftotal)"), QStringLiteral("TOTAL"), QString(), QString()},
        {s.colPrice, agg + QStringLiteral("(p.fprice)"), QStringLiteral("PRICE"), QString(), QString()},
        {s.colPriceOut, priceOut, QStringLiteral("PRICE_SALE"), priceOutTitle, QString()},
        {s.colPriceRek, agg + QStringLiteral("(p.fpriceout)"), QStringLiteral("PRICEOUT"), QString(), QString()},
        {s.colMorion, QStringLiteral("gv.fmorion"), QStringLiteral("MORION"), QString(), QStringLiteral("gv.fmorion")},
        {s.colId, QStringLiteral("gv.ID"), QStringLiteral("ID"), QString(), QStringLiteral("gv.ID")},
        {s.colBarcode, QStringLiteral("gv.fbarcode"), QStringLiteral("BARCODE"), QString(), QStringLiteral("gv.fbarcode")},
        {s.colUktzed, QStringLiteral("gv.fuzdk"), QStringLiteral("UKTZED"), QString(), QStringLiteral("gv.fuzdk")},
        {s.colFitDate, QStringLiteral("p.ffitdate"), QStringLiteral("FITDATE"), QString(), QStringLiteral("p.ffitdate")},
        {s.colBox, QStringLiteral("p.fbox"), QStringLiteral("BOX"), QString(), QStringLiteral("p.fbox")},
        {s.colCodeOut, QStringLiteral("p.fcodeout"), QStringLiteral("CODEOUT"), QString(), QStringLiteral("p.fcodeout")},
        {s.colNumberSert, QStringLiteral("gv.FNUMBERSERT"), QStringLiteral("MODEL"), QString(), QStringLiteral("gv.FNUMBERSERT")},
        {s.colNumberReg, QStringLiteral("gv.FNUMBERREG"), QStringLiteral("TECH"), QString(), QStringLiteral("gv.FNUMBERREG")},
        {s.colType, QStringLiteral("gv.ftype_id"), QStringLiteral("GRUP"), QString(), QStringLiteral("gv.ftype_id")},
        {s.colSubType, QStringLiteral("gv.fsubtype_id"), QStringLiteral("SUBGRUP"), QString(), QStringLiteral("gv.fsubtype_id")},
        {s.colComment, QStringLiteral("gvc.FCOMMENT"), QStringLiteral("FCOMMENT"), QString(), QStringLiteral("gvc.FCOMMENT")},
        {s.colCurrency, QStringLiteral("p.fcurrency"), QStringLiteral("CURRENCY"), QString(), QStringLiteral("p.fcurrency")},
        {s.enabled, QStringLiteral("MAX(p.ftype)"), QStringLiteral("ENABLED"), QString(), QString()},
    };
    // Indexed by column number, so index 0 stays unused; when two columns share a number the later
    // one in the table takes the slot, while both add their group terms.
    const Column* slot[22] = {};
    QStringList groups;
    for (const Column& c : columns) {
        if (c.number < 1 || c.number > 21)
            continue;
        slot[c.number] = &c;
        if (!c.group.isEmpty())
            groups << c.group;
    }
    PriceStatement out;
    // Without a second column the statement stays empty, which the caller reports.
    if (!slot[2])
        return out;

    QString sql = QStringLiteral("SELECT  ");
    // Starting at 2 leaves a column numbered 1 unselected; slot 2 always comes first, so a comma
    // goes before every later column. Example: good at 2, vendor at 3 and price at 5 give "g.fname
    // as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE".
    for (int i = 2; i <= 21; ++i) {
        if (!slot[i])
            continue;
        if (i > 2)
            sql += QLatin1Char(',');
        sql += slot[i]->expression + QStringLiteral(" as ") + slot[i]->name;
        out.titles << (slot[i]->title.isEmpty() ? slot[i]->name : slot[i]->title);
    }
    // Ties each price row to its goods-vendor pair, goods, vendor and supplier; the optional
    // filters follow with AND.
    const QString where = QStringLiteral(
        "WHERE p.fgoodsvendors_id=gv.id AND g.id=gv.fgoods_id AND v.id=gv.fvendors_id AND sp.id=p.fsuppliers_id ");
    // The comment table is joined only when its column is used; gv is then listed last in FROM so
    // the LEFT JOIN attaches to it and prices without a comment remain.
    if (s.colComment >= 1 && s.colComment <= 21)
        sql += QStringLiteral(" FROM tprice p,tgoods g,tvendors v,tsuppliers sp,tgoodsvendors gv LEFT JOIN tgvcomment "
                              "gvc on (gv.id=gvc.fgoodsvendors_id) ") +
               where;
    else
        sql += QStringLiteral(" FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v,tsuppliers sp ") + where;
    // Thresholds go in as literals and compare strictly; 0 or less leaves the filter out.
    if (s.priceFrom > 0)
        sql += QStringLiteral(" AND p.fprice>") + settingText(s.priceFrom);
    if (s.totalFrom > 0)
        sql += QStringLiteral(" AND p.ftotal>") + settingText(s.totalFrom);
    // s.enabled is also the ENABLED column's number above; at 1 it adds this filter, and since
    // slot 1 is never selected the column then stays out of the list.
    if (s.enabled == 1)
        sql += QStringLiteral(" AND p.ftype=1");
    // The supplier is bound as a parameter; empty text, the translated all-suppliers text or the
    // literal Все select every supplier.
    if (!supplier.isEmpty() && supplier != allSuppliers && supplier != QStringLiteral("Все")) {
        sql += QStringLiteral(" AND sp.fname=:fsupplier");
        out.params.insert(QStringLiteral("fsupplier"), supplier);
    }
    // Every selected plain field is a group term, so the aggregates run over the price rows
    // sharing those values; rows are always ordered by goods and vendor name.
    sql += QStringLiteral(" GROUP BY ") + groups.join(QLatin1Char(',')) + QStringLiteral(" ORDER BY g.fname,v.fname ");
    out.sql = sql;
    return out;
}

// Reads the current record of ds. A missing field or an empty dataset gives 0 for numbers and
// empty text for strings, so an unset column number stays 0 and buildPriceStatement skips it.
PriceSettings readPriceSettings(const zfb::Dataset& ds)
{
    auto num = [&](const char* name) -> double {
        const int i = ds.fieldIndex(QLatin1String(name));
        if (i < 0 || ds.isEmpty())
            return 0;
        const QVariant v = ds.value(i);
        return v.isValid() ? v.toDouble() : 0;
    };
    // Rounded to the nearest integer, halves away from zero: 2.5 gives 3.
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

// Opens the settings when needed, resets the generator, builds the statement and passes it with
// its titles and parameters to fExportSQLToExcelCSV, with the FPATHEXP folder plus FNAME as the
// path and FTYPE as the type. True only when no exception reached this function; the run time is
// logged on both outcomes, but not when the second column is missing.
bool fExportPrice(const QString& supplier, zfb::Dataset& settings, zfb::Dataset& query, zentor::Feedback& feedback,
                  bool markup, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    zlog::trace(QStringLiteral("uExport.fExportPrice sup=") + supplier);
    // Declared outside the try so the error log can add the statement; it is still empty when the
    // failure came before it was built.
    QString sql;
    bool result = false;
    try {
        if (!settings.isOpen())
            settings.open();
        const zexport::PriceSettings s = zexport::readPriceSettings(settings);
        // The generator reset runs in the query's transaction, so a dataset without one fails
        // before anything is changed.
        if (!query.transaction())
            throw std::runtime_error("the export query has no database");
        {
            // Scoped so the reset query is gone before the export runs.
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
        // Example: "C:\exp" becomes "C:/exp/", and FNAME is appended to it; an empty folder leaves
        // the bare name.
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // The export itself tells the user what went wrong; the price export only reports
        // that its statement could be run.
        fExportSQLToExcelCSV(sql, folder + s.name, s.type, QString(), feedback, query, st.params, nullptr, st.titles);
        result = true;
    } catch (const std::exception& e) {
        const QString text = fTrs(QStringLiteral("Ошибка-")) + errorText(e);
        pWriteLog(text + QLatin1Char(' ') + sql, feedback);
        zentor::setError(error, text);
    }
    pWriteLog(fTrs(QStringLiteral("Время выполнения-")) + elapsedText(timer), feedback);
    return result;
}
