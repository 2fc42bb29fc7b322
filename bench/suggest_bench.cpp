// Suggestions of standard names: an index over 30,000 generated standard names and 2,000
// aliases made from them the ways suppliers write names (bench/suggest/SuggestNames.cpp).
//   BENCH suggest_build_30k <ms> ms           building the index (processor time)
//   BENCH suggest_per_alias <ms> ms           one suggestion list of five (processor time)
//   ..._wall                                  the same by the clock (more on a busy machine)
//   BENCH suggest_top1 <percent> %            the alias's own standard name first
//   BENCH suggest_top5 <percent> %            ... among the first five
//   BENCH suggest_near_certain <percent> %    aliases whose first suggestion is near-certain
//   BENCH suggest_near_certain_right <percent> %   of those, the ones that are right
// bench_suggest_bench --misses prints the aliases whose name was not first.

#include "bench/suggest/SuggestNames.h"
#include "zentor/matching/uSuggest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 cpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool misses = app.arguments().contains(QStringLiteral("--misses"));
    const zbench::SuggestSet set = zbench::makeSuggestSet(30000, 2000);

    zentor::SuggestIndex index;
    QElapsedTimer t;
    t.start();
    qint64 cpu = cpuNs();
    index.build(set.names);
    const double buildMs = double(cpuNs() - cpu) / 1e6;
    const double buildWallMs = double(t.nsecsElapsed()) / 1e6;

    int top1 = 0, top5 = 0, sure = 0, sureRight = 0;
    qint64 suggestNs = 0, suggestWallNs = 0;
    for (const zbench::AliasCase& c : set.aliases) {
        t.restart();
        cpu = cpuNs();
        const std::vector<zentor::Suggestion> got = index.suggest(c.alias, 5);
        suggestNs += cpuNs() - cpu;
        suggestWallNs += t.nsecsElapsed();
        int rank = -1;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].id == c.expected)
                rank = int(i);
        top1 += rank == 0;
        top5 += rank >= 0;
        if (!got.empty() && got[0].score >= zentor::kNearCertainScore) {
            ++sure;
            sureRight += rank == 0;
        }
        if (misses && rank != 0) {
            std::printf("MISS [%s] %s\n  want %s\n", qPrintable(c.variations), qPrintable(c.alias),
                        qPrintable(set.names[size_t(c.expected - 1)].second));
            for (const zentor::Suggestion& s : got)
                std::printf("  %3d %s\n", s.score, qPrintable(s.name));
        }
    }
    const double n = double(set.aliases.size());
    std::printf("BENCH suggest_build_30k %.1f ms\n", buildMs);
    std::printf("BENCH suggest_build_30k_wall %.1f ms\n", buildWallMs);
    std::printf("BENCH suggest_per_alias %.3f ms\n", double(suggestNs) / 1e6 / n);
    std::printf("BENCH suggest_per_alias_wall %.3f ms\n", double(suggestWallNs) / 1e6 / n);
    std::printf("BENCH suggest_top1 %.1f %%\n", 100.0 * top1 / n);
    std::printf("BENCH suggest_top5 %.1f %%\n", 100.0 * top5 / n);
    std::printf("BENCH suggest_near_certain %.1f %%\n", 100.0 * sure / n);
    std::printf("BENCH suggest_near_certain_right %.1f %%\n", sure ? 100.0 * sureRight / sure : 100.0);
    return 0;
}
