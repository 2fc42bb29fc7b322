// The prices page of the main window, offscreen, on a small workspace of its own.
#include "zentor/app/PricesPage.h"

#include "common/uExport.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/PriceDesk.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/uSqlScript.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/windows/TfmCompare.h"
#include "zentor/matching/windows/TfmPriceMatching.h"
#include "zentor/pricelist/uLoadPrice.h"
#include "platform/sheet/read/SheetRead.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <set>

namespace {

using zentor::PriceDesk;

// Names (id: name): 4123 Алоэ, 5 Анальгин, 1234 Аптечка, 123 Бинт, and the paracetamols in
// every letter case; goods cards are 500 + the name's key. Three suppliers; Цитрамон (101)
// has two manufacturers (cards 601, 602).
const char* const kWorkspace[] = {
    "INSERT INTO tsuppliers (id,fname) VALUES (1,'Альфа')",
    "INSERT INTO tsuppliers (id,fname) VALUES (2,'Бета')",
    "INSERT INTO tsuppliers (id,fname) VALUES (3,'Гамма')",
    "INSERT INTO tvendors (id,fname,ftype) VALUES (901,'Дарниця',0)",
    "INSERT INTO tvendors (id,fname,ftype) VALUES (902,'Фармак',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (4123,'Алоэ',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (5,'Анальгин',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (1234,'Аптечка',2)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (123,'Бинт',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (15,'Парацетамол таблетки',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (51,'ПАРАЦЕТАМОЛ СИРОП',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (7,'Детский парацетамол',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (9,'параЦЕТАМОЛ капли',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (10,'ПаРаЦеТаМоЛ свечи',0)",
    "INSERT INTO tgoods (id,fname,ftype) VALUES (101,'Цитрамон',0)",
};

// Each test writes its own settings, starts a PriceDesk on the fixture workspace and drives the
// main window. Messages go to prompter, typed values come from inputs, and the initial values
// offered are kept in initials.
class PricesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
    }
    // Writes zentor.ini with language index 0 and the caller's lines under [Main], which may open
    // further sections such as [Price]. The workspace path goes under [Database]; tests call this
    // before each start() to pick the mode.
    void settings(const QString& main = QString()) const
    {
        home.write(QStringLiteral("zentor.ini"),
                   (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=0\n") + main + QStringLiteral("\n[Database]\nlePathDB.Text=") +
                    ws.path() + QStringLiteral("\n"))
                       .toUtf8());
    }
    // Seeds the workspace through fRunSqlStatements with the fixture's params; every test that
    // uses it calls it before start().
    void seed()
    {
        QStringList sql;
        for (const char* s : kWorkspace)
            sql << QString::fromUtf8(s);
        // Every name but Цитрамон gets one card, keyed 500 + the name's key (5 gives 505), with
        // one Альфа line at 10, in stock, VAT 7.
        for (int g : {4123, 5, 1234, 123, 15, 51, 7, 9, 10}) {
            sql << QStringLiteral("INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id) VALUES (%1,%2,901)").arg(500 + g).arg(g);
            sql << QStringLiteral("INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,ftype,fnds) VALUES (1,%1,10,1,7)").arg(500 + g);
        }
        // Цитрамон: two manufacturers, lines of every supplier; the goods rows' VAT is 20 (the
        // highest of their lines) while one line says 7.
        sql << QStringLiteral("INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id) VALUES (601,101,901)")
            << QStringLiteral("INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id) VALUES (602,101,902)");
        // Each Цитрамон card gets a line from each supplier at 100 + the supplier's id, in stock;
        // supplier 1's line carries VAT 7, the others 20.
        for (int gv : {601, 602})
            for (int s : {1, 2, 3})
                sql << QStringLiteral("INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,ftype,fnds) VALUES (%1,%2,%3,0,1,%4)")
                           .arg(s)
                           .arg(gv)
                           .arg(100 + s)
                           .arg(s == 1 ? 7 : 20);
        QString error;
        ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), sql, &error)) << error.toStdString();
    }
    std::unique_ptr<PriceDesk> start()
    {
        zentor::InstallSettings install;
        install.defaultDbPassword = QStringLiteral("stock");
        auto desk = std::make_unique<PriceDesk>(QStringList{}, install);
        // The desk starts on page 0, the prices page.
        desk->start();
        desk->fmMain().showPage(0);
        // The input box is replaced by one that records the offered initial value and answers with
        // the next queued input, or cancels by returning false when inputs is empty.
        desk->prices().setInputBox([this](const QString&, const QString& initial, QString* value) {
            initials << initial;
            if (inputs.isEmpty())
                return false;
            *value = inputs.takeFirst();
            return true;
        });
        return desk;
    }
    // The ID column of ibqPrice in dataset order: name keys in names mode, card keys in goods
    // mode.
    static QList<qint64> ids(PriceDesk& d)
    {
        QList<qint64> out;
        zfb::Dataset& p = d.dm().ibqPrice();
        for (int r = 0; r < p.recordCount(); ++r)
            out << p.rowValue(r, p.fieldIndex(QStringLiteral("ID"))).toLongLong();
        return out;
    }
    // Returns -1 when the key is not listed.
    static int rowOf(PriceDesk& d, qint64 id) { return int(ids(d).indexOf(id)); }
    // Selects whole rows of dbgPrice by key, taking the grid's row numbers to be the dataset's, as
    // rowOf returns them.
    static void select(PriceDesk& d, const QList<qint64>& keys)
    {
        QTableView* v = d.fmMain().grid(QStringLiteral("dbgPrice"));
        v->clearSelection();
        for (qint64 k : keys)
            v->selectionModel()->select(v->model()->index(rowOf(d, k), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads one integer through its own connection and transaction, so it sees only what the page
    // has committed; it returns -1 when the query gives no row.
    qint64 scalar(const QString& sql)
    {
        zfb::Database db;
        db.open(ws.params());
        zfb::Transaction tr(db);
        tr.start();
        zfb::Query q(tr);
        q.prepare(sql);
        q.open();
        const qint64 v = q.next() ? q.asInt(0) : -1;
        q.close();
        tr.commit();
        return v;
    }
    // The stored markup (or VAT) of every line of a card, "supplier:value" in supplier order.
    QStringList column(const char* col, int gv)
    {
        QStringList out;
        for (int s : {1, 2, 3})
            out << QString::number(s) + QLatin1Char(':') +
                       QString::number(scalar(QStringLiteral("SELECT %1 FROM tprice WHERE fsuppliers_id=%2 AND fgoodsvendors_id=%3")
                                                  .arg(QLatin1String(col))
                                                  .arg(s)
                                                  .arg(gv)));
        return out;
    }
    // The find box serves both the filter and the search mode; sbFilter chooses between them.
    static QLineEdit* find(PriceDesk& d) { return d.fmMain().findChild<QLineEdit*>(QStringLiteral("edPriceFindFilter")); }
    static QToolButton* button(PriceDesk& d, const char* n) { return d.fmMain().findChild<QToolButton*>(QLatin1String(n)); }
    static QString pane(PriceDesk& d) { return d.fmMain().meMain()->toPlainText(); }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    // scoped is declared after prompter, so it is destroyed before the prompter it points to.
    zui::ScopedPrompter scoped{&prompter};
    QStringList inputs, initials;
};

TEST_F(PricesPageTest, FilterModeMatchesTheKeyOfTheModeOrTheNameInFourLetterCases)
{
    seed();
    const struct {
        const char* main;
        const char* text;
        std::set<qint64> expected;
    } cases[] = {
        {"chbOnlyGood.Checked=1", "5", {5, 15, 51}},  // names mode: the name's key
        {"chbOnlyGood.Checked=0", "5", {505, 515, 551, 507, 509, 510}},  // goods mode: the card's key
        {"chbOnlyGood.Checked=1", "парацетамол", {15, 51, 7}},
        {"chbOnlyGood.Checked=1", "ПаРаЦеТаМоЛ", {15, 51, 7, 10}},  // ... and the text as typed
        {"chbOnlyGood.Checked=1", "а\"б' OR 1=1 --", {}},            // a value, never a part of the statement
        {"chbOnlyGood.Checked=1", "", {4123, 5, 1234, 123, 15, 51, 7, 9, 10, 101}},
    };
    // Each case starts a new desk with its own mode, and sbFilter makes the find box filter. In
    // names mode "5" keeps the keys containing 5 (5, 15, 51). Goods mode matches card keys, where
    // 500 + the name's key puts a 5 in 505, 515, 551, 507, 509 and 510.
    for (const auto& c : cases) {
        settings(QString::fromUtf8(c.main));
        auto desk = start();
        button(*desk, "sbFilter")->click();
        // The text is matched as typed, in lower case, in upper case and with a capital first
        // letter. "парацетамол" finds 15, 51 and 7, but not 9 or 10; only the typed form
        // "ПаРаЦеТаМоЛ" also reaches 10.
        find(*desk)->setText(QString::fromUtf8(c.text));
        const QList<qint64> got = ids(*desk);
        EXPECT_EQ(std::set<qint64>(got.begin(), got.end()), c.expected) << c.main << " " << c.text;
        // lbCount shows the number of rows listed.
        EXPECT_EQ(desk->fmMain().findChild<QLabel*>(QStringLiteral("lbCount"))->text(), QString::number(got.size()));
        // No case tells the user anything, the quoted text included.
        EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PricesPageTest, SearchModeMovesToTheFirstRowWhoseKeyOrNameBeginsWithTheText)
{
    seed();
    settings();
    auto desk = start();
    zfb::Dataset& p = desk->dm().ibqPrice();
    // With no mode in the settings, the list holds names ordered by name: Алоэ, Анальгин, Аптечка,
    // Бинт.
    ASSERT_EQ(ids(*desk).mid(0, 4), (QList<qint64>{4123, 5, 1234, 123})) << "ordered by name";
    // Search moves to the first row in list order whose key begins with the text. 1234 (Аптечка)
    // comes before 123 (Бинт), so "123" lands on 1234, and the grid's current row follows.
    find(*desk)->setText(QStringLiteral("123"));
    EXPECT_EQ(p.asInt(QStringLiteral("ID")), 1234);
    EXPECT_EQ(desk->fmMain().grid(QStringLiteral("dbgPrice"))->currentIndex().row(), p.currentRow());
    // Name matching ignores letter case here: "бин" finds Бинт, and all ten names stay listed.
    find(*desk)->setText(QStringLiteral("бин"));
    EXPECT_EQ(p.asInt(QStringLiteral("ID")), 123);
    EXPECT_EQ(p.recordCount(), 10) << "searching filters nothing";
}

TEST_F(PricesPageTest, BoxesFilterBySupplierVatAndAvailability)
{
    seed();
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    auto* suppliers = desk->fmMain().supplierBox();
    // Three suppliers give four entries; the first is the all-suppliers entry that index 0 later
    // restores.
    EXPECT_EQ(suppliers->count(), 4);
    suppliers->setCurrentText(QStringLiteral("Гамма"));
    // Only Гамма offers Цитрамон, so its two cards remain.
    EXPECT_EQ(ids(*desk), (QList<qint64>{601, 602}));
    // The offers of another supplier still show ("показывать варианты и от других поставщиков").
    EXPECT_EQ(desk->dm().ibqOrder().recordCount(), 3);
    suppliers->setCurrentIndex(0);
    // VAT 20 keeps only the Цитрамон cards, since every other card's only line carries 7.
    desk->fmMain().findChild<QComboBox*>(QStringLiteral("cbPriceNDS"))->setCurrentText(QStringLiteral("20"));
    EXPECT_EQ(ids(*desk), (QList<qint64>{601, 602}));
}

TEST_F(PricesPageTest, MergingIsRefusedForEqualNamesAndForAnythingButTwoRows)
{
    seed();
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    zfb::Dataset& p = desk->dm().ibqPrice();
    const qint64 cards = scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors"));
    const qint64 vendors = scalar(QStringLiteral("SELECT COUNT(*) FROM tvendors"));

    p.setCurrentRow(rowOf(*desk, 601));
    select(*desk, {601, 602});
    // 601 and 602 share the name Цитрамон, so merging goods is refused with a hint to merge
    // manufacturers instead.
    desk->fmMain().action(QStringLiteral("aMergeGoods"))->trigger();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Нельзя обьеденять одинаковые наименования. Если нужно обьедените изготовителей!")});

    select(*desk, {601, 602, 505});
    // With three rows selected the refusal goes to the log pane, and neither cards nor
    // manufacturers change.
    desk->fmMain().action(QStringLiteral("aMergeVendors"))->trigger();
    EXPECT_TRUE(pane(*desk).contains(QStringLiteral("Для обьеденения нужно выбрать две строки")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors")), cards);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tvendors")), vendors);

    // Two cards of one name: merging the manufacturers makes them one card, kept in the list.
    prompter.answers = {true};
    p.setCurrentRow(rowOf(*desk, 601));
    select(*desk, {601, 602});
    // One question is asked and answered by the queued Yes. Afterwards card 601 holds all six
    // lines and remains the current row.
    desk->fmMain().action(QStringLiteral("aMergeVendors"))->trigger();
    EXPECT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoodsvendors WHERE fgoods_id=101")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fgoodsvendors_id=601")), 6);
    EXPECT_EQ(p.asInt(QStringLiteral("ID")), 601);
}

TEST_F(PricesPageTest, MarkupCommandReachesTheSelectedRowsOfEverySupplierOrOfTheChosenOne)
{
    seed();
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    zfb::Dataset& p = desk->dm().ibqPrice();
    QAction* markup = desk->fmMain().action(QStringLiteral("aChangeMarkUp"));

    // 15 goes to every line of the three selected cards, whatever the supplier, while the
    // unselected 515 keeps 0; the box offered 0 as its starting value.
    inputs = {QStringLiteral("15")};
    select(*desk, {601, 602, 505});
    markup->trigger();
    EXPECT_EQ(initials, QStringList{QStringLiteral("0")});
    for (int gv : {601, 602})
        EXPECT_EQ(column("fmarkup", gv), (QStringList{"1:15", "2:15", "3:15"})) << gv;
    EXPECT_EQ(scalar(QStringLiteral("SELECT fmarkup FROM tprice WHERE fgoodsvendors_id=505")), 15);
    EXPECT_EQ(scalar(QStringLiteral("SELECT fmarkup FROM tprice WHERE fgoodsvendors_id=515")), 0);

    // With Бета chosen only the Цитрамон cards are listed, and -5 reaches only Бета's lines, so
    // suppliers 1 and 3 keep 15.
    desk->fmMain().supplierBox()->setCurrentText(QStringLiteral("Бета"));
    inputs = {QStringLiteral("-5")};
    select(*desk, {601, 602});
    markup->trigger();
    for (int gv : {601, 602})
        EXPECT_EQ(column("fmarkup", gv), (QStringList{"1:15", "2:-5", "3:15"})) << gv;

    // Not a number: logged, nothing changes.
    inputs = {QStringLiteral("x5")};
    // This run reuses the selection of 601 and 602. After the rejected input the progress bar
    // reads 0 and the list dataset is still open.
    markup->trigger();
    EXPECT_TRUE(pane(*desk).contains(QStringLiteral("Ошибка-")));
    EXPECT_EQ(column("fmarkup", 601), (QStringList{"1:15", "2:-5", "3:15"}));
    EXPECT_EQ(desk->fmMain().pbMain()->value(), 0);
    EXPECT_TRUE(p.isOpen());
}

TEST_F(PricesPageTest, NamesModeMarkupAndVatReachEveryCardOfTheName)
{
    seed();
    // Names mode with chbMarkup set under [Price]; the command acts on the current name 101, which
    // covers both its cards.
    settings(QStringLiteral("chbOnlyGood.Checked=1\n[Price]\nchbMarkup.Checked=1"));
    auto desk = start();
    zfb::Dataset& p = desk->dm().ibqPrice();
    p.setCurrentRow(rowOf(*desk, 101));
    inputs = {QStringLiteral("10")};
    desk->fmMain().action(QStringLiteral("aChangeMarkUp"))->trigger();
    for (int gv : {601, 602})
        EXPECT_EQ(column("fmarkup", gv), (QStringList{"1:10", "2:10", "3:10"})) << gv;
    // The offers show the new retail price at once: price + 10 %.
    zfb::Dataset& o = desk->dm().ibqOrder();
    // A name's offers are both cards' lines, six here. Each retail price is its price plus 10 %,
    // so 101 becomes 111.1.
    ASSERT_EQ(o.recordCount(), 6);
    o.first();
    EXPECT_NEAR(o.asDouble(QStringLiteral("FPRICE_OUT")), o.asDouble(QStringLiteral("FPRICE")) * 1.1, 1e-9);

    inputs = {QStringLiteral("7")};
    // The VAT box offers the row's value, 20. 7 then goes to all six lines, and since every other
    // line already had 7, none differs anywhere.
    desk->fmMain().action(QStringLiteral("aChangePDV"))->trigger();
    EXPECT_EQ(initials.last(), QStringLiteral("20")) << "the row's VAT is offered";
    for (int gv : {601, 602})
        EXPECT_EQ(column("fnds", gv), (QStringList{"1:7", "2:7", "3:7"})) << gv;
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fnds<>7")), 0);
    // The list is reopened on the same name after the change.
    EXPECT_EQ(p.asInt(QStringLiteral("ID")), 101) << "back on the row";
}

TEST_F(PricesPageTest, TheRetailPriceUsesTheGoodsRowVat)
{
    seed();
    // Gradation is on. The …10 keys hold 50 under sgnotNDS and 10 under sgwithNDS, and the …00
    // keys hold 0.
    settings(QStringLiteral("chbOnlyGood.Checked=0\n[Price]\nchbGradacia.Checked=1\nsgnotNDS00=0\nsgnotNDS10=50\n"
                            "sgwithNDS00=0\nsgwithNDS10=10"));
    auto desk = start();
    desk->dm().ibqPrice().setCurrentRow(rowOf(*desk, 601));
    zfb::Dataset& o = desk->dm().ibqOrder();
    ASSERT_EQ(o.recordCount(), 3);
    // All three lines are expected at 1.1 times their price, none at 1.5, so the row's VAT of 20
    // decides even for supplier 1's VAT-7 line.
    for (o.first(); !o.eof(); o.next())  // the line of supplier 1 says VAT 7, the row 20
        EXPECT_NEAR(o.asDouble(QStringLiteral("FPRICE_OUT")), o.asDouble(QStringLiteral("FPRICE")) * 1.1, 1e-9);
}

TEST_F(PricesPageTest, ClearingWithAllDeletesEveryLineAfterOneQuestion)
{
    seed();
    settings();
    auto desk = start();
    // The two answers serve the two runs: No for the first, Yes for the second.
    prompter.answers = {false, true};
    desk->fmMain().action(QStringLiteral("aPriceClear"))->trigger();
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice")), 0) << "No keeps everything";
    desk->fmMain().action(QStringLiteral("aPriceClear"))->trigger();
    EXPECT_EQ(prompter.asked.size(), 2);
    // The question names the supplier as "Все", and both questions are asked as destructive.
    EXPECT_EQ(prompter.asked.last(), fTrs(QStringLiteral("Видалення прайсу постачальника")) + QStringLiteral("-\"Все\"?"));
    EXPECT_EQ(prompter.destructive, prompter.asked) << "asked with No as the default";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice")), 0);
    // After Yes the supplier box keeps only its first entry and the list is empty.
    EXPECT_EQ(desk->fmMain().supplierBox()->count(), 1);
    EXPECT_EQ(desk->dm().ibqPrice().recordCount(), 0);
    EXPECT_TRUE(pane(*desk).contains(fTrs(QStringLiteral("Успешно выполнено-"))));
}

TEST_F(PricesPageTest, PageButtonsEnableTheActionsOfTheirPageAndCatalogActionsSayTheModuleIsMissing)
{
    seed();
    settings();
    auto desk = start();
    zentor::TfmMain& w = desk->fmMain();
    // On the prices page its commands are on and the order command is off; page 1 reverses this.
    EXPECT_TRUE(w.action(QStringLiteral("aPriceClear"))->isEnabled());
    EXPECT_TRUE(w.action(QStringLiteral("aExportPriceOld"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("aCreateOrder"))->isEnabled());
    w.showPage(1);
    EXPECT_FALSE(w.action(QStringLiteral("aPriceClear"))->isEnabled());
    EXPECT_TRUE(w.action(QStringLiteral("aCreateOrder"))->isEnabled());

    w.action(QStringLiteral("aGoods"))->trigger();
    // aGoods reports that the module libcatalog.so was not found.
    EXPECT_EQ(prompter.told, QStringList{fTrs(QStringLiteral("Не найден модуль-")) + QStringLiteral("libcatalog.so")});
}

// The prices page on the sample data that a first run puts into a new workspace: the demo
// catalog and the three suppliers' price lists through the loader.
TEST_F(PricesPageTest, Screenshot)
{
    QStringList demo;
    QString error;
    // The demo catalog statements run first. Each sample price file then goes through the loader
    // on a separate TdmPrice connection, which is disconnected before the desk starts.
    ASSERT_TRUE(zentor::fReadSqlStatements(ztest::sourceDir() + QStringLiteral("/samples/pricelists/demo_catalog.sql"), &demo, &error));
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), demo, &error)) << error.toStdString();
    {
        TdmPrice dm;
        ASSERT_TRUE(dm.connectDatabase(ws.params(), &error)) << error.toStdString();
        zentor::NullFeedback quiet;
        for (const char* f : {"optima_farm.xlsx", "venta.xls", "medservis_zahid.csv"}) {
            zprice::LoadPriceOptions options;
            options.reportViewer.clear();
            zprice::LoadPriceResult result;
            // The current folder is set to the program folder before every load.
            QDir::setCurrent(home.path());
            ASSERT_TRUE(zprice::pLoadPrice(dm, ztest::sourceDir() + QStringLiteral("/samples/pricelists/") + QLatin1String(f), options,
                                           quiet, &result, nullptr, &error))
                << f << error.toStdString();
        }
        dm.disconnectDatabase();
    }
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    zentor::TfmMain& w = desk->fmMain();
    // The window is shown at 1280×800 and the prices tab clicked; row 2 is made current so the
    // offers grid holds three suppliers' lines.
    w.resize(1280, 800);
    w.show();
    w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    zfb::Dataset& p = desk->dm().ibqPrice();
    ASSERT_GE(p.recordCount(), 20);
    p.setCurrentRow(2);
    EXPECT_EQ(desk->dm().ibqOrder().recordCount(), 3) << "three suppliers side by side";
    // Events are processed so the window is painted before grab(); the picture goes to the
    // screenshots folder beside ZENTOR_BIN_DIR.
    QApplication::processEvents();
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/prices_page.png")));
    w.hide();
}

}  // namespace

namespace {

// Enter on the goods list opens the order quantity of the current offer; Enter there stores
// it at once and returns to the list. "Удалить позицию" deletes the current offer.
TEST_F(PricesPageTest, EnterEditsTheOrderQuantityAndDeletePositionRemovesTheOffer)
{
    seed();
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    zentor::TfmMain& w = desk->fmMain();
    // The window is shown and made active so key clicks and focus changes take effect.
    w.show();
    QApplication::setActiveWindow(&w);
    QTableView* goods = w.grid(QStringLiteral("dbgPrice"));
    QTableView* offers = w.grid(QStringLiteral("dbgOrder"));
    desk->dm().ibqPrice().setCurrentRow(rowOf(*desk, 601));
    zfb::Dataset& o = desk->dm().ibqOrder();
    ASSERT_EQ(o.recordCount(), 3);
    // line is the first offer's id, the one that Enter edits.
    const qint64 line = o.asInt(QStringLiteral("ID"));
    goods->setFocus();
    // Enter on the goods grid must put the focus in an editor inside the offers grid.
    QTest::keyClick(goods, Qt::Key_Return);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(offers->isAncestorOf(editor)) << "the offers grid edits";
    QTest::keyClicks(editor, QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 3; ++i)  // the delegate posts and closes the editor queued, then the focus moves
        QApplication::processEvents();
    // The quantity 7 is stored in forder of that line, and focus is back on the goods grid.
    EXPECT_EQ(scalar(QStringLiteral("SELECT forder FROM tprice WHERE id=%1").arg(line)), 7);
    EXPECT_EQ(QApplication::focusWidget(), goods);

    // The card is made current again, then the second offer is deleted from tprice, leaving two in
    // the offers dataset.
    desk->dm().ibqPrice().setCurrentRow(rowOf(*desk, 601));
    o.setCurrentRow(1);
    const qint64 second = o.asInt(QStringLiteral("ID"));
    w.action(QStringLiteral("aDeletePosition"))->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE id=%1").arg(second)), 0);
    EXPECT_EQ(o.recordCount(), 2);
    w.hide();
}

}  // namespace

namespace {

// "Экспорт прайса по поставщику" writes the chosen supplier's lines (standard and own texts
// side by side) to expprcsup.csv in the current folder and opens it; with "Все" nothing.
TEST_F(PricesPageTest, SupplierExportWritesTheChosenSuppliersLines)
{
    seed();
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    // The export writes to the current folder, so that folder is set to the program folder.
    QDir::setCurrent(home.path());
    QStringList opened;
    // The opener records each file instead of opening it.
    zexport::ScopedOpener so([&opened](const QString&, const QString& file) {
        opened << file;
        return true;
    }, home.path());
    QAction* exportSupplier = desk->fmMain().action(QStringLiteral("aExportPriceSupplier"));
    // With the all-suppliers entry nothing is written or opened.
    exportSupplier->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("expprcsup.csv"))));

    desk->fmMain().supplierBox()->setCurrentText(QStringLiteral("Гамма"));
    exportSupplier->trigger();
    ASSERT_EQ(opened.size(), 1);
    QFile f(home.file(QStringLiteral("expprcsup.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read as windows-1251. Гамма has a line on each of the two Цитрамон cards.
    const QString text = QStringDecoder("windows-1251").decode(f.readAll());
    EXPECT_EQ(text.count(QStringLiteral("Цитрамон")), 2) << text.toStdString();
    // Every column, the manufacturer's name and the line's own codes included.
    EXPECT_TRUE(text.startsWith(QStringLiteral("ID;FNAME;FGOOD;FNAME1;FVENDOR;FMORION;FMORION1;FBARCODE;FBARCODE1;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Фармак"))) << text.toStdString();
}

// "Экспорт прайса (старый вариант)": the comparison sheet of the list as the page filters
// it, saved where the dialog says (starting in the export folder) and opened.
TEST_F(PricesPageTest, ComparisonSheetOfTheListAsItStands)
{
    seed();
    settings(QStringLiteral("chbOnlyGood.Checked=0"));
    auto desk = start();
    QStringList opened, suggested;
    zexport::ScopedOpener so([&opened](const QString&, const QString& file) {
        opened << file;
        return true;
    }, home.path());
    const QString chosen = home.file(QStringLiteral("cmp"));
    // The save chooser records the suggested start and returns a name without extension; the
    // opened file shows ".xlsx" added.
    desk->prices().setSaveChooser([&](const QString&, const QString& start, const QString&) {
        suggested << start;
        return chosen;
    });
    QLineEdit* find = desk->fmMain().findChild<QLineEdit*>(QStringLiteral("edPriceFindFilter"));
    // sbFilter makes the find box filter, so "цитр" narrows the list the sheet is built from to
    // the two Цитрамон cards.
    desk->fmMain().findChild<QToolButton*>(QStringLiteral("sbFilter"))->click();
    find->setText(QStringLiteral("цитр"));
    desk->fmMain().action(QStringLiteral("aExportPriceOld"))->trigger();

    ASSERT_EQ(suggested.size(), 1);
    // The dialog starts in the export folder inside the program folder.
    EXPECT_EQ(QFileInfo(suggested.first()).absolutePath(), QFileInfo(home.file(QStringLiteral("export"))).absoluteFilePath());
    ASSERT_EQ(opened, QStringList{chosen + QStringLiteral(".xlsx")});
    zsheet::Table t;
    std::string why;
    ASSERT_TRUE(zsheet::readWorkbookFile(opened.first().toStdString(), t, {}, &why)) << why;
    // Seven rows come before the data: title, date, filters, legend and the two header rows among
    // them.
    EXPECT_EQ(t.rowCount(), 7 + 2) << "the two Цитрамон cards";
    // Supplier names sit over pairs of columns, Альфа at column 3 and Гамма at 7. Row 7 is card
    // 601 (Дарниця sorts before Фармак), where Альфа asks 101.
    EXPECT_EQ(std::string(t.plain(5, 3)), "Альфа");
    EXPECT_EQ(std::string(t.plain(5, 7)), "Гамма");
    EXPECT_EQ(std::string(t.plain(7, 1)), "Цитрамон");
    EXPECT_EQ(std::string(t.plain(7, 3)), "101");
    EXPECT_TRUE(std::string(t.plain(2, 0)).find("Фильтр: цитр") != std::string::npos) << t.plain(2, 0);
}

}  // namespace

namespace {

// After a restart "Новые товары" lists the lines whose names are still automatic, read from
// the workspace; binding one to a standard name shows the merged row at once.
TEST_F(PricesPageTest, NewGoodsAfterARestartAndTheMergedRowAtOnceAfterBinding)
{
    seed();
    settings();
    auto desk = start();
    ASSERT_TRUE(ids(*desk).contains(1234));  // "Аптечка", created from a price line (type 2)
    zentor::TfmCompare& compare = desk->fmCompare();
    zentor::TfmPriceMatching& matching = desk->fmPriceMatching();
    int lines = -1;
    // execDialog stands in for showing each dialog. For the compare dialog it records how many new
    // lines are listed and runs the compare command, which brings the matching dialog through the
    // same hook. There the only line, Аптечка, is bound to Бинт (123) and the dialog is closed.
    compare.execDialog = [&](QDialog* d) {
        if (d == &compare) {
            lines = desk->newLines().recordCount();
            compare.aCompareGoodsExecute();
        } else if (d == &matching) {
            EXPECT_EQ(matching.matching()->matching().recordCount(), 1);
            EXPECT_EQ(matching.matching()->matching().asString(QStringLiteral("foldname")), QStringLiteral("Аптечка"));
            matching.matching()->bindTo({}, 123, QStringLiteral("Бинт"));
            d->done(0);
        }
        return 0;
    };
    // Exactly one new line, Аптечка, is listed on entry.
    desk->aNewGoodsExecute();
    EXPECT_EQ(lines, 1);
    // no stale row of the merged name; the standard name's row has the offer
    EXPECT_FALSE(ids(*desk).contains(1234));
    ASSERT_TRUE(ids(*desk).contains(123));
    desk->dm().ibqPrice().setCurrentRow(rowOf(*desk, 123));
    EXPECT_GE(desk->dm().ibqOrder().recordCount(), 1);
    // The automatic name is deleted from tgoods, and tlistgoods maps the text Аптечка to 123.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE id=1234")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT fgoods_id FROM tlistgoods WHERE fname='Аптечка'")), 123);
}

}  // namespace
