/*
 * Reads a semicolon text or a workbook into a string grid and writes the names of its column 0
 * (and, for manufacturers, the countries of column 1) into tgoods or tvendors as type 0 entries,
 * cut to the catalog's width. pImportDirectory does the reading and the writing and reports
 * through ImportDirectoryResult. pImportDirectoryAndRepair wraps it in busy state and then always
 * runs the duplicate repair on the same dm.taTemp() transaction that holds any rows an error left
 * uncommitted. The small helpers map a catalog to its table, insert statement and width, and a
 * menu number to a command.
 */
#include "zentor/pricelist/uImportDirectory.h"

#include "common/Feedback.h"
#include "common/uExportRead.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uRepairs.h"

#include <QFileInfo>

#include <exception>

namespace zprice {

namespace {

// A phrase of the table, or the phrase itself when the table has none (English texts).
QString phrase(const char* text)
{
    const QString source = QString::fromUtf8(text);
    const QString t = fTrs(source);
    // fTrs returns an empty string when the table has no phrase, so the UTF-8 source is used as it
    // stands.
    return t.isEmpty() ? source : t;
}

void log(zentor::Feedback& fb, const QString& line) { pWriteLog(line, fb); }

QString tableOf(DirectoryCatalog catalog)
{
    // Every catalog other than Goods maps to tvendors, as it does in insertOf and catalogWord.
    return catalog == DirectoryCatalog::Goods ? QStringLiteral("tgoods") : QStringLiteral("tvendors");
}

QString insertOf(DirectoryCatalog catalog)
{
    // Both statements take the key from the table's generator and fix ftype at 0. Only the vendors
    // statement has :fcountry, so the row loop must bind that parameter for vendors alone.
    return catalog == DirectoryCatalog::Goods
               ? QStringLiteral("INSERT INTO tgoods(id,fname,ftype)VALUES(gen_id(gen_tgoods_id,1),:fname,0)")
               : QStringLiteral("INSERT INTO tvendors(id,fname,fcountry,ftype)VALUES(gen_id(gen_tvendors_id,1),:fname,:fcountry,0)");
}

QString catalogWord(DirectoryCatalog catalog)
{
    return catalog == DirectoryCatalog::Goods ? fTrs(QStringLiteral("товаров")) : fTrs(QStringLiteral("изготовителей"));
}

}  // namespace

// The command is written only for a known number, and a null pointer only tests the number. For
// example, 3 gives Vendors with Replace, and 5 returns false and leaves *command as it was.
bool fDirectoryCommand(int number, DirectoryCommand* command)
{
    DirectoryCommand c;
    switch (number) {
    case 1: c = {DirectoryCatalog::Goods, DirectoryMode::Replace}; break;
    case 2: c = {DirectoryCatalog::Goods, DirectoryMode::Add}; break;
    case 3: c = {DirectoryCatalog::Vendors, DirectoryMode::Replace}; break;
    case 4: c = {DirectoryCatalog::Vendors, DirectoryMode::Add}; break;
    default: return false;
    }
    if (command)
        *command = c;
    return true;
}

QString directoryFileFilter()
{
    // Qt separates filters with ";;" and lists the patterns of each in parentheses.
    return phrase("CSV,TXT,XLS files") + QStringLiteral(" (*.csv *.txt *.xls *.xlsx);;") + phrase("All files") +
           QStringLiteral(" (*)");
}

int directoryNameWidth(DirectoryCatalog catalog) { return catalog == DirectoryCatalog::Goods ? 100 : 50; }

bool pImportDirectory(TdmPrice& dm, const DirectoryCommand& command, const QString& file, zentor::Feedback& fb,
                      ImportDirectoryResult* result)
{
    ImportDirectoryResult local;
    // The result is reset, so a caller's result keeps nothing from an earlier call, whichever way
    // this call ends.
    ImportDirectoryResult& r = result ? *result : local;
    r = ImportDirectoryResult();
    zlog::trace(QStringLiteral("uImportDirectory.pImportDirectory file=") + file + QStringLiteral(" table=") +
                tableOf(command.catalog) + QStringLiteral(" mode=") +
                (command.mode == DirectoryMode::Replace ? QStringLiteral("replace") : QStringLiteral("add")));
    log(fb, fTrs(QStringLiteral("Открываем файл для загрузки-")) + file);

    // The extension as written: ".XLS" is not ".xls".
    const QString suffix = QFileInfo(file).suffix();
    StrGrid grid;
    QString readError;
    bool read = false;
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) {
        read = pCsvToStrGrid(file, grid, QLatin1Char(';'), &readError);
        if (!read)
            log(fb, fTrs(QStringLiteral("Ошибка загрузки файла-")) + readError);
    } else if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) {
        read = pXlsToStrGrid(file, grid, fb, CellForm::Plain, &readError);  // logs its own failure
    } else {
        // An unsupported type returns before any database work, so rows, inserted and marked all
        // stay 0.
        r.error = fTrs(QStringLiteral("Такой формат файла не поддерживатся!"));
        pWriteLog(r.error, fb, true);
        return false;
    }
    if (!read) {
        // For text files the reason was already logged above; the workbook reader logs its own.
        r.error = readError;
        return false;
    }

    // The heading row is counted. A file of 0 or 1 rows returns true without marking anything,
    // even in replace mode.
    r.rows = grid.rowCount();
    if (r.rows < 2)
        return true;  // a heading at most: nothing to import
    log(fb, fTrs(QStringLiteral("К-ство строк-")) + QString::number(grid.rowCount()) + fTrs(QStringLiteral("; К-ство столбцов-")) +
                QString::number(grid.colCount()));

    const int width = directoryNameWidth(command.catalog);
    const bool vendors = command.catalog == DirectoryCatalog::Vendors;
    // The row stays 0 through the marking and the prepare, so the catch can tell a failure before
    // the rows from one on a row.
    int row = 0;  // the table row being written, 0 before the rows
    try {
        zfb::Transaction& tr = dm.taTemp();
        if (command.mode == DirectoryMode::Replace) {
            zfb::Query& mark = dm.ibsTemp();
            // The marking is committed (retaining) before any insert, so the old entries stay
            // marked type 2 even if the inserts fail later. marked records this for the warnings.
            mark.setSql(QStringLiteral("UPDATE ") + tableOf(command.catalog) + QStringLiteral(" SET ftype=2"));
            mark.execute();
            tr.commitRetaining();
            r.marked = true;
        }

        zfb::Query& insert = dm.ibsTemp();
        // The loop only rebinds and executes. An empty name is skipped and does not count as
        // inserted.
        insert.prepare(insertOf(command.catalog));  // once for all the rows
        // cells takes the column first and the row second, so this is the name of the first data
        // row.
        log(fb, fTrs(QStringLiteral("Первая строка загрузки-")) + grid.cells(0, 1).left(width));

        // The progress counts the data rows: a file of 11 rows gives 10 steps.
        zentor::ProgressScope progress(fb, r.rows - 1);
        for (row = 1; row < r.rows; ++row) {
            // With a goods width of 100, a 120-character name is stored as its first 100
            // characters.
            const QString name = grid.cells(0, row).left(width);
            if (!name.isEmpty()) {
                insert.setText(QStringLiteral("fname"), name);
                if (vendors)
                    insert.setText(QStringLiteral("fcountry"), grid.cells(1, row).left(50));
                insert.execute();
                ++r.inserted;
            }
            progress.step();  // empty rows too
        }
        // The row is reset before the last log line and the commit, so a failure there reports
        // failedRow -1.
        row = 0;
        log(fb, fTrs(QStringLiteral("Последняя строка-")) + grid.cells(0, r.rows - 1));
        fb.progress(0, 0);
        tr.commitRetaining();
        // committed is set only after the commit has returned.
        r.committed = true;
        return true;
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
        r.failedRow = row > 0 ? row : -1;
        log(fb, fTrs(QStringLiteral("Ошибка загрузки справочника ")) + catalogWord(command.catalog) + QStringLiteral("-") +
                    r.error);
        // The warning appears only when something has already changed. For example, an error at
        // row 5 of an 11-row file, after 3 inserts, logs row 5 of 10 with 3 rows added.
        if (r.inserted > 0 || r.marked)
            log(fb, fTrs(QStringLiteral("ВНИМАНИЕ! Импорт справочника прерван на строке-")) + QString::number(row) +
                        fTrs(QStringLiteral(" из ")) + QString::number(r.rows - 1) +
                        fTrs(QStringLiteral("; уже добавлено строк-")) + QString::number(r.inserted) +
                        fTrs(QStringLiteral(", они будут сохранены вместе с исправлением задвоений")));
        return false;
    }
}

bool pImportDirectoryAndRepair(TdmPrice& dm, const DirectoryCommand& command, const QString& file,
                               zentor::Feedback& fb, ImportDirectoryResult* result)
{
    ImportDirectoryResult local;
    ImportDirectoryResult& r = result ? *result : local;
    r = ImportDirectoryResult();
    // The busy state covers both the import and the repair.
    zentor::BusyScope busy(fb);
    bool ok = true;
    // An empty file name leaves ok true and r at its reset values.
    if (!file.isEmpty())
        ok = pImportDirectory(dm, command, file, fb, &r);
    // The repair runs also after a cancelled dialog or a failed import.
    zmatch::fRepairDuplicateNames(zmatch::Survivor::Highest, dm.taTemp(), fb);
    // This warning is logged after the repair and only for an import that failed uncommitted after
    // changing something. failedRow is -1 when the failure came before the first data row.
    if (!ok && !r.committed && (r.inserted > 0 || r.marked))
        log(fb, fTrs(QStringLiteral("ВНИМАНИЕ! Импорт справочника не завершён: добавлено строк-")) + QString::number(r.inserted) +
                    fTrs(QStringLiteral(" из ")) + QString::number(r.rows - 1) + fTrs(QStringLiteral("; ошибка на строке-")) +
                    QString::number(r.failedRow) + QStringLiteral(": ") + r.error);
    return ok;
}

}  // namespace zprice
