#pragma once
// The dataset of the data modules: a query whose rows are held in memory (the IBX
// query with its update object, and the in-memory client dataset when it has no
// database).
//
//   zfb::Dataset ds(&tr);                       // or zfb::Dataset ds;  (unbound, in memory)
//   ds.setSqlLines({"SELECT id, fname FROM tgoods", "WHERE id>0", "", "ORDER BY fname"});
//   ds.field("fname").displayLabel = "Наименование";   // after defineField / open
//   ds.open();
//   for (ds.first(); !ds.eof(); ds.next()) ds.asString("fname");
//   ds.setUpdateSql({.modify = "UPDATE tgoods SET fname=:fname WHERE id=:old_id"});
//   ds.edit(); ds.setValue("fname", "X"); ds.post();
//
// Rows are read completely on open (the cursor is closed at once, so a dataset never keeps
// a cursor across a commit). Write statements take ":field" for the new value of a field
// and ":old_field" for the value it had when editing began.

#include "platform/fb/DisplayFormat.h"
#include "platform/fb/FbError.h"
#include "platform/fb/Query.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace zfb {

class Database;
class Transaction;

struct Field {
    QString name;           // as the select names it (case kept from the declaration)
    FieldType type = FieldType::Unknown;
    int size = 0;
    QString displayLabel;   // grid title; the name when empty
    QString displayFormat;  // "#,##0.00", "0.00#,##", "dd.mm.yy" ... (Windows format strings)
    bool visible = true;
    bool required = false;
    bool hidden = false;    // the "hidden" mark: shown only to super users
    bool calculated = false;
    bool readOnly = false;
    // The row number (1-based position among the rows shown), computed on every read: the
    // "№" column of the lists. Implies calculated.
    bool rowNumber = false;
    // Text shown instead of the value (e.g. a password mask); empty: the formatted value.
    std::function<QString(const QVariant&)> getText;

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

struct UpdateSql {
    QString insert;
    QString modify;
    QString remove;   // "DELETE FROM t WHERE id=:old_id"
    QString refresh;  // re-reads one row: "SELECT ... WHERE id=:id"
};

enum class DatasetState { Inactive, Browse, Edit, Insert };

class Dataset : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(Dataset&)>;

    explicit Dataset(QObject* parent = nullptr);                       // unbound (in memory)
    explicit Dataset(Transaction* tr, QObject* parent = nullptr);      // a database query
    ~Dataset() override;

    void setTransaction(Transaction* tr);
    Transaction* transaction() const { return m_tr; }
    bool isBound() const { return m_tr != nullptr; }

    // A free number for the caller (the catalog code of the catalog queries).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // --- select text: numbered lines the callers overwrite (slot lines) ---
    void setSql(const QString& text);             // one line
    void setSqlLines(const QStringList& lines);
    const QStringList& sqlLines() const { return m_lines; }
    // Replaces line n (adding empty lines up to it); closes the dataset when it changes.
    void setSqlLine(int n, const QString& line);
    QString sqlLine(int n) const { return m_lines.value(n); }
    QString sqlText() const { return m_lines.join(QLatin1Char('\n')); }
    void setParamCheck(bool on) { m_paramCheck = on; }

    // --- parameters of the select (named, case-insensitive) ---
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams() { m_params.clear(); }
    QStringList paramNames();

    // --- master-detail: parameters named after master fields come from the master's
    // current row (over values set with setParam); an open detail reopens whenever the master moves, opens or refreshes
    // (closing the master leaves the detail as it is) ---
    void setMaster(Dataset* master);
    Dataset* master() const { return m_master; }

    // --- fields ---
    // Declares a field before opening (label, format, flags). Declared fields come first, in
    // declaration order; select columns not declared follow. A calculated field is filled by
    // the calc handler.
    Field& defineField(const QString& name, FieldType type = FieldType::Unknown, int size = 0);
    Field& defineCalcField(const QString& name, FieldType type, int size = 0);
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int index);
    const Field& field(int index) const;
    Field& field(const QString& name);            // throws when absent
    Field* findField(const QString& name);
    int fieldIndex(const QString& name) const;    // -1 when absent
    QStringList fieldNames() const;
    QStringList declaredFieldNames() const;

    // --- open / close ---
    void open();
    void close();
    void refresh();  // reopen, keeping the current row by key field (or position)
    bool isOpen() const { return m_state != DatasetState::Inactive; }
    bool active() const { return isOpen(); }
    DatasetState state() const { return m_state; }
    void fetchAll() {}  // rows are read on open

    // --- navigation (over the rows the filter lets through) ---
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_cur + 1; }  // 1-based; 0 on an empty dataset
    int currentRow() const { return m_cur; }  // 0-based; -1 on an empty dataset
    void setCurrentRow(int row);              // moves (posts nothing; cancels an edit)
    void first();
    void last();
    void next();   // at the last row sets eof
    void prior();  // at the first row sets bof
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void moveBy(int delta);

    // Bookmarks: a row's identity while the dataset stays open.
    using Bookmark = quint64;
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    bool gotoBookmark(Bookmark b);
    // Silences afterScroll / detail reopening while the caller walks the rows.
    void disableControls();
    void enableControls();

    // Finds the first row whose field equals the value; with caseInsensitive texts compare
    // without regard to case, with partialKey a text only has to begin with the value. A date
    // (QDate) finds the row of that day: a date-time field (a dialect-1 DATE) matches whatever
    // its time.
    bool locate(const QString& field, const QVariant& value, bool caseInsensitive = false, bool partialKey = false);
    // The search of the lists: the first row beginning with text (case-insensitive); when one
    // exists, moves on to the first row beginning with text + "_" if there is such a row.
    bool locateName(const QString& field, const QString& text);

    // --- values of the current row (the edit buffer while editing) ---
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    QVariant oldValue(const QString& name) const;  // as when editing began
    bool isNull(const QString& name) const { return !value(name).isValid(); }
    QString asString(const QString& name) const;
    qint64 asInt(const QString& name) const;
    double asDouble(const QString& name) const;
    QDateTime asDateTime(const QString& name) const;
    // The formatted text a grid shows.
    QString displayText(int index) const;
    QString displayText(const QString& name) const { return displayText(checkedField(name)); }
    // Reading another row without moving.
    QVariant rowValue(int row, int index) const;
    QString rowDisplayText(int row, int index) const;

    // --- editing ---
    void edit();
    void insert();  // a new row before the current one
    void append();  // a new row at the end
    // Sets a field of the current row; starts editing when browsing.
    void setValue(const QString& name, const QVariant& value);
    void setValue(int index, const QVariant& value);
    void post();
    void cancel();
    void remove();
    bool modified() const { return m_modified; }

    void setUpdateSql(const UpdateSql& sql);
    const UpdateSql& updateSql() const { return m_update; }
    bool canModify() const;
    // Key generator: on posting a new row whose key field is empty, the key is taken from
    // the generator (increment 1) before the insert is sent.
    void setGenerator(const QString& generator, const QString& keyField = QStringLiteral("id"));
    QString generator() const { return m_generator; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }

    // Cached updates: posts and deletes wait for applyUpdates().
    void setCachedUpdates(bool on) { m_cached = on; }
    bool cachedUpdates() const { return m_cached; }
    void applyUpdates();
    // Drops the changes not yet applied (and an unposted edit) and puts the rows back as they
    // were at the last apply: edited values return, new rows go, deleted rows come back.
    void cancelUpdates();
    int pendingUpdates() const { return int(m_pending.size()); }

    // --- filter (unbound and bound alike): rows for which the predicate is false are hidden ---
    void setFilter(std::function<bool(const Dataset&, int row)> predicate);
    // The common case: the field contains the text, case-insensitive (empty text: no filter).
    void setFilterContains(const QString& field, const QString& text);
    void clearFilter();
    bool filtered() const { return bool(m_filter); }
    // Raw access to a stored row regardless of the filter (row = index in storage).
    int storedRowCount() const { return int(m_rows.size()); }
    QVariant storedValue(int storedRow, int index) const;

    // --- events (a handler may throw zfb::Abort to cancel quietly, or any error) ---
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, onNewRecord;
    Handler beforeEdit, beforePost, afterPost, beforeDelete, afterDelete;
    Handler afterScroll;
    // Fills calculated fields: called per row with that row current (setValue allowed on
    // calculated fields only).
    Handler onCalcFields;
    // The 1-based position of the row being calculated (inside onCalcFields).
    int calcRecNo() const { return m_calcPos + 1; }
    // A failed post or delete: the handler sees the error; the error is then raised.
    std::function<void(Dataset&, const Error&)> onPostError, onDeleteError;

signals:
    void opened();
    void closedSignal();
    // The rows shown are about to be replaced (open, close, refresh, filter change), and have
    // been. Nested changes (a refresh closes and reopens) are announced once.
    void rowsAboutToBeReset();
    void rowsReset();
    void rowChanged(int row);          // values of a visible row changed
    // A row is about to appear at / vanish from a visible position, and has; row numbers are
    // the visible positions before the change.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged();

private:
    // A fetched row keeps the server's row buffer and decodes a value when it is read;
    // cells hold what the buffer cannot (blobs, calculated fields) and, once a row has been
    // edited or was made here (full), every value.
    struct Row {
        QByteArray raw;
        std::vector<QVariant> cells;
        bool full = false;
        quint64 id = 0;
    };
    QVariant cellValue(const Row& row, int field) const;
    std::vector<QVariant> materialize(const Row& row) const;
    QVariant currentValue(int field) const;
    struct Pending {
        enum Kind { Insert, Modify, Delete } kind;
        std::vector<QVariant> values;
        std::vector<QVariant> old;
        // How to take the change back in memory: the row it made or changed (0: the rows
        // have been re-read since), the row as it was, and where a deleted row was stored.
        quint64 rowId = 0;
        Row before;
        int storedAt = -1;
    };
    int checkedField(const QString& name) const;
    void buildFields(Query& q);
    void calcRow(Row& row, int position);
    void rebuildView();
    void moveTo(int row, bool notify = true);
    void scrolled();
    void reopenDetails();
    void bindWriteParams(Query& q, const std::vector<QVariant>& values, const std::vector<QVariant>& old);
    void runWrite(Pending::Kind kind, const std::vector<QVariant>& values, const std::vector<QVariant>& old);
    void refreshRow(std::vector<QVariant>& values);
    Query& writeQuery(std::unique_ptr<Query>& slot, const QString& sql);
    void checkBrowseMode();
    void requireOpen(const char* what) const;
    void beginInsert(bool atEnd);
    // Announces a reset of the rows shown for its lifetime (the outermost one only).
    class ResetScope {
    public:
        explicit ResetScope(Dataset& ds) : m_ds(ds)
        {
            if (m_ds.m_resetDepth++ == 0)
                emit m_ds.rowsAboutToBeReset();
        }
        ~ResetScope()
        {
            if (--m_ds.m_resetDepth == 0)
                emit m_ds.rowsReset();
        }
        ResetScope(const ResetScope&) = delete;
        ResetScope& operator=(const ResetScope&) = delete;

    private:
        Dataset& m_ds;
    };

    Transaction& tr() const;  // throws when the transaction is gone
    Transaction* m_tr = nullptr;
    std::weak_ptr<int> m_trLife;
    int m_tag = 0;
    QStringList m_lines;
    bool m_paramCheck = true;
    QHash<QString, QVariant> m_params;
    Dataset* m_master = nullptr;
    std::vector<Dataset*> m_details;
    std::vector<std::shared_ptr<Field>> m_declared;
    QHash<QString, std::shared_ptr<Field>> m_auto;  // undeclared select columns, kept across reopen
    std::vector<std::shared_ptr<Field>> m_fields;
    std::vector<int> m_colOfField;  // select column per field, -1 for calculated/declared-only
    std::vector<char> m_fromRaw;    // per field: decoded from the row buffer
    RowLayout m_layout;
    QHash<QString, int> m_fieldIndex;
    std::vector<Row> m_rows;
    std::vector<int> m_view;  // visible rows (storage indexes)
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    DatasetState m_state = DatasetState::Inactive;
    std::vector<QVariant> m_buffer;  // edit/insert buffer
    std::vector<QVariant> m_old;
    bool m_modified = false;
    int m_insertAt = -1;
    quint64 m_nextId = 1;
    int m_disable = 0;
    int m_resetDepth = 0;
    Row* m_calcRow = nullptr;
    int m_calcPos = -1;
    UpdateSql m_update;
    QString m_generator;
    QString m_keyField = QStringLiteral("id");
    bool m_readOnly = false;
    bool m_cached = false;
    std::vector<Pending> m_pending;
    std::function<bool(const Dataset&, int)> m_filter;
    std::unique_ptr<Query> m_select, m_qInsert, m_qModify, m_qDelete, m_qRefresh, m_qGen;
};

}  // namespace zfb
