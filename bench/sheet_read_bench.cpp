// Reading a 50,000-row x 10-column price list in every format the loader takes.
// Writes the files into a temporary folder (.xlsx with libxlsxwriter, .xls with the
// tests' BIFF8 writer, .ods and .csv by hand), reads each one (best of 3) and prints
// BENCH lines; compares with openpyxl (read-only mode, /usr/bin/python3) on the same
// .xlsx and with FreeXL on the same .xls.

#include "common/uExportRead.h"
#include "platform/sheet/read/SheetRead.h"
#include "tests/platform/sheet/read/SheetFixtures.h"

#include <freexl.h>
#include <xlsxwriter.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kRows = 50000;
constexpr int kCols = 10;

double seconds(const std::function<void()>& f, int runs = 3)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void bench(const char* name, double value, const char* unit)
{
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

const char* const kVendors[] = {"Байер", "Дарница", "Фармак", "Артериум", "КМП", "Здоровье", "Борщаговский ХФЗ", "Sandoz"};

std::string goodsName(int i)
{
    return "Препарат " + std::to_string(i) + " таблетки 500 мг №" + std::to_string(10 + i % 50);
}

sheetfx::Book priceBook()
{
    sheetfx::Book b;
    b.formats = {"General", "#,##0.00\\ \"₴\"", "0", "dd.mm.yyyy"};
    sheetfx::Sheet s{"Прайс", {}, {}};
    s.cells.reserve(static_cast<std::size_t>(kRows) * kCols);
    using C = sheetfx::Cell;
    for (int i = 0; i < kRows; ++i) {
        const int r = i;
        s.cells.push_back(C{C::Number, r, 0, {}, 100000.0 + i, 2, {}, {}});
        s.cells.push_back(C{C::Text, r, 1, goodsName(i), 0, 0, {}, {}});
        s.cells.push_back(C{C::Text, r, 2, kVendors[i % 8], 0, 0, {}, {}});
        s.cells.push_back(C{C::Number, r, 3, {}, 10.0 + (i % 1000) * 1.37, 1, {}, {}});
        s.cells.push_back(C{C::Number, r, 4, {}, 4820000000000.0 + i, 2, {}, {}});
        s.cells.push_back(C{C::Date, r, 5, {}, 46000.0 + i % 700, 3, {}, "2025-12-09"});
        s.cells.push_back(C{C::Number, r, 6, {}, static_cast<double>(i % 300), 0, {}, {}});
        s.cells.push_back(C{C::Number, r, 7, {}, i % 5 ? 20.0 : 7.0, 0, {}, {}});
        s.cells.push_back(C{C::Text, r, 8, "уп.", 0, 0, {}, {}});
        s.cells.push_back(C{C::Number, r, 9, {}, 200000.0 + i, 0, {}, {}});
    }
    b.sheets = {s};
    return b;
}

bool writeXlsx(const std::string& path)
{
    lxw_workbook_options o = {};
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
    if (!wb)
        return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Прайс");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00\\ \"₴\"");
    lxw_format* whole = workbook_add_format(wb);
    format_set_num_format(whole, "0");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    for (int i = 0; i < kRows; ++i) {
        const lxw_row_t r = static_cast<lxw_row_t>(i);
        worksheet_write_number(ws, r, 0, 100000.0 + i, whole);
        worksheet_write_string(ws, r, 1, goodsName(i).c_str(), nullptr);
        worksheet_write_string(ws, r, 2, kVendors[i % 8], nullptr);
        worksheet_write_number(ws, r, 3, 10.0 + (i % 1000) * 1.37, money);
        worksheet_write_number(ws, r, 4, 4820000000000.0 + i, whole);
        worksheet_write_number(ws, r, 5, 46000.0 + i % 700, date);
        worksheet_write_number(ws, r, 6, i % 300, nullptr);
        worksheet_write_number(ws, r, 7, i % 5 ? 20 : 7, nullptr);
        worksheet_write_string(ws, r, 8, "уп.", nullptr);
        worksheet_write_number(ws, r, 9, 200000.0 + i, nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

bool writeCsv(const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    for (int i = 0; i < kRows; ++i) {
        char price[32];
        const auto end = std::to_chars(price, price + sizeof price, 10.0 + (i % 1000) * 1.37, std::chars_format::fixed, 2).ptr;
        *end = '\0';
        f << 100000 + i << ';' << goodsName(i) << ';' << kVendors[i % 8] << ';' << price << ';' << 4820000000000LL + i
          << ";09.12.2025;" << i % 300 << ';' << (i % 5 ? 20 : 7) << ";уп.;" << 200000 + i << ";\r\n";
    }
    return static_cast<bool>(f);
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return static_cast<bool>(f);
}

// Reads with the core reader; checks the size and one cell so a broken read cannot pass.
double readCore(const std::string& path, bool delimited, bool shown)
{
    zsheet::ReadOptions opt;
    opt.shown = shown;
    bool ok = true;
    const double t = seconds([&] {
        zsheet::Table table;
        std::string error;
        const bool read = delimited ? zsheet::readDelimitedFile(path, table, opt, &error)
                                    : zsheet::readWorkbookFile(path, table, opt, &error);
        ok = read && table.rowCount() == kRows && table.colCount() >= kCols &&
             table.plain(kRows - 1, 4) == std::to_string(4820000000000LL + kRows - 1);
        if (!read)
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    });
    if (!ok)
        std::fprintf(stderr, "%s: wrong content\n", path.c_str());
    return ok ? t : -1;
}

double readGrid(const std::string& path)
{
    return seconds([&] {
        StrGrid grid;
        QString error;
        fReadSheetToStrGrid(QString::fromStdString(path), grid, CellForm::Plain, &error);
    });
}

double readFreeXl(const std::string& path)
{
    return seconds([&] {
        const void* h = nullptr;
        if (freexl_open(path.c_str(), &h) != FREEXL_OK)
            return;
        freexl_select_active_worksheet(h, 0);
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(h, &rows, &cols);
        FreeXL_CellValue v;
        std::size_t n = 0;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c)
                if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL)
                    ++n;
        freexl_close(h);
    }, 1);
}

double readOpenpyxl(const std::string& path)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys,time\nimport openpyxl\nt=time.perf_counter()\n"
        "wb=openpyxl.load_workbook(sys.argv[1],read_only=True)\nn=0\n"
        "for row in wb.active.iter_rows(values_only=True):\n  n+=1\nprint(time.perf_counter()-t)\" '" +
        path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    const int rc = pclose(p);
    double v = -1;
    if (got && rc == 0)
        std::from_chars(buf, buf + std::strlen(buf), v);
    return v;
}

}  // namespace

int main()
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sheet_read_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string xlsx = (dir / "price.xlsx").string();
    const std::string xls = (dir / "price.xls").string();
    const std::string ods = (dir / "price.ods").string();
    const std::string csv = (dir / "price.csv").string();
    {
        const sheetfx::Book book = priceBook();
        if (!writeXlsx(xlsx) || !writeBytes(xls, sheetfx::makeXls(book, 12)) || !writeBytes(ods, sheetfx::makeOds(book)) ||
            !writeCsv(csv)) {
            std::fprintf(stderr, "cannot write the test files in %s\n", dir.c_str());
            return 1;
        }
    }
    std::printf("# %d rows x %d columns; files in %s\n", kRows, kCols, dir.c_str());
    const double tXlsx = readCore(xlsx, false, false);
    bench("read_xlsx_50k", tXlsx, "s");
    bench("read_xlsx_50k_shown", readCore(xlsx, false, true), "s");
    bench("read_xlsx_50k_to_grid", readGrid(xlsx), "s");
    bench("read_ods_50k", readCore(ods, false, false), "s");
    bench("read_xls_50k", readCore(xls, false, false), "s");
    bench("read_csv_50k", readCore(csv, true, false), "s");
    bench("freexl_read_xls_50k", readFreeXl(xls), "s");
    const double py = readOpenpyxl(xlsx);
    if (py > 0) {
        bench("openpyxl_readonly_xlsx_50k", py, "s");
        if (tXlsx > 0)
            bench("xlsx_speedup_vs_openpyxl", py / tXlsx, "x");
    } else {
        std::printf("# openpyxl not available (/usr/bin/python3 with python3-openpyxl)\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
