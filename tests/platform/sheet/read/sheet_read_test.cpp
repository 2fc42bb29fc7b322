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
#include <sys/resource.h>
#include <unistd.h>

using namespace zsheet;

namespace {

// Views the string's bytes as the unsigned byte pointer the readers take; valid only while the
// string is alive and unchanged.
const std::uint8_t* bytes(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

using Reader = std::function<bool(const std::string&, Table&, const ReadOptions&, std::string*)>;

// Pairs a sheetfx generator with the reader for its format, so each test can write one Book in
// every format and read it back the same way.
struct Variant {
    const char* name;
    std::function<std::string(const sheetfx::Book&)> write;
    Reader read;
    bool shownFromFile;  // ODS keeps the shown text in the file
};

// Five variants: plain .xlsx; .xlsx with the three generator options the name lists; .xls with
// sector shift 9 and 12 (2^9 = 512 and 2^12 = 4096 bytes); and .ods.
std::vector<Variant> variants()
{
    // Adapt the pointer-and-size readers to the string-taking Reader signature, so a generated
    // file can be passed straight in.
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

// Each format must yield the same 120×14 "Прайс" sheet and the same plain and shown text for every
// expectation the fixture lists.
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
            // Messages print rows and columns counted from 1, as a spreadsheet shows them, while
            // the Table API counts from 0.
            EXPECT_EQ(t.plain(e.row, e.col), e.plain) << "plain at row " << e.row + 1 << " col " << e.col + 1;
            EXPECT_EQ(t.shown(e.row, e.col), e.shown) << "shown at row " << e.row + 1 << " col " << e.col + 1;
        }
        // Without the shown form only the plain texts are built.
        Table plainOnly;
        // Default options with a null error pointer: the read must succeed without anywhere to put
        // an error.
        ASSERT_TRUE(v.read(file, plainOnly, {}, nullptr));
        EXPECT_FALSE(plainOnly.hasShown());
        // Even with no shown form built, shown() still answers, here with the plain number text.
        EXPECT_EQ(plainOnly.shown(5, 3), "1234.5");
        // The designer's window: the first rows and columns only.
        ReadOptions small;
        // The window caps rowCount and colCount at exactly these numbers. Row 29, column 1 is the
        // last row inside it.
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
    // Each cell is followed by ";", so every line has one piece more than the book's 14 columns.
    // Newlines inside a cell become blanks, since a line end would start a new row.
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
    // CP1251 takes one byte per character and UTF-8 at least one, so the UTF-8 size is enough
    // room.
    std::string cp1251(text.size(), '\0');
    {
        iconv_t cd = iconv_open("CP1251", "UTF-8");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        char* in = text.data();
        std::size_t inLeft = text.size();
        char* out = cp1251.data();
        std::size_t outLeft = cp1251.size();
        // iconv returns (size_t)-1 when a character has no CP1251 form. The assertion makes such a
        // character fail the test rather than cut the text short.
        ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
        cp1251.resize(cp1251.size() - outLeft);
        iconv_close(cd);
    }
    // The same lines with a UTF-8 byte order mark and as unmarked CP1251; both must read back
    // identically.
    for (const std::string& file : {"\xEF\xBB\xBF" + text, cp1251}) {
        Table t;
        ASSERT_TRUE(readDelimited(bytes(file), file.size(), t));
        EXPECT_EQ(t.rowCount(), 120);
        EXPECT_EQ(t.colCount(), 15);  // every line ends with ";": one empty piece more
        // Cells that held a newline are skipped here because the text replaced it with a blank.
        // One such cell is checked directly below.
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
    // Active 0 picks the first sheet, whose first cell is "Справка". Active 1 picks the price
    // sheet with its title in A1.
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
    // The four searched bytes are the record's header, so its body starts 4 bytes after the match.
    // Offset 10 into the body is the field the comment above names.
    const std::size_t window1 = x.find(std::string("\x3D\x00\x12\x00", 4));
    ASSERT_NE(window1, std::string::npos);
    // Sheet index 9 lies well past the two sheets the book holds.
    x[window1 + 4 + 10] = 9;
    ASSERT_TRUE(readXls(bytes(x), x.size(), t));
    EXPECT_EQ(t.plain(0, 0), "Справка");
}

// makeXls's third argument, per this test's name, stores the small workbook stream in the mini
// stream. Two cells at (0,0) and (2,1) give 3 rows and 2 columns, taken from the furthest cell.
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
    // Each text is 40 "Ж" followed by its index, so every string is distinct and its row can be
    // checked. The index sits at the end, where a string split across records would lose it first.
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
    // Samples the first and last strings and a run of neighbours. Each must come back whole, index
    // included.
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
    // The second argument replaces the decimal point.
    EXPECT_EQ(plainNumber(1234.5, ','), "1234,5");
}

// Fractional seconds in a date are dropped: "59.6" shows as 59. Month 13 and day-first text are
// rejected. In a duration, 0.5 s becomes 1 s, so P1DT2H0.5S gives 26 h plus 1 s. A bare "P" or an
// unknown unit fails.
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

// Default options render with a decimal comma, no-break-space grouping and Russian month names.
TEST(SheetRead, ShownNumberTexts)
{
    struct Case {
        const char* format;
        double v;
        const char* shown;
    };
    // Worked cases: "#,##0," divides by 1000, so 1234567 becomes 1234.567 and rounds to "1 235".
    // In "#,##0", 999.5 rounds up and carries into a new group. The three-section format picks
    // positive, negative and zero parts. "[h]:mm" lets 1.5 days show as 36 hours. "(000)
    // 000-00-00" pads 441234567 to ten digits.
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
    // A quoted "d" is literal text, so this format is not a date.
    EXPECT_FALSE(NumberFormat("\"d\"0").isDate());
    // The 1904 date system and the day that never was.
    EXPECT_EQ(NumberFormat("dd.mm.yyyy").showNumber(0, true, opt), "01.01.1904");
    EXPECT_EQ(NumberFormat("dd.mm.yyyy").showNumber(60, false, opt), "29.02.1900");
    EXPECT_EQ(NumberFormat("dd.mm.yyyy").showNumber(61, false, opt), "01.03.1900");
}

// Quotes have no special meaning, so "\"a;b\";c" splits into three cells with the quotes kept. The
// width is the widest line, so a short or empty line still counts that many columns.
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
        // The separator is set per case rather than guessed.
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
        // A globals BOF with the version word 0x0600, padded to 16 bytes, followed by the FILEPASS
        // record named above; its 54 bytes are filler.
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
    // Same shape as above, but with the older version word 0x0500 and an 8-byte BOF body.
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
    // The manifest marks content.xml as encrypted, and the content is garbage. Expecting Encrypted
    // rather than Corrupt means the manifest's mark must decide before the content is parsed.
    std::string encryptedOds = sheetfx::zipFiles(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"META-INF/manifest.xml",
          "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
          "manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry></manifest:manifest>"},
         {"content.xml", "\x01\x02garbage"}},
        true);
    // workbook.xml is cut off inside its first sheet tag.
    std::string brokenXml = sheetfx::zipFiles({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\""}}, false);

    struct Case {
        const char* name;
        // The shared signature of the four readers, so each case can name the reader it runs.
        bool (*read)(const std::uint8_t*, std::size_t, Table&, const ReadOptions&, std::string*, ReadError*);
        std::string data;
        ReadError error;
    };
    // Each case pairs a reader with data and the error kind it must report. Compound files are
    // told apart by their stream name: "Book" is OldFormat, "EncryptedPackage" is Encrypted, and a
    // file with only "WordDocument" is WrongFormat.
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
        // Pre-filled so the checks below prove a failed read clears the table, not just leaves it
        // as it was.
        t.set(0, 0, "stale");
        std::string error;
        // Preset to None so a failure must overwrite it with its own kind.
        ReadError kind = ReadError::None;
        EXPECT_FALSE(c.read(bytes(c.data), c.data.size(), t, {}, &error, &kind));
        EXPECT_EQ(kind, c.error) << error;
        // Every failure must also give a non-empty error text.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.rowCount(), 0);
        EXPECT_EQ(t.colCount(), 0);
    }
}

// The extension is not what decides. An .xlsx named .xls and an .xls named .xlsx both read, while
// text named .xlsx is WrongFormat.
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
        // Preset to Corrupt so that a success must set None itself.
        ReadError kind = ReadError::Corrupt;
        EXPECT_EQ(readWorkbookFile(path, t, {}, nullptr, &kind), c.error == ReadError::None);
        EXPECT_EQ(kind, c.error);
        if (c.error == ReadError::None) {
            // The price list's last cell, at row 119 and column 13, shows the whole sheet was
            // read.
            EXPECT_EQ(t.plain(119, 13), "конец прайса");
        }
        std::remove(path.c_str());
    }
    Table t;
    ReadError kind = ReadError::None;
    // A path that does not exist must report CannotOpen, not Empty or Corrupt.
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
    // Two sheets with the second activated below, so the reader must follow the active tab and
    // return "Прайс", not the first sheet.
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
    // The merged title sits in A1, and the other merged cells read "", as checked below.
    worksheet_merge_range(ws, 0, 0, 0, 13, "Прайс-лист «Фарма»", bold);
    worksheet_write_string(ws, 4, 1, "Наименование ", bold);
    worksheet_write_number(ws, 5, 0, 4820000000017.0, code);
    worksheet_write_string(ws, 5, 1, "Аспирин", nullptr);
    worksheet_write_number(ws, 5, 3, 1234.5, money);
    lxw_datetime d = {2025, 1, 31, 0, 0, 0};
    worksheet_write_datetime(ws, 5, 5, &d, date);
    // Expected plain texts: the boolean reads "True", and the formula reads its cached result 2469
    // rather than its text.
    worksheet_write_boolean(ws, 6, 2, 1, nullptr);
    worksheet_write_formula_num(ws, 6, 3, "=D6*2", nullptr, 2469);
    worksheet_write_string(ws, 119, 13, "конец", nullptr);
    worksheet_activate(ws);
    // workbook_close writes the file, so it must finish before the read.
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
    // The "0" format keeps the 13-digit code out of E notation. The date-formatted number reads as
    // "31.01.2025" even in the plain form.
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

// Wraps cell markup in one row of one sheet "Лист1". The calcext namespace is declared so cells
// can carry calcext attributes.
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
    // The first cell is a float 0 marked as an error, and the second is a plain float 0. Only the
    // second may read "0".
    EXPECT_EQ(t.plain(0, 0), "#DIV/0!");
    EXPECT_EQ(t.plain(0, 1), "0");
}

namespace {

// A workbook of raw parts: the sheet's <sheetData> content and the shared strings' <si>s.
std::string xlsxWithSheet(const std::string& sheetData, const std::string& sharedItems = {})
{
    // A bare .xlsx of four parts, with no content types and no namespaces. The tests built on it
    // expect the read to succeed.
    return sheetfx::zipFiles(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"Лист1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml", "<sst>" + sharedItems + "</sst>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}},
        false);
}

// Like odsWithRow, but the caller supplies whole table-row elements, and the calcext namespace is
// left out.
std::string odsWithRows(const std::string& rows)
{
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"Лист1\">" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    return sheetfx::zipFiles({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}},
                             true);
}

std::string repeat(const std::string& s, int n)
{
    // Reserving the full size first avoids regrowth; n of 0 gives an empty string.
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

}  // namespace

TEST(SheetRead, IsoDateCellWithMalformedTimeIsText)
{
    // Only well-formed two-digit fields make a date; anything else stays the cell's text
    // (a huge or signed value was once cast to int and printed as "3:04:,(").
    const char* const bad[] = {
        "2025-01-31T03:04:1e99", "2025-01-31T03:04:-5",   "2025-01-31T03:04:,(",  "2025-01-31T03:04:inf",
        "2025-01-31T03:04:nan",  "2025-01-31T-1:04:05",   "2025-01-31T03:-4:05",  "2025-01-31T03:04:99",
        "-025-01-31",            "2025-+1-31",
    };
    DateTimeParts p;
    for (const char* text : bad)
        EXPECT_FALSE(parseIsoDateTime(text, p)) << text;
    // Second 60 is accepted and shown as 59.
    ASSERT_TRUE(parseIsoDateTime("2025-01-31T03:04:60", p));  // a leap second
    EXPECT_EQ(plainDate(p, false), "31.01.2025 3:04:59");
    std::string cells;
    for (int i = 0; i < static_cast<int>(std::size(bad)); ++i)
        cells += "<c r=\"" + sheetfx::colName(i) + "1\" t=\"d\"><v>" + bad[i] + "</v></c>";
    const std::string x = xlsxWithSheet("<row r=\"1\">" + cells + "</row>");
    Table t;
    ASSERT_TRUE(readXlsx(bytes(x), x.size(), t));
    for (int i = 0; i < static_cast<int>(std::size(bad)); ++i)
        EXPECT_EQ(t.plain(0, i), bad[i]);
}

TEST(SheetRead, DelimitedTextEncodingByMajority)
{
    // A UTF-8 file with a stray byte stays UTF-8 (the byte shows as U+FFFD); CP1251 stays
    // CP1251 even where two of its letters happen to form a UTF-8 character ("Рё").
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> cells;
    };
    // A lone trailing \xD0 before ";" becomes U+FFFD. In the CP1251 case only the first pair would
    // be valid UTF-8 and the rest is not, so the whole line is read as CP1251. A single high byte
    // in ASCII text is also read as CP1251.
    const std::vector<Case> cases = {
        {"UTF-8 with a stray byte", "Аспирин;Цена\xFF;Анальгин", {"Аспирин", "Цена\xEF\xBF\xBD", "Анальгин"}},
        {"UTF-8 with BOM and a cut character", "\xEF\xBB\xBFКод;\xD0;ок", {"Код", "\xEF\xBF\xBD", "ок"}},
        {"CP1251 with an accidental UTF-8 pair", "\xD0\xB8\xE1\xF0\xE0;\xCA\xEE\xE4", {"Рёбра", "Код"}},
        {"ASCII with one high byte", "abc;\xB9", {"abc", "№"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        ASSERT_TRUE(readDelimited(bytes(c.bytes), c.bytes.size(), t));
        for (std::size_t k = 0; k < c.cells.size(); ++k)
            EXPECT_EQ(t.plain(0, static_cast<int>(k)), c.cells[k]) << k;
    }
}

TEST(SheetRead, SharedAndRepeatedTextsAreStoredOnce)
{
    // A 1 MB shared string used by 100,000 cells (an 8 KB file) and a repeated .ods cell:
    // one copy, cut to the cell limit, and the cut reported.
    const std::string huge(1 << 20, 'x');
    std::string rows;
    // 100,000 rows, each citing shared string 0 (1 MB of "x") and shared string 1.
    for (int r = 1; r <= 100000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>";
    const std::string x = xlsxWithSheet(rows, "<si><t>" + huge + "</t></si><si><t>Аспирин</t></si>");
    Table t;
    ASSERT_TRUE(readXlsx(bytes(x), x.size(), t, {}, nullptr));
    EXPECT_EQ(t.rowCount(), 100000);
    EXPECT_EQ(t.plain(99999, 0), huge.substr(0, kMaxCellChars));
    EXPECT_EQ(t.plain(99999, 1), "Аспирин");
    // At most three stored texts for 200,000 cell references means cells share the pooled text.
    // The cut is counted once even though 100,000 cells use that string.
    EXPECT_LE(t.textCount(), 3u);
    EXPECT_EQ(t.cutTexts(), 1u);
    EXPECT_NE(t.omissions().find("cut"), std::string::npos);

    // The cut counts characters, not bytes: 40,000 Cyrillic letters keep 32,767 of them.
    std::string cyr;
    // "Ж" is two bytes in UTF-8, so keeping kMaxCellChars characters gives a plain text of twice
    // that many bytes.
    for (int i = 0; i < 40000; ++i)
        cyr += "Ж";
    const std::string ods = odsWithRows(
        "<table:table-row table:number-rows-repeated=\"50000\"><table:table-cell table:number-columns-repeated=\"20\" "
        "office:value-type=\"string\"><text:p>" + cyr + "</text:p></table:table-cell></table:table-row>");
    Table o;
    ReadOptions shown;
    shown.shown = true;
    ASSERT_TRUE(readOds(bytes(ods), ods.size(), o, shown));
    // 50,000 rows by 20 repeated columns from a single cell element gives 1,000,000 cells.
    EXPECT_EQ(o.cellCount(), 1'000'000u);
    EXPECT_EQ(o.plain(49999, 19).size(), kMaxCellChars * 2);
    // With shown enabled, a string cell's shown text equals its plain text.
    EXPECT_EQ(o.shown(49999, 19), o.plain(0, 0));
    EXPECT_LE(o.textCount(), 3u);
}

TEST(SheetRead, CellsPastTheSheetLimitsAreReported)
{
    struct Case {
        const char* name;
        std::function<bool(Table&, const ReadOptions&)> read;
        std::size_t dropped;
        int rows, cols;
        std::size_t droppedRows;
    };
    // A CSV line of 16,390 values, the last empty: 5 values past the last column.
    const std::string csv = repeat("x;", 16389) + "\n";
    // XFE1 is one column past the limit. Rows 1048577 and 1048578 are past the last row and hold 3
    // cells, so 4 cells and 2 rows are dropped. Only A1 remains, giving 1×1.
    const std::string xlsx = xlsxWithSheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFE1\"><v>2</v></c></row>"
        "<row r=\"1048577\"><c r=\"A1048577\"><v>3</v></c><c r=\"B1048577\"><v>4</v></c></row>"
        "<row r=\"1048578\"><c r=\"A1048578\"><v>5</v></c></row>");
    // A row repeated across the last rows of the sheet: 6 of its 10 times fit.
    const std::string ods = odsWithRows(
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"10\"><table:table-cell office:value-type=\"string\" "
        "table:number-columns-repeated=\"2\"><text:p>a</text:p></table:table-cell></table:table-row>");
    const std::vector<Case> cases = {
        {"csv", [&](Table& t, const ReadOptions& o) { return readDelimited(bytes(csv), csv.size(), t, o); }, 5, 1, 16384, 0},
        // past the last column 1, past the last row 3 cells in 2 rows
        {"xlsx", [&](Table& t, const ReadOptions& o) { return readXlsx(bytes(xlsx), xlsx.size(), t, o); }, 4, 1, 1, 2},
        {"ods", [&](Table& t, const ReadOptions& o) { return readOds(bytes(ods), ods.size(), t, o); }, 8, 1048576, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        ASSERT_TRUE(c.read(t, {}));
        EXPECT_EQ(t.droppedCells(), c.dropped);
        EXPECT_EQ(t.droppedRows(), c.droppedRows);
        EXPECT_NE(t.omissions().find("left out"), std::string::npos) << t.omissions();
        EXPECT_EQ(t.rowCount(), c.rows);
        EXPECT_EQ(t.colCount(), c.cols);
        // The caller's own limits leave nothing out.
        ReadOptions window;
        window.maxRows = 30;
        window.maxCols = 30;
        Table part;
        ASSERT_TRUE(c.read(part, window));
        EXPECT_EQ(part.droppedCells(), 0u);
        EXPECT_TRUE(part.omissions().empty());
    }
}

TEST(SheetRead, HostileSheetsFailCleanlyOrStaySmall)
{
    // An .ods row of 16,384 repeated cells repeated over every row: more cells than a
    // table holds, so the read fails like a broken file instead of exhausting memory.
    const std::string everywhere = odsWithRows(
        "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell office:value-type=\"float\" "
        "office:value=\"1\" table:number-columns-repeated=\"16384\"><text:p>1</text:p></table:table-cell>"
        "</table:table-row>");
    Table t;
    std::string error;
    ReadError kind = ReadError::None;
    EXPECT_FALSE(readOds(bytes(everywhere), everywhere.size(), t, {}, &error, &kind));
    EXPECT_EQ(kind, ReadError::TooLarge);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(t.textCount(), 1u);

    // One cell at the last row and column beside one at the first: two cells stored.
    const std::string corners = xlsxWithSheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>");
    Table c;
    ASSERT_TRUE(readXlsx(bytes(corners), corners.size(), c));
    EXPECT_EQ(c.rowCount(), kMaxRows);
    EXPECT_EQ(c.colCount(), kMaxCols);
    EXPECT_EQ(c.cellCount(), 2u);
    EXPECT_EQ(c.storedCols(0), 1);
    EXPECT_EQ(c.storedCols(500000), 0);
    EXPECT_EQ(c.plain(kMaxRows - 1, kMaxCols - 1), "2");
    EXPECT_EQ(c.row(kMaxRows - 1).size(), 1u);

    // A text format repeating "@" a thousand times shows a cell no longer than a cell may be.
    EXPECT_LE(NumberFormat(repeat("@", 1000)).showText(std::string(kMaxCellChars, 'x')).size(), kMaxCellChars * 4 + 4);

    // Cells out of column order in a row are stored in order.
    const std::string shuffled = xlsxWithSheet("<row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\"><v>1</v></c>"
                                               "<c r=\"B1\"><v>2</v></c><c r=\"A1\"><v>4</v></c></row>");
    Table s;
    ASSERT_TRUE(readXlsx(bytes(shuffled), shuffled.size(), s));
    ASSERT_EQ(s.row(0).size(), 3u);
    EXPECT_EQ(s.plain(0, 0), "4");
    EXPECT_EQ(s.plain(0, 1), "2");
    EXPECT_EQ(s.plain(0, 2), "3");
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

using CappedRead = std::function<bool(Table&, std::string*, ReadError*)>;

// Caps the address space just above what the process uses, then reads: 0 when the read
// failed with `expected` and left the table empty.
int readUnderMemoryCap(const CappedRead& read, ReadError expected)
{
    // The first field of /proc/self/statm is the process's total size in pages.
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // The current size in bytes plus 48 MiB of headroom for the read.
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (48u << 20);
    const rlimit lim{cap, cap};
    // Returns 2 when the size cannot be read or the limit is refused, apart from 1 for a wrong
    // result; either makes the exit check fail. The limit stays on for the rest of the process, so
    // callers run this in a child through EXPECT_EXIT.
    if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
        return 2;
    Table t;
    std::string error;
    ReadError kind = ReadError::None;
    const bool ok = read(t, &error, &kind);
    // 0 only when the read failed with the expected kind, left no rows, and gave an error text.
    return !ok && kind == expected && t.rowCount() == 0 && !error.empty() ? 0 : 1;
}

}  // namespace

TEST(SheetReadDeathTest, MemoryRunningOutIsAReadFailure)
{
    // A sheet of a few million distinct values does not fit under the cap: the reader
    // reports TooLarge and leaves the table empty instead of aborting on std::bad_alloc.
    std::string csv;
    // 600,000 lines of five distinct values each, about three million texts that cannot be pooled.
    for (int i = 0; i < 600000; ++i)
        csv += std::to_string(1000000 + i * 7) + ";" + std::to_string(2000000 + i) + ";" + std::to_string(i * 31) +
               ";x" + std::to_string(i) + ";" + std::to_string(i) + "y;\n";
    const CappedRead read = [&](Table& t, std::string* e, ReadError* k) {
        return readDelimited(bytes(csv), csv.size(), t, {}, e, k);
    };
    // EXPECT_EXIT runs this in a child process. _Exit passes the code on without running
    // destructors or exit handlers under the capped memory.
    EXPECT_EXIT(std::_Exit(readUnderMemoryCap(read, ReadError::TooLarge)), ::testing::ExitedWithCode(0), "");
    // The same inside the XML parser: a tiny .ods whose one repeated cell makes almost
    // ten million cells.
    const std::string ods = odsWithRows(
        "<table:table-row table:number-rows-repeated=\"600\"><table:table-cell office:value-type=\"string\" "
        "table:number-columns-repeated=\"16384\"><text:p>x</text:p></table:table-cell></table:table-row>");
    const CappedRead readOdsFile = [&](Table& t, std::string* e, ReadError* k) {
        return readOds(bytes(ods), ods.size(), t, {}, e, k);
    };
    EXPECT_EXIT(std::_Exit(readUnderMemoryCap(readOdsFile, ReadError::TooLarge)), ::testing::ExitedWithCode(0), "");
}

TEST(SheetReadDeathTest, LoopingSectorChainEndsWithinTheFile)
{
    // A FAT made of one sector listed as all of the file's FAT sectors, and the directory's
    // sector chained to itself: the chain is cut after as many sectors as the file has,
    // not after as many as the FAT claims (which made a small file need gigabytes).
    std::string x = sheetfx::makeXls(sheetfx::pricelistBook(), 12);
    // Writes a 32-bit little-endian value into the file, byte by byte.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            x[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    // Reads a 32-bit little-endian value, starting from the highest byte.
    auto get32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(x[at + static_cast<std::size_t>(i)]);
        return v;
    };
    // Rounds up to whole 4096-byte sectors and adds 64 more, so the claimed FAT sectors lie inside
    // the file.
    x.resize((x.size() / 4096 + 64) * 4096, '\0');  // room for more claimed FAT sectors
    // Header fields: the first FAT sector's entry in the header list at 0x4C, and the directory's
    // first sector at 0x30.
    const std::uint32_t fatSector = get32(0x4C);
    const std::uint32_t dirSector = get32(0x30);
    // The header holds 109 FAT sector slots, and no more may be claimed than the file has sectors
    // after the header.
    const std::uint32_t claimed = std::min<std::uint32_t>(109, static_cast<std::uint32_t>(x.size() / 4096 - 1));
    // 0x2C holds the FAT sector count. Every claimed slot then names the same sector.
    put32(0x2C, claimed);
    for (std::uint32_t i = 0; i < claimed; ++i)
        put32(0x4C + i * 4, fatSector);
    // With 4096-byte sectors the header fills the first sector, so sector n starts at (n + 1) ×
    // 4096. This sets the directory sector's FAT entry to itself, a chain that never ends.
    put32((fatSector + 1) * 4096 + dirSector * 4, dirSector);
    const CappedRead read = [&](Table& t, std::string* e, ReadError* k) {
        return readXls(bytes(x), x.size(), t, {}, e, k);
    };
    // The read must stop with Corrupt inside the memory cap rather than follow the loop.
    EXPECT_EXIT(std::_Exit(readUnderMemoryCap(read, ReadError::Corrupt)), ::testing::ExitedWithCode(0), "");
}
#endif
