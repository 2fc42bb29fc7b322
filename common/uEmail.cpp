/*
 * Adapts the znet network library to the program. It turns QStrings into UTF-8 and local file
 * names, fills the server settings and message headers, runs the transfer and turns znet errors
 * into translated reasons. The two simple senders share buildSimpleMail and mailSendFile and
 * differ only in what they trace and show. fSendEmail_SMTP checks its arguments in a fixed order
 * and reports through exceptions. pMailLoadFile drives one POP3 session from list through
 * retrieve, parse and save to marking and sign-off.
 */
#include "common/uEmail.h"

#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/net/Http.h"
#include "platform/net/LocalFile.h"
#include "platform/net/MailParser.h"
#include "platform/net/MimeText.h"
#include "platform/net/Pop3.h"
#include "platform/net/Smtp.h"
#include "platform/ui/Prompter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <ctime>

EEmailError::EEmailError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

// A trace line; a log that cannot be written must not stop the mail.
void trace(const QString& line)
{
    try {
        pWriteLog(line);
    } catch (...) {
    }
}

// A failure the user must see: logged and shown in a box.
void showError(const QString& text)
{
    try {
        pWriteLog(text, nullptr, true);
    } catch (...) {
        // When the log cannot be written, the prompter still tells the user, so the failure is not
        // lost.
        zui::prompter().tell(text);
    }
}

// QString::toStdString yields UTF-8, the form text is handed to znet in; file names go through
// localPath instead, in the file system's encoding.
std::string utf8(const QString& s) { return s.toStdString(); }
QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The reason of a failure in the user's words, with the library's own text after it.
QString errorText(const znet::Error& e)
{
    QString reason;
    switch (e.kind) {
    case znet::ErrorKind::Connect:
        reason = fTrs(QStringLiteral("Сервер не найден или не отвечает"));
        break;
    case znet::ErrorKind::Certificate:
        reason = fTrs(QStringLiteral("Сертификат сервера не прошёл проверку"));
        break;
    case znet::ErrorKind::Tls:
        reason = fTrs(QStringLiteral("Не удалось установить защищённое соединение"));
        break;
    case znet::ErrorKind::Login:
        reason = fTrs(QStringLiteral("Сервер отклонил имя пользователя или пароль"));
        break;
    case znet::ErrorKind::Timeout:
        reason = fTrs(QStringLiteral("Сервер не ответил вовремя"));
        break;
    case znet::ErrorKind::Refused:
        reason = fTrs(QStringLiteral("Сервер отклонил письмо"));
        break;
    case znet::ErrorKind::TooLarge:
        reason = fTrs(QStringLiteral("Слишком большой объём данных"));
        break;
    case znet::ErrorKind::File:
        reason = fTrs(QStringLiteral("Ошибка чтения или записи файла"));
        break;
    case znet::ErrorKind::Format:
        reason = fTrs(QStringLiteral("Письмо не удалось разобрать"));
        break;
    case znet::ErrorKind::BadInput:
        reason = fTrs(QStringLiteral("Неверные параметры"));
        break;
    default:
        break;
    }
    const QString detail = fromUtf8(e.detail);
    // Example: a Login error with detail "535 rejected" gives the translated login reason, ": "
    // and then "535 rejected". A kind without a case here gives the detail alone, which may be
    // empty.
    if (reason.isEmpty())
        return detail;
    return detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail;
}

// Connecting failed (as opposed to the server refusing something once connected).
bool isConnectionFailure(const znet::Error& e)
{
    switch (e.kind) {
    case znet::ErrorKind::Connect:
    case znet::ErrorKind::Certificate:
    case znet::ErrorKind::Tls:
        return true;
    case znet::ErrorKind::Timeout:
        // A timeout counts as a connection failure only when it came before the connection was
        // made; once connected it is a send failure.
        return !e.connected;
    default:
        return false;
    }
}

znet::TlsMode tlsForPort(int port)
{
    if (port == 465)
        return znet::TlsMode::Implicit;
    if (port == 587)
        return znet::TlsMode::StartTls;
    // Any other port, 25 and 2525 included, gets no TLS; the simple senders pass any number here.
    return znet::TlsMode::None;
}

QString portText(const QString& text) { return fTrs(QStringLiteral("Неверный порт-")) + text; }

// Every address of the lists, each element read as an address list of its own.
bool collectAddresses(const QStringList& lists, std::vector<znet::ListedAddress>* out, QString* bad)
{
    for (const QString& element : lists) {
        // One element may hold several addresses, so "a@x, Bob <b@y>" yields two entries. The
        // first address that is not plain stops the loop with that address in *bad, and entries
        // already pushed stay in *out.
        for (const znet::ListedAddress& a : znet::splitAddressList(utf8(element))) {
            if (!znet::isPlainAddress(a.address)) {
                *bad = fromUtf8(a.address);
                return false;
            }
            out->push_back(a);
        }
    }
    return true;
}

std::string addressHeader(const char* field, const std::vector<znet::ListedAddress>& list)
{
    std::string line = field;
    line += ": ";
    for (size_t i = 0; i < list.size(); ++i) {
        // Each address after the first goes on a continuation line (CRLF, then a space), folding
        // the header so one line does not grow with the list.
        if (i > 0)
            line += ",\r\n ";
        line += znet::mailbox(list[i].name, list[i].address);
    }
    return line;
}

// The message of the simple senders, or false with the reason in *problem.
bool buildSimpleMail(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                     const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                     const QString& password, const QString& text, znet::SmtpServer* server,
                     znet::OutgoingMail* mail, QString* problem)
{
    bool ok = false;
    // toInt fails on an empty or non-numeric port such as "smtp". Any number passes, and
    // tlsForPort picks the mode from it.
    const int portNumber = port.trimmed().toInt(&ok);
    if (!ok) {
        *problem = portText(port);
        return false;
    }
    server->host = utf8(host.trimmed());
    server->port = portNumber;
    server->tls = tlsForPort(portNumber);
    server->login = utf8(login);
    server->password = utf8(password);

    const std::string sender = utf8(fromAddress.trimmed());
    // An empty sender passes this check; only a non-empty one must be a plain address.
    if (!sender.empty() && !znet::isPlainAddress(sender)) {
        *problem = fTrs(QStringLiteral("Неверный почтовый адрес-")) + fromAddress;
        return false;
    }
    std::vector<znet::ListedAddress> to;
    QString bad;
    // email is one string, but it may list several recipients.
    if (!collectAddresses({email}, &to, &bad)) {
        *problem = fTrs(QStringLiteral("Неверный почтовый адрес-")) + bad;
        return false;
    }
    // Nothing to send to: the email string was blank or split into no address.
    if (to.empty()) {
        *problem = fTrs(QStringLiteral("Не указан эл.ящик"));
        return false;
    }
    mail->sender = sender;
    // Only the bare addresses go to the envelope; the names stay in the To header.
    for (const auto& a : to)
        mail->recipients.push_back(a.address);

    // The sender's name as Windows-1251 encoded-words (UTF-8 for a name 1251 cannot hold).
    std::string from = sender;
    if (!fromName.isEmpty()) {
        std::string words;
        if (!znet::encodeWords(utf8(fromName), "Windows-1251", &words))
            znet::encodeWords(utf8(fromName), "UTF-8", &words);
        from = words + " <" + sender + ">";
    }
    mail->headers.push_back("From: " + from);
    // Replies go to the bare sender address even when From carries a name.
    mail->headers.push_back("Reply-To: " + sender);
    mail->headers.push_back(addressHeader("To", to));
    mail->headers.push_back("Subject: " + znet::headerText(utf8(esub)));
    mail->headers.push_back("Date: " + znet::mailDate(std::time(nullptr)));
    mail->headers.push_back("Message-ID: " + znet::newMessageId(sender));

    std::string body;
    // The body is re-encoded to Windows-1251 when that conversion succeeds. The charset label
    // follows whichever encoding was used, so the receiver decodes the bytes it gets.
    if (znet::convertFromUtf8(utf8(text), "Windows-1251", &body)) {
        mail->textType = "text/html; charset=windows-1251";
    } else {
        body = utf8(text);
        mail->textType = "text/html; charset=utf-8";
    }
    mail->text = body;
    if (!fileName.isEmpty())
        mail->attachments.push_back({localPath(fileName), utf8(QFileInfo(fileName).fileName())});
    return true;
}

// fMailSendFile and pMailSendFile; `procedure` selects the traces and the showing of
// build errors of pMailSendFile.
bool mailSendFile(bool procedure, const QString& fileName, const QString& email, const QString& esub,
                  const QString& fromName, const QString& fromAddress, const QString& host, const QString& port,
                  const QString& login, const QString& password, const QString& text)
{
    // procedure decides three things: the unit name in the trace, whether a build failure is shown
    // or only traced, and whether the attachment line is traced even without a file. A send
    // failure is shown either way.
    const QString unit = procedure ? QStringLiteral("uEmail.pMailSendFile") : QStringLiteral("uEmail.fMailSendFile");
    trace(unit + QStringLiteral(" filename=") + fileName + QStringLiteral(" email=") + email +
          QStringLiteral(" esub=") + esub + QStringLiteral(" from_name=") + fromName +
          QStringLiteral(" from_address=") + fromAddress);

    znet::SmtpServer server;
    znet::OutgoingMail mail;
    QString problem;
    if (!buildSimpleMail(fileName, email, esub, fromName, fromAddress, host, port, login, password, text, &server,
                         &mail, &problem)) {
        const QString line = fTrs(QStringLiteral("Ошибка отправки-")) + problem;
        if (procedure)
            showError(line);
        else
            trace(line);
        return false;
    }
    // Traced for either TLS mode, implicit or STARTTLS.
    if (server.tls != znet::TlsMode::None)
        trace(QStringLiteral("encryption-sslvTLSv1"));
    if (!fileName.isEmpty() || procedure)
        trace(fTrs(QStringLiteral("Прикрепляем файл-")) + fileName);

    trace(QStringLiteral("begin connect"));
    znet::Error error;
    // sendMail runs the whole dialogue with the server; error carries the kind that errorText
    // translates.
    if (!znet::sendMail(server, mail, &error)) {
        showError(fTrs(QStringLiteral("Ошибка отправки-")) + errorText(error));
        return false;
    }
    trace(QStringLiteral("success send message"));
    return true;
}

}  // namespace

bool fDownloadFile(const QString& fileURL, const QString& fileName)
{
    // An address with a password in it is traced without the password.
    QString shown = fileURL;
    const QUrl url(fileURL);
    if (!url.password().isEmpty())
        shown = url.toString(QUrl::RemovePassword);
    trace(QStringLiteral("uEmail.fDownloadFile fileURL=") + shown + QStringLiteral(" FileName=") + fileName);
    znet::DownloadOptions options;
    options.userAgent = "zentor/" + utf8(programVersion());
    znet::Error error;
    // A failure here is only traced, never shown.
    if (znet::downloadFile(utf8(fileURL), localPath(fileName), options, &error))
        return true;
    trace(QStringLiteral("ERROR download file-") + shown + QLatin1Char(' ') + errorText(error));
    return false;
}

bool fMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text)
{
    return mailSendFile(false, fileName, email, esub, fromName, fromAddress, host, port, login, password, text);
}

void pMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text)
{
    mailSendFile(true, fileName, email, esub, fromName, fromAddress, host, port, login, password, text);
}

bool fSendEmail_SMTP(const QString& nameFrom, const QString& emailFrom, const QString& host, const QString& login,
                     const QString& password, int port, const QStringList& to, const QStringList& cc,
                     const QStringList& bcc, const QString& subject, const QString& body,
                     const QStringList& files)
{
    trace(QStringLiteral("uEmail.fSendEmail_SMTP name_from=") + nameFrom + QStringLiteral(" email_from=") +
          emailFrom + QStringLiteral(" host=") + host + QStringLiteral(" login=") + login +
          QStringLiteral(" port=") + QString::number(port));

    // Only the to list is cleared of blank elements before the checks; cc and bcc go to
    // collectAddresses as given.
    QStringList recipients;
    for (const QString& r : to)
        if (!r.trimmed().isEmpty())
            recipients.append(r);
    // The checks run in this order, and the first one that fails is the exception raised: server,
    // login and password, port, sender present, sender containing '@', recipients present.
    if (host.trimmed().isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указан сервер SMTP")));
    if (login.isEmpty() || password.isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указано имя пользователя или пароль")));
    if (port != 25 && port != 2525 && port != 465 && port != 587)
        throw EEmailError(fTrs(QStringLiteral("Не указан верный порт SMTP")));
    if (emailFrom.trimmed().isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указан почтовый адрес отправителя!")));
    if (!emailFrom.contains(QLatin1Char('@')))
        throw EEmailError(fTrs(QStringLiteral("Не указан эл.ящик")));
    // Without a name, the sender's address, untrimmed, also serves as the display name.
    const QString senderName = nameFrom.isEmpty() ? emailFrom : nameFrom;
    if (recipients.isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указан эл.ящик")));

    const std::string sender = utf8(emailFrom.trimmed());
    // A sender that contains '@' can still fail here when znet does not take it as a plain
    // address.
    if (!znet::isPlainAddress(sender))
        throw EEmailError(fTrs(QStringLiteral("Неверный почтовый адрес-")) + emailFrom);
    std::vector<znet::ListedAddress> toList, ccList, bccList;
    QString bad;
    if (!collectAddresses(recipients, &toList, &bad) || !collectAddresses(cc, &ccList, &bad) ||
        !collectAddresses(bcc, &bccList, &bad))
        throw EEmailError(fTrs(QStringLiteral("Неверный почтовый адрес-")) + bad);
    // Checked again after splitting, because non-blank to elements can still yield no address.
    if (toList.empty())
        throw EEmailError(fTrs(QStringLiteral("Не указан эл.ящик")));

    znet::SmtpServer server;
    server.host = utf8(host.trimmed());
    server.login = utf8(login);
    server.password = utf8(password);
    server.port = port;
    server.tls = tlsForPort(port);

    znet::OutgoingMail mail;
    mail.sender = sender;
    // All three lists go to the envelope, but only To and Cc get headers, so Bcc recipients are
    // not named in the message.
    for (const auto* list : {&toList, &ccList, &bccList})
        for (const auto& a : *list)
            mail.recipients.push_back(a.address);
    mail.headers.push_back("From: " + znet::mailbox(utf8(senderName), sender));
    mail.headers.push_back(addressHeader("To", toList));
    if (!ccList.empty())
        mail.headers.push_back(addressHeader("Cc", ccList));
    mail.headers.push_back("Date: " + znet::mailDate(std::time(nullptr)));
    mail.headers.push_back("Subject: " + znet::headerText(utf8(subject)));
    mail.headers.push_back("Message-ID: " + znet::newMessageId(sender));
    mail.textType = "text/plain; charset=utf-8";
    mail.text = utf8(body);
    for (const QString& f : files)
        mail.attachments.push_back({localPath(f), utf8(QFileInfo(f).fileName())});

    znet::Error error;
    if (!znet::sendMail(server, mail, &error)) {
        // Connection failures get their own message asking the user to check the connection.
        // Everything else, login and refusals included, is reported as a send error.
        if (isConnectionFailure(error))
            throw EEmailError(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")) +
                              errorText(error));
        throw EEmailError(fTrs(QStringLiteral("Ошибка отправки-")) + QLatin1Char('\n') + errorText(error));
    }
    trace(QStringLiteral("success send message"));
    return true;
}

void pMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl)
{
    trace(QStringLiteral("uEmail.pMailLoadFile path_i=") + path + QStringLiteral(" host=") + host +
          QStringLiteral(" port=") + port + QStringLiteral(" login=") + login + QStringLiteral(" ssl=") + ssl);
    const QString failure = fTrs(QStringLiteral("Ошибка получения почты-"));

    bool ok = false;
    // A non-numeric port is shown, and no connection is made.
    const int portNumber = port.trimmed().toInt(&ok);
    if (!ok) {
        showError(failure + portText(port));
        return;
    }
    znet::Pop3Server server;
    server.host = utf8(host.trimmed());
    server.port = portNumber;
    server.login = utf8(login);
    server.password = utf8(password);
    static const QStringList tlsSelectors = {QStringLiteral("sslvSSLv2"), QStringLiteral("sslvSSLv23"),
                                             QStringLiteral("sslvSSLv3"), QStringLiteral("sslvTLSv1")};
    // Any of the four selector names means TLS from the first byte; any other value, empty
    // included, means a plain connection. The name selects no protocol version.
    if (tlsSelectors.contains(ssl)) {
        trace(QStringLiteral("encryption-") + ssl);
        server.implicitTls = true;
    }

    // Leaving this routine without signOff drops the connection: the server keeps everything.
    znet::Pop3Session session(server);
    znet::Error error;
    std::vector<int> numbers;
    // This return skips signOff, so nothing is deleted.
    if (!session.list(&numbers, &error)) {
        showError(failure + errorText(error));
        return;
    }
    // An empty mailbox is signed off at once.
    if (numbers.empty()) {
        trace(fTrs(QStringLiteral("Ящик пустой")));
        session.signOff();
        return;
    }

    // Example: "C:/in" becomes "C:/in/". An empty path stays empty, so files are written under
    // their bare names as relative paths.
    const QString folder = path.endsWith(QLatin1Char('/')) || path.isEmpty() ? path : path + QLatin1Char('/');
    trace(QStringLiteral("check message on host"));
    std::vector<int> consumed;
    for (int number : numbers) {
        std::string raw;
        // A retrieval failure ends the whole intake without signOff, so even messages already
        // saved and listed in consumed stay on the server.
        if (!session.retrieve(number, &raw, &error)) {
            showError(failure + errorText(error));
            return;
        }
        znet::ReceivedMail mail;
        if (!znet::parseMail(raw, &mail, &error)) {
            // Kept on the server: nothing of it may be lost.
            showError(failure + errorText(error));
            continue;
        }
        trace(QStringLiteral("Get message from ") + fromUtf8(mail.senderAddress) + QLatin1Char(' ') +
              QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        bool allSaved = true;
        for (const znet::ReceivedPart& file : mail.parts) {
            if (file.fileName.empty())
                continue;
            std::string name = znet::bareFileName(file.fileName);
            // When bareFileName leaves nothing, the literal name attachment is used, with no
            // extension.
            if (name.empty())
                name = "attachment";
            const QString target = folder + fromUtf8(name);
            // A failure to write one part does not stop the other parts of the same message from
            // being written.
            if (znet::writeFileReplacing(localPath(target), file.content, &error)) {
                trace(fTrs(QStringLiteral("Загрузка файла")) + QLatin1Char('-') + target);
            } else {
                showError(failure + errorText(error));
                allSaved = false;
            }
        }
        // A message is deleted later only if every named part was saved. One failed file keeps the
        // whole message on the server, so the next intake may write its other files again.
        if (allSaved)
            consumed.push_back(number);
    }
    // Marked only now, after every message was read: a failure above leaves the mailbox whole.
    for (int number : consumed) {
        // POP3 applies deletions only at sign-off, so returning here without signOff also drops
        // the marks already set.
        if (!session.markForDeletion(number, &error)) {
            showError(failure + errorText(error));
            return;
        }
    }
    // The server deletes the marked messages now.
    session.signOff();
}
