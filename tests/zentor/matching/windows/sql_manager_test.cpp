// The SQL console on a temporary workspace: which statements are executed and which opened,
// the result grid and count panel, the comment box, the history list.

#include "zentor/matching/windows/TfmSQLManager.h"

#include "common/Feedback.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using zentor::TfmSQLManager;

namespace {

TEST(SqlManagerWords, ModifyingWordInCapitalsOrSmallLettersMeansExecute)
{
    const struct {
        const char* text;
        bool executed;
    } cases[] = {
        {"UPDATE tgoods SET ftype=1", true},
        {"delete from tgoods", true},
        {"ALTER TABLE tgoods ADD x INTEGER", true},
        {"create table t (i integer)", true},
        {"SELECT id AS fupdate FROM tgoods", true},              // inside a name
        {"SELECT * FROM tgoods WHERE fname=\"CREATED\"", true},  // inside a string
        {"Update tgoods SET ftype=1", false},                    // mixed case counts as neither
        {"DeLeTe FROM tgoods", false},
        {"INSERT INTO tgoods(fname) VALUES(\"x\")", false},
        {"DROP TABLE tgoods", false},
        {"SELECT COUNT(*) FROM tgoods", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmSQLManager::fIsExecutedStatement(QString::fromUtf8(c.text)), c.executed) << c.text;
}

class SqlManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        if (!dm.connectDatabase(ws.params(), &error))
            throw std::runtime_error(error.toStdString());
        w.setDataModule(&dm);
        w.setFeedback(&log);
        for (const char* name : {"Аспирин", "Анальгин"}) {
            zfb::Query q(dm.taTemp());
            q.prepare(QStringLiteral("INSERT INTO tgoods(fname,ftype) VALUES(?,0)"));
            q.setText(0, QString::fromUtf8(name));
            q.execute();
        }
        dm.commitRetaining();
    }
    void TearDown() override { dm.disconnectDatabase(); }

    // Types the text and presses "SQL".
    void run(const QString& text)
    {
        w.statementBox()->setPlainText(text);
        w.findChild<QPushButton*>(QStringLiteral("btnSQL"))->click();
    }
    // What another transaction sees: only what was committed.
    QString committed(const QString& select)
    {
        zfb::Transaction tr(dm.dbTemp());
        zfb::Query q(tr);
        q.prepare(select);
        q.open();
        return q.next() ? q.asString(0) : QStringLiteral("<none>");
    }
    QString comments() const { return w.commentBox()->toPlainText(); }
    int gridRows() const { return w.resultGrid()->model()->rowCount(); }

    ztest::FbWorkspace ws;
    TdmPrice dm;
    TfmSQLManager w;
    zentor::RecordingFeedback log;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
};

TEST_F(SqlManagerTest, SelectContainingSmallUpdateIsExecutedAndShowsNoRows)
{
    EXPECT_EQ(w.countPanel()->text(), QStringLiteral("Всего записей - 0   "));
    run(QStringLiteral("SELECT COUNT(*) FROM tgoods"));
    EXPECT_EQ(gridRows(), 1);
    EXPECT_EQ(w.countPanel()->text(), QStringLiteral("Всего записей - 1   "));

    const QString select = QStringLiteral("SELECT id AS fupdate, fname FROM tgoods");
    run(select);
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(w.countPanel()->text(), QStringLiteral("Всего записей - 0   "));
    EXPECT_TRUE(comments().endsWith(select + QStringLiteral(" - УСПЕШНО"))) << comments().toStdString();
    EXPECT_EQ(w.historyList()->rowCount(), 2);
    // "Excel" of an empty result only says so (the export routine's message).
    w.findChild<QPushButton*>(QStringLiteral("btnExcel"))->click();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Данных по запросу не найдено")});

    // The same without the word is opened and shows the rows.
    run(QStringLiteral("SELECT id AS fname2, fname FROM tgoods WHERE fname IN (\"Аспирин\",\"Анальгин\")"));
    EXPECT_EQ(gridRows(), 2);
    EXPECT_EQ(w.countPanel()->text(), QStringLiteral("Всего записей - 2   "));
    // Each run is traced in the main window's log pane.
    EXPECT_EQ(log.lines.filter(QStringLiteral("SQL execute ending")).size(), 3);
}

TEST_F(SqlManagerTest, ModifyingStatementsAreCommittedOthersRefusedIntoTheCommentBox)
{
    run(QStringLiteral("UPDATE tgoods SET ftype=1 WHERE fname=\"Аспирин\""));
    EXPECT_EQ(committed(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=\"Аспирин\"")), QStringLiteral("1"));

    // Not recognised as modifying: opened as a query, which the database refuses; nothing
    // changes, not even after a later commit.
    const int history = w.historyList()->rowCount();
    for (const char* refused : {"Update tgoods SET ftype=2 WHERE fname=\"Аспирин\"", "INSERT INTO tgoods(fname) VALUES(\"Новый\")"}) {
        const QString before = comments();
        run(QString::fromUtf8(refused));
        const QString added = comments().mid(before.size());
        EXPECT_FALSE(added.trimmed().isEmpty()) << refused;
        EXPECT_FALSE(added.contains(QStringLiteral("УСПЕШНО"))) << refused;
    }
    EXPECT_EQ(w.historyList()->rowCount(), history);
    run(QStringLiteral("UPDATE tgoods SET ftype=0 WHERE fname=\"Анальгин\""));
    EXPECT_EQ(committed(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=\"Аспирин\"")), QStringLiteral("1"));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=\"Новый\"")), QStringLiteral("0"));

    // A syntax error: the database's text in the comment box, no box, the window usable.
    run(QStringLiteral("SELEC nothing"));
    EXPECT_TRUE(prompter.told.isEmpty());
    EXPECT_TRUE(log.told.isEmpty());
    run(QStringLiteral("SELECT fname FROM tgoods WHERE ftype=1"));
    EXPECT_EQ(gridRows(), 1);
}

TEST_F(SqlManagerTest, ARefusedStructureChangeIsRolledBackAndLaterSavesCommit)
{
    // The engine refuses a unique index on duplicate values only when the change is committed.
    zfb::Query dup(dm.taTemp());
    dup.prepare(QStringLiteral("INSERT INTO tgoods(fname,ftype) VALUES(\"Аспирин\",0)"));
    dup.execute();
    dm.commitRetaining();
    const QString create = QStringLiteral("CREATE UNIQUE INDEX tgoods_fname_once ON tgoods(fname)");
    const int history = w.historyList()->rowCount();
    run(create);
    EXPECT_FALSE(comments().contains(QStringLiteral("УСПЕШНО"))) << comments().toStdString();
    EXPECT_TRUE(comments().contains(QStringLiteral("Изменения отменены"))) << comments().toStdString();
    EXPECT_EQ(w.historyList()->rowCount(), history);

    // A normal save of the desk afterwards commits.
    zfb::Query save(dm.taTemp());
    save.prepare(QStringLiteral("UPDATE tgoods SET ftype=1 WHERE fname=\"Анальгин\""));
    save.execute();
    EXPECT_NO_THROW(dm.commitRetaining());
    EXPECT_EQ(committed(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=\"Анальгин\"")), QStringLiteral("1"));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM rdb$indices WHERE rdb$index_name=\"TGOODS_FNAME_ONCE\"")), QStringLiteral("0"));

    // An executed statement shows the number of rows it changed.
    run(QStringLiteral("UPDATE tgoods SET ftype=0 WHERE fname=\"Аспирин\""));
    EXPECT_EQ(w.countPanel()->text(), QStringLiteral("Всего записей - 2   "));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=\"Аспирин\" AND ftype=0")), QStringLiteral("2"));
}

TEST_F(SqlManagerTest, HistoryKeepsEveryStatementThatRanAndGivesItBack)
{
    const QStringList statements = {QStringLiteral("SELECT fname FROM tgoods"), QStringLiteral("SELECT COUNT(*) FROM tgoods"),
                                    QStringLiteral("UPDATE tgoods SET ftype=0")};
    for (const QString& s : statements)
        run(s);
    run(QStringLiteral("SELECT nothing FROM nowhere"));
    ASSERT_EQ(w.historyList()->rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.historyList()->item(i, 0)->text(), statements[i]);

    w.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
    EXPECT_TRUE(w.statementBox()->toPlainText().isEmpty());
    w.historyList()->setCurrentCell(2, 0);
    w.historyList()->setCurrentCell(0, 0);
    EXPECT_EQ(w.statementBox()->toPlainText(), statements[0]);

    // The console with a result, for the eye.
    run(QStringLiteral("SELECT id, fname, ftype FROM tgoods ORDER BY fname"));
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/sql_manager.png")));
    w.hide();
}

}  // namespace
