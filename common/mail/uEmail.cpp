/*
 * Sends mail over SMTP, downloads files over HTTP and takes the attached files out of a POP3
 * mailbox into a folder, turning each library failure into a text for the user. fMailSendFile and
 * pMailSendFile build one message with buildSimpleMail and send it through the shared
 * mailSendFile. fSendEmail_SMTP checks its own arguments and reports every failure by throwing
 * EEmailError. fMailLoadFile lists the mailbox, then retrieves, parses and saves each message
 * through MailIntake, and only after the loop marks the fully saved messages for deletion.
 * Overloads without a Feedback use BoxFeedback, which shows message boxes and drops log lines and
 * progress.
 */
#include "common/mail/uEmail.h"

#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/net/Http.h"
#include "platform/net/LocalFile.h"
#include "platform/mail/MailParser.h"
#include "platform/net/MimeText.h"
#include "platform/net/Pop3.h"
#include "platform/net/Smtp.h"
#include "platform/ui/Prompter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <unordered_map>

// The QString is kept beside the converted std::string handed to runtime_error, so catchers can
// read the text without converting back from what().
EEmailError::EEmailError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

using zlog::trace;

// The feedback of the routines as the windows call them: no log pane, the program's
// message boxes.
class BoxFeedback : public zentor::Feedback {
public:
    // Log lines, progress and the busy state go nowhere here; only tell and ask reach the user.
    void logLine(const QString&) override {}
    void progress(qint64, qint64) override {}
    void busy(bool) override {}
    void tell(const QString& text) override { zui::prompter().tell(text); }
    // askDefaultNo is not overridden, so the base class sends it here through ask as well.
    bool ask(const QString& question) override { return zui::prompter().confirm(question); }
};

// A failure the user must see: logged and told.
void showError(zentor::Feedback& feedback, const QString& text)
{
    // Used by the send path and by MailIntake::problem; the trace gets the line whatever the
    // feedback does with it (NullFeedback, for one, drops it).
    trace(text);
    feedback.tell(text);
}

// busy(true) on construction and busy(false) on destruction, so every return or throw out of the
// scope ends the busy state.
class BusyScope {
public:
    explicit BusyScope(zentor::Feedback& feedback) : m_feedback(feedback) { m_feedback.busy(true); }
    ~BusyScope() { m_feedback.busy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    zentor::Feedback& m_feedback;
};

// toStdString yields UTF-8, used for header and address text; localPath uses the file system's
// encoding through QFile::encodeName and is used only for paths handed to the library.
std::string utf8(const QString& s) { return s.toStdString(); }
QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The reason of a failure in the user's words, with the library's own text after it.
QString errorText(znet::ErrorKind kind, const std::string& text)
{
    // For example, kind Login with text "535 denied" gives the login reason + ": 535 denied"; a
    // kind with no case gives the library text alone, and an empty text gives the reason alone.
    QString reason;
    switch (kind) {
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
    case znet::ErrorKind::BadInput:
        reason = fTrs(QStringLiteral("Неверные параметры"));
        break;
    // None and every kind not listed above fall here, leaving reason empty.
    default:
        break;
    }
    const QString detail = fromUtf8(text);
    if (reason.isEmpty())
        return detail;
    return detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail;
}

// 465 means TLS from the first byte, 587 means an upgrade with STARTTLS, and any other port (25 or
// 2525, say) a plain connection.
znet::TlsMode tlsForPort(int port)
{
    if (port == 465)
        return znet::TlsMode::Implicit;
    if (port == 587)
        return znet::TlsMode::StartTls;
    return znet::TlsMode::None;
}

// The port text is appended as given, without trimming, so the user sees exactly what failed to
// parse.
QString portText(const QString& text) { return fTrs(QStringLiteral("Неверный порт-")) + text; }

// Every address of the lists, each element read as an address list of its own.
bool collectAddresses(const QStringList& lists, std::vector<znet::ListedAddress>* out, QString* bad)
{
    for (const QString& element : lists) {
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
    // Each address after the first starts a folded continuation line (CRLF then a blank): "To: A
    // <a@x>,\r\n B <b@y>".
    std::string line = field;
    line += ": ";
    for (size_t i = 0; i < list.size(); ++i) {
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
    // Checks run port, sender, recipients, and the first failure returns; server fields set before
    // a later check fails are left filled, so on false the caller discards server and mail.
    bool ok = false;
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
    // An empty sender address passes this check; only a non-empty one must be a plain address.
    if (!sender.empty() && !znet::isPlainAddress(sender)) {
        *problem = fTrs(QStringLiteral("Неверный почтовый адрес-")) + fromAddress;
        return false;
    }
    std::vector<znet::ListedAddress> to;
    QString bad;
    if (!collectAddresses({email}, &to, &bad)) {
        *problem = fTrs(QStringLiteral("Неверный почтовый адрес-")) + bad;
        return false;
    }
    // Reached when email is blank or holds only separators, so collectAddresses found nothing to
    // reject.
    if (to.empty()) {
        *problem = fTrs(QStringLiteral("Не указан эл.ящик"));
        return false;
    }
    mail->sender = sender;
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
    // Reply-To always carries the bare sender address, without the encoded name.
    mail->headers.push_back("Reply-To: " + sender);
    mail->headers.push_back(addressHeader("To", to));
    mail->headers.push_back("Subject: " + znet::headerText(utf8(esub)));
    // The date is taken at build time, and the Message-ID is derived from the sender address.
    mail->headers.push_back("Date: " + znet::mailDate(std::time(nullptr)));
    mail->headers.push_back("Message-ID: " + znet::newMessageId(sender));

    std::string body;
    // The text is sent as HTML in Windows-1251 when it converts; otherwise its UTF-8 bytes go
    // unchanged with charset utf-8.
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

// fMailSendFile and pMailSendFile; `procedure` selects the traces and the telling of
// build errors of pMailSendFile.
bool mailSendFile(bool procedure, const QString& fileName, const QString& email, const QString& esub,
                  const QString& fromName, const QString& fromAddress, const QString& host, const QString& port,
                  const QString& login, const QString& password, const QString& text, zentor::Feedback& feedback,
                  QString* error)
{
    // procedure only picks this trace prefix and, below, whether build failures are told; send
    // failures are told in both modes.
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
        // pMailSendFile has no error slot, so it tells the user; fMailSendFile only traces and
        // leaves the text in *error for its caller.
        if (procedure)
            showError(feedback, line);
        else
            trace(line);
        return zentor::setError(error, line);
    }
    // The same trace line is written for implicit TLS and for STARTTLS.
    if (server.tls != znet::TlsMode::None)
        trace(QStringLiteral("encryption-sslvTLSv1"));
    // pMailSendFile writes this trace even when no file is attached.
    if (!fileName.isEmpty() || procedure)
        trace(fTrs(QStringLiteral("Прикрепляем файл-")) + fileName);

    trace(QStringLiteral("begin connect"));
    // The busy state covers only the network send, after every build check has passed.
    const BusyScope busy(feedback);
    std::string failure;
    znet::ErrorKind kind = znet::ErrorKind::None;
    if (!znet::sendMail(server, mail, &failure, &kind)) {
        // For example, a Timeout failure becomes the send prefix + timeout reason + ": " + library
        // text, shown and put in *error.
        const QString line = fTrs(QStringLiteral("Ошибка отправки-")) + errorText(kind, failure);
        showError(feedback, line);
        return zentor::setError(error, line);
    }
    trace(QStringLiteral("success send message"));
    return true;
}

// One message of the mailbox for the user.
QString messageLabel(const znet::Pop3Message& message)
{
    // The number is the one from the listing, so labels stay the same after a reconnect renumbers
    // messages.
    return fTrs(QStringLiteral("Письмо")) + QStringLiteral(" №") + QString::number(message.number);
}

}  // namespace

// The address goes to the library with its password; only the traced copy drops it. On failure
// *error gets the reason without any prefix.
bool fDownloadFile(const QString& fileURL, const QString& fileName, QString* error)
{
    // An address with a password in it is traced without the password.
    QString shown = fileURL;
    const QUrl url(fileURL);
    // An address QUrl cannot parse yields an empty password, so it is traced as given.
    if (!url.password().isEmpty())
        shown = url.toString(QUrl::RemovePassword);
    trace(QStringLiteral("uEmail.fDownloadFile fileURL=") + shown + QStringLiteral(" FileName=") + fileName);
    znet::DownloadOptions options;
    // The user agent sent with the request is "zentor/" followed by the program version.
    options.userAgent = "zentor/" + utf8(programVersion());
    std::string failure;
    znet::ErrorKind kind = znet::ErrorKind::None;
    if (znet::downloadFile(utf8(fileURL), localPath(fileName), options, &failure, &kind))
        return true;
    const QString reason = errorText(kind, failure);
    trace(QStringLiteral("ERROR download file-") + shown + QLatin1Char(' ') + reason);
    return zentor::setError(error, reason);
}

// Returns false with *error set on a build or send failure; send failures are also told through
// feedback.
bool fMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text, zentor::Feedback& feedback, QString* error)
{
    return mailSendFile(false, fileName, email, esub, fromName, fromAddress, host, port, login, password, text,
                        feedback, error);
}

// The result is dropped: the user learns of every failure through feedback.
void pMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text, zentor::Feedback& feedback)
{
    mailSendFile(true, fileName, email, esub, fromName, fromAddress, host, port, login, password, text, feedback,
                 nullptr);
}

// The window's form: failures appear in the program's message boxes.
bool fMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text)
{
    BoxFeedback boxes;
    return fMailSendFile(fileName, email, esub, fromName, fromAddress, host, port, login, password, text, boxes);
}

void pMailSendFile(const QString& fileName, const QString& email, const QString& esub, const QString& fromName,
                   const QString& fromAddress, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& text)
{
    BoxFeedback boxes;
    pMailSendFile(fileName, email, esub, fromName, fromAddress, host, port, login, password, text, boxes);
}

// Every failure is thrown as EEmailError; the function returns true or throws, never false. Checks
// run in the order written, so the first failing one decides the message.
bool fSendEmail_SMTP(const QString& nameFrom, const QString& emailFrom, const QString& host, const QString& login,
                     const QString& password, int port, const QStringList& to, const QStringList& cc,
                     const QStringList& bcc, const QString& subject, const QString& body,
                     const QStringList& files)
{
    trace(QStringLiteral("uEmail.fSendEmail_SMTP name_from=") + nameFrom + QStringLiteral(" email_from=") +
          emailFrom + QStringLiteral(" host=") + host + QStringLiteral(" login=") + login +
          QStringLiteral(" port=") + QString::number(port));

    // Blank entries are dropped from `to` only; cc and bcc go to collectAddresses unfiltered.
    QStringList recipients;
    for (const QString& r : to)
        if (!r.trimmed().isEmpty())
            recipients.append(r);
    if (host.trimmed().isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указан сервер SMTP")));
    if (login.isEmpty() || password.isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указано имя пользователя или пароль")));
    // Only these four ports pass; tlsForPort then gives plain connections for 25 and 2525.
    if (port != 25 && port != 2525 && port != 465 && port != 587)
        throw EEmailError(fTrs(QStringLiteral("Не указан верный порт SMTP")));
    if (emailFrom.trimmed().isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указан почтовый адрес отправителя!")));
    // A quick '@' test; the full address check follows after the recipient count.
    if (!emailFrom.contains(QLatin1Char('@')))
        throw EEmailError(fTrs(QStringLiteral("Не указан эл.ящик")));
    // With no name the address itself is shown as the sender's name.
    const QString senderName = nameFrom.isEmpty() ? emailFrom : nameFrom;
    if (recipients.isEmpty())
        throw EEmailError(fTrs(QStringLiteral("Не указан эл.ящик")));

    const std::string sender = utf8(emailFrom.trimmed());
    if (!znet::isPlainAddress(sender))
        throw EEmailError(fTrs(QStringLiteral("Неверный почтовый адрес-")) + emailFrom);
    std::vector<znet::ListedAddress> toList, ccList, bccList;
    QString bad;
    // The || stops at the first list with a bad address, so bad holds only that list's first
    // rejected entry.
    if (!collectAddresses(recipients, &toList, &bad) || !collectAddresses(cc, &ccList, &bad) ||
        !collectAddresses(bcc, &bccList, &bad))
        throw EEmailError(fTrs(QStringLiteral("Неверный почтовый адрес-")) + bad);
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
    // Bcc addresses join the envelope recipients but get no header, so the other recipients do not
    // see them.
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
    // Plain UTF-8 text, unlike the HTML of buildSimpleMail.
    mail.textType = "text/plain; charset=utf-8";
    mail.text = utf8(body);
    for (const QString& f : files)
        mail.attachments.push_back({localPath(f), utf8(QFileInfo(f).fileName())});

    std::string failure;
    znet::ErrorKind kind = znet::ErrorKind::None;
    if (!znet::sendMail(server, mail, &failure, &kind)) {
        // Connection failures get their own prefix asking the user to check the connection; every
        // other failure gets the general send prefix and a line break.
        if (znet::isConnectionFailure(kind))
            throw EEmailError(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")) +
                              errorText(kind, failure));
        throw EEmailError(fTrs(QStringLiteral("Ошибка отправки-")) + QLatin1Char('\n') + errorText(kind, failure));
    }
    trace(QStringLiteral("success send message"));
    return true;
}


namespace {

// One run of the mailbox intake: the names it gave its files, the messages it may let go.
class MailIntake {
public:
    // m_nameLimit is computed from m_localFolder in the initializer list, which works because
    // m_localFolder is declared before it; the limit is read once per run.
    MailIntake(const QString& folder, zentor::Feedback& feedback)
        : m_folder(folder),
          m_localFolder(localPath(folder)),
          m_nameLimit(znet::maxFileNameBytes(m_localFolder)),
          m_feedback(feedback),
          m_failure(fTrs(QStringLiteral("Ошибка получения почты-")))
    {
    }

    // Told once and remembered; the intake goes on.
    void problem(const QString& text)
    {
        // Every problem is shown as it happens; only the first one is kept for the caller's error
        // slot.
        const QString line = m_failure + text;
        showError(m_feedback, line);
        if (m_firstProblem.isEmpty())
            m_firstProblem = line;
    }
    const QString& firstProblem() const { return m_firstProblem; }

    // Saves every file of the message; true when all of them were saved.
    bool saveFiles(const znet::ReceivedMail& mail)
    {
        bool allSaved = true;
        for (const znet::ReceivedPart& part : mail.parts) {
            // Parts without a file name, such as the message text, are not saved.
            if (part.fileName.empty())
                continue;
            // A name that reduces to nothing is saved as "attachment"; every name is then cut to
            // the folder's byte limit.
            std::string name = znet::bareFileName(part.fileName);
            if (name.empty())
                name = "attachment";
            name = znet::fitFileName(name, m_nameLimit);
            const std::string unique = freeName(name);
            const QString target = m_folder + fromUtf8(unique);
            std::string failure;
            // An existing file from an earlier run is overwritten; the name is recorded only after
            // a successful write.
            if (znet::writeFileReplacing(m_localFolder + unique, part.content, &failure)) {
                m_saved.insert(unique);
                const QString line = fTrs(QStringLiteral("Загрузка файла")) + QLatin1Char('-') + target;
                trace(line);
                m_feedback.logLine(line);
            } else {
                // A failed write makes saveFiles return false, so the message is not consumed and
                // stays on the server.
                problem(errorText(znet::ErrorKind::File, failure));
                allSaved = false;
            }
        }
        return allSaved;
    }

private:
    // The name itself unless this intake saved a file under it (a file from before is
    // replaced), else the first numbered variant that neither this intake nor the folder has.
    std::string freeName(const std::string& name) const
    {
        // Two parts named "a.pdf": the first is saved as a.pdf, the second as
        // numberedFileName("a.pdf", 2) unless that name already exists in the folder, then 3, and
        // so on.
        if (!m_saved.count(name))
            return name;
        for (int n = 2;; ++n) {
            const std::string candidate = znet::numberedFileName(name, n, m_nameLimit);
            if (!m_saved.count(candidate) && !QFileInfo::exists(m_folder + fromUtf8(candidate)))
                return candidate;
        }
    }

    QString m_folder;
    std::string m_localFolder;
    std::size_t m_nameLimit;
    zentor::Feedback& m_feedback;
    QString m_failure;
    QString m_firstProblem;
    // The names this run has written, so that two files of one run never land on the same name.
    std::set<std::string> m_saved;
};

}  // namespace

bool fMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl, zentor::Feedback& feedback, QString* error)
{
    // The default limits of MailIntakeLimits apply.
    return fMailLoadFile(path, host, port, login, password, ssl, MailIntakeLimits(), feedback, error);
}

bool fMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl, const MailIntakeLimits& intakeLimits,
                   zentor::Feedback& feedback, QString* error)
{
    trace(QStringLiteral("uEmail.pMailLoadFile path_i=") + path + QStringLiteral(" host=") + host +
          QStringLiteral(" port=") + port + QStringLiteral(" login=") + login + QStringLiteral(" ssl=") + ssl);
    // "C:/in" becomes "C:/in/"; an empty path stays empty, so names are then relative to the
    // current folder.
    const QString folder = path.endsWith(QLatin1Char('/')) || path.isEmpty() ? path : path + QLatin1Char('/');
    MailIntake intake(folder, feedback);
    // Reports text, then returns false with the first problem of the run in *error, which may be
    // an earlier problem than text.
    auto give_up = [&](const QString& text) {
        intake.problem(text);
        return zentor::setError(error, intake.firstProblem());
    };

    bool ok = false;
    const int portNumber = port.trimmed().toInt(&ok);
    if (!ok)
        return give_up(portText(port));
    znet::Pop3Server server;
    server.host = utf8(host.trimmed());
    server.port = portNumber;
    server.login = utf8(login);
    server.password = utf8(password);
    // Any of these four values turns on TLS from the first byte; any other value means a plain
    // connection.
    static const QStringList tlsSelectors = {QStringLiteral("sslvSSLv2"), QStringLiteral("sslvSSLv23"),
                                             QStringLiteral("sslvSSLv3"), QStringLiteral("sslvTLSv1")};
    if (tlsSelectors.contains(ssl)) {
        trace(QStringLiteral("encryption-") + ssl);
        server.implicitTls = true;
    }
    // Negative limits become 0 for size and parse time; the time per message is at least 1 second.
    // Parsing uses the same byte limit as retrieval.
    server.maxMessageBytes = static_cast<std::size_t>(std::max<qint64>(intakeLimits.maxMessageBytes, 0));
    server.messageTimeoutSec = std::max(intakeLimits.maxSeconds, 1);
    znet::ParseLimits limits;
    limits.maxBytes = server.maxMessageBytes;
    limits.maxDepth = intakeLimits.maxNesting;
    limits.maxTime = std::chrono::seconds(std::max(intakeLimits.maxParseSeconds, 0));

    const BusyScope busy(feedback);
    // Leaving without signOff drops the connection: the server keeps every message.
    auto session = std::make_unique<znet::Pop3Session>(server);
    std::string failure;
    znet::ErrorKind kind = znet::ErrorKind::None;
    std::vector<znet::Pop3Message> listing;
    // A listing failure ends the run before any message is read.
    if (!session->list(&listing, &failure, &kind))
        return give_up(errorText(kind, failure));
    // An empty mailbox is a success; the session is closed properly.
    if (listing.empty()) {
        trace(fTrs(QStringLiteral("Ящик пустой")));
        session->signOff();
        return true;
    }

    trace(QStringLiteral("check message on host"));
    // After a broken retrieval the rest is read over a new connection, where the messages
    // are found again by their unique ids (numbers may have moved).
    std::unordered_map<std::string, int> renumbered;
    bool reconnected = false;
    // Before any reconnect a message keeps its listed number; after one, its number comes from the
    // new listing by uid, with 0 when the uid is missing (listed as 5 before, it may be 3 once two
    // earlier messages have gone).
    auto currentNumber = [&](const znet::Pop3Message& m) {
        if (!reconnected)
            return m.number;
        const auto it = renumbered.find(m.uid);
        return it == renumbered.end() ? 0 : it->second;
    };
    // The suffix every per-message problem carries: the message was left on the server.
    const QString kept = QStringLiteral(": ") + fTrs(QStringLiteral("оставлено на сервере")) + QStringLiteral(" - ");
    std::vector<znet::Pop3Message> consumed;
    for (size_t i = 0; i < listing.size(); ++i) {
        // Called before each message, so the bar shows the messages already handled; the call
        // after the loop fills it.
        feedback.progress(qint64(i), qint64(listing.size()));
        const znet::Pop3Message& message = listing[i];
        const int number = currentNumber(message);
        if (number == 0)
            continue;  // gone from the server meanwhile
        // The size from the listing is checked before retrieving, so an oversized message is never
        // downloaded and stays on the server.
        if (message.size > server.maxMessageBytes) {
            intake.problem(messageLabel(message) + kept +
                           errorText(znet::ErrorKind::TooLarge, std::to_string(message.size) + " > " +
                                                                    std::to_string(server.maxMessageBytes)));
            continue;
        }
        std::string raw;
        if (!session->retrieve(number, &raw, &failure, &kind)) {
            intake.problem(messageLabel(message) + kept + errorText(kind, failure));
            // When the last message fails and nothing was consumed, nothing remains to read or
            // mark, so no reconnect is made.
            if (i + 1 == listing.size() && consumed.empty())
                break;
            // The connection may be gone with the broken transfer. Nothing is marked yet, so
            // dropping it loses nothing.
            const bool haveIds =
                std::all_of(listing.begin(), listing.end(), [](const znet::Pop3Message& m) { return !m.uid.empty(); });
            if (!haveIds)
                return give_up(fTrs(QStringLiteral("Сервер не даёт письмам постоянных номеров, остальные письма "
                                                   "оставлены на сервере")));
            // Replacing the pointer destroys the old session without signOff.
            session = std::make_unique<znet::Pop3Session>(server);
            std::vector<znet::Pop3Message> again;
            if (!session->list(&again, &failure, &kind))
                return give_up(errorText(kind, failure));
            // reconnected stays true for the rest of the run, including the marking loop; the
            // failed message is not retried.
            reconnected = true;
            renumbered.clear();
            for (const znet::Pop3Message& m : again)
                if (!m.uid.empty())
                    renumbered.emplace(m.uid, m.number);
            continue;
        }
        znet::ReceivedMail mail;
        // A message that cannot be parsed stays on the server; the failure text comes from the
        // parser.
        if (!znet::parseMail(raw, &mail, &failure, limits)) {
            intake.problem(messageLabel(message) + kept + fTrs(QStringLiteral("Письмо не удалось разобрать")) +
                           QStringLiteral(": ") + fromUtf8(failure));
            continue;
        }
        trace(QStringLiteral("Get message from ") + fromUtf8(mail.senderAddress) + QLatin1Char(' ') +
              QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        // Only a message whose every file was saved is consumed; a message with no files counts as
        // fully saved and is deleted.
        if (intake.saveFiles(mail))
            consumed.push_back(message);
    }
    feedback.progress(qint64(listing.size()), qint64(listing.size()));

    // Marked only now, after every message was read: a failure above leaves the mailbox whole.
    for (const znet::Pop3Message& message : consumed) {
        // After a reconnect the deletion uses the new numbers; a message missing from the new
        // listing is skipped.
        const int number = currentNumber(message);
        if (number == 0)
            continue;
        if (!session->markForDeletion(number, &failure, &kind))
            return give_up(errorText(kind, failure));
    }
    session->signOff();
    // Problems along the way still make the result false, even though the consumed messages were
    // deleted and their files saved.
    if (!intake.firstProblem().isEmpty())
        return zentor::setError(error, intake.firstProblem());
    return true;
}

// The window's form with default limits; the result is dropped, since every problem was already
// shown in a message box.
void pMailLoadFile(const QString& path, const QString& host, const QString& port, const QString& login,
                   const QString& password, const QString& ssl)
{
    BoxFeedback boxes;
    fMailLoadFile(path, host, port, login, password, ssl, boxes);
}
