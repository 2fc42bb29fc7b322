// The SMTP senders against the sink started by ./test (plain, STARTTLS and TLS listeners,
// all requiring AUTH). The well-known ports the routines insist on (2525, 587, 465) are
// redirected to the sink's ports with ZENTOR_CONNECT_TO; certificates are still checked
// against the name the routine was given.
#include "common/uEmail.h"
#include "common/uLogFile.h"
#include "platform/net/MailParser.h"
#include "platform/net/MimeText.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Sets or removes one environment variable for the lifetime of the object and puts back the
// earlier state when it is destroyed, so the routing and CA settings of one test or one loop case
// do not reach the next; several instances in one scope are undone in reverse order of
// declaration.
class ScopedEnv {
public:
    // The old value and whether the variable existed are both read before the body changes
    // anything, because through qgetenv alone an unset variable and one set to an empty value look
    // the same.
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        // A null QString, as passed when a case must not trust the test CA, removes the variable
        // instead of setting it empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        // Restores exactly what the constructor found: the saved bytes if the variable existed,
        // otherwise removal.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// One message found in the sink's folder: the raw message text and the JSON metadata the sink
// stored beside it; found stays false when no stored message lists the recipient.
struct Delivered {
    bool found = false;
    std::string raw;
    QJsonObject meta;
};

// The message the sink stored for an envelope recipient.
Delivered deliveredTo(const QString& recipient)
{
    Delivered d;
    // ZT_SMTP_MESSAGES names the folder where the sink writes each message as a .json metadata
    // file and a .eml file with the same base name.
    const QDir dir(qEnvironmentVariable("ZT_SMTP_MESSAGES"));
    // Files are visited in name order and the loop never stops early, so if several messages list
    // the recipient the last one by name wins; the unique addresses of each test normally leave
    // exactly one match.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // A file that is not valid JSON yields an empty object, whose rcpt_tos is an empty array,
        // so it is skipped like a non-matching one.
        const QJsonObject meta = QJsonDocument::fromJson(f.readAll()).object();
        if (!meta.value(QStringLiteral("rcpt_tos")).toArray().contains(recipient))
            continue;
        // chopped(5) strips ".json", so "abc.json" is paired with "abc.eml".
        QFile eml(dir.filePath(name.chopped(5) + QStringLiteral(".eml")));
        // Metadata without a readable .eml is skipped, so found is set only when the message text
        // itself was read.
        if (!eml.open(QIODevice::ReadOnly))
            continue;
        d.found = true;
        d.raw = eml.readAll().toStdString();
        d.meta = meta;
    }
    return d;
}

// A parse failure is recorded as a non-fatal failure with the parser's detail, and the partly
// filled mail is still returned so the caller's own checks report as well.
znet::ReceivedMail parsed(const Delivered& d)
{
    znet::ReceivedMail mail;
    znet::Error error;
    EXPECT_TRUE(znet::parseMail(d.raw, &mail, &error)) << error.detail;
    return mail;
}

// Gives addresses such as "buyer-" followed by 32 hex digits and "@example.com"; Id128 drops
// braces and hyphens. The random part keeps this test's message apart from every other one in the
// shared sink folder, which is what lets deliveredTo match by recipient.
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

// Returns the text of the EEmailError the call throws; any other exception type is not caught here
// and ends the test. When nothing is thrown a failure is recorded and an empty string returned, so
// the caller's comparison fails too.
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

// The whole log of the current module, or an empty string when it cannot be opened; tests search
// it both for lines that must be there and for passwords that must not.
QString logText()
{
    QFile f(zlog::logFilePath(zlog::currentModuleName()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each byte value 0 to 255 once, then CRLF, a lone dot, CRLF and one more line: 256 + 27 = 283
// bytes covering NUL and high bytes as well as the SMTP end-of-data sequence, which must not pass
// through the sender unescaped.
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
    // Binding to port 0 makes the kernel choose a free loopback port, which is read back before
    // the socket is closed; listen is never called, so nothing in this process accepts connections
    // there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0 from the zero initialization, which is what lets bind pick the port.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port comes back in network byte order and is converted for the caller.
    return ntohs(a.sin_port);
}

// Each ZT_SERVER_SETTING line pairs a name the tests use (plainPort, user, caFile and so on) with
// the environment variable describing the sink started for the run.
#define SMTP_SETTINGS()                                   \
    ZT_SERVER_SETTING(plainPort, "ZT_SMTP_PORT");         \
    ZT_SERVER_SETTING(startTlsPort, "ZT_SMTP_STARTTLS_PORT"); \
    ZT_SERVER_SETTING(tlsPort, "ZT_SMTP_TLS_PORT");       \
    ZT_SERVER_SETTING(user, "ZT_SMTP_USER");              \
    ZT_SERVER_SETTING(password, "ZT_SMTP_PASSWORD");      \
    ZT_SERVER_SETTING(caFile, "ZT_SMTP_CA_FILE");         \
    ZT_SERVER_SETTING(messages, "ZT_SMTP_MESSAGES")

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
    // order: an empty host wins although login, password and sender are empty too; port 26 is
    // refused while 2525, 465, 587 and 25 pass; an empty sender has its own message, while a
    // sender without "@" gets the same message as a missing recipient, as do an empty list and a
    // list holding only a space.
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
    // tried; smtp.example.com is never routed anywhere.
    for (const Case& c : cases) {
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), c.from, c.host, c.login, c.password, c.port, c.to, {}, {},
                            QStringLiteral("s"), QStringLiteral("b"), {});
        });
        // The port and sender are printed on a mismatch to show which row failed.
        EXPECT_EQ(message, c.expected) << c.port << " " << c.from.toStdString();
    }
}

// No attachments: one text/plain part in UTF-8; port 2525 is a plain connection. The sender
// address stands in for an empty name; Bcc reaches the envelope only.
TEST(EmailSmtp, SinglePartMessageOnPort2525)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // Only localhost:2525 is redirected, to the plain listener; the listener field of the metadata
    // then confirms the sender did not ask for TLS on 2525.
    const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 2525, plainPort));
    // Three separate unique addresses, so the checks can tell which reached the envelope and which
    // the message text.
    const QString to = uniqueAddress("buyer"), cc = uniqueAddress("copy"), bcc = uniqueAddress("hidden");
    const QString subject = QStringLiteral("Заказ № 17 от 15.01.2025");
    // The line holding only a dot would end the SMTP data early if sent unescaped; the exact
    // content check at the end shows it arrived whole.
    const QString body = QStringLiteral("Добрый день!\nПросим принять заказ.\n.\nСпасибо");
    // QString() is the empty sender name.
    ASSERT_TRUE(fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user,
                                password, 2525, {to}, {cc}, {bcc}, subject, body, {}));

    const Delivered d = deliveredTo(to);
    ASSERT_TRUE(d.found);
    // The sink's metadata records which listener took the message, whether AUTH succeeded and the
    // envelope sender.
    EXPECT_EQ(d.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("plain"));
    EXPECT_TRUE(d.meta.value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(d.meta.value(QStringLiteral("mail_from")).toString(), QStringLiteral("shop@example.com"));
    const QJsonArray rcpt = d.meta.value(QStringLiteral("rcpt_tos")).toArray();
    // Cc and Bcc are both envelope recipients, while the next check shows the Bcc address nowhere
    // in the stored text.
    EXPECT_TRUE(rcpt.contains(cc) && rcpt.contains(bcc));
    EXPECT_EQ(d.raw.find(bcc.toStdString()), std::string::npos);
    // The leading CRLF makes these match only as header lines that follow another line, not text
    // inside a value.
    EXPECT_NE(d.raw.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(d.raw.find("\r\nMessage-ID: <"), std::string::npos);

    const znet::ReceivedMail mail = parsed(d);
    EXPECT_EQ(mail.mimeType, "text/plain");
    EXPECT_EQ(QString::fromStdString(mail.subject), subject);
    // With no name given, the sender name read back equals the address.
    EXPECT_EQ(mail.senderName, "shop@example.com");
    EXPECT_EQ(mail.senderAddress, "shop@example.com");
    ASSERT_EQ(mail.parts.size(), 1u);
    EXPECT_EQ(mail.parts[0].charset, "utf-8");
    // The expected content turns each LF into CRLF and adds one CRLF at the end, so "a\nb" would
    // be expected as "a\r\nb\r\n".
    EXPECT_EQ(QString::fromStdString(mail.parts[0].content), QString(body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Two attachments: multipart/mixed with the text and two files, over STARTTLS on 587.
TEST(EmailSmtp, ThreePartMessageOverStartTlsOn587)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // Only port 587 is redirected, to the STARTTLS listener, whose certificate is still checked
    // against "localhost".
    const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 587, startTlsPort));
    // Trusting the test CA is what lets the sink's certificate pass verification.
    const ScopedEnv caEnv("ZENTOR_CA_FILE", caFile);
    // Cyrillic letters, guillemets and the number sign in a long name exercise the encoding of
    // non-ASCII attachment names in both directions.
    const QString cyrillicName = QStringLiteral("Заказ №5 для ООО «Фармация» от 15.01.2025.xls");
    // The attachment holds every byte value and dot lines, and must come back unchanged.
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
    // the message was sent.
    EXPECT_EQ(d.meta.value(QStringLiteral("listener")).toString(), QStringLiteral("starttls"));
    EXPECT_TRUE(d.meta.value(QStringLiteral("tls")).toBool());
    const znet::ReceivedMail mail = parsed(d);
    EXPECT_EQ(mail.mimeType, "multipart/mixed");
    EXPECT_EQ(QString::fromStdString(mail.senderName), QStringLiteral("Аптека «Здоровье»"));
    // The text part comes first, then the attachments in the order they were passed.
    ASSERT_EQ(mail.parts.size(), 3u);
    EXPECT_EQ(mail.parts[0].mimeType, "text/plain");
    EXPECT_EQ(mail.parts[0].charset, "utf-8");
    // trimmed allows for line breaks added after the text.
    EXPECT_EQ(QString::fromStdString(mail.parts[0].content).trimmed(), QStringLiteral("Заказ во вложении"));
    EXPECT_EQ(QString::fromStdString(mail.parts[1].fileName), cyrillicName);
    EXPECT_EQ(QByteArray::fromStdString(mail.parts[1].content), allBytes());
    EXPECT_EQ(mail.parts[2].fileName, "order.csv");
    // The CRLFs inside the CSV file are kept byte for byte.
    EXPECT_EQ(mail.parts[2].content, "code;qty\r\n1;2\r\n");
}

TEST(EmailSmtp, ImplicitTlsOn465)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // Port 465 goes to the listener that speaks TLS from the first byte; listener "tls" in the
    // metadata shows the sender did not start in plain text.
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
    // The first two cases leave the test CA untrusted, once for implicit TLS and once for
    // STARTTLS; the third trusts it but uses a host name the certificate does not carry, routed to
    // the same listener, so the redirect changes only the address and not the name checked.
    const Case cases[] = {
        {QStringLiteral("localhost"), 465, tlsPort, false},
        {QStringLiteral("localhost"), 587, startTlsPort, false},
        {QStringLiteral("mail.wrong.example"), 465, tlsPort, true},
    };
    for (const Case& c : cases) {
        // Both environment changes are undone at the end of each iteration, before the next case
        // sets its own.
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(c.host, c.port, c.sinkPort));
        // QString() removes ZENTOR_CA_FILE for the untrusted cases.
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

// A refused login is a sending error; the password shows up nowhere.
TEST(EmailSmtp, WrongPasswordAndUnreachableServer)
{
    SMTP_SETTINGS();
    ztest::ProgramFolder folder;
    // The UUID makes the wrong password a string that cannot occur by chance, so its absence from
    // messages and the log means something.
    const QString wrong = QStringLiteral("Wr0ng-Pa55-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // Each block's route is undone at its closing brace, before the next block sets its own.
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 2525, plainPort));
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user, wrong,
                            2525, {uniqueAddress("buyer")}, {}, {}, QStringLiteral("s"), QStringLiteral("b"), {});
        });
        // The prefix is followed by a newline and then the reason.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка отправки-\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Сервер отклонил имя пользователя или пароль")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(wrong));
    }
    {
        // Nothing listens on this port, so the connection itself fails and is reported as no
        // connection rather than as a sending error.
        const QString port = QString::number(closedPort());
        const ScopedEnv routeEnv("ZENTOR_CONNECT_TO", route(QStringLiteral("localhost"), 25, port));
        const QString message = expectThrow([&] {
            fSendEmail_SMTP(QString(), QStringLiteral("shop@example.com"), QStringLiteral("localhost"), user, wrong, 25,
                            {uniqueAddress("buyer")}, {}, {}, QStringLiteral("s"), QStringLiteral("b"), {});
        });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")))
            << message.toStdString();
    }
    // The log is read after both attempts: it must hold the entry line of fSendEmail_SMTP and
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
    const QString to = uniqueAddress("buyer");
    const QString text = QStringLiteral("Заказ аптеки во вложении");
    ASSERT_TRUE(fMailSendFile(folder.file(fileName), QStringLiteral("Поставщик <%1>").arg(to),
                              QStringLiteral("Заказ"), QStringLiteral("Аптека №1"), QStringLiteral("shop@example.com"),
                              QStringLiteral("127.0.0.1"), plainPort, user, password, text));
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();

    const Delivered d = deliveredTo(to);
    ASSERT_TRUE(d.found);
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
    // The expected bytes are the same text converted to Windows-1251, since the part content is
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

    // Cleared so the next counts start from zero.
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
    // The wrong password never reaches the log either.
    EXPECT_FALSE(logText().contains(wrong));
}
