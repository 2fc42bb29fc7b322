// zentor --load: the sample price lists loaded into a workspace with the demo catalog,
// without a display, and the exit status.

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using ztest::zentorExe;

// The statements of an SQL file in the workspace.
void applySeed(const zfb::ConnectParams& p, const QString& sqlFile)
{
    // On failure ASSERT_TRUE returns only from this helper. The calling test keeps running unless
    // it checks for a fatal failure, as the server tests do by wrapping makeServerWorkspace in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ztest::applySqlLines(p, sqlFile));
}

// The overload for a local workspace sets only the database path. User and password stay at
// whatever ConnectParams starts with.
void applySeed(const QString& database, const QString& sqlFile)
{
    zfb::ConnectParams p;
    p.database = database;
    applySeed(p, sqlFile);
}

// A new workspace with the demo catalog on the test server: a file name starting with
// `prefix` (host/port:folder/name-), the server's login.
void makeServerWorkspace(const QString& prefix, const QString& user, const QString& password, zfb::ConnectParams* p)
{
    // A fresh 128-bit id in the file name keeps each run's workspace separate in the shared server
    // folder. For example, the prefix "h/p:/d/load-" becomes "h/p:/d/load-" followed by 32 hex
    // digits and ".fdb".
    p->database = prefix + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb");
    p->user = user;
    p->password = password;
    QString error;
    // The schema comes from the sql folder of the source tree. Progress messages are discarded,
    // and the error text is printed only when creation fails.
    ASSERT_TRUE(zdb::createWorkspace(*p, ztest::sourceDir() + QStringLiteral("/sql"), [](const QString&) {}, &error))
        << error.toStdString();
    // The demo catalog goes in only after the workspace exists, since its statements need the
    // created tables.
    applySeed(*p, ztest::sourceDir() + QStringLiteral("/samples/pricelists/demo_catalog.sql"));
}

// Returns the first column of the first row as an integer, or -1 when the query gives no row. -1
// is a value no COUNT can return, so a missing row fails every equality check below. The
// connection, transaction and query are locals that exist only for this call.
qint64 scalar(const QString& database, const QString& sql)
{
    zfb::ConnectParams p;
    p.database = database;
    zfb::Database db;
    db.open(p);
    zfb::Transaction tr(db);
    zfb::Query q(tr);
    q.prepare(sql);
    q.open();
    return q.next() ? q.asInt(0) : -1;
}

TEST(LoadCommand, SamplesLoadAndTheExitStatusTellsWhetherEveryFileWasLoaded)
{
    const QString exe = zentorExe();
    // zentorExe() is empty when the program has not been built. The test then skips instead of
    // failing.
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    // Each test gets its own local workspace, so the table counts checked later start from the
    // demo catalog alone.
    ztest::FbWorkspace ws;
    const QString samples = ztest::sourceDir() + QStringLiteral("/samples/pricelists/");
    applySeed(ws.path(), samples + QStringLiteral("demo_catalog.sql"));

    // The temporary folder serves three roles: working directory, ZENTOR_HOME and home of the ini.
    // Logs, the export folder and the change list all land where they are removed after the test.
    QTemporaryDir cwd;
    const QString ini = cwd.filePath(QStringLiteral("load.ini"));
    // The ini points the program at this workspace and turns chbCheckedDoublePrice off.
    // ASSERT_NO_FATAL_FAILURE stops the test if writeFile asserted inside.
    ASSERT_NO_FATAL_FAILURE(ztest::writeFile(ini, "[Database]\nlePathDB.Text=" + ws.path().toUtf8() + "\n[Main]\nchbCheckedDoublePrice=0\n"));

    // Each call starts a new process with the same ini and environment, and returns the exit code
    // with all of standard output. A timeout is only an EXPECT failure, so the status read
    // afterwards is that of an unfinished process.
    auto run = [&](const QStringList& files) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both display variables are removed, so the program has no display to open.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());  // the log goes to a scratch program folder
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.path());
        QStringList args{QStringLiteral("--load")};
        args << files << QStringLiteral("--config") << ini;
        p.start(exe, args);
        // Each run may take up to 120 s.
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };

    // a missing file in the middle: the others are loaded, the status is 1
    auto [status, out] = run({samples + QStringLiteral("optima_farm.xlsx"), cwd.filePath(QStringLiteral("missing.xlsx")),
                              samples + QStringLiteral("venta.xls"), samples + QStringLiteral("medservis_zahid.csv")});
    // Status 1 reports that not every file was loaded, even though three of the four were.
    EXPECT_EQ(status, 1);
    for (const char* supplier : {"Оптіма-Фарм", "Вента Дистрибуція", "Медсервіс Захід"})
        EXPECT_TRUE(out.contains(QStringLiteral("Найден поставщик-") + QString::fromUtf8(supplier))) << supplier;
    // Three distinct suppliers in tprice show that the lists after the missing file were stored,
    // not only reported on standard output.
    EXPECT_EQ(scalar(ws.path(), QStringLiteral("SELECT COUNT(DISTINCT fsuppliers_id) FROM tprice")), 3);
    // the change list goes to the export folder (here the program folder's), not the current one
    EXPECT_TRUE(QFile::exists(cwd.filePath(QStringLiteral("export/sl_change_1.csv"))));
    // These checks run together with the one above. The change list path comes from the export
    // folder under ZENTOR_HOME, not from the current folder, which here is the same cwd. The
    // printed path must be the full one.
    EXPECT_FALSE(QFile::exists(cwd.filePath(QStringLiteral("sl_change_1.csv"))));
    EXPECT_TRUE(out.contains(QStringLiteral("Список изменений сохранён-") + cwd.filePath(QStringLiteral("export/sl_change_1.csv"))))
        << out.toStdString();

    // every file loaded: 0; the second load of a list refreshes its lines
    std::tie(status, out) = run({samples + QStringLiteral("optima_farm.xlsx")});
    EXPECT_EQ(status, 0);
    // The pattern keeps the output's two spaces and ends at the newline, so the count must be
    // exactly 0.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Добавлено  в прайс-0\\n"))));

    // a file no layout recognises
    const QString unknown = cwd.filePath(QStringLiteral("unknown.csv"));
    QFile u(unknown);
    ASSERT_TRUE(u.open(QIODevice::WriteOnly));
    // One line of three generic columns, written by hand, so no layout of the catalog can claim
    // it.
    u.write("a;b;c\r\n");
    u.close();
    std::tie(status, out) = run({unknown});
    // An unrecognised list counts as not loaded, which gives status 1 together with the
    // undetermined-supplier message.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("НЕ УДАЛОСЬ ОПРЕДЕЛИТЬ ПОСТАВЩИКА ПРАЙСА")));
}

TEST(LoadCommand, AWorkbookWithRowsPastTheSheetLimitIsNotReportedAsLoaded)
{
    const QString exe = zentorExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    ztest::FbWorkspace ws;
    applySeed(ws.path(), ztest::sourceDir() + QStringLiteral("/samples/pricelists/demo_catalog.sql"));
    QTemporaryDir cwd;
    const QString ini = cwd.filePath(QStringLiteral("load.ini"));
    ASSERT_NO_FATAL_FAILURE(ztest::writeFile(
        ini, "[Database]\nlePathDB.Text=" + ws.path().toUtf8() + "\n[Main]\nchbCheckedDoublePrice=0\nchbDelAfterLoad.Checked=1\n"));
    // the Morion-code layout of the demo catalog; the third row lies past row 1,048,576
    auto row = [](int r, const QStringList& cells) {
        // Cells are inline strings, and column letters run from 'A' by index. With r = 2 and c = 1
        // the reference is "B2". The letters only hold for up to 26 cells.
        QString x = QStringLiteral("<row r=\"%1\">").arg(r);
        for (int c = 0; c < cells.size(); ++c)
            x += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>").arg(QChar(u'A' + c)).arg(r).arg(cells[c]);
        return x + QStringLiteral("</row>");
    };
    // The header row marks the layout and row 2 is a normal goods row. Row 1048577 is one past the
    // 1,048,576 rows an xlsx sheet can have.
    const QString sheet = row(1, {QStringLiteral("Морион"), QStringLiteral("Товар")}) +
                          row(2, {QStringLiteral("700001"), QStringLiteral("Goods 1"), QStringLiteral("Maker"), QStringLiteral("10,50"),
                                  QStringLiteral("3")}) +
                          row(1048577, {QStringLiteral("700002"), QStringLiteral("Goods 2"), QStringLiteral("Maker"),
                                        QStringLiteral("11,50"), QStringLiteral("4")});
    const QString list = cwd.filePath(QStringLiteral("long.xlsx"));
    QFile l(list);
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    // The archive holds only the workbook, its relationship file and the one sheet the
    // relationship targets.
    l.write(ztest::writeArchive(
        "zip", {{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook><sheets><sheet name=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
                {QStringLiteral("xl/_rels/workbook.xml.rels"),
                 QByteArray("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                            "</Relationships>")},
                {QStringLiteral("xl/worksheets/sheet1.xml"), ("<worksheet><sheetData>" + sheet + "</sheetData></worksheet>").toUtf8()}}));
    l.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd.path());
    p.start(exe, {QStringLiteral("--load"), list, QStringLiteral("--config"), ini});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Exit 1 with one skipped record, the message about rows past the sheet's last row, the file
    // still present and only row 2 in tprice.
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Пропущено записей-1/"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Прайс загружен не полностью, строк за последней строкой листа-1"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(list));
    EXPECT_EQ(scalar(ws.path(), QStringLiteral("SELECT COUNT(*) FROM tprice")), 1);
}

TEST(LoadCommand, AKilledLoadLeavesNothingAndTheReloadLoadsEverything)
{
    const QString exe = zentorExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    ztest::FbWorkspace ws;
    applySeed(ws.path(), ztest::sourceDir() + QStringLiteral("/samples/pricelists/demo_catalog.sql"));
    QTemporaryDir cwd;
    const QString ini = cwd.filePath(QStringLiteral("load.ini"));
    ASSERT_NO_FATAL_FAILURE(ztest::writeFile(ini, "[Database]\nlePathDB.Text=" + ws.path().toUtf8() + "\n[Main]\nchbCheckedDoublePrice=0\n"));
    // A long list of goods the catalog lacks, in the Morion-code layout: every row makes a name,
    // a goods card and a price line.
    constexpr int kRows = 20000;
    const QString list = cwd.filePath(QStringLiteral("long.csv"));
    QFile l(list);
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    QByteArray text = "\xcc\xee\xf0\xe8\xee\xed;\xd2\xee\xe2\xe0\xf0;\r\n";  // "Морион;Товар;" in CP1251
    for (int i = 0; i < kRows; ++i)
        text += QByteArray::number(700000 + i) + ";Goods " + QByteArray::number(i) + ";Maker;" + QByteArray::number(10 + i % 90) +
                ",50;" + QByteArray::number(1 + i % 7) + ";;;\r\n";
    l.write(text);
    l.close();
    // Names are counted before any load, so later checks are relative to the demo catalog.
    const qint64 namesBefore = scalar(ws.path(), QStringLiteral("SELECT COUNT(*) FROM tgoods"));

    // One start routine for both processes, so the reload uses exactly the environment and
    // arguments of the killed run.
    auto start = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.path());
        p.start(exe, {QStringLiteral("--load"), list, QStringLiteral("--config"), ini});
    };
    {
        QProcess p;
        start(p);
        QByteArray out;
        // Output is read until the line marking the pass over the rows appears, or until 60 s pass
        // with no output. The kill therefore falls after that line was printed.
        while (!out.contains(QStringLiteral("пробегаем по всему прайсу").toUtf8()) && p.waitForReadyRead(60000))
            out += p.readAllStandardOutput();
        p.kill();  // in the middle of the rows
        ASSERT_TRUE(p.waitForFinished(30000));
        out += p.readAllStandardOutput();
        // If the load-time line is already there, the load finished before the kill, and the
        // checks below would prove nothing about a broken load.
        ASSERT_FALSE(out.contains(QStringLiteral("Время загрузки прайса-").toUtf8())) << "the load ended before the kill";
    }
    // A killed load leaves no price line and no new name. The rows do not survive in part.
    EXPECT_EQ(scalar(ws.path(), QStringLiteral("SELECT COUNT(*) FROM tprice")), 0);
    EXPECT_EQ(scalar(ws.path(), QStringLiteral("SELECT COUNT(*) FROM tgoods")), namesBefore);

    QProcess again;
    start(again);
    // The full reload of 20000 rows may take up to 300 s.
    ASSERT_TRUE(again.waitForFinished(300000));
    EXPECT_EQ(again.exitCode(), 0);
    // After the reload, every row has exactly one price line and one new name.
    EXPECT_EQ(scalar(ws.path(), QStringLiteral("SELECT COUNT(*) FROM tprice")), kRows);
    EXPECT_EQ(scalar(ws.path(), QStringLiteral("SELECT COUNT(*) FROM tgoods")), namesBefore + kRows);
}

}  // namespace

// Settings without a password: the workspace on a server is opened with the installation's
// default database password.
TEST(LoadCommand, SettingsWithoutAPasswordUseTheInstallationsDefault)
{
    ZT_SERVER_SETTING(host, "ZT_FB_HOST");
    ZT_SERVER_SETTING(port, "ZT_FB_PORT");
    ZT_SERVER_SETTING(user, "ZT_FB_USER");
    ZT_SERVER_SETTING(password, "ZT_FB_PASSWORD");
    ZT_SERVER_SETTING(dir, "ZT_FB_DIR");
    const QString exe = zentorExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    zfb::ConnectParams p;
    ASSERT_NO_FATAL_FAILURE(
        makeServerWorkspace(host + QLatin1Char('/') + port + QLatin1Char(':') + dir + QStringLiteral("/load-"), user, password, &p));

    QTemporaryDir cwd;
    const QString ini = cwd.filePath(QStringLiteral("load.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The ini names the path and the login but no lePassword, so the password has to come from
    // somewhere else.
    f.write(("[Database]\nlePathDB.Text=" + p.database.toUtf8() + "\nleLogin.Text=" + user.toUtf8() +
             "\n[Main]\nchbCheckedDoublePrice=0\n")
                .constData());
    f.close();
    auto run = [&](const QString& defaultPassword) {
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        // The Firebird client can take credentials from ISC_USER and ISC_PASSWORD. Removing them
        // leaves ZENTOR_DB_PASSWORD, set per run below, as the password under test.
        env.remove(QStringLiteral("ISC_USER"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());
        env.insert(QStringLiteral("ZENTOR_DB_PASSWORD"), defaultPassword);
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(cwd.path());
        proc.start(exe, {QStringLiteral("--load"), ztest::sourceDir() + QStringLiteral("/samples/pricelists/optima_farm.xlsx"),
                         QStringLiteral("--config"), ini});
        EXPECT_TRUE(proc.waitForFinished(120000));
        return proc.exitCode();
    };
    // A wrong default password gives status 2 and the right one gives 0. Since the ini, file and
    // list are the same in both runs, the default password alone decides the outcome.
    EXPECT_EQ(run(QStringLiteral("not-the-password")), 2);
    EXPECT_EQ(run(password), 0);
}

// Two programs loading the same list into one workspace on a server at the same time: the
// loads do not interleave (the second waits for the first, or gives up with status 1), so
// every goods has one name, one card and one line of the supplier.
TEST(LoadCommand, TwoLoadsAtOnceOnAServerWorkspaceDoNotInterleave)
{
    ZT_SERVER_SETTING(host, "ZT_FB_HOST");
    ZT_SERVER_SETTING(port, "ZT_FB_PORT");
    ZT_SERVER_SETTING(user, "ZT_FB_USER");
    ZT_SERVER_SETTING(password, "ZT_FB_PASSWORD");
    ZT_SERVER_SETTING(dir, "ZT_FB_DIR");
    const QString exe = zentorExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    zfb::ConnectParams p;
    ASSERT_NO_FATAL_FAILURE(
        makeServerWorkspace(host + QLatin1Char('/') + port + QLatin1Char(':') + dir + QStringLiteral("/twoloads-"), user, password, &p));
    // Like scalar, but it connects with the server parameters, including the login, that
    // makeServerWorkspace filled in.
    auto count = [&](const QString& sql) {
        zfb::Database db;
        db.open(p);
        zfb::Transaction tr(db);
        zfb::Query q(tr);
        q.prepare(sql);
        q.open();
        return q.next() ? q.asInt(0) : -1;
    };
    const qint64 namesBefore = count(QStringLiteral("SELECT COUNT(*) FROM tgoods"));

    QTemporaryDir cwd;
    const QString ini = cwd.filePath(QStringLiteral("load.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Here the ini carries the password, so both programs can connect and only the load-lock
    // behaviour is tested.
    f.write(("[Database]\nlePathDB.Text=" + p.database.toUtf8() + "\nleLogin.Text=" + user.toUtf8() + "\nlePassword.Text=" +
             password.toUtf8() + "\n[Main]\nchbCheckedDoublePrice=0\n")
                .constData());
    f.close();
    // goods the catalog lacks, in the Morion-code layout of the demo catalog
    constexpr int kRows = 4000;
    const QString list = cwd.filePath(QStringLiteral("list.csv"));
    QFile l(list);
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    QByteArray text = "\xcc\xee\xf0\xe8\xee\xed;\xd2\xee\xe2\xe0\xf0;\r\n";  // "Морион;Товар;" in CP1251
    for (int i = 0; i < kRows; ++i)
        text += QByteArray::number(700000 + i) + ";Goods " + QByteArray::number(i) + ";Maker " + QByteArray::number(i % 40) +
                ";" + QByteArray::number(10 + i % 90) + ",50;" + QByteArray::number(1 + i % 7) + ";;;\r\n";
    l.write(text);
    l.close();

    QProcess loads[2];
    // Both processes are started before either is awaited, so the two loads overlap.
    for (QProcess& proc : loads) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(cwd.path());
        proc.start(exe, {QStringLiteral("--load"), list, QStringLiteral("--config"), ini});
    }
    QString out[2];
    int status[2];
    // Waiting in order is enough, because loads[1] keeps running while loads[0] is awaited.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(loads[i].waitForFinished(300000));
        out[i] = QString::fromUtf8(loads[i].readAllStandardOutput());
        status[i] = loads[i].exitCode();
    }
    const QString waited = QStringLiteral("Идёт другая загрузка прайса в эту базу, ждём её окончания");
    const QString refused = QStringLiteral("Другая загрузка прайса в эту базу не закончилась, загрузка отменена");
    // the two met: one of them waited for the other
    EXPECT_TRUE(out[0].contains(waited) || out[1].contains(waited)) << out[0].toStdString() << out[1].toStdString();
    // Each program either finished (0) or gave up with the refusal message (1). Any other status,
    // or a 1 without that message, fails.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(status[i] == 0 || (status[i] == 1 && out[i].contains(refused))) << out[i].toStdString();
    // These checks together rule out interleaving: exactly kRows price lines, kRows new names, no
    // maker name twice, and no goods-maker pair with two price lines.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), kRows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods")), namesBefore + kRows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT fname FROM tvendors GROUP BY fname HAVING COUNT(*)>1)")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT fgoodsvendors_id FROM tprice GROUP BY 1 HAVING COUNT(*)>1)")), 0);
}
