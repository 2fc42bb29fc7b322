#pragma once
// Reading spreadsheets and delimited text into a table of cell texts, without Qt.
//
// Every reader turns the used area of one sheet (the sheet that was active when the
// file was saved) into rows of UTF-8 cell texts. A cell has two forms:
//   plain  - what the price-list loader parses: numbers as the plain text of their value
//            (15 significant digits, no grouping, no format rounding, whole codes stay
//            whole), dates as dd.MM.yyyy (with " H:mm:ss" when the time is not midnight),
//            texts exactly as stored, empty cells empty;
//   shown  - the text the spreadsheet program shows: the cell's number format applied.
// The shown form is only built when asked for (ReadOptions::shown).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zsheet {

enum class FileKind { Unknown, Xlsx, Xls, Ods, Text };

enum class ReadError {
    None,
    CannotOpen,     // missing or unreadable file
    Empty,          // zero bytes
    WrongFormat,    // the contents are not what the name says
    Corrupt,        // broken or truncated structure
    Encrypted,      // password-protected workbook
    OldFormat,      // Excel 5/95 (BIFF5) and older workbooks
    TooLarge,       // beyond the sheet limits
};

// What a reader was asked to keep.
struct ReadOptions {
    char separator = ';';        // delimited text only
    char decimalPoint = '.';     // plain number text
    bool shown = false;          // also build the shown form
    int maxRows = 0;             // read at most this many rows (0 = all)
    int maxCols = 0;             // and columns (0 = all)
    // Shown form: the separators the spreadsheet program uses with Russian settings.
    std::string shownDecimal = ",";
    std::string shownGroup = "\xC2\xA0";  // no-break space
};

// The cells of one sheet. Rows are stored as far as their last non-empty cell, so a
// stray far cell costs little; cell() answers "" outside.
class Table {
public:
    int rowCount() const { return m_rows; }
    int colCount() const { return m_cols; }
    const std::string& plain(int row, int col) const;
    const std::string& shown(int row, int col) const;  // plain when no shown form was built
    bool hasShown() const { return m_hasShown; }
    // Cells stored for a row (the rest of the row up to colCount() is empty).
    int storedCols(int row) const
    {
        return row >= 0 && row < static_cast<int>(m_plain.size()) ? static_cast<int>(m_plain[static_cast<std::size_t>(row)].size())
                                                                  : 0;
    }
    void clear();

    // Builders (0-based).
    void set(int row, int col, std::string plain, std::string shown = {});
    void setHasShown(bool v) { m_hasShown = v; }
    void setSize(int rows, int cols);
    std::size_t cellCount() const { return m_cellCount; }

private:
    using Row = std::vector<std::string>;
    static void put(std::vector<Row>& rows, int row, int col, std::string text, int widthHint);
    std::vector<Row> m_plain;
    std::vector<Row> m_shown;  // only with the shown form
    int m_rows = 0;
    int m_cols = 0;
    bool m_hasShown = false;
    std::size_t m_cellCount = 0;
};

struct ReadResult {
    ReadError error = ReadError::None;
    std::string detail;  // English detail for the log (never holds file contents)
    std::string sheetName;
    bool ok() const { return error == ReadError::None; }
};

// Sheet limits of the spreadsheet program; a file that claims more is refused.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// Non-empty cells at most (a repeated ODS cell counts each time).
constexpr std::size_t kMaxCells = 10'000'000;

// The kind by the file name's extension (.xlsx/.xlsm, .xls, .ods, .csv/.txt).
FileKind kindFromName(std::string_view path);
// The kind by the first bytes (zip -> Xlsx or Ods by its parts, compound file -> Xls).
FileKind sniffKind(const std::uint8_t* data, std::size_t size);

// Readers over bytes in memory. On failure the table is empty.
ReadResult readXlsx(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {});
ReadResult readOds(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {});
ReadResult readXls(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {});
// Delimited text: UTF-8 with or without BOM, otherwise CP1251. Lines end with CRLF, LF or CR.
ReadResult readDelimited(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {});

// A workbook file: .xls/.xlsx/.ods by content (a workbook saved under the other workbook
// extension still reads; anything else is WrongFormat).
ReadResult readWorkbookFile(const std::string& path, Table& out, const ReadOptions& opt = {});
// A delimited text file.
ReadResult readDelimitedFile(const std::string& path, Table& out, const ReadOptions& opt = {});

// Whole file into memory; false when it cannot be read.
bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace zsheet
