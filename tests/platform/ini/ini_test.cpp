/*
 * Checks zini::IniFile against small files written into a ztest::ProgramFolder. Each test writes
 * raw bytes, opens an IniFile on the path, and asserts what the read, write, save and section
 * calls return. Section and key lookups ignore case and trim blanks, the first duplicate key wins,
 * and a repeated section is skipped. Writes edit the loaded lines in place, and save reports
 * failure through an error string. parseBool and readBool are checked against one shared table of
 * inputs, so the two readings of a flag cannot drift apart.
 */
#include "platform/ini/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStringEncoder>

using zini::IniFile;

TEST(IniFile, WindowsLookupRules)
{
    ztest::ProgramFolder dir;
    // One file holds CRLF line ends, blanks around key and value, a key repeated in different
    // case, and a second header spelled [main], so every lookup rule below runs against the same
    // parse.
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
    // Section and key match whatever their case, and the blanks around the value are trimmed while
    // its trailing slash is kept.
    EXPECT_EQ(ini.readString("MAIN", "lEBlankFolder.text"), "/tmp/blanks/");
    EXPECT_EQ(ini.readInteger("Main", "rgTypeLanguage.ItemIndex", 1), 2);  // first occurrence wins
    EXPECT_EQ(ini.readString("Main", "quoted"), "\"a;b\" = c");            // verbatim, no unquoting
    EXPECT_EQ(ini.readString("Main", "late", "def"), "def");                // a repeated section is not read
    // The $ prefix marks hex: $1F is 1*16 + 15 = 31.
    EXPECT_EQ(ini.readInteger("Other", "x"), 31);
    EXPECT_EQ(ini.readInteger("Other", "missing", 7), 7);
    EXPECT_EQ(ini.readInteger("Main", "leBlankFolder.Text", 7), 7);          // not a number: default
    // The case-different [main] adds no second entry, and the list keeps the spelling of the first
    // header.
    EXPECT_EQ(ini.sections(), QStringList({"Main", "Other"}));
}

TEST(IniFile, ReadsCp1251FilesOfOlderHosts)
{
    ztest::ProgramFolder dir;
    QStringEncoder cp1251("windows-1251");
    // Only the key line is encoded as Windows-1251; the ASCII header is the same bytes in any of
    // these encodings, so the expected Cyrillic value can only come out if the bytes are decoded
    // as 1251.
    dir.write("old.ini", QByteArray("[General]\r\n") + QByteArray(cp1251.encode(QStringLiteral("Файл=Файл\r\n"))));
    IniFile ini(dir.file("old.ini"));
    // Case-blind key lookup covers Cyrillic letters too: lower-case файл finds the key written
    // Файл.
    EXPECT_EQ(ini.readString("General", QStringLiteral("файл")), QStringLiteral("Файл"));
}

TEST(IniFile, WritesInPlaceAndKeepsOtherLines)
{
    ztest::ProgramFolder dir;
    // LF line ends, a comment before the first section and a blank line between sections give the
    // writer lines that it must carry over untouched.
    dir.write("w.ini", "; comment\n[Main]\nkeep=1\nName=old\n\n[Next]\nz=9\n");
    IniFile ini(dir.file("w.ini"));
    // Lower-case section and key still hit the existing Name line, which keeps its own spelling
    // and only gets the new value.
    ini.writeString("main", "name", "new");
    // The new key lands after the last key of [Main], before the blank line, as lines() shows
    // below.
    ini.writeInteger("Main", "added", 5);
    // A section absent from the file is appended at the end together with its header.
    ini.writeString("Fresh", QStringLiteral("ключ"), QStringLiteral("значение"));
    // Deleting the only key of [Next] leaves its header behind.
    ini.deleteKey("Next", "z");
    QString error;
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();

    IniFile back(dir.file("w.ini"));
    EXPECT_EQ(back.lines(), QStringList({"; comment", "[Main]", "keep=1", "Name=new", "added=5", "", "[Next]",
                                         "[Fresh]", QStringLiteral("ключ=значение")}));
    // The erase acts on the loaded lines; nothing is saved after it here.
    back.eraseSection("next");
    EXPECT_FALSE(back.sectionExists("Next"));
    EXPECT_EQ(back.readString("Fresh", QStringLiteral("КЛЮЧ")), QStringLiteral("значение"));
}

TEST(IniFile, MissingFileIsEmptyAndUnwritablePathFails)
{
    // A path under a folder that does not exist gives an empty file, not an error, at
    // construction.
    IniFile ini("/nonexistent-folder/x.ini");
    EXPECT_FALSE(ini.loadedFromFile());
    EXPECT_EQ(ini.readString("A", "b", "d"), "d");
    // The write goes to the lines held in memory; only save touches the disk, and that is where
    // the failure shows.
    ini.writeString("A", "b", "c");
    QString error;
    EXPECT_FALSE(ini.save(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniFile, OneReadingOfYesAndNo)
{
    // Whole numbers (0 no, any other yes; also $hex and 0x hex) and true/false in any case;
    // anything else is no flag at all and leaves the default.
    const struct {
        const char* value;
        int expected;  // 1 yes, 0 no, -1 not a flag
    } cases[] = {
        {"1", 1},     {"0", 0},      {"-1", 1},    {"2", 1},      {"$0", 0},      {"0x1", 1},  {"true", 1},
        {"TRUE", 1},  {"True", 1},   {"false", 0}, {"FaLsE", 0},  {" true ", 1},  {"", -1},   {"yes", -1},
        {"no", -1},   {"truex", -1}, {"1.0", -1},  {"on", -1},    {"да", -1},
    };
    ztest::ProgramFolder dir;
    for (const auto& c : cases) {
        // A -1 expectation means parseBool must return no value at all.
        const std::optional<bool> parsed = IniFile::parseBool(QString::fromUtf8(c.value));
        EXPECT_EQ(parsed.has_value() ? int(*parsed) : -1, c.expected) << '"' << c.value << '"';
        // The file is rewritten for each case and a fresh IniFile reads it each time.
        dir.write("b.ini", QByteArray("[Main]\nk=") + c.value + "\n");
        // The file's reading is the same, a value that is no flag giving the default.
        IniFile ini(dir.file("b.ini"));
        // Both defaults are tried, so a value that is no flag shows up as the default coming back,
        // not as a fixed false.
        for (bool def : {false, true})
            EXPECT_EQ(ini.readBool("Main", "k", def), c.expected < 0 ? def : c.expected == 1) << '"' << c.value << '"' << def;
    }
}
