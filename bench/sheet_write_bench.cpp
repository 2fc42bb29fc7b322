// Writing spreadsheets: a 50,000-row x 10-column workbook (new-workbook writer, as the
// grid and query exports use it), the order blank filled with 100 and with 2,000 items,
// and 50,000 semicolon text lines in CP1251. Best of 3 runs; prints BENCH lines.

#include "common/uExport.h"
#include "platform/sheet/write/NewWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Returns the fastest of the runs, timed on the steady clock.
double seconds(const std::function<void()>& f, int runs = 3)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    return best;
}

// For example, i = 3 gives code "100003", morion 50003, total 1 + 3 % 7 = 4 and price 15.35.
std::vector<zexport::OrderItem> items(int n)
{
    std::vector<zexport::OrderItem> out;
    for (int i = 0; i < n; ++i) {
        zexport::OrderItem it;
        it.codeOut = QString::number(100000 + i);
        it.morion = 50000 + i;
        it.name = QStringLiteral("Парацетамол таблетки 500 мг №%1").arg(i);
        it.total = 1 + i % 7;
        it.price = 12.35 + i;
        out.push_back(it);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string book = (dir.path() + QStringLiteral("/big.xlsx")).toStdString();

    // Each of the three runs writes to the same path. Rows are numbered from 1, and each row has
    // ten cells: a number, a text, seven numbers and a date.
    const double tBook = seconds([&] {
        zsheet::NewWorkbook wb(book);
        wb.setTextColumn(2);
        std::vector<zsheet::CellValue> cells;
        for (int r = 1; r <= 50000; ++r) {
            cells.clear();
            cells.push_back(zsheet::CellValue::num(r));
            cells.push_back(zsheet::CellValue::str("Анальгин таблетки 500 мг №10"));
            for (int c = 0; c < 7; ++c)
                cells.push_back(zsheet::CellValue::num(r * 1.25 + c));
            // A day of 1 + r % 28 stays within 1..28, which is valid in every month.
            cells.push_back(zsheet::CellValue::dateTime(2025, 1, 1 + r % 28));
            wb.writeRow(r, cells);
        }
        std::string err;
        wb.close(&err);
    });
    std::printf("BENCH workbook_50k_x_10 %.3f s\n", tBook);

    // The build puts blanks/ beside the programs.
    const QString blank = QCoreApplication::applicationDirPath() + QStringLiteral("/blanks/order0.xlsx");
    // Both sizes write to the same output file. Only an error left after the runs is printed, and
    // the time is reported in milliseconds.
    for (int n : {100, 2000}) {
        const auto list = items(n);
        const QString out = dir.path() + QStringLiteral("/order.xlsx");
        QString error;
        const double t = seconds([&] { zexport::fillOrderForm(blank, out, {}, list, &error); });
        if (!error.isEmpty())
            std::fprintf(stderr, "order form: %s\n", error.toUtf8().constData());
        std::printf("BENCH order_form_%d_items %.1f ms\n", n, t * 1000);
    }

    // The CP1251 encoding is inside the timed part; the bytes are built up and then discarded.
    const double tText = seconds([&] {
        QStringEncoder enc("windows-1251");
        QByteArray bytes;
        for (int r = 0; r < 50000; ++r)
            bytes += enc.encode(zexport::semicolonLine({QString::number(r), QStringLiteral("Анальгин;таблетки"),
                                                        zexport::fieldText(12.5 + r), QStringLiteral("Дарница")}));
    });
    std::printf("BENCH semicolon_text_50k_lines %.3f s\n", tText);
    return 0;
}
