#pragma once
// The structure check as the price desk runs it: from the main window's command
// "Проверка структуры БД" (aChechStructureDB) and from `zentor --check-structure`.

#include "common/Feedback.h"
#include "zentor/db/uCheckStructure.h"

#include <QString>

class TdmPrice;

// The options of the check: the SQL folder of the settings, the program's settings file
// (whose section "Other" older releases used), and the update server and the maker's public
// key of the installation (environment ZENTOR_UPDATE_URL, an "https://" address, and
// ZENTOR_UPDATE_KEY, the key in base64 or hex).
CheckStructureOptions fStructureCheckOptions(const QString& sqlFolder, const QString& settingsFile);

// Closes the goods list, runs the full check on the data module's transaction, and reopens
// the goods list when it was open. False when the database is not connected or any step
// failed (the failures are in the log).
bool pCheckStructureDB(TdmPrice& dm, const CheckStructureOptions& options, zentor::Feedback& feedback);
