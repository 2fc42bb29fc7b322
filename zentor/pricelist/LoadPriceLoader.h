#pragma once
// The price-list loader's working state, shared by its parts: the run (uLoadPrice.cpp), the
// rows (LoadPriceRows.cpp) and the catalog maps with their writes (LoadPriceCatalog.cpp).
// Only those files include it.

#include "zentor/pricelist/uLoadPrice.h"

#include "common/Feedback.h"
#include "common/uExport.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/FbError.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/matching/uRepairs.h"
#include "zentor/pricelist/uVendorCodes.h"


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
#include <functional>

namespace zprice::loading {

const QString kBreak = QStringLiteral("\r\n");

using zfb::errorText;

// True for an error that is no fault of the row: the database cannot take this load's writes
// at all (see uLoadPrice.cpp). Such an error ends the load; any other one fails only its row.
bool concernsWholeFile(const std::exception& e, const zfb::Transaction* tr);

// The form in which the database compares a text with a stored one: what the code page
// keeps of it, trailing blanks ignored.
QString keyOf(const QString& text);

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
    // Adds an alias row by the statement `sql` (parameters :fname and `ownerParam`) and keeps it in the maps.
    qint64 insertAlias(const QString& sql, const char* ownerParam, const QString& name, qint64 owner,
                       QHash<qint64, AliasRec>& rows, Index& byName);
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

}  // namespace zprice::loading
