// libFuzzer target: readDelimited must fail cleanly on any bytes, in both cell forms.
#include "platform/sheet/read/SheetRead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zsheet::Table table;
    zsheet::ReadOptions opt;
    opt.shown = size % 2 == 0;
    zsheet::readDelimited(data, size, table, opt);
    for (int r = 0; r < table.rowCount() && r < 64; ++r)
        for (int c = 0; c < table.colCount() && c < 64; ++c)
            (void)table.shown(r, c).size();
    return 0;
}
