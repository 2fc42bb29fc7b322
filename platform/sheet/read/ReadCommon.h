#pragma once
// Pieces the readers share: the failure runner, number formats by style, the cell sink
// and the shared string table.

#include "platform/sheet/read/NumberText.h"
#include "platform/sheet/read/SheetRead.h"

#include <exception>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace zsheet {

class ZipPackage;

// How a reader failed (kind None: it did not).
struct Failure {
    ReadError kind = ReadError::None;
    std::string detail;
};

// Empties the table and returns the failure.
inline Failure readFailure(Table& out, ReadError e, std::string detail)
{
    out.clear();
    return {e, std::move(detail)};
}

// Runs a reader's body. A failure, or memory running out on the way, leaves the table
// empty and is reported through error and kind.
template <class Body>
bool runReader(Table& out, std::string* error, ReadError* kind, Body&& body)
{
    Failure f;
    try {
        f = body();
        if (f.kind == ReadError::None)
            out.finish();
    } catch (const std::bad_alloc&) {
        f.kind = ReadError::TooLarge;
    } catch (const std::length_error&) {
        f.kind = ReadError::TooLarge;
    } catch (const std::exception& e) {
        // Nothing else is thrown on purpose; should a broken file find a way, it stays a
        // broken file and not a crash of the caller.
        f = {ReadError::Corrupt, e.what()};
    }
    if (kind)
        *kind = f.kind;
    if (f.kind == ReadError::None)
        return true;
    out.clear();
    if (error) {
        if (f.detail.empty() && f.kind == ReadError::TooLarge)
            *error = "not enough memory for the sheet";
        else
            *error = std::move(f.detail);
    }
    return false;
}

// The readers' bodies (the public functions run them through runReader).
Failure xlsxBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt);
Failure odsBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt);
Failure xlsBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt);
Failure delimitedBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt);
Failure htmlBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt);

// The bytes of a text file as UTF-8: a byte order mark (UTF-8, UTF-16) decides; else the
// declared `charset` (a name iconv knows; Western and UTF-8 declarations are not trusted);
// else UTF-8 when the bytes read as UTF-8 (valid, or valid multi-byte characters
// outnumbering the invalid bytes four to one, which then read as U+FFFD); else CP1251.
Failure decodeText(const std::uint8_t* data, std::size_t size, std::string_view charset, std::string& text);

// A text being collected from a file stops growing here: enough bytes for kMaxCellChars
// characters and one more, so the table still sees that it has to cut it.
constexpr std::size_t kMaxCellBytes = kMaxCellChars * 4 + 4;
inline void appendCapped(std::string& s, std::string_view add)
{
    if (s.size() < kMaxCellBytes)
        s.append(add.substr(0, kMaxCellBytes - s.size()));
}

// Opens the zip package of an .xlsx or .ods file. On failure sets `failure` to the reason
// (a compound file, a broken zip, no zip at all); `what` names the expected kind of file.
bool openWorkbookPackage(ZipPackage& zip, const std::uint8_t* data, std::size_t size, const char* what, Table& out,
                         Failure* failure);

// Number formats of a workbook: format codes by id and the id of every cell style.
class StyleTable {
public:
    void addFormat(int id, std::string code) { m_codes[id] = std::move(code); }
    void addStyle(int formatId) { m_styleFormat.push_back(formatId); }
    std::size_t styleCount() const { return m_styleFormat.size(); }
    const NumberFormat& forStyle(int style);

private:
    std::map<int, std::string> m_codes;
    std::vector<int> m_styleFormat;
    std::map<int, std::unique_ptr<NumberFormat>> m_byFormat;
    std::vector<const NumberFormat*> m_byStyle;  // filled as styles are met
    NumberFormat m_general;
};

// Puts cells into the table within the caller's limits and the sheet limits; a non-empty
// cell past the sheet limits is counted as left out.
class CellSink {
public:
    CellSink(Table& t, const ReadOptions& o);
    // Inside the caller's limits and the sheet's.
    bool wanted(int row, int col) const
    {
        return row >= 0 && col >= 0 && row < m_rows && col < m_cols;
    }
    // True when the cell is to be left out; a non-empty one past the sheet limits is
    // counted so.
    bool skip(int row, int col, bool nonEmpty);
    // A new row of the sheet begins (the rows past the sheet limit are counted once each).
    void newRow() { m_rowNoted = false; }
    // False once the table is full (the reader then fails with TooLarge).
    bool text(int row, int col, std::string_view s, const NumberFormat* fmt = nullptr);
    // A text already in the table (a shared string): every cell refers to the one copy.
    bool text(int row, int col, Table::TextId id, const NumberFormat* fmt = nullptr);
    bool number(int row, int col, double v, const NumberFormat& fmt, bool date1904);
    bool put(int row, int col, std::string_view plain, std::string_view shown);
    bool tooLarge() const { return table.full(); }

    Table& table;
    const ReadOptions& opt;

private:
    int m_rows;  // the caller's limits within the sheet limits
    int m_cols;
    bool m_rowNoted = false;
};

// Texts of a workbook's shared string table, put into the table when a cell first uses them.
class SharedTexts {
public:
    // False (the part is then too large) past kMaxTextBytes.
    bool add(std::string s);
    std::size_t size() const { return m_texts.size(); }
    // The table's id of text i; false when there is no such text.
    bool id(std::size_t i, Table& table, Table::TextId& id);

private:
    static constexpr Table::TextId kUnset = 0xFFFFFFFF;
    std::vector<std::string> m_texts;
    std::vector<Table::TextId> m_ids;
    std::size_t m_bytes = 0;
};

}  // namespace zsheet
