// The price export: the statement built from the export settings.
#include "common/uExport.h"

#include <gtest/gtest.h>

using zexport::PriceSettings;
using zexport::buildPriceStatement;

namespace {

const QString kFrom = " FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v,tsuppliers sp ";
const QString kFromComment =
    " FROM tprice p,tgoods g,tvendors v,tsuppliers sp,tgoodsvendors gv LEFT JOIN tgvcomment gvc on "
    "(gv.id=gvc.fgoodsvendors_id) ";
const QString kWhere =
    "WHERE p.fgoodsvendors_id=gv.id AND g.id=gv.fgoods_id AND v.id=gv.fvendors_id AND sp.id=p.fsuppliers_id ";
const QString kOrder = " ORDER BY g.fname,v.fname ";

PriceSettings goodVendorPrice()
{
    PriceSettings s;
    s.colGood = 2;
    s.colVendor = 3;
    s.colPrice = 4;
    return s;
}

}  // namespace

TEST(PriceStatement, SettingsGiveTheStatement)
{
    struct Case {
        const char* what;
        PriceSettings s;
        bool markup;
        QString sql;
    };
    std::vector<Case> cases;
    cases.push_back({"name, manufacturer, lowest price", goodVendorPrice(), false,
                     "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere +
                         " GROUP BY g.fname,v.fname" + kOrder});
    {
        PriceSettings s = goodVendorPrice();
        s.minMax = 1;
        s.colPriceOut = 5;
        s.colPriceRek = 6;
        cases.push_back({"every price column MAX", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MAX(p.fprice) as PRICE,MAX(p.fprice) as "
                         "PRICE,MAX(p.fpriceout) as PRICEOUT" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        s.colComment = 20;
        s.colMorion = 7;
        cases.push_back({"comment with the outer join", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE,gv.fmorion as "
                         "MORION,gvc.FCOMMENT as FCOMMENT" +
                             kFromComment + kWhere + " GROUP BY g.fname,v.fname,gv.fmorion,gvc.FCOMMENT" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        s.colPrice = 1;  // column 1 is the record number: not selected
        s.colTotal = 4;
        cases.push_back({"price in column 1", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,SUM(p.ftotal) as TOTAL" + kFrom + kWhere +
                             " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        s.enabled = 1;
        cases.push_back({"enabled 1 filters and adds no column", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere +
                             " AND p.ftype=1 GROUP BY g.fname,v.fname" + kOrder});
        s.enabled = 5;
        cases.push_back({"enabled 5 is a column", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE,MAX(p.ftype) as ENABLED" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        s.colPrice = 0;
        s.colPriceOut = 4;
        s.nacenka = 12.5;
        cases.push_back({"own markup setting", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice*(12.5/100+1)) as PRICEOUT" + kFrom +
                             kWhere + " GROUP BY g.fname,v.fname" + kOrder});
        cases.push_back({"markup of each line", s, true,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice+(p.fprice/100)*p.fmarkup) as PRICE" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname" + kOrder});
        s.nacenka = 0;
        cases.push_back({"no markup", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere +
                             " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        s.priceFrom = 5;
        s.totalFrom = 2.5;
        s.enabled = 1;
        cases.push_back({"filters in order", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere +
                             " AND p.fprice>5 AND p.ftotal>2.5 AND p.ftype=1 GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        // The later setting of the table wins a shared number; both stay in the grouping.
        PriceSettings s = goodVendorPrice();
        s.colBarcode = 5;
        s.colCodeOut = 5;
        s.colCurrency = 21;
        s.colId = 22;  // out of range: left out
        cases.push_back({"same number twice", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE,p.fcodeout as "
                         "CODEOUT,p.fcurrency as CURRENCY" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname,gv.fbarcode,p.fcodeout,p.fcurrency" + kOrder});
    }
    for (const Case& c : cases) {
        const auto st = buildPriceStatement(c.s, QString(), c.markup, "Все");
        EXPECT_EQ(st.sql, c.sql) << c.what;
        EXPECT_TRUE(st.params.isEmpty()) << c.what;
    }
}

TEST(PriceStatement, SupplierIsAParameter)
{
    const QString base = "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere;
    for (const QString& all : {QString(), QString("Все"), QString("All")}) {
        const auto st = buildPriceStatement(goodVendorPrice(), all, false, "All");
        EXPECT_EQ(st.sql, base + " GROUP BY g.fname,v.fname" + kOrder) << all.toStdString();
        EXPECT_TRUE(st.params.isEmpty());
    }
    const QString tricky = "Альфа\" OR 1=1 --";
    const auto st = buildPriceStatement(goodVendorPrice(), tricky, false, "Все");
    EXPECT_EQ(st.sql, base + " AND sp.fname=:fsupplier GROUP BY g.fname,v.fname" + kOrder);
    EXPECT_EQ(st.params.value("fsupplier").toString(), tricky);
}

TEST(PriceStatement, SecondColumnIsRequired)
{
    PriceSettings s = goodVendorPrice();
    s.colGood = 3;
    s.colVendor = 4;
    s.colPrice = 5;
    EXPECT_TRUE(buildPriceStatement(s, QString(), false, "Все").sql.isEmpty());
    EXPECT_TRUE(buildPriceStatement(PriceSettings{}, QString(), false, "Все").sql.isEmpty());
}
