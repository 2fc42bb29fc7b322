#pragma once
// The settings dialog: four pages ("Общие", "Прайс", "Почта", "Другое") chosen by a vertical
// tool bar, tabs hidden. Its controls show and edit the live settings object: every change
// goes into the object at once (so a change not accepted is still saved at exit). The
// "Почта" page edits the first row of TCONFIG_EMAIL, the export part of "Прайс" the first
// row of TCONFIG_EXPORTPRICE.

#include <QDialog>
#include <QList>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class TdmPrice;

namespace zfb {
class DbFieldEdits;
}

namespace zentor {

struct ConfigSettings;
using zfb::DbFieldEdits;

class TfmConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfmConfig(QWidget* parent = nullptr);

    // The live settings the controls edit, and the settings file (its key file protects the
    // mail passwords).
    void setSettings(ConfigSettings* settings, const QString& iniPath);
    void setDataModule(TdmPrice* dm);
    // Fills the controls from the settings object.
    void showSettings();
    // Fills the database editors from the current rows of the two settings tables.
    void showDatabaseRows();

    // Selects a page by the tag of its button: 0 general, 1 price, 2 mail, 3 other.
    void selectPage(int tag);
    int currentPage() const;

signals:
    // "Принять" was pressed (the program saves and closes the dialog).
    void acceptRequested();
    // The database path was chosen in the file dialog (empty: cancelled); the program
    // reconnects in either case.
    void databaseFileChosen(const QString& path);
    // The database path was edited by hand.
    void databasePathEdited(const QString& path);
    // A display setting of the goods list changed.
    void displayOptionsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildPricePage();
    QWidget* buildMailPage();
    QWidget* buildOtherPage();
    QLineEdit* folderRow(QGridLayout* grid, int row, const char* name, const char* caption, QString ConfigSettings::*field,
                         bool withPicker = true);
    QCheckBox* check(const char* name, const char* caption, bool ConfigSettings::*field, QWidget* parent);
    QButtonGroup* radioGroup(const char* name, const char* title, const QStringList& items, int ConfigSettings::*field,
                             QWidget* parent, QGroupBox** box);
    QTableWidget* markupGrid(const char* name, QString (ConfigSettings::*cells)[2][5], QWidget* parent);
    void chooseDatabaseFile();
    void chooseExportFolder();

    ConfigSettings* m_s = nullptr;
    QString m_iniPath;
    TdmPrice* m_dm = nullptr;
    bool m_loading = false;
    QTabWidget* m_pages = nullptr;
    QButtonGroup* m_pageButtons = nullptr;
    DbFieldEdits* m_mail = nullptr;
    DbFieldEdits* m_export = nullptr;
    QList<std::function<void()>> m_fillers;  // each shows one setting
};

}  // namespace zentor
