#pragma once
// A1 cell references and the references inside formulas, as stored in .xlsx files.
// Used by the blank editor to keep formulas, merges and names right when rows move.

#include <string>
#include <string_view>

namespace zsheet {

// Column number (1 = A) from letters ("A", "xfd"); 0 when not 1 to 3 letters up to XFD.
int columnNumber(std::string_view letters);
// Letters of a column number (1 = "A"); empty for numbers outside 1..16384.
std::string columnLetters(int column);
// "C7" for row 7, column 3.
std::string cellName(int row, int column);
// Row and column of a plain reference ("C7", "$C$7"); false when it is not one.
bool parseCellName(std::string_view text, int* row, int* column);

// How the rows of a sheet move: `count` rows inserted before row `at` (count > 0), or
// rows at..at-count-1 deleted (count < 0).
struct RowShift {
    int at = 1;
    int count = 0;
};

// A formula (without "=") after the row move, as the spreadsheet program adjusts it:
// references to moved rows follow them, a range that spans the insertion point grows,
// a range that loses some of its rows shrinks, a reference to a deleted cell becomes
// #REF!. Only references to the edited sheet change: those without a sheet name when
// `formulaOnSheet` is true, and those naming `sheetName`. Text in quotes stays as it is.
std::string shiftFormulaRows(std::string_view formula, const RowShift& shift, std::string_view sheetName,
                             bool formulaOnSheet);

// The same move applied to a list of ranges separated by blanks ("A1:B2 D5", as in
// merges and sqref attributes). Ranges that vanish are dropped; the result may be empty.
std::string shiftRangeList(std::string_view ranges, const RowShift& shift);

// A formula copied from one cell to another: its relative references (no "$") move by
// rows/columns, as when a shared formula is written out for each of its cells.
std::string offsetFormula(std::string_view formula, int rows, int columns);

}  // namespace zsheet
