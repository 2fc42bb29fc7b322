#include "zentor/app/StructureCheck.h"
#include "zentor/app/uConfig.h"

#include "platform/fb/Dataset.h"
#include "common/uLogFile.h"
#include "common/uSignedDownload.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/db/uSQLFunc.h"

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
    if (!dm.connected()) {
        pLogLine(&feedback, fTrs(QStringLiteral("Нет связи с базой данных")), true);
        return false;
    }
    zentor::BusyScope busy(feedback);
    bool priceOpen = false;
    try {
        priceOpen = dm.ibqPrice().isOpen();
        dm.ibqPrice().close();
    } catch (const std::exception& e) {
        pLogLine(&feedback, fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what()));
    }
    const bool ok = fCheckStructure(options, dm.taTemp(), &feedback);
    if (priceOpen) {
        try {
            dm.ibqPrice().open();
        } catch (const std::exception& e) {
            pLogLine(&feedback, fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what()), true);
        }
    }
    return ok;
}
