/*
 * Tests of the event log writer pWriteLog and of zlog. Each test runs in a fresh
 * ztest::ProgramFolder, from whose path the log file's location is derived, then reads the file
 * back and matches every line against kLine. The tests cover the per-day, per-module file name, a
 * file left from an earlier month being restarted, and where a line goes when a pane, a feedback
 * object or nothing is given along with the box flag. They also check what is returned when the
 * Log folder cannot be made. Boxes are caught by a RecordingPrompter installed through
 * ScopedPrompter, so nothing is shown.
 */
#include "common/uLogFile.h"

#include "common/Feedback.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {
// Reads the whole file as UTF-8, so Cyrillic messages compare equal as QString.
QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}
// A line is a date and a time stamp, one space, then the message; group 1 captures the message
// alone.
const QRegularExpression kLine(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d (.*)$)"));
}  // namespace

TEST(EventLog, WritesOneFilePerDayAndModule)
{
    ztest::ProgramFolder home;
    pWriteLog(QStringLiteral("uEmail.fDownloadFile fileURL=http://x"));
    pWriteLog(QStringLiteral("вторая строка"));
    // QString::number gives no zero padding, so on the 7th of a month the file is "7_" followed by
    // the module name and ".txt".
    const QString expected = home.path() + "/Log/" + QString::number(QDate::currentDate().day()) + "_" +
                             zlog::currentModuleName() + ".txt";
    EXPECT_EQ(zlog::logFilePath(zlog::currentModuleName()), expected);
    // The test program writes as its own module (its file name without extension).
    EXPECT_TRUE(zlog::currentModuleName().startsWith("t_"));
    // SkipEmptyParts drops the empty piece after the final newline, so two writes give exactly two
    // lines.
    const QStringList lines = readAll(expected).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(kLine.match(lines[0]).captured(1), "uEmail.fDownloadFile fileURL=http://x");
    EXPECT_EQ(kLine.match(lines[1]).captured(1), QStringLiteral("вторая строка"));
}

TEST(EventLog, FileOfAnEarlierMonthIsStartedAfresh)
{
    ztest::ProgramFolder home;
    const QString path = zlog::logFilePath(zlog::currentModuleName());
    // Cuts off the folder path and its slash to get the relative name that home.write takes.
    home.write(path.mid(home.path().size() + 1), "old line of last month\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The name carries only the day of the month, so the same file is reached again a month
        // later; backdating its modification time makes it that older file.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addMonths(-1), QFileDevice::FileModificationTime));
    }
    pWriteLog(QStringLiteral("first of today"));
    pWriteLog(QStringLiteral("second of today"));
    const QString text = readAll(path);
    EXPECT_FALSE(text.contains("old line"));
    // Exactly two newlines means only today's two lines are left.
    EXPECT_EQ(text.count('\n'), 2);
}

TEST(EventLog, PaneGetsTheSameLineAndTheBoxTheBareMessage)
{
    ztest::ProgramFolder home;
    zui::RecordingPrompter boxes;
    zui::ScopedPrompter scope(&boxes);
    QPlainTextEdit pane;
    pane.setPlainText("earlier");
    EXPECT_TRUE(pWriteLog(QStringLiteral("Ошибка-нет связи"), &pane, true));
    EXPECT_TRUE(pWriteLog(QStringLiteral("silent trace"), &pane, false));
    // The feedback form: the line to its log, the bare message to its box.
    zentor::RecordingFeedback feedback;
    EXPECT_TRUE(pWriteLog(QStringLiteral("Ошибка-файл"), feedback, true));
    EXPECT_TRUE(pWriteLog(QStringLiteral("trace"), feedback));
    // No pane: only the box.
    EXPECT_TRUE(pWriteLog(QStringLiteral("Ошибка-без панели"), nullptr, true));

    const QStringList paneLines = pane.toPlainText().split('\n');
    // The three pane lines are "earlier", the boxed line and "silent trace"; the nullptr call adds
    // none.
    ASSERT_EQ(paneLines.size(), 3);
    const QStringList fileLines = readAll(zlog::logFilePath(zlog::currentModuleName())).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(fileLines.size(), 5);
    EXPECT_EQ(paneLines[1], fileLines[0]);
    EXPECT_EQ(kLine.match(paneLines[1]).captured(1), QStringLiteral("Ошибка-нет связи"));
    EXPECT_EQ(feedback.lines, (QStringList{fileLines[2], fileLines[3]}));
    EXPECT_EQ(feedback.told, QStringList{QStringLiteral("Ошибка-файл")});
    // Only calls with the flag set and no feedback reach the prompter; the feedback form tells
    // through feedback.told instead.
    EXPECT_EQ(boxes.told, (QStringList{QStringLiteral("Ошибка-нет связи"), QStringLiteral("Ошибка-без панели")}));
}

TEST(EventLog, UnwritableLogIsReportedAndTheUserStillHearsOfIt)
{
    ztest::ProgramFolder home;
    // A plain file named Log stands where the folder must be made, so every write fails.
    home.write("Log", "a file where the folder should be");
    QString error;
    EXPECT_FALSE(zlog::write("x", &error));
    EXPECT_TRUE(error.contains(home.file("Log"))) << error.toStdString();
    EXPECT_FALSE(pWriteLog("x"));
    zlog::trace("x");  // says nothing, throws nothing

    zentor::RecordingFeedback feedback;
    // The write fails, yet the line still reaches the feedback log and the box while the call
    // returns false.
    EXPECT_FALSE(pWriteLog(QStringLiteral("Ошибка-диск"), feedback, true));
    ASSERT_EQ(feedback.lines.size(), 1);
    EXPECT_EQ(kLine.match(feedback.lines[0]).captured(1), QStringLiteral("Ошибка-диск"));
    EXPECT_EQ(feedback.told, QStringList{QStringLiteral("Ошибка-диск")});
}
