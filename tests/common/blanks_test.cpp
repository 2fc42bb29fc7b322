// The lookup of spreadsheet blanks: the blank folder (.xlsx first), then the program's own
// blanks; the log line when there is none; the places a filled document must not take.
#include "common/uBlanks.h"

#include "common/Feedback.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Folders {
    ztest::ProgramFolder home;  // the program folder, with its own blanks/
    QString settings = home.file("settings-blanks");
    QString own = home.file("blanks");
    Folders()
    {
        QDir().mkpath(settings);
        QDir().mkpath(own);
    }
    void put(const QString& path) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

}  // namespace

TEST(BlankLookup, FolderXlsxThenNameThenOwnBlanks)
{
    const struct {
        const char* what;
        QStringList present;  // relative to the program folder
        QString found;        // relative; empty: none
    } cases[] = {
        {"both in the blank folder", {"settings-blanks/order0.xlsx", "settings-blanks/order0.xls", "blanks/order0.xlsx"},
         "settings-blanks/order0.xlsx"},
        {"the old name in the blank folder beats the own blanks", {"settings-blanks/order0.xls", "blanks/order0.xlsx"},
         "settings-blanks/order0.xls"},
        {"own blanks, .xlsx first", {"blanks/order0.xls", "blanks/order0.xlsx"}, "blanks/order0.xlsx"},
        {"own blanks, the old name", {"blanks/order0.xls"}, "blanks/order0.xls"},
        {"another blank does not count", {"settings-blanks/kassa.xlsx", "blanks/order1.xlsx"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        for (const QString& p : c.present)
            f.put(f.home.file(p));
        zentor::RecordingFeedback fb;
        const QString found = fFindBlank(f.settings, "order0.xls", fb);
        EXPECT_EQ(found, c.found.isEmpty() ? QString() : f.home.file(c.found));
        EXPECT_EQ(fb.lines.size(), c.found.isEmpty() ? 1 : 0) << fb.lines.join('\n').toStdString();
    }
}

// Without a blank the log names the blank and both folders, and says the document goes
// without it; an empty blank folder setting leaves only the own blanks to look in.
TEST(BlankLookup, NoneFoundIsLogged)
{
    Folders f;
    zentor::RecordingFeedback fb;
    EXPECT_TRUE(fFindBlank(f.settings, "order0.xls", fb).isEmpty());
    ASSERT_EQ(fb.lines.size(), 1);
    const QString line = fb.lines.first();
    EXPECT_TRUE(line.contains("Не найден бланк-order0.xls")) << line.toStdString();
    EXPECT_TRUE(line.contains(QDir::toNativeSeparators(f.settings))) << line.toStdString();
    EXPECT_TRUE(line.contains(QDir::toNativeSeparators(f.own))) << line.toStdString();
    EXPECT_TRUE(line.contains("Документ будет записан без бланка")) << line.toStdString();
    EXPECT_TRUE(fb.told.isEmpty()) << "a log line, not a box";

    EXPECT_EQ(fBlankCandidates("", "order0.xls"), (QStringList{f.own + "/order0.xlsx", f.own + "/order0.xls"}));
    f.put(f.own + "/order0.xls");
    EXPECT_EQ(fFindBlank("  ", "order0.xls", fb), f.own + "/order0.xls");
}

// A filled document never lands where a blank is looked for, whatever way the path is
// written (a link to the same folder, a folder given twice).
TEST(BlankLookup, PlacesOfBlanksAreNoTargets)
{
    Folders f;
    ASSERT_TRUE(QFile::link(f.own, f.home.file("linked")));
    EXPECT_EQ(fBlankCandidates(f.home.file("linked"), "order0.xls").size(), 2) << "the same folder counts once";
    for (const QString& target : {f.settings + "/order0.xlsx", f.settings + "/order0.xls", f.own + "/order0.xlsx",
                                  f.home.file("linked/order0.xls"), f.settings + "/../settings-blanks/order0.xls"})
        EXPECT_TRUE(fIsBlankPlace(target, f.settings, "order0.xls")) << target.toStdString();
    for (const QString& target : {f.home.file("order0.xlsx"), f.settings + "/saved.xlsx", QString()})
        EXPECT_FALSE(fIsBlankPlace(target, f.settings, "order0.xls")) << target.toStdString();
}
