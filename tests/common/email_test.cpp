// The mail routines against the servers started by ./test: the SMTP sink (plain, STARTTLS
// and TLS listeners, all requiring AUTH) and dovecot (POP3 and POP3S). The well-known ports
// the senders insist on (2525, 587, 465) are redirected to the sink's ports with
// ZENTOR_CONNECT_TO; certificates are still checked against the name the routine was given.
// Every POP3 test uses a mailbox of its own; messages are delivered by writing them into
// the maildir.
#include "common/mail/uEmail.h"
#include "common/uLogFile.h"
#include "platform/mail/MailParser.h"
#include "platform/net/MimeText.h"
#include "platform/net/Pop3.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;
using ztest::ScopedEnv;
using ztest::Delivered;
using ztest::deliveredTo;

// A parse failure is recorded as a non-fatal failure with the parser's error text, and the partly
// filled mail is still returned so the caller's checks report too.
znet::ReceivedMail parsed(const Delivered& d)
{
    znet::ReceivedMail mail;
    std::string error;
    EXPECT_TRUE(znet::parseMail(d.raw, &mail, &error)) << error;
    return mail;
}

// Gives addresses such as "buyer-" followed by 32 hex digits and "@example.com"; Id128 drops
// braces and hyphens. The random part keeps each test's message apart in the shared sink folder,
// which is what lets deliveredTo match by recipient.
QString uniqueAddress(const char* who)
{
    return QString::fromLatin1(who) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128) +
           QStringLiteral("@example.com");
}

// Redirects host:wellKnownPort to the sink's listener.
QString route(const QString& host, int wellKnownPort, const QString& sinkPort)
{
    return host + QLatin1Char(':') + QString::number(wellKnownPort) + QStringLiteral(":127.0.0.1:") + sinkPort;
}

// Returns the text of the EEmailError the call throws; other exception types pass through and end
// the test. When nothing is thrown a failure is recorded and an empty string returned, so the
// caller's check fails too.
QString expectThrow(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EEmailError& e) {
        return e.message();
    }
    ADD_FAILURE() << "no EEmailError raised";
    return {};
}

// The whole log of the current module, or empty when it cannot be opened; tests search it for
// expected lines and for passwords that must be absent.
QString logText()
{
    QFile f(zlog::logFilePath(zlog::currentModuleName()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each byte value 0 to 255 once, then CRLF, a lone dot, CRLF and one more line, 283 bytes in all,
// covering NUL, high bytes and the SMTP end-of-data sequence.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b + QByteArray("\r\n.\r\nline after a lone dot\n");
}

// A loopback port nobody listens on.
int closedPort()
{
    // Binding to port 0 makes the kernel choose a free loopback port, read back before the socket
    // is closed; listen is never called, so nothing in this process accepts connections there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port comes back in network byte order and is converted for the caller.
    return ntohs(a.sin_port);
}

// Each ZT_SERVER_SETTING line pairs a name the tests use with the environment variable describing
// the SMTP sink of the run.
#define SMTP_SETTINGS()                                   \
    ZT_SERVER_SETTING(plainPort, "ZT_SMTP_PORT");         \
    ZT_SERVER_SETTING(startTlsPort, "ZT_SMTP_STARTTLS_PORT"); \
    ZT_SERVER_SETTING(tlsPort, "ZT_SMTP_TLS_PORT");       \
    ZT_SERVER_SETTING(user, "ZT_SMTP_USER");              \
    ZT_SERVER_SETTING(password, "ZT_SMTP_PASSWORD");      \
    ZT_SERVER_SETTING(caFile, "ZT_SMTP_CA_FILE");         \
    ZT_SERVER_SETTING(messages, "ZT_SMTP_MESSAGES")

using ztest::Mailbox;

// Reads a stored message from tests/fixtures/mail under the source folder.
QByteArray fixture(const char* name)
{
    return readAll(ztest::sourceDir() + QStringLiteral("/tests/fixtures/mail/") + QLatin1String(name));
}

// A message with one attachment per (Content-Disposition file name parameter, bytes).
QByteArray message(const QList<QPair<QByteArray, QByteArray>>& files)
{
    // Builds a supplier's message: without files a single text/plain part; otherwise
    // multipart/mixed with boundary "b", a text part, then one base64 part per pair. The parameter
    // is inserted as given after "attachment; ", so tests can pass quoted, unquoted or RFC 2231
    // forms; for example the pair ("filename=\"p.xls\"", "x") gives a part whose body is "eA==".
    QByteArray m = "From: Supplier <supplier@example.com>\r\nTo: prices@example.com\r\nSubject: price\r\n"
                   "MIME-Version: 1.0\r\n";
    if (files.isEmpty())
        return m + "Content-Type: text/plain; charset=utf-8\r\n\r\nNo attachment today.\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nprices\r\n";
    for (const auto& [parameter, bytes] : files)
        m += "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; " + parameter + "\r\n\r\n" + bytes.toBase64() + "\r\n";
    // The closing delimiter "--b--" ends the multipart; a test that cuts a message short searches
    // for it.
    return m + "--b--\r\n";
}

// tlsPort, password and caFile have the same names as in SMTP_SETTINGS, so a test uses one of the
// two macros, never both.
#define POP3_SETTINGS()                              \
    ZT_SERVER_SETTING(host, "ZT_POP3_HOST");         \
    ZT_SERVER_SETTING(port, "ZT_POP3_PORT");         \
    ZT_SERVER_SETTING(tlsPort, "ZT_POP3S_PORT");     \
    ZT_SERVER_SETTING(password, "ZT_POP3_PASSWORD"); \
    ZT_SERVER_SETTING(caFile, "ZT_POP3_CA_FILE");    \
    ZT_SERVER_SETTING(home, "ZT_POP3_HOME")

}  // namespace

// Only the first failing check is reported, in the fixed order.
TEST(EmailSmtp, ChecksStopAtTheFirstFailure)
{
    ztest::ProgramFolder folder;
    struct Case {
        QString host, login, password;
        int port;
        QString from;
        QStringList to;
        QString expected;
    };
    const QStringList to{QStringLiteral("buyer@example.com")};
    // Each row passes the checks the rows above it fail and fails the next one, which pins the
    // order: host, then login and password, then port (26 refused, 2525, 465, 587 and 25
    // accepted), then sender; a sender without "@" gets the same message as missing recipients, an
    // empty list or one holding only a space.
    const Case cases[] = {
        {"", "", "", 26, "", {}, "Не указан сервер SMTP"},
        {"smtp.example.com", "", "pw", 26, "", {}, "Не указано имя пользователя или пароль"},
        {"smtp.example.com", "user", "", 26, "", {}, "Не указано имя пользователя или пароль"},
        {"smtp.example.com", "user", "pw", 26, "", {}, "Не указан верный порт SMTP"},
        {"smtp.example.com", "user", "pw", 2525, "", {}, "Не указан почтовый адрес отправителя!"},
        {"smtp.example.com", "user", "pw", 465, "shop.example.com", to, "Не указан эл.ящик"},
        {"smtp.example.com", "user", "pw", 587, "shop@example.com", {}, "Не указан эл.ящик"},
        {"smtp.example.com", "user", "pw", 25, "shop@example.com", {QStringLiteral(" ")}, "Не указан эл.ящик"},
    };
    // Every expected text is a check message, so each call has to throw before any connection is
    // tried.
    for (const Case& c : cases) {
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), c.from, c.host, c.login, c.password, c.port, c.to, {}, {},
                            QStringLiteral("s"), QStringLiteral("b"), {});
        });
        EXPECT_EQ(message, c.expected) << c.port << " " << c.from.toStdString();
    }
}

// No attachments: one text/plain part in UTF-8; port 2525 is a plain connection. The sender
// address stands in for an empty name; Bcc reaches the envelope only.
TEST(EmailSmtp, SinglePartMessageOnPort2525)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // Only localhost:2525 is redirected, to the plain listener, which the listener field of the
    // metadata confirms.
    const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 2525, plainPort));
    const QString to = uniqueAddress("buyer"), cc = uniqueAddress("copy"), bcc = uniqueAddress("hidden");
    const QString subject = QStringLiteral("Заказ № 17 от 15.01.2025");
    // The line holding only a dot would end the SMTP data early if sent unescaped; the exact
    // content check below shows it arrived whole.
    const QString body = QStringLiteral("Добрый день!\nПросим принять заказ.\n.\nСпасибо");
    ASSERT_TRUE(fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user,
                                password, 2525, {to}, {cc}, {bcc}, subject, body, {}));

    const Delivered d = deliveredTo(to);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("plain"));
    EXPECT_TRUE(d.meta.value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(d.meta.value(QStringLiteral("mail_from")).toString(), QStringLiteral("shop@example.com"));
    const QJsonArray rcpt = d.meta.value(QStringLiteral("rcpt_tos")).toArray();
    // Cc and Bcc are both envelope recipients, while the next check finds the Bcc address nowhere
    // in the stored text.
    EXPECT_TRUE(rcpt.contains(cc) && rcpt.contains(bcc));
    EXPECT_EQ(d.raw.find(bcc.toStdString()), std::string::npos);
    // The leading CRLF makes these match only as header lines after another line.
    EXPECT_NE(d.raw.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(d.raw.find("\r\nMessage-ID: <"), std::string::npos);

    const znet::ReceivedMail mail = parsed(d);
    EXPECT_EQ(mail.mimeType, "text/plain");
    EXPECT_EQ(QString::fromStdString(mail.subject), subject);
    EXPECT_EQ(mail.senderName, "shop@example.com");
    EXPECT_EQ(mail.senderAddress, "shop@example.com");
    ASSERT_EQ(mail.parts.size(), 1u);
    EXPECT_EQ(mail.parts[0].charset, "utf-8");
    // Each LF is expected as CRLF plus one CRLF at the end, so "a\nb" would come back as
    // "a\r\nb\r\n".
    EXPECT_EQ(QString::fromStdString(mail.parts[0].content), QString(body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Two attachments: multipart/mixed with the text and two files, over STARTTLS on 587.
TEST(EmailSmtp, ThreePartMessageOverStartTlsOn587)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 587, startTlsPort));
    // Trusting the test CA is what lets the sink's certificate pass; it is still checked against
    // "localhost".
    const ScopedEnv caEnv("ZENTOR_CA_FILE", caFile);
    const QString cyrillicName = QStringLiteral("Заказ №5 для ООО «Фармация» от 15.01.2025.xls");
    folder.write(cyrillicName, allBytes());
    folder.write(QStringLiteral("order.csv"), "code;qty\r\n1;2\r\n");
    const QString to = uniqueAddress("buyer");
    ASSERT_TRUE(fSendEmail_SMTP(QStringLiteral("Аптека «Здоровье»"), QStringLiteral("shop@example.com"),
                                QStringLiteral("localhost"), user, password, 587, {to}, {}, {},
                                QStringLiteral("Заказ"), QStringLiteral("Заказ во вложении"),
                                {folder.file(cyrillicName), folder.file(QStringLiteral("order.csv"))}));

    const Delivered d = deliveredTo(to);
    ASSERT_TRUE(d.found);
    // The starttls listener together with tls set to true shows the session was upgraded before
    // sending.
    EXPECT_EQ(d.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("starttls"));
    EXPECT_TRUE(d.meta.value(QStringLiteral("tls")).toBool());
    const znet::ReceivedMail mail = parsed(d);
    EXPECT_EQ(mail.mimeType, "multipart/mixed");
    EXPECT_EQ(QString::fromStdString(mail.senderName), QStringLiteral("Аптека «Здоровье»"));
    // The text part comes first, then the attachments in the order they were passed.
    ASSERT_EQ(mail.parts.size(), 3u);
    EXPECT_EQ(mail.parts[0].mimeType, "text/plain");
    EXPECT_EQ(mail.parts[0].charset, "utf-8");
    EXPECT_EQ(QString::fromStdString(mail.parts[0].content).trimmed(), QStringLiteral("Заказ во вложении"));
    EXPECT_EQ(QString::fromStdString(mail.parts[1].fileName), cyrillicName);
    // Every byte value and the dot lines come back unchanged.
    EXPECT_EQ(QByteArray::fromStdString(mail.parts[1].content), allBytes());
    EXPECT_EQ(mail.parts[2].fileName, "order.csv");
    EXPECT_EQ(mail.parts[2].content, "code;qty\r\n1;2\r\n");
}

TEST(EmailSmtp, ImplicitTlsOn465)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // Port 465 goes to the listener that speaks TLS from the first byte.
    const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 465, tlsPort));
    const ScopedEnv caEnv("ZENTOR_CA_FILE", caFile);
    const QString to = uniqueAddress("buyer");
    ASSERT_TRUE(fSendEmail_SMTP(QStringLiteral("Shop"), QStringLiteral("shop@example.com"),
                                QStringLiteral("localhost"), user, password, 465, {to}, {}, {},
                                QStringLiteral("TLS"), QStringLiteral("text"), {}));
    const Delivered d = deliveredTo(to);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("tls"));
    EXPECT_TRUE(d.meta.value(QStringLiteral("tls")).toBool());
}

// A certificate nobody vouches for, or one for another name, is a connection failure.
TEST(EmailSmtp, RefusedCertificateIsAConnectionFailure)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    struct Case {
        QString host;
        int port;
        QString sinkPort;
        bool trustTestCa;
    };
    // Two cases leave the test CA untrusted, for implicit TLS and for STARTTLS; the third trusts
    // it but names a host the certificate does not carry, so the redirect changes only the
    // address, not the name checked.
    const Case cases[] = {
        {QStringLiteral("localhost"), 465, tlsPort, false},
        {QStringLiteral("localhost"), 587, startTlsPort, false},
        {QStringLiteral("mail.wrong.example"), 465, tlsPort, true},
    };
    for (const Case& c : cases) {
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(c.host, c.port, c.sinkPort));
        // QString() removes ZENTOR_CA_FILE; both changes are undone at the end of each iteration.
        const ScopedEnv caEnv("ZENTOR_CA_FILE", c.trustTestCa ? caFile : QString());
        const QString to = uniqueAddress("buyer");
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), c.host, user, password, c.port, {to}, {},
                            {}, QStringLiteral("s"), QStringLiteral("b"), {});
        });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Сертификат сервера не прошёл проверку"))) << message.toStdString();
        // Nothing was stored for the recipient, so the failure came before the message was handed
        // over.
        EXPECT_FALSE(deliveredTo(to).found);
    }
}

// A refused login or recipient is a sending error, an unreachable server a connection
// failure; the password shows up nowhere.
TEST(EmailSmtp, WrongPasswordRefusedRecipientUnreachableServer)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // The UUID makes the wrong password a string that cannot occur by chance, so its absence from
    // messages and the log means something.
    const QString wrong = QStringLiteral("Wr0ng-Pa55-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 2525, plainPort));
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user, wrong,
                            2525, {uniqueAddress("buyer")}, {}, {}, QStringLiteral("s"), QStringLiteral("b"), {});
        });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка отправки-\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Сервер отклонил имя пользователя или пароль")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(wrong));
    }
    {
        // Nothing listens on this port, so the connection itself fails and is reported as no
        // connection.
        const QString port = QString::number(closedPort());
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 25, port));
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user, wrong, 25,
                            {uniqueAddress("buyer")}, {}, {}, QStringLiteral("s"), QStringLiteral("b"), {});
        });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")))
            << message.toStdString();
    }
    {
        // The sink refuses every recipient of refused.example.
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 2525, plainPort));
        // The right password is used here, so the only refusal left is the recipient's.
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user, password,
                            2525, {QStringLiteral("nobody@refused.example")}, {}, {}, QStringLiteral("s"),
                            QStringLiteral("b"), {});
        });
        // A refused recipient is a sending error: after the newline comes the refusal, followed by
        // the server's reply, whose 550 code the next check looks for.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка отправки-\nСервер отклонил письмо")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("550"))) << message.toStdString();
    }
    // The log is read after all three attempts: it must hold the entry line of fSendEmail_SMTP and
    // never the wrong password.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("uEmail.fSendEmail_SMTP name_from=")));
    EXPECT_FALSE(log.contains(wrong));
}

// The simple senders: an HTML text in Windows-1251 and the file in one multipart message;
// the sender name as a Windows-1251 encoded-word.
TEST(EmailSimpleSend, FileGoesWithTheHtmlText)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // What the senders show to the user is collected in prompter.told while scoped is alive, so
    // the test can check that nothing was shown.
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const QString fileName = QStringLiteral("Заказ 15.01.2025.xls");
    folder.write(fileName, allBytes());
    const QString to = uniqueAddress("buyer"), second = uniqueAddress("manager");
    const QString text = QStringLiteral("Заказ аптеки во вложении");
    ASSERT_TRUE(fMailSendFile(folder.file(fileName), QStringLiteral("Поставщик <%1>, %2").arg(to, second),
                              QStringLiteral("Заказ"), QStringLiteral("Аптека №1"), QStringLiteral("shop@example.com"),
                              QStringLiteral("127.0.0.1"), plainPort, user, password, text));
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();

    const Delivered d = deliveredTo(to);
    ASSERT_TRUE(d.found);
    // The second recipient is an envelope recipient of the same stored message.
    EXPECT_TRUE(d.meta.value(QStringLiteral("rcpt_tos")).toArray().contains(second));
    // The sender name goes into the From header as a base64 encoded-word in Windows-1251.
    EXPECT_NE(d.raw.find("From: =?Windows-1251?B?"), std::string::npos);
    EXPECT_NE(d.raw.find("\r\nReply-To: shop@example.com\r\n"), std::string::npos);
    const znet::ReceivedMail mail = parsed(d);
    EXPECT_EQ(QString::fromStdString(mail.senderName), QStringLiteral("Аптека №1"));
    EXPECT_EQ(mail.mimeType, "multipart/mixed");
    ASSERT_EQ(mail.parts.size(), 2u);
    EXPECT_EQ(mail.parts[0].mimeType, "text/html");
    EXPECT_EQ(mail.parts[0].charset, "windows-1251");
    std::string text1251;
    // The expected bytes are the same text converted to Windows-1251, since the content is
    // compared as raw bytes.
    ASSERT_TRUE(znet::convertFromUtf8(text.toStdString(), "Windows-1251", &text1251));
    EXPECT_EQ(QByteArray::fromStdString(mail.parts[0].content).trimmed(), QByteArray::fromStdString(text1251));
    EXPECT_EQ(QString::fromStdString(mail.parts[1].fileName), fileName);
    EXPECT_EQ(QByteArray::fromStdString(mail.parts[1].content), allBytes());
    // The log names the path of each attached file.
    EXPECT_TRUE(logText().contains(QStringLiteral("Прикрепляем файл-") + folder.file(fileName)));
}

// TLS by port: STARTTLS on 587, TLS from the first byte on 465 (both senders).
TEST(EmailSimpleSend, TlsByPort)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const ScopedEnv caEnv("ZENTOR_CA_FILE", caFile);
    // One ZENTOR_CONNECT_TO value carries both routes, separated by a comma.
    const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 587, startTlsPort) +
                                                       QLatin1Char(',') +
                                                       route(QStringLiteral("localhost"), 465, tlsPort));
    const QString viaStartTls = uniqueAddress("buyer"), viaTls = uniqueAddress("buyer");
    // pMailSendFile returns nothing, so its success shows only in the empty prompter and in the
    // delivered message.
    pMailSendFile(QString(), viaStartTls, QStringLiteral("Тема"), QStringLiteral("Аптека"),
                  QStringLiteral("shop@example.com"), QStringLiteral("localhost"), QStringLiteral("587"), user,
                  password, QStringLiteral("Текст"));
    EXPECT_TRUE(fMailSendFile(QString(), viaTls, QStringLiteral("Тема"), QStringLiteral("Аптека"),
                              QStringLiteral("shop@example.com"), QStringLiteral("localhost"), QStringLiteral("465"),
                              user, password, QStringLiteral("Текст")));
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
    const Delivered a = deliveredTo(viaStartTls), b = deliveredTo(viaTls);
    ASSERT_TRUE(a.found && b.found);
    EXPECT_EQ(a.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("starttls"));
    EXPECT_EQ(b.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("tls"));
    const znet::ReceivedMail mail = parsed(a);
    // Without a file the message is a single text/html part, not multipart.
    EXPECT_EQ(mail.mimeType, "text/html");
    EXPECT_EQ(QString::fromStdString(mail.subject), QStringLiteral("Тема"));
}

// Failures: shown once by both (send errors), build errors only by pMailSendFile.
TEST(EmailSimpleSend, FailuresAreShown)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const QString wrong = QStringLiteral("Wr0ng-") + QUuid::createUuid().toString(QUuid::Id128);

    // A refused login returns false and shows exactly one message, which does not contain the
    // password.
    EXPECT_FALSE(fMailSendFile(QString(), uniqueAddress("buyer"), QStringLiteral("s"), QStringLiteral("n"),
                               QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"), plainPort, user, wrong,
                               QStringLiteral("t")));
    ASSERT_EQ(prompter.told.size(), 1);
    EXPECT_TRUE(prompter.told[0].startsWith(QStringLiteral("Ошибка отправки-"))) << prompter.told[0].toStdString();
    EXPECT_FALSE(prompter.told[0].contains(wrong));

    // A missing file is found before anything is sent.
    EXPECT_FALSE(fMailSendFile(folder.file(QStringLiteral("missing.xls")), uniqueAddress("buyer"), QStringLiteral("s"),
                               QStringLiteral("n"), QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"),
                               plainPort, user, password, QStringLiteral("t")));
    // The missing file adds a second shown message that names the file.
    ASSERT_EQ(prompter.told.size(), 2);
    EXPECT_TRUE(prompter.told[1].contains(QStringLiteral("missing.xls")));

    prompter.told.clear();
    // The port "x25" is not a number, so the message cannot be built: fMailSendFile returns false
    // and shows nothing, while pMailSendFile, called the same way next, shows one message.
    EXPECT_FALSE(fMailSendFile(QString(), uniqueAddress("buyer"), QStringLiteral("s"), QStringLiteral("n"),
                               QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"), QStringLiteral("x25"),
                               user, password, QStringLiteral("t")));
    EXPECT_TRUE(prompter.told.isEmpty());
    pMailSendFile(QString(), uniqueAddress("buyer"), QStringLiteral("s"), QStringLiteral("n"),
                  QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"), QStringLiteral("x25"), user,
                  password, QStringLiteral("t"));
    ASSERT_EQ(prompter.told.size(), 1);
    EXPECT_TRUE(prompter.told[0].startsWith(QStringLiteral("Ошибка отправки-")));
    EXPECT_FALSE(logText().contains(wrong));
}


// Headless: the failure goes to the feedback (not to a box) and its text to the caller.
TEST(EmailSimpleSend, FailuresGoToTheFeedbackAndTheCaller)
{
    SMTP_SETTINGS();
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    // The feedback collects told messages, progress and the busy state in place of the message
    // boxes that prompter would record.
    zentor::RecordingFeedback feedback;
    QString error;
    const QString wrong = QStringLiteral("Wr0ng-") + QUuid::createUuid().toString(QUuid::Id128);
    // This overload takes the feedback and a pointer that receives the error text.
    EXPECT_FALSE(fMailSendFile(QString(), uniqueAddress("buyer"), QStringLiteral("s"), QStringLiteral("n"),
                               QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"), plainPort, user, wrong,
                               QStringLiteral("t"), feedback, &error));
    ASSERT_EQ(feedback.told.size(), 1);
    // The caller receives exactly the text that was told.
    EXPECT_EQ(error, feedback.told[0]);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка отправки-"))) << error.toStdString();
    EXPECT_FALSE(error.contains(wrong));
    // busyNow is false after the failure, so the feedback was not left in the busy state.
    EXPECT_FALSE(feedback.busyNow);

    // A message that cannot be built: only the caller hears of it from fMailSendFile.
    feedback.told.clear();
    // The port "x25" cannot be built into a message; fMailSendFile leaves feedback untold and
    // reports only through error.
    EXPECT_FALSE(fMailSendFile(QString(), uniqueAddress("buyer"), QStringLiteral("s"), QStringLiteral("n"),
                               QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"), QStringLiteral("x25"),
                               user, password, QStringLiteral("t"), feedback, &error));
    EXPECT_TRUE(feedback.told.isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка отправки-"))) << error.toStdString();
    // pMailSendFile, given the same feedback, tells the same kind of failure once.
    pMailSendFile(QString(), uniqueAddress("buyer"), QStringLiteral("s"), QStringLiteral("n"),
                  QStringLiteral("shop@example.com"), QStringLiteral("127.0.0.1"), QStringLiteral("x25"), user,
                  password, QStringLiteral("t"), feedback);
    EXPECT_EQ(feedback.told.size(), 1);
    // Nothing went to the prompter in either case.
    EXPECT_TRUE(prompter.told.isEmpty());
}

// Three messages, one without attachment: all consumed, two files saved, the one already in
// the folder replaced. The Cyrillic name arrives split into encoded words (GMime repair).
TEST(EmailPop3, MailboxOfThreeIsEmptiedOverTls)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    // The POP3S certificate is verified against the test CA.
    const ScopedEnv caEnv("ZENTOR_CA_FILE", caFile);
    // Each POP3 test names its own mailbox, so messages left by another test never show up here.
    const Mailbox box(QStringLiteral("box1"));
    box.deliver(fixture("split-encoded-name.eml"));
    box.deliver(message({}));
    box.deliver(message({{"filename=\"price.xls\"", "new price bytes"}}));
    // The old file is longer than the new bytes, so the exact comparison below shows the file was
    // replaced, not overwritten in place.
    folder.write(QStringLiteral("in/price.xls"), "old price bytes, longer than the new ones");

    // The target ends with "/", so target + name forms the paths checked below.
    const QString target = folder.file(QStringLiteral("in/"));
    // The POP3S port with encryption "sslvTLSv1"; the log is expected to name that value.
    pMailLoadFile(target, host, tlsPort, QStringLiteral("box1"), password, QStringLiteral("sslvTLSv1"));

    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
    // All three messages were deleted, the one without attachment included.
    EXPECT_EQ(box.count(), 0);
    const QString cyrillic = QStringLiteral("Остатки склада на 15.01.2025.xls");
    // Both lists are sorted so the comparison does not depend on the order the folder lists files.
    QStringList saved = QDir(target).entryList(QDir::Files);
    saved.sort();
    QStringList expected{cyrillic, QStringLiteral("price.xls")};
    expected.sort();
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(readAll(target + QStringLiteral("price.xls")), QByteArray("new price bytes"));
    // The test expects the fixture's attachment to be 1024 bytes once its name is put back
    // together.
    EXPECT_EQ(readAll(target + cyrillic).size(), 1024);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("uEmail.pMailLoadFile path_i=") + target)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("encryption-sslvTLSv1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Get message from supplier@example.com")));
    EXPECT_TRUE(log.contains(QStringLiteral("Загрузка файла-") + target + cyrillic));
    // The mailbox password never reaches the log.
    EXPECT_FALSE(log.contains(password));
}

// Names carrying folders are reduced to the bare file name inside the target folder. The
// target folder text may lack the closing separator.
TEST(EmailPop3, AttachmentNameCannotLeaveTheFolder)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const Mailbox box(QStringLiteral("box2"));
    // Four names carrying folder parts: forward slashes, backslashes (the doubled C++ escapes
    // leave backslash separators in the header text), an absolute path, and ".." alone.
    box.deliver(message({{"filename=\"../../x.xls\"", "x"},
                         {"filename=\"..\\\\..\\\\y.xls\"", "y"},
                         {"filename=\"/tmp/z.xls\"", "z"},
                         {"filename=\"..\"", "dots"}}));
    // mkpath creates a, a/b and a/b/in in one call.
    QDir().mkpath(folder.file(QStringLiteral("a/b/in")));

    // The target has no closing separator; the plain port is used with no encryption.
    pMailLoadFile(folder.file(QStringLiteral("a/b/in")), host, port, QStringLiteral("box2"), password, QString());

    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(box.count(), 0);
    // Expected in name order: each name reduced to its last part, and ".." saved as "attachment"
    // since no file name is left of it.
    EXPECT_EQ(QDir(folder.file(QStringLiteral("a/b/in"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("attachment"), QStringLiteral("x.xls"), QStringLiteral("y.xls"),
                           QStringLiteral("z.xls")}));
    EXPECT_EQ(readAll(folder.file(QStringLiteral("a/b/in/x.xls"))), QByteArray("x"));
    // Nothing landed in the program folder, in a, or as a file in a/b, whose only entry is the
    // folder in.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("x.xls"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("a/x.xls"))));
    EXPECT_EQ(QDir(folder.file(QStringLiteral("a/b"))).entryList(QDir::Files).size(), 0);
}

// Refused login, unverifiable certificate, bad port: one message box each, mailbox kept,
// no password anywhere.
TEST(EmailPop3, ConnectionFailuresKeepTheMailbox)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const Mailbox box(QStringLiteral("box3"));
    box.deliver(message({{"filename=\"price.xls\"", "bytes"}}));
    const QString wrong = QStringLiteral("Wr0ng-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString target = folder.file(QStringLiteral("in/"));
    QDir().mkpath(target);

    // A wrong password on the plain port.
    pMailLoadFile(target, host, port, QStringLiteral("box3"), wrong, QString());
    {
        // Within these braces the test CA is not trusted, so the POP3S certificate cannot be
        // verified.
        const ScopedEnv caEnv("ZENTOR_CA_FILE", QString());
        pMailLoadFile(target, host, tlsPort, QStringLiteral("box3"), password, QStringLiteral("sslvSSLv23"));
    }
    // "pop3" is not a port number; the message is expected to name it.
    pMailLoadFile(target, host, QStringLiteral("pop3"), QStringLiteral("box3"), password, QString());

    // Three calls, three shown messages, in call order.
    ASSERT_EQ(prompter.told.size(), 3) << prompter.told.join(QLatin1Char('|')).toStdString();
    for (const QString& text : prompter.told)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка получения почты-"))) << text.toStdString();
    EXPECT_TRUE(prompter.told[0].contains(QStringLiteral("Сервер отклонил имя пользователя или пароль")))
        << prompter.told[0].toStdString();
    EXPECT_TRUE(prompter.told[1].contains(QStringLiteral("Сертификат сервера не прошёл проверку")))
        << prompter.told[1].toStdString();
    EXPECT_TRUE(prompter.told[2].contains(QStringLiteral("pop3")));
    // The message survives all three failures and no file was saved.
    EXPECT_EQ(box.count(), 1);
    EXPECT_TRUE(QDir(target).entryList(QDir::Files).isEmpty());
    // Neither the shown messages nor the log contain the wrong password.
    EXPECT_FALSE(prompter.told.join(QLatin1Char('|')).contains(wrong));
    EXPECT_FALSE(logText().contains(wrong));
}

// A message whose file could not be saved stays on the server; the others go.
TEST(EmailPop3, MessageWhoseFileFailedStaysOnTheServer)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const Mailbox box(QStringLiteral("box4"));
    // The first message carries a file that cannot be saved and one that can; the second only one
    // that can.
    box.deliver(message({{"filename=\"blocked.xls\"", "cannot land"}, {"filename=\"fine1.xls\"", "1"}}));
    box.deliver(message({{"filename=\"fine2.xls\"", "2"}}));
    const QString target = folder.file(QStringLiteral("in/"));
    // A folder sits where blocked.xls should go, so writing that file fails.
    QDir().mkpath(target + QStringLiteral("blocked.xls"));  // a folder where the file should go

    pMailLoadFile(target, host, port, QStringLiteral("box4"), password, QString());

    ASSERT_EQ(prompter.told.size(), 1) << prompter.told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.told[0].startsWith(QStringLiteral("Ошибка получения почты-")));
    // One message remains: the one with the failed file, while the other was deleted.
    EXPECT_EQ(box.count(), 1);
    // fine1.xls is saved although its message stays, so files of one message are saved one by one.
    EXPECT_EQ(readAll(target + QStringLiteral("fine1.xls")), QByteArray("1"));
    EXPECT_EQ(readAll(target + QStringLiteral("fine2.xls")), QByteArray("2"));
    // The blocking folder is not replaced by the file.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("blocked.xls")).isDir());
}

TEST(EmailPop3, EmptyMailbox)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    // The mailbox is created with no messages.
    const Mailbox box(QStringLiteral("box5"));
    // The program folder itself is the target, with encryption "none".
    pMailLoadFile(folder.path(), host, port, QStringLiteral("box5"), password, QStringLiteral("none"));
    EXPECT_TRUE(prompter.told.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("Ящик пустой")));
    // With "none" no encryption line is logged.
    EXPECT_FALSE(logText().contains(QStringLiteral("encryption-")));
}

namespace {

// The body must begin with "\r\n" to end the header block, as each caller's body does.
QByteArray mailWith(const QByteArray& contentType, const QByteArray& body)
{
    return "From: Supplier <supplier@example.com>\r\nTo: prices@example.com\r\nSubject: price\r\n"
           "MIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n" + body;
}

// Reads every file of the folder: name -> bytes.
QMap<QString, QByteArray> folderFiles(const QString& dir)
{
    // QDir::Hidden includes dot-files, so a name reduced to one would still be seen; QMap keeps
    // names sorted, so comparisons ignore listing order.
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readAll(dir + QLatin1Char('/') + name));
    return files;
}

}  // namespace

// A message cut inside its attachment (the base64 stops inside a group, the multipart never
// closes) stays on the server with a line that says so, and nothing of it is saved; the
// whole message after it is read and goes.
TEST(EmailPop3, MessageCutInsideItsAttachmentStays)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    const Mailbox box(QStringLiteral("box11"));
    // Two attachments, the second 34 bytes long, which base64 writes as 48 characters ending in a
    // padded group.
    QByteArray cut = message({{"filename=\"first.xls\"", "1"}, {"filename=\"price.xls\"", "a whole price list, cut on its way"}});
    // lastIndexOf finds the CRLF before the closing delimiter; cutting 7 more characters drops the
    // padded group and 3 of the one before, leaving 41 characters, one past a group of four, and
    // no closing delimiter.
    cut.truncate(cut.lastIndexOf("\r\n--b--") - 7);
    box.deliver(cut);
    box.deliver(message({{"filename=\"whole.xls\"", "2"}}));
    const QString target = folder.file(QStringLiteral("in/"));
    QDir().mkpath(target);

    zentor::RecordingFeedback feedback;
    QString error;
    // MailIntakeLimits() gives the default limits; the cut message makes the call return false.
    EXPECT_FALSE(fMailLoadFile(target, host, port, QStringLiteral("box11"), password, QString(), MailIntakeLimits(),
                               feedback, &error));
    ASSERT_EQ(feedback.told.size(), 1) << feedback.told.join(QLatin1Char('|')).toStdString();
    // The told text says the message was left on the server and includes the parser's reason.
    EXPECT_TRUE(feedback.told[0].contains(QStringLiteral("оставлено на сервере"))) << feedback.told[0].toStdString();
    EXPECT_TRUE(feedback.told[0].contains(QStringLiteral("ends early"))) << feedback.told[0].toStdString();
    // The cut message remains while the whole one was deleted.
    EXPECT_EQ(box.count(), 1);
    // Not even first.xls, which is whole, was saved from the cut message.
    EXPECT_EQ(folderFiles(target), (QMap<QString, QByteArray>{{QStringLiteral("whole.xls"), "2"}}));
}

// Two suppliers' "price.xls" (and two in one message) all land: the first replaces the file
// left from before, the others get numbered names no file in the folder has yet.
TEST(EmailPop3, FilesOfOneNameWithinOneIntakeGetDistinctNames)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    const Mailbox box(QStringLiteral("box7"));
    // Three files named price.xls: two in the first message, one in the second.
    box.deliver(message({{"filename=\"price.xls\"", "A1"}, {"filename=\"price.xls\"", "A2"}}));
    box.deliver(message({{"filename=\"price.xls\"", "B1"}}));
    // price.xls is there from before and gets replaced; price (2).xls is also there, so numbering
    // has to skip 2.
    folder.write(QStringLiteral("in/price.xls"), "from an earlier day");
    folder.write(QStringLiteral("in/price (2).xls"), "left from an earlier intake");
    const QString target = folder.file(QStringLiteral("in/"));

    zentor::RecordingFeedback feedback;
    QString error;
    // This overload uses the default limits.
    EXPECT_TRUE(fMailLoadFile(target, host, port, QStringLiteral("box7"), password, QString(), feedback, &error))
        << error.toStdString();

    EXPECT_TRUE(feedback.told.isEmpty()) << feedback.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(box.count(), 0);
    const QMap<QString, QByteArray> files = folderFiles(target);
    // Expected in QMap order, where the space in "price (" sorts before the dot in "price.", so
    // price.xls comes last.
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("price (2).xls"), QStringLiteral("price (3).xls"),
                                         QStringLiteral("price (4).xls"), QStringLiteral("price.xls")}));
    EXPECT_EQ(files.value(QStringLiteral("price (2).xls")), QByteArray("left from an earlier intake"));
    // Which content lands under which of the three names is not fixed; only the set of contents is
    // checked.
    QList<QByteArray> saved{files.value(QStringLiteral("price.xls")), files.value(QStringLiteral("price (3).xls")),
                            files.value(QStringLiteral("price (4).xls"))};
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (QList<QByteArray>{"A1", "A2", "B1"}));
    // Each saved file adds one line starting with the load prefix to feedback.lines: three in all.
    EXPECT_EQ(feedback.lines.filter(QStringLiteral("Загрузка файла-")).size(), 3);
}

// Files the message does not name, or names too long for the file system, are saved all
// the same, and then their messages go; a message with only a text goes too.
TEST(EmailPop3, EveryFileIsSavedThenItsMessageGoes)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    const Mailbox box(QStringLiteral("box8"));
    // "Прайс" is five letters, ten bytes in UTF-8: 25 repetitions give 250 bytes, cut to 246 and
    // ".xls" added for a 250-byte name; 30 repetitions give 300, cut to 296 for a 300-byte name.
    // Both cuts fall between two-byte letters.
    QByteArray name250, name300;
    while (name250.size() < 246)
        name250 += "Прайс";  // two bytes a letter
    name250 = name250.left(246) + ".xls";
    while (name300.size() < 296)
        name300 += "Прайс";
    name300 = name300.left(296) + ".xls";
    // A base64 part with no name; the test expects it saved as attachment.xls, a name taken from
    // neither header.
    box.deliver(mailWith("multipart/mixed; boundary=b",
                         "\r\n--b\r\nContent-Type: text/plain\r\n\r\nprices\r\n--b\r\nContent-Type: "
                         "application/vnd.ms-excel\r\nContent-Transfer-Encoding: base64\r\n\r\nVU5OQU1FRA==\r\n--b--\r\n"));
    // A plain text message carrying a uuencoded block; the test expects its file under the name on
    // the begin line.
    box.deliver(mailWith("text/plain", "\r\nThe price:\r\nbegin 644 uu.xls\r\n#5555\r\n`\r\nend\r\n"));
    // multipart/mixed without a boundary parameter; the test expects the body saved under the name
    // from Content-Type.
    box.deliver(mailWith("multipart/mixed",
                         "\r\n--x\r\nContent-Type: application/vnd.ms-excel; name=p.xls\r\n\r\nNO BOUNDARY\r\n--x--\r\n"));
    // RFC 2231 names in UTF-8: the 250-byte one is expected whole, the 300-byte one cut to its
    // first 250 bytes plus ".xls", 254 bytes.
    box.deliver(message({{"filename*=UTF-8''" + name250.toPercentEncoding(), "250"},
                         {"filename*=UTF-8''" + name300.toPercentEncoding(), "300"}}));
    // A text-only message, expected to be deleted like the others.
    box.deliver(message({}));
    const QString target = folder.file(QStringLiteral("in/"));
    QDir().mkpath(target);

    zentor::RecordingFeedback feedback;
    EXPECT_TRUE(fMailLoadFile(target, host, port, QStringLiteral("box8"), password, QString(), feedback));

    EXPECT_TRUE(feedback.told.isEmpty()) << feedback.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(box.count(), 0);
    QMap<QString, QByteArray> expected{{QStringLiteral("attachment.xls"), "UNNAMED"},
                                       {QStringLiteral("uu.xls"), "UUU"},
                                       {QStringLiteral("p.xls"), "NO BOUNDARY"},
                                       {QString::fromUtf8(name250), "250"},
                                       {QString::fromUtf8(name300.left(250) + ".xls"), "300"}};
    EXPECT_EQ(folderFiles(target), expected);
    // Progress reached all five messages, and the feedback is not left busy.
    EXPECT_EQ(feedback.lastDone, 5);
    EXPECT_EQ(feedback.lastTotal, 5);
    EXPECT_FALSE(feedback.busyNow);
}

// A message too large or nested too deep stays on the server and is told once; the
// messages after it are still read. The next intake tells the same again and nothing more.
TEST(EmailPop3, MessagesThatCannotBeReadStayAndTheRestIsRead)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    const Mailbox box(QStringLiteral("box9"));
    // The leaf part is wrapped below in 12 multipart levels with boundaries b0 (innermost) to b11,
    // deeper than the limit of 8 set below.
    QByteArray deep = "Content-Type: application/vnd.ms-excel; name=deep.xls\r\n\r\nDEEP\r\n";
    for (int i = 0; i < 12; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        deep = "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n" + deep + "--" + b + "--\r\n";
    }
    box.deliver(message({{"filename=\"first.xls\"", "1"}}));
    // 30000 bytes become 40000 base64 characters, over the 20000-byte message limit set below.
    box.deliver(message({{"filename=\"big.xls\"", QByteArray(30000, 'x')}}));
    box.deliver("From: supplier@example.com\r\nSubject: deep\r\nMIME-Version: 1.0\r\n" + deep);
    box.deliver(message({{"filename=\"last.xls\"", "2"}}));
    const QString target = folder.file(QStringLiteral("in/"));
    QDir().mkpath(target);
    // Smaller limits than the defaults, so the large and deep messages fail while the other two
    // pass.
    MailIntakeLimits limits;
    limits.maxMessageBytes = 20000;
    limits.maxNesting = 8;

    // The second run meets the same two messages again; first.xls and last.xls are saved again
    // over the files of the first run and not numbered, as the unchanged folder shows.
    for (int run = 0; run < 2; ++run) {
        zentor::RecordingFeedback feedback;
        QString error;
        EXPECT_FALSE(fMailLoadFile(target, host, port, QStringLiteral("box9"), password, QString(), limits, feedback,
                                   &error));
        ASSERT_EQ(feedback.told.size(), 2) << feedback.told.join(QLatin1Char('|')).toStdString();
        // The error returned to the caller is the first told text.
        EXPECT_EQ(error, feedback.told[0]);
        for (const QString& text : feedback.told) {
            // Each told text starts with the message number prefix and says the message was left
            // on the server.
            EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка получения почты-Письмо №"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("оставлено на сервере"))) << text.toStdString();
        }
        EXPECT_EQ(feedback.told.filter(QStringLiteral("Слишком большой объём данных")).size(), 1);
        EXPECT_EQ(feedback.told.filter(QStringLiteral("nested deeper")).size(), 1);
        // The two refused messages remain after each run.
        EXPECT_EQ(box.count(), 2);
        EXPECT_EQ(folderFiles(target), (QMap<QString, QByteArray>{{QStringLiteral("first.xls"), "1"},
                                                                 {QStringLiteral("last.xls"), "2"}}));
    }
}

namespace {

// Lets the server number what is in the mailbox now (it numbers in the order it finds
// messages), so that the next delivery comes after.
void letTheServerSee(const QString& host, const QString& port, const QString& user, const QString& password)
{
    // Only host, port, login and password are set, and the session is used for one listing.
    znet::Pop3Server server;
    server.host = host.toStdString();
    // A port that is not a number gives 0 here.
    server.port = port.toInt();
    server.login = user.toStdString();
    server.password = password.toStdString();
    znet::Pop3Session session(server);
    std::vector<znet::Pop3Message> listing;
    std::string error;
    // ASSERT_TRUE in this void helper returns from the helper only; the failure is still recorded
    // for the test.
    ASSERT_TRUE(session.list(&listing, &error)) << error;
}

// Runs an action when the intake reaches a message (progress comes before each one).
class HookedFeedback : public zentor::RecordingFeedback {
public:
    // Called with the number of messages done so far, just before the next one is read.
    std::function<void(qint64)> beforeMessage;
    void progress(qint64 done, qint64 total) override
    {
        // The base records the progress first, so lastDone and lastTotal stay right.
        RecordingFeedback::progress(done, total);
        // When done equals total no message follows, so the hook is not called.
        if (beforeMessage && done < total)
            beforeMessage(done);
    }
};

}  // namespace

// A message that cannot be retrieved (here: gone between the listing and its turn) is told
// and skipped; the rest is read over a new connection, where the numbers have moved: the
// messages to delete are found again by their unique ids.
TEST(EmailPop3, AfterABrokenRetrievalTheRestIsReadAndTheRightMessagesGo)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    const Mailbox box(QStringLiteral("box10"));
    // Each delivery is followed by a listing, so the server numbers the three messages in delivery
    // order.
    for (const char* name : {"one.xls", "two.xls", "three.xls"}) {
        box.deliver(message({{QByteArray("filename=") + name, name}}));
        letTheServerSee(host, port, QStringLiteral("box10"), password);
    }
    box.deliver(message({}));  // stays unread by nobody: only its files count, it has none
    const QString target = folder.file(QStringLiteral("in/"));
    QDir().mkpath(target);

    HookedFeedback feedback;
    // With index 1, the first message is done and the second, two.xls, is removed before its
    // retrieval, as the files expected below show.
    feedback.beforeMessage = [&](qint64 index) {
        if (index == 1)
            box.removeDelivered(1);
    };
    // One message could not be retrieved, so the call returns false.
    EXPECT_FALSE(fMailLoadFile(target, host, port, QStringLiteral("box10"), password, QString(), feedback));

    ASSERT_EQ(feedback.told.size(), 1) << feedback.told.join(QLatin1Char('|')).toStdString();
    // The told text names message number 2.
    EXPECT_TRUE(feedback.told[0].startsWith(QStringLiteral("Ошибка получения почты-Письмо №2")))
        << feedback.told[0].toStdString();
    // one.xls and three.xls were saved; two.xls never arrived.
    EXPECT_EQ(folderFiles(target), (QMap<QString, QByteArray>{{QStringLiteral("one.xls"), "one.xls"},
                                                             {QStringLiteral("three.xls"), "three.xls"}}));
    // The mailbox is empty: the removed message is gone, and the others, the text-only one
    // included, were deleted by their unique ids.
    EXPECT_EQ(box.count(), 0);
}
