/*
 * Wraps one Firebird statement bound to a Transaction and registers with it, so the layer-internal
 * calls at the end of the file can close the cursor or free the statement. Setting the text only
 * unprepares. ensurePrepared is reached from nearly every accessor: it rewrites named parameters,
 * prepares the text as CP1251 and calls describe, which builds the input and output slots and
 * their message buffers. execute runs non-select statements and sends selects to open. next
 * fetches into the output buffer that the readers in QueryValues.cpp decode. Changing the text,
 * the transaction or the parameter mode closes the cursor and frees the statement first.
 */
#include "platform/fb/Query.h"

#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/FbInternal.h"
#include "platform/fb/SqlParams.h"
#include "platform/fb/ValueCodec.h"

#include <ibase.h>

#include <algorithm>

using namespace Firebird;

namespace zfb {

using detail::Status;

using namespace detail;

namespace {

// The header keeps these objects as void*; these casts give them back their Firebird types.
IStatement* S(void* p) { return static_cast<IStatement*>(p); }
IResultSet* R(void* p) { return static_cast<IResultSet*>(p); }
IMessageMetadata* M(void* p) { return static_cast<IMessageMetadata*>(p); }

// The type, size and place in the message buffer of field i of a message.
MessageSlot slotOf(IMessageMetadata* meta, Status& st, unsigned i)
{
    MessageSlot s;
    s.type = meta->getType(&st, i);
    s.subType = meta->getSubType(&st, i);
    s.length = meta->getLength(&st, i);
    s.scale = meta->getScale(&st, i);
    s.charset = meta->getCharSet(&st, i);
    s.offset = meta->getOffset(&st, i);
    s.nullOffset = meta->getNullOffset(&st, i);
    return s;
}

}  // namespace

// The query stays registered with this transaction until setTransaction moves it or the destructor
// runs.
Query::Query(Transaction& tr) : m_tr(&tr) { m_tr->registerQuery(this); }

Query::~Query()
{
    // Errors from closing or freeing are swallowed so destruction never throws. The query still
    // unregisters unless forgetTransaction already dropped the transaction.
    try {
        close();
        unprepare();
    } catch (...) {
    }
    if (m_tr)
        m_tr->unregisterQuery(this);
}

Transaction& Query::transaction() const
{
    if (!m_tr)
        throw Error(QStringLiteral("Statement has no transaction"));
    return *m_tr;
}

void Query::setTransaction(Transaction& tr)
{
    // Rebinding to the same transaction keeps the prepared statement. Another transaction frees
    // it, because the statement was prepared through the old transaction's database.
    if (m_tr == &tr)
        return;
    close();
    unprepare();
    if (m_tr)
        m_tr->unregisterQuery(this);
    m_tr = &tr;
    m_tr->registerQuery(this);
}

void Query::setParamCheck(bool on)
{
    // The mode decides how the text is rewritten, so a statement prepared under the other mode is
    // dropped. Setting the same value keeps it.
    if (on == m_paramCheck)
        return;
    close();
    unprepare();
    m_paramCheck = on;
}

void Query::setSql(const QString& sql)
{
    close();
    unprepare();
    m_sql = sql;
    // The observer is called on every setSql, even when the text is unchanged.
    if (m_sqlObserver)
        m_sqlObserver(m_sql);
}

void Query::prepare(const QString& sql)
{
    setSql(sql);
    ensurePrepared();
}

void Query::prepare() { ensurePrepared(); }

void Query::ensurePrepared()
{
    // Already prepared: nothing to do. Every call that must force a new prepare goes through
    // unprepare, which clears m_stmt.
    if (m_stmt)
        return;
    if (!m_tr)
        throw Error(QStringLiteral("Statement has no transaction"));
    if (m_sql.trimmed().isEmpty())
        throw Error(QStringLiteral("Empty statement text"));
    Database& db = m_tr->database();
    if (!db.attachment())
        throw Error(QStringLiteral("Database is not connected"));
    QString text = m_sql;
    m_names.clear();
    m_nameIndex.clear();
    if (m_paramCheck) {
        ParsedSql parsed = parseNamedParams(m_sql);
        text = parsed.sql;
        m_names = parsed.names;
        for (int i = 0; i < m_names.size(); ++i) {
            // Matching here is exact. Names ["A","B","A"] give the index [("A",{0,2}),("B",{1})].
            // positions and hasParam search this index case-insensitively.
            auto it = std::find_if(m_nameIndex.begin(), m_nameIndex.end(), [&](const auto& e) { return e.first == m_names[i]; });
            if (it == m_nameIndex.end())
                m_nameIndex.push_back({m_names[i], {i}});
            else
                it->second.push_back(i);
        }
    }
    const QByteArray bytes = toCp1251(text);
    Status st(watchOf(m_tr));
    ITransaction* tra = m_tr->handle();
    // The text is prepared on the transaction's handle with SQL dialect 1, with metadata
    // prefetched.
    IStatement* stmt = db.attachment()->prepare(&st, tra, unsigned(bytes.size()), bytes.constData(), 1,
                                                IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_stmt = stmt;
    // If describe throws (for example, on a transaction-control statement), the statement is
    // freed. Otherwise m_stmt would pass the early return above while its slots are stale.
    try {
        describe();
    } catch (...) {
        unprepare();
        throw;
    }
}

void Query::describe()
{
    Status st;
    IStatement* stmt = S(m_stmt);
    m_stmtType = stmt->getType(&st);
    st.check();
    // COMMIT, ROLLBACK and SET TRANSACTION run as statements would end or replace the
    // transaction behind the Transaction object's back, whose own commit or rollback would
    // then use a handle the engine has already released.
    if (m_stmtType == isc_info_sql_stmt_commit || m_stmtType == isc_info_sql_stmt_rollback ||
        m_stmtType == isc_info_sql_stmt_start_trans)
        throw Error(QStringLiteral("Transaction control is not run as a statement: ") + m_sql.left(60));
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    st.check();
    m_inMeta = in;
    const unsigned nIn = in->getCount(&st);
    m_in.assign(nIn, Slot{});
    for (unsigned i = 0; i < nIn; ++i)
        m_in[i] = slotOf(in, st, i);
    m_inBuf = QByteArray(int(in->getMessageLength(&st)), '\0');
    st.check();
    // Every parameter starts null (flag -1), so any parameter left unbound reaches the server as
    // NULL.
    for (const Slot& s : m_in)
        *reinterpret_cast<short*>(m_inBuf.data() + s.nullOffset) = -1;
    // Take "... :a ... ?": the server reports 2 parameters but only 1 name. The name list is
    // padded with an empty name so it stays per position, and paramLabel shows the index for that
    // position. More names than server parameters throws.
    if (m_paramCheck && int(nIn) != m_names.size()) {
        // Positional "?" mixed in: names that do not line up are not usable.
        if (int(nIn) < m_names.size())
            throw Error(QStringLiteral("Parameter count mismatch in: ") + m_sql);
        while (m_names.size() < int(nIn))
            m_names << QString();
    }

    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    st.check();
    m_outMeta = out;
    const unsigned nOut = out->getCount(&st);
    m_outSlots.assign(nOut, Slot{});
    m_out.assign(nOut, ColumnInfo{});
    m_outIndex.clear();
    for (unsigned i = 0; i < nOut; ++i) {
        Slot& s = m_outSlots[i];
        s = slotOf(out, st, i);
        ColumnInfo& c = m_out[i];
        const char* alias = out->getAlias(&st, i);
        const char* field = out->getField(&st, i);
        // The column name is the alias, else the field name, else empty. It is decoded from CP1251
        // and trimmed.
        c.name = fromCp1251(QByteArray(alias && *alias ? alias : (field ? field : ""))).trimmed();
        c.relation = fromCp1251(QByteArray(out->getRelation(&st, i))).trimmed();
        c.type = typeOf(s.type, s.subType, s.scale);
        c.size = int(s.length);
        c.scale = s.scale;
        c.nullable = out->isNullable(&st, i);
        // The first column with a name wins. In "SELECT a.id, b.id", "ID" maps to 0, and the
        // second column is reachable only by index.
        const QString key = c.name.toUpper();
        if (!m_outIndex.contains(key))
            m_outIndex.insert(key, int(i));
    }
    m_outBuf = QByteArray(int(out->getMessageLength(&st)), '\0');
    st.check();
}

void Query::unprepare()
{
    // The count is read before the free because getAffectedRecords needs the statement. After the
    // free, rowsAffected keeps returning the cached value.
    if (!m_rowsAffectedKnown)
        rowsAffected();  // the count goes with the statement
    m_hasRow = false;
    if (m_inMeta) {
        M(m_inMeta)->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        M(m_outMeta)->release();
        m_outMeta = nullptr;
    }
    // If free fails, the interface is released instead; the pointer is cleared in both cases.
    if (m_stmt) {
        Status st(watchOf(m_tr));
        S(m_stmt)->free(&st);
        if (st.failed())
            S(m_stmt)->release();
        m_stmt = nullptr;
    }
    m_in.clear();
    m_outSlots.clear();
    m_out.clear();
    m_outIndex.clear();
}

int Query::paramCount() const
{
    // Const accessors prepare on demand through const_cast, so they can throw everything
    // ensurePrepared throws.
    const_cast<Query*>(this)->ensurePrepared();
    return int(m_in.size());
}

QStringList Query::paramNames() const
{
    const_cast<Query*>(this)->ensurePrepared();
    QStringList out;
    // Lists distinct non-empty names in order of first position; padded positional entries are
    // skipped.
    for (const QString& n : m_names)
        if (!n.isEmpty() && !out.contains(n))
            out << n;
    return out;
}

bool Query::hasParam(const QString& name) const
{
    const_cast<Query*>(this)->ensurePrepared();
    for (const auto& e : m_nameIndex)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Query::clearParams()
{
    // Only the null flags are reset. Old value bytes stay in the buffer but are ignored while the
    // flag is -1.
    ensurePrepared();
    for (const Slot& s : m_in)
        *reinterpret_cast<short*>(m_inBuf.data() + s.nullOffset) = -1;
}

const std::vector<int>& Query::positions(const QString& name) const
{
    const_cast<Query*>(this)->ensurePrepared();
    for (const auto& e : m_nameIndex)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return e.second;
    throw Error(QStringLiteral("Parameter %1 not found").arg(name));
}

// Each position of the name gets the same value in turn. An unknown name throws from positions
// before anything is written.
#define ZFB_FOR_NAME(call) for (int i : positions(name)) call

void Query::setNull(const QString& name) { ZFB_FOR_NAME(setNull(i)); }
void Query::setInt(const QString& name, qint64 value) { ZFB_FOR_NAME(setInt(i, value)); }
void Query::setDouble(const QString& name, double value) { ZFB_FOR_NAME(setDouble(i, value)); }
void Query::setText(const QString& name, const QString& value) { ZFB_FOR_NAME(setText(i, value)); }
void Query::setDateTime(const QString& name, const QDateTime& value) { ZFB_FOR_NAME(setDateTime(i, value)); }
void Query::setDate(const QString& name, const QDate& value) { ZFB_FOR_NAME(setDate(i, value)); }
void Query::setBlob(const QString& name, const QByteArray& value) { ZFB_FOR_NAME(setBlob(i, value)); }
void Query::setValue(const QString& name, const QVariant& value) { ZFB_FOR_NAME(setValue(i, value)); }

#undef ZFB_FOR_NAME

void Query::execute()
{
    ensurePrepared();
    close();
    // Selects open a cursor instead; their rows come from next.
    if (m_stmtType == isc_info_sql_stmt_select || m_stmtType == isc_info_sql_stmt_select_for_upd) {
        open();
        return;
    }
    Status st(watchOf(m_tr));
    ITransaction* tra = m_tr->handle();
    const bool outputs = !m_outSlots.empty();
    // The output message is passed only when the statement describes outputs, such as INSERT ...
    // RETURNING. Its single row is then readable because m_hasRow is set.
    S(m_stmt)->execute(&st, tra, M(m_inMeta), m_inBuf.data(), outputs ? M(m_outMeta) : nullptr,
                       outputs ? m_outBuf.data() : nullptr);
    st.check();
    m_hasRow = outputs;
    // The affected count is asked of the server later, by rowsAffected.
    m_rowsAffectedKnown = false;
}

qint64 Query::rowsAffected() const
{
    // The first call after execute asks the server once. A failure gives 0, and so does having no
    // statement.
    if (!m_rowsAffectedKnown) {
        m_rowsAffectedKnown = true;
        m_rowsAffected = 0;
        if (m_stmt) {
            Status st(watchOf(m_tr));
            m_rowsAffected = qint64(S(m_stmt)->getAffectedRecords(&st));
            if (st.failed())
                m_rowsAffected = 0;
        }
    }
    return m_rowsAffected;
}

void Query::open()
{
    ensurePrepared();
    close();
    Status st(watchOf(m_tr));
    ITransaction* tra = m_tr->handle();
    IResultSet* rs = S(m_stmt)->openCursor(&st, tra, M(m_inMeta), m_inBuf.data(), M(m_outMeta), 0);
    st.check();
    m_cursor = rs;
    m_eof = false;
    m_rowsAffected = 0;
    // A cursor statement reports 0 affected rows without asking the server.
    m_rowsAffectedKnown = true;
}

bool Query::next()
{
    if (!m_cursor) {
        m_hasRow = false;
        return false;
    }
    Status st(watchOf(m_tr));
    // RESULT_OK means a row is now in m_outBuf. Any other non-error result means the end was
    // reached.
    const int rc = R(m_cursor)->fetchNext(&st, m_outBuf.data());
    // The row flag is cleared before check throws, so readers report null instead of a
    // half-fetched row.
    if (st.failed()) {
        m_hasRow = false;
        st.check();
    }
    if (rc == IStatus::RESULT_OK) {
        m_hasRow = true;
        return true;
    }
    // At the end the cursor is closed and eof is set. Later calls of next return false through the
    // null-cursor branch.
    m_hasRow = false;
    m_eof = true;
    close();
    return false;
}

void Query::close()
{
    if (!m_cursor)
        return;
    Status st(watchOf(m_tr));
    R(m_cursor)->close(&st);
    // If close fails, the interface is released instead; the pointer is cleared in both cases.
    if (st.failed())
        R(m_cursor)->release();
    m_cursor = nullptr;
}

void Query::closeByTransaction()
{
    // Errors are swallowed. m_hasRow is cleared so every reader then reports null.
    try {
        close();
    } catch (...) {
    }
    m_hasRow = false;
}

void Query::releaseByDatabase()
{
    closeByTransaction();
    unprepare();
}

void Query::forgetTransaction()
{
    // Frees the statement and drops the transaction. Afterwards transaction() throws, and the
    // destructor skips unregistering.
    releaseByDatabase();
    m_tr = nullptr;
}

const ColumnInfo& Query::column(int index) const
{
    const_cast<Query*>(this)->ensurePrepared();
    if (index < 0 || index >= int(m_out.size()))
        throw Error(QStringLiteral("Column index %1 out of range").arg(index));
    return m_out[size_t(index)];
}

int Query::columnIndex(const QString& name) const
{
    const_cast<Query*>(this)->ensurePrepared();
    // Keys were upper-cased in describe, so this lookup is case-insensitive. It returns -1 for an
    // unknown name, including when there are no columns.
    return m_outIndex.value(name.toUpper(), -1);
}

int Query::checkedColumn(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

}  // namespace zfb
