/*
 * Maps the settings file onto a ConfigSettings record in both directions and chooses the database
 * connection from it. pSetDefaults fills the record from the program folder and the installation.
 * pReadConfigFile then overlays the file page by page, each page inside guarded so that an
 * exception on one page still lets the later pages be read. Each typed value goes through Reader,
 * which keeps the default and logs a line when a value cannot be used. pWriteConfigFile loads the
 * existing file, writes its own keys into it and saves, so keys it does not write are kept.
 * fConnectionSource starts from the read record and lets an optional second settings file override
 * the path, login and password.
 */
#include "zentor/app/uConfig.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace zentor {

namespace {

// Section names shared by reading and writing; form holds only the three grid widths.
const QString kForm = QStringLiteral("form");
const QString kMain = QStringLiteral("Main");
const QString kDatabase = QStringLiteral("Database");
const QString kPrice = QStringLiteral("Price");

void logLine(Feedback& fb, const QString& text) { pWriteLog(text, fb); }

// Reads typed values; a value of the wrong type keeps the default and is reported.
class Reader {
public:
    // Holds references to the file and the feedback, so it lives only inside the page block that
    // creates it; the prefix names the page in any report.
    Reader(const zini::IniFile& ini, Feedback& fb, const QString& prefix) : m_ini(ini), m_fb(fb), m_prefix(prefix) {}

    // Text values are never checked or reported, which is why the password is read with text: a
    // report would show the value.
    QString text(const QString& section, const QString& key, const QString& def) const
    {
        return m_ini.readString(section, key, def);
    }
    // Blank or missing gives the default with no report; anything else must parse and lie in [low,
    // high]. Example: rgLanguage.ItemIndex=2 with the range -1..1 is reported and 1 is returned,
    // while " 0 " is trimmed and reads 0.
    int integer(const QString& section, const QString& key, int def, int low = INT_MIN, int high = INT_MAX) const
    {
        const QString v = m_ini.readString(section, key).trimmed();
        if (v.isEmpty())
            return def;
        bool ok = false;
        const int r = v.toInt(&ok);
        if (ok && r >= low && r <= high)
            return r;
        bad(section, key, v);
        return def;
    }
    // The accepted spellings are those of IniFile::parseBool; an unparsed value keeps def and is
    // reported.
    bool flag(const QString& section, const QString& key, bool def) const
    {
        const QString v = m_ini.readString(section, key).trimmed();
        if (v.isEmpty())
            return def;
        if (const std::optional<bool> r = zini::IniFile::parseBool(v))
            return *r;
        bad(section, key, v);
        return def;
    }

private:
    void bad(const QString& section, const QString& key, const QString& value) const
    {
        logLine(m_fb, fTrs(m_prefix) + QStringLiteral(": [") + section + QStringLiteral("] ") + key + QStringLiteral("=") +
                          value + QStringLiteral(" - ") + fTrs(QStringLiteral("неверное значение, оставлено значение по умолчанию")));
    }
    const zini::IniFile& m_ini;
    Feedback& m_fb;
    QString m_prefix;
};

// Runs one page's block; a failure is logged with the page's prefix.
template <class F>
void guarded(Feedback& fb, const QString& prefix, F&& block)
{
    // Only std::exception is caught. Fields assigned before the throw keep their new values; the
    // rest of that page keeps what the record held before.
    try {
        block();
    } catch (const std::exception& e) {
        logLine(fb, fTrs(prefix) + QStringLiteral("-") + QString::fromUtf8(e.what()));
    }
}

QString folderDefault(const QString& programFolder, const char* name)
{
    // The trailing slash is part of every folder default: folder /opt/z and name import give
    // /opt/z/import/.
    return programFolder + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/');
}

void makeFolder(const QString& folder)
{
    // A blank setting or an existing folder needs nothing. A failed creation is only traced, so
    // reading goes on.
    if (folder.trimmed().isEmpty() || QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        zlog::trace(QStringLiteral("uConfig.makeFolder cannot create ") + folder);
}

QString gridKey(const char* grid, int row, int col)
{
    // One digit each for row and column: sgnotNDS, 1, 3 gives sgnotNDS13, so the keys stay
    // distinct for the 2 by 5 grids.
    return QLatin1String(grid) + QString::number(row) + QString::number(col);
}

// Lines of the file that are neither a section, a setting, a comment nor blank.
void reportBrokenLines(const zini::IniFile& ini, Feedback& fb)
{
    // Reported line numbers are 1-based. A line passes when it has an '=' after its first
    // character, so "=x" is reported while "a=" is not.
    const QStringList& lines = ini.lines();
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            continue;
        if (t.indexOf(QLatin1Char('=')) > 0)
            continue;
        // The line itself is not shown: it may hold anything, a password included.
        logLine(fb, QFileInfo(ini.path()).fileName() + QStringLiteral(": ") + fTrs(QStringLiteral("строка")) + QLatin1Char(' ') +
                        QString::number(i + 1) + QStringLiteral(" - ") + fTrs(QStringLiteral("не является настройкой и пропущена")));
    }
}

void readWidths(ConfigSettings& s, const zini::IniFile& ini, Feedback& fb)
{
    const Reader r(ini, fb, QStringLiteral("Чтение настроек закладки \"Общие\""));
    // Widths outside 0..100000 are reported and keep the record's value. These defaults come from
    // the record itself, unlike the pages below, which use fixed defaults.
    s.dbgOrderArchItemsWidth = r.integer(kForm, QStringLiteral("dbgOrderArchItems.Width"), s.dbgOrderArchItemsWidth, 0, 100000);
    s.dbgSelectSuppliersWidth = r.integer(kForm, QStringLiteral("dbgSelectSuppliers.Width"), s.dbgSelectSuppliersWidth, 0, 100000);
    s.dbgPriceWidth = r.integer(kForm, QStringLiteral("dbgPrice.Width"), s.dbgPriceWidth, 0, 100000);
}

}  // namespace

void pReadGridWidths(ConfigSettings& s, const QString& iniPath, Feedback& fb)
{
    zini::IniFile ini;
    // A missing file reads as nothing and changes no width; an existing file that cannot be loaded
    // returns with no message.
    if (QFileInfo::exists(iniPath) && !ini.load(iniPath))
        return;
    readWidths(s, ini, fb);
}

QString fConfigFilePath(const QString& programFolder) { return programFolder + QStringLiteral("/zentor.ini"); }

QString fDefaultDatabaseFile(const QString& programFolder)
{
    QString result;
    // Each existing candidate overwrites the one before it, so the result is the last name of the
    // list that exists; if none exists the result is an empty string.
    for (const char* name : {"velmora.gdb", "vavu.gdb", "zentor.gdb"}) {
        const QString candidate = programFolder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(candidate))
            result = candidate;
    }
    return result;
}

void pSetDefaults(ConfigSettings& s, const QString& programFolder, const InstallSettings& install)
{
    // The whole record is reset first, so nothing from an earlier read survives; lePathDB stays
    // empty when no candidate exists.
    s = ConfigSettings();
    s.lePathApp = programFolder + QLatin1Char('/');
    s.leImportFolder = folderDefault(programFolder, "import");
    s.leExportFolder = folderDefault(programFolder, "export");
    s.leUpdateFolder = folderDefault(programFolder, "update");
    s.leBlankFolder = folderDefault(programFolder, "xls");
    s.leAutoLoad = folderDefault(programFolder, "auto");
    s.leSQLFolder = folderDefault(programFolder, "sql");
    s.lePassword = install.defaultDbPassword;
    s.lePathDB = fDefaultDatabaseFile(programFolder);
}

bool pReadConfigFile(ConfigSettings& s, const QString& iniPath, const QString& programFolder,
                     const InstallSettings& install, Feedback& fb)
{
    zini::IniFile ini;
    QString error;
    bool readable = true;
    // A missing file is not an error: nothing is loaded, every read takes its default and readable
    // stays true. An unreadable file is logged and false is returned, but the reads below still
    // run.
    if (QFileInfo::exists(iniPath) && !ini.load(iniPath, &error)) {
        logLine(fb, fTrs(QStringLiteral("Файл настроек не прочитан, взяты значения по умолчанию")) + QStringLiteral("-") + iniPath +
                        QStringLiteral(": ") + error);
        readable = false;
    }
    // Broken lines are reported only for a file that was actually loaded.
    if (readable && ini.loadedFromFile())
        reportBrokenLines(ini, fb);

    readWidths(s, ini, fb);

    const QString general = QStringLiteral("Чтение настроек закладки \"Общие\"");
    guarded(fb, general, [&] {
        const Reader r(ini, fb, general);
        // lePathApp is always the program folder; the file cannot change it.
        s.lePathApp = programFolder + QLatin1Char('/');
        struct Folder { QString* field; const char* key; const char* name; };
        const Folder folders[] = {
            {&s.leImportFolder, "leImportFolder.Text", "import"}, {&s.leExportFolder, "leExportFolder.Text", "export"},
            {&s.leUpdateFolder, "leUpdateFolder.Text", "update"}, {&s.leBlankFolder, "leBlankFolder.Text", "xls"},
            {&s.leAutoLoad, "leAutoLoad.Text", "auto"},           {&s.leSQLFolder, "leSQLFolder.Text", "sql"},
        };
        for (const Folder& f : folders) {
            *f.field = r.text(kMain, QLatin1String(f.key), folderDefault(programFolder, f.name));
            // Each folder is created as it is read, whether the value came from the file or from
            // the default.
            makeFolder(*f.field);
        }
        s.chbReportSQL = r.flag(kMain, QStringLiteral("chbReportSQL.Checked"), false);
        s.chbFindGoods = r.flag(kMain, QStringLiteral("chbFindGoods.Checked"), true);
        s.chbOnlyGood = r.flag(kMain, QStringLiteral("chbOnlyGood.Checked"), true);
        s.chbShowMorion = r.flag(kMain, QStringLiteral("chbShowMorion.Checked"), false);
        // Language indexes run -1..1 and -1..2; a value outside its range is reported and 1 is
        // kept.
        s.rgLanguage = r.integer(kMain, QStringLiteral("rgLanguage.ItemIndex"), 1, -1, 1);
        s.rgTypeLanguage = r.integer(kMain, QStringLiteral("rgTypeLanguage.ItemIndex"), 1, -1, 2);
    });

    const QString other = QStringLiteral("Чтение настроек закладки \"Загрузка\"");
    guarded(fb, other, [&] {
        const Reader r(ini, fb, other);
        s.chbReplacePrice = r.flag(kMain, QStringLiteral("chbReplacePrice.Checked"), true);
        s.chbAddFindBarcode = r.flag(kMain, QStringLiteral("chbAddFindBarcode.Checked"), true);
        s.chbAddFindMorion = r.flag(kMain, QStringLiteral("chbAddFindMorion.Checked"), true);
        s.chbDelAfterLoad = r.flag(kMain, QStringLiteral("chbDelAfterLoad.Checked"), false);
        s.chbCommitGV = r.flag(kMain, QStringLiteral("chbCommitGV.Checked"), false);
        s.chbCheckedDoublePrice = r.flag(kMain, QStringLiteral("chbCheckedDoublePrice"), true);
        s.chbCheckDobleConsolid = r.flag(kMain, QStringLiteral("chbCheckDobleConsolid.Checked"), false);
        s.chbCompareFindVendor = r.flag(kMain, QStringLiteral("chbCompareFindVendor.Checked"), false);
    });

    const QString database = QStringLiteral("Чтение настроек закладки \"База данных\"");
    guarded(fb, database, [&] {
        const Reader r(ini, fb, database);
        s.leLogin = r.text(kDatabase, QStringLiteral("leLogin.Text"), QStringLiteral("SYSDBA"));
        // Cleared on every read so that a password left unopened by an earlier file is not written
        // back.
        s.unopenedPassword.clear();
        if (ini.valueExists(kDatabase, QStringLiteral("lePassword.Text"))) {
            const QString stored = r.text(kDatabase, QStringLiteral("lePassword.Text"), QString());
            bool opened = true;
            // When the stored text cannot be opened, it is kept in unopenedPassword, and
            // pWriteConfigFile writes it back as stored instead of protecting lePassword.
            s.lePassword = fRevealDbPassword(stored, iniPath, install.defaultDbPassword, fb, &opened);
            if (!opened)
                s.unopenedPassword = stored;
        } else
            s.lePassword = install.defaultDbPassword;
        // A blank path is kept as it is here; fConnectionSource later turns it into zentor.gdb in
        // the program folder.
        s.lePathDB = r.text(kDatabase, QStringLiteral("lePathDB.Text"), fDefaultDatabaseFile(programFolder));
    });

    const QString price = QStringLiteral("Чтение настроек закладки \"Прайс\"");
    guarded(fb, price, [&] {
        const Reader r(ini, fb, price);
        s.chbGradacia = r.flag(kPrice, QStringLiteral("chbGradacia.Checked"), false);
        s.chbGoodInStore = r.flag(kPrice, QStringLiteral("chbGoodInStore.Checked"), false);
        s.chbMarkup = r.flag(kPrice, QStringLiteral("chbMarkup.Checked"), false);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col) {
                s.sgnotNDS[row][col] = r.text(kPrice, gridKey("sgnotNDS", row, col), QString());
                s.sgwithNDS[row][col] = r.text(kPrice, gridKey("sgwithNDS", row, col), QString());
            }
    });
    return readable;
}

bool pWriteConfigFile(const ConfigSettings& s, const QString& iniPath, Feedback& fb)
{
    zini::IniFile ini;
    QString error;
    if (QFileInfo::exists(iniPath) && !ini.load(iniPath, &error)) {
        // Writing over a file we could not read would lose what it holds.
        logLine(fb, fTrs(QStringLiteral("Ошибка записи настроек")) + QStringLiteral("-") + iniPath + QStringLiteral(": ") + error);
        return false;
    }

    // A negative width is not written, so a width key already in the loaded file keeps its value.
    if (s.dbgOrderArchItemsWidth >= 0)
        ini.writeInteger(kForm, QStringLiteral("dbgOrderArchItems.Width"), s.dbgOrderArchItemsWidth);
    if (s.dbgSelectSuppliersWidth >= 0)
        ini.writeInteger(kForm, QStringLiteral("dbgSelectSuppliers.Width"), s.dbgSelectSuppliersWidth);
    if (s.dbgPriceWidth >= 0)
        ini.writeInteger(kForm, QStringLiteral("dbgPrice.Width"), s.dbgPriceWidth);

    ini.writeString(kMain, QStringLiteral("leImportFolder.Text"), s.leImportFolder);
    ini.writeString(kMain, QStringLiteral("leExportFolder.Text"), s.leExportFolder);
    ini.writeString(kMain, QStringLiteral("leUpdateFolder.Text"), s.leUpdateFolder);
    ini.writeString(kMain, QStringLiteral("leBlankFolder.Text"), s.leBlankFolder);
    ini.writeString(kMain, QStringLiteral("leAutoLoad.Text"), s.leAutoLoad);
    ini.writeString(kMain, QStringLiteral("leSQLFolder.Text"), s.leSQLFolder);
    ini.writeBool(kMain, QStringLiteral("chbReportSQL.Checked"), s.chbReportSQL);
    ini.writeBool(kMain, QStringLiteral("chbFindGoods.Checked"), s.chbFindGoods);
    ini.writeBool(kMain, QStringLiteral("chbOnlyGood.Checked"), s.chbOnlyGood);
    ini.writeBool(kMain, QStringLiteral("chbShowMorion.Checked"), s.chbShowMorion);
    ini.writeInteger(kMain, QStringLiteral("rgLanguage.ItemIndex"), s.rgLanguage);
    ini.writeInteger(kMain, QStringLiteral("rgTypeLanguage.ItemIndex"), s.rgTypeLanguage);

    ini.writeBool(kPrice, QStringLiteral("chbGradacia.Checked"), s.chbGradacia);
    ini.writeBool(kPrice, QStringLiteral("chbGoodInStore.Checked"), s.chbGoodInStore);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col) {
            // Grid cells are trimmed on writing; reading does not trim them.
            ini.writeString(kPrice, gridKey("sgnotNDS", row, col), s.sgnotNDS[row][col].trimmed());
            ini.writeString(kPrice, gridKey("sgwithNDS", row, col), s.sgwithNDS[row][col].trimmed());
        }
    ini.writeBool(kPrice, QStringLiteral("chbMarkup.Checked"), s.chbMarkup);

    ini.writeBool(kMain, QStringLiteral("chbReplacePrice.Checked"), s.chbReplacePrice);
    ini.writeBool(kMain, QStringLiteral("chbAddFindBarcode.Checked"), s.chbAddFindBarcode);
    ini.writeBool(kMain, QStringLiteral("chbAddFindMorion.Checked"), s.chbAddFindMorion);
    ini.writeBool(kMain, QStringLiteral("chbDelAfterLoad.Checked"), s.chbDelAfterLoad);
    ini.writeBool(kMain, QStringLiteral("chbCommitGV.Checked"), s.chbCommitGV);
    ini.writeBool(kMain, QStringLiteral("chbCheckedDoublePrice"), s.chbCheckedDoublePrice);
    ini.writeBool(kMain, QStringLiteral("chbCheckDobleConsolid.Checked"), s.chbCheckDobleConsolid);
    ini.writeBool(kMain, QStringLiteral("chbCompareFindVendor.Checked"), s.chbCompareFindVendor);

    ini.writeString(kDatabase, QStringLiteral("leLogin.Text"), s.leLogin);
    QString stored;
    // An unopened password goes back unchanged; otherwise lePassword is protected with the key
    // file beside iniPath. If protection fails, the message uses the database page's prefix and
    // the key is left as loaded.
    if (!s.unopenedPassword.isEmpty())
        ini.writeString(kDatabase, QStringLiteral("lePassword.Text"), s.unopenedPassword);
    else if (zsecret::protect(s.lePassword, zsecret::keyFileFor(iniPath), &stored, &error))
        ini.writeString(kDatabase, QStringLiteral("lePassword.Text"), stored);
    else
        logLine(fb, fTrs(QStringLiteral("Чтение настроек закладки \"База данных\"")) + QStringLiteral("-") + error);
    ini.writeString(kDatabase, QStringLiteral("lePathDB.Text"), s.lePathDB);

    // A failed save is logged with the path and gives false.
    if (!ini.saveAs(iniPath, &error)) {
        logLine(fb, fTrs(QStringLiteral("Ошибка записи настроек")) + QStringLiteral("-") + iniPath + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}

ConnectionChoice fConnectionSource(const ConfigSettings& s, const QString& iniPath, const QString& secondIni,
                                   const QString& programFolder, Feedback& fb)
{
    ConnectionChoice c;
    // source names the file the values came from: the second file whenever one is given, even when
    // that file turns out to be missing or unreadable.
    c.source = secondIni.isEmpty() ? iniPath : secondIni;
    c.path = s.lePathDB;
    c.user = s.leLogin;
    c.password = s.lePassword;
    if (!secondIni.isEmpty()) {
        zini::IniFile ini;
        QString error;
        // A missing or unreadable second file is only logged, and the main file's values stand.
        if (!QFileInfo::exists(secondIni))
            logLine(fb, fTrs(QStringLiteral("Файл настроек не найден")) + QStringLiteral("-") + secondIni);
        else if (!ini.load(secondIni, &error))
            logLine(fb, fTrs(QStringLiteral("Файл настроек не прочитан, взяты значения по умолчанию")) + QStringLiteral("-") +
                            secondIni + QStringLiteral(": ") + error);
        else {
            c.path = ini.readString(kDatabase, QStringLiteral("lePathDB.Text"), c.path);
            c.user = ini.readString(kDatabase, QStringLiteral("leLogin.Text"), c.user);
            // Only a password key that is present replaces the main file's password.
            if (ini.valueExists(kDatabase, QStringLiteral("lePassword.Text")))
                c.password = fRevealDbPassword(ini.readString(kDatabase, QStringLiteral("lePassword.Text")), secondIni, c.password, fb);
        }
    }
    // A path that is blank after trimming becomes zentor.gdb in the program folder: /opt/z gives
    // /opt/z/zentor.gdb.
    if (c.path.trimmed().isEmpty())
        c.path = programFolder + QStringLiteral("/zentor.gdb");
    return c;
}

void pMarkupClicked(ConfigSettings& s, bool gradaciaClicked)
{
    // The box named by gradaciaClicked keeps its state and the other becomes its opposite. For
    // example, with gradaciaClicked and chbGradacia true, chbMarkup becomes false, so after a
    // click exactly one of the two is on.
    if (gradaciaClicked)
        s.chbMarkup = !s.chbGradacia;
    else
        s.chbGradacia = !s.chbMarkup;
}

}  // namespace zentor
