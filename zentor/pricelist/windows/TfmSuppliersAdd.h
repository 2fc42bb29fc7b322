#pragma once
// The supplier chooser of the layout designer ("Выберите поставщика или создадите нового"):
// the suppliers (ibqSuppliers2), "Создат нового поставщика" and "Выбрать поставщика".
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

#include <functional>

class QPushButton;
class QTableView;
class TdmPrice;

namespace zentor {

class Feedback;

class TfmSuppliersAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfmSuppliersAdd(QWidget* parent = nullptr);

    void setDataModule(TdmPrice* dm);
    void setFeedback(Feedback* feedback) { m_fb = feedback; }
    // Asks the user for a text (prompt, value in and out); false when cancelled. The input
    // box unless replaced (tests answer here).
    std::function<bool(const QString& prompt, QString* value)> askText;
    // What choosing a supplier does (the designer writes its working layout); true closes
    // the chooser.
    std::function<bool(qint64 supplierId, const QString& name)> onChoose;

    // Reloads the supplier list; "Выбрать поставщика" is enabled only when it has rows.
    void reload();
    // Reloads and shows the chooser modally.
    int showChooser();
    // "Создат нового поставщика".
    void newSupplier();
    // "Выбрать поставщика" (and a double click in the grid).
    void chooseCurrent();

    QTableView* grid() const { return m_grid; }
    QPushButton* chooseButton() const { return m_choose; }

private:
    void locate(qint64 id);

    TdmPrice* m_dm = nullptr;
    Feedback* m_fb = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_choose = nullptr;
};

}  // namespace zentor
