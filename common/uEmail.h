#pragma once
// The mail and download client: one file over HTTP(S), a file sent by SMTP (two simple
// senders for the price desk's own settings and a full one with recipient lists), and
// every attachment of a POP3 mailbox fetched into a folder. All calls block.
//
// TLS always verifies the server's certificate and host name. The environment variable
// ZENTOR_CA_FILE names a PEM file of certificates to trust instead of the system's store
// (for a company's own mail server); ZENTOR_CONNECT_TO redirects connections as curl's
// --connect-to ("host:port:address:port", several separated by commas).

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
// arrived with a success status. Failures are logged, never shown; false then, and
// fileName is left as it was.
bool fDownloadFile(const QString& fileURL, const QString& fileName);

// Sends fileName (none when empty) to email with the subject esub and the HTML text text.
// Port 465 uses TLS from the first byte, 587 STARTTLS, other ports a plain connection.
// Shows its errors itself; false on any failure.
bool fMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text);
// The same as a procedure: shows every failure, including one while building the message.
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

// Fetches every message of the mailbox, saves each attached file into the folder path under
// its own bare file name (an existing file is replaced) and lets the server delete every
// message whose files were all saved. ssl one of "sslvSSLv2", "sslvSSLv23", "sslvSSLv3",
// "sslvTLSv1" means POP3 over TLS. Shows its errors itself.
void pMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl);
