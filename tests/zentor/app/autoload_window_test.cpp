// "Автозагрузка" of the prices page, in the price desk started offscreen on the demo
// catalog: the folder of the settings taken in with the log pane, the status bar and the
// progress bar, the supplier box refilled, a second start refused while it runs.
#include "zentor/app/PriceDesk.h"

#include "common/uLogFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/uSqlScript.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    // the loader's change lists go to the current folder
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

    const QString shots = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(shots));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/autoload_ru.png")));
    w.hide();
}

}  // namespace
