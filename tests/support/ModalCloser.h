#pragma once
// Answers a modal window that the code under test opens and waits on (exec()).
//
//   ztest::ModalCloser closer(QStringLiteral("fmDesigner"), [&](QWidget* w) { ...; w->close(); });
//   action->trigger();      // returns once the answer has closed the window
//
// While the object lives it looks for the active modal widget every 20 ms, inside the
// window's own event loop, and hands the one with that object name (any, when the name is
// empty) once to the answer; without an answer the window is closed. When that window has
// not come within the time limit, the test fails and every modal window still up is
// closed from then on, so a test never hangs. The test also fails when the object goes
// without the window having come.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace ztest {

class ModalCloser {
public:
    using Answer = std::function<void(QWidget*)>;
    explicit ModalCloser(QString objectName, Answer answer = {}, int timeoutMs = 5000);
    ~ModalCloser();
    ModalCloser(const ModalCloser&) = delete;
    ModalCloser& operator=(const ModalCloser&) = delete;

    // True once the window came and was given to the answer.
    bool answered() const { return m_answered; }

private:
    void poll();

    QString m_name;
    Answer m_answer;
    int m_timeoutMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_answered = false;
    bool m_failed = false;
};

}  // namespace ztest
