// The price-list loader (see uLoadPrice.h).

#include "zentor/pricelist/uLoadPrice.h"

#include "common/uExport.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/db/uSQLFunc.h"
#include "zentor/matching/uRepairs.h"
#include "zentor/pricelist/uVendorCodes.h"

#include <ibase.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace zprice {

namespace {

const QString kBreak = QStringLiteral("\r\n");

QString errorText(const std::exception& e)
{
    if (auto* fb = dynamic_cast<const zfb::Error*>(&e))
        return fb->message();
    return QString::fromUtf8(e.what());
}

// True for an error that is no fault of the row: the database cannot take this load's writes
// at all (disk full or another I/O failure, the connection lost or shut down, a lock
// conflict or deadlock with another transaction, memory exhausted). Such an error ends the
// load; any other one (a bad value, a rule of a table) fails only its row.
bool concernsWholeFile(const std::exception& e, const zfb::Transaction* tr)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return true;
    const auto* fb = dynamic_cast<const zfb::Error*>(&e);
    if (!fb)
        return false;
    switch (fb->gdsCode()) {
    case isc_io_error:
    case isc_io_create_err:
    case isc_io_open_err:
    case isc_io_close_err:
    case isc_io_read_err:
    case isc_io_write_err:
    case isc_io_delete_err:
    case isc_io_access_err:
    case isc_io_32bit_exceeded_err:
    case isc_out_of_temp_space:
    case isc_old_no_space:
    case isc_virmemexh:
    case isc_bug_check:
    case isc_db_corrupt:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_server_shutdown:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_att_shutdown:
    case isc_bad_db_handle:
    case isc_bad_trans_handle:
    case isc_deadlock:
    case isc_lock_conflict:
    case isc_update_conflict:
    case isc_lock_timeout:
    case isc_cancelled:
        return true;
    default:
        break;
    }
    // the layer's own errors once the server is gone ("Database is not connected" ...)
    return tr && tr->hasDatabase() && (tr->database().isLost() || !tr->database().isOpen());
}

// The form in which the database compares a text with a stored one: what the code page
// keeps of it, trailing blanks ignored.
QString keyOf(const QString& text)
{
    // ASCII and the Russian and Ukrainian letters pass unchanged; anything else is taken
    // through the code page.
    bool plain = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && !(u >= 0x0410 && u <= 0x044F) && u != 0x0406 && u != 0x0456 && u != 0x0407 && u != 0x0457
            && u != 0x0404 && u != 0x0454 && u != 0x0490 && u != 0x0491 && u != 0x0401 && u != 0x0451 && u != 0x2116) {
            plain = false;
            break;
        }
    }
    QString k = plain ? text : zfb::fromCp1251(zfb::toCp1251(text));
    int end = int(k.size());
    while (end > 0 && k.at(end - 1) == QLatin1Char(' '))
        --end;
    k.truncate(end);
    return k;
}

// The sum of nanoseconds spent inside a scope.
class Stopwatch {
public:
    explicit Stopwatch(qint64& sink) : m_sink(sink) { m_t.start(); }
    ~Stopwatch() { m_sink += m_t.nsecsElapsed(); }

private:
    qint64& m_sink;
    QElapsedTimer m_t;
};

// What the load knows of the catalog and of the supplier's lines, read once at the start
// and changed together with every write the load makes.
struct NameRec {
    QString name;
    int type = 0;
};
struct AliasRec {
    QString name;
    qint64 target = 0;
};
struct VendorRec {
    QString name;
    int type = 0;
    qint64 code = 0;  // 0: none
    QString code2;
    qint64 country = 0;
};
struct CardRec {
    qint64 g = 0, v = 0;
    QString barcode;
    qint64 morion = 0;
    QString uzdk;
    QVariant nds;
};
struct PriceRec {
    qint64 id = 0;
    qint64 card = 0;     // FGOODSVENDORS_ID
    qint64 codeout = 0;  // FCODEOUT (0: none)
    qint64 morion = 0;
    QString barcode;
    int type = 0;
    QString good, vendor;
    QVariant total;       // FTOTAL as the load leaves it so far (invalid: null)
    bool stored0 = true;  // FTYPE and FTOTAL are stored as 0 already
};

// Lowest key per text (the rows are read and added in key order).
using Index = QHash<QString, qint64>;

enum class Outcome { NotFound, Done, Failed };

class Loader {
public:
    Loader(TdmPrice& dm, const LoadPriceOptions& o, zentor::Feedback& fb, LoadPriceResult& r, zfb::Dataset* newLines)
        : m_dm(dm), m_o(o), m_fb(fb), m_r(r), m_newLines(newLines)
    {
    }
    bool run(const QString& file, QString* error);

private:
    // --- statements, each prepared once per load ---
    zfb::Query& st(const QString& sql)
    {
        auto& slot = m_stmts[sql];
        if (!slot) {
            slot = std::make_unique<zfb::Query>(*m_tr);
            slot->setSql(sql);
        }
        if (!slot->isPrepared()) {
            Stopwatch w(m_prepareNs);
            slot->prepare();
        }
        return *slot;
    }
    void exec(zfb::Query& q)
    {
        Stopwatch w(m_writeNs);
        q.execute();
    }
    qint64 execReturning(zfb::Query& q)
    {
        exec(q);
        return q.asInt(0);
    }
    void log(const QString& line) { pLogLine(&m_fb, line); }
    void change(const QString& line) { m_changes.append(line); }

    // --- the maps ---
    void loadCatalog();
    void loadPrices();
    static void addIndex(Index& index, const QString& text, qint64 id)
    {
        const QString k = keyOf(text);
        auto it = index.find(k);
        if (it == index.end() || id < it.value())
            index.insert(k, id);
    }
    template <typename Map>
    static void reindex(Index& index, const Map& map, const QString& text, const std::function<QString(const typename Map::mapped_type&)>& nameOf)
    {
        const QString k = keyOf(text);
        index.remove(k);
        for (auto it = map.begin(); it != map.end(); ++it)
            if (keyOf(nameOf(it.value())) == k)
                addIndex(index, k, it.key());
    }
    qint64 find(const Index& index, const QString& text) const { return index.value(keyOf(text), 0); }
    void addCard(qint64 id, const CardRec& c);
    // A goods card now belongs to another name or manufacturer.
    void moveCard(qint64 cardId, qint64 newGoods, qint64 newVendor);
    void removeGoodsAlias(qint64 id);
    void removeGoods(qint64 id);

    // --- writes ---
    qint64 insertGoods(const QString& name, int type);
    qint64 insertVendor(const QString& name);
    qint64 insertGoodsAlias(const QString& name, qint64 goods);
    qint64 insertVendorAlias(const QString& name, qint64 vendor);
    qint64 insertCard(qint64 g, qint64 v, const TGood& row);
    void setVendorCodes(qint64 v, const QString& barcode);
    bool goodsReferenced(qint64 id);

    // --- the routines of one row ---
    Outcome fFindPriceCode(TGood& g);
    bool pUpdatePrice(TGood& g, PriceRec& line);
    void availability();
    bool fInsertPrice(TGood& g);
    bool fWriteLineOfCard(TGood& g);
    Outcome fFindGoodsByCode(TGood& g, bool byBarcode, int sheetRow);
    Outcome fFindGoodsByName(TGood& g, int sheetRow);
    void rowOfNewLines(const TGood& g);
    void loadRow(int r, bool shared);

    void reports();
    void saveChangeList();
    bool takeLoadLock(QString* error);

    TdmPrice& m_dm;
    const LoadPriceOptions& m_o;
    zentor::Feedback& m_fb;
    LoadPriceResult& m_r;
    zfb::Dataset* m_newLines;
    PriceLayout m_layout;
    StrGrid m_sheet;
    QStringList m_changes{QStringLiteral("TABLE;ID;FIELD;OLD;NEW")};
    std::unique_ptr<zfb::Transaction> m_tr;
    std::map<QString, std::unique_ptr<zfb::Query>> m_stmts;
    qint64 m_prepareNs = 0, m_writeNs = 0, m_prefetchNs = 0;

    QHash<qint64, NameRec> m_goods;
    Index m_goodsByName;
    QHash<qint64, AliasRec> m_goodsAliases;
    Index m_goodsAliasByName;
    QHash<qint64, VendorRec> m_vendors;
    Index m_vendorsByName;
    QHash<qint64, AliasRec> m_vendorAliases;
    Index m_vendorAliasByName;
    QHash<qint64, CardRec> m_cards;
    QHash<QPair<qint64, qint64>, qint64> m_cardByGV;
    Index m_cardByBarcode;
    QHash<qint64, qint64> m_cardByMorion;
    QHash<qint64, int> m_cardsOfGoods;
    // The supplier's lines (stable addresses), by supplier code and by goods card, in key order.
    std::deque<PriceRec> m_lines;
    QHash<qint64, QList<PriceRec*>> m_prices;
    QHash<qint64, QList<PriceRec*>> m_pricesOfCard;
    void addLine(const PriceRec& line)
    {
        m_lines.push_back(line);
        PriceRec* p = &m_lines.back();
        m_prices[p->codeout].append(p);
        m_pricesOfCard[p->card].append(p);
    }
};

// ---------------------------------------------------------------------------------------
// maps

void Loader::addCard(qint64 id, const CardRec& c)
{
    m_cards.insert(id, c);
    const auto gv = qMakePair(c.g, c.v);
    if (!m_cardByGV.contains(gv) || id < m_cardByGV.value(gv))
        m_cardByGV.insert(gv, id);
    if (!c.barcode.isEmpty())
        addIndex(m_cardByBarcode, c.barcode, id);
    if (c.morion > 0 && (!m_cardByMorion.contains(c.morion) || id < m_cardByMorion.value(c.morion)))
        m_cardByMorion.insert(c.morion, id);
    ++m_cardsOfGoods[c.g];
}

void Loader::loadCatalog()
{
    Stopwatch w(m_prefetchNs);
    m_goods.clear();
    m_goodsByName.clear();
    m_goodsAliases.clear();
    m_goodsAliasByName.clear();
    m_vendors.clear();
    m_vendorsByName.clear();
    m_vendorAliases.clear();
    m_vendorAliasByName.clear();
    m_cards.clear();
    m_cardByGV.clear();
    m_cardByBarcode.clear();
    m_cardByMorion.clear();
    m_cardsOfGoods.clear();

    zfb::Query q(*m_tr);
    q.prepare(QStringLiteral("SELECT id,fname,ftype FROM tgoods ORDER BY id"));
    q.open();
    while (q.next()) {
        const qint64 id = q.asInt(0);
        m_goods.insert(id, {q.asString(1), int(q.asInt(2))});
        addIndex(m_goodsByName, q.asString(1), id);
    }
    q.prepare(QStringLiteral("SELECT id,fname,fgoods_id FROM tlistgoods ORDER BY id"));
    q.open();
    while (q.next()) {
        m_goodsAliases.insert(q.asInt(0), {q.asString(1), q.asInt(2)});
        addIndex(m_goodsAliasByName, q.asString(1), q.asInt(0));
    }
    q.prepare(QStringLiteral("SELECT id,fname,ftype,fcode,fcode2,fcntrcode FROM tvendors ORDER BY id"));
    q.open();
    while (q.next()) {
        const qint64 id = q.asInt(0);
        m_vendors.insert(id, {q.asString(1), int(q.asInt(2)), q.asInt(3), q.asString(4), q.asInt(5)});
        addIndex(m_vendorsByName, q.asString(1), id);
    }
    q.prepare(QStringLiteral("SELECT id,fname,fvendors_id FROM tlistvendors ORDER BY id"));
    q.open();
    while (q.next()) {
        m_vendorAliases.insert(q.asInt(0), {q.asString(1), q.asInt(2)});
        addIndex(m_vendorAliasByName, q.asString(1), q.asInt(0));
    }
    q.prepare(QStringLiteral("SELECT id,fgoods_id,fvendors_id,fbarcode,fmorion,fuzdk,fnds FROM tgoodsvendors ORDER BY id"));
    q.open();
    while (q.next())
        addCard(q.asInt(0), {q.asInt(1), q.asInt(2), q.asString(3), q.asInt(4), q.asString(5), q.value(6)});
    q.close();
}

void Loader::loadPrices()
{
    Stopwatch w(m_prefetchNs);
    m_prices.clear();
    m_pricesOfCard.clear();
    m_lines.clear();
    zfb::Query q(*m_tr);
    q.prepare(QStringLiteral("SELECT id,fcodeout,fmorion,fbarcode,ftype,fgood,fvendor,ftotal,fgoodsvendors_id FROM tprice "
                             "WHERE fsuppliers_id=:sp ORDER BY id"));
    q.setInt("sp", m_layout.supplierId);
    q.open();
    while (q.next())
        addLine({q.asInt(0), q.asInt(8), q.asInt(1), q.asInt(2), q.asString(3), int(q.asInt(4)), q.asString(5), q.asString(6),
                 q.value(7), !q.isNull(4) && q.asInt(4) == 0 && !q.isNull(7) && q.asInt(7) == 0});
    q.close();
}

void Loader::moveCard(qint64 cardId, qint64 newGoods, qint64 newVendor)
{
    CardRec c = m_cards.value(cardId);
    const auto oldKey = qMakePair(c.g, c.v);
    --m_cardsOfGoods[c.g];
    c.g = newGoods;
    c.v = newVendor;
    ++m_cardsOfGoods[c.g];
    m_cards.insert(cardId, c);
    if (m_cardByGV.value(oldKey) == cardId) {
        m_cardByGV.remove(oldKey);
        for (auto it = m_cards.begin(); it != m_cards.end(); ++it)
            if (it->g == oldKey.first && it->v == oldKey.second
                && (!m_cardByGV.contains(oldKey) || it.key() < m_cardByGV.value(oldKey)))
                m_cardByGV.insert(oldKey, it.key());
    }
    const auto key = qMakePair(c.g, c.v);
    if (!m_cardByGV.contains(key) || cardId < m_cardByGV.value(key))
        m_cardByGV.insert(key, cardId);
}

void Loader::removeGoodsAlias(qint64 id)
{
    const QString name = m_goodsAliases.value(id).name;
    m_goodsAliases.remove(id);
    reindex<QHash<qint64, AliasRec>>(m_goodsAliasByName, m_goodsAliases, name, [](const AliasRec& a) { return a.name; });
}

void Loader::removeGoods(qint64 id)
{
    const QString name = m_goods.value(id).name;
    m_goods.remove(id);
    reindex<QHash<qint64, NameRec>>(m_goodsByName, m_goods, name, [](const NameRec& n) { return n.name; });
}

// ---------------------------------------------------------------------------------------
// writes

qint64 Loader::insertGoods(const QString& name, int type)
{
    zfb::Query& q = st(QStringLiteral("INSERT INTO tgoods(id,fname,ftype)VALUES(gen_id(GEN_TGOODS_ID,1),:fname,:ftype) RETURNING id"));
    q.setText("fname", name);
    q.setInt("ftype", type);
    const qint64 id = execReturning(q);
    m_goods.insert(id, {name, type});
    addIndex(m_goodsByName, name, id);
    return id;
}

qint64 Loader::insertVendor(const QString& name)
{
    zfb::Query& q = st(QStringLiteral("INSERT INTO tvendors(id,fname,fname_rus,ftype,fcode,fcode2,fcntrcode)"
                                      "VALUES(gen_id(GEN_TVENDORS_ID,1),:fname,:fname_rus,2,NULL,NULL,NULL) RETURNING id"));
    q.setText("fname", name);
    q.setText("fname_rus", name);
    const qint64 id = execReturning(q);
    m_vendors.insert(id, {name, 2, 0, QString(), 0});
    addIndex(m_vendorsByName, name, id);
    return id;
}

qint64 Loader::insertGoodsAlias(const QString& name, qint64 goods)
{
    zfb::Query& q = st(QStringLiteral("INSERT INTO tlistgoods(id,fname,fgoods_id)VALUES(gen_id(GEN_TLISTGOODS_ID,1),:fname,:fgoods_id) RETURNING id"));
    q.setText("fname", name);
    q.setInt("fgoods_id", goods);
    const qint64 id = execReturning(q);
    m_goodsAliases.insert(id, {name, goods});
    addIndex(m_goodsAliasByName, name, id);
    return id;
}

qint64 Loader::insertVendorAlias(const QString& name, qint64 vendor)
{
    zfb::Query& q = st(QStringLiteral("INSERT INTO tlistvendors(id,fname,fvendors_id)VALUES(gen_id(GEN_TLISTVENDORS_ID,1),:fname,:fvendors_id) RETURNING id"));
    q.setText("fname", name);
    q.setInt("fvendors_id", vendor);
    const qint64 id = execReturning(q);
    m_vendorAliases.insert(id, {name, vendor});
    addIndex(m_vendorAliasByName, name, id);
    return id;
}

qint64 Loader::insertCard(qint64 g, qint64 v, const TGood& row)
{
    zfb::Query& q = st(QStringLiteral(
        "INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id,ftype_id,fsubtype_id,fsubstance_id,fmorion,fbox,fmarkup,fbarcode,fuzdk,fgauge)"
        "VALUES(gen_id(GEN_TGOODSVENDORS_ID,1),:fgoods_id,:fvendors_id,1,1,1,:fmorion,:fbox,0,:fbarcode,:fuzdk,:fgauge) RETURNING id"));
    q.setInt("fgoods_id", g);
    q.setInt("fvendors_id", v);
    q.setInt("fmorion", row.morion);
    q.setInt("fbox", row.box);
    q.setText("fbarcode", row.barcode);
    q.setText("fuzdk", row.uktzed);
    q.setText("fgauge", row.gauge.left(5));  // the card keeps 5 characters of the unit
    const qint64 id = execReturning(q);
    addCard(id, {g, v, row.barcode, row.morion, row.uktzed, QVariant()});
    return id;
}

void Loader::setVendorCodes(qint64 v, const QString& barcode)
{
    if (barcode.size() != 13)
        return;
    Stopwatch w(m_writeNs);
    if (fUpdateCodesVendors(v, barcode, st(QStringLiteral("UPDATE tvendors SET fcode=:fcode,fcntrcode=:fcntrcode WHERE id=:id")), false)) {
        VendorRec& rec = m_vendors[v];
        rec.code = barcode.left(7).toLongLong();
        rec.country = barcode.left(3).toLongLong();
    }
}

bool Loader::goodsReferenced(qint64 id)
{
    const QList<zmatch::Reference> refs =
        zmatch::referencesOf(*m_tr, zmatch::RecordKind::Goods, zmatch::listedReferences(zmatch::RecordKind::Goods));
    for (const zmatch::Reference& r : refs) {
        if (!zfb::Database::isIdentifier(r.table) || !zfb::Database::isIdentifier(r.column))
            return true;
        zfb::Query& q = st(QStringLiteral("SELECT FIRST 1 1 FROM ") + r.table + QStringLiteral(" WHERE ") + r.column + QStringLiteral("=:id"));
        q.setInt("id", id);
        q.open();
        const bool found = q.next();
        q.close();
        if (found)
            return true;
    }
    return false;
}

// The supplier's lines the list did not have become absent.
void Loader::availability()
{
    zfb::Query& q = st(QStringLiteral("UPDATE tprice SET ftype=0,ftotal=0 WHERE id=:id"));
    for (PriceRec& p : m_lines)
        if (p.type == 0 && !p.stored0) {
            q.setInt("id", p.id);
            exec(q);
            p.stored0 = true;
        }
}

// ---------------------------------------------------------------------------------------
// one row

Outcome Loader::fFindPriceCode(TGood& g)
{
    try {
        const auto it = m_prices.find(g.codeout);
        if (it == m_prices.end())
            return Outcome::NotFound;
        PriceRec* line = nullptr;
        for (PriceRec* p : *it)
            if (g.morion == 0 || p->morion == g.morion) {
                line = p;
                break;
            }
        if (!line)
            return Outcome::NotFound;
        if (line->type != 0)
            ++m_r.duplicates;
        g.p_id = line->id;
        if (line->good != g.good) {
            zfb::Query& q = st(QStringLiteral("UPDATE TPRICE SET fgood=:fgood,fvendor=:fvendor WHERE id=:id"));
            q.setText("fgood", g.good);
            q.setText("fvendor", g.vendor);
            q.setInt("id", g.p_id);
            exec(q);
            line->good = g.good;
            line->vendor = g.vendor;
        }
        const bool differentBarcode = !g.barcode.isEmpty() && g.barcode != line->barcode;
        if (!pUpdatePrice(g, *line))
            return Outcome::Failed;
        line->type = 1;
        line->barcode = g.barcode;
        line->morion = g.morion;
        if (differentBarcode)
            log(fTrs(QStringLiteral("Разный штрих-код для одного товара")));
        return Outcome::Done;
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(QStringLiteral("ERROR uLoadPrice.fFindPriceCode-") + errorText(e));
        return Outcome::Failed;
    }
}

bool Loader::pUpdatePrice(TGood& g, PriceRec& line)
{
    try {
        // FTOTAL + 1; after the availability reset (see availability()) the line's count
        // starts from 0 in memory and is written as a value.
        const QVariant total = line.total.isValid() ? QVariant(line.total.toLongLong() + 1) : QVariant();
        zfb::Query& q = st(m_o.replacePrice
                               ? QStringLiteral("UPDATE tprice SET ffitdate=:ffitdate,fdate=:fdate,fprice=:fprice,fpriceout=:fpriceout,"
                                                "ftotal=:ftotal,fcurrency=:fcurrency,ftype=1,fnds=:fnds,fbox=:fbox,fadd=:fadd,"
                                                "fbarcode=:fbarcode,fmorion=:fmorion WHERE id=:id")
                               : QStringLiteral("UPDATE tprice SET ffitdate=:ffitdate,fdate=:fdate,fprice=:fprice,fpriceout=:fpriceout,"
                                                "ftotal=ftotal+1,fcurrency=:fcurrency,ftype=1,fnds=:fnds,fbox=:fbox,fadd=:fadd,"
                                                "fbarcode=:fbarcode,fmorion=:fmorion WHERE id=:id"));
        if (m_o.replacePrice)
            q.setValue("ftotal", total);
        q.setDate("ffitdate", g.fitdate);
        q.setDateTime("fdate", g.pricedate);
        q.setDouble("fprice", g.price);
        q.setDouble("fpriceout", g.priceout);
        q.setInt("fcurrency", g.currency);
        q.setInt("fnds", g.nds);
        q.setInt("fbox", g.box);
        q.setText("fadd", g.code);
        q.setText("fbarcode", g.barcode);
        q.setInt("fmorion", g.morion);
        q.setInt("id", g.p_id);
        exec(q);
        line.total = total;
        line.stored0 = false;
        ++m_r.updated;
        return true;
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(fTrs(QStringLiteral("pUpdatePrice Пропустили строку с кодом в TPRICE-")) + QString::number(g.p_id) +
            QLatin1Char(' ') + errorText(e));
        return false;
    }
}

bool Loader::fInsertPrice(TGood& g)
{
    try {
        zfb::Query& q = st(QStringLiteral(
            "INSERT INTO tprice(id,fgoodsvendors_id,fsuppliers_id,ftotal,fadd,fmorion,fbarcode,fgood,fvendor,fprice,fpriceout,"
            "ffitdate,ftype,fdate,fcodeout,flistgoods_id,flistvendors_id,fbox,fnds,fcurrency)"
            "VALUES(gen_id(GEN_Tprice_ID,1),:gv_id,:sp_id,:total,:code,:morion,:barcode,:good,:vendor,:price,:priceout,"
            ":fitdate,1,:pricedate,:codeout,:lg_id,:lv_id,:box,:nds,:currency) RETURNING id"));
        q.setInt("gv_id", g.gv_id);
        q.setInt("sp_id", g.sp_id);
        q.setInt("total", g.total);
        q.setText("code", g.code);
        q.setInt("morion", g.morion);
        q.setText("barcode", g.barcode);
        q.setText("good", g.good);
        q.setText("vendor", g.vendor);
        q.setDouble("price", g.price);
        q.setDouble("priceout", g.priceout);
        q.setDate("fitdate", g.fitdate);
        q.setDateTime("pricedate", g.pricedate);
        q.setInt("codeout", g.codeout);
        q.setInt("lg_id", g.lg_id);
        q.setInt("lv_id", g.lv_id);
        q.setInt("box", g.box);
        q.setInt("nds", g.nds);
        q.setInt("currency", g.currency);
        g.p_id = execReturning(q);
        addLine({g.p_id, g.gv_id, g.codeout, g.morion, g.barcode, 1, g.good, g.vendor, g.total, false});
        ++m_r.inserted;
        return true;
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(QStringLiteral("ERROR uRepairs.fInsertPrice-") + errorText(e));
        return false;
    }
}

// The row is matched to a goods card: the supplier's line of that card is refreshed (one
// with the row's supplier code, else one without a code, which then takes the row's), and a
// line is inserted only when the supplier has none. A line with another supplier code of the
// same goods stays a line of its own.
bool Loader::fWriteLineOfCard(TGood& g)
{
    PriceRec* line = nullptr;
    const auto it = m_pricesOfCard.constFind(g.gv_id);
    if (it != m_pricesOfCard.constEnd()) {
        for (PriceRec* p : *it)
            if (p->codeout == g.codeout) {
                line = p;
                break;
            }
        if (!line)
            for (PriceRec* p : *it)
                if (p->codeout == 0) {
                    line = p;
                    break;
                }
    }
    if (!line)
        return fInsertPrice(g);
    if (line->type != 0)
        ++m_r.duplicates;
    g.p_id = line->id;
    if (line->good != g.good || line->vendor != g.vendor || line->codeout != g.codeout) {
        zfb::Query& q = st(QStringLiteral("UPDATE TPRICE SET fgood=:fgood,fvendor=:fvendor,fcodeout=:fcodeout WHERE id=:id"));
        q.setText("fgood", g.good);
        q.setText("fvendor", g.vendor);
        q.setInt("fcodeout", g.codeout);
        q.setInt("id", g.p_id);
        exec(q);
        line->good = g.good;
        line->vendor = g.vendor;
        if (line->codeout != g.codeout) {
            m_prices[line->codeout].removeOne(line);
            line->codeout = g.codeout;
            QList<PriceRec*>& same = m_prices[g.codeout];
            auto at = std::find_if(same.begin(), same.end(), [&](const PriceRec* p) { return p->id > line->id; });
            same.insert(at, line);
        }
    }
    if (!pUpdatePrice(g, *line))
        return false;
    line->type = 1;
    line->barcode = g.barcode;
    line->morion = g.morion;
    return true;
}

Outcome Loader::fFindGoodsByCode(TGood& g, bool byBarcode, int sheetRow)
{
    try {
        // An empty barcode or a Morion code 0 names no goods card.
        qint64 cardId = 0;
        if (byBarcode)
            cardId = g.barcode.isEmpty() ? 0 : find(m_cardByBarcode, g.barcode);
        else
            cardId = g.morion > 0 ? m_cardByMorion.value(g.morion, 0) : 0;
        if (cardId == 0)
            return Outcome::NotFound;
        CardRec& card = m_cards[cardId];
        g.gv_id = cardId;
        g.g_id = card.g;
        g.v_id = card.v;
        g.fgood = m_goods.value(card.g).name;
        g.fvendor = m_vendors.value(card.v).name;
        {
            const VendorRec v = m_vendors.value(card.v);
            g.v_fcode = v.code ? QString::number(v.code) : QString();
            g.v_fcode2 = v.code2;
            g.v_fcntrcode = v.country ? QString::number(v.country) : QString();
        }
        const QString gvText = QString::number(g.gv_id);

        // VAT of the card
        if (card.nds.isValid()) {
            const int nds = card.nds.toInt();
            if (nds != 0 && nds != 7 && nds != 14 && nds != 20 && nds != 25) {
                zfb::Query& q = st(QStringLiteral("UPDATE tgoodsvendors SET fnds=:fnds WHERE id=:id"));
                q.setInt("fnds", g.nds);
                q.setInt("id", g.gv_id);
                exec(q);
                card.nds = g.nds;
                change(fTrs(QStringLiteral("Обновление тип НДС для товара-")) + g.fgood);
            }
        }
        // UKTZED code
        const int uzLength = int(card.uzdk.trimmed().size());
        if (uzLength != 4 && uzLength != 8 && uzLength != 10 && !g.uktzed.isEmpty()) {
            zfb::Query& q = st(QStringLiteral("UPDATE tgoodsvendors SET fuzdk=:fuzdk WHERE id=:id"));
            q.setText("fuzdk", g.uktzed);
            q.setInt("id", g.gv_id);
            exec(q);
            card.uzdk = g.uktzed;
            change(fTrs(QStringLiteral("Обновление кода УКТЗЕД для товара-")) + g.fgood);
        }
        // Morion code
        if (byBarcode && g.morion > 0) {
            if (card.morion < 1) {
                zfb::Query& q = st(QStringLiteral("UPDATE tgoodsvendors SET fmorion=:fmorion WHERE id=:id"));
                q.setInt("fmorion", g.morion);
                q.setInt("id", g.gv_id);
                exec(q);
                card.morion = g.morion;
                if (!m_cardByMorion.contains(g.morion) || g.gv_id < m_cardByMorion.value(g.morion))
                    m_cardByMorion.insert(g.morion, g.gv_id);
                change(fTrs(QStringLiteral("Обновление кода Морион для товара-")) + g.fgood);
            } else if (card.morion != g.morion) {
                change(gvText + QStringLiteral(";morion;") + QString::number(card.morion) + QLatin1Char(';') +
                       QString::number(g.morion));
            }
        }

        // Goods name
        g.lg_id = 1;
        if (keyOf(g.fgood) != keyOf(g.good)) {
            const qint64 other = find(m_goodsByName, g.good);
            const qint64 aliasId = find(m_goodsAliasByName, g.good);
            if (other != 0) {
                if (m_o.repairMode && other != g.g_id && m_cardsOfGoods.value(other) > 0) {
                    const qint64 alias = insertGoodsAlias(g.good, g.g_id);
                    bool merged = false;
                    {
                        Stopwatch w(m_writeNs);
                        merged = zmatch::fChangeLinkGoods(g.g_id, other, *m_tr, true, m_fb, false);
                    }
                    if (merged) {
                        change(QStringLiteral("TGOODSVENDORS;") + gvText + QStringLiteral(";NEW_GOOD;") + g.fgood +
                               QStringLiteral(";OLD_GOOD;") + g.good);
                        loadCatalog();
                    }
                    g.lg_id = alias;
                }
            } else if (aliasId != 0) {
                g.lg_id = aliasId;
                const qint64 target = m_goodsAliases.value(aliasId).target;
                if (target != g.g_id && m_o.repairMode) {
                    const QString otherName = m_goods.value(target).name;
                    if (m_cardsOfGoods.value(target) > 0) {
                        zfb::Query& q = st(QStringLiteral("UPDATE tlistgoods SET fgoods_id=:fgoods_id WHERE id=:id"));
                        q.setInt("fgoods_id", g.g_id);
                        q.setInt("id", aliasId);
                        exec(q);
                        m_goodsAliases[aliasId].target = g.g_id;
                        change(QStringLiteral("TLISTGOODS-") + g.good + fTrs(QStringLiteral(" ccылался на-")) + otherName +
                               fTrs(QStringLiteral(" поменяли на-")) + g.fgood);
                    } else {
                        zfb::Query& q = st(QStringLiteral("UPDATE tgoodsvendors SET fgoods_id=:fgoods_id WHERE id=:id"));
                        q.setInt("fgoods_id", target);
                        q.setInt("id", g.gv_id);
                        exec(q);
                        moveCard(g.gv_id, target, g.v_id);
                        insertGoodsAlias(g.fgood, target);
                        const qint64 old = g.g_id;
                        if (!goodsReferenced(old)) {
                            zfb::Query& d = st(QStringLiteral("DELETE FROM tgoods WHERE id=:id"));
                            d.setInt("id", old);
                            exec(d);
                            removeGoods(old);
                        }
                        g.g_id = target;
                        g.fgood = otherName;
                    }
                }
            } else {
                g.lg_id = insertGoodsAlias(g.good, g.g_id);
            }
        }

        // Manufacturer (a row without one leaves the card's manufacturer as it is)
        g.lv_id = 1;
        if (!g.vendor.isEmpty() && keyOf(g.fvendor) != keyOf(g.vendor)) {
            const qint64 named = find(m_vendorsByName, g.vendor);
            if (named == 0) {
                const qint64 aliasId = find(m_vendorAliasByName, g.vendor);
                if (aliasId != 0) {
                    g.lv_id = aliasId;
                    const qint64 target = m_vendorAliases.value(aliasId).target;
                    if (target != g.v_id && m_o.repairMode)
                        change(gvText + QStringLiteral(";vendor;") + g.fvendor + QLatin1Char(';') +
                               m_vendors.value(target).name + QLatin1Char(';') + g.vendor);
                    else if (m_vendors.value(g.v_id).code == 0)
                        setVendorCodes(g.v_id, g.barcode);
                } else {
                    g.lv_id = insertVendorAlias(g.vendor, g.v_id);
                    if (m_vendors.value(g.v_id).code == 0)
                        setVendorCodes(g.v_id, g.barcode);
                }
            } else if (m_o.repairMode && named != g.v_id) {
                zfb::Query& q = st(QStringLiteral("UPDATE tgoodsvendors SET fvendors_id=:fvendors_id WHERE id=:id"));
                q.setInt("fvendors_id", named);
                q.setInt("id", g.gv_id);
                exec(q);
                moveCard(g.gv_id, g.g_id, named);
                change(fTrs(QStringLiteral("Меняем для товара-")) + g.good + fTrs(QStringLiteral(" изготовителя-")) + g.fvendor +
                       fTrs(QStringLiteral(" на изготовителя-")) + m_vendors.value(named).name);
                g.v_id = named;
                const qint64 code = m_vendors.value(named).code;
                if (code == 0)
                    setVendorCodes(named, g.barcode);
                else if (g.barcode.size() == 13 && code != g.barcode.left(7).toLongLong())
                    log(fTrs(QStringLiteral("!!!Несовпадение кодов для одинаковых изготовителей!!!")));
            }
        } else if (!g.vendor.isEmpty()) {
            const qint64 code = m_vendors.value(g.v_id).code;
            if (code == 0) {
                setVendorCodes(g.v_id, g.barcode);
            } else if (g.barcode.size() == 13 && code != g.barcode.left(7).toLongLong()) {
                const QString prefix = g.barcode.left(7);
                log(fTrs(QStringLiteral("!!!Несовпадение кодов для главной карточки!!! старый-")) + QString::number(code) +
                    fTrs(QStringLiteral(" новый-")) + prefix);
                log(fTrs(QStringLiteral("Нужна замена кода для изготовителя-")) + g.vendor + fTrs(QStringLiteral(" cтарый-")) +
                    QString::number(code) + fTrs(QStringLiteral(" новый-")) + prefix);
                change(QStringLiteral("TVENDORS;") + QString::number(g.v_id) + QStringLiteral(";FCODE;") +
                       QString::number(code) + QLatin1Char(';') + prefix);
            }
        }
        return fWriteLineOfCard(g) ? Outcome::Done : Outcome::Failed;
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(fTrs(QStringLiteral("Ошибка в поиске по наименованию-")) + QString::number(sheetRow) + QLatin1Char(' ') +
            errorText(e));
        return Outcome::Failed;
    }
}

Outcome Loader::fFindGoodsByName(TGood& g, int sheetRow)
{
    try {
        // Goods name: an alias, else a name, else a new unconsolidated name.
        bool throughAlias = false;
        if (const qint64 alias = find(m_goodsAliasByName, g.good)) {
            g.g_id = m_goodsAliases.value(alias).target;
            g.lg_id = alias;
            throughAlias = true;
        } else if (const qint64 id = find(m_goodsByName, g.good)) {
            g.g_id = id;
            g.lg_id = 1;
        } else {
            g.g_id = insertGoods(g.good, 2);
            g.lg_id = 1;
        }
        // Manufacturer likewise; a row without a manufacturer takes the placeholder record.
        if (g.vendor.isEmpty()) {
            g.v_id = 1;
            g.lv_id = 1;
        } else if (const qint64 alias = find(m_vendorAliasByName, g.vendor)) {
            g.v_id = m_vendorAliases.value(alias).target;
            g.lv_id = alias;
        } else if (const qint64 id = find(m_vendorsByName, g.vendor)) {
            g.v_id = id;
            g.lv_id = 1;
        } else {
            g.v_id = insertVendor(g.vendor);
            g.lv_id = 1;
            setVendorCodes(g.v_id, g.barcode);
        }
        // Goods card
        if (const qint64 cardId = m_cardByGV.value(qMakePair(g.g_id, g.v_id), 0)) {
            g.gv_id = cardId;
            CardRec card = m_cards.value(cardId);
            if (throughAlias && !card.barcode.isEmpty() && !g.barcode.isEmpty() && card.barcode != g.barcode) {
                // The alias ties the row to goods with another barcode: the alias is wrong.
                zfb::Query& d = st(QStringLiteral("DELETE FROM tlistgoods WHERE id=:id"));
                d.setInt("id", g.lg_id);
                exec(d);
                removeGoodsAlias(g.lg_id);
                g.lg_id = 1;
                const qint64 existing = find(m_goodsByName, g.good);
                g.g_id = existing ? existing : insertGoods(g.good, 0);
                const qint64 own = m_cardByGV.value(qMakePair(g.g_id, g.v_id), 0);
                g.gv_id = own ? own : insertCard(g.g_id, g.v_id, g);
                card = m_cards.value(g.gv_id);
            }
            if (g.morion > 0) {
                if (card.morion < 1) {
                    zfb::Query& q = st(QStringLiteral("UPDATE tgoodsvendors SET fmorion=:fmorion WHERE id=:id"));
                    q.setInt("fmorion", g.morion);
                    q.setInt("id", g.gv_id);
                    exec(q);
                    m_cards[g.gv_id].morion = g.morion;
                    if (!m_cardByMorion.contains(g.morion) || g.gv_id < m_cardByMorion.value(g.morion))
                        m_cardByMorion.insert(g.morion, g.gv_id);
                } else if (card.morion != g.morion) {
                    log(fTrs(QStringLiteral("Несвпадение кода Морион при поиске по товару-")) + g.good + QLatin1Char('/') +
                        g.vendor + fTrs(QStringLiteral(" в базе-")) + QString::number(card.morion) +
                        fTrs(QStringLiteral(" в прайсе-")) + QString::number(g.morion));
                }
            }
        } else {
            g.gv_id = insertCard(g.g_id, g.v_id, g);
        }
        g.fgood = m_goods.value(g.g_id).name;
        g.fvendor = m_vendors.value(g.v_id).name;
        ++m_r.newByName;
        if (!fWriteLineOfCard(g))
            return Outcome::Failed;
        rowOfNewLines(g);
        return Outcome::Done;
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(fTrs(QStringLiteral("Ошибка в поиске по наименованию-")) + QString::number(sheetRow) + QLatin1Char(' ') +
            errorText(e));
        return Outcome::Failed;
    }
}

// A row whose goods name or manufacturer is not consolidated (created by a supplier's list)
// goes to the list of new lines. Its price line is written and tied to the goods card, so
// the card is given: the comparison window binds names, it adds no second line.
void Loader::rowOfNewLines(const TGood& g)
{
    const bool goodsOpen = m_goods.value(g.g_id).type >= 2;
    const bool vendorOpen = g.v_id != 1 && m_vendors.value(g.v_id).type >= 2;
    if (!goodsOpen && !vendorOpen)
        return;
    ++m_r.newLines;
    if (!m_newLines)
        return;
    zfb::Dataset& d = *m_newLines;
    d.append();
    d.setValue(QStringLiteral("fgood"), goodsOpen ? QString() : g.fgood);
    d.setValue(QStringLiteral("foldgoods"), g.good);
    d.setValue(QStringLiteral("fvendor"), vendorOpen ? QString() : g.fvendor);
    d.setValue(QStringLiteral("foldvendors"), g.vendor);
    d.setValue(QStringLiteral("fbarcode"), g.barcode);
    d.setValue(QStringLiteral("fprice"), g.price);
    d.setValue(QStringLiteral("fpriceout"), g.priceout);
    d.setValue(QStringLiteral("ftotal"), double(g.total));
    d.setValue(QStringLiteral("fguage"), g.gauge.left(5));
    d.setValue(QStringLiteral("fbox"), g.box);
    // the code as the price line has it ("П-12345" is 12345 there): completing the line
    // looks the price line up by it
    d.setValue(QStringLiteral("fcodeout"), g.codeout ? QString::number(g.codeout) : QString());
    d.setValue(QStringLiteral("fmorion"), g.morion);
    d.setValue(QStringLiteral("fnds"), g.nds);
    d.setValue(QStringLiteral("ffitdate"), g.fitdate);
    d.setValue(QStringLiteral("fuktzed"), g.uktzed);
    d.setValue(QStringLiteral("fg_id"), goodsOpen ? 0 : g.g_id);
    d.setValue(QStringLiteral("fv_id"), vendorOpen ? 0 : g.v_id);
    d.setValue(QStringLiteral("fgv_id"), g.gv_id);
    d.setValue(QStringLiteral("fnumbersert"), g.art);
    d.setValue(QStringLiteral("fnumberreg"), g.specific);
    d.setValue(QStringLiteral("fcomment"), g.descrip);
    d.setValue(QStringLiteral("fcurrency"), g.currency);
    d.post();
}

void Loader::loadRow(int r, bool shared)
{
    TGood g = pParsePriceRow(r, shared, m_sheet, m_layout, m_o.fitDate);
    g.sp_id = m_layout.supplierId;
    g.pricedate = m_r.priceDate;
    if (g.good.isEmpty() || g.price == 0) {
        ++m_r.skipped;
        return;
    }
    Outcome outcome = Outcome::NotFound;
    try {
        switch (m_layout.findCol) {
        case 1:
        case 2:
            outcome = fFindGoodsByCode(g, m_layout.findCol == 1, r + 1);
            if (outcome == Outcome::NotFound)
                outcome = fFindGoodsByName(g, r + 1);
            break;
        case 3:
            if (g.codeout == 0)
                return;
            outcome = fFindPriceCode(g);
            if (outcome == Outcome::NotFound && m_o.addFindBarcode && !g.barcode.isEmpty())
                outcome = fFindGoodsByCode(g, true, r + 1);
            if (outcome == Outcome::NotFound && m_o.addFindMorion && g.morion != 0)
                outcome = fFindGoodsByCode(g, false, r + 1);
            if (outcome == Outcome::NotFound)
                outcome = fFindGoodsByName(g, r + 1);
            break;
        default:
            return;  // name and model layouts: no matching is attempted
        }
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(fTrs(QStringLiteral("Нет наименования,-")) + QString::number(r + 1) + QLatin1Char(';') + QString::number(g.price) +
            QLatin1Char(';') + g.vendor + QLatin1Char(';') + g.gauge + QLatin1Char(';') + g.barcode + QLatin1Char(' ') +
            errorText(e));
        outcome = Outcome::Failed;
    }
    if (outcome == Outcome::Failed)
        ++m_r.errors;
}

// ---------------------------------------------------------------------------------------
// the load

// The reports are empty after a clean load: that is a line in the log, not a box.
class EmptyReportIsALine : public zentor::Feedback {
public:
    explicit EmptyReportIsALine(zentor::Feedback& inner) : m_inner(inner) {}
    void logLine(const QString& line) override { m_inner.logLine(line); }
    void progress(qint64 done, qint64 total) override { m_inner.progress(done, total); }
    void busy(bool on) override { m_inner.busy(on); }
    void tell(const QString& text) override
    {
        if (text == fTrs(QStringLiteral("Данных по запросу не найдено")))
            pWriteLog(text, m_inner);
        else
            m_inner.tell(text);
    }
    bool ask(const QString& question) override { return m_inner.ask(question); }

private:
    zentor::Feedback& m_inner;
};

void Loader::reports()
{
    const QHash<QString, QVariant> params{{QStringLiteral("sp"), m_layout.supplierId}};
    const QString folder = fExportFolder(m_o.exportFolder);
    EmptyReportIsALine fb(m_fb);
    fExportSQLToExcelCSV(
        QStringLiteral("SELECT g.fname AS fgood,v.fname AS fvendor FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v "
                       "WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND gv.fvendors_id=v.id AND p.fsuppliers_id=:sp "
                       "AND p.ftype>0 GROUP BY g.fname,v.fname HAVING COUNT(*)>1"),
        folder + QStringLiteral("задвоенный товары в базе"), QStringLiteral("csv"), m_o.reportViewer, fb,
        m_dm.ibqTemp(), params);
    fExportSQLToExcelCSV(
        QStringLiteral("SELECT p.fcodeout,g.fname AS fgood,v.fname AS fvendor FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v "
                       "WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND gv.fvendors_id=v.id AND p.fsuppliers_id=:sp "
                       "AND p.ftype>0 AND p.ftotal>1 ORDER BY g.fname"),
        folder + QStringLiteral("повторяющиеся кодов товара в прайсе"), QStringLiteral("csv"), m_o.reportViewer, fb,
        m_dm.ibqTemp(), params);
}

void Loader::saveChangeList()
{
    m_r.changeListPath = fExportFolder(m_o.exportFolder) + QStringLiteral("sl_change_") +
                         QString::number(m_layout.supplierId) + QStringLiteral(".csv");
    QSaveFile f(m_r.changeListPath);
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(m_changes.join(kBreak) + kBreak);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        log(fTrs(QStringLiteral("Ошибка-")) + m_r.changeListPath + QStringLiteral(": ") + f.errorString());
    else
        log(fTrs(QStringLiteral("Список изменений сохранён-")) + m_r.changeListPath);
}

// The workspace's load lock: the row of TLOADLOCK, written by this load's transaction and
// so held until it ends. Another load holding it gives a lock conflict at once (the
// transaction does not wait); this one then tries again until the other ends or the wait
// is over.
bool Loader::takeLoadLock(QString* error)
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        try {
            zfb::Query q(*m_tr);
            q.prepare(QStringLiteral("UPDATE OR INSERT INTO tloadlock(id,fstarted) VALUES(1,CURRENT_TIMESTAMP) MATCHING(id)"));
            q.execute();
            if (told)
                log(fTrs(QStringLiteral("Другая загрузка прайса закончилась, продолжаем")));
            return true;
        } catch (const zfb::Error& e) {
            const long code = e.gdsCode();
            const bool held = code == isc_lock_conflict || code == isc_deadlock || code == isc_update_conflict ||
                              code == isc_unique_key_violation || code == isc_no_dup;
            if (!held) {
                if (e.sqlCode() != -204)
                    throw;
                // a workspace whose structure predates the lock: the load runs unguarded
                log(fTrs(QStringLiteral("В базе нет таблицы блокировки загрузки, выполните проверку структуры-")) +
                    QStringLiteral("TLOADLOCK"));
                return true;
            }
        }
        if (!told) {
            log(fTrs(QStringLiteral("Идёт другая загрузка прайса в эту базу, ждём её окончания")));
            told = true;
        }
        if (waited.elapsed() >= qint64(qMax(0, m_o.lockWaitSeconds)) * 1000 || (m_o.stopRequested && m_o.stopRequested())) {
            const QString why = fTrs(QStringLiteral("Другая загрузка прайса в эту базу не закончилась, загрузка отменена"));
            log(why);
            return zentor::setError(error, why);
        }
        QThread::msleep(100);
        m_fb.progress(0, 0);  // keeps a window responsive while it waits
    }
}

bool Loader::run(const QString& file, QString* error)
{
    QElapsedTimer total;
    total.start();
    struct Always {
        Loader& l;
        QElapsedTimer& total;
        ~Always()
        {
            l.m_stmts.clear();
            if (l.m_tr && l.m_tr->isActive()) {
                try {
                    l.m_tr->rollback();
                } catch (...) {
                }
            }
            l.m_tr.reset();
            l.saveChangeList();
            l.m_sheet.clear();
            l.m_fb.progress(0, 0);
            l.m_fb.busy(false);
            l.m_r.prepareMs = l.m_prepareNs / 1000000;
            l.m_r.writeMs = l.m_writeNs / 1000000;
            l.m_r.prefetchMs = l.m_prefetchNs / 1000000;
            l.m_r.totalMs = total.elapsed();
        }
    } always{*this, total};
    m_fb.busy(true);
    if (m_newLines) {
        m_newLines->close();
        if (m_newLines->fieldCount() == 0)
            defineNewLinesFields(*m_newLines);
        m_newLines->open();
    }

    // 1. the cell table
    {
        QElapsedTimer t;
        t.start();
        QString why;
        if (!fReadPriceSheet(file, m_sheet, &why)) {
            log(fTrs(QStringLiteral("Ошибка загрузки файла-")) + file + QStringLiteral(" ") + why);
            m_r.readMs = t.elapsed();
            return zentor::setError(error, why);
        }
        m_r.readMs = t.elapsed();
        // cells past the sheet's last row or column, texts cut at the cell limit
        if (!m_sheet.omissions().isEmpty())
            log(fTrs(QStringLiteral("Прочитано не всё-")) + m_sheet.omissions());
        m_r.omittedRows = m_sheet.omittedRows();
    }

    // 2. the supplier
    zfb::Dataset& layouts = m_dm.ibqConfig_LoadPrice();
    try {
        layouts.close();
        layouts.open();
    } catch (const std::exception& e) {
        log(fTrs(QStringLiteral("Ошибка определения поставщика прайса-")) + errorText(e));
        return zentor::setError(error, errorText(e));
    }
    qint64 supplier = 0;
    if (!fFindSupplier(layouts, m_sheet, m_fb, &supplier))
        return zentor::setError(error, fTrs(QStringLiteral("НЕ УДАЛОСЬ ОПРЕДЕЛИТЬ ПОСТАВЩИКА ПРАЙСА")));
    m_layout = readLayouts(layouts).value(layouts.currentRow());
    m_r.supplierId = m_layout.supplierId;
    m_r.supplierName = m_layout.supplierName;

    QElapsedTimer matchTimer;
    matchTimer.start();
    try {
        m_tr = std::make_unique<zfb::Transaction>(m_dm.dbTemp());
        m_tr->start();
        if (!takeLoadLock(error))
            return false;
        // 3. availability
        loadCatalog();
        loadPrices();
        if (m_o.replacePrice) {
            // Every line of the supplier is absent (FTYPE 0, FTOTAL 0) until the list has it.
            // The lines the list refreshes are written once with their new values; the others
            // are set when the rows are done (availability()).
            for (PriceRec& p : m_lines) {
                p.type = 0;
                p.total = 0;
            }
            log(QStringLiteral("SUCCESS-") + fTrs(QStringLiteral("Очистить наличие товара для поставщика")));
        }

        // 4. the rows
        m_r.priceDate = fGetFileDate(file);
        const int first = m_layout.beginRow;
        const int rows = m_sheet.rowCount();
        m_r.rows = int(rows - m_layout.beginRow + m_r.omittedRows);
        const qint64 steps = qMax(0, rows - first);
        m_fb.progress(0, steps);
        const bool shared = m_layout.good == m_layout.vendor;
        log(fTrs(QStringLiteral("пробегаем по всему прайсу")));
        if (m_layout.findCol != 1 && m_layout.findCol != 2 && m_layout.findCol != 3)
            log(fTrs(QStringLiteral("Колонка поиска товара не поддерживается загрузкой-")) + QString::number(m_layout.findCol));

        // 5. every row
        for (int r = qMax(0, first); r < rows; ++r) {
            if (m_o.stopRequested && m_o.stopRequested()) {
                log(fTrs(QStringLiteral("Загрузка прайса прервана на строке-")) + QString::number(r + 1));
                return zentor::setError(error, fTrs(QStringLiteral("Загрузка прайса прервана")));
            }
            loadRow(r, shared);
            m_fb.progress(r - first + 1, steps);
        }

        // the rows left out of the sheet are skipped rows; the supplier's lines they may
        // hold are not known, so no line is marked absent
        m_r.skipped += int(m_r.omittedRows);
        if (m_o.replacePrice && m_r.omittedRows == 0)
            availability();

        // 6. statistics and the commit
        m_r.matchMs = matchTimer.elapsed() - (m_writeNs + m_prepareNs + m_prefetchNs) / 1000000;
        QElapsedTimer c;
        c.start();
        m_stmts.clear();
        m_tr->commit();
        m_r.commitMs = c.elapsed();
        m_r.committed = true;
    } catch (const std::exception& e) {
        log(fTrs(QStringLiteral("Загрузка прайса прервана-")) + errorText(e));
        if (concernsWholeFile(e, m_tr.get()))
            log(fTrs(QStringLiteral("База данных не принимает записи загрузки, ничего не записано, файл оставлен-")) + file);
        return zentor::setError(error, errorText(e));
    }
    log(fTrs(QStringLiteral("Время загрузки прайса-")) + QTime(0, 0).addMSecs(int(total.elapsed())).toString(QStringLiteral("HH:mm:ss")));
    log(fTrs(QStringLiteral("Всего записей-")) + QString::number(m_r.rows));
    log(fTrs(QStringLiteral("Пропущено записей-")) + QString::number(m_r.skipped) + fTrs(QStringLiteral("/Ошибок-")) +
        QString::number(m_r.errors));
    log(fTrs(QStringLiteral("Найдено в прйсе и обновлены цены-")) + QString::number(m_r.updated));
    log(fTrs(QStringLiteral("Добавлено  в прайс-")) + QString::number(m_r.inserted));
    log(fTrs(QStringLiteral("Дублей товаров-")) + QString::number(m_r.duplicates));
    log(fTrs(QStringLiteral("Найдено новых товаров-")) + QString::number(m_r.newByName));

    // 7. reports
    if (m_o.checkDoublePrice)
        reports();
    // 9. the goods list, the file
    try {
        if (m_dm.ibqPrice().isOpen())
            m_dm.ibqPrice().refresh();
    } catch (const std::exception& e) {
        log(fTrs(QStringLiteral("Ошибка-")) + errorText(e));
    }
    if (m_r.omittedRows > 0) {
        const QString why = fTrs(QStringLiteral("Прайс загружен не полностью, строк за последней строкой листа-")) +
                            QString::number(m_r.omittedRows);
        log(why);
        return zentor::setError(error, why);  // the file is kept
    }
    if (m_o.deleteAfterLoad && !QFile::remove(file))
        log(fTrs(QStringLiteral("Ошибка-")) + file);
    return true;
}

bool g_loading = false;

}  // namespace

void defineNewLinesFields(zfb::Dataset& d)
{
    using zfb::FieldType;
    d.defineField(QStringLiteral("N"), FieldType::Integer).rowNumber = true;
    d.field(QStringLiteral("N")).displayLabel = QStringLiteral("№");
    d.defineField(QStringLiteral("fgood"), FieldType::Text, 100);
    d.defineField(QStringLiteral("foldgoods"), FieldType::Text, 100);
    d.defineField(QStringLiteral("fvendor"), FieldType::Text, 50);
    d.defineField(QStringLiteral("foldvendors"), FieldType::Text, 50);
    d.defineField(QStringLiteral("fbarcode"), FieldType::Text, 20);
    d.defineField(QStringLiteral("fprice"), FieldType::Double);
    d.defineField(QStringLiteral("fpriceout"), FieldType::Double);
    d.defineField(QStringLiteral("ftotal"), FieldType::Double);
    d.defineField(QStringLiteral("fguage"), FieldType::Text, 5);
    d.defineField(QStringLiteral("fbox"), FieldType::Integer);
    d.defineField(QStringLiteral("fcodeout"), FieldType::Text, 20);
    d.defineField(QStringLiteral("fmorion"), FieldType::Integer);
    d.defineField(QStringLiteral("fnds"), FieldType::Integer);
    d.defineField(QStringLiteral("ffitdate"), FieldType::Date);
    d.defineField(QStringLiteral("fuktzed"), FieldType::Text, 10);
    d.defineField(QStringLiteral("fg_id"), FieldType::Integer);
    d.defineField(QStringLiteral("fv_id"), FieldType::Integer);
    d.defineField(QStringLiteral("fgv_id"), FieldType::Integer);
    d.defineField(QStringLiteral("fnumbersert"), FieldType::Text, 20);
    d.defineField(QStringLiteral("fnumberreg"), FieldType::Text, 300);
    d.defineField(QStringLiteral("fcomment"), FieldType::Text, 3000);
    d.defineField(QStringLiteral("fcurrency"), FieldType::Integer);
    // the load the line came from (lists gathered over several suppliers' files)
    d.defineField(QStringLiteral("fsuppliers_id"), FieldType::BigInt).visible = false;
    d.defineField(QStringLiteral("fpricedate"), FieldType::DateTime).visible = false;
}

bool pLoadPrice(TdmPrice& dm, const QString& file, const LoadPriceOptions& options, zentor::Feedback& memo,
                LoadPriceResult* result, zfb::Dataset* newLines, QString* error)
{
    zlog::trace(QStringLiteral("uLoadPrice.pLoadPrice file=") + file);
    if (g_loading) {
        pLogLine(&memo, fTrs(QStringLiteral("Загрузка прайса уже идёт")));
        return zentor::setError(error, fTrs(QStringLiteral("Загрузка прайса уже идёт")));
    }
    if (!dm.connected())
        return zentor::setError(error, fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")));
    g_loading = true;
    struct Running {
        ~Running() { g_loading = false; }
    } running;
    LoadPriceResult local;
    LoadPriceResult& r = result ? *result : local;
    r = LoadPriceResult();
    try {
        Loader loader(dm, options, memo, r, newLines);
        return loader.run(file, error);
    } catch (const std::exception& e) {
        pLogLine(&memo, fTrs(QStringLiteral("Загрузка прайса прервана-")) + errorText(e));
        return zentor::setError(error, errorText(e));
    }
}

}  // namespace zprice
