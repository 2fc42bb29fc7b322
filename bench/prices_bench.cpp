// The consolidated goods list on a temporary embedded workspace of 30,000 goods cards
// (20,000 names, 10,000 of them with a second manufacturer, 50 manufacturers) and 100,000
// price lines of 5 suppliers (20,000 cards each, 90 % present). The list is opened through
// the data module with its model shown in a grid (offscreen), as the prices page does.
//   BENCH prices_statistics <ms> ms       the index statistics refresh after a connect
//   BENCH prices_open_<mode> <ms> ms       build the statement, open, fetch, show (goods,
//                                           names, morion mode)
//   BENCH prices_open_<mode>_cpu <ms> ms   the same in CPU time of the process
//   BENCH prices_offers_<mode> <ms> ms     the offers of one row (mean over 200 rows)
//   BENCH prices_filter_digit <ms> ms      a filter change: the key contains "12"
//   BENCH prices_filter_word <ms> ms       a filter change: the name contains a word
//                                           (four letter cases)
//   BENCH prices_sheet_<mode> <ms> ms      the comparison sheet of the whole list (every
//                                           line, goods and names mode) written to a workbook
// The structure scripts are taken from the program folder's sql/ (or the first argument).

#include "bench/support/BenchWorkspace.h"
#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "platform/os/Os.h"
#include "zentor/app/uPriceSheet.h"
#include "zentor/app/uPriceView.h"
#include "zentor/db/TdmPrice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kVendors = 50;
constexpr int kNames = 20000;
constexpr int kSecondVendor = 10000;
constexpr int kSuppliers = 5;
constexpr int kLinesPerSupplier = 20000;

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of the process (the embedded engine runs inside it): on a shared machine the
// wall time also counts the waits for a core.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    zfb::ConnectParams p;
    // ZENTOR_BENCH_KEEP=FILE keeps the workspace there (to look at the plans).
    const QString keep = QString::fromLocal8Bit(qgetenv("ZENTOR_BENCH_KEEP"));
    if (!zbench::createBenchWorkspace(argc, argv, keep.isEmpty() ? dir.filePath(QStringLiteral("bench.fdb")) : keep, &p))
        return 1;
    QString error;
    {
        zfb::Database db;
        db.open(p);
        zfb::Transaction tr(db);
        tr.start();
        zfb::Query g(tr), gv(tr), s(tr), pr(tr);
        const std::vector<qint64> vendors = zbench::addBenchVendors(tr, kVendors);
        g.prepare(QStringLiteral("INSERT INTO tgoods (fname, ftype) VALUES (:n, :t) RETURNING id"));
        gv.prepare(QStringLiteral("INSERT INTO tgoodsvendors (fgoods_id, fvendors_id, fmorion) VALUES (:g, :v, :m) RETURNING id"));
        std::vector<qint64> cards;
        const char* words[] = {"Парацетамол", "Ибупрофен", "Амлодипин", "Вата", "Бинт", "Омепразол", "Цитрамон", "Лоратадин"};
        for (int i = 0; i < kNames; ++i) {
            g.setText("n", QString::fromUtf8(words[i % 8]) + QStringLiteral(" табл. %1мг №%2").arg(i % 500).arg(i));
            g.setInt("t", i % 10 == 0 ? 2 : 0);
            g.execute();
            const qint64 goods = g.asInt(0);
            for (int c = 0; c < (i < kSecondVendor ? 2 : 1); ++c) {
                gv.setInt("g", goods);
                gv.setInt("v", vendors[size_t((i + c * 7) % kVendors)]);
                gv.setInt("m", 100000 + qint64(cards.size()));
                gv.execute();
                cards.push_back(gv.asInt(0));
            }
        }
        s.prepare(QStringLiteral("INSERT INTO tsuppliers (fname) VALUES (:n) RETURNING id"));
        pr.prepare(QStringLiteral("INSERT INTO tprice (fgoodsvendors_id, fsuppliers_id, fprice, fpriceout, ftype, fnds, fmarkup) "
                                  "VALUES (:gv, :s, :p, 0, :t, :nds, 0)"));
        QRandomGenerator rnd(7);
        for (int sup = 0; sup < kSuppliers; ++sup) {
            s.setText("n", QStringLiteral("Поставщик %1").arg(sup));
            s.execute();
            const qint64 supplier = s.asInt(0);
            // Each supplier offers a different window of the cards.
            const size_t first = size_t(sup) * cards.size() / kSuppliers / 2;
            for (int i = 0; i < kLinesPerSupplier; ++i) {
                pr.setInt("gv", cards[(first + size_t(i)) % cards.size()]);
                pr.setInt("s", supplier);
                pr.setDouble("p", 5 + rnd.bounded(50000) / 100.0);
                pr.setInt("t", rnd.bounded(10) == 0 ? 0 : 1);
                pr.setInt("nds", i % 3 == 0 ? 20 : 7);
                pr.execute();
            }
        }
        tr.commit();
        db.close();
    }

    if (qEnvironmentVariableIsSet("ZENTOR_BENCH_ONLY_BUILD"))
        return 0;
    TdmPrice dm;
    zentor::NullFeedback quiet;
    dm.setFeedback(&quiet);
    if (!dm.connectDatabase(p, &error)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
        return 1;
    }
    // What the page does after every connect and bulk change of the price lines.
    {
        QElapsedTimer t;
        t.start();
        if (!zentor::fRefreshPriceStatistics(dm.taTemp(), &error))
            std::fprintf(stderr, "statistics: %s\n", qPrintable(error));
        std::printf("BENCH prices_statistics %.1f ms\n", ms(t));
    }
    QTableView goodsView, offersView;
    zfb::DatasetModel& goodsModel = dm.model(dm.ibqPrice());
    zfb::DatasetModel& offersModel = dm.model(dm.ibqOrder());
    zfb::attachView(&goodsModel, &goodsView);
    zfb::attachView(&offersModel, &offersView);
    goodsView.resize(800, 600);
    offersView.resize(600, 300);
    goodsView.show();
    offersView.show();

    const struct {
        const char* name;
        zentor::PriceListMode mode;
    } modes[] = {{"goods", zentor::PriceListMode::Goods}, {"names", zentor::PriceListMode::Names}, {"morion", zentor::PriceListMode::Morion}};
    for (const auto& m : modes) {
        TdmPriceOptions o;
        o.onlyGood = m.mode == zentor::PriceListMode::Names;
        o.showMorion = m.mode == zentor::PriceListMode::Morion;
        dm.setOptions(o);
        zentor::PriceListFilter f;
        f.mode = m.mode;
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        zentor::pApplyPriceList(dm.ibqPrice(), zentor::fBuildPriceList(f));
        dm.ibqPrice().open();
        QApplication::processEvents();
        goodsView.repaint();
        offersView.repaint();
        const double openMs = ms(t);
        const double openCpu = cpuMs() - cpu0;
        const int rows = dm.ibqPrice().recordCount();

        QRandomGenerator rnd(11);
        t.restart();
        constexpr int kRows = 200;
        int offers = 0;
        for (int i = 0; i < kRows; ++i) {
            dm.ibqPrice().setCurrentRow(int(rnd.bounded(rows)));
            offers += dm.ibqOrder().recordCount();
            offersView.repaint();
        }
        const double offerMs = ms(t) / kRows;
        std::fprintf(stderr, "%s mode: %d rows, %.1f offers per row\n", m.name, rows, double(offers) / kRows);
        std::printf("BENCH prices_open_%s %.1f ms\n", m.name, openMs);
        std::printf("BENCH prices_open_%s_cpu %.1f ms\n", m.name, openCpu);
        std::printf("BENCH prices_offers_%s %.2f ms\n", m.name, offerMs);
    }

    // Filter changes in goods mode.
    TdmPriceOptions o;
    o.onlyGood = false;
    dm.setOptions(o);
    const struct {
        const char* name;
        const char* text;
    } filters[] = {{"digit", "12"}, {"word", "цитрамон"}};
    for (const auto& fl : filters) {
        zentor::PriceListFilter f;
        f.mode = zentor::PriceListMode::Goods;
        f.search = QString::fromUtf8(fl.text);
        QElapsedTimer t;
        t.start();
        zentor::pApplyPriceList(dm.ibqPrice(), zentor::fBuildPriceList(f));
        dm.ibqPrice().open();
        QApplication::processEvents();
        goodsView.repaint();
        const double filterMs = ms(t);
        std::fprintf(stderr, "filter %s: %d rows\n", fl.text, dm.ibqPrice().recordCount());
        std::printf("BENCH prices_filter_%s %.1f ms\n", fl.name, filterMs);
    }

    // The comparison sheet of every goods row.
    for (const auto& m : {modes[0], modes[1]}) {
        zentor::PriceSheetOptions so;
        so.filter.mode = m.mode;
        so.filter.present = false;
        int rows = 0;
        QElapsedTimer t;
        t.start();
        if (!zentor::fExportPriceSheet(dm.taTemp(), so, dir.filePath(QStringLiteral("sheet.xlsx")), quiet, &rows, &error))
            std::fprintf(stderr, "sheet: %s\n", qPrintable(error));
        const double sheetMs = ms(t);
        std::fprintf(stderr, "sheet %s: %d rows\n", m.name, rows);
        std::printf("BENCH prices_sheet_%s %.1f ms\n", m.name, sheetMs);
    }
    dm.disconnectDatabase();
    return 0;
}
