#include "platform/ini/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStringEncoder>

using zini::IniFile;

TEST(IniFile, WindowsLookupRules)
{
    ztest::ProgramFolder dir;
    dir.write("a.ini",
              "[Main]\r\n"
              "  leBlankFolder.Text  =  /tmp/blanks/  \r\n"
              "RGTYPELANGUAGE.ITEMINDEX=2\r\n"
              "rgTypeLanguage.ItemIndex=0\r\n"
              "quoted=\"a;b\" = c\r\n"
              "[main]\r\n"
              "late=1\r\n"
              "[Other]\r\n"
              "x=$1F\r\n");
    IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.readString("MAIN", "lEBlankFolder.text"), "/tmp/blanks/");
    EXPECT_EQ(ini.readInteger("Main", "rgTypeLanguage.ItemIndex", 1), 2);  // first occurrence wins
    EXPECT_EQ(ini.readString("Main", "quoted"), "\"a;b\" = c");            // verbatim, no unquoting
    EXPECT_EQ(ini.readString("Main", "late", "def"), "def");                // a repeated section is not read
    EXPECT_EQ(ini.readInteger("Other", "x"), 31);
    EXPECT_EQ(ini.readInteger("Other", "missing", 7), 7);
    EXPECT_EQ(ini.readInteger("Main", "leBlankFolder.Text", 7), 7);          // not a number: default
    EXPECT_EQ(ini.sections(), QStringList({"Main", "Other"}));
}

TEST(IniFile, ReadsCp1251FilesOfOlderHosts)
{
    ztest::ProgramFolder dir;
    QStringEncoder cp1251("windows-1251");
    dir.write("old.ini", QByteArray("[General]\r\n") + QByteArray(cp1251.encode(QStringLiteral("Файл=Файл\r\n"))));
    IniFile ini(dir.file("old.ini"));
    EXPECT_EQ(ini.readString("General", QStringLiteral("файл")), QStringLiteral("Файл"));
}

TEST(IniFile, WritesInPlaceAndKeepsOtherLines)
{
    ztest::ProgramFolder dir;
    dir.write("w.ini", "; comment\n[Main]\nkeep=1\nName=old\n\n[Next]\nz=9\n");
    IniFile ini(dir.file("w.ini"));
    ini.writeString("main", "name", "new");
    ini.writeInteger("Main", "added", 5);
    ini.writeString("Fresh", QStringLiteral("ключ"), QStringLiteral("значение"));
    ini.deleteKey("Next", "z");
    QString error;
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();

    IniFile back(dir.file("w.ini"));
    EXPECT_EQ(back.lines(), QStringList({"; comment", "[Main]", "keep=1", "Name=new", "added=5", "", "[Next]",
                                         "[Fresh]", QStringLiteral("ключ=значение")}));
    back.eraseSection("next");
    EXPECT_FALSE(back.sectionExists("Next"));
    EXPECT_EQ(back.readString("Fresh", QStringLiteral("КЛЮЧ")), QStringLiteral("значение"));
}

TEST(IniFile, MissingFileIsEmptyAndUnwritablePathFails)
{
    IniFile ini("/nonexistent-folder/x.ini");
    EXPECT_FALSE(ini.loadedFromFile());
    EXPECT_EQ(ini.readString("A", "b", "d"), "d");
    ini.writeString("A", "b", "c");
    QString error;
    EXPECT_FALSE(ini.save(&error));
    EXPECT_FALSE(error.isEmpty());
}
