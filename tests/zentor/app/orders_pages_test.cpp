// The order pages of the main window, offscreen on a workspace of their own: the actions of
// each page, the double click, "Изменить", the archive's actions, the import of an order
// file, and screenshots of both pages on the demo data.
#include "zentor/app/OrdersPages.h"

#include "common/uExport.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/PriceDesk.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/uSqlScript.h"
#include "zentor/db/TdmPrice.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

using zentor::PriceDesk;

class OrdersPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
        ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/blanks"), home.file(QStringLiteral("blanks"))));
        home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=0\n[Database]\nlePathDB.Text=") +
                                                  ws.path() + QStringLiteral("\n")).toUtf8());
    }
    std::unique_ptr<PriceDesk> start()
    {
        zentor::InstallSettings install;
        install.defaultDbPassword = QStringLiteral("stock");
        auto desk = std::make_unique<PriceDesk>(QStringList{}, install);
        desk->start();
        return desk;
    }
    static void exec(PriceDesk& d, const QString& sql)
    {
        zfb::Query q(d.dm().taTemp());
        q.setParamCheck(false);
        q.prepare(sql);
        q.execute();
        d.dm().commitRetaining();
    }
    static std::map<qint64, qint64> ordered(PriceDesk& d)
    {
        std::map<qint64, qint64> out;
        zfb::Query q(d.dm().taTemp());
        q.prepare(QStringLiteral("SELECT id,forder FROM tprice WHERE forder<>0 ORDER BY id"));
        q.open();
        while (q.next())
            out[q.asInt(0)] = q.asInt(1);
        return out;
    }
    static void page(PriceDesk& d, const char* button)
    {
        d.fmMain().findChild<QToolButton*>(QLatin1String(button))->click();
    }
    static bool enabled(PriceDesk& d, const char* action) { return d.fmMain().action(QLatin1String(action))->isEnabled(); }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
};

const QStringList kRows = {
    "INSERT INTO tsuppliers (id, fname, femail) VALUES (1001, 'Альфа', 'alpha@example.com')",
    "INSERT INTO tsuppliers (id, fname) VALUES (1002, 'Бета')",
    "INSERT INTO tgoods (id, fname, ftype) VALUES (2001, 'Аспирин', 0)",
    "INSERT INTO tgoods (id, fname, ftype) VALUES (2002, 'Бинт', 0)",
    "INSERT INTO tvendors (id, fname, ftype) VALUES (3001, 'Дарница', 0)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id) VALUES (4001, 2001, 3001)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id) VALUES (4002, 2002, 3001)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, forder, fcodeout) VALUES (5001, 1001, 4001, 10.0, 1, 5, 3, 11)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, forder, fcodeout) VALUES (5002, 1001, 4002, 1.5, 1, 2, 10, 12)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, fcodeout) VALUES (5003, 1002, 4001, 9.0, 1, 5, 21)",
};

// Each page enables its own order actions; the order-building page moves and changes
// quantities and creates the order; the archive opens, saves, corrects and deletes it.
TEST_F(OrdersPagesTest, BuildingAndArchivePages)
{
    auto desk = start();
    PriceDesk& d = *desk;
    for (const QString& s : kRows)
        exec(d, s);
    zentor::OrdersPages& pages = d.fmMain().orders();
    EXPECT_TRUE(enabled(d, "aImportOrder"));
    EXPECT_FALSE(enabled(d, "aCreateOrder"));

    page(d, "tbtnSelect");
    for (const char* a : {"aCreateOrder", "aClearOrder", "aRecalcOrders", "aChangeOrder"})
        EXPECT_TRUE(enabled(d, a)) << a;
    for (const char* a : {"aSendOrder", "aSaveOrder", "aOpenExcel", "aCorrectOrder", "aDeleteOrder"})
        EXPECT_FALSE(enabled(d, a)) << a;
    TdmPrice& dm = d.dm();
    ASSERT_TRUE(dm.ibqSelectSuppliers().locate(QStringLiteral("FNAME"), QStringLiteral("Альфа")));
    ASSERT_EQ(dm.ibqSelectPrice().recordCount(), 2);
    EXPECT_EQ(d.fmMain().grid(QStringLiteral("dbgSelectOrder"))->toolTip(), QStringLiteral("Двойной щелчёк для изменения к-ства"));

    // "Изменить": a text that is no whole number is refused and told; a number is set and the
    // list stays on the same line.
    ASSERT_TRUE(dm.ibqSelectPrice().locate(QStringLiteral("FGOOD"), QStringLiteral("Бинт")));
    QString answer = QStringLiteral("1,5");
    QString preset;
    pages.setQuantityPrompt([&](QWidget*, const QString&, const QString& p, QString* text) {
        preset = p;
        *text = answer;
        return true;
    });
    d.fmMain().action(QStringLiteral("aChangeOrder"))->trigger();
    EXPECT_EQ(preset, QStringLiteral("10"));
    ASSERT_EQ(prompter.told.size(), 1);
    EXPECT_TRUE(prompter.told.first().startsWith(QStringLiteral("Неверное количество-")));
    answer = QStringLiteral("12");
    d.fmMain().action(QStringLiteral("aChangeOrder"))->trigger();
    EXPECT_EQ(ordered(d), (std::map<qint64, qint64>{{5001, 3}, {5002, 12}}));
    EXPECT_EQ(dm.ibqSelectPrice().asString(QStringLiteral("FGOOD")), QStringLiteral("Бинт"));

    // The double click on Beta's line of Аспирин moves the quantity there.
    ASSERT_TRUE(dm.ibqSelectPrice().locate(QStringLiteral("FGOOD"), QStringLiteral("Аспирин")));
    ASSERT_TRUE(dm.ibqSelectOrder().locate(QStringLiteral("FNAME"), QStringLiteral("Бета")));
    QTableView* offers = d.fmMain().grid(QStringLiteral("dbgSelectOrder"));
    emit offers->doubleClicked(offers->model()->index(dm.ibqSelectOrder().currentRow(), 0));
    EXPECT_EQ(ordered(d), (std::map<qint64, qint64>{{5002, 12}, {5003, 3}}));
    EXPECT_EQ(dm.ibqSelectSuppliers().asString(QStringLiteral("FNAME")), QStringLiteral("Альфа")) << "back on the same supplier";

    d.fmMain().action(QStringLiteral("aCreateOrder"))->trigger();
    EXPECT_EQ(ordered(d), (std::map<qint64, qint64>{{5003, 3}}));
    // Only suppliers with an order are listed.
    EXPECT_EQ(dm.ibqSelectSuppliers().recordCount(), 1);
    EXPECT_EQ(dm.ibqSelectSuppliers().asString(QStringLiteral("FNAME")), QStringLiteral("Бета"));

    page(d, "tbtnArch");
    for (const char* a : {"aSendOrder", "aSaveOrder", "aOpenExcel", "aCorrectOrder", "aDeleteOrder"})
        EXPECT_TRUE(enabled(d, a)) << a;
    EXPECT_FALSE(enabled(d, "aCreateOrder"));
    ASSERT_EQ(dm.ibqOrderArch().recordCount(), 1);
    EXPECT_EQ(dm.ibqOrderArchItems().recordCount(), 1);
    EXPECT_DOUBLE_EQ(dm.ibqOrderArch().asDouble(QStringLiteral("FSUMMA")), 18.0);
    // The item's quantity is edited in its grid and the entry's sum follows.
    QAbstractItemModel* items = d.fmMain().grid(QStringLiteral("dbgOrderArchItems"))->model();
    int qty = -1;
    for (int c = 0; c < items->columnCount(); ++c)
        if (items->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Кол-во"))
            qty = c;
    ASSERT_GE(qty, 0);
    EXPECT_TRUE(items->flags(items->index(0, qty)) & Qt::ItemIsEditable);
    ASSERT_TRUE(items->setData(items->index(0, qty), 14, Qt::EditRole));
    EXPECT_DOUBLE_EQ(dm.ibqOrderArch().asDouble(QStringLiteral("FSUMMA")), 21.0);

    // "Окрыть в Excel" opens the form with the desktop's handler; "Сохранить заказ" writes an
    // .xlsx whatever the name chosen.
    QTemporaryDir dir;
    QStringList opened;
    zexport::ScopedOpener opener([&](const QString&, const QString& file) { opened << file; return true; }, dir.path());
    d.fmMain().action(QStringLiteral("aOpenExcel"))->trigger();
    EXPECT_EQ(opened.size(), 1);
    pages.setSaveChooser([&](QWidget*, const QString&, const QString&) { return dir.filePath(QStringLiteral("saved.xls")); });
    d.fmMain().action(QStringLiteral("aSaveOrder"))->trigger();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("saved.xlsx"))).isFile());

    // Sending without mail settings says so and leaves the entry unsent.
    prompter.told.clear();
    d.fmMain().action(QStringLiteral("aSendOrder"))->trigger();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Отсутствуют настройки эл.почты")});

    // "Подкорректировать" puts the quantity back and shows the order-building page.
    d.fmMain().action(QStringLiteral("aCorrectOrder"))->trigger();
    EXPECT_EQ(d.fmMain().currentPage(), 1);
    EXPECT_EQ(ordered(d), (std::map<qint64, qint64>{{5002, 14}, {5003, 3}}));

    // "Удалить заказ" removes an entry and its items.
    d.fmMain().action(QStringLiteral("aCreateOrder"))->trigger();
    page(d, "tbtnArch");
    ASSERT_EQ(dm.ibqOrderArch().recordCount(), 1);
    d.fmMain().action(QStringLiteral("aDeleteOrder"))->trigger();
    EXPECT_EQ(dm.ibqOrderArch().recordCount(), 0);
    zfb::Query q(dm.taTemp());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM torderarchitems"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt(0), 0);
}

// "Загрузить заказ из файла" writes the names it did not find into the export folder (here
// the program folder's), not the current folder, and says where.
TEST_F(OrdersPagesTest, ImportWritesTheNotFoundListInTheExportFolder)
{
    auto desk = start();
    PriceDesk& d = *desk;
    for (const QString& s : kRows)
        exec(d, s);
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    home.write(QStringLiteral("order.csv"), QStringLiteral("Товар;Кол-во\r\nБинт;4\r\nБИНТ;1\r\n").toUtf8());
    d.fmMain().orders().setOpenChooser([&](QWidget*, const QString&, const QString&) { return home.file(QStringLiteral("order.csv")); });
    d.fmMain().action(QStringLiteral("aImportOrder"))->trigger();
    QDir::setCurrent(before);
    EXPECT_EQ(ordered(d), (std::map<qint64, qint64>{{5001, 3}, {5002, 4}}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("notfount.txt"))));
    const QString list = home.file(QStringLiteral("export/notfount.txt"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xc1\xc8\xcd\xd2\r\n"));  // "БИНТ" in CP1251
    EXPECT_TRUE(d.fmMain().meMain()->toPlainText().contains(QStringLiteral("Ненайденные товары сохранены в файл-") + list));
}

// Both pages on the demo data, kept with the other screenshots.
TEST_F(OrdersPagesTest, Screenshots)
{
    QStringList demo;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(ztest::sourceDir() + QStringLiteral("/samples/demo_workspace.sql"), &demo, &error))
        << error.toStdString();
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), demo, &error)) << error.toStdString();
    auto desk = start();
    PriceDesk& d = *desk;
    // Quantities on a few lines of every supplier, and one order already in the archive.
    exec(d, QStringLiteral("UPDATE tprice SET forder=MOD(id,7)+1 WHERE MOD(id,3)=0"));
    zentor::TfmMain& w = d.fmMain();
    w.resize(1280, 800);
    w.show();
    page(d, "tbtnSelect");
    TdmPrice& dm = d.dm();
    ASSERT_GT(dm.ibqSelectSuppliers().recordCount(), 1);
    dm.ibqSelectSuppliers().last();
    w.action(QStringLiteral("aCreateOrder"))->trigger();
    dm.ibqSelectSuppliers().first();
    ASSERT_GT(dm.ibqSelectPrice().recordCount(), 0);
    const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/orders_building.png")));
    page(d, "tbtnArch");
    ASSERT_EQ(dm.ibqOrderArch().recordCount(), 1);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/orders_archive.png")));
}

}  // namespace
