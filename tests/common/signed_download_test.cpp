// Signed downloads against the HTTP and HTTPS servers started by ./test, with a key pair
// that the maker's tool scripts/sign-update makes at test time (so the tool's signatures
// and the program's check are proven to fit).
#include "common/mail/uSignedDownload.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;
using ztest::writeFile;

using ztest::ScopedEnv;

// Runs scripts/sign-update; its standard output.
QString signTool(const QStringList& args)
{
    QProcess p;
    // The script is run from the source tree that ztest::sourceDir names.
    p.start(ztest::sourceDir() + QStringLiteral("/scripts/sign-update"), args);
    // Allows 30 seconds. EXPECT rather than ASSERT lets the function still return whatever the
    // tool printed.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // trimmed removes the trailing newline, so the text can be split or parsed as it stands.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A maker's key pair.
struct MakerKey {
    // The folder, and the private key with it, is deleted when the MakerKey is destroyed.
    QTemporaryDir dir;
    // dir is declared first, so its path exists when this initializer runs.
    QString privateKey = dir.path() + QStringLiteral("/maker.pem");
    QString publicText;  // as printed for ZENTOR_UPDATE_KEY
    MakerKey()
    {
        const QString out = signTool({QStringLiteral("keygen"), privateKey});
        // The tool prints a NAME=value line; section(1) keeps everything after the first '=', so
        // "KEY=abc" gives "abc".
        publicText = out.section(QLatin1Char('='), 1);
    }
    void sign(const QString& file) const { signTool({QStringLiteral("sign"), privateKey, file}); }
};

}  // namespace

TEST(SignedDownload, PublicKeyTextForms)
{
    MakerKey maker;
    const QByteArray key = fParsePublicKey(maker.publicText);
    ASSERT_EQ(key.size(), 32) << maker.publicText.toStdString();
    // Surrounding spaces and a newline are ignored, and hex digits are accepted in either case.
    EXPECT_EQ(fParsePublicKey(QStringLiteral("  ") + QString::fromLatin1(key.toHex()) + QStringLiteral("\n")), key);
    EXPECT_EQ(fParsePublicKey(QString::fromLatin1(key.toHex().toUpper())), key);
    // Refused are empty text, text that is not a key, base64 of only 31 bytes, and 64 hex
    // characters whose last digit is replaced by the non-hex 'g'.
    for (const QString& bad : {QString(), QStringLiteral("not a key"), QString::fromLatin1(key.left(31).toBase64()),
                               QString::fromLatin1(key.toHex()).chopped(1) + QLatin1Char('g')})
        EXPECT_TRUE(fParsePublicKey(bad).isEmpty()) << bad.toStdString();
}

// Each outcome: the target keeps its old bytes on every failure, and no temporary file,
// signature or partial download stays in the folder.
TEST(SignedDownload, OnlyAVerifiedFileOverHttpsReplacesTheTarget)
{
    ZT_SERVER_SETTING(https, "ZT_HTTPS_URL");
    ZT_SERVER_SETTING(http, "ZT_HTTP_URL");
    ZT_SERVER_SETTING(root, "ZT_HTTP_ROOT");
    ZT_SERVER_SETTING(ca, "ZT_HTTP_CA_FILE");
    const ScopedEnv trust("ZENTOR_CA_FILE", ca);
    MakerKey maker, stranger;
    const QByteArray key = fParsePublicKey(maker.publicText);

    // A fresh UUID folder keeps each run's files apart on the shared server root.
    const QString published = QStringLiteral("signed-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString serverDir = root + QLatin1Char('/') + published;
    // CRLF, a bare LF and non-ASCII bytes would show up in the comparison if any byte of the file
    // were changed in transit.
    const QByteArray good("CREATE TABLE t (id INTEGER);\r\n\xd0\x9f\n");
    enum Prepare { Signed, Tampered, Unsigned, ForeignKey };
    const struct {
        const char* name;
        Prepare prepare;
        bool plainHttp;
        bool ok;
        const char* reason;
    } cases[] = {
        {"good.sql", Signed, false, true, ""},
        {"tampered.sql", Tampered, false, false, "Подпись файла неверна"},
        {"unsigned.sql", Unsigned, false, false, "Нет подписи файла-"},
        {"foreign.sql", ForeignKey, false, false, "Подпись файла неверна"},
        {"plain.sql", Signed, true, false, "HTTPS"},
        {"missing.sql", Signed, false, false, "404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // missing.sql is never written, so the server answers 404.
        if (name != QStringLiteral("missing.sql")) {
            const QString file = serverDir + QLatin1Char('/') + name;
            writeFile(file, good);
            if (c.prepare == Signed || c.prepare == Tampered)
                maker.sign(file);
            // The stranger's signature does not match the key passed to the download.
            if (c.prepare == ForeignKey)
                stranger.sign(file);
            // "BIGINT " with its trailing space is as long as "INTEGER", so the tampered file
            // keeps its size and only the signature check can catch it.
            if (c.prepare == Tampered)
                writeFile(file, QByteArray(good).replace("INTEGER", "BIGINT "));
        }
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("script.sql"));
        // Old content in the target lets each failing case prove the target was left untouched.
        writeFile(path, "old script");
        QString error;
        // The plain-HTTP case fetches the same signed file from the HTTP server, so only the
        // scheme can make it fail.
        const QString url = (c.plainHttp ? http : https) + QLatin1Char('/') + published + QLatin1Char('/') + name;
        EXPECT_EQ(fDownloadSignedFile(url, path, key, &error), c.ok) << error.toStdString();
        EXPECT_EQ(readAll(path), c.ok ? good : QByteArray("old script"));
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        }
        // QDir::Hidden also lists dot-files, so a hidden temporary or signature file left behind
        // would fail this check.
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("script.sql")});
    }

    // Without a key nothing is fetched or kept.
    QTemporaryDir target;
    QString error;
    // An empty key makes the call fail, and the target folder stays empty.
    EXPECT_FALSE(fDownloadSignedFile(https + QLatin1Char('/') + published + QStringLiteral("/good.sql"),
                                     target.filePath(QStringLiteral("new.sql")), QByteArray(), &error));
    EXPECT_TRUE(QDir(target.path()).isEmpty(QDir::Files | QDir::Hidden));
    // Removes this run's published files from the server root.
    QDir(serverDir).removeRecursively();
}
