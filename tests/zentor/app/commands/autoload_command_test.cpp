// zentor --autoload: the auto-load folder of a settings file taken in without a display,
// and the exit status (everything loaded, something left, missing folder, another run).

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;
using ztest::writeFile;

using ztest::zentorExe;

// Loads the demo catalog SQL into the workspace before any run. The supplier names that the runs
// below expect to find are checked against this data.
void applySeed(const QString& database, const QString& sqlFile)
{
    zfb::ConnectParams p;
    p.database = database;
    ztest::applySqlLines(p, sqlFile);
}

}  // namespace

TEST(AutoLoadCommand, TakesInTheFolderAndTellsByItsStatus)
{
    const QString exe = zentorExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    ztest::FbWorkspace ws;
    const QString samples = ztest::sourceDir() + QStringLiteral("/samples/pricelists/");
    applySeed(ws.path(), samples + QStringLiteral("demo_catalog.sql"));

    QTemporaryDir cwd;
    // The blank in "in box/" checks that the folder path survives unchanged from the settings into
    // the program's messages.
    const QString folder = cwd.filePath(QStringLiteral("in box/"));  // a blank in the path
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ini = cwd.filePath(QStringLiteral("auto.ini"));
    // chbDelAfterLoad.Checked=1 makes loaded files be deleted, and chbCheckedDoublePrice is
    // switched off. leAutoLoad keeps its trailing slash, so the program's messages read folder
    // plus file name, as the expectations build them.
    writeFile(ini, "[Database]\nlePathDB.Text=" + ws.path().toUtf8() + "\n[Main]\nchbCheckedDoublePrice=0\n"
                   "chbDelAfterLoad.Checked=1\nleAutoLoad.Text=" + folder.toUtf8() + "\n");

    // Runs from the scratch folder with no display and returns the exit status with stdout only.
    // Stderr is not inspected in this test.
    auto run = [&](const QString& config) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.path());
        p.start(exe, {QStringLiteral("--autoload"), QStringLiteral("--config"), config});
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };

    // a ZIP with a list in a sub-folder and a workbook no layout recognises: 1, the
    // recognised list loaded (and deleted, as the settings ask), the other left
    writeFile(folder + QStringLiteral("optima.zip"),
              ztest::writeArchive("zip", {{QStringLiteral("x/optima_farm.xlsx"), readAll(samples + QStringLiteral("optima_farm.xlsx"))}}));
    // Neither file is a real workbook: one holds a tab-separated line and the other a
    // semicolon-separated line. So no layout recognises them and both must stay.
    writeFile(folder + QStringLiteral("unknown.xls"), "a\tb\r\n");
    writeFile(folder + QStringLiteral("unknown.csv"), "a;b\r\n");
    auto [status, out] = run(ini);
    EXPECT_EQ(status, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Найден поставщик-Оптіма-Фарм"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Прайс не загружен-") + folder + QStringLiteral("unknown.xls")));
    EXPECT_TRUE(out.contains(QStringLiteral("Прайс не загружен-") + folder + QStringLiteral("unknown.csv")));
    // entryList sorts by name, so csv comes before xls. The zip is gone because its list was
    // loaded and deleting after load is on.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("unknown.csv"), QStringLiteral("unknown.xls")}));

    // everything loaded: 0
    QFile::remove(folder + QStringLiteral("unknown.xls"));
    QFile::remove(folder + QStringLiteral("unknown.csv"));
    writeFile(folder + QStringLiteral("venta.xls"), readAll(samples + QStringLiteral("venta.xls")));
    // std::tie assigns through the structured-binding names, so status and out are reused for each
    // later run.
    std::tie(status, out) = run(ini);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Найден поставщик-Вента Дистрибуція")));

    // archives in an archive beyond the entry limit together (each within it): not 0, the
    // one beyond set aside
    {
        QList<ztest::ArchiveItem> many;
        // Each inner archive has 5001 empty entries and the outer holds two copies, 10002 entries
        // in all. This is how the case builds "beyond the limit together, each within it".
        for (int i = 0; i < 5001; ++i)
            many << ztest::ArchiveItem{QStringLiteral("e%1.dat").arg(i), QByteArray()};
        const QByteArray inner = ztest::writeArchive("zip", many);
        writeFile(folder + QStringLiteral("nested.zip"),
                  ztest::writeArchive("zip", {{QStringLiteral("one.zip"), inner}, {QStringLiteral("two.zip"), inner}}));
        std::tie(status, out) = run(ini);
        EXPECT_EQ(status, 1) << out.toStdString();
        // The second inner archive is moved into refused/. The cleanup then removes that folder
        // and any e*.dat entries taken into the folder, so the next case starts clean.
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("refused/two.zip")));
        QDir(folder + QStringLiteral("refused")).removeRecursively();
        for (const QString& f : QDir(folder).entryList({QStringLiteral("e*.dat")}, QDir::Files))
            QFile::remove(folder + f);
    }

    // another run holds the folder: 3, the workbook untouched
    writeFile(folder + QStringLiteral("venta.xls"), readAll(samples + QStringLiteral("venta.xls")));
    {
        // Holding .autoload.lock with tryLock(0) stands in for another run. The lock is released
        // when the block ends.
        QLockFile other(folder + QStringLiteral(".autoload.lock"));
        ASSERT_TRUE(other.tryLock(0));
        std::tie(status, out) = run(ini);
        EXPECT_EQ(status, 3) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Автозагрузка из этой папки уже идёт-")));
        // Status 3 must leave venta.xls in place, unread and undeleted.
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("venta.xls")));
    }

    // a missing folder: 2
    const QString missing = cwd.filePath(QStringLiteral("missing.ini"));
    // The auto-load folder "gone/" is never created, so the run must stop with status 2 and name
    // that path.
    writeFile(missing, "[Database]\nlePathDB.Text=" + ws.path().toUtf8() + "\n[Main]\nleAutoLoad.Text=" +
                           cwd.filePath(QStringLiteral("gone/")).toUtf8() + "\n");
    std::tie(status, out) = run(missing);
    EXPECT_EQ(status, 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Отсутствует папка-") + cwd.filePath(QStringLiteral("gone/"))));
}
