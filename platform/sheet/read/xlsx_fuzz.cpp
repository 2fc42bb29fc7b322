// libFuzzer target for readXlsx. Input starting with "X" is taken as XML parts (sheet,
// shared strings, styles, workbook, separated by "\n@@@\n") zipped into a workbook, so
// the XML handlers see mutated XML and not just broken deflate streams; any other input
// is read as the file itself.
#include "platform/sheet/read/FuzzCheck.h"
#include "platform/sheet/read/SheetRead.h"
#include "tests/platform/sheet/read/SheetFixtures.h"

namespace {

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find("\n@@@\n", start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 5;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zsheet::Table table;
    zsheet::ReadOptions opt;
    opt.shown = size % 2 == 0;
    if (size > 0 && data[0] == 'X') {
        std::vector<std::string> p = split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        p.resize(4);
        if (p[3].empty())
            p[3] = "<workbook><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"a\" "
                   "r:id=\"rId1\"/></sheets></workbook>";
        const std::string rels =
            "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"/xl/styles.xml\"/></Relationships>";
        const std::string zip = sheetfx::zipFiles({{"xl/worksheets/sheet1.xml", p[0]},
                                                   {"xl/sharedStrings.xml", p[1]},
                                                   {"xl/styles.xml", p[2]},
                                                   {"xl/workbook.xml", p[3]},
                                                   {"xl/_rels/workbook.xml.rels", rels}},
                                                  false);
        zsheet::readXlsx(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size(), table, opt);
    } else {
        zsheet::readXlsx(data, size, table, opt);
    }
    zsheet::fuzzCheckTable(table);
    return 0;
}
