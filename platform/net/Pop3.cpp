#include "platform/net/Pop3.h"

#include "platform/net/CurlEasy.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace znet {

struct Pop3Session::Impl {
    Pop3Server server;
    detail::CurlEasy curl;
    std::string base;  // pop3[s]://host:port/
    bool signedOff = false;
};

Pop3Session::Pop3Session(Pop3Server server) : m(std::make_unique<Impl>())
{
    m->server = std::move(server);
    const bool ipv6 = m->server.host.find(':') != std::string::npos;
    m->base = std::string(m->server.implicitTls ? "pop3s://" : "pop3://") +
              (ipv6 ? "[" + m->server.host + "]" : m->server.host) + ":" + std::to_string(m->server.port) + "/";
    if (m->curl) {
        CURL* h = m->curl.get();
        m->curl.applyOptions(m->server.connection);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
        curl_easy_setopt(h, CURLOPT_USERNAME, m->server.login.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m->server.password.c_str());
    }
}

Pop3Session::~Pop3Session()
{
    if (!m->signedOff)
        m->curl.dropConnection();
}

bool Pop3Session::prepare(const std::string& path, Error* error)
{
    if (!m->curl || m->signedOff)
        return fail(error, ErrorKind::Protocol, "no POP3 session");
    if (m->server.host.empty() || m->server.host.find_first_of(" /\\@?#\r\n") != std::string::npos)
        return fail(error, ErrorKind::BadInput, "invalid POP3 host: " + m->server.host);
    if (m->server.port < 1 || m->server.port > 65535)
        return fail(error, ErrorKind::BadInput, "invalid POP3 port: " + std::to_string(m->server.port));
    CURL* h = m->curl.get();
    const std::string url = m->base + path;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    return true;
}

bool Pop3Session::list(std::vector<int>* numbers, Error* error)
{
    numbers->clear();
    if (!prepare("", error))
        return false;
    std::string listing;
    detail::SizeLimitedSink sink{&listing, 64u * 1024u * 1024u};
    CURL* h = m->curl.get();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (!m->curl.perform(error))
        return false;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        // A message number that does not fit is a broken listing: skip the line.
        int n = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), n);
        (void)end;
        if (ec == std::errc() && n > 0)
            numbers->push_back(n);
    }
    return true;
}

bool Pop3Session::retrieve(int number, std::string* message, Error* error)
{
    message->clear();
    if (!prepare(std::to_string(number), error))
        return false;
    detail::SizeLimitedSink sink{message, m->server.maxMessageBytes};
    CURL* h = m->curl.get();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (!m->curl.perform(error)) {
        if (sink.exceeded && error) {
            error->kind = ErrorKind::TooLarge;
            error->detail = "message " + std::to_string(number) + " is larger than " +
                            std::to_string(m->server.maxMessageBytes) + " bytes";
        }
        return false;
    }
    return true;
}

bool Pop3Session::markForDeletion(int number, Error* error)
{
    if (!prepare(std::to_string(number), error))
        return false;
    CURL* h = m->curl.get();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELE");
    // DELE answers with one line and no body; without NOBODY libcurl waits for one.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    return m->curl.perform(error);
}

void Pop3Session::signOff()
{
    if (m->signedOff)
        return;
    m->signedOff = true;
    m->curl.close();  // sends QUIT on the open connection
}

}  // namespace znet
