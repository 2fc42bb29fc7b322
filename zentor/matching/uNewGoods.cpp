/*
 * Turns lines of a supplier's price list that have no goods card into database records, and keeps
 * the in-memory line dataset in step. pInsertNewGoodsVendors creates any missing goods name,
 * manufacturer and card, then writes or refreshes the supplier's price line. pCheckGOODSVENDORS
 * ties a line whose name and manufacturer are already chosen to a card, then removes the line from
 * the list. fLoadStrandedLines refills the dataset from price lines whose names are of type 2 or
 * more. The writes of each line run under a savepoint on TdmPrice's working transaction. The
 * supplier and price date come from the line when it has them, else from the caller.
 */
#include "zentor/matching/uNewGoods.h"

#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/FbError.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"

#include <QVariant>

#include <algorithm>

namespace zmatch {

namespace {

QString F(const char* text) { return QString::fromUtf8(text); }

// The writes of one line: undone together when the line fails, so that a failed line leaves
// nothing half-written for the commit of the next one.
class LineScope {
public:
    explicit LineScope(TdmPrice& dm) : m_dm(dm) { run(F("SAVEPOINT ZENTOR_LINE")); }
    // This runs without done() when an exception leaves the line's try block. The line's writes
    // are then undone before the catch logs the line.
    ~LineScope()
    {
        if (m_done)
            return;
        try {
            run(F("ROLLBACK TO SAVEPOINT ZENTOR_LINE"));
        } catch (...) {
            // a commit on the way already ended the savepoint: what it wrote stays
        }
    }
    void done()
    {
        // The flag is set before the release, so the destructor never rolls back a line that
        // finished, even when the release itself fails.
        m_done = true;
        try {
            run(F("RELEASE SAVEPOINT ZENTOR_LINE"));
        } catch (...) {
        }
    }

private:
    void run(const QString& sql)
    {
        zfb::Query q(m_dm.taTemp());
        q.prepare(sql);
        q.execute();
    }
    TdmPrice& m_dm;
    bool m_done = false;
};

// One statement on the working transaction; values only as parameters.
struct Sql {
    // The statement is prepared when the object is built. Parameters are then set by chained
    // calls, and the query runs through run() or first().
    explicit Sql(TdmPrice& dm, const QString& text) : q(dm.taTemp()) { q.prepare(text); }
    Sql& text(const char* name, const QString& v)
    {
        q.setText(QString::fromLatin1(name), v);
        return *this;
    }
    Sql& num(const char* name, qint64 v)
    {
        q.setInt(QString::fromLatin1(name), v);
        return *this;
    }
    Sql& dbl(const char* name, double v)
    {
        q.setDouble(QString::fromLatin1(name), v);
        return *this;
    }
    Sql& date(const char* name, const QDateTime& v)
    {
        // An invalid date binds as NULL. For example, a line without a fit date stores ffitdate
        // NULL.
        if (v.isValid())
            q.setDateTime(QString::fromLatin1(name), v);
        else
            q.setNull(QString::fromLatin1(name));
        return *this;
    }
    void run() { q.execute(); }
    // The first column of the first row; 0 when there is none.
    qint64 first()
    {
        q.open();
        const qint64 v = q.next() ? q.asInt(0) : 0;
        q.close();
        return v;
    }
    zfb::Query q;
};

// gen_id reports a failure as 0 with a reason. Throwing zfb::Error sends that reason to the line's
// catch, and the savepoint undoes the line.
qint64 nextKey(TdmPrice& dm, const QString& generator)
{
    QString why;
    const qint64 id = dm.gen_id(generator, &why);
    if (id == 0)
        throw zfb::Error(why);
    return id;
}

// The standard name of this kind spelled exactly so (any type); 0 when there is none.
qint64 nameKey(TdmPrice& dm, bool vendor, const QString& name)
{
    // When several names are spelled the same, ORDER BY id with first() picks the lowest key.
    return Sql(dm, vendor ? F("SELECT id FROM tvendors WHERE fname=:fname ORDER BY id")
                          : F("SELECT id FROM tgoods WHERE fname=:fname ORDER BY id"))
        .text("fname", name)
        .first();
}

// The lowest card of this name and manufacturer; 0 when the pair has no card.
qint64 cardKey(TdmPrice& dm, qint64 goods, qint64 vendor)
{
    return Sql(dm, F("SELECT id FROM tgoodsvendors WHERE fgoods_id=:g AND fvendors_id=:v ORDER BY id"))
        .num("g", goods)
        .num("v", vendor)
        .first();
}

// A date-only value becomes midnight of that day, so both column kinds bind as a timestamp. A
// missing value gives an invalid QDateTime, which Sql::date writes as NULL.
QDateTime lineDate(const zfb::Dataset& lines, const char* field)
{
    const QVariant v = lines.value(QString::fromLatin1(field));
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

// Callers run this before opening the savepoint, so a line with a bad code fails with nothing
// written.
qint64 codeOf(const zfb::Dataset& lines)
{
    qint64 code = 0;
    const QString text = lines.asString(F("fcodeout"));
    if (!fLineCode(text, &code))
        throw zfb::Error(fTrs(F("Код поставщика не является целым числом-")) + text);
    return code;
}

// Sets the values of the current line (browse mode afterwards).
void setLine(zfb::Dataset& lines, const QList<std::pair<const char*, QVariant>>& values)
{
    // The current row is edited and posted in one step, so the dataset is back in browse mode when
    // this returns.
    lines.edit();
    for (const auto& [name, value] : values)
        lines.setValue(QString::fromLatin1(name), value);
    lines.post();
}

}  // namespace

// Blank text means "no code" and gives 0. " 42 " gives 42. "A12" returns false and *code is 0, as
// QString::toLongLong returns 0 on failure.
bool fLineCode(const QString& text, qint64* code)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *code = 0;
        return true;
    }
    bool ok = false;
    *code = t.toLongLong(&ok);
    return ok;
}

// The current line overrides the fallback only when the dataset has an fsuppliers_id column and
// the line's supplier is non-zero. A line with supplier 7 and no price date gives supplier 7 with
// the fallback date.
NewLinesSource fLineSource(const zfb::Dataset& lines, const NewLinesSource& fallback)
{
    NewLinesSource source = fallback;
    if (lines.isEmpty() || lines.fieldIndex(QStringLiteral("fsuppliers_id")) < 0)
        return source;
    if (const qint64 supplier = lines.asInt(QStringLiteral("fsuppliers_id")); supplier != 0) {
        source.supplierId = supplier;
        if (lines.fieldIndex(QStringLiteral("fpricedate")) >= 0 && !lines.isNull(QStringLiteral("fpricedate")))
            source.priceDate = lines.asDateTime(QStringLiteral("fpricedate"));
    }
    return source;
}

bool pInsertNewGoodsVendors(TdmPrice& dm, zfb::Dataset& lines, const NewLinesSource& given, zentor::Feedback& fb,
                            bool* added, QString* error)
{
    const NewLinesSource source = fLineSource(lines, given);
    if (added)
        *added = false;
    // An empty dataset, or a line that already has a card, needs nothing: the call returns true
    // and *added stays false.
    if (lines.isEmpty() || lines.asInt(F("fgv_id")) != 0)
        return true;
    const QString fgood = lines.asString(F("fgood"));
    try {
        const qint64 code = codeOf(lines);
        LineScope scope(dm);
        // 1. goods name
        const QString oldGoods = lines.asString(F("foldgoods"));
        qint64 g = lines.asInt(F("fg_id"));
        QString goodsName = fgood;
        // With no chosen goods name, the line's own load text (foldgoods) is looked up. When the
        // name is missing it is inserted with type 2, and the line then shows that text as its
        // name.
        if (g == 0) {
            goodsName = oldGoods;
            g = nameKey(dm, false, oldGoods);
            if (g == 0) {
                g = nextKey(dm, F("GEN_TGOODS_ID"));
                Sql(dm, F("INSERT INTO tgoods(id,fname,ftype)VALUES(:id,:fname,2)")).num("id", g).text("fname", oldGoods).run();
                // The commit comes right after the new name. As LineScope's destructor notes, a
                // commit on the way leaves this write in place even if the line fails later.
                dm.commitRetaining();
            }
        }
        // 2. manufacturer; a line without one takes the placeholder manufacturer, as the loader does
        const QString oldVendor = lines.asString(F("foldvendors"));
        qint64 v = lines.asInt(F("fv_id"));
        QString vendorName = lines.asString(F("fvendor"));
        // No chosen manufacturer and a blank load text give manufacturer key 1, the placeholder.
        // fLoadStrandedLines likewise excludes key 1 from the lines it reloads.
        if (v == 0 && oldVendor.trimmed().isEmpty()) {
            v = 1;
        } else if (v == 0) {
            vendorName = oldVendor;
            v = nameKey(dm, true, oldVendor);
            if (v == 0) {
                v = nextKey(dm, F("GEN_TVENDORS_ID"));
                Sql(dm, F("INSERT INTO tvendors(id,fname,fname_rus,ftype)VALUES(:id,:fname,:fname,2)"))
                    .num("id", v)
                    .text("fname", oldVendor)
                    .run();
                dm.commitRetaining();
            }
        }
        // 3. goods card
        qint64 card = cardKey(dm, g, v);
        if (card == 0) {
            card = nextKey(dm, F("GEN_TGOODSVENDORS_ID"));
            Sql(dm, F("INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id,fbarcode,fmorion,fuzdk,fbox,fgauge,fnumberreg,fnumbersert)"
                      "VALUES(:id,:g,:v,:fbarcode,:fmorion,:fuzdk,:fbox,:fgauge,:fnumberreg,:fnumbersert)"))
                .num("id", card)
                .num("g", g)
                .num("v", v)
                .text("fbarcode", lines.asString(F("fbarcode")))
                .num("fmorion", lines.asInt(F("fmorion")))
                .text("fuzdk", lines.asString(F("fuktzed")))
                .num("fbox", lines.asInt(F("fbox")))
                .text("fgauge", lines.asString(F("fguage")))
                .text("fnumberreg", lines.asString(F("fnumberreg")))
                .text("fnumbersert", lines.asString(F("fnumbersert")))
                .run();
            // The comment is stored only with a new card, cut to its first 3000 characters.
            const QString comment = lines.asString(F("fcomment"));
            if (!comment.isEmpty()) {
                Sql(dm, F("INSERT INTO tgvcomment(id,fcomment,fgoodsvendors_id)VALUES(:id,:fcomment,:card)"))
                    .num("id", nextKey(dm, F("GEN_TGVCOMMENT_ID")))
                    .text("fcomment", comment.left(3000))
                    .num("card", card)
                    .run();
            }
        }
        // 4. the supplier's price line; a line of this supplier, card and code is refreshed
        // instead of doubled
        const qint64 priceLine = Sql(dm, F("SELECT id FROM tprice WHERE fsuppliers_id=:sp AND fgoodsvendors_id=:card "
                                           "AND fcodeout=:code ORDER BY id"))
                                     .num("sp", source.supplierId)
                                     .num("card", card)
                                     .num("code", code)
                                     .first();
        // A price line of this supplier, card and exact code is updated in place: prices, dates,
        // currency and total are refreshed, and its texts and references stay. Otherwise a new
        // line is inserted with list references 1,1 and the load's texts.
        Sql price(dm, priceLine
                          ? F("UPDATE tprice SET fprice=:fprice,fpriceout=:fpriceout,ftype=1,fdate=:fdate,fnds=:fnds,"
                              "fcurrency=:fcurrency,ffitdate=:ffitdate,ftotal=:ftotal WHERE id=:id")
                          : F("INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,ftype,fdate,fcodeout,"
                              "fnds,fcurrency,flistgoods_id,flistvendors_id,ffitdate,ftotal,fgood,fvendor,fbox,fbarcode,fmorion)"
                              "VALUES(gen_id(GEN_TPRICE_ID,1),:sp,:card,:fprice,:fpriceout,1,:fdate,:code,:fnds,:fcurrency,"
                              "1,1,:ffitdate,:ftotal,:fgood,:fvendor,:fbox,:fbarcode,:fmorion)"));
        if (priceLine) {
            price.num("id", priceLine);
        } else {
            price.num("sp", source.supplierId)
                .num("card", card)
                .num("code", code)
                .text("fgood", oldGoods)
                .text("fvendor", oldVendor)
                .num("fbox", lines.asInt(F("fbox")))
                .text("fbarcode", lines.asString(F("fbarcode")))
                .num("fmorion", lines.asInt(F("fmorion")));
        }
        // These parameters exist in both statements, so they are bound after the statement is
        // chosen.
        price.dbl("fprice", lines.asDouble(F("fprice")))
            .dbl("fpriceout", lines.asDouble(F("fpriceout")))
            .date("fdate", source.priceDate)
            .num("fnds", lines.asInt(F("fnds")))
            .num("fcurrency", lines.asInt(F("fcurrency")))
            .date("ffitdate", lineDate(lines, "ffitdate"))
            .num("ftotal", qRound64(lines.asDouble(F("ftotal"))))
            .run();
        // The savepoint is released only after every write of the line succeeded.
        scope.done();
        // 5. the line now has its card: a second addition passes it over
        setLine(lines, {{"fg_id", g}, {"fv_id", v}, {"fgv_id", card}, {"fgood", goodsName}, {"fvendor", vendorName}});
        if (added)
            *added = true;
        return true;
    } catch (const zfb::Error& e) {
        // The log names the line by its chosen name, or by its load text when no name was chosen.
        pWriteLog(fTrs(F("Ошибка-")) + (fgood.isEmpty() ? lines.asString(F("foldgoods")) : fgood) + QLatin1Char(' ') + e.message(), fb);
        return zentor::setError(error, e.message());
    }
}

int fAddNewLines(TdmPrice& dm, zfb::Dataset& lines, const QList<int>& rows, const NewLinesSource& source,
                 zentor::Feedback& fb)
{
    // Each row is tried on its own. A failing row is logged inside pInsertNewGoodsVendors and the
    // loop goes on. count includes only rows that got a card now, not rows that already had one.
    int count = 0;
    {
        // The inner braces end the progress display before the final commit.
        zentor::ProgressScope progress(fb, rows.size());
        for (int row : rows) {
            if (row < 0 || row >= lines.recordCount())
                continue;
            lines.setCurrentRow(row);
            bool added = false;
            if (pInsertNewGoodsVendors(dm, lines, source, fb, &added) && added)
                ++count;
            progress.step();
        }
    }
    try {
        dm.commitRetaining();
    } catch (const zfb::Error& e) {
        pWriteLog(fTrs(F("Ошибка-")) + e.message(), fb, true);
        return 0;
    }
    return count;
}

int fLoadStrandedLines(TdmPrice& dm, zfb::Dataset& lines, NewLinesSource* firstSource, QString* error)
{
    lines.close();
    lines.open();
    const int supplierField = lines.fieldIndex(F("fsuppliers_id")), dateField = lines.fieldIndex(F("fpricedate"));
    try {
        zfb::Query q(dm.taTemp());
        q.prepare(F("SELECT p.fsuppliers_id, p.fdate, p.fgood, p.fvendor, p.fcodeout, p.fprice, p.fpriceout, p.ftotal, "
                    "p.fnds, p.ffitdate, p.fcurrency, p.fbox, p.fbarcode, p.fmorion, gv.id, gv.fgoods_id, gv.fvendors_id, "
                    "g.fname, g.ftype, v.fname, v.ftype, gv.fuzdk, gv.fgauge, gv.fnumbersert, gv.fnumberreg, gv.fbarcode, "
                    "gv.fbox, gv.fmorion "
                    "FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id "
                    "JOIN tgoods g ON g.id=gv.fgoods_id JOIN tvendors v ON v.id=gv.fvendors_id "
                    "WHERE g.ftype>=2 OR (v.ftype>=2 AND v.id<>1) "
                    "ORDER BY p.fsuppliers_id, p.fgood, p.id"));
        q.open();
        while (q.next()) {
            // For such a name, fgood or fvendor and fg_id or fv_id are left empty, so the line
            // waits for a name to be chosen. A line with manufacturer 1 keeps its manufacturer.
            const bool goodsOpen = q.asInt(18) >= 2, vendorOpen = q.asInt(16) != 1 && q.asInt(20) >= 2;
            // An empty text on the price line falls back to the name's own text.
            const QString goodsText = q.asString(2).trimmed().isEmpty() ? q.asString(17) : q.asString(2);
            const QString vendorText = q.asString(3).trimmed().isEmpty() ? q.asString(19) : q.asString(3);
            const qint64 code = q.asInt(4);
            // The price line's value wins; the card's value is taken when the line's value is
            // empty. Example: fbox 0 on the line and 12 on the card gives 12.
            const QString barcode = q.asString(12).isEmpty() ? q.asString(25) : q.asString(12);
            lines.append();
            lines.setValue(F("fgood"), goodsOpen ? QString() : q.asString(17));
            lines.setValue(F("foldgoods"), goodsText);
            lines.setValue(F("fvendor"), vendorOpen ? QString() : q.asString(19));
            lines.setValue(F("foldvendors"), vendorText);
            lines.setValue(F("fbarcode"), barcode);
            lines.setValue(F("fprice"), q.asDouble(5));
            lines.setValue(F("fpriceout"), q.asDouble(6));
            lines.setValue(F("ftotal"), q.asDouble(7));
            lines.setValue(F("fguage"), q.asString(22));
            lines.setValue(F("fbox"), q.asInt(11) ? q.asInt(11) : q.asInt(26));
            lines.setValue(F("fcodeout"), code ? QString::number(code) : QString());
            lines.setValue(F("fmorion"), q.asInt(13) ? q.asInt(13) : q.asInt(27));
            lines.setValue(F("fnds"), q.asInt(8));
            lines.setValue(F("ffitdate"), q.value(9));
            lines.setValue(F("fuktzed"), q.asString(21));
            lines.setValue(F("fg_id"), goodsOpen ? 0 : q.asInt(15));
            lines.setValue(F("fv_id"), vendorOpen ? 0 : q.asInt(16));
            // fgv_id keeps the card the price line is tied to. pCheckGOODSVENDORS reads it as the
            // load card and moves this price line rather than add a second one.
            lines.setValue(F("fgv_id"), q.asInt(14));
            lines.setValue(F("fnumbersert"), q.asString(23));
            lines.setValue(F("fnumberreg"), q.asString(24));
            lines.setValue(F("fcurrency"), q.asInt(10));
            if (supplierField >= 0)
                lines.setValue(F("fsuppliers_id"), q.asInt(0));
            if (dateField >= 0)
                lines.setValue(F("fpricedate"), q.asDateTime(1));
            lines.post();
            // recordCount() is 1 right after the first row is posted, so firstSource takes the
            // first supplier and date in the select's order.
            if (firstSource && lines.recordCount() == 1)
                *firstSource = {q.asInt(0), q.asDateTime(1)};
        }
        q.close();
    } catch (const zfb::Error& e) {
        lines.close();
        lines.open();
        zentor::setError(error, e.message());
        // -1 marks a failure, set apart from 0, which is a successful load that found nothing.
        return -1;
    }
    lines.first();
    return lines.recordCount();
}

// Clears the barcode of the card the current line is tied to, then detaches the line from its
// card, name and manufacturer. The line shows as unmatched again. A line without a card is only
// detached.
bool fUndoBarcodeBinding(TdmPrice& dm, zfb::Dataset& lines, QString* error)
{
    if (lines.isEmpty())
        return true;
    try {
        const qint64 card = lines.asInt(F("fgv_id"));
        if (card != 0) {
            Sql(dm, F("UPDATE tgoodsvendors SET fbarcode=NULL WHERE id=:id")).num("id", card).run();
            dm.commitRetaining();
        }
        setLine(lines, {{"fgv_id", 0}, {"fg_id", 0}, {"fv_id", 0}, {"fgood", QString()}, {"fvendor", QString()}});
        return true;
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
}

// For each unmatched row, checks the goods name first and then the manufacturer. A side that is
// already chosen, blank, or spelled exactly like an existing name is skipped. The first side whose
// best suggestion reaches kNearCertainScore is reported, at most one per row.
QList<NearMatch> fNearCertainLines(TdmPrice& dm, zfb::Dataset& lines, const QList<int>& rows,
                                   const zentor::SuggestIndex& goods, const zentor::SuggestIndex& vendors,
                                   QString* error)
{
    QList<NearMatch> out;
    const int gvField = lines.fieldIndex(F("fgv_id")), gField = lines.fieldIndex(F("fg_id")),
              vField = lines.fieldIndex(F("fv_id")), goodsField = lines.fieldIndex(F("foldgoods")),
              vendorField = lines.fieldIndex(F("foldvendors"));
    try {
        for (int row : rows) {
            if (row < 0 || row >= lines.recordCount() || lines.rowValue(row, gvField).toLongLong() != 0)
                continue;
            for (const bool vendor : {false, true}) {
                if (lines.rowValue(row, vendor ? vField : gField).toLongLong() != 0)
                    continue;
                const QString text = lines.rowValue(row, vendor ? vendorField : goodsField).toString();
                if (text.trimmed().isEmpty() || nameKey(dm, vendor, text) != 0)
                    continue;
                const auto best = (vendor ? vendors : goods).suggest(text, 1);
                if (!best.empty() && best.front().score >= zentor::kNearCertainScore) {
                    out.append({row, vendor, best.front()});
                    break;
                }
            }
        }
    } catch (const zfb::Error& e) {
        // On a database error, the matches found before it are still returned, and *error is set.
        zentor::setError(error, e.message());
    }
    return out;
}

// Example: rows {5,2,2} become {2,5}. The values of both rows are copied, row 5 and then row 2 are
// removed, and the rows are inserted at the top in reverse. Row 2 ends first and row 5 second.
void fMoveLinesFirst(zfb::Dataset& lines, QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QList<std::pair<QString, QVariant>>> moved;
    for (int row : rows) {
        if (row < 0 || row >= lines.recordCount())
            continue;
        QList<std::pair<QString, QVariant>> values;
        // Only stored fields are copied; calculated and row-number fields are left for the dataset
        // to fill.
        for (int f = 0; f < lines.fieldCount(); ++f)
            if (!lines.field(f).calculated && !lines.field(f).rowNumber)
                values.append({lines.field(f).name, lines.rowValue(row, f)});
        moved.append(values);
    }
    // Removing from the highest row down keeps the lower indexes valid while rows disappear.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it < 0 || *it >= lines.recordCount())
            continue;
        lines.setCurrentRow(*it);
        lines.remove();
    }
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        lines.first();
        // An empty dataset gets an append, since there is no row to insert before.
        if (lines.isEmpty())
            lines.append();
        else
            lines.insert();
        for (const auto& [name, value] : *it)
            lines.setValue(name, value);
        lines.post();
    }
    lines.first();
}

bool pCheckGOODSVENDORS(TdmPrice& dm, zfb::Dataset& lines, const NewLinesSource& given, const CompleteOptions& options,
                        const QString& alias, zentor::Feedback& fb, QString* error)
{
    const NewLinesSource source = fLineSource(lines, given);
    if (lines.isEmpty())
        return true;
    try {
        const qint64 g = lines.asInt(F("fg_id")), v = lines.asInt(F("fv_id"));
        // Nothing is done until both a name and a manufacturer are chosen. The call returns true
        // and the line stays in the list.
        if (g <= 0 || v <= 0)
            return true;
        const qint64 code = codeOf(lines);
        LineScope scope(dm);
        // 1. alias references
        const QString oldGoods = lines.asString(F("foldgoods")), oldVendor = lines.asString(F("foldvendors"));
        qint64 lg = Sql(dm, F("SELECT id FROM tlistgoods WHERE fname=:fname ORDER BY id")).text("fname", oldGoods).first();
        qint64 lv = Sql(dm, F("SELECT id FROM tlistvendors WHERE fname=:fname ORDER BY id")).text("fname", oldVendor).first();
        // A load text missing from the alias lists links the price line to list entry 1.
        if (lg == 0)
            lg = 1;
        if (lv == 0)
            lv = 1;
        // 2. the goods card
        qint64 card = cardKey(dm, g, v);
        // With the placeholder manufacturer and no card for it, the option takes the lowest card
        // of the goods name, whatever its manufacturer.
        if (card == 0 && v == 1 && options.findVendorByGoods)
            card = Sql(dm, F("SELECT id FROM tgoodsvendors WHERE fgoods_id=:g ORDER BY id")).num("g", g).first();
        const int box = int(lines.asInt(F("fbox")));
        const qint64 morion = lines.asInt(F("fmorion"));
        const QString uktzed = lines.asString(F("fuktzed")).trimmed(), barcode = lines.asString(F("fbarcode")).trimmed();
        if (card != 0) {
            // 3. fill the card's empty attributes from the line
            Sql read(dm, F("SELECT fbox,fmorion,fuzdk,fbarcode FROM tgoodsvendors WHERE id=:id"));
            read.num("id", card);
            read.q.open();
            read.q.next();
            const qint64 cardBox = read.q.asInt(0), cardMorion = read.q.asInt(1);
            const QString cardUktzed = read.q.asString(2).trimmed(), cardBarcode = read.q.asString(3).trimmed();
            read.q.close();
            // Only empty card attributes are filled. Example: line box 10 and card box 0 gives 10,
            // while card box 6 stays 6. An uktzed of "0" counts as empty.
            Sql(dm, F("UPDATE tgoodsvendors SET fbox=:fbox,fmorion=:fmorion,fuzdk=:fuzdk,fbarcode=:fbarcode WHERE id=:id"))
                .num("fbox", box != 0 && cardBox == 0 ? box : cardBox)
                .num("fmorion", morion != 0 && cardMorion == 0 ? morion : cardMorion)
                .text("fuzdk", !uktzed.isEmpty() && uktzed != F("0") && cardUktzed.isEmpty() ? uktzed : cardUktzed)
                .text("fbarcode", !barcode.isEmpty() && cardBarcode.isEmpty() ? barcode : cardBarcode)
                .num("id", card)
                .run();
        } else {
            // 4. a new card
            card = nextKey(dm, F("GEN_TGOODSVENDORS_ID"));
            Sql(dm, F("INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id,fmorion,fbarcode,fuzdk,fbox)"
                      "VALUES(:id,:g,:v,:fmorion,:fbarcode,:fuzdk,:fbox)"))
                .num("id", card)
                .num("g", g)
                .num("v", v)
                .num("fmorion", morion)
                .text("fbarcode", barcode)
                .text("fuzdk", uktzed == F("0") ? QString() : uktzed)
                .num("fbox", box)
                .run();
        }
        // The supplier's price line of the card, as a reload finds it: the one of this
        // supplier code, else one without a code, is refreshed. Otherwise the line the load
        // wrote for this supplier's code on the card it was tied to moves to this card (no
        // second line for one row of the list); a line the load did not write refreshes the
        // supplier's line of the card; only then a new line.
        qint64 priceLine = Sql(dm, F("SELECT id FROM tprice WHERE fsuppliers_id=:sp AND fgoodsvendors_id=:card "
                                     "AND COALESCE(fcodeout,0) IN (:code,0) ORDER BY CASE WHEN fcodeout=:code THEN 0 ELSE 1 END,id"))
                               .num("sp", source.supplierId)
                               .num("card", card)
                               .num("code", code)
                               .first();
        const qint64 loadCard = lines.asInt(F("fgv_id"));
        // The price line is looked for on the card the line was loaded with. When found, it moves
        // to the chosen card with the new list references and is then refreshed below.
        if (priceLine == 0 && loadCard != 0 && loadCard != card) {
            priceLine = Sql(dm, F("SELECT id FROM tprice WHERE fsuppliers_id=:sp AND fgoodsvendors_id=:old "
                                  "AND fcodeout=:code ORDER BY id"))
                            .num("sp", source.supplierId)
                            .num("old", loadCard)
                            .num("code", code)
                            .first();
            if (priceLine)
                Sql(dm, F("UPDATE tprice SET fgoodsvendors_id=:card,flistgoods_id=:lg,flistvendors_id=:lv WHERE id=:id"))
                    .num("card", card)
                    .num("lg", lg)
                    .num("lv", lv)
                    .num("id", priceLine)
                    .run();
        }
        // Only a line that had no load card falls back to any line of this supplier on the card,
        // whatever its code.
        if (priceLine == 0 && loadCard == 0)
            priceLine = Sql(dm, F("SELECT id FROM tprice WHERE fsuppliers_id=:sp AND fgoodsvendors_id=:card ORDER BY id"))
                            .num("sp", source.supplierId)
                            .num("card", card)
                            .first();
        // The update also writes fcodeout, so a line found without a code takes the line's code.
        Sql price(dm, priceLine
                          ? F("UPDATE tprice SET fdate=:fdate,fnds=:fnds,fcodeout=:code,ftotal=:ftotal,fprice=:fprice,"
                              "ffitdate=:ffitdate,ftype=1 WHERE id=:id")
                          : F("INSERT INTO tprice(id,fsuppliers_id,fgoodsvendors_id,flistgoods_id,flistvendors_id,fdate,fnds,"
                              "fcodeout,ftotal,fprice,ffitdate,ftype,fpriceout,fcurrency,fgood,fvendor,fbox,fbarcode,fmorion)"
                              "VALUES(gen_id(GEN_TPRICE_ID,1),:sp,:card,:lg,:lv,:fdate,:fnds,:code,:ftotal,:fprice,:ffitdate,1,"
                              ":fpriceout,:fcurrency,:fgood,:fvendor,:fbox,:fbarcode,:fmorion)"));
        if (priceLine) {
            price.num("id", priceLine);
        } else {
            price.num("sp", source.supplierId)
                .num("card", card)
                .num("lg", lg)
                .num("lv", lv)
                .dbl("fpriceout", lines.asDouble(F("fpriceout")))
                .num("fcurrency", lines.asInt(F("fcurrency")))
                .text("fgood", oldGoods)
                .text("fvendor", oldVendor)
                .num("fbox", box)
                .text("fbarcode", barcode)
                .num("fmorion", morion);
        }
        price.date("fdate", source.priceDate)
            .num("fnds", lines.asInt(F("fnds")))
            .num("code", code)
            .num("ftotal", qRound64(lines.asDouble(F("ftotal"))))
            .dbl("fprice", lines.asDouble(F("fprice")))
            .date("ffitdate", lineDate(lines, "ffitdate"))
            .run();
        // 5. the line is done
        scope.done();
        // The list row is removed and the transaction committed only after the savepoint is
        // released, so a failed line stays in the list with its writes undone.
        lines.remove();
        dm.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        // The alias in the log tells which list the failing line came from.
        pWriteLog(fTrs(F("Ошибка-")) + alias + F(" ; ") + e.message(), fb, true);
        return zentor::setError(error, e.message());
    }
}

}  // namespace zmatch
