// The blank editor: fills a template in place, moves rows and everything that points at them.
#include "platform/sheet/write/BlankWorkbook.h"

#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <regex>

using zsheet::BlankWorkbook;

namespace {

// Builds the path to a named fixture under the source tree's tests/fixtures/blank folder and hands
// it to the workbook API as a std::string.
std::string fixture(const char* name)
{
    return (ztest::sourceDir() + QStringLiteral("/tests/fixtures/blank/") + QLatin1String(name)).toStdString();
}

// One part of a saved package as text; empty when it is not there.
std::string part(const std::string& path, const char* name)
{
    int err = 0;
    // Returns an empty string both when the archive cannot be opened and when the entry is absent,
    // so callers can test for a removed part by comparing with "".
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    std::string out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(z, name, 0);
        out.resize(st.size);
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    // zip_discard closes the archive without writing anything back, which is all a read-only look
    // needs.
    zip_discard(z);
    return out;
}

// The r= values of the rows, in file order.
std::vector<int> rowOrder(const std::string& sheetXml)
{
    std::vector<int> rows;
    // Matches row tags with or without the x: prefix, so it reads both saved and fixture XML; rows
    // that lack an r= attribute are not counted.
    static const std::regex re("<(?:x:)?row r=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(sheetXml.begin(), sheetXml.end(), re); it != std::sregex_iterator(); ++it)
        rows.push_back(std::stoi((*it)[1]));
    return rows;
}

}  // namespace

TEST(BlankWorkbook, OpensTheActiveSheetAndWritesOutSharedFormulas)
{
    BlankWorkbook wb;
    std::string error;
    ASSERT_TRUE(wb.open(fixture("shared.xlsx"), &error)) << error;
    EXPECT_EQ(wb.sheetName(), "Blank");
    EXPECT_EQ(wb.cellText(1, 1), "Heading");  // a row and cell without r=, rich text, phonetic run skipped
    EXPECT_EQ(wb.cellText(5, 2), "Total");
    EXPECT_EQ(wb.cellFormula(3, 3), "A3*B3");
    EXPECT_EQ(wb.cellFormula(4, 3), "A4*B4");
    ASSERT_TRUE(wb.selectSheet("Notes"));
    EXPECT_EQ(wb.cellText(1, 1), "Notes sheet");
    EXPECT_FALSE(wb.selectSheet("Missing"));
}

TEST(BlankWorkbook, InsertedRowsMoveFormulasMergesNamesAndFormats)
{
    QTemporaryDir dir;
    const std::string out = (dir.path() + QStringLiteral("/filled.xlsx")).toStdString();
    {
        BlankWorkbook wb;
        std::string error;
        ASSERT_TRUE(wb.open(fixture("shared.xlsx"), &error)) << error;
        // Two rows go in before row 4, so the old row 4 becomes 6, the total at row 5 becomes 7
        // with SUM(C3:C6), and the formula at row 6 becomes 8 and points at B7.
        wb.insertRows(4, 2);  // inside the item block C3:C4
        wb.setNumber(4, 1, 7);
        wb.setNumber(4, 2, 0.5);
        wb.setFormula(4, 3, "=A4*B4");
        EXPECT_EQ(wb.cellFormula(7, 3), "SUM(C3:C6)");
        EXPECT_EQ(wb.cellFormula(8, 1), "B7&\"!\"");
        // Removing one of the two new rows leaves a net shift of one row, so the total settles at
        // row 6 as SUM(C3:C5) and the old row 4 sits at row 5.
        wb.deleteRows(5, 1);
        ASSERT_TRUE(wb.save(out, &error)) << error;
    }
    // Reopening the saved file checks that the moves survive a save, not just the editor's
    // in-memory state.
    BlankWorkbook back;
    std::string error;
    ASSERT_TRUE(back.open(out, &error)) << error;
    EXPECT_EQ(back.cellText(4, 1), "7");
    EXPECT_EQ(back.cellText(4, 2), "0.5");
    EXPECT_EQ(back.cellFormula(4, 3), "A4*B4");
    EXPECT_EQ(back.cellFormula(5, 3), "A5*B5");  // the old row 4
    EXPECT_EQ(back.cellText(5, 1), "4");
    EXPECT_EQ(back.cellFormula(6, 3), "SUM(C3:C5)");
    EXPECT_EQ(back.cellFormula(7, 1), "B6&\"!\"");
    // A1:C1 lies above row 4 and stays put, while the merge below the items ends one row lower
    // after the net shift.
    EXPECT_EQ(back.mergedRanges(), (std::vector<std::string>{"A1:C1", "A7:C7"}));
    EXPECT_EQ(back.definedName("Items"), "Blank!$A$3:$C$5");
    // Row 2 is above the insertion point, so the print titles keep their row.
    EXPECT_EQ(back.definedName("_xlnm.Print_Titles"), "Blank!$2:$2");
    // This name belongs to the Notes sheet, so rows moved on Blank leave it unchanged.
    EXPECT_EQ(back.definedName("NotesArea"), "Notes!$A$1:$A$9");
    EXPECT_EQ(back.usedRange(), "A1:C7");

    const std::string sheet = part(out, "xl/worksheets/sheet2.xml");
    EXPECT_EQ(rowOrder(sheet), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // The inserted row took the format of the row above it.
    EXPECT_NE(sheet.find("<x:row r=\"4\" s=\"2\" customFormat=\"1\" ht=\"18\" customHeight=\"1\">"), std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("<x:c r=\"C4\" s=\"2\">"), std::string::npos);
    // The rule's range grew with the item block, and C$6 followed the total row even though its
    // row is absolute.
    EXPECT_NE(sheet.find("<x:conditionalFormatting sqref=\"C3:C5\"><x:cfRule type=\"expression\" priority=\"1\">"
                         "<x:formula>C3&gt;C$6</x:formula>"),
              std::string::npos);
    EXPECT_NE(sheet.find("<x:dimension ref=\"A1:C7\"/>"), std::string::npos);
    // No cached results of formulas, no calculation chain, recalculated on load.
    EXPECT_EQ(sheet.find("<x:v>26</x:v>"), std::string::npos);
    EXPECT_EQ(sheet.find("t=\"str\""), std::string::npos);
    // The calculation chain is gone from the package, its content type and the workbook
    // relationships, so nothing refers to a missing part.
    EXPECT_EQ(part(out, "xl/calcChain.xml"), "");
    EXPECT_EQ(part(out, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(part(out, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_NE(part(out, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
    // The shape below the items moved with its rows (anchors count rows from 0).
    const std::string drawing = part(out, "xl/drawings/drawing1.xml");
    // Zero-based row 6 is sheet row 7, the row after the total.
    EXPECT_NE(drawing.find("<xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("<xdr:row>7</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"), std::string::npos);
}

TEST(BlankWorkbook, CellsStayInColumnOrderAndTextIsInline)
{
    QTemporaryDir dir;
    const std::string out = (dir.path() + QStringLiteral("/cells.xlsx")).toStdString();
    BlankWorkbook wb;
    std::string error;
    ASSERT_TRUE(wb.open(fixture("shared.xlsx"), &error)) << error;
    // The control character is dropped and the edge spaces are kept, which needs
    // xml:space="preserve" on save.
    wb.setText(9, 4, " Анальгин\x01 ");
    wb.setText(9, 2, "<b>&");
    wb.setNumber(9, 3, 1234.5);
    wb.setDate(10, 1, 2024, 1, 31);
    // 1 March 1900 is serial 61 because the 1900 date system counts a 29 February 1900; noon adds
    // 0.5, giving 61.5.
    wb.setDate(10, 2, 1900, 3, 1, 12);
    wb.setText(5, 2, "Итого");  // replaces a shared string
    ASSERT_TRUE(wb.save(out, &error)) << error;
    const std::string sheet = part(out, "xl/worksheets/sheet2.xml");
    // Although D9 was set first, the cells come out as B9, C9, D9, and text is written inline and
    // escaped.
    EXPECT_NE(sheet.find("<x:row r=\"9\"><x:c r=\"B9\" t=\"inlineStr\"><x:is><x:t>&lt;b&gt;&amp;</x:t></x:is></x:c>"
                         "<x:c r=\"C9\"><x:v>1234.5</x:v></x:c><x:c r=\"D9\" t=\"inlineStr\"><x:is>"
                         "<x:t xml:space=\"preserve\"> Анальгин </x:t></x:is></x:c></x:row>"),
              std::string::npos)
        << sheet;
    BlankWorkbook back;
    ASSERT_TRUE(back.open(out, &error)) << error;
    EXPECT_EQ(back.cellText(5, 2), "Итого");
    EXPECT_EQ(back.cellText(9, 4), " Анальгин ");
    EXPECT_EQ(back.cellText(10, 1), "45322");
    EXPECT_EQ(back.cellText(10, 2), "61.5");
}

TEST(BlankWorkbook, RefusesWhatIsNoWorkbook)
{
    BlankWorkbook wb;
    std::string error;
    // The error text names the file that could not be opened.
    EXPECT_FALSE(wb.open(fixture("missing.xlsx"), &error));
    EXPECT_NE(error.find("missing.xlsx"), std::string::npos);
    error.clear();
    EXPECT_FALSE(wb.open(fixture("not-a-workbook.xlsx"), &error));
    EXPECT_FALSE(error.empty());
    // A workbook whose open failed refuses to save.
    EXPECT_FALSE(wb.save("/tmp/never-written.xlsx", &error));
}
