// The price-list loader: one row of the sheet, matched and written.

#include "zentor/pricelist/LoadPriceLoader.h"

namespace zprice::loading {

// The supplier's lines the list did not have become absent.
void Loader::availability()
{
    // Every supplier line still of type 0 in memory, meaning no row of the list reached it, is
    // written as absent with FTYPE and FTOTAL 0. Lines already stored as 0 are skipped, so
    // repeated calls write nothing new. The statement is taken from st(), so it is prepared once
    // and reused for every line.
    zfb::Query& q = st(QStringLiteral("UPDATE tprice SET ftype=0,ftotal=0 WHERE id=:id"));
    for (PriceRec& p : m_lines)
        if (p.type == 0 && !p.stored0) {
            q.setInt("id", p.id);
            exec(q);
            // The flag records that the database now holds 0, which keeps the next pass from
            // writing this line again.
            p.stored0 = true;
        }
}

// ---------------------------------------------------------------------------------------
// one row

Outcome Loader::fFindPriceCode(TGood& g)
{
    // The row is matched by its supplier code. Among the lines filed under that code, in key
    // order, the first one is taken; when the row has a Morion code, the first line must carry the
    // same code. For example, code 500 has lines with Morion 11 and 22: a row with Morion 22 gets
    // the second line, and a row with Morion 0 gets the first. If no line fits, the result is
    // NotFound and loadRow tries the other searches.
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
        // Type 1 means an earlier row of this load already refreshed this line. The row is counted
        // as a duplicate and still overwrites the line.
        if (line->type != 0)
            ++m_r.duplicates;
        g.p_id = line->id;
        // Only the goods name is compared, but both texts are rewritten with the row's. The write
        // is skipped when the name is unchanged.
        if (line->good != g.good) {
            zfb::Query& q = st(QStringLiteral("UPDATE TPRICE SET fgood=:fgood,fvendor=:fvendor WHERE id=:id"));
            q.setText("fgood", g.good);
            q.setText("fvendor", g.vendor);
            q.setInt("id", g.p_id);
            exec(q);
            line->good = g.good;
            line->vendor = g.vendor;
        }
        // This is decided before the line's barcode is replaced below. A row without a barcode
        // never counts as different.
        const bool differentBarcode = !g.barcode.isEmpty() && g.barcode != line->barcode;
        if (!pUpdatePrice(g, *line))
            return Outcome::Failed;
        // Memory is changed only after the update succeeded. On failure the line keeps its old
        // type, barcode and Morion code.
        line->type = 1;
        line->barcode = g.barcode;
        line->morion = g.morion;
        if (differentBarcode)
            log(fTrs(QStringLiteral("Разный штрих-код для одного товара")));
        return Outcome::Done;
    } catch (const std::exception& e) {
        // A database-wide error is rethrown and ends the load. Any other error is logged and fails
        // only this row, which loadRow then counts as an error.
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(QStringLiteral("ERROR uLoadPrice.fFindPriceCode-") + errorText(e));
        return Outcome::Failed;
    }
}

// Rewrites the row's price data into an existing supplier line and sets it present (FTYPE 1).
bool Loader::pUpdatePrice(TGood& g, PriceRec& line)
{
    try {
        // FTOTAL + 1; after the availability reset (see availability()) the line's count
        // starts from 0 in memory and is written as a value.
        const QVariant total = line.total.isValid() ? QVariant(line.total.toLongLong() + 1) : QVariant();
        // The two statement texts are cached separately by st(), each under its own SQL. Only the
        // replace form takes ftotal as a parameter.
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
        // Memory now follows the write: the new count, and stored0 false, so a later
        // availability() pass will zero the line again if its type returns to 0.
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

// Inserts a new supplier line for the row's goods card, with FTYPE 1 and an id drawn from the
// generator.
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
        // The RETURNING clause hands back the generated id as column 0, and execReturning reads it
        // from there.
        g.p_id = execReturning(q);
        // The line joins both lists, by supplier code and by card, with type 1 and stored0 false.
        // A later row with the same code or card then finds it and is counted as a duplicate
        // instead of inserting again.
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
    // The card's line is searched in two passes: first a line with the row's supplier code, then a
    // line without a code. For example, card 77 has lines id 10 (code 0) and id 12 (code 500). A
    // row with code 500 takes 12, and one with code 600 takes 10, which then gets code 600.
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
    // Only when the card has neither kind of line is a new one inserted.
    if (!line)
        return fInsertPrice(g);
    if (line->type != 0)
        ++m_r.duplicates;
    g.p_id = line->id;
    // A single statement writes name, manufacturer and code, and only when one of them differs.
    if (line->good != g.good || line->vendor != g.vendor || line->codeout != g.codeout) {
        zfb::Query& q = st(QStringLiteral("UPDATE TPRICE SET fgood=:fgood,fvendor=:fvendor,fcodeout=:fcodeout WHERE id=:id"));
        q.setText("fgood", g.good);
        q.setText("fvendor", g.vendor);
        q.setInt("fcodeout", g.codeout);
        q.setInt("id", g.p_id);
        exec(q);
        line->good = g.good;
        line->vendor = g.vendor;
        // A line whose code changes is moved from its old list to the new code's list. It goes in
        // before the first line with a higher id, so the list stays in key order and
        // fFindPriceCode keeps choosing the lowest key. For example, ids [5, 20] plus 12 give [5,
        // 12, 20]. The card list needs no change, since the card is the same.
        if (line->codeout != g.codeout) {
            m_prices[line->codeout].removeOne(line);
            line->codeout = g.codeout;
            QList<PriceRec*>& same = m_prices[g.codeout];
            auto at = std::find_if(same.begin(), same.end(), [&](const PriceRec* p) { return p->id > line->id; });
            same.insert(at, line);
        }
    }
    // If this update fails, the name and code written above stay in the database and in memory.
    if (!pUpdatePrice(g, *line))
        return false;
    line->type = 1;
    line->barcode = g.barcode;
    line->morion = g.morion;
    return true;
}

// Finds a goods card by the row's barcode (through the key form of the barcode index) or by its
// Morion code. It then brings the card's VAT, UKTZED, Morion code, goods name and manufacturer in
// line with the row, and ends by writing the supplier line.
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
        // The card is taken by reference, so the repairs below change the map entry itself.
        CardRec& card = m_cards[cardId];
        g.gv_id = cardId;
        g.g_id = card.g;
        g.v_id = card.v;
        g.fgood = m_goods.value(card.g).name;
        g.fvendor = m_vendors.value(card.v).name;
        {
            // A copy of the manufacturer record feeds the row's code fields. An empty text stands
            // for code 0 or country 0.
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
        // Names that differ only in ways keyOf removes count as equal. Otherwise the row's name is
        // either the main name of other goods, an alias, or unknown. An unknown name becomes a new
        // alias of the card's goods.
        if (keyOf(g.fgood) != keyOf(g.good)) {
            const qint64 other = find(m_goodsByName, g.good);
            const qint64 aliasId = find(m_goodsAliasByName, g.good);
            if (other != 0) {
                // This needs repair mode and other goods that still have cards. The row's name
                // first becomes an alias of the card's goods, then fChangeLinkGoods merges the
                // two. After a merge, loadCatalog rereads the maps so they match the merge's
                // writes. In every other case lg_id stays 1.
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
                        // The card moves to the alias's goods, and the card's old name becomes an
                        // alias of them. The old goods row is deleted only when goodsReferenced
                        // finds nothing using it. The row then goes on with the target goods and
                        // their name.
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
                // The unknown name becomes a new alias tying it to the card's goods.
                g.lg_id = insertGoodsAlias(g.good, g.g_id);
            }
        }

        // Manufacturer (a row without one leaves the card's manufacturer as it is)
        g.lv_id = 1;
        // A row without a manufacturer leaves lv_id at 1 and skips every manufacturer step.
        if (!g.vendor.isEmpty() && keyOf(g.fvendor) != keyOf(g.vendor)) {
            const qint64 named = find(m_vendorsByName, g.vendor);
            // The row's manufacturer is not a main name. Through an existing alias that points
            // elsewhere, repair mode only records the mismatch. Otherwise the card's manufacturer
            // gets codes from the barcode when it has none. An unknown text becomes a new alias.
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
        // Whatever was repaired, the row ends by refreshing or inserting its supplier line.
        return fWriteLineOfCard(g) ? Outcome::Done : Outcome::Failed;
    } catch (const std::exception& e) {
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(fTrs(QStringLiteral("Ошибка в поиске по наименованию-")) + QString::number(sheetRow) + QLatin1Char(' ') +
            errorText(e));
        return Outcome::Failed;
    }
}

// Matches the row by goods name and manufacturer text, creating any of goods, manufacturer or card
// that are missing. It always ends in Done or Failed, never NotFound, so it serves as loadRow's
// last search.
Outcome Loader::fFindGoodsByName(TGood& g, int sheetRow)
{
    try {
        // Goods name: an alias, else a name, else a new unconsolidated name.
        bool throughAlias = false;
        // An alias wins over a main name with the same key. Only an alias match can later be
        // undone by the barcode check below.
        if (const qint64 alias = find(m_goodsAliasByName, g.good)) {
            g.g_id = m_goodsAliases.value(alias).target;
            g.lg_id = alias;
            throughAlias = true;
        } else if (const qint64 id = find(m_goodsByName, g.good)) {
            g.g_id = id;
            g.lg_id = 1;
        } else {
            // New goods get type 2, which rowOfNewLines treats as not consolidated.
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
            // A new manufacturer takes its codes from the row's barcode right away.
            g.v_id = insertVendor(g.vendor);
            g.lv_id = 1;
            setVendorCodes(g.v_id, g.barcode);
        }
        // Goods card
        if (const qint64 cardId = m_cardByGV.value(qMakePair(g.g_id, g.v_id), 0)) {
            g.gv_id = cardId;
            CardRec card = m_cards.value(cardId);
            // The card reached through the alias has a barcode different from the row's (both
            // non-empty). The alias is deleted, and the row is tied to goods of its own name,
            // created with type 0 if none exist, and to their card, which is inserted if missing.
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
            // This is the same Morion fill as in fFindGoodsByCode, but here a mismatch goes to the
            // log instead of the change list.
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
        // The names are read after any inserts above, so new goods and manufacturers are already
        // in the maps.
        g.fgood = m_goods.value(g.g_id).name;
        g.fvendor = m_vendors.value(g.v_id).name;
        // This counts every row that got this far, including one whose line write then fails.
        ++m_r.newByName;
        if (!fWriteLineOfCard(g))
            return Outcome::Failed;
        // Only a row whose line was written goes to the list of new lines.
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
    // Type 2 or above marks an open record. Manufacturer 1, the placeholder, is never open, so a
    // row without a manufacturer is listed only for open goods.
    const bool goodsOpen = m_goods.value(g.g_id).type >= 2;
    const bool vendorOpen = g.v_id != 1 && m_vendors.value(g.v_id).type >= 2;
    if (!goodsOpen && !vendorOpen)
        return;
    // The count grows even when no new-lines dataset was given.
    ++m_r.newLines;
    if (!m_newLines)
        return;
    zfb::Dataset& d = *m_newLines;
    d.append();
    // An open name leaves the bound field empty and keeps the row's text in the old-name field.
    // The ids below are 0 for the same reason.
    d.setValue(QStringLiteral("fgood"), goodsOpen ? QString() : g.fgood);
    d.setValue(QStringLiteral("foldgoods"), g.good);
    d.setValue(QStringLiteral("fvendor"), vendorOpen ? QString() : g.fvendor);
    d.setValue(QStringLiteral("foldvendors"), g.vendor);
    d.setValue(QStringLiteral("fbarcode"), g.barcode);
    d.setValue(QStringLiteral("fprice"), g.price);
    d.setValue(QStringLiteral("fpriceout"), g.priceout);
    d.setValue(QStringLiteral("ftotal"), double(g.total));
    // Only the first 5 characters of the gauge are kept.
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
    // Parsing stays outside the try below, so a parse exception leaves loadRow uncaught.
    TGood g = pParsePriceRow(r, shared, m_sheet, m_layout, m_o.fitDate);
    g.sp_id = m_layout.supplierId;
    g.pricedate = m_r.priceDate;
    // A row without a goods name or with price 0 is counted as skipped, and nothing is written for
    // it.
    if (g.good.isEmpty() || g.price == 0) {
        ++m_r.skipped;
        return;
    }
    Outcome outcome = Outcome::NotFound;
    try {
        // findCol selects the search. 1 is barcode then name, and 2 is Morion then name. 3 is
        // supplier code, then by option barcode and Morion, then name. A layout-3 row without a
        // supplier code is dropped without being counted.
        switch (m_layout.findCol) {
        case 1:
        case 2:
            // The sheet row is passed 1-based for the messages.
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
        // Errors that concern the whole file end the load. Others are logged with the row's data
        // and count as a failed row.
        if (concernsWholeFile(e, m_tr.get()))
            throw;
        log(fTrs(QStringLiteral("Нет наименования,-")) + QString::number(r + 1) + QLatin1Char(';') + QString::number(g.price) +
            QLatin1Char(';') + g.vendor + QLatin1Char(';') + g.gauge + QLatin1Char(';') + g.barcode + QLatin1Char(' ') +
            errorText(e));
        outcome = Outcome::Failed;
    }
    // Only Failed is counted. NotFound cannot remain here, since every search chain ends in
    // fFindGoodsByName.
    if (outcome == Outcome::Failed)
        ++m_r.errors;
}

}  // namespace zprice::loading
