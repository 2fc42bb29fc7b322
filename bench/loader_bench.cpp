// Loading a supplier's price list: a workspace with a 20,000-name catalog (goods cards with
// barcodes and Morion codes, an alias per name and per manufacturer), a generated
// 50,000-row .xlsx list with a title block and a supplier-code layout. The first load
// matches 20,000 rows by barcode through the aliases and creates 30,000 new names with
// their goods cards; the second load of the same file refreshes the 50,000 lines.
// Prints rows/s of each load and the time split (reading, catalog maps, matching, writing);
// on a shared machine also the time the load waited for a processor, and the rows/s without it.

#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/os/Os.h"
#include "platform/sheet/write/NewWorkbook.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/db/WorkspaceCreate.h"
#include "zentor/pricelist/uLoadPrice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

// Known names in the catalog; list rows below this index match the catalog.
constexpr int kCatalog = 20000;
// List rows; the first load must insert all of them and create kRows − kCatalog = 30,000 new
// names.
constexpr int kRows = 50000;
constexpr int kVendors = 400;

// Flushed per line, so the figures already printed are kept if a later step fails.
void bench(const char* name, double value, const char* unit)
{
    std::printf("BENCH %s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

QString vendorName(int v) { return QStringLiteral("Фармвиробник %1").arg(v); }
QString goodsName(int i) { return QStringLiteral("Препарат %1 таблетки %2 мг №%3").arg(i).arg(50 + i % 20 * 25).arg(10 + i % 5 * 10); }
// The list uses this form for known names. It is stored in tlistgoods pointing at the goods card,
// so matching goes through the alias rather than the card name.
QString aliasName(int i) { return QStringLiteral("ПРЕПАРАТ %1 ТАБЛ. %2МГ N%3").arg(i).arg(50 + i % 20 * 25).arg(10 + i % 5 * 10); }
// Builds "48" plus a 5-digit vendor part plus a 6-digit item. For example, vendor 3, item 42 gives
// 4820003000042; its first 7 characters, 4820003, are the vendor's code.
QString barcode(int vendor, int item) { return QStringLiteral("48%1%2").arg(20000 + vendor, 5, 10, QLatin1Char('0')).arg(item, 6, 10, QLatin1Char('0')); }

// All inserts run in the data module's transaction and are committed with commitRetaining at the
// end. Ids are set explicitly from 1000 upward.
void seedCatalog(TdmPrice& dm)
{
    zfb::Transaction& tr = dm.taTemp();
    zfb::Query v(tr), lv(tr), g(tr), lg(tr), gv(tr);
    v.prepare(QStringLiteral("INSERT INTO tvendors(id,fname,fname_rus,ftype,fcode,fcntrcode) VALUES(:id,:n,:n,0,:code,482)"));
    lv.prepare(QStringLiteral("INSERT INTO tlistvendors(fname,fvendors_id) VALUES(:n,:v)"));
    for (int i = 0; i < kVendors; ++i) {
        v.setInt("id", 1000 + i);
        v.setText("n", vendorName(i));
        v.setText("code", barcode(i, 0).left(7));
        v.execute();
        // The list's known rows name the manufacturer with this alias, so the vendor is found
        // through tlistvendors.
        lv.setText("n", QStringLiteral("Pharma Maker %1").arg(i));
        lv.setInt("v", 1000 + i);
        lv.execute();
    }
    g.prepare(QStringLiteral("INSERT INTO tgoods(id,fname,ftype) VALUES(:id,:n,0)"));
    lg.prepare(QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) VALUES(:n,:g)"));
    gv.prepare(QStringLiteral("INSERT INTO tgoodsvendors(fgoods_id,fvendors_id,fbarcode,fmorion,fnds) VALUES(:g,:v,:b,:m,20)"));
    for (int i = 0; i < kCatalog; ++i) {
        g.setInt("id", 1000 + i);
        g.setText("n", goodsName(i));
        g.execute();
        lg.setText("n", aliasName(i));
        lg.setInt("g", 1000 + i);
        lg.execute();
        gv.setInt("g", 1000 + i);
        // Goods i belongs to vendor i % 400 and carries barcode(i % 400, i), the same barcode
        // writeList puts on list row i.
        gv.setInt("v", 1000 + i % kVendors);
        gv.setText("b", barcode(i % kVendors, i));
        gv.setInt("m", 300000 + i);
        gv.execute();
    }
    zfb::Query q(tr);
    q.setParamCheck(false);
    // Generated ids start past 100000, clear of the seeded ids 1000..20999, so new names and
    // vendors created by the load cannot collide with them.
    for (const char* gen : {"GEN_TGOODS_ID", "GEN_TVENDORS_ID"}) {
        q.prepare(QStringLiteral("SET GENERATOR %1 TO 100000").arg(QLatin1String(gen)));
        q.execute();
    }
    zfb::Query sp(tr);
    sp.prepare(QStringLiteral("INSERT INTO tsuppliers(fname,fedrpou) VALUES('Бенч-Фарм','30000001') RETURNING id"));
    sp.execute();
    const qint64 supplier = sp.asInt(0);
    zfb::Query l(tr);
    // Data begins at row 4, where writeList puts the heading row. The check string contains the
    // supplier title that writeList writes in row 1.
    l.prepare(QStringLiteral("INSERT INTO tconfig_loadprice(fsuppliers_id,fbeginrow,fcodeout,fgood,fvendor,fbarcode,fmorion,fprice,"
                             "ftotal,fnds,ffitdate,fguage,fwithnds,fcurrency,ffindcol,fcheckprice) "
                             "VALUES(:sp,4,1,2,3,4,5,6,7,8,9,10,1,1,3,:cp)"));
    l.setInt("sp", supplier);
    l.setText("cp", QStringLiteral("1;1;ТОВ \"Бенч-Фарм\";2;4;Наименование;"));
    l.execute();
    dm.commitRetaining();
}

// Rows 1–2 hold the title, row 4 the heading, and data starts at row 5. Known rows carry the alias
// name, the vendor alias, the catalog barcode and the Morion code; the rest carry new names, the
// vendor's own name, a barcode with item 500000 + i, and no Morion code.
bool writeList(const QString& path)
{
    zsheet::NewWorkbook::Options o;
    o.borders = false;
    o.fitColumns = false;
    zsheet::NewWorkbook book(path.toStdString(), o);
    using C = zsheet::CellValue;
    auto s = [](const QString& t) { return C::str(t.toStdString()); };
    book.writeRow(1, {s(QStringLiteral("ТОВ \"Бенч-Фарм\""))});
    book.writeRow(2, {s(QStringLiteral("Прайс-лист на 15.12.2026"))});
    book.writeRow(4, {s(QStringLiteral("Код")), s(QStringLiteral("Наименование")), s(QStringLiteral("Производитель")),
                      s(QStringLiteral("Штрих-код")), s(QStringLiteral("Морион")), s(QStringLiteral("Цена с НДС")),
                      s(QStringLiteral("Остаток")), s(QStringLiteral("НДС")), s(QStringLiteral("Годен до")),
                      s(QStringLiteral("Ед."))});
    for (int i = 0; i < kRows; ++i) {
        const bool known = i < kCatalog;
        const int vendor = i % kVendors;
        std::vector<C> row{
            C::num(500000 + i),
            s(known ? aliasName(i) : QStringLiteral("Новинка %1 капсули %2 мг №%3").arg(i).arg(100 + i % 9 * 50).arg(20 + i % 3 * 10)),
            s(known ? QStringLiteral("Pharma Maker %1").arg(vendor) : vendorName(vendor)),
            s(known ? barcode(vendor, i) : barcode(vendor, 500000 + i)),
            known ? C::num(300000 + i) : C::empty(),
            C::num(10.0 + (i % 997) * 1.37),
            C::num(i % 300 + 1),
            C::num(i % 5 ? 20 : 7),
            s(QStringLiteral("31.12.2027")),
            s(QStringLiteral("уп.")),
        };
        book.writeRow(5 + i, row);
    }
    std::string error;
    if (!book.close(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// Processor time of the whole process (the embedded engine works in its threads), in ms:
// the machine is shared, so the wall-clock figures also hold the time spent waiting.
double cpuMs()
{
    // The process's user and system time over all its threads. For example, 1 s user plus 0.5 s
    // system gives 1500 ms.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Time the loading thread spent ready to run but waiting for a processor (the machine's
// other work), in ms.
double waitingMs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field is the run-queue wait in nanoseconds. A missing file or field gives 0, so
    // the unqueued rate then equals the plain one.
    return QString::fromLatin1(f.readAll()).split(QLatin1Char(' ')).value(1).toDouble() / 1e6;
}

void report(const char* which, const zprice::LoadPriceResult& r, double cpu, double waiting)
{
    const std::string p = std::string("loader_") + which;
    // qMax keeps a 0 ms load from dividing by zero. For example, 50,000 rows in 2500 ms give
    // 20,000 rows/s; with 500 ms waiting, 25,000.
    bench((p + "_rows_per_s").c_str(), r.rows * 1000.0 / qMax<qint64>(1, r.totalMs), "rows/s");
    // the same without the time spent waiting for a processor
    bench((p + "_rows_per_s_unqueued").c_str(), r.rows * 1000.0 / qMax(1.0, r.totalMs - waiting), "rows/s");
    bench((p + "_waiting_for_cpu").c_str(), waiting, "ms");
    bench((p + "_rows_per_cpu_s").c_str(), r.rows * 1000.0 / qMax(1.0, cpu), "rows/s");
    bench((p + "_cpu").c_str(), cpu, "ms");
    bench((p + "_total").c_str(), double(r.totalMs), "ms");
    bench((p + "_read").c_str(), double(r.readMs), "ms");
    bench((p + "_maps").c_str(), double(r.prefetchMs), "ms");
    // Preparing counts as matching, and the commit counts as writing.
    bench((p + "_match").c_str(), double(r.matchMs + r.prepareMs), "ms");
    bench((p + "_write").c_str(), double(r.writeMs + r.commitMs), "ms");
}

}  // namespace

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());  // the change list and the reports land here
    zfb::ConnectParams params;
    params.database = dir.filePath(QStringLiteral("bench.fdb"));
    QString error;
    // Progress messages from the structure scripts are dropped.
    if (!zdb::createWorkspace(params, QCoreApplication::applicationDirPath() + QStringLiteral("/sql/"), [](const QString&) {}, &error)) {
        std::fprintf(stderr, "workspace: %s\n", error.toUtf8().constData());
        return 1;
    }
    TdmPrice dm;
    if (!dm.connectDatabase(params, &error)) {
        std::fprintf(stderr, "connect: %s\n", error.toUtf8().constData());
        return 1;
    }
    seedCatalog(dm);
    const QString list = dir.filePath(QStringLiteral("bench.xlsx"));
    if (!writeList(list))
        return 1;

    zprice::LoadPriceOptions options;
    options.reportViewer.clear();
    options.checkDoublePrice = false;
    zentor::NullFeedback quiet;
    zprice::LoadPriceResult first, second;
    // CPU and wait counters are sampled around each load, and their differences are reported.
    double cpu0 = cpuMs();
    double wait0 = waitingMs();
    // The first load must insert every row and create exactly the 30,000 unknown names.
    if (!zprice::pLoadPrice(dm, list, options, quiet, &first, nullptr, &error) || first.inserted != kRows || first.newByName != kRows - kCatalog) {
        std::fprintf(stderr, "first load: %s inserted %d new %d errors %d\n", error.toUtf8().constData(), first.inserted,
                     first.newByName, first.errors);
        return 1;
    }
    report("first_load", first, cpuMs() - cpu0, waitingMs() - wait0);
    cpu0 = cpuMs();
    wait0 = waitingMs();
    // Loading the same file again must update all 50,000 lines and insert none.
    if (!zprice::pLoadPrice(dm, list, options, quiet, &second, nullptr, &error) || second.updated != kRows || second.inserted != 0) {
        std::fprintf(stderr, "second load: %s updated %d inserted %d\n", error.toUtf8().constData(), second.updated, second.inserted);
        return 1;
    }
    report("second_load", second, cpuMs() - cpu0, waitingMs() - wait0);
    dm.disconnectDatabase();
    return 0;
}
