// The settings file, the second settings file, the default database file, export.ini and
// the grid column file places, driven without windows.
#include "zentor/app/uConfig.h"
#include "zentor/app/uExportMenu.h"
#include "zentor/app/uGridFiles.h"
#include "zentor/db/uSqlScript.h"

#include "common/Feedback.h"
#include "common/uSecret.h"
#include "platform/ini/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using zentor::ConfigSettings;

// Each test gets a fresh program folder and feedback recorder. The recorder collects lines across
// every load and write in one test.
class ConfigTest : public ::testing::Test {
protected:
    ConfigSettings load()
    {
        ConfigSettings s;
        // Defaults come first. Reading the file then overrides only the keys it finds, as the
        // broken-line test relies on.
        zentor::pSetDefaults(s, home.path(), install);
        zentor::pReadConfigFile(s, ini(), home.path(), install, fb);
        return s;
    }
    QString ini() const { return home.file(QStringLiteral("zentor.ini")); }
    QString fileText(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString logText() const
    {
        QString all;
        for (const QFileInfo& fi : QDir(home.file(QStringLiteral("Log"))).entryInfoList(QDir::Files))
            all += fileText(fi.filePath());
        return all;
    }

    ztest::ProgramFolder home;
    // The second field is the installation's database password. It is what lePassword becomes when
    // none is stored or the stored one cannot be opened.
    zentor::InstallSettings install{QString(), QStringLiteral("stock-password"), QString()};
    zentor::RecordingFeedback fb;
};

TEST_F(ConfigTest, NoFileGivesTheDefaultsAndMakesTheSixFolders)
{
    const ConfigSettings s = load();
    const QString p = home.path() + QLatin1Char('/');
    EXPECT_EQ(s.lePathApp, p);
    EXPECT_EQ(s.leImportFolder, p + QStringLiteral("import/"));
    EXPECT_EQ(s.leExportFolder, p + QStringLiteral("export/"));
    EXPECT_EQ(s.leUpdateFolder, p + QStringLiteral("update/"));
    EXPECT_EQ(s.leBlankFolder, p + QStringLiteral("xls/"));
    EXPECT_EQ(s.leAutoLoad, p + QStringLiteral("auto/"));
    EXPECT_EQ(s.leSQLFolder, p + QStringLiteral("sql/"));
    for (const char* folder : {"import", "export", "update", "xls", "auto", "sql"})
        EXPECT_TRUE(QFileInfo(p + QLatin1String(folder)).isDir()) << folder;

    // A default-constructed ConfigSettings supplies the designed width, so the test does not
    // depend on its exact value.
    const ConfigSettings d;  // the designed defaults of the table
    EXPECT_EQ(s.chbReportSQL, false);
    EXPECT_EQ(s.chbFindGoods, true);
    EXPECT_EQ(s.chbOnlyGood, true);
    EXPECT_EQ(s.chbShowMorion, false);
    EXPECT_EQ(s.rgLanguage, 1);
    EXPECT_EQ(s.rgTypeLanguage, 1);
    EXPECT_EQ(s.chbReplacePrice, true);
    EXPECT_EQ(s.chbAddFindBarcode, true);
    EXPECT_EQ(s.chbAddFindMorion, true);
    EXPECT_EQ(s.chbDelAfterLoad, false);
    EXPECT_EQ(s.chbCommitGV, false);
    EXPECT_EQ(s.chbCheckedDoublePrice, true);
    EXPECT_EQ(s.chbCheckDobleConsolid, false);
    EXPECT_EQ(s.chbCompareFindVendor, false);
    EXPECT_EQ(s.leLogin, QStringLiteral("SYSDBA"));
    EXPECT_EQ(s.lePassword, QStringLiteral("stock-password")) << "the installation's password, not one built in";
    EXPECT_EQ(s.lePathDB, QString());
    EXPECT_EQ(s.chbGradacia, false);
    EXPECT_EQ(s.chbGoodInStore, false);
    EXPECT_EQ(s.chbMarkup, false);
    EXPECT_EQ(s.sgnotNDS[1][4], QString());
    EXPECT_EQ(s.dbgPriceWidth, d.dbgPriceWidth);
    EXPECT_EQ(s.rgLocalization, 2);
    EXPECT_EQ(s.dtpFitDate, QDate(2020, 1, 1));
    // Defaults alone produce no feedback lines.
    EXPECT_TRUE(fb.lines.isEmpty()) << fb.lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConfigTest, EveryKeyIsWrittenUnderItsNameAndReadBack)
{
    ConfigSettings s = load();
    s.dbgOrderArchItemsWidth = 310;
    s.dbgSelectSuppliersWidth = 320;
    s.dbgPriceWidth = 330;
    s.leImportFolder = home.file(QStringLiteral("in/"));
    s.leExportFolder = home.file(QStringLiteral("out/"));
    s.leUpdateFolder = home.file(QStringLiteral("upd/"));
    s.leBlankFolder = home.file(QStringLiteral("blanks/"));
    s.leAutoLoad = home.file(QStringLiteral("mailbox/"));
    s.leSQLFolder = home.file(QStringLiteral("queries/"));
    s.chbReportSQL = true;
    s.chbFindGoods = false;
    s.chbOnlyGood = false;
    s.chbShowMorion = true;
    s.rgLanguage = 0;
    s.rgTypeLanguage = 2;
    s.chbReplacePrice = false;
    s.chbAddFindBarcode = false;
    s.chbAddFindMorion = false;
    s.chbDelAfterLoad = true;
    s.chbCommitGV = true;
    s.chbCheckedDoublePrice = false;
    s.chbCheckDobleConsolid = true;
    s.chbCompareFindVendor = true;
    s.leLogin = QStringLiteral("BUYER");
    s.lePassword = QStringLiteral("Pa55-word");
    s.lePathDB = QStringLiteral("db.example:/srv/work.fdb");
    s.chbGradacia = true;
    s.chbGoodInStore = true;
    s.chbMarkup = false;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            s.sgnotNDS[r][c] = QString::number(10 * r + c);
            s.sgwithNDS[r][c] = QString::number(100 + 10 * r + c);
        }
    ASSERT_TRUE(zentor::pWriteConfigFile(s, ini(), fb));

    // The file holds exactly the keys of the table, in their sections.
    const zini::IniFile file(ini());
    // Each entry gives the section, full key name and stored text. Booleans are stored as "1" or
    // "0". chbCheckedDoublePrice is stored without a ".Checked" suffix.
    const struct { const char* section; const char* key; const char* value; } expected[] = {
        {"form", "dbgOrderArchItems.Width", "310"}, {"form", "dbgSelectSuppliers.Width", "320"}, {"form", "dbgPrice.Width", "330"},
        {"Main", "chbReportSQL.Checked", "1"},      {"Main", "chbFindGoods.Checked", "0"},       {"Main", "chbOnlyGood.Checked", "0"},
        {"Main", "chbShowMorion.Checked", "1"},     {"Main", "rgLanguage.ItemIndex", "0"},       {"Main", "rgTypeLanguage.ItemIndex", "2"},
        {"Main", "chbReplacePrice.Checked", "0"},   {"Main", "chbAddFindBarcode.Checked", "0"},  {"Main", "chbAddFindMorion.Checked", "0"},
        {"Main", "chbDelAfterLoad.Checked", "1"},   {"Main", "chbCommitGV.Checked", "1"},        {"Main", "chbCheckedDoublePrice", "0"},
        {"Main", "chbCheckDobleConsolid.Checked", "1"}, {"Main", "chbCompareFindVendor.Checked", "1"},
        {"Database", "leLogin.Text", "BUYER"},      {"Database", "lePathDB.Text", "db.example:/srv/work.fdb"},
        {"Price", "chbGradacia.Checked", "1"},      {"Price", "chbGoodInStore.Checked", "1"},    {"Price", "chbMarkup.Checked", "0"},
        {"Price", "sgnotNDS00", "0"},               {"Price", "sgnotNDS14", "14"},               {"Price", "sgwithNDS03", "103"},
        {"Price", "sgwithNDS12", "112"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(file.readString(QLatin1String(e.section), QLatin1String(e.key), QStringLiteral("<missing>")), QString::fromUtf8(e.value))
            << e.section << "/" << e.key;
    // Folder paths are stored in Main under .Text keys, as the leAutoLoad check shows.
    EXPECT_EQ(file.readString(QStringLiteral("Main"), QStringLiteral("leAutoLoad.Text")), home.file(QStringLiteral("mailbox/")));
    const QStringList sections = file.sections();
    EXPECT_EQ(QSet<QString>(sections.begin(), sections.end()),
              (QSet<QString>{QStringLiteral("form"), QStringLiteral("Main"), QStringLiteral("Database"), QStringLiteral("Price")}));
    // Price holds 3 check boxes plus 20 grid cells (2 grids × 2 rows × 5 columns). Main holds 20
    // keys: the 14 options listed above and the 6 folder paths.
    EXPECT_EQ(file.keys(QStringLiteral("Price")).size(), 3 + 20);
    EXPECT_EQ(file.keys(QStringLiteral("Main")).size(), 6 + 6 + 8);
    // Values that live only while the program runs are not stored.
    EXPECT_FALSE(fileText(ini()).contains(QStringLiteral("leWinRar")));
    EXPECT_FALSE(fileText(ini()).contains(QStringLiteral("rgLocalization")));
    EXPECT_FALSE(fileText(ini()).contains(QStringLiteral("chbDelgoods")));

    // The password is stored protected: never in the clear, in the file or in the log.
    const QString stored = file.readString(QStringLiteral("Database"), QStringLiteral("lePassword.Text"));
    EXPECT_TRUE(zsecret::isProtected(stored)) << stored.toStdString();
    EXPECT_FALSE(fileText(ini()).contains(QStringLiteral("Pa55-word")));

    // Reading back unprotects the password with this installation's key and gives every written
    // value again.
    const ConfigSettings back = load();
    EXPECT_EQ(back.dbgOrderArchItemsWidth, 310);
    EXPECT_EQ(back.dbgSelectSuppliersWidth, 320);
    EXPECT_EQ(back.dbgPriceWidth, 330);
    EXPECT_EQ(back.leImportFolder, s.leImportFolder);
    EXPECT_EQ(back.leExportFolder, s.leExportFolder);
    EXPECT_EQ(back.leUpdateFolder, s.leUpdateFolder);
    EXPECT_EQ(back.leBlankFolder, s.leBlankFolder);
    EXPECT_EQ(back.leAutoLoad, s.leAutoLoad);
    EXPECT_EQ(back.leSQLFolder, s.leSQLFolder);
    // The renamed auto folder exists after the write and reload cycle.
    EXPECT_TRUE(QFileInfo(s.leAutoLoad).isDir());
    EXPECT_EQ(back.chbReportSQL, true);
    EXPECT_EQ(back.chbFindGoods, false);
    EXPECT_EQ(back.chbOnlyGood, false);
    EXPECT_EQ(back.chbShowMorion, true);
    EXPECT_EQ(back.rgLanguage, 0);
    EXPECT_EQ(back.rgTypeLanguage, 2);
    EXPECT_EQ(back.chbReplacePrice, false);
    EXPECT_EQ(back.chbAddFindBarcode, false);
    EXPECT_EQ(back.chbAddFindMorion, false);
    EXPECT_EQ(back.chbDelAfterLoad, true);
    EXPECT_EQ(back.chbCommitGV, true);
    EXPECT_EQ(back.chbCheckedDoublePrice, false);
    EXPECT_EQ(back.chbCheckDobleConsolid, true);
    EXPECT_EQ(back.chbCompareFindVendor, true);
    EXPECT_EQ(back.leLogin, QStringLiteral("BUYER"));
    EXPECT_EQ(back.lePassword, QStringLiteral("Pa55-word"));
    EXPECT_EQ(back.lePathDB, s.lePathDB);
    EXPECT_EQ(back.chbGradacia, true);
    EXPECT_EQ(back.chbGoodInStore, true);
    EXPECT_EQ(back.chbMarkup, false);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(back.sgnotNDS[r][c], s.sgnotNDS[r][c]);
            EXPECT_EQ(back.sgwithNDS[r][c], s.sgwithNDS[r][c]);
        }
    EXPECT_FALSE(logText().contains(QStringLiteral("Pa55-word")));
    // Neither the log files nor the feedback lines contain the plain password.
    EXPECT_FALSE(fb.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Pa55-word")));
}

TEST_F(ConfigTest, APlainStoredPasswordIsStillRead)
{
    // A password written by hand without protection is read as it stands.
    home.write(QStringLiteral("zentor.ini"), "[Database]\nlePassword.Text=written-by-hand\n");
    EXPECT_EQ(load().lePassword, QStringLiteral("written-by-hand"));
}

TEST_F(ConfigTest, AProtectedPasswordOfAnotherInstallationIsReportedWithoutItsValue)
{
    QString stored;
    // The password is protected with a different key file, so this installation cannot open it.
    // Loading falls back to the installation password, still reads the login, and reports one line
    // that does not contain the stored text.
    ASSERT_TRUE(zsecret::protect(QStringLiteral("elsewhere"), home.file(QStringLiteral("other.key")), &stored));
    home.write(QStringLiteral("zentor.ini"), "[Database]\nlePassword.Text=" + stored.toUtf8() + "\nleLogin.Text=BUYER\n");
    const ConfigSettings s = load();
    EXPECT_EQ(s.lePassword, QStringLiteral("stock-password"));
    EXPECT_EQ(s.leLogin, QStringLiteral("BUYER"));
    ASSERT_EQ(fb.lines.size(), 1);
    EXPECT_FALSE(fb.lines[0].contains(stored));

    // Saving keeps the stored value (the right key may come back) until a new one is typed.
    ASSERT_TRUE(zentor::pWriteConfigFile(s, ini(), fb));
    // Saving without a newly typed password writes back the unopened stored text unchanged.
    EXPECT_EQ(zini::IniFile(ini()).readString(QStringLiteral("Database"), QStringLiteral("lePassword.Text")), stored);
    ConfigSettings typed = s;
    typed.lePassword = QStringLiteral("new-one");
    // Clearing unopenedPassword along with a new value makes the write store the typed password,
    // and the reload returns it.
    typed.unopenedPassword.clear();
    ASSERT_TRUE(zentor::pWriteConfigFile(typed, ini(), fb));
    EXPECT_EQ(load().lePassword, QStringLiteral("new-one"));
}

TEST_F(ConfigTest, BrokenLinesAndWrongTypesKeepTheDefaultsAndAreLogged)
{
    home.write(QStringLiteral("zentor.ini"),
               "[Main]\n"
               "this line is no setting\n"
               "chbReportSQL.Checked=yes please\n"
               "rgTypeLanguage.ItemIndex=7\n"
               "chbShowMorion.Checked=1\n"
               "chbDelAfterLoad.Checked=true\n"
               "[form]\n"
               "dbgPrice.Width=wide\n"
               "[Price]\n"
               "chbMarkup.Checked=x\n"
               "chbGradacia.Checked=1\n");
    // Bad values keep their defaults: "yes please" and "x" are not booleans, 7 is out of range for
    // rgTypeLanguage, and "wide" is not a width, so dbgPriceWidth stays -1. "true" is accepted for
    // chbDelAfterLoad.
    const ConfigSettings s = load();
    EXPECT_EQ(s.chbReportSQL, false);
    EXPECT_EQ(s.rgTypeLanguage, 1);
    EXPECT_EQ(s.dbgPriceWidth, -1);
    EXPECT_EQ(s.chbMarkup, false);
    // The good lines around them are read.
    EXPECT_EQ(s.chbShowMorion, true);
    EXPECT_EQ(s.chbDelAfterLoad, true);
    EXPECT_EQ(s.chbGradacia, true);
    const QString log = fb.lines.join(QLatin1Char('\n'));
    // Five lines: the four bad values, shown with key and value, plus one for the line that is no
    // setting, which is reported without its text.
    EXPECT_EQ(fb.lines.size(), 5) << log.toStdString();
    for (const char* key : {"chbReportSQL.Checked=yes please", "rgTypeLanguage.ItemIndex=7", "dbgPrice.Width=wide", "chbMarkup.Checked=x"})
        EXPECT_TRUE(log.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(log.contains(QStringLiteral("zentor.ini: ")));
    EXPECT_FALSE(log.contains(QStringLiteral("this line is no setting"))) << "a broken line may hold anything: not shown";
}

TEST_F(ConfigTest, TheSecondIniFileGivesOnlyTheDatabaseValues)
{
    home.write(QStringLiteral("zentor.ini"),
               "[Main]\nchbShowMorion.Checked=1\n[Database]\nlePathDB.Text=/srv/main.gdb\nleLogin.Text=MAIN\nlePassword.Text=main-pass\n");
    home.write(QStringLiteral("second.ini"),
               "[Main]\nchbShowMorion.Checked=0\n[Database]\nlePathDB.Text=/srv/second.gdb\nleLogin.Text=SECOND\nlePassword.Text=second-pass\n");
    const ConfigSettings s = load();
    // The second file overrides only path, user and password in the returned choice. The loaded
    // settings, including lePathDB, stay as zentor.ini gave them.
    const zentor::ConnectionChoice c =
        zentor::fConnectionSource(s, ini(), home.file(QStringLiteral("second.ini")), home.path(), fb);
    EXPECT_EQ(c.path, QStringLiteral("/srv/second.gdb"));
    EXPECT_EQ(c.user, QStringLiteral("SECOND"));
    EXPECT_EQ(c.password, QStringLiteral("second-pass"));
    EXPECT_EQ(s.chbShowMorion, true) << "everything else still comes from zentor.ini";
    EXPECT_EQ(s.lePathDB, QStringLiteral("/srv/main.gdb"));

    // A second file that names only the path keeps the user and password shown.
    home.write(QStringLiteral("second.ini"), "[Database]\nlePathDB.Text=/srv/other.gdb\n");
    const zentor::ConnectionChoice partial =
        zentor::fConnectionSource(s, ini(), home.file(QStringLiteral("second.ini")), home.path(), fb);
    // A second file with only a path takes user and password from the main settings.
    EXPECT_EQ(partial.path, QStringLiteral("/srv/other.gdb"));
    EXPECT_EQ(partial.user, QStringLiteral("MAIN"));
    EXPECT_EQ(partial.password, QStringLiteral("main-pass"));

    // Without a second file, and with a blank path.
    ConfigSettings blank = s;
    blank.lePathDB = QStringLiteral("   ");
    // A path of blanks counts as empty, so the choice falls back to zentor.gdb in the program
    // folder.
    const zentor::ConnectionChoice own = zentor::fConnectionSource(blank, ini(), QString(), home.path(), fb);
    EXPECT_EQ(own.path, home.file(QStringLiteral("zentor.gdb")));
    EXPECT_EQ(own.user, QStringLiteral("MAIN"));

    // A second file that does not exist: the own settings, and a log line.
    fb.lines.clear();
    // A named second file that does not exist gives the own settings and exactly one feedback
    // line.
    const zentor::ConnectionChoice missing = zentor::fConnectionSource(s, ini(), home.file(QStringLiteral("nope.ini")), home.path(), fb);
    EXPECT_EQ(missing.path, QStringLiteral("/srv/main.gdb"));
    EXPECT_EQ(fb.lines.size(), 1);
}

TEST_F(ConfigTest, DefaultDatabaseFileIsTheLastExistingOfVelmoraVavuZentor)
{
    // The files are checked in the order velmora, vavu, zentor, and the last one present wins.
    // With none of them present the default is empty.
    const struct { QStringList present; const char* expected; } cases[] = {
        {{}, ""},
        {{QStringLiteral("velmora.gdb")}, "velmora.gdb"},
        {{QStringLiteral("vavu.gdb"), QStringLiteral("zentor.gdb")}, "zentor.gdb"},
        {{QStringLiteral("velmora.gdb"), QStringLiteral("vavu.gdb")}, "vavu.gdb"},
        {{QStringLiteral("velmora.gdb"), QStringLiteral("vavu.gdb"), QStringLiteral("zentor.gdb")}, "zentor.gdb"},
    };
    for (const auto& c : cases) {
        ztest::ProgramFolder folder;
        for (const QString& f : c.present)
            folder.write(f, "x");
        const QString expected = *c.expected ? folder.file(QLatin1String(c.expected)) : QString();
        EXPECT_EQ(zentor::fDefaultDatabaseFile(folder.path()), expected) << c.present.join(QLatin1Char(',')).toStdString();
        // It is the default of the stored path, not a replacement of a stored one.
        ConfigSettings s;
        zentor::pSetDefaults(s, folder.path(), install);
        zentor::pReadConfigFile(s, folder.file(QStringLiteral("zentor.ini")), folder.path(), install, fb);
        EXPECT_EQ(s.lePathDB, expected);
    }
    home.write(QStringLiteral("vavu.gdb"), "x");
    home.write(QStringLiteral("zentor.ini"), "[Database]\nlePathDB.Text=/srv/chosen.gdb\n");
    EXPECT_EQ(load().lePathDB, QStringLiteral("/srv/chosen.gdb"));
}

TEST_F(ConfigTest, WritingKeepsLinesItDoesNotOwn)
{
    // Comments, foreign sections and keys this program owns are all kept through a write.
    home.write(QStringLiteral("zentor.ini"), "; the pharmacy's own note\n[Extra]\nmine=1\n[Main]\nleSQLFolder.Text=/x/\n");
    ConfigSettings s = load();
    ASSERT_TRUE(zentor::pWriteConfigFile(s, ini(), fb));
    const QString text = fileText(ini());
    EXPECT_TRUE(text.contains(QStringLiteral("; the pharmacy's own note")));
    EXPECT_TRUE(text.contains(QStringLiteral("mine=1")));
    EXPECT_TRUE(text.contains(QStringLiteral("leSQLFolder.Text=/x/")));
}

TEST_F(ConfigTest, TheMarkupCheckBoxesExcludeEachOther)
{
    const struct { bool gradacia, markup; bool clickedGradacia; bool expectGradacia, expectMarkup; } cases[] = {
        // A click has already toggled the clicked box; the other takes the opposite state.
        {true, false, true, true, false},  {true, true, true, true, false},   {false, true, true, false, true},
        {false, true, false, false, true}, {true, true, false, false, true},  {false, false, false, true, false},
    };
    for (const auto& c : cases) {
        ConfigSettings s;
        s.chbGradacia = c.gradacia;
        s.chbMarkup = c.markup;
        zentor::pMarkupClicked(s, c.clickedGradacia);
        EXPECT_EQ(s.chbGradacia, c.expectGradacia);
        EXPECT_EQ(s.chbMarkup, c.expectMarkup);
        EXPECT_NE(s.chbGradacia, s.chbMarkup);
    }
}

// --- export.ini ---

class ExportMenuTest : public ::testing::Test {
protected:
    // Writes the given text as export.ini in the program folder and parses it, with the feedback
    // collected in fb.
    QList<zentor::ExportMenuItem> read(const QByteArray& text)
    {
        home.write(QStringLiteral("export.ini"), text);
        return zentor::fReadExportIni(home.file(QStringLiteral("export.ini")), fb);
    }
    ztest::ProgramFolder home;
    zentor::RecordingFeedback fb;
};

TEST_F(ExportMenuTest, NoFileOrCountZeroAddsNothing)
{
    // A missing file, count 0 and no count at all each yield no items and no feedback.
    EXPECT_TRUE(zentor::fReadExportIni(home.file(QStringLiteral("export.ini")), fb).isEmpty());
    EXPECT_TRUE(read("[Main]\ncount=0\n").isEmpty());
    EXPECT_TRUE(read("[Main]\n").isEmpty());
    EXPECT_TRUE(fb.lines.isEmpty());
}

TEST_F(ExportMenuTest, CountTwoWithoutSectionsGivesTwoHiddenDefaultItems)
{
    // Items with no section of their own get numbered defaults: caption and name end in i + 1, tag
    // is i + 1, and they are hidden.
    const auto items = read("[Main]\ncount=2\n");
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].caption, QStringLiteral("Экспорт-") + QString::number(i + 1));
        EXPECT_EQ(items[i].name, QStringLiteral("aExport") + QString::number(i + 1));
        EXPECT_EQ(items[i].hint, QStringLiteral("select * from tattributes"));
        EXPECT_FALSE(items[i].visible);
        EXPECT_EQ(items[i].tag, i + 1);
    }
}

TEST_F(ExportMenuTest, SectionsGiveCaptionNameHintAndVisibility)
{
    const auto items = read("[Main]\ncount=1\n[export1]\ncaption=Остатки\nname=aStock\nhint=select * from tgoods\nvisible=1\n");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].caption, QStringLiteral("Остатки"));
    EXPECT_EQ(items[0].name, QStringLiteral("aStock"));
    EXPECT_EQ(items[0].hint, QStringLiteral("select * from tgoods"));
    EXPECT_TRUE(items[0].visible);
}

TEST_F(ExportMenuTest, ADamagedEntryIsLoggedAndEndsTheList)
{
    // A count that is not a number gives no items and one feedback line.
    EXPECT_TRUE(read("[Main]\ncount=lots\n").isEmpty());
    EXPECT_EQ(fb.lines.size(), 1);
    EXPECT_TRUE(read("[Main]\ncount=100000\n").isEmpty()) << "a count no menu can hold is damage";
    // The second item's name is no component name, the third repeats the first: the list ends
    // at the first fault.
    fb.lines.clear();
    // The name in export2 is invalid, so only item 1 is returned and the one feedback line names
    // export2. Item 3 is never reached.
    const auto items = read("[Main]\ncount=3\n[export2]\nname=a Export;drop\n");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(fb.lines.size(), 1);
    EXPECT_TRUE(fb.lines[0].contains(QStringLiteral("export2")));
    fb.lines.clear();
    // Item 2's name AEXPORT1 repeats item 1's default name aExport1 apart from letter case, and
    // the list ends after item 1.
    EXPECT_EQ(read("[Main]\ncount=2\n[export2]\nname=AEXPORT1\n").size(), 1);
    EXPECT_EQ(fb.lines.size(), 1);
}

// --- grid column files ---

TEST(GridFilesTest, TheFileInIniIsReadBeforeTheOneInTheProgramFolder)
{
    ztest::ProgramFolder home;
    const QString name = QStringLiteral("zentor_dbgPrice_columns.ini");
    EXPECT_EQ(zentor::fGridColumnsFileName(QStringLiteral("dbgPrice")), name);
    // With neither file present, the path in the program folder is returned. A file in the ini
    // subfolder takes precedence once it exists.
    EXPECT_EQ(zentor::fGridColumnsFileToRead(home.path(), QStringLiteral("dbgPrice")), home.file(name));
    home.write(name, "[Columns]\n");
    EXPECT_EQ(zentor::fGridColumnsFileToRead(home.path(), QStringLiteral("dbgPrice")), home.file(name));
    home.write(QStringLiteral("ini/") + name, "[Columns]\n");
    EXPECT_EQ(zentor::fGridColumnsFileToRead(home.path(), QStringLiteral("dbgPrice")), home.file(QStringLiteral("ini/") + name));
    // Seven grids have column files.
    EXPECT_EQ(zentor::gridsWithColumnFiles().size(), 7);
}

}  // namespace

namespace {

TEST(SqlScriptTest, StatementsEndAtASemicolonAtTheEndOfALine)
{
    ztest::ProgramFolder home;
    // Comment lines and blank lines are dropped. The quoted "a;b" does not end a line, so it stays
    // inside the statement. The last statement has no semicolon and is still returned, and the
    // final semicolons are removed from the statement text.
    home.write(QStringLiteral("s.sql"), "-- a comment\n\nINSERT INTO t VALUES (\"a;b\");\nUPDATE t\n  SET x=1\n  WHERE y=2;\n-- end\nSELECT 1 FROM RDB$DATABASE");
    QStringList statements;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(home.file(QStringLiteral("s.sql")), &statements, &error));
    EXPECT_EQ(statements, (QStringList{QStringLiteral("INSERT INTO t VALUES (\"a;b\")"), QStringLiteral("UPDATE t\n  SET x=1\n  WHERE y=2"),
                                       QStringLiteral("SELECT 1 FROM RDB$DATABASE")}));
    // A file that does not exist makes the read return false.
    EXPECT_FALSE(zentor::fReadSqlStatements(home.file(QStringLiteral("none.sql")), &statements, &error));
}

}  // namespace
