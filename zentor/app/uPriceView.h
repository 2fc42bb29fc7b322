#pragma once
// The consolidated goods list of the prices page: the statement of ibqPrice built from the
// display mode and the filter state of the page (supplier box, VAT box, "Наличие", the text
// of the "Фильтр" mode). Every value the user chose is a bound parameter; the statement is
// kept as the dataset's numbered lines (select, from, where, search, filter, group, order; in the goods
// and Morion modes the price lines are reduced per card in a derived table of the from line,
// which holds the filter, and the filter line stays empty).
//
//   PriceListFilter f;
//   f.mode = fPriceListMode(settings.chbOnlyGood, settings.chbShowMorion);
//   f.supplier = QStringLiteral("Вента");
//   const PriceListSql sql = fBuildPriceList(f);
//   pApplyPriceList(dm.ibqPrice(), sql);          // closes the list, sets lines and params
//   dm.ibqPrice().open();

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zfb {
class Dataset;
class Transaction;
}

namespace zentor {

// Names mode: one row per standard name ("Отображать наименования без изготовителей").
// Morion mode: the ID column shows the Morion code ("Вместо кода товара отображать код
// Морион"). Goods mode: one row per goods card. Names mode wins when both are set.
enum class PriceListMode { Goods, Names, Morion };
PriceListMode fPriceListMode(bool onlyGood, bool showMorion);

// The numbered lines of the list's statement.
enum PriceListLine { plSelect = 0, plFrom, plWhere, plSearch, plFilter, plGroup, plOrder };

struct PriceListFilter {
    PriceListMode mode = PriceListMode::Names;
    QString supplier;      // empty: every supplier
    int nds = -1;          // -1: every VAT rate
    bool present = true;   // "Наличие": only lines present in the latest load
    QString search;        // the text of the "Фильтр" mode; empty: no search condition
};

struct PriceListSql {
    QStringList lines;               // indexed by PriceListLine
    QHash<QString, QVariant> params; // every parameter the lines name
};

// The search line of the "Фильтр" mode with its parameters (added to *params): empty for an
// empty text; text beginning with a digit: the key column of the mode contains it; other
// text: the standard name contains it as typed with its first letter capital, upper case,
// lower case or as typed.
QString fPriceSearchLine(PriceListMode mode, const QString& text, QHash<QString, QVariant>* params);

// The whole statement.
PriceListSql fBuildPriceList(const PriceListFilter& filter);

// Closes the dataset and gives it the statement and its parameters (old ones dropped).
void pApplyPriceList(zfb::Dataset& ibqPrice, const PriceListSql& sql);

// The search of the "Поиск" mode: the key column for a text ("id" when it begins with a
// digit, else "fgood"; an empty text keeps the previous column).
QString fSearchColumn(const QString& text, const QString& previous);

// Recomputes the selectivity of the indexes of the tables the list and its offers join
// (price lines, goods cards, names, manufacturers, suppliers) and commits. The engine
// keeps an index's selectivity from the time it was built, so a workspace created empty and
// filled by price loads would have the optimizer read every price line for the offers of
// one goods row. When the user may not touch an index (not the tables' owner) the refresh
// stops there, traced; false with *error only when the list of indexes cannot be read.
bool fRefreshPriceStatistics(zfb::Transaction& tr, QString* error);

// "Очистить": deletes the price lines of the supplier named `supplier`, or every price line
// when it is empty. The caller commits. Throws the database's error.
void pClearPriceLines(zfb::Transaction& tr, const QString& supplier);

// The names of the suppliers that have price lines, in name order (empty names left out):
// the supplier box of the prices page. Throws the database's error.
QStringList fSuppliersWithPrices(zfb::Transaction& tr);

// The statement of "Экспорт" for one supplier (key from fSupplierKey): its price lines with
// the goods card's name, manufacturer, Morion code and bar code beside the line's own, in
// name order.
QString fSupplierPriceCodesSql(qint64 supplierKey);

}  // namespace zentor
