// Downloads from the HTTP and HTTPS servers started by ./test.
#include "platform/net/Http.h"
#include "platform/net/LocalFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using namespace znet;

namespace {

// A file served by the test server, removed again at the end.
struct ServedFile {
    QString path;
    QString name;
    // The file gets a random UUID name under the server's root, so each run serves it at a URL of
    // its own; the destructor removes it.
    ServedFile(const QString& root, const QByteArray& bytes)
        : name(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".bin"))
    {
        path = root + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ~ServedFile() { QFile::remove(path); }
};

// The result of readWholeFile is dropped; callers only compare the bytes that come back.
std::string readFile(const QString& path)
{
    std::string bytes;
    readWholeFile(path.toStdString(), &bytes, nullptr);
    return bytes;
}

}  // namespace

TEST(Http, HttpsWithTheTestCertificateAndWithout)
{
    ZT_SERVER_SETTING(url, "ZT_HTTPS_URL");
    ZT_SERVER_SETTING(root, "ZT_HTTP_ROOT");
    ZT_SERVER_SETTING(ca, "ZT_HTTP_CA_FILE");
    ztest::ProgramFolder folder;
    // The explicit length 15 keeps the NUL and the two bytes after it, since a plain C string
    // would stop at the NUL.
    const ServedFile served(root, QByteArray("secure bytes\0\1\2", 15));
    const std::string target = folder.file(QStringLiteral("got.bin")).toStdString();

    DownloadOptions trusting;
    // With the test CA file as the only trust source, the self-signed server certificate is
    // accepted.
    trusting.connection.caFile = ca.toStdString();
    std::string error;
    ErrorKind kind = ErrorKind::None;
    ASSERT_TRUE(downloadFile((url + QLatin1Char('/') + served.name).toStdString(), target, trusting, &error, &kind))
        << error;
    EXPECT_EQ(readFile(QString::fromStdString(target)), std::string("secure bytes\0\1\2", 15));

    // The system's store does not know the self-signed certificate.
    DownloadOptions plain;
    plain.connection.caFile.clear();
    const std::string other = folder.file(QStringLiteral("other.bin")).toStdString();
    // Plain options reuse the same error and kind variables, which the call overwrites.
    EXPECT_FALSE(downloadFile((url + QLatin1Char('/') + served.name).toStdString(), other, plain, &error, &kind));
    EXPECT_EQ(kind, ErrorKind::Certificate) << error;
    // A failed download must not create the target file at all.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));

    // Trusted certificate, wrong name: the host name is checked too.
    DownloadOptions renamed = trusting;
    const QString port = url.section(QLatin1Char(':'), -1);
    // The host:port:address:port mapping sends wrong.example to the local server, so the
    // connection succeeds and only the name check can fail.
    renamed.connection.connectTo = ("wrong.example:" + port + ":127.0.0.1:" + port).toStdString();
    EXPECT_FALSE(downloadFile(("https://wrong.example:" + port + "/" + served.name).toStdString(), other, renamed,
                              &error, &kind));
    EXPECT_EQ(kind, ErrorKind::Certificate) << error;
}

TEST(Http, SizeLimitAndStatusLeaveTheTargetAlone)
{
    ZT_SERVER_SETTING(url, "ZT_HTTP_URL");
    ZT_SERVER_SETTING(root, "ZT_HTTP_ROOT");
    ztest::ProgramFolder folder;
    // 5000 bytes are served against the 4096-byte limit set below.
    const ServedFile served(root, QByteArray(5000, 'x'));
    const QString target = folder.file(QStringLiteral("keep.bin"));
    // The target already holds old content, so the test can see whether a failed download touched
    // it.
    folder.write(QStringLiteral("keep.bin"), "old");

    DownloadOptions small;
    small.maxBytes = 4096;
    std::string error;
    ErrorKind kind = ErrorKind::None;
    EXPECT_FALSE(downloadFile((url + QLatin1Char('/') + served.name).toStdString(), target.toStdString(), small,
                              &error, &kind));
    EXPECT_EQ(kind, ErrorKind::TooLarge) << error;
    EXPECT_EQ(readFile(target), "old");

    EXPECT_FALSE(downloadFile((url + QStringLiteral("/no-such-file.bin")).toStdString(), target.toStdString(),
                              DownloadOptions(), &error, &kind));
    EXPECT_EQ(kind, ErrorKind::HttpStatus);
    // The error text carries the status code.
    EXPECT_NE(error.find("404"), std::string::npos) << error;
    EXPECT_EQ(readFile(target), "old");
    // No temporary file is left beside the target either.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

    // An unsupported scheme is classed as BadInput.
    EXPECT_FALSE(downloadFile("ftp://127.0.0.1/x", target.toStdString(), DownloadOptions(), &error, &kind));
    EXPECT_EQ(kind, ErrorKind::BadInput);
}
