/*
 * Finds goods cards that share a nonzero fmorion code, lays them out as pairs for a table the user
 * edits with marks, and applies those marks. fCompareCardsByCode builds the rows with proposed
 * marks. codePairColumns and codePairTexts give the table's titles and cells, and fNextMark steps
 * a mark when the user changes it. fApplyCodeMarks then walks the rows in order. Every change made
 * for one row is copied into the rows after it, so later rows act on the records as they now
 * stand. A done row ends with the mark "===" or an empty mark.
 */
#include "zentor/matching/uRepairsTable.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "zentor/matching/uRepairs.h"

#include <QElapsedTimer>
#include <QTime>

namespace zmatch {

// "<==": record 2 of the kind is merged into record 1, which keeps its name, and record 2's name
// becomes an alias of record 1.
const QString kMarkMergeInto1 = QStringLiteral("<==");
// "<--": card 2 is moved to record 1 of the kind; no record is merged.
const QString kMarkMoveTo1 = QStringLiteral("<--");
// "==>" mirrors "<==": record 1 is merged into record 2.
const QString kMarkMergeInto2 = QStringLiteral("==>");
// "-->" mirrors "<--": card 1 is moved to record 2.
const QString kMarkMoveTo2 = QStringLiteral("-->");
// Clears the barcodes of both cards of the row instead of merging anything.
const QString kMarkClearCodes = QStringLiteral("***");
// Nothing is left to do for this kind in the row.
const QString kMarkSame = QStringLiteral("===");

namespace {

// Each line goes both to the log file and to the feedback's log pane.
void trace(zentor::Feedback& fb, const QString& line)
{
    zlog::trace(line);
    fb.logLine(line);
}

QString elapsed(const QElapsedTimer& timer)
{
    return QTime::fromMSecsSinceStartOfDay(int(timer.elapsed() % 86400000)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// An empty text, blanks and "0", with or without blanks around it, all count as no code.
bool hasCode(const QString& code) { return !code.trimmed().isEmpty() && code.trimmed() != QLatin1String("0"); }

// The two kinds a row holds marks for.
struct Kind {
    QString table, column, aliasTable, traceTable;
    qint64 CodePairRow::*id1, CodePairRow::*id2;
    int CodePairRow::*type1, CodePairRow::*type2;
    QString CodePairRow::*name1, CodePairRow::*name2, CodePairRow::*mark;
};

const Kind kGoods{QStringLiteral("TGOODS"),     QStringLiteral("FGOODS_ID"), QStringLiteral("tlistgoods"),
                  QStringLiteral("tgoods"),     &CodePairRow::g1,            &CodePairRow::g2,
                  &CodePairRow::gtype1,         &CodePairRow::gtype2,        &CodePairRow::good1,
                  &CodePairRow::good2,          &CodePairRow::goodsMark};
const Kind kVendors{QStringLiteral("TVENDORS"), QStringLiteral("FVENDORS_ID"), QStringLiteral("tlistvendors"),
                    QStringLiteral("tvendors"), &CodePairRow::v1,              &CodePairRow::v2,
                    &CodePairRow::vtype1,       &CodePairRow::vtype2,          &CodePairRow::vendor1,
                    &CodePairRow::vendor2,      &CodePairRow::vendorMark};

// Values are bound as named parameters, so names and codes are never spliced into the SQL text.
void run(zfb::Transaction& tr, const QString& sql, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    zfb::Query q(tr);
    q.prepare(sql);
    for (const auto& [name, value] : values)
        q.setValue(QLatin1String(name), value);
    q.execute();
}

// Record `from` of a kind became `to` (merged, or its card moved): rows from `first` on
// that name it take the survivor.
void replaceRecord(QList<CodePairRow>& rows, qsizetype first, const Kind& k, qint64 from, qint64 to, int type, const QString& name)
{
    // Rows before first are done and are left as they were. Merging 12 into 10, named "A" with
    // type 1, turns every later g1 or g2 equal to 12 into 10 with "A" and type 1, so the same
    // record is not merged twice.
    for (qsizetype j = first; j < rows.size(); ++j) {
        CodePairRow& r = rows[j];
        if (r.*k.id1 == from) {
            r.*k.id1 = to;
            r.*k.type1 = type;
            r.*k.name1 = name;
        }
        if (r.*k.id2 == from) {
            r.*k.id2 = to;
            r.*k.type2 = type;
            r.*k.name2 = name;
        }
    }
}

// One kind's mark of row i. Throws zfb::Error for a failure that ends the walk; false when
// the merge did not happen (it traced why) and the row stops here.
bool applyKind(zfb::Transaction& tr, zentor::Feedback& fb, QList<CodePairRow>& rows, qsizetype i, const Kind& k)
{
    CodePairRow& r = rows[i];
    const QString mark = r.*k.mark;
    const bool into1 = mark == kMarkMergeInto1, into2 = mark == kMarkMergeInto2;
    const bool to1 = mark == kMarkMoveTo1, to2 = mark == kMarkMoveTo2;
    // Empty, "===" and "***" marks need nothing from this function.
    if (!into1 && !into2 && !to1 && !to2)
        return true;
    const qint64 id1 = r.*k.id1, id2 = r.*k.id2;
    // Both sides already point at one record, for example after an earlier row's merge, so the
    // kind is done without touching the database.
    if (id1 == id2) {
        r.*k.mark = kMarkSame;
        return true;
    }
    if (into1 || into2) {
        // Ids 10 and 12 with "==>" keep 12 and merge 10 into it; 10's name becomes an alias of 12
        // and 12's type and name are copied on.
        const qint64 survivor = into1 ? id1 : id2, replaced = into1 ? id2 : id1;
        const QString keptName = into1 ? r.*k.name1 : r.*k.name2, aliasName = into1 ? r.*k.name2 : r.*k.name1;
        const int keptType = into1 ? r.*k.type1 : r.*k.type2;
        // On a failure nothing more is written and the row keeps its mark.
        if (!fUpdateRecordFirebirdAll(k.table, k.column, survivor, replaced, tr, fb))
            return false;
        // The manufacturers' merge towards the second record has always been traced as "VENDORS".
        const QString traced = into2 && k.table == QLatin1String("TVENDORS") ? QStringLiteral("VENDORS") : k.traceTable;
        trace(fb, QStringLiteral("UPDATE ") + traced + QStringLiteral(" SET id=") + QString::number(survivor)
                      + QStringLiteral(" WHERE id=") + QString::number(replaced));
        // Keeps the replaced name findable as an alias of the survivor, with an id taken from the
        // alias table's generator.
        run(tr,
            QStringLiteral("INSERT INTO ") + k.aliasTable + QStringLiteral("(id,fname,") + k.column
                + QStringLiteral(")VALUES(GEN_ID(GEN_") + k.aliasTable.toUpper() + QStringLiteral("_ID,1),:fname,:survivor)"),
            {{"fname", aliasName}, {"survivor", survivor}});
        // Stores the merge at once, so an error later in the walk does not undo a merge the rows
        // already show.
        tr.commitRetaining();
        replaceRecord(rows, i, k, replaced, survivor, keptType, keptName);
    } else {
        // Only one card changes its record.
        const qint64 card = to1 ? r.gv2 : r.gv1, target = to1 ? id1 : id2;
        const QString name = to1 ? r.*k.name1 : r.*k.name2;
        const int type = to1 ? r.*k.type1 : r.*k.type2;
        if (!fUpdateRecordFirebird(QStringLiteral("TGOODSVENDORS"), k.column, QStringLiteral("ID"), fb, tr, card, target))
            return false;
        trace(fb, QStringLiteral("UPDATE tgoodsvendors SET ") + k.column.toLower() + QLatin1Char('=') + QString::number(target)
                      + QStringLiteral(" WHERE id=") + QString::number(card));
        // Every row from this one on that holds the moved card shows its new record, type and
        // name.
        for (qsizetype j = i; j < rows.size(); ++j) {
            CodePairRow& o = rows[j];
            if (o.gv1 == card) {
                o.*k.id1 = target;
                o.*k.type1 = type;
                o.*k.name1 = name;
            }
            if (o.gv2 == card) {
                o.*k.id2 = target;
                o.*k.type2 = type;
                o.*k.name2 = name;
            }
        }
    }
    // Reached only after the database change succeeded.
    rows[i].*k.mark = kMarkSame;
    return true;
}

}  // namespace

// There are 20 titles, in the same order codePairTexts fills the cells.
QStringList codePairColumns()
{
    // Russian titles, translated with the window.
    return {QStringLiteral("№"),           QStringLiteral("Код Морион"),     QStringLiteral("Товар 1"),
            QStringLiteral("Товар 2"),     QStringLiteral("Код наим. 1"),    QStringLiteral("Тип наим. 1"),
            QStringLiteral("Наименование 1"), QStringLiteral("Наим."),       QStringLiteral("Код наим. 2"),
            QStringLiteral("Тип наим. 2"), QStringLiteral("Наименование 2"), QStringLiteral("Код изг. 1"),
            QStringLiteral("Тип изг. 1"),  QStringLiteral("Изготовитель 1"), QStringLiteral("Изг."),
            QStringLiteral("Код изг. 2"),  QStringLiteral("Тип изг. 2"),     QStringLiteral("Изготовитель 2"),
            QStringLiteral("Морион 1"),    QStringLiteral("Морион 2")};
}

QStringList codePairTexts(const CodePairRow& r, int number)
{
    auto n = [](qint64 v) { return QString::number(v); };
    // The key goes under "Код Морион", and each mark column sits between the two sides of its
    // kind.
    return {n(number), r.key,         n(r.gv1),   n(r.gv2),   n(r.g1),     n(r.gtype1),     r.good1,
            r.goodsMark, n(r.g2),     n(r.gtype2), r.good2,   n(r.v1),     n(r.vtype1),     r.vendor1,
            r.vendorMark, n(r.v2),    n(r.vtype2), r.vendor2, r.morion1,   r.morion2};
}

QString fNextMark(const QString& mark)
{
    // "-->" becomes "***" and "***" wraps to "<==". A mark outside the cycle, such as "===", comes
    // back unchanged, so stepping cannot reopen a finished kind.
    static const QStringList cycle = {kMarkMergeInto1, kMarkMoveTo1, kMarkMergeInto2, kMarkMoveTo2, kMarkClearCodes};
    const qsizetype at = cycle.indexOf(mark);
    return at < 0 ? mark : cycle[(at + 1) % cycle.size()];
}

bool fCompareCardsByCode(zfb::Transaction& tr, zentor::Feedback& fb, QList<CodePairRow>* rows)
{
    // Cleared first so that a failure leaves no rows behind.
    rows->clear();
    trace(fb, fTrs(QStringLiteral("НАЧАЛО! Сравнение товара+изготовитель TGOODSVENDORS по штрих коду")));
    QElapsedTimer timer;
    timer.start();
    try {
        zfb::Query q(tr);
        // The row key is the card's fmorion value, and the morion fields are read from its
        // fbarcode column through the aliases. Only codes other than 0 held by two or more cards
        // are read. The ordering keeps each code's cards together, with the first card of a group
        // the one with the smallest goods name.
        q.prepare(QStringLiteral(
            "SELECT gv.fmorion AS fbarcode,gv.id AS gv_id,g.id AS g_id,g.ftype AS gtype,g.fname AS fgood,"
            "v.id AS v_id,v.ftype AS vtype,v.fname AS fvendor,gv.fbarcode AS fmorion "
            "FROM (SELECT fmorion AS code FROM tgoodsvendors WHERE fmorion<>0 GROUP BY fmorion HAVING COUNT(*)>1) d "
            "JOIN tgoodsvendors gv ON gv.fmorion=d.code JOIN tgoods g ON g.id=gv.fgoods_id JOIN tvendors v ON v.id=gv.fvendors_id "
            "ORDER BY gv.fmorion,g.fname,v.fname,gv.id"));
        q.open();
        // One side of a pair from the current row.
        auto readCard = [&q](qint64& gv, qint64& g, int& gtype, QString& good, qint64& v, int& vtype, QString& vendor,
                             QString& morion) {
            gv = q.asInt("GV_ID");
            g = q.asInt("G_ID");
            gtype = int(q.asInt("GTYPE"));
            good = q.asString("FGOOD");
            v = q.asInt("V_ID");
            vtype = int(q.asInt("VTYPE"));
            vendor = q.asString("FVENDOR");
            morion = q.asString("FMORION");
        };
        CodePairRow first;
        QString firstKey;
        bool haveFirst = false;
        while (q.next()) {
            const QString key = q.asString("FBARCODE");
            // Cards A, B and C sharing a code give rows (A, B) and (A, C): the first card of a
            // group is the left side of every row of that group.
            if (!haveFirst || key != firstKey) {
                first = CodePairRow{};
                first.key = key;
                readCard(first.gv1, first.g1, first.gtype1, first.good1, first.v1, first.vtype1, first.vendor1,
                         first.morion1);
                firstKey = key;
                haveFirst = true;
                continue;
            }
            CodePairRow r = first;
            readCard(r.gv2, r.g2, r.gtype2, r.good2, r.v2, r.vtype2, r.vendor2, r.morion2);
            // Goods are compared by name: differing names propose merging into record 1. Differing
            // manufacturer names propose moving card 2 to manufacturer 1.
            r.goodsMark = r.good1 != r.good2 ? kMarkMergeInto1 : kMarkSame;
            r.vendorMark = r.vendor1 != r.vendor2 ? kMarkMoveTo1 : kMarkSame;
            // Two real barcodes that disagree replace both proposals with "***".
            if (hasCode(r.morion1) && hasCode(r.morion2) && r.morion1.trimmed() != r.morion2.trimmed())
                r.goodsMark = r.vendorMark = kMarkClearCodes;
            rows->append(r);
        }
        q.close();
    } catch (const zfb::Error& e) {
        // Rows read before the error are dropped.
        rows->clear();
        trace(fb, QStringLiteral("ОШИБКА Сравнение товара+изготовитель TGOODSVENDORS по штрих коду-") + e.message());
        return false;
    }
    trace(fb, fTrs(QStringLiteral("КОНЕЦ! Сравнение товара+изготовитель TGOODSVENDORS по штрих коду! Время-")) + elapsed(timer));
    return true;
}

bool fApplyCodeMarks(zfb::Transaction& tr, zentor::Feedback& fb, QList<CodePairRow>& rows)
{
    trace(fb, fTrs(QStringLiteral("НАЧАЛО! Исправление товара+изготовитель TGOODSVENDORS по штрих коду")));
    QElapsedTimer timer;
    timer.start();
    // ok turns false only when an exception ends the walk. Earlier rows were committed retaining
    // one by one and stay applied.
    bool ok = true;
    try {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            CodePairRow& r = rows[i];
            if (r.goodsMark == kMarkClearCodes || r.vendorMark == kMarkClearCodes) {
                // Both cards lose their barcode, and the cleared marks show the row as done.
                run(tr, QStringLiteral("UPDATE tgoodsvendors SET fbarcode=NULL WHERE id=:a OR id=:b"), {{"a", r.gv1}, {"b", r.gv2}});
                tr.commitRetaining();
                // Later rows holding either card see no barcode, so they no longer count as
                // disagreeing.
                for (qsizetype j = i; j < rows.size(); ++j) {
                    for (qint64 card : {r.gv1, r.gv2}) {
                        if (rows[j].gv1 == card)
                            rows[j].morion1.clear();
                        if (rows[j].gv2 == card)
                            rows[j].morion2.clear();
                    }
                }
                r.goodsMark.clear();
                r.vendorMark.clear();
                continue;
            }
            // Goods come first. When the goods merge fails, manufacturers are not tried for this
            // row and its marks stay.
            if (!applyKind(tr, fb, rows, i, kGoods) || !applyKind(tr, fb, rows, i, kVendors))
                continue;
            // Only a row with "===" for both kinds goes on to merge its two cards; any other mark
            // leaves the row as it is.
            if (r.goodsMark != kMarkSame || r.vendorMark != kMarkSame)
                continue;
            // A row whose records changed under an earlier row may no longer be equal: it
            // gets its mark back instead of merging two different cards.
            const bool goodsDiffer = r.good1 != r.good2, vendorsDiffer = r.vendor1 != r.vendor2;
            if (goodsDiffer)
                r.goodsMark = kMarkMergeInto1;
            if (vendorsDiffer)
                r.vendorMark = kMarkMoveTo1;
            if (goodsDiffer || vendorsDiffer)
                continue;
            // The cards are one: the surviving card keeps a barcode the other had, unless
            // the two disagree (then neither is trusted).
            if (hasCode(r.morion2) && r.gv1 != r.gv2) {
                const bool differ = hasCode(r.morion1) && r.morion1.trimmed() != r.morion2.trimmed();
                run(tr, QStringLiteral("UPDATE tgoodsvendors SET fbarcode=:code WHERE id=:id"),
                    {{"code", differ ? QVariant() : QVariant(r.morion2.trimmed())}, {"id", r.gv1}});
                tr.commitRetaining();
                for (qsizetype j = i; j < rows.size(); ++j)
                    if (rows[j].gv1 == r.gv1)
                        rows[j].morion1 = differ ? QString() : r.morion2.trimmed();
            }
            if (r.gv1 != r.gv2) {
                // Merges card 2 into card 1 as the names are merged above. On a failure the row
                // keeps its "===" marks and is not cleared.
                if (!fUpdateRecordFirebirdAll(QStringLiteral("TGOODSVENDORS"), QStringLiteral("FGOODSVENDORS_ID"), r.gv1, r.gv2, tr, fb))
                    continue;
                trace(fb, QStringLiteral("UPDATE tgoodsvendors SET id=") + QString::number(r.gv1) + QStringLiteral(" WHERE id=")
                              + QString::number(r.gv2));
            }
            // Cleared marks show that both cards of the row are now one.
            r.goodsMark.clear();
            r.vendorMark.clear();
        }
    } catch (const zfb::Error& e) {
        // One error ends the whole walk; the rows applied before it stay committed.
        trace(fb, QStringLiteral("ОШИБКА Исправление товара+изготовитель TGOODSVENDORS по штрих коду-") + e.message());
        ok = false;
    }
    trace(fb, fTrs(QStringLiteral("КОНЕЦ! Исправление товара+изготовитель TGOODSVENDORS по штрих коду! Время-")) + elapsed(timer));
    return ok;
}

}  // namespace zmatch
