// Writing exports: the semicolon text format, file names, the grid export and the order form.
#include "common/uExport.h"

#include "common/Feedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/sheet/read/SheetRead.h"
#include "platform/sheet/write/BlankWorkbook.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using zsheet::BlankWorkbook;

namespace {

// Records what would have been opened for the user.
struct OpenLog {
    QStringList programs, files;
    // The lambda captures this, so the OpenLog must outlive whatever holds the opener. It reports
    // every open as successful.
    zexport::Opener opener()
    {
        return [this](const QString& program, const QString& file) {
            programs << program;
            files << file;
            return true;
        };
    }
};

// EXPECT rather than ASSERT, so the test goes on with whatever the workbook holds after a failed
// open.
BlankWorkbook readBack(const QString& path)
{
    BlankWorkbook wb;
    std::string error;
    EXPECT_TRUE(wb.open(path.toStdString(), &error)) << error;
    return wb;
}

}  // namespace

// Each field is followed by ";" and the line ends with CR LF. Semicolons inside a field are
// dropped rather than quoted.
TEST(SemicolonFormat, LinesEndWithSemicolonAndCrLf)
{
    struct Case {
        QStringList fields;
        QString line;
    } cases[] = {
        {{"ID", "FNAME"}, "ID;FNAME;\r\n"},
        {{"а;б", ""}, "аб;;\r\n"},  // a semicolon between two letters disappears
        {{";;"}, ";\r\n"},
        {{"\"q\"", "x y"}, "\"q\";x y;\r\n"},  // no quoting, no escaping
    };
    for (const auto& c : cases)
        EXPECT_EQ(zexport::semicolonLine(c.fields), c.line) << c.fields.join('|').toStdString();
}

TEST(SemicolonFormat, FieldTexts)
{
    // A null value gives an empty field.
    EXPECT_EQ(zexport::fieldText(QVariant()), "");
    EXPECT_EQ(zexport::fieldText(qint64(1234567890123)), "1234567890123");
    // Midnight gives the date alone; any other time adds hh:mm:ss.
    EXPECT_EQ(zexport::fieldText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05.03.2024");
    EXPECT_EQ(zexport::fieldText(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "05.03.2024 14:07:09");
    const QString dec = QLocale::system().decimalPoint();
    // 0.1+0.2 is not exactly 0.3 as a double, yet the text is the short form 0.3 with the system's
    // decimal separator.
    EXPECT_EQ(zexport::fieldText(0.1 + 0.2), "0" + dec + "3");
    // A whole double has no fractional part.
    EXPECT_EQ(zexport::fieldText(12.0), "12");
}

TEST(SemicolonFormat, FileNameKeepsTheCallersCase)
{
    EXPECT_EQ(zexport::exportFileName("/x/price", "CSV"), "/x/price.CSV");
    EXPECT_EQ(zexport::exportFileName("price", "txt"), "price.txt");
    // Workbooks hold .xlsx content and are named so.
    EXPECT_EQ(zexport::exportFileName("price", "xls"), "price.xlsx");
    EXPECT_EQ(zexport::exportFileName("price", "XLS"), "price.XLSX");
}

// A model with no rows: the user is told, no file is written or opened, and the wait cursor is
// cleared.
TEST(GridExport, EmptyGridTellsAndWritesNothing)
{
    ztest::ProgramFolder home;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter sp(&prompter);
    OpenLog log;
    QTemporaryDir scratch;
    zexport::ScopedOpener so(log.opener(), scratch.path());
    QStandardItemModel model(0, 2);
    QTableView view;
    view.setModel(&model);
    // The empty case still returns true.
    EXPECT_TRUE(fExportDBGridToExcel(&view, nullptr));
    EXPECT_EQ(prompter.told, QStringList{"Данных по запросу не найдено"});
    EXPECT_TRUE(log.files.isEmpty());
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GridExport, DatasetColumnsAreTypedAndShownInGridOrder)
{
    ztest::ProgramFolder home;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter sp(&prompter);
    OpenLog log;
    QTemporaryDir scratch;
    zexport::ScopedOpener so(log.opener(), scratch.path());

    // FHIDDEN has no display label and is hidden in the view, so it must not reach the workbook.
    zfb::Dataset ds;
    ds.defineField("ID", zfb::FieldType::Integer).displayLabel = "Код";
    ds.defineField("FNAME", zfb::FieldType::Text, 100).displayLabel = "Наименование";
    ds.defineField("FPRICE", zfb::FieldType::Double).displayLabel = "Цена";
    ds.defineField("FDATE", zfb::FieldType::DateTime).displayLabel = "Дата";
    ds.defineField("FHIDDEN", zfb::FieldType::Text, 10);
    ds.open();
    struct Row {
        QVariant id, name, price, date, hidden;
    } rows[] = {
        {1, "00123", 2.345, QDateTime(QDate(2024, 1, 31), QTime(0, 0)), "x"},
        {2, "Анальгин", -2.345, QVariant(), "y"},
        {3, QVariant(), 1.004999, QDateTime(QDate(2024, 2, 1), QTime(9, 5, 0)), "z"},
    };
    for (const Row& r : rows) {
        ds.append();
        ds.setValue("ID", r.id);
        ds.setValue("FNAME", r.name);
        ds.setValue("FPRICE", r.price);
        ds.setValue("FDATE", r.date);
        ds.setValue("FHIDDEN", r.hidden);
        ds.post();
    }
    zfb::DatasetModel model(&ds);
    QTableView view;
    view.setObjectName("dbgPrice");
    view.setModel(&model);
    view.setColumnHidden(4, true);
    // The view shows price first, and the export follows the view's visual order, not the model's.
    view.horizontalHeader()->moveSection(2, 0);  // price shown first

    EXPECT_TRUE(fExportDBGridToExcel(&view, nullptr));
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join('\n').toStdString();
    ASSERT_EQ(log.files.size(), 1);
    // The file goes to the scratch folder under the view's object name followed by "_".
    EXPECT_TRUE(log.files[0].startsWith(scratch.path() + "/dbgPrice_"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    BlankWorkbook wb = readBack(log.files[0]);
    const std::vector<std::vector<std::string>> expected = {
        {"Цена", "Код", "Наименование", "Дата", ""},
        {"2.35", "1", "00123", "31.01.2024", ""},
        {"-2.35", "2", "Анальгин", "", ""},
        {"1", "3", "", "01.02.2024 9:05:00", ""},
    };
    for (size_t r = 0; r < expected.size(); ++r)
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(wb.cellText(int(r) + 1, int(c) + 1), expected[r][c]) << "row " << r + 1 << " col " << c + 1;
    // The hidden fifth column leaves the used range at column D.
    EXPECT_EQ(wb.usedRange(), "A1:D4");  // empty cells still carry their borders
}

TEST(GridExport, PlainModelColumnsTakeTheirValuesKind)
{
    ztest::ProgramFolder home;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter sp(&prompter);
    OpenLog log;
    QTemporaryDir scratch;
    zexport::ScopedOpener so(log.opener(), scratch.path());
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({"A", "B"});
    model.setData(model.index(0, 0), 3.14159);
    model.setData(model.index(1, 0), 10);
    model.setData(model.index(0, 1), "007");
    QTableView view;
    view.setModel(&model);
    EXPECT_TRUE(fExportDBGridToExcel(&view, nullptr));
    ASSERT_EQ(log.files.size(), 1);
    BlankWorkbook wb = readBack(log.files[0]);
    // A double column shows two decimals, so 3.14159 becomes 3.14.
    EXPECT_EQ(wb.cellText(2, 1), "3.14");
    EXPECT_EQ(wb.cellText(3, 1), "10");
    // A text value keeps its leading zeros.
    EXPECT_EQ(wb.cellText(2, 2), "007");
}

TEST(GridExport, AModelExportsWithoutAWindow)
{
    ztest::ProgramFolder home;
    OpenLog log;
    QTemporaryDir scratch;
    zexport::ScopedOpener so(log.opener(), scratch.path());
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({"A", "B", "C"});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            model.setData(model.index(r, c), r * 10 + c);
    zentor::RecordingFeedback feedback;
    QString error;
    // Columns picked and retitled by the caller; one that the model lacks is left out.
    ASSERT_TRUE(fExportModelToExcel(&model, {{2, "Третья"}, {0, "Первая"}, {7, "нет"}}, "report", feedback, &error))
        << error.toStdString();
    ASSERT_EQ(log.files.size(), 1);
    EXPECT_TRUE(log.files[0].startsWith(scratch.path() + "/report_"));
    BlankWorkbook wb = readBack(log.files[0]);
    EXPECT_EQ(wb.cellText(1, 1), "Третья");
    EXPECT_EQ(wb.cellText(1, 2), "Первая");
    EXPECT_EQ(wb.cellText(4, 1), "22");
    EXPECT_EQ(wb.cellText(4, 2), "20");
    // Only the two existing chosen columns are written; column 7 is dropped.
    EXPECT_EQ(wb.usedRange(), "A1:B4");
    EXPECT_TRUE(feedback.lines.filter("uExport.fExportDBGridToExcel").isEmpty()) << "an entry trace stays in the log file";
    // Three rows counted out of three, the bar reset to 0, and the busy state entered once and
    // ended.
    EXPECT_EQ(feedback.highestDone, 3);
    EXPECT_EQ(feedback.highestTotal, 3);
    EXPECT_EQ(feedback.lastTotal, 0);
    EXPECT_EQ(feedback.busyCalls, 1);
    EXPECT_FALSE(feedback.busyNow);
    EXPECT_TRUE(feedback.told.isEmpty());

    // Every column, titled from the header.
    const QList<zexport::GridColumn> all = zexport::modelColumns(&model);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].column, 1);
    EXPECT_EQ(all[1].title, "B");
}

TEST(GridExport, AFailedOpenIsAnError)
{
    ztest::ProgramFolder home;
    QTemporaryDir scratch;
    // An opener that reports failure makes the export fail.
    zexport::ScopedOpener so([](const QString&, const QString&) { return false; }, scratch.path());
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "x");
    zentor::RecordingFeedback feedback;
    QString error;
    EXPECT_FALSE(fExportModelToExcel(&model, zexport::modelColumns(&model), "grid", feedback, &error));
    ASSERT_EQ(feedback.told.size(), 1);
    EXPECT_TRUE(feedback.told[0].startsWith("Ошибка-Не удалось открыть файл-"));
    // The returned error is the same text that was shown to the user.
    EXPECT_EQ(error, feedback.told[0]);
    EXPECT_FALSE(feedback.busyNow);
}

namespace {

std::vector<zexport::OrderItem> sampleItems()
{
    std::vector<zexport::OrderItem> items;
    for (int i = 0; i < 3; ++i) {
        zexport::OrderItem it;
        it.codeOut = QString::number(100 + i);
        // Only item 1 has an add value, which the form shows in place of its code.
        it.add = i == 1 ? "A-7" : "";
        it.morion = i == 2 ? QVariant() : QVariant(5000 + i);
        it.name = QString("Товар %1").arg(i);
        it.total = i + 1;
        // Prices 10.005, 11.005 and 12.005 are expected as 10.01, 11.01 and 12.01.
        it.price = 10.005 + i;  // rounded to 2 decimals
        items.push_back(it);
    }
    return items;
}

}  // namespace

TEST(OrderForm, ItemsFillTheBlankAndTheRowsBelowMoveDown)
{
    QTemporaryDir dir;
    const QString out = dir.path() + "/order.xlsx";
    // The firm's name, address, phone and e-mail.
    const zexport::FirmDetails firm{"Аптека №1", "ул. Садовая, 1", "+380441234567", "apteka@example.com"};
    QString error;
    // The program's settings name the blank "order0.xls"; the .xlsx beside it is used.
    ASSERT_TRUE(zexport::fillOrderForm(ztest::sourceDir() + "/blanks/order0.xls", out, firm, sampleItems(), &error))
        << error.toStdString();

    BlankWorkbook wb = readBack(out);
    // Firm details go to column D, rows 1 to 4, and the name again to D6.
    EXPECT_EQ(wb.cellText(1, 4), "Аптека №1");
    EXPECT_EQ(wb.cellText(2, 4), "ул. Садовая, 1");
    EXPECT_EQ(wb.cellText(3, 4), "+380441234567");
    EXPECT_EQ(wb.cellText(4, 4), "apteka@example.com");
    EXPECT_EQ(wb.cellText(6, 4), "Аптека №1");
    EXPECT_EQ(wb.cellText(10, 4), "Наименование");  // the heading stays
    // The last item comes first; numbers count from 0.
    const char* expected[3][6] = {
        {"0", "102", "", "Товар 2", "3", "12.01"},
        {"1", "A-7", "5001", "Товар 1", "2", "11.01"},
        {"2", "100", "5000", "Товар 0", "1", "10.01"},
    };
    for (int i = 0; i < 3; ++i) {
        const int row = 11 + i;
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(wb.cellText(row, c + 1), expected[i][c]) << "row " << row << " col " << c + 1;
        // Each item row computes quantity times price.
        EXPECT_EQ(wb.cellFormula(row, 7), "E" + std::to_string(row) + "*F" + std::to_string(row));
    }
    // The totals row follows the items at once and sums exactly them.
    EXPECT_EQ(wb.cellText(14, 6), "Итого:");
    EXPECT_EQ(wb.cellFormula(14, 7), "SUM(G11:G13)");
    EXPECT_EQ(wb.cellText(16, 1), "Заказ принял: ____________________");
    // The merged ranges and the print area below the items move down with the inserted rows, to
    // row 16 and row 17.
    EXPECT_EQ(wb.mergedRanges(), (std::vector<std::string>{"A8:G8", "A16:D16", "E16:G16"}));
    EXPECT_EQ(wb.definedName("_xlnm.Print_Area"), "'Заказ'!$A$1:$G$17");
    EXPECT_EQ(wb.definedName("_xlnm.Print_Titles"), "'Заказ'!10:10");
    EXPECT_EQ(wb.usedRange(), "A1:G16");
    EXPECT_EQ(wb.lastRow(), 16);
}

TEST(OrderForm, TheReaderSeesTheFormAsTheSpreadsheetProgramWould)
{
    QTemporaryDir dir;
    const QString out = dir.path() + "/order.xlsx";
    QString error;
    ASSERT_TRUE(zexport::fillOrderForm(ztest::sourceDir() + "/blanks/order0.xlsx", out, {"Аптека", "", "", ""},
                                       sampleItems(), &error))
        << error.toStdString();
    zsheet::Table table;
    zsheet::ReadOptions opt;
    opt.shown = true;
    std::string readError;
    ASSERT_TRUE(zsheet::readWorkbookFile(out.toStdString(), table, opt, &readError)) << readError;
    EXPECT_EQ(table.sheetName(), "Заказ");
    // 16 rows by 7 columns, matching the used range A1:G16 above.
    EXPECT_EQ(table.rowCount(), 16);
    EXPECT_EQ(table.colCount(), 7);
    EXPECT_EQ(table.plain(0, 3), "Аптека");
    // Every item row has the formats of the blank's item row (inserted rows copy them).
    for (int r = 10; r <= 12; ++r) {
        EXPECT_EQ(table.plain(r, 0), std::to_string(r - 10));
        // Zero-based rows 10 to 12 hold quantities 3, 2 and 1 in the shown form, "3,00" down to
        // "1,00".
        EXPECT_EQ(table.shown(r, 4), std::to_string(13 - r) + ",00") << r;
    }
    EXPECT_EQ(table.shown(12, 5), "10,01");
    EXPECT_EQ(table.plain(13, 5), "Итого:");
    EXPECT_EQ(table.plain(15, 0), "Заказ принял: ____________________");
}

TEST(OrderForm, OneItemAndNoBlank)
{
    QTemporaryDir dir;
    std::vector<zexport::OrderItem> one = {sampleItems()[1]};
    QString error;
    const QString withBlank = dir.path() + "/one.xlsx";
    ASSERT_TRUE(zexport::fillOrderForm(ztest::sourceDir() + "/blanks/order0.xlsx", withBlank, {"F", "", "", ""}, one,
                                       &error))
        << error.toStdString();
    BlankWorkbook wb = readBack(withBlank);
    // One item leaves the totals row directly under it, at row 12.
    EXPECT_EQ(wb.cellText(11, 1), "0");
    EXPECT_EQ(wb.cellFormula(12, 7), "SUM(G11:G11)");

    // Without a blank: a plain workbook with the same cells.
    const QString plain = dir.path() + "/plain.xlsx";
    // A blank that does not exist gives a plain workbook with the cells in the same places. The
    // third item, Товар 0, therefore lands on row 13.
    ASSERT_TRUE(zexport::fillOrderForm(dir.path() + "/missing.xls", plain, {"Фирма", "", "", ""}, sampleItems(), &error))
        << error.toStdString();
    BlankWorkbook p = readBack(plain);
    EXPECT_EQ(p.cellText(1, 4), "Фирма");
    EXPECT_EQ(p.cellText(6, 4), "Фирма");
    EXPECT_EQ(p.cellText(13, 1), "2");
    EXPECT_EQ(p.cellText(13, 4), "Товар 0");
    EXPECT_EQ(p.cellFormula(13, 7), "E13*F13");

    // A file that is not a workbook fails, returns a reason and writes no output.
    EXPECT_FALSE(zexport::fillOrderForm(ztest::sourceDir() + "/tests/fixtures/blank/not-a-workbook.xlsx",
                                        dir.path() + "/bad.xlsx", {}, one, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + "/bad.xlsx"));
}

// ---------------------------------------------------------------------------------------
// Exports that run a query: a fresh workspace on a temporary file (embedded engine).

#include "platform/fb/Database.h"
#include "tests/support/FbFixture.h"

#include <QStringDecoder>

namespace {

// Each test runs against a fresh temporary workspace with one open transaction. Prompts and file
// opens are recorded, not shown.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The export files go to dir, so its creation is checked first.
        ASSERT_TRUE(dir.isValid());
        db.open(workspace.params());
        tr = std::make_unique<zfb::Transaction>(db);
    }
    void TearDown() override
    {
        tr.reset();
        db.close();
    }
    void exec(const QString& sql)
    {
        zfb::Query q(*tr);
        q.prepare(sql);
        q.execute();
        tr->commitRetaining();
    }
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    // Returns "<missing>" so that an absent file fails the text comparison visibly.
    static QString readCp1251(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        QStringDecoder dec("windows-1251");
        return dec.decode(f.readAll());
    }

    ztest::ProgramFolder home;
    zui::RecordingPrompter prompter;
    // Swaps in the recording prompter for the fixture's lifetime.
    zui::ScopedPrompter scopedPrompter{&prompter};
    OpenLog opened;
    QTemporaryDir dir;
    // Declared after opened and dir, which it uses, so it is built after them and destroyed before
    // them. Unnamed exports go to the scratch subfolder.
    zexport::ScopedOpener scopedOpener{opened.opener(), dir.path() + "/scratch"};
    ztest::FbWorkspace workspace;
    zfb::Database db;
    std::unique_ptr<zfb::Transaction> tr;
    zentor::RecordingFeedback feedback;
};

}  // namespace

using QueryExport = WorkspaceTest;

TEST_F(QueryExport, SemicolonTextInCp1251WithTheCallersExtension)
{
    exec("INSERT INTO tgoods(id,fname) VALUES (10,\"а;б\")");
    exec("INSERT INTO tgoods(id,fname) VALUES (11,\"Ёлка Ї\")");
    exec("INSERT INTO tgoods(id,fname) VALUES (12,NULL)");
    zfb::Dataset q(tr.get());
    const QString sql = "SELECT id, fname AS name, ftype FROM tgoods WHERE id>=10 ORDER BY id";
    EXPECT_TRUE(fExportSQLToExcelCSV(sql, file("out"), "CSV", "", feedback, q));
    // The "CSV" extension keeps its case. "а;б" loses its semicolon, the null name gives an empty
    // field, and rows inserted without ftype read 0.
    EXPECT_EQ(readCp1251(file("out.CSV")), "ID;NAME;FTYPE;\r\n10;аб;0;\r\n11;Ёлка Ї;0;\r\n12;;0;\r\n");
    zsheet::Table table;
    // The windows-1251 file reads back as four rows, with the Cyrillic letters intact.
    ASSERT_TRUE(zsheet::readDelimitedFile(file("out.CSV").toStdString(), table));
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.plain(2, 1), "Ёлка Ї");
    EXPECT_TRUE(feedback.told.isEmpty()) << feedback.told.join('\n').toStdString();
    // With no program given, the file is written but not opened.
    EXPECT_TRUE(opened.files.isEmpty());
    // Every record counted, then the bar reset; the log names the file and the time.
    EXPECT_EQ(feedback.highestTotal, 3);
    EXPECT_EQ(feedback.highestDone, 3);
    EXPECT_EQ(feedback.lastTotal, 0);
    EXPECT_EQ(feedback.lines.filter("Сохраняем файл-" + file("out.CSV")).size(), 1);
    EXPECT_EQ(feedback.lines.filter("Время выполнения-").size(), 1);
    EXPECT_FALSE(feedback.busyNow);

    // With a program, the file is handed to it (the window form, without pane and bar).
    EXPECT_TRUE(fExportSQLToExcelCSV(sql, file("rep"), "txt", "notepad.exe", nullptr, nullptr, q));
    EXPECT_EQ(opened.programs, QStringList{"notepad.exe"});
    EXPECT_EQ(opened.files, QStringList{file("rep.txt")});
}

TEST_F(QueryExport, EmptyBrokenAndUnknownWriteNothing)
{
    zfb::Dataset q(tr.get());
    QString error;
    // An empty result is refused before any file is created.
    EXPECT_FALSE(fExportSQLToExcelCSV("SELECT id FROM tgoods WHERE id<0", file("empty"), "csv", "", feedback, q, {},
                                      &error));
    EXPECT_EQ(feedback.told, QStringList{"Данных по запросу не найдено"});
    EXPECT_EQ(error, "Данных по запросу не найдено");
    EXPECT_FALSE(QFile::exists(file("empty.csv")));

    feedback.told.clear();
    // A query the database rejects produces one "Ошибка-" message, shown to the user and logged.
    // The workbook is not written.
    EXPECT_FALSE(fExportSQLToExcelCSV("SELECT nothing FROM nowhere", file("bad"), "xls", "", feedback, q, {}, &error));
    ASSERT_EQ(feedback.told.size(), 1);
    EXPECT_TRUE(feedback.told[0].startsWith("Ошибка-")) << feedback.told[0].toStdString();
    EXPECT_EQ(error, feedback.told[0]);
    EXPECT_EQ(feedback.lines.filter("Ошибка-").size(), 1);
    EXPECT_FALSE(QFile::exists(file("bad.xlsx")));

    // A folder that does not exist (a wrong export setting) is reported to the user.
    feedback.told.clear();
    EXPECT_FALSE(fExportSQLToExcelCSV("SELECT 1 AS one FROM RDB$DATABASE", file("no/such/x"), "csv", "", feedback, q));
    ASSERT_EQ(feedback.told.size(), 1);
    // The message begins with the full target path, including the extension added from the type.
    EXPECT_TRUE(feedback.told[0].startsWith("Ошибка-" + file("no/such/x.csv"))) << feedback.told[0].toStdString();

    feedback.told.clear();
    error.clear();
    // An unknown type fails without a message box. The error names the type and no d.* file
    // appears.
    EXPECT_FALSE(fExportSQLToExcelCSV("SELECT id FROM tgoods", file("d"), "dbf", "", feedback, q, {}, &error));
    EXPECT_TRUE(feedback.told.isEmpty());
    EXPECT_TRUE(error.contains("dbf"));
    EXPECT_TRUE(QDir(dir.path()).entryList({"d.*"}).isEmpty());
    EXPECT_FALSE(feedback.busyNow);
    EXPECT_TRUE(prompter.told.isEmpty());  // the headless form shows no box
}

TEST_F(QueryExport, WorkbookTakesAtMost65500Records)
{
    // 66 x 1000 generated numbers, cut at :lim.
    const QString sql =
        "WITH RECURSIVE n AS (SELECT 1 AS i FROM RDB$DATABASE UNION ALL SELECT i+1 FROM n WHERE i<1000) "
        "SELECT (a.i-1)*1000+b.i AS k FROM n a, n b WHERE a.i<=66 AND (a.i-1)*1000+b.i<=:lim ORDER BY 1";
    zfb::Dataset q(tr.get());
    QString error;
    // 65501 records exceed the workbook limit. The refusal goes to the log and the error only, not
    // to the user.
    EXPECT_FALSE(fExportSQLToExcelCSV(sql, file("big"), "xls", "", feedback, q, {{"lim", 65501}}, &error));
    EXPECT_FALSE(QFile::exists(file("big.xlsx")));
    EXPECT_EQ(feedback.lines.filter("Данных больше 65500! Нужно выгужать в формате CSV").size(), 1);
    EXPECT_EQ(error, "Данных больше 65500! Нужно выгужать в формате CSV");
    EXPECT_TRUE(feedback.told.isEmpty());

    // Reset so the next run's progress is measured on its own.
    feedback.highestDone = feedback.highestTotal = 0;
    EXPECT_TRUE(fExportSQLToExcelCSV(sql, file("big"), "xls", "", feedback, q, {{"lim", 65500}}));
    EXPECT_EQ(feedback.highestDone, 65500);
    EXPECT_EQ(feedback.highestTotal, 65500);
    EXPECT_EQ(feedback.lastTotal, 0);
    BlankWorkbook wb = readBack(file("big.xlsx"));
    EXPECT_EQ(wb.cellText(1, 1), "№");
    EXPECT_EQ(wb.cellText(1, 2), "K");
    EXPECT_EQ(wb.cellText(2, 1), "1");
    EXPECT_EQ(wb.cellText(65501, 1), "65500");
    EXPECT_EQ(wb.cellText(65501, 2), "65500");
    // One title row plus 65500 records ends on row 65501. Column 1 numbers the records and column
    // 2 holds the key.
    EXPECT_EQ(wb.lastRow(), 65501);
    EXPECT_TRUE(opened.files.isEmpty());
}

TEST_F(QueryExport, WorkbookCellsFollowTheFieldTypes)
{
    exec("INSERT INTO tprice(id,ftotal,fprice,fdate,fcurrency,fgood) VALUES (1,7,12.125,\"2024-01-31\",2,\"Бинт\")");
    zfb::Dataset q(tr.get());
    EXPECT_TRUE(fExportSQLToExcelCSV("SELECT ftotal,fprice,fdate,fcurrency,fgood FROM tprice", file("types"), "XLS",
                                     "excel.exe", nullptr, nullptr, q));
    ASSERT_EQ(opened.files, QStringList{file("types.XLSX")});
    BlankWorkbook wb = readBack(file("types.XLSX"));
    const char* header[] = {"№", "FTOTAL", "FPRICE", "FDATE", "FCURRENCY", "FGOOD"};
    // The date 2024-01-31 reads back as the spreadsheet day number 45322.
    const char* row[] = {"1", "7", "12.125", "45322", "1", "Бинт"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(wb.cellText(1, c + 1), header[c]);
        // The currency column is checked separately below.
        if (c != 4) {
            EXPECT_EQ(wb.cellText(2, c + 1), row[c]) << c;
        }
    }
    EXPECT_EQ(wb.cellText(2, 5), "2");  // a small integer goes as its text
}

using OrderFormExport = WorkspaceTest;

TEST_F(OrderFormExport, ArchivedOrderIntoTheBlank)
{
    exec("INSERT INTO tsuppliers(id,fname) VALUES (1,\"Альфа\")");
    exec("INSERT INTO tgoods(id,fname) VALUES (10,\"Аспирин\")");
    exec("INSERT INTO tgoods(id,fname) VALUES (11,\"Бинт\")");
    exec("INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id,fmorion) VALUES (20,10,1,777)");
    exec("INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id) VALUES (21,11,1)");
    exec("INSERT INTO torderarch(id,fsuppliers_id,fsumma) VALUES (5,1,0)");
    exec("INSERT INTO torderarchitems(id,forderarch_id,fgoodsvendors_id,fprice,ftotal,fcodeout,fadd) "
         "VALUES (1,5,20,10.555,3,123,NULL)");
    exec("INSERT INTO torderarchitems(id,forderarch_id,fgoodsvendors_id,fprice,ftotal,fcodeout,fadd) "
         "VALUES (2,5,21,1.5,10,124,\"X9\")");
    exec("UPDATE tattributes SET fname=\"Аптека\", faddress=\"Киев\", fphone=\"123\", femail=\"a@b.c\"");
    zfb::Dataset items(tr.get());
    zfb::Dataset firm(tr.get());
    firm.setSql("SELECT * FROM tattributes");

    const QString target = file("order0.xls");
    // A non-workbook file at the target shows that an existing form gets replaced.
    QFile::copy(ztest::sourceDir() + "/blanks/make_order0.py", target);  // an old form is replaced
    // Order 5 goes into the blank at the target path, with the firm taken from tattributes.
    ASSERT_TRUE(fExportBlank1Excel(target, ztest::sourceDir() + "/blanks/order0.xls", 5, feedback, items, firm))
        << feedback.lines.join('\n').toStdString();
    EXPECT_TRUE(opened.files.isEmpty());
    BlankWorkbook wb = readBack(target);
    EXPECT_EQ(wb.cellText(1, 4), "Аптека");
    EXPECT_EQ(wb.cellText(4, 4), "a@b.c");
    EXPECT_EQ(wb.cellText(11, 1), "0");
    EXPECT_EQ(wb.cellText(12, 1), "1");
    // Both items, whichever order the archive gives them in.
    std::set<std::string> names{wb.cellText(11, 4), wb.cellText(12, 4)};
    EXPECT_EQ(names, (std::set<std::string>{"Аспирин", "Бинт"}));
    for (int row : {11, 12}) {
        const bool aspirin = wb.cellText(row, 4) == "Аспирин";
        EXPECT_EQ(wb.cellText(row, 2), aspirin ? "123" : "X9");
        EXPECT_EQ(wb.cellText(row, 3), aspirin ? "777" : "");
        // 10.555 rounds to 10.56. Бинт's fadd "X9" shows in place of its code 124, while Аспирин,
        // with a null fadd, shows code 123. Only link 20 has a morion.
        EXPECT_EQ(wb.cellText(row, 6), aspirin ? "10.56" : "1.5");
        EXPECT_EQ(wb.cellFormula(row, 7), "E" + std::to_string(row) + "*F" + std::to_string(row));
    }
    // Two items put the totals row at 13.
    EXPECT_EQ(wb.cellFormula(13, 7), "SUM(G11:G12)");
    EXPECT_EQ(feedback.lines.filter("Время выполнения-").size(), 1);

    // Without a target the form is opened for the user (the window form, without a pane).
    EXPECT_TRUE(fExportBlank1Excel("", ztest::sourceDir() + "/blanks/order0.xls", 5, nullptr, items, firm));
    ASSERT_EQ(opened.files.size(), 1);
    // With no target the form is written to the scratch folder as order_5_… and handed to the
    // opener.
    EXPECT_TRUE(opened.files[0].startsWith(dir.path() + "/scratch/order_5_"));
    EXPECT_TRUE(QFile::exists(opened.files[0]));

    // An order without items produces nothing.
    feedback.lines.clear();
    QString error;
    // Order 99 has no items. It is reported in the log and the error, not to the user, and nothing
    // is written.
    EXPECT_FALSE(fExportBlank1Excel(file("none.xlsx"), ztest::sourceDir() + "/blanks/order0.xls", 99, feedback, items,
                                    firm, &error));
    EXPECT_EQ(feedback.lines.filter("Данных по запросу не найдено").size(), 1);
    EXPECT_EQ(error, "Данных по запросу не найдено");
    EXPECT_FALSE(QFile::exists(file("none.xlsx")));
    EXPECT_TRUE(feedback.told.isEmpty());
    EXPECT_TRUE(prompter.told.isEmpty());

    // A broken blank fails the form and leaves the form written before as it was.
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(target);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_FALSE(fExportBlank1Excel(target, ztest::sourceDir() + "/tests/fixtures/blank/not-a-workbook.xlsx", 5,
                                    feedback, items, firm, &error));
    EXPECT_TRUE(error.startsWith("Ошибка-")) << error.toStdString();
    // The failed fill leaves the target's bytes as they were.
    EXPECT_EQ(bytes(target), before);
}
