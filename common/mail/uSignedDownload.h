#pragma once
// Downloads that are used only when they came from the update server and carry the maker's
// signature: the file NAME and its detached Ed25519 signature NAME.sig (64 raw bytes) are
// fetched over HTTPS; the file is kept only when the signature verifies with the maker's
// public key. Anything else (plain HTTP, a missing or bad signature, a tampered file)
// deletes what was downloaded and fails with the reason.

#include <QByteArray>
#include <QString>

// The maker's public key (32 bytes) from its text form in the settings: base64 or hex.
// An empty or malformed text gives an empty array.
QByteArray fParsePublicKey(const QString& text);

// Downloads fileURL and fileURL + ".sig" into temporary files beside fileName, verifies,
// and only then renames the file onto fileName (one step; the signature is not kept).
// False with the reason in *error (already translated for the user, also traced); then
// fileName is left as it was before the call and nothing downloaded stays behind.
bool fDownloadSignedFile(const QString& fileURL, const QString& fileName, const QByteArray& publicKey,
                         QString* error = nullptr);

// Verifies data against a detached signature; false with the reason in *error.
bool fVerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey,
                      QString* error = nullptr);
