#include "zentor/app/uPriceView.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"

#include <QRegularExpression>

namespace zentor {

PriceListMode fPriceListMode(bool onlyGood, bool showMorion)
{
    if (onlyGood)
        return PriceListMode::Names;
    return showMorion ? PriceListMode::Morion : PriceListMode::Goods;
}

QString fPriceSearchLine(PriceListMode mode, const QString& text, QHash<QString, QVariant>* params)
{
    if (text.isEmpty())
        return QString();
    auto pattern = [](const QString& s) { return QVariant(QLatin1Char('%') + s + QLatin1Char('%')); };
    if (text.at(0).isDigit()) {
        const QString column = mode == PriceListMode::Names    ? QStringLiteral("g.id")
                               : mode == PriceListMode::Morion ? QStringLiteral("gv.fmorion")
                                                               : QStringLiteral("gv.id");
        params->insert(QStringLiteral("ffind"), pattern(text));
        return QStringLiteral(" AND((") + column + QStringLiteral(" like :ffind)) ");
    }
    const QString lower = text.toLower();
    const QString capital = lower.left(1).toUpper() + lower.mid(1);
    const QString variants[] = {capital, text.toUpper(), lower, text};
    QStringList terms;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("ffind") + QString::number(i + 1);
        params->insert(name, pattern(variants[i]));
        terms << QStringLiteral("(g.fname like :") + name + QLatin1Char(')');
    }
    return QStringLiteral(" AND(") + terms.join(QStringLiteral("OR")) + QStringLiteral(") ");
}

PriceListSql fBuildPriceList(const PriceListFilter& f)
{
    PriceListSql out;
    QStringList& l = out.lines;
    const bool names = f.mode == PriceListMode::Names;

    QString filter;
    if (!f.supplier.isEmpty()) {
        filter += QStringLiteral(" AND sp.fname=:fsupplier ");
        out.params.insert(QStringLiteral("fsupplier"), f.supplier);
    }
    if (f.nds >= 0) {
        filter += QStringLiteral(" AND p.fnds=:fnds ");
        out.params.insert(QStringLiteral("fnds"), f.nds);
    }
    if (f.present)
        filter += QStringLiteral(" AND p.ftype>0 ");

    if (names) {
        // The manufacturer column holds a fixed word, in the user's language.
        QString word = fTrs(QStringLiteral("Изготовитель"));
        word.replace(QLatin1Char('\''), QStringLiteral("''"));
        l << QStringLiteral("SELECT g.id,g.fname as fgood,'") + word +
                 QStringLiteral("' as fvendor,g.ftype as ftip,MAX(p.ftype) as ftype,MAX(p.fnds) as fnds,g.id as g_id,1 as v_id ");
        l << QStringLiteral("FROM tsuppliers sp,tprice p,tgoodsvendors gv,tgoods g ");
        l << QStringLiteral("WHERE p.fgoodsvendors_id=gv.id  AND gv.fgoods_id=g.id AND sp.id=p.fsuppliers_id ");
        l << fPriceSearchLine(f.mode, f.search, &out.params);
        l << filter;
        l << QStringLiteral("GROUP BY g.id,g.fname,g.ftype,g.id ");
        l << QStringLiteral("ORDER BY g.fname COLLATE WIN1251_UA");
        return out;
    }

    // Per goods card (and per Morion code), the price lines are first reduced to one row per
    // card in a derived table, grouped by the card's key, and only then joined with the
    // names: the same rows as grouping the whole join by the name texts, in half the time on
    // a hundred thousand price lines (the text sorts of the grouping were the cost). The
    // supplier, VAT and availability conditions select price lines, so they stand inside.
    if (f.mode == PriceListMode::Morion)
        l << QStringLiteral("SELECT gv.fmorion as id,g.fname as fgood,v.fname as fvendor,g.ftype as ftip,MAX(x.ftype) as ftype,"
                            "MAX(x.fnds) as fnds,g.id as g_id,v.id as v_id ");
    else
        l << QStringLiteral("SELECT gv.id,g.fname as fgood,v.fname as fvendor,g.ftype as ftip,x.ftype as ftype,"
                            "x.fnds as fnds,g.id as g_id,v.id as v_id ");
    l << QStringLiteral("FROM (SELECT p.fgoodsvendors_id as gv_id,MAX(p.ftype) as ftype,MAX(p.fnds) as fnds "
                        "FROM tsuppliers sp,tprice p WHERE sp.id=p.fsuppliers_id ") +
             filter + QStringLiteral("GROUP BY p.fgoodsvendors_id) x,tgoodsvendors gv,tgoods g,tvendors v ");
    l << QStringLiteral("WHERE gv.id=x.gv_id AND gv.fvendors_id=v.id AND gv.fgoods_id=g.id ");
    l << fPriceSearchLine(f.mode, f.search, &out.params);
    l << QString();  // the filter stands in the derived table
    l << (f.mode == PriceListMode::Morion ? QStringLiteral("GROUP BY gv.fmorion,g.fname,v.fname,g.ftype,g.id,v.id ") : QString());
    l << QStringLiteral("ORDER BY g.fname COLLATE WIN1251_UA,v.fname");
    return out;
}

void pApplyPriceList(zfb::Dataset& ds, const PriceListSql& sql)
{
    ds.close();
    ds.clearParams();
    ds.setSqlLines(sql.lines);
    for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
        ds.setParam(it.key(), it.value());
}

QString fSearchColumn(const QString& text, const QString& previous)
{
    if (text.isEmpty())
        return previous.isEmpty() ? QStringLiteral("fgood") : previous;
    return text.at(0).isDigit() ? QStringLiteral("id") : QStringLiteral("fgood");
}

bool fRefreshPriceStatistics(zfb::Transaction& tr, QString* error)
{
    QStringList names;
    try {
        zfb::Query q(tr);
        q.prepare(QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$RELATION_NAME IN "
                                 "('TPRICE','TGOODSVENDORS','TGOODS','TVENDORS','TSUPPLIERS')"));
        q.open();
        while (q.next())
            names << q.asString(0).trimmed();
        q.close();
    } catch (const zfb::Error& e) {
        return setError(error, e.message());
    }
    // Names come from the system table; only plain identifiers go into the statement.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    for (const QString& name : names) {
        if (!identifier.match(name).hasMatch())
            continue;
        try {
            zfb::Query s(tr);
            s.prepare(QStringLiteral("SET STATISTICS INDEX ") + name);
            s.execute();
        } catch (const zfb::Error& e) {
            // Usually the user does not own the tables: the other indexes would fail alike.
            zlog::trace(QStringLiteral("SET STATISTICS INDEX ") + name + QStringLiteral(" - ") + e.message());
            break;
        }
    }
    try {
        tr.commitRetaining();
    } catch (const zfb::Error& e) {
        return setError(error, e.message());
    }
    return true;
}

void pClearPriceLines(zfb::Transaction& tr, const QString& supplier)
{
    zfb::Query q(tr);
    if (!supplier.isEmpty()) {
        q.prepare(QStringLiteral("DELETE FROM tprice WHERE fsuppliers_id=(SELECT id FROM tsuppliers WHERE fname=:fname)"));
        q.setText("fname", supplier);
    } else {
        q.prepare(QStringLiteral("DELETE FROM tprice"));
    }
    q.execute();
}

QStringList fSuppliersWithPrices(zfb::Transaction& tr)
{
    QStringList names;
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT distinct(sp.fname) FROM tsuppliers sp,tprice lp WHERE sp.id=lp.fsuppliers_id ORDER BY sp.fname"));
    q.open();
    while (q.next())
        if (!q.asString(0).isEmpty())
            names << q.asString(0);
    q.close();
    return names;
}

QString fSupplierPriceCodesSql(qint64 supplierKey)
{
    // The repeated column names get the digit the columns would get in a grid (FNAME1 ...);
    // the dataset keeps one column per name.
    return QStringLiteral("SELECT p.id,g.fname,p.fgood,v.fname as fname1,p.fvendor,gv.fmorion,p.fmorion as fmorion1,gv.fbarcode,"
                          "p.fbarcode as fbarcode1 FROM "
                          "tgoods g,tvendors v,tprice p,tgoodsvendors gv WHERE p.fgoodsvendors_id=gv.id AND g.id=gv.fgoods_id "
                          "AND v.id=fvendors_id  AND p.fsuppliers_id=") +
           QString::number(supplierKey) + QStringLiteral(" ORDER BY g.fname,v.fname");
}

}  // namespace zentor
