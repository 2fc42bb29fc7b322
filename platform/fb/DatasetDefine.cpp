/*
 * Helpers a data module calls on a Dataset to declare its fields and their marks, set its write
 * rules, and build the select and write statements of a dataset over one table. Every field helper
 * goes through defineField, so a second mention of a name reaches the field already declared.
 * tableUpdateSql builds the insert, update, delete and refresh statements: defineTable installs
 * them at once, and wholeTable installs them from its afterOpen handler. readOnlyExcept sees only
 * the fields declared before it, so it is called after the label and plain calls.
 */
#include "platform/fb/DatasetDefine.h"

#include "platform/fb/Database.h"

namespace zfb {

namespace {

// Declares each named field and hands it to mark; plain passes a mark that does nothing, so
// declaring the field is its only effect.
template <typename Mark>
void markEach(Dataset& ds, std::initializer_list<const char*> names, Mark mark)
{
    for (const char* n : names)
        mark(ds.defineField(QString::fromUtf8(n)));
}

}  // namespace

Field& label(Dataset& ds, const char* name, const char* text, const char* format)
{
    Field& f = ds.defineField(QString::fromUtf8(name));
    f.displayLabel = QString::fromUtf8(text);
    // A null format leaves any display format the field already has untouched.
    if (format)
        f.displayFormat = QString::fromUtf8(format);
    return f;
}

void plain(Dataset& ds, std::initializer_list<const char*> names)
{
    markEach(ds, names, [](Field&) {});
}

void markHidden(Dataset& ds, std::initializer_list<const char*> names)
{
    markEach(ds, names, [](Field& f) { f.hidden = true; });
}

void markInvisible(Dataset& ds, std::initializer_list<const char*> names)
{
    markEach(ds, names, [](Field& f) { f.visible = false; });
}

void markRequired(Dataset& ds, std::initializer_list<const char*> names)
{
    markEach(ds, names, [](Field& f) { f.required = true; });
}

void readOnlyExcept(Dataset& ds, std::initializer_list<const char*> writable)
{
    // Only fields declared so far are visited, and names are compared case-sensitively: "fname"
    // does not exempt a field declared as "FNAME".
    for (const QString& f : ds.declaredFieldNames()) {
        bool write = false;
        for (const char* w : writable)
            write = write || f == QLatin1String(w);
        if (!write)
            ds.field(f).readOnly = true;
    }
}

void refuseInsert(Dataset& ds)
{
    // The assignment replaces any beforeInsert handler set earlier; the Abort thrown here stops
    // every append.
    ds.beforeInsert = [](Dataset&) { throw Abort(); };
}

void keepWrites(Dataset& ds)
{
    // A dataset without a transaction posts and deletes without any commit; this handler replaces
    // any earlier afterPost and afterDelete handlers.
    const Dataset::Handler commit = [](Dataset& d) {
        if (Transaction* tr = d.transaction())
            tr->commitRetaining();
    };
    ds.afterPost = commit;
    ds.afterDelete = commit;
}

// Example: table tgoods, columns {id,fname}, key id gives "INSERT INTO tgoods (id,fname) VALUES
// (:id,:fname)", "UPDATE tgoods SET fname=:fname WHERE id=:old_id", "DELETE FROM tgoods WHERE
// id=:old_id" and "SELECT id,fname FROM tgoods WHERE id=:id". A column "ID" is also left out of
// SET, but WHERE uses the key's own spelling.
UpdateSql tableUpdateSql(const QString& table, const QStringList& columns, bool refresh, const QString& key)
{
    QStringList sets, params;
    for (const QString& c : columns) {
        params << QLatin1Char(':') + c;
        if (c.compare(key, Qt::CaseInsensitive) != 0)
            sets << c + QStringLiteral("=:") + c;
    }
    const QString cols = columns.join(QLatin1Char(','));
    return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols, params.join(QLatin1Char(','))),
            QStringLiteral("UPDATE %1 SET %2 WHERE %3=:old_%3").arg(table, sets.join(QLatin1Char(',')), key),
            QStringLiteral("DELETE FROM %1 WHERE %2=:old_%2").arg(table, key),
            refresh ? QStringLiteral("SELECT %1 FROM %2 WHERE %3=:%3").arg(cols, table, key) : QString()};
}

void defineTable(Dataset& ds, const TableDataset& def)
{
    QStringList lines{QStringLiteral("SELECT ") + def.columns.join(QLatin1Char(',')), QStringLiteral("FROM ") + def.table,
                      def.condition};
    // The empty lines sit between the condition and the ORDER BY line.
    for (int i = 0; i < def.slotLines; ++i)
        lines << QString();
    lines << QStringLiteral("ORDER BY ") + def.order;
    ds.setSqlLines(lines);
    // The first column is the key, and "id" when the column list is empty.
    ds.setUpdateSql(tableUpdateSql(def.table, def.columns, def.refresh, def.columns.value(0, QStringLiteral("id"))));
    if (!def.generator.isEmpty())
        ds.setGenerator(def.generator, def.columns.value(0, QStringLiteral("id")));
}

void wholeTable(Dataset& ds, const QString& table, const QString& generator)
{
    ds.setSql(QStringLiteral("SELECT * FROM ") + table);
    if (!generator.isEmpty())
        ds.setGenerator(generator);
    // The statements wait for the open because the columns of "SELECT *" are known only then. A
    // modify statement already present is kept, so they are built once and never overwrite
    // statements set by other means. This assignment replaces any earlier afterOpen handler.
    ds.afterOpen = [table](Dataset& d) {
        if (!d.updateSql().modify.isEmpty())
            return;
        d.setUpdateSql(tableUpdateSql(table, d.fieldNames(), false));
    };
}

}  // namespace zfb
