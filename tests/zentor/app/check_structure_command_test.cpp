// The structure check from the main window ("Проверка структуры БД") and from the command
// line (zentor --check-structure).
#include "zentor/app/PriceDesk.h"

#include "common/uUtils.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/TdmPrice.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

void dropView(const QString& path)
{
    zfb::Database db;
    zfb::ConnectParams p;
    p.database = path;
    db.open(p);
    db.executeImmediate(QStringLiteral("DROP VIEW VLISTGV"));
    db.close();
}

}  // namespace

TEST(CheckStructureWindow, TheMaintenanceCommandRunsTheCheckAndKeepsTheGoodsListOpen)
{
    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    // The phrase folder is linked from the source tree into the scratch program folder. The
    // settings pick language index 0, and the pane text below is compared in that language.
    // QFile::link fails if the name already exists, and the ASSERT then stops the test.
    ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
    dropView(ws.path());
    // The SQL folder is the source tree's sql scripts, with a trailing slash, and the database is
    // the scratch workspace. The desk reads both from zentor.ini in the program folder.
    home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=0\nleSQLFolder.Text=") + ztest::sourceDir() +
                                              QStringLiteral("/sql/\n[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"))
                                                 .toUtf8());
    zentor::InstallSettings install;
    install.defaultDbPassword = QStringLiteral("stock");
    install.serviceComputer = fGetComputerName();  // the maintenance commands show on this computer
    zentor::PriceDesk desk({}, install);
    desk.start();
    zentor::TfmMain& w = desk.fmMain();
    w.resize(1280, 800);
    w.show();
    // Clicking tbtnPrice opens the goods list. It must be open before the check, because the test
    // later requires that ibqPrice is still open afterwards.
    w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    ASSERT_TRUE(desk.dm().ibqPrice().isOpen());

    // The action must be enabled here; the comment on serviceComputer ties the maintenance
    // commands to this computer. The test uses the action name exactly as the window registers it.
    QAction* check = w.action(QStringLiteral("aChechStructureDB"));
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    // Lets queued updates reach meMain before its text is read.
    QApplication::processEvents();

    const QString pane = w.meMain()->toPlainText();
    // One expected line each for a table, the secondary keys, a trigger, a procedure and the VIEW
    // step that recreates the VLISTGV dropped above.
    for (const char* line : {"Check table-TGOODS", "Check secondary keys", "Check trigger-TGOODS_BI", "Check procedure-SP_GEN_TGOODS_ID",
                             "3.9.7.27 Добавление таблицы VLISTGV (VIEW сведения товар+изготовитель) - УСПЕШНО"})
        EXPECT_TRUE(pane.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(pane.contains(QLatin1String("ERROR"))) << pane.toStdString();
    // An empty told list means the check raised no prompts through the recording prompter.
    EXPECT_TRUE(prompter.told.isEmpty());
    EXPECT_TRUE(desk.dm().ibqPrice().isOpen());
    {
        // The query lives in its own block so it is closed before the desk is torn down. A row
        // from COUNT(*) shows that the view exists again.
        zfb::Query q(desk.dm().taTemp());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM VLISTGV"));
        q.open();
        EXPECT_TRUE(q.next());
    }

    // The screenshot is saved in a screenshots folder beside the build's bin folder. mkpath
    // creates it if needed.
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/check_structure_ru.png")));
}

TEST(CheckStructureCommand, ExitStatusSaysWhetherEveryStepSucceeded)
{
    const QString bin = qEnvironmentVariable("ZENTOR_BIN_DIR");
    if (bin.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/zentor")))
        GTEST_SKIP() << "zentor not found";
    ztest::FbWorkspace ws;
    // A fresh drop, so the first command run has exactly one change to count.
    dropView(ws.path());
    QTemporaryDir cwd, noScripts;
    // Removing DISPLAY and WAYLAND_DISPLAY forces a run without a display, and removing
    // ZENTOR_UPDATE_SERVER keeps update checks out of the output. Stdout and stderr are joined
    // with stderr last. The endsWith checks therefore need the verdict at the end of stderr, or an
    // empty stderr.
    auto run = [&](const QStringList& args, QString* out) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());  // the log goes to a scratch program folder
        env.remove(QStringLiteral("ZENTOR_UPDATE_SERVER"));
        p.setProcessEnvironment(env);
        p.start(bin + QStringLiteral("/zentor"), QStringList{QStringLiteral("--check-structure")} + args);
        // Waits up to 120 s; the exit code is still read if the wait times out.
        EXPECT_TRUE(p.waitForFinished(120000));
        *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    // Each call rewrites the same pharmacy.ini, pointing it at the given SQL folder and the
    // workspace, and returns its path.
    auto config = [&](const QString& sqlFolder) {
        const QString ini = cwd.filePath(QStringLiteral("pharmacy.ini"));
        QFile f(ini);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("[Main]\nleSQLFolder.Text=") + sqlFolder + QStringLiteral("\n[Database]\nlePathDB.Text=") + ws.path() +
                 QStringLiteral("\n"))
                    .toUtf8());
        return ini;
    };

    // Scripts missing: the steps that need them fail, the others still run.
    QString out;
    // With an empty scripts folder the steps that need tables.sql fail and the status is 1. The
    // VIEW step still succeeds, so the verdict reports errors together with one change.
    EXPECT_EQ(run({QStringLiteral("--config"), config(noScripts.path())}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Не найден файл-") + noScripts.path() + QStringLiteral("/tables.sql"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3.9.7.27 Добавление таблицы VLISTGV (VIEW сведения товар+изготовитель) - УСПЕШНО")))
        << out.toStdString();
    // The last line is the verdict.
    EXPECT_TRUE(out.endsWith(QStringLiteral("Структура проверена с ошибками, см. строки выше; изменений-1\n"))) << out.toStdString();

    // Everything in place: status 0, each "Check" line once.
    EXPECT_EQ(run({QStringLiteral("--config"), config(ztest::sourceDir() + QStringLiteral("/sql"))}, &out), 0) << out.toStdString();
    // A count of exactly 1 catches a check line printed twice.
    EXPECT_EQ(out.count(QStringLiteral("Check table-TGOODS\n")), 1) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Check procedure-SP_GEN_TGOODS_ID\n")), 1);
    EXPECT_FALSE(out.contains(QLatin1String("ERROR"))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("Структура в порядке\n"))) << out.toStdString();
    // A change the check makes is counted in the verdict.
    dropView(ws.path());
    // After another drop the status is still 0 even though a change was made. So 0 means that no
    // step failed, and the verdict counts the change.
    EXPECT_EQ(run({QStringLiteral("--config"), config(ztest::sourceDir() + QStringLiteral("/sql"))}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("Структура обновлена, изменений-1\n"))) << out.toStdString();

    // Wrong command lines and a workspace that cannot be opened.
    EXPECT_EQ(run({QStringLiteral("--config")}, &out), 2);
    // Status 2 covers a malformed command line (--config without a value on the line above, a
    // stray argument) and a settings file that does not exist.
    EXPECT_EQ(run({QStringLiteral("extra")}, &out), 2);
    EXPECT_EQ(run({QStringLiteral("--config"), cwd.filePath(QStringLiteral("missing.ini"))}, &out), 2);
    // With the workspace file deleted the database cannot be opened. This gives 2, even with the
    // same missing scripts that gave 1 before.
    QFile::remove(ws.path());
    EXPECT_EQ(run({QStringLiteral("--config"), config(noScripts.path())}, &out), 2);
}
