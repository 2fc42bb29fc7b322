// Writing exports: the semicolon text format, file names, the grid export and the order form.
#include "common/uExport.h"

#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/sheet/write/BlankWorkbook.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zsheet::BlankWorkbook;

namespace {

// Records what would have been opened for the user.
struct OpenLog {
    QStringList programs, files;
    zexport::Opener opener()
    {
        return [this](const QString& program, const QString& file) {
            programs << program;
            files << file;
            return true;
        };
    }
};

BlankWorkbook readBack(const QString& path)
{
    BlankWorkbook wb;
    std::string error;
    EXPECT_TRUE(wb.open(path.toStdString(), &error)) << error;
    return wb;
}

}  // namespace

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
    EXPECT_EQ(zexport::fieldText(QVariant()), "");
    EXPECT_EQ(zexport::fieldText(qint64(1234567890123)), "1234567890123");
    EXPECT_EQ(zexport::fieldText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05.03.2024");
    EXPECT_EQ(zexport::fieldText(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "05.03.2024 14:07:09");
    const QString dec = QLocale::system().decimalPoint();
    EXPECT_EQ(zexport::fieldText(0.1 + 0.2), "0" + dec + "3");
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
    view.horizontalHeader()->moveSection(2, 0);  // price shown first

    EXPECT_TRUE(fExportDBGridToExcel(&view, nullptr));
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join('\n').toStdString();
    ASSERT_EQ(log.files.size(), 1);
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
    EXPECT_EQ(wb.cellText(2, 1), "3.14");
    EXPECT_EQ(wb.cellText(3, 1), "10");
    EXPECT_EQ(wb.cellText(2, 2), "007");
}

TEST(GridExport, AFailedOpenIsAnError)
{
    ztest::ProgramFolder home;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter sp(&prompter);
    QTemporaryDir scratch;
    zexport::ScopedOpener so([](const QString&, const QString&) { return false; }, scratch.path());
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "x");
    QTableView view;
    view.setModel(&model);
    EXPECT_FALSE(fExportDBGridToExcel(&view, nullptr));
    ASSERT_EQ(prompter.told.size(), 1);
    EXPECT_TRUE(prompter.told[0].startsWith("Ошибка-Не удалось открыть файл-"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

namespace {

std::vector<zexport::OrderItem> sampleItems()
{
    std::vector<zexport::OrderItem> items;
    for (int i = 0; i < 3; ++i) {
        zexport::OrderItem it;
        it.codeOut = QString::number(100 + i);
        it.add = i == 1 ? "A-7" : "";
        it.morion = i == 2 ? QVariant() : QVariant(5000 + i);
        it.name = QString("Товар %1").arg(i);
        it.total = i + 1;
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
    const zexport::FirmDetails firm{"Аптека №1", "ул. Садовая, 1", "+380441234567", "apteka@example.com"};
    QString error;
    // The program's settings name the blank "order0.xls"; the .xlsx beside it is used.
    ASSERT_TRUE(zexport::fillOrderForm(ztest::sourceDir() + "/blanks/order0.xls", out, firm, sampleItems(), &error))
        << error.toStdString();

    BlankWorkbook wb = readBack(out);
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
        EXPECT_EQ(wb.cellFormula(row, 7), "E" + std::to_string(row) + "*F" + std::to_string(row));
    }
    // The totals row follows the items at once and sums exactly them.
    EXPECT_EQ(wb.cellText(14, 6), "Итого:");
    EXPECT_EQ(wb.cellFormula(14, 7), "SUM(G11:G13)");
    EXPECT_EQ(wb.cellText(16, 1), "Заказ принял: ____________________");
    EXPECT_EQ(wb.mergedRanges(), (std::vector<std::string>{"A8:G8", "A16:D16", "E16:G16"}));
    EXPECT_EQ(wb.definedName("_xlnm.Print_Area"), "'Заказ'!$A$1:$G$17");
    EXPECT_EQ(wb.definedName("_xlnm.Print_Titles"), "'Заказ'!10:10");
    EXPECT_EQ(wb.usedRange(), "A1:G16");
    EXPECT_EQ(wb.lastRow(), 16);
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
    EXPECT_EQ(wb.cellText(11, 1), "0");
    EXPECT_EQ(wb.cellFormula(12, 7), "SUM(G11:G11)");

    // Without a blank: a plain workbook with the same cells.
    const QString plain = dir.path() + "/plain.xlsx";
    ASSERT_TRUE(zexport::fillOrderForm(dir.path() + "/missing.xls", plain, {"Фирма", "", "", ""}, sampleItems(), &error))
        << error.toStdString();
    BlankWorkbook p = readBack(plain);
    EXPECT_EQ(p.cellText(1, 4), "Фирма");
    EXPECT_EQ(p.cellText(6, 4), "Фирма");
    EXPECT_EQ(p.cellText(13, 1), "2");
    EXPECT_EQ(p.cellText(13, 4), "Товар 0");
    EXPECT_EQ(p.cellFormula(13, 7), "E13*F13");

    EXPECT_FALSE(zexport::fillOrderForm(ztest::sourceDir() + "/tests/fixtures/blank/not-a-workbook.xlsx",
                                        dir.path() + "/bad.xlsx", {}, one, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + "/bad.xlsx"));
}
