// Unpacking suppliers' archives flat into a folder: the four kinds of archive, hostile
// entries, the limits against archive bombs, damaged archives.

#include "platform/archive/Archive.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;
using ztest::writeFile;

// Everything under the folder, folders marked with a trailing "/".
QStringList tree(const QString& folder)
{
    QStringList all;
    QDir d(folder);
    // Hidden and System make dot-files and special files show up as well, and Name ordering keeps
    // the lists comparable between runs.
    for (const QFileInfo& i : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        all << i.fileName() + (i.isDir() ? QStringLiteral("/") : QString());
        // A symlinked folder is listed but not entered, so a link cannot pull outside files into
        // the tree or make it loop.
        if (i.isDir() && !i.isSymLink())
            for (const QString& sub : tree(i.filePath()))
                all << i.fileName() + QLatin1Char('/') + sub;
    }
    return all;
}

// Holds the return value, report and message of one extractFlat call, so a test can check all
// three together.
struct Unpacked {
    bool ok = false;
    zarc::ExtractReport report;
    std::string error;
};

Unpacked unpack(const QString& archive, const QString& dest, const zarc::Limits& limits = zarc::Limits())
{
    Unpacked u;
    // toStdString converts the paths to UTF-8, so Cyrillic folder names reach the extractor
    // intact.
    u.ok = zarc::extractFlat(archive.toStdString(), dest.toStdString(), limits, &u.report, &u.error);
    return u;
}

// "rar" is RAR 4, "rar5" RAR 5 (both written as ".rar").
QByteArray rarOrArchive(const char* format, const QList<ztest::ArchiveItem>& items)
{
    // The two RAR versions come from the stored-entry builders; every other format name goes to
    // writeArchive.
    if (QByteArray(format) == "rar")
        return ztest::rar4Stored(items);
    if (QByteArray(format) == "rar5")
        return ztest::rar5Stored(items);
    return ztest::writeArchive(format, items);
}

// rar5 shares the .rar suffix, and every other format name is its own suffix, so "tar.gz" gives
// prices.tar.gz.
QString suffixOf(const char* format) { return QByteArray(format) == "rar5" ? QStringLiteral("rar") : QLatin1String(format); }

}  // namespace

// Every kind lands flat: stored folders dropped, a file of the same name replaced, hidden
// files not written, nothing else left behind in the folder.
TEST(ArchiveExtract, EveryKindUnpacksFlatAndReplaces)
{
    for (const char* format : {"zip", "rar", "rar5", "7z", "tar.gz"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("prices.") + suffixOf(format));
        // AE_IFDIR | 0755 makes "sub" a bare directory entry with no content.
        const QByteArray bytes = rarOrArchive(format, {{QStringLiteral("sub"), {}, AE_IFDIR | 0755},
                                                       {QStringLiteral("sub/deeper/a.xlsx"), "new A"},
                                                       {QStringLiteral("b.xls"), QByteArray(70000, 'b')},
                                                       {QStringLiteral("__MACOSX/._b.xls"), "resource fork"},
                                                       {QStringLiteral(".autoload.lock"), "not ours to write"}});
        ASSERT_FALSE(bytes.isEmpty());
        writeFile(archive, bytes);
        // The a.xlsx already in the folder must be overwritten by sub/deeper/a.xlsx, whose folders
        // are dropped.
        writeFile(dir.filePath(QStringLiteral("a.xlsx")), "old A, to be replaced");

        const Unpacked u = unpack(archive, dir.path());
        ASSERT_TRUE(u.ok) << u.error;
        EXPECT_TRUE(u.report.complete());
        // Extracted names are bare, while skipped keeps the stored names of the resource fork and
        // the dot-file.
        EXPECT_EQ(u.report.extracted, (std::vector<std::string>{"a.xlsx", "b.xls"}));
        EXPECT_EQ(u.report.skipped, (std::vector<std::string>{"__MACOSX/._b.xls", ".autoload.lock"}));
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("a.xlsx"))), QByteArray("new A"));
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("b.xls"))), QByteArray(70000, 'b'));
        // Only the two files and the archive remain: no sub/ folder and no skipped entry.
        EXPECT_EQ(tree(dir.path()), (QStringList{QStringLiteral("a.xlsx"), QStringLiteral("b.xls"),
                                                 QStringLiteral("prices.") + suffixOf(format)}));
    }
}

TEST(ArchiveExtract, BareNames)
{
    // Slash and backslash both separate folders, and a leading "./" is dropped. A ".." step that
    // climbs out, an absolute path, a drive letter (even "c:a.xls"), an empty name or one ending
    // in a separator, "." or ".." is refused. "..a.xls" passes because ".." is only part of the
    // name.
    struct Case {
        const char* stored;
        const char* bare;  // nullptr: refused
    } cases[] = {
        {"a.xlsx", "a.xlsx"},           {"x/y/a.xlsx", "a.xlsx"},   {"x\\y\\a.xls", "a.xls"},
        {"./a.xls", "a.xls"},           {"../a.xls", nullptr},      {"x/../../a.xls", nullptr},
        {"..\\a.xls", nullptr},         {"/tmp/a.xls", nullptr},    {"\\a.xls", nullptr},
        {"C:\\prices\\a.xls", nullptr}, {"c:a.xls", nullptr},       {"x/..", nullptr},
        {"x/", nullptr},                {"", nullptr},              {"x/.", nullptr},
        {"Прайс 01.xls", "Прайс 01.xls"}, {"..a.xls", "..a.xls"},
    };
    for (const Case& c : cases) {
        std::string bare;
        // The return value alone marks a refusal; the bare name is checked only for accepted
        // entries.
        EXPECT_EQ(zarc::safeBareName(c.stored, &bare), c.bare != nullptr) << c.stored;
        if (c.bare) {
            EXPECT_EQ(bare, c.bare) << c.stored;
        }
    }
}

// Names leaving the folder, links and devices are refused; the rest of the archive still
// lands, and nothing appears outside the folder.
TEST(ArchiveExtract, HostileEntriesAreRefused)
{
    // A random name in /tmp lets the test look there for an escaped file without meeting another
    // run's files.
    const QString outside = QStringLiteral("zentor-outside-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".xlsx");
    for (const char* format : {"zip", "tar.gz", "rar", "rar5"}) {
        SCOPED_TRACE(format);
        QTemporaryDir top;
        // Unpacking into "auto" under top means a "../" entry, if written, would land in top and
        // show in its tree.
        const QString dest = top.filePath(QStringLiteral("auto"));
        QDir().mkpath(dest);
        QList<ztest::ArchiveItem> items{
            {QStringLiteral("../") + outside, "up"},
            {QStringLiteral("/tmp/") + outside, "absolute"},
            ztest::link(QStringLiteral("link.xlsx"), "/etc/passwd"),
            {QStringLiteral("good.xlsx"), "good"},
        };
        // Only tar.gz gets a character-device entry, so only that format expects a Special
        // refusal.
        if (QByteArray(format) == "tar.gz")
            items.append({QStringLiteral("dev.xls"), {}, AE_IFCHR | 0644});
        // The archive lies inside dest, which is why the expected tree lists it.
        const QString archive = dest + QStringLiteral("/hostile.") + suffixOf(format);
        const QByteArray bytes = rarOrArchive(format, items);
        ASSERT_FALSE(bytes.isEmpty());
        writeFile(archive, bytes);

        const Unpacked u = unpack(archive, dest);
        ASSERT_TRUE(u.ok) << u.error;
        // Refused entries make complete() false, yet the call still returns true and the good
        // entry lands.
        EXPECT_FALSE(u.report.complete());
        EXPECT_EQ(u.report.extracted, std::vector<std::string>{"good.xlsx"});
        std::vector<zarc::Refusal> why;
        for (const zarc::RefusedEntry& r : u.report.refused)
            why.push_back(r.why);
        // Refusals follow archive order: the two unsafe names, then the link.
        std::vector<zarc::Refusal> expected{zarc::Refusal::UnsafeName, zarc::Refusal::UnsafeName, zarc::Refusal::Link};
        if (QByteArray(format) == "tar.gz")
            expected.push_back(zarc::Refusal::Special);
        EXPECT_EQ(why, expected);
        EXPECT_EQ(tree(top.path()), (QStringList{QStringLiteral("auto/"), QStringLiteral("auto/good.xlsx"),
                                                 QStringLiteral("auto/hostile.") + suffixOf(format)}));
        // An absolute entry would have gone straight to /tmp, so that path is checked directly.
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/") + outside));
    }
}

// Archive bombs: too many bytes (counted as unpacked, whatever the headers say) or too many
// entries; damaged or foreign files. Nothing lands in the folder in any of these.
TEST(ArchiveExtract, LimitsAndDamageLeaveTheFolderAlone)
{
    QTemporaryDir dir;
    // 600000 zero bytes in three files deflate to an archive under 10000 bytes.
    const QByteArray zeros(200000, '\0');
    const QByteArray bomb = ztest::writeArchive("zip", {{QStringLiteral("1.xls"), zeros}, {QStringLiteral("2.xls"), zeros},
                                                        {QStringLiteral("3.xls"), zeros}});
    ASSERT_LT(bomb.size(), 10000);  // deflated to almost nothing
    writeFile(dir.filePath(QStringLiteral("bomb.zip")), bomb);
    QByteArray damaged = ztest::writeArchive("zip", {{QStringLiteral("a.xls"), QByteArray(50000, 'x')}});
    // Cutting the archive to a third of its size leaves it damaged.
    damaged.truncate(damaged.size() / 3);
    writeFile(dir.filePath(QStringLiteral("damaged.zip")), damaged);
    writeFile(dir.filePath(QStringLiteral("notes.rar")), "this is not an archive at all");

    // Limits is read as bytes, then entries, as at the run further down. {450000, 100} is passed
    // at the third file (600000 bytes), and {10000000, 2} at the third entry.
    struct Case {
        const char* file;
        zarc::Limits limits;
        bool limitHit;
    } cases[] = {
        {"bomb.zip", {450000, 100}, true},
        {"bomb.zip", {10000000, 2}, true},
        {"damaged.zip", {}, false},
        {"notes.rar", {}, false},
    };
    // The tree is taken once, and every failing case must leave it as it was, so even the first
    // two bomb files, which fit under 450000, must not remain.
    const QStringList before = tree(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Unpacked u = unpack(dir.filePath(QLatin1String(c.file)), dir.path(), c.limits);
        EXPECT_FALSE(u.ok);
        EXPECT_FALSE(u.error.empty());
        EXPECT_EQ(u.report.limitHit, c.limitHit);
        EXPECT_TRUE(u.report.extracted.empty());
        EXPECT_EQ(tree(dir.path()), before);
    }
    // Within the limits the same archive unpacks.
    const Unpacked u = unpack(dir.filePath(QStringLiteral("bomb.zip")), dir.path(), {600000, 3});
    EXPECT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.report.extracted.size(), 3u);
}

// One run's archives share the limits: what an archive unpacked whole cost counts against
// the next (an archive found inside it), a refused one costs nothing; and two entries of one
// name in different stored folders both land.
TEST(ArchiveExtract, LimitsHoldAcrossArchivesAndSameNamesSurvive)
{
    QTemporaryDir dir;
    const QByteArray zeros(300000, '\0');
    const QByteArray inner = ztest::writeArchive("zip", {{QStringLiteral("zeros.bin"), zeros}});
    writeFile(dir.filePath(QStringLiteral("one.zip")), inner);
    writeFile(dir.filePath(QStringLiteral("two.zip")), inner);
    writeFile(dir.filePath(QStringLiteral("three.zip")),
              ztest::writeArchive("zip", {{QStringLiteral("a.bin"), "a"}, {QStringLiteral("b.bin"), "b"}}));
    writeFile(dir.filePath(QStringLiteral("twice.zip")),
              ztest::writeArchive("zip", {{QStringLiteral("a/price.txt"), "first"},
                                          {QStringLiteral("b/price.txt"), "second"},
                                          {QStringLiteral("c/price.txt"), "third"}}));

    const zarc::Limits limits{500000, 2};
    // The same Usage goes to every run, so totals carry from one archive to the next.
    zarc::Usage used;
    auto run = [&](const char* name) {
        Unpacked u;
        u.ok = zarc::extractFlat(dir.filePath(QLatin1String(name)).toStdString(), dir.path().toStdString(), limits,
                                 &u.report, &u.error, &used);
        return u;
    };
    Unpacked u = run("one.zip");
    ASSERT_TRUE(u.ok) << u.error;
    // one.zip's 300000 bytes and 1 entry are recorded.
    EXPECT_EQ(used.bytes, 300000u);
    EXPECT_EQ(used.entries, 1u);
    u = run("two.zip");  // 600000 bytes together
    EXPECT_FALSE(u.ok);
    EXPECT_TRUE(u.report.limitHit);
    EXPECT_NE(u.error.find("together with the archives unpacked before"), std::string::npos) << u.error;
    EXPECT_EQ(used.bytes, 300000u);  // the refused archive cost nothing
    // one.zip's 1 entry plus three.zip's 2 makes 3, over the limit of 2.
    u = run("three.zip");            // 3 entries together
    EXPECT_FALSE(u.ok);
    EXPECT_TRUE(u.report.limitHit);
    // three.zip was refused whole, so even its first entry is absent.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.bin"))));

    // unpack passes no Usage, so the earlier totals do not count against this archive.
    u = unpack(dir.filePath(QStringLiteral("twice.zip")), dir.path());
    ASSERT_TRUE(u.ok) << u.error;
    // Clashing bare names get " (2)", " (3)" before the extension, in archive order, and each
    // keeps its own content.
    EXPECT_EQ(u.report.extracted, (std::vector<std::string>{"price.txt", "price (2).txt", "price (3).txt"}));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("price.txt"))), QByteArray("first"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("price (2).txt"))), QByteArray("second"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("price (3).txt"))), QByteArray("third"));
}

// Cyrillic names: UTF-8 flagged ZIP and 7z as they are; a ZIP from Windows with CP866
// names and no UTF-8 flag (CP866 has the Russian letters only).
TEST(ArchiveExtract, CyrillicNames)
{
    struct Case {
        const char* format;
        // options goes to writeArchive, where hdrcharset=CP866 stores the names in CP866 with no
        // UTF-8 flag.
        const char* options;
        QString name;
    } cases[] = {{"zip", nullptr, QStringLiteral("Прайс Оптіма 15.01.xlsx")},
                 {"7z", nullptr, QStringLiteral("Прайс Оптіма 15.01.xlsx")},
                 {"zip", "hdrcharset=CP866", QStringLiteral("Прайс склада 15.01.xlsx")}};
    for (const Case& c : cases) {
        const QString& name = c.name;
        SCOPED_TRACE(std::string(c.format) + " " + (c.options ? c.options : ""));
        QTemporaryDir dir;
        // The entry is stored under a Cyrillic folder, so the check also shows that the folder is
        // dropped and the name decoded.
        const QByteArray bytes = ztest::writeArchive(c.format, {{QStringLiteral("папка/") + name, "x"}}, c.options);
        ASSERT_FALSE(bytes.isEmpty());
        writeFile(dir.filePath(QStringLiteral("a.") + QLatin1String(c.format)), bytes);
        const Unpacked u = unpack(dir.filePath(QStringLiteral("a.") + QLatin1String(c.format)), dir.path());
        ASSERT_TRUE(u.ok) << u.error;
        // On failure the message lists the folder's tree joined by '|'.
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << tree(dir.path()).join(QLatin1Char('|')).toStdString();
    }
}

TEST(ArchiveExtract, EncryptedEntryIsRefused)
{
    QTemporaryDir dir;
    const QByteArray bytes = ztest::writeArchive("zip", {{QStringLiteral("secret.xls"), "hidden"}},
                                                 "zip:encryption=zipcrypt", "pass");
    // An empty result means this writer cannot make encrypted ZIP files, so the test is skipped
    // rather than failed.
    if (bytes.isEmpty())
        GTEST_SKIP() << "this libarchive cannot write encrypted ZIP files";
    writeFile(dir.filePath(QStringLiteral("s.zip")), bytes);
    const Unpacked u = unpack(dir.filePath(QStringLiteral("s.zip")), dir.path());
    // The archive as a whole succeeds; only the encrypted entry is refused and nothing is written
    // for it.
    ASSERT_TRUE(u.ok) << u.error;
    ASSERT_EQ(u.report.refused.size(), 1u);
    EXPECT_EQ(u.report.refused[0].why, zarc::Refusal::Encrypted);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("secret.xls"))));
}

TEST(ArchiveExtract, ArchiveNames)
{
    // Recognition is by suffix in any case, including the compound tar suffixes and .tgz.
    for (const char* yes : {"a.zip", "A.ZIP", "b.rar", "c.7z", "d.tar", "e.tar.gz", "f.TGZ", "g.tar.bz2", "h.tar.xz"})
        EXPECT_TRUE(zarc::isArchiveName(yes)) << yes;
    // A bare suffix, a name that is only ".zip", a lone .gz, or an archive suffix followed by
    // another extension is not an archive name.
    for (const char* no : {"a.xls", "a.xlsx", "zip", ".zip", "a.gz", "a.zip.xls", "rar.csv"})
        EXPECT_FALSE(zarc::isArchiveName(no)) << no;
}
