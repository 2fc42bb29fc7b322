/*
 * Builds the structure check's options from a folder, a settings file and the installation
 * environment, and runs the check on a connected database while the goods query is closed. Both
 * the closing and the reopening of that query go through guarded, so their failures are logged
 * rather than thrown.
 */
#include "zentor/app/StructureCheck.h"
#include "zentor/app/uConfig.h"

#include "platform/fb/Dataset.h"
#include "common/uLogFile.h"
#include "common/mail/uSignedDownload.h"
#include "common/widgets/ActionGuard.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"

CheckStructureOptions fStructureCheckOptions(const QString& sqlFolder, const QString& settingsFile)
{
    CheckStructureOptions o;
    o.sqlFolder = sqlFolder;
    o.settingsFile = settingsFile;
    const zentor::InstallSettings install = zentor::InstallSettings::fromEnvironment();
    o.updateUrl = install.updateServer.trimmed();
    o.publicKey = fParsePublicKey(install.updateKey);
    return o;
}

bool pCheckStructureDB(TdmPrice& dm, const CheckStructureOptions& options, zentor::Feedback& feedback)
{
    // Without a connection nothing is touched, and the failure goes to the log with a box.
    if (!dm.connected()) {
        pLogLine(&feedback, fTrs(QStringLiteral("Нет связи с базой данных")), true);
        return false;
    }
    zentor::BusyScope busy(feedback);
    bool priceOpen = false;
    // The open state is read before closing, so a goods list that was closed stays closed
    // afterwards.
    zentor::guarded([&feedback](const QString& line) { pLogLine(&feedback, line); }, [&] {
        priceOpen = dm.ibqPrice().isOpen();
        dm.ibqPrice().close();
    });
    const bool ok = fCheckStructure(options, dm.taTemp(), &feedback);
    if (priceOpen) {
        zentor::guarded([&feedback](const QString& line) { pLogLine(&feedback, line, true); }, [&] { dm.ibqPrice().open(); });
    }
    return ok;
}
