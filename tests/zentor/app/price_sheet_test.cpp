// The comparison sheet of suppliers' prices: its rows follow the goods list (filters, mode,
// markup), a column pair per supplier that offers something, the best price in stock of
// each row marked; and the workbook read back cell by cell, the marks through its styles.
#include "zentor/app/uPriceSheet.h"

#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/sheet/read/SheetRead.h"
#include "platform/sheet/read/ZipXml.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using zentor::PriceListMode;
using zentor::PriceSheet;
using zentor::PriceSheetOptions;

// Аспирин from two manufacturers, Бинт only in an old load, Цитрамон at one price from two
// suppliers. Бета is cheapest for Аспирин Байер but not in stock; Дельта offers only Бинт.
const char* const kRows[] = {
    "INSERT INTO tsuppliers(id,fname) VALUES (1,'Альфа')",
    "INSERT INTO tsuppliers(id,fname) VALUES (2,'Бета')",
    "INSERT INTO tsuppliers(id,fname) VALUES (3,'Гамма')",
    "INSERT INTO tsuppliers(id,fname) VALUES (4,'Дельта')",
    "INSERT INTO tgoods(id,fname,ftype) VALUES (10,'Аспирин',0)",
    "INSERT INTO tgoods(id,fname,ftype) VALUES (11,'Бинт',0)",
    "INSERT INTO tgoods(id,fname,ftype) VALUES (12,'Цитрамон',0)",
    "INSERT INTO tvendors(id,fname,ftype) VALUES (10,'Байер',0)",
    "INSERT INTO tvendors(id,fname,ftype) VALUES (11,'Дарница',0)",
    "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id) VALUES (20,10,10)",
    "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id) VALUES (21,10,11)",
    "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id) VALUES (22,11,11)",
    "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id) VALUES (23,12,11)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (1,1,20,10,0,10,1,7)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (2,2,20,8,0,0,0,7)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (3,3,20,9,0,0,1,7)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (4,1,21,7.004,0,0,1,7)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (5,2,22,3,0,0,0,7)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (6,4,22,2,0,0,0,7)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (7,1,23,5,0,0,1,20)",
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (8,3,23,5,0,0,1,20)",
    // A second line of Альфа for Цитрамон, dearer and in stock: the cheaper one stands.
    "INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,fmarkup,ftype,fnds) VALUES (9,1,23,6,0,0,1,20)",
};

// Each test gets a fresh workspace holding kRows. All reads go through one transaction that stays
// open for the whole test and is handed to the sheet builder and the exporter.
class PriceSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(workspace.params());
        tr = std::make_unique<zfb::Transaction>(db);
        // Each statement gets its own Query on the shared transaction, so none of the rows is
        // committed until the loop has run.
        for (const char* sql : kRows) {
            zfb::Query q(*tr);
            q.setParamCheck(false);
            q.prepare(QString::fromUtf8(sql));
            q.execute();
        }
        // commitRetaining commits the rows but keeps tr usable, so the tests read the seeded data
        // through the same *tr.
        tr->commitRetaining();
    }
    void TearDown() override
    {
        // The transaction is released before its database closes; tr is held by pointer so this
        // order can be kept.
        tr.reset();
        db.close();
    }

    // Each row as "name/vendor: supplier price(present)[*] ..." with * on the marked prices.
    static QStringList shown(const PriceSheet& s)
    {
        // Offers are indexed like s.suppliers, so offer c of every row belongs to supplier c.
        // Offers with has false are left out, which is why Аспирин/Дарница shows only Альфа.
        // Prices print as the sheet holds them: Альфа's stored 7.004 is expected as 7.
        QStringList out;
        for (const auto& row : s.rows) {
            QString line = row.good + QLatin1Char('/') + row.vendor + QLatin1Char(':');
            for (size_t c = 0; c < row.offers.size(); ++c) {
                const auto& o = row.offers[c];
                if (o.has)
                    line += QStringLiteral(" %1 %2(%3)%4").arg(s.suppliers[int(c)]).arg(o.price).arg(o.present).arg(o.best ? "*" : "");
            }
            out << line;
        }
        return out;
    }

    ztest::ProgramFolder home;
    ztest::FbWorkspace workspace;
    zfb::Database db;
    std::unique_ptr<zfb::Transaction> tr;
};

}  // namespace

TEST_F(PriceSheetTest, RowsFollowTheListAndTheBestPriceInStockIsMarked)
{
    // One scenario: a label for SCOPED_TRACE, the options, the supplier columns expected in order,
    // and the rows as shown() prints them.
    struct Case {
        const char* what;
        PriceSheetOptions o;
        QStringList suppliers;
        QStringList rows;
    };
    std::vector<Case> cases;
    // With the defaults besides the mode only lines in stock count. Бинт, whose lines both have
    // ftype 0, gets no row, and Дельта, which offers only Бинт, gets no column.
    PriceSheetOptions goods;
    goods.filter.mode = PriceListMode::Goods;
    // On Аспирин Байер, Бета's 8 is cheapest but absent, so the mark falls on Гамма's 9 rather
    // than Альфа's 10. On Цитрамон, Альфа and Гамма both ask 5, so both are marked, and Альфа's
    // second line at 6 is not the one shown.
    cases.push_back({"goods mode, in stock: Бета is cheaper but absent, a tie marks both", goods,
                     {"Альфа", "Бета", "Гамма"},
                     {"Аспирин/Байер: Альфа 10(1) Бета 8(0) Гамма 9(1)*", "Аспирин/Дарница: Альфа 7(1)*",
                      "Цитрамон/Дарница: Альфа 5(1)* Гамма 5(1)*"}});
    // Presence off and the search "бин" leave only Бинт. Its suppliers Бета and Дельта become the
    // only columns, and with neither line in stock no price is marked, though Дельта's 2 is lower.
    PriceSheetOptions all = goods;
    all.filter.present = false;
    all.filter.search = "бин";
    cases.push_back({"every line, filtered: no price in stock, no mark; a supplier of it only", all, {"Бета", "Дельта"},
                     {"Бинт/Дарница: Бета 3(0) Дельта 2(0)"}});
    // In names mode each row is one name with "Изготовитель" in the manufacturer place. Альфа's
    // Аспирин column takes the lower of its Байер 10 and Дарница 7.004 lines, both in stock, so
    // Альфа at 7 is marked over Гамма's 9.
    PriceSheetOptions names;
    names.filter.mode = PriceListMode::Names;
    cases.push_back({"names mode: the cheapest line in stock of every manufacturer stands", names,
                     {"Альфа", "Бета", "Гамма"},
                     {"Аспирин/Изготовитель: Альфа 7(1)* Бета 8(0) Гамма 9(1)",
                      "Цитрамон/Изготовитель: Альфа 5(1)* Гамма 5(1)*"}});
    // With findGoods off the supplier filter narrows both rows and columns to Гамма, so each row's
    // only price is the best and is marked.
    PriceSheetOptions one = goods;
    one.filter.supplier = "Гамма";
    one.findGoods = false;
    cases.push_back({"one supplier, without the others' offers", one, {"Гамма"},
                     {"Аспирин/Байер: Гамма 9(1)*", "Цитрамон/Дарница: Гамма 5(1)*"}});
    // With findGoods on, rows stay limited to what Гамма offers, so Аспирин/Дарница drops out.
    // Every supplier's offer on those rows appears and competes for the mark.
    one.findGoods = true;
    cases.push_back({"one supplier's goods, every supplier's offers", one, {"Альфа", "Бета", "Гамма"},
                     {"Аспирин/Байер: Альфа 10(1) Бета 8(0) Гамма 9(1)*", "Цитрамон/Дарница: Альфа 5(1)* Гамма 5(1)*"}});
    // VAT 7 drops the Цитрамон row, whose lines carry 20. With each line's markup applied, Альфа's
    // 10 becomes 11, still above Гамма's 9.
    PriceSheetOptions markup = goods;
    markup.filter.nds = 7;
    markup.markup.line = true;  // each line's own markup: Альфа's Аспирин Байер is 10 % up
    cases.push_back({"VAT 7, markup of each line", markup, {"Альфа", "Бета", "Гамма"},
                     {"Аспирин/Байер: Альфа 11(1) Бета 8(0) Гамма 9(1)*", "Аспирин/Дарница: Альфа 7(1)*"}});

    // Every case builds from the same committed data through the same transaction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PriceSheet s = zentor::fBuildPriceSheet(*tr, c.o);
        EXPECT_EQ(s.suppliers, c.suppliers);
        EXPECT_EQ(shown(s), c.rows);
    }
    // The filter texts are checked on the second case: an empty supplier reads "Все", presence off
    // reads "Нет" and the search text follows "Фильтр: ".
    const PriceSheet s = zentor::fBuildPriceSheet(*tr, cases[1].o);
    EXPECT_EQ(s.filterTexts, (QStringList{"Поставщик: Все", "НДС: Все", "Наличие: Нет", "Фильтр: бин"}));
}

namespace {

// The cells of the first sheet whose style is bold on a solid fill, by reference ("G8").
std::set<std::string> markedCells(const QString& path)
{
    // The whole workbook is read into memory because the zip reader works on a byte buffer; why
    // receives the reader's message, printed on failure.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    zsheet::ZipPackage zip;
    std::string why;
    EXPECT_TRUE(zip.open(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()), &why)) << why;

    // Styles collects three indexed lists from styles.xml: a bold flag per font, a solid flag per
    // fill and the (font, fill) pair of each cellXfs entry. A vector position is the id that xf
    // attributes and the cells' s attribute refer to. `in` names the section being read, so xf
    // entries of other sections such as cellStyleXfs are ignored, and so is any b or fill outside
    // fonts and fills.
    struct Styles : zsheet::XmlHandler {
        std::vector<bool> boldFonts, solidFills;
        std::vector<std::pair<int, int>> xfs;  // font, fill
        std::string in;
        void start(std::string_view name, const char** attrs) override
        {
            // A font or fill is pushed as not bold or not solid; its child b or patternFill then
            // sets the flag on the entry just pushed.
            if (name == "fonts" || name == "fills" || name == "cellXfs")
                in = name;
            else if (name == "font" && in == "fonts")
                boldFonts.push_back(false);
            else if (name == "b" && in == "fonts")
                boldFonts.back() = true;
            else if (name == "fill" && in == "fills")
                solidFills.push_back(false);
            else if (name == "patternFill" && in == "fills") {
                // A patternFill without patternType counts as not solid.
                const char* type = zsheet::attr(attrs, "patternType");
                solidFills.back() = type && std::string_view(type) == "solid";
            } else if (name == "xf" && in == "cellXfs") {
                const char* font = zsheet::attr(attrs, "fontId");
                const char* fill = zsheet::attr(attrs, "fillId");
                // A missing fontId or fillId is taken as 0, the first font or fill.
                xfs.emplace_back(font ? std::atoi(font) : 0, fill ? std::atoi(fill) : 0);
            }
        }
        void end(std::string_view name) override
        {
            // Only the closing tag of the current section clears it, so the elements nested inside
            // do not end it early.
            if (name == in)
                in.clear();
        }
    } styles;
    EXPECT_TRUE(zip.parse("xl/styles.xml", styles, &why)) << why;

    struct Cells : zsheet::XmlHandler {
        // Maps each cell reference to its style index; a cell without s gets style 0.
        std::map<std::string, int> styleOf;
        void start(std::string_view name, const char** attrs) override
        {
            if (name != "c")
                return;
            const char* s = zsheet::attr(attrs, "s");
            styleOf[zsheet::attr(attrs, "r")] = s ? std::atoi(s) : 0;
        }
        void end(std::string_view) override {}
    } cells;
    EXPECT_TRUE(zip.parse("xl/worksheets/sheet1.xml", cells, &why)) << why;

    std::set<std::string> out;
    // A cell counts as marked when its style exists and points to a font that is bold and a fill
    // that is solid. Out-of-range indexes are skipped rather than read.
    for (const auto& [ref, xf] : cells.styleOf) {
        if (xf < 0 || size_t(xf) >= styles.xfs.size())
            continue;
        const auto [font, fill] = styles.xfs[size_t(xf)];
        if (size_t(font) < styles.boldFonts.size() && styles.boldFonts[size_t(font)] && size_t(fill) < styles.solidFills.size() &&
            styles.solidFills[size_t(fill)])
            out.insert(ref);
    }
    return out;
}

}  // namespace

// The workbook: title, date, filters and the legend, the supplier names over their pairs,
// one row per goods row with prices to the kopeck, the best prices marked.
TEST_F(PriceSheetTest, WorkbookHoldsTheSheet)
{
    // The folder and the workbook in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.xlsx");
    PriceSheetOptions o;
    o.filter.mode = PriceListMode::Goods;
    zentor::RecordingFeedback fb;
    int rows = 0;
    QString error;
    // rows receives the number of goods rows written: 3, the goods-mode rows that have lines in
    // stock.
    ASSERT_TRUE(zentor::fExportPriceSheet(*tr, o, path, fb, &rows, &error)) << error.toStdString();
    EXPECT_EQ(rows, 3);
    // One "Сохраняем файл-" line is reported, and the highest progress reached equals the row
    // count, 3.
    EXPECT_EQ(fb.lines.filter("Сохраняем файл-").size(), 1);
    EXPECT_EQ(fb.highestDone, 3);
    // After success no file named path + ".part" is left beside the workbook.
    EXPECT_FALSE(QFile::exists(path + ".part"));

    zsheet::Table t;
    std::string why;
    ASSERT_TRUE(zsheet::readWorkbookFile(path.toStdString(), t, {}, &why)) << why;
    // Joins one row's cells with '|' after dropping trailing empty cells, so a row with fewer
    // offers compares without padding; for example row 8 has only Альфа's pair.
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < t.colCount(); ++c)
            cells << QString::fromUtf8(t.plain(r, c).data(), int(t.plain(r, c).size()));
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        return cells.join('|');
    };
    // The checks cover the title, the date, the joined filter texts, and the supplier names, each
    // over two columns with an empty second cell. Then come the Цена/Наличие header and one row
    // per card with its id (20, 21, 23) first. Бета's empty pair in row 9 keeps Гамма in columns H
    // and I.
    EXPECT_EQ(row(0), "Сравнение цен поставщиков");
    EXPECT_TRUE(row(1).startsWith("Дата: " + QDate::currentDate().toString("dd.MM.yyyy"))) << row(1).toStdString();
    EXPECT_EQ(row(2), "Поставщик: Все; НДС: Все; Наличие: Да");
    EXPECT_EQ(row(5), "ID|Наименование|Изготовитель|Альфа||Бета||Гамма");
    EXPECT_EQ(row(6), "|||Цена|Наличие|Цена|Наличие|Цена|Наличие");
    EXPECT_EQ(row(7), "20|Аспирин|Байер|10|1|8|0|9|1");
    EXPECT_EQ(row(8), "21|Аспирин|Дарница|7|1");
    EXPECT_EQ(row(9), "23|Цитрамон|Дарница|5|1|||5|1");
    EXPECT_EQ(t.rowCount(), 10);
    // Cell references count rows from 1 and the table from 0, so table row 7 is sheet row 8. A4 is
    // in the legend, H8 is Гамма's 9 on Аспирин/Байер, D9 is Альфа's 7, and D10 and H10 are the
    // tie at 5 on Цитрамон.
    EXPECT_EQ(markedCells(path), (std::set<std::string>{"A4", "H8", "D9", "D10", "H10"}));

    // A folder that cannot be written: told, and nothing left behind.
    EXPECT_FALSE(zentor::fExportPriceSheet(*tr, o, dir.filePath("no/such/prices.xlsx"), fb, nullptr, &error));
    // The failure comes back as false with an error text beginning "Ошибка-", and exactly one
    // message told through the feedback.
    EXPECT_TRUE(error.startsWith("Ошибка-")) << error.toStdString();
    EXPECT_EQ(fb.told.size(), 1);
}
