// Import of a goods-name directory of 30,000 names (add mode, with the duplicate repair that
// follows it) on a temporary embedded workspace, twice: the first run adds every name, the
// second adds them all again, so the repair folds 30,000 groups into the new entries.
//   BENCH import_directory_30k_first <seconds> s   import + repair into a workspace without the names
//   BENCH import_directory_30k_again <seconds> s   the same file again: import + repair of 30,000 groups
// The structure scripts are taken from the program folder's sql/ (or the first argument).

#include "bench/support/BenchWorkspace.h"
#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/os/Os.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uImportDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kNames = 30000;

}  // namespace

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    zfb::ConnectParams p;
    if (!zbench::createBenchWorkspace(argc, argv, dir.filePath(QStringLiteral("bench.fdb")), &p))
        return 1;
    QString error;
    TdmPrice dm;
    if (!dm.connectDatabase(p, &error)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
        return 1;
    }

    // The directory: a heading, then 30,000 distinct names of pharmacy length.
    const QString file = dir.filePath(QStringLiteral("goods.csv"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        QByteArray text = "Наименование;\n";
        for (int i = 0; i < kNames; ++i)
            text += QStringLiteral("Парацетамол-Дарница таблетки 500 мг №%1;\n").arg(i).toUtf8();
        f.write(text);
    }

    const zprice::DirectoryCommand add{zprice::DirectoryCatalog::Goods, zprice::DirectoryMode::Add};
    zentor::NullFeedback fb;
    double seconds[2] = {0, 0};
    bool ok = true;
    for (double& s : seconds) {
        QElapsedTimer t;
        t.start();
        zprice::ImportDirectoryResult r;
        ok = zprice::pImportDirectoryAndRepair(dm, add, file, fb, &r) && r.inserted == kNames && ok;
        s = double(t.nsecsElapsed()) / 1e9;
    }
    const qint64 left = zbench::benchCount(dm.taTemp(), "SELECT COUNT(*) FROM tgoods WHERE fname STARTING WITH 'Парацетамол-Дарница'");
    const qint64 groups = zbench::benchCount(dm.taTemp(), "SELECT COUNT(*) FROM (SELECT fname FROM tgoods GROUP BY fname HAVING COUNT(*)>1)");
    std::fprintf(stderr, "imports %s; names %lld (expected %d), duplicate groups left %lld\n", ok ? "ok" : "FAILED", left, kNames,
                 groups);
    std::printf("BENCH import_directory_30k_first %.3f s\n", seconds[0]);
    std::printf("BENCH import_directory_30k_again %.3f s\n", seconds[1]);
    dm.disconnectDatabase();
    return ok && left == kNames && groups == 0 ? 0 : 1;
}
