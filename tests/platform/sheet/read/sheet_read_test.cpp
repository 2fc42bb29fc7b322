// The workbook and delimited-text readers on generated files: the same price list as
// .xlsx (several XML dialects), .xls (512- and 4096-byte sectors, mini stream) and .ods,
// number texts, delimited text, and broken files.

#include "platform/sheet/read/NumberText.h"
#include "platform/sheet/read/SheetRead.h"
#include "tests/platform/sheet/read/SheetFixtures.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iconv.h>

using namespace zsheet;

namespace {

const std::uint8_t* bytes(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

using Reader = std::function<bool(const std::string&, Table&, const ReadOptions&, std::string*)>;

struct Variant {
    const char* name;
    std::function<std::string(const sheetfx::Book&)> write;
    Reader read;
    bool shownFromFile;  // ODS keeps the shown text in the file
};

std::vector<Variant> variants()
{
    auto xlsx = [](const std::string& s, Table& t, const ReadOptions& o, std::string* e) {
        return readXlsx(bytes(s), s.size(), t, o, e);
    };
    auto xls = [](const std::string& s, Table& t, const ReadOptions& o, std::string* e) {
        return readXls(bytes(s), s.size(), t, o, e);
    };
    auto ods = [](const std::string& s, Table& t, const ReadOptions& o, std::string* e) {
        return readOds(bytes(s), s.size(), t, o, e);
    };
    return {
        {"xlsx", [](const sheetfx::Book& b) { return sheetfx::makeXlsx(b); }, xlsx, false},
        {"xlsx prefixed, absolute targets, no r=",
         [](const sheetfx::Book& b) { return sheetfx::makeXlsx(b, {true, true, true}); }, xlsx, false},
        {"xls 512-byte sectors", [](const sheetfx::Book& b) { return sheetfx::makeXls(b, 9); }, xls, false},
        {"xls 4096-byte sectors", [](const sheetfx::Book& b) { return sheetfx::makeXls(b, 12); }, xls, false},
        {"ods", [](const sheetfx::Book& b) { return sheetfx::makeOds(b); }, ods, true},
    };
}

}  // namespace

TEST(SheetRead, PriceListInEveryFormat)
{
    const sheetfx::Book book = sheetfx::pricelistBook();
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        const std::string file = v.write(book);
        Table t;
        ReadOptions opt;
        opt.shown = true;
        std::string error;
        ASSERT_TRUE(v.read(file, t, opt, &error)) << error;
        EXPECT_EQ(t.sheetName(), "Прайс");
        EXPECT_EQ(t.rowCount(), 120);
        EXPECT_EQ(t.colCount(), 14);
        for (const sheetfx::Expect& e : sheetfx::pricelistExpectations()) {
            EXPECT_EQ(t.plain(e.row, e.col), e.plain) << "plain at row " << e.row + 1 << " col " << e.col + 1;
            EXPECT_EQ(t.shown(e.row, e.col), e.shown) << "shown at row " << e.row + 1 << " col " << e.col + 1;
        }
        // Without the shown form only the plain texts are built.
        Table plainOnly;
        ASSERT_TRUE(v.read(file, plainOnly, {}, nullptr));
        EXPECT_FALSE(plainOnly.hasShown());
        EXPECT_EQ(plainOnly.shown(5, 3), "1234.5");
        // The designer's window: the first rows and columns only.
        ReadOptions small;
        small.maxRows = 30;
        small.maxCols = 5;
        Table part;
        ASSERT_TRUE(v.read(file, part, small, nullptr));
        EXPECT_EQ(part.rowCount(), 30);
        EXPECT_EQ(part.colCount(), 5);
        EXPECT_EQ(part.plain(29, 1), "Аспирин таб. 500 мг №24");
    }
}

TEST(SheetRead, PriceListAsDelimitedText)
{
    // The price list's plain texts written as ";" text (UTF-8 with BOM and CP1251) read
    // back cell for cell; the two-line cell becomes one line.
    const std::string xlsx = sheetfx::makeXlsx(sheetfx::pricelistBook());
    Table book;
    ASSERT_TRUE(readXlsx(bytes(xlsx), xlsx.size(), book));
    std::string text;
    for (int r = 0; r < book.rowCount(); ++r) {
        for (int c = 0; c < book.colCount(); ++c) {
            std::string cell(book.plain(r, c));
            for (char& ch : cell)
                if (ch == '\n')
                    ch = ' ';
            text += cell + ";";
        }
        text += "\r\n";
    }
    std::string cp1251(text.size(), '\0');
    {
        iconv_t cd = iconv_open("CP1251", "UTF-8");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        char* in = text.data();
        std::size_t inLeft = text.size();
        char* out = cp1251.data();
        std::size_t outLeft = cp1251.size();
        ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
        cp1251.resize(cp1251.size() - outLeft);
        iconv_close(cd);
    }
    for (const std::string& file : {"\xEF\xBB\xBF" + text, cp1251}) {
        Table t;
        ASSERT_TRUE(readDelimited(bytes(file), file.size(), t));
        EXPECT_EQ(t.rowCount(), 120);
        EXPECT_EQ(t.colCount(), 15);  // every line ends with ";": one empty piece more
        for (int r = 0; r < book.rowCount(); ++r)
            for (int c = 0; c < book.colCount(); ++c)
                if (book.plain(r, c).find('\n') == std::string::npos) {
                    EXPECT_EQ(t.plain(r, c), book.plain(r, c)) << r << "," << c;
                }
        EXPECT_EQ(t.plain(5, 12), "Описание в две строки");
    }
}

TEST(SheetRead, ActiveSheetFirstAndLastAndOutOfRange)
{
    sheetfx::Book book = sheetfx::pricelistBook();
    for (int active : {0, 1}) {
        book.active = active;
        for (const Variant& v : variants()) {
            SCOPED_TRACE(std::string(v.name) + " active " + std::to_string(active));
            Table t;
            ASSERT_TRUE(v.read(v.write(book), t, {}, nullptr));
            EXPECT_EQ(t.plain(0, 0), active == 0 ? "Справка" : "Прайс-лист ООО «Фарма-Плюс»");
        }
    }
    // An active tab past the last sheet falls back to the first sheet.
    book.active = 1;
    std::string x = sheetfx::makeXls(book);
    // WINDOW1 itabCur of the generator sits at a fixed place after BOF and CODEPAGE records.
    Table t;
    const std::size_t window1 = x.find(std::string("\x3D\x00\x12\x00", 4));
    ASSERT_NE(window1, std::string::npos);
    x[window1 + 4 + 10] = 9;
    ASSERT_TRUE(readXls(bytes(x), x.size(), t));
    EXPECT_EQ(t.plain(0, 0), "Справка");
}

TEST(SheetRead, SmallXlsInMiniStream)
{
    sheetfx::Book b;
    b.sheets = {{"Лист1", {{sheetfx::Cell::Text, 0, 0, "Тест", 0, 0, {}, {}}, {sheetfx::Cell::Number, 2, 1, {}, 2.5, 0, {}, {}}}, {}}};
    const std::string x = sheetfx::makeXls(b, 9, true);
    Table t;
    std::string error;
    ASSERT_TRUE(readXls(bytes(x), x.size(), t, {}, &error)) << error;
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.colCount(), 2);
    EXPECT_EQ(t.plain(0, 0), "Тест");
    EXPECT_EQ(t.plain(2, 1), "2.5");
}

TEST(SheetRead, LongSharedStringsAcrossContinueRecords)
{
    // 3000 strings of 40 Cyrillic letters: the shared string table spans many records and
    // strings are cut in the middle.
    sheetfx::Book b;
    sheetfx::Sheet s{"Лист1", {}, {}};
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        for (int k = 0; k < 40; ++k)
            t += "Ж";
        t += std::to_string(i);
        s.cells.push_back({sheetfx::Cell::Text, i, 0, t, 0, 0, {}, {}});
    }
    b.sheets = {s};
    const std::string x = sheetfx::makeXls(b);
    Table t;
    ASSERT_TRUE(readXls(bytes(x), x.size(), t));
    ASSERT_EQ(t.rowCount(), 3000);
    for (int i : {0, 101, 102, 103, 1500, 2999}) {
        std::string want;
        for (int k = 0; k < 40; ++k)
            want += "Ж";
        EXPECT_EQ(t.plain(i, 0), want + std::to_string(i));
    }
}

TEST(SheetRead, PlainNumberTexts)
{
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {4820000000017.0, "4820000000017"},
        {0.1 + 0.2, "0.3"},
        {29.865, "29.865"},
        {-1500, "-1500"},
        {123456789012345.0, "123456789012345"},
        {1e20, "100000000000000000000"},
        {1e21, "1E+21"},
        {1e22, "1E+22"},
        {0.000001, "0.000001"},
        {1.5e-20, "1.5E-20"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.675, "2.675"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainNumber(c.v), c.text) << c.v;
    EXPECT_EQ(plainNumber(1234.5, ','), "1234,5");
}

TEST(SheetRead, IsoDatesAndDurations)
{
    DateTimeParts p;
    ASSERT_TRUE(parseIsoDateTime("2025-01-31T10:15:59.6", p));
    EXPECT_EQ(plainDate(p, false), "31.01.2025 10:15:59");
    ASSERT_TRUE(parseIsoDateTime("2025-01-31", p));
    EXPECT_EQ(plainDate(p, false), "31.01.2025");
    EXPECT_FALSE(parseIsoDateTime("31.01.2025", p));
    EXPECT_FALSE(parseIsoDateTime("2025-13-01", p));
    long long s = 0;
    ASSERT_TRUE(parseIsoDuration("PT13H30M00S", s));
    EXPECT_EQ(s, 13 * 3600 + 30 * 60);
    ASSERT_TRUE(parseIsoDuration("P1DT2H0.5S", s));
    EXPECT_EQ(s, 26 * 3600 + 1);
    EXPECT_FALSE(parseIsoDuration("PT13X", s));
    EXPECT_FALSE(parseIsoDuration("P", s));
}

TEST(SheetRead, ShownNumberTexts)
{
    struct Case {
        const char* format;
        double v;
        const char* shown;
    };
    const Case cases[] = {
        {"General", 1234.5, "1234,5"},
        {"0.00", 29.865, "29,87"},  // 15 significant digits, then half up
        {"0.00", 2.675, "2,68"},
        {"0", 4820000000017.0, "4820000000017"},
        {"#,##0.00", 1234567.891, "1\u00a0234\u00a0567,89"},
        {"#,##0", 999.5, "1\u00a0000"},
        {"#,##0.00\\ \"₴\"", -5, "-5,00 ₴"},
        {"#,##0.00;[Red]\\-#,##0.00", -5, "-5,00"},
        {"#,##0.00_ ;[Red]\\-#,##0.00\\ ", 5, "5,00 "},
        {"0.00;(0.00);\"-\"", 0, "-"},
        {"0.00;(0.00);\"-\"", -2, "(2,00)"},
        {"0%", 0.07, "7%"},
        {"0.0%", 0.0725, "7,3%"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.###", 2.5, "2,5"},
        {"000000", 42, "000042"},
        {"#,##0,", 1234567, "1\u00a0235"},
        {"[$₴-422]#,##0.00", 12.5, "₴12,50"},
        {"[$-419]dd.mm.yyyy", 45688, "31.01.2025"},
        {"dd.mm.yyyy", 45688, "31.01.2025"},
        {"d mmmm yyyy", 45688, "31 Январь 2025"},
        {"dd/mm/yy h:mm", 45688.75, "31/01/25 18:00"},
        {"h:mm:ss AM/PM", 0.75, "6:00:00 PM"},
        {"[h]:mm", 1.5, "36:00"},
        {"mm:ss", 0.5 / 24, "30:00"},
        {"@", 12, "12"},
        {"\"Цена: \"0.00", 3, "Цена: 3,00"},
        {"(000) 000-00-00", 441234567, "(044) 123-45-67"},
    };
    ReadOptions opt;
    for (const Case& c : cases)
        EXPECT_EQ(NumberFormat(c.format).showNumber(c.v, false, opt), c.shown) << c.format << " " << c.v;
    EXPECT_TRUE(NumberFormat("dd.mm.yyyy").isDate());
    EXPECT_TRUE(NumberFormat("[h]:mm").isTimeOnly());
    EXPECT_FALSE(NumberFormat("#,##0.00\\ \"₴\"").isDate());
    EXPECT_FALSE(NumberFormat("\"d\"0").isDate());
    // The 1904 date system and the day that never was.
    EXPECT_EQ(NumberFormat("dd.mm.yyyy").showNumber(0, true, opt), "01.01.1904");
    EXPECT_EQ(NumberFormat("dd.mm.yyyy").showNumber(60, false, opt), "29.02.1900");
    EXPECT_EQ(NumberFormat("dd.mm.yyyy").showNumber(61, false, opt), "01.03.1900");
}

TEST(SheetRead, DelimitedText)
{
    struct Case {
        const char* name;
        std::string bytes;
        char sep;
        int rows, cols;
        std::vector<std::vector<std::string>> cells;  // first rows, as many cells as listed
    };
    const std::string cp1251Name = "\xC0\xF1\xEF\xE8\xF0\xE8\xED";  // "Аспирин" in CP1251
    const std::vector<Case> cases = {
        {"two values each followed by ;", "a;b;\r\n", ';', 1, 3, {{"a", "b", ""}}},
        {"UTF-8 with BOM, blanks kept", "\xEF\xBB\xBFКод;Наименование \r\n 1;Аспирин;\r\n", ';', 2, 3,
         {{"Код", "Наименование "}, {" 1", "Аспирин", ""}}},
        {"CP1251", "1;" + cp1251Name + ";\n", ';', 1, 3, {{"1", "Аспирин", ""}}},
        {"tab separator, LF and CR line ends", "x\ty\nz\rw\tv", '\t', 3, 2, {{"x", "y"}, {"z"}, {"w", "v"}}},
        {"empty line and a shorter last line keep the width", "a;b;c\n\nd", ';', 3, 3, {{"a", "b", "c"}, {""}, {"d", ""}}},
        {"no trailing line end", "1;2", ';', 1, 2, {{"1", "2"}}},
        {"quotes are plain characters", "\"a;b\";c", ';', 1, 3, {{"\"a", "b\"", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        ReadOptions opt;
        opt.separator = c.sep;
        ASSERT_TRUE(readDelimited(bytes(c.bytes), c.bytes.size(), t, opt));
        EXPECT_EQ(t.rowCount(), c.rows);
        EXPECT_EQ(t.colCount(), c.cols);
        for (std::size_t r = 0; r < c.cells.size(); ++r)
            for (std::size_t k = 0; k < c.cells[r].size(); ++k)
                EXPECT_EQ(t.plain(static_cast<int>(r), static_cast<int>(k)), c.cells[r][k]) << r << "," << k;
    }
}

TEST(SheetRead, BrokenFilesFailCleanly)
{
    const sheetfx::Book book = sheetfx::pricelistBook();
    const std::string xlsx = sheetfx::makeXlsx(book);
    const std::string xls = sheetfx::makeXls(book);
    const std::string ods = sheetfx::makeOds(book);
    auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
    // Excel 97 encryption: a FILEPASS record right after the globals' BOF.
    std::string encryptedXls;
    {
        sheetfx::Biff g;
        std::string bof;
        sheetfx::Biff::put(bof, 0x0600);
        sheetfx::Biff::put(bof, 5);
        bof.resize(16, '\0');
        g.rec(0x0809, bof);
        g.rec(0x002F, std::string(54, '\x01'));
        g.rec(0x000A, {});
        encryptedXls = sheetfx::compoundFile(g.bytes);
    }
    std::string biff5;
    {
        sheetfx::Biff g;
        std::string bof;
        sheetfx::Biff::put(bof, 0x0500);
        sheetfx::Biff::put(bof, 5);
        bof.resize(8, '\0');
        g.rec(0x0809, bof);
        g.rec(0x000A, {});
        biff5 = sheetfx::compoundFile(g.bytes);
    }
    std::string encryptedOds = sheetfx::zipFiles(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"META-INF/manifest.xml",
          "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
          "manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry></manifest:manifest>"},
         {"content.xml", "\x01\x02garbage"}},
        true);
    std::string brokenXml = sheetfx::zipFiles({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\""}}, false);

    struct Case {
        const char* name;
        bool (*read)(const std::uint8_t*, std::size_t, Table&, const ReadOptions&, std::string*, ReadError*);
        std::string data;
        ReadError error;
    };
    const std::vector<Case> cases = {
        {"empty xlsx", readXlsx, "", ReadError::Empty},
        {"empty xls", readXls, "", ReadError::Empty},
        {"empty ods", readOds, "", ReadError::Empty},
        {"empty text", readDelimited, "", ReadError::Empty},
        {"text as xlsx", readXlsx, "Код;Цена\n1;2\n", ReadError::WrongFormat},
        {"text as xls", readXls, std::string(600, 'a'), ReadError::WrongFormat},
        {"xlsx as xls", readXls, xlsx, ReadError::WrongFormat},
        {"xls as xlsx", readXlsx, xls, ReadError::WrongFormat},
        {"ods as xlsx", readXlsx, ods, ReadError::WrongFormat},
        {"xlsx as ods", readOds, xlsx, ReadError::WrongFormat},
        {"truncated xlsx", readXlsx, half(xlsx), ReadError::Corrupt},
        {"truncated xls", readXls, half(xls), ReadError::Corrupt},
        {"truncated ods", readOds, half(ods), ReadError::Corrupt},
        {"broken workbook XML", readXlsx, brokenXml, ReadError::Corrupt},
        {"encrypted xls", readXls, encryptedXls, ReadError::Encrypted},
        {"encrypted ods", readOds, encryptedOds, ReadError::Encrypted},
        {"Excel 95 workbook", readXls, biff5, ReadError::OldFormat},
        {"Excel 5 stream name", readXls, sheetfx::compoundFile(biff5.substr(0, 64), 9, false, "Book"), ReadError::OldFormat},
        {"password-protected .xlsx", readXls, sheetfx::compoundFile(std::string(5000, 'x'), 9, false, "EncryptedPackage"),
         ReadError::Encrypted},
        {"compound file without a workbook", readXls, sheetfx::compoundFile("x", 9, true, "WordDocument"),
         ReadError::WrongFormat},
        {"binary as text", readDelimited, std::string("ab\0cd", 5), ReadError::WrongFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        t.set(0, 0, "stale");
        std::string error;
        ReadError kind = ReadError::None;
        EXPECT_FALSE(c.read(bytes(c.data), c.data.size(), t, {}, &error, &kind));
        EXPECT_EQ(kind, c.error) << error;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.rowCount(), 0);
        EXPECT_EQ(t.colCount(), 0);
    }
}

TEST(SheetRead, WorkbookFileIsReadByItsContents)
{
    const sheetfx::Book book = sheetfx::pricelistBook();
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char* name;
        std::string data;
        ReadError error;
    };
    const std::vector<Case> cases = {
        {"price.xls", sheetfx::makeXlsx(book), ReadError::None},  // an .xlsx saved as .xls
        {"price.xlsx", sheetfx::makeXls(book), ReadError::None},
        {"price.ods", sheetfx::makeOds(book), ReadError::None},
        {"price2.xlsx", "Код;Цена\n", ReadError::WrongFormat},
        {"empty.xls", "", ReadError::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.data;
        Table t;
        ReadError kind = ReadError::Corrupt;
        EXPECT_EQ(readWorkbookFile(path, t, {}, nullptr, &kind), c.error == ReadError::None);
        EXPECT_EQ(kind, c.error);
        if (c.error == ReadError::None) {
            EXPECT_EQ(t.plain(119, 13), "конец прайса");
        }
        std::remove(path.c_str());
    }
    Table t;
    ReadError kind = ReadError::None;
    EXPECT_FALSE(readWorkbookFile(dir + "/missing.xlsx", t, {}, nullptr, &kind));
    EXPECT_EQ(kind, ReadError::CannotOpen);
}

TEST(SheetRead, WorkbookWrittenByLibxlsxwriter)
{
    // Shared strings, a theme, cell styles and a second, active sheet as a real writer
    // produces them.
    const std::string path = ::testing::TempDir() + "/lxw.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    ASSERT_NE(wb, nullptr);
    lxw_worksheet* first = workbook_add_worksheet(wb, "Инфо");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Прайс");
    worksheet_write_string(first, 0, 0, "Справка", nullptr);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00\\ \"₴\"");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* code = workbook_add_format(wb);
    format_set_num_format(code, "0");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_merge_range(ws, 0, 0, 0, 13, "Прайс-лист «Фарма»", bold);
    worksheet_write_string(ws, 4, 1, "Наименование ", bold);
    worksheet_write_number(ws, 5, 0, 4820000000017.0, code);
    worksheet_write_string(ws, 5, 1, "Аспирин", nullptr);
    worksheet_write_number(ws, 5, 3, 1234.5, money);
    lxw_datetime d = {2025, 1, 31, 0, 0, 0};
    worksheet_write_datetime(ws, 5, 5, &d, date);
    worksheet_write_boolean(ws, 6, 2, 1, nullptr);
    worksheet_write_formula_num(ws, 6, 3, "=D6*2", nullptr, 2469);
    worksheet_write_string(ws, 119, 13, "конец", nullptr);
    worksheet_activate(ws);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    Table t;
    ReadOptions opt;
    opt.shown = true;
    std::string error;
    ASSERT_TRUE(readWorkbookFile(path, t, opt, &error)) << error;
    EXPECT_EQ(t.sheetName(), "Прайс");
    EXPECT_EQ(t.rowCount(), 120);
    EXPECT_EQ(t.colCount(), 14);
    EXPECT_EQ(t.plain(0, 0), "Прайс-лист «Фарма»");
    EXPECT_EQ(t.plain(0, 1), "");
    EXPECT_EQ(t.plain(4, 1), "Наименование ");
    EXPECT_EQ(t.plain(5, 0), "4820000000017");
    EXPECT_EQ(t.plain(5, 3), "1234.5");
    EXPECT_EQ(t.shown(5, 3), "1\u00a0234,50 ₴");
    EXPECT_EQ(t.plain(5, 5), "31.01.2025");
    EXPECT_EQ(t.plain(6, 2), "True");
    EXPECT_EQ(t.plain(6, 3), "2469");
    EXPECT_EQ(t.plain(119, 13), "конец");
    std::remove(path.c_str());
}

namespace {

std::string odsWithRow(const std::string& cells)
{
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"Лист1\"><table:table-row>" +
        cells + "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    return sheetfx::zipFiles({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}},
                             true);
}

}  // namespace

TEST(SheetRead, OdsCellTextKeepsItsWhiteSpace)
{
    // LibreOffice writes a trailing blank and the first of several blanks as they are and
    // reads every blank back, raw or as <text:s/>; the loader must see the same text
    // (a trailing blank is part of a name it matches).
    const std::pair<const char*, const char*> cases[] = {
        {"<text:p>abc </text:p>", "abc "},
        {"<text:p>a <text:s/>b</text:p>", "a  b"},
        {"<text:p>a   b</text:p>", "a   b"},
        {"<text:p><text:span>a  b</text:span> c</text:p>", "a  b c"},
        {"<text:p>e <text:span>f </text:span></text:p>", "e f "},
        {"<text:p><text:s/>x<text:s text:c=\"2\"/></text:p>", " x  "},
        {"<text:p>\n   Наименование\n  </text:p>", "\n   Наименование\n  "},
        {"<text:p> x </text:p><text:p>y<text:s/></text:p>", " x \ny "},
        {"<text:p>a<text:line-break/>b<text:tab/>c</text:p>", "a\nb\tc"},
    };
    std::string row;
    for (const auto& c : cases)
        row += std::string("<table:table-cell office:value-type=\"string\">") + c.first + "</table:table-cell>";
    const std::string ods = odsWithRow(row);
    Table t;
    ASSERT_TRUE(readOds(bytes(ods), ods.size(), t));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(t.plain(0, i), cases[i].second) << cases[i].first;
}

TEST(SheetRead, OdsFormulaErrorIsNotZero)
{
    // LibreOffice stores a failed formula as the number 0 marked as an error; the loader
    // must see the error text (as from .xlsx and .xls), not a price of 0.
    const std::string ods = odsWithRow(
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"float\">"
        "<text:p>0</text:p></table:table-cell>");
    Table t;
    ASSERT_TRUE(readOds(bytes(ods), ods.size(), t));
    EXPECT_EQ(t.plain(0, 0), "#DIV/0!");
    EXPECT_EQ(t.plain(0, 1), "0");
}
