#pragma once
// Private to the layer: the Firebird interface and the status helpers.

#include "platform/fb/FbError.h"

#include <firebird/Interface.h>

#include <QString>

namespace zfb::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();
QString statusText(Firebird::IStatus* status);
void raise(Firebird::IStatus* status);

// A status object with its checking wrapper, for one call sequence.
class Status {
public:
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::CheckStatusWrapper* w() { return &m_wrapper; }
    bool failed() { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check()
    {
        if (failed())
            raise(m_status);
    }
    void clear() { m_wrapper.init(); }

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

}  // namespace zfb::detail
