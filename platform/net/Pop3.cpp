/*
 * Runs one POP3 mailbox session over a single libcurl easy handle, which keeps its connection open
 * from one call to the next. The constructor builds the base URL and sets the protocols and
 * credentials once. Each operation first calls prepare, which points the handle at base plus a
 * path (empty for the listing, a message number otherwise) and resets the options of the previous
 * request; the operation then sets its own request and performs it. list runs the default listing,
 * then UIDL, and joins the two by message number through forEachListed. signOff closes the handle,
 * which sends QUIT; the destructor drops the connection instead when signOff never ran.
 */
#include "platform/net/Pop3.h"

#include "platform/net/CurlEasy.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace znet {

// State shared by every call; the one curl handle is what keeps the POP3 connection alive between
// list, retrieve and markForDeletion.
struct Pop3Session::Impl {
    Pop3Server server;
    detail::CurlEasy curl;
    std::string base;  // pop3[s]://host:port/
    // Set only by signOff; after that prepare refuses every operation and the destructor leaves
    // the handle alone.
    bool signedOff = false;
};

Pop3Session::Pop3Session(Pop3Server server) : m(std::make_unique<Impl>())
{
    m->server = std::move(server);
    const bool ipv6 = m->server.host.find(':') != std::string::npos;
    m->base = std::string(m->server.implicitTls ? "pop3s://" : "pop3://") +
              (ipv6 ? "[" + m->server.host + "]" : m->server.host) + ":" + std::to_string(m->server.port) + "/";
    // When the handle could not be created nothing is configured here; the first prepare then
    // reports "no POP3 session".
    if (m->curl) {
        CURL* h = m->curl.get();
        m->curl.applyOptions(m->server.connection);
        // Keeps libcurl to the two POP3 schemes, so the built URL cannot lead it to another
        // protocol.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
        curl_easy_setopt(h, CURLOPT_USERNAME, m->server.login.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m->server.password.c_str());
    }
}

Pop3Session::~Pop3Session()
{
    // Dropping without QUIT leaves the server to keep every message marked in this session.
    if (!m->signedOff)
        m->curl.dropConnection();
}

// Host and port are checked here rather than in the constructor, so a bad server shows as a
// BadInput failure of the first operation. The rejected characters are those that would change
// what the URL means, such as a '/' or '@' in the host.
bool Pop3Session::prepare(const std::string& path, std::string* error, ErrorKind* kind)
{
    if (!m->curl || m->signedOff)
        return fail(error, "no POP3 session", kind);
    if (m->server.host.empty() || m->server.host.find_first_of(" /\\@?#\r\n") != std::string::npos)
        return fail(error, "invalid POP3 host: " + m->server.host, kind, ErrorKind::BadInput);
    if (m->server.port < 1 || m->server.port > 65535)
        return fail(error, "invalid POP3 port: " + std::to_string(m->server.port), kind, ErrorKind::BadInput);
    CURL* h = m->curl.get();
    const std::string url = m->base + path;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // The handle is reused, so each request starts from a clean state; without this a DELE before
    // would leave NOBODY set, and the next retrieve would get no message body.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    // The connection's timeout is the default; retrieve then replaces it with messageTimeoutSec
    // for its own transfer.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, m->server.connection.timeoutSec);
    return true;
}

// A multi-line command (LIST, UIDL) into *answer.
bool Pop3Session::command(const std::string& path, const char* request, std::string* answer, std::string* error,
                          ErrorKind* kind)
{
    answer->clear();
    if (!prepare(path, error, kind))
        return false;
    // A listing answer is capped at 64 MiB.
    detail::SizeLimitedSink sink{answer, 64u * 1024u * 1024u};
    CURL* h = m->curl.get();
    // A null request leaves libcurl's default command for a URL without a message number, the
    // listing; "UIDL" replaces it.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    return m->curl.perform(error, kind);
}

namespace {

// "number rest" lines of a listing; lines that do not start with a number that fits are
// skipped (a broken listing line).
template <typename Fn>
void forEachListed(const std::string& listing, Fn fn)
{
    // Takes each line of a listing such as "3 1204\r": n is 3 and rest is "1204". Status and end
    // lines ("+OK ...", ".") are skipped because they do not start with a number. A number
    // followed by nothing, zero, negative numbers and numbers too big for int are skipped as well.
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // getline strips only the '\n', so the '\r' of a CRLF line end is removed here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int n = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), n);
        if (ec != std::errc() || n <= 0 || end == line.data() + line.size() || *end != ' ')
            continue;
        const char* const lineEnd = line.data() + line.size();
        std::string rest(end + 1, lineEnd);
        // Only the blanks before the value are dropped; a value made of blanks alone becomes
        // empty.
        const size_t first = rest.find_first_not_of(' ');
        fn(n, first == std::string::npos ? std::string() : rest.substr(first));
    }
}

}  // namespace

bool Pop3Session::list(std::vector<Pop3Message>* messages, std::string* error, ErrorKind* kind)
{
    messages->clear();
    std::string listing;
    // A failed listing fails the whole call, but a failed UIDL later does not.
    if (!command("", nullptr, &listing, error, kind))
        return false;
    forEachListed(listing, [&](int n, const std::string& rest) {
        Pop3Message message;
        message.number = n;
        unsigned long long size = 0;
        // The parse result is ignored: a size that does not read as a number stays 0.
        std::from_chars(rest.data(), rest.data() + rest.size(), size);
        message.size = static_cast<std::size_t>(size);
        messages->push_back(message);
    });
    // Unique ids are a help, not a need: a server without UIDL is still read.
    std::string uids;
    // Null error and kind keep a UIDL refusal silent; the messages then keep empty ids.
    if (command("", "UIDL", &uids, nullptr, nullptr)) {
        forEachListed(uids, [&](int n, const std::string& uid) {
            // Each id line is matched against the whole listing: an id for a number that is not
            // listed is dropped, and a number given twice keeps its last id.
            for (Pop3Message& message : *messages)
                if (message.number == n)
                    message.uid = uid;
        });
    }
    return true;
}

bool Pop3Session::retrieve(int number, std::string* message, std::string* error, ErrorKind* kind)
{
    message->clear();
    // Giving the message number as the path makes libcurl retrieve that message.
    if (!prepare(std::to_string(number), error, kind))
        return false;
    // The sink stops taking data past maxMessageBytes and records that in exceeded, which is what
    // tells a size refusal apart from a network failure below.
    detail::SizeLimitedSink sink{message, m->server.maxMessageBytes};
    CURL* h = m->curl.get();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // This timeout lasts only for this transfer; the next prepare sets the connection's timeout
    // again.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, m->server.messageTimeoutSec);
    if (!m->curl.perform(error, kind)) {
        if (sink.exceeded)
            return fail(error,
                        "message " + std::to_string(number) + " is larger than " +
                            std::to_string(m->server.maxMessageBytes) + " bytes",
                        kind, ErrorKind::TooLarge);
        return false;
    }
    return true;
}

bool Pop3Session::markForDeletion(int number, std::string* error, ErrorKind* kind)
{
    if (!prepare(std::to_string(number), error, kind))
        return false;
    CURL* h = m->curl.get();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELE");
    // DELE answers with one line and no body; without NOBODY libcurl waits for one.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    return m->curl.perform(error, kind);
}

void Pop3Session::signOff()
{
    // A second call does nothing.
    if (m->signedOff)
        return;
    // The flag is set before closing so that the destructor cannot also drop the connection.
    m->signedOff = true;
    m->curl.close();  // sends QUIT on the open connection
}

}  // namespace znet
