#pragma once
// The live settings of the price desk: one object, edited by the settings dialog and read
// by every part of the program, and its settings file zentor.ini (sections form, Main,
// Database, Price). The routines here read and write the file without any window; the
// dialog only shows and edits the object.

#include "common/uInstallSettings.h"

#include <QDate>
#include <QString>

namespace zini { class IniFile; }

namespace zentor {

class Feedback;

// The settings; field names are the keys under which the values are stored.
struct ConfigSettings {
    // Section "form": grid widths; -1 keeps the grid's current width.
    int dbgOrderArchItemsWidth = -1;
    int dbgSelectSuppliersWidth = -1;
    int dbgPriceWidth = -1;

    // "Общие" (section Main). lePathApp is the program folder, never stored.
    QString lePathApp;
    QString leImportFolder, leExportFolder, leUpdateFolder, leBlankFolder, leAutoLoad, leSQLFolder;
    bool chbReportSQL = false;
    bool chbFindGoods = true;
    bool chbOnlyGood = true;
    bool chbShowMorion = false;
    int rgLanguage = 1;      // name search: 0 Russian, 1 Ukrainian
    int rgTypeLanguage = 1;  // interface: 0 Russian, 1 Ukrainian, 2 English

    // "Другое" (section Main).
    bool chbReplacePrice = true;
    bool chbAddFindBarcode = true;
    bool chbAddFindMorion = true;
    bool chbDelAfterLoad = false;
    bool chbCommitGV = false;
    bool chbCheckedDoublePrice = true;
    bool chbCheckDobleConsolid = false;
    bool chbCompareFindVendor = false;
    // Shown in the dialog, not stored, without further behaviour.
    bool chbDelgoods = false;
    bool chbUpdateMorion = false;
    bool chbDisableFindGoodsVendors = false;

    // Section Database. The password is held here in plain text and stored protected.
    QString leLogin = QStringLiteral("SYSDBA");
    QString lePassword;
    QString lePathDB;
    // A stored password that the key of this installation cannot open (the key file was lost
    // or belongs to another installation): written back as it was until a new one is typed.
    QString unopenedPassword;

    // Section Price: markup check boxes and the two markup grids [row][column]
    // (row 0 price thresholds, row 1 markup percentages).
    bool chbGradacia = false;
    bool chbGoodInStore = false;
    bool chbMarkup = false;
    QString sgnotNDS[2][5];
    QString sgwithNDS[2][5];

    // Values held until the program ends, never stored.
    QString leWinRar;
    int rgLocalization = 2;  // send method: 0 without check, 1 with check, 2 localised
    QDate dtpFitDate = QDate(2020, 1, 1);
};

// The settings file of the program: program folder + "/zentor.ini".
QString fConfigFilePath(const QString& programFolder);

// The default database file: in the program folder "velmora.gdb", "vavu.gdb", "zentor.gdb"
// are looked for in this order and the last one that exists wins; empty when none does.
QString fDefaultDatabaseFile(const QString& programFolder);

// Sets every value to its default (folders under the program folder, the default database
// file, the installation's database password).
void pSetDefaults(ConfigSettings& s, const QString& programFolder, const InstallSettings& install);

// Reads the settings file into s, page by page (steps of pLoadConfig after the grids):
// widths, the "Общие" page with its six folders (each created when missing), "Другое",
// "База данных" and "Прайс". A value of the wrong type keeps its default and is logged; a
// page that fails is logged with the page's prefix and the rest of the file is still read.
// Returns false only when the file exists and cannot be read at all (defaults kept).
bool pReadConfigFile(ConfigSettings& s, const QString& iniPath, const QString& programFolder,
                     const InstallSettings& install, Feedback& feedback);

// Reads only the three grid widths of section "form" (the page buttons re-read them).
void pReadGridWidths(ConfigSettings& s, const QString& iniPath, Feedback& feedback);

// Writes s into the settings file (keeping lines it does not own). The password is written
// protected (key file beside the settings); when that fails the stored password is left as
// it was and the failure logged. False when the file cannot be written.
bool pWriteConfigFile(const ConfigSettings& s, const QString& iniPath, Feedback& feedback);

// The database to connect to: from the second settings file when one is named (its
// Database keys, each defaulting to the value in s), else from s; a blank path gives the
// program folder's "zentor.gdb".
struct ConnectionChoice {
    QString path;
    QString user;
    QString password;
    QString source;  // the settings file the values came from
};
ConnectionChoice fConnectionSource(const ConfigSettings& s, const QString& iniPath, const QString& secondIni,
                                   const QString& programFolder, Feedback& feedback);

// The two markup check boxes exclude each other: after a click on one the other takes the
// opposite state.
void pMarkupClicked(ConfigSettings& s, bool gradaciaClicked);

}  // namespace zentor
