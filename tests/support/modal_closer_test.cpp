// The modal-window closer: answers the window it waits for, and fails instead of hanging
// when that window does not come.
#include "tests/support/ModalCloser.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(ModalCloserTest, AnswersTheNamedWindowInsideItsLoop)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("fmAsk"));
    bool seen = false;
    ztest::ModalCloser closer(QStringLiteral("fmAsk"), [&](QWidget* w) {
        seen = w == &dialog;
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(closer.answered());
}

TEST(ModalCloserTest, FailsWithoutHangingWhenTheWindowDoesNotCome)
{
    // Nothing opens: the test fails when the closer goes.
    EXPECT_NONFATAL_FAILURE(
        {
            ztest::ModalCloser closer(QStringLiteral("fmAsk"), {}, 50);
            QTest::qWait(10);
        },
        "no modal window 'fmAsk' came");
    // Another window opens: it is closed once the time is up, so exec() returns.
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog other;
            other.setObjectName(QStringLiteral("fmOther"));
            ztest::ModalCloser closer(QStringLiteral("fmAsk"), {}, 50);
            EXPECT_EQ(other.exec(), QDialog::Rejected);
            EXPECT_FALSE(closer.answered());
        },
        "did not come in 50 ms (closing 'fmOther')");
}

}  // namespace
