// The price-list loader: reading a row through a layout, recognising the supplier, and
// whole loads on a temporary workspace with small generated price lists.

#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uLoadPrice.h"
#include "zentor/pricelist/uVendorCodes.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace zprice;

namespace {

// Builds a StrGrid from literal rows for the row-parsing tests. The grid is as wide as the longest
// row, so shorter rows simply leave their trailing cells unset. Both setSize and setCell take the
// column first and the row second.
StrGrid gridOf(const QList<QStringList>& rows)
{
    StrGrid g;
    int cols = 0;
    for (const QStringList& r : rows)
        cols = qMax(cols, int(r.size()));
    g.setSize(cols, int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            g.setCell(c, r, rows[r][c]);
    return g;
}

// --- reading one row -------------------------------------------------------------------

TEST(PriceRow, SupplierCodeConversions)
{
    // Each case pairs a cell text with the number fSupplierCode should return and the text it
    // should write to its out parameter. The text stays empty when the cell is plain digits or
    // gives no number at all.
    struct Case {
        QString cell;
        qint64 number;
        QString code;
    } cases[] = {
        {QStringLiteral("123-00456"), 12300456, QStringLiteral("123-00456")},
        {QStringLiteral("П-12345"), 12345, QStringLiteral("П-12345")},
        {QStringLiteral("12.5"), 1205, QStringLiteral("12.5")},
        {QStringLiteral(" 4567 "), 4567, QString()},
        {QStringLiteral("АБВ"), 0, QString()},
        {QStringLiteral("99999999999"), 0, QString()},  // beyond the 32-bit column
        {QString(), 0, QString()},
    };
    // The same code string is reused across iterations, so each call must set it, including to
    // empty.
    for (const Case& c : cases) {
        QString code;
        // Streaming the cell into the failure message shows which case failed.
        EXPECT_EQ(fSupplierCode(c.cell, &code), c.number) << c.cell.toStdString();
        EXPECT_EQ(code, c.code) << c.cell.toStdString();
    }
}

// fNdsOfCell returns 7 only for the listed spellings. Every other text gives 20, including an
// empty cell, "0", a leading space, and a space before the percent sign.
TEST(PriceRow, VatTexts)
{
    for (const char* seven : {"7", "7%", "НДС - 7%", "НДС 7", "НДС7", "НДС 7%", "ПДВ 7", "ПДВ 7%"})
        EXPECT_EQ(fNdsOfCell(QString::fromUtf8(seven)), 7) << seven;
    for (const char* other : {"20", "", "ПДВ 7 %", " 7", "0", "ПДВ 20%"})
        EXPECT_EQ(fNdsOfCell(QString::fromUtf8(other)), 20) << other;
}

// Each layout field holds a column index into the grid. Every field gets its own column here, so
// any mix-up between columns shows in the TGood member that reads it.
TEST(PriceRow, FieldsThroughTheLayout)
{
    PriceLayout l;
    l.good = 1;
    l.vendor = 2;
    l.price = 3;
    l.nds = 4;
    l.barcode = 5;
    l.uktzed = 6;
    l.fitDate = 7;
    l.numberSert = 8;
    l.priceOut = 9;
    l.total = 10;
    // 120 copies of one letter, longer than the 100-character name that pParsePriceRow produces
    // for row 1.
    const QString longName = QString(120, QChar(0x0416));
    // Row 0 has padded text, a comma decimal, a VAT text, two barcodes and an empty date. Row 1
    // has an unparsable price, a five-digit code, a written date, a cell in the numberSert column
    // and a non-numeric total.
    const StrGrid sheet = gridOf({
        {QStringLiteral("  Аспирин  "), QStringLiteral(" Байер "), QStringLiteral("10,5"), QStringLiteral("ПДВ 7%"),
         QStringLiteral("4820000000011, 4820000000028"), QStringLiteral("3004. 90"), QString(), QString(), QStringLiteral("12.3"),
         QStringLiteral("15")},
        {longName, QString(), QStringLiteral("abc"), QStringLiteral("20"), QStringLiteral("482"), QStringLiteral("30049"),
         QStringLiteral("31.12.2027"), QStringLiteral("A-1"), QString(), QStringLiteral("x")},
    });
    // Stands in for a missing date: row 0 has an empty fitDate cell and gets this date, while row
    // 1 keeps the date written in its cell.
    const QDate fit(2020, 1, 1);

    // The arguments are the row index, the flag for name and manufacturer in one column, the grid,
    // the layout, and the default date.
    TGood a = pParsePriceRow(0, false, sheet, l, fit);
    EXPECT_EQ(a.good, QStringLiteral("Аспирин"));
    EXPECT_EQ(a.vendor, QStringLiteral("Байер"));
    EXPECT_EQ(a.nds, 7);
    EXPECT_DOUBLE_EQ(a.price, 11.24);  // 10.5 x 1.07 = 11.235, half up
    EXPECT_DOUBLE_EQ(a.priceout, 13.16);  // 12.3 x 1.07 = 13.161
    // Of two comma-separated barcodes in one cell, the row keeps the last one.
    EXPECT_EQ(a.barcode, QStringLiteral("4820000000028"));
    // "3004. 90" loses its dot and space and becomes the six digits 300490.
    EXPECT_EQ(a.uktzed, QStringLiteral("300490"));
    EXPECT_EQ(a.fitdate, fit);
    EXPECT_EQ(a.total, 15);

    // Row 1 reads the same layout, so every difference from row 0 comes from the cell texts alone.
    TGood b = pParsePriceRow(1, false, sheet, l, fit);
    EXPECT_EQ(b.good, QStringLiteral("A-1 ") + longName.left(96));  // model in front, 100 characters
    EXPECT_EQ(b.vendor, QString());
    // A price cell with no number ("abc") gives 0 rather than failing the row.
    EXPECT_DOUBLE_EQ(b.price, 0);
    EXPECT_EQ(b.uktzed, QString());  // five digits
    EXPECT_EQ(b.fitdate, QDate(2027, 12, 31));
    // A non-numeric total cell ("x") gives 0.
    EXPECT_EQ(b.total, 0);

    // withNds set means prices already include VAT, so 10.5 stays 10.5 instead of 10.5 × 1.07.
    l.withNds = 1;
    EXPECT_DOUBLE_EQ(pParsePriceRow(0, false, sheet, l, fit).price, 10.5);
    // name and manufacturer in one column: no manufacturer
    EXPECT_EQ(pParsePriceRow(0, true, sheet, l, fit).vendor, QString());
}

// fParseCheckPoints reads groups of three fields separated by ';'. In
// "2;5;Наименование;1;1;Поставщик;3;7" the two full groups become points, and the dangling "3;7"
// is dropped.
TEST(PriceRow, CheckPoints)
{
    const QList<TCheckPoint> points = fParseCheckPoints(QStringLiteral("2;5;Наименование;1;1;Поставщик;3;7"));
    ASSERT_EQ(points.size(), 2);  // the incomplete trailing group is ignored
    EXPECT_EQ(points[1].name, QStringLiteral("Поставщик"));

    // Four layouts: none has no check points, exact matches the cell text, blank has a trailing
    // space, and other expects the text at the top-left cell.
    PriceLayout none, exact, blank, other;
    exact.checkPrice = QStringLiteral("2;5;Наименование;");
    blank.checkPrice = QStringLiteral("2;5;Наименование ;");
    other.checkPrice = QStringLiteral("1;1;Прайс;");
    // gridOf puts rows[4][1] at column index 1, row index 4. The point "2;5" reaches that cell, so
    // the first number is the column, the second is the row, and both count from 1.
    StrGrid sheet = gridOf({{QStringLiteral("Прайс")}, {}, {}, {}, {QString(), QStringLiteral("Наименование")}});
    EXPECT_EQ(fMatchLayout({none, blank, exact}, sheet), 2);  // no points never matches; a trailing blank differs
    EXPECT_EQ(fMatchLayout({other, exact}, sheet), 0);         // both hold: the first in the list
    // With a trailing space now in the cell, exact no longer matches and none never matches, so no
    // layout holds.
    sheet.setCell(1, 4, QStringLiteral("Наименование "));
    EXPECT_EQ(fMatchLayout({none, exact}, sheet), -1);
    // The space-padded check text now equals the cell, so the only layout in the list, at index 0,
    // is chosen.
    EXPECT_EQ(fMatchLayout({blank}, sheet), 0);
}

// --- whole loads -----------------------------------------------------------------------

// Columns of the test price lists.
enum Col { cCode = 1, cName, cVendor, cBarcode, cMorion, cPrice, cTotal, cNds };

// A workspace with the data module connected, and what a load needs.
struct Desk {
    // Connects the data module to the fresh workspace and throws on failure, so a test cannot run
    // without a database. Double-price checking is off by default; one test turns it on to expect
    // the repeated-codes report.
    Desk()
    {
        QString error;
        if (!dm.connectDatabase(ws.params(), &error))
            throw std::runtime_error(error.toStdString());
        options.reportViewer.clear();
        options.checkDoublePrice = false;
    }
    // Disconnects the module before the workspace member is destroyed, because members are
    // destroyed after the destructor body runs.
    ~Desk() { dm.disconnectDatabase(); }

    // One statement on the data module's transaction, values bound by position, committed.
    qint64 sql(const QString& text, const QVariantList& values = {}) { return ztest::execCommitted(dm, text, values); }
    // Each result row is returned as one string with its fields joined by '|', as the expected
    // values such as "101|12" show.
    QStringList rows(const QString& select) { return ztest::committedRows(dm, select); }
    // Reads the first field of the first row as a number. With no rows, value(0) is empty and
    // gives 0.
    qint64 count(const QString& select) { return rows(select).value(0).toLongLong(); }

    // Adds a supplier and its load layout. Data starts at row 1, and columns 1 to 8 follow the Col
    // enum. fwithnds 0 makes the loader add VAT. findCol picks the lookup route: 1 for barcode, 2
    // for the fmorion code, 3 for the supplier code, as the later cases name them. The default
    // check point expects the header text at column 2, row 1.
    qint64 supplier(const QString& name, int findCol, const QString& checkPoints = QStringLiteral("2;1;Наименование;"))
    {
        const qint64 sp = sql(QStringLiteral("INSERT INTO tsuppliers(fname) VALUES(?) RETURNING id"), {name});
        sql(QStringLiteral("INSERT INTO tconfig_loadprice(fsuppliers_id,fbeginrow,fcodeout,fgood,fvendor,fbarcode,fmorion,"
                           "fprice,ftotal,fnds,fwithnds,fcurrency,ffindcol,fcheckprice) VALUES(?,1,1,2,3,4,5,6,7,8,0,1,?,?)"),
            {sp, findCol, checkPoints});
        return sp;
    }
    // Catalog goods default to type 0. The loads in these tests create new names with type 2.
    qint64 goods(const QString& name, int type = 0)
    {
        return sql(QStringLiteral("INSERT INTO tgoods(fname,ftype) VALUES(?,?) RETURNING id"), {name, type});
    }
    // An omitted code binds a null QVariant, so fcode stays null.
    qint64 vendor(const QString& name, const QVariant& code = QVariant())
    {
        return sql(QStringLiteral("INSERT INTO tvendors(fname,ftype,fcode) VALUES(?,0,?) RETURNING id"), {name, code});
    }
    // A goods card ties goods to a vendor and holds the barcode and fmorion code that the lookup
    // routes search.
    qint64 card(qint64 g, qint64 v, const QString& barcode, qint64 morion = 0)
    {
        return sql(QStringLiteral("INSERT INTO tgoodsvendors(fgoods_id,fvendors_id,fbarcode,fmorion) VALUES(?,?,?,?) RETURNING id"),
                   {g, v, barcode, morion});
    }

    // A price list as CP1251 (or UTF-8) semicolon text, the header row first.
    QString file(const QString& name, const QList<QStringList>& dataRows, bool utf8 = false)
    {
        // The second header field is the text of supplier()'s default check point, so every file
        // written here is recognised by that layout.
        QStringList lines{QStringLiteral("Код;Наименование;Производитель;Штрихкод;Морион;Цена;Кол-во;НДС")};
        for (const QStringList& r : dataRows)
            lines << r.join(QLatin1Char(';'));
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Lines end with CRLF, and the last line is terminated as well.
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        // UTF-8 is for texts that CP1251 cannot hold; the name test relies on this.
        if (utf8)
            f.write(text.toUtf8());
        else
            f.write(QStringEncoder("windows-1251").encode(text));
        return path;
    }

    // Every load on a Desk shares its feedback recorder and its newLines dataset, so log lines
    // build up across loads.
    bool load(const QString& path, LoadPriceResult* r = nullptr, QString* error = nullptr)
    {
        return pLoadPrice(dm, path, options, fb, r, &newLines, error);
    }

    // Everything a load writes, without keys (a stopped load may use up generator values).
    QStringList state()
    {
        // Snapshots every table a load writes, each query sorted on its non-key columns. Two
        // snapshots are equal when the content matches, whatever ids the rows got.
        QStringList s;
        s << rows(QStringLiteral("SELECT p.fsuppliers_id,p.fcodeout,p.fgood,p.fvendor,p.fprice,p.fpriceout,p.ftotal,p.ftype,"
                                 "p.fbarcode,p.fmorion,p.fnds,p.fbox,p.fadd,p.ffitdate,g.fname,v.fname,lg.fname,lv.fname "
                                 "FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id JOIN tgoods g ON g.id=gv.fgoods_id "
                                 "JOIN tvendors v ON v.id=gv.fvendors_id LEFT JOIN tlistgoods lg ON lg.id=p.flistgoods_id "
                                 "LEFT JOIN tlistvendors lv ON lv.id=p.flistvendors_id ORDER BY 1,2,3,5"));
        s << rows(QStringLiteral("SELECT fname,ftype FROM tgoods ORDER BY 1,2"));
        s << rows(QStringLiteral("SELECT fname,ftype,fcode,fcntrcode FROM tvendors ORDER BY 1,2"));
        s << rows(QStringLiteral("SELECT l.fname,g.fname FROM tlistgoods l JOIN tgoods g ON g.id=l.fgoods_id ORDER BY 1,2"));
        s << rows(QStringLiteral("SELECT l.fname,v.fname FROM tlistvendors l JOIN tvendors v ON v.id=l.fvendors_id ORDER BY 1,2"));
        s << rows(QStringLiteral("SELECT g.fname,v.fname,gv.fbarcode,gv.fmorion,gv.fuzdk,gv.fnds FROM tgoodsvendors gv "
                                 "JOIN tgoods g ON g.id=gv.fgoods_id JOIN tvendors v ON v.id=gv.fvendors_id ORDER BY 1,2,3"));
        return s;
    }

    // A catalog with one goods card and aliases, and a supplier-code layout.
    void seed()
    {
        // Seeds a card with barcode and fmorion code 1001, plus aliases that match the name and
        // manufacturer of list row 101. It also seeds a card without barcode whose name and maker
        // appear verbatim in row 123-00456, and a supplier on the supplier-code route.
        const qint64 aspirin = goods(QStringLiteral("Аспирин 500мг №10"));
        const qint64 bayer = vendor(QStringLiteral("Байер"), 4820000);
        card(aspirin, bayer, QStringLiteral("4820000000011"), 1001);
        sql(QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) VALUES(?,?)"), {QStringLiteral("Аспирин табл. 500мг №10"), aspirin});
        sql(QStringLiteral("INSERT INTO tlistvendors(fname,fvendors_id) VALUES(?,?)"), {QStringLiteral("Bayer"), bayer});
        const qint64 noshpa = goods(QStringLiteral("Но-шпа 40мг №24"));
        const qint64 sanofi = vendor(QStringLiteral("Санофи"));
        card(noshpa, sanofi, QString());
        sp = supplier(QStringLiteral("Оптима-Фарм"), 3);
    }
    // Eight rows: an aliased name, a new name, two codes with non-digit text, a cell with two
    // barcodes, a zero price, an empty name, a 7 % VAT row, and a repeat of code 102 with a new
    // price.
    QList<QStringList> list()
    {
        return {
            {QStringLiteral("101"), QStringLiteral("Аспирин табл. 500мг №10"), QStringLiteral("Bayer"), QStringLiteral("4820000000011"),
             QStringLiteral("1001"), QStringLiteral("25,40"), QStringLiteral("12"), QStringLiteral("20")},
            {QStringLiteral("102"), QStringLiteral("Парацетамол 200мг №10"), QStringLiteral("Дарниця"), QStringLiteral("4823456700015"),
             QString(), QStringLiteral("8.15"), QStringLiteral("40"), QString()},
            {QStringLiteral("123-00456"), QStringLiteral("Но-шпа 40мг №24"), QStringLiteral("Санофи"), QString(), QString(),
             QStringLiteral("98,70"), QStringLiteral("5"), QString()},
            {QStringLiteral("П-12345"), QStringLiteral("Вітамін С 500мг №30"), QStringLiteral("Київський вітамінний завод"),
             QStringLiteral("4820000000028, 4823456700022"), QString(), QStringLiteral("54"), QStringLiteral("3"), QString()},
            {QStringLiteral("105"), QStringLiteral("Бинт стерильний 7х14"), QStringLiteral("Ігнатьєв"), QString(), QString(),
             QStringLiteral("0"), QStringLiteral("1"), QString()},
            {QStringLiteral("106"), QString(), QStringLiteral("Ігнатьєв"), QString(), QString(), QStringLiteral("5"),
             QStringLiteral("1"), QString()},
            {QStringLiteral("107"), QStringLiteral("Глюкоза 5% 200мл"), QStringLiteral("Юрія-Фарм"), QString(), QString(),
             QStringLiteral("10,5"), QStringLiteral("7"), QStringLiteral("ПДВ 7%")},
            {QStringLiteral("102"), QStringLiteral("Парацетамол 200мг №10"), QStringLiteral("Дарниця"), QStringLiteral("4823456700015"),
             QString(), QStringLiteral("8.20"), QStringLiteral("40"), QString()},
        };
    }

    // ws is declared before dm, so the workspace exists before the constructor body connects to
    // it.
    ztest::FbWorkspace ws;
    TdmPrice dm;
    zentor::RecordingFeedback fb;
    zui::RecordingPrompter prompter;
    // Declared after prompter, which it points to, so the prompter is constructed first and
    // outlives it.
    zui::ScopedPrompter scopedPrompter{&prompter};
    zfb::Dataset newLines;
    LoadPriceOptions options;
    // Set by seed() or by a test; the expected values filter price lines by it.
    qint64 sp = 0;
    // Holds the generated price lists and goes away with the Desk.
    QTemporaryDir m_files;
};

// The files a load writes go to the export folder; the current folder is a temporary one
// that must stay empty.
class LoadPriceTest : public ::testing::Test, public Desk {
protected:
    // Moves the current folder into an empty temporary one, so any file a load writes by relative
    // path would show up there. The export folder is given with a trailing '/'.
    void SetUp() override
    {
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        options.exportFolder = m_export.path() + QLatin1Char('/');
    }
    // Restores the folder before m_cwd is removed with the fixture.
    void TearDown() override { QDir::setCurrent(m_oldDir); }
    QString exported(const QString& name) const { return m_export.filePath(name); }
    QTemporaryDir m_cwd;
    QTemporaryDir m_export;
    QString m_oldDir;
};

// Price 0 and an empty name are skipped, the first 102 row inserts, and the second 102 row
// refreshes the same line. The remaining four rows insert, giving 5 inserts and 1 update out of 8
// rows.
TEST_F(LoadPriceTest, FirstLoadMatchesCreatesAndCounts)
{
    seed();
    LoadPriceResult r;
    QString error;
    ASSERT_TRUE(load(file(QStringLiteral("optima.csv"), list()), &r, &error)) << error.toStdString();
    EXPECT_EQ(r.supplierId, sp);
    EXPECT_EQ(r.rows, 8);
    EXPECT_EQ(r.skipped, 2);  // price 0, no name
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.inserted, 5);
    EXPECT_EQ(r.updated, 1);  // the second line with code 102
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(r.newByName, 4);
    // The feedback log names the recognised supplier together with its id.
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("Найден поставщик-Оптима-Фарм с кодом-") + QString::number(sp)));

    // fcodeout holds the numeric supplier code. fadd keeps the code text only where the cell was
    // not plain digits.
    const QString price = QStringLiteral("SELECT p.fcodeout,p.fadd,p.fprice,p.fnds,p.fbarcode,p.ftotal,g.fname,g.ftype,v.fname "
                                         "FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id "
                                         "JOIN tgoods g ON g.id=gv.fgoods_id JOIN tvendors v ON v.id=gv.fvendors_id "
                                         "WHERE p.fsuppliers_id=%1 ORDER BY p.fcodeout");
    EXPECT_EQ(rows(price.arg(sp)),
              (QStringList{
                  // matched by barcode, the supplier's names through the aliases; prices without
                  // VAT in this layout: 20 % added
                  QStringLiteral("101||30.48|20|4820000000011|12|Аспирин 500мг №10|0|Байер"),
                  // a new name and manufacturer (type 2); met twice: refreshed, FTOTAL + 1
                  QStringLiteral("102||9.84|20|4823456700015|41|Парацетамол 200мг №10|2|Дарниця"),
                  QStringLiteral("107||11.24|7||7|Глюкоза 5% 200мл|2|Юрія-Фарм"),
                  QStringLiteral("12345|П-12345|64.8|20|4823456700022|3|Вітамін С 500мг №30|2|Київський вітамінний завод"),
                  // the standard name and manufacturer as written: their goods card
                  QStringLiteral("12300456|123-00456|118.44|20||5|Но-шпа 40мг №24|0|Санофи"),
              }));
    // new manufacturers take their codes from a 13-digit barcode
    EXPECT_EQ(rows(QStringLiteral("SELECT fcode,fcntrcode FROM tvendors WHERE fname='Дарниця'")), QStringList{QStringLiteral("4823456|482")});
    // the aliases of the barcode route are the price line's
    EXPECT_EQ(rows(QStringLiteral("SELECT lg.fname,lv.fname FROM tprice p JOIN tlistgoods lg ON lg.id=p.flistgoods_id "
                                  "JOIN tlistvendors lv ON lv.id=p.flistvendors_id WHERE p.fcodeout=101")),
              QStringList{QStringLiteral("Аспирин табл. 500мг №10|Bayer")});
    // the rows with unconsolidated names are the new lines, tied to their goods cards
    ASSERT_EQ(newLines.recordCount(), 3);
    // The first new line carries the name as parsed, fg_id 0 and a set fgv_id.
    newLines.first();
    EXPECT_EQ(newLines.asString(QStringLiteral("foldgoods")), QStringLiteral("Парацетамол 200мг №10"));
    EXPECT_EQ(newLines.asInt(QStringLiteral("fg_id")), 0);
    EXPECT_GT(newLines.asInt(QStringLiteral("fgv_id")), 0);
    // The change list is named after the supplier id and goes to the export folder.
    EXPECT_TRUE(QFile::exists(exported(QStringLiteral("sl_change_") + QString::number(sp) + QStringLiteral(".csv"))));
}

// The reports and the change list land in the export folder, never the current one, and
// their paths are logged; an empty report is a log line, not a box.
TEST_F(LoadPriceTest, ReportsAndChangeListLandInTheExportFolder)
{
    seed();
    // Turns on the repeated-code check that the Desk constructor turned off, so the repeated-codes
    // report is produced.
    options.checkDoublePrice = true;
    LoadPriceResult r;
    ASSERT_TRUE(load(file(QStringLiteral("p.csv"), list()), &r));
    // The report's file name is fixed; only its folder comes from the options.
    const QString codes = exported(QStringLiteral("повторяющиеся кодов товара в прайсе.csv"));
    const QString changes = exported(QStringLiteral("sl_change_") + QString::number(sp) + QStringLiteral(".csv"));
    EXPECT_TRUE(QFile::exists(codes));  // lines with FTOTAL above 1
    EXPECT_EQ(r.changeListPath, changes);
    EXPECT_TRUE(QFile::exists(changes));
    // The message lists any stray file left in the current folder.
    EXPECT_TRUE(QDir(m_cwd.path()).entryList(QDir::Files).isEmpty()) << QDir(m_cwd.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const QString log = fb.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Сохраняем файл-") + codes)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Список изменений сохранён-") + changes)) << log.toStdString();
    // the other report found nothing: said in the log only
    EXPECT_TRUE(log.contains(QStringLiteral("Данных по запросу не найдено")));
    // told is empty in both recorders, so the empty report caused no box through either path.
    EXPECT_TRUE(fb.told.isEmpty()) << fb.told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
}

TEST_F(LoadPriceTest, SecondLoadUpdatesTheSameLines)
{
    seed();
    // With replacePrice off, lines missing from a list keep their state, so only the rows listed
    // change.
    options.replacePrice = false;
    const QString path = file(QStringLiteral("optima.csv"), list());
    ASSERT_TRUE(load(path));
    const QString totals = QStringLiteral("SELECT fcodeout,ftotal FROM tprice ORDER BY fcodeout");
    EXPECT_EQ(rows(totals), (QStringList{QStringLiteral("101|12"), QStringLiteral("102|41"), QStringLiteral("107|7"),
                                         QStringLiteral("12345|3"), QStringLiteral("12300456|5")}));
    const qint64 goodsBefore = count(QStringLiteral("SELECT COUNT(*) FROM tgoods"));
    LoadPriceResult r;
    ASSERT_TRUE(load(path, &r));
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(r.updated, 6);
    // each line once more, the line met twice in the list twice more
    EXPECT_EQ(rows(totals), (QStringList{QStringLiteral("101|13"), QStringLiteral("102|43"), QStringLiteral("107|8"),
                                         QStringLiteral("12345|4"), QStringLiteral("12300456|6")}));
    // A reload finds every name it created before and adds no goods.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods")), goodsBefore);

    // "Обновлять наличие товара": lines missing from the list become absent
    options.replacePrice = true;
    ASSERT_TRUE(load(file(QStringLiteral("short.csv"), {list().first()})));
    EXPECT_EQ(rows(QStringLiteral("SELECT fcodeout,ftype,ftotal FROM tprice ORDER BY fcodeout")),
              (QStringList{QStringLiteral("101|1|1"), QStringLiteral("102|0|0"), QStringLiteral("107|0|0"), QStringLiteral("12345|0|0"),
                           QStringLiteral("12300456|0|0")}));
}

TEST_F(LoadPriceTest, FailureInTheMiddleThenReloadEqualsAnUninterruptedLoad)
{
    seed();
    // Yesterday's list is the first three rows, so today's full list both refreshes those lines
    // and adds new ones.
    ASSERT_TRUE(load(file(QStringLiteral("yesterday.csv"), list().mid(0, 3))));
    const QStringList afterYesterday = state();
    const QString today = file(QStringLiteral("today.csv"), list());

    // the reference: today's list loaded without a stop, on a copy of the same workspace
    QStringList reference;
    {
        // A second workspace runs the same two loads without interruption, giving the state to
        // compare against.
        Desk other;
        other.seed();
        ASSERT_TRUE(other.load(other.file(QStringLiteral("yesterday.csv"), list().mid(0, 3))));
        ASSERT_TRUE(other.load(other.file(QStringLiteral("today.csv"), list())));
        reference = other.state();
    }

    struct Case {
        const char* what;
        std::function<bool()> stop;
    };
    // Counts polls of stopRequested; on the fifth poll the load is stopped, by returning true or
    // by throwing.
    int calls = 0;
    const Case cases[] = {
        {"stop request", [&] { return ++calls == 5; }},
        {"error", [&]() -> bool {
             if (++calls == 5)
                 throw std::runtime_error("disk full");
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is reset, so each case stops at the same point of the load.
        calls = 0;
        options.stopRequested = c.stop;
        LoadPriceResult r;
        QString error;
        EXPECT_FALSE(load(today, &r, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(r.committed);
        // Comparing against the snapshot taken after yesterday's load shows the whole stopped load
        // was rolled back.
        EXPECT_EQ(state(), afterYesterday);  // nothing of the stopped load is left
    }
    // Without clearing the callback, the reload would hit the same stop.
    options.stopRequested = nullptr;
    ASSERT_TRUE(load(today));
    EXPECT_EQ(state(), reference);
}

// A write error that concerns the whole file (here: the connection dropped by the server,
// a line held by another transaction) ends the load: nothing is written, the file is kept.
TEST_F(LoadPriceTest, AFaultOfTheDatabaseEndsTheLoadAndKeepsTheFile)
{
    seed();
    ASSERT_TRUE(load(file(QStringLiteral("yesterday.csv"), list())));
    const QStringList before = state();
    // A feedback recorder that runs a one-shot action when progress reports 2 rows done.
    // std::exchange clears the action before calling it, so it runs once.
    struct Faulting : zentor::RecordingFeedback {
        std::function<void()> atRow2;
        void progress(qint64 done, qint64 total) override
        {
            RecordingFeedback::progress(done, total);
            if (done == 2 && atRow2)
                std::exchange(atRow2, nullptr)();
        }
    };
    // A second connection, so the faults come from outside the loader's own transaction.
    zfb::Database other;
    other.open(ws.params());
    struct Case {
        const char* what;
        std::function<void(zfb::Transaction&)> fault;  // with the load at its second row
        std::function<void(zfb::Transaction&)> before;  // before the load starts
    } cases[] = {
        {"connection dropped",
         [](zfb::Transaction& t) {
             zfb::Query q(t);
             q.prepare(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION"));
             q.execute();
             t.commit();
         },
         nullptr},
        {"line locked by another transaction", nullptr,
         [this](zfb::Transaction& t) {
             zfb::Query q(t);
             q.prepare(QStringLiteral("UPDATE tprice SET fprice=fprice WHERE fcodeout=12300456 AND fsuppliers_id=:sp"));
             q.setInt("sp", sp);
             q.execute();
         }},
    };
    // With deletion on, the check that the file still exists shows that a failed load keeps its
    // file.
    options.deleteAfterLoad = true;
    options.replacePrice = false;  // no write after the rows: the last one is the commit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows 0-3 and 6-7: six rows, leaving out the zero-price and nameless rows.
        const QString today = file(QStringLiteral("today.csv"), list().mid(0, 4) + list().mid(6));
        zfb::Transaction t(other);
        if (c.before)
            c.before(t);
        Faulting feedback;
        if (c.fault)
            feedback.atRow2 = [&] { c.fault(t); };
        LoadPriceResult r;
        QString error;
        EXPECT_FALSE(pLoadPrice(dm, today, options, feedback, &r, &newLines, &error));
        EXPECT_FALSE(r.committed);
        EXPECT_EQ(r.errors, 0);  // not a fault of a row: the load stops at once
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFile::exists(today));
        EXPECT_TRUE(feedback.lines.join(QLatin1Char('\n')).contains(QStringLiteral("ничего не записано")))
            << feedback.lines.join(QLatin1Char('\n')).toStdString();
        // Rolling back releases the row lock of the second case.
        if (t.isActive())
            t.rollback();
        // The first case dropped the loader's connection, so the module is reconnected before
        // reading state().
        dm.disconnectDatabase();
        ASSERT_TRUE(dm.connectDatabase(ws.params(), &error)) << error.toStdString();
        EXPECT_EQ(state(), before);
    }
}

// A workbook whose rows go on past the last row a sheet has: the rows read are loaded, the
// rows left out are counted and logged, and the load is not taken as complete.
TEST_F(LoadPriceTest, RowsPastTheLastRowOfTheSheetAreCountedAndTheLoadIsIncomplete)
{
    seed();
    // A full load first, so later unread rows could only turn existing lines absent.
    ASSERT_TRUE(load(file(QStringLiteral("yesterday.csv"), list())));
    // Builds one sheet row of inline-string cells. The column letter is 'A' plus the index, empty
    // cells are left out, and the text is HTML-escaped.
    auto row = [](int r, const QStringList& cells) {
        QString x = QStringLiteral("<row r=\"%1\">").arg(r);
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                x += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                         .arg(QChar(u'A' + c))
                         .arg(r)
                         .arg(cells[c].toHtmlEscaped());
        return x + QStringLiteral("</row>");
    };
    const QList<QStringList> data = list();
    // Rows 1 and 2 lie inside the sheet. 1048577 and 1048578 come after 1048576, the last row a
    // worksheet can have.
    const QString sheet = row(1, {QStringLiteral("Код"), QStringLiteral("Наименование")}) + row(2, data[0]) +
                          row(1048577, data[1]) + row(1048578, data[2]);
    // A minimal workbook: the workbook part, its relationship to one sheet, and the sheet itself.
    const QByteArray xlsx = ztest::writeArchive(
        "zip", {{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook><sheets><sheet name=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
                {QStringLiteral("xl/_rels/workbook.xml.rels"),
                 QByteArray("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                            "</Relationships>")},
                {QStringLiteral("xl/worksheets/sheet1.xml"), ("<worksheet><sheetData>" + sheet + "</sheetData></worksheet>").toUtf8()}});
    const QString path = m_files.filePath(QStringLiteral("long.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xlsx);
    f.close();

    options.deleteAfterLoad = true;
    LoadPriceResult r;
    QString error;
    // The load reports failure, yet what it read is committed.
    EXPECT_FALSE(load(path, &r, &error));
    EXPECT_TRUE(r.committed);  // what was read is loaded
    EXPECT_EQ(r.omittedRows, 2);
    EXPECT_EQ(r.skipped, 2);
    EXPECT_EQ(r.updated, 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    const QString log = fb.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Пропущено записей-2/Ошибок-0"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Прайс загружен не полностью, строк за последней строкой листа-2"))) << log.toStdString();
    // the supplier's lines the unread rows may hold keep their availability
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE ftype=0")), 0);
}

TEST_F(LoadPriceTest, UnreadableOrUnknownFilesWriteNothing)
{
    seed();
    const QStringList before = state();
    LoadPriceResult r;
    QString error;
    // A file that does not exist fails with an error set.
    EXPECT_FALSE(load(m_files.filePath(QStringLiteral("missing.xlsx")), &r, &error));
    EXPECT_FALSE(error.isEmpty());

    // a header that no layout knows
    const QString path = m_files.filePath(QStringLiteral("unknown.csv"));
    // A header that no layout's check point matches.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Code;Name;Price\r\n1;X;5\r\n");
    f.close();
    options.deleteAfterLoad = true;
    EXPECT_FALSE(load(path, &r, &error));
    EXPECT_TRUE(fb.lines.contains(QStringLiteral("НЕ УДАЛОСЬ ОПРЕДЕЛИТЬ ПОСТАВЩИКА ПРАЙСА")));
    EXPECT_TRUE(QFile::exists(path));  // a file that was not loaded is kept
    // A change list is still written, under supplier id 0, when no supplier is recognised.
    EXPECT_TRUE(QFile::exists(exported(QStringLiteral("sl_change_0.csv"))));
    EXPECT_EQ(state(), before);

    // the same file once recognised is loaded and then deleted
    const QString known = file(QStringLiteral("known.csv"), list());
    // deleteAfterLoad is still on, so a successful load removes its file.
    EXPECT_TRUE(load(known));
    EXPECT_FALSE(QFile::exists(known));
}

TEST_F(LoadPriceTest, SupplierOfTheFirstMatchingLayoutByName)
{
    // Both layouts are the same and both match. "Альфа" sorts before "Бета", and its supplier wins
    // even though it was inserted second.
    const qint64 beta = supplier(QStringLiteral("Бета"), 3);
    const qint64 alpha = supplier(QStringLiteral("Альфа"), 3);
    ASSERT_NE(alpha, beta);
    LoadPriceResult r;
    // One row, code 102, makes a single price line to count.
    ASSERT_TRUE(load(file(QStringLiteral("both.csv"), list().mid(1, 1)), &r));
    EXPECT_EQ(r.supplierId, alpha);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fsuppliers_id=") + QString::number(alpha)), 1);
}

TEST_F(LoadPriceTest, BarcodeRouteInRepairModeMergesTheNameOfTheRow)
{
    // The card found by barcode is named "Аспірин"; the row calls it "Аспирин Кардио", which
    // is another standard name with a goods card of its own.
    const qint64 bayer = vendor(QStringLiteral("Байер"), 4820000);
    // right is the card the barcode finds; wrong is the standard name the row uses.
    const qint64 right = goods(QStringLiteral("Аспірин"));
    const qint64 gv = card(right, bayer, QStringLiteral("4820000000011"));
    const qint64 wrong = goods(QStringLiteral("Аспирин Кардио"));
    const qint64 otherCard = card(wrong, bayer, QStringLiteral("4820000000099"));
    // Barcode route (findCol 1), so the row's barcode leads to the card of right.
    sp = supplier(QStringLiteral("Вента"), 1);
    const QString path = file(QStringLiteral("venta.csv"), {{QString(), QStringLiteral("Аспирин Кардио"), QStringLiteral("Байер"),
                                                             QStringLiteral("4820000000011"), QString(), QStringLiteral("30"),
                                                             QStringLiteral("2"), QString()}});
    // Outside repair mode the barcode decides the line, and the other goods are left as they are.
    options.repairMode = false;
    ASSERT_TRUE(load(path));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=") + QString::number(wrong)), 1);  // left alone

    // In repair mode the row's goods are merged into right: its card moves there, its goods row
    // goes, and the row's name becomes an alias of right.
    options.repairMode = true;
    LoadPriceResult r;
    ASSERT_TRUE(load(path, &r));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=") + QString::number(wrong)), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT fgoods_id FROM tgoodsvendors WHERE id=") + QString::number(otherCard)),
              QStringList{QString::number(right)});
    EXPECT_EQ(rows(QStringLiteral("SELECT fname,fgoods_id FROM tlistgoods")),
              QStringList{QStringLiteral("Аспирин Кардио|") + QString::number(right)});
    // The newest price line is tied to the card the barcode found.
    EXPECT_EQ(rows(QStringLiteral("SELECT fgoodsvendors_id FROM tprice WHERE id=(SELECT MAX(id) FROM tprice)")),
              QStringList{QString::number(gv)});
    QFile changes(r.changeListPath);
    ASSERT_TRUE(changes.open(QIODevice::ReadOnly));
    // The change list is CP1251 with CRLF: a header, then one line for the card whose goods
    // changed.
    EXPECT_EQ(QString(QStringDecoder("windows-1251")(changes.readAll())),
              QStringLiteral("TABLE;ID;FIELD;OLD;NEW\r\nTGOODSVENDORS;") + QString::number(gv) +
                  QStringLiteral(";NEW_GOOD;Аспірин;OLD_GOOD;Аспирин Кардио\r\n"));
}

TEST_F(LoadPriceTest, LookupColumnsAndTheirFallbacks)
{
    // One card, with barcode 4823017000018 and fmorion code 512307, is the target of every lookup
    // case.
    const qint64 maker = vendor(QStringLiteral("Фармаліс"));
    const qint64 gv = card(goods(QStringLiteral("Лоратадин табл. 10мг №10")), maker, QStringLiteral("4823017000018"), 512307);
    struct Case {
        const char* what;
        int findCol;
        const char* code;
        const char* barcode;
        const char* morion;
        bool morionOption;
        bool toCard;     // the line is tied to the card above
        int inserted;
    } cases[] = {
        {"barcode layout", 1, "", "4823017000018", "", true, true, 1},
        {"Morion layout", 2, "", "", "512307", true, true, 1},
        {"supplier code, then barcode", 3, "501", "4823017000018", "", true, true, 1},
        {"supplier code, then Morion code", 3, "502", "", "512307", true, true, 1},
        // (the earlier rows made the supplier's name an alias of the card: this one is spelt anew)
        {"Morion code not asked for: by name", 3, "503", "", "512307", false, false, 1},
        {"no supplier code: passed over", 3, "АБВ", "4823017000018", "", true, false, 0},
    };
    // Each case gets a new supplier with only its own layout, so earlier lines, which belong to
    // other suppliers, do not count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("DELETE FROM tconfig_loadprice"));
        sp = supplier(QString::fromUtf8(c.what), c.findCol);
        // The option that allows the fmorion code as a fallback after the supplier code.
        options.addFindMorion = c.morionOption;
        LoadPriceResult r;
        // Both names differ from the card's name. The uppercase spelling in the last-but-one case
        // also differs from the alias the earlier cases left, so the name route makes a new card.
        const QString name = c.morionOption ? QStringLiteral("Лоратадин таблетки 10 мг №10") : QStringLiteral("ЛОРАТАДИН 10МГ N10");
        ASSERT_TRUE(load(file(QStringLiteral("list.csv"), {{QString::fromUtf8(c.code), name,
                                                           QStringLiteral("Фармаліс"), QString::fromLatin1(c.barcode),
                                                           QString::fromLatin1(c.morion), QStringLiteral("35,70"),
                                                           QStringLiteral("9"), QString()}}),
                         &r));
        EXPECT_EQ(r.inserted, c.inserted);
        // Even the row with code "АБВ", which inserts nothing, counts as neither skipped nor an
        // error.
        EXPECT_EQ(r.skipped + r.errors, 0);
        const QStringList lines = rows(QStringLiteral("SELECT fgoodsvendors_id FROM tprice WHERE fsuppliers_id=") + QString::number(sp));
        EXPECT_EQ(lines.size(), c.inserted);
        if (c.inserted) {
            // Only rows tied to the seeded card should have its id as their card.
            EXPECT_EQ(lines.value(0) == QString::number(gv), c.toCard);
        }
    }
}

TEST_F(LoadPriceTest, ReloadsRefreshTheSupplierLineOfTheGoodsOnEveryRoute)
{
    // Two catalog cards. The third row's goods are created by the first load of each case.
    card(goods(QStringLiteral("Лоратадин табл. 10мг №10")), vendor(QStringLiteral("Фармаліс")), QStringLiteral("4823017000018"), 512307);
    card(goods(QStringLiteral("Цитрамон табл. №6")), vendor(QStringLiteral("Дарниця")), QStringLiteral("4823456700015"), 600100);
    struct Row {
        const char *code, *name, *vendor, *barcode, *morion, *total;
    };
    // two goods of the catalog and one the first load creates
    const Row rowsOfList[] = {
        {"201", "Лоратадин табл. 10мг №10", "Фармаліс", "4823017000018", "512307", "5"},
        {"202", "Цитрамон табл. №6", "Дарниця", "4823456700015", "600100", "7"},
        {"203", "Крем дитячий 50мл", "Біокон", "4820000000035", "700200", "9"},
    };
    struct Case {
        const char* what;
        int findCol;
        bool code, barcode, morion;
    } cases[] = {
        {"supplier code", 3, true, false, false},
        {"barcode", 1, false, true, false},
        {"Morion code", 2, false, false, true},
        {"name", 1, false, false, false},
    };
    // Off, so repeated loads refresh lines rather than switching the unlisted ones.
    options.replacePrice = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("DELETE FROM tconfig_loadprice"));
        sp = supplier(QString::fromUtf8(c.what), c.findCol);
        QList<QStringList> data;
        // Only the column of the case's route is filled; the others are left empty.
        for (const Row& r : rowsOfList)
            data << QStringList{c.code ? QString::fromUtf8(r.code) : QString(), QString::fromUtf8(r.name),
                                QString::fromUtf8(r.vendor), c.barcode ? QString::fromUtf8(r.barcode) : QString(),
                                c.morion ? QString::fromUtf8(r.morion) : QString(), QStringLiteral("12,50"),
                                QString::fromUtf8(r.total), QString()};
        const QString path = file(QStringLiteral("list.csv"), data);
        LoadPriceResult r;
        // Three loads: the first inserts and the next two refresh, so r holds the third.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(load(path, &r));
        EXPECT_EQ(r.inserted, 0);
        // The totals go 5 → 7, 7 → 9 and 9 → 11: two refreshes add one each.
        EXPECT_EQ(r.updated, 3);
        // one line per goods card, its quantity from the first load plus one per refresh
        EXPECT_EQ(rows(QStringLiteral("SELECT g.fname,COUNT(*),MAX(p.ftotal),MIN(p.ftype) FROM tprice p "
                                      "JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id JOIN tgoods g ON g.id=gv.fgoods_id "
                                      "WHERE p.fsuppliers_id=%1 GROUP BY g.fname ORDER BY g.fname")
                           .arg(sp)),
                  (QStringList{QStringLiteral("Крем дитячий 50мл|1|11|1"), QStringLiteral("Лоратадин табл. 10мг №10|1|7|1"),
                               QStringLiteral("Цитрамон табл. №6|1|9|1")}));
    }
}

TEST_F(LoadPriceTest, AnotherSupplierCodeOfTheSameGoodsIsALineOfItsOwn)
{
    // One card; both supplier codes below name these same goods.
    card(goods(QStringLiteral("Лоратадин табл. 10мг №10")), vendor(QStringLiteral("Фармаліс")), QStringLiteral("4823017000018"));
    sp = supplier(QStringLiteral("Оптима-Фарм"), 3);
    auto row = [](const char* code, const char* total) {
        return QStringList{QString::fromLatin1(code), QStringLiteral("Лоратадин табл. 10мг №10"), QStringLiteral("Фармаліс"),
                           QStringLiteral("4823017000018"), QString(), QStringLiteral("12,50"), QString::fromLatin1(total), QString()};
    };
    // Off, so the first list does not change the line for 302, which is missing from it.
    options.replacePrice = false;
    // a line loaded before without a supplier code takes the code of the list
    sql(QStringLiteral("INSERT INTO tprice(fgoodsvendors_id,fsuppliers_id,ftotal,ftype,fcodeout,fprice) "
                       "VALUES((SELECT MIN(id) FROM tgoodsvendors),?,4,1,0,10)"),
        {sp});
    // The line inserted above with ftotal 4 and code 0 takes code 301: 4 → 5 here and 5 → 6 in
    // b.csv. Code 302 gets a line of its own with total 8.
    ASSERT_TRUE(load(file(QStringLiteral("a.csv"), {row("301", "5")})));
    ASSERT_TRUE(load(file(QStringLiteral("b.csv"), {row("301", "5"), row("302", "8")})));
    EXPECT_EQ(rows(QStringLiteral("SELECT fcodeout,ftotal FROM tprice ORDER BY fcodeout")),
              (QStringList{QStringLiteral("301|6"), QStringLiteral("302|8")}));
}

TEST_F(LoadPriceTest, AnAliasThatTiesARowToGoodsOfAnotherBarcodeIsDropped)
{
    const qint64 cardio = goods(QStringLiteral("Кардіомагніл табл. №30"));
    const qint64 maker = vendor(QStringLiteral("Фармаліс"));
    card(cardio, maker, QStringLiteral("4823017000018"));
    // The alias ties the name used in the rows to the card with barcode ...018.
    sql(QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) VALUES(?,?)"), {QStringLiteral("Кардио табл. №30"), cardio});
    sp = supplier(QStringLiteral("Вента"), 1);  // barcode layout: these barcodes are unknown, the name decides
    struct Case {
        const char* barcode;
        bool aliasKept;
    } cases[] = {
        {"", true},               // no barcode in the row: nothing contradicts the alias
        {"4823017000025", false}, // another barcode: the alias is wrong
    };
    // The same supplier and name in both cases. Only the barcode differs, and it decides whether
    // the alias survives.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode);
        ASSERT_TRUE(load(file(QStringLiteral("venta.csv"), {{QString(), QStringLiteral("Кардио табл. №30"), QStringLiteral("Фармаліс"),
                                                             QString::fromLatin1(c.barcode), QString(), QStringLiteral("80"),
                                                             QStringLiteral("4"), QString()}})));
        // With a barcode that differs from the aliased card's barcode, the alias row is deleted.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tlistgoods")), c.aliasKept ? 1 : 0);
    }
    // the row's own name and goods card now stand for it
    EXPECT_EQ(rows(QStringLiteral("SELECT g.fname,g.ftype,gv.fbarcode FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id "
                                  "JOIN tgoods g ON g.id=gv.fgoods_id ORDER BY p.id")),
              (QStringList{QStringLiteral("Кардіомагніл табл. №30|0|4823017000018"), QStringLiteral("Кардио табл. №30|0|4823017000025")}));
}

TEST_F(LoadPriceTest, NamesAreFoundAgainAsTheDatabaseStoresThem)
{
    // "Ω" has no place in the code page and is stored as "?". The second load must find the
    // name the first one created.
    sp = supplier(QStringLiteral("Вента"), 1);
    // Written as UTF-8, because the name holds a character that CP1251 lacks.
    const QString path = file(QStringLiteral("venta.csv"), {{QString(), QStringLiteral("Крем «Ω-3» 50мл"), QStringLiteral("Біокон"),
                                                             QString(), QString(), QStringLiteral("30"), QStringLiteral("2"), QString()}},
                              true);
    // The second load must find the name as stored, with '?', or it would add another goods row
    // and price line.
    ASSERT_TRUE(load(path));
    ASSERT_TRUE(load(path));
    EXPECT_EQ(rows(QStringLiteral("SELECT fname FROM tgoods WHERE ftype=2")), QStringList{QStringLiteral("Крем «?-3» 50мл")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 1);  // the reload refreshes the line
}

TEST_F(LoadPriceTest, ASecondLoadCannotStartWhileOneRuns)
{
    seed();
    const QString path = file(QStringLiteral("optima.csv"), list());
    // At the first row's progress, this starts a second pLoadPrice on the same module and options,
    // and records whether it was refused.
    struct Reentering : zentor::RecordingFeedback {
        Desk* t = nullptr;
        QString path;
        bool refused = false;
        void progress(qint64 done, qint64 total) override
        {
            RecordingFeedback::progress(done, total);
            if (done == 1 && t)
                refused = !pLoadPrice(t->dm, path, t->options, *this);
        }
    } inner;
    inner.t = this;
    inner.path = path;
    // The outer load still finishes with the five lines of a first load.
    EXPECT_TRUE(pLoadPrice(dm, path, options, inner));
    EXPECT_TRUE(inner.refused);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 5);
}

// Another connection (another program) holding the workspace's load lock: the load waits
// for it, or gives up without writing when the wait is over.
TEST_F(LoadPriceTest, ALoadWaitsForTheLoadOfAnotherConnection)
{
    seed();
    const QStringList before = state();
    zfb::Database other;
    other.open(ws.params());
    // The transaction stays open, so the lock row written below stays held by the other
    // connection.
    zfb::Transaction holder(other);
    zfb::Query lock(holder);
    lock.prepare(QStringLiteral("UPDATE OR INSERT INTO tloadlock(id,fstarted) VALUES(1,CURRENT_TIMESTAMP) MATCHING(id)"));
    lock.execute();

    const QString path = file(QStringLiteral("optima.csv"), list());
    options.deleteAfterLoad = true;
    // Zero seconds of waiting: the load gives up at once without writing.
    options.lockWaitSeconds = 0;
    QString error;
    EXPECT_FALSE(load(path, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("Другая загрузка прайса в эту базу не закончилась, загрузка отменена"));
    // With deleteAfterLoad on, the file is still kept because nothing was loaded.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(state(), before);

    // the other load ends while this one waits
    struct Ending : zentor::RecordingFeedback {
        zfb::Transaction* holder = nullptr;
        void progress(qint64 done, qint64 total) override
        {
            RecordingFeedback::progress(done, total);
            if (holder && lines.join(QLatin1Char('\n')).contains(QStringLiteral("ждём её окончания")))
                std::exchange(holder, nullptr)->commit();
        }
    } ending;
    ending.holder = &holder;
    options.lockWaitSeconds = 30;
    LoadPriceResult r;
    EXPECT_TRUE(pLoadPrice(dm, path, options, ending, &r, &newLines, &error)) << error.toStdString();
    // The holder is null only if the commit ran during the wait.
    EXPECT_EQ(ending.holder, nullptr);
    EXPECT_TRUE(ending.lines.contains(QStringLiteral("Идёт другая загрузка прайса в эту базу, ждём её окончания")));
    EXPECT_EQ(r.inserted, 5);
}

// fUpdateCodesVendors needs 13 digits. From 4823456700015 it writes fcode 4823456, the first seven
// digits, and fcntrcode 482, the first three.
TEST(VendorCodes, FromAThirteenCharacterBarcode)
{
    ztest::FbWorkspace ws;
    zfb::Database db;
    db.open(ws.params());
    // The test reads its own uncommitted writes through the same transaction.
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    q.prepare(QStringLiteral("INSERT INTO tvendors(fname) VALUES('Дарниця') RETURNING id"));
    q.execute();
    const qint64 id = q.asInt(0);
    zfb::Query st(tr);
    // Twelve characters: false, and nothing is written.
    EXPECT_FALSE(fUpdateCodesVendors(id, QStringLiteral("482345670001"), st));
    EXPECT_FALSE(fUpdateCodesVendors(id, QStringLiteral("ABC4567000015"), st));  // no number: traced, false
    EXPECT_TRUE(fUpdateCodesVendors(id, QStringLiteral("4823456700015"), st));
    q.prepare(QStringLiteral("SELECT fcode,fcntrcode FROM tvendors WHERE id=:id"));
    q.setInt("id", id);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt(0), 4823456);
    EXPECT_EQ(q.asInt(1), 482);
}

}  // namespace
