#pragma once
// Spreadsheet blanks: the templates the documents are filled into (the order form, the
// cash documents). A blank is named as the documents always named it ("order0.xls") and
// looked up, in this order:
//   1. the blank folder of the settings (leBlankFolder.Text): the .xlsx of that name,
//   2. the same folder: the name itself,
//   3. the program's own blanks/ folder: the .xlsx, then the name itself.
// The .xlsx comes first because only workbooks of that form can be filled; an ".xls" blank
// is used when it is an .xlsx workbook under the old name.

#include <QString>
#include <QStringList>

namespace zentor {
class Feedback;
}

// The program's own blanks: the folder "blanks" of the program folder.
QString fOwnBlankFolder();

// Every path the blank `fileName` is looked for, in the order above; a folder that is
// empty is left out, a path met twice is given once.
QStringList fBlankCandidates(const QString& blankFolder, const QString& fileName,
                             const QString& ownFolder = fOwnBlankFolder());

// The first candidate that is a file. Empty when there is none; the log then says which
// blank was not found where, and that the document is written without it.
QString fFindBlank(const QString& blankFolder, const QString& fileName, zentor::Feedback& feedback,
                   const QString& ownFolder = fOwnBlankFolder());

// True when `target` is one of the places a blank is looked for (a filled document must
// never land there: the next document would be filled into it).
bool fIsBlankPlace(const QString& target, const QString& blankFolder, const QString& fileName,
                   const QString& ownFolder = fOwnBlankFolder());
