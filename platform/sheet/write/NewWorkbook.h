#pragma once
// A new one-sheet .xlsx workbook written row by row (libxlsxwriter, constant memory):
// what the exports make when they fill a fresh workbook. Rows must be written in order.
// Optionally every written cell gets thin borders, and column widths are fitted to
// the widest text written (the spreadsheet program's "auto-fit").
//
// Texts are UTF-8; rows and columns count from 1.

#include <memory>
#include <string>
#include <vector>

namespace zsheet {

struct CellValue {
    enum class Kind { Empty, Number, Text, DateTime, Formula };
    // How the cell looks, over the row's boldness and the column's text format.
    enum Style : int {
        Money = 1,   // a number shown with two decimals ("0.00")
        Marked = 2,  // bold on a light green fill: the cell to notice in its row
        Loose = 4,   // no border, and the column's fitted width ignores it (titles that
                     // run over the columns to their right)
    };
    Kind kind = Kind::Empty;
    int style = 0;
    double number = 0;   // Number
    std::string text;    // Text; Formula (A1 form, with "=")
    // DateTime
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;

    static CellValue empty() { return {}; }
    static CellValue num(double v)
    {
        CellValue c;
        c.kind = Kind::Number;
        c.number = v;
        return c;
    }
    static CellValue str(std::string v)
    {
        CellValue c;
        c.kind = Kind::Text;
        c.text = std::move(v);
        return c;
    }
    static CellValue formula(std::string v)
    {
        CellValue c;
        c.kind = Kind::Formula;
        c.text = std::move(v);
        return c;
    }
    static CellValue dateTime(int y, int mo, int d, int h = 0, int mi = 0, double s = 0)
    {
        CellValue c;
        c.kind = Kind::DateTime;
        c.year = y;
        c.month = mo;
        c.day = d;
        c.hour = h;
        c.minute = mi;
        c.second = s;
        return c;
    }
    CellValue& with(int styleBits)
    {
        style |= styleBits;
        return *this;
    }
};

class NewWorkbook {
public:
    struct Options {
        bool borders = true;        // thin borders on every written cell
        bool fitColumns = true;     // column widths from the widest text
        std::string sheetName;      // empty: the library's default ("Sheet1")
        // Rows and columns kept in view when scrolling (0: none).
        int frozenRows = 0;
        int frozenColumns = 0;
    };
    // Starts the file; check ok() / errorText().
    NewWorkbook(const std::string& path, const Options& options);
    explicit NewWorkbook(const std::string& path) : NewWorkbook(path, Options{}) {}
    ~NewWorkbook();
    NewWorkbook(const NewWorkbook&) = delete;
    NewWorkbook& operator=(const NewWorkbook&) = delete;

    // False when the file cannot be written at all.
    bool ok() const;
    // Why the workbook failed, or else why the last refused cell was refused.
    std::string errorText() const;

    // Formats the whole column as text ("@"); call before its rows are written.
    void setTextColumn(int column);
    // Writes one row; empty cells still get their borders. False when the library refuses
    // a cell (the rest of the row is still written, and later rows can be written).
    bool writeRow(int row, const std::vector<CellValue>& cells, bool bold = false);
    // Joins columns first..last of a row into one cell holding `text` (a heading over a
    // group of columns); the row's other cells are written with writeRow before or after.
    bool mergeCells(int row, int firstColumn, int lastColumn, const std::string& text, bool bold = false);

    // Finishes and writes the file.
    bool close(std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace zsheet
