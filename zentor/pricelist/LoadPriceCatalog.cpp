// The price-list loader: the catalog and the supplier's lines read once into maps, and the
// writes that keep them true.

#include "zentor/pricelist/LoadPriceLoader.h"

namespace zprice::loading {

// The form in which the database compares a text with a stored one: what the code page
// keeps of it, trailing blanks ignored.
QString keyOf(const QString& text)
{
    // ASCII and the Russian and Ukrainian letters pass unchanged; anything else is taken
    // through the code page.
    bool plain = true;
    // A single character outside the ranges and values listed here sends the whole text through
    // the code-page round trip.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && !(u >= 0x0410 && u <= 0x044F) && u != 0x0406 && u != 0x0456 && u != 0x0407 && u != 0x0457
            && u != 0x0404 && u != 0x0454 && u != 0x0490 && u != 0x0491 && u != 0x0401 && u != 0x0451 && u != 0x2116) {
            plain = false;
            break;
        }
    }
    // A plain text is kept as it is, since the round trip would leave it unchanged; any other text
    // is replaced by what comes back from toCp1251 and then fromCp1251.
    QString k = plain ? text : zfb::fromCp1251(zfb::toCp1251(text));
    int end = int(k.size());
    // Only trailing spaces are dropped, while leading blanks and other whitespace stay. For
    // example, "Аспирин  " and "Аспирин" give the same key, and an all-blank text gives an empty
    // key.
    while (end > 0 && k.at(end - 1) == QLatin1Char(' '))
        --end;
    k.truncate(end);
    return k;
}

// ---------------------------------------------------------------------------------------
// maps

void Loader::addCard(qint64 id, const CardRec& c)
{
    m_cards.insert(id, c);
    const auto gv = qMakePair(c.g, c.v);
    // m_cardByGV keeps the lowest card id for each goods/vendor pair, so load order does not
    // matter. For cards 9 and 4 with the same pair, 4 is kept either way.
    if (!m_cardByGV.contains(gv) || id < m_cardByGV.value(gv))
        m_cardByGV.insert(gv, id);
    // Empty barcodes are not indexed; a barcode goes through addIndex like the name indexes.
    if (!c.barcode.isEmpty())
        addIndex(m_cardByBarcode, c.barcode, id);
    // Morion codes of 0 or less are not indexed; as with the pair index, the lowest id is kept.
    if (c.morion > 0 && (!m_cardByMorion.contains(c.morion) || id < m_cardByMorion.value(c.morion)))
        m_cardByMorion.insert(c.morion, id);
    // The count of cards per goods; moveCard keeps it in step when a card changes goods.
    ++m_cardsOfGoods[c.g];
}

void Loader::loadCatalog()
{
    Stopwatch w(m_prefetchNs);
    // Every map is cleared first, so a repeated call rebuilds the maps instead of adding to old
    // entries.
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

    // All five tables are read through one Query in m_tr, which is re-prepared for each table.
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
    // Cards go through addCard, so loaded cards and inserted cards fill the indexes in the same
    // way.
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
    // Only the lines of the current supplier are read.
    q.setInt("sp", m_layout.supplierId);
    q.open();
    // The last field of each line is true only when ftype and ftotal are both non-null and equal
    // to 0; a NULL in either one gives false.
    while (q.next())
        addLine({q.asInt(0), q.asInt(8), q.asInt(1), q.asInt(2), q.asString(3), int(q.asInt(4)), q.asString(5), q.asString(6),
                 q.value(7), !q.isNull(4) && q.asInt(4) == 0 && !q.isNull(7) && q.asInt(7) == 0});
    q.close();
}

void Loader::moveCard(qint64 cardId, qint64 newGoods, qint64 newVendor)
{
    // cardId is expected to be loaded already; for an unknown id, value() gives a default record,
    // which is then inserted.
    CardRec c = m_cards.value(cardId);
    const auto oldKey = qMakePair(c.g, c.v);
    --m_cardsOfGoods[c.g];
    c.g = newGoods;
    c.v = newVendor;
    ++m_cardsOfGoods[c.g];
    m_cards.insert(cardId, c);
    // If the card was the one kept for its old pair, that entry is removed and rebuilt by a full
    // scan for the lowest remaining id. The card already carries its new pair, so the scan skips
    // it, and if no card is left the pair disappears from the index.
    if (m_cardByGV.value(oldKey) == cardId) {
        m_cardByGV.remove(oldKey);
        for (auto it = m_cards.begin(); it != m_cards.end(); ++it)
            if (it->g == oldKey.first && it->v == oldKey.second
                && (!m_cardByGV.contains(oldKey) || it.key() < m_cardByGV.value(oldKey)))
                m_cardByGV.insert(oldKey, it.key());
    }
    const auto key = qMakePair(c.g, c.v);
    // The card then becomes the entry for its new pair if its id is lower than the current one.
    if (!m_cardByGV.contains(key) || cardId < m_cardByGV.value(key))
        m_cardByGV.insert(key, cardId);
}

void Loader::removeGoodsAlias(qint64 id)
{
    // The name is read before the removal so that reindex can rebuild that name's entry from the
    // remaining rows.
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
    // The id comes from the generator within the same statement and is read back through
    // RETURNING; the maps are updated only after execReturning returns.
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

// Shared by both alias kinds, which differ only in the SQL, the owner parameter name and the maps
// to update.
qint64 Loader::insertAlias(const QString& sql, const char* ownerParam, const QString& name, qint64 owner,
                           QHash<qint64, AliasRec>& rows, Index& byName)
{
    zfb::Query& q = st(sql);
    q.setText("fname", name);
    q.setInt(ownerParam, owner);
    const qint64 id = execReturning(q);
    rows.insert(id, {name, owner});
    addIndex(byName, name, id);
    return id;
}

qint64 Loader::insertGoodsAlias(const QString& name, qint64 goods)
{
    return insertAlias(QStringLiteral("INSERT INTO tlistgoods(id,fname,fgoods_id)VALUES(gen_id(GEN_TLISTGOODS_ID,1),:fname,:fgoods_id) RETURNING id"),
                       "fgoods_id", name, goods, m_goodsAliases, m_goodsAliasByName);
}

qint64 Loader::insertVendorAlias(const QString& name, qint64 vendor)
{
    return insertAlias(QStringLiteral("INSERT INTO tlistvendors(id,fname,fvendors_id)VALUES(gen_id(GEN_TLISTVENDORS_ID,1),:fname,:fvendors_id) RETURNING id"),
                       "fvendors_id", name, vendor, m_vendorAliases, m_vendorAliasByName);
}

qint64 Loader::insertCard(qint64 g, qint64 v, const TGood& row)
{
    // Type, subtype and substance are fixed at 1 and markup at 0. The record's last field, read
    // from fnds on load, is left empty here.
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
    // addCard adds the new card to the pair, barcode and Morion indexes.
    addCard(id, {g, v, row.barcode, row.morion, row.uktzed, QVariant()});
    return id;
}

void Loader::setVendorCodes(qint64 v, const QString& barcode)
{
    // Only a barcode of exactly 13 characters leads to a write.
    if (barcode.size() != 13)
        return;
    Stopwatch w(m_writeNs);
    // The map is updated only when fUpdateCodesVendors returns true. The code is the first 7
    // characters and the country the first 3, so "4820000123456" gives 4820000 and 482.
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
        // A table or column name that is not an identifier is counted as a reference, so the goods
        // is treated as in use and the name is never pasted into SQL.
        if (!zfb::Database::isIdentifier(r.table) || !zfb::Database::isIdentifier(r.column))
            return true;
        // FIRST 1 stops at the first matching row, and the query is closed before the next table
        // is checked.
        zfb::Query& q = st(QStringLiteral("SELECT FIRST 1 1 FROM ") + r.table + QStringLiteral(" WHERE ") + r.column + QStringLiteral("=:id"));
        q.setInt("id", id);
        q.open();
        const bool found = q.next();
        q.close();
        if (found)
            return true;
    }
    // The result is false only when none of the listed tables holds a row with this id.
    return false;
}

}  // namespace zprice::loading
