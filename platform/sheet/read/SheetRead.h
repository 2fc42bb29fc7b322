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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zsheet {

enum class FileKind { Unknown, Xlsx, Xls, Ods, Text, Html };

enum class ReadError {
    None,
    CannotOpen,     // missing or unreadable file
    Empty,          // zero bytes
    WrongFormat,    // the contents are not what the name says
    Corrupt,        // broken or truncated structure
    Encrypted,      // password-protected workbook
    OldFormat,      // Excel 5/95 (BIFF5) and older workbooks
    TooLarge,       // more cells or text than a table holds, or than memory allows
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

// Sheet limits of the spreadsheet programs our users have; a file that claims more is
// refused or the cells past them are counted as left out.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// Non-empty cells at most (a repeated ODS cell counts each time).
constexpr std::size_t kMaxCells = 10'000'000;
// Characters of one cell; a longer text is cut there.
constexpr std::size_t kMaxCellChars = 32767;
// Bytes of distinct cell text a table holds at most (a text used by many cells counts once).
constexpr std::size_t kMaxTextBytes = std::size_t{256} << 20;

// The cells of one sheet, stored sparsely: a row holds only its non-empty cells, and a
// text several cells show (a shared string, a repeated cell) is stored once and referred
// to by its id. plain()/shown() answer "" outside.
class Table {
public:
    using TextId = std::uint32_t;  // 0 is the empty text
    struct Cell {
        int col;
        TextId plain;
        TextId shown;  // plain's id when no shown form was built
    };

    Table();
    int rowCount() const { return m_rows; }
    int colCount() const { return m_cols; }
    std::string_view plain(int row, int col) const;
    std::string_view shown(int row, int col) const;  // plain when no shown form was built
    bool hasShown() const { return m_hasShown; }
    // The non-empty cells of a row in column order (empty outside the table).
    const std::vector<Cell>& row(int row) const;
    // One past the row's last non-empty cell (0 for an empty row).
    int storedCols(int row) const;
    std::string_view text(TextId id) const { return m_texts[id]; }
    std::size_t textCount() const { return m_texts.size(); }  // ids run from 0 to textCount() - 1
    std::size_t cellCount() const { return m_cellCount; }
    const std::string& sheetName() const { return m_sheetName; }

    // What was left out: non-empty cells past the sheet limits, texts cut at kMaxCellChars.
    std::size_t droppedCells() const { return m_dropped; }
    std::size_t cutTexts() const { return m_cut; }
    // Rows past kMaxRows that had a non-empty cell (each one lost whole).
    std::size_t droppedRows() const { return m_droppedRows; }
    // An English note on what was left out; empty when the sheet was read whole.
    std::string omissions() const;

    void clear();

    // Builders (0-based). A text is copied once (cut at kMaxCellChars) and can then be
    // given to many cells. False once the table is full (kMaxCells cells or kMaxTextBytes
    // of text); the reader then fails with TooLarge.
    TextId addText(std::string_view text);
    bool set(int row, int col, TextId plain, TextId shown);
    bool set(int row, int col, std::string_view plain, std::string_view shown = {});
    bool full() const { return m_full; }
    void setHasShown(bool v) { m_hasShown = v; }
    void setSize(int rows, int cols);
    void setSheetName(std::string name) { m_sheetName = std::move(name); }
    void noteDropped(std::size_t cells = 1) { m_dropped += cells; }
    void noteDroppedRows(std::size_t rows) { m_droppedRows += rows; }
    // Puts cells that came out of column order in their places (the readers call it last).
    void finish();

private:
    std::vector<std::vector<Cell>> m_data;
    std::vector<int> m_unsorted;                    // rows with cells out of column order
    std::vector<std::string_view> m_texts;          // by id, pointing into m_chunks
    std::vector<std::unique_ptr<char[]>> m_chunks;  // text storage, never moved
    std::size_t m_chunkLeft = 0;
    char* m_chunkPos = nullptr;
    std::size_t m_textBytes = 0;
    std::size_t m_cellCount = 0;
    std::size_t m_dropped = 0;
    std::size_t m_droppedRows = 0;
    std::size_t m_cut = 0;
    int m_rows = 0;
    int m_cols = 0;
    bool m_hasShown = false;
    bool m_full = false;
    std::string m_sheetName;
};

// The kind by the file name's extension (.xlsx/.xlsm, .xls, .ods, .csv/.txt).
FileKind kindFromName(std::string_view path);
// The kind by the first bytes (zip -> Xlsx or Ods by its parts, compound file -> Xls), or by
// the first 64 KB of a text: a page of markup that has a table, "html" or a doctype -> Html;
// text with a tab in it -> Text (a sheet saved as tab-separated text). Suppliers' systems
// write both under the name ".xls".
FileKind sniffKind(const std::uint8_t* data, std::size_t size);

// Readers over bytes in memory. On failure they return false, leave the table empty and
// put an English reason into *error (never file contents); *kind, when asked for, tells
// which failure it was, for a message of its own. Cells left out (see Table::omissions)
// do not fail a read.
bool readXlsx(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {},
              std::string* error = nullptr, ReadError* kind = nullptr);
bool readOds(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {},
             std::string* error = nullptr, ReadError* kind = nullptr);
bool readXls(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {},
             std::string* error = nullptr, ReadError* kind = nullptr);
// Delimited text: UTF-8 with or without BOM, UTF-16 with a BOM, otherwise CP1251 (a text that
// is UTF-8 but for a few stray bytes stays UTF-8). Lines end with CRLF, LF or CR.
bool readDelimited(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {},
                   std::string* error = nullptr, ReadError* kind = nullptr);

// An HTML page: the rows of its tables in the order of the page (a table inside a cell puts
// its rows below that cell's row, the outer row goes on beside it), cells of <td> and <th>
// with colspan and rowspan taking their room, the text of everything else left out. Tags
// are matched loosely as browsers do (unclosed cells and rows end at the next one). Entities
// are decoded, blanks collapsed as a browser shows them, <br> is a line break. The charset
// comes from a byte order mark or the page's <meta>, else as for delimited text. A cell of
// an Excel page with x:num="value" has that value as its plain text.
bool readHtml(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt = {},
              std::string* error = nullptr, ReadError* kind = nullptr);

// A workbook file: .xls/.xlsx/.ods by content (a workbook saved under the other workbook
// extension still reads), an HTML page with a table or tab-separated text, whatever its
// name (see sniffKind); anything else is WrongFormat. Tab-separated text follows the rules
// of delimited text with the tab as separator.
bool readWorkbookFile(const std::string& path, Table& out, const ReadOptions& opt = {}, std::string* error = nullptr,
                      ReadError* kind = nullptr);
// A delimited text file.
bool readDelimitedFile(const std::string& path, Table& out, const ReadOptions& opt = {}, std::string* error = nullptr,
                       ReadError* kind = nullptr);

// Whole file into memory; false when it cannot be read.
bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace zsheet
