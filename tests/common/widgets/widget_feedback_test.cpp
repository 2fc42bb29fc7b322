// The window's feedback: log pane, progress bar, boxes, wait cursor, and a window kept
// responsive on a timer rather than on every row.

#include "common/widgets/WidgetFeedback.h"

#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

using zentor::WidgetFeedback;

TEST(WidgetFeedback, PaneBarAndBoxes)
{
    zui::RecordingPrompter boxes;
    zui::ScopedPrompter scope(&boxes);
    boxes.answers = {true};
    QPlainTextEdit pane;
    QProgressBar bar;
    WidgetFeedback feedback(&pane, &bar);

    feedback.logLine("первая");
    feedback.logLine("вторая");
    EXPECT_EQ(pane.toPlainText(), "первая\nвторая");

    feedback.progress(0, 40);
    feedback.progress(40, 40);
    EXPECT_EQ(bar.maximum(), 40);
    EXPECT_EQ(bar.value(), 40);
    feedback.progress(0, 0);  // reset
    EXPECT_EQ(bar.value(), 0);
    // A count past the bar's int range is scaled, not wrapped.
    const qint64 huge = qint64(1) << 40;
    feedback.progress(huge / 2, huge);
    EXPECT_EQ(bar.maximum(), std::numeric_limits<int>::max());
    EXPECT_NEAR(bar.value(), std::numeric_limits<int>::max() / 2, 1);

    feedback.tell("Готово");
    EXPECT_TRUE(feedback.ask("Продолжить?"));
    EXPECT_FALSE(feedback.ask("Ещё?"));
    EXPECT_EQ(boxes.told, QStringList{"Готово"});
    EXPECT_EQ(boxes.asked, (QStringList{"Продолжить?", "Ещё?"}));

    // Without widgets nothing breaks.
    WidgetFeedback bare(nullptr, nullptr);
    bare.logLine("x");
    bare.progress(1, 2);
}

TEST(WidgetFeedback, BusyShowsTheWaitCursorUntilTheLastEnds)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        WidgetFeedback feedback(nullptr);
        feedback.busy(true);
        feedback.busy(true);
        feedback.busy(false);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        feedback.busy(false);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        feedback.busy(false);  // one too many: harmless
        feedback.busy(true);   // left on: ended with the feedback
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WidgetFeedback, EventsAreProcessedOnTheTimerNotPerRow)
{
    // A pending event (as a repaint would be) is delivered inside the work only once the
    // interval has passed: with an interval longer than the test, never during 1000 rows.
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    {
        WidgetFeedback slow(nullptr, nullptr, 3600 * 1000);
        for (int i = 1; i <= 1000; ++i)
            slow.progress(i, 1000);
    }
    EXPECT_FALSE(delivered);
    // With no interval the next step delivers it.
    WidgetFeedback eager(nullptr, nullptr, 0);
    eager.progress(1, 2);
    EXPECT_TRUE(delivered);
    // A negative interval never processes events (the pane form of the event log).
    bool again = false;
    QTimer::singleShot(0, [&] { again = true; });
    WidgetFeedback never(nullptr, nullptr, -1);
    never.logLine("x");
    EXPECT_FALSE(again);
    QCoreApplication::processEvents();
    EXPECT_TRUE(again);
}
