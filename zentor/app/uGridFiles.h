#pragma once
// The column files of the main window's grids: "zentor_" + grid name + "_columns.ini",
// kept in "ini/" under the program folder, read from the program folder itself when not
// found there.

#include <QString>
#include <QStringList>

class QTableView;

namespace zentor {

// The seven grids that keep their columns in files.
const QStringList& gridsWithColumnFiles();

QString fGridColumnsFileName(const QString& gridName);
// The file to read for a grid: the one in ini/ when it exists, else the program folder's.
QString fGridColumnsFileToRead(const QString& programFolder, const QString& gridName);

// Loads a grid's columns; false with a message when a file exists and cannot be used
// (the grid keeps its designed columns). A missing file is no error.
bool fLoadGridColumnsFile(QTableView* view, const QString& programFolder, QString* error);
// Saves a grid's columns: an old file of the same name in the program folder is deleted,
// then the file is written into ini/ (made when needed), or into the program folder when
// ini/ cannot be made.
bool fSaveGridColumnsFile(const QTableView* view, const QString& programFolder, QString* error);

}  // namespace zentor
