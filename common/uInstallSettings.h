#pragma once
// The settings of an installation that every deliverable on the workspace reads alike, and
// the reveal of a database password stored in a settings file.

#include <QString>

namespace zentor {

class Feedback;

// Settings of the installation, not edited in the program (environment of the process):
//   ZENTOR_SERVICE_COMPUTER  the computer on which the maintenance actions are shown
//                            (exact, case-sensitive name; unset: never)
//   ZENTOR_DB_PASSWORD       the database password used when the settings store none
//                            (default: the stock administrator password of the server)
//   ZENTOR_SUPPORT_PHONES    the maker's support telephone numbers for the status bar
// The update server and the support mail account:
//   ZENTOR_UPDATE_SERVER     the update server's address, https://host[:port] (the files
//                            are under its "/updates/")
//   ZENTOR_UPDATE_KEY        the maker's public Ed25519 key that signs what the server
//                            publishes (base64 or hex of 32 bytes; scripts/sign-update)
//   ZENTOR_SUPPORT_SMTP_HOST, ZENTOR_SUPPORT_SMTP_PORT (default 587),
//   ZENTOR_SUPPORT_SMTP_LOGIN, ZENTOR_SUPPORT_SMTP_PASSWORD, ZENTOR_SUPPORT_FROM
//                            the account the support message is sent with
//   ZENTOR_SUPPORT_TO        the support mailbox that receives it
struct InstallSettings {
    QString serviceComputer;
    QString defaultDbPassword;
    QString supportPhones;
    QString updateServer{};
    QString updateKey{};
    QString supportSmtpHost{};
    QString supportSmtpPort = QStringLiteral("587");
    QString supportSmtpLogin{};
    QString supportSmtpPassword{};
    QString supportFrom{};
    QString supportRecipient{};
    static InstallSettings fromEnvironment();
};

// The database password stored (protected) in the settings file iniPath, revealed with that
// file's key; when it cannot be revealed, the reason goes to the log pane and fallback is
// returned. *opened tells which of the two happened.
QString fRevealDbPassword(const QString& stored, const QString& iniPath, const QString& fallback, Feedback& fb,
                          bool* opened = nullptr);

}  // namespace zentor
