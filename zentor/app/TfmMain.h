#pragma once
// The main window of the price desk: tool bars, the main menu with every action the window
// owns, the three work pages (prices, order building, archive) chosen by the page buttons,
// the log pane, the progress bar and the status bar (database path, support telephones).
// Actions whose work is not part of the program yet are present and disabled.

#include "common/widgets/WidgetFeedback.h"

#include <QHash>
#include <QMainWindow>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TdmPrice;

namespace zentor {

struct ConfigSettings;
struct ExportMenuItem;
class OrdersPages;

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The data module, once it exists: the grids are given its shared models.
    void attachDataModule(TdmPrice* dm);

    Feedback& feedback() { return *m_feedback; }
    QPlainTextEdit* meMain() const { return m_meMain; }
    QProgressBar* pbMain() const { return m_pbMain; }
    // An action of the window by its object name (nullptr when there is none).
    QAction* action(const QString& name) const;
    QMenu* exportMenu() const { return m_mExport; }
    QTableView* grid(const QString& name) const;
    QList<QTableView*> grids() const;

    // The locale's decimal separator and its alternate ("," when the locale uses ".", else ".").
    QChar decimalSeparator() const { return m_decimal; }
    QChar alternateDecimalSeparator() const { return m_alternateDecimal; }

    // The first status panel: the database path.
    void setDatabasePath(const QString& path);
    QString databasePathShown() const;
    void setSupportPhones(const QString& text);

    // Adds the configurable items of the "Экспорт" menu (tag i, hint the query text).
    void addExportItems(const QList<ExportMenuItem>& items);
    // Shows the maintenance actions (service computer) or hides them.
    void setServiceMode(bool on);

    // Chooses a work page: 0 prices, 1 order building, 2 archive.
    void showPage(int page);
    int currentPage() const;  // -1 while no page was chosen

    // Applies the widths of the settings to the three grids; takes them back.
    void applyGridWidths(const ConfigSettings& s);
    // The widths the grids had when last on the screen; a grid never shown keeps the value.
    void takeGridWidths(ConfigSettings& s);

    // Rebuilds a grid's columns from its dataset's fields (all shown, designed order and widths).
    void resetGridColumns(QTableView* view);

    // Refills the supplier box: "Все", then every supplier with price lines; selects "Все".
    void pRefreshSuppliers();
    QComboBox* supplierBox() const { return m_cbSuppliers2; }

    // Enables the prices page's actions on that page only (the order pages enable theirs).
    void enablePageActions(int page);
    // The order-building and archive pages with their actions.
    OrdersPages& orders() const { return *m_orders; }

    // The grid whose context menu was opened last.
    QTableView* menuGrid() const { return m_menuGrid; }

signals:
    void closing();
    void pageChosen(int page);
    // The supplier box was refilled (and shows "Все").
    void suppliersRefreshed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* makeAction(const char* name, const char* text, bool enabled, int tag = 0);
    void buildActions();
    void buildMenus();
    void buildToolBars();
    void buildPages();
    QWidget* buildPricePage();
    QWidget* buildSelectPage();
    QWidget* buildArchivePage();
    QTableView* makeGrid(const char* name, QWidget* parent);
    void showGridMenu(QTableView* view, const QPoint& pos);
    void rememberGridWidths();

    TdmPrice* m_dm = nullptr;
    QChar m_decimal, m_alternateDecimal;
    QPlainTextEdit* m_meMain = nullptr;
    QProgressBar* m_pbMain = nullptr;
    QLabel* m_statusPath = nullptr;
    QLabel* m_statusPhones = nullptr;
    QStackedWidget* m_pageArea = nullptr;
    QTabWidget* m_pcMain = nullptr;
    QMenu* m_mExport = nullptr;
    QMenu* m_mAdmin = nullptr;
    QMenu* m_pmPrice = nullptr;
    QMenu* m_pmGrid = nullptr;
    QMenu* m_pmSelectPrice = nullptr;
    QTableView* m_menuGrid = nullptr;
    QLabel* m_lbCount = nullptr;
    QComboBox* m_cbSuppliers2 = nullptr;
    int m_page = -1;
    OrdersPages* m_orders = nullptr;
    QHash<QString, int> m_seenWidths;
    std::unique_ptr<WidgetFeedback> m_feedback;
};

}  // namespace zentor
