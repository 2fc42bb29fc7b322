#pragma once
// Feedback of the main window: log lines into its log pane, progress on its progress bar,
// the busy cursor, and messages and questions through the program's prompter (boxes).

#include "common/Feedback.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>

namespace zentor {

class WidgetFeedback : public Feedback {
public:
    WidgetFeedback(QPlainTextEdit* pane, QProgressBar* bar) : m_pane(pane), m_bar(bar) {}
    void logLine(const QString& line) override;
    void progress(qint64 done, qint64 total) override;
    void busy(bool on) override;
    void tell(const QString& text) override;
    bool ask(const QString& question) override;

private:
    QPointer<QPlainTextEdit> m_pane;
    QPointer<QProgressBar> m_bar;
    qint64 m_lastPaint = 0;
    int m_busy = 0;
};

}  // namespace zentor
