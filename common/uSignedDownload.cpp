/*
 * Every caller gets a refusal: the public key parses to an empty array, and downloading a signed
 * file or verifying a signature sets an error text and returns false.
 */
#include "common/uSignedDownload.h"

#include "common/Feedback.h"

// Placeholder until verification is built: every signed download fails.
QByteArray fParsePublicKey(const QString&) { return {}; }

bool fDownloadSignedFile(const QString&, const QString&, const QByteArray&, QString* error)
{
    zentor::setError(error, QStringLiteral("signed downloads are not available"));
    return false;
}

bool fVerifySignature(const QByteArray&, const QByteArray&, const QByteArray&, QString* error)
{
    zentor::setError(error, QStringLiteral("signature verification is not available"));
    return false;
}
