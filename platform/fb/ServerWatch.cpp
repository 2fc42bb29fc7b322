#include "platform/fb/ServerWatch.h"

#include "platform/fb/Cp1251.h"
#include "platform/fb/FbInternal.h"

#include <ibase.h>

#include <algorithm>

using namespace Firebird;

namespace zfb::detail {

ServerWatch::ServerWatch(IAttachment* att, const ConnectParams& params) : m_att(att), m_params(params)
{
    m_att->addRef();
    m_thread = std::thread([this] { run(); });
}

ServerWatch::~ServerWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_att->release();
}

void ServerWatch::enter()
{
    std::lock_guard lock(m_mutex);
    if (m_depth++ == 0) {
        ++m_call;
        m_waitFrom = Clock::now();
        m_wake.notify_all();
    }
}

void ServerWatch::leave()
{
    std::lock_guard lock(m_mutex);
    --m_depth;
}

QString ServerWatch::lostMessage() const
{
    return QStringLiteral("The database server does not answer: the connection to %1 has been closed")
        .arg(m_params.database);
}

void ServerWatch::run()
{
    std::unique_lock lock(m_mutex);
    const auto period = std::chrono::seconds(m_params.responseTimeout);
    while (!m_stop) {
        if (m_depth == 0 || m_lost) {
            m_wake.wait(lock);
            continue;
        }
        const Clock::time_point due = m_waitFrom + period;
        if (Clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const std::uint64_t call = m_call;
        lock.unlock();
        const bool answers = serverAnswers();
        lock.lock();
        if (m_stop || m_depth == 0 || m_call != call)
            continue;  // that call has ended meanwhile
        if (answers) {
            m_waitFrom = Clock::now();  // busy, not gone: ask again one period later
            continue;
        }
        // Under the lock, so the call cannot end (and the attachment go) meanwhile; closing
        // the client side makes the waiting call return at once.
        m_lost = true;
        Status st;
        m_att->cancelOperation(st.w(), fb_cancel_abort);
    }
}

bool ServerWatch::serverAnswers()
{
    Status st;
    IXpbBuilder* dpb = util()->getXpbBuilder(st.w(), IXpbBuilder::DPB, nullptr, 0);
    if (st.failed())
        return true;  // cannot ask: assume it answers rather than drop a working connection
    auto putString = [&](unsigned char tag, const QString& value) {
        if (!value.isEmpty()) {
            const QByteArray b = toCp1251(value);
            dpb->insertBytes(st.w(), tag, b.constData(), unsigned(b.size()));
        }
    };
    putString(isc_dpb_user_name, m_params.user);
    putString(isc_dpb_password, m_params.password);
    putString(isc_dpb_sql_role_name, m_params.role);
    // Without a connect time of its own the probe could wait as long as the call.
    const int timeout = m_params.connectTimeout > 0 ? m_params.connectTimeout : std::max(1, m_params.responseTimeout);
    dpb->insertInt(st.w(), isc_dpb_connect_timeout, timeout);
    if (st.failed()) {
        dpb->dispose();
        return true;
    }
    IProvider* provider = master()->getDispatcher();
    const QByteArray path = m_params.database.toUtf8();
    IAttachment* probe = provider->attachDatabase(st.w(), path.constData(), dpb->getBufferLength(st.w()), dpb->getBuffer(st.w()));
    dpb->dispose();
    provider->release();
    if (!st.failed() && probe) {
        Status st2;
        probe->detach(st2.w());
        if (st2.failed())
            probe->release();
        return true;
    }
    if (probe)
        probe->release();
    // A refusal the server sent (a login, a limit) is an answer; a connection that was not
    // taken or not answered is not.
    const ISC_STATUS* v = st.w()->getErrors();
    const ISC_STATUS code = (v && v[0] == isc_arg_gds) ? v[1] : 0;
    switch (code) {
    case isc_network_error:
    case isc_connect_reject:
    case isc_net_connect_err:
    case isc_net_connect_listen_err:
    case isc_net_read_err:
    case isc_net_write_err:
        return false;
    default:
        return true;
    }
}

}  // namespace zfb::detail
