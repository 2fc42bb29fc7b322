#pragma once
// Merging catalog records of the workspace: standard goods names, manufacturers and goods
// cards that were entered twice become one record.
//
// A merge re-points every row that refers to the replaced record to the surviving one and
// then deletes the replaced record. The rows re-pointed are the listed references of the
// record's kind first, in their order, then every other user table with a column of the
// reference's name, then every other foreign key to the record's table, as the database's
// own catalog shows them; tables or columns a workspace lacks are skipped. So the foreign
// keys stay in place and no merge leaves an orphan behind.
//
// A merge runs inside a savepoint of the caller's transaction: when any of its statements
// fails, everything it did is undone (the caller's other work stays as it was) and the
// merge reports false. A merge that succeeded is committed (retaining).
//
// Every step is traced in the event log and on the feedback's log pane. Values are bound
// as parameters; table and column names come from the code and the database catalog only.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zfb {
class Transaction;
}
namespace zentor {
class Feedback;
}

namespace zws {

// The three kinds of record a merge works on.
enum class RecordKind { Goods, Vendors, GoodsCard };

// The table and the reference column of a kind ("TGOODS", "FGOODS_ID").
QString tableOf(RecordKind kind);
QString referenceColumnOf(RecordKind kind);

struct Reference {
    QString table;
    QString column;
    bool operator==(const Reference&) const = default;
};

// The rows that refer to a record of table by column, in the order they are re-pointed:
// `listed` tables first (those the workspace has with that column), then the rest as
// described above. Throws zfb::Error.
QList<Reference> referencesTo(zfb::Transaction& tr, const QString& table, const QString& column, const QStringList& listed);
// The same for a kind of record.
QList<Reference> referencesOf(zfb::Transaction& tr, RecordKind kind, const QStringList& listed);
// The listed references of the catalog repairs: names, manufacturers and goods cards.
QStringList listedReferences(RecordKind kind);

// Merges the record `replaced` into `survivor` (see above). On failure traces the error
// and, when error is given, puts the database's text there. Without `commit` a merge that
// succeeded stays in the caller's transaction (a load that is one unit of work).
bool mergeRecord(zfb::Transaction& tr, zentor::Feedback& fb, RecordKind kind, qint64 survivor, qint64 replaced,
                 const QStringList& listed, QString* error = nullptr, bool commit = true);

// Deletes the rows of table whose column equals value and commits.
bool fDeleteRecordFirebird(const QString& table, const QString& column, qint64 value, zentor::Feedback& fb,
                           zfb::Transaction& tr);
// Sets setColumn to newValue where testColumn equals testValue, and commits.
bool fUpdateRecordFirebird(const QString& table, const QString& setColumn, const QString& testColumn, zentor::Feedback& fb,
                           zfb::Transaction& tr, qint64 testValue, qint64 newValue);
// Merges record `replaced` of table into `survivor` by the reference column's name: every
// user table with that column is re-pointed, then the record is deleted; all or nothing.
bool fUpdateRecordFirebirdAll(const QString& table, const QString& column, qint64 survivor, qint64 replaced,
                              zfb::Transaction& tr, zentor::Feedback& fb);

// The next value of a generator ("GEN_TGOODS_ID"); false with an error text when the name
// is not a plain SQL name or the database fails.
bool fNextGenValue(zfb::Transaction& tr, const QString& generator, qint64* value, QString* error = nullptr);
// Runs a select with one parameter bound to value; true when it returned a row, whose first
// column goes to *result. A database error gives false with the text in *error.
bool fLookupValue(zfb::Transaction& tr, const QString& sql, const QVariant& value, qint64* result,
                  QString* error = nullptr);

// The identifier check of every statement text built from a name: throws zfb::Error when
// name is not a plain SQL name.
void requireIdentifier(const QString& name);
// Runs a fixed statement of the code without parameters (a savepoint, a set-wise merge);
// throws zfb::Error, does not commit.
void runFixed(zfb::Transaction& tr, const QString& sql);
// The savepoint every merge runs in.
QString mergeSavepoint();

}  // namespace zws
