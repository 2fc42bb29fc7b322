/*
 * Sends one message over SMTP with a libcurl handle that lives only for the call. sendMail first
 * checks the server, the addresses, the header lines and the attachment files, and fails with
 * BadInput or File before any connection is made. It then sets the URL, the TLS mode, the login,
 * and the envelope sender and recipients. The text is brought to CRLF line ends by withCrlf, and
 * hasLongLine chooses between 8bit and base64. Without attachments the whole message is assembled
 * in one string and streamed through readUpload; with attachments a curl_mime tree carries the
 * text part and one base64 part per file. Slist and the MIME owner free libcurl's lists and tree
 * on every return path.
 */
#include "platform/net/Smtp.h"

#include "platform/net/CurlEasy.h"
#include "platform/net/LocalFile.h"
#include "platform/net/MimeText.h"

#include <cstring>
#include <memory>

namespace znet {

namespace {

// SMTP allows at most 998 bytes in a line.
constexpr size_t kMaxLine = 998;

// Lone CR, lone LF and CRLF each become one CRLF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
std::string withCrlf(const std::string& text)
{
    std::string out;
    // The reserve assumes about one added byte per 40 characters for the line ends that gain a CR.
    out.reserve(text.size() + text.size() / 40);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Measures the stretch between each pair of CRLFs against kMaxLine. The "<=" also covers the last
// stretch when the text does not end in CRLF; 999 bytes with no CRLF gives true. An empty text
// checks one empty stretch and gives false.
bool hasLongLine(const std::string& crlfText)
{
    size_t start = 0;
    while (start <= crlfText.size()) {
        size_t end = crlfText.find("\r\n", start);
        if (end == std::string::npos)
            end = crlfText.size();
        if (end - start > kMaxLine)
            return true;
        // Stepping past the CRLF can land beyond the size, which ends the loop.
        start = end + 2;
    }
    return false;
}

// Breaks the base64 text into lines of 76 characters, each ending in CRLF: 100 bytes encode to 136
// characters, giving lines of 76 and 60.
std::string wrappedBase64(const std::string& bytes)
{
    const std::string b = base64(bytes);
    std::string out;
    for (size_t i = 0; i < b.size(); i += 76)
        out += b.substr(i, 76) + "\r\n";
    return out;
}

// Read position in the finished message; the message must outlive the transfer that reads it.
struct Upload {
    const std::string* data;
    size_t offset = 0;
};

// Hands libcurl the next slice of at most size * count bytes. For a 10-byte message and a 64-byte
// buffer it returns 10, then 0, and the 0 ends the upload.
size_t readUpload(char* buffer, size_t size, size_t count, void* userdata)
{
    auto* up = static_cast<Upload*>(userdata);
    const size_t n = std::min(size * count, up->data->size() - up->offset);
    std::memcpy(buffer, up->data->data() + up->offset, n);
    up->offset += n;
    return n;
}

// Lets a unique_ptr free a whole curl_slist, so lists are released on every early return.
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// curl_slist_append returns the list's head, which is new on the first append. release comes
// before reset because reset with the pointer already held would free the list it still needs. On
// failure the old list stays owned by list.
bool append(Slist& list, const std::string& line, std::string* error)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return fail(error, "out of memory");
    list.release();
    list.reset(grown);
    return true;
}

// Line breaks are only allowed as folding: CRLF followed by a blank.
bool isSafeHeaderLine(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n')
            return false;
        if (line[i] == '\r') {
            if (i + 2 >= line.size() || line[i + 1] != '\n' || (line[i + 2] != ' ' && line[i + 2] != '\t'))
                return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

bool sendMail(const SmtpServer& server, const OutgoingMail& mail, std::string* error, ErrorKind* kind)
{
    // These characters would change what the URL means, so a host holding any of them is refused
    // before it reaches libcurl.
    if (server.host.empty() || server.host.find_first_of(" /\\@?#\r\n") != std::string::npos)
        return fail(error, "invalid SMTP host: " + server.host, kind, ErrorKind::BadInput);
    if (server.port < 1 || server.port > 65535)
        return fail(error, "invalid SMTP port: " + std::to_string(server.port), kind, ErrorKind::BadInput);
    // An empty sender is allowed and gives "MAIL FROM:<>".
    if (!isPlainAddress(mail.sender) && !mail.sender.empty())
        return fail(error, "invalid sender address: " + mail.sender, kind, ErrorKind::BadInput);
    if (mail.recipients.empty())
        return fail(error, "no recipient", kind, ErrorKind::BadInput);
    for (const std::string& r : mail.recipients)
        if (!isPlainAddress(r))
            return fail(error, "invalid recipient address: " + r, kind, ErrorKind::BadInput);
    for (const std::string& h : mail.headers)
        if (!isSafeHeaderLine(h))
            return fail(error, "a header line holds a line break", kind, ErrorKind::BadInput);
    // checkReadable writes the message into error itself; fail is then called with no text, so
    // that only kind is set.
    for (const auto& a : mail.attachments)
        if (!checkReadable(a.path, error))
            return fail(nullptr, {}, kind, ErrorKind::File);

    detail::CurlEasy curl;
    if (!curl)
        return fail(error, "cannot create an SMTP client", kind);
    CURL* h = curl.get();
    curl.applyOptions(server.connection);

    // StartTls keeps the plain scheme; CURLUSESSL_ALL makes libcurl fail when the switch to TLS
    // cannot be made, rather than going on in plain text.
    const std::string scheme = server.tls == TlsMode::Implicit ? "smtps://" : "smtp://";
    const bool ipv6 = server.host.find(':') != std::string::npos;
    const std::string url = scheme + (ipv6 ? "[" + server.host + "]" : server.host) + ":" +
                            std::to_string(server.port);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (server.tls == TlsMode::StartTls)
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Without a login no credentials are set, so no AUTH is tried.
    if (!server.login.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, server.login.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
    }
    const std::string from = "<" + mail.sender + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    Slist recipients;
    // Every recipient goes into the envelope in angle brackets; To, Cc and Bcc are not told apart
    // here.
    for (const std::string& r : mail.recipients)
        if (!append(recipients, "<" + r + ">", error))
            return fail(nullptr, {}, kind);
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    std::string text = withCrlf(mail.text);
    // One long line anywhere puts the whole text in base64.
    const bool base64Text = hasLongLine(text);
    const std::string textEncoding = base64Text ? "base64" : "8bit";

    // The header list is built in both cases but handed to libcurl only with attachments; a
    // single-part message carries its header lines written out in the text itself.
    Slist headers;
    for (const std::string& line : mail.headers)
        if (!append(headers, line, error))
            return fail(nullptr, {}, kind);

    // message and upload stay in scope until perform returns, since readUpload reads through their
    // pointers during the transfer.
    std::string message;  // single-part message, sent as it stands
    Upload upload{&message};
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    if (mail.attachments.empty()) {
        for (const std::string& line : mail.headers)
            message += line + "\r\n";
        message += "MIME-Version: 1.0\r\n";
        message += "Content-Type: " + mail.textType + "\r\n";
        message += "Content-Transfer-Encoding: " + textEncoding + "\r\n\r\n";
        message += base64Text ? wrappedBase64(text) : text;
        // Makes the last line of the message complete, so an empty or unterminated text still ends
        // with CRLF.
        if (message.size() < 2 || message.compare(message.size() - 2, 2, "\r\n") != 0)
            message += "\r\n";
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(h, CURLOPT_READDATA, &upload);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        // The upload size given matches what readUpload will hand over.
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    } else {
        // The tree belongs to the unique_ptr, so it is freed too when an attachment fails below.
        mime.reset(curl_mime_init(h));
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, text.data(), text.size());
        curl_slist* partHeaders = nullptr;
        partHeaders = curl_slist_append(partHeaders, ("Content-Type: " + mail.textType).c_str());
        // With the last argument 1 the part owns and frees its header list, so no Slist holds it.
        curl_mime_headers(part, partHeaders, 1);
        // The text part uses the same 8bit or base64 choice as the single-part message.
        curl_mime_encoder(part, textEncoding.c_str());
        for (const auto& a : mail.attachments) {
            part = curl_mime_addpart(mime.get());
            if (curl_mime_filedata(part, a.path.c_str()) != CURLE_OK)
                return fail(error, "cannot attach " + a.path, kind, ErrorKind::File);
            // When bareFileName leaves nothing, the recipient sees "attachment" as the file name.
            const std::string name = bareFileName(a.fileName).empty() ? "attachment" : bareFileName(a.fileName);
            curl_slist* ah = nullptr;
            ah = curl_slist_append(ah, ("Content-Type: application/octet-stream" + fileNameParameter(name, "name")).c_str());
            ah = curl_slist_append(ah, ("Content-Disposition: attachment" + fileNameParameter(name)).c_str());
            curl_mime_headers(part, ah, 1);
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
        // With a MIME structure libcurl writes these as the message's header.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }
    return curl.perform(error, kind);
}

}  // namespace znet
