#pragma once
// Sending one message over SMTP (libcurl). The caller supplies the header lines already
// encoded (see MimeText.h); this layer adds the MIME structure.

#include "platform/net/Net.h"

#include <string>
#include <vector>

namespace znet {

enum class TlsMode {
    None,      // plain connection
    StartTls,  // plain connection switched to TLS with STARTTLS; refused if not offered
    Implicit,  // TLS from the first byte
};

struct SmtpServer {
    std::string host;
    int port = 25;
    TlsMode tls = TlsMode::None;
    std::string login;     // empty: no AUTH
    std::string password;  // goes to libcurl only
    ConnectionOptions connection = ConnectionOptions::fromEnvironment();
};

struct OutgoingMail {
    std::string sender;                   // envelope sender (MAIL FROM)
    std::vector<std::string> recipients;  // envelope recipients: To, Cc and Bcc together
    // Header lines without line ends, already encoded: From, To, Subject, Date...
    // Folded lines (CRLF + blank) are allowed.
    std::vector<std::string> headers;
    // The text: its content type with charset ("text/plain; charset=utf-8") and bytes.
    // Line ends become CRLF; sent as 8bit, or base64 when a line is too long for SMTP.
    std::string textType;
    std::string text;
    struct Attachment {
        std::string path;      // the file to send
        std::string fileName;  // the name the recipient sees (UTF-8)
    };
    // Without attachments the message is a single part; with them multipart/mixed with
    // the text first and one base64 part per file, in order.
    std::vector<Attachment> attachments;
};

// Connects, authenticates when a login is given, sends and signs off. Every attachment
// must be readable (checked before connecting: a File error otherwise).
bool sendMail(const SmtpServer& server, const OutgoingMail& mail, std::string* error, ErrorKind* kind = nullptr);

}  // namespace znet
