/*
 * Merges duplicate catalog records inside a Firebird transaction and provides the single-statement
 * delete, update, generator and lookup helpers. referencesTo reads the system tables for every
 * table with the reference column and every foreign key to the record's table. mergeInto then sets
 * a savepoint, runs one UPDATE per reference, deletes the replaced row by ID, and either releases
 * the savepoint or rolls back to it. Each name spliced into statement text passes
 * requireIdentifier first; values go in as bound parameters.
 */
#include "common/workspace/uRecordMerge.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"

namespace zws {

namespace {

// Separates the summary from the database's own error text in the traced messages.
const QString kBreak = QStringLiteral("\r\n");

void trace(zentor::Feedback& fb, const QString& line) { pWriteLog(line, fb); }

// Also used when the delete inside a merge fails, so a merge failure carries the
// fDeleteRecordFirebird name too.
QString deleteFailure(const QString& table, const QString& column, qint64 value, const QString& error)
{
    return QStringLiteral("Ошибка удаления в таблице-") + table + QStringLiteral(", по полю-") + column + QStringLiteral(", код-")
         + QString::number(value) + QStringLiteral(" Функция-\"fDeleteRecordFirebird\"") + kBreak + error;
}

// Within a merge setColumn and testColumn are the same reference column.
QString updateFailure(const QString& table, const QString& setColumn, const QString& testColumn, qint64 testValue,
                      qint64 newValue, const QString& error)
{
    return QStringLiteral("Ошибка-") + error + kBreak + QStringLiteral("При обновлении в таблице-") + table
         + QStringLiteral(" для поля-") + setColumn + QStringLiteral(",значение-") + QString::number(newValue)
         + QStringLiteral(",по полю-") + testColumn + QStringLiteral(" со значением-") + QString::number(testValue)
         + QStringLiteral(" для функция-\"fUpdateRecordFirebird\"");
}

// The statements themselves; they throw zfb::Error and do not commit.
void deleteRows(zfb::Transaction& tr, const QString& table, const QString& column, qint64 value)
{
    // Names cannot be bound as parameters, so each one is checked before the text is built; a
    // rejected name throws zfb::Error just like a database failure.
    requireIdentifier(table);
    requireIdentifier(column);
    zfb::Query q(tr);
    // Example: deleteRows(tr, "TGOODS", "ID", 42) deletes every row with ID 42; matching no row is
    // not an error.
    q.prepare(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + column + QStringLiteral("=:value"));
    q.setInt("value", value);
    q.execute();
}

void updateRows(zfb::Transaction& tr, const QString& table, const QString& setColumn, const QString& testColumn,
                qint64 testValue, qint64 newValue)
{
    requireIdentifier(table);
    requireIdentifier(setColumn);
    requireIdentifier(testColumn);
    zfb::Query q(tr);
    // With setColumn equal to testColumn, as in a merge, replaced 7 and survivor 3 turn every
    // FGOODS_ID=7 into FGOODS_ID=3.
    q.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + setColumn + QStringLiteral("=:new_value WHERE ")
              + testColumn + QStringLiteral("=:old_value"));
    q.setInt("new_value", newValue);
    q.setInt("old_value", testValue);
    q.execute();
}

// The user tables (views excluded) that have a column of this name, by name.
QStringList tablesWithColumn(zfb::Transaction& tr, const QString& column)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral(
        "SELECT R.RDB$RELATION_NAME FROM RDB$RELATION_FIELDS RF,RDB$RELATIONS R WHERE (RF.RDB$RELATION_NAME=R.RDB$RELATION_NAME)"
        "AND(COALESCE(R.RDB$SYSTEM_FLAG,0)=0)AND(R.RDB$VIEW_SOURCE IS NULL)AND(RF.RDB$FIELD_NAME=:name) ORDER BY 1"));
    // Unquoted names are stored upper-case in the catalog, so a lower-case column argument still
    // matches.
    q.setText("name", column.toUpper());
    q.open();
    QStringList tables;
    // Catalog name fields are fixed-width and come back padded with spaces, hence the trim before
    // comparing with names from the code.
    while (q.next())
        tables << q.asString(0).trimmed();
    q.close();
    return tables;
}

// Every foreign key column that refers to the table.
QList<Reference> foreignKeysTo(zfb::Transaction& tr, const QString& table)
{
    zfb::Query q(tr);
    // Goes from each foreign key through RDB$REF_CONSTRAINTS to the constraint it targets, keeps
    // those on table, and reads the key's columns from its index segments; a key of several
    // columns gives one Reference per column.
    q.prepare(QStringLiteral(
        "SELECT RC.RDB$RELATION_NAME, S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC, RDB$REF_CONSTRAINTS REF, "
        "RDB$RELATION_CONSTRAINTS PK, RDB$INDEX_SEGMENTS S WHERE RC.RDB$CONSTRAINT_TYPE=\"FOREIGN KEY\" "
        "AND REF.RDB$CONSTRAINT_NAME=RC.RDB$CONSTRAINT_NAME AND PK.RDB$CONSTRAINT_NAME=REF.RDB$CONST_NAME_UQ "
        "AND PK.RDB$RELATION_NAME=:tbl AND S.RDB$INDEX_NAME=RC.RDB$INDEX_NAME ORDER BY 1, 2"));
    q.setText("tbl", table.toUpper());
    q.open();
    QList<Reference> refs;
    while (q.next())
        refs.append({q.asString(0).trimmed(), q.asString(1).trimmed()});
    q.close();
    return refs;
}

// Assumes the table's key column is ID, the same column the merge deletes by.
bool recordExists(zfb::Transaction& tr, const QString& table, qint64 id)
{
    requireIdentifier(table);
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ID=:id"));
    q.setInt("id", id);
    q.open();
    const bool found = q.next();
    q.close();
    return found;
}

// Re-points every reference and deletes the replaced record, inside a savepoint; commits
// retaining on success. A failing statement is traced in its own wording; the text for the
// caller goes to *error.
bool mergeInto(zfb::Transaction& tr, zentor::Feedback& fb, const QString& table, const QString& column, qint64 survivor,
               qint64 replaced, const QStringList& listed, QString* error, bool commit = true)
{
    // Each failure path returns whatever zentor::setError returns for this text.
    auto fail = [&](const QString& text) { return zentor::setError(error, text); };
    // Merging a record into itself would re-point nothing and then delete it, so it is refused
    // before any statement runs.
    if (survivor == replaced)
        return fail(QStringLiteral("Нельзя объединить запись ") + table + QStringLiteral(" ID=") + QString::number(replaced)
                    + QStringLiteral(" с ней же самой"));
    QList<Reference> refs;
    try {
        requireIdentifier(table);
        requireIdentifier(column);
        // Re-pointing to a record that is not there would leave orphans wherever no key guards.
        if (!recordExists(tr, table, survivor))
            return fail(QStringLiteral("Нет записи ") + table + QStringLiteral(" ID=") + QString::number(survivor));
        // References are gathered before the savepoint is set, so a failure here leaves nothing to
        // undo.
        refs = referencesTo(tr, table, column, listed);
        // The savepoint lets a failed merge undo only its own statements and keep the caller's
        // earlier work in tr.
        runFixed(tr, QStringLiteral("SAVEPOINT ") + mergeSavepoint());
    } catch (const zfb::Error& e) {
        return fail(e.message());
    }

    QString failure;
    try {
        // All references are re-pointed before the delete; while a row still points to replaced, a
        // foreign key would make the delete fail.
        for (const Reference& r : refs) {
            try {
                updateRows(tr, r.table, r.column, r.column, replaced, survivor);
            } catch (const zfb::Error& e) {
                trace(fb, updateFailure(r.table, r.column, r.column, replaced, survivor, e.message()));
                // Rethrown after tracing so control reaches the rollback to the savepoint below.
                throw;
            }
        }
        try {
            deleteRows(tr, table, QStringLiteral("ID"), replaced);
        } catch (const zfb::Error& e) {
            trace(fb, deleteFailure(table, QStringLiteral("ID"), replaced, e.message()));
            throw;
        }
        // ONLY releases just this savepoint; the changes stay in tr, and commitRetaining makes
        // them permanent while keeping the transaction open.
        runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + mergeSavepoint() + QStringLiteral(" ONLY"));
        if (commit)
            tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        failure = e.message();
    }
    // Undoes every update and the delete, then drops the savepoint; an error here is appended to
    // the first one, not raised.
    try {
        runFixed(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + mergeSavepoint());
        runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + mergeSavepoint() + QStringLiteral(" ONLY"));
    } catch (const zfb::Error& e) {
        failure += kBreak + e.message();
    }
    return fail(failure);
}

}  // namespace

void requireIdentifier(const QString& name)
{
    if (!zfb::Database::isIdentifier(name))
        throw zfb::Error(QStringLiteral("Not a table or column name: ") + name);
}

// Parameter checking is off and nothing is bound, so sql must be a complete text built by the
// code.
void runFixed(zfb::Transaction& tr, const QString& sql)
{
    zfb::Query q(tr);
    q.setParamCheck(false);
    q.prepare(sql);
    q.execute();
}

// One fixed name: each merge sets, releases or rolls back to this same savepoint.
QString mergeSavepoint() { return QStringLiteral("ZENTOR_MERGE"); }

// Listed tables come first, each kept only when the catalog shows it with the column or as a
// foreign key by that column; then other tables with the column in name order; then the remaining
// foreign keys. add drops duplicates, so each table is updated once.
QList<Reference> referencesTo(zfb::Transaction& tr, const QString& table, const QString& column, const QStringList& listed)
{
    const QStringList byName = tablesWithColumn(tr, column);
    const QList<Reference> keys = foreignKeysTo(tr, table);
    const QString col = column.toUpper();
    QList<Reference> refs;
    auto add = [&](const Reference& r) {
        if (!refs.contains(r))
            refs.append(r);
    };
    for (const QString& t : listed) {
        const Reference r{t.toUpper(), col};
        if (byName.contains(r.table) || keys.contains(r))
            add(r);
    }
    for (const QString& t : byName)
        add({t, col});
    for (const Reference& r : keys)
        add(r);
    return refs;
}

// GoodsCard and any value not handled above fall through to the goods card table, so every path
// returns.
QString tableOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Goods: return QStringLiteral("TGOODS");
    case RecordKind::Vendors: return QStringLiteral("TVENDORS");
    case RecordKind::GoodsCard: break;
    }
    return QStringLiteral("TGOODSVENDORS");
}

QString referenceColumnOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Goods: return QStringLiteral("FGOODS_ID");
    case RecordKind::Vendors: return QStringLiteral("FVENDORS_ID");
    case RecordKind::GoodsCard: break;
    }
    return QStringLiteral("FGOODSVENDORS_ID");
}

QStringList listedReferences(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Goods:
        return {QStringLiteral("TLISTGOODS"), QStringLiteral("TGOODSVENDORS"), QStringLiteral("TORDER"), QStringLiteral("TLISTGV")};
    case RecordKind::Vendors:
        return {QStringLiteral("TLISTVENDORS"), QStringLiteral("TGOODSVENDORS"), QStringLiteral("TORDER"), QStringLiteral("TLISTGV")};
    case RecordKind::GoodsCard: break;
    }
    return {QStringLiteral("TREQUESTITEMS"), QStringLiteral("TORDERARCHITEMS"), QStringLiteral("TDEFECTURE"),
            QStringLiteral("TINVOICEITEMS"), QStringLiteral("TPRICE"), QStringLiteral("TREVALUATION"), QStringLiteral("TLISTGV")};
}

QList<Reference> referencesOf(zfb::Transaction& tr, RecordKind kind, const QStringList& listed)
{
    return referencesTo(tr, tableOf(kind), referenceColumnOf(kind), listed);
}

bool mergeRecord(zfb::Transaction& tr, zentor::Feedback& fb, RecordKind kind, qint64 survivor, qint64 replaced,
                 const QStringList& listed, QString* error, bool commit)
{
    return mergeInto(tr, fb, tableOf(kind), referenceColumnOf(kind), survivor, replaced, listed, error, commit);
}

// Commits retaining only after a successful delete; a failure is traced, not returned as text.
bool fDeleteRecordFirebird(const QString& table, const QString& column, qint64 value, zentor::Feedback& fb,
                           zfb::Transaction& tr)
{
    try {
        deleteRows(tr, table, column, value);
        tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        trace(fb, deleteFailure(table, column, value, e.message()));
        return false;
    }
}

bool fUpdateRecordFirebird(const QString& table, const QString& setColumn, const QString& testColumn, zentor::Feedback& fb,
                           zfb::Transaction& tr, qint64 testValue, qint64 newValue)
{
    try {
        updateRows(tr, table, setColumn, testColumn, testValue, newValue);
        tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        trace(fb, updateFailure(table, setColumn, testColumn, testValue, newValue, e.message()));
        return false;
    }
}

// No listed tables, so only the catalog order applies; the merge commits, and its error is traced
// again under this function's name.
bool fUpdateRecordFirebirdAll(const QString& table, const QString& column, qint64 survivor, qint64 replaced,
                              zfb::Transaction& tr, zentor::Feedback& fb)
{
    QString error;
    if (mergeInto(tr, fb, table, column, survivor, replaced, {}, &error))
        return true;
    trace(fb, QStringLiteral("Ошибка в функцие \"fUpdateRecordFirebirdAll\"") + kBreak + error);
    return false;
}

bool fNextGenValue(zfb::Transaction& tr, const QString& generator, qint64* value, QString* error)
{
    try {
        const qint64 v = tr.database().genId(tr, generator);
        if (value)
            *value = v;
        return true;
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
}

// Cleared first, so finding no row without an error leaves an empty text.
bool fLookupValue(zfb::Transaction& tr, const QString& sql, const QVariant& value, qint64* result, QString* error)
{
    if (error)
        error->clear();
    try {
        zfb::Query q(tr);
        q.prepare(sql);
        // value is bound by position 0, so only a statement with exactly one placeholder is run.
        if (q.paramCount() != 1)
            return zentor::setError(error, QStringLiteral("The lookup needs one parameter: ") + sql);
        q.setValue(0, value);
        q.open();
        const bool found = q.next();
        // Only the first column of the first row is read, as an integer; further rows are ignored.
        if (found && result)
            *result = q.asInt(0);
        q.close();
        return found;
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
}

}  // namespace zmatch
