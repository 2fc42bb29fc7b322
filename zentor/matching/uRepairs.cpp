/*
 * Merges catalog records that were entered twice and removes aliases that contradict a standard
 * name, logging the start, the counts, the errors and the elapsed time of each job. The duplicate
 * repairs for names and for goods cards share one loop. It finds the groups of duplicates, tries
 * to merge all of them at once with mergePassSetwise, and, when that pass is undone, merges group
 * by group with mergeRecord. A pass that merges nothing ends the loop. All work runs in the
 * caller's transaction, which is committed retaining after passes, so the passes already done stay
 * stored when a later one fails.
 */
#include "zentor/matching/uRepairs.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "common/workspace/uRecordMerge.h"
#include "common/workspace/uSQLFunc.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTime>

#include <vector>

namespace zmatch {

namespace {

using zws::mergeSavepoint;
using zws::referencesTo;
using zws::requireIdentifier;
using zws::runFixed;

// Joins the statement's error and the rollback's error when both occur in one failed pass.
const QString kBreak = QStringLiteral("\r\n");

// Log lines of this file go through pWriteLog together with the feedback object.
void trace(zentor::Feedback& fb, const QString& line) { pWriteLog(line, fb); }

QString elapsed(const QElapsedTimer& timer)
{
    // The result is a time of day, so it wraps every 86,400,000 ms: a run of 90,061,000 ms (25 h 1
    // min 1 s) would show as 01:01:01.000, while runs under a day show exactly.
    return QTime::fromMSecsSinceStartOfDay(int(timer.elapsed() % 86400000)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// One pass of a repair done set-wise: `pairs` is a select of the groups' lowest ("lo") and
// highest ("hi") identifiers; every reference is re-pointed from the replaced to the surviving
// identifier of its group by one statement per reference, then the replaced records are
// deleted by one statement; all inside a savepoint, committed retaining. False (everything
// undone, the reason in *error) when any statement fails: the caller then merges the pass
// row by row, which tells the failing groups apart.
bool mergePassSetwise(zfb::Transaction& tr, zentor::Feedback& fb, RecordKind kind, const QString& pairs, bool lowSurvives,
                      bool showProgress, qint64* merged, QString* error)
{
    // The kind gives the table being merged and the column name by which other tables point at it,
    // which referencesTo uses to find every reference.
    const QString table = tableOf(kind), column = referenceColumnOf(kind);
    // With lowSurvives, a group lo=5, hi=9 keeps 5: every reference to 9 is set to 5 and record 9
    // is deleted. Otherwise 9 is kept and 5 goes.
    const QString survivor = lowSurvives ? QStringLiteral("lo") : QStringLiteral("hi");
    const QString replaced = lowSurvives ? QStringLiteral("hi") : QStringLiteral("lo");
    QList<Reference> refs;
    try {
        // A failure here comes before the savepoint exists, so nothing needs undoing and the error
        // is returned at once.
        refs = referencesTo(tr, table, column, listedReferences(kind));
        runFixed(tr, QStringLiteral("SAVEPOINT ") + mergeSavepoint());
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
    try {
        // One step per reference plus one for the delete. The progress shows the reference steps
        // and is reset after the delete.
        const qint64 steps = qint64(refs.size()) + 1;
        qint64 step = 0;
        for (const Reference& r : refs) {
            // The table and column names are spliced into the statement text, so each is checked
            // as an identifier first.
            requireIdentifier(r.table);
            requireIdentifier(r.column);
            // One MERGE per referencing table rewrites the column wherever it holds the replaced
            // id of some group. Rows holding any other id are left alone.
            runFixed(tr, QStringLiteral("MERGE INTO ") + r.table + QStringLiteral(" r USING (") + pairs + QStringLiteral(") d ON r.")
                             + r.column + QStringLiteral("=d.") + replaced + QStringLiteral(" WHEN MATCHED THEN UPDATE SET ")
                             + r.column + QStringLiteral("=d.") + survivor);
            if (showProgress)
                fb.progress(++step, steps);
        }
        zfb::Query del(tr);
        del.setParamCheck(false);
        // Run as a query rather than through runFixed so that rowsAffected gives the number of
        // records deleted.
        del.prepare(QStringLiteral("MERGE INTO ") + table + QStringLiteral(" r USING (") + pairs + QStringLiteral(") d ON r.ID=d.")
                    + replaced + QStringLiteral(" WHEN MATCHED THEN DELETE"));
        del.execute();
        *merged = del.rowsAffected();
        runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + mergeSavepoint() + QStringLiteral(" ONLY"));
        // Stores the pass while the transaction stays open for the next one.
        tr.commitRetaining();
        if (showProgress)
            fb.progress(0, 0);
        return true;
    } catch (const zfb::Error& e) {
        QString failure = e.message();
        try {
            // Undoes every MERGE of this pass. If the rollback or the release fails too, both
            // messages go back to the caller, joined by kBreak.
            runFixed(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + mergeSavepoint());
            runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + mergeSavepoint() + QStringLiteral(" ONLY"));
        } catch (const zfb::Error& e2) {
            failure += kBreak + e2.message();
        }
        if (showProgress)
            fb.progress(0, 0);
        return zentor::setError(error, failure);
    }
}

// One duplicate group read for the row-by-row fallback: the shared name, used in the error log,
// and the group's lowest and highest identifiers.
struct DuplicateName {
    QString name;
    qint64 lowest;
    qint64 highest;
};

}  // namespace

bool fRepairDuplicateNames(Survivor rule, zfb::Transaction& tr, zentor::Feedback& fb, bool showProgress)
{
    trace(fb, fTrs(QStringLiteral("НАЧАЛО! Проверка и исправление задвоенных значения в таблицах TGOODS и TVENDORS")));
    QElapsedTimer timer;
    timer.start();
    // ok turns false only when a whole table fails with an exception. Single groups that cannot be
    // merged are only logged.
    bool ok = true;
    // Goods are repaired before manufacturers. A goods failure is caught inside the loop, so
    // manufacturers are still tried.
    for (RecordKind kind : {RecordKind::Goods, RecordKind::Vendors}) {
        // The suffix builds both the table name (tgoods or tvendors) and the label of the result
        // line.
        const QString suffix = kind == RecordKind::Goods ? QStringLiteral("goods") : QStringLiteral("vendors");
        try {
            qint64 found = 0, repaired = 0;
            for (;;) {
                // Equal means equal to the letter: trailing blanks, which Firebird would pad
                // away in a comparison, count through the length.
                std::vector<DuplicateName> rows;
                zfb::Query q(tr);
                // HAVING COUNT(id)>1 keeps only names held by two or more records, and NULL names
                // are never grouped. The groups are read first so that the fallback merges the
                // same groups the set-wise pass would.
                q.prepare(QStringLiteral("SELECT fname, MIN(id), MAX(id) FROM t") + suffix
                          + QStringLiteral(" WHERE fname IS NOT NULL GROUP BY fname, CHAR_LENGTH(fname) HAVING COUNT(id)>1"));
                q.open();
                while (q.next())
                    rows.push_back({q.asString(0), q.asInt(1), q.asInt(2)});
                q.close();
                if (rows.empty())
                    break;
                qint64 merged = 0;
                QString setError;
                // The same grouping as the read above, with its two ids named lo and hi as
                // mergePassSetwise expects.
                if (mergePassSetwise(tr, fb, kind,
                                     QStringLiteral("SELECT MIN(id) AS lo, MAX(id) AS hi FROM t") + suffix
                                         + QStringLiteral(" WHERE fname IS NOT NULL GROUP BY fname, CHAR_LENGTH(fname) HAVING COUNT(id)>1"),
                                     rule == Survivor::Lowest, showProgress, &merged, &setError)) {
                    // A group of three records 5, 7 and 9 under Lowest loses only 9 in the first
                    // pass. 5 and 7 form a group again in the next pass, so found counts that name
                    // twice.
                    found += qint64(rows.size());
                    repaired += merged;
                    // A successful pass that deleted nothing would otherwise repeat forever.
                    if (merged == 0)
                        break;
                    // Loops back for the groups that had more than two records.
                    continue;
                }
                // Goes to the log file only; the row-by-row pass below reports each failing group
                // in the log pane.
                if (!setError.isEmpty())
                    zlog::trace(QStringLiteral("uRepairs: the pass goes row by row-") + setError);
                qint64 repairedNow = 0;
                for (size_t i = 0; i < rows.size(); ++i) {
                    if (showProgress)
                        fb.progress(qint64(i) + 1, qint64(rows.size()));
                    const DuplicateName& d = rows[i];
                    // As in the set-wise pass, only a group's highest and lowest records are
                    // merged in one pass; any records between them wait for the next pass.
                    const qint64 survivor = rule == Survivor::Highest ? d.highest : d.lowest;
                    const qint64 replaced = rule == Survivor::Highest ? d.lowest : d.highest;
                    ++found;
                    QString error;
                    if (mergeRecord(tr, fb, kind, survivor, replaced, listedReferences(kind), &error)) {
                        ++repaired;
                        ++repairedNow;
                    } else {
                        trace(fb, QStringLiteral("ОШИБКА удаления задвоенного значения-") + d.name + QStringLiteral("-") + error);
                    }
                }
                if (showProgress)
                    fb.progress(0, 0);
                if (repairedNow == 0)
                    break;  // what is left cannot be repaired; do not try it again and again
            }
            // Stores the last row-by-row pass of the table before its counts are logged.
            tr.commitRetaining();
            trace(fb, QStringLiteral("t") + suffix + fTrs(QStringLiteral(" ;НАЙДЕНО-")) + QString::number(found)
                          + fTrs(QStringLiteral(";ИСПРАВЛЕНО-")) + QString::number(repaired));
        } catch (const zfb::Error& e) {
            trace(fb, QStringLiteral("ОШИБКА при удалении в t") + suffix + QStringLiteral(" задвоенного значения-") + e.message());
            ok = false;
        }
    }
    trace(fb, fTrs(QStringLiteral("КОНЕЦ! Проверка и исправление задвоенных значения в таблицах TGOODS и TVENDORS! Время-"))
                  + elapsed(timer));
    return ok;
}

// Cards are duplicates when they share both the goods id and the manufacturer id. The lowest card
// always survives and the progress is always shown.
bool fRepairDuplicateCards(zfb::Transaction& tr, zentor::Feedback& fb)
{
    trace(fb, fTrs(QStringLiteral("НАЧАЛО! Проверка и исправление задвоенных значения в таблице товара+изготовитель TGOODSVENDORS")));
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    try {
        qint64 found = 0, repaired = 0;
        for (;;) {
            std::vector<std::pair<qint64, qint64>> rows;
            zfb::Query q(tr);
            q.prepare(QStringLiteral("SELECT min(id),max(id) FROM tgoodsvendors GROUP BY fgoods_id,fvendors_id HAVING COUNT(id)>1"));
            q.open();
            while (q.next())
                rows.emplace_back(q.asInt(0), q.asInt(1));
            q.close();
            if (rows.empty())
                break;
            qint64 merged = 0;
            QString setError;
            // true, true: the lowest id survives and the progress is shown.
            if (mergePassSetwise(tr, fb, RecordKind::GoodsCard,
                                 QStringLiteral("SELECT min(id) AS lo,max(id) AS hi FROM tgoodsvendors GROUP BY fgoods_id,fvendors_id "
                                                "HAVING COUNT(id)>1"),
                                 true, true, &merged, &setError)) {
                found += qint64(rows.size());
                repaired += merged;
                if (merged == 0)
                    break;
                // The running count of repaired cards goes to the log file after each pass.
                zlog::trace(QString::number(repaired));
                continue;
            }
            if (!setError.isEmpty())
                zlog::trace(QStringLiteral("uRepairs: the pass goes row by row-") + setError);
            qint64 repairedNow = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                ++found;
                QString error;
                // first is min(id), the survivor, and second is max(id), merged into it.
                if (mergeRecord(tr, fb, RecordKind::GoodsCard, rows[i].first, rows[i].second,
                                listedReferences(RecordKind::GoodsCard), &error)) {
                    ++repaired;
                    ++repairedNow;
                    // The progress advances only on a success, so a pass with failures stops short
                    // of its total before it is reset.
                    fb.progress(qint64(i) + 1, qint64(rows.size()));
                    zlog::trace(QString::number(repaired));
                } else {
                    trace(fb, QStringLiteral("ОШИБКА удаления задвоенного товара+изготовитель-") + error);
                }
            }
            fb.progress(0, 0);
            // The cards repair commits after each row-by-row pass.
            tr.commitRetaining();
            if (repairedNow == 0)
                break;
        }
        trace(fb, fTrs(QStringLiteral("НАЙДЕНО-")) + QString::number(found) + fTrs(QStringLiteral(";ИСПРАВЛЕНО-")) + QString::number(repaired));
    } catch (const zfb::Error& e) {
        trace(fb, QStringLiteral("ОШИБКА при удалении задвоенного товара+изготовитель-") + e.message());
        ok = false;
    }
    trace(fb, fTrs(QStringLiteral("КОНЕЦ! Проверка и исправление задвоенных значения в таблице товара+изготовитель TGOODSVENDORS! Время-"))
                  + elapsed(timer));
    return ok;
}

bool fCheckAliases(zfb::Transaction& tr, zentor::Feedback& fb)
{
    // The two deletes run one after the other whatever the first returns. An alias "X" pointing to
    // goods 7, while goods 3 is named "X", is deleted; an alias "X" pointing to goods 3 stays.
    const bool goods = fExecSQL(QStringLiteral("Check and repair wrong TLISTGOODS"),
                                QStringLiteral("DELETE FROM tlistgoods WHERE id IN (SELECT lg.id FROM tgoods g,tlistgoods lg "
                                               "WHERE g.fname=lg.fname AND g.id<>lg.fgoods_id)"),
                                tr, fb);
    const bool vendors = fExecSQL(QStringLiteral("Check and repair wrong TLISTVENDORS"),
                                  QStringLiteral("DELETE FROM tlistvendors WHERE id IN (SELECT lv.id FROM tvendors v,tlistvendors lv "
                                                 "WHERE v.fname=lv.fname AND v.id<>lv.fvendors_id)"),
                                  tr, fb);
    return goods && vendors;
}

bool fChangeLinkGoods(qint64 survivor, qint64 replaced, zfb::Transaction& tr, bool traceIt, zentor::Feedback& fb, bool commit)
{
    // traceIt only adds the function name to the log file; a failure is traced either way.
    if (traceIt)
        zlog::trace(QStringLiteral("uRepairsGoods.fChangeLinkGoods"));
    QString error;
    if (mergeRecord(tr, fb, RecordKind::Goods, survivor, replaced, listedReferences(RecordKind::Goods), &error, commit))
        return true;
    trace(fb, QStringLiteral("ERROR uRepairsGoods.fChangeLinkGoods-") + error);
    return false;
}

}  // namespace zmatch
