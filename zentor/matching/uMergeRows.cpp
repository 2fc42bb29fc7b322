/*
 * Merges duplicate goods names, manufacturers and goods cards of the consolidated list. The
 * re-pointing of references is left to mergeRecord, which gets a list of tables to handle first.
 * fMergeTwoRows reads the two cards' keys and decides whether the rows are one card twice, a names
 * merge or a manufacturers merge. It merges the higher key into the lower one, then merges cards
 * that became equal and, after a manufacturers merge, repairs every duplicate card pair.
 * fFoldSupplierLines reduces a supplier's price lines on one card. Messages go to the Feedback log
 * through trace.
 */
#include "zentor/matching/uMergeRows.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "zentor/matching/uRepairs.h"

#include <utility>
#include <vector>

namespace zmatch {

namespace {

void trace(zentor::Feedback& fb, const QString& line) { pWriteLog(line, fb); }

// Shared prefix for the traces of a failed card merge and of every failure in fMergeTwoRows.
const QString kMergeFailed = QStringLiteral("ОШИБКА удаления задвоенного товара+изготовитель-");

// The references the list's merge of two goods cards re-points first.
const QStringList kCardListed = {QStringLiteral("TAMPLITUDE"), QStringLiteral("TDEFECTURE"), QStringLiteral("TINVOICEITEMS"),
                                 QStringLiteral("TORDERARCHITEMS"), QStringLiteral("TPRICE")};
// ... and the ones its duplicate pairs repair re-points first.
const QStringList kPairsListed = {QStringLiteral("TINVOICEITEMS"), QStringLiteral("TDEFECTURE"), QStringLiteral("TPRICE"),
                                  QStringLiteral("TORDERARCHITEMS"), QStringLiteral("TREQUESTITEMS")};

// The lowest and highest goods name key and manufacturer key over two cards, and how many of the
// cards exist. When min equals max, the two cards share that key.
struct Keys {
    qint64 minGood = 0, maxGood = 0, minVendor = 0, maxVendor = 0;
    int cards = 0;
};

// The aggregate returns one row. cards counts the ids found, so 2 means both cards exist and
// differ: equal ids count once. If no row comes back, k stays all zero and the cards check fails.
Keys readKeys(zfb::Transaction& tr, qint64 a, qint64 b)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT MIN(fgoods_id) as mingood,MAX(fgoods_id) as maxgood,MIN(fvendors_id) as minvendor,"
                             "MAX(fvendors_id) as maxvendor,COUNT(id) FROM tgoodsvendors WHERE id=:s OR id=:o"));
    q.setInt("s", a);
    q.setInt("o", b);
    q.open();
    Keys k;
    if (q.next())
        k = {q.asInt(0), q.asInt(1), q.asInt(2), q.asInt(3), int(q.asInt(4))};
    q.close();
    return k;
}

}  // namespace

// Reads every price line of the card once, grouped by supplier with the newest line first, and
// folds them in memory. A folded line is marked with id 0, so it is neither kept nor folded again.
int fFoldSupplierLines(zfb::Transaction& tr, qint64 card)
{
    struct Line {
        qint64 id, supplier, code;
        QVariant order;
    };
    std::vector<Line> lines;
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT id,fsuppliers_id,COALESCE(fcodeout,0),forder FROM tprice WHERE fgoodsvendors_id=:card "
                             "ORDER BY fsuppliers_id,fdate DESC NULLS LAST,ftype DESC NULLS LAST,id DESC"));
    q.setInt("card", card);
    q.open();
    while (q.next())
        lines.push_back({q.asInt(0), q.asInt(1), q.asInt(2), q.value(3)});
    q.close();
    int folded = 0;
    zfb::Query order(tr), drop(tr);
    order.prepare(QStringLiteral("UPDATE tprice SET forder=:forder WHERE id=:id"));
    drop.prepare(QStringLiteral("DELETE FROM tprice WHERE id=:id"));
    // latest first within a supplier: each line takes the older ones a reload would refresh
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& keep = lines[i];
        if (keep.id == 0)
            continue;
        // The ordering keeps a supplier's lines together, so the first line of another supplier
        // ends this keeper's group.
        for (std::size_t j = i + 1; j < lines.size() && lines[j].supplier == keep.supplier; ++j) {
            Line& old = lines[j];
            // A line folds into the keeper when it has the keeper's code or no code. Example for
            // one supplier: A (code 0, newest), B (code 5), C (code 0, order 2). A skips B, folds
            // C and takes order 2. B then meets only C, which is already 0, so one line is folded.
            if (old.id == 0 || (old.code != keep.code && old.code != 0))
                continue;
            if (old.order.isValid()) {
                // Order quantities add up: a keeper with 3 that folds a line with 2 ends with 5. A
                // keeper without an order value takes the folded line's value. The row is written
                // after each fold, so it always holds the running total.
                keep.order = keep.order.isValid() ? QVariant(keep.order.toLongLong() + old.order.toLongLong()) : old.order;
                order.setValue("forder", keep.order);
                order.setInt("id", keep.id);
                order.execute();
            }
            drop.setInt("id", old.id);
            drop.execute();
            old.id = 0;
            ++folded;
        }
    }
    return folded;
}

// Adds only the trace of the reason mergeRecord reports. The merge itself and its rollback are
// mergeRecord's work.
bool fMergeGoodsRow(zfb::Transaction& tr, zentor::Feedback& fb, qint64 survivor, qint64 replaced)
{
    QString error;
    if (mergeRecord(tr, fb, RecordKind::GoodsCard, survivor, replaced, kCardListed, &error))
        return true;
    trace(fb, kMergeFailed + error);
    return false;
}

// Repeats passes until no name and manufacturer pair has two cards. Each pass merges only the
// highest card of a group into its lowest. A group of n cards therefore needs n-1 passes, and the
// query is run again after each pass.
bool fRepairDuplicatePairs(zfb::Transaction& tr, zentor::Feedback& fb)
{
    trace(fb, fTrs(QStringLiteral("Проверяем задвоенные значения товар+производитель и удаляем, если таковы имеются")));
    bool ok = true;
    bool any = false;
    try {
        for (;;) {
            std::vector<std::pair<qint64, qint64>> pairs;
            zfb::Query q(tr);
            q.prepare(QStringLiteral(
                "SELECT min(id),max(id),fgoods_id,fvendors_id FROM tgoodsvendors GROUP BY fgoods_id,fvendors_id HAVING COUNT(id)>1"));
            q.open();
            while (q.next())
                pairs.emplace_back(q.asInt(0), q.asInt(1));
            q.close();
            if (pairs.empty())
                break;
            // any selects the final message: either "none found" or "all removed".
            any = true;
            trace(fb, fTrs(QStringLiteral("Обнаружено ")) + QString::number(pairs.size())
                          + fTrs(QStringLiteral(" единиц задвоенных значений товар+производитель")));
            int mergedNow = 0;
            for (const auto& [low, high] : pairs) {
                QString error;
                if (mergeRecord(tr, fb, RecordKind::GoodsCard, low, high, kPairsListed, &error)) {
                    ++mergedNow;
                } else {
                    trace(fb, QStringLiteral("ОШИБКА при удалении задвоенных значений товар+производитель! - ") + error);
                    ok = false;
                }
            }
            if (mergedNow == 0)
                break;  // a group of three or more loses one card per pass; a stuck one ends the repair
        }
    } catch (const zfb::Error& e) {
        trace(fb, QStringLiteral("ОШИБКА при удалении задвоенных значений товар+производитель! - ") + e.message());
        return false;
    }
    if (!any)
        trace(fb, fTrs(QStringLiteral("Задвоенных значений товар+производитель не обнаружено")));
    else if (ok)
        trace(fb, fTrs(QStringLiteral("Все задвоенные значения товар+производитель удалены")));
    return ok;
}

MergeResult fMergeTwoRows(zfb::Transaction& tr, zentor::Feedback& fb, MergeWhat what, bool namesMode,
                          const ListRow& current, const ListRow& other)
{
    // names chooses which key of the two cards is merged, the goods name or the manufacturer, and
    // with it the record kind and the trace wording.
    const bool names = what == MergeWhat::Names;
    const QString kind = names ? QStringLiteral("good") : QStringLiteral("vendor");
    const RecordKind recordKind = names ? RecordKind::Goods : RecordKind::Vendors;
    // The same row picked twice gives nothing to merge, so it is refused before any database work.
    if (current.id == other.id) {
        trace(fb, fTrs(QStringLiteral("Для обьеденения нужно выбрать две строки")));
        return MergeResult::Refused;
    }

    if (namesMode) {
        if (!names) {
            // Rows of the names mode are goods names: there is no manufacturer to merge.
            fb.tell(fTrs(QStringLiteral("Нельзя обьеденять изготовителей, когда наименования показаны без изготовителей")));
            return MergeResult::Refused;
        }
        // The other name takes the current one's text; the repairs then merge the two.
        try {
            zfb::Query q(tr);
            q.prepare(QStringLiteral("UPDATE tgoods SET fname=:fname WHERE id=:id"));
            q.setText("fname", current.text);
            q.setInt("id", other.id);
            q.execute();
            tr.commitRetaining();
            trace(fb, QStringLiteral("SUCCESS-Update tgoods"));
        } catch (const zfb::Error& e) {
            trace(fb, QStringLiteral("ERROR Update tgoods-") + e.message());
            return MergeResult::Failed;
        }
        // A single & (not &&) runs the cards repair even when the names repair failed. Both
        // results still decide the outcome.
        const bool ok = fRepairDuplicateNames(Survivor::Lowest, tr, fb) & fRepairDuplicateCards(tr, fb);
        return ok ? MergeResult::Merged : MergeResult::Failed;
    }

    Keys k;
    try {
        k = readKeys(tr, current.id, other.id);
    } catch (const zfb::Error& e) {
        trace(fb, kMergeFailed + e.message());
        return MergeResult::Failed;
    }
    // Anything other than exactly two existing cards ends the merge with nothing changed. Either a
    // card is gone or both rows point at one card.
    if (k.cards != 2) {
        trace(fb, kMergeFailed + QStringLiteral("tgoodsvendors id=") + QString::number(current.id) + QStringLiteral(",")
                      + QString::number(other.id));
        return MergeResult::Failed;
    }
    const bool sameGood = k.minGood == k.maxGood;
    const bool sameVendor = k.minVendor == k.maxVendor;
    // The same name and the same manufacturer mean one card held twice, so only the cards are
    // merged. After a manufacturers merge the whole duplicate repair follows as well.
    if (sameGood && sameVendor) {
        if (!fMergeGoodsRow(tr, fb, current.id, other.id))
            return MergeResult::Failed;
        if (!names && !fRepairDuplicatePairs(tr, fb))
            return MergeResult::Failed;
        return MergeResult::Merged;
    }
    // Sharing the key that is being merged leaves nothing to merge. Example: a names merge of
    // (g5,v1) and (g5,v2) is refused because both cards already have name 5; such rows can only be
    // merged as manufacturers.
    if (names ? sameGood : sameVendor) {
        fb.tell(fTrs(QStringLiteral("Нельзя обьеденять одинаковые наименования. Если нужно обьедените изготовителей!")));
        return MergeResult::Refused;
    }
    // The question is asked only when the two texts differ. Rows with equal texts merge without
    // asking, and a No leaves everything as it was.
    if (current.text != other.text
        && !fb.askDestructive(fTrs(QStringLiteral("Заменить")) + QLatin1Char('\n') + other.text + QLatin1Char('\n') + fTrs(QStringLiteral("на"))
                   + QLatin1Char('\n') + current.text))
        return MergeResult::Cancelled;

    // The record with the higher key goes into the one with the lower key.
    const qint64 low = names ? k.minGood : k.minVendor;
    const qint64 high = names ? k.maxGood : k.maxVendor;
    QString error;
    // listedReferences gives the tables that are re-pointed first for this record kind. The trace
    // then records high->low.
    if (!mergeRecord(tr, fb, recordKind, low, high, listedReferences(recordKind), &error)) {
        trace(fb, kMergeFailed + error);
        return MergeResult::Failed;
    }
    trace(fb, QStringLiteral("SUCCESS-Merge t") + kind + QStringLiteral("s ") + QString::number(high) + QStringLiteral("->")
                  + QString::number(low));
    // The two cards now share what was merged; when they share the rest too they become one.
    if (names ? sameVendor : sameGood) {
        // Example: a names merge of (g9,v3) into (g7,v3) moves g9 into g7. Both cards become
        // (g7,v3) and are merged, with current's card surviving.
        if (!fMergeGoodsRow(tr, fb, current.id, other.id))
            return MergeResult::Failed;
    }
    // Merging manufacturer high into low turns any cards (g,high) and (g,low) into duplicates,
    // whatever their name. The repair over the whole table runs for that reason.
    if (!names && !fRepairDuplicatePairs(tr, fb))
        return MergeResult::Failed;
    return MergeResult::Merged;
}

}  // namespace zmatch
