/*
 * Polls for the active modal widget on a 20 ms timer, which keeps firing inside a modal exec()
 * loop, and hands a matching widget to the answer once. m_answered and m_failed decide both what
 * later polls do and the verdict the destructor gives.
 */
#include "tests/support/ModalCloser.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace ztest {

ModalCloser::ModalCloser(QString objectName, Answer answer, int timeoutMs)
    : m_name(std::move(objectName)), m_answer(std::move(answer)), m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_clock.start();
    m_timer.start();
}

ModalCloser::~ModalCloser()
{
    m_timer.stop();
    // A timeout has already reported its own failure, so only the case of no answer and no timeout
    // is reported here.
    if (!m_answered && !m_failed)
        ADD_FAILURE() << "no modal window '" << m_name.toStdString() << "' came";
}

void ModalCloser::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    if (m_failed) {
        if (w)
            w->close();
        return;
    }
    if (w && (m_name.isEmpty() || w->objectName() == m_name)) {
        m_answered = true;
        m_timer.stop();
        if (m_answer)
            m_answer(w);
        else
            w->close();
        return;
    }
    if (m_clock.elapsed() < m_timeoutMs)
        return;
    m_failed = true;
    ADD_FAILURE() << "modal window '" << m_name.toStdString() << "' did not come in " << m_timeoutMs << " ms"
                  << (w ? " (closing '" + w->objectName().toStdString() + "')" : std::string());
    if (w)
        w->close();
}

}  // namespace ztest
