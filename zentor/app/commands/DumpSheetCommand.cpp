// zentor --dump-sheet FILE: the cell texts the price-list loader reads from FILE, one line
// per row, UTF-8. A row is printed up to its last non-empty cell, every cell followed by
// ";", and rows up to the last one that holds a value. Inside a cell a line feed prints
// as \n, a carriage return as \r and a backslash as \\, so every row stays one line.
// Workbooks give their active sheet; .csv and .txt files are split at ";" as the loader
// and the directory import read them.

#include "common/uExportRead.h"
#include "zentor/app/commands/Commands.h"

#include <cstdio>
#include <string>

namespace {

void appendEscaped(std::string& out, const QString& cell)
{
    const QByteArray utf8 = cell.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out.push_back(c); break;
        }
    }
}

}  // namespace

int runDumpSheet(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "Usage: zentor --dump-sheet FILE\n");
        return 2;
    }
    StrGrid grid;
    QString error;
    if (!fReadSheetToStrGrid(args.first(), grid, CellForm::Plain, &error, u';')) {
        std::fprintf(stderr, "%s: %s\n", args.first().toLocal8Bit().constData(), error.toUtf8().constData());
        return 1;
    }
    if (!grid.omissions().isEmpty())
        std::fprintf(stderr, "%s: %s\n", args.first().toLocal8Bit().constData(), grid.omissions().toUtf8().constData());
    int lastRow = grid.rowCount() - 1;
    while (lastRow >= 0 && grid.rowLength(lastRow) == 0)
        --lastRow;
    std::string out;
    for (int r = 0; r <= lastRow; ++r) {
        out.clear();
        for (int c = 0, n = grid.rowLength(r); c < n; ++c) {
            appendEscaped(out, grid.cells(c, r));
            out += ';';
        }
        out += '\n';
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
