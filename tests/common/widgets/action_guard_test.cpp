// The guard of a window's action: what an exception of the body turns into.

#include "common/widgets/ActionGuard.h"

#include "common/Feedback.h"
#include "platform/fb/FbError.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zentor;

TEST(ActionGuard, AnExceptionBecomesOneErrorLineAndTheRestOfTheBodyIsSkipped)
{
    ztest::ProgramFolder home;  // the log file goes there
    // Each case pairs a thrower with the one exact line the report callback must receive.
    struct Case {
        std::function<void()> raise;
        QString line;
    } cases[] = {
        {[] { throw std::runtime_error("disk full"); }, QStringLiteral("Ошибка-disk full")},
        // A database error shows its own (Cyrillic) message.
        {[] { throw zfb::Error(QStringLiteral("нет такой таблицы"), 335544569L); }, QStringLiteral("Ошибка-нет такой таблицы")},
    };
    for (const Case& c : cases) {
        QStringList reported;
        bool after = false;
        // guarded returns false when the body throws, passes one line to the report and leaves the
        // rest of the body unrun, so after stays false.
        EXPECT_FALSE(guarded([&](const QString& line) { reported << line; }, [&] {
            c.raise();
            after = true;
        }));
        EXPECT_EQ(reported, QStringList{c.line});
        EXPECT_FALSE(after);
    }

    QStringList reported;
    // A body that finishes returns true and reports nothing.
    EXPECT_TRUE(guarded([&](const QString& line) { reported << line; }, [] {}));
    EXPECT_TRUE(reported.isEmpty());
    // What is not a std::exception is not the guard's to swallow.
    EXPECT_THROW(guarded([&](const QString& line) { reported << line; }, [] { throw 42; }), int);
    // The int passed straight through without calling the report.
    EXPECT_TRUE(reported.isEmpty());
}

TEST(ActionGuard, TheFeedbackReportLogsAndTellsOnlyWhenAsked)
{
    ztest::ProgramFolder home;
    for (const bool tell : {false, true}) {
        RecordingFeedback fb;
        // logTo(fb, tell) builds a report that logs to fb in both runs but tells only when tell is
        // true.
        guarded(logTo(fb, tell), [] { throw std::runtime_error("x"); });
        EXPECT_EQ(fb.lines.size(), 1);
        // The logged line has text before the message, so only its end is compared.
        EXPECT_TRUE(fb.lines.value(0).endsWith(QStringLiteral("Ошибка-x"))) << fb.lines.value(0).toStdString();
        EXPECT_EQ(fb.told, tell ? QStringList{QStringLiteral("Ошибка-x")} : QStringList{});
    }
    zui::RecordingPrompter boxes;
    zui::ScopedPrompter scope(&boxes);
    // With nullptr as the target, the message goes to the prompter's box.
    guarded(logTo(nullptr, true), [] { throw std::runtime_error("y"); });
    ASSERT_EQ(boxes.told.size(), 1);
    EXPECT_EQ(boxes.told.value(0), QStringLiteral("Ошибка-y"));
}
