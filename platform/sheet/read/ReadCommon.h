#pragma once
// Pieces the workbook readers share: number formats by style and the cell sink.

#include "platform/sheet/read/NumberText.h"
#include "platform/sheet/read/SheetRead.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zsheet {

class ZipPackage;

// Empties the table and returns the failure.
inline ReadResult readFailure(Table& out, ReadError e, std::string detail)
{
    out.clear();
    return {e, std::move(detail), {}};
}

// Opens the zip package of an .xlsx or .ods file. On failure sets `failure` to the reason
// (a compound file, a broken zip, no zip at all); `what` names the expected kind of file.
bool openWorkbookPackage(ZipPackage& zip, const std::uint8_t* data, std::size_t size, const char* what, Table& out,
                         ReadResult* failure);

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

// Puts cells into the table within the caller's limits and the sheet limits.
class CellSink {
public:
    CellSink(Table& t, const ReadOptions& o) : table(t), opt(o) { table.setHasShown(o.shown); }
    // False once the sheet is too large (the reader then fails with TooLarge).
    bool wanted(int row, int col) const
    {
        return row >= 0 && col >= 0 && row < kMaxRows && col < kMaxCols && (opt.maxRows <= 0 || row < opt.maxRows) &&
               (opt.maxCols <= 0 || col < opt.maxCols);
    }
    bool text(int row, int col, std::string s, const NumberFormat* fmt = nullptr);
    bool number(int row, int col, double v, const NumberFormat& fmt, bool date1904);
    bool put(int row, int col, std::string plain, std::string shown);
    bool tooLarge() const { return m_tooLarge; }

    Table& table;
    const ReadOptions& opt;

private:
    bool m_tooLarge = false;
};

}  // namespace zsheet
