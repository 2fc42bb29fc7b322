// zentor --dump-sheet FILE: the cell texts the price-list loader reads from FILE, one line
// per row, every cell followed by ";" (UTF-8). Workbooks give their active sheet; .csv and
// .txt files are split at ";" as the loader and the directory import read them.

#include "common/uExportRead.h"
#include "zentor/app/Commands.h"

#include <cstdio>
#include <string>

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
    std::string out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        out.clear();
        for (int c = 0; c < grid.colCount(); ++c) {
            out += grid.cells(c, r).toStdString();
            out += ';';
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
