/*
 * Provides a shared test fixture that connects a price data module to a fresh workspace, gives it
 * one supplier, and keeps an open dataset shaped like the loader's list of new lines. The
 * constructor connects, defines and opens the dataset, inserts the supplier and fixes the source's
 * price date; the destructor disconnects. The helpers insert goods, manufacturers, cards and price
 * lines and return their ids from RETURNING. rows and count read results back. add appends one
 * line, and allRows lists every row index for the functions that take a selection of rows.
 */
#pragma once
// A workspace with the data module connected, one supplier, and a list of new lines as the
// loader makes it: what the tests of the new goods and of name matching share.

#include "common/Feedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uNewGoods.h"
#include "zentor/pricelist/uLoadPrice.h"

#include <QVariant>

#include <stdexcept>

namespace ztest {

// One line of the list. The id fields default to 0 and the price to 10, so a designated
// initializer only needs the fields a test checks.
struct NewLine {
    QString good{}, vendor{};
    qint64 g = 0, v = 0, gv = 0;
    QString code{};
    QString barcode{}, uktzed{};
    int box = 0;
    qint64 morion = 0;
    double price = 10;
    QString comment{};
};

struct NewLinesDesk {
    NewLinesDesk()
    {
        QString error;
        // A failed connection throws with the returned error text, so no test body runs without a
        // database.
        if (!dm.connectDatabase(ws.params(), &error))
            throw std::runtime_error(error.toStdString());
        // Defines the same fields the loader's list has, so every field name set in add must exist
        // in that set.
        zprice::defineNewLinesFields(lines);
        lines.open();
        // The supplier id comes from RETURNING, and priceLine and the functions given source write
        // under it.
        source.supplierId = sql(QStringLiteral("INSERT INTO tsuppliers(fname) VALUES(?) RETURNING id"), {QStringLiteral("Оптима")});
        // Tests compare the fdate of the price lines they write against this value.
        source.priceDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
    }
    ~NewLinesDesk() { dm.disconnectDatabase(); }

    // For the INSERT ... RETURNING helpers below, what comes back is the id of the new row.
    qint64 sql(const QString& text, const QVariantList& values = {}) { return ztest::execCommitted(dm, text, values); }
    // Rows of a select seen from a transaction of its own (so only committed work counts).
    QStringList rows(const QString& select, const QVariantList& values = {}) { return ztest::committedRows(dm, select, values); }
    // Takes the first row of the select as a number. An empty result gives 0, because value(0) on
    // an empty list yields an empty string.
    qint64 count(const QString& select, const QVariantList& values = {}) { return rows(select, values).value(0).toLongLong(); }

    qint64 goods(const QString& name, int type = 0)
    {
        return sql(QStringLiteral("INSERT INTO tgoods(fname,ftype) VALUES(?,?) RETURNING id"), {name, type});
    }
    qint64 vendor(const QString& name, int type = 0)
    {
        return sql(QStringLiteral("INSERT INTO tvendors(fname,ftype) VALUES(?,?) RETURNING id"), {name, type});
    }
    // An empty barcode or UKTZED is stored as NULL rather than '', which the COALESCE checks in
    // the tests depend on.
    qint64 card(qint64 g, qint64 v, const QString& barcode = QString(), const QString& uktzed = QString())
    {
        return sql(QStringLiteral("INSERT INTO tgoodsvendors(fgoods_id,fvendors_id,fbarcode,fuzdk) VALUES(?,?,?,?) RETURNING id"),
                   {g, v, barcode.isEmpty() ? QVariant() : barcode, uktzed.isEmpty() ? QVariant() : uktzed});
    }
    // The code is stored through toLongLong, so a non-numeric code such as "12A" would be written
    // as 0. Price and type are both fixed at 1.
    qint64 priceLine(qint64 card, const QString& code)
    {
        return sql(QStringLiteral("INSERT INTO tprice(fsuppliers_id,fgoodsvendors_id,fcodeout,fprice,ftype) VALUES(?,?,?,1,1) RETURNING id"),
                   {source.supplierId, card, code.toLongLong()});
    }

    // ftotal, fnds and fcurrency are the same for every line. The completion test reads this
    // ftotal back as 3.
    void add(const NewLine& l)
    {
        lines.append();
        lines.setValue(QStringLiteral("foldgoods"), l.good);
        lines.setValue(QStringLiteral("foldvendors"), l.vendor);
        lines.setValue(QStringLiteral("fg_id"), l.g);
        lines.setValue(QStringLiteral("fv_id"), l.v);
        lines.setValue(QStringLiteral("fgv_id"), l.gv);
        lines.setValue(QStringLiteral("fcodeout"), l.code);
        lines.setValue(QStringLiteral("fbarcode"), l.barcode);
        lines.setValue(QStringLiteral("fuktzed"), l.uktzed);
        lines.setValue(QStringLiteral("fbox"), l.box);
        lines.setValue(QStringLiteral("fmorion"), l.morion);
        lines.setValue(QStringLiteral("fprice"), l.price);
        lines.setValue(QStringLiteral("ftotal"), 3.0);
        lines.setValue(QStringLiteral("fnds"), 20);
        lines.setValue(QStringLiteral("fcurrency"), 1);
        lines.setValue(QStringLiteral("fcomment"), l.comment);
        lines.post();
    }
    // Three added lines give {0, 1, 2}.
    QList<int> allRows() const
    {
        QList<int> r;
        for (int i = 0; i < lines.recordCount(); ++i)
            r << i;
        return r;
    }

    ztest::FbWorkspace ws;
    TdmPrice dm;
    zentor::RecordingFeedback fb;
    zui::RecordingPrompter prompter;
    // Declared after prompter, so prompter exists before its address is taken and the scope guard
    // is destroyed before prompter is.
    zui::ScopedPrompter scopedPrompter{&prompter};
    zfb::Dataset lines;
    zmatch::NewLinesSource source;
};

}  // namespace ztest
