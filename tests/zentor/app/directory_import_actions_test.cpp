// The main window's "Импорт" commands and the SQL console's shortcut action, on a price desk
// started offscreen with a workspace of its own.
#include "zentor/app/PriceDesk.h"

#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/ModalCloser.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/windows/TfmSQLManager.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using zentor::PriceDesk;

class ImportActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings file is written before the desk exists, so its start reads this test's
        // workspace path under [Database].
        home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n")).toUtf8());
        zentor::InstallSettings install;
        install.defaultDbPassword = QStringLiteral("stock");
        desk = std::make_unique<PriceDesk>(QStringList{}, install);
        desk->start();
        ASSERT_TRUE(desk->dm().connected());
        // The chooser records the caption and filter of every request and returns whatever path
        // the test put in answer just before triggering a command.
        desk->setFileChooser([this](QWidget*, const QString& caption, const QString& filter) {
            captions << caption;
            filters << filter;
            return answer;
        });
    }
    // Each call truncates and rewrites the same directory.csv, so a case imports only its own row.
    // The path is returned even if the file could not be opened.
    QString file(const QString& text) const
    {
        const QString path = home.file(QStringLiteral("directory.csv"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
        return path;
    }
    QString value(const QString& select)
    {
        zfb::Transaction tr(desk->dm().dbTemp());
        zfb::Query q(tr);
        q.prepare(select);
        q.open();
        return q.next() ? q.asString(0) : QStringLiteral("<none>");
    }
    // Executes on taTemp and then commits retaining, so the rows become visible to value()'s
    // separate transaction.
    void sql(const QString& text)
    {
        zfb::Query q(desk->dm().taTemp());
        q.prepare(text);
        q.execute();
        desk->dm().commitRetaining();
    }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    // Declared after home, ws and the prompter, so the desk is destroyed before any of them.
    std::unique_ptr<PriceDesk> desk;
    QString answer;
    QStringList captions, filters;
};

// Each command imports what its caption says: the catalog and the mode.
TEST_F(ImportActionsTest, EachCommandImportsItsCatalogInItsMode)
{
    // Existing rows of type 0 show whether a command keeps the old catalog or replaces it.
    sql(QStringLiteral("INSERT INTO tgoods(fname,ftype) VALUES(\"Старый товар\",0)"));
    sql(QStringLiteral("INSERT INTO tvendors(fname,ftype) VALUES(\"Старый изготовитель\",0)"));
    zentor::TfmMain& w = desk->fmMain();
    const struct {
        const char* action;
        const char* name;
        const char* table;
        const char* oldName;
        int oldType;  // after the command: 2 when it replaced the catalog
    } cases[] = {
        {"aImport_AddGoods", "Товар А", "tgoods", "Старый товар", 0},
        {"aImport_AddVendors", "Изготовитель А", "tvendors", "Старый изготовитель", 0},
        {"aImport_InsGoods", "Товар Б", "tgoods", "Старый товар", 2},
        {"aImport_InsVendors", "Изготовитель Б", "tvendors", "Старый изготовитель", 2},
    };
    // For example, the first case imports "Заголовок;Страна" and then "Товар А;Украина" through
    // aImport_AddGoods into tgoods.
    for (const auto& c : cases) {
        answer = file(QStringLiteral("Заголовок;Страна\n") + QString::fromUtf8(c.name) + QStringLiteral(";Украина\n"));
        w.action(QLatin1String(c.action))->trigger();
        const QString table = QLatin1String(c.table);
        EXPECT_EQ(value(QStringLiteral("SELECT ftype FROM ") + table + QStringLiteral(" WHERE fname=\"") + QString::fromUtf8(c.name) +
                        QStringLiteral("\"")),
                  QStringLiteral("0"))
            << c.action;
        // The Add commands leave "Старый товар" at 0, while the Ins commands, run later, leave it
        // at 2.
        EXPECT_EQ(value(QStringLiteral("SELECT ftype FROM ") + table + QStringLiteral(" WHERE fname=\"") + QString::fromUtf8(c.oldName) +
                        QStringLiteral("\"")),
                  QString::number(c.oldType))
            << c.action;
        // Each command asks for its file under its own action text.
        EXPECT_EQ(captions.last(), w.action(QLatin1String(c.action))->text());
    }
    // Only the filter of the last request is compared.
    EXPECT_EQ(filters.last(), QStringLiteral("CSV,TXT,XLS files (*.csv *.txt *.xls *.xlsx);;All files (*)"));
    // A vendors import must not write into tgoods.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname IN (\"Изготовитель А\",\"Изготовитель Б\")")), QStringLiteral("0"));
    // The log pane reports the first loaded row of the last import, "Изготовитель Б".
    EXPECT_TRUE(w.meMain()->toPlainText().contains(QStringLiteral("Первая строка загрузки-Изготовитель Б")));
}

// Ctrl+Alt+Q in the main window opens the console modally; it runs on the program's data
// module and traces in the main window's log pane.
TEST_F(ImportActionsTest, ShortcutActionOpensTheConsole)
{
    zentor::TfmMain& w = desk->fmMain();
    QAction* a = w.action(QStringLiteral("aSQLManager"));
    ASSERT_TRUE(a->isEnabled());
    EXPECT_EQ(a->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Q")));
    zentor::TfmSQLManager* console = w.findChild<zentor::TfmSQLManager*>(QStringLiteral("fmSQLManager"));
    ASSERT_NE(console, nullptr);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Set inside the dialog's loop; checked only after the key press returns.
    bool shown = false;
    {
        // Runs inside the dialog's own loop, once the key has opened it.
        ztest::ModalCloser closer(QStringLiteral("fmSQLManager"), [&](QWidget*) {
            // Captured while the dialog is open, since it is hidden again after reject.
            shown = console->isVisible() && console->isModal();
            console->statementBox()->setPlainText(QStringLiteral("SELECT COUNT(*) FROM tgoods"));
            console->runStatement();
            console->reject();
        });
        // Sent while the closer is alive, so the closer is waiting when the modal console opens.
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    }
    // Lets events queued by the closed dialog reach the log pane before it is read.
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    // The console writes its result into the comment box, ending with " - УСПЕШНО" when the
    // statement ran.
    EXPECT_TRUE(console->commentBox()->toPlainText().endsWith(QStringLiteral(" - УСПЕШНО")));
    EXPECT_TRUE(w.meMain()->toPlainText().contains(QStringLiteral("SQL execute ending")));
}

}  // namespace
