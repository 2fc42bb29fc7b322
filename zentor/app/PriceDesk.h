#pragma once
// The price desk from start to exit: the start-up sequence (log line, phrases, title,
// windows and data module in their fixed order, export menu, settings and connection,
// translation), the settings routines pLoadConfig / pSaveConfig, and the main window's
// actions that belong to the start-up and settings. Tests build it offscreen on a
// program folder of their own and drive it without the message loop.

#include "platform/fb/Dataset.h"
#include "zentor/app/uConfig.h"
#include "zentor/matching/uNewGoods.h"
#include "zentor/pricelist/uLoadPrice.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QWidget;
class TdmPrice;

namespace zentor {

class TfmMain;
class TfmAttributes;
class TfmAbout;
class TfmConfig;
class TfmDesigner;
class TfmSuppliersAdd;
class TfmCompare;
class TfmPromo;
class TfmPriceMatching;
class TfmSQLManager;
class TfmRepairsTable;
class UpdateActions;
class PricesPage;

class PriceDesk : public QObject {
    Q_OBJECT
public:
    // arguments: the program's arguments after its name (the first names a second INI file).
    explicit PriceDesk(const QStringList& arguments, const InstallSettings& install = InstallSettings::fromEnvironment());
    ~PriceDesk() override;

    // Steps 1-6 of the start-up; the windows exist afterwards, the main window is not shown.
    void start();
    // Shows the main window and runs the message loop; pSaveConfig runs when the main
    // window closes.
    int run();

    // The settings routines.
    void fLoadExport();
    void pLoadConfig();
    void pSaveConfig();
    // Connects with the settings (second INI file when given); false when it failed (a box
    // and a log line have told why).
    bool connectDatabase();

    // Main window actions of the start-up and settings.
    void aConfigExecute();        // shows the dialog modally
    bool prepareConfig();         // the dialog's preparation: opens the two settings tables
    void configAccept();          // the dialog's "Принять"
    void aAttributesExecute();
    void aAboutExecute();
    void aRefreshExecute();
    void choosePage(int page);

    // "Загрузить": removes the wrong aliases, asks for a price list and loads it with the
    // options of the live settings, the main progress bar and the log pane; afterwards the
    // supplier box is refilled and the prices page shown. Refused while a load runs (the
    // action is disabled meanwhile); closing the main window during a load stops it, and a
    // stopped load writes nothing.
    void aPriceLoadManualExecute();
    // "Автозагрузка": the supplier mailbox, the archives and the workbooks of the auto-load
    // folder (zentor/pricelist/uAutoLoad.h) with the live settings, the progress bar, the
    // status bar and the log pane; afterwards the supplier box is refilled. Shares the
    // refusal and the stop of "Загрузить".
    void aPriceLoadAutoExecute();
    // Lists no layout recognised: one question that names them and offers the layout
    // designer opened on the first.
    void offerDesigner(const QStringList& files);
    bool loading() const { return m_loading; }
    // The file dialog of "Загрузить" (parent, caption, filter); an empty answer cancels.
    // Tests put a chooser of their own here.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
    void setFileChooser(FileChooser chooser);
    // The lines of the last load whose goods are not consolidated yet (for the comparison
    // window).
    zfb::Dataset& newLines() { return m_newLines; }
    // The comparison window over the list of new lines (after a load, and "Новые товары"),
    // with this status text (empty: the number of lines left).
    void aNewGoodsExecute(const QString& status = QString());
    TfmCompare& fmCompare() { return *m_fmCompare; }
    TfmPriceMatching& fmPriceMatching() { return *m_fmPriceMatching; }

    ConfigSettings& settings() { return m_settings; }
    const InstallSettings& install() const { return m_install; }
    QString iniPath() const { return m_iniPath; }
    QString programFolder() const { return m_programFolder; }
    TdmPrice& dm() { return *m_dm; }
    TfmMain& fmMain() { return *m_fmMain; }
    TfmConfig& fmConfig() { return *m_fmConfig; }
    TfmAttributes& fmAttributes() { return *m_fmAttributes; }
    TfmAbout& fmAbout() { return *m_fmAbout; }
    TfmDesigner& fmDesigner() { return *m_fmDesigner; }
    TfmSuppliersAdd& fmSuppliersAdd() { return *m_fmSuppliersAdd; }
    TfmRepairsTable& fmRepairsTable() { return *m_fmRepairsTable; }
    TfmPromo& fmPromo() { return *m_fmPromo; }
    TfmSQLManager& fmSQLManager() { return *m_fmSQLManager; }
    // Update, help and the support message.
    UpdateActions& updateActions() { return *m_updateActions; }
    PricesPage& prices() { return *m_prices; }
    // Object names of the windows and the data module in the order they were created.
    const QStringList& creationOrder() const { return m_created; }

private:
    void log(const QString& line, bool box = false);
    void wireActions();
    void applyOptions();

    InstallSettings m_install;
    QString m_programFolder;
    QString m_iniPath;
    QString m_secondIni;
    ConfigSettings m_settings;
    QStringList m_created;

    // Owned in creation order; destroyed in reverse.
    std::unique_ptr<TfmMain> m_fmMain;
    std::unique_ptr<TfmAttributes> m_fmAttributes;
    std::unique_ptr<TfmAbout> m_fmAbout;
    std::unique_ptr<TfmConfig> m_fmConfig;
    std::unique_ptr<TfmDesigner> m_fmDesigner;
    std::unique_ptr<TdmPrice> m_dm;
    std::unique_ptr<TfmSuppliersAdd> m_fmSuppliersAdd;
    std::unique_ptr<TfmCompare> m_fmCompare;
    std::unique_ptr<TfmPromo> m_fmPromo;
    std::unique_ptr<TfmPriceMatching> m_fmPriceMatching;
    std::unique_ptr<TfmSQLManager> m_fmSQLManager;
    std::unique_ptr<TfmRepairsTable> m_fmRepairsTable;
    std::unique_ptr<UpdateActions> m_updateActions;
    PricesPage* m_prices = nullptr;  // owned by the main window
    bool m_saved = false;
    FileChooser m_fileChooser;
    zfb::Dataset m_newLines;
    zmatch::NewLinesSource m_newLinesSource;
    bool m_loading = false;
    bool m_stopLoad = false;

    // A load run of the manual or automatic load: while it lives both load actions refuse a
    // second start (also while the window processes events in between) and the action is off.
    struct LoadRun {
        PriceDesk& desk;
        QAction* action;
        ~LoadRun();
    };
    // Starts a run, or says why not (a run already going, no connection) and gives nothing.
    std::unique_ptr<LoadRun> beginLoadRun(const QString& actionName);
    // The loader's options from the settings, stopping when the window closes.
    zprice::LoadPriceOptions loadOptions();
};

}  // namespace zentor
