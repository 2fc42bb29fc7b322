// "Автозагрузка" of the prices page, in the price desk started offscreen on the demo
// catalog: the folder of the settings taken in with the log pane, the status bar and the
// progress bar, the supplier box refilled, a second start refused while it runs.
#include "zentor/app/PriceDesk.h"

#include "common/uLogFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/pricelist/windows/TfmDesigner.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/uSqlScript.h"
#include "zentor/matching/uNewGoods.h"
#include "zentor/matching/windows/TfmCompare.h"
#include "zentor/db/TdmPrice.h"
#include "platform/fb/Query.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStringEncoder>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;

qint64 scalar(zentor::PriceDesk& desk, const QString& sql)
{
    zfb::Query q(desk.dm().taTemp());
    q.prepare(sql);
    q.open();
    return q.next() ? q.asInt(0) : -1;
}

TEST(AutoLoadWindow, TakesInTheFolderWithTheWindowsFeedback)
{
    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
    const QString samples = ztest::sourceDir() + QStringLiteral("/samples/pricelists/");
    QStringList seed;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(samples + QStringLiteral("demo_catalog.sql"), &seed, &error)) << error.toStdString();
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), seed, &error)) << error.toStdString();
    const QString folder = home.file(QStringLiteral("auto/"));
    home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=0\nchbCheckedDoublePrice=0\n"
                                                             "leAutoLoad.Text=") + folder +
                                              QStringLiteral("\n[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"))
                                                 .toUtf8());
    home.write(QStringLiteral("auto/lists.zip"),
               ztest::writeArchive("zip", {{QStringLiteral("январь/optima_farm.xlsx"), readAll(samples + QStringLiteral("optima_farm.xlsx"))}}));
    home.write(QStringLiteral("auto/venta.xls"), readAll(samples + QStringLiteral("venta.xls")));
    // a current folder of its own: nothing of the load may land there
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    struct Back {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{before};

    zentor::InstallSettings install;
    install.defaultDbPassword = QStringLiteral("stock");
    zentor::PriceDesk desk({}, install);
    desk.start();
    zentor::TfmMain& w = desk.fmMain();
    w.resize(1280, 800);
    w.show();
    w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    QAction* autoLoad = w.action(QStringLiteral("aPriceLoadAuto"));
    ASSERT_TRUE(autoLoad->isEnabled());
    QString compareStatus;
    desk.fmCompare().execDialog = [&](QDialog*) {
        compareStatus = desk.fmCompare().status();
        return 0;
    };

    // While a list is being loaded: the status bar names it, both load actions are off and
    // a second start is refused.
    bool tried = false, enabledMeanwhile = true;
    QString statusMeanwhile;
    auto pane = [&] { return w.meMain()->toPlainText(); };
    QObject::connect(w.meMain(), &QPlainTextEdit::textChanged, [&] {
        if (tried || !pane().contains(QStringLiteral("пробегаем по всему прайсу")))
            return;
        tried = true;
        enabledMeanwhile = autoLoad->isEnabled();
        statusMeanwhile = w.statusBar()->currentMessage();
        desk.aPriceLoadAutoExecute();
        desk.aPriceLoadManualExecute();
    });
    autoLoad->trigger();

    EXPECT_TRUE(tried);
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_EQ(statusMeanwhile, folder + QStringLiteral("venta.xls"));
    EXPECT_EQ(pane().count(QStringLiteral("Загрузка прайса уже идёт")), 2);
    EXPECT_TRUE(autoLoad->isEnabled());
    EXPECT_FALSE(desk.loading());
    const QString log = pane();
    EXPECT_TRUE(log.contains(QStringLiteral("Распакован архив-") + folder + QStringLiteral("lists.zip")));
    EXPECT_LT(log.indexOf(QStringLiteral("Успешаная загрузка-") + folder + QStringLiteral("venta.xls\" ***")),
              log.indexOf(QStringLiteral("Успешаная загрузка-") + folder + QStringLiteral("optima_farm.xlsx\" ***")));
    EXPECT_TRUE(log.contains(QStringLiteral("Автозагрузка завершена. Загружено прайсов-2/2")));
    EXPECT_EQ(w.pbMain()->value(), 0);
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    auto* suppliers = w.findChild<QComboBox*>(QStringLiteral("cbSuppliers2"));
    ASSERT_TRUE(suppliers);
    EXPECT_EQ(suppliers->count(), 3);  // "Все" and the two suppliers loaded
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
    // the new lines of both lists are offered as after a manual load
    EXPECT_EQ(compareStatus, QStringLiteral("Добавлено ") + QString::number(desk.newLines().recordCount()) +
                                 QStringLiteral(" товаров"));
    EXPECT_GT(desk.newLines().recordCount(), 0);
    // the lists loaded are put away, so the next run does not load them again
    EXPECT_EQ(QDir(folder + QStringLiteral("loaded")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("optima_farm.xlsx"), QStringLiteral("venta.xls")}));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("export/sl_change_1.csv"))));
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("sl_change_*")}, QDir::Files).isEmpty());

    const QString shots = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(shots));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/autoload_ru.png")));
    w.hide();
}

// A manual load of one supplier, then an automatic load of two others: the new lines of
// the automatic load are offered, and completing them writes every line's price under the
// supplier whose list it came from, not under the supplier of the manual load.
TEST(AutoLoadWindow, NewLinesKeepTheirOwnSupplier)
{
    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
    const QString samples = ztest::sourceDir() + QStringLiteral("/samples/pricelists/");
    QStringList seed;
    QString error;
    ASSERT_TRUE(zentor::fReadSqlStatements(samples + QStringLiteral("demo_catalog.sql"), &seed, &error)) << error.toStdString();
    ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), seed, &error)) << error.toStdString();
    const QString folder = home.file(QStringLiteral("auto/"));
    home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=0\nchbCheckedDoublePrice=0\n"
                                                             "leAutoLoad.Text=") + folder +
                                              QStringLiteral("\n[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"))
                                                 .toUtf8());
    // Two lists of goods the catalog does not know yet: one of the demo supplier with a CSV
    // layout, one of a supplier of the same layout under another heading.
    ASSERT_TRUE(zentor::fRunSqlStatements(
        ws.params(),
        {QStringLiteral("INSERT INTO tsuppliers(fname,ffullname,fedrpou) VALUES('Фарм-Схід','ТОВ «Фарм-Схід»','34678901')"),
         QStringLiteral("INSERT INTO tconfig_loadprice(fsuppliers_id,fbeginrow,fmorion,fgood,fvendor,fprice,ftotal,ffitdate,"
                        "fguage,fwithnds,fcurrency,ffindcol,fcheckprice) SELECT id,1,1,2,3,4,5,6,7,1,1,2,'1;1;Код;2;1;Назва;' "
                        "FROM tsuppliers WHERE fedrpou='34678901'")},
        &error))
        << error.toStdString();
    QStringEncoder cp1251("windows-1251");
    home.write(QStringLiteral("auto/medservis.csv"),
               cp1251.encode(QStringLiteral("Морион;Товар;Производитель;Цена;Кол-во;Срок годности;Ед.изм;\r\n"
                                            "990001;Новомед т. 5мг N20;Новий Виробник;10,00;3;31.12.2028;уп;\r\n"
                                            "990002;Новомед т. 10мг N20;Новий Виробник;12,00;4;31.12.2028;уп;\r\n")));
    home.write(QStringLiteral("auto/pharm_east.csv"),
               cp1251.encode(QStringLiteral("Код;Назва;Виробник;Ціна;Кількість;Придатний до;Од.;\r\n"
                                            "990101;Східін сироп 100мл;Східний Завод;55,00;2;30.06.2028;фл;\r\n")));

    zentor::InstallSettings install;
    install.defaultDbPassword = QStringLiteral("stock");
    zentor::PriceDesk desk({}, install);
    desk.start();
    zentor::TfmMain& w = desk.fmMain();
    w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    auto count = [&](const QString& supplier) {
        zfb::Query q(desk.dm().taTemp());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tprice p JOIN tsuppliers s ON s.id=p.fsuppliers_id WHERE s.fname=?"));
        q.setText(0, supplier);
        q.open();
        return q.next() ? q.asInt(0) : -1;
    };

    // the manual load: its new lines are shown and left as they are
    desk.setFileChooser([&](QWidget*, const QString&, const QString&) { return samples + QStringLiteral("optima_farm.xlsx"); });
    int shown = 0;
    desk.fmCompare().execDialog = [&](QDialog*) {
        ++shown;
        return 0;
    };
    w.action(QStringLiteral("aPriceLoadManual"))->trigger();
    ASSERT_EQ(shown, 1);

    // the automatic load: its new lines are shown
    desk.fmCompare().execDialog = [&](QDialog*) {
        ++shown;
        return 0;
    };
    w.action(QStringLiteral("aPriceLoadAuto"))->trigger();
    ASSERT_EQ(shown, 2) << w.meMain()->toPlainText().toStdString();
    zfb::Dataset& lines = desk.newLines();
    ASSERT_EQ(lines.recordCount(), 3);
    QList<qint64> lineSuppliers;
    for (int r = 0; r < lines.recordCount(); ++r)
        lineSuppliers << lines.rowValue(r, lines.fieldIndex(QStringLiteral("fsuppliers_id"))).toLongLong();
    const qint64 medservisId = scalar(desk, QStringLiteral("SELECT id FROM tsuppliers WHERE fname='Медсервіс Захід'"));
    const qint64 eastId = scalar(desk, QStringLiteral("SELECT id FROM tsuppliers WHERE fname='Фарм-Схід'"));
    EXPECT_EQ(lineSuppliers, (QList<qint64>{medservisId, medservisId, eastId}));

    // Completing: every line bound to a goods name and manufacturer that have no card yet,
    // with the source the window kept from the manual load.
    const zmatch::NewLinesSource manual{scalar(desk, QStringLiteral("SELECT id FROM tsuppliers WHERE fname='Оптіма-Фарм'")),
                                        QDateTime::currentDateTime()};
    const qint64 g = scalar(desk, QStringLiteral("SELECT FIRST 1 g.id FROM tgoods g WHERE g.id>1 AND NOT EXISTS(SELECT 1 FROM "
                                                 "tgoodsvendors gv WHERE gv.fgoods_id=g.id AND gv.fvendors_id=2) ORDER BY g.id"));
    ASSERT_GT(g, 0);
    const qint64 optimaBefore = count(QStringLiteral("Оптіма-Фарм"));
    zentor::RecordingFeedback fb;
    while (!lines.isEmpty()) {
        lines.first();
        const qint64 supplier = lines.asInt(QStringLiteral("fsuppliers_id"));
        lines.edit();
        lines.setValue(QStringLiteral("fg_id"), g);
        lines.setValue(QStringLiteral("fv_id"), 2);
        lines.post();
        ASSERT_TRUE(zmatch::pCheckGOODSVENDORS(desk.dm(), lines, manual, {}, QString(), fb, &error)) << error.toStdString();
        EXPECT_EQ(scalar(desk, QStringLiteral("SELECT COUNT(*) FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id "
                                              "WHERE gv.fgoods_id=%1 AND gv.fvendors_id=2 AND p.fsuppliers_id=%2")
                                   .arg(g)
                                   .arg(supplier)),
                  1);
    }
    EXPECT_EQ(count(QStringLiteral("Оптіма-Фарм")), optimaBefore) << "no offer of the supplier of the manual load";
}

// A list no layout recognises, loaded by hand or found by the automatic load: one question
// names it and offers the layout designer opened on it; the empty reports raise no box.
TEST(AutoLoadWindow, AListNoLayoutKnowsOffersTheDesigner)
{
    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
    ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
    const QString folder = home.file(QStringLiteral("auto/"));
    home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=0\nleAutoLoad.Text=") + folder +
                                              QStringLiteral("\n[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"))
                                                 .toUtf8());
    home.write(QStringLiteral("auto/unknown.csv"), "Code;Name;Price\r\n1;X;5\r\n");
    home.write(QStringLiteral("other.csv"), "Code;Name;Price\r\n2;Y;6\r\n");

    zentor::InstallSettings install;
    install.defaultDbPassword = QStringLiteral("stock");
    zentor::PriceDesk desk({}, install);
    desk.start();
    zentor::TfmMain& w = desk.fmMain();
    w.findChild<QToolButton*>(QStringLiteral("tbtnPrice"))->click();
    QStringList designerOn;
    desk.fmDesigner().execDialog = [&](QDialog*) {
        designerOn << desk.fmDesigner().statusText();
        return 0;
    };

    desk.setFileChooser([&](QWidget*, const QString&, const QString&) { return home.file(QStringLiteral("other.csv")); });
    prompter.answers = {true};
    w.action(QStringLiteral("aPriceLoadManual"))->trigger();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].contains(home.file(QStringLiteral("other.csv")))) << prompter.asked[0].toStdString();
    EXPECT_EQ(designerOn, QStringList{home.file(QStringLiteral("other.csv"))});

    prompter.asked.clear();
    prompter.answers = {false};
    w.action(QStringLiteral("aPriceLoadAuto"))->trigger();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].contains(folder + QStringLiteral("unknown.csv"))) << prompter.asked[0].toStdString();
    EXPECT_EQ(designerOn.size(), 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("unknown.csv")));  // not loaded: it stays
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('|')).toStdString();
}

}  // namespace
