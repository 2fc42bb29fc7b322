#include "common/widgets/WidgetFeedback.h"

#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <limits>

namespace zentor {

namespace {

bool haveWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// QProgressBar counts in int: large totals are scaled down to fit.
int barUnits(qint64 value, qint64 total)
{
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    if (total <= kMax)
        return int(value);
    return int(double(value) / double(total) * double(kMax));
}

}  // namespace

WidgetFeedback::WidgetFeedback(QPlainTextEdit* pane, QProgressBar* bar, int intervalMs)
    : m_pane(pane), m_bar(bar), m_intervalMs(intervalMs)
{
    m_sinceEvents.start();
}

WidgetFeedback::~WidgetFeedback()
{
    // A routine that left its busy state on must not leave the wait cursor behind.
    while (m_busyDepth > 0)
        busy(false);
}

void WidgetFeedback::logLine(const QString& line)
{
    if (m_pane)
        m_pane->appendPlainText(line);
    keepResponsive();
}

void WidgetFeedback::progress(qint64 done, qint64 total)
{
    if (m_bar) {
        if (total <= 0) {
            m_bar->setValue(0);
        } else {
            const int maximum = barUnits(total, total);
            if (m_bar->maximum() != maximum || m_bar->minimum() != 0)
                m_bar->setRange(0, maximum);
            m_bar->setValue(barUnits(qBound<qint64>(0, done, total), total));
        }
    }
    keepResponsive();
}

void WidgetFeedback::busy(bool on)
{
    if (on) {
        ++m_busyDepth;
        if (haveWindows())
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        --m_busyDepth;
        if (haveWindows())
            QGuiApplication::restoreOverrideCursor();
    }
}

void WidgetFeedback::tell(const QString& text) { zui::prompter().tell(text); }

bool WidgetFeedback::ask(const QString& question) { return zui::prompter().confirm(question); }
bool WidgetFeedback::askDefaultNo(const QString& question) { return zui::prompter().confirmDefaultNo(question); }

void WidgetFeedback::keepResponsive()
{
    if (m_intervalMs < 0 || m_sinceEvents.elapsed() < m_intervalMs)
        return;
    // Paints and timers only: a click must not start a second routine inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceEvents.restart();
}

}  // namespace zentor
