#pragma once
// Keeps a grid's column layout in an INI file of its own: per column the field, title,
// width, position and visibility (section "Column<N>" per model column, N from 0), and for
// a dataset grid the column's own font ("Font"), text colour ("FontColor") and background
// colour ("Color") when it has them. A file written for other fields leaves the columns it
// does not name as they are; a column without these keys keeps its look.
// The stored title is written for the record but not read back: titles come from the
// current language (field labels), so a layout saved in one language serves another.

#include <QString>

class QTableView;

namespace zfb {

bool saveGridColumns(const QTableView* view, const QString& path, QString* error = nullptr);
// False when the file does not exist or names none of the grid's fields.
bool loadGridColumns(QTableView* view, const QString& path);

// Fits a grid's columns to their contents once, when its model first has rows (at once when
// it has some already); later fills keep the widths the user sees. The widths are measured
// on a sample of rows (the visible ones and a few hundred more), so a list of 50,000 rows
// fits as fast as a short one; no column grows wider than maxWidth.
void fitColumnsOnFirstFill(QTableView* view, int maxWidth = 320);

}  // namespace zfb
