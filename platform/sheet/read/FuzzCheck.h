#pragma once
// What every fuzz target checks on the table a reader left: cells in column order inside
// the table's size, no empty cell stored, no text past the cell limit.

#include "platform/sheet/read/SheetRead.h"

#include <cstdlib>

namespace zsheet {

inline void fuzzCheckTable(const Table& table)
{
    for (int r = 0; r < table.rowCount() && r < 4096; ++r) {
        int last = -1;
        for (const Table::Cell& c : table.row(r)) {
            const std::string_view plain = table.text(c.plain);
            if (c.col <= last || c.col >= table.colCount() || (c.plain == 0 && c.shown == 0) ||
                plain.size() > kMaxCellChars * 4 || table.shown(r, c.col).size() > kMaxCellChars * 4 ||
                table.plain(r, c.col) != plain)
                std::abort();
            last = c.col;
        }
    }
    if (table.cellCount() > kMaxCells)
        std::abort();
}

}  // namespace zsheet
