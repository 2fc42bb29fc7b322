#pragma once
// Fills a spreadsheet blank (.xlsx template) in place, the way the spreadsheet program
// would when driven cell by cell: it writes values and formulas into the template's
// cells, inserts and deletes whole rows, and saves the result as a new file. Everything
// else in the file (styles, column widths, pictures, print settings, other sheets) is
// kept as it is.
//
// Rules kept when rows move: rows and cells stay in order and their r= attributes are
// rewritten; references in formulas of the sheet, in merges, conditional formats, data
// validations, hyperlinks, defined names (print area, print titles) and the anchors of
// pictures and shapes follow the rows;
// a range that spans the insertion point grows, one that loses rows shrinks. Shared
// formulas are written out per cell when the file is opened. Cached results of formulas
// are dropped and calcChain.xml is deleted, and the workbook is marked for a full
// recalculation on load, so the spreadsheet program computes every formula afresh.
//
// Texts are UTF-8; rows and columns count from 1. Not handled: formulas on other sheets
// that point at the edited sheet, tables (ListObjects), pivot caches and cell comments
// (notes) over it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zsheet {

class BlankWorkbook {
public:
    BlankWorkbook();
    ~BlankWorkbook();
    BlankWorkbook(const BlankWorkbook&) = delete;
    BlankWorkbook& operator=(const BlankWorkbook&) = delete;
    BlankWorkbook(BlankWorkbook&&) noexcept;
    BlankWorkbook& operator=(BlankWorkbook&&) noexcept;

    // Reads the template. The edited sheet is the active one (the one shown when the
    // file was saved). False with a message for a file that is no readable .xlsx.
    bool open(const std::string& path, std::string* error);
    // Chooses another sheet by its name; false when there is none of that name.
    bool selectSheet(std::string_view name);
    // The name of the edited sheet.
    std::string sheetName() const;

    // Cell writers. A new cell takes the style of its row or column, an existing one
    // keeps its own.
    void setText(int row, int column, std::string_view text);
    void setNumber(int row, int column, double value);
    // A date (and time) as the spreadsheet's day number; the cell's own date format shows it.
    void setDate(int row, int column, int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // A formula in A1 form, with or without the leading "=" ("=E11*F11").
    void setFormula(int row, int column, std::string_view formula);
    void clearCell(int row, int column);

    // Inserts `count` empty rows before row `at`; rows from `at` on move down. The new
    // rows take the height and cell formats of the row above them, as in the
    // spreadsheet program.
    void insertRows(int at, int count = 1);
    // Deletes rows at..at+count-1; the rows below move up.
    void deleteRows(int at, int count = 1);

    // Writes the filled workbook (an existing file of that name is replaced).
    bool save(const std::string& path, std::string* error);

    // Reading back: the cell's value as text (shared, inline and formula-result strings,
    // numbers as stored), its formula without "=", the merged ranges, a defined name's
    // formula (name as stored, e.g. "_xlnm.Print_Area"), the used range ("A1:G20").
    std::string cellText(int row, int column) const;
    std::string cellFormula(int row, int column) const;
    std::vector<std::string> mergedRanges() const;
    std::string definedName(std::string_view name) const;
    std::string usedRange() const;
    int lastRow() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace zsheet
