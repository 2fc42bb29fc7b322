/*
 * Protects a short secret with libsodium's secretbox under a key kept in a file beside the
 * settings file. protect encrypts with a fresh random nonce and stores "zsec1:" followed by base64
 * of nonce, tag and ciphertext; reveal undoes this, passing text without the prefix through
 * unchanged. Both call ready, which initialises libsodium once per process, and then loadKey; only
 * protect may create the key file, so reveal fails when it is missing. Key and plaintext buffers
 * are wiped after use.
 */
#include "common/uSecret.h"

#include "common/Feedback.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zsecret {

namespace {

const QLatin1String kPrefix("zsec1:");

// The result of sodium_init is kept in a static, so it runs once and a failure is reported on
// every later call.
bool ready(QString* error)
{
    static const int init = sodium_init();
    if (init < 0)
        return zentor::setError(error, QStringLiteral("libsodium could not be initialised"));
    return true;
}

// Reads the key, or makes it when the file does not exist (owner read/write only).
bool loadKey(const QString& keyFile, bool create, QByteArray* key, QString* error)
{
    const QByteArray path = QFile::encodeName(keyFile);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Only a missing file with create set makes a new key; any other open error falls through to
    // the read failure below.
    if (fd < 0 && errno == ENOENT && create) {
        QByteArray fresh(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(fresh.data(), size_t(fresh.size()));
        // With O_EXCL, a key file that appeared since the first open makes this open fail instead
        // of being replaced.
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return zentor::setError(error, QStringLiteral("Cannot create the key file ") + keyFile + QStringLiteral(": ") +
                                               QString::fromLocal8Bit(std::strerror(errno)));
        const bool written = ::write(fd, fresh.constData(), size_t(fresh.size())) == fresh.size();
        ::close(fd);
        if (!written) {
            ::unlink(path.constData());
            return zentor::setError(error, QStringLiteral("Cannot write the key file ") + keyFile);
        }
        *key = fresh;
        sodium_memzero(fresh.data(), size_t(fresh.size()));
        return true;
    }
    if (fd < 0)
        return zentor::setError(error, QStringLiteral("Cannot read the key file ") + keyFile + QStringLiteral(": ") +
                                           QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::fchmod(fd, S_IRUSR | S_IWUSR);  // others must not read it, whoever copied it here
    // One byte more than the key is asked for, so a longer file reads KEYBYTES + 1 bytes and is
    // rejected: with the 32-byte key only exactly 32 bytes pass.
    QByteArray bytes(crypto_secretbox_KEYBYTES + 1, Qt::Uninitialized);
    const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    if (n != crypto_secretbox_KEYBYTES)
        return zentor::setError(error, QStringLiteral("The key file is damaged: ") + keyFile);
    bytes.truncate(crypto_secretbox_KEYBYTES);
    *key = bytes;
    return true;
}

}  // namespace

QString protectedPrefix() { return kPrefix; }

bool isProtected(const QString& stored) { return stored.startsWith(kPrefix); }

QString keyFileFor(const QString& settingsPath)
{
    const QFileInfo info(settingsPath);
    // For example, /etc/app/zentor.ini gives /etc/app/zentor.key; completeBaseName keeps
    // everything before the last dot.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".key");
}

bool protect(const QString& plain, const QString& keyFile, QString* stored, QString* error)
{
    // An empty password is stored as empty text and makes no key file.
    if (plain.isEmpty()) {
        stored->clear();
        return true;
    }
    if (!ready(error))
        return false;
    QByteArray key;
    if (!loadKey(keyFile, true, &key, error))
        return false;
    QByteArray message = plain.toUtf8();
    // Layout: nonce, then tag and ciphertext as crypto_secretbox_easy writes them; an 8-byte
    // password gives 24 + 16 + 8 = 48 bytes, 64 base64 characters.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(message.data(), size_t(message.size()));
    sodium_memzero(key.data(), size_t(key.size()));
    *stored = kPrefix + QString::fromLatin1(out.toBase64());
    return true;
}

bool reveal(const QString& stored, const QString& keyFile, QString* plain, QString* error)
{
    // Text without the prefix counts as plain, so settings holding an unprotected password still
    // work.
    if (!isProtected(stored)) {
        *plain = stored;
        return true;
    }
    if (!ready(error))
        return false;
    // With this option, invalid base64 yields an empty array, which the size check below rejects.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The shortest valid box is 40 bytes, nonce and tag around an empty message.
    if (sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return zentor::setError(error, QStringLiteral("The stored password is damaged"));
    QByteArray key;
    // create is false: a new key could never open what an earlier key sealed.
    if (!loadKey(keyFile, false, &key, error))
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype boxSize = sealed.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray message(boxSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                              size_t(boxSize), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    // Nonzero when the tag does not verify: a different key or altered stored text.
    if (rc != 0)
        return zentor::setError(error, QStringLiteral("The stored password cannot be opened with the key of this installation (") +
                                           keyFile + QLatin1Char(')'));
    *plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return true;
}

}  // namespace zsecret
