#pragma once
// The guard of a window's action: the body runs; an exception it lets out does not reach
// the event loop but becomes the log line "Ошибка-<text>" (the prefix translated), handed to
// the window's report (its log pane, and the message box when the window tells). Other
// exceptions pass through. A database error's text is its message.
//
//   guarded(logTo(feedback, true), [&] { ds.close(); ds.open(); });
//   if (!guarded([this](const QString& line) { log(line); }, [&] { ... }))
//       return;

#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

namespace zentor {

class Feedback;

using ErrorReport = std::function<void(const QString& line)>;

// fTrs("Ошибка-") followed by the exception's text.
QString actionErrorLine(const std::exception& e);

// The report that writes the line with pWriteLog to the window's feedback (and tells it when
// `tell`), or with no pane (the message box when `tell`).
ErrorReport logTo(Feedback& feedback, bool tell = false);
ErrorReport logTo(std::nullptr_t, bool tell = false);

// Runs `body`; false when it threw (the line reported).
template <class Body>
bool guarded(const ErrorReport& report, Body&& body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const std::exception& e) {
        report(actionErrorLine(e));
        return false;
    }
}

}  // namespace zentor
