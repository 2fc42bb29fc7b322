// The same layer through a Firebird server (started by ./test, scripts/servers/firebird.sh).

#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace zfb;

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
