#pragma once
// Keeps a grid's column layout in an INI file of its own: per column the field, title,
// width, position and visibility (section "Column<N>" per model column, N from 0).
// A file written for other fields leaves the columns it does not name as they are.

#include <QString>

class QTableView;

namespace zfb {

bool saveGridColumns(const QTableView* view, const QString& path, QString* error = nullptr);
// False when the file does not exist or names none of the grid's fields.
bool loadGridColumns(QTableView* view, const QString& path);

}  // namespace zfb
