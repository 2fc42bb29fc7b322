/*
 * Implements the Firebird connection layer: the process-wide master and util interfaces, the
 * turning of status vectors into thrown Error values, attaching to or creating a database from
 * ConnectParams, and starting and ending transactions. A Database keeps raw pointers to its live
 * Transactions, and each Transaction keeps raw pointers to its Queries. These registries let
 * close() and the destructors free statements, roll back and detach in a fixed order, whichever
 * object goes first. Calls made through a server hand their ServerWatch to Status, so a server
 * that stops answering can be noticed.
 */
#include "platform/fb/Database.h"

#include "platform/fb/Cp1251.h"
#include "platform/fb/FbInternal.h"
#include "platform/fb/Query.h"
#include "platform/fb/ServerWatch.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <ibase.h>

#include <algorithm>

using namespace Firebird;

namespace zfb {
namespace detail {

IMaster* master()
{
    // Dates are read as local QDateTime values: programs pin the zone in TZ in their main()
    // (zos::pinLocalZone) so that each conversion is a table lookup.
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

QString statusText(IStatus* status)
{
    char buffer[4096];
    const unsigned n = util()->formatStatus(buffer, sizeof buffer, status);
    // formatStatus reports the length of the message, which can exceed the buffer; the count is
    // clamped to one less than the buffer size so decoding never reads past it.
    QString text = fromCp1251(buffer, int(std::min<unsigned>(n, sizeof buffer - 1)));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.trimmed();
}

static_assert(Error::kAlreadyOpened == isc_already_opened);

// The status codes of a status vector: each isc_arg_gds entry, the arguments skipped.
std::vector<long> statusCodes(const ISC_STATUS* v)
{
    std::vector<long> codes;
    // Walks the vector as tagged entries: isc_arg_cstring carries a length and a pointer and takes
    // three slots, every other tag takes two. The 512 cap stops the walk on a vector with no end
    // marker. Example: {isc_arg_gds, A, isc_arg_string, s, isc_arg_gds, B, isc_arg_end} gives {A,
    // B}.
    for (int i = 0; v && v[i] != isc_arg_end && i < 512;) {
        if (v[i] == isc_arg_gds)
            codes.push_back(long(v[i + 1]));
        i += v[i] == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

void raise(IStatus* status)
{
    const ISC_STATUS* v = status->getErrors();
    // The first code becomes the Error's main code when the vector starts with one, and
    // isc_sqlcode derives the SQL code from the whole vector. The full list of codes goes along,
    // so callers can test for a code anywhere in the chain.
    const long gds = (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
    const int sqlCode = v ? int(isc_sqlcode(v)) : 0;
    Error e(statusText(status), gds, sqlCode);
    e.setCodes(statusCodes(v));
    throw e;
}

ServerWatch* watchOf(const Transaction* tr)
{
    // Null for an embedded connection or a transaction whose database is gone; the enter and leave
    // helpers below then do nothing.
    return tr && tr->hasDatabase() ? tr->database().serverWatch() : nullptr;
}

void enterCall(ServerWatch* watch)
{
    if (watch)
        watch->enter();
}

void leaveCall(ServerWatch* watch)
{
    if (watch)
        watch->leave();
}

bool isLost(const ServerWatch* watch) { return watch && watch->lost(); }

// Keeps the client's codes for the cut connection but replaces its text with the watch's own
// message.
void raiseLost(IStatus* status, const ServerWatch& watch)
{
    const ISC_STATUS* v = status->getErrors();
    const long gds = (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
    throw Error(watch.lostMessage(), gds, v ? int(isc_sqlcode(v)) : 0);
}

}  // namespace detail

using detail::Status;

namespace {

// "Providers=Engine12" keeps a plain path in-process: a running server would otherwise
// take the connection over TCP.
const char* const kEmbeddedConfig = "Providers=Engine12";

}  // namespace

bool isRemoteDatabase(const QString& database)
{
    // Examples: "srv:/data/a.fdb" and "srv/3050:c:\db.fdb" are remote. "/data/a.fdb" (no colon),
    // "./x:y" (host starts with '.'), "C:\db.fdb" (a one-letter host) and ":x" (colon at 0) are
    // local.
    const int colon = int(database.indexOf(QLatin1Char(':')));
    if (colon <= 0)
        return false;
    const QString host = database.left(colon);
    if (host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('.')))
        return false;
    if (host.size() == 1 && host.at(0).isLetter())
        return false;  // a drive letter
    return true;
}

// Lines without '=' are skipped, and keys are trimmed and lower-cased. Every value except the
// password is trimmed. A later line for the same key replaces an earlier one, and sql_role_name is
// read as well.
void applyParamLines(ConnectParams& params, const QStringList& lines)
{
    for (const QString& line : lines) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("user_name"))
            params.user = value.trimmed();
        else if (key == QLatin1String("password"))
            params.password = value;
        else if (key == QLatin1String("lc_ctype"))
            params.charset = value.trimmed();
        else if (key == QLatin1String("sql_role_name"))
            params.role = value.trimmed();
    }
}

Database::Database() = default;

Database::~Database()
{
    // close() can throw and a destructor must not, so its errors are dropped. Transactions that
    // outlive the database are then told to forget it, so their later calls throw "Database is
    // gone" instead of reaching a freed object.
    try {
        close();
    } catch (...) {
    }
    for (Transaction* t : m_transactions)
        t->forgetDatabase();
}

void Database::attach(const ConnectParams& params, bool create, int pageSize)
{
    // Attaching again first detaches the current connection, which ends its transactions.
    if (m_att)
        close();
    Status st;
    // st is tested once, after all the inserts; on failure the builder is disposed before check()
    // throws, and on success it is disposed after the attach call.
    IXpbBuilder* dpb = detail::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    auto putString = [&](unsigned char tag, const QString& value) {
        // Parameter strings are passed in code page 1251, the connection's encoding.
        const QByteArray b = toCp1251(value);
        dpb->insertBytes(&st, tag, b.constData(), unsigned(b.size()));
    };
    if (!params.user.isEmpty())
        putString(isc_dpb_user_name, params.user);
    if (!params.password.isEmpty())
        putString(isc_dpb_password, params.password);
    if (!params.charset.isEmpty())
        putString(isc_dpb_lc_ctype, params.charset);
    if (!params.role.isEmpty())
        putString(isc_dpb_sql_role_name, params.role);
    const bool remote = isRemoteDatabase(params.database);
    // Embedded paths get the provider override that keeps them in-process; the connect timeout, in
    // seconds, is sent only for server connections and only when positive.
    if (!remote)
        dpb->insertString(&st, isc_dpb_config, kEmbeddedConfig);
    else if (params.connectTimeout > 0)
        dpb->insertInt(&st, isc_dpb_connect_timeout, params.connectTimeout);
    if (create) {
        // A new database gets the page size, dialect 1 and WIN1251 as its default character set.
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 1);
        dpb->insertString(&st, isc_dpb_set_db_charset, "WIN1251");
    }
    if (st.failed()) {
        dpb->dispose();
        st.check();
    }
    IProvider* provider = detail::master()->getDispatcher();
    const QByteArray path = params.database.toUtf8();
    // Timing the attach lets a failure be recognised as the connect timeout running out.
    QElapsedTimer waited;
    waited.start();
    IAttachment* att = create
        ? provider->createDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st))
        : provider->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    provider->release();
    if (st.failed() || !att) {
        if (att)
            att->release();
        // The client's words for a server that took no connection in time ("connection
        // rejected by remote interface") do not say that it is the server that is silent.
        const ISC_STATUS* v = st.w()->getErrors();
        // Worked case: with connectTimeout 15, a failure after at least 14900 ms carrying a reject
        // or network-error code is reported as a silent server. The 100 ms margin accepts a
        // failure that arrives just before the full timeout.
        if (remote && params.connectTimeout > 0 && waited.elapsed() >= params.connectTimeout * 1000LL - 100
            && v && v[0] == isc_arg_gds && (v[1] == isc_connect_reject || v[1] == isc_network_error))
            throw Error(QStringLiteral("The database server does not answer: no connection to %1 within %2 s")
                            .arg(params.database)
                            .arg(params.connectTimeout),
                        long(v[1]), int(isc_sqlcode(v)));
        // check() throws when the status holds an error; the plain throw covers a null attachment
        // under a clean status.
        st.check();
        throw Error(QStringLiteral("Cannot connect to ") + params.database);
    }
    m_att = att;
    m_params = params;
    // Only server connections with a positive response timeout get a watch; otherwise m_watch
    // stays null and isLost() reports false.
    if (remote && params.responseTimeout > 0)
        m_watch = std::make_unique<detail::ServerWatch>(att, params);
}

void Database::open(const ConnectParams& params) { attach(params, false, 0); }

void Database::create(const ConnectParams& params, int pageSize) { attach(params, true, pageSize); }

void Database::close()
{
    if (!m_att)
        return;
    // Statements first (their cursors close with them), then transactions, then detach.
    const auto transactions = m_transactions;
    for (Transaction* t : transactions)
        t->releaseForClose();
    {
        // A failed detach still drops this side's reference with release(). Either way the watch
        // is dropped and m_att cleared, so isOpen() turns false.
        Status st(m_watch.get());
        m_att->detach(&st);
        if (st.failed())
            m_att->release();
    }
    m_watch.reset();
    m_att = nullptr;
}

bool Database::isLost() const { return m_watch && m_watch->lost(); }

bool Database::isIdentifier(const QString& name)
{
    // Matches names such as "GEN_TGOODS_ID"; rejects a leading digit, spaces, quotes and the empty
    // string.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return ident.match(name).hasMatch();
}

qint64 Database::genId(Transaction& tr, const QString& generator, int increment)
{
    if (!isIdentifier(generator))
        throw Error(QStringLiteral("Bad generator name: ") + generator);
    Query q(tr);
    // The generator name goes into the statement text, so it must pass isIdentifier first; the
    // increment is an int and cannot carry text.
    q.prepare(QStringLiteral("SELECT gen_id(%1,%2) FROM RDB$DATABASE").arg(generator).arg(increment));
    q.open();
    if (!q.next())
        throw Error(QStringLiteral("No value from generator ") + generator);
    return q.asInt(0);
}

void Database::executeImmediate(const QString& sql)
{
    Transaction tr(*this);
    Query q(tr);
    // Runs with parameter checking off and commits at once; if prepare or execute throws, tr's
    // destructor rolls the transaction back.
    q.setParamCheck(false);
    q.prepare(sql);
    q.execute();
    tr.commit();
}

void Database::registerTransaction(Transaction* t) { m_transactions.push_back(t); }
void Database::unregisterTransaction(Transaction* t) { std::erase(m_transactions, t); }

// ---------------------------------------------------------------------------------------

Transaction::Transaction(Database& db, Isolation isolation, bool readOnly)
    : m_db(&db), m_isolation(isolation), m_readOnly(readOnly)
{
    // Registers with the database so that close() can end this transaction; the server-side
    // transaction itself starts only through start() or handle().
    m_db->registerTransaction(this);
}

Transaction::~Transaction()
{
    // A running transaction is rolled back, never committed, on destruction; its queries are then
    // told to forget it, so they do not call into a freed object.
    try {
        if (m_tra)
            rollback();
    } catch (...) {
    }
    const auto queries = m_queries;
    for (Query* q : queries)
        q->forgetTransaction();
    if (m_db)
        m_db->unregisterTransaction(this);
}

Database& Transaction::database() const
{
    if (!m_db)
        throw Error(QStringLiteral("Database is gone"));
    return *m_db;
}

void Transaction::start()
{
    if (m_tra)
        return;
    if (!m_db || !m_db->attachment())
        throw Error(QStringLiteral("Database is not connected"));
    // The parameter block holds the version, read or write, and no wait, then the isolation
    // entries. A read-only ReadCommitted transaction gets {version3, read, nowait, read_committed,
    // rec_version}; Snapshot ends with concurrency instead.
    std::vector<unsigned char> tpb{isc_tpb_version3, static_cast<unsigned char>(m_readOnly ? isc_tpb_read : isc_tpb_write), isc_tpb_nowait};
    if (m_isolation == Isolation::ReadCommitted) {
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version);
    } else {
        tpb.push_back(isc_tpb_concurrency);
    }
    Status st(m_db->serverWatch());
    ITransaction* tra = m_db->attachment()->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    st.check();
    m_tra = tra;
}

// With auto start, the first statement that asks for the handle starts the transaction here; with
// auto start off, an inactive transaction is an error.
ITransaction* Transaction::handle()
{
    if (!m_tra) {
        if (!m_autoStart)
            throw Error(QStringLiteral("Transaction is not active"));
        start();
    }
    return m_tra;
}

void Transaction::closeCursors()
{
    const auto queries = m_queries;
    for (Query* q : queries)
        q->closeByTransaction();
}

void Transaction::end(bool commit)
{
    if (!m_tra)
        return;
    // Cursors are closed before the transaction ends under them.
    closeCursors();
    Status st(detail::watchOf(this));
    if (commit)
        m_tra->commit(&st);
    else
        m_tra->rollback(&st);
    // A failed commit throws and keeps m_tra, so the caller can still roll back. A failed rollback
    // drops the handle with release() and returns without an error.
    if (st.failed()) {
        if (commit)
            st.check();  // still running: the caller may roll back
        m_tra->release();
        m_tra = nullptr;
        return;
    }
    m_tra = nullptr;
}

void Transaction::commit() { end(true); }
void Transaction::rollback() { end(false); }

void Transaction::commitRetaining()
{
    if (!m_tra)
        return;
    Status st(detail::watchOf(this));
    // The retaining forms keep the same handle and leave cursors open, so open queries can go on
    // reading.
    m_tra->commitRetaining(&st);
    st.check();
}

void Transaction::rollbackRetaining()
{
    if (!m_tra)
        return;
    Status st(detail::watchOf(this));
    m_tra->rollbackRetaining(&st);
    st.check();
}

void Transaction::registerQuery(Query* q)
{
    // A second registration of the same query is ignored, so each query appears at most once.
    if (std::find(m_queries.begin(), m_queries.end(), q) == m_queries.end())
        m_queries.push_back(q);
}

void Transaction::unregisterQuery(Query* q) { std::erase(m_queries, q); }

void Transaction::releaseForClose()
{
    // Statements are freed first, then the transaction is rolled back with errors swallowed. If
    // the rollback threw before clearing the handle (a cursor failed to close), the handle is
    // released here.
    const auto queries = m_queries;
    for (Query* q : queries)
        q->releaseByDatabase();
    try {
        rollback();
    } catch (...) {
    }
    if (m_tra) {
        m_tra->release();
        m_tra = nullptr;
    }
}

}  // namespace zfb
