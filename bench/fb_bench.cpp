// Speed of the Firebird layer against the raw Firebird interface, on a temporary embedded
// database: 100,000 inserts through one prepared statement in one transaction, and reading
// a 3-table join of 100,000 rows (the layer through a dataset).
//   BENCH fb_insert_layer <rows/s> rows/s     BENCH fb_insert_raw <rows/s> rows/s
//   BENCH fb_fetch_dataset <rows/s> rows/s    BENCH fb_fetch_raw <rows/s> rows/s
//   BENCH fb_insert_ratio / fb_fetch_ratio    raw speed divided by the layer's (1.0 = equal)
// With the test server's settings in the environment (ZT_FB_HOST, ZT_FB_PORT, ZT_FB_USER,
// ZT_FB_PASSWORD, ZT_FB_DIR; see scripts/servers/firebird.sh), the same inserts and join
// through the server, on a connection the layer watches for a silent server and on one it
// does not (the watch's cost):
//   BENCH fb_server_insert_watched / _unwatched <rows/s>   fb_server_fetch_watched / _unwatched

#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/os/Os.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Firebird;

namespace {

// Rows written by each insert run and rows expected from the join; main stops with an error when a
// fetch returns any other count.
constexpr int kRows = 100000;

// Pairs a status object from the master with a CheckStatusWrapper over it, so raw calls record
// errors instead of throwing; st is declared before w, so w is built around an already obtained
// status. The destructor disposes the status, so one RawCheck lives for a whole raw run.
struct RawCheck {
    IStatus* st;
    CheckStatusWrapper w;
    explicit RawCheck(IMaster* m) : st(m->getStatus()), w(st) {}
    ~RawCheck() { st->dispose(); }
    void check()
    {
        // Any error ends the process with exit code 1 after printing the formatted status, so
        // callers must call check() after each call whose failure matters; open attachments are
        // not released on this path.
        if (w.getState() & IStatus::STATE_ERRORS) {
            char buf[1024];
            fb_get_master_interface()->getUtilInterface()->formatStatus(buf, sizeof buf, st);
            std::fprintf(stderr, "raw error: %s\n", buf);
            std::exit(1);
        }
    }
};

// Builds 1000 distinct Cyrillic names; both insert paths cycle through them with i % 1000, so they
// write the same text. For example, row 2345 gets name 345.
std::vector<QString> names()
{
    std::vector<QString> out;
    for (int i = 0; i < 1000; ++i)
        out.push_back(QStringLiteral("Товар номер %1 таблетки 500 мг №20").arg(i));
    return out;
}

// Prepares once, then binds by name and executes per row inside one transaction, and commits. The
// timer starts after prepare, so the rate covers binding, execution and the commit.
double layerInsert(zfb::Database& db, const QString& table)
{
    const auto n = names();
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    q.prepare(QStringLiteral("INSERT INTO %1 (ID, FNAME, FPRICE, FDATE) VALUES (:id, :fname, :fprice, :fdate)").arg(table));
    const QDateTime when = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRows; ++i) {
        q.setInt(QStringLiteral("id"), i);
        q.setText(QStringLiteral("fname"), n[size_t(i % 1000)]);
        q.setDouble(QStringLiteral("fprice"), i * 0.01);
        q.setDateTime(QStringLiteral("fdate"), when);
        q.execute();
    }
    tr.commit();
    // Rows per second: nanoseconds are turned into seconds first. For example, 100,000 rows in
    // 2.5e9 ns gives 40,000 rows/s.
    return kRows / (t.nsecsElapsed() / 1e9);
}

// Opens its own attachment to the same file through the dispatcher, with the WIN1251 connection
// charset and the embedded engine provider. The names are encoded to CP1251 before the timer
// starts, so the loop only copies bytes.
double rawInsert(const QString& path, const QString& table)
{
    IMaster* master = fb_get_master_interface();
    RawCheck s(master);
    IUtil* util = master->getUtilInterface();
    IXpbBuilder* dpb = util->getXpbBuilder(&s.w, IXpbBuilder::DPB, nullptr, 0);
    // A user name without a password, as used for the embedded engine here.
    dpb->insertString(&s.w, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&s.w, isc_dpb_lc_ctype, "WIN1251");
    dpb->insertString(&s.w, isc_dpb_config, "Providers=Engine12");
    IProvider* prov = master->getDispatcher();
    const QByteArray p = path.toUtf8();
    IAttachment* att = prov->attachDatabase(&s.w, p.constData(), dpb->getBufferLength(&s.w), dpb->getBuffer(&s.w));
    // Attach failures are only recorded in the wrapper, so this check is what stops the run before
    // att is used.
    s.check();
    dpb->dispose();
    const auto n = names();
    std::vector<QByteArray> encoded;
    for (const QString& x : n)
        encoded.push_back(zfb::toCp1251(x));
    // Transaction parameters: read-write, no waiting on lock conflicts, read committed with record
    // versions.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version};
    ITransaction* tra = att->startTransaction(&s.w, sizeof tpb, tpb);
    s.check();
    // Positional markers in place of the layer's named ones. Latin-1 is enough because the table
    // names are ASCII.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (ID, FNAME, FPRICE, FDATE) VALUES (?, ?, ?, ?)").arg(table).toLatin1();
    // A length of 0 makes the text be read up to its terminating zero; the fifth argument is the
    // SQL dialect. In dialect 1 a DATE column carries date and time, which is why the fourth
    // parameter is filled as an ISC_TIMESTAMP below.
    IStatement* stmt = att->prepare(&s.w, tra, 0, sql.constData(), 1, IStatement::PREPARE_PREFETCH_METADATA);
    s.check();
    // The input metadata gives the message layout. One buffer of that length is reused for every
    // row, so offsets are read once.
    IMessageMetadata* meta = stmt->getInputMetadata(&s.w);
    std::vector<unsigned char> buf(meta->getMessageLength(&s.w));
    unsigned off[4], nul[4];
    // Null indicators are cleared once, before the loop; no parameter is ever set to null
    // afterwards.
    for (unsigned i = 0; i < 4; ++i) {
        off[i] = meta->getOffset(&s.w, i);
        nul[i] = meta->getNullOffset(&s.w, i);
        *reinterpret_cast<short*>(&buf[nul[i]]) = 0;
    }
    const QDateTime when = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRows; ++i) {
        *reinterpret_cast<int*>(&buf[off[0]]) = i;
        // A VARCHAR parameter is a 2-byte length followed by the bytes at offset + 2. Each CP1251
        // name is about 35 bytes, within VARCHAR(100).
        const QByteArray& b = encoded[size_t(i % 1000)];
        *reinterpret_cast<unsigned short*>(&buf[off[1]]) = static_cast<unsigned short>(b.size());
        std::memcpy(&buf[off[1] + 2], b.constData(), size_t(b.size()));
        *reinterpret_cast<double*>(&buf[off[2]]) = i * 0.01;
        auto* ts = reinterpret_cast<ISC_TIMESTAMP*>(&buf[off[3]]);
        // Firebird dates count days from 17 Nov 1858, whose Julian day number is 2400001, so that
        // day maps to 0 and 18 Nov 1858 maps to 1.
        ts->timestamp_date = ISC_DATE(when.date().toJulianDay() - 2400001);
        // Firebird time is in units of 1/10000 s, hence milliseconds times 10. For example,
        // 12:00:00 is 43,200,000 ms, stored as 432,000,000.
        ts->timestamp_time = ISC_TIME(when.time().msecsSinceStartOfDay()) * 10;
        // No output message; the same buffer and metadata are passed for every row.
        stmt->execute(&s.w, tra, meta, buf.data(), nullptr, nullptr);
        s.check();
    }
    tra->commit(&s.w);
    s.check();
    // The rate is taken after the commit but before the teardown, so releasing the interfaces is
    // not timed.
    const double rate = kRows / (t.nsecsElapsed() / 1e9);
    meta->release();
    stmt->free(&s.w);
    att->detach(&s.w);
    prov->release();
    return rate;
}

// bench_b holds ids 0..999 and bench_c ids 0..99, so each bench_a row meets exactly one row of
// each. The result then has as many rows as bench_a: kRows. For example, a.id 12345 joins b 345
// and c 45.
const char* const kJoin =
    "SELECT a.id, a.fname, b.fname AS bname, c.fname AS cname, a.fprice, a.fdate FROM bench_a a "
    "JOIN bench_b b ON b.id = MOD(a.id, 1000) JOIN bench_c c ON c.id = MOD(a.id, 100)";

// Times the span from open() through recordCount() and writes the count through rows so the caller
// can check it.
double datasetFetch(zfb::Database& db, int* rows)
{
    zfb::Transaction tr(db);
    zfb::Dataset ds(&tr);
    ds.setSql(QString::fromLatin1(kJoin));
    QElapsedTimer t;
    t.start();
    ds.open();
    *rows = ds.recordCount();
    return *rows / (t.nsecsElapsed() / 1e9);
}

// The timer starts before prepare, so the rate covers preparing, reading metadata, opening the
// cursor, fetching and copying every row into Row values.
double rawFetch(const QString& path, int* rows)
{
    IMaster* master = fb_get_master_interface();
    RawCheck s(master);
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&s.w, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&s.w, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&s.w, isc_dpb_lc_ctype, "WIN1251");
    dpb->insertString(&s.w, isc_dpb_config, "Providers=Engine12");
    IProvider* prov = master->getDispatcher();
    const QByteArray p = path.toUtf8();
    IAttachment* att = prov->attachDatabase(&s.w, p.constData(), dpb->getBufferLength(&s.w), dpb->getBuffer(&s.w));
    s.check();
    dpb->dispose();
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version};
    ITransaction* tra = att->startTransaction(&s.w, sizeof tpb, tpb);
    QElapsedTimer t;
    t.start();
    IStatement* stmt = att->prepare(&s.w, tra, 0, kJoin, 1, IStatement::PREPARE_PREFETCH_METADATA);
    s.check();
    IMessageMetadata* meta = stmt->getOutputMetadata(&s.w);
    // Offsets are read per column once; the fetch buffer is reused for every row.
    const unsigned count = meta->getCount(&s.w);
    std::vector<unsigned> off(count), nul(count), type(count);
    for (unsigned i = 0; i < count; ++i) {
        off[i] = meta->getOffset(&s.w, i);
        nul[i] = meta->getNullOffset(&s.w, i);
        type[i] = meta->getType(&s.w, i);
    }
    std::vector<unsigned char> buf(meta->getMessageLength(&s.w));
    IResultSet* rs = stmt->openCursor(&s.w, tra, nullptr, nullptr, meta, 0);
    s.check();
    // Each row is read into plain values, as a program working on the raw interface would.
    struct Row { int id; std::string a, b, c; double price; ISC_TIMESTAMP date; };
    std::vector<Row> out;
    // The loop also ends on a fetch error; the check after it reports that case instead of it
    // passing as a short result.
    while (rs->fetchNext(&s.w, buf.data()) == IStatus::RESULT_OK) {
        Row r{};
        // A set null indicator gives an empty string. Otherwise the 2-byte length and the bytes
        // after it are copied as they are, still in CP1251.
        auto text = [&](unsigned i) {
            if (*reinterpret_cast<short*>(&buf[nul[i]])) return std::string();
            const unsigned short len = *reinterpret_cast<unsigned short*>(&buf[off[i]]);
            return std::string(reinterpret_cast<const char*>(&buf[off[i] + 2]), len);
        };
        // Column positions follow kJoin's select list: 0 id, 1–3 the three names, 4 price, 5 date.
        r.id = *reinterpret_cast<int*>(&buf[off[0]]);
        r.a = text(1);
        r.b = text(2);
        r.c = text(3);
        r.price = *reinterpret_cast<double*>(&buf[off[4]]);
        // The date is copied as its raw 8-byte timestamp without conversion.
        std::memcpy(&r.date, &buf[off[5]], sizeof r.date);
        out.push_back(std::move(r));
    }
    s.check();
    *rows = int(out.size());
    // The rate is taken before the cursor, statement and transaction are closed, so the teardown
    // is not timed.
    const double rate = *rows / (t.nsecsElapsed() / 1e9);
    rs->close(&s.w);
    meta->release();
    stmt->free(&s.w);
    tra->commit(&s.w);
    att->detach(&s.w);
    prov->release();
    return rate;
}

// Inserts and the join through the server, watched or not; false when no server is set.
bool serverRates(double* insWatched, double* insPlain, double* fetchWatched, double* fetchPlain)
{
    // With no host set, nothing on the server is touched and the caller prints no server lines.
    const QString host = qEnvironmentVariable("ZT_FB_HOST");
    if (host.isEmpty())
        return false;
    zfb::ConnectParams params;
    // Builds a host/port:path connection string. The process id in the file name keeps concurrent
    // runs from sharing a database.
    params.database = host + QLatin1Char('/') + qEnvironmentVariable("ZT_FB_PORT") + QLatin1Char(':')
                    + qEnvironmentVariable("ZT_FB_DIR") + QStringLiteral("/bench-%1.fdb").arg(QCoreApplication::applicationPid());
    params.user = qEnvironmentVariable("ZT_FB_USER");
    params.password = qEnvironmentVariable("ZT_FB_PASSWORD");
    zfb::ConnectParams plain = params;
    // The only difference between the two parameter sets: a zero response timeout gives the
    // unwatched connection.
    plain.responseTimeout = 0;
    {
        // Creates the server database and fills the join tables in a scope, so this connection is
        // closed before any timed run.
        zfb::Database db;
        db.create(params);
        // bench_w and bench_p are separate, so the watched and the unwatched insert each start on
        // an empty table.
        for (const char* t : {"bench_w", "bench_p", "bench_a"})
            db.executeImmediate(QStringLiteral("CREATE TABLE %1 (ID INTEGER, FNAME VARCHAR(100), FPRICE DOUBLE PRECISION, FDATE DATE)")
                                    .arg(QLatin1String(t)));
        db.executeImmediate(QStringLiteral("CREATE TABLE bench_b (ID INTEGER NOT NULL PRIMARY KEY, FNAME VARCHAR(100))"));
        db.executeImmediate(QStringLiteral("CREATE TABLE bench_c (ID INTEGER NOT NULL PRIMARY KEY, FNAME VARCHAR(100))"));
        // Used only to fill bench_a with kRows rows for the join; its rate is discarded.
        layerInsert(db, QStringLiteral("bench_a"));
        zfb::Transaction tr(db);
        zfb::Query q(tr);
        // Counts match the MOD divisors in kJoin: 1000 rows for bench_b, 100 for bench_c.
        for (auto [table, count] : {std::pair{"bench_b", 1000}, {"bench_c", 100}}) {
            q.prepare(QStringLiteral("INSERT INTO %1 (ID, FNAME) VALUES (:id, :n)").arg(QLatin1String(table)));
            for (int i = 0; i < count; ++i) {
                q.setInt(QStringLiteral("id"), i);
                q.setText(QStringLiteral("n"), QStringLiteral("Имя %1").arg(i));
                q.execute();
            }
        }
        tr.commit();
    }
    {
        zfb::Database db;
        db.open(params);
        *insWatched = layerInsert(db, QStringLiteral("bench_w"));
    }
    {
        zfb::Database db;
        db.open(plain);
        *insPlain = layerInsert(db, QStringLiteral("bench_p"));
    }
    int rows = 0;
    // Two rounds, keeping the best of each kind. The outputs are raised with max, so the caller
    // must pass them in as 0.
    for (int round = 0; round < 2; ++round) {
        zfb::Database w;
        w.open(params);
        *fetchWatched = std::max(*fetchWatched, datasetFetch(w, &rows));
        // Closed before the unwatched connection opens, so the two never overlap.
        w.close();
        zfb::Database p;
        p.open(plain);
        *fetchPlain = std::max(*fetchPlain, datasetFetch(p, &rows));
    }
    // The database file stays in the server's data folder, removed with the server's state.
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    QCoreApplication app(argc, argv);
    // Removed with its contents when main returns, so the embedded database file does not outlive
    // the run.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bench.fdb");
    zfb::ConnectParams params;
    params.database = path;
    // Start at 0 so the first round's rate always wins the max.
    double layerIns = 0, rawIns = 0, layerFetch = 0, rawFetchRate = 0;
    try {
        {
            zfb::Database db;
            db.create(params);
            // One insert table per path per round, so every timed insert writes into an empty
            // table; bench_a feeds the join.
            for (const char* t : {"bench_l0", "bench_l1", "bench_l2", "bench_r0", "bench_r1", "bench_r2", "bench_a"})
                db.executeImmediate(QStringLiteral("CREATE TABLE %1 (ID INTEGER, FNAME VARCHAR(100), FPRICE DOUBLE PRECISION, FDATE DATE)")
                                        .arg(QLatin1String(t)));
            db.executeImmediate(QStringLiteral("CREATE TABLE bench_b (ID INTEGER NOT NULL PRIMARY KEY, FNAME VARCHAR(100))"));
            db.executeImmediate(QStringLiteral("CREATE TABLE bench_c (ID INTEGER NOT NULL PRIMARY KEY, FNAME VARCHAR(100))"));
        }
        // Three rounds, alternating, best of each: the first round warms the engine and the file.
        for (int round = 0; round < 3; ++round) {
            // Raw and layer runs alternate within each round, so neither side always runs on the
            // colder engine.
            rawIns = std::max(rawIns, rawInsert(path, QStringLiteral("bench_r%1").arg(round)));
            zfb::Database db;
            db.open(params);
            layerIns = std::max(layerIns, layerInsert(db, QStringLiteral("bench_l%1").arg(round)));
        }
        {
            zfb::Database db;
            db.open(params);
            // Fills bench_a for the join; the rate is not kept.
            layerInsert(db, QStringLiteral("bench_a"));
            zfb::Transaction tr(db);
            zfb::Query q(tr);
            q.prepare(QStringLiteral("INSERT INTO bench_b (ID, FNAME) VALUES (:id, :n)"));
            for (int i = 0; i < 1000; ++i) {
                q.setInt(QStringLiteral("id"), i);
                q.setText(QStringLiteral("n"), QStringLiteral("Изготовитель %1").arg(i));
                q.execute();
            }
            q.prepare(QStringLiteral("INSERT INTO bench_c (ID, FNAME) VALUES (:id, :n)"));
            for (int i = 0; i < 100; ++i) {
                q.setInt(QStringLiteral("id"), i);
                q.setText(QStringLiteral("n"), QStringLiteral("Группа %1").arg(i));
                q.execute();
            }
            tr.commit();
        }
        int rows = 0;
        // The row count is checked after every fetch, so a wrong join result stops the run before
        // any figures are printed.
        for (int round = 0; round < 3; ++round) {
            rawFetchRate = std::max(rawFetchRate, rawFetch(path, &rows));
            if (rows != kRows) { std::fprintf(stderr, "raw fetch read %d rows\n", rows); return 1; }
            zfb::Database db;
            db.open(params);
            layerFetch = std::max(layerFetch, datasetFetch(db, &rows));
            if (rows != kRows) { std::fprintf(stderr, "dataset read %d rows\n", rows); return 1; }
        }
    } catch (const zfb::Error& e) {
        std::fprintf(stderr, "error: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("BENCH fb_insert_layer %.0f rows/s\n", layerIns);
    std::printf("BENCH fb_insert_raw %.0f rows/s\n", rawIns);
    // Above 1 means the raw interface was faster. For example, raw 200,000 and layer 160,000
    // rows/s give 1.25.
    std::printf("BENCH fb_insert_ratio %.2f x\n", rawIns / layerIns);
    std::printf("BENCH fb_fetch_dataset %.0f rows/s\n", layerFetch);
    std::printf("BENCH fb_fetch_raw %.0f rows/s\n", rawFetchRate);
    std::printf("BENCH fb_fetch_ratio %.2f x\n", rawFetchRate / layerFetch);
    double insWatched = 0, insPlain = 0, fetchWatched = 0, fetchPlain = 0;
    // The server figures come after the local ones are printed, so a server failure still leaves
    // the local results.
    try {
        if (serverRates(&insWatched, &insPlain, &fetchWatched, &fetchPlain)) {
            std::printf("BENCH fb_server_insert_watched %.0f rows/s\n", insWatched);
            std::printf("BENCH fb_server_insert_unwatched %.0f rows/s\n", insPlain);
            std::printf("BENCH fb_server_fetch_watched %.0f rows/s\n", fetchWatched);
            std::printf("BENCH fb_server_fetch_unwatched %.0f rows/s\n", fetchPlain);
        }
    } catch (const zfb::Error& e) {
        std::fprintf(stderr, "server error: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
