// Duplicate repair on a temporary embedded workspace of 30,000 goods names with 2,000 groups
// of equal names (1,500 pairs and 500 triples, so the listing takes two passes). Every name
// has a goods card, an alias and a price line; the names of a group share their
// manufacturer, so merging the names leaves 2,000 groups of duplicate cards for the cards
// repair.
//   BENCH repair_names_30k <seconds> s     the names repair (lowest survives)
//   BENCH repair_cards_2k <seconds> s      the cards repair that follows
// The structure scripts are taken from the program folder's sql/ (or the first argument).

#include "bench/support/BenchWorkspace.h"
#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/os/Os.h"
#include "zentor/matching/uRepairs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kVendors = 50;
constexpr int kUnique = 25500;
constexpr int kPairs = 1500;
constexpr int kTriples = 500;

}  // namespace

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    zfb::ConnectParams p;
    if (!zbench::createBenchWorkspace(argc, argv, dir.filePath(QStringLiteral("bench.fdb")), &p))
        return 1;
    zfb::Database db;
    db.open(p);
    zfb::Transaction tr(db);

    // The workspace.
    {
        zfb::Query g(tr), gv(tr), lg(tr), pr(tr), s(tr);
        s.prepare(QStringLiteral("INSERT INTO tsuppliers (fname) VALUES (\"Bench\") RETURNING id"));
        s.execute();
        const qint64 supplier = s.asInt(0);
        const std::vector<qint64> vendors = zbench::addBenchVendors(tr, kVendors);
        g.prepare(QStringLiteral("INSERT INTO tgoods (fname, ftype) VALUES (:n, 0) RETURNING id"));
        gv.prepare(QStringLiteral("INSERT INTO tgoodsvendors (fgoods_id, fvendors_id) VALUES (:g, :v) RETURNING id"));
        lg.prepare(QStringLiteral("INSERT INTO tlistgoods (fname, fgoods_id) VALUES (:n, :g)"));
        pr.prepare(QStringLiteral("INSERT INTO tprice (fgoodsvendors_id, fsuppliers_id, fprice, ftype) VALUES (:gv, :s, 10, 1)"));
        auto addName = [&](const QString& name, int group, int copy) {
            g.setText("n", name);
            g.execute();
            const qint64 goods = g.asInt(0);
            gv.setInt("g", goods);
            gv.setInt("v", vendors[size_t(group % kVendors)]);
            gv.execute();
            lg.setText("n", name + QStringLiteral(" #") + QString::number(copy));
            lg.setInt("g", goods);
            lg.execute();
            pr.setInt("gv", gv.asInt(0));
            pr.setInt("s", supplier);
            pr.execute();
        };
        int group = 0;
        for (int i = 0; i < kUnique; ++i, ++group)
            addName(QStringLiteral("Товар %1").arg(i), group, 0);
        for (int i = 0; i < kPairs + kTriples; ++i, ++group)
            for (int c = 0; c < (i < kPairs ? 2 : 3); ++c)
                addName(QStringLiteral("Двойник %1").arg(i), group, c);
        tr.commitRetaining();
    }
    std::fprintf(stderr, "goods names: %lld, cards: %lld\n", zbench::benchCount(tr, "SELECT COUNT(*) FROM tgoods"),
                 zbench::benchCount(tr, "SELECT COUNT(*) FROM tgoodsvendors"));

    zentor::NullFeedback fb;
    QElapsedTimer t;
    t.start();
    const bool names = zmatch::fRepairDuplicateNames(zmatch::Survivor::Lowest, tr, fb);
    const double namesSeconds = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    const bool cards = zmatch::fRepairDuplicateCards(tr, fb);
    const double cardsSeconds = double(t.nsecsElapsed()) / 1e9;

    const qint64 goodsLeft = zbench::benchCount(tr, "SELECT COUNT(*) FROM tgoods WHERE fname STARTING WITH 'Двойник'");
    std::fprintf(stderr, "names repair %s, cards repair %s; duplicate names left as %lld names (expected %d), "
                         "cards %lld, price lines on missing cards %lld\n",
                 names ? "ok" : "FAILED", cards ? "ok" : "FAILED", goodsLeft, kPairs + kTriples,
                 zbench::benchCount(tr, "SELECT COUNT(*) FROM tgoodsvendors"),
                 zbench::benchCount(tr, "SELECT COUNT(*) FROM tprice p WHERE NOT EXISTS (SELECT 1 FROM tgoodsvendors gv WHERE gv.id=p.fgoodsvendors_id)"));
    std::printf("BENCH repair_names_30k %.3f s\n", namesSeconds);
    std::printf("BENCH repair_cards_2k %.3f s\n", cardsSeconds);
    tr.commit();
    db.close();
    return names && cards ? 0 : 1;
}
