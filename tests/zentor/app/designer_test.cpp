// The layout designer and the supplier chooser driven offscreen inside the price desk: a
// workbook opened, columns assigned, check points added, the layout saved to a new supplier
// and applied back; a screenshot is kept in the build folder ("screenshots/").

#include "zentor/app/PriceDesk.h"

#include "common/uExportRead.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/platform/sheet/read/SheetFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/ModalCloser.h"
#include "tests/support/TestSupport.h"
#include "zentor/pricelist/windows/TfmDesigner.h"
#include "zentor/app/TfmMain.h"
#include "zentor/matching/windows/TfmRepairsTable.h"
#include "zentor/pricelist/windows/TfmSuppliersAdd.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uLayouts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace zprice;

namespace {

// Copies the generated bytes with an explicit length, so zero bytes inside the workbook data are
// kept instead of ending the array at the first one.
QByteArray bytesOf(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Each test gets a fresh program folder, a database workspace, a recording prompter installed for
// the test's lifetime and a started PriceDesk. Members are destroyed in reverse order, so the desk
// goes before the prompter and the workspace it uses.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes gtest skip the test body. A failed link therefore stops
        // the test before the desk starts.
        ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
        // The ini points the database at the workspace, selects language index 0 and sets the
        // export folder to the program folder. The export check further down looks for its file
        // directly in home.
        home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Database]\nlePathDB.Text=")
                                                  + ws.path() + QStringLiteral("\n[Main]\nrgTypeLanguage.ItemIndex=0\nleExportFolder.Text=") + home.path()
                                                  + QStringLiteral("/\n"))
                                                     .toUtf8());
        zentor::InstallSettings install;
        install.defaultDbPassword = QStringLiteral("stock");
        // The desk is built only after the ini exists, because start reads it; the connection is
        // then asserted before anything touches the database.
        desk = std::make_unique<zentor::PriceDesk>(QStringList{}, install);
        desk->start();
        ASSERT_TRUE(desk->dm().connected());
        // price.xlsx is written for every test, so each one can open the same pricelist book
        // without building it again.
        home.write(QStringLiteral("price.xlsx"), bytesOf(sheetfx::makeXlsx(sheetfx::pricelistBook())));
        // Start-up may already have told messages; clearing them lets each test compare
        // prompter.told against its own messages only.
        prompter.told.clear();
    }
    zentor::TfmDesigner& d() { return desk->fmDesigner(); }
    // header, shown and pick take 1-based column and row, as selectCell does, and subtract one for
    // the grid. For example, shown(4, 2) reads item(1, 3).
    QString header(int col) { return d().sheetGrid()->horizontalHeaderItem(col - 1)->text(); }
    QString shown(int col, int row) { return d().sheetGrid()->item(row - 1, col - 1)->text(); }
    // The column command acts on the selected cell, so selection must come first; the first test
    // shows the command refused when nothing is selected.
    void pick(int col, int row, int tag)
    {
        d().selectCell(col, row);
        d().columnCommand(tag);
    }
    // Reads the first row of tconfig_loadprice through the desk's temporary transaction. Any
    // select expression works, and COUNT(*) is used to count layouts. An empty table yields "<no
    // row>", which fails loudly instead of comparing equal to an empty string.
    QString stored(const QString& column)
    {
        zfb::Query q(desk->dm().taTemp());
        q.prepare(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM tconfig_loadprice"));
        q.open();
        return q.next() ? q.asString(0) : QStringLiteral("<no row>");
    }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    std::unique_ptr<zentor::PriceDesk> desk;
};

}  // namespace

TEST_F(DesignerTest, BuildsSavesAndAppliesALayoutFromAWorkbook)
{
    // prepare runs before a workbook is opened; with no stored layouts, the save-config action
    // starts disabled.
    d().prepare();
    EXPECT_FALSE(d().action(QStringLiteral("aSaveConfig"))->isEnabled());  // no layouts yet
    ASSERT_TRUE(d().openPrice(home.file(QStringLiteral("price.xlsx"))));
    EXPECT_EQ(d().statusText(), home.file(QStringLiteral("price.xlsx")));
    // The grid shows what the spreadsheet shows.
    EXPECT_EQ(shown(4, 2), QStringLiteral("-1\u00a0500,00 ₴"));
    EXPECT_EQ(shown(2, 3), QStringLiteral("31.01.2025"));
    EXPECT_EQ(shown(4, 6), QStringLiteral("1\u00a0234,50 ₴"));

    // A column command needs a selected cell.
    d().columnCommand(kPrice);
    // The refusal is told exactly once, and the price column stays 0, which the layout uses for an
    // unassigned column.
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Ошибка-Выбор колонок")});
    EXPECT_EQ(d().layout().column(kPrice), 0);

    pick(2, 5, kGood);
    EXPECT_EQ(header(2), QStringLiteral("2. Наименование"));
    // A second tag on the same column is added, not substituted. Name and vendor captions are
    // joined with "+", and the name column is widened to 300 (grid index 1 is column 2).
    pick(2, 5, kVendor);
    EXPECT_EQ(header(2), QStringLiteral("2. Наименование+Изготовитель"));
    EXPECT_EQ(d().sheetGrid()->columnWidth(1), 300);
    pick(1, 6, kCodeOut);
    pick(4, 6, kPrice);
    // Price and recommended price on column 4 are joined with ";", and that column is set to 80
    // wide (grid index 3).
    pick(4, 6, kPriceOut);
    EXPECT_EQ(header(4), QStringLiteral("4. Цена;Цена реком"));
    EXPECT_EQ(d().sheetGrid()->columnWidth(3), 80);
    // Column 4 is still selected from the last pick, so both of its price tags are dropped at
    // once.
    d().cancelColumn();  // column 4 is nothing again
    EXPECT_EQ(header(4), QStringLiteral("4."));
    EXPECT_EQ(d().layout().column(kPrice), 0);
    EXPECT_EQ(d().layout().column(kPriceOut), 0);
    pick(4, 6, kPrice);
    // setStartRow takes the selected row, here 6, from pick(4, 6, kPrice).
    d().setStartRow();
    // The marked row is the table's heading; loading starts with the row after it. Both are
    // named in the row headers and the legend, and painted apart.
    EXPECT_EQ(d().sheetGrid()->verticalHeaderItem(5)->text(), QStringLiteral("6. Заголовок"));
    EXPECT_EQ(d().sheetGrid()->verticalHeaderItem(6)->text(), QStringLiteral("7. Первая строка"));
    EXPECT_EQ(d().layout().beginRow, 6);  // stored as it always was: the heading row
    // fSheetPaint takes column then row. Column 9 has no tag, so the class it returns comes from
    // the row alone: 6 is the heading, 7 is the first loaded row.
    EXPECT_EQ(zentor::fSheetPaint(d().layout(), 9, 6), zentor::SheetPaint::StartRow);
    EXPECT_EQ(zentor::fSheetPaint(d().layout(), 9, 7), zentor::SheetPaint::FirstRow);
    // Both items are in column 9 (index 8); the heading row and the first row must get different
    // backgrounds.
    EXPECT_NE(d().sheetGrid()->item(5, 8)->background(), d().sheetGrid()->item(6, 8)->background());
    const QString legend = d().findChild<QLabel*>(QStringLiteral("lbRowsLegend"))->text();
    EXPECT_TRUE(legend.contains(QStringLiteral("Строка заголовка таблицы-6"))) << legend.toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("Загрузка начинается со строки-7"))) << legend.toStdString();
    // moving the mark moves both names
    d().selectCell(4, 3);
    // Marking row 3 makes row 4 the first row and strips the names from rows 6 and 7. Row 6 is
    // then marked again so the later checks and the saved layout use it.
    d().setStartRow();
    EXPECT_EQ(d().sheetGrid()->verticalHeaderItem(5)->text(), QStringLiteral("6."));
    EXPECT_EQ(d().sheetGrid()->verticalHeaderItem(6)->text(), QStringLiteral("7."));
    EXPECT_EQ(d().sheetGrid()->verticalHeaderItem(3)->text(), QStringLiteral("4. Первая строка"));
    d().selectCell(4, 6);
    d().setStartRow();

    // Only a code, name or model column can be the lookup column.
    prompter.told.clear();
    d().selectCell(4, 6);
    // Column 4 carries only the price tag, so it is refused with the list of allowed kinds and
    // findColumn stays 0.
    d().chooseLookupColumn();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Колонки для поиска-Штрих-код, Внеш.код, Код Морион или Наименование")});
    EXPECT_EQ(d().layout().findColumn, 0);
    d().selectCell(1, 7);
    // Column 1 carries the code-out tag from pick(1, 6, kCodeOut), so it is accepted; only the
    // column of the selected cell matters, not row 7.
    d().chooseLookupColumn();
    EXPECT_EQ(d().layout().findColumn, 1);
    // aCurrency2 leads to fcurrency 2 in the stored row. Triggering aWithNDS unchecks it, so it
    // starts checked, and fwithnds is stored as 0.
    d().action(QStringLiteral("aCurrency2"))->trigger();
    d().action(QStringLiteral("aWithNDS"))->trigger();  // off

    // Check points on a money cell, a date cell and a text cell take the loader's text.
    for (auto [col, row] : {std::pair{4, 2}, std::pair{2, 3}, std::pair{1, 5}}) {
        d().selectCell(col, row);
        d().addCheckPoint();
    }
    // Each point is column;row;text; with a trailing separator. The money cell shown as "-1 500,00
    // ₴" is kept as "-1500", the form the loader reads, and that form is what lets the match
    // further down succeed.
    EXPECT_EQ(fCheckPointsText(d().layout().checkPoints), QStringLiteral("4;2;-1500;2;3;31.01.2025;1;5;Код;"));
    // After each addition the prompter is told the whole list, one point per line with spaces
    // between the fields.
    EXPECT_EQ(prompter.told.last(), QStringLiteral("4 2 -1500\n2 3 31.01.2025\n1 5 Код"));

    // Painting: columns light, the lookup column, start row and check points in bold.
    auto bold = [this](int col, int row) { return d().sheetGrid()->item(row - 1, col - 1)->font().bold(); };
    // Column 1, the lookup column, is bold even at row 20, while plainly tagged column 2 is not.
    // Row 6 (heading) and the check point at (4, 2) are bold; row 7 is not.
    EXPECT_TRUE(bold(1, 20));
    EXPECT_FALSE(bold(2, 20));
    EXPECT_TRUE(bold(7, 6));
    EXPECT_TRUE(bold(4, 2));
    EXPECT_FALSE(bold(7, 7));
    EXPECT_EQ(zentor::fSheetPaint(d().layout(), 2, 20), zentor::SheetPaint::Column);
    EXPECT_EQ(zentor::fSheetPaint(d().layout(), 4, 2), zentor::SheetPaint::CheckPoint);
    // item(19, 1) is column 2 at row 20, painted with the light colour used for tagged columns.
    EXPECT_EQ(d().sheetGrid()->item(19, 1)->background().color(), QColor(0xC8, 0xF0, 0xC8));

    // A new supplier through the chooser; choosing it writes the layout.
    zentor::TfmSuppliersAdd& chooser = desk->fmSuppliersAdd();
    // askText answers are taken in order: first the name with surrounding spaces, then the code.
    // An empty list returns false.
    QStringList answers = {QStringLiteral("  Фарма  "), QStringLiteral("12345678")};
    chooser.askText = [&answers](const QString&, QString* value) {
        if (answers.isEmpty())
            return false;
        *value = answers.takeFirst();
        return true;
    };
    // onChoose hands the chosen supplier to the designer, so choosing is what writes the layout.
    chooser.onChoose = [this](qint64 id, const QString& name) { return d().chooseSupplier(id, name); };
    chooser.reload();
    chooser.newSupplier();
    zfb::Dataset& suppliers = desk->dm().ibqSuppliers2();
    // The name is stored trimmed, and the suppliers dataset is positioned on the new row, which
    // enables choosing.
    ASSERT_EQ(suppliers.asString(QStringLiteral("FNAME")), QStringLiteral("Фарма"));
    EXPECT_TRUE(chooser.chooseButton()->isEnabled());
    // Second round: the same name with an empty code. The duplicate is refused, and the chooser
    // moves to the existing supplier instead of adding one.
    answers = {QStringLiteral("Фарма"), QString()};
    prompter.told.clear();
    chooser.newSupplier();  // the same name again: moved to it and told
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Название поставщика уже существует в базе!")});
    // One yes answers the confirmation question asked before the layout is written.
    prompter.answers = {true};
    chooser.chooseCurrent();
    EXPECT_EQ(prompter.asked, QStringList{QStringLiteral("Добавить настройки для \"Фарма\"?")});
    EXPECT_EQ(stored(QStringLiteral("fcheckprice")), QStringLiteral("4;2;-1500;2;3;31.01.2025;1;5;Код;"));
    EXPECT_EQ(stored(QStringLiteral("fgood")), QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("fvendor")), QStringLiteral("2"));
    // The table holds 3 here while the layout's findColumn is 1, and applySettings turns it back
    // into 1. The stored value is therefore not the sheet column number.
    EXPECT_EQ(stored(QStringLiteral("ffindcol")), QStringLiteral("3"));
    EXPECT_EQ(stored(QStringLiteral("fwithnds")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("fcurrency")), QStringLiteral("2"));
    EXPECT_TRUE(d().action(QStringLiteral("aSaveConfig"))->isEnabled());
    // A supplier that has a layout cannot be chosen again.
    prompter.told.clear();
    // Choosing a supplier that already has a layout tells one message naming it and writes
    // nothing.
    chooser.chooseCurrent();
    EXPECT_EQ(prompter.told.size(), 1);
    EXPECT_TRUE(prompter.told.value(0).contains(QStringLiteral("\"Фарма\"")));

    // The loader, reading the same workbook in its own form, recognises the supplier; the
    // texts shown would not have.
    StrGrid plain, asShown;
    QString error;
    // The same file is read twice: once as the loader reads cells (Plain) and once as the designer
    // shows them (Shown). The stored points match only the plain form, because of the money cell.
    ASSERT_TRUE(fReadSheetToStrGrid(home.file(QStringLiteral("price.xlsx")), plain, CellForm::Plain, &error));
    ASSERT_TRUE(fReadSheetToStrGrid(home.file(QStringLiteral("price.xlsx")), asShown, CellForm::Shown, &error));
    const QList<TCheckPoint> points = fParseCheckPoints(stored(QStringLiteral("fcheckprice")));
    EXPECT_TRUE(fCheckPointsMatch(points, plain));
    EXPECT_FALSE(fCheckPointsMatch(points, asShown));

    // Applying the stored layout after a clean labels the grid again.
    d().cleanSettings();
    EXPECT_EQ(header(2), QStringLiteral("2."));
    EXPECT_TRUE(d().layout().checkPoints.isEmpty());
    d().applySettings();
    EXPECT_EQ(header(2), QStringLiteral("2. Наименование+Изготовитель"));
    EXPECT_EQ(header(1), QStringLiteral("1. Внеш.код"));
    EXPECT_EQ(d().sheetGrid()->verticalHeaderItem(5)->text(), QStringLiteral("6. Заголовок"));
    EXPECT_EQ(d().layout().findColumn, 1);
    EXPECT_EQ(d().layout().checkPoints, points);
    EXPECT_TRUE(d().action(QStringLiteral("aCurrency2"))->isChecked());
    EXPECT_FALSE(d().action(QStringLiteral("aWithNDS"))->isChecked());

    // Saving again, then exporting into the export folder.
    prompter.asked.clear();
    prompter.answers = {true};
    // Saving over an existing layout asks exactly one question, answered yes.
    d().saveSettings();
    EXPECT_EQ(prompter.asked.size(), 1);
    // The export file is named after the supplier's code, 12345678, and lands in the export folder
    // set in SetUp.
    d().exportSettings();
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("12345678.sql"))));

    // Screenshot.
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Cell (2, 8) is selected so the screenshot shows a selection. processEvents lets the window
    // lay out and paint before grab.
    d().selectCell(2, 8);
    d().resize(1280, 800);
    d().show();
    QApplication::processEvents();
    EXPECT_TRUE(d().grab().save(folder + QStringLiteral("/designer_ru.png")));
    d().hide();

    // Closing the designer refreshes the main window's supplier list.
    emit d().suppliersChanged();
    EXPECT_EQ(desk->fmMain().supplierBox()->currentText(), QStringLiteral("Все"));
}

TEST_F(DesignerTest, RefusesWhatCannotBeStored)
{
    sheetfx::Book b;
    // One sheet with two text cells in its first row. The first contains ";", the separator of the
    // stored check-point text.
    b.sheets = {{"Лист1", {{sheetfx::Cell::Text, 0, 0, "Цена; грн", 0, 0, {}, {}}, {sheetfx::Cell::Text, 0, 1, "Цена", 0, 0, {}, {}}}, {}}};
    home.write(QStringLiteral("semi.xlsx"), bytesOf(sheetfx::makeXlsx(b)));
    d().prepare();
    ASSERT_TRUE(d().openPrice(home.file(QStringLiteral("semi.xlsx"))));
    d().selectCell(1, 1);
    // A point whose text holds ";" would split into extra fields, so it is refused and the list
    // stays empty.
    d().addCheckPoint();
    EXPECT_TRUE(d().layout().checkPoints.isEmpty());
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Ошибка-Текст точки проверки не может содержать \";\"")});

    // Without a check point, then without a lookup column, nothing is written.
    const qint64 s = [&] {
        qint64 id = 0;
        QString error;
        EXPECT_TRUE(fInsertSupplier(desk->dm().taTemp(), QStringLiteral("Фарма"), QString(), &id, &error));
        return id;
    }();
    prompter.told.clear();
    // Two yes answers cover any confirmations, so the refusals come from validation. The first
    // attempt lacks a check point; the second, after (2, 1) is added, lacks a lookup column.
    prompter.answers = {true, true};
    EXPECT_FALSE(d().chooseSupplier(s, QStringLiteral("Фарма")));
    d().selectCell(2, 1);
    d().addCheckPoint();
    EXPECT_FALSE(d().chooseSupplier(s, QStringLiteral("Фарма")));
    EXPECT_EQ(prompter.told.first(), QStringLiteral("Ошибка-Добавить точку проверки"));
    EXPECT_EQ(prompter.told.last(), QStringLiteral("Ошибка-Выбор колонки поиска товара"));
    // Neither attempt wrote a row.
    EXPECT_EQ(stored(QStringLiteral("COUNT(*)")), QStringLiteral("0"));

    // An unreadable file leaves the grid empty and says why.
    home.write(QStringLiteral("bad.xlsx"), "not a workbook");
    prompter.told.clear();
    // A file that is not a workbook is refused with one message, and the grid left from semi.xlsx
    // is emptied.
    EXPECT_FALSE(d().openPrice(home.file(QStringLiteral("bad.xlsx"))));
    EXPECT_EQ(prompter.told.size(), 1);
    EXPECT_EQ(shown(1, 1), QString());
}

// The layout list's own commands: import of a file for an unknown code and of a hostile file
// change nothing and say so; deleting a supplier's layout keeps the supplier.
TEST_F(DesignerTest, ImportAndDeleteFromTheWindow)
{
    qint64 s = 0;
    QString error;
    // A supplier with code 12345678 and a stored layout, so save-config is enabled after prepare.
    ASSERT_TRUE(fInsertSupplier(desk->dm().taTemp(), QStringLiteral("Фарма"), QStringLiteral("12345678"), &s, &error));
    TLayout l;
    l.columns[kGood] = 2;
    l.findColumn = 2;
    l.checkPoints = {{"1", "1", "Прайс"}};
    ASSERT_TRUE(fSaveConfig_loadprice(desk->dm().taTemp(), l, s, &error));
    d().prepare();
    EXPECT_TRUE(d().action(QStringLiteral("aSaveConfig"))->isEnabled());

    // Template of an export file as one UPDATE keyed by supplier code; %1 takes the code.
    const QString line = QStringLiteral("UPDATE TCONFIG_LOADPRICE SET FBEGINROW=3,FGOOD=2,FVENDOR=0,FBARCODE=0,FCODEOUT=0,FUKTZED=0,"
                                        "FMORION=0,FPRICE=4,FPRICEOUT=0,FTOTAL=0,FGUAGE=0,FBOX=0,FFITDATE=0,FNDS=0,FNUMBERSERT=0,"
                                        "FNUMBERREG=0,FCOMMENT=0,FCURRENCY=1,FFINDCOL=4,FCHECKPRICE=\"1;1;Прайс-лист;\" WHERE "
                                        "FSUPPLIERS_ID=(SELECT s.id FROM tsuppliers s WHERE s.fedrpou=%1)");
    home.write(QStringLiteral("11111111.sql"), line.arg(QStringLiteral("11111111")).toUtf8());
    // Code 11111111 matches no supplier, so the import tells "not found" and changes nothing.
    d().importSettings(home.file(QStringLiteral("11111111.sql")));
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Данных по запросу не найдено")});
    // A second statement appended after ";" makes the file refused as a whole. The check text is
    // still the original, and the supplier survives, as checked by fSupplierByName below.
    home.write(QStringLiteral("12345678.sql"), (line.arg(QStringLiteral("12345678")) + QStringLiteral(";DELETE FROM tsuppliers")).toUtf8());
    prompter.told.clear();
    d().importSettings(home.file(QStringLiteral("12345678.sql")));
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Ошибка-Файл не является файлом настроек загрузки прайса")});
    EXPECT_EQ(stored(QStringLiteral("fcheckprice")), QStringLiteral("1;1;Прайс;"));

    home.write(QStringLiteral("12345678.sql"), line.arg(QStringLiteral("12345678")).toUtf8());
    // The single-statement file for the known code is applied; both the stored text and the loaded
    // dataset show its values.
    d().importSettings(home.file(QStringLiteral("12345678.sql")));
    EXPECT_EQ(stored(QStringLiteral("fcheckprice")), QStringLiteral("1;1;Прайс-лист;"));
    EXPECT_EQ(desk->dm().ibqConfig_LoadPrice().asInt(QStringLiteral("FBEGINROW")), 3);

    // The answers are used in order: the first delete is declined and the second confirmed.
    prompter.answers = {false, true};
    d().deleteSupplier();  // No: nothing happens
    EXPECT_EQ(stored(QStringLiteral("COUNT(*)")), QStringLiteral("1"));
    d().deleteSupplier();
    EXPECT_EQ(prompter.asked.last(), QStringLiteral("Удалить поставщика \"Фарма\"?"));
    // destructive records questions asked with No as the default; the delete question must be
    // among them.
    EXPECT_TRUE(!prompter.destructive.isEmpty() && prompter.destructive.last() == prompter.asked.last()) << "No is the default";
    EXPECT_EQ(stored(QStringLiteral("COUNT(*)")), QStringLiteral("0"));
    // Only the layout row is gone; the supplier itself remains.
    EXPECT_EQ(fSupplierByName(desk->dm().taTemp(), QStringLiteral("Фарма")), s);
    EXPECT_FALSE(d().action(QStringLiteral("aSaveConfig"))->isEnabled());
    prompter.told.clear();
    d().applySettings();
    // With no layout left, applying tells the not-found message.
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Данных по запросу не найдено")});
}

// The maintenance window: filled, a mark cell cycled by a click, the marks applied.
TEST_F(DesignerTest, MaintenanceWindowFillsCyclesAndApplies)
{
    zfb::Transaction& tr = desk->dm().taTemp();
    // Appends RETURNING id so each insert yields the new key.
    auto insert = [&](const QString& sql) {
        zfb::Query q(tr);
        q.prepare(sql + QStringLiteral(" RETURNING id"));
        q.execute();
        return q.asInt(0);
    };
    // Two goods names and one vendor, both linked with morion 777: two cards sharing one code.
    const qint64 g1 = insert(QStringLiteral("INSERT INTO tgoods (fname) VALUES (\"Аспирин\")"));
    const qint64 g2 = insert(QStringLiteral("INSERT INTO tgoods (fname) VALUES (\"Аспирин-Дарница\")"));
    const qint64 v = insert(QStringLiteral("INSERT INTO tvendors (fname) VALUES (\"Дарниця\")"));
    for (qint64 g : {g1, g2})
        insert(QStringLiteral("INSERT INTO tgoodsvendors (fgoods_id, fvendors_id, fmorion) VALUES (%1, %2, 777)").arg(g).arg(v));
    // commitRetaining commits the rows and keeps the transaction open for the queries below.
    tr.commitRetaining();

    zentor::TfmRepairsTable& w = desk->fmRepairsTable();
    // The comparison finds exactly one row, for the shared code 777.
    w.action(QStringLiteral("aCompareBarcode"))->trigger();
    ASSERT_EQ(w.grid()->rowCount(), 1);
    EXPECT_EQ(w.grid()->item(0, 1)->text(), QStringLiteral("777"));
    EXPECT_EQ(w.grid()->item(0, zentor::TfmRepairsTable::kGoodsMarkColumn)->text(), QStringLiteral("<=="));
    EXPECT_TRUE(w.grid()->item(0, 6)->font().bold());
    // A click on the goods mark cycles it from "<==" to "<--".
    w.cellClicked(0, zentor::TfmRepairsTable::kGoodsMarkColumn);
    EXPECT_EQ(w.grid()->item(0, zentor::TfmRepairsTable::kGoodsMarkColumn)->text(), QStringLiteral("<--"));
    w.cellClicked(0, zentor::TfmRepairsTable::kVendorMarkColumn);  // "===" stays
    EXPECT_EQ(w.grid()->item(0, zentor::TfmRepairsTable::kVendorMarkColumn)->text(), QStringLiteral("==="));

    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    w.resize(1280, 500);
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/repairs_ru.png")));
    w.hide();

    // "<--": only card 2 moves to the first name, then the two cards are one.
    w.execute();
    EXPECT_EQ(w.grid()->item(0, zentor::TfmRepairsTable::kGoodsMarkColumn)->text(), QString());
    zfb::Query q(tr);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE fmorion=777"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt(0), 1);
    q.close();
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=") + QString::number(g2));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt(0), 1);  // the name itself stays
    EXPECT_TRUE(desk->fmMain().meMain()->toPlainText().contains(QStringLiteral("КОНЕЦ! Исправление товара+изготовитель")));
}

// The designer in English: its actions and the column captions it writes are translated.
TEST_F(DesignerTest, EnglishScreenshot)
{
    // The old desk is destroyed first, so it is closed before the new one starts on the same
    // workspace. The ini is rewritten with language index 2 and no export folder.
    desk.reset();
    home.write(QStringLiteral("zentor.ini"),
               (QStringLiteral("[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n[Main]\nrgTypeLanguage.ItemIndex=2\n")).toUtf8());
    zentor::InstallSettings install;
    install.defaultDbPassword = QStringLiteral("stock");
    desk = std::make_unique<zentor::PriceDesk>(QStringList{}, install);
    desk->start();
    // The action text is already translated before prepare runs.
    EXPECT_EQ(d().action(QStringLiteral("aOpenPrice"))->text(), QStringLiteral("Open price list"));
    d().prepare();
    ASSERT_TRUE(d().openPrice(home.file(QStringLiteral("price.xlsx"))));
    pick(2, 5, kGood);
    pick(2, 5, kVendor);
    EXPECT_EQ(header(2), QStringLiteral("2. Name+Manufacturer"));
    // Only the column matters for a column command; row 5 is as good as row 6.
    pick(4, 5, kPrice);
    EXPECT_EQ(header(4), QStringLiteral("4. Price"));
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    d().resize(1280, 800);
    d().show();
    QApplication::processEvents();
    EXPECT_TRUE(d().grab().save(folder + QStringLiteral("/designer_en.png")));
    d().hide();
}

// The main window opens the designer modally; when it closes, the supplier box is refilled.
TEST_F(DesignerTest, OpenedFromTheMainWindowAndRefreshesItsSuppliers)
{
    // A supplier with one price row linked to goods 1 and vendor 1, committed before the main
    // window runs.
    zfb::Transaction& tr = desk->dm().taTemp();
    {
        zfb::Query q(tr);
        q.prepare(QStringLiteral("INSERT INTO tsuppliers (fname) VALUES (\"Фарма\") RETURNING id"));
        q.execute();
        const qint64 s = q.asInt(0);
        zfb::Query c(tr);
        c.prepare(QStringLiteral("INSERT INTO tgoodsvendors (fgoods_id, fvendors_id) VALUES (1, 1) RETURNING id"));
        c.execute();
        zfb::Query p(tr);
        p.prepare(QStringLiteral("INSERT INTO tprice (fgoodsvendors_id, fsuppliers_id, fprice) VALUES (:c, :s, 1)"));
        p.setInt("c", c.asInt(0));
        p.setInt("s", s);
        p.execute();
        tr.commitRetaining();
    }
    bool shown = false;
    {
        // ModalCloser waits for a modal widget named fmDesigner, records whether it is the desk's
        // designer and closes it, so the trigger below returns. The closer's scope ends before the
        // checks.
        ztest::ModalCloser closer(QStringLiteral("fmDesigner"), [&](QWidget* w) {
            shown = w == &d();
            w->close();
        });
        desk->fmMain().action(QStringLiteral("aAddSupplier"))->trigger();
    }
    EXPECT_TRUE(shown);
    QComboBox* box = desk->fmMain().supplierBox();
    // After the designer closes, the box holds its first entry plus the one supplier, with the
    // first entry still current.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("Фарма"));
    EXPECT_EQ(box->currentIndex(), 0);
}
