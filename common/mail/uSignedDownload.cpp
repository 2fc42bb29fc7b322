/*
 * Fetches a file and its detached signature into hidden temporary names beside the target, checks
 * the signature with libsodium's Ed25519 verification, and only then renames the file onto the
 * target. TempFile owns each temporary name and removes it when the function leaves, so an early
 * return after a failed download, read or check leaves nothing behind. keep() is called only after
 * the rename. fParsePublicKey turns the settings text into the 32-byte key that
 * fDownloadSignedFile and fVerifySignature both require, and fail traces each failure with any
 * password taken out of the address.
 */
#include "common/mail/uSignedDownload.h"

#include "common/Feedback.h"
#include "common/mail/uEmail.h"
#include "common/uLogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <sodium.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A file of the download that is removed when the scope ends, unless it was kept.
class TempFile {
public:
    explicit TempFile(QString path) : m_path(std::move(path)) {}
    ~TempFile()
    {
        // An empty path means the file was kept, so nothing is removed.
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    // Not copyable, so a single owner removes the file once.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const QString& path() const { return m_path; }
    // Clearing the path stops the removal; fDownloadSignedFile calls it only after the rename,
    // when the temporary name no longer holds the file.
    void keep() { m_path.clear(); }

private:
    QString m_path;
};

// A name beside target for one download; nobody else uses it.
QString tempBeside(const QString& target, const char* what)
{
    // Example: target /data/prices.zip and what "sig" give /data/.prices.zip.sig- followed by the
    // 32 hex digits of a fresh UUID. The random part keeps two downloads of one target apart, and
    // the shared folder keeps the final rename on one file system.
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(what)
           + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128);
}

bool fail(const QString& url, const QString& reason, QString* error)
{
    // Only the trace loses the password; the reason stored in *error does not contain the address
    // at all.
    QString shown = url;
    const QUrl parsed(url);
    if (!parsed.password().isEmpty())
        shown = parsed.toString(QUrl::RemovePassword);
    zlog::trace(QStringLiteral("ERROR uSignedDownload.fDownloadSignedFile-") + shown + QLatin1Char(' ') + reason);
    return zentor::setError(error, reason);
}

}  // namespace

QByteArray fParsePublicKey(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    QByteArray key;
    // crypto_sign_PUBLICKEYBYTES is 32, so only a text of exactly 64 characters is read as hex. A
    // 64-character text with any non-hex character gives an empty key and is not tried as base64.
    if (t.size() == 2 * crypto_sign_PUBLICKEYBYTES) {
        bool hex = true;
        for (char c : t)
            hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (hex)
            key = QByteArray::fromHex(t);
    } else {
        // Any other length is read as base64, and decoding aborts on a character outside the
        // alphabet. An empty text decodes to nothing and fails the length check below.
        const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            key = *decoded;
    }
    // Base64 that decodes to any length other than 32 bytes is rejected here too.
    return key.size() == int(crypto_sign_PUBLICKEYBYTES) ? key : QByteArray();
}

bool fVerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey,
                      QString* error)
{
    // sodium_init returns 0, or 1 when the library is already initialised; only a negative result
    // means it cannot be used.
    if (sodium_init() < 0)
        return zentor::setError(error, fTrs(QStringLiteral("Проверка подписи недоступна")));
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return zentor::setError(error, fTrs(QStringLiteral("Не задан открытый ключ для проверки подписи")));
    // crypto_sign_BYTES is 64; a shorter or longer signature is refused before verifying.
    if (signature.size() != int(crypto_sign_BYTES))
        return zentor::setError(error, fTrs(QStringLiteral("Подпись файла неверна")));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<unsigned long long>(data.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()))
        != 0)
        return zentor::setError(error, fTrs(QStringLiteral("Подпись файла неверна")));
    return true;
}

bool fDownloadSignedFile(const QString& fileURL, const QString& fileName, const QByteArray& publicKey,
                         QString* error)
{
    zlog::trace(QStringLiteral("uSignedDownload.fDownloadSignedFile FileName=") + fileName);
    // Only a secure transport: a plain address is refused before any connection.
    if (QUrl(fileURL).scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
        return fail(fileURL, fTrs(QStringLiteral("Загрузка разрешена только по защищённому соединению (HTTPS)")), error);
    // Checked before any connection, so a missing key costs no download.
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return fail(fileURL, fTrs(QStringLiteral("Не задан открытый ключ для проверки подписи")), error);

    // The file and its signature go to names of their own beside the target; the target is
    // replaced only by the rename after the check, so it never holds an unchecked file.
    TempFile data(tempBeside(fileName, "download"));
    TempFile sig(tempBeside(fileName, "sig"));
    QString why;
    // On a failed download the temporary file is left for TempFile to remove, and the reason from
    // fDownloadFile is passed through unchanged.
    if (!fDownloadFile(fileURL, data.path(), &why))
        return fail(fileURL, why, error);
    // NAME.sig: the signature's address is the file's with ".sig" added to its path.
    QUrl sigUrl(fileURL);
    sigUrl.setPath(sigUrl.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::StrictMode);
    if (!fDownloadFile(sigUrl.toString(QUrl::FullyEncoded), sig.path(), &why))
        return fail(fileURL, fTrs(QStringLiteral("Нет подписи файла-")) + why, error);

    // These QFile objects are declared after the TempFiles, so they are destroyed first, and each
    // file is closed before it is removed.
    QFile sigFile(sig.path());
    QFile dataFile(data.path());
    if (!sigFile.open(QIODevice::ReadOnly) || !dataFile.open(QIODevice::ReadOnly))
        return fail(fileURL, fTrs(QStringLiteral("Ошибка чтения или записи файла")), error);
    // Reading one byte past the signature size makes a longer .sig file arrive as 65 bytes. It
    // then fails the size check instead of being silently cut to 64.
    const QByteArray signature = sigFile.read(crypto_sign_BYTES + 1);
    const QByteArray bytes = dataFile.readAll();
    // Closed before the rename, so this function holds no handle on the file it moves.
    dataFile.close();
    if (!fVerifySignature(bytes, signature, publicKey, &why))
        return fail(fileURL, why, error);

    // rename(2) replaces an existing target in one step.
    if (std::rename(QFile::encodeName(data.path()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(fileURL, fTrs(QStringLiteral("Ошибка чтения или записи файла")) + QStringLiteral(" (")
                                 + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'),
                    error);
    data.keep();
    zlog::trace(QStringLiteral("uSignedDownload.fDownloadSignedFile signature verified-") + fileName);
    return true;
}
