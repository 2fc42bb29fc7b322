// libFuzzer target for readOds. Input starting with "X" is taken as XML parts (content,
// settings, manifest, separated by "\n@@@\n") zipped into a spreadsheet, so the XML
// handlers see mutated XML; any other input is read as the file itself.
#include "platform/sheet/read/FuzzCheck.h"
#include "platform/sheet/read/SheetRead.h"
#include "tests/platform/sheet/read/SheetFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zsheet::Table table;
    zsheet::ReadOptions opt;
    opt.shown = size % 2 == 0;
    if (size > 0 && data[0] == 'X') {
        const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
        std::vector<std::string> p;
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = in.find("\n@@@\n", start);
            p.push_back(in.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos)
                break;
            start = at + 5;
        }
        p.resize(3);
        std::vector<std::pair<std::string, std::string>> files = {
            {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", p[0]}, {"settings.xml", p[1]}};
        if (!p[2].empty())
            files.emplace_back("META-INF/manifest.xml", p[2]);
        const std::string zip = sheetfx::zipFiles(files, true);
        zsheet::readOds(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size(), table, opt);
    } else {
        zsheet::readOds(data, size, table, opt);
    }
    zsheet::fuzzCheckTable(table);
    return 0;
}
