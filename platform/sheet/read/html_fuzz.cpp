// libFuzzer target: readHtml must fail cleanly on any bytes, in both cell forms.
#include "platform/sheet/read/FuzzCheck.h"
#include "platform/sheet/read/SheetRead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zsheet::Table table;
    zsheet::ReadOptions opt;
    opt.shown = size % 2 == 0;
    zsheet::readHtml(data, size, table, opt);
    zsheet::fuzzCheckTable(table);
    return 0;
}
