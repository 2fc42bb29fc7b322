/*
 * Reads a workbook's active sheet or a delimited text file into a StrGrid. Each public entry point
 * goes through readInto, which sets the reader options, picks the delimited or the workbook reader
 * and turns every failure, reported or thrown, into a translated message; fill then copies the
 * reader's table into the grid. StrGrid keeps each row as a column-sorted list of its non-empty
 * cells, so lookups try a direct index first and a binary search after. The entry points differ in
 * logging and in how delimited reading is chosen: by file name, or always for pCsvToStrGrid.
 */
#include "common/uExportRead.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/sheet/read/SheetRead.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace {

// None gives empty text; any other kind gives its translated phrase, with the reader's detail in
// parentheses when there is any.
QString errorText(zsheet::ReadError kind, const std::string& detail)
{
    QString phrase;
    switch (kind) {
    case zsheet::ReadError::None: return {};
    case zsheet::ReadError::CannotOpen: phrase = QStringLiteral("Не удалось открыть файл"); break;
    case zsheet::ReadError::Empty: phrase = QStringLiteral("Файл пустой"); break;
    case zsheet::ReadError::WrongFormat: phrase = QStringLiteral("Файл не является таблицей Excel, OpenDocument или текстом"); break;
    case zsheet::ReadError::Corrupt: phrase = QStringLiteral("Файл повреждён или обрезан"); break;
    case zsheet::ReadError::Encrypted: phrase = QStringLiteral("Файл защищён паролем"); break;
    case zsheet::ReadError::OldFormat: phrase = QStringLiteral("Формат Excel 95 и старше не поддерживается"); break;
    case zsheet::ReadError::TooLarge: phrase = QStringLiteral("Слишком большой лист"); break;
    }
    QString text = fTrs(phrase);
    if (!detail.empty())
        text += QStringLiteral(" (") + QString::fromStdString(detail) + QLatin1Char(')');
    return text;
}

// The table into the grid; every distinct text is converted once and shared by its cells.
void fill(const zsheet::Table& t, StrGrid& grid, CellForm form)
{
    // Clearing drops the cells and omission notes of an earlier read; setSize then sets the bounds
    // every setCell checks.
    grid.clear();
    grid.setSize(t.colCount(), t.rowCount());
    // Indexed by the table's text ids; a null entry means that text is not converted yet, and
    // later cells with the same id get a copy of the same QString.
    std::vector<QString> byId(t.textCount());
    for (int r = 0; r < t.rowCount(); ++r)
        for (const zsheet::Table::Cell& c : t.row(r)) {
            const zsheet::Table::TextId id = form == CellForm::Shown ? c.shown : c.plain;
            // Id 0 marks a cell without text of the chosen form, so the grid gets no entry for it.
            if (id == 0)
                continue;
            QString& text = byId[id];
            if (text.isNull()) {
                const std::string_view s = t.text(id);
                text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
            }
            grid.setCell(c.col, r, text);
        }
    grid.setOmissions(QString::fromStdString(t.omissions()));
    grid.setOmittedRows(qint64(t.droppedRows()));
}

bool isDelimitedName(const QString& path)
{
    return zsheet::kindFromName(path.toStdString()) == zsheet::FileKind::Text;
}

// The one place that talks to the readers: fills the grid, or false with the reason,
// translated, in *error (the grid then empty). A sheet too large for memory, or anything
// else a reader raises, fails like a broken file and never stops the caller.
bool readInto(const QString& path, StrGrid& grid, CellForm form, QChar separator, bool delimited, int maxRows,
              int maxCols, QString* error)
{
    grid.clear();
    try {
        zsheet::ReadOptions opt;
        opt.shown = form == CellForm::Shown;
        opt.maxRows = maxRows;
        opt.maxCols = maxCols;
        // The reader takes one byte; a separator outside ASCII falls back to ";".
        opt.separator = separator.unicode() < 0x80 ? static_cast<char>(separator.unicode()) : ';';
        // Encoded as Qt encodes local file names, so paths with non-ASCII characters reach the
        // reader.
        const std::string file = QFile::encodeName(path).toStdString();
        zsheet::Table table;
        std::string detail;
        zsheet::ReadError kind = zsheet::ReadError::None;
        const bool ok = delimited ? zsheet::readDelimitedFile(file, table, opt, &detail, &kind)
                                  : zsheet::readWorkbookFile(file, table, opt, &detail, &kind);
        if (!ok)
            return zentor::setError(error, errorText(kind, detail));
        fill(table, grid, form);
        return true;
    } catch (const std::bad_alloc&) {
        grid.clear();
        // Running out of memory is reported as a too-large sheet, and the grid is cleared again so
        // no partial fill remains.
        return zentor::setError(error, errorText(zsheet::ReadError::TooLarge, "not enough memory for the sheet"));
    } catch (const std::exception& e) {
        grid.clear();
        return zentor::setError(error, QString::fromUtf8(e.what()));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------

QString StrGrid::cells(int col, int row) const
{
    if (row < 0 || row >= m_rows.size() || col < 0)
        return {};
    const QVector<Cell>& r = m_rows.at(row);
    // Most rows are filled from the first column on without gaps.
    if (col < r.size() && r.at(col).col == col)
        return r.at(col).text;
    // Rows are sorted by column, so a row with gaps is searched: with cells at columns 0, 2 and 5,
    // cells(5, r) is found at index 2, and cells(1, r) lands on column 2 and gives empty text.
    const auto it = std::lower_bound(r.begin(), r.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != r.end() && it->col == col ? it->text : QString();
}

QStringList StrGrid::row(int r) const
{
    QStringList texts;
    if (r < 0 || r >= m_rows.size())
        return texts;
    // Gaps before the last non-empty cell come out as empty strings; a row without cells gives an
    // empty list.
    texts.resize(rowLength(r));
    for (const Cell& c : m_rows.at(r))
        texts[c.col] = c.text;
    return texts;
}

int StrGrid::rowLength(int r) const
{
    // The last cell has the highest column because setCell keeps each row sorted.
    return r >= 0 && r < m_rows.size() && !m_rows.at(r).isEmpty() ? m_rows.at(r).constLast().col + 1 : 0;
}

void StrGrid::setSize(int cols, int rows)
{
    m_colCount = qMax(0, cols);
    m_rowCount = qMax(0, rows);
    // Shrinking drops rows and trailing cells past the new bounds; growing allocates nothing,
    // since setCell creates rows as they are written.
    if (m_rows.size() > m_rowCount)
        m_rows.resize(m_rowCount);
    for (QVector<Cell>& r : m_rows)
        while (!r.isEmpty() && r.constLast().col >= m_colCount)
            r.removeLast();
}

void StrGrid::setCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return;
    // Rows up to this one are created on first write. Capacity roughly doubles, plus 16, but is
    // capped at the row count: a 10-row table with nothing reserved reserves 10, not 16.
    if (m_rows.size() <= row) {
        if (m_rows.capacity() <= row)
            m_rows.reserve(qMax(row + 1, qMin(m_rowCount, 2 * static_cast<int>(m_rows.capacity()) + 16)));
        m_rows.resize(row + 1);
    }
    QVector<Cell>& r = m_rows[row];
    // Writing past the row's last cell, the usual case when filling left to right, is an append;
    // empty text there stores nothing.
    if (r.isEmpty() || r.constLast().col < col) {
        if (!text.isEmpty())
            r.append(Cell{col, text});
        return;
    }
    const auto it = std::lower_bound(r.begin(), r.end(), col, [](const Cell& c, int v) { return c.col < v; });
    // Empty text removes an existing cell, so rows hold no empty strings and rowLength stays
    // exact.
    if (it != r.end() && it->col == col) {
        if (text.isEmpty())
            r.erase(it);
        else
            it->text = text;
    } else if (!text.isEmpty()) {
        r.insert(it, Cell{col, text});
    }
}

void StrGrid::clear()
{
    // Assigning an empty vector releases the row storage rather than only emptying it.
    m_rows = {};
    m_rowCount = m_colCount = 0;
    m_omissions.clear();
    m_omittedRows = 0;
}

bool fReadSheetToStrGrid(const QString& path, StrGrid& grid, CellForm form, QString* error, QChar separator,
                         int maxRows, int maxCols)
{
    // Delimited reading is chosen by the kind of the file name, not by the separator.
    return readInto(path, grid, form, separator, isDelimitedName(path), maxRows, maxCols, error);
}

bool pXlsToStrGrid(const QString& path, StrGrid& grid, zentor::Feedback& feedback, CellForm form, QString* error)
{
    zlog::trace(QStringLiteral("uExport.pXlsToStrGrid xlsname=") + path);
    pWriteLog(fTrs(QStringLiteral("Открываем-")) + path, feedback);
    // Held until return, so the busy state covers the whole read and the logging after it.
    zentor::BusyScope busy(feedback);
    QString why;
    // A .csv/.txt price list is split at ";", as the spreadsheet program opens it here.
    if (!readInto(path, grid, form, u';', isDelimitedName(path), 0, 0, &why)) {
        pWriteLog(fTrs(QStringLiteral("Ошибка загрузки файла-")) + why, feedback);
        return zentor::setError(error, why);
    }
    if (!grid.omissions().isEmpty())
        pWriteLog(fTrs(QStringLiteral("Прочитано не всё-")) + grid.omissions(), feedback);
    // For an empty grid this asks for cells(-1, -1), which gives empty text.
    pWriteLog(fTrs(QStringLiteral("Успешаная загрузка-")) + QString::number(grid.rowCount()) +
                  QStringLiteral(" begin-") + grid.cells(0, 0) + QStringLiteral("e nd-") +
                  grid.cells(grid.colCount() - 1, grid.rowCount() - 1) + QLatin1Char('"'),
              feedback);
    return true;
}

bool pCsvToStrGrid(const QString& path, StrGrid& grid, QChar separator, QString* error)
{
    zlog::trace(path);
    QString why;
    // Always read as delimited text in plain form, whatever the extension, with no row or column
    // limit; messages go only to the trace log.
    if (!readInto(path, grid, CellForm::Plain, separator, true, 0, 0, &why)) {
        zlog::trace(fTrs(QStringLiteral("Ошибка загрузки файла-")) + why);
        return zentor::setError(error, why);
    }
    if (!grid.omissions().isEmpty())
        zlog::trace(fTrs(QStringLiteral("Прочитано не всё-")) + grid.omissions());
    return true;
}
