// Price lists that are HTML pages or tab-separated text under an ".xls" name: the tag
// scanner on well-formed and broken pages, the charset rules, and the choice of the reader
// by content.

#include "platform/sheet/read/SheetRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iconv.h>

using namespace zsheet;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Views the string's bytes as the unsigned byte pointer the readers take. The pointer is only good
// while the string lives and stays unchanged.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Re-encodes UTF-8 test text into the charset named by `to`, so one expected text can be checked
// against pages stored as CP1251, KOI8-R or UTF-16LE.
std::string convert(const std::string& utf8, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    // Four output bytes per input byte, plus slack, covers every target used here. A one-byte
    // ASCII character becomes two bytes in UTF-16LE, and a two-byte Cyrillic letter shrinks to one
    // byte in CP1251 or KOI8-R.
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // outLeft is the part of the buffer iconv left unused, so this trims the result to the bytes
    // actually written.
    out.resize(out.size() - outLeft);
    return out;
}

// Every listed row compared whole (its stored cells and the listed cells).
void expectRows(const Table& t, const Rows& rows)
{
    EXPECT_EQ(t.rowCount(), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r);
        // The stored column count must equal the listed count. A stray trailing cell fails here
        // even when its text is empty and the plain() checks below would pass.
        EXPECT_EQ(t.storedCols(row), static_cast<int>(rows[r].size())) << "row " << r;
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(t.plain(row, static_cast<int>(c)), rows[r][c]) << r << "," << c;
    }
}

// Each case is a whole page read with default options, and its rows are compared with expectRows.
TEST(HtmlRead, TablesOfWellFormedAndBrokenPages)
{
    struct Case {
        const char* name;
        std::string html;
        Rows rows;
    };
    // Worked cases: colspan="2" makes "Прайс" fill columns 0 and 1, so "c" lands in column 2.
    // rowspan=2 keeps column 0 of the next row taken, so "d" and "e" shift to columns 1 and 2 and
    // column 0 reads "". In the nested case the inner table's rows go below the outer row. The
    // outer cell keeps only the text around the inner table, "x" and "y", joined as "xy".
    const std::vector<Case> cases = {
        {"header cells, entities, blanks collapsed and trimmed",
         "<table>\n<tr><th> Код </th><th>Наименование\n   товара</th></tr>\n"
         "<tr><td>1</td><td>A&amp;B &lt;5&gt;&nbsp;&#1040;&#x411; &laquo;x&raquo; &#8470;3</td></tr></table>",
         {{"Код", "Наименование товара"}, {"1", "A&B <5>\u00a0АБ «x» №3"}}},
        {"colspan and rowspan take their room",
         "<table><tr><td colspan=\"2\">Прайс</td><td>c</td></tr>"
         "<tr><td rowspan=2>r</td><td>a</td><td>b</td></tr><tr><td>d</td><td>e</td></tr></table>",
         {{"Прайс", "", "c"}, {"r", "a", "b"}, {"", "d", "e"}}},
        {"unclosed cells and rows, upper case, quoted '>', stray '<', unknown entity, comment, script",
         "<TABLE border=1><TR><TD class=\"a>b\">x<TD>1 < 2 &foo; &amp<!-- <td>hidden</td> -->"
         "<script>document.write('<td>no</td>')</script><TR><TD>y",
         {{"x", "1 < 2 &foo; &amp"}, {"y"}}},
        {"markup inside a cell, line breaks",
         "<table><tr><td><b>Аспирин</b> 500мг<br>№10<br></td><td><p>a</p><p>b</p></td></tr></table>",
         {{"Аспирин 500мг\n№10", "a\nb"}}},
        {"a table inside a cell puts its rows below; text outside tables is left out",
         "<h1>Прайс</h1><table><tr><td>a</td><td>x<table><tr><td>i1</td></tr><tr><td>i2</td></tr></table>y</td>"
         "<td>c</td></tr><tr><td>z</td></tr></table><p>между</p><table><tr><td>2</td></tr></table>",
         {{"a", "xy", "c"}, {"i1"}, {"i2"}, {"z"}, {"2"}}},
        {"rows without a table, a closing tag without its start", "</td></table><tr><td>a</td></tr></tr>", {{"a"}}},
        {"a page without a table", "<html><body><p>Нет данных</p></body></html>", {}},
        {"a tag cut off at the end", "<table><tr><td>a</td><td class=\"x", {{"a"}}},
        {"empty rows count", "<table><tr></tr><tr><td>a</td></tr><tr></tr></table>", {{}, {"a"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        std::string error;
        // The empty brace means default options; the error text is printed only when the read
        // fails.
        ASSERT_TRUE(readHtml(bytes(c.html), c.html.size(), t, {}, &error)) << error;
        expectRows(t, c.rows);
    }
}

// When x:num holds a value, the plain text is that number while shown() keeps the page's own "1
// 234,50". A bare x:num leaves the plain text as the cell's "7", and a cell without the attribute
// shows its text unchanged.
TEST(HtmlRead, ExcelNumbersAndTheShownForm)
{
    const std::string html = "<table><tr><td x:num=\"1234.5\">1 234,50</td><td x:num>7</td><td>текст</td></tr></table>";
    Table t;
    ReadOptions opt;
    opt.shown = true;
    ASSERT_TRUE(readHtml(bytes(html), html.size(), t, opt));
    expectRows(t, {{"1234.5", "7", "текст"}});
    EXPECT_EQ(t.shown(0, 0), "1 234,50");
    EXPECT_EQ(t.shown(0, 2), "текст");
}

// Every case must decode to the same UTF-8 cell. The cases with a Western or UTF-8 declaration
// over CP1251 bytes, and with an unknown charset name, also expect the Cyrillic text, so a
// declaration alone does not decide the charset.
TEST(HtmlRead, CharsetFromMarkOrMetaElseCp1251)
{
    const std::string body = "<table><tr><td>Код товару</td></tr></table>";
    // Encoded once and reused under several headers below.
    const std::string cp1251 = convert(body, "CP1251");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"meta charset windows-1251", "<html><head><meta charset=\"windows-1251\"></head>" + cp1251},
        {"http-equiv utf-8", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + body},
        {"no meta, CP1251", cp1251},
        {"no meta, UTF-8", body},
        {"a Western charset over CP1251 text", "<meta content=\"text/html; charset=iso-8859-1\">" + cp1251},
        {"utf-8 declared over CP1251 text", "<meta charset=utf-8>" + cp1251},
        {"KOI8-R", "<meta charset='koi8-r'>" + convert(body, "KOI8-R")},
        {"UTF-8 mark", "\xEF\xBB\xBF" + body},
        {"UTF-16 mark", convert("\uFEFF" + body, "UTF-16LE")},
        {"unknown charset name", "<meta charset=\"no-such-charset\">" + cp1251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        ASSERT_TRUE(readHtml(bytes(c.bytes), c.bytes.size(), t));
        EXPECT_EQ(t.plain(0, 0), "Код товару");
    }
}

TEST(HtmlRead, LimitsHoldOnHostilePages)
{
    struct Case {
        const char* name;
        std::string html;
        std::function<void(const Table&)> check;
    };
    // Builds 5000 levels of unclosed table, row and cell tags with "in" at the bottom. The check
    // expects one row per level, so every level is read despite the depth.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<table><tr><td>";
    deep += "in";
    // Ten characters over the limit, all ASCII, so characters and bytes agree in the size check
    // below.
    const std::string longText(kMaxCellChars + 10, 'x');
    const std::vector<Case> cases = {
        {"a colspan past the last column",
         "<table><tr><td colspan=99999999999>a</td><td>b</td></tr></table>",
         [](const Table& t) {
             EXPECT_EQ(t.plain(0, 0), "a");
             // The colspan is beyond int range. The expectations are that the span stops at
             // kMaxCols and that the next cell, "b", finds no column and is counted as dropped.
             EXPECT_EQ(t.colCount(), kMaxCols);
             EXPECT_EQ(t.droppedCells(), 1u);
         }},
        {"a huge rowspan", "<table><tr><td rowspan=2147483648>x</td><td>y</td></tr><tr><td>z</td></tr></table>",
         [](const Table& t) {
             // 2147483648 is one past the int maximum. Row 1 still has column 0 taken by the span,
             // so "z" moves to column 1.
             EXPECT_EQ(t.plain(1, 0), "");
             EXPECT_EQ(t.plain(1, 1), "z");
         }},
        {"tables nested thousands deep", deep,
         [](const Table& t) { EXPECT_EQ(t.rowCount(), 5000); }},
        {"a text longer than a cell holds", "<table><tr><td>" + longText + "</td></tr></table>",
         [](const Table& t) {
             EXPECT_EQ(t.plain(0, 0).size(), kMaxCellChars);
             EXPECT_EQ(t.cutTexts(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        std::string error;
        ASSERT_TRUE(readHtml(bytes(c.html), c.html.size(), t, {}, &error)) << error;
        c.check(t);
    }
}

// Files named .xls that hold HTML or tab-separated text. sniffKind judges the bytes alone, and
// readWorkbookFile must choose its reader by them rather than by the name.
TEST(HtmlRead, WorkbookFilesAreReadByTheirContents)
{
    const std::string dir = ::testing::TempDir();
    const std::string tsv = "Прайс ТОВ \"Фарма\"\nКод\tНаименование\tЦена\n101\tАспирин\t10,50\n";
    struct Case {
        const char* name;
        std::string data;
        FileKind sniffed;
        ReadError error;
        Rows rows;
    };
    // Leading blanks and a CRLF before the doctype still sniff as HTML, and CP1251 or UTF-16LE
    // text with tabs sniffs as Text. Semicolons without a tab, markup without a table, and control
    // bytes with a NUL are Unknown and fail as WrongFormat.
    const std::vector<Case> cases = {
        {"price.xls", "  \r\n<!DOCTYPE html><html><body><table><tr><td>Код</td><td>Цена</td></tr></table>", FileKind::Html,
         ReadError::None, {{"Код", "Цена"}}},
        {"bare.xls", "<TABLE><TR><TD>1</TD></TR></TABLE>", FileKind::Html, ReadError::None, {{"1"}}},
        {"tabs.xls", convert(tsv, "CP1251"), FileKind::Text, ReadError::None,
         {{"Прайс ТОВ \"Фарма\""}, {"Код", "Наименование", "Цена"}, {"101", "Аспирин", "10,50"}}},
        {"unicode.xls", convert("\uFEFF" + tsv, "UTF-16LE"), FileKind::Text, ReadError::None,
         {{"Прайс ТОВ \"Фарма\""}, {"Код", "Наименование", "Цена"}, {"101", "Аспирин", "10,50"}}},
        {"semicolons.xls", "Код;Цена\n1;2\n", FileKind::Unknown, ReadError::WrongFormat, {}},
        {"markup.xls", "<note>no table</note>", FileKind::Unknown, ReadError::WrongFormat, {}},
        {"binary.xls", std::string("\x01\x02\t\0\x03", 5), FileKind::Unknown, ReadError::WrongFormat, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sniffKind(bytes(c.data), c.data.size()), c.sniffed);
        const std::string path = dir + "/" + c.name;
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the read. Binary mode keeps CRLF and NUL bytes exactly as given.
        std::ofstream(path, std::ios::binary) << c.data;
        Table t;
        // Preset to Corrupt so that a successful read must write None itself.
        ReadError kind = ReadError::Corrupt;
        EXPECT_EQ(readWorkbookFile(path, t, {}, nullptr, &kind), c.error == ReadError::None);
        EXPECT_EQ(kind, c.error);
        // Failing cases list no rows, so their table must stay empty.
        expectRows(t, c.rows);
        std::remove(path.c_str());
    }
}

}  // namespace
