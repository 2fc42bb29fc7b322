#pragma once
// The mail and download client: one file over HTTP(S), a file sent by SMTP (two simple
// senders for the price desk's own settings and a full one with recipient lists), and
// every attachment of a POP3 mailbox fetched into a folder. All calls block.
//
// TLS always verifies the server's certificate and host name. The environment variable
// ZENTOR_CA_FILE names a PEM file of certificates to trust instead of the system's store
// (for a company's own mail server); ZENTOR_CONNECT_TO redirects connections as curl's
// --connect-to ("host:port:address:port", several separated by commas).

#include "common/Feedback.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

// The failure raised by fSendEmail_SMTP; message() is the text for the user.
class EEmailError : public std::runtime_error {
public:
    explicit EEmailError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// GETs fileURL and writes the answer to fileName (replacing it) only when the whole answer
// arrived with a success status. Failures are logged, never shown; false then, with the
// reason in *error, and fileName is left as it was.
bool fDownloadFile(const QString& fileURL, const QString& fileName, QString* error = nullptr);

// Sends fileName (none when empty) to email with the subject esub and the HTML text text.
// Port 465 uses TLS from the first byte, 587 STARTTLS, other ports a plain connection.
// Failures to send are logged and told to feedback; a message that cannot be built (bad
// port or address) is only logged. False on any failure, with the reason in *error.
bool fMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text, zentor::Feedback& feedback,
                   QString* error = nullptr);
// The same as a procedure: tells every failure, including one while building the message.
void pMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text, zentor::Feedback& feedback);
// The two with the program's message boxes as their feedback.
bool fMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text);
void pMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text);

// Sends a plain-text message with attachments to the three lists. Checks its arguments
// first (server, login and password, port 25/2525/465/587, sender, recipients); 465 uses
// TLS from the first byte, 587 STARTTLS, 25 and 2525 a plain connection. True once the
// server took the message; every failure raises EEmailError and shows nothing.
bool fSendEmail_SMTP(const QString& nameFrom, const QString& emailFrom, const QString& host, const QString& login,
                     const QString& password, int port, const QStringList& to, const QStringList& cc,
                     const QStringList& bcc, const QString& subject, const QString& body,
                     const QStringList& files);

// The mailbox intake: fetches every message, saves each file it carries into the folder
// path and lets the server delete the messages whose files were all saved. ssl one of
// "sslvSSLv2", "sslvSSLv23", "sslvSSLv3", "sslvTLSv1" means POP3 over TLS.
//
// A file goes under its own bare file name (cut to what the file system takes, keeping the
// extension); a file of that name already in the folder is replaced, but never one this
// intake saved: the next file of the same name becomes "name (2).ext", "name (3).ext"...
// (a name no file in the folder has yet). A part without a name is saved as "attachment"
// with the extension of its type.
//
// A message that is too large, cannot be read in time or cannot be parsed stays on the
// server, is told once, and the rest of the mailbox is still read. Every failure is
// logged and told to feedback; progress goes by messages. False when the mailbox could
// not be read or anything stayed behind, with the first failure in *error.
bool fMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl, zentor::Feedback& feedback,
                   QString* error = nullptr);
// What one message may cost the intake; larger, deeper or slower messages stay on the server.
struct MailIntakeLimits {
    qint64 maxMessageBytes = 256 * 1024 * 1024;
    int maxNesting = 32;    // multiparts and attached messages inside each other
    int maxSeconds = 600;   // to retrieve one message
    int maxParseSeconds = 60;
};
bool fMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl, const MailIntakeLimits& limits,
                   zentor::Feedback& feedback, QString* error = nullptr);
// The same with the program's message boxes as its feedback.
void pMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl);
