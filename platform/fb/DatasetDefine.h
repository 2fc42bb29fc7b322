#pragma once
// What a data module declares its datasets with: the titles and marks of the fields, the
// usual write rules, and the datasets over one table with their write statements.
//
//   zfb::Dataset& ds = ...;                               // a child of the module
//   zfb::defineTable(ds, {.table = "tgoods", .columns = {"id", "fname", "ftype"},
//                         .order = "fname", .generator = "GEN_TGOODS_ID"});
//   zfb::plain(ds, {"ID"});
//   zfb::label(ds, "FNAME", "Наименование");
//   zfb::markRequired(ds, {"FNAME"});
//   zfb::markHidden(ds, {"FTYPE"});                       // shown to super users only
//   zfb::keepWrites(ds);                                  // commit retaining after post and delete
//
// Field names are the select's; a field is declared by its first mention.

#include "platform/fb/Dataset.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace zfb {

// Declares a field with its grid title (and display format, "#,##0.00", "dd.mm.yy").
Field& label(Dataset& ds, const char* name, const char* text, const char* format = nullptr);
// Declares fields without a title (the grid shows their name).
void plain(Dataset& ds, std::initializer_list<const char*> names);
// The hidden mark: the fields are shown to super users only.
void markHidden(Dataset& ds, std::initializer_list<const char*> names);
// Fields not shown in the grids at all.
void markInvisible(Dataset& ds, std::initializer_list<const char*> names);
// Fields the editors and the required-field check treat as mandatory.
void markRequired(Dataset& ds, std::initializer_list<const char*> names);
// Every field declared so far is read-only, except these (exact names).
void readOnlyExcept(Dataset& ds, std::initializer_list<const char*> writable = {});

// Appending a row is cancelled silently (the grid's insert does nothing).
void refuseInsert(Dataset& ds);
// A posted or deleted row is kept at once: the dataset's transaction commits retaining.
void keepWrites(Dataset& ds);

// The write statements of one table: insert of every column, update of every column but the
// key (the key compared without case), delete by the old key, and (with refresh) a select of
// the columns by the key.
UpdateSql tableUpdateSql(const QString& table, const QStringList& columns, bool refresh = true,
                         const QString& key = QStringLiteral("id"));

// A dataset over one table: "SELECT <columns>", "FROM <table>", the base condition, the
// empty slot lines, "ORDER BY <order>"; its write statements and its key generator.
struct TableDataset {
    QString table;
    QStringList columns;  // the first is the key
    QString order;
    QString generator;    // empty: the key comes from elsewhere (a procedure, a trigger)
    QString condition = QStringLiteral("WHERE id>0");
    int slotLines = 0;    // empty lines between the condition and the order line
    bool refresh = true;  // a refresh statement re-reads a posted row
};
void defineTable(Dataset& ds, const TableDataset& def);

// The whole table ("SELECT * FROM <table>"): the write statements are made from its columns
// once it is open (key "id"); a generator gives new rows their key.
void wholeTable(Dataset& ds, const QString& table, const QString& generator = QString());

}  // namespace zfb
