// The goods list's statement: in the goods and Morion modes the price lines are reduced per
// card before the names are joined. The rows must be those of grouping the whole join by the
// name texts, for every filter the page can set.
#include "zentor/app/uPriceView.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The whole join grouped by the name texts, as the list was first written.
QString joinedStatement(zentor::PriceListMode mode, const zentor::PriceListSql& built)
{
    // The reference statement joins the five tables in full and groups by the card id, or the
    // Morion code, with both names, the type and both name ids. MAX takes each group's ftype and
    // fnds, and its eight columns line up with what rows() reads.
    const QString select = mode == zentor::PriceListMode::Morion
                               ? QStringLiteral("SELECT gv.fmorion as id,g.fname as fgood,v.fname as fvendor,g.ftype as ftip,")
                               : QStringLiteral("SELECT gv.id,g.fname as fgood,v.fname as fvendor,g.ftype as ftip,");
    const QString group = mode == zentor::PriceListMode::Morion
                              ? QStringLiteral("GROUP BY gv.fmorion,g.fname,v.fname,g.ftype,g.id,v.id ")
                              : QStringLiteral("GROUP BY gv.id,g.fname,v.fname,g.ftype,g.id,v.id ");
    // The filters are mirrored from what the built statement carries. A parameter named fsupplier
    // or fnds adds the same condition, and p.ftype>0 in its text adds the presence check. The
    // search clause is reused as built, so both statements bind one parameter set.
    QString filter;
    if (built.params.contains(QStringLiteral("fsupplier")))
        filter += QStringLiteral(" AND sp.fname=:fsupplier ");
    if (built.params.contains(QStringLiteral("fnds")))
        filter += QStringLiteral(" AND p.fnds=:fnds ");
    if (built.lines.join(QLatin1Char(' ')).contains(QStringLiteral("p.ftype>0")))
        filter += QStringLiteral(" AND p.ftype>0 ");
    return select + QStringLiteral("MAX(p.ftype) as ftype,MAX(p.fnds) as fnds,g.id as g_id,v.id as v_id ") +
           QStringLiteral("FROM tsuppliers sp,tprice p, tgoodsvendors gv,tgoods g,tvendors v ") +
           QStringLiteral("WHERE p.fgoodsvendors_id=gv.id AND gv.fvendors_id=v.id AND gv.fgoods_id=g.id AND "
                          "sp.id=p.fsuppliers_id ") +
           built.lines.at(zentor::plSearch) + filter + group + QStringLiteral("ORDER BY g.fname COLLATE WIN1251_UA,v.fname");
}

// Runs a statement with the built parameters, binding int values as ints and everything else as
// text. It returns the first eight columns of each row joined by '|', sorted so that rows tying on
// name and manufacturer compare in any order.
QStringList rows(zfb::Transaction& tr, const QString& sql, const QHash<QString, QVariant>& params)
{
    zfb::Query q(tr);
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.value().typeId() == QMetaType::Int)
            q.setInt(it.key(), it.value().toInt());
        else
            q.setText(it.key(), it.value().toString());
    }
    q.open();
    QStringList out;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row << q.asString(c);
        out << row.join(QLatin1Char('|'));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PriceView, CardsReducedFirstGiveTheRowsOfTheWholeJoinGroupedByNames)
{
    ztest::FbWorkspace ws;
    zfb::Database db;
    db.open(ws.params());
    // Seeds and queries share this one transaction, so the inserts are seen without a commit.
    zfb::Transaction tr(db);
    // Two suppliers; names with two manufacturers, two cards of one name and manufacturer
    // sharing a Morion code, lines absent (ftype 0) and of several VAT rates.
    const char* const seed[] = {
        "INSERT INTO tsuppliers (id,fname) VALUES (1,'Альфа')",
        "INSERT INTO tsuppliers (id,fname) VALUES (2,'Бета')",
        "INSERT INTO tvendors (id,fname,ftype) VALUES (901,'Дарниця',0)",
        "INSERT INTO tvendors (id,fname,ftype) VALUES (902,'Фармак',0)",
        "INSERT INTO tgoods (id,fname,ftype) VALUES (15,'Парацетамол 500',0)",
        "INSERT INTO tgoods (id,fname,ftype) VALUES (16,'Цитрамон',2)",
        "INSERT INTO tgoods (id,fname,ftype) VALUES (17,'Бинт 5м',0)",
        "INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id,fmorion) VALUES (501,15,901,7001)",
        "INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id,fmorion) VALUES (502,15,902,7002)",
        "INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id,fmorion) VALUES (503,16,901,7003)",
        "INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id,fmorion) VALUES (504,16,901,7003)",
        "INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id,fmorion) VALUES (505,17,902,0)",
        "INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (1,501,10,1,7)",
        "INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (2,501,11,0,20)",
        "INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (2,502,12,1,20)",
        "INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (1,503,13,1,7)",
        "INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (2,504,14,2,20)",
        "INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (1,505,15,0,0)",
    };
    for (const char* s : seed) {
        zfb::Query q(tr);
        q.prepare(QString::fromUtf8(s));
        q.execute();
    }

    struct Case {
        const char* name;
        QString supplier;
        int nds;
        bool present;
        QString search;
    };
    // The cases try each filter alone and some mixed. Бета has no VAT-0 line, so the last case
    // must give no rows from either statement.
    const Case cases[] = {
        {"every line", {}, -1, false, {}},
        {"present only", {}, -1, true, {}},
        {"one supplier", QStringLiteral("Бета"), -1, false, {}},
        {"one VAT rate", {}, 20, true, {}},
        {"key contains 5", {}, -1, false, QStringLiteral("5")},
        {"name contains a word", {}, -1, false, QStringLiteral("цитрамон")},
        {"nothing matches", QStringLiteral("Бета"), 0, true, {}},
    };
    // The same cases run in goods and Morion modes; in the reference only the selected id and the
    // grouping key differ.
    for (zentor::PriceListMode mode : {zentor::PriceListMode::Goods, zentor::PriceListMode::Morion}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode == zentor::PriceListMode::Goods ? "goods mode, " : "Morion mode, ") + c.name);
            zentor::PriceListFilter f;
            f.mode = mode;
            f.supplier = c.supplier;
            f.nds = c.nds;
            f.present = c.present;
            f.search = c.search;
            const zentor::PriceListSql built = zentor::fBuildPriceList(f);
            const QStringList expected = rows(tr, joinedStatement(mode, built), built.params);
            // The statement under test is the builder's lines joined by newlines, run with the
            // same parameters.
            EXPECT_EQ(rows(tr, built.lines.join(QLatin1Char('\n')), built.params), expected);
            if (QString::fromUtf8(c.name) == QStringLiteral("every line")) {
                // Without filters, goods mode gives one row per card from 501 to 505, five in all.
                // Morion mode merges 503 and 504, which share code 7003, leaving four.
                EXPECT_EQ(expected.size(), mode == zentor::PriceListMode::Goods ? 5 : 4);
            }
        }
    }
}
