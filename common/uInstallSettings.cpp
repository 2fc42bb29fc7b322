/*
 * Builds the installation settings from the process environment and reveals a database password
 * stored in a settings file. fromEnvironment reads each variable once; an unset variable leaves
 * the member empty, except the database password, which falls back to the stock password, and the
 * SMTP port, which keeps its member default. fRevealDbPassword passes the stored text and the key
 * file beside the settings file to zsecret::reveal, and on failure logs only the reason and
 * returns the caller's fallback.
 */
#include "common/uInstallSettings.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"

namespace zentor {

namespace {

// The stock administrator password of a Firebird server, used when the installation
// names no other.
const char kStockDbPassword[] = "masterkey";

}  // namespace

InstallSettings InstallSettings::fromEnvironment()
{
    InstallSettings s;
    s.serviceComputer = qEnvironmentVariable("ZENTOR_SERVICE_COMPUTER");
    s.defaultDbPassword = qEnvironmentVariable("ZENTOR_DB_PASSWORD", QString::fromLatin1(kStockDbPassword));
    s.supportPhones = qEnvironmentVariable("ZENTOR_SUPPORT_PHONES");
    s.updateServer = qEnvironmentVariable("ZENTOR_UPDATE_SERVER");
    s.updateKey = qEnvironmentVariable("ZENTOR_UPDATE_KEY");
    s.supportSmtpHost = qEnvironmentVariable("ZENTOR_SUPPORT_SMTP_HOST");
    // The member's own initial value is the default, so "587" stays when the variable is unset.
    s.supportSmtpPort = qEnvironmentVariable("ZENTOR_SUPPORT_SMTP_PORT", s.supportSmtpPort);
    s.supportSmtpLogin = qEnvironmentVariable("ZENTOR_SUPPORT_SMTP_LOGIN");
    s.supportSmtpPassword = qEnvironmentVariable("ZENTOR_SUPPORT_SMTP_PASSWORD");
    s.supportFrom = qEnvironmentVariable("ZENTOR_SUPPORT_FROM");
    s.supportRecipient = qEnvironmentVariable("ZENTOR_SUPPORT_TO");
    return s;
}

QString fRevealDbPassword(const QString& stored, const QString& iniPath, const QString& fallback, Feedback& fb, bool* opened)
{
    QString plain, error;
    const bool ok = zsecret::reveal(stored, zsecret::keyFileFor(iniPath), &plain, &error);
    if (opened)
        *opened = ok;
    if (ok)
        return plain;
    // Only the reason from reveal is logged; neither the stored text nor any password goes into
    // the message.
    pWriteLog(fTrs(QStringLiteral("Пароль базы данных не удалось прочитать")) + QStringLiteral("-") + error, fb);
    return fallback;
}

}  // namespace zentor
