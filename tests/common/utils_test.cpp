/*
 * Table-driven tests of the uUtils helpers: money rounding in both double and fixed-point form,
 * raising the first letter, cleaning a customs code, parsing numbers and dates, and file and
 * machine facts.
 */
#include "common/uUtils.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <limits>

TEST(Utils, RoundCurrIsFixedPointHalfUpAndCutsNegatives)
{
    // Halves go up for positive values while negatives are cut toward zero: -7.5 gives -7 and
    // -1.236 gives -1.23. 1.005 must give 1.01 even though its double lies just below 1.005.
    struct { int n; double in; double out; } cases[] = {
        {2, 1.235, 1.24}, {2, 1.2349, 1.23}, {2, 2.345, 2.35}, {2, 2.3449, 2.34}, {2, 0.005, 0.01},
        {0, 7.5, 8},      {0, -7.5, -7},     {2, -1.236, -1.23}, {1, 29.865, 29.9}, {1, 0.149, 0.1},
        {4, 1.23456, 1.2346}, {2, 1.005, 1.01}, {2, 1234567.895, 1234567.9},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(fRoundCurr(c.n, c.in), c.out) << "n=" << c.n << " x=" << c.in;
    // The fixed-point form gives the same, exactly, over the whole range of the money type.
    EXPECT_EQ(fRoundCurr(2, CurrencyUnits(12350)), CurrencyUnits(12400));
    EXPECT_EQ(fRoundCurr(2, CurrencyUnits(100'000'000'000'000'050)), CurrencyUnits(100'000'000'000'000'100));
    // As with doubles, the positive ...050 rises to ...100 while the negative one is cut to
    // ...000.
    EXPECT_EQ(fRoundCurr(2, CurrencyUnits(-100'000'000'000'000'050)), CurrencyUnits(-100'000'000'000'000'000));
    EXPECT_EQ(fRoundCurr(4, std::numeric_limits<CurrencyUnits>::max()), std::numeric_limits<CurrencyUnits>::max());
}

TEST(Utils, UpperFirst)
{
    // Every letter after the first is lowered, even when the first character is a digit, as in "1
    // АБВ".
    struct { const char* in; const char* out; } cases[] = {
        {"аспирин \"Байер\" ТАБЛ.", "Аспирин \"Байер\" табл."},
        {"ЁЛКА ПАЛКА", "Ёлка палка"},                 // Ё itself is never changed
        {"iбупрофен ІНДІЯ", "iбупрофен ІндІя"},       // Latin and Ukrainian letters untouched
        {"", ""},
        {"1 АБВ", "1 абв"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fUpperFirst(QString::fromUtf8(c.in)).toStdString(), std::string(c.out));
}

TEST(Utils, CleanUktzed)
{
    struct { const char* in; const char* out; } cases[] = {
        {" 3004 90 00 ", "30049000"}, {"3004.90.00.90", "3004900090"}, {"30/04,90", "300490"},
        {"30049", ""}, {"300490000012", ""}, {"3004A0", ""}, {"", ""}, {"-3004", ""}, {"3004", "3004"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fCleanUktzed(QString::fromUtf8(c.in)).toStdString(), std::string(c.out)) << c.in;
}

TEST(Utils, StrToFloatAnyAcceptsBothSeparators)
{
    struct { const char* in; double out; } cases[] = {
        {"12,5", 12.5}, {"12.5", 12.5}, {" 7 ", 7}, {"-0,25", -0.25}, {"", 0}, {"abc", 0},
        {"1 234,50", 0}, {"12,5,1", 0}, {"12.5руб", 0}, {"+1,5e2", 150}, {"+-5", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(fStrToFloatAny(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(Utils, StrToDateDef)
{
    EXPECT_EQ(fStrToDateDef("15.01.2025"), QDate(2025, 1, 15));
    // Day and month need no leading zero, and a two-digit year is read in the 2000s.
    EXPECT_EQ(fStrToDateDef("5.1.25"), QDate(2025, 1, 5));
    EXPECT_EQ(fStrToDateDef(""), QDate::currentDate());
    // An impossible day falls back to today, just as empty or unreadable text does.
    EXPECT_EQ(fStrToDateDef("31.02.2025"), QDate::currentDate());
    EXPECT_EQ(fStrToDateDef("soon"), QDate::currentDate());
}

TEST(Utils, FileFacts)
{
    ztest::ProgramFolder dir;
    dir.write("a.xls", "1");
    dir.write("B.XLS", "2");
    dir.write(".hidden.xls", "3");
    dir.write("c.xlsx", "4");
    dir.write("d.csv", "5");
    QDir(dir.path()).mkdir("folder.xls");
    EXPECT_EQ(fCountFiles("xls", dir.path() + "/"), 4);
    // A folder that does not exist gives 0, not an error.
    EXPECT_EQ(fCountFiles("xls", dir.path() + "/missing/"), 0);

    EXPECT_TRUE(fGetFileDate(dir.file("a.xls")).isValid());
    // A missing file gives an invalid date.
    EXPECT_FALSE(fGetFileDate(dir.file("none")).isValid());

    // Our own executables carry the version; other files have none.
    EXPECT_EQ(fGetFileVersion(QCoreApplication::applicationFilePath()), programVersion());
    // The version has four dot-separated parts.
    EXPECT_EQ(programVersion().split('.').size(), 4);
    EXPECT_EQ(fGetFileVersion(dir.file("a.xls")), QString());
    EXPECT_EQ(fGetFileVersion(dir.file("none")), QString());

    EXPECT_FALSE(fGetComputerName().isEmpty());
    // The name is never empty and at most 256 characters long.
    EXPECT_LE(fGetComputerName().size(), 256);
}
