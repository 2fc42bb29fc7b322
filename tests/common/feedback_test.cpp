// The feedback forms without a window: the command line's stream and the scopes routines
// use for their busy state and progress.

#include "common/Feedback.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

using namespace zentor;

// Each answer is tried so that both reply words get checked. The expected text shows that progress
// and busy write nothing, while logLine, tell and ask each add one line to the stream. The reply
// word follows " -> " after the question.
TEST(Feedback, StreamWritesLinesMessagesAndAnsweredQuestions)
{
    for (bool answer : {false, true}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        StreamFeedback feedback(out, answer);
        feedback.logLine(QStringLiteral("15.12.2026 10:00:00 Открываем-прайс.xls"));
        feedback.progress(5, 10);  // not shown
        feedback.busy(true);
        feedback.tell(QStringLiteral("Готово"));
        EXPECT_EQ(feedback.ask(QStringLiteral("Удалить?")), answer);
        // The writes left the stream position at the end, so it is rewound before reading. Reading
        // at most sizeof buf - 1 bytes keeps the zeroed last byte as a terminator.
        std::rewind(out);
        char buf[256] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        std::fclose(out);
        EXPECT_EQ(QString::fromUtf8(buf, qsizetype(n)),
                  QStringLiteral("15.12.2026 10:00:00 Открываем-прайс.xls\nГотово\nУдалить? -> ") +
                      (answer ? "yes" : "no") + "\n");
    }
}

TEST(Feedback, ScopesEndOnEveryPath)
{
    RecordingFeedback feedback;
    // Each scope's destructor runs whether the lambda returns or throws, so the checks below see
    // the bar reset and busy off on both paths.
    auto work = [&](bool fail) {
        BusyScope busy(feedback);
        ProgressScope progress(feedback, 3);
        progress.step();
        if (fail)
            throw std::runtime_error("stop");
        progress.step();
        progress.step();
    };
    work(false);
    EXPECT_EQ(feedback.highestDone, 3);
    EXPECT_EQ(feedback.highestTotal, 3);
    EXPECT_EQ(feedback.lastTotal, 0);  // the bar is reset
    EXPECT_FALSE(feedback.busyNow);

    // A fresh recorder is used so that the first run's highestDone of 3 cannot hide the failing
    // run's single step.
    feedback = RecordingFeedback();
    EXPECT_THROW(work(true), std::runtime_error);
    EXPECT_EQ(feedback.highestDone, 1);
    EXPECT_EQ(feedback.lastTotal, 0);
    EXPECT_FALSE(feedback.busyNow);

    // Questions are answered from the queue, then No.
    feedback.answers = {true};
    EXPECT_TRUE(feedback.ask("a"));
    EXPECT_FALSE(feedback.ask("b"));
    EXPECT_EQ(feedback.asked, (QStringList{"a", "b"}));
}
