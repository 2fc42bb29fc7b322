#pragma once
// The layout designer ("Конструктор прайсов"): the list of layouts, the sheet grid with the
// first 30 x 30 cells of an opened price list, and the commands that build the working
// layout (columns, lookup column, currency, VAT flag, start row, check points) and write
// it to a supplier. The window is created at start and lives until exit; showDesigner()
// shows it modally and announces the end (the main window refreshes its supplier list).
//
// The grid shows each cell's displayed text; a check point takes the plain text of its
// cell, the text the loader compares.

#include "common/uExportRead.h"
#include "common/widgets/ActionGuard.h"
#include "zentor/pricelist/uLayouts.h"

#include <QDialog>

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class QTableWidget;
class TdmPrice;

namespace zentor {

class Feedback;
class TfmSuppliersAdd;

// How a cell of the sheet grid is painted. The row marked as the start (FBEGINROW) is the
// heading row of the table; the loader takes the rows after it, the first of them painted
// as FirstRow.
enum class SheetPaint { None, Column, LookupColumn, StartRow, FirstRow, CheckPoint };
// The paint of the sheet cell at column col, row row (1-based) for a layout.
SheetPaint fSheetPaint(const zprice::TLayout& layout, int col, int row);

class TfmDesigner : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSheetColumns = 30;
    static constexpr int kSheetRows = 100;

    explicit TfmDesigner(QWidget* parent = nullptr);
    ~TfmDesigner() override;

    void setDataModule(TdmPrice* dm);
    // Where messages, questions and log lines go (the main window's log pane); none: the
    // log file and the message boxes.
    void setFeedback(Feedback* feedback) { m_fb = feedback; }
    void setSuppliersAdd(TfmSuppliersAdd* chooser) { m_chooser = chooser; }
    // The export folder of the settings, read when a layout file is written.
    void setExportFolder(std::function<QString()> folder) { m_exportFolder = std::move(folder); }

    // Opening from the main window: prepare(), modal, then suppliersChanged().
    void showDesigner();
    // The same with this price list opened in the sheet grid.
    void showDesignerOn(const QString& path);
    // How the window is shown modally (tests answer it themselves).
    std::function<int(QDialog*)> execDialog = [](QDialog* d) { return d->exec(); };
    // Clears the check points and the settings, opens the layout list, enables saving when
    // it has rows.
    void prepare();

    // --- commands (the actions call these; tests too) ---
    bool openPrice(const QString& path);
    void selectCell(int col, int row);  // 1-based sheet column and row
    void columnCommand(int tag);
    void cancelColumn();
    void setStartRow();
    void chooseLookupColumn();
    void setCurrency(int code);
    void addCheckPoint();
    void showCheckPoints();
    void deleteCheckPoints();
    void cleanSettings();
    void applySettings();
    void saveSettings();
    void exportSettings();
    void importSettings(const QString& path);
    void addSupplier();
    void deleteSupplier();
    // The chooser's "Выбрать поставщика": writes the working layout to a supplier that has
    // none yet; true when the chooser may close.
    bool chooseSupplier(qint64 supplierId, const QString& name);

    const zprice::TLayout& layout() const { return m_layout; }
    QTableWidget* sheetGrid() const { return m_sheet; }
    QTableView* layoutGrid() const { return m_list; }
    QAction* action(const QString& name) const;
    QString statusText() const;

signals:
    // The designer was closed: the supplier list of the main window is to be refreshed.
    void suppliersChanged();

private:
    QAction* makeAction(const char* name, const char* text, int tag = 0);
    void buildActions();
    void buildMenus(QWidget* menuOwner);
    void log(const QString& line, bool box = false);
    void fail(const QString& error);
    // The report of an action's error: the same line as fail() gives.
    ErrorReport failure();
    bool askUser(const QString& question, bool destructive = false);
    void tell(const QString& text);
    bool needCell();
    void labelColumn(int col, int tag);
    void resetColumnHeader(int col);
    void setRowHeader(int row, bool start);
    void showRowsLegend();
    void paintSheet();
    void reopenList(qint64 supplierId);
    void enableSave();
    bool listHasRow();

    TdmPrice* m_dm = nullptr;
    Feedback* m_fb = nullptr;
    TfmSuppliersAdd* m_chooser = nullptr;
    std::function<QString()> m_exportFolder;
    zprice::TLayout m_layout;
    StrGrid m_plain;  // the plain texts of the cells shown
    QTableView* m_list = nullptr;
    QTableWidget* m_sheet = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_rowsLegend = nullptr;  // which row is the heading, which the first loaded
    QProgressBar* m_progress = nullptr;
    QMenu* m_sheetMenu = nullptr;
    QActionGroup* m_currencies = nullptr;
    bool m_painting = false;
};

}  // namespace zentor
