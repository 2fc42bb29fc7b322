#include "common/uExportRead.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/sheet/read/SheetRead.h"

#include <QFile>

#include <exception>
#include <new>

namespace {

const QStringList kNoRow;

QString errorText(const zsheet::ReadResult& r)
{
    QString phrase;
    switch (r.error) {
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
    if (!r.detail.empty())
        text += QStringLiteral(" (") + QString::fromStdString(r.detail) + QLatin1Char(')');
    return text;
}

void fill(const zsheet::Table& t, StrGrid& grid, CellForm form)
{
    grid.clear();
    grid.setSize(t.colCount(), t.rowCount());
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0, n = t.storedCols(r); c < n; ++c) {
            const std::string& s = form == CellForm::Shown ? t.shown(r, c) : t.plain(r, c);
            if (!s.empty())
                grid.setCell(c, r, QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        }
}

bool isDelimitedName(const QString& path)
{
    return zsheet::kindFromName(path.toStdString()) == zsheet::FileKind::Text;
}

// The one place that talks to the readers: false with the reason, translated, in *error.
bool readInto(const QString& path, zsheet::Table& table, CellForm form, QChar separator, bool delimited, int maxRows,
              int maxCols, QString* error)
{
    zsheet::ReadOptions opt;
    opt.shown = form == CellForm::Shown;
    opt.maxRows = maxRows;
    opt.maxCols = maxCols;
    opt.separator = separator.unicode() < 0x80 ? static_cast<char>(separator.unicode()) : ';';
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        const zsheet::ReadResult r =
            delimited ? zsheet::readDelimitedFile(file, table, opt) : zsheet::readWorkbookFile(file, table, opt);
        return r.ok() || zentor::setError(error, errorText(r));
    } catch (const std::bad_alloc&) {
        // Nothing a reader raises may stop the caller: a sheet too big for memory is refused.
        return zentor::setError(error, fTrs(QStringLiteral("Слишком большой лист")));
    } catch (const std::exception& e) {
        return zentor::setError(error, QString::fromUtf8(e.what()));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------

QString StrGrid::cells(int col, int row) const
{
    if (row < 0 || row >= m_rows.size() || col < 0)
        return {};
    const QStringList& r = m_rows.at(row);
    return col < r.size() ? r.at(col) : QString();
}

const QStringList& StrGrid::row(int r) const
{
    return r >= 0 && r < m_rows.size() ? m_rows.at(r) : kNoRow;
}

void StrGrid::setSize(int cols, int rows)
{
    m_colCount = qMax(0, cols);
    m_rowCount = qMax(0, rows);
    if (m_rows.size() > m_rowCount)
        m_rows.resize(m_rowCount);
    for (QStringList& r : m_rows)
        if (r.size() > m_colCount)
            r.resize(m_colCount);
}

void StrGrid::setCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return;
    if (m_rows.size() <= row)
        m_rows.resize(row + 1);
    QStringList& r = m_rows[row];
    if (r.size() <= col)
        r.resize(col + 1);
    r[col] = text;
}

void StrGrid::clear()
{
    m_rows.clear();
    m_rowCount = m_colCount = 0;
}

bool fReadSheetToStrGrid(const QString& path, StrGrid& grid, CellForm form, QString* error, QChar separator,
                         int maxRows, int maxCols)
{
    grid.clear();
    zsheet::Table table;
    if (!readInto(path, table, form, separator, isDelimitedName(path), maxRows, maxCols, error))
        return false;
    fill(table, grid, form);
    return true;
}

bool pXlsToStrGrid(const QString& path, StrGrid& grid, zentor::Feedback& feedback, CellForm form, QString* error)
{
    zlog::trace(QStringLiteral("uExport.pXlsToStrGrid xlsname=") + path);
    pWriteLog(fTrs(QStringLiteral("Открываем-")) + path, feedback);
    zentor::BusyScope busy(feedback);
    grid.clear();
    zsheet::Table table;
    QString why;
    // A .csv/.txt price list is split at ";", as the spreadsheet program opens it here.
    if (!readInto(path, table, form, u';', isDelimitedName(path), 0, 0, &why)) {
        pWriteLog(fTrs(QStringLiteral("Ошибка загрузки файла-")) + why, feedback);
        return zentor::setError(error, why);
    }
    fill(table, grid, form);
    pWriteLog(fTrs(QStringLiteral("Успешаная загрузка-")) + QString::number(grid.rowCount()) +
                  QStringLiteral(" begin-") + grid.cells(0, 0) + QStringLiteral("e nd-") +
                  grid.cells(grid.colCount() - 1, grid.rowCount() - 1) + QLatin1Char('"'),
              feedback);
    return true;
}

bool pCsvToStrGrid(const QString& path, StrGrid& grid, QChar separator, QString* error)
{
    zlog::trace(path);
    grid.clear();
    zsheet::Table table;
    QString why;
    if (!readInto(path, table, CellForm::Plain, separator, true, 0, 0, &why)) {
        zlog::trace(fTrs(QStringLiteral("Ошибка загрузки файла-")) + why);
        return zentor::setError(error, why);
    }
    fill(table, grid, CellForm::Plain);
    return true;
}
