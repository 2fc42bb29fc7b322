// Reading a 50,000-row x 10-column price list in every format the loader takes, and a
// 60,000-row list with one note far to the right (time and peak memory of the grid read).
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

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Size of the main price list; readCore requires exactly kRows rows and at least kCols columns, so
// every writer below must produce exactly this many rows.
constexpr int kRows = 50000;
constexpr int kCols = 10;

// Runs f the given number of times and returns the fastest wall time on the steady clock. For
// example, runs of 0.41, 0.38 and 0.40 s give 0.38; with runs of 0 the result stays 1e9.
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

// Prints one "BENCH name value unit" line with three decimals and flushes, so each result reaches
// a pipe or file at once instead of waiting in the stdout buffer.
void bench(const char* name, double value, const char* unit)
{
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The writers index this table with i % 8, which relies on it holding exactly eight names.
const char* const kVendors[] = {"Байер", "Дарница", "Фармак", "Артериум", "КМП", "Здоровье", "Борщаговский ХФЗ", "Sandoz"};

// For example, i = 123 gives "Препарат 123 таблетки 500 мг №33", because 10 + 123 % 50 = 33; pack
// numbers cycle through 10..59.
std::string goodsName(int i)
{
    return "Препарат " + std::to_string(i) + " таблетки 500 мг №" + std::to_string(10 + i % 50);
}

// Builds in memory the same 50,000 rows that writeXlsx writes, for the .xls and .ods fixture
// writers. The format numbers 1, 2 and 3 used by the cells line up with the money, whole-number
// and date formats that writeXlsx gives the same columns.
sheetfx::Book priceBook()
{
    sheetfx::Book b;
    b.formats = {"General", "#,##0.00\\ \"₴\"", "0", "dd.mm.yyyy"};
    sheetfx::Sheet s{"Прайс", {}, {}};
    // Every row pushes exactly ten cells, so kRows * kCols = 500,000 cells are reserved up front.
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
        // Rows whose index divides by 5 get 7 and the others get 20, the same split that writeXlsx
        // and writeCsv use.
        s.cells.push_back(C{C::Number, r, 7, {}, i % 5 ? 20.0 : 7.0, 0, {}, {}});
        s.cells.push_back(C{C::Text, r, 8, "уп.", 0, 0, {}, {}});
        s.cells.push_back(C{C::Number, r, 9, {}, 200000.0 + i, 0, {}, {}});
    }
    b.sheets = {s};
    return b;
}

// Writes the same values as priceBook through libxlsxwriter. Returns false if the workbook cannot
// be created, or if closing it, which is when the file is actually written, reports an error.
bool writeXlsx(const std::string& path)
{
    lxw_workbook_options o = {};
    // In constant-memory mode libxlsxwriter flushes each row as it goes, so rows must be written
    // in increasing order, as the loop does.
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

// Semicolon-separated lines ending in CRLF. The trailing semicolon adds an empty eleventh field,
// which readCore accepts because it only asks for at least kCols columns.
bool writeCsv(const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    for (int i = 0; i < kRows; ++i) {
        char price[32];
        // Two fixed decimals, e.g. i = 3 gives 10 + 3 * 1.37 = 14.11, written as "14.11". to_chars
        // writes no terminator, so one is placed at the returned end before the buffer goes to the
        // stream.
        const auto end = std::to_chars(price, price + sizeof price, 10.0 + (i % 1000) * 1.37, std::chars_format::fixed, 2).ptr;
        *end = '\0';
        // The code column is written as a long long so it stays a plain integer string, which is
        // the cell readCore compares.
        f << 100000 + i << ';' << goodsName(i) << ';' << kVendors[i % 8] << ';' << price << ';' << 4820000000000LL + i
          << ";09.12.2025;" << i % 300 << ';' << (i % 5 ? 20 : 7) << ";уп.;" << 200000 + i << ";\r\n";
    }
    return static_cast<bool>(f);
}

// Stores the .xls and .ods images that the fixture writers build in memory; the stream state
// catches both a failed open and a failed write.
bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return static_cast<bool>(f);
}

// Reads with the core reader; checks the size and one cell so a broken read cannot pass.
double readCore(const std::string& path, bool delimited, bool shown)
{
    // opt.shown is the only option changed, and it is passed straight to both readers.
    zsheet::ReadOptions opt;
    opt.shown = shown;
    bool ok = true;
    const double t = seconds([&] {
        zsheet::Table table;
        std::string error;
        const bool read = delimited ? zsheet::readDelimitedFile(path, table, opt, &error)
                                    : zsheet::readWorkbookFile(path, table, opt, &error);
        // ok is overwritten on each run, so it reflects the last of the three reads. The spot
        // check is column 4 of the last row: 4820000000000 + 49999 = "4820000049999".
        ok = read && table.rowCount() == kRows && table.colCount() >= kCols &&
             table.plain(kRows - 1, 4) == std::to_string(4820000000000LL + kRows - 1);
        if (!read)
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    });
    if (!ok)
        std::fprintf(stderr, "%s: wrong content\n", path.c_str());
    // A failed read or wrong content returns -1, which bench prints as -1.000.
    return ok ? t : -1;
}

// Times only the grid read; its result and error are not checked here.
double readGrid(const std::string& path)
{
    return seconds([&] {
        StrGrid grid;
        QString error;
        fReadSheetToStrGrid(QString::fromStdString(path), grid, CellForm::Plain, &error);
    });
}

// FreeXL comparison on the same .xls: opens the file, selects sheet 0 and visits every cell inside
// the reported dimensions, in a single run. If opening fails, the lambda returns early and the
// time of the failed open is what gets reported.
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

// The 60,000-row list with one note far to the right (column AMJ) read into the grid in a
// child process: its time and its peak resident memory, so the rest of the benchmark
// does not count.
constexpr int kFarRows = 60000;
// A zero-based index, so the grid must have at least 1,024 columns, which benchFarNote checks.
constexpr int kFarCol = 1023;  // AMJ

// Seven columns (0 to 6) on each row and one string in column 1023 on row 2, leaving a wide empty
// stretch that the reader must carry across.
bool writeFarNoteXlsx(const std::string& path)
{
    lxw_workbook_options o = {};
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
    if (!wb)
        return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Прайс");
    for (int i = 0; i < kFarRows; ++i) {
        const lxw_row_t r = static_cast<lxw_row_t>(i);
        worksheet_write_number(ws, r, 0, 100000.0 + i, nullptr);
        worksheet_write_string(ws, r, 1, goodsName(i).c_str(), nullptr);
        worksheet_write_string(ws, r, 2, kVendors[i % 8], nullptr);
        worksheet_write_number(ws, r, 3, 10.0 + (i % 1000) * 1.37, nullptr);
        worksheet_write_number(ws, r, 4, 4820000000000.0 + i, nullptr);
        worksheet_write_number(ws, r, 5, i % 300, nullptr);
        worksheet_write_string(ws, r, 6, "уп.", nullptr);
        if (i == 2)
            worksheet_write_string(ws, r, kFarCol, "Цены с НДС", nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

// The price is the integer part followed by ".37", e.g. i = 1234 gives "234.37". On row 2, the
// semicolon after "уп." opens field 7, and 1016 more empty fields bring the note to field 1023.
bool writeFarNoteCsv(const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    for (int i = 0; i < kFarRows; ++i) {
        f << 100000 + i << ';' << goodsName(i) << ';' << kVendors[i % 8] << ';' << (i % 1000) << ".37;"
          << 4820000000000LL + i << ';' << i % 300 << ";уп.;";
        if (i == 2)
            f << std::string(kFarCol - 7, ';') << "Цены с НДС;";
        f << "\r\n";
    }
    return static_cast<bool>(f);
}

// Runs the grid read in a child; prints its seconds (wall and CPU) and peak RSS (MB).
void benchFarNote(const char* name, const std::string& path)
{
    // Forks so that peak RSS and CPU time belong to the grid read alone. The child inherits the
    // parent's memory, which is why main runs this first. Three doubles (seconds or -1, peak MB,
    // CPU seconds) come back through the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        StrGrid grid;
        QString error;
        const auto t0 = std::chrono::steady_clock::now();
        // Requires exactly 60,000 rows, at least 1,024 columns, and the note at cells(kFarCol, 2),
        // called with the column before the row.
        const bool ok = fReadSheetToStrGrid(QString::fromStdString(path), grid, CellForm::Plain, &error) &&
                        grid.rowCount() == kFarRows && grid.colCount() >= kFarCol + 1 &&
                        grid.cells(kFarCol, 2) == QStringLiteral("Цены с НДС");
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        auto secs = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
        // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB. CPU time is user plus
        // system time.
        const double result[3] = {ok ? t : -1, static_cast<double>(ru.ru_maxrss) / 1024.0,
                                  secs(ru.ru_utime) + secs(ru.ru_stime)};
        // _exit skips exit handlers and stdio flushing, so the copied parent buffers are not
        // written twice. A short write makes the parent's read fall short.
        if (write(fds[1], result, sizeof result) != static_cast<ssize_t>(sizeof result))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double result[3] = {-1, -1, -1};
    // got needs a forked child and a full 24-byte read; if fork fails, result stays -1 and the
    // failure message is printed.
    const bool got = pid > 0 && read(fds[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    if (!got || result[0] < 0) {
        std::fprintf(stderr, "%s: wrong content or no result\n", path.c_str());
        return;
    }
    bench((std::string(name) + "_to_grid").c_str(), result[0], "s");
    // CPU time too: on a shared machine the wall time says more about the neighbours.
    bench((std::string(name) + "_to_grid_cpu").c_str(), result[2], "s");
    bench((std::string(name) + "_peak_rss").c_str(), result[1], "MB");
}

// Runs openpyxl in read-only mode on the same .xlsx and walks every row. The clock starts after
// the import, so interpreter startup and module loading are not counted. The path is single-quoted
// for the shell, and stderr is discarded.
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
    // No output, a nonzero exit or text that does not parse all leave v at -1, which main reports
    // as openpyxl being unavailable.
    if (got && rc == 0)
        std::from_chars(buf, buf + std::strlen(buf), v);
    return v;
}

}  // namespace

int main()
{
    // The process id in the folder name keeps concurrent runs from sharing files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sheet_read_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string xlsx = (dir / "price.xlsx").string();
    const std::string xls = (dir / "price.xls").string();
    const std::string ods = (dir / "price.ods").string();
    const std::string csv = (dir / "price.csv").string();
    // First, while this process is still small: the child's peak memory starts from it.
    const std::string farXlsx = (dir / "far_note.xlsx").string();
    const std::string farCsv = (dir / "far_note.csv").string();
    if (!writeFarNoteXlsx(farXlsx) || !writeFarNoteCsv(farCsv)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", dir.c_str());
        return 1;
    }
    std::printf("# %d rows x 7 columns and one note in column AMJ\n", kFarRows);
    benchFarNote("read_xlsx_60k_far_note", farXlsx);
    benchFarNote("read_csv_60k_far_note", farCsv);
    {
        // The book is scoped so its 500,000 cells are freed before the timed reads start.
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
        // The ratio is printed only when both times are valid, e.g. 2.4 s for openpyxl against 0.3
        // s gives 8.000 x.
        if (tXlsx > 0)
            bench("xlsx_speedup_vs_openpyxl", py / tXlsx, "x");
    } else {
        std::printf("# openpyxl not available (/usr/bin/python3 with python3-openpyxl)\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
