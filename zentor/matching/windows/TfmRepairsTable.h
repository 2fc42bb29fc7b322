#pragma once
// The maintenance window ("Профилактика"): goods cards that share a Morion code, in pairs,
// with a mark per goods name and per manufacturer that a click cycles, and "Выполнить" to
// apply the marks. The window is created at start and lives until exit; it is shown modally
// on demand.

#include "zentor/matching/uRepairsTable.h"

#include <QDialog>
#include <QList>

class QAction;
class QTableView;
class QTableWidget;
class TdmPrice;

namespace zentor {

class Feedback;

class TfmRepairsTable : public QDialog {
    Q_OBJECT
public:
    explicit TfmRepairsTable(QWidget* parent = nullptr);

    void setDataModule(TdmPrice* dm);
    void setFeedback(Feedback* feedback) { m_fb = feedback; }

    // "aCompareBarcode": fills the grid.
    void compareBarcode();
    // A click on a cell: a mark cell cycles.
    void cellClicked(int row, int col);
    // "Выполнить": applies the marks, then shows the rows as they are now.
    void execute();

    QTableWidget* grid() const { return m_grid; }
    const QList<zmatch::CodePairRow>& rows() const { return m_rows; }
    QAction* action(const QString& name) const;

    static constexpr int kGoodsMarkColumn = 7;
    static constexpr int kVendorMarkColumn = 14;

private:
    void showRows();
    Feedback& feedback();

    TdmPrice* m_dm = nullptr;
    Feedback* m_fb = nullptr;
    QTableWidget* m_grid = nullptr;
    QTableView* m_scratch = nullptr;
    QList<zmatch::CodePairRow> m_rows;
};

}  // namespace zentor
