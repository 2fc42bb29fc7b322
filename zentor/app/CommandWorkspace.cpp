/*
 * Opens the database that a zentor.ini-shaped settings file names. It reads the path and login
 * from [Database], falling back to defaults when they are missing. It reveals a stored password
 * with the key file zsecret::keyFileFor gives for that settings file. Finally it hands the
 * feedback to the data module and connects.
 */
#include "zentor/app/CommandWorkspace.h"

#include "zentor/app/uConfig.h"

#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/db/TdmPrice.h"

bool fOpenCommandWorkspace(const QString& config, TdmPrice& dm, zentor::Feedback& out, QString* error)
{
    const zini::IniFile ini(config);
    const QString db = QStringLiteral("Database");
    QString path = ini.readString(db, QStringLiteral("lePathDB.Text"), zentor::fDefaultDatabaseFile(zos::programFolder())).trimmed();
    // A blank or whitespace-only path, after the trim above, falls back to zentor.gdb in the
    // program folder.
    if (path.isEmpty())
        path = zos::programFolder() + QStringLiteral("/zentor.gdb");
    const QString user = ini.readString(db, QStringLiteral("leLogin.Text"), QStringLiteral("SYSDBA"));
    // Settings without a password take the installation's default, as the window does.
    QString password = zentor::InstallSettings::fromEnvironment().defaultDbPassword;
    QString why;
    const QString passwordKey = QStringLiteral("lePassword.Text");
    // The password is revealed only when the key exists. A failed reveal stops before any
    // connection and reports the settings path with the reason.
    if (ini.valueExists(db, passwordKey) &&
        !zsecret::reveal(ini.readString(db, passwordKey), zsecret::keyFileFor(config), &password, &why))
        return zentor::setError(error, config + QStringLiteral(": ") + why);
    dm.setFeedback(&out);
    return dm.connectDatabase(path, user, password, error);
}
