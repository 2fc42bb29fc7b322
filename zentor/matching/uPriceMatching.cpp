/*
 * Drives the matching screen, where the supplier's unbound goods or manufacturer texts (aliases)
 * from the new-lines list are paired with standard names in tgoods or tvendors.
 * fOpenMergeGoodsOrVendors must run first: it sets the mode, the lines, the source and the options
 * that every other method uses, fills an in-memory list of aliases and opens the standard list. A
 * typed filter (fStandardFilter, bound as p0..pN) narrows that list, and bindTo records a chosen
 * id and name only in the alias rows. save then stores each bound alias, merges automatic names
 * into the chosen one and writes the ids into the lines. It completes lines that have both ids
 * through pCheckGOODSVENDORS, which takes them off the list; rename, addStandard and mergeSelected
 * change standard records directly and keep the suggestion index in step.
 */
#include "zentor/matching/uPriceMatching.h"

#include "common/uLogFile.h"
#include "platform/fb/FbError.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uMergeRows.h"
#include "zentor/matching/uRepairs.h"
#include "zentor/matching/uSuggestLoad.h"

namespace zmatch {

namespace {

QString F(const char* s) { return QString::fromUtf8(s); }

// First character upper case, the rest lower: "aSPIRIN" gives "Aspirin"; an empty text stays
// empty.
QString capitalised(const QString& s) { return s.left(1).toUpper() + s.mid(1).toLower(); }

// A LIKE pattern that finds the text anywhere, its own wildcards taken literally.
QString containsPattern(const QString& text)
{
    QString t = text;
    // The escape sign '!' is doubled first, so the escapes added next for '%' and '_' are not
    // doubled again: "50%_x" becomes "50!%!_x" and the pattern "%50!%!_x%".
    t.replace(QLatin1Char('!'), F("!!")).replace(QLatin1Char('%'), F("!%")).replace(QLatin1Char('_'), F("!_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

}  // namespace

// The text put into the standard-name search for an alias: under 21 characters, its first 5
// ("Аспирин" gives "Аспир"); longer, its first word; longer with no blank, or with a leading
// blank, an empty text.
QString fPrefill(const QString& alias)
{
    if (alias.size() < 21)
        return alias.left(5);
    const qsizetype blank = alias.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : alias.left(blank);
}

// Builds the condition for the standard list, one LIKE per spelling, with its pattern in values;
// each parameter is named p plus its index in values, the numbering openStandard binds by. An
// empty or blank text gives no condition, so the whole list shows.
NameFilter fStandardFilter(const QString& typed)
{
    NameFilter f;
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return f;
    auto anyOf = [&f](const QStringList& forms) {
        QStringList parts;
        for (const QString& form : forms) {
            // The name is taken before the value is appended, so the forms are p0, p1 and onward
            // across both groups.
            parts << F("fname LIKE :p%1 ESCAPE \"!\"").arg(f.values.size());
            f.values << containsPattern(form);
        }
        return QLatin1Char('(') + parts.join(F(" OR ")) + QLatin1Char(')');
    };
    // After trimming, a blank cannot come first, so blank > 0 means two or more words; the first
    // word is split off and all the rest stays one phrase.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        const QString first = text.left(blank), rest = text.mid(blank + 1).trimmed();
        // "аспирин байер" gives p0..p2 for "Байер", "БАЙЕР", "байер" and p3..p6 for "Аспирин",
        // "АСПИРИН", "аспирин", "аспирин байер"; a name must contain one spelling of the rest and
        // one of the first word, in either order.
        const QString restCond = anyOf({capitalised(rest), rest.toUpper(), rest.toLower()});
        const QString firstCond = anyOf({capitalised(first), first.toUpper(), first.toLower(), text});
        f.condition = restCond + F(" AND ") + firstCond;
    } else {
        // One word: its three spellings plus the text as typed, p0..p3.
        f.condition = anyOf({capitalised(text), text.toUpper(), text.toLower(), text});
    }
    return f;
}

// m_standard reads standard names through the taTemp transaction; m_matching holds rows in memory
// only: the alias (foldname) with the chosen id and name, fid 0 while unbound.
PriceMatching::PriceMatching(TdmPrice& dm, zentor::Feedback& fb)
    : m_dm(dm), m_fb(fb), m_standard(&dm.taTemp())
{
    m_standard.setObjectName(F("ibqStandart"));
    m_standard.defineField(F("id"), zfb::FieldType::Integer).displayLabel = fTrs(F("Код"));
    m_standard.defineField(F("fname"), zfb::FieldType::Text, 100).displayLabel = fTrs(F("Стандартное название"));
    // Hidden, yet rename reads it to see whether the old name was the user's (1).
    m_standard.defineField(F("ftype"), zfb::FieldType::Integer).visible = false;
    m_matching.setObjectName(F("cdsMatching"));
    m_matching.defineField(F("fid"), zfb::FieldType::Integer).displayLabel = fTrs(F("Код"));
    m_matching.defineField(F("fname"), zfb::FieldType::Text, 100).displayLabel = fTrs(F("Стандартное название"));
    m_matching.defineField(F("foldname"), zfb::FieldType::Text, 100).displayLabel = fTrs(F("Несведенное название"));
}

QString PriceMatching::table() const { return m_mode == MatchMode::Goods ? F("tgoods") : F("tvendors"); }
QString PriceMatching::aliasTable() const { return m_mode == MatchMode::Goods ? F("tlistgoods") : F("tlistvendors"); }

// Reopens the standard list with the current filter; only types below 2 are read, so automatic
// names (type 2) are never offered.
void PriceMatching::openStandard()
{
    m_standard.close();
    m_standard.setSqlLines({F("SELECT id, fname, ftype FROM ") + table(), F("WHERE ftype<2"),
                            m_filter.condition.isEmpty() ? QString() : F("AND ") + m_filter.condition,
                            F("ORDER BY fname")});
    m_standard.clearParams();
    for (int i = 0; i < m_filter.values.size(); ++i)
        m_standard.setParam(F("p%1").arg(i), m_filter.values[i]);
    m_standard.open();
}

// Keeps a pointer to lines, so the list must outlive this use; mode, source and options are kept
// for save and addStandard. The filter is reset, the suggestion index rebuilt for the mode and the
// alias list refilled.
bool PriceMatching::fOpenMergeGoodsOrVendors(MatchMode mode, zfb::Dataset& lines, const NewLinesSource& source,
                                             const CompleteOptions& options, QString* error)
{
    m_mode = mode;
    m_lines = &lines;
    m_source = source;
    m_options = options;
    try {
        m_filter = {};
        openStandard();
        QString why;
        if (!fBuildSuggestIndex(m_dm, mode == MatchMode::Vendors, m_index, &why))
            throw zfb::Error(why);
        m_matching.close();
        m_matching.clearFilter();
        m_matching.open();
        const QString aliasField = mode == MatchMode::Goods ? F("foldgoods") : F("foldvendors");
        const QString idField = mode == MatchMode::Goods ? F("fg_id") : F("fv_id");
        // A manufacturer text is listed once however many lines share it, as save binds all its
        // lines at once; goods texts get one row per unbound line, as save binds one line per row.
        QSet<QString> seen;
        zentor::ProgressScope progress(m_fb, lines.recordCount());
        for (int r = 0; r < lines.recordCount(); ++r) {
            progress.step();
            // Lines already bound for this kind (fg_id or fv_id not 0) are left out.
            if (lines.rowValue(r, lines.fieldIndex(idField)).toLongLong() != 0)
                continue;
            const QString alias = lines.rowValue(r, lines.fieldIndex(aliasField)).toString();
            if (mode == MatchMode::Vendors) {
                if (seen.contains(alias))
                    continue;
                seen.insert(alias);
            }
            m_matching.append();
            m_matching.setValue(F("fid"), 0);
            m_matching.setValue(F("foldname"), alias);
            m_matching.post();
        }
        m_matching.first();
        return true;
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + e.message(), m_fb);
        return zentor::setError(error, e.message());
    }
}

// The alias rows and their bindings stay; only the standard list and the filters are dropped.
void PriceMatching::closeLists()
{
    m_standard.close();
    m_filter = {};
    m_matching.clearFilter();
}

void PriceMatching::setLeftText(const QString& text, BoxMode mode)
{
    // Search moves the cursor in the whole list instead of narrowing it; a blank text does
    // nothing, and an active filter is first dropped so the name can be found anywhere.
    if (mode == BoxMode::LeftSearch) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        try {
            if (!m_filter.condition.isEmpty()) {
                m_filter = {};
                openStandard();
            } else {
                m_standard.refresh();
            }
            m_standard.locateName(F("fname"), t);
        } catch (const zfb::Error& e) {
            pWriteLog(F("edFilterChange-") + e.message(), m_fb);
        }
        return;
    }
    // Filter modes narrow the list; an empty text gives an empty filter, so the whole list. The
    // SQL is logged, with the error on failure; errors are not passed on.
    m_filter = fStandardFilter(text);
    try {
        openStandard();
        pWriteLog(F("edFilterChange-") + m_standard.sqlText(), m_fb);
    } catch (const zfb::Error& e) {
        pWriteLog(F("edFilterChange-") + m_standard.sqlText() + QLatin1Char(' ') + e.message(), m_fb);
    }
}

// When the prefilled filter leaves the standard list empty, the whole list is shown with the
// cursor on the best suggestion, else on the first name. True once the filter was dropped, even if
// reopening failed.
bool PriceMatching::showAllWhenPrefillFindsNothing(const QString& alias)
{
    if (m_filter.condition.isEmpty() || !m_standard.isOpen() || !m_standard.isEmpty())
        return false;
    try {
        m_filter = {};
        openStandard();
        pWriteLog(F("edFilterChange-") + m_standard.sqlText(), m_fb);
        const std::vector<zentor::Suggestion> best = suggestions(alias, 1);
        if (best.empty() || !m_standard.locate(F("id"), best.front().id))
            m_standard.first();
    } catch (const zfb::Error& e) {
        pWriteLog(F("edFilterChange-") + m_standard.sqlText() + QLatin1Char(' ') + e.message(), m_fb);
    }
    return true;
}

void PriceMatching::setRightText(const QString& text, BoxMode mode)
{
    // Filter keeps rows whose alias contains the text, both lower-cased; Prefix keeps rows whose
    // alias starts with it, case ignored. Text and field index are captured by value for later
    // calls of the filter.
    if (mode == BoxMode::RightFilter && !text.isEmpty()) {
        const QString t = text.toLower();
        const int field = m_matching.fieldIndex(F("foldname"));
        m_matching.setFilter([t, field](const zfb::Dataset& d, int row) {
            return d.storedValue(row, field).toString().toLower().contains(t);
        });
        return;
    }
    if (mode == BoxMode::Prefix && !text.isEmpty()) {
        const int field = m_matching.fieldIndex(F("foldname"));
        m_matching.setFilter([text, field](const zfb::Dataset& d, int row) {
            return d.storedValue(row, field).toString().startsWith(text, Qt::CaseInsensitive);
        });
        return;
    }
    // Any other mode, or an empty text, drops the filter; search then only moves the cursor.
    if (m_matching.filtered())
        m_matching.clearFilter();
    if (mode == BoxMode::RightSearch && !text.isEmpty())
        m_matching.locateName(F("foldname"), text);
}

QString PriceMatching::bindCurrent(const QList<int>& selectedRows)
{
    if (m_standard.isEmpty())
        return {};
    return bindTo(selectedRows, m_standard.asInt(F("id")), m_standard.asString(F("fname")));
}

// Binds in memory only; the database changes at save. With fewer than two rows selected the
// current row is bound, else exactly the selected ones; positions outside the list are skipped,
// and an id of 0 or less binds nothing.
QString PriceMatching::bindTo(const QList<int>& selectedRows, qint64 id, const QString& name)
{
    if (m_matching.isEmpty() || id <= 0)
        return {};
    const int current = m_matching.currentRow();
    QList<int> rows = selectedRows.size() < 2 ? QList<int>{current} : selectedRows;
    for (int row : rows) {
        if (row < 0 || row >= m_matching.recordCount())
            continue;
        m_matching.setCurrentRow(row);
        m_matching.edit();
        m_matching.setValue(F("fid"), id);
        m_matching.setValue(F("fname"), name);
        m_matching.post();
    }
    // The cursor moves to the row after the old current one, clamped to the last: with 5 rows, row
    // 2 goes to 3 and row 4 stays at 4; its prefill is returned for the next search.
    m_matching.setCurrentRow(qMin(current + 1, m_matching.recordCount() - 1));
    return fPrefill(m_matching.asString(F("foldname")));
}

void PriceMatching::removeBinding()
{
    if (m_matching.isEmpty() || m_matching.asInt(F("fid")) == 0)
        return;
    m_matching.edit();
    m_matching.setValue(F("fid"), 0);
    m_matching.setValue(F("fname"), QString());
    m_matching.post();
}

std::vector<zentor::Suggestion> PriceMatching::suggestions(const QString& alias, int limit) const
{
    // A blank alias gives no suggestions without asking the index.
    return alias.trimmed().isEmpty() ? std::vector<zentor::Suggestion>{} : m_index.suggest(alias, limit);
}

// Logs the supplier's text (fgood) of the first line whose goods text equals the alias; nothing
// when no list is open or no line matches.
void PriceMatching::traceClickedAlias(const QString& alias)
{
    if (!m_lines)
        return;
    const int oldField = m_lines->fieldIndex(F("foldgoods")), goodField = m_lines->fieldIndex(F("fgood"));
    for (int r = 0; r < m_lines->recordCount(); ++r)
        if (m_lines->rowValue(r, oldField).toString() == alias) {
            m_fb.logLine(m_lines->rowValue(r, goodField).toString());
            return;
        }
}

void PriceMatching::locateStandard(qint64 id, const QString& name)
{
    if (!m_standard.locate(F("id"), id))
        m_standard.locateName(F("fname"), name);
}

// A blank text, or one equal to the old name, changes nothing; the new name is cut to 255
// characters and the record becomes type 1.
bool PriceMatching::rename(const QString& typed)
{
    if (m_standard.isEmpty())
        return false;
    const qint64 id = m_standard.asInt(F("id"));
    const QString oldName = m_standard.asString(F("fname"));
    const int oldType = int(m_standard.asInt(F("ftype")));
    const QString newName = typed.trimmed().left(255);
    if (newName.isEmpty() || newName == oldName)
        return false;
    QString sql = F("UPDATE ") + table() + F(" SET fname=:fname,ftype=1 WHERE id=:id");
    try {
        zfb::Query q(m_dm.taTemp());
        q.prepare(sql);
        q.setText(F("fname"), newName);
        q.setInt(F("id"), id);
        q.execute();
        // The rename is committed before the alias is written, so a failed alias insert leaves the
        // rename in place while false is returned.
        m_dm.commitRetaining();
        // Only a name that was already the user's (type 1) keeps its old spelling as an alias of
        // the same record; a type 0 name is renamed without one.
        if (oldType == 1) {
            const bool goods = m_mode == MatchMode::Goods;
            sql = F("INSERT INTO ") + aliasTable() + F("(id,fname,") + (goods ? F("fgoods_id") : F("fvendors_id")) +
                  F(")VALUES(:id,:fname,:ref)");
            QString why;
            const qint64 key = m_dm.gen_id(goods ? F("GEN_TLISTGOODS_ID") : F("GEN_TLISTVENDORS_ID"), &why);
            // A zero key is taken as failure; the reason goes into the thrown error.
            if (key == 0)
                throw zfb::Error(why);
            zfb::Query a(m_dm.taTemp());
            a.prepare(sql);
            a.setInt(F("id"), key);
            a.setText(F("fname"), oldName);
            a.setInt(F("ref"), id);
            a.execute();
            m_dm.commitRetaining();
        }
        m_index.add(id, newName);
        m_standard.refresh();
        locateStandard(id, newName);
        return true;
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + e.message() + QLatin1Char(' ') + sql, m_fb, true);
        return false;
    }
}

// After asking, makes the current alias a standard name of type 1 and binds the lines of that text
// to it. False when no list is open, the alias list is empty, the user declines or the write
// fails.
bool PriceMatching::addStandard()
{
    if (m_matching.isEmpty() || !m_lines)
        return false;
    const QString alias = m_matching.asString(F("foldname"));
    if (!m_fb.ask(fTrs(F("Добавить")) + QLatin1Char('-') + alias))
        return false;
    qint64 id = 0;
    QString sql;
    try {
        // An automatically created name spelled like the alias becomes the user's name: no
        // second name of the same text.
        zfb::Query find(m_dm.taTemp());
        find.prepare(F("SELECT id FROM ") + table() + F(" WHERE fname=:fname AND ftype=2 ORDER BY id"));
        find.setText(F("fname"), alias);
        find.open();
        id = find.next() ? find.asInt(0) : 0;
        find.close();
        zfb::Query q(m_dm.taTemp());
        // Promoting the automatic record keeps its id, so cards already pointing to it stay valid;
        // only ftype changes, so only :id is bound. When several share the text, the lowest id is
        // taken.
        if (id) {
            sql = F("UPDATE ") + table() + F(" SET ftype=1 WHERE id=:id");
            q.prepare(sql);
        } else {
            QString why;
            id = m_dm.gen_id(m_mode == MatchMode::Goods ? F("GEN_TGOODS_ID") : F("GEN_TVENDORS_ID"), &why);
            if (id == 0)
                throw zfb::Error(why);
            sql = m_mode == MatchMode::Goods ? F("INSERT INTO tgoods(id,fname,ftype)VALUES(:id,:fname,1)")
                                             : F("INSERT INTO tvendors(id,fname,fname_rus,ftype)VALUES(:id,:fname,:fname,1)");
            q.prepare(sql);
            q.setText(F("fname"), alias);
        }
        q.setInt(F("id"), id);
        q.execute();
        m_dm.commitRetaining();
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + sql + QLatin1Char(' ') + e.message(), m_fb, true);
        return false;
    }
    m_index.add(id, alias);
    // The record is already committed, so a failed refresh is only logged.
    try {
        m_standard.refresh();
        locateStandard(id, alias);
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + e.message(), m_fb);
    }
    // the new lines of this alias
    const bool goods = m_mode == MatchMode::Goods;
    const QString aliasField = goods ? F("foldgoods") : F("foldvendors");
    // r advances only when the line stays in the list: a line completed by pCheckGOODSVENDORS
    // leaves it, and the next line takes its position.
    for (int r = 0; r < m_lines->recordCount();) {
        m_lines->setCurrentRow(r);
        if (m_lines->asString(aliasField) != alias) {
            ++r;
            continue;
        }
        m_lines->edit();
        m_lines->setValue(goods ? F("fg_id") : F("fv_id"), id);
        m_lines->setValue(goods ? F("fgood") : F("fvendor"), alias);
        m_lines->post();
        const int before = m_lines->recordCount();
        // Only a line with both ids is completed; its result is not checked, so a failing line
        // stays bound to the new name.
        if (m_lines->asInt(F("fg_id")) > 0 && m_lines->asInt(F("fv_id")) > 0)
            pCheckGOODSVENDORS(m_dm, *m_lines, m_source, m_options, alias, m_fb);
        // Goods: only the first line of the text is bound, matching the one alias row per line
        // made for goods.
        if (goods)
            break;
        if (m_lines->recordCount() == before)
            ++r;
    }
    m_matching.remove();
    return true;
}

// Merges the other of two selected standard records into the one under the cursor, after asking;
// any other count, or an empty list, is logged and gives false.
bool PriceMatching::mergeSelected(const QList<qint64>& selectedIds)
{
    if (selectedIds.size() != 2 || m_standard.isEmpty()) {
        pWriteLog(fTrs(F("Для обьеденения нужно выбрать две строки")), m_fb);
        return false;
    }
    const qint64 survivor = m_standard.asInt(F("id"));
    const QString survivorName = m_standard.asString(F("fname"));
    // Ids {7, 12} with the cursor on 12 replace 7 by 12; both ids equal to the current one leave
    // nothing to merge.
    const qint64 replaced = selectedIds[0] == survivor ? selectedIds[1] : selectedIds[0];
    if (replaced == survivor)
        return false;
    QString replacedName;
    // The replaced name is read from the loaded rows only, so a filter that hides it leaves it
    // empty in the question.
    for (int r = 0; r < m_standard.recordCount(); ++r)
        if (m_standard.rowValue(r, m_standard.fieldIndex(F("id"))).toLongLong() == replaced)
            replacedName = m_standard.rowValue(r, m_standard.fieldIndex(F("fname"))).toString();
    if (!m_fb.askDestructive(fTrs(F("Заменить")) + F("\n") + replacedName + F("\n") + fTrs(F("на")) + F("\n") + survivorName))
        return false;
    const RecordKind kind = m_mode == MatchMode::Goods ? RecordKind::Goods : RecordKind::Vendors;
    QString why;
    const bool merged = mergeRecord(m_dm.taTemp(), m_fb, kind, survivor, replaced, listedReferences(kind), &why);
    if (!merged)
        pWriteLog(fTrs(F("Ошибка-")) + replacedName + fTrs(F(" на ")) + survivorName, m_fb);
    else
        m_index.remove(replaced);
    try {
        m_standard.refresh();
        locateStandard(survivor, survivorName);
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + e.message(), m_fb);
    }
    return merged;
}

void PriceMatching::absorbAutomaticName(const QString& alias, qint64 id)
{
    // The loader gave the supplier's text a name of its own (type 2). Once the text is an
    // alias of the chosen name, that name is merged into the chosen one (its cards and price
    // lines follow, cards of the same pair are then merged), so the alias stays valid: an
    // alias spelled like another record's name is removed by the alias check before a load.
    zfb::Query q(m_dm.taTemp());
    // Other automatic records of exactly this text; the chosen record is excluded even when it is
    // of type 2.
    q.prepare(F("SELECT id FROM ") + table() + F(" WHERE fname=:fname AND ftype=2 AND id<>:id"));
    q.setText(F("fname"), alias);
    q.setInt(F("id"), id);
    q.open();
    QList<qint64> automatic;
    while (q.next())
        automatic << q.asInt(0);
    q.close();
    if (automatic.isEmpty())
        return;
    const RecordKind kind = m_mode == MatchMode::Goods ? RecordKind::Goods : RecordKind::Vendors;
    QString why;
    // A failed merge throws and stops the rest; save catches it, and its commit is then skipped.
    for (qint64 other : automatic)
        if (!mergeRecord(m_dm.taTemp(), m_fb, kind, id, other, listedReferences(kind), &why, false))
            throw zfb::Error(why);
    // cards of the same goods and manufacturer that the merge brought together
    zfb::Query pairs(m_dm.taTemp());
    // Groups of cards sharing this record and one counterpart, keeping the lowest card id: cards
    // 10 and 15 for this goods and manufacturer 7 give (10, 7), and card 15 is merged into 10.
    pairs.prepare(m_mode == MatchMode::Goods
                      ? F("SELECT MIN(id), fvendors_id FROM tgoodsvendors WHERE fgoods_id=:id GROUP BY fvendors_id HAVING COUNT(*)>1")
                      : F("SELECT MIN(id), fgoods_id FROM tgoodsvendors WHERE fvendors_id=:id GROUP BY fgoods_id HAVING COUNT(*)>1"));
    pairs.setInt(F("id"), id);
    pairs.open();
    QList<std::pair<qint64, qint64>> groups;
    while (pairs.next())
        groups.append({pairs.asInt(0), pairs.asInt(1)});
    pairs.close();
    for (const auto& [keep, otherKey] : groups) {
        zfb::Query cards(m_dm.taTemp());
        cards.prepare(m_mode == MatchMode::Goods
                          ? F("SELECT id FROM tgoodsvendors WHERE fgoods_id=:id AND fvendors_id=:o AND id<>:keep")
                          : F("SELECT id FROM tgoodsvendors WHERE fvendors_id=:id AND fgoods_id=:o AND id<>:keep"));
        cards.setInt(F("id"), id);
        cards.setInt(F("o"), otherKey);
        cards.setInt(F("keep"), keep);
        cards.open();
        QList<qint64> extra;
        while (cards.next())
            extra << cards.asInt(0);
        cards.close();
        for (qint64 card : extra)
            if (!mergeRecord(m_dm.taTemp(), m_fb, RecordKind::GoodsCard, keep, card, listedReferences(RecordKind::GoodsCard),
                             &why, false))
                throw zfb::Error(why);
        fFoldSupplierLines(m_dm.taTemp(), keep);
    }
}

// The alias row is written only when the same text does not already point to this record;
// automatic names of the text are merged in first. Nothing is committed here.
void PriceMatching::storeAlias(const QString& alias, qint64 id)
{
    absorbAutomaticName(alias, id);
    const bool goods = m_mode == MatchMode::Goods;
    zfb::Query have(m_dm.taTemp());
    have.prepare(goods ? F("SELECT id FROM tlistgoods WHERE fname=:fname AND fgoods_id=:ref")
                       : F("SELECT id FROM tlistvendors WHERE fname=:fname AND fvendors_id=:ref"));
    have.setText(F("fname"), alias);
    have.setInt(F("ref"), id);
    have.open();
    const bool stored = have.next();
    have.close();
    if (stored)
        return;
    zfb::Query q(m_dm.taTemp());
    q.prepare(goods ? F("INSERT INTO tlistgoods(id,fname,fgoods_id)VALUES(gen_id(GEN_TLISTGOODS_ID,1),:fname,:ref)")
                    : F("INSERT INTO tlistvendors(id,fname,fvendors_id)VALUES(gen_id(GEN_TLISTVENDORS_ID,1),:fname,:ref)"));
    q.setText(F("fname"), alias);
    q.setInt(F("ref"), id);
    q.execute();
}

int PriceMatching::save()
{
    if (!m_lines)
        return 0;
    zentor::BusyScope busy(m_fb);
    // The filter is dropped so rows it hides are saved too.
    m_matching.clearFilter();
    const bool goods = m_mode == MatchMode::Goods;
    const QString aliasField = goods ? F("foldgoods") : F("foldvendors");
    QString alias;
    try {
        // next() is called only for rows that stay; a removed row is not followed by next().
        for (m_matching.first(); !m_matching.isEmpty() && !m_matching.eof();) {
            const qint64 id = m_matching.asInt(F("fid"));
            const QString name = m_matching.asString(F("fname"));
            alias = m_matching.asString(F("foldname"));
            if (id <= 0 || name.isEmpty()) {
                m_matching.next();
                continue;
            }
            // goods: the first line of this alias still without a goods name; manufacturers:
            // every line of this alias
            const QString idField = goods ? F("fg_id") : F("fv_id");
            QList<int> rows;
            for (int r = 0; r < m_lines->recordCount(); ++r)
                if (m_lines->rowValue(r, m_lines->fieldIndex(aliasField)).toString() == alias &&
                    (!goods || m_lines->rowValue(r, m_lines->fieldIndex(idField)).toLongLong() == 0)) {
                    rows << r;
                    if (goods)
                        break;
                }
            // A manufacturer alias is stored even with no line of the text; a goods alias only
            // when a line is left to bind.
            if (!rows.isEmpty() || !goods)
                storeAlias(alias, id);
            // completed lines leave the list: walk from the last. A line that fails is told
            // and stays unbound with its binding row; the other lines of the save go on.
            bool failed = false;
            // Walking from the last position keeps earlier positions valid when a completed line
            // leaves the list.
            for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                m_lines->setCurrentRow(*it);
                // The old values are kept so a failed completion can put the line back.
                const QVariant oldId = m_lines->value(idField);
                const QVariant oldName = m_lines->value(goods ? F("fgood") : F("fvendor"));
                m_lines->edit();
                m_lines->setValue(idField, id);
                m_lines->setValue(goods ? F("fgood") : F("fvendor"), name);
                m_lines->post();
                // A line with only one of the two ids stays bound and counts as done; only a
                // failed completion is undone.
                if (m_lines->asInt(F("fg_id")) > 0 && m_lines->asInt(F("fv_id")) > 0 &&
                    !pCheckGOODSVENDORS(m_dm, *m_lines, m_source, m_options, alias, m_fb)) {
                    m_lines->setCurrentRow(*it);
                    m_lines->edit();
                    m_lines->setValue(idField, oldId);
                    m_lines->setValue(goods ? F("fgood") : F("fvendor"), oldName);
                    m_lines->post();
                    failed = true;
                }
            }
            // A row with a failed line stays for another try; otherwise it leaves the list.
            if (failed)
                m_matching.next();
            else
                m_matching.remove();
        }
        // One commit covers the alias rows and merges; a thrown error skips it and is logged with
        // the alias being saved.
        m_dm.commitRetaining();
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + alias + F(" ; ") + e.message(), m_fb, true);
    }
    return m_lines->recordCount();
}

}  // namespace zmatch
