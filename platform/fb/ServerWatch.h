#pragma once
// Private to the layer: notices a server that stopped answering.
//
// A Firebird client waits for a server's reply without a limit, and a server whose process
// is stopped (not dead) still has its connections held open by the system, so a call would
// wait forever. The client's own settings do not reach this case: its connect timeout
// covers only the opening handshake, the dummy packet interval is acted on by servers only,
// and TCP keep-alive probes are answered by the stopped server's system. Each connection through a server gets a watch: every call that waits for
// the server is marked (Status does it), and when one has waited longer than the response
// time, the watch asks the server, over a second short connection, whether it still takes
// connections. A busy server does: the call goes on waiting and is asked about again one
// response time later. A server that does not take the second connection within the
// connect time is taken as lost: the watch closes the client side of the connection, the
// waiting call returns, and it and every later call on the connection fail with
// lostMessage().

#include "platform/fb/Database.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Firebird {
class IAttachment;
}

namespace zfb::detail {

class ServerWatch {
public:
    // Keeps its own reference to the attachment; params give the probe's login and times.
    ServerWatch(Firebird::IAttachment* att, const ConnectParams& params);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // A call that waits for the server begins / ends (calls may nest).
    void enter();
    void leave();
    bool lost() const { return m_lost.load(); }
    QString lostMessage() const;

private:
    using Clock = std::chrono::steady_clock;
    void run();
    bool serverAnswers();

    Firebird::IAttachment* m_att;
    ConnectParams m_params;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_depth = 0;
    std::uint64_t m_call = 0;  // counts outermost calls
    Clock::time_point m_waitFrom;
    bool m_stop = false;
    std::atomic<bool> m_lost{false};
    std::thread m_thread;
};

}  // namespace zfb::detail
