/*
 * Wraps a libcurl easy handle. The constructor initialises libcurl once per process and binds an
 * error buffer, applyOptions sets TLS checks, redirects and time-outs, perform runs a transfer and
 * classifies any failure through errorFor, and close or dropConnection end the handle. writeToSink
 * collects an answer into a string under a size limit.
 */
#include "platform/net/CurlEasy.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace znet {

// Fills only the outputs that are not null and always returns false, so callers can end with
// return fail(...).
bool fail(std::string* error, std::string text, ErrorKind* kind, ErrorKind what)
{
    if (error)
        *error = std::move(text);
    if (kind)
        *kind = what;
    return false;
}

bool isConnectionFailure(ErrorKind kind)
{
    return kind == ErrorKind::Connect || kind == ErrorKind::Certificate || kind == ErrorKind::Tls;
}

ConnectionOptions ConnectionOptions::fromEnvironment()
{
    ConnectionOptions o;
    // An unset variable leaves the field's default.
    if (const char* ca = std::getenv("ZENTOR_CA_FILE"))
        o.caFile = ca;
    if (const char* to = std::getenv("ZENTOR_CONNECT_TO"))
        o.connectTo = to;
    return o;
}

}  // namespace znet

namespace znet::detail {

namespace {

void globalInit()
{
    static std::once_flag once;
    // call_once runs curl_global_init for the first handle made in any thread, and the other
    // threads wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlEasy::CurlEasy()
{
    globalInit();
    m_handle = curl_easy_init();
    m_errorBuffer[0] = '\0';
    if (m_handle) {
        curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 0L);
    }
}

CurlEasy::~CurlEasy()
{
    close();
    // The list is freed only after the handle is gone, because the handle keeps pointing at it
    // until then.
    curl_slist_free_all(m_connectTo);
}

void CurlEasy::close()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
    m_handle = nullptr;
}

void CurlEasy::applyOptions(const ConnectionOptions& options)
{
    CURL* h = m_handle;
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile.c_str());
    curl_slist_free_all(m_connectTo);
    m_connectTo = nullptr;
    size_t start = 0;
    // connectTo is a comma-separated list of libcurl CONNECT_TO entries, and empty pieces are
    // skipped, so "a:443:b:8443,," yields the one entry "a:443:b:8443".
    while (start < options.connectTo.size()) {
        size_t comma = options.connectTo.find(',', start);
        if (comma == std::string::npos)
            comma = options.connectTo.size();
        const std::string entry = options.connectTo.substr(start, comma - start);
        if (!entry.empty())
            m_connectTo = curl_slist_append(m_connectTo, entry.c_str());
        start = comma + 1;
    }
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, m_connectTo);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSec);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options.timeoutSec);
    // A transfer that moves less than one byte per second for lowSpeedTimeSec seconds is aborted,
    // which catches a stalled connection.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSec);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, options.responseTimeoutSec);
}

ErrorKind CurlEasy::errorFor(CURLcode code, std::string* text) const
{
    // When libcurl filled the error buffer, its text is more specific than the code's generic
    // text. Trailing line breaks are cut.
    std::string detail = m_errorBuffer[0] ? std::string(m_errorBuffer) : std::string(curl_easy_strerror(code));
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
        detail.pop_back();
    double connectTime = 0;
    curl_easy_getinfo(m_handle, CURLINFO_CONNECT_TIME, &connectTime);
    // A positive connect time means the connection was made. A time-out before that is reported as
    // Connect, so isConnectionFailure holds for it, and a time-out after it as Timeout.
    const bool connected = connectTime > 0;
    ErrorKind kind = ErrorKind::Protocol;
    switch (code) {
    case CURLE_OK:
        kind = ErrorKind::None;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        kind = ErrorKind::BadInput;
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        kind = ErrorKind::Connect;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        kind = ErrorKind::Certificate;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        kind = ErrorKind::Tls;
        break;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        kind = ErrorKind::Login;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        kind = connected ? ErrorKind::Timeout : ErrorKind::Connect;
        break;
    case CURLE_HTTP_RETURNED_ERROR:
        kind = ErrorKind::HttpStatus;
        break;
    case CURLE_FILESIZE_EXCEEDED:
        kind = ErrorKind::TooLarge;
        break;
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE:
        kind = ErrorKind::File;
        break;
    case CURLE_SEND_ERROR:
        // libcurl's words when an SMTP server refuses the sender, a recipient or the data.
        if (detail.rfind("MAIL failed", 0) == 0 || detail.rfind("RCPT failed", 0) == 0 ||
            detail.rfind("DATA failed", 0) == 0) {
            kind = ErrorKind::Refused;
            break;
        }
        kind = ErrorKind::Protocol;
        break;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_QUOTE_ERROR:
    default:
        kind = ErrorKind::Protocol;
        break;
    }
    if (text)
        *text = std::move(detail);
    return kind;
}

bool CurlEasy::perform(std::string* error, ErrorKind* kind)
{
    // Cleared so that a message from an earlier transfer on this handle is not reported again.
    // Success leaves *error and *kind untouched.
    m_errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(m_handle);
    if (code == CURLE_OK)
        return true;
    const ErrorKind k = errorFor(code, error);
    if (kind)
        *kind = k;
    return false;
}

void CurlEasy::dropConnection()
{
    if (!m_handle)
        return;
    curl_socket_t socket = CURL_SOCKET_BAD;
    // Shutting the socket down first makes the QUIT that curl_easy_cleanup would send fail, so the
    // server never sees the session end normally. With no active socket, only the cleanup runs.
    if (curl_easy_getinfo(m_handle, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
    curl_easy_cleanup(m_handle);
    m_handle = nullptr;
}

size_t writeToSink(char* ptr, size_t size, size_t count, void* userdata)
{
    auto* sink = static_cast<SizeLimitedSink*>(userdata);
    const size_t n = size * count;
    // Accepts a chunk only while the total stays within the limit, and none of it otherwise. With
    // limit 10 and 8 bytes held, a 2-byte chunk fills it to 10 and a 3-byte one is refused.
    if (sink->data->size() + n > sink->limit) {
        sink->exceeded = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->data->append(ptr, n);
    return n;
}

}  // namespace znet::detail
