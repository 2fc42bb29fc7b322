/*
 * Implements feedback for the main window. Log lines are appended to the pane with the log prefix,
 * progress goes to the bar, nested busy calls share one wait cursor, and messages and questions go
 * to the prompter. Pane and bar are held through QPointer, so once a widget is destroyed its
 * output is dropped.
 */
#include "zentor/app/WidgetFeedback.h"

#include "common/uLogFile.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace zentor {

void WidgetFeedback::logLine(const QString& line)
{
    if (m_pane)
        m_pane->appendPlainText(logLinePrefix() + QLatin1Char(' ') + line);
}

void WidgetFeedback::progress(qint64 done, qint64 total)
{
    if (!m_bar)
        return;
    // A non-positive total cannot give a fraction, so the bar is only reset to zero.
    if (total <= 0) {
        m_bar->setValue(0);
        return;
    }
    // The bar works in per mille, so any count fits its int range.
    m_bar->setMaximum(1000);
    m_bar->setValue(int(done * 1000 / total));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Events are processed at most about every 100 ms, which keeps the bar painted during long
    // work. User input is excluded, so clicks cannot start other actions meanwhile.
    if (now - m_lastPaint > 100) {
        m_lastPaint = now;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void WidgetFeedback::busy(bool on)
{
    if (on) {
        // Only the first of nested busy(true) calls sets the cursor, and only the matching last
        // busy(false) restores it. An extra busy(false) at zero is ignored.
        if (m_busy++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busy > 0 && --m_busy == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void WidgetFeedback::tell(const QString& text) { zui::prompter().tell(text); }

bool WidgetFeedback::ask(const QString& question) { return zui::prompter().confirm(question); }

}  // namespace zentor
