/*
 * Shows prompts as message boxes and keeps the process-wide prompter. BoxPrompter uses QMessageBox
 * when the application object is a QApplication, otherwise writes to stderr and answers No;
 * prompter() returns the installed prompter or the static BoxPrompter, and ScopedPrompter swaps
 * g_current in and back.
 */
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace zui {

// False without an application object and for a plain QCoreApplication, where no widgets can be
// shown.
static bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void BoxPrompter::tell(const QString& text)
{
    if (haveWidgets()) {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

bool BoxPrompter::confirm(const QString& text)
{
    if (haveWidgets())
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    // Nobody can answer on stderr, so questions count as No.
    return false;
}

bool BoxPrompter::confirmDefaultNo(const QString& text)
{
    if (haveWidgets())
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return false;
}

static BoxPrompter g_boxes;
static Prompter* g_current = nullptr;

// A null g_current falls back to g_boxes.
Prompter& prompter() { return g_current ? *g_current : g_boxes; }
void setPrompter(Prompter* p) { g_current = p; }

ScopedPrompter::ScopedPrompter(Prompter* p) : m_previous(g_current) { g_current = p; }
// Restores what was current when the scope began, undoing setPrompter calls made meanwhile, so
// nested scopes unwind in order.
ScopedPrompter::~ScopedPrompter() { g_current = m_previous; }

}  // namespace zui
