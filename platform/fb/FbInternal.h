#pragma once
// Private to the layer: the Firebird interface and the status helpers.

#include "platform/fb/FbError.h"

#include <firebird/Interface.h>

#include <QString>

namespace zfb {
class Transaction;
}

namespace zfb::detail {

class ServerWatch;

Firebird::IMaster* master();
Firebird::IUtil* util();
QString statusText(Firebird::IStatus* status);
void raise(Firebird::IStatus* status);

// The watch of the connection a transaction's calls go to (none in-process).
ServerWatch* watchOf(const Transaction* tr);
// Marks the start and end of a call that waits for the server, for the watch (may be null).
void enterCall(ServerWatch* watch);
void leaveCall(ServerWatch* watch);
// Raises the error of a call made on a connection its watch has closed.
[[noreturn]] void raiseLost(Firebird::IStatus* status, const ServerWatch& watch);
bool isLost(const ServerWatch* watch);

// A status object with its checking wrapper, for one call sequence. Given a connection's
// watch, the calls made while it lives are marked as waiting for the server, and an error
// after the watch closed the connection is raised as a lost server.
class Status {
public:
    explicit Status(ServerWatch* watch = nullptr) : m_status(master()->getStatus()), m_wrapper(m_status), m_watch(watch)
    {
        enterCall(m_watch);
    }
    ~Status()
    {
        leaveCall(m_watch);
        m_status->dispose();
    }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::CheckStatusWrapper* w() { return &m_wrapper; }
    bool failed() { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check()
    {
        if (failed()) {
            if (isLost(m_watch))
                raiseLost(m_status, *m_watch);
            raise(m_status);
        }
    }
    void clear() { m_wrapper.init(); }

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
    ServerWatch* m_watch;
};

}  // namespace zfb::detail
