// The question boxes: a question that deletes or merges data offers No as its default button,
// so that Enter keeps the data; an ordinary question keeps Yes.
#include "platform/ui/Prompter.h"
#include "tests/support/ModalCloser.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(BoxPrompterTest, ADestructiveQuestionDefaultsToNo)
{
    const struct {
        bool destructive;
        QMessageBox::StandardButton byDefault;
    } cases[] = {{true, QMessageBox::No}, {false, QMessageBox::Yes}};
    for (const auto& c : cases) {
        QMessageBox::StandardButton seen = QMessageBox::NoButton;
        ztest::ModalCloser closer(QString(), [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            seen = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);  // what Enter answers
        });
        zui::BoxPrompter boxes;
        const QString question = QStringLiteral("Видалення прайсу постачальника-\"Альфа\"?");
        const bool yes = c.destructive ? boxes.confirmDestructive(question) : boxes.confirm(question);
        EXPECT_EQ(seen, c.byDefault) << c.destructive;
        EXPECT_EQ(yes, c.byDefault == QMessageBox::Yes) << c.destructive;
    }
}

}  // namespace
