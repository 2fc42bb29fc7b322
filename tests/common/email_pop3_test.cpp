// pMailLoadFile against the dovecot POP3/POP3S server started by ./test. Every test uses a
// mailbox of its own; messages are delivered by writing them into the maildir.
#include "common/uEmail.h"
#include "common/uLogFile.h"
#include "platform/net/MimeText.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// The maildir of one test user.
class Mailbox {
public:
    explicit Mailbox(const QString& user)
        : m_dir(qEnvironmentVariable("ZT_POP3_HOME") + QLatin1Char('/') + user + QStringLiteral("/Maildir"))
    {
        clear();
    }
    ~Mailbox() { clear(); }

    void clear() const
    {
        for (const char* sub : {"new", "cur", "tmp"}) {
            QDir d(m_dir + QLatin1Char('/') + QLatin1String(sub));
            for (const QString& f : d.entryList(QDir::Files))
                d.remove(f);
        }
    }
    // Writes the message into tmp/ and moves it to new/, owned by the mail user.
    void deliver(const QByteArray& message) const
    {
        const QString name = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".zentor");
        const QString tmp = m_dir + QStringLiteral("/tmp/") + name;
        QFile f(tmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message);
        f.close();
        if (::geteuid() == 0)
            ASSERT_EQ(::chown(QFile::encodeName(tmp).constData(), qEnvironmentVariable("ZT_POP3_MAIL_UID").toInt(),
                              qEnvironmentVariable("ZT_POP3_MAIL_GID").toInt()),
                      0);
        ASSERT_TRUE(QFile::rename(tmp, m_dir + QStringLiteral("/new/") + name));
    }
    int count() const
    {
        return QDir(m_dir + QStringLiteral("/new")).entryList(QDir::Files).size() +
               QDir(m_dir + QStringLiteral("/cur")).entryList(QDir::Files).size();
    }

private:
    QString m_dir;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fixture(const char* name)
{
    return readAll(ztest::sourceDir() + QStringLiteral("/tests/fixtures/mail/") + QLatin1String(name));
}

// A message with one attachment per (Content-Disposition file name parameter, bytes).
QByteArray message(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray m = "From: Supplier <supplier@example.com>\r\nTo: prices@example.com\r\nSubject: price\r\n"
                   "MIME-Version: 1.0\r\n";
    if (files.isEmpty())
        return m + "Content-Type: text/plain; charset=utf-8\r\n\r\nNo attachment today.\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nprices\r\n";
    for (const auto& [parameter, bytes] : files)
        m += "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; " + parameter + "\r\n\r\n" + bytes.toBase64() + "\r\n";
    return m + "--b--\r\n";
}

QString logText()
{
    return QString::fromUtf8(readAll(zlog::logFilePath(zlog::currentModuleName())));
}

#define POP3_SETTINGS()                              \
    ZT_SERVER_SETTING(host, "ZT_POP3_HOST");         \
    ZT_SERVER_SETTING(port, "ZT_POP3_PORT");         \
    ZT_SERVER_SETTING(tlsPort, "ZT_POP3S_PORT");     \
    ZT_SERVER_SETTING(password, "ZT_POP3_PASSWORD"); \
    ZT_SERVER_SETTING(caFile, "ZT_POP3_CA_FILE");    \
    ZT_SERVER_SETTING(home, "ZT_POP3_HOME")

}  // namespace

// Three messages, one without attachment: all consumed, two files saved, the one already in
// the folder replaced. The Cyrillic name arrives split into encoded words (GMime repair).
TEST(EmailPop3, MailboxOfThreeIsEmptiedOverTls)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const ScopedEnv caEnv("ZENTOR_CA_FILE", caFile);
    const Mailbox box(QStringLiteral("box1"));
    box.deliver(fixture("split-encoded-name.eml"));
    box.deliver(message({}));
    box.deliver(message({{"filename=\"price.xls\"", "new price bytes"}}));
    folder.write(QStringLiteral("in/price.xls"), "old price bytes, longer than the new ones");

    const QString target = folder.file(QStringLiteral("in/"));
    pMailLoadFile(target, host, tlsPort, QStringLiteral("box1"), password, QStringLiteral("sslvTLSv1"));

    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(box.count(), 0);
    const QString cyrillic = QStringLiteral("Остатки склада на 15.01.2025.xls");
    QStringList saved = QDir(target).entryList(QDir::Files);
    saved.sort();
    QStringList expected{cyrillic, QStringLiteral("price.xls")};
    expected.sort();
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(readAll(target + QStringLiteral("price.xls")), QByteArray("new price bytes"));
    EXPECT_EQ(readAll(target + cyrillic).size(), 1024);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("uEmail.pMailLoadFile path_i=") + target)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("encryption-sslvTLSv1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Get message from supplier@example.com")));
    EXPECT_TRUE(log.contains(QStringLiteral("Загрузка файла-") + target + cyrillic));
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
    box.deliver(message({{"filename=\"../../x.xls\"", "x"},
                         {"filename=\"..\\\\..\\\\y.xls\"", "y"},
                         {"filename=\"/tmp/z.xls\"", "z"},
                         {"filename=\"..\"", "dots"}}));
    QDir().mkpath(folder.file(QStringLiteral("a/b/in")));

    pMailLoadFile(folder.file(QStringLiteral("a/b/in")), host, port, QStringLiteral("box2"), password, QString());

    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(QDir(folder.file(QStringLiteral("a/b/in"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("attachment"), QStringLiteral("x.xls"), QStringLiteral("y.xls"),
                           QStringLiteral("z.xls")}));
    EXPECT_EQ(readAll(folder.file(QStringLiteral("a/b/in/x.xls"))), QByteArray("x"));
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

    pMailLoadFile(target, host, port, QStringLiteral("box3"), wrong, QString());
    {
        const ScopedEnv caEnv("ZENTOR_CA_FILE", QString());
        pMailLoadFile(target, host, tlsPort, QStringLiteral("box3"), password, QStringLiteral("sslvSSLv23"));
    }
    pMailLoadFile(target, host, QStringLiteral("pop3"), QStringLiteral("box3"), password, QString());

    ASSERT_EQ(prompter.told.size(), 3) << prompter.told.join(QLatin1Char('|')).toStdString();
    for (const QString& text : prompter.told)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка получения почты-"))) << text.toStdString();
    EXPECT_TRUE(prompter.told[0].contains(QStringLiteral("Сервер отклонил имя пользователя или пароль")))
        << prompter.told[0].toStdString();
    EXPECT_TRUE(prompter.told[1].contains(QStringLiteral("Сертификат сервера не прошёл проверку")))
        << prompter.told[1].toStdString();
    EXPECT_TRUE(prompter.told[2].contains(QStringLiteral("pop3")));
    EXPECT_EQ(box.count(), 1);
    EXPECT_TRUE(QDir(target).entryList(QDir::Files).isEmpty());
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
    box.deliver(message({{"filename=\"blocked.xls\"", "cannot land"}, {"filename=\"fine1.xls\"", "1"}}));
    box.deliver(message({{"filename=\"fine2.xls\"", "2"}}));
    const QString target = folder.file(QStringLiteral("in/"));
    QDir().mkpath(target + QStringLiteral("blocked.xls"));  // a folder where the file should go

    pMailLoadFile(target, host, port, QStringLiteral("box4"), password, QString());

    ASSERT_EQ(prompter.told.size(), 1) << prompter.told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.told[0].startsWith(QStringLiteral("Ошибка получения почты-")));
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(readAll(target + QStringLiteral("fine1.xls")), QByteArray("1"));
    EXPECT_EQ(readAll(target + QStringLiteral("fine2.xls")), QByteArray("2"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("blocked.xls")).isDir());
}

TEST(EmailPop3, EmptyMailbox)
{
    POP3_SETTINGS();
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    const Mailbox box(QStringLiteral("box5"));
    pMailLoadFile(folder.path(), host, port, QStringLiteral("box5"), password, QStringLiteral("none"));
    EXPECT_TRUE(prompter.told.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("Ящик пустой")));
    EXPECT_FALSE(logText().contains(QStringLiteral("encryption-")));
}
