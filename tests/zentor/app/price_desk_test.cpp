// The price desk started offscreen on a program folder and a workspace of its own.
#include "zentor/app/PriceDesk.h"
#include "zentor/matching/windows/TfmCompare.h"

#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "common/uUtils.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/TfmAbout.h"
#include "zentor/app/TfmConfig.h"
#include "zentor/app/PricesPage.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/uSqlScript.h"
#include "zentor/db/TdmPrice.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QToolButton>

namespace {

using zentor::PriceDesk;

// Fixture giving each test a fresh program folder (home), a workspace (ws) and a recording
// prompter. Messages the program tells the user land in prompter.told, where tests count and read
// them. scoped is declared after prompter, so it is built after it and destroyed before it.
class PriceDeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Links the source tree's lang folder into the program folder. ASSERT_TRUE ends SetUp at
        // once if the link cannot be made, and the test body does not run.
        ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
        // Default settings point the database path at this test's workspace. Tests that need other
        // settings rewrite zentor.ini before calling start().
        settings(QStringLiteral("[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"));
    }
    // Replaces zentor.ini as a whole, so every call must carry every section it needs. That is why
    // later tests repeat lePathDB.Text next to the keys they change.
    void settings(const QString& text) const { home.write(QStringLiteral("zentor.ini"), text.toUtf8()); }
    // Builds a desk from the given command line and install settings and runs its start sequence.
    // The caller owns the desk, and it is destroyed when the returned pointer leaves scope.
    std::unique_ptr<PriceDesk> start(const QStringList& args = {}, zentor::InstallSettings install = {})
    {
        // Only an empty defaultDbPassword is replaced with "stock". A non-empty password passed by
        // a test is kept as given.
        if (install.defaultDbPassword.isEmpty())
            install.defaultDbPassword = QStringLiteral("stock");
        auto desk = std::make_unique<PriceDesk>(args, install);
        desk->start();
        return desk;
    }
    // A file that cannot be opened reads as an empty string, so a check that text is absent also
    // passes when the file is missing.
    QString read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Text of the log file of the module that is currently running, read from disk at the moment
    // of the call.
    QString logText() const { return read(zlog::logFilePath(zlog::currentModuleName())); }
    // Text of the main window's log pane (meMain). Tests use it to see what the program showed the
    // user.
    static QString pane(PriceDesk& d) { return d.fmMain().meMain()->toPlainText(); }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
};

// Checks the creation order of the forms and data module, a quiet connection, the shown database
// path, the title suffix, the order of the start steps in the log and the version text.
TEST_F(PriceDeskTest, StartsInItsFixedOrderAndConnects)
{
    auto desk = start();
    // The whole list is compared, so both the twelve names and their order must match exactly.
    EXPECT_EQ(desk->creationOrder(),
              (QStringList{"fmMain", "fmAttributes", "fmAbout", "fmConfig", "fmDesigner", "dmPrice", "fmSuppliersAdd", "fmCompare",
                           "fmPromo", "fmPriceMatching", "fmSQLManager", "fmRepairsTable"}));
    EXPECT_TRUE(desk->dm().connected());
    // The prompter must have told nothing. On failure, the collected messages are printed one per
    // line.
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(desk->fmMain().databasePathShown(), ws.path());
    // The window title must end with a space followed by the program version.
    EXPECT_TRUE(desk->fmMain().windowTitle().endsWith(QLatin1Char(' ') + programVersion()));

    // The steps appear in the log in their order.
    const QString log = logText();
    // Each step is searched for from the position of the previous hit, so a step logged earlier
    // than expected is not found. at only grows: a missing step gives found = -1, and std::max
    // keeps at unchanged, so the later steps are still checked in order.
    qsizetype at = 0;
    for (const char* step : {"********** START PROGRAMM ZENTOR **********", "uLang.fLoadLangValues", "Create a main form",
                             "Create menu export", "Load config file", "uLang.fLoadComponentsLang"}) {
        const qsizetype found = log.indexOf(QLatin1String(step), at);
        EXPECT_GE(found, 0) << step;
        at = std::max(at, found);
    }
    // Window translation is traced in the log file, one line per window, and not in the pane.
    EXPECT_EQ(log.count(QStringLiteral("uLang.fLoadComponentsLang fm")), 10);
    // Translation traces must not reach the pane. The test counts them in the log file instead.
    EXPECT_FALSE(pane(*desk).contains(QStringLiteral("uLang.")));

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$")).match(desk->fmAbout().versionText()).hasMatch())
        << desk->fmAbout().versionText().toStdString();
}

// Checks which actions start enabled, their tag properties, the hidden maintenance actions and
// shortcuts, and how the page buttons open the page datasets.
TEST_F(PriceDeskTest, TheMainWindowOwnsEveryActionAndEnablesOnlyThoseThatWork)
{
    auto desk = start();
    zentor::TfmMain& w = desk->fmMain();
    // Actions that must exist and be enabled right after start.
    const QStringList working = {"aConfig",       "aAttributes",       "aAbout",       "aExit",  "aRefresh",
                                 "aResetColumns", "aResetGridColumns", "aAddSupplier", "aPriceLoadManual",
                                 "aUpdateInternet", "aHelp",        "aSendMesage", "aPriceLoadAuto",
                                 "aSQLManager", "aImport_InsGoods", "aImport_AddGoods", "aImport_InsVendors", "aImport_AddVendors",
                                 // the catalog actions tell that the catalog module is missing
                                 "aSuppliers", "aClients", "aVendors", "aGoods", "aUsers", "aTypes", "aSubTypes",
                                 "aGoodsVendors", "aListVendors", "aListGoods", "aImportOrder"};
    // Actions that must exist but start disabled.
    const QStringList waiting = {
        "aPriceClear", "aExportPriceOld",
        "aExportPrice", "aExportPriceSupplier", "aMergeGoods", "aMergeVendors", "aFilterTotal", "aFilterOrder", "aFilterCount",
        "aSelectAll", "aChangeMarkUp", "aChangePDV", "aDeletePosition", "aExcel", "aCreateOrder", "aClearOrder", "aRecalcOrders",
        "aChangeOrder", "aSendOrder", "aSaveOrder", "aOpenExcel", "aCorrectOrder", "aDeleteOrder"};
    // ASSERT_NE stops the test before a missing action is dereferenced on the next line.
    for (const QString& name : working) {
        ASSERT_NE(w.action(name), nullptr) << name.toStdString();
        EXPECT_TRUE(w.action(name)->isEnabled()) << name.toStdString();
    }
    for (const QString& name : waiting) {
        ASSERT_NE(w.action(name), nullptr) << name.toStdString();
        EXPECT_FALSE(w.action(name)->isEnabled()) << name.toStdString();
    }
    // Tag values are compared exactly as listed. Actions not listed here are not checked.
    const struct { const char* name; int tag; } tags[] = {{"aSuppliers", 11}, {"aClients", 12}, {"aVendors", 13}, {"aGoods", 14},
                                                          {"aUsers", 15},     {"aTypes", 26},   {"aSubTypes", 27}, {"aGoodsVendors", 33},
                                                          {"aListVendors", 35}, {"aListGoods", 36}, {"aExportPriceOld", 1},
                                                          {"aExportPrice", 2}, {"aExportPriceSupplier", 3}};
    for (const auto& t : tags)
        EXPECT_EQ(w.action(QLatin1String(t.name))->property("tag").toInt(), t.tag) << t.name;

    // Not the service computer: the maintenance actions are hidden; the console never shows.
    EXPECT_FALSE(w.action(QStringLiteral("aRepair"))->isVisible());
    // Without a matching service computer name, the structure check action is hidden as well.
    EXPECT_FALSE(w.action(QStringLiteral("aChechStructureDB"))->isVisible());
    // Every object the console action is attached to must be the main window itself. So it sits in
    // no menu or tool bar, and only its shortcut (checked next) is tied to it.
    for (const QObject* holder : w.action(QStringLiteral("aSQLManager"))->associatedObjects())
        EXPECT_EQ(holder, &w) << "the console's action is in no menu or tool bar";
    EXPECT_EQ(w.action(QStringLiteral("aSQLManager"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Q")));
    EXPECT_EQ(w.action(QStringLiteral("aRepair"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    EXPECT_EQ(w.action(QStringLiteral("aChechStructureDB"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+C")));

    // The pages: tabs hidden, none shown until a page button is pressed.
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("pcMain"));
    // isVisibleTo asks whether the tab bar would show with the tab widget, so the check holds even
    // though the window was never shown.
    EXPECT_FALSE(pages->tabBar()->isVisibleTo(pages));
    // -1 means no page is chosen until a page button is pressed.
    EXPECT_EQ(w.currentPage(), -1);
    // The archive button selects page 2 in both the window and the tab widget, and opens the order
    // archive dataset.
    w.findChild<QToolButton*>(QStringLiteral("tbtnArch"))->click();
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_TRUE(desk->dm().ibqOrderArch().isOpen());
    // The prices button opens the price dataset, and its grid then has at least one column.
    w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    EXPECT_TRUE(desk->dm().ibqPrice().isOpen());
    EXPECT_GT(w.grid(QStringLiteral("dbgPrice"))->model()->columnCount(), 0);
}

// When the install names this machine as the service computer, the maintenance actions are visible
// and enabled, and the console action stays out of the admin menu.
TEST_F(PriceDeskTest, TheServiceComputerSeesTheMaintenanceActions)
{
    zentor::InstallSettings install;
    // The name of the machine running the test. An empty name would make the check meaningless, so
    // the test stops.
    install.serviceComputer = fGetComputerName();
    ASSERT_FALSE(install.serviceComputer.isEmpty());
    auto desk = start({}, install);
    EXPECT_TRUE(desk->fmMain().action(QStringLiteral("aRepair"))->isVisible());
    EXPECT_TRUE(desk->fmMain().action(QStringLiteral("aRepair"))->isEnabled());
    EXPECT_TRUE(desk->fmMain().action(QStringLiteral("aChechStructureDB"))->isVisible());
    auto* admin = desk->fmMain().findChild<QMenu*>(QStringLiteral("mAdmin"));
    ASSERT_NE(admin, nullptr);
    // The admin menu exists, but the console action is not among its actions.
    EXPECT_FALSE(admin->actions().contains(desk->fmMain().action(QStringLiteral("aSQLManager"))));
    EXPECT_TRUE(desk->fmMain().action(QStringLiteral("aChechStructureDB"))->isEnabled());

    // The comparison is exact.
    install.serviceComputer = install.serviceComputer.toUpper() == install.serviceComputer ? install.serviceComputer.toLower()
                                                                                            : install.serviceComputer.toUpper();
    // The name is flipped to the other letter case. For example, "BUILD01" becomes "build01". It
    // differs from the real name only by case, and the action stays hidden, so the match is
    // case-sensitive.
    auto other = start({}, install);
    EXPECT_FALSE(other->fmMain().action(QStringLiteral("aRepair"))->isVisible());
}

// A database path that does not exist gives exactly one message and no connection. Pages still
// open, and a corrected path connects on refresh.
TEST_F(PriceDeskTest, AMissingDatabaseIsToldAndTheProgramStaysUsable)
{
    // gone.gdb is a path in the program folder that no test creates.
    settings(QStringLiteral("[Database]\nlePathDB.Text=") + home.file(QStringLiteral("gone.gdb")) + QStringLiteral("\n"));
    auto desk = start();
    EXPECT_FALSE(desk->dm().connected());
    // Exactly one message. It starts with the translated no-connection text followed by CR LF, so
    // that text is the message's first line.
    ASSERT_EQ(prompter.told.size(), 1);
    EXPECT_TRUE(prompter.told[0].startsWith(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")) + QStringLiteral("\r\n")));
    EXPECT_TRUE(pane(*desk).contains(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-"))));
    // The configured path is shown even though the connection failed.
    EXPECT_EQ(desk->fmMain().databasePathShown(), home.file(QStringLiteral("gone.gdb")));

    // Pages and settings still work; the path is fixed in the settings and the connection comes.
    desk->fmMain().showPage(0);
    // Opening page 0 without a connection leaves the price dataset closed.
    EXPECT_FALSE(desk->dm().ibqPrice().isOpen());
    // The path is changed in the live settings object, not through the dialog. aRefreshExecute
    // then connects with the new path.
    desk->settings().lePathDB = ws.path();
    desk->aRefreshExecute();
    EXPECT_TRUE(desk->dm().connected());
    EXPECT_EQ(desk->fmMain().databasePathShown(), ws.path());
}

// Another process holds the workspace open. The desk then cannot connect, tells the user once, and
// can still switch pages and save its settings.
TEST_F(PriceDeskTest, AWorkspaceHeldByAnotherProgramIsToldAndTheProgramStaysUsable)
{
    // Another process has the file open in its own embedded engine.
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    // The test is skipped, not failed, when the isql-fb tool is not installed.
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb not found";
    // holder opens the workspace file as SYSDBA and keeps it open until it is told to quit.
    QProcess holder;
    holder.start(isql, {QStringLiteral("-user"), QStringLiteral("SYSDBA"), ws.path()});
    ASSERT_TRUE(holder.waitForStarted());
    // A query is sent, then the loop waits up to 100 × 200 ms = 20 s for its answer. The answer
    // shows the file is really open before the desk starts.
    holder.write("select 'held' from rdb$database;\n");
    for (int i = 0; i < 100 && !holder.readAllStandardOutput().contains("held"); ++i)
        holder.waitForReadyRead(200);
    {
        // The desk lives in its own block, so it is destroyed before holder is told to quit.
        auto desk = start();
        // Some engines let two processes open the same file. Then there is nothing to test, and
        // the test is skipped.
        if (desk->dm().connected())
            GTEST_SKIP() << "this engine lets two processes share the file";
        ASSERT_EQ(prompter.told.size(), 1);
        EXPECT_TRUE(prompter.told[0].startsWith(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-"))));
        desk->fmMain().showPage(1);
        // Saving the settings completes even though there is no connection.
        desk->pSaveConfig();
        EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("zentor.ini"))));
    }
    // Quits the holding process, closes its input and waits up to 10 s for it to end.
    holder.write("quit;\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
}

// A second ini file given as the first argument supplies only the database path. Every other
// setting still comes from zentor.ini.
TEST_F(PriceDeskTest, ASecondIniFileOnTheCommandLineChoosesTheDatabase)
{
    // zentor.ini turns ShowMorion on and names a path that does not exist. second.ini turns
    // ShowMorion off and names the workspace.
    settings(QStringLiteral("[Main]\nchbShowMorion.Checked=1\n[Database]\nlePathDB.Text=/nowhere/zentor.gdb\n"));
    home.write(QStringLiteral("second.ini"), (QStringLiteral("[Main]\nchbShowMorion.Checked=0\n[Database]\nlePathDB.Text=") + ws.path()).toUtf8());
    auto desk = start({home.file(QStringLiteral("second.ini"))});
    // The connection comes from second.ini's path, while settings() still holds zentor.ini's
    // values: ShowMorion on and the bogus path.
    EXPECT_TRUE(desk->dm().connected());
    EXPECT_TRUE(desk->settings().chbShowMorion);
    EXPECT_EQ(desk->settings().lePathDB, QStringLiteral("/nowhere/zentor.gdb"));
}

// export.ini with count=2 adds two actions, aExport1 and aExport2. Each is hidden, sits in the
// export menu, and carries its number as its tag.
TEST_F(PriceDeskTest, ExportIniAddsHiddenItemsToTheExportMenu)
{
    home.write(QStringLiteral("export.ini"), "[Main]\ncount=2\n");
    auto desk = start();
    for (const char* name : {"aExport1", "aExport2"}) {
        QAction* a = desk->fmMain().action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isVisible());
        EXPECT_TRUE(desk->fmMain().exportMenu()->actions().contains(a));
    }
    EXPECT_EQ(desk->fmMain().action(QStringLiteral("aExport2"))->property("tag").toInt(), 2);
}

// Settings and grid column layouts are written when the window closes. A later start reads them
// back, and resetting a grid brings back the dataset's own columns.
TEST_F(PriceDeskTest, SettingsAndGridColumnsAreSavedAtExitAndRestored)
{
    {
        auto desk = start();
        // The window is shown and page 0 opened, so the price grid has real columns before they
        // are changed.
        desk->fmMain().show();
        desk->fmMain().showPage(0);
        QTableView* grid = desk->fmMain().grid(QStringLiteral("dbgPrice"));
        ASSERT_GT(grid->model()->columnCount(), 2);
        // Hides column 1 and sets column 2 to 177 pixels. Both must come back after the restart.
        grid->horizontalHeader()->setSectionHidden(1, true);
        grid->horizontalHeader()->resizeSection(2, 177);
        // Changed only in memory. The value reaches zentor.ini at close all the same.
        desk->settings().chbCommitGV = true;  // changed in the dialog, never accepted
        desk->fmMain().close();
    }
    // Read after the desk's block ends, so the files hold what was written at close.
    const zini::IniFile ini(home.file(QStringLiteral("zentor.ini")));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Main"), QStringLiteral("chbCommitGV.Checked")));
    // The default of -1 makes a missing key fail the "greater than 0" check.
    EXPECT_GT(ini.readInteger(QStringLiteral("form"), QStringLiteral("dbgPrice.Width"), -1), 0);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("ini/zentor_dbgPrice_columns.ini"))));
    // Grids whose dataset never opened keep whatever file they had: none written.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ini/zentor_dbgOrderArch_columns.ini"))));

    // again starts before unseen and keeps the layout read from disk. unseen only saves, in the
    // inner block.
    auto again = start();
    {
        // A program that ends without showing a page keeps the stored widths.
        auto unseen = start();
        // Saving without ever showing a page must leave the stored dbgPrice width as it was.
        unseen->pSaveConfig();
        EXPECT_EQ(zini::IniFile(home.file(QStringLiteral("zentor.ini"))).readInteger(QStringLiteral("form"), QStringLiteral("dbgPrice.Width")),
                  ini.readInteger(QStringLiteral("form"), QStringLiteral("dbgPrice.Width")));
    }
    // Opening the page applies the stored layout: column 1 hidden and column 2 at 177 pixels.
    again->fmMain().showPage(0);
    QTableView* grid = again->fmMain().grid(QStringLiteral("dbgPrice"));
    EXPECT_TRUE(grid->horizontalHeader()->isSectionHidden(1));
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(2), 177);
    EXPECT_TRUE(again->settings().chbCommitGV);

    // "Сбросить настройки таблицы" brings the columns back as the dataset gives them.
    grid->horizontalHeader()->moveSection(3, 0);
    // Column 3 was moved to the front. After the reset it is back at visual index 3, column 1 is
    // visible again, and the dataset stays open.
    again->fmMain().resetGridColumns(grid);
    EXPECT_FALSE(grid->horizontalHeader()->isSectionHidden(1));
    EXPECT_EQ(grid->horizontalHeader()->visualIndex(3), 3);
    EXPECT_TRUE(again->dm().ibqPrice().isOpen());
}

// A column file with control bytes and an unknown field name is named in the pane. No message is
// told, and the grid still gets columns from the dataset.
TEST_F(PriceDeskTest, ADamagedColumnFileIsLoggedAndTheGridKeepsItsColumns)
{
    home.write(QStringLiteral("ini/zentor_dbgPrice_columns.ini"), "\x01\x02garbage\xff\n[Column0]\nFieldName=NOSUCHFIELD\n");
    auto desk = start();
    desk->fmMain().showPage(0);
    QTableView* grid = desk->fmMain().grid(QStringLiteral("dbgPrice"));
    EXPECT_GT(grid->model()->columnCount(), 0);
    EXPECT_TRUE(pane(*desk).contains(QStringLiteral("zentor_dbgPrice_columns.ini"))) << pane(*desk).toStdString();
    EXPECT_TRUE(prompter.told.isEmpty());
}

namespace {
// Finds the model column bound to the named field. Returns -1 when the grid's model is not a
// DatasetModel (the loop does not run) or when no column matches. Columns whose field index is
// negative are skipped.
int columnOf(QTableView* grid, const char* field)
{
    auto* m = qobject_cast<zfb::DatasetModel*>(grid->model());
    for (int c = 0; m && c < m->columnCount(); ++c)
        if (m->fieldOfColumn(c) >= 0 && m->dataset()->field(m->fieldOfColumn(c)).name == QLatin1String(field))
            return c;
    return -1;
}
}  // namespace

// A grid without a stored layout fits its columns to what the first fill shows, once: a
// width the user set survives the next fill. A stored layout keeps its widths and order, and
// its titles come from the language of the day, not from the file.
TEST_F(PriceDeskTest, GridColumnsFitTheFirstFillAndStoredLayoutsTakeTheTitlesOfTheLanguage)
{
    {
        // The goods list opens empty first: it has its columns but nothing to measure.
        auto desk = start();
        // The window is shown and the prices page opened while the workspace is still empty, so
        // the first fill has nothing to measure.
        desk->fmMain().show();
        desk->fmMain().findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
        QTableView* grid = desk->fmMain().grid(QStringLiteral("dbgPrice"));
        const int name = columnOf(grid, "FGOOD");
        ASSERT_GE(name, 0);
        // The first fill must be empty, or the fit-once check below proves nothing.
        ASSERT_EQ(desk->dm().ibqPrice().recordCount(), 0);
        QStringList demo;
        QString error;
        ASSERT_TRUE(zentor::fReadSqlStatements(ztest::sourceDir() + QStringLiteral("/samples/demo_workspace.sql"), &demo, &error))
            << error.toStdString();
        // The demo rows are written through the workspace's own connection parameters. The desk
        // sees them only after aRefresh reopens the data.
        ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), demo, &error)) << error.toStdString();
        desk->fmMain().action(QStringLiteral("aRefresh"))->trigger();

        zfb::Dataset& p = desk->dm().ibqPrice();
        ASSERT_GT(p.recordCount(), 5);
        int longest = 0;
        // longest is the pixel width of the longest goods name in the grid's font.
        for (int r = 0; r < p.recordCount(); ++r)
            longest = std::max(longest, grid->fontMetrics().horizontalAdvance(p.rowValue(r, p.fieldIndex(QStringLiteral("FGOOD"))).toString()));
        // The fitted width lies between min(longest, 320) and 320. For example, if longest is 410,
        // the width must be exactly 320; if longest is 200, any width from 200 to 320 passes.
        EXPECT_GE(grid->horizontalHeader()->sectionSize(name), std::min(longest, 320));
        EXPECT_LE(grid->horizontalHeader()->sectionSize(name), 320);
        // A width set by hand must survive a rebuild, which shows the fit ran only on the first
        // fill.
        grid->horizontalHeader()->resizeSection(name, 60);
        desk->prices().rebuild();
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(name), 60) << "fitted once, not on every fill";
    }

    // A layout saved in English, read in Ukrainian.
    home.write(QStringLiteral("ini/zentor_dbgPrice_columns.ini"),
               "[Columns]\nCount=2\n[Column0]\nFieldName=FGOOD\nTitle=Name\nWidth=150\nPosition=3\nVisible=1\n"
               "[Column1]\nFieldName=FVENDOR\nTitle=Manufacturer\nWidth=90\nPosition=2\nVisible=1\n");
    // ItemIndex=1 selects Ukrainian. The database path is repeated because settings() replaces the
    // whole file.
    settings(QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=1\n[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"));
    auto desk = start();
    desk->fmMain().show();
    desk->fmMain().findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    QTableView* grid = desk->fmMain().grid(QStringLiteral("dbgPrice"));
    const int name = columnOf(grid, "FGOOD"), vendor = columnOf(grid, "FVENDOR");
    // Titles come from the chosen language, not from the English titles in the file. Widths and
    // positions do come from the file.
    EXPECT_EQ(grid->model()->headerData(name, Qt::Horizontal).toString(), QStringLiteral("Найменування"));
    EXPECT_EQ(grid->model()->headerData(vendor, Qt::Horizontal).toString(), QStringLiteral("Виробник"));
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(name), 150);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(vendor), 90);
    EXPECT_EQ(grid->horizontalHeader()->visualIndex(name), 3);
    EXPECT_EQ(grid->horizontalHeader()->visualIndex(vendor), 2);
}

// The settings dialog writes each change straight into the live settings. Accepting it saves
// zentor.ini and stores the mail password protected in the database.
TEST_F(PriceDeskTest, TheSettingsDialogEditsTheLiveSettings)
{
    auto desk = start();
    zentor::TfmConfig& c = desk->fmConfig();
    auto* pages = c.findChild<QTabWidget*>(QStringLiteral("pcConfig"));
    EXPECT_FALSE(pages->tabBar()->isVisibleTo(pages));
    // The dialog opens on page 0. The mail button moves it to page 2, and the tabs stay hidden.
    EXPECT_EQ(c.currentPage(), 0);
    c.findChild<QToolButton*>(QStringLiteral("tbtnMail"))->click();
    EXPECT_EQ(c.currentPage(), 2);

    // Every control of the table is there under its name.
    for (const char* name : {"lePathApp", "leImportFolder", "leExportFolder", "leUpdateFolder", "leBlankFolder", "leAutoLoad",
                             "leSQLFolder", "leWinRar", "lePathDB", "leLogin", "lePassword", "chbReportSQL", "chbFindGoods",
                             "chbOnlyGood", "chbShowMorion", "rgLanguage", "rgTypeLanguage", "chbReplacePrice", "chbAddFindBarcode",
                             "chbAddFindMorion", "chbDelAfterLoad", "chbCommitGV", "chbCheckedDoublePrice", "chbCheckDobleConsolid",
                             "chbCompareFindVendor", "chbDelgoods", "chbUpdateMorion", "chbDisableFindGoodsVendors", "chbGradacia",
                             "chbGoodInStore", "chbMarkup", "sgnotNDS", "sgwithNDS", "rgLocalization", "dtpFitDate", "dbeFPOP_PASS",
                             "dbeFSMTP_PASS", "dbeFPATHEXP", "btnOk", "btnCancel"})
        EXPECT_NE(c.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;

    // One click changes both the settings and the data module's options, before any accept.
    c.findChild<QCheckBox*>(QStringLiteral("chbShowMorion"))->click();
    EXPECT_TRUE(desk->settings().chbShowMorion);
    EXPECT_TRUE(desk->dm().options().showMorion) << "the goods list follows at once";

    auto* gradacia = c.findChild<QCheckBox*>(QStringLiteral("chbGradacia"));
    auto* markup = c.findChild<QCheckBox*>(QStringLiteral("chbMarkup"));
    // Gradation and markup exclude each other. Checking gradation leaves markup unchecked, then
    // checking markup clears gradation. The settings end with markup true and gradation false.
    gradacia->click();
    EXPECT_TRUE(gradacia->isChecked());
    EXPECT_FALSE(markup->isChecked());
    markup->click();
    EXPECT_TRUE(markup->isChecked());
    EXPECT_FALSE(gradacia->isChecked());
    EXPECT_TRUE(desk->settings().chbMarkup);
    EXPECT_FALSE(desk->settings().chbGradacia);

    // "Принять" saves; the mail passwords are stored protected.
    ASSERT_TRUE(desk->prepareConfig());
    c.showDatabaseRows();
    auto* pass = c.findChild<QLineEdit*>(QStringLiteral("dbeFSMTP_PASS"));
    ASSERT_FALSE(pass->isReadOnly());
    pass->setText(QStringLiteral("smtp-secret"));
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to act like a
    // user edit.
    emit pass->textEdited(pass->text());
    // Accepting writes the markup choice to the Price section of zentor.ini and the edited
    // password to the mail row.
    desk->configAccept();
    EXPECT_TRUE(zini::IniFile(home.file(QStringLiteral("zentor.ini"))).readBool(QStringLiteral("Price"), QStringLiteral("chbMarkup.Checked")));
    zfb::Dataset& mail = desk->dm().ibtConfig_Email();
    // Refreshed so the value is read back from the database after the accept.
    mail.refresh();
    const QString stored = mail.asString(QStringLiteral("FSMTP_PASS"));
    // The stored value must be protected and reveal back to the typed text, using the key file
    // tied to the desk's ini path. The plain text must never reach the log.
    EXPECT_TRUE(zsecret::isProtected(stored)) << stored.toStdString();
    QString plain;
    ASSERT_TRUE(zsecret::reveal(stored, zsecret::keyFileFor(desk->iniPath()), &plain));
    EXPECT_EQ(plain, QStringLiteral("smtp-secret"));
    EXPECT_FALSE(logText().contains(QStringLiteral("smtp-secret")));
}

// findGoods starts on and reportSql starts off. After one click on each box and an accept, the
// data module's options hold the flipped values.
TEST_F(PriceDeskTest, AcceptingTheSettingsHandsEveryOptionToTheDataModule)
{
    auto desk = start();
    ASSERT_TRUE(desk->dm().options().findGoods);
    ASSERT_FALSE(desk->dm().options().reportSql);
    zentor::TfmConfig& c = desk->fmConfig();
    c.findChild<QCheckBox*>(QStringLiteral("chbFindGoods"))->click();
    c.findChild<QCheckBox*>(QStringLiteral("chbReportSQL"))->click();
    desk->configAccept();
    EXPECT_FALSE(desk->dm().options().findGoods);
    EXPECT_TRUE(desk->dm().options().reportSql);
}

// A plain database password in zentor.ini still connects. The first save replaces it with a
// protected value, which a later start reads back to the same text, and it never shows in the log
// or pane.
TEST_F(PriceDeskTest, TheDatabasePasswordNeverAppearsInTheClear)
{
    settings(QStringLiteral("[Database]\nlePassword.Text=plain-db-pass\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"));
    {
        auto desk = start();
        EXPECT_TRUE(desk->dm().connected());
        EXPECT_EQ(desk->settings().lePassword, QStringLiteral("plain-db-pass"));
        desk->pSaveConfig();
    }
    const QString ini = read(home.file(QStringLiteral("zentor.ini")));
    EXPECT_FALSE(ini.contains(QStringLiteral("plain-db-pass"))) << "the first save protects a plain password";
    EXPECT_TRUE(ini.contains(zsecret::protectedPrefix()));
    auto again = start();
    EXPECT_EQ(again->settings().lePassword, QStringLiteral("plain-db-pass"));
    EXPECT_FALSE(logText().contains(QStringLiteral("plain-db-pass")));
    EXPECT_FALSE(pane(*again).contains(QStringLiteral("plain-db-pass")));
}

// Screenshots of the main window and the settings dialog, Russian and English, kept in the
// build folder ("screenshots/"), on the demo catalog that a first run puts in a new workspace.
TEST_F(PriceDeskTest, Screenshots)
{
    // The demo catalog is loaded into the workspace before any desk starts, so both languages show
    // the same data.
    QStringList demo;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(ztest::sourceDir() + QStringLiteral("/samples/demo_workspace.sql"), &demo, &error))
        << error.toStdString();
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), demo, &error)) << error.toStdString();
    // Screenshots go into the screenshots folder next to the folder named by ZENTOR_BIN_DIR.
    // mkpath creates it if needed.
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    // ItemIndex 0 is Russian and 2 is English. Each entry also gives the file suffix and the
    // expected caption of the settings action.
    const struct { int language; const char* suffix; const char* settingsCaption; } languages[] = {
        {0, "ru", "Настройки"}, {2, "en", "Settings"}};
    for (const auto& l : languages) {
        settings(QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=") + QString::number(l.language) + QStringLiteral("\n[Database]\nlePathDB.Text=") +
                 ws.path() + QStringLiteral("\n"));
        auto desk = start();
        zentor::TfmMain& w = desk->fmMain();
        EXPECT_EQ(w.action(QStringLiteral("aConfig"))->text(), QString::fromUtf8(l.settingsCaption));
        // A fixed window size makes the two languages' shots the same size.
        w.resize(1280, 800);
        w.show();
        w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
        EXPECT_GE(desk->dm().ibqPrice().recordCount(), 8) << "the demo's goods with offers";
        // Selects row 1, and processEvents lets the window repaint before grab().
        desk->dm().ibqPrice().setCurrentRow(1);
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/main_") + QLatin1String(l.suffix) + QStringLiteral(".png")));
        desk->prepareConfig();
        zentor::TfmConfig& c = desk->fmConfig();
        c.show();
        QApplication::processEvents();
        EXPECT_EQ(c.findChild<QPushButton*>(QStringLiteral("btnOk"))->text(), fTrs(QStringLiteral("Принять")));
        // The first settings shot is page 0, saved without a page name. The loop below adds pages
        // 1 to 3, named from pages[], so pages[0] is not used there.
        EXPECT_TRUE(c.grab().save(folder + QStringLiteral("/settings_") + QLatin1String(l.suffix) + QStringLiteral(".png")));
        const char* pages[] = {"general", "price", "mail", "other"};
        for (int page = 1; page < 4; ++page) {
            c.selectPage(page);
            QApplication::processEvents();
            EXPECT_TRUE(c.grab().save(folder + QStringLiteral("/settings_") + QLatin1String(pages[page]) + QLatin1Char('_') +
                                      QLatin1String(l.suffix) + QStringLiteral(".png")));
        }
        c.hide();
        w.hide();
    }
}

}  // namespace

namespace {

// Counts with a query on the desk's dbTemp connection, in a transaction of its own. Returns the
// first column of the first row, or -1 when the query returns no row.
qint64 countOf(PriceDesk& desk, const QString& sql)
{
    zfb::Transaction tr(desk.dm().dbTemp());
    tr.start();
    zfb::Query q(tr);
    q.prepare(sql);
    q.open();
    const qint64 n = q.next() ? q.asInt(0) : -1;
    q.close();
    tr.commit();
    return n;
}

}  // namespace

// "Загрузить" on the demo catalog: the wrong aliases go first, the chosen list is loaded with
// the log pane and the progress bar, and the prices page follows; a second start while the
// load runs is refused.
TEST_F(PriceDeskTest, LoadsAPriceListChosenInTheWindow)
{
    // Loads a price list picked in the window. The wrong alias is removed first, 27 prices and 4
    // new goods are written, a retry during the load is refused once, and the page then shows the
    // supplier's goods.
    const QString samples = ztest::sourceDir() + QStringLiteral("/samples/pricelists/");
    QStringList seed;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(samples + QStringLiteral("demo_catalog.sql"), &seed, &error)) << error.toStdString();
    seed.removeAll(QStringLiteral("COMMIT"));  // one transaction for the whole script
    // An alias that is the standard name of another goods name.
    seed << QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) SELECT 'Ібупрофен табл. 200мг №50',id FROM tgoods "
                           "WHERE fname='Парацетамол табл. 500мг №10'");
    // The seeded alias gives one goods' name to another goods' id. The load must delete that alias
    // row before it reads the list.
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), seed, &error)) << error.toStdString();
    settings(QStringLiteral("[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n[Main]\nchbCheckedDoublePrice=0\n"));
    // A current folder of its own (the change list goes to the export folder).
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    struct Back {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{before};

    auto desk = start();
    zentor::TfmMain& w = desk->fmMain();
    QAction* load = w.action(QStringLiteral("aPriceLoadManual"));
    int asked = 0;
    QString filter;
    // Stands in for the file dialog. It counts the calls, records the filter and always picks the
    // sample list.
    desk->setFileChooser([&](QWidget*, const QString&, const QString& f) {
        ++asked;
        filter = f;
        return samples + QStringLiteral("optima_farm.xlsx");
    });
    // While the rows are being loaded, the action is tried again, by the menu and directly.
    bool retried = false, enabledMeanwhile = true;
    // When the pane first shows the row-pass message, the load is retried once through the action
    // and once directly. retried stops this repeating when the refusal message changes the pane
    // again.
    QObject::connect(w.meMain(), &QPlainTextEdit::textChanged, [&] {
        if (retried || !pane(*desk).contains(fTrs(QStringLiteral("пробегаем по всему прайсу"))))
            return;
        retried = true;
        // Records whether the action was enabled while the load ran. It must have been disabled.
        enabledMeanwhile = load->isEnabled();
        load->trigger();
        desk->aPriceLoadManualExecute();
    });
    // The new lines are shown in the comparison window.
    int compareShown = 0;
    // Replaces running the comparison dialog. It counts only calls made for fmCompare and returns
    // 0 at once.
    desk->fmCompare().execDialog = [&](QDialog* d) {
        compareShown += d == &desk->fmCompare();
        return 0;
    };
    // The checks that follow rely on the whole load having finished by the time trigger returns.
    load->trigger();

    EXPECT_EQ(compareShown, 1);
    const QString added = fTrs(QStringLiteral("Добавлено ")) + QStringLiteral("4") + fTrs(QStringLiteral(" товаров"));
    EXPECT_EQ(desk->fmCompare().status(), added);
    EXPECT_TRUE(retried);
    EXPECT_FALSE(enabledMeanwhile);
    // The retries never reached the file chooser. Triggering a disabled QAction does nothing, so
    // the single refusal message comes from the direct call.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(filter.contains(QStringLiteral("*.xls *.xlsx"))) << filter.toStdString();
    EXPECT_EQ(pane(*desk).count(fTrs(QStringLiteral("Загрузка прайса уже идёт"))), 1);
    EXPECT_TRUE(load->isEnabled());
    EXPECT_FALSE(desk->loading());

    const QString log = pane(*desk);
    // The alias check must be logged before the supplier is found, so wrong aliases are handled
    // first.
    const qsizetype aliases = log.indexOf(QStringLiteral("SUCCESS-Check and repair wrong TLISTGOODS"));
    const qsizetype found = log.indexOf(fTrs(QStringLiteral("Найден поставщик-")) + QStringLiteral("Оптіма-Фарм"));
    EXPECT_GE(aliases, 0) << log.toStdString();
    EXPECT_GT(found, aliases);
    EXPECT_TRUE(log.contains(fTrs(QStringLiteral("Добавлено  в прайс-")) + QStringLiteral("27"))) << log.toStdString();
    EXPECT_TRUE(log.contains(added));
    EXPECT_EQ(countOf(*desk, QStringLiteral("SELECT COUNT(*) FROM tlistgoods WHERE fname='Ібупрофен табл. 200мг №50'")), 0);
    EXPECT_EQ(countOf(*desk, QStringLiteral("SELECT COUNT(*) FROM tprice p JOIN tsuppliers s ON s.id=p.fsuppliers_id "
                                            "WHERE s.fname='Оптіма-Фарм'")),
              27);
    EXPECT_EQ(desk->newLines().recordCount(), 4);
    // The progress bar's maximum was set above 20 for the row pass and was reset to 0 after it.
    EXPECT_GT(w.pbMain()->maximum(), 20) << "the bar ran over the rows";
    EXPECT_EQ(w.pbMain()->value(), 0);
    // The follow-up: the supplier box knows the supplier, the prices page shows its goods.
    EXPECT_GE(w.supplierBox()->findText(QStringLiteral("Оптіма-Фарм")), 1);
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_TRUE(desk->dm().ibqPrice().isOpen());
    EXPECT_GE(desk->dm().ibqPrice().recordCount(), 20);

    // A cancelled dialog loads nothing; an unreadable file is logged and writes nothing.
    desk->setFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    load->trigger();
    // A missing file is logged with its path. The supplier's price count stays at 27, and the
    // action is enabled again.
    desk->setFileChooser([&](QWidget*, const QString&, const QString&) { return cwd.filePath(QStringLiteral("missing.xls")); });
    load->trigger();
    EXPECT_TRUE(pane(*desk).contains(fTrs(QStringLiteral("Ошибка загрузки файла-")) + cwd.filePath(QStringLiteral("missing.xls"))))
        << pane(*desk).toStdString();
    EXPECT_EQ(countOf(*desk, QStringLiteral("SELECT COUNT(*) FROM tprice p JOIN tsuppliers s ON s.id=p.fsuppliers_id "
                                            "WHERE s.fname='Оптіма-Фарм'")),
              27);
    EXPECT_TRUE(load->isEnabled());
}

// Closing the window while a list loads stops the load, and the stopped load writes nothing.
TEST_F(PriceDeskTest, ClosingTheWindowStopsALoadWithoutWritingAnything)
{
    // Closing the window during the row pass stops the load. The pane says it was interrupted, and
    // no price row for the supplier is written.
    const QString samples = ztest::sourceDir() + QStringLiteral("/samples/pricelists/");
    QStringList seed;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(samples + QStringLiteral("demo_catalog.sql"), &seed, &error)) << error.toStdString();
    seed.removeAll(QStringLiteral("COMMIT"));  // one transaction for the whole script
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), seed, &error)) << error.toStdString();
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    struct Back {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{before};

    auto desk = start();
    zentor::TfmMain& w = desk->fmMain();
    desk->setFileChooser([&](QWidget*, const QString&, const QString&) { return samples + QStringLiteral("optima_farm.xlsx"); });
    bool closed = false;
    // The window is closed only once, on the first pane change that shows the row-pass message.
    QObject::connect(w.meMain(), &QPlainTextEdit::textChanged, [&] {
        if (!closed && pane(*desk).contains(fTrs(QStringLiteral("пробегаем по всему прайсу")))) {
            closed = true;
            w.close();
        }
    });
    w.action(QStringLiteral("aPriceLoadManual"))->trigger();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(pane(*desk).contains(fTrs(QStringLiteral("Загрузка прайса прервана")))) << pane(*desk).toStdString();
    // Zero rows shows the stopped load left nothing behind in the price table.
    EXPECT_EQ(countOf(*desk, QStringLiteral("SELECT COUNT(*) FROM tprice p JOIN tsuppliers s ON s.id=p.fsuppliers_id "
                                            "WHERE s.fname='Оптіма-Фарм'")),
              0);
}
