// The automatic load on a workspace with the demo catalog and its three suppliers' layouts:
// archives and workbooks of the folder, the folder check, the lock, and the whole road from
// a dovecot mailbox.

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uAutoLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using namespace zprice;

namespace {

using ztest::readAll;
using ztest::writeFile;

QByteArray sample(const char* name)
{
    return readAll(ztest::sourceDir() + QStringLiteral("/samples/pricelists/") + QLatin1String(name));
}

// A loopback port nobody listens on.
QString closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return QString::number(ntohs(a.sin_port));
}

// Keeps every progress step.
struct StepFeedback : zentor::RecordingFeedback {
    void progress(qint64 done, qint64 total) override
    {
        steps << qMakePair(done, total);
        RecordingFeedback::progress(done, total);
    }
    QList<QPair<qint64, qint64>> steps;
};

// The demo catalog in a fresh workspace, the data module on it, an auto-load folder, and a
// program folder and working folder of their own (log, change lists).
struct AutoDesk {
    AutoDesk()
    {
        if (!ztest::applySqlLines(ws.params(), ztest::demoCatalogSql()))
            throw std::runtime_error("no demo catalog");
        QString error;
        if (!dm.connectDatabase(ws.params(), &error))
            throw std::runtime_error(error.toStdString());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        folder = work.path() + QStringLiteral("/auto/");
        QDir().mkpath(folder);
        s.folder = folder;
        s.load.reportViewer.clear();
        s.load.checkDoublePrice = false;
        s.statusText = [this](const QString& text) { status << text; };
    }
    ~AutoDesk()
    {
        QDir::setCurrent(previousCwd);
        dm.disconnectDatabase();
    }

    AutoLoadResult run()
    {
        AutoLoadResult r;
        fAutoLoad(dm, s, fb, &r);
        return r;
    }
    qint64 scalar(const QString& sql)
    {
        zfb::Query q(dm.taTemp());
        q.prepare(sql);
        q.open();
        return q.next() ? q.asInt(0) : -1;
    }
    QStringList names(const QString& sub = QString()) const
    {
        return QDir(folder + sub).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    bool logged(const QString& text) const { return fb.lines.join(QLatin1Char('\n')).contains(text); }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    TdmPrice dm;
    QTemporaryDir work;
    QString previousCwd;
    QString folder;
    AutoLoadSettings s;
    StepFeedback fb;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    QStringList status;
};

}  // namespace

// The folder alone (blank login: the mailbox, here unreachable, is not touched): archives
// unpacked flat, also from their sub-folders, over a stale file of the same name; a damaged
// archive kept aside; "*.xls" before "*.xlsx", letter case ignored; a workbook no layout
// recognises reported and left in the folder; the progress bar reset at the end.
TEST(AutoLoad, FolderArchivesAndWorkbooks)
{
    AutoDesk d;
    d.s.mailbox = {QStringLiteral("127.0.0.1"), closedPort(), QStringLiteral("  "), QStringLiteral("x"), QString()};
    writeFile(d.folder + QStringLiteral("prices.zip"),
              ztest::writeArchive("zip", {{QStringLiteral("2025/01/optima_farm.xlsx"), sample("optima_farm.xlsx")}}));
    writeFile(d.folder + QStringLiteral("optima_farm.xlsx"), "a stale file of the same name, not a workbook");
    writeFile(d.folder + QStringLiteral("VENTA.RAR"), ztest::rar4Stored({{QStringLiteral("sub/venta.xls"), sample("venta.xls")}}));
    writeFile(d.folder + QStringLiteral("broken.zip"), "PK\x03\x04 broken");
    writeFile(d.folder + QStringLiteral("UNKNOWN.XLS"), "a\tb\tc\r\n1\t2\t3\r\n");  // read as a table, no layout fits
    writeFile(d.folder + QStringLiteral("notes.doc"), "not a price list");

    const AutoLoadResult r = d.run();

    EXPECT_EQ(r.outcome, AutoLoadResult::Outcome::Done);
    EXPECT_FALSE(r.mailboxFailed);
    EXPECT_EQ(r.archivesUnpacked, (QStringList{d.folder + QStringLiteral("prices.zip"), d.folder + QStringLiteral("VENTA.RAR")}));
    EXPECT_EQ(r.archivesSetAside, QStringList{d.folder + QStringLiteral("refused/broken.zip")});
    EXPECT_EQ(readAll(d.folder + QStringLiteral("refused/broken.zip")), QByteArray("PK\x03\x04 broken"));
    EXPECT_TRUE(d.logged(QStringLiteral("Ошибка распаковки архива-") + d.folder + QStringLiteral("broken.zip")));

    const QStringList loaded{d.folder + QStringLiteral("venta.xls"), d.folder + QStringLiteral("optima_farm.xlsx")};
    EXPECT_EQ(r.loaded, loaded);
    EXPECT_EQ(r.notLoaded, QStringList{d.folder + QStringLiteral("UNKNOWN.XLS")});
    EXPECT_FALSE(r.complete());
    EXPECT_EQ(d.status, (QStringList{d.folder + QStringLiteral("UNKNOWN.XLS")} + loaded));
    EXPECT_TRUE(d.logged(QStringLiteral("Успешаная загрузка-") + d.folder + QStringLiteral("venta.xls\" ***")));
    EXPECT_TRUE(d.logged(QStringLiteral("НЕ УДАЛОСЬ ОПРЕДЕЛИТЬ ПОСТАВЩИКА ПРАЙСА"))) << d.fb.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(d.scalar(QStringLiteral("SELECT COUNT(DISTINCT fsuppliers_id) FROM tprice")), 2);
    // one step per workbook (the loader's own steps per row in between), then the reset
    for (int i = 0; i <= 3; ++i)
        EXPECT_TRUE(d.fb.steps.contains(qMakePair(qint64(i), qint64(3)))) << i;
    EXPECT_EQ(d.fb.steps.last(), qMakePair(qint64(0), qint64(0)));
    EXPECT_TRUE(d.fb.told.isEmpty()) << d.fb.told.join(QLatin1Char('|')).toStdString();
    // the archives are gone, the workbooks loaded put away (no "delete after load"), nothing
    // else left
    EXPECT_EQ(d.names(), (QStringList{QStringLiteral("UNKNOWN.XLS"), QStringLiteral("notes.doc")}));
    EXPECT_EQ(d.names(QStringLiteral("loaded")), (QStringList{QStringLiteral("optima_farm.xlsx"), QStringLiteral("venta.xls")}));
}

// A missing folder: its message with a box, and nothing else (not even the mailbox).
// A folder another run holds: said so, nothing done. A folder without workbooks: the
// archives handled, the progress bar untouched.
TEST(AutoLoad, MissingBusyAndEmptyFolder)
{
    AutoDesk d;
    d.s.mailbox = {QStringLiteral("127.0.0.1"), closedPort(), QStringLiteral("box"), QStringLiteral("x"), QString()};
    const QString folder = d.folder;
    d.s.folder = d.work.path() + QStringLiteral("/nowhere/");
    AutoLoadResult r = d.run();
    EXPECT_EQ(r.outcome, AutoLoadResult::Outcome::FolderMissing);
    EXPECT_EQ(d.fb.told, QStringList{QStringLiteral("Отсутствует папка-") + d.s.folder});
    EXPECT_FALSE(r.mailboxFailed);
    EXPECT_FALSE(QFileInfo::exists(d.s.folder));

    d.s.folder = folder;
    d.s.mailbox.login.clear();
    writeFile(folder + QStringLiteral("lists.zip"), ztest::writeArchive("zip", {{QStringLiteral("a/list.dat"), "a;b\r\n"}}));
    {
        QLockFile other(folder + autoLoadLockName());
        ASSERT_TRUE(other.tryLock(0));
        r = d.run();
        EXPECT_EQ(r.outcome, AutoLoadResult::Outcome::Busy);
        EXPECT_TRUE(d.logged(QStringLiteral("Автозагрузка из этой папки уже идёт-") + folder));
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("lists.zip")));
    }

    d.fb = StepFeedback();
    r = d.run();
    EXPECT_EQ(r.outcome, AutoLoadResult::Outcome::Done);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.archivesUnpacked.size(), 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("list.dat")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("lists.zip")));
    EXPECT_EQ(d.fb.progressCalls, 0);
    EXPECT_TRUE(d.fb.told.isEmpty());
}

// An archive left under its work name by a run that was killed gets its name back and is
// unpacked; one whose name is taken meanwhile goes aside instead of replacing that file;
// half-unpacked files go.
TEST(AutoLoad, InterruptedRunIsTakenUp)
{
    AutoDesk d;
    const QByteArray zip = ztest::writeArchive("zip", {{QStringLiteral("x.csv"), "x"}});
    writeFile(d.folder + QStringLiteral(".unpacking-a.zip"), zip);
    writeFile(d.folder + QStringLiteral(".unpacking-b.zip"), zip);
    writeFile(d.folder + QStringLiteral("b.zip"), ztest::writeArchive("zip", {{QStringLiteral("y.csv"), "y"}}));
    writeFile(d.folder + QStringLiteral(".unpack-Ab12Cd/half.xls"), "half");
    const AutoLoadResult r = d.run();
    EXPECT_EQ(r.archivesUnpacked, (QStringList{d.folder + QStringLiteral("a.zip"), d.folder + QStringLiteral("b.zip")}));
    EXPECT_EQ(r.archivesSetAside, QStringList{d.folder + QStringLiteral("refused/b.zip")});
    EXPECT_EQ(d.names(), (QStringList{QStringLiteral("x.csv"), QStringLiteral("y.csv")}));
    EXPECT_EQ(QDir(d.folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("refused")});
}

// Archives inside archives share the limits of the run: an archive of three archives of
// zeros, each within the limit and all three beyond it, unpacks the first and refuses the
// others (kept in "refused", the run not complete). With the real limits, entries count
// across the levels too: two inner archives of 5,001 entries each exceed 10,000.
TEST(AutoLoad, NestedArchivesShareTheLimits)
{
    struct Case {
        const char* name;
        QList<ztest::ArchiveItem> inner;  // each of the inner archives holds these
        zarc::Limits limits;
        int innerCount;
    };
    QList<ztest::ArchiveItem> many;
    for (int i = 0; i < 5001; ++i)
        many << ztest::ArchiveItem{QStringLiteral("e%1.dat").arg(i), QByteArray()};
    const Case cases[] = {
        {"bytes", {{QStringLiteral("zeros.bin"), QByteArray(300000, '\0')}}, {500000, 100}, 3},
        {"entries, real limits", many, zarc::Limits(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoDesk d;
        d.s.archiveLimits = c.limits;
        QList<ztest::ArchiveItem> outer;
        const QByteArray inner = ztest::writeArchive("zip", c.inner);
        ASSERT_FALSE(inner.isEmpty());
        for (int i = 1; i <= c.innerCount; ++i)
            outer << ztest::ArchiveItem{QStringLiteral("part%1.zip").arg(i), inner};
        writeFile(d.folder + QStringLiteral("bomb.zip"), ztest::writeArchive("zip", outer));

        const AutoLoadResult r = d.run();
        EXPECT_EQ(r.archivesUnpacked, (QStringList{d.folder + QStringLiteral("bomb.zip"), d.folder + QStringLiteral("part1.zip")}));
        QStringList refused;
        for (int i = 2; i <= c.innerCount; ++i)
            refused << d.folder + QStringLiteral("refused/part%1.zip").arg(i);
        EXPECT_EQ(r.archivesSetAside, refused);
        EXPECT_FALSE(r.complete());
        EXPECT_TRUE(d.logged(QStringLiteral("Архив превышает допустимый размер при распаковке-") + d.folder +
                             QStringLiteral("part2.zip")));
    }
}

// A list loaded moves into "loaded" and is not loaded again; the same name next time gets a
// number there; "delete after load" deletes instead. A CSV list is taken like a workbook.
TEST(AutoLoad, LoadedListsAreNotLoadedAgain)
{
    AutoDesk d;
    writeFile(d.folder + QStringLiteral("venta.xls"), sample("venta.xls"));
    writeFile(d.folder + QStringLiteral("medservis.csv"), readAll(ztest::sourceDir() + QStringLiteral("/samples/pricelists/medservis_zahid.csv")));
    AutoLoadResult r = d.run();
    EXPECT_EQ(r.loaded, (QStringList{d.folder + QStringLiteral("venta.xls"), d.folder + QStringLiteral("medservis.csv")}));
    EXPECT_TRUE(r.complete());
    EXPECT_TRUE(d.names().isEmpty()) << d.names().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(d.names(QStringLiteral("loaded")), (QStringList{QStringLiteral("medservis.csv"), QStringLiteral("venta.xls")}));

    // nothing new: nothing loaded, the progress bar untouched
    d.fb = StepFeedback();
    r = d.run();
    EXPECT_TRUE(r.loaded.isEmpty());
    EXPECT_EQ(d.fb.progressCalls, 0);

    writeFile(d.folder + QStringLiteral("venta.xls"), sample("venta.xls"));
    r = d.run();
    EXPECT_EQ(r.loaded, QStringList{d.folder + QStringLiteral("venta.xls")});
    EXPECT_EQ(readAll(d.folder + QStringLiteral("loaded/venta (2).xls")), sample("venta.xls"));

    d.s.load.deleteAfterLoad = true;
    writeFile(d.folder + QStringLiteral("venta.xls"), sample("venta.xls"));
    r = d.run();
    EXPECT_EQ(r.loaded, QStringList{d.folder + QStringLiteral("venta.xls")});
    EXPECT_TRUE(d.names().isEmpty());
    EXPECT_EQ(d.names(QStringLiteral("loaded")).size(), 3);
}

// A full disk under the auto-load folder is said as such (not as another run), with the
// system's words, and nothing is done. Needs a small file system of its own (mount).
TEST(AutoLoad, FullDiskIsNotAnotherRun)
{
    AutoDesk d;
    writeFile(d.folder + QStringLiteral("venta.xls"), sample("venta.xls"));
    const QString full = d.work.path() + QStringLiteral("/full/");
    QDir().mkpath(full);
    const QByteArray mountCommand = "mount -t tmpfs -o size=64k tmpfs '" + QFile::encodeName(full) + "' 2>/dev/null";
    if (std::system(mountCommand.constData()) != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { std::system(("umount '" + path + "'").constData()); }
    } unmount{QFile::encodeName(full)};
    {
        QFile fill(full + QStringLiteral("fill"));
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    writeFile(full + QStringLiteral("venta.xls"), QByteArray());  // an empty file still fits
    d.s.folder = full;
    const AutoLoadResult r = d.run();
    EXPECT_EQ(r.outcome, AutoLoadResult::Outcome::FolderUnwritable);
    ASSERT_EQ(d.fb.told.size(), 1);
    EXPECT_TRUE(d.fb.told[0].startsWith(QStringLiteral("Папка автозагрузки недоступна для записи-") + full)) << d.fb.told[0].toStdString();
    EXPECT_TRUE(d.fb.told[0].contains(QStringLiteral("No space left on device"))) << d.fb.told[0].toStdString();
    EXPECT_FALSE(d.logged(QStringLiteral("уже идёт")));
    EXPECT_TRUE(r.loaded.isEmpty());
}

namespace {

using ztest::Mailbox;

QByteArray message(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray m = "From: Supplier <supplier@example.com>\r\nTo: prices@example.com\r\nSubject: price\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                   "--b\r\nContent-Type: text/plain\r\n\r\nprices\r\n";
    for (const auto& [name, bytes] : files)
        m += "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + bytes.toBase64() + "\r\n";
    return m + "--b--\r\n";
}

}  // namespace

// From the mailbox (settings read from the workspace): a ZIP with a workbook in a
// sub-folder, a RAR, a plain workbook and a hostile ZIP are saved, unpacked and loaded in
// the same run; the hostile entries are refused and their archive kept aside; a message
// whose file could not be saved stays on the server, the others are gone.
TEST(AutoLoad, FromTheMailbox)
{
    ZT_SERVER_SETTING(host, "ZT_POP3_HOST");
    ZT_SERVER_SETTING(port, "ZT_POP3_PORT");
    ZT_SERVER_SETTING(password, "ZT_POP3_PASSWORD");
    ZT_SERVER_SETTING(home, "ZT_POP3_HOME");
    AutoDesk d;
    const QString user = QStringLiteral("box6");
    const Mailbox box(user);
    const QString outside = QStringLiteral("zentor-outside-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".xlsx");
    box.deliver(message({{"optima.zip", ztest::writeArchive("zip", {{QStringLiteral("prices/optima_farm.xlsx"),
                                                                       sample("optima_farm.xlsx")}})}}));
    box.deliver(message({{"venta.rar", ztest::rar4Stored({{QStringLiteral("venta.xls"), sample("venta.xls")}})},
                         {"optima_plain.xlsx", sample("optima_farm.xlsx")}}));
    box.deliver(message({{"hostile.zip", ztest::writeArchive("zip", {{QStringLiteral("../") + outside, "up"},
                                                                     {QStringLiteral("/tmp/") + outside, "absolute"},
                                                                     ztest::link(QStringLiteral("link.xlsx"), "/etc/passwd")})}}));
    box.deliver(message({{"blocked.xls", "cannot land"}, {"other.dat", "x"}}));
    QDir().mkpath(d.folder + QStringLiteral("blocked.xls"));  // a folder where that file should go

    // the mail settings' row (the workspace may have made an empty one)
    for (const char* sql : {"UPDATE TCONFIG_EMAIL SET FPOP_HOST=?,FPOP_PORT=?,FPOP_LOGIN=?,FPOP_PASS=?,FPOP_SSL=?",
                            "INSERT INTO TCONFIG_EMAIL(FPOP_HOST,FPOP_PORT,FPOP_LOGIN,FPOP_PASS,FPOP_SSL) VALUES(?,?,?,?,?)"}) {
        zfb::Query q(d.dm.taTemp());
        q.prepare(QLatin1String(sql));
        q.setText(0, host);
        q.setInt(1, port.toInt());
        q.setText(2, user);
        q.setText(3, password);  // plain text is read as it stands
        q.setText(4, QStringLiteral("Нет"));
        q.execute();
        d.dm.commitRetaining();
        if (q.rowsAffected() > 0)
            break;
    }
    QString error;
    ASSERT_TRUE(fReadMailbox(d.dm, d.work.filePath(QStringLiteral("zentor.key")), &d.s.mailbox, &error))
        << error.toStdString();
    EXPECT_EQ(d.s.mailbox.login, user);

    const AutoLoadResult r = d.run();

    EXPECT_TRUE(r.mailboxFailed);  // the blocked file
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(r.archivesSetAside, QStringList{d.folder + QStringLiteral("refused/hostile.zip")});
    EXPECT_TRUE(d.logged(QStringLiteral("Файл архива не распакован-") + d.folder + QStringLiteral("hostile.zip: ../") + outside))
        << d.fb.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(d.work.filePath(outside)));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/") + outside));
    EXPECT_FALSE(QFile::exists(d.folder + QStringLiteral("link.xlsx")));
    EXPECT_EQ(r.loaded, (QStringList{d.folder + QStringLiteral("venta.xls"), d.folder + QStringLiteral("optima_farm.xlsx"),
                                     d.folder + QStringLiteral("optima_plain.xlsx")}));
    EXPECT_TRUE(r.notLoaded.isEmpty());
    EXPECT_EQ(d.scalar(QStringLiteral("SELECT COUNT(DISTINCT fsuppliers_id) FROM tprice")), 2);
    EXPECT_EQ(d.fb.told.size(), 1) << d.fb.told.join(QLatin1Char('|')).toStdString();  // the blocked file
}
