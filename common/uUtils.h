#pragma once
// Small value routines that must give the same results everywhere.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>

// Money is kept as fixed point with 4 decimals (an integer count of 1/10000).
using CurrencyUnits = std::int64_t;
constexpr CurrencyUnits kCurrencyScale = 10000;
CurrencyUnits toCurrencyUnits(double amount);

// Rounds a money amount to n decimals (0..4): half up on the two digits after the n-th
// decimal for positive amounts; negative amounts are cut toward zero.
CurrencyUnits fRoundCurr(int n, CurrencyUnits amount);
double fRoundCurr(int n, double amount);

// First letter (a small Russian letter) made capital, further capital Russian letters made
// small unless they follow a double quote; everything else unchanged.
QString fUpperFirst(const QString& text);

// The version built into one of this system's files ("1.0.0.1"), empty for any other file.
QString fGetFileVersion(const QString& path);
// The program's own version, four numbers joined by points.
QString programVersion();

// Last modification time (local); a null QDateTime when the file does not exist.
QDateTime fGetFileDate(const QString& path);

// The number of entries of the folder whose names match "*.<ext>" (letter case ignored,
// hidden entries and folders counted).
int fCountFiles(const QString& ext, const QString& folder);

// The folder the program's own files go to (load reports, change lists, lists of names not
// found): the export folder of the settings (leExportFolder), else the program folder's
// "export/", never the current folder; it ends with "/" and is made when missing.
QString fExportFolder(const QString& setting);

// The computer's network name (at most 256 characters), empty on failure.
QString fGetComputerName();

// A UKTZED customs code from a price-list cell: blanks, ".", "," and "/" removed; an even
// number of 4 to 10 digits, otherwise empty.
QString fCleanUktzed(const QString& text);

// The date in the text (short date form dd.MM.yyyy, also d.M.yy); today when it is not a date.
QDate fStrToDateDef(const QString& text);

// The number in the text, "." or "," as decimal separator; 0 when it is not a number.
double fStrToFloatAny(const QString& text);

// The name a chosen file is written under as an .xlsx workbook: ".xlsx" added when the name
// has no suffix, an ".xls" name made ".xlsx" (in the letter case of the suffix), any other
// name kept.
QString fXlsxFileName(const QString& file);
