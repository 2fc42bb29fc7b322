#pragma once
// The prices page of the main window: the goods list (dbgPrice) and the offers of its
// current row (dbgOrder) with the supplier, VAT and availability boxes, the search field
// in its "Поиск" and "Фильтр" modes, the painting of both grids, and the page's actions
// (clear a supplier's prices, delete an offer, merge two rows, markup and VAT, exports,
// the catalog actions). The widgets are TfmMain's; this class wires them to the data
// module and the routines (uPriceView, uMarkup, uMergeRows, uExport).

#include "zentor/app/uPriceView.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TdmPrice;

namespace zentor {

class TfmMain;
struct ConfigSettings;

class PricesPage : public QObject {
    Q_OBJECT
public:
    PricesPage(TfmMain& window, TdmPrice& dm, ConfigSettings& settings);
    ~PricesPage() override;

    // The mode of the list from the live settings.
    PriceListMode mode() const;
    // The filter the boxes and the search field stand for now.
    PriceListFilter currentFilter() const;
    // Builds the list's statement from the boxes and opens it (when connected).
    void rebuild();
    // The page was chosen: a supplier is selected and the list built when it is closed.
    void pageShown();

    // Handlers.
    void edFindChange(const QString& text);
    void aPriceClearExecute();
    void aDeletePositionExecute();
    void aMergeExecute(int tag);
    void aSelectAllExecute();
    void aChangeMarkUpExecute();
    void aChangePDVExecute();
    void aExportPriceExecute(int tag);
    // "Экспорт прайса (старый вариант)": the comparison sheet of the list as it stands, into
    // a workbook chosen with the save dialog (starting in the export folder), then opened.
    void exportComparisonSheet();
    void aExcelExecute();
    void catalogExecute(int tag);
    void catalogRecord(int code, const QString& text);

    // The file name of the catalog library in the program folder.
    static QString catalogLibraryName();

    // The input box of the markup and VAT commands (caption, initial value); false on
    // cancel. Tests put an answer of their own here.
    using InputBox = std::function<bool(const QString& caption, const QString& initial, QString* value)>;
    void setInputBox(InputBox box);

    // The save dialog (caption, suggested path, filter); empty on cancel. Tests put a
    // chooser of their own here.
    using SaveChooser = std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>;
    void setSaveChooser(SaveChooser chooser);

    // Goods list rows selected in the grid, in selection order (list positions).
    QList<int> selectedRows() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void log(const QString& line, bool box = false);
    void showOfferTexts();
    void enterOffers();
    QString supplierText() const;

    TfmMain& m_w;
    TdmPrice& m_dm;
    ConfigSettings& m_settings;
    QTableView* m_dbgPrice;
    QTableView* m_dbgOrder;
    QComboBox* m_cbSuppliers;
    QComboBox* m_cbNds;
    QCheckBox* m_chbPresent;
    QLineEdit* m_edFind;
    QToolButton* m_sbFind;
    QToolButton* m_sbFilter;
    QLabel* m_oldGood;
    QLabel* m_oldVendor;
    QLabel* m_box;
    QString m_searchColumn = QStringLiteral("fgood");
    InputBox m_input;
    SaveChooser m_save;
    bool m_building = false;
};

}  // namespace zentor
