/*
 * Computes retail prices from the markup options and runs the two bulk updates of price lines.
 * MarkupOptions::fromSettings copies the Прайс page settings into a standalone object that
 * fRetailPrice reads. pRetailPriceOfOffer feeds fRetailPrice the current rows of the data module
 * and writes the calculated field. fChangeMarkup builds its statement with fMarkupStatement and
 * runs it once per id, and both it and fChangeVat roll back through failAfterRollback on a
 * database error. fSupplierKey yields the key fMarkupStatement takes, and fParseWholeNumber checks
 * typed numbers.
 */
#include "zentor/app/uMarkup.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/app/uConfig.h"
#include "zentor/db/TdmPrice.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zentor {

MarkupOptions MarkupOptions::fromSettings(const ConfigSettings& s)
{
    MarkupOptions o;
    o.grid = s.chbGradacia;
    o.line = s.chbMarkup;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            o.notNds[r][c] = s.sgnotNDS[r][c];
            o.withNds[r][c] = s.sgwithNDS[r][c];
        }
    return o;
}

namespace {

// Undoes the failed change and hands its message to the caller; a rollback that fails too
// is traced under `where` (kept silent when that is empty).
bool failAfterRollback(zfb::Transaction& tr, const zfb::Error& e, const QString& where, QString* error)
{
    try {
        // rollbackRetaining keeps the transaction usable afterwards. The caller gets the original
        // error e, not any rollback error.
        tr.rollbackRetaining();
    } catch (const zfb::Error& e2) {
        if (!where.isEmpty())
            zlog::trace(QStringLiteral("ERROR ") + where + QStringLiteral(" rollback-") + e2.message());
    }
    return setError(error, e.message());
}

bool cellNumber(const QString& text, int* value, QString* error)
{
    bool ok = false;
    // Base 10 after trimming, so " 15 " gives 15, while "1.5" or "15%" fail and stop the grid
    // calculation.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return setError(error, QStringLiteral("\"") + text + QStringLiteral("\" is not a valid integer value"));
    *value = v;
    return true;
}

}  // namespace

double fRetailPrice(const MarkupOptions& o, int goodsNds, double price, double recommended, int markup, QString* error)
{
    double out = price;
    if (o.grid) {
        // Pointer to rows of five cells, so one loop serves either grid. VAT 0 and 7 use notNds
        // and 20 uses withNds; any other rate leaves it null, so the grid is skipped and the price
        // is unchanged.
        const QString(*grid)[5] = nullptr;
        if (goodsNds == 0 || goodsNds == 7)
            grid = o.notNds;
        else if (goodsNds == 20)
            grid = o.withNds;
        if (grid) {
            // Stops at the first empty markup cell. Every column whose threshold is below the
            // price overwrites out, so with rising thresholds the highest band wins. E.g.
            // thresholds 0, 50, 100 with markups 30, 20, 10 and price 80: columns 0 and 1 match,
            // giving 80 × 1.20 = 96.
            for (int i = 0; i < 5 && !grid[1][i].isEmpty(); ++i) {
                int threshold = 0, percent = 0;
                if (!cellNumber(grid[0][i], &threshold, error) || !cellNumber(grid[1][i], &percent, error))
                    return out;
                if (threshold < price)
                    out = (percent / 100.0 + 1) * price;
            }
        }
    }
    // Applied after the grid and overwriting it. E.g. markup -10 on recommended 200 gives 200 − 20
    // = 180; markup 25 on price 80 gives 80 + 20 = 100.
    if (o.line) {
        if (markup < 0)
            out = recommended - recommended / 100 * std::abs(markup);
        else
            out = price / 100 * markup + price;
    }
    return out;
}

void pRetailPriceOfOffer(TdmPrice& dm, zfb::Dataset& order, const MarkupOptions& o)
{
    // With neither option set, FPRICE_OUT is left untouched.
    if (!o.grid && !o.line)
        return;
    zfb::Dataset& goods = dm.ibqPrice();
    // With no open or non-empty goods row, the VAT is taken as 0, which selects the notNds grid.
    const int nds = goods.isOpen() && !goods.isEmpty() ? int(goods.asInt(QStringLiteral("FNDS"))) : 0;
    QString error;
    const double retail = fRetailPrice(o, nds, order.asDouble(QStringLiteral("FPRICE")), order.asDouble(QStringLiteral("FPRICEOUT")),
                                       int(order.asInt(QStringLiteral("FMARKUP"))), &error);
    // Set before throwing, so a bad grid cell still leaves the partial value in the field.
    order.setValue(QStringLiteral("FPRICE_OUT"), retail);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

bool fParseWholeNumber(const QString& text, int* value, QString* error)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return setError(error, QStringLiteral("\"") + text + QStringLiteral("\" is not a valid integer value"));
    // The qint16 range is -32768..32767. The text is parsed as 64-bit first, so e.g. 40000 is
    // reported as out of range rather than as not an integer.
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        return setError(error, QStringLiteral("\"") + text + QStringLiteral("\" is out of range"));
    *value = int(v);
    return true;
}

QString fMarkupStatement(PriceListMode mode, qint64 supplierKey)
{
    // In goods mode :id is matched directly against fgoodsvendors_id; otherwise it is matched
    // against fgoods_id through tgoodsvendors. A positive supplierKey narrows the update to that
    // supplier, with its number written into the statement text.
    if (mode == PriceListMode::Goods) {
        if (supplierKey > 0)
            return QStringLiteral("UPDATE tprice SET fmarkup=:fmarkup WHERE fsuppliers_id=") + QString::number(supplierKey) +
                   QStringLiteral(" AND fgoodsvendors_id=:id");
        return QStringLiteral("UPDATE tprice SET fmarkup=:fmarkup WHERE fgoodsvendors_id=:id ");
    }
    if (supplierKey > 0)
        return QStringLiteral("UPDATE tprice p SET p.fmarkup=:fmarkup WHERE p.fsuppliers_id=") + QString::number(supplierKey) +
               QStringLiteral(" AND exists (SELECT * FROM tgoodsvendors gv WHERE gv.fgoods_id=:id and p.fgoodsvendors_id=gv.id)");
    return QStringLiteral("UPDATE tprice p SET p.fmarkup=:fmarkup WHERE exists (SELECT * FROM tgoodsvendors gv WHERE "
                          "gv.fgoods_id=:id and p.fgoodsvendors_id=gv.id)");
}

qint64 fSupplierKey(zfb::Transaction& tr, const QString& name)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT ID FROM TSUPPLIERS WHERE FNAME=:fname"));
    q.setText("fname", name);
    q.open();
    // No matching row gives 0, which fMarkupStatement treats as every supplier; with several rows,
    // the first one returned is used.
    const qint64 key = q.next() ? q.asInt(0) : 0;
    q.close();
    return key;
}

bool fChangeMarkup(zfb::Transaction& tr, Feedback& fb, PriceListMode mode, qint64 supplierKey, int markup,
                   const QList<qint64>& ids, QString* error)
{
    // Sized to the number of ids and stepped after each executed statement.
    ProgressScope progress(fb, ids.size());
    try {
        zfb::Query q(tr);
        q.prepare(fMarkupStatement(mode, supplierKey));
        for (qint64 id : ids) {
            // The statement is prepared once and reused, so both parameters are set again on every
            // pass.
            q.setInt("fmarkup", markup);
            q.setInt("id", id);
            q.execute();
            progress.step();
        }
        q.close();
        // A single commit after all rows, so a failure on any id rolls back the rows this call
        // already updated.
        tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        return failAfterRollback(tr, e, QStringLiteral("uMarkup.fChangeMarkup"), error);
    }
}

bool fChangeVat(zfb::Transaction& tr, int nds, const QString& goodsName, QString* error)
{
    try {
        zfb::Query q(tr);
        // The subquery picks lines through their goods-vendor link to goods whose name equals the
        // text exactly, whatever the supplier.
        q.prepare(QStringLiteral("UPDATE tprice pp SET pp.fnds=:fnds WHERE pp.id in (SELECT p.id FROM tprice p, tgoodsvendors gv,"
                                 "tgoods g WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND g.fname=:fname)"));
        q.setInt("fnds", nds);
        q.setText("fname", goodsName);
        q.execute();
        q.close();
        tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        // An empty where: a failed rollback here is not traced.
        return failAfterRollback(tr, e, QString(), error);
    }
}

}  // namespace zentor
