#pragma once
// The window's Feedback: log lines to a log pane, progress to a progress bar, questions
// and messages through the message boxes (zui::prompter), the busy state as the wait
// cursor. While a routine works, the window is kept responsive: pending events (paints,
// timers; not the user's input) are processed every `intervalMs` of work, not per row.

#include "common/Feedback.h"

#include <QElapsedTimer>
#include <QPointer>

class QPlainTextEdit;
class QProgressBar;

namespace zentor {

class WidgetFeedback : public Feedback {
public:
    // Either widget may be null. intervalMs 0 processes events on every call, a negative
    // interval never.
    explicit WidgetFeedback(QPlainTextEdit* pane, QProgressBar* bar = nullptr, int intervalMs = 100);
    ~WidgetFeedback() override;
    WidgetFeedback(const WidgetFeedback&) = delete;
    WidgetFeedback& operator=(const WidgetFeedback&) = delete;

    void logLine(const QString& line) override;
    void progress(qint64 done, qint64 total) override;
    void busy(bool on) override;
    void tell(const QString& text) override;
    bool ask(const QString& question) override;
    bool askDefaultNo(const QString& question) override;

private:
    void keepResponsive();

    QPointer<QPlainTextEdit> m_pane;
    QPointer<QProgressBar> m_bar;
    int m_intervalMs;
    QElapsedTimer m_sinceEvents;
    int m_busyDepth = 0;
};

}  // namespace zentor
