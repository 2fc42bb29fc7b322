// The POP3 session against dovecot started by ./test: deletions happen only at the orderly
// sign-off; a dropped session leaves the mailbox whole.
#include "platform/net/Pop3.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace znet;

namespace {

// The user's maildir lies under the folder named by ZT_POP3_HOME.
QString maildir(const char* user)
{
    return qEnvironmentVariable("ZT_POP3_HOME") + QLatin1Char('/') + QLatin1String(user) + QStringLiteral("/Maildir");
}

// Empties new, cur and tmp so the run starts from an empty mailbox.
void clear(const QString& dir)
{
    for (const char* sub : {"new", "cur", "tmp"}) {
        QDir d(dir + QLatin1Char('/') + QLatin1String(sub));
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
}

// The message is written in tmp and then renamed into new, so it appears whole. When running as
// root the file is first handed to the uid and gid from ZT_POP3_MAIL_UID and ZT_POP3_MAIL_GID.
void deliver(const QString& dir, const QByteArray& message)
{
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    QFile f(dir + QStringLiteral("/tmp/") + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(message);
    f.close();
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), qEnvironmentVariable("ZT_POP3_MAIL_UID").toInt(),
                          qEnvironmentVariable("ZT_POP3_MAIL_GID").toInt()),
                  0);
    }
    ASSERT_TRUE(QFile::rename(f.fileName(), dir + QStringLiteral("/new/") + name));
}

// Counts messages whether they are still in new or already in cur; tmp is left out.
int count(const QString& dir)
{
    return QDir(dir + QStringLiteral("/new")).entryList(QDir::Files).size() +
           QDir(dir + QStringLiteral("/cur")).entryList(QDir::Files).size();
}

}  // namespace

TEST(Pop3, DeletionsHappenOnlyAtSignOff)
{
    ZT_SERVER_SETTING(host, "ZT_POP3_HOST");
    ZT_SERVER_SETTING(port, "ZT_POP3_PORT");
    ZT_SERVER_SETTING(password, "ZT_POP3_PASSWORD");
    const QString box = maildir("box6");
    clear(box);
    Pop3Server server;
    server.host = host.toStdString();
    server.port = port.toInt();
    server.login = "box6";
    server.password = password.toStdString();
    // 2000 bytes: the first message fits, and the second, with its 3000 x, does not.
    server.maxMessageBytes = 2000;
    std::string error;
    ErrorKind kind = ErrorKind::None;
    // The server numbers new messages in the order it finds them: let it see the first alone.
    deliver(box, "Subject: one\r\n\r\nfirst\r\n");
    {
        // This session only lists, so message one is already seen before the second one is
        // delivered.
        Pop3Session session(server);
        std::vector<Pop3Message> numbers;
        ASSERT_TRUE(session.list(&numbers, &error)) << error;
    }
    deliver(box, QByteArray("Subject: two\r\n\r\n") + QByteArray(3000, 'x') + "\r\n");
    {
        Pop3Session session(server);
        std::vector<Pop3Message> numbers;
        ASSERT_TRUE(session.list(&numbers, &error)) << error;
        ASSERT_EQ(numbers.size(), 2u);
        EXPECT_EQ(numbers[0].number, 1);
        EXPECT_EQ(numbers[1].number, 2);
        // Sizes as the server counts them, and its unique ids.
        EXPECT_EQ(numbers[0].size, std::string("Subject: one\r\n\r\nfirst\r\n").size());
        // More than 3000 because the subject line and line ends are counted too.
        EXPECT_GT(numbers[1].size, 3000u);
        EXPECT_FALSE(numbers[0].uid.empty());
        EXPECT_NE(numbers[0].uid, numbers[1].uid);
        std::string message;
        ASSERT_TRUE(session.retrieve(1, &message, &error)) << error;
        EXPECT_NE(message.find("first"), std::string::npos);
        ASSERT_TRUE(session.markForDeletion(1, &error)) << error;
    }  // dropped without signing off
    // Both messages remain: the mark on 1 lapsed because the session ended without signOff.
    EXPECT_EQ(count(box), 2);
    {
        Pop3Session session(server);
        std::string message;
        ASSERT_TRUE(session.markForDeletion(1, &error)) << error;
        // Over the size limit: the caller gives up without signing off.
        EXPECT_FALSE(session.retrieve(2, &message, &error, &kind));
        EXPECT_EQ(kind, ErrorKind::TooLarge);
    }
    EXPECT_EQ(count(box), 2);

    // 1 MiB lets the second message through.
    server.maxMessageBytes = 1u << 20;
    {
        Pop3Session session(server);
        std::vector<Pop3Message> numbers;
        ASSERT_TRUE(session.list(&numbers, &error)) << error;
        ASSERT_EQ(numbers.size(), 2u);
        ASSERT_TRUE(session.markForDeletion(2, &error)) << error;
        // signOff commits the mark, so message 2 is deleted and message 1 stays.
        session.signOff();
    }
    EXPECT_EQ(count(box), 1);
    clear(box);
}
