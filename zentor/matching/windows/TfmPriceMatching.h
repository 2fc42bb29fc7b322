#pragma once
// "Установка соответствий": binding suppliers' names to standard names, for goods names or
// manufacturers, over the list of new lines of a load. Left the standard names with their
// box (search or filter), right the aliases to bind with theirs, below the best standard
// names suggested for the current alias: a double click on a standard name or a suggestion,
// or Ctrl+1..5 (1..5 in the alias grid and the suggestions), binds. Closing stores the
// bindings (zmatch::PriceMatching::save). The window is created at start and lives until
// exit; it is shown modally on demand.

#include "zentor/matching/uPriceMatching.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;
class TdmPrice;

namespace zfb {
class DatasetModel;
}

namespace zentor {

class TfmPriceMatching : public QDialog {
    Q_OBJECT
public:
    explicit TfmPriceMatching(QWidget* parent = nullptr);
    ~TfmPriceMatching() override;

    // fOpenMergeGoodsOrVendors: fills both lists for the mode; false (the error traced in
    // `log`, the main log pane) when the window is not to be shown.
    bool fOpenMergeGoodsOrVendors(TdmPrice& dm, zmatch::MatchMode mode, zfb::Dataset& lines,
                                  const zmatch::NewLinesSource& source, const zmatch::CompleteOptions& options,
                                  Feedback& log);
    // Stores the bindings and closes the lists (what closing the window does); the number of
    // new lines left.
    int saveAndClose();
    int remaining() const { return m_remaining; }

    zmatch::PriceMatching* matching() const { return m_pm.get(); }
    // The handlers, public for the tests.
    void bindStandard();                   // double click on a standard name
    void bindSuggestion(int index);        // a suggestion (0-based)
    void renameStandard();                 // "Изменить"
    void addStandard();                    // "Добавить"
    void mergeStandard();                  // "Обьеденить строки"
    void removeBinding();                  // "Удалить соответсвие"
    zmatch::BoxMode boxMode() const;

    void done(int result) override;

signals:
    // Saved on closing; the number of new lines left.
    void saved(int remaining);

private:
    void leftTextChanged();
    void rightTextChanged();
    void matchingRowChanged();
    void matchingClicked(const QModelIndex& index);
    void afterBinding(const QString& prefill);
    void showCounts();
    QList<int> selectedMatchingRows() const;

    std::unique_ptr<zmatch::PriceMatching> m_pm;
    std::unique_ptr<zfb::DatasetModel> m_standardModel, m_matchingModel;
    QTableView* m_standard = nullptr;
    QTableView* m_aliases = nullptr;
    QLineEdit* m_left = nullptr;
    QLineEdit* m_right = nullptr;
    QButtonGroup* m_modes = nullptr;
    QAbstractButton* m_prefix = nullptr;
    QCheckBox* m_auto = nullptr;
    QLabel* m_standardCount = nullptr;
    QLabel* m_aliasCount = nullptr;
    QLabel* m_alias = nullptr;
    QLabel* m_chosen = nullptr;
    QLabel* m_description = nullptr;
    QListWidget* m_suggest = nullptr;
    std::vector<Suggestion> m_suggestions;
    Feedback* m_log = nullptr;
    int m_remaining = 0;
    bool m_open = false;
};

}  // namespace zentor
