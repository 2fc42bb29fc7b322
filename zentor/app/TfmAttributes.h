#pragma once
// The firm attributes dialog: the single row of tattributes. Opening the dialog opens the
// table; "Сохранить" posts and commits keeping the transaction; closing cancels a pending
// edit and closes the table.

#include <QDialog>

class TdmPrice;

namespace zfb {
class DbFieldEdits;
}

namespace zentor {

using zfb::DbFieldEdits;

class TfmAttributes : public QDialog {
    Q_OBJECT
public:
    explicit TfmAttributes(QWidget* parent = nullptr);
    void setDataModule(TdmPrice* dm);

    // Opens the table and fills the editors; false with the reason when it cannot be opened.
    bool openTable(QString* error);
    // Posts a pending edit and commits keeping the transaction open.
    bool save(QString* error);
    // Cancels a pending edit and closes the table.
    void closeTable();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TdmPrice* m_dm = nullptr;
    DbFieldEdits* m_edits = nullptr;
};

}  // namespace zentor
