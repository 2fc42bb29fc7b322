/*
 * Sets up and drives the application: start() reads the interface language, creates the main
 * window and the child windows around the data module, links them, wires the actions, builds the
 * export menu, reads the settings and connects the database, and run() then shows the main window
 * and enters the event loop. The settings in m_settings are shared by the windows and the load,
 * and written back when the main window closes or the settings dialog is accepted. A price load is
 * bracketed by a LoadRun, which keeps m_loading set and the action disabled until the run object
 * dies, while m_stopLoad lets a closing window stop it. The lines of the last load stay in
 * m_newLines for the comparison window.
 */
#include "zentor/app/PriceDesk.h"

#include "common/uLang.h"
#include "common/uLangData.h"
#include "common/uLogFile.h"
#include "common/widgets/ActionGuard.h"
#include "common/uUtils.h"
#include "platform/fbwidgets/GridColumns.h"
#include "platform/os/Os.h"
#include "zentor/app/DirectoryImportActions.h"
#include "zentor/app/TfmAbout.h"
#include "zentor/app/TfmAttributes.h"
#include "zentor/matching/windows/TfmCompare.h"
#include "zentor/app/TfmConfig.h"
#include "zentor/pricelist/windows/TfmDesigner.h"
#include "zentor/app/OrdersPages.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/PricesPage.h"
#include "zentor/matching/windows/TfmPriceMatching.h"
#include "zentor/app/TfmPromo.h"
#include "zentor/matching/windows/TfmRepairsTable.h"
#include "zentor/matching/windows/TfmSQLManager.h"
#include "zentor/app/StructureCheck.h"
#include "zentor/pricelist/windows/TfmSuppliersAdd.h"
#include "zentor/app/UpdateActions.h"
#include "zentor/app/uExportMenu.h"
#include "zentor/app/uGridFiles.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uRepairs.h"
#include "zentor/pricelist/uAutoLoad.h"
#include "zentor/pricelist/uLoadPrice.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>

namespace zentor {

namespace {

// Applies the grid's column file, or fits the columns to their contents once when it has
// none yet, and marks the grid loaded. False (the reason in *error) for a file that cannot be used.
bool loadGridColumns(QTableView* view, const QString& programFolder, QString* error)
{
    // Whether a stored file exists is tested separately from the load result, so a grid without a
    // file gets its one-time fit whatever the load reports.
    const bool haveFile = QFileInfo::exists(fGridColumnsFileToRead(programFolder, view->objectName()));
    const bool ok = fLoadGridColumnsFile(view, programFolder, error);
    if (!haveFile)
        zfb::fitColumnsOnFirstFill(view);  // no stored layout yet: as wide as the contents, once
    // Set even when the load failed: choosePage then skips this grid, so a grid is loaded at most
    // once, and pSaveConfig writes files only for grids marked here.
    view->setProperty("columnsLoaded", true);
    return ok;
}

}  // namespace

// The first command-line argument, if any, becomes the second settings file that connectDatabase
// passes to fConnectionSource; the settings path is derived from the program folder.
PriceDesk::PriceDesk(const QStringList& arguments, const InstallSettings& install)
    : m_install(install), m_programFolder(zos::programFolder()), m_iniPath(fConfigFilePath(m_programFolder))
{
    if (!arguments.isEmpty())
        m_secondIni = arguments.first();
    // m_newLines holds the new lines of the last load and is what the comparison window shows.
    m_newLines.setObjectName(QStringLiteral("cdsNewLines"));
    zprice::defineNewLinesFields(m_newLines);
    // An empty chooser installs the default dialog below.
    setFileChooser({});
}

void PriceDesk::setFileChooser(FileChooser chooser)
{
    // The default opens the system dialog with no start folder; its empty result on cancel is what
    // the callers test for.
    if (!chooser)
        chooser = [](QWidget* parent, const QString& caption, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
        };
    m_fileChooser = std::move(chooser);
}

// The windows' grids and editors use the data module, so each window is reset first and the data
// module last.
PriceDesk::~PriceDesk()
{
    // Windows first (their grids and editors use the data module), the data module last.
    m_updateActions.reset();
    m_fmRepairsTable.reset();
    m_fmSQLManager.reset();
    m_fmPriceMatching.reset();
    m_fmPromo.reset();
    m_fmCompare.reset();
    m_fmSuppliersAdd.reset();
    m_fmDesigner.reset();
    m_fmConfig.reset();
    m_fmAbout.reset();
    m_fmAttributes.reset();
    m_fmMain.reset();
    m_dm.reset();
}

// Until the main window exists there is no feedback pane, so the line goes to the trace log only;
// afterwards it goes to the pane, and box also shows it to the user.
void PriceDesk::log(const QString& line, bool box)
{
    if (!m_fmMain) {
        zlog::trace(line);
        return;
    }
    pWriteLog(line, m_fmMain->feedback());
    if (box) {
        if (m_fmMain)
            m_fmMain->feedback().tell(line);
    }
}

void PriceDesk::start()
{
    // 1. The start line; 2. the phrases of the interface language.
    zlog::trace(QStringLiteral("********** START PROGRAMM ZENTOR **********"));
    QString languageError;
    // A language failure is kept rather than logged now: before the main window exists log would
    // only trace it, so it is reported once the window is made.
    try {
        fLoadLangValues(m_iniPath);
    } catch (const std::exception& e) {
        languageError = QString::fromUtf8(e.what());
    }
    // 3. The title.
    const QString title = fTrs(QStringLiteral("Zentor")) + QLatin1Char(' ') + programVersion();
    // Only set when an application object exists.
    if (qApp)
        QApplication::setApplicationDisplayName(title);

    // 4. Windows and the data module, in this order; nothing before the data module may
    // touch the database.
    auto made = [this](QObject* o) { m_created.append(o->objectName()); };
    // A window owned by the main one.
    auto child = [this, &made](auto& window) {
        // Each child takes the main window as parent, so m_fmMain must be created before any call
        // of child.
        window = std::make_unique<typename std::decay_t<decltype(window)>::element_type>(m_fmMain.get());
        made(window.get());
    };
    m_fmMain = std::make_unique<TfmMain>();
    made(m_fmMain.get());
    if (!languageError.isEmpty())
        log(fTrs(QStringLiteral("Ошибка-")) + languageError);
    child(m_fmAttributes);
    child(m_fmAbout);
    child(m_fmConfig);
    child(m_fmDesigner);
    // Created after the first four windows and before the rest; nothing created before it touches
    // the database.
    m_dm = std::make_unique<TdmPrice>();
    m_dm->setObjectName(QStringLiteral("dmPrice"));
    made(m_dm.get());
    child(m_fmSuppliersAdd);
    child(m_fmCompare);
    child(m_fmPromo);
    child(m_fmPriceMatching);
    child(m_fmSQLManager);
    child(m_fmRepairsTable);

    // The links are made only once every window and the data module exist.
    m_dm->setFeedback(&m_fmMain->feedback());
    m_fmMain->attachDataModule(m_dm.get());
    m_prices = new PricesPage(*m_fmMain, *m_dm, m_settings);
    m_fmMain->setSupportPhones(m_install.supportPhones);
    m_fmAttributes->setDataModule(m_dm.get());
    m_fmConfig->setDataModule(m_dm.get());
    m_fmDesigner->setDataModule(m_dm.get());
    m_fmDesigner->setFeedback(&m_fmMain->feedback());
    m_fmDesigner->setSuppliersAdd(m_fmSuppliersAdd.get());
    // The designer gets a function, not the folder, so it always reads the current setting, also
    // after the settings dialog changes it.
    m_fmDesigner->setExportFolder([this] { return m_settings.leExportFolder; });
    m_fmSuppliersAdd->setDataModule(m_dm.get());
    m_fmSuppliersAdd->setFeedback(&m_fmMain->feedback());
    m_fmRepairsTable->setDataModule(m_dm.get());
    m_fmRepairsTable->setFeedback(&m_fmMain->feedback());
    m_fmCompare->setup(m_dm.get(), &m_newLines, &m_fmMain->feedback(), m_fmMain->meMain(), m_fmPriceMatching.get());
    // After a binding the prices page shows the merged rows at once, on the same row if it is still there.
    connect(m_fmCompare.get(), &TfmCompare::catalogChanged, this, [this] {
        zfb::Dataset& price = m_dm->ibqPrice();
        // Nothing to rebuild without a connection or an open price query.
        if (!m_dm->connected() || !price.isOpen())
            return;
        const QVariant key = price.isEmpty() ? QVariant() : price.value(QStringLiteral("ID"));
        m_prices->rebuild();
        if (key.isValid() && price.isOpen())
            price.locate(QStringLiteral("ID"), key);
    });
    // Defaults come first; pLoadConfig later reads the settings file over them.
    pSetDefaults(m_settings, m_programFolder, m_install);
    m_fmConfig->setSettings(&m_settings, m_iniPath);
    m_fmMain->orders().setSettings(&m_settings, m_iniPath, m_programFolder);
    // Wiring needs every window and the data module, so it comes after all of them are created and
    // linked.
    wireActions();
    // The language is also passed as a function, so the update actions see a later change of it.
    m_updateActions = std::make_unique<UpdateActions>(*m_fmMain, *m_fmPromo, m_install, m_programFolder,
                                                      [this] { return m_settings.rgTypeLanguage; });

    // 5. The export menu, then the settings and the connection.
    fLoadExport();
    // pLoadConfig ends by connecting the database, so the translation below runs with the
    // connection already tried.
    pLoadConfig();

    // 6. Translation: the data module's labels, then the windows in their order.
    fLoadDataModuleLang(m_dm.get());
    // The SQL console too, so that no window shows a text of another language. Each
    // window's translation is traced in the log file (not the pane).
    const QList<QWidget*> windows = {m_fmMain.get(),     m_fmAttributes.get(),    m_fmDesigner.get(),
                                     m_fmSuppliersAdd.get(), m_fmCompare.get(),   m_fmPriceMatching.get(),
                                     m_fmRepairsTable.get(), m_fmConfig.get(),    m_fmPromo.get(),
                                     m_fmSQLManager.get()};
    // Each window is traced by name before its translation.
    for (QWidget* w : windows) {
        zlog::trace(QStringLiteral("uLang.fLoadComponentsLang ") + w->objectName());
        fLoadComponentsLang(w);
    }
}

int PriceDesk::run()
{
    // start() must have run, as it creates the main window; the event loop's exit code is
    // returned.
    m_fmMain->show();
    return QApplication::exec();
}

void PriceDesk::wireActions()
{
    TfmMain& w = *m_fmMain;
    connect(w.action(QStringLiteral("aConfig")), &QAction::triggered, this, &PriceDesk::aConfigExecute);
    connect(w.action(QStringLiteral("aAttributes")), &QAction::triggered, this, &PriceDesk::aAttributesExecute);
    connect(w.action(QStringLiteral("aAbout")), &QAction::triggered, this, &PriceDesk::aAboutExecute);
    connect(w.action(QStringLiteral("aRefresh")), &QAction::triggered, this, &PriceDesk::aRefreshExecute);
    // Both action names reset the grid that menuGrid returns.
    for (const char* reset : {"aResetColumns", "aResetGridColumns"})
        connect(w.action(QLatin1String(reset)), &QAction::triggered, this, [this] { m_fmMain->resetGridColumns(m_fmMain->menuGrid()); });
    connect(&w, &TfmMain::pageChosen, this, &PriceDesk::choosePage);
    connect(w.action(QStringLiteral("aAddSupplier")), &QAction::triggered, m_fmDesigner.get(), &TfmDesigner::showDesigner);
    connect(m_fmDesigner.get(), &TfmDesigner::suppliersChanged, &w, &TfmMain::pRefreshSuppliers);
    connect(w.action(QStringLiteral("aRepair")), &QAction::triggered, m_fmRepairsTable.get(), &TfmRepairsTable::exec);
    // The structure check is refused while a load is running.
    connect(w.action(QStringLiteral("aChechStructureDB")), &QAction::triggered, this, [this] {
        // A load in progress uses the same transaction, which the check commits.
        if (m_loading) {
            log(fTrs(QStringLiteral("Загрузка прайса уже идёт")));
            return;
        }
        // guarded catches what the check throws and passes the message to log with a box.
        guarded([this](const QString& line) { log(line, true); }, [&] {
            pCheckStructureDB(*m_dm, fStructureCheckOptions(m_settings.leSQLFolder, m_iniPath), m_fmMain->feedback());
        });
    });
    connect(w.action(QStringLiteral("aPriceLoadManual")), &QAction::triggered, this, &PriceDesk::aPriceLoadManualExecute);
    // "Новые товары": the comparison window over the lines of the last load, again.
    if (auto* price = w.findChild<QMenu*>(QStringLiteral("mPrice"))) {
        auto* newGoods = new QAction(QStringLiteral("Новые товары"), &w);
        newGoods->setObjectName(QStringLiteral("aNewGoods"));
        price->addAction(newGoods);
        connect(newGoods, &QAction::triggered, this, [this] { aNewGoodsExecute(); });
    }
    connect(w.action(QStringLiteral("aPriceLoadAuto")), &QAction::triggered, this, &PriceDesk::aPriceLoadAutoExecute);
    // The directory imports use the same chooser as the price load, so a chooser set by
    // setFileChooser applies to both.
    new DirectoryImportActions(w, *m_dm, [this](const QString& caption, const QString& filter) {
        return m_fileChooser(m_fmMain.get(), caption, filter);
    }, this);
    // The SQL console: its shortcut only (the action stays out of sight).
    m_fmSQLManager->setDataModule(m_dm.get());
    m_fmSQLManager->setFeedback(&w.feedback());
    // Enabled explicitly, as it has no visible place and only its shortcut triggers it.
    w.action(QStringLiteral("aSQLManager"))->setEnabled(true);
    connect(w.action(QStringLiteral("aSQLManager")), &QAction::triggered, m_fmSQLManager.get(), &TfmSQLManager::exec);
    // Closing sets the stop flag read by loadOptions' stopRequested, and saves the settings at
    // most once: m_saved stops a second save if closing comes again.
    connect(&w, &TfmMain::closing, this, [this] {
        // A load in progress stops at its next row and writes nothing.
        if (m_loading)
            m_stopLoad = true;
        if (!m_saved)
            pSaveConfig();
        m_saved = true;
    });

    TfmConfig& c = *m_fmConfig;
    connect(&c, &TfmConfig::acceptRequested, this, &PriceDesk::configAccept);
    connect(&c, &TfmConfig::databasePathEdited, this, [this](const QString& path) {
        // The database is dropped at once; it reconnects when a file is chosen or when the dialog
        // is accepted, as configAccept connects when not connected.
        m_dm->disconnectDatabase();
        m_settings.lePathDB = path;
        m_secondIni.clear();  // the path typed now is the one to use
    });
    // An empty path keeps the stored one but still reconnects with it.
    connect(&c, &TfmConfig::databaseFileChosen, this, [this](const QString& path) {
        if (!path.isEmpty()) {
            m_settings.lePathDB = path;
            m_secondIni.clear();
            m_fmMain->setDatabasePath(path);
        }
        connectDatabase();
    });
    // The options go to the data module first, then the prices page is rebuilt only if its query
    // is open.
    connect(&c, &TfmConfig::displayOptionsChanged, this, [this] {
        applyOptions();
        if (m_dm->connected() && m_dm->ibqPrice().isOpen())
            m_prices->rebuild();
    });

    // After each connection the supplier list is refreshed. A negative language choice is set to 0
    // and the settings dialog shown, so this happens once.
    connect(m_dm.get(), &TdmPrice::afterConnectDone, this, [this] {
        m_fmMain->pRefreshSuppliers();
        if (m_settings.rgTypeLanguage < 0) {
            m_settings.rgTypeLanguage = 0;
            m_fmConfig->showSettings();
        }
    });
}

// The data module keeps its own copy of these four options, so this must run after every change of
// the settings.
void PriceDesk::applyOptions()
{
    TdmPriceOptions o;
    o.reportSql = m_settings.chbReportSQL;
    o.findGoods = m_settings.chbFindGoods;
    o.onlyGood = m_settings.chbOnlyGood;
    o.showMorion = m_settings.chbShowMorion;
    m_dm->setOptions(o);
}

// The export menu items are read from export.ini in the program folder.
void PriceDesk::fLoadExport()
{
    log(QStringLiteral("Create menu export"));
    const QList<ExportMenuItem> items = fReadExportIni(m_programFolder + QStringLiteral("/export.ini"), m_fmMain->feedback());
    m_fmMain->addExportItems(items);
}

// Order: service mode, grid column files, settings file, grid widths, settings dialog fields, data
// module options, connection.
void PriceDesk::pLoadConfig()
{
    log(QStringLiteral("Load config file"));
    Feedback& fb = m_fmMain->feedback();

    const QString computer = fGetComputerName();
    // An empty service computer name never turns service mode on; otherwise it must equal this
    // computer's name.
    m_fmMain->setServiceMode(!m_install.serviceComputer.isEmpty() && computer == m_install.serviceComputer);

    // Grid columns: a grid has its columns once its dataset has fields; a file is applied
    // then (see choosePage).
    for (QTableView* view : m_fmMain->grids()) {
        // Grids without a column file or still without columns are left for choosePage.
        if (!gridsWithColumnFiles().contains(view->objectName()) || !view->model() || view->model()->columnCount() == 0)
            continue;
        QString error;
        if (!loadGridColumns(view, m_programFolder, &error))
            log(fTrs(QStringLiteral("Ошибка-")) + error);
    }

    // The settings are read after the column files, and the grid widths from them are applied on
    // top.
    pReadConfigFile(m_settings, m_iniPath, m_programFolder, m_install, fb);
    m_fmMain->applyGridWidths(m_settings);
    m_fmConfig->showSettings();
    applyOptions();
    connectDatabase();
}

// True only when the connection succeeded; a thrown error is reported by guarded and leaves false.
bool PriceDesk::connectDatabase()
{
    Feedback& fb = m_fmMain->feedback();
    bool connected = false;
    guarded([this](const QString& line) { log(line, true); }, [&] {
        const ConnectionChoice c = fConnectionSource(m_settings, m_iniPath, m_secondIni, m_programFolder, fb);
        m_fmMain->setDatabasePath(c.path);
        // An open connection is closed before connecting again, also to the same path.
        if (m_dm->connected())
            m_dm->disconnectDatabase();
        QString error;
        if (!m_dm->connectDatabase(c.path, c.user, c.password, &error)) {
            // On failure the reason is shown to the user and connected stays false.
            log(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")) + QStringLiteral("\r\n") + error, true);
            return;
        }
        connected = true;
    });
    return connected;
}

// The column files are written first, then the widths are taken from the grids into the settings
// and the file written.
void PriceDesk::pSaveConfig()
{
    Feedback& fb = m_fmMain->feedback();
    for (QTableView* view : m_fmMain->grids()) {
        if (!gridsWithColumnFiles().contains(view->objectName()))
            continue;
        // A grid that never had its columns keeps the file it has.
        if (!view->property("columnsLoaded").toBool() || !view->model() || view->model()->columnCount() == 0)
            continue;
        QString error;
        if (!fSaveGridColumnsFile(view, m_programFolder, &error))
            log(fTrs(QStringLiteral("Ошибка-")) + error);
    }
    m_fmMain->takeGridWidths(m_settings);
    pWriteConfigFile(m_settings, m_iniPath, fb);
}

// Opens the two settings tables the dialog edits, only with a connection; returns what guarded
// returns, which aConfigExecute does not use.
bool PriceDesk::prepareConfig()
{
    return guarded([this](const QString& line) { log(line); }, [&] {
        if (m_dm->connected()) {
            if (!m_dm->ibtConfig_Email().isOpen())
                m_dm->ibtConfig_Email().open();
            if (!m_dm->ibtConfig_ExportPrice().isOpen())
                m_dm->ibtConfig_ExportPrice().open();
        }
    });
}

void PriceDesk::aConfigExecute()
{
    prepareConfig();
    m_fmConfig->exec();
}

// Connects if needed, saves the settings, hands the options to the data module, posts pending
// edits of the settings tables and commits; the dialog is accepted even if a step throws.
void PriceDesk::configAccept()
{
    guarded([this](const QString& line) { log(line); }, [&] {
        if (!m_dm->connected())
            connectDatabase();
        pSaveConfig();
        // The data module keeps its own copy of the display options: hand it the accepted
        // ones; the offers on show follow a changed choice of other suppliers' offers at once.
        const bool findGoodsChanged = m_dm->options().findGoods != m_settings.chbFindGoods;
        applyOptions();
        if (findGoodsChanged && m_dm->connected() && m_dm->ibqPrice().isOpen())
            m_prices->rebuild();
        if (m_dm->connected()) {
            for (zfb::Dataset* ds : {&m_dm->ibtConfig_Email(), &m_dm->ibtConfig_ExportPrice()})
                if (ds->state() == zfb::DatasetState::Edit || ds->state() == zfb::DatasetState::Insert)
                    ds->post();
            // commitRetaining keeps the transaction open after the commit.
            m_dm->commitRetaining();
        }
    });
    m_fmConfig->accept();
}

void PriceDesk::aAttributesExecute() { m_fmAttributes->exec(); }

void PriceDesk::aAboutExecute() { m_fmAbout->exec(); }

// The price query is reopened only if it was open before and the reconnection succeeds.
void PriceDesk::aRefreshExecute()
{
    guarded([this](const QString& line) { log(line, true); }, [&] {
        const bool priceOpen = m_dm->connected() && m_dm->ibqPrice().isOpen();
        m_dm->disconnectDatabase();
        if (connectDatabase() && priceOpen)
            m_dm->ibqPrice().open();
    });
}

// Each return from a load handler destroys its LoadRun, so every path clears the flag and
// re-enables the action.
PriceDesk::LoadRun::~LoadRun()
{
    desk.m_loading = false;
    action->setEnabled(true);
}

// Gives null and logs why when a load is already running or there is no connection; otherwise
// clears the stop flag and disables the named action for the run.
std::unique_ptr<PriceDesk::LoadRun> PriceDesk::beginLoadRun(const QString& actionName)
{
    if (m_loading) {
        log(fTrs(QStringLiteral("Загрузка прайса уже идёт")));
        return nullptr;
    }
    if (!m_dm->connected()) {
        log(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")), true);
        return nullptr;
    }
    QAction* action = m_fmMain->action(actionName);
    m_loading = true;
    m_stopLoad = false;
    action->setEnabled(false);
    return std::unique_ptr<LoadRun>(new LoadRun{*this, action});
}

// stopRequested reads m_stopLoad at each call, so a window closing during the load stops it.
zprice::LoadPriceOptions PriceDesk::loadOptions()
{
    zprice::LoadPriceOptions options;
    options.replacePrice = m_settings.chbReplacePrice;
    options.addFindBarcode = m_settings.chbAddFindBarcode;
    options.addFindMorion = m_settings.chbAddFindMorion;
    options.commitEachRow = m_settings.chbCommitGV;
    options.checkDoublePrice = m_settings.chbCheckedDoublePrice;
    options.repairMode = m_settings.chbCheckDobleConsolid;
    options.deleteAfterLoad = m_settings.chbDelAfterLoad;
    options.fitDate = m_settings.dtpFitDate;
    options.exportFolder = m_settings.leExportFolder;
    options.stopRequested = [this] { return m_stopLoad; };
    return options;
}

// The run is begun before the alias check and the file dialog because both process events, and
// another load or the close could start meanwhile.
void PriceDesk::aPriceLoadManualExecute()
{
    // The alias check and the file dialog process events: the run starts before them.
    const auto run = beginLoadRun(QStringLiteral("aPriceLoadManual"));
    if (!run)
        return;

    Feedback& fb = m_fmMain->feedback();
    zmatch::fCheckAliases(m_dm->taTemp(), fb);
    const QString file = m_fileChooser(m_fmMain.get(), fTrs(QStringLiteral("Загрузить")),
                                       fTrs(QStringLiteral("Excel файлы")) + QStringLiteral(" (*.xls *.xlsx);;") +
                                           fTrs(QStringLiteral("Все файлы")) + QStringLiteral(" (*)"));
    // Cancel in the dialog, or a close during it, ends the run here.
    if (file.isEmpty() || m_stopLoad)
        return;

    const zprice::LoadPriceOptions options = loadOptions();
    zprice::LoadPriceResult result;
    QString error;
    zfb::Dataset fileLines;
    const bool loaded = zprice::pLoadPrice(*m_dm, file, options, fb, &result, &fileLines, &error);
    // A close during the load leaves the lists and windows untouched.
    if (m_stopLoad)
        return;  // the window is closing
    // The list of the new lines is this load's, every line with this supplier.
    m_newLines.close();
    // Reopened so the list holds only this load's lines.
    m_newLines.open();
    // A failed load that still committed rows keeps its new lines too.
    if (loaded || result.committed)
        zprice::fAppendNewLines(m_newLines, fileLines, result.supplierId, result.priceDate);

    // The follow-up: the supplier box and the prices page with the refreshed goods list.
    m_fmMain->pRefreshSuppliers();
    m_fmMain->showPage(0);
    // With no supplier found the user is offered the designer on this file.
    if (!loaded && result.noSupplier)
        offerDesigner({file});
    // Example: 12 new lines give the status "Добавлено 12 товаров", logged and shown in the
    // comparison window, whose source is this supplier and price date.
    if ((loaded || result.committed) && m_newLines.recordCount() > 0) {
        m_newLinesSource = {result.supplierId, result.priceDate};
        const QString text = fTrs(QStringLiteral("Добавлено ")) + QString::number(m_newLines.recordCount()) +
                             fTrs(QStringLiteral(" товаров"));
        log(text);
        aNewGoodsExecute(text);
    }
}

// An empty list asks nothing; every file is listed with native separators, and only the first is
// opened in the designer.
void PriceDesk::offerDesigner(const QStringList& files)
{
    if (files.isEmpty())
        return;
    QStringList shown;
    for (const QString& f : files)
        shown << QDir::toNativeSeparators(f);
    const QString question = fTrs(QStringLiteral("Ни один макет не подошёл к прайсу, поставщик не определён:")) +
                             QLatin1Char('\n') + shown.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                             fTrs(QStringLiteral("Открыть конструктор прайсов с этим файлом?")) + QLatin1Char('\n') +
                             shown.first();
    if (m_fmMain->feedback().ask(question))
        m_fmDesigner->showDesignerOn(files.first());
}

// An empty status means the action was chosen from the menu rather than after a load.
void PriceDesk::aNewGoodsExecute(const QString& status)
{
    // Nothing left in memory (after a restart): the lines whose names are still automatic,
    // from the workspace, so that none is stranded.
    if (status.isEmpty() && m_newLines.recordCount() == 0 && m_dm->connected()) {
        QString error;
        // A negative count means failure; the window is still shown with whatever the list holds.
        if (zmatch::fLoadStrandedLines(*m_dm, m_newLines, &m_newLinesSource, &error) < 0)
            log(fTrs(QStringLiteral("Ошибка-")) + error);
    }
    m_fmCompare->setSource(m_newLinesSource);
    zmatch::CompleteOptions options;
    options.findVendorByGoods = m_settings.chbCompareFindVendor;
    m_fmCompare->setCompleteOptions(options);
    // Without a status the window title is "Остаток-" with the line count, e.g. "Остаток-5".
    m_fmCompare->showLines(status.isEmpty() ? fTrs(QStringLiteral("Остаток")) + QLatin1Char('-') +
                                                  QString::number(m_newLines.recordCount())
                                            : status);
}

void PriceDesk::choosePage(int page)
{
    // The widths are read from the settings file again at each page change and applied before any
    // data.
    pReadGridWidths(m_settings, m_iniPath, m_fmMain->feedback());
    m_fmMain->applyGridWidths(m_settings);
    if (!m_dm->connected())
        return;
    guarded([this](const QString& line) { log(line, true); }, [&] {
        // Page 0 is the prices page; pages 1 and 2 close and reopen their query so the list shows
        // the current data.
        if (page == 0)
            m_prices->pageShown();
        else if (page == 1) {
            if (m_dm->ibqSelectSuppliers().isOpen())
                m_dm->ibqSelectSuppliers().close();
            m_dm->ibqSelectSuppliers().open();
        } else if (page == 2) {
            if (m_dm->ibqOrderArch().isOpen())
                m_dm->ibqOrderArch().close();
            m_dm->ibqOrderArch().open();
        }
    });
    // Column files of grids that have their columns now.
    for (QTableView* view : m_fmMain->grids()) {
        if (!gridsWithColumnFiles().contains(view->objectName()) || view->property("columnsLoaded").toBool() ||
            !view->model() || view->model()->columnCount() == 0)
            continue;
        QString error;
        if (!loadGridColumns(view, m_programFolder, &error))
            log(fTrs(QStringLiteral("Ошибка-")) + error);
    }
}

}  // namespace zentor
