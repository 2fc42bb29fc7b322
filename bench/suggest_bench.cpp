// Suggestions of standard names: an index over 30,000 generated standard names and 2,000
// aliases made from them the ways suppliers write names (bench/suggest/SuggestNames.cpp).
//   BENCH suggest_build_30k <ms> ms           building the index (processor time)
//   BENCH suggest_per_alias <ms> ms           one suggestion list of five (processor time)
//   ..._wall                                  the same by the clock (more on a busy machine)
//   BENCH suggest_per_alias_slowest <ms> ms   the slowest alias (processor time)
//   BENCH suggest_top1 <percent> %            the alias's own standard name first
//   BENCH suggest_top5 <percent> %            ... among the first five
//   BENCH suggest_near_certain <percent> %    aliases whose first suggestion is near-certain
//   BENCH suggest_near_certain_right <percent> %   of those, the ones that are right
//   BENCH suggest_near_certain_stranger <percent> %   aliases of 500 goods the catalog lacks
//                                             (another dose, pack or form) with a near-certain first
// Manufacturers: an index over 3,000 standard manufacturers and 600 suppliers' spellings of
// them (bench/suggest/SuggestVendors.cpp: the other script, letter case, legal forms,
// countries, punctuation).
//   BENCH suggest_vendors_build_3k <ms> ms    building the index (processor time)
//   BENCH suggest_vendors_per_alias <ms> ms   one suggestion list of five (processor time)
//   BENCH suggest_vendors_top1 <percent> %    the spelling's own manufacturer first
//   BENCH suggest_vendors_top5 <percent> %    ... among the first five
// bench_suggest_bench --misses prints the aliases whose name was not first, was first without
// a near-certain score, the strangers that got one and the manufacturers' misses;
// --normalize-only also times the text folding of the 30,000 names and of the 3,000
// manufacturers alone.

#include "bench/suggest/SuggestNames.h"
#include "bench/suggest/SuggestVendors.h"
#include "platform/os/Os.h"
#include "zentor/matching/uSuggest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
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
    zos::pinLocalZone();
    QCoreApplication app(argc, argv);
    const bool misses = app.arguments().contains(QStringLiteral("--misses"));
    const zbench::SuggestSet set = zbench::makeSuggestSet(30000, 2000, 500);

    if (app.arguments().contains(QStringLiteral("--normalize-only"))) {  // the share of the text folding
        const qint64 c0 = cpuNs();
        qsizetype total = 0;
        for (const auto& [id, name] : set.names)
            total += zentor::suggestNormalize(name).size();
        std::printf("normalize 30k: %.1f ms (%lld)\n", double(cpuNs() - c0) / 1e6, static_cast<long long>(total));
    }
    zentor::SuggestIndex index;
    QElapsedTimer t;
    t.start();
    qint64 cpu = cpuNs();
    index.build(set.names);
    const double buildMs = double(cpuNs() - cpu) / 1e6;
    const double buildWallMs = double(t.nsecsElapsed()) / 1e6;

    int top1 = 0, top5 = 0, sure = 0, sureRight = 0;
    qint64 suggestNs = 0, suggestWallNs = 0, slowestNs = 0;
    for (const zbench::AliasCase& c : set.aliases) {
        t.restart();
        cpu = cpuNs();
        const std::vector<zentor::Suggestion> got = index.suggest(c.alias, 5);
        const qint64 spent = cpuNs() - cpu;
        suggestNs += spent;
        slowestNs = std::max(slowestNs, spent);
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
        if (misses && rank == 0 && got[0].score < zentor::kNearCertainScore)
            std::printf("UNSURE [%s] %s\n  %3d %s\n  %3d %s\n", qPrintable(c.variations), qPrintable(c.alias), got[0].score,
                        qPrintable(got[0].name), got.size() > 1 ? got[1].score : 0, got.size() > 1 ? qPrintable(got[1].name) : "");
        if (misses && rank != 0) {
            std::printf("MISS [%s] %s\n  want %s\n", qPrintable(c.variations), qPrintable(c.alias),
                        qPrintable(set.names[size_t(c.expected - 1)].second));
            for (const zentor::Suggestion& s : got)
                std::printf("  %3d %s\n", s.score, qPrintable(s.name));
        }
    }
    int strangerSure = 0;
    for (const zbench::AliasCase& c : set.strangers) {
        const std::vector<zentor::Suggestion> got = index.suggest(c.alias, 1);
        if (!got.empty() && got[0].score >= zentor::kNearCertainScore) {
            ++strangerSure;
            if (misses)
                std::printf("STRANGER [%s] %s\n  %3d %s\n", qPrintable(c.variations), qPrintable(c.alias), got[0].score,
                            qPrintable(got[0].name));
        }
    }

    // manufacturers
    const zbench::SuggestSet vendorSet = zbench::makeVendorSet(3000, 600);
    if (app.arguments().contains(QStringLiteral("--normalize-only"))) {
        const qint64 c0 = cpuNs();
        qsizetype total = 0;
        for (const auto& [id, name] : vendorSet.names)
            total += zentor::suggestNormalize(name, zentor::SuggestKind::Manufacturers).size();
        std::printf("normalize 3k manufacturers: %.1f ms (%lld)\n", double(cpuNs() - c0) / 1e6, static_cast<long long>(total));
    }
    zentor::SuggestIndex vendors(zentor::SuggestKind::Manufacturers);
    cpu = cpuNs();
    vendors.build(vendorSet.names);
    const double vendorBuildMs = double(cpuNs() - cpu) / 1e6;
    int vTop1 = 0, vTop5 = 0;
    qint64 vendorNs = 0;
    for (const zbench::AliasCase& c : vendorSet.aliases) {
        cpu = cpuNs();
        const std::vector<zentor::Suggestion> got = vendors.suggest(c.alias, 5);
        vendorNs += cpuNs() - cpu;
        int rank = -1;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].id == c.expected)
                rank = int(i);
        vTop1 += rank == 0;
        vTop5 += rank >= 0;
        if (misses && rank != 0) {
            std::printf("VENDOR MISS [%s] %s\n  want %s\n", qPrintable(c.variations), qPrintable(c.alias),
                        qPrintable(vendorSet.names[size_t(c.expected - 1)].second));
            for (const zentor::Suggestion& s : got)
                std::printf("  %3d %s\n", s.score, qPrintable(s.name));
        }
    }

    const double n = double(set.aliases.size());
    std::printf("BENCH suggest_build_30k %.1f ms\n", buildMs);
    std::printf("BENCH suggest_build_30k_wall %.1f ms\n", buildWallMs);
    std::printf("BENCH suggest_per_alias %.3f ms\n", double(suggestNs) / 1e6 / n);
    std::printf("BENCH suggest_per_alias_wall %.3f ms\n", double(suggestWallNs) / 1e6 / n);
    std::printf("BENCH suggest_per_alias_slowest %.3f ms\n", double(slowestNs) / 1e6);
    std::printf("BENCH suggest_top1 %.1f %%\n", 100.0 * top1 / n);
    std::printf("BENCH suggest_top5 %.1f %%\n", 100.0 * top5 / n);
    std::printf("BENCH suggest_near_certain %.1f %%\n", 100.0 * sure / n);
    std::printf("BENCH suggest_near_certain_right %.1f %%\n", sure ? 100.0 * sureRight / sure : 100.0);
    std::printf("BENCH suggest_near_certain_stranger %.1f %%\n",
                set.strangers.empty() ? 0.0 : 100.0 * strangerSure / double(set.strangers.size()));
    const double vn = double(vendorSet.aliases.size());
    std::printf("BENCH suggest_vendors_build_3k %.1f ms\n", vendorBuildMs);
    std::printf("BENCH suggest_vendors_per_alias %.3f ms\n", double(vendorNs) / 1e6 / vn);
    std::printf("BENCH suggest_vendors_top1 %.1f %%\n", 100.0 * vTop1 / vn);
    std::printf("BENCH suggest_vendors_top5 %.1f %%\n", 100.0 * vTop5 / vn);
    return 0;
}
