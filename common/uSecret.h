#pragma once
// Passwords kept in settings files and settings tables in a protected form: authenticated
// encryption (libsodium secretbox, XSalsa20-Poly1305) under a key of the installation.
//
// The key is 32 random bytes in a file readable only by its owner, beside the settings
// ("zentor.key" beside "zentor.ini"); it is made on the first protect. A protected value
// is "zsec1:" + base64(nonce | sealed text). A stored value without that prefix is plain text
// and is read as it stands, so settings written by hand or by older versions still work.

#include <QString>

namespace zsecret {

// The prefix that marks a protected value.
QString protectedPrefix();
bool isProtected(const QString& stored);

// The key file that belongs to a settings file: same folder, same base name, ".key".
QString keyFileFor(const QString& settingsPath);

// The stored form of a password; an empty password stays empty. False (and *stored
// untouched) when the key file cannot be made or read.
bool protect(const QString& plain, const QString& keyFile, QString* stored, QString* error = nullptr);

// The password of a stored value: plain text as it stands, a protected value opened with
// the key. False when a protected value cannot be opened (no key, another key, damaged).
bool reveal(const QString& stored, const QString& keyFile, QString* plain, QString* error = nullptr);

}  // namespace zsecret
