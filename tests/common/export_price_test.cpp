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

// Builds the smallest settings a statement can be made from: good in column 2, vendor in 3 and
// purchase price in 4, with every other field left at its PriceSettings default.
PriceSettings goodVendorPrice()
{
    PriceSettings s;
    s.colGood = 2;
    s.colVendor = 3;
    s.colPrice = 4;
    return s;
}

}  // namespace

// Each case pairs settings and the line-markup flag with the whole statement text expected, so
// spacing counts as well as content, including the two spaces after SELECT.
TEST(PriceStatement, SettingsGiveTheStatement)
{
    // what names the case in failure output; sql is the exact expected statement.
    struct Case {
        const char* what;
        PriceSettings s;
        bool markup;
        QString sql;
    };
    std::vector<Case> cases;
    // With minMax at its default the price aggregates with MIN. The two plain name columns make up
    // the GROUP BY, and the vendor name follows the good's name.
    cases.push_back({"name, manufacturer, lowest price", goodVendorPrice(), false,
                     "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere +
                         " GROUP BY g.fname,v.fname" + kOrder});
    {
        PriceSettings s = goodVendorPrice();
        // minMax=1 turns every price aggregate into MAX. Column 5 (colPriceOut) selects p.fprice
        // as PRICE_SALE and column 6 (colPriceRek) selects p.fpriceout as PRICEOUT, so the
        // selected columns follow the column numbers 4, 5, 6.
        s.minMax = 1;
        s.colPriceOut = 5;
        s.colPriceRek = 6;
        cases.push_back({"every price column MAX", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MAX(p.fprice) as PRICE,MAX(p.fprice) as "
                         "PRICE_SALE,MAX(p.fpriceout) as PRICEOUT" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        // A comment column switches the FROM list to the outer join, so goods without a comment
        // still appear. Morion (7) comes before comment (20) because columns go by number. Both
        // are plain values, so both join the GROUP BY.
        s.colComment = 20;
        s.colMorion = 7;
        cases.push_back({"comment with the outer join", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE,gv.fmorion as "
                         "MORION,gvc.FCOMMENT as FCOMMENT" +
                             kFromComment + kWhere + " GROUP BY g.fname,v.fname,gv.fmorion,gvc.FCOMMENT" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        // The total column aggregates with SUM rather than MIN or MAX.
        s.colPrice = 1;  // column 1 is the record number: not selected
        s.colTotal = 4;
        cases.push_back({"price in column 1", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,SUM(p.ftotal) as TOTAL" + kFrom + kWhere +
                             " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        // enabled=1 only adds the filter p.ftype=1 after the join conditions; nothing is selected
        // for it.
        s.enabled = 1;
        cases.push_back({"enabled 1 filters and adds no column", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere +
                             " AND p.ftype=1 GROUP BY g.fname,v.fname" + kOrder});
        // Any other nonzero enabled value, 5 here, is read as a column number: MAX(p.ftype) is
        // selected as ENABLED, and no filter is added.
        s.enabled = 5;
        cases.push_back({"enabled 5 is a column", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE,MAX(p.ftype) as ENABLED" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        // Purchase price off and output price in column 4. With nacenka 12.5 the output is the
        // price times (12.5/100+1), so a price of 10 becomes 11.25.
        s.colPrice = 0;
        s.colPriceOut = 4;
        s.nacenka = 12.5;
        cases.push_back({"own markup setting", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice*(12.5/100+1)) as PRICE_SALE" + kFrom +
                             kWhere + " GROUP BY g.fname,v.fname" + kOrder});
        // Line markup takes over from nacenka and uses each row's p.fmarkup: a price of 10 with
        // fmarkup 10 gives 10+(10/100)*10=11.
        cases.push_back({"markup of each line", s, true,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice+(p.fprice/100)*p.fmarkup) as PRICE_SALE" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname" + kOrder});
        // With nacenka 0 and no line markup the output column is the bare MIN(p.fprice), still
        // titled PRICE_SALE.
        s.nacenka = 0;
        cases.push_back({"no markup", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE_SALE" + kFrom + kWhere +
                             " GROUP BY g.fname,v.fname" + kOrder});
    }
    {
        PriceSettings s = goodVendorPrice();
        // The filters are expected after the join conditions as price, then total, then type, each
        // a strict greater-than except the type test.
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
        // Barcode and code-out share column 5; only p.fcodeout is selected, while gv.fbarcode
        // stays in the GROUP BY.
        s.colBarcode = 5;
        s.colCodeOut = 5;
        // Column 21 is still accepted.
        s.colCurrency = 21;
        s.colId = 22;  // out of range: left out
        cases.push_back({"same number twice", s, false,
                         "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE,p.fcodeout as "
                         "CODEOUT,p.fcurrency as CURRENCY" +
                             kFrom + kWhere + " GROUP BY g.fname,v.fname,gv.fbarcode,p.fcodeout,p.fcurrency" + kOrder});
    }
    // Every case passes an empty supplier, so no supplier filter is added and no parameter is
    // bound.
    for (const Case& c : cases) {
        const auto st = buildPriceStatement(c.s, QString(), c.markup, "Все");
        EXPECT_EQ(st.sql, c.sql) << c.what;
        EXPECT_TRUE(st.params.isEmpty()) << c.what;
    }
}

TEST(PriceStatement, SupplierIsAParameter)
{
    const QString base = "SELECT  g.fname as GOOD,v.fname as VENDOR,MIN(p.fprice) as PRICE" + kFrom + kWhere;
    // An empty supplier, "Все" and the word passed as the last argument ("All" here) all mean
    // every supplier. "Все" is honoured even though the passed word is "All".
    for (const QString& all : {QString(), QString("Все"), QString("All")}) {
        const auto st = buildPriceStatement(goodVendorPrice(), all, false, "All");
        EXPECT_EQ(st.sql, base + " GROUP BY g.fname,v.fname" + kOrder) << all.toStdString();
        EXPECT_TRUE(st.params.isEmpty());
    }
    // The supplier name carries a quote and an SQL comment. It must reach the statement only as
    // the bound parameter :fsupplier, never as text inside the SQL.
    const QString tricky = "Альфа\" OR 1=1 --";
    const auto st = buildPriceStatement(goodVendorPrice(), tricky, false, "Все");
    EXPECT_EQ(st.sql, base + " AND sp.fname=:fsupplier GROUP BY g.fname,v.fname" + kOrder);
    EXPECT_EQ(st.params.value("fsupplier").toString(), tricky);
}

// Nothing in column 2 means the statement comes out empty. Moving good, vendor and price up one
// column leaves column 2 empty, and the default settings have nothing there either.
TEST(PriceStatement, SecondColumnIsRequired)
{
    PriceSettings s = goodVendorPrice();
    s.colGood = 3;
    s.colVendor = 4;
    s.colPrice = 5;
    EXPECT_TRUE(buildPriceStatement(s, QString(), false, "Все").sql.isEmpty());
    EXPECT_TRUE(buildPriceStatement(PriceSettings{}, QString(), false, "Все").sql.isEmpty());
}

// ---------------------------------------------------------------------------------------
// The whole export on a temporary workspace.

#include "common/Feedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/sheet/read/SheetRead.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

namespace {

// Runs the real export against a temporary database holding three price rows. Each run rewrites
// the price.csv file in a temporary folder.
class PriceExport : public ::testing::Test {
protected:
    // Data used below: Аспирин (link 20) costs 10 at Альфа (type 1, total 5, markup 10) and 8 at
    // Бета (type 1, total 3, markup 0). Бинт (link 21) costs 2.5 at Альфа (type 0, total 1, markup
    // 0). Only link 20 has a morion and a comment.
    void SetUp() override
    {
        db.open(workspace.params());
        tr = std::make_unique<zfb::Transaction>(db);
        for (const char* sql : {
                 "INSERT INTO tsuppliers(id,fname) VALUES (1,\"Альфа\")",
                 "INSERT INTO tsuppliers(id,fname) VALUES (2,\"Бета\")",
                 "INSERT INTO tgoods(id,fname) VALUES (10,\"Аспирин\")",
                 "INSERT INTO tgoods(id,fname) VALUES (11,\"Бинт\")",
                 "INSERT INTO tvendors(id,fname) VALUES (10,\"Байер\")",
                 "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id,fmorion) VALUES (20,10,10,777)",
                 "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id) VALUES (21,11,10)",
                 "INSERT INTO tgvcomment(id,fcomment,fgoodsvendors_id) VALUES (1,\"хит\",20)",
                 "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,ftype,ftotal,fmarkup) "
                 "VALUES (1,1,20,10,1,5,10)",
                 "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,ftype,ftotal,fmarkup) "
                 "VALUES (2,2,20,8,1,3,0)",
                 "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,ftype,ftotal,fmarkup) "
                 "VALUES (3,1,21,2.5,0,1,0)",
             })
            exec(sql);
        // Only name, manufacturer and price; the rest of the columns off.
        exec("UPDATE tconfig_exportprice SET fcolnumber=1,fcolgood=2,fcolvendor=3,fcolprice=4,fcolpriceout=0,"
             "fcolpricerek=0,fcolmorion=0,fcolid=0,fcolgauge=0,fcolbarcode=0,fcoluktzed=0,fcolbox=0,fcolfitdate=0,"
             "fcoltotal=0,fcolcodeout=0,fcolnumbersert=0,fcolnumberreg=0,fcolcomment=0,fcolcurrency=0,fcoltype=0,"
             "fcolsubtype=0,fenabled=0,fminmax=0,fnacenka=0,fpricefrom=0,ftotalfrom=0,ftype=\"csv\",fname=\"price\"");
        // The export folder is bound as a parameter rather than spliced into the SQL. It ends with
        // a slash so the file name can be appended straight on.
        zfb::Query q(*tr);
        q.prepare("UPDATE tconfig_exportprice SET fpathexp=:p");
        q.setText("p", dir.path() + "/");
        q.execute();
        // commitRetaining keeps the transaction open, so the datasets built on it later see the
        // inserted rows.
        tr->commitRetaining();
    }
    // The transaction is released before the database is closed.
    void TearDown() override
    {
        tr.reset();
        db.close();
    }
    // Each statement is committed at once, keeping the transaction open for the next one.
    void exec(const QString& sql)
    {
        zfb::Query q(*tr);
        q.prepare(sql);
        q.execute();
        tr->commitRetaining();
    }
    // Runs the export with the settings changed by `set` and returns the file's text.
    QString run(const QString& set, const QString& supplier, bool markup = false)
    {
        // Changes are never undone, so a later run inside the same test inherits every column set
        // by earlier runs.
        if (!set.isEmpty())
            exec("UPDATE tconfig_exportprice SET " + set);
        // Removing the old file means a run that writes nothing shows as "<no file>" instead of
        // the previous run's output.
        QFile::remove(dir.path() + "/price.csv");
        zfb::Dataset settings(tr.get());
        settings.setSql("SELECT * FROM tconfig_exportprice");
        zfb::Dataset query(tr.get());
        EXPECT_TRUE(fExportPrice(supplier, settings, query, feedback, markup)) << feedback.lines.join('\n').toStdString();
        QFile f(dir.path() + "/price.csv");
        if (!f.open(QIODevice::ReadOnly))
            return "<no file>";
        // The file is decoded as windows-1251, so the expected strings below compare as Unicode
        // text.
        QStringDecoder dec("windows-1251");
        return dec.decode(f.readAll());
    }

    ztest::ProgramFolder home;
    zentor::RecordingFeedback feedback;
    QTemporaryDir dir;
    ztest::FbWorkspace workspace;
    zfb::Database db;
    // Declared last so it is destroyed before db. TearDown also resets it before closing db.
    std::unique_ptr<zfb::Transaction> tr;
};

}  // namespace

TEST_F(PriceExport, SettingsShapeTheFile)
{
    // Fractional prices are written with the system's decimal separator, so 2.5 is expected as "2"
    // + d + "5".
    const QString d = QLocale::system().decimalPoint();
    // With every supplier, MIN gives Аспирин min(10, 8) = 8, and Бинт has only 2.5.
    EXPECT_EQ(run("", "Все"), "GOOD;VENDOR;PRICE;\r\nАспирин;Байер;8;\r\nБинт;Байер;2" + d + "5;\r\n");
    EXPECT_EQ(run("", "Альфа"), "GOOD;VENDOR;PRICE;\r\nАспирин;Байер;10;\r\nБинт;Байер;2" + d + "5;\r\n");
    // Бета lists only Аспирин, so Бинт's row disappears.
    EXPECT_EQ(run("", "Бета"), "GOOD;VENDOR;PRICE;\r\nАспирин;Байер;8;\r\n");
    // An empty supplier also means every supplier. fminmax=1 picks MAX, so Аспирин shows 10.
    EXPECT_EQ(run("fminmax=1", ""), "GOOD;VENDOR;PRICE;\r\nАспирин;Байер;10;\r\nБинт;Байер;2" + d + "5;\r\n");
    // Only lines present in the latest load; the comment through the outer join.
    EXPECT_EQ(run("fminmax=0,fenabled=1,fcolcomment=5", ""),
              "GOOD;VENDOR;PRICE;FCOMMENT;\r\nАспирин;Байер;8;хит;\r\n");
    // fcolcomment=5 carries over from the previous run. With the filter off, Бинт comes back with
    // an empty comment cell, because the outer join yields no comment for link 21.
    EXPECT_EQ(run("fenabled=0", ""),
              "GOOD;VENDOR;PRICE;FCOMMENT;\r\nАспирин;Байер;8;хит;\r\nБинт;Байер;2" + d + "5;;\r\n");
    // The output price: own markup setting, then each line's markup.
    EXPECT_EQ(run("fcolcomment=0,fcolprice=0,fcolpriceout=4,fnacenka=10", "Альфа"),
              "GOOD;VENDOR;PRICEOUT;\r\nАспирин;Байер;11;\r\nБинт;Байер;2" + d + "75;\r\n");
    // Line markup with column 4 still the output price: Аспирин 10+(10/100)*10 = 11, and Бинт has
    // markup 0 so stays 2.5. The file titles the column PRICE here.
    EXPECT_EQ(run("", "Альфа", true), "GOOD;VENDOR;PRICE;\r\nАспирин;Байер;11;\r\nБинт;Байер;2" + d + "5;\r\n");
    // Filters price>3 and total>4 leave only Альфа's Аспирин (10, total 5). Бета's row fails on
    // total 3 and Бинт fails on price 2.5.
    EXPECT_EQ(run("fcolpriceout=0,fcolprice=4,fpricefrom=3,ftotalfrom=4", ""),
              "GOOD;VENDOR;PRICE;\r\nАспирин;Байер;10;\r\n");
    // None of the runs above should have shown a message to the user.
    EXPECT_TRUE(feedback.told.isEmpty()) << feedback.told.join('\n').toStdString();
}

TEST_F(PriceExport, TheLogAndTheProgressFollowTheExport)
{
    run("", "Все");
    // Every line of the export went to the log, the file's name and the time among them.
    EXPECT_TRUE(feedback.lines.filter("Сохраняем файл-" + dir.path() + "/price.csv").size() == 1)
        << feedback.lines.join('\n').toStdString();
    // One "Время выполнения-" line comes from the export as a whole and one from the price part.
    EXPECT_EQ(feedback.lines.filter("Время выполнения-").size(), 2);  // the export's and the price export's
    // Both goods rows counted, then the bar reset; the busy state ended.
    EXPECT_EQ(feedback.highestTotal, 2);
    EXPECT_EQ(feedback.highestDone, 2);
    EXPECT_EQ(feedback.lastTotal, 0);
    EXPECT_FALSE(feedback.busyNow);
}

TEST_F(PriceExport, MissingSecondColumnAndRefusedStatement)
{
    // With the good in column 3, column 2 is empty and the export must refuse.
    exec("UPDATE tconfig_exportprice SET fcolgood=3,fcolvendor=4,fcolprice=5");
    zfb::Dataset settings(tr.get());
    settings.setSql("SELECT * FROM tconfig_exportprice");
    zfb::Dataset query(tr.get());
    QString error;
    EXPECT_FALSE(fExportPrice("", settings, query, feedback, false, &error));
    // The refusal is shown to the user and also returned through the error argument, word for
    // word.
    EXPECT_EQ(feedback.told, QStringList{"Вторая колонка должна быть определена обьязательно!"});
    EXPECT_EQ(error, "Вторая колонка должна быть определена обьязательно!");
    // No timing line means the export stopped before the timed part ran.
    EXPECT_TRUE(feedback.lines.filter("Время выполнения-").isEmpty());

    // Without the names the ordering is refused by the database: reported, no file.
    feedback.told.clear();
    // The dataset is closed before it is reused with the changed settings.
    settings.close();
    exec("UPDATE tconfig_exportprice SET fcolgood=0,fcolvendor=0,fcolprice=0,fcolmorion=2");
    // A statement refused by the database still returns true here. The failure shows only as a
    // single "Ошибка-" message and the missing file.
    EXPECT_TRUE(fExportPrice("", settings, query, feedback, false));
    EXPECT_FALSE(QFile::exists(dir.path() + "/price.csv"));
    ASSERT_EQ(feedback.told.size(), 1);
    EXPECT_TRUE(feedback.told[0].startsWith("Ошибка-"));
}

// Every column of the settings reaches the file, in its place: the three price columns
// (purchase, output and recommended) are three columns, not one, under the titles the
// export has always written.
TEST_F(PriceExport, EveryConfiguredColumnIsInTheWorkbook)
{
    // Gives Альфа's Аспирин row distinct values for the columns checked below.
    exec("UPDATE tprice SET fpriceout=13.5,fbox=7,fcodeout=55,fcurrency=1 WHERE id=1");
    // Every column from 2 to 21 is set, plus a 10% markup. The "xls" type is written as a .xlsx
    // workbook.
    exec("UPDATE tconfig_exportprice SET fcolgood=2,fcolvendor=3,fcoltotal=4,fcolprice=5,fcolpriceout=6,fcolpricerek=7,"
         "fcolmorion=8,fcolid=9,fcolbarcode=10,fcoluktzed=11,fcolfitdate=12,fcolbox=13,fcolcodeout=14,"
         "fcolnumbersert=15,fcolnumberreg=16,fcoltype=17,fcolsubtype=18,fcolcomment=19,fcolcurrency=20,fenabled=21,"
         "fnacenka=10,ftype=\"xls\"");
    // Both markups yield 11 for a price of 10, because the row's fmarkup and nacenka are both 10.
    // The output column's title differs, though: PRICEOUT for own markup, PRICE for line markup.
    const struct {
        const char* markup;
        bool lineMarkup;
        const char* outTitle;
        const char* outValue;
    } cases[] = {{"own markup setting", false, "PRICEOUT", "11"}, {"markup of each line", true, "PRICE", "11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        // The type "xls" produces a file named .xlsx.
        const QString path = dir.path() + "/price.xlsx";
        QFile::remove(path);
        zfb::Dataset settings(tr.get());
        settings.setSql("SELECT * FROM tconfig_exportprice");
        zfb::Dataset query(tr.get());
        // Supplier Альфа has two goods, so the sheet holds a title row plus two rows.
        ASSERT_TRUE(fExportPrice("Альфа", settings, query, feedback, c.lineMarkup));
        zsheet::Table t;
        std::string why;
        ASSERT_TRUE(zsheet::readWorkbookFile(path.toStdString(), t, {}, &why)) << why;
        // Column 1 is the record number "№". Column 6 is titled PRICEOUT and carries the
        // recommended price, fpriceout 13.5.
        const std::vector<std::string> titles = {
            "№",     "GOOD",     "VENDOR",   "TOTAL",   "PRICE", c.outTitle, "PRICEOUT", "MORION", "ID",
            "BARCODE", "UKTZED", "FITDATE",  "BOX",     "CODEOUT", "MODEL", "TECH",     "GRUP",   "SUBGRUP",
            "FCOMMENT", "CURRENCY", "ENABLED"};
        ASSERT_EQ(t.colCount(), int(titles.size()));
        for (int col = 0; col < int(titles.size()); ++col)
            EXPECT_EQ(t.plain(0, col), titles[col]) << "column " << col + 1;
        // Аспирин of Альфа: quantity 5, price 10, output 11, recommended 13.5, card 20 ...
        ASSERT_EQ(t.rowCount(), 3);
        EXPECT_EQ(t.plain(1, 1), "Аспирин");
        EXPECT_EQ(t.plain(1, 3), "5");
        EXPECT_EQ(t.plain(1, 4), "10");
        EXPECT_EQ(t.plain(1, 5), c.outValue);
        EXPECT_EQ(t.plain(1, 6), "13.5");
        EXPECT_EQ(t.plain(1, 7), "777");
        // The ID column shows 20, the link row's id, not the price row's id 1.
        EXPECT_EQ(t.plain(1, 8), "20");
        EXPECT_EQ(t.plain(1, 12), "7");
        EXPECT_EQ(t.plain(1, 13), "55");
        EXPECT_EQ(t.plain(1, 18), "хит");
        EXPECT_EQ(t.plain(1, 19), "1");
        // ENABLED shows the row's ftype, which is 1.
        EXPECT_EQ(t.plain(1, 20), "1");
    }
}
