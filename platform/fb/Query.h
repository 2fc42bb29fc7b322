#pragma once
// A prepared statement with named parameters (":name"), on one transaction: the IBX
// statement (ibs...) and the forward-only query underneath the datasets.
//
//   zfb::Query q(tr);
//   q.prepare("INSERT INTO tgoods(id,fname,ftype) VALUES (gen_id(GEN_TGOODS_ID,1),:fname,:ftype)");
//   q.setText("fname", name); q.setInt("ftype", 0); q.execute();   // reuse: bind again, execute
//
//   q.prepare("SELECT id, fname FROM tgoods WHERE fname STARTING WITH :p");
//   q.setText("p", "АС"); q.open();
//   while (q.next()) { int id = q.asInt(0); QString n = q.asString("fname"); }
//
// Texts are converted to and from CP1251. Parameter values are converted to the type the
// server describes for the parameter (a number bound to a text parameter becomes its text,
// a text bound to a number parameter is parsed). Every column read checks the null flag.

#include "platform/fb/FbError.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace zfb {

class Database;
class Transaction;

// Column and parameter types as the layer reports them.
enum class FieldType { Unknown, SmallInt, Integer, BigInt, Double, Text, DateTime, Date, Time, Blob, TextBlob, Boolean };

struct ColumnInfo {
    QString name;       // alias (the select list's name), upper case as the server reports it
    QString relation;   // table, when the column comes from one
    FieldType type = FieldType::Unknown;
    int size = 0;       // characters for text, bytes otherwise
    int scale = 0;      // decimal scale of exact numerics (negative), 0 otherwise
    bool nullable = true;
};

// Where one column or parameter sits in a message buffer.
struct MessageSlot {
    unsigned type = 0;  // SQL_... without the null bit
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The layout of a fetched row: reads values from a copy of the row buffer after the
// statement has moved on (datasets keep their rows this way). Blob columns hold only the
// blob's id in the buffer and are read by the statement instead.
class RowLayout {
public:
    RowLayout() = default;
    explicit RowLayout(std::vector<MessageSlot> layout) : m_slots(std::move(layout)) {}
    int size() const { return int(m_slots.size()); }
    bool isBlob(int col) const;
    bool isNull(const char* row, int col) const
    {
        return *reinterpret_cast<const short*>(row + m_slots[size_t(col)].nullOffset) != 0;
    }
    QVariant value(const char* row, int col) const;  // invalid for null (and for blobs)

private:
    std::vector<MessageSlot> m_slots;
};

class Query {
public:
    explicit Query(Transaction& tr);
    ~Query();  // closes its cursor and frees the statement
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Transaction& transaction() const;
    void setTransaction(Transaction& tr);  // frees a prepared statement

    // Named parameter recognition (on by default). Off: the text goes to the server as it
    // stands (structure scripts with colons in their bodies).
    void setParamCheck(bool on);
    bool paramCheck() const { return m_paramCheck; }

    // Sets the text (closes and unprepares); prepared on first use.
    void setSql(const QString& sql);
    // Called with the new text on every setSql / prepare(text) (the SQL report of the modules).
    void setSqlObserver(std::function<void(const QString&)> observer) { m_sqlObserver = std::move(observer); }
    const QString& sql() const { return m_sql; }
    // Sets the text when given and prepares it now.
    void prepare(const QString& sql);
    void prepare();
    bool isPrepared() const { return m_stmt != nullptr; }

    // Parameters: names upper-cased, in order of first appearance; a repeated name binds
    // every position it holds.
    int paramCount() const;          // positions
    QStringList paramNames() const;  // distinct names
    bool hasParam(const QString& name) const;
    void clearParams();              // every parameter null

    // Binding by name (case-insensitive; an unknown name throws) or by position (0-based).
    void setNull(const QString& name);
    void setInt(const QString& name, qint64 value);
    void setDouble(const QString& name, double value);
    void setText(const QString& name, const QString& value);
    void setDateTime(const QString& name, const QDateTime& value);
    void setDate(const QString& name, const QDate& value);
    void setBlob(const QString& name, const QByteArray& value);
    // Null for an invalid QVariant; otherwise by the variant's type.
    void setValue(const QString& name, const QVariant& value);

    void setNull(int index);
    void setInt(int index, qint64 value);
    void setDouble(int index, double value);
    void setText(int index, const QString& value);
    void setDateTime(int index, const QDateTime& value);
    void setDate(int index, const QDate& value);
    void setBlob(int index, const QByteArray& value);
    void setValue(int index, const QVariant& value);

    // Runs a statement that returns no cursor. Statements with outputs (EXECUTE PROCEDURE,
    // INSERT ... RETURNING) leave their single row readable through the column readers.
    void execute();
    // Rows inserted, updated or deleted by the last execute (asked of the server on demand).
    qint64 rowsAffected() const;

    // Opens the cursor of a select; next() moves to the next row (false at the end).
    void open();
    bool next();
    void close();
    bool isOpen() const { return m_cursor != nullptr; }
    bool eof() const { return m_eof; }
    // Reads every remaining row: func(query) per row.
    template <typename F> void forEach(F&& func) { while (next()) func(*this); }

    // Columns of the prepared statement.
    int columnCount() const { return int(m_out.size()); }
    const ColumnInfo& column(int index) const;
    int columnIndex(const QString& name) const;  // -1 when absent (case-insensitive)

    // The current row (after next(), or after execute() of a statement with outputs).
    bool isNull(int index) const;
    bool isNull(const QString& name) const { return isNull(checkedColumn(name)); }
    qint64 asInt(int index) const;        // 0 for null
    double asDouble(int index) const;     // 0 for null
    QString asString(int index) const;    // empty for null; numbers and dates as text
    QDateTime asDateTime(int index) const;
    QByteArray asBytes(int index) const;  // blobs and raw text
    QVariant value(int index) const;      // invalid QVariant for null
    qint64 asInt(const QString& name) const { return asInt(checkedColumn(name)); }
    double asDouble(const QString& name) const { return asDouble(checkedColumn(name)); }
    QString asString(const QString& name) const { return asString(checkedColumn(name)); }
    QDateTime asDateTime(const QString& name) const { return asDateTime(checkedColumn(name)); }
    QByteArray asBytes(const QString& name) const { return asBytes(checkedColumn(name)); }
    QVariant value(const QString& name) const { return value(checkedColumn(name)); }

    // The current row's buffer and its layout (for copies kept after next()).
    RowLayout rowLayout() const { return RowLayout(m_outSlots); }
    const QByteArray& rowBuffer() const { return m_outBuf; }

    // Layer internals: the transaction is about to end (closes the cursor), the database
    // is closing (frees the statement), the transaction is gone.
    void closeByTransaction();
    void releaseByDatabase();
    void forgetTransaction();

private:
    using Slot = MessageSlot;
    int checkedColumn(const QString& name) const;
    const std::vector<int>& positions(const QString& name) const;
    void ensurePrepared();
    void unprepare();
    void describe();
    // The input slot of a parameter; throws for an index out of range.
    const Slot& inSlot(int index) const;
    char* slotData(int index, bool notNull);
    void writeInt(int index, qint64 value);
    void writeDouble(int index, double value);
    void writeBytes(int index, const char* data, int size, bool isText);
    void writeTimestamp(int index, const QDateTime& value);
    void writeBlob(int index, const QByteArray& bytes);
    QByteArray readBlob(const void* quad) const;

    Transaction* m_tr;
    QString m_sql;
    std::function<void(const QString&)> m_sqlObserver;
    bool m_paramCheck = true;
    QStringList m_names;  // per position
    std::vector<std::pair<QString, std::vector<int>>> m_nameIndex;  // distinct names, positions
    void* m_stmt = nullptr;     // Firebird::IStatement*
    void* m_cursor = nullptr;   // Firebird::IResultSet*
    void* m_inMeta = nullptr;   // Firebird::IMessageMetadata*
    void* m_outMeta = nullptr;
    std::vector<Slot> m_in;
    std::vector<Slot> m_outSlots;
    std::vector<ColumnInfo> m_out;
    QHash<QString, int> m_outIndex;
    QByteArray m_inBuf;
    QByteArray m_outBuf;
    unsigned m_stmtType = 0;
    bool m_hasRow = false;
    bool m_eof = false;
    mutable qint64 m_rowsAffected = 0;
    mutable bool m_rowsAffectedKnown = true;
};

}  // namespace zfb
