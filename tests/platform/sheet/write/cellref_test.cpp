// References in formulas, merges and names when rows of a sheet move.
#include "platform/sheet/write/CellRef.h"

#include <gtest/gtest.h>

#include <random>

using namespace zsheet;

TEST(CellRef, ColumnLettersRoundTrip)
{
    for (int c : {1, 26, 27, 52, 702, 703, 16384})
        EXPECT_EQ(columnNumber(columnLetters(c)), c) << c;
    EXPECT_EQ(columnLetters(28), "AB");
    EXPECT_EQ(columnNumber("xfd"), 16384);
    EXPECT_EQ(columnNumber("XFE"), 0);
    EXPECT_EQ(columnLetters(0), "");
    int r = 0, c = 0;
    EXPECT_TRUE(parseCellName("$G$11", &r, &c));
    EXPECT_EQ(r, 11);
    EXPECT_EQ(c, 7);
    EXPECT_FALSE(parseCellName("G", &r, &c));
    EXPECT_FALSE(parseCellName("G0", &r, &c));
}

struct ShiftCase {
    const char* formula;
    RowShift shift;
    const char* expected;
};

TEST(CellRef, FormulaRowsFollowInsertAndDelete)
{
    const ShiftCase cases[] = {
        // Insertion before row 12: references from row 12 on move, a range over it grows.
        {"SUM(G11:G12)", {12, 1}, "SUM(G11:G13)"},
        {"E11*F11", {12, 1}, "E11*F11"},
        {"E12*$F$12", {12, 3}, "E15*$F$15"},
        {"SUM(G12:G20)", {12, 1}, "SUM(G13:G21)"},
        {"SUM(A:A)+B5", {3, 2}, "SUM(A:A)+B7"},
        {"$5:$5", {5, 1}, "$6:$6"},
        {"10:10", {5, 1}, "11:11"},
        // Deletion of row 14: references below move up, ranges shrink, a lost cell breaks.
        {"SUM(G11:G15)", {14, -1}, "SUM(G11:G14)"},
        {"SUM(G14:G14)+1", {14, -1}, "SUM(#REF!)+1"},
        {"G14*2", {14, -1}, "#REF!*2"},
        {"G20-G13", {14, -2}, "G18-G13"},
        {"SUM(G14:G20)", {13, -2}, "SUM(G13:G18)"},
        // Quoted text, function names that look like cells, other sheets, error literals.
        {"\"G12\"&G12", {12, 1}, "\"G12\"&G13"},
        {"LOG10(A12)", {12, 1}, "LOG10(A13)"},
        {"Other!A12+A12", {12, 1}, "Other!A12+A13"},
        {"'Заказ'!A12+Заказ!B12", {12, 1}, "'Заказ'!A13+Заказ!B13"},
        {"#REF!+A12", {1, 1}, "#REF!+A13"},
        {"1.5E3+A2", {1, 1}, "1.5E3+A3"},
        {"IF(A1>0,\"a\"\"b\",B2)", {2, 1}, "IF(A1>0,\"a\"\"b\",B3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shiftFormulaRows(c.formula, c.shift, "Заказ", true), c.expected) << c.formula;
}

TEST(CellRef, DefinedNamesMoveOnlyForTheirSheet)
{
    // A name always carries its sheet; one of another sheet stays.
    EXPECT_EQ(shiftFormulaRows("'Заказ'!$A$1:$G$16", {12, 4}, "Заказ", false), "'Заказ'!$A$1:$G$20");
    EXPECT_EQ(shiftFormulaRows("'Заказ'!$10:$10", {5, 1}, "заказ", false), "'Заказ'!$11:$11");
    EXPECT_EQ(shiftFormulaRows("Other!$A$1:$G$16", {12, 4}, "Заказ", false), "Other!$A$1:$G$16");
    EXPECT_EQ(shiftFormulaRows("$A$1:$G$16", {12, 4}, "Заказ", false), "$A$1:$G$16");
}

TEST(CellRef, RangeListsDropVanishedRanges)
{
    EXPECT_EQ(shiftRangeList("A8:G8 A15:D15", {12, 2}), "A8:G8 A17:D17");
    EXPECT_EQ(shiftRangeList("A8:G8 A15:D15", {15, -1}), "A8:G8");
    EXPECT_EQ(shiftRangeList("B3", {3, -1}), "");
}

TEST(CellRef, SharedFormulaOffsetsRelativeParts)
{
    EXPECT_EQ(offsetFormula("E11*F11", 2, 0), "E13*F13");
    EXPECT_EQ(offsetFormula("$E11*F$11+SUM($A$1:A1)", 1, 1), "$E12*G$11+SUM($A$1:B2)");
    EXPECT_EQ(offsetFormula("A1", -1, 0), "#REF!");
}

TEST(CellRef, AnyTextSurvivesAndAnEmptyMoveChangesNothing)
{
    // Random formulas from the characters that matter to the scanner.
    const std::string alphabet = "AB$:!'\"#()1239 ,.SUMXFD_";
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        std::string f;
        const int len = static_cast<int>(rng() % 24);
        for (int k = 0; k < len; ++k)
            f += alphabet[rng() % alphabet.size()];
        EXPECT_EQ(shiftFormulaRows(f, {3, 0}, "S", true), f) << f;
        EXPECT_EQ(offsetFormula(f, 0, 0), f) << f;
        shiftFormulaRows(f, {2, 5}, "S", true);
        shiftFormulaRows(f, {2, -3}, "S", true);
        shiftRangeList(f, {1, -1});
        offsetFormula(f, -4, 2);
    }
}
