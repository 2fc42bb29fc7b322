#pragma once
// Reading price lists: the active sheet of a workbook (.xls, .xlsx, .ods) or a delimited
// text file (.csv, .txt) into a table of cell texts.

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

class QPlainTextEdit;

namespace zentor {
class Feedback;
}

// The cell table of one sheet, a string grid without a window. Cells are addressed as
// in the grid, column first, both 0-based; outside the table a cell is empty text. Rows
// hold only their non-empty cells, so a far cell costs no more than a near one, and cells
// showing the same text of the file share one string.
class StrGrid {
public:
    int rowCount() const { return m_rowCount; }
    int colCount() const { return m_colCount; }
    QString cells(int col, int row) const;
    // The texts of one row up to its last non-empty cell.
    QStringList row(int r) const;
    // One past the row's last non-empty cell (0 for an empty row).
    int rowLength(int r) const;
    void setSize(int cols, int rows);
    void setCell(int col, int row, const QString& text);
    void clear();
    // What the read left out (cells past the sheet limits, texts cut at the cell limit);
    // empty when the sheet was read whole.
    const QString& omissions() const { return m_omissions; }
    void setOmissions(const QString& text) { m_omissions = text; }
    // Rows past the sheet's last row that held something: lost whole (0 when none).
    qint64 omittedRows() const { return m_omittedRows; }
    void setOmittedRows(qint64 rows) { m_omittedRows = rows; }

private:
    struct Cell {
        int col;
        QString text;
    };
    QVector<QVector<Cell>> m_rows;
    int m_rowCount = 0;
    int m_colCount = 0;
    QString m_omissions;
    qint64 m_omittedRows = 0;
};

// Which text of a cell to take: the loader's plain text of the value (numbers without
// grouping or format rounding, whole codes, dates as dd.MM.yyyy) or the text the
// spreadsheet program shows (the cell's number format applied).
enum class CellForm { Plain, Shown };

// The used area of the workbook's active sheet into the grid (row r, column c of the sheet
// at grid cell (c-1, r-1)), logged to the event log and the feedback's log. A .csv or .txt
// file is read as text split at ";". A file that cannot be read leaves the grid empty,
// logs why (also one too large for memory) and gives false with the reason in *error;
// cells left out are logged too.
bool pXlsToStrGrid(const QString& path, StrGrid& grid, zentor::Feedback& feedback, CellForm form = CellForm::Plain,
                   QString* error = nullptr);
// The window form, logging to a log pane (null for none); in the library common_widgets.
void pXlsToStrGrid(const QString& path, StrGrid& grid, QPlainTextEdit* pane, CellForm form = CellForm::Plain);

// The fields of a delimited text file (UTF-8 with or without BOM, else CP1251): line n
// (from 1) split at every separator into row n-1. The grid is as wide as the widest line.
// A file that cannot be read leaves the grid empty and gives false with the reason.
bool pCsvToStrGrid(const QString& path, StrGrid& grid, QChar separator, QString* error = nullptr);

// Without logging: a workbook, or a .csv/.txt file split at the separator. maxRows and
// maxCols (0 = all) bound what is read (the layout designer shows 30 x 30). False with
// a translated message when the file cannot be read; the grid is then empty.
bool fReadSheetToStrGrid(const QString& path, StrGrid& grid, CellForm form, QString* error, QChar separator = u';',
                         int maxRows = 0, int maxCols = 0);
