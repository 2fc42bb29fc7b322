#include "zentor/matching/uRepairs.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "zentor/db/uSQLFunc.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTime>

#include <vector>

namespace zmatch {

namespace {

const QString kBreak = QStringLiteral("\r\n");
const QString kSavepoint = QStringLiteral("ZENTOR_MERGE");

void trace(zentor::Feedback& fb, const QString& line) { pWriteLog(line, fb); }

QString elapsed(const QElapsedTimer& timer)
{
    return QTime::fromMSecsSinceStartOfDay(int(timer.elapsed() % 86400000)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

void requireIdentifier(const QString& name)
{
    if (!zfb::Database::isIdentifier(name))
        throw zfb::Error(QStringLiteral("Not a table or column name: ") + name);
}

QString deleteFailure(const QString& table, const QString& column, qint64 value, const QString& error)
{
    return QStringLiteral("Ошибка удаления в таблице-") + table + QStringLiteral(", по полю-") + column + QStringLiteral(", код-")
         + QString::number(value) + QStringLiteral(" Функция-\"fDeleteRecordFirebird\"") + kBreak + error;
}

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
    requireIdentifier(table);
    requireIdentifier(column);
    zfb::Query q(tr);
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
    q.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + setColumn + QStringLiteral("=:new_value WHERE ")
              + testColumn + QStringLiteral("=:old_value"));
    q.setInt("new_value", newValue);
    q.setInt("old_value", testValue);
    q.execute();
}

void runFixed(zfb::Transaction& tr, const QString& sql)
{
    zfb::Query q(tr);
    q.setParamCheck(false);
    q.prepare(sql);
    q.execute();
}

// The user tables (views excluded) that have a column of this name, by name.
QStringList tablesWithColumn(zfb::Transaction& tr, const QString& column)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral(
        "SELECT R.RDB$RELATION_NAME FROM RDB$RELATION_FIELDS RF,RDB$RELATIONS R WHERE (RF.RDB$RELATION_NAME=R.RDB$RELATION_NAME)"
        "AND(COALESCE(R.RDB$SYSTEM_FLAG,0)=0)AND(R.RDB$VIEW_SOURCE IS NULL)AND(RF.RDB$FIELD_NAME=:name) ORDER BY 1"));
    q.setText("name", column.toUpper());
    q.open();
    QStringList tables;
    while (q.next())
        tables << q.asString(0).trimmed();
    q.close();
    return tables;
}

// Every foreign key column that refers to the table.
QList<Reference> foreignKeysTo(zfb::Transaction& tr, const QString& table)
{
    zfb::Query q(tr);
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
    auto fail = [&](const QString& text) { return zentor::setError(error, text); };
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
        refs = referencesTo(tr, table, column, listed);
        runFixed(tr, QStringLiteral("SAVEPOINT ") + kSavepoint);
    } catch (const zfb::Error& e) {
        return fail(e.message());
    }

    QString failure;
    try {
        for (const Reference& r : refs) {
            try {
                updateRows(tr, r.table, r.column, r.column, replaced, survivor);
            } catch (const zfb::Error& e) {
                trace(fb, updateFailure(r.table, r.column, r.column, replaced, survivor, e.message()));
                throw;
            }
        }
        try {
            deleteRows(tr, table, QStringLiteral("ID"), replaced);
        } catch (const zfb::Error& e) {
            trace(fb, deleteFailure(table, QStringLiteral("ID"), replaced, e.message()));
            throw;
        }
        runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + QStringLiteral(" ONLY"));
        if (commit)
            tr.commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        failure = e.message();
    }
    try {
        runFixed(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
        runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + QStringLiteral(" ONLY"));
    } catch (const zfb::Error& e) {
        failure += kBreak + e.message();
    }
    return fail(failure);
}

// One pass of a repair done set-wise: `pairs` is a select of the groups' lowest ("lo") and
// highest ("hi") identifiers; every reference is re-pointed from the replaced to the surviving
// identifier of its group by one statement per reference, then the replaced records are
// deleted by one statement; all inside a savepoint, committed retaining. False (everything
// undone, the reason in *error) when any statement fails: the caller then merges the pass
// row by row, which tells the failing groups apart.
bool mergePassSetwise(zfb::Transaction& tr, zentor::Feedback& fb, RecordKind kind, const QString& pairs, bool lowSurvives,
                      bool showProgress, qint64* merged, QString* error)
{
    const QString table = tableOf(kind), column = referenceColumnOf(kind);
    const QString survivor = lowSurvives ? QStringLiteral("lo") : QStringLiteral("hi");
    const QString replaced = lowSurvives ? QStringLiteral("hi") : QStringLiteral("lo");
    QList<Reference> refs;
    try {
        refs = referencesTo(tr, table, column, listedReferences(kind));
        runFixed(tr, QStringLiteral("SAVEPOINT ") + kSavepoint);
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
    try {
        const qint64 steps = qint64(refs.size()) + 1;
        qint64 step = 0;
        for (const Reference& r : refs) {
            requireIdentifier(r.table);
            requireIdentifier(r.column);
            runFixed(tr, QStringLiteral("MERGE INTO ") + r.table + QStringLiteral(" r USING (") + pairs + QStringLiteral(") d ON r.")
                             + r.column + QStringLiteral("=d.") + replaced + QStringLiteral(" WHEN MATCHED THEN UPDATE SET ")
                             + r.column + QStringLiteral("=d.") + survivor);
            if (showProgress)
                fb.progress(++step, steps);
        }
        zfb::Query del(tr);
        del.setParamCheck(false);
        del.prepare(QStringLiteral("MERGE INTO ") + table + QStringLiteral(" r USING (") + pairs + QStringLiteral(") d ON r.ID=d.")
                    + replaced + QStringLiteral(" WHEN MATCHED THEN DELETE"));
        del.execute();
        *merged = del.rowsAffected();
        runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + QStringLiteral(" ONLY"));
        tr.commitRetaining();
        if (showProgress)
            fb.progress(0, 0);
        return true;
    } catch (const zfb::Error& e) {
        QString failure = e.message();
        try {
            runFixed(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
            runFixed(tr, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + QStringLiteral(" ONLY"));
        } catch (const zfb::Error& e2) {
            failure += kBreak + e2.message();
        }
        if (showProgress)
            fb.progress(0, 0);
        return zentor::setError(error, failure);
    }
}

struct DuplicateName {
    QString name;
    qint64 lowest;
    qint64 highest;
};

}  // namespace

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

bool fExecSQL(const QString& message, const QString& sql, zfb::Transaction& tr, zentor::Feedback& fb)
{
    // The data module's executor on a statement of this transaction.
    zfb::Query statement(tr);
    return ::fExecSQL(message, sql, statement, &fb);
}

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

bool fUpdateRecordFirebirdAll(const QString& table, const QString& column, qint64 survivor, qint64 replaced,
                              zfb::Transaction& tr, zentor::Feedback& fb)
{
    QString error;
    if (mergeInto(tr, fb, table, column, survivor, replaced, {}, &error))
        return true;
    trace(fb, QStringLiteral("Ошибка в функцие \"fUpdateRecordFirebirdAll\"") + kBreak + error);
    return false;
}

bool fRepairDuplicateNames(Survivor rule, zfb::Transaction& tr, zentor::Feedback& fb, bool showProgress)
{
    trace(fb, fTrs(QStringLiteral("НАЧАЛО! Проверка и исправление задвоенных значения в таблицах TGOODS и TVENDORS")));
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (RecordKind kind : {RecordKind::Goods, RecordKind::Vendors}) {
        const QString suffix = kind == RecordKind::Goods ? QStringLiteral("goods") : QStringLiteral("vendors");
        try {
            qint64 found = 0, repaired = 0;
            for (;;) {
                // Equal means equal to the letter: trailing blanks, which Firebird would pad
                // away in a comparison, count through the length.
                std::vector<DuplicateName> rows;
                zfb::Query q(tr);
                q.prepare(QStringLiteral("SELECT fname, MIN(id), MAX(id) FROM t") + suffix
                          + QStringLiteral(" WHERE fname IS NOT NULL GROUP BY fname, CHAR_LENGTH(fname) HAVING COUNT(id)>1"));
                q.open();
                while (q.next())
                    rows.push_back({q.asString(0), q.asInt(1), q.asInt(2)});
                q.close();
                if (rows.empty())
                    break;
                qint64 merged = 0;
                QString setError;
                if (mergePassSetwise(tr, fb, kind,
                                     QStringLiteral("SELECT MIN(id) AS lo, MAX(id) AS hi FROM t") + suffix
                                         + QStringLiteral(" WHERE fname IS NOT NULL GROUP BY fname, CHAR_LENGTH(fname) HAVING COUNT(id)>1"),
                                     rule == Survivor::Lowest, showProgress, &merged, &setError)) {
                    found += qint64(rows.size());
                    repaired += merged;
                    if (merged == 0)
                        break;
                    continue;
                }
                if (!setError.isEmpty())
                    zlog::trace(QStringLiteral("uRepairs: the pass goes row by row-") + setError);
                qint64 repairedNow = 0;
                for (size_t i = 0; i < rows.size(); ++i) {
                    if (showProgress)
                        fb.progress(qint64(i) + 1, qint64(rows.size()));
                    const DuplicateName& d = rows[i];
                    const qint64 survivor = rule == Survivor::Highest ? d.highest : d.lowest;
                    const qint64 replaced = rule == Survivor::Highest ? d.lowest : d.highest;
                    ++found;
                    QString error;
                    if (mergeRecord(tr, fb, kind, survivor, replaced, listedReferences(kind), &error)) {
                        ++repaired;
                        ++repairedNow;
                    } else {
                        trace(fb, QStringLiteral("ОШИБКА удаления задвоенного значения-") + d.name + QStringLiteral("-") + error);
                    }
                }
                if (showProgress)
                    fb.progress(0, 0);
                if (repairedNow == 0)
                    break;  // what is left cannot be repaired; do not try it again and again
            }
            tr.commitRetaining();
            trace(fb, QStringLiteral("t") + suffix + fTrs(QStringLiteral(" ;НАЙДЕНО-")) + QString::number(found)
                          + fTrs(QStringLiteral(";ИСПРАВЛЕНО-")) + QString::number(repaired));
        } catch (const zfb::Error& e) {
            trace(fb, QStringLiteral("ОШИБКА при удалении в t") + suffix + QStringLiteral(" задвоенного значения-") + e.message());
            ok = false;
        }
    }
    trace(fb, fTrs(QStringLiteral("КОНЕЦ! Проверка и исправление задвоенных значения в таблицах TGOODS и TVENDORS! Время-"))
                  + elapsed(timer));
    return ok;
}

bool fRepairDuplicateCards(zfb::Transaction& tr, zentor::Feedback& fb)
{
    trace(fb, fTrs(QStringLiteral("НАЧАЛО! Проверка и исправление задвоенных значения в таблице товара+изготовитель TGOODSVENDORS")));
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    try {
        qint64 found = 0, repaired = 0;
        for (;;) {
            std::vector<std::pair<qint64, qint64>> rows;
            zfb::Query q(tr);
            q.prepare(QStringLiteral("SELECT min(id),max(id) FROM tgoodsvendors GROUP BY fgoods_id,fvendors_id HAVING COUNT(id)>1"));
            q.open();
            while (q.next())
                rows.emplace_back(q.asInt(0), q.asInt(1));
            q.close();
            if (rows.empty())
                break;
            qint64 merged = 0;
            QString setError;
            if (mergePassSetwise(tr, fb, RecordKind::GoodsCard,
                                 QStringLiteral("SELECT min(id) AS lo,max(id) AS hi FROM tgoodsvendors GROUP BY fgoods_id,fvendors_id "
                                                "HAVING COUNT(id)>1"),
                                 true, true, &merged, &setError)) {
                found += qint64(rows.size());
                repaired += merged;
                if (merged == 0)
                    break;
                zlog::trace(QString::number(repaired));
                continue;
            }
            if (!setError.isEmpty())
                zlog::trace(QStringLiteral("uRepairs: the pass goes row by row-") + setError);
            qint64 repairedNow = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                ++found;
                QString error;
                if (mergeRecord(tr, fb, RecordKind::GoodsCard, rows[i].first, rows[i].second,
                                listedReferences(RecordKind::GoodsCard), &error)) {
                    ++repaired;
                    ++repairedNow;
                    fb.progress(qint64(i) + 1, qint64(rows.size()));
                    zlog::trace(QString::number(repaired));
                } else {
                    trace(fb, QStringLiteral("ОШИБКА удаления задвоенного товара+изготовитель-") + error);
                }
            }
            fb.progress(0, 0);
            tr.commitRetaining();
            if (repairedNow == 0)
                break;
        }
        trace(fb, fTrs(QStringLiteral("НАЙДЕНО-")) + QString::number(found) + fTrs(QStringLiteral(";ИСПРАВЛЕНО-")) + QString::number(repaired));
    } catch (const zfb::Error& e) {
        trace(fb, QStringLiteral("ОШИБКА при удалении задвоенного товара+изготовитель-") + e.message());
        ok = false;
    }
    trace(fb, fTrs(QStringLiteral("КОНЕЦ! Проверка и исправление задвоенных значения в таблице товара+изготовитель TGOODSVENDORS! Время-"))
                  + elapsed(timer));
    return ok;
}

bool fCheckAliases(zfb::Transaction& tr, zentor::Feedback& fb)
{
    const bool goods = fExecSQL(QStringLiteral("Check and repair wrong TLISTGOODS"),
                                QStringLiteral("DELETE FROM tlistgoods WHERE id IN (SELECT lg.id FROM tgoods g,tlistgoods lg "
                                               "WHERE g.fname=lg.fname AND g.id<>lg.fgoods_id)"),
                                tr, fb);
    const bool vendors = fExecSQL(QStringLiteral("Check and repair wrong TLISTVENDORS"),
                                  QStringLiteral("DELETE FROM tlistvendors WHERE id IN (SELECT lv.id FROM tvendors v,tlistvendors lv "
                                                 "WHERE v.fname=lv.fname AND v.id<>lv.fvendors_id)"),
                                  tr, fb);
    return goods && vendors;
}

bool fChangeLinkGoods(qint64 survivor, qint64 replaced, zfb::Transaction& tr, bool traceIt, zentor::Feedback& fb, bool commit)
{
    if (traceIt)
        zlog::trace(QStringLiteral("uRepairsGoods.fChangeLinkGoods"));
    QString error;
    if (mergeRecord(tr, fb, RecordKind::Goods, survivor, replaced, listedReferences(RecordKind::Goods), &error, commit))
        return true;
    trace(fb, QStringLiteral("ERROR uRepairsGoods.fChangeLinkGoods-") + error);
    return false;
}

bool fNextGenValue(zfb::Transaction& tr, const QString& generator, qint64* value, QString* error)
{
    zfb::Query statement(tr);
    QString why;
    const qint64 v = gen_id(generator, statement, &why);
    if (!why.isEmpty())
        return zentor::setError(error, why);
    if (value)
        *value = v;
    return true;
}

bool fLookupValue(zfb::Transaction& tr, const QString& sql, const QVariant& value, qint64* result, QString* error)
{
    if (error)
        error->clear();
    try {
        zfb::Query q(tr);
        q.prepare(sql);
        if (q.paramCount() != 1)
            return zentor::setError(error, QStringLiteral("The lookup needs one parameter: ") + sql);
        q.setValue(0, value);
        q.open();
        const bool found = q.next();
        if (found && result)
            *result = q.asInt(0);
        q.close();
        return found;
    } catch (const zfb::Error& e) {
        return zentor::setError(error, e.message());
    }
}

}  // namespace zmatch
