#pragma once
// "Новые товары": the lines of the last load whose goods name or manufacturer is not yet
// consolidated. The user matches the names first ("Сопоставить товары", "Сопоставить
// изготовителей") or adds the lines as they stand. "Добавить все позиции" holds back the
// lines whose new name a suggestion matches near-certainly: they are marked and put first,
// and only "Добавить выбранные позиции" or a binding resolves them. The window is created at
// start and lives until exit; it is shown modally after a load that left new lines.

#include "zentor/matching/uNewGoods.h"
#include "zentor/matching/uPriceMatching.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class TdmPrice;

namespace zfb {
class Dataset;
class DatasetModel;
}  // namespace zfb

namespace zentor {

class TfmPriceMatching;

class TfmCompare : public QDialog {
    Q_OBJECT
public:
    explicit TfmCompare(QWidget* parent = nullptr);
    ~TfmCompare() override;

    // What the window works on: the data module, the list of new lines, the main window's log
    // (its Feedback and pane) and the matching window.
    void setup(TdmPrice* dm, zfb::Dataset* lines, Feedback* mainLog, QPlainTextEdit* mainPane, TfmPriceMatching* matching);
    void setSource(const zmatch::NewLinesSource& source) { m_source = source; }
    void setCompleteOptions(const zmatch::CompleteOptions& options) { m_options = options; }

    // Shows the window modally with this status text (after a load).
    void showLines(const QString& status);
    // Fills the window without showing it.
    void prepare(const QString& status);

    void aCompareGoodsExecute();
    void aCompareVendorsExecute();
    void aAddSelectedExecute();
    void aAddAllExecute();
    void aExportExecute();
    void aDeleteBarcodeExecute();

    // How modal windows are run (tests replace it).
    std::function<int(QDialog*)> execDialog = [](QDialog* d) { return d->exec(); };

    QTableView* grid() const { return m_grid; }
    QString status() const;
    QAction* action(const QString& name) const;
    // The held-back line of this goods and manufacturer text: its mark, empty for none.
    QString markOf(const QString& goods, const QString& vendor) const;

signals:
    // Bindings were saved or lines added: goods names, cards and price lines may have
    // changed or merged.
    void catalogChanged();

private:
    void openMatching(zmatch::MatchMode mode);
    void setStatus(const QString& text);
    Feedback& feedback();

    TdmPrice* m_dm = nullptr;
    zfb::Dataset* m_lines = nullptr;
    Feedback* m_mainLog = nullptr;
    QPlainTextEdit* m_mainPane = nullptr;
    TfmPriceMatching* m_matching = nullptr;
    zmatch::NewLinesSource m_source;
    zmatch::CompleteOptions m_options;
    std::unique_ptr<zfb::DatasetModel> m_model;
    std::unique_ptr<Feedback> m_feedback;
    QTableView* m_grid = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QHash<QString, QString> m_marks;  // goods + "\n" + manufacturer -> the suggestion shown
};

}  // namespace zentor
