#pragma once
// The two order pages of the main window: order building ("КОРРЕКТИРОВКИ": the suppliers with
// their order sums, the ordered lines of the current supplier, every supplier's line of the
// current goods) and the order archive ("З А К А З Ы": the entries and their items), with
// their tool bars and actions, and "Загрузить заказ из файла" of the "Импорт" menu. The
// work is done by the routines of uOrders; this class builds the widgets, keeps the actions
// enabled for the page on the screen, asks the user and reopens the lists afterwards.

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QTableView;
class QWidget;
class TdmPrice;

namespace zentor {

class Feedback;
struct ConfigSettings;

class OrdersPages : public QObject {
    Q_OBJECT
public:
    using ActionLookup = std::function<QAction*(const char* name)>;
    using GridFactory = std::function<QTableView*(const char* name, QWidget* parent)>;

    // window: the parent of the dialogs.
    OrdersPages(QWidget* window, ActionLookup actions, GridFactory grids);

    QWidget* buildSelectPage();
    QWidget* buildArchivePage();

    // The data module and where the actions report; the settings give the blanks folder and
    // the send method, the settings file the key of the stored mail password.
    void attach(TdmPrice* dm, Feedback* feedback);
    void setSettings(const ConfigSettings* settings, const QString& iniPath, const QString& programFolder);

    // The page buttons: the order actions of the chosen page are enabled, the others not.
    void pageChosen(int page);

    // The actions.
    void aCreateOrderExecute();
    void aClearOrderExecute();
    void aRecalcOrdersExecute();
    void aChangeOrderExecute();
    void dbgSelectOrderDblClick();
    void aCorrectOrderExecute();
    void aDeleteOrderExecute();
    void aOpenExcelExecute();
    void aSaveOrderExecute();
    void aSendOrderExecute();
    void aImportOrderExecute();

    // The dialogs, replaceable in tests. A chooser returns an empty path for "cancel"; the
    // quantity prompt returns false for "cancel".
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
    using QuantityPrompt = std::function<bool(QWidget* parent, const QString& caption, const QString& preset, QString* text)>;
    void setOpenChooser(FileChooser chooser);
    void setSaveChooser(FileChooser chooser);
    void setQuantityPrompt(QuantityPrompt prompt);

    // The form written for sending: "order0.xlsx" in the program folder.
    QString formFile() const;

signals:
    // "Подкорректировать" shows the order-building page afterwards.
    void showPageRequested(int page);

private:
    bool ready();
    qint64 currentArchiveId();
    void reopenSelection();
    void reopenArchive();

    QWidget* m_window;
    ActionLookup m_actions;
    GridFactory m_grids;
    TdmPrice* m_dm = nullptr;
    Feedback* m_fb = nullptr;
    const ConfigSettings* m_settings = nullptr;
    QString m_iniPath;
    QString m_programFolder;
    FileChooser m_openChooser, m_saveChooser;
    QuantityPrompt m_quantityPrompt;
};

}  // namespace zentor
