// fDownloadFile against the HTTP server started by ./test.
#include "common/mail/uEmail.h"
#include "common/uLogFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;

}  // namespace

TEST(EmailDownload, SuccessReplacesTheFileAndA404LeavesNone)
{
    ZT_SERVER_SETTING(url, "ZT_HTTP_URL");
    ZT_SERVER_SETTING(root, "ZT_HTTP_ROOT");
    ztest::ProgramFolder folder;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);

    const QString name = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".sql");
    const QByteArray script("CREATE TABLE t (id INTEGER);\r\n\xd0\x9f\n");
    {
        QFile f(root + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
    }
    folder.write(QStringLiteral("update.sql"), "old script");
    EXPECT_TRUE(fDownloadFile(url + QLatin1Char('/') + name, folder.file(QStringLiteral("update.sql"))));
    EXPECT_EQ(readAll(folder.file(QStringLiteral("update.sql"))), script);
    QFile::remove(root + QLatin1Char('/') + name);

    // Missing address: false, no file, an existing file untouched, nothing shown.
    EXPECT_FALSE(fDownloadFile(url + QStringLiteral("/missing.sql"), folder.file(QStringLiteral("new.sql"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("new.sql"))));
    EXPECT_FALSE(fDownloadFile(url + QStringLiteral("/missing.sql"), folder.file(QStringLiteral("update.sql"))));
    EXPECT_EQ(readAll(folder.file(QStringLiteral("update.sql"))), script);
    EXPECT_TRUE(prompter.told.isEmpty());

    const QString log = QString::fromUtf8(readAll(zlog::logFilePath(zlog::currentModuleName())));
    EXPECT_TRUE(log.contains(QStringLiteral("uEmail.fDownloadFile fileURL=") + url + QStringLiteral("/missing.sql")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR download file-") + url + QStringLiteral("/missing.sql ")));
    EXPECT_TRUE(log.contains(QStringLiteral("404")));
}

TEST(EmailDownload, PasswordInTheAddressIsNotLogged)
{
    ZT_SERVER_SETTING(url, "ZT_HTTP_URL");
    ztest::ProgramFolder folder;
    const QString withPassword = QString(url).replace(QStringLiteral("http://"),
                                                      QStringLiteral("http://user:s3cr3tPw@"));
    EXPECT_FALSE(fDownloadFile(withPassword + QStringLiteral("/missing.sql"), folder.file(QStringLiteral("x.sql"))));
    // An address of another scheme is refused before any connection, also without the password.
    EXPECT_FALSE(fDownloadFile(QStringLiteral("ftp://user:s3cr3tPw@127.0.0.1/x.sql"),
                               folder.file(QStringLiteral("x.sql"))));
    const QString log = QString::fromUtf8(readAll(zlog::logFilePath(zlog::currentModuleName())));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR download file-")));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3tPw")));
}
