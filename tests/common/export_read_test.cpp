// pXlsToStrGrid, pCsvToStrGrid and fReadSheetToStrGrid on generated price lists, and the
// dump-sheet command the loader's table can be checked with.

#include "common/uExportRead.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "tests/platform/sheet/read/SheetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Workbook generators return binary data in std::string. The size is passed explicitly, so zero
// bytes inside the data are kept.
QByteArray bytesOf(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads the current module's log file as UTF-8, or returns an empty string when it cannot be
// opened.
QString logText(const ztest::ProgramFolder&)
{
    QFile f(zlog::logFilePath(zlog::currentModuleName()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// One book is written as xlsx, xls and ods, and every format must fill the grid with the same
// cells.
TEST(ExportRead, WorkbooksFillTheGridWithTheActiveSheet)
{
    ztest::ProgramFolder home;
    const sheetfx::Book book = sheetfx::pricelistBook();
    const std::vector<std::pair<QString, std::string>> files = {
        {"price.xlsx", sheetfx::makeXlsx(book)},
        {"price.xls", sheetfx::makeXls(book)},
        {"price.ods", sheetfx::makeOds(book)},
    };
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name.toStdString());
        home.write(name, bytesOf(data));
        StrGrid grid;
        QPlainTextEdit pane;
        pXlsToStrGrid(home.file(name), grid, &pane);
        // 120 rows by 14 columns is the extent of the generated price list.
        EXPECT_EQ(grid.rowCount(), 120);
        EXPECT_EQ(grid.colCount(), 14);
        // Sheet row r, column c at grid cell (c-1, r-1).
        EXPECT_EQ(grid.cells(1, 8), QStringLiteral("Анальгин "));
        // Plain form: the number as stored, without the sheet's formatting.
        EXPECT_EQ(grid.cells(3, 5), QStringLiteral("1234.5"));
        // A 13-digit barcode number comes out in full, not in exponent form.
        EXPECT_EQ(grid.cells(4, 5), QStringLiteral("4820000000017"));
        // Date cells come out as dd.mm.yyyy.
        EXPECT_EQ(grid.cells(5, 5), QStringLiteral("31.01.2025"));
        EXPECT_EQ(grid.cells(10, 5), QString());
        EXPECT_EQ(grid.cells(13, 119), QStringLiteral("конец прайса"));
        EXPECT_EQ(grid.cells(14, 119), QString());  // outside
        const QString shownLog = pane.toPlainText();
        // The pane shows the opened path and a summary: the row count, then the first and last
        // texts of the sheet.
        EXPECT_TRUE(shownLog.contains(QStringLiteral("Открываем-") + home.file(name)));
        EXPECT_TRUE(shownLog.contains(
            QStringLiteral("Успешаная загрузка-120 begin-Прайс-лист ООО «Фарма-Плюс»e nd-конец прайса\"")))
            << shownLog.toStdString();
    }
    // The entry trace naming the workbook goes to the log file, not only to the pane.
    EXPECT_TRUE(logText(home).contains(QStringLiteral("uExport.pXlsToStrGrid xlsname=") + home.file("price.xls")));
}

TEST(ExportRead, ShownFormForTheLayoutDesigner)
{
    ztest::ProgramFolder home;
    home.write("price.xlsx", bytesOf(sheetfx::makeXlsx(sheetfx::pricelistBook())));
    StrGrid grid;
    QString error;
    // Shown form gives the text as the spreadsheet displays it. The two 30s bound the read, so the
    // grid stops at 30 rows while all 14 columns still fit.
    ASSERT_TRUE(fReadSheetToStrGrid(home.file("price.xlsx"), grid, CellForm::Shown, &error, u';', 30, 30)) << error.toStdString();
    EXPECT_EQ(grid.rowCount(), 30);
    EXPECT_EQ(grid.colCount(), 14);
    // The same cell as the plain 1234.5 above. Here it has a non-breaking space for thousands, a
    // decimal comma and a currency sign.
    EXPECT_EQ(grid.cells(3, 5), QStringLiteral("1\u00a0234,50 ₴"));
    EXPECT_EQ(grid.cells(3, 6), QStringLiteral("29,87"));
    EXPECT_EQ(grid.cells(3, 2), QStringLiteral("7%"));
}

TEST(ExportRead, AStrayFarCellCostsLittle)
{
    ztest::ProgramFolder home;
    sheetfx::Book b;
    // Two cells: one at the origin and one at row 49999, column 16383, the last column a sheet
    // has.
    b.sheets = {{"Лист1", {{sheetfx::Cell::Text, 0, 0, "Код", 0, 0, {}, {}}, {sheetfx::Cell::Text, 49999, 16383, "x", 0, 0, {}, {}}}, {}}};
    home.write("far.xlsx", bytesOf(sheetfx::makeXlsx(b)));
    StrGrid grid;
    QString error;
    ASSERT_TRUE(fReadSheetToStrGrid(home.file("far.xlsx"), grid, CellForm::Plain, &error));
    // The grid's size follows the farthest cell, and cells between the two read back empty.
    EXPECT_EQ(grid.rowCount(), 50000);
    EXPECT_EQ(grid.colCount(), 16384);
    EXPECT_EQ(grid.cells(16383, 49999), QStringLiteral("x"));
    EXPECT_EQ(grid.cells(5, 5), QString());
}

TEST(ExportRead, DelimitedTextFillsTheGrid)
{
    ztest::ProgramFolder home;
    // Two values each followed by ";" give three cells, the last one empty; a shorter last
    // line does not hide the columns of earlier lines.
    home.write("price.csv", QByteArray("\xEF\xBB\xBF") + QStringLiteral("Код;Наименование;\r\n1;Аспирин ;\r\n2\r\n").toUtf8());
    StrGrid grid;
    pCsvToStrGrid(home.file("price.csv"), grid, u';');
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.colCount(), 3);
    // A trailing space inside a value is kept.
    EXPECT_EQ(grid.cells(1, 1), QStringLiteral("Аспирин "));
    EXPECT_EQ(grid.cells(2, 1), QString());
    EXPECT_EQ(grid.cells(0, 2), QStringLiteral("2"));
    // The loader's entry point takes a .csv price list too, split at ";".
    QPlainTextEdit pane;
    // The same grid is reused; loading replaces its contents, so it holds three rows again.
    pXlsToStrGrid(home.file("price.csv"), grid, &pane);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cells(1, 0), QStringLiteral("Наименование"));
    // Another separator.
    home.write("list.txt", QByteArray("a|b|c\n"));
    pCsvToStrGrid(home.file("list.txt"), grid, u'|');
    EXPECT_EQ(grid.colCount(), 3);
    EXPECT_EQ(grid.cells(2, 0), QStringLiteral("c"));
}

TEST(ExportRead, CellsLeftOutAreLogged)
{
    // A line of 16,390 values: the grid takes the 16,384 columns a sheet has and the log
    // says that the rest was left out.
    ztest::ProgramFolder home;
    QByteArray line;
    // Values 0 to 16389, each followed by ";".
    for (int i = 0; i < 16390; ++i)
        line += QByteArray::number(i) + ';';
    home.write("wide.csv", line + "\r\n");
    StrGrid grid;
    QPlainTextEdit pane;
    pXlsToStrGrid(home.file("wide.csv"), grid, &pane);
    EXPECT_EQ(grid.colCount(), 16384);
    // Columns 0 to 16383 are kept, so 16384 to 16389 are the six non-empty cells left out.
    EXPECT_EQ(grid.cells(16383, 0), QStringLiteral("16383"));
    EXPECT_EQ(grid.row(0).size(), 16384);
    EXPECT_TRUE(grid.omissions().contains(QStringLiteral("6 non-empty cells"))) << grid.omissions().toStdString();
    EXPECT_TRUE(pane.toPlainText().contains(QStringLiteral("Прочитано не всё-"))) << pane.toPlainText().toStdString();
    // Without a pane the omission is still written to the log file.
    pCsvToStrGrid(home.file("wide.csv"), grid, u';');
    EXPECT_TRUE(logText(home).contains(QStringLiteral("Прочитано не всё-")));
}

TEST(ExportRead, UnreadableFilesLeaveTheGridEmptyAndSayWhy)
{
    ztest::ProgramFolder home;
    // Semicolon text under a workbook name, a workbook cut after 3000 bytes, an empty file, and a
    // file that does not exist.
    home.write("fake.xlsx", QByteArray("Код;Цена\n1;2\n"));
    home.write("cut.xls", bytesOf(sheetfx::makeXls(sheetfx::pricelistBook()).substr(0, 3000)));
    home.write("empty.ods", QByteArray());
    for (const QString& name : {QStringLiteral("fake.xlsx"), QStringLiteral("cut.xls"), QStringLiteral("empty.ods"),
                                QStringLiteral("missing.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        StrGrid grid;
        // The grid starts non-empty so the test can show that a failed load clears it.
        grid.setSize(2, 2);
        grid.setCell(0, 0, QStringLiteral("old"));
        zentor::RecordingFeedback feedback;
        QString error;
        EXPECT_FALSE(pXlsToStrGrid(home.file(name), grid, feedback, CellForm::Plain, &error));
        EXPECT_EQ(grid.rowCount(), 0);
        EXPECT_EQ(grid.colCount(), 0);
        EXPECT_FALSE(error.isEmpty());
        // Exactly two feedback lines, the second ending with the error text that is also returned.
        ASSERT_EQ(feedback.lines.size(), 2);
        EXPECT_TRUE(feedback.lines[1].endsWith(QStringLiteral("Ошибка загрузки файла-") + error))
            << feedback.lines[1].toStdString();
        // The busy state must end on failure as well.
        EXPECT_FALSE(feedback.busyNow);
        error.clear();
        EXPECT_FALSE(fReadSheetToStrGrid(home.file(name), grid, CellForm::Plain, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    StrGrid grid;
    QString error;
    // The CSV reader fails on a missing file too, with an empty grid and a reason.
    EXPECT_FALSE(pCsvToStrGrid(home.file("missing.csv"), grid, u';', &error));
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST(ExportRead, DumpSheetCommand)
{
    // The program is built beside the test executables.
    QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/zentor");
    // Falls back to the folder named by ZENTOR_BIN_DIR, and skips when neither place has the
    // program.
    if (!QFile::exists(exe))
        exe = qEnvironmentVariable("ZENTOR_BIN_DIR") + QStringLiteral("/zentor");
    if (!QFile::exists(exe))
        GTEST_SKIP() << "zentor is not built";
    ztest::ProgramFolder home;
    sheetfx::Book b;
    // Format 1 ("#,##0.00") applies to the 1234.5 cell. The dump still prints 1234.5, so it writes
    // plain values.
    b.formats = {"General", "#,##0.00"};
    b.sheets = {{"Лист1", {{sheetfx::Cell::Text, 0, 0, "Код", 0, 0, {}, {}},
                           {sheetfx::Cell::Text, 0, 2, "Цена ", 0, 0, {}, {}},
                           {sheetfx::Cell::Number, 1, 0, {}, 4820000000017.0, 0, {}, {}},
                           {sheetfx::Cell::Number, 1, 2, {}, 1234.5, 1, {}, {}}},
                 {}}};
    home.write("p.xlsx", bytesOf(sheetfx::makeXlsx(b)));
    // Line breaks and a backslash inside cells; a short row, empty rows and a styled
    // empty far cell behind the last value.
    sheetfx::Book lines;
    lines.sheets = {{"Лист1", {{sheetfx::Cell::Text, 0, 0, "две\nстроки", 0, 0, {}, {}},
                               {sheetfx::Cell::Text, 0, 1, "C:\\dir\\n", 0, 0, {}, {}},
                               {sheetfx::Cell::Text, 0, 3, "x_x000D_\ny", 0, 0, {}, {}},
                               {sheetfx::Cell::Text, 2, 0, "a", 0, 0, {}, {}},
                               {sheetfx::Cell::Text, 9, 200, "", 0, 0, {}, {}}},
                     {}}};
    home.write("lines.xlsx", bytesOf(sheetfx::makeXlsx(lines)));
    // One cell at the sheet's last row and column: a line per row up to it, and the last
    // row only as long as its value (not 17 GB of separators).
    sheetfx::Book far;
    far.sheets = {{"Лист1", {{sheetfx::Cell::Text, 1048575, 16383, "x", 0, 0, {}, {}}}, {}}};
    home.write("far.xlsx", bytesOf(sheetfx::makeXlsx(far)));
    home.write("p.csv", QByteArray("a;b;\r\n"));
    // Six values past the last column: printed without them, and counted on stderr.
    const QByteArray wide("x;");
    // 16390 values, six past the 16384-column limit.
    home.write("wide.csv", wide.repeated(16390) + "\r\n");
    home.write("bad.xls", QByteArray("not a workbook at all"));
    struct Case {
        const char* file;
        int exitCode;
        QByteArray out;
    };
    const Case cases[] = {
        {"p.xlsx", 0, QStringLiteral("Код;;Цена ;\n4820000000017;;1234.5;\n").toUtf8()},
        {"lines.xlsx", 0, QStringLiteral("две\\nстроки;C:\\\\dir\\\\n;;x\\r\\ny;\n\na;\n").toUtf8()},
        {"far.xlsx", 0, QByteArray(1048575, '\n') + QByteArray(16383, ';') + "x;\n"},
        {"p.csv", 0, "a;b;\n"},
        {"wide.csv", 0, wide.repeated(16384) + "\n"},
        {"bad.xls", 1, ""},
        {"missing.xlsx", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.start(exe, {QStringLiteral("--dump-sheet"), home.file(QString::fromLatin1(c.file))});
        // 30 seconds leaves room for the far.xlsx case, whose output runs past a million lines.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_EQ(p.readAllStandardOutput(), c.out);
        const QByteArray err = p.readAllStandardError();
        if (c.exitCode != 0) {
            EXPECT_FALSE(err.isEmpty());
        }
        // Only the wide file reports cells left out on standard error.
        EXPECT_EQ(err.contains("left out"), std::string_view(c.file) == "wide.csv") << err.toStdString();
    }
}
