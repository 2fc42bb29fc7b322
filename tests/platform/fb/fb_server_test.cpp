// The same layer through a Firebird server (started by ./test, scripts/servers/firebird.sh),
// and through a private server of the test's own that it stops.

#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

using namespace zfb;

namespace {

// A server of the test's own (the shared one serves other tests meanwhile), started with
// the same script; resumed and stopped when the test ends, whatever happened.
class PrivateServer {
public:
    bool start(QString* error)
    {
        QFile::setPermissions(m_state.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QProcess run;
        run.start(script(), {QStringLiteral("start"), m_state.path()});
        if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            *error = QString::fromLocal8Bit(run.readAllStandardError());
            return false;
        }
        m_started = true;
        QFile env(m_state.path() + QStringLiteral("/firebird.env"));
        if (!env.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("no firebird.env");
            return false;
        }
        for (const QByteArray& line : env.readAll().split('\n')) {
            const int eq = int(line.indexOf('='));
            if (line.startsWith("export ") && eq > 0)
                m_env.insert(QString::fromUtf8(line.mid(7, eq - 7)), QString::fromUtf8(line.mid(eq + 1)));
        }
        m_pid = readPid(QStringLiteral("server.pid"));
        m_launcher = readPid(QStringLiteral("launcher.pid"));
        if (m_pid <= 0)
            *error = QStringLiteral("no server pid");
        return m_pid > 0;
    }
    ~PrivateServer()
    {
        // A throwaway server: killed outright, the script's stop then only tidies up (a
        // polite stop waits for the server's own shutdown, seconds long).
        resume();
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        if (m_started)
            QProcess::execute(script(), {QStringLiteral("stop"), m_state.path()});
    }
    QString env(const char* name) const { return m_env.value(QString::fromLatin1(name)); }
    void pause() { ::kill(m_pid, SIGSTOP); }
    // The launcher (runuser, when the tests run as root) stops itself when its child stops,
    // and reaps it only once it runs again.
    void resume()
    {
        if (m_launcher > 0)
            ::kill(m_launcher, SIGCONT);
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }

private:
    int readPid(const QString& name) const
    {
        QFile f(m_state.path() + QStringLiteral("/firebird/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }
    static QString script() { return ztest::sourceDir() + QStringLiteral("/scripts/servers/firebird.sh"); }
    QTemporaryDir m_state;
    bool m_started = false;
    QHash<QString, QString> m_env;
    int m_pid = 0;
    int m_launcher = 0;
};

}  // namespace

TEST(FbServer, StatementsAndWorkspaceThroughTheServer)
{
    ZT_SERVER_SETTING(host, "ZT_FB_HOST");
    ZT_SERVER_SETTING(port, "ZT_FB_PORT");
    ZT_SERVER_SETTING(user, "ZT_FB_USER");
    ZT_SERVER_SETTING(password, "ZT_FB_PASSWORD");
    ZT_SERVER_SETTING(dir, "ZT_FB_DIR");
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    ConnectParams p;
    p.database = host + QLatin1Char('/') + port + QLatin1Char(':') + dir + QStringLiteral("/ws-") + name + QStringLiteral(".fdb");
    p.user = user;
    p.password = password;
    ASSERT_TRUE(isRemoteDatabase(p.database));

    QStringList log;
    QString error;
    ASSERT_TRUE(zdb::createWorkspace(p, ztest::sourceDir() + QStringLiteral("/sql"), [&](const QString& l) { log << l; }, &error))
        << error.toStdString() << "\n" << log.join(QLatin1Char('\n')).toStdString();

    Database db;
    db.open(p);
    Transaction tr(db);
    Query ins(tr);
    ins.prepare(QStringLiteral("INSERT INTO tgoods (id, fname, fname_rus, ftype) VALUES (GEN_ID(GEN_TGOODS_ID,1), :n, :n, 0)"));
    const QString text = QStringLiteral("Ґудзик їжак Ёлка №7");
    ins.setText("n", text);
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);
    tr.commitRetaining();

    Dataset ds(&tr);
    ds.setSqlLines({"SELECT id, fname, fname_rus FROM tgoods", "WHERE fname=\"" + text + "\" AND fname_rus=:n"});
    ds.setParam("n", text);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.asString("fname"), text);
    EXPECT_GE(ds.asInt("id"), 2);

    Query bad(tr);
    bad.setParamCheck(false);
    bad.prepare(QStringLiteral("CREATE EXCEPTION E_SRV 'Сервер: ошибка'"));
    bad.execute();
    tr.commitRetaining();
    Query raise(tr);
    raise.prepare(QStringLiteral("EXECUTE BLOCK AS BEGIN EXCEPTION E_SRV; END"));
    try {
        raise.execute();
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Сервер: ошибка"))) << e.message().toStdString();
    }
    tr.commit();

    // A wrong password is refused with the server's message, and the password is not in it.
    ConnectParams wrong = p;
    wrong.password = QStringLiteral("not-the-password");
    Database refused;
    try {
        refused.open(wrong);
        FAIL();
    } catch (const Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.message().contains(wrong.password));
        EXPECT_FALSE(e.message().contains(password));
    }
}

// A server whose process is stopped (not dead) keeps its connections open, and a client
// would wait for it forever. A call on an open connection fails with a clear error once the
// server takes no second connection either, the connection stays failed, and a new
// connection fails within its connect time. A call that merely takes long on a server that
// answers is left to finish.
TEST(FbServer, StoppedServerBecomesAClearErrorNotAHang)
{
    ZT_SERVER_SETTING(shared, "ZT_FB_HOST");
    PrivateServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ConnectParams p;
    p.database = server.env("ZT_FB_HOST") + QLatin1Char('/') + server.env("ZT_FB_PORT") + QLatin1Char(':')
               + server.env("ZT_FB_DIR") + QStringLiteral("/stopped.fdb");
    p.user = server.env("ZT_FB_USER");
    p.password = server.env("ZT_FB_PASSWORD");
    p.connectTimeout = 1;
    p.responseTimeout = 1;

    Database db;
    db.create(p);
    Transaction tr(db);
    Query busy(tr);
    busy.prepare(QStringLiteral("SELECT COUNT(*) FROM rdb$relations a, rdb$relations b, rdb$relations c, rdb$relations d"));
    busy.open();
    ASSERT_TRUE(busy.next());
    EXPECT_GT(busy.asInt(0), 0);
    EXPECT_FALSE(db.isLost());

    Query q(tr);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM rdb$relations"));
    server.pause();
    for (const char* step : {"the waiting call", "a later call"}) {
        try {
            q.open();
            q.next();
            ADD_FAILURE() << step << " succeeded on a stopped server";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("does not answer"))) << step << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(p.database)) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(db.isLost());

    Database other;
    try {
        other.open(p);
        ADD_FAILURE() << "connected to a stopped server";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("does not answer"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(p.password));
    }
    server.resume();
    tr.rollback();
    db.close();

    // Once the server runs again, the database opens as before.
    db.open(p);
    EXPECT_FALSE(db.isLost());
    db.executeImmediate(QStringLiteral("CREATE TABLE t_after (id INTEGER)"));
}
