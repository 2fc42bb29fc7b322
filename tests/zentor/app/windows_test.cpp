// The windows of the price desk: every text they show has its translation in the three
// language files, and the firm attributes dialog edits its row.
#include "zentor/app/TfmAttributes.h"
#include "zentor/app/TfmConfig.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/TfmAbout.h"
#include "zentor/matching/windows/TfmCompare.h"
#include "zentor/pricelist/windows/TfmDesigner.h"
#include "zentor/matching/windows/TfmPriceMatching.h"
#include "zentor/app/TfmPromo.h"
#include "zentor/matching/windows/TfmRepairsTable.h"
#include "zentor/matching/windows/TfmSQLManager.h"
#include "zentor/pricelist/windows/TfmSuppliersAdd.h"

#include "platform/fb/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>

#include <memory>

namespace {

// The texts the window translation looks up, as a window has them before translation.
QStringList windowTexts(QWidget* w)
{
    // The window title starts the list. Every child object is then tested against the classes
    // below in order, and findChildren searches at any depth by default. The first class that
    // matches decides which text is taken, so a button, for example, is read once.
    QStringList texts{w->windowTitle()};
    for (QObject* o : w->findChildren<QObject*>()) {
        if (auto* a = qobject_cast<QAction*>(o)) {
            // Separators carry no text and are skipped. An action that owns a submenu is skipped
            // too; a QMenu found among the children gives its title through the branch below.
            if (!a->isSeparator() && !a->menu())
                texts << a->text();
        } else if (auto* m = qobject_cast<QMenu*>(o))
            texts << m->title();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            texts << b->text();
        else if (auto* l = qobject_cast<QLabel*>(o)) {
            // The SQL console's count panel is written in code, through the phrase table.
            if (l->textFormat() != Qt::RichText && l->objectName() != QLatin1String("pnCount"))
                texts << l->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(o))
            texts << g->title();
        else if (auto* c = qobject_cast<QComboBox*>(o)) {
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        } else if (auto* t = qobject_cast<QTabWidget*>(o)) {
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
        } else if (auto* bar = qobject_cast<QToolBar*>(o))
            texts << bar->windowTitle();
        else if (auto* v = qobject_cast<QTableView*>(o)) {
            // A table view always gives its tooltip, even an empty one. If a model is already set,
            // it also gives every horizontal header. A view with no model gives only the tooltip.
            texts << v->toolTip();
            if (v->model())
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    texts << v->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    // Only texts with at least one letter from А–я or Ё/ё are kept, each once, in first-seen
    // order. For example, {"Файл", "OK", "", "Файл"} becomes {"Файл"}. Empty and Latin-only texts
    // drop out here, so they need no translation entry.
    QStringList russian;
    for (const QString& t : texts)
        if (t.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))) && !russian.contains(t))
            russian << t;
    return russian;
}

// Duplicates are removed only within one window, so a text shared by two windows is looked up
// twice. That costs a repeated check but never a wrong result.
TEST(WindowTextsTest, EveryRussianTextHasItsTranslationInEachLanguageFile)
{
    // The vector owns each window, so all of them are built before the scan and destroyed at the
    // end of the test.
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(new zentor::TfmMain);
    windows.emplace_back(new zentor::TfmConfig);
    windows.emplace_back(new zentor::TfmAttributes);
    windows.emplace_back(new zentor::TfmAbout);
    windows.emplace_back(new zentor::TfmDesigner);
    windows.emplace_back(new zentor::TfmSuppliersAdd);
    windows.emplace_back(new zentor::TfmCompare);
    windows.emplace_back(new zentor::TfmPromo);
    windows.emplace_back(new zentor::TfmPriceMatching);
    windows.emplace_back(new zentor::TfmRepairsTable);
    windows.emplace_back(new zentor::TfmSQLManager);
    QStringList texts;
    for (const auto& w : windows)
        texts << windowTexts(w.get());
    // The floor of 100 stops a scan that finds nothing from passing the lookups below with no
    // checks at all.
    ASSERT_GT(texts.size(), 100);

    // Each text must be a key in section General of every language file, read from the source
    // tree. A failure message names both the file and the text.
    for (const char* file : {"russian.ini", "ukraine.ini", "english.ini"}) {
        const zini::IniFile lang(ztest::sourceDir() + QStringLiteral("/lang/") + QLatin1String(file));
        for (const QString& t : texts)
            EXPECT_TRUE(lang.valueExists(QStringLiteral("General"), t)) << file << ": " << t.toStdString();
    }
    // The three files hold the same keys in every section.
    const zini::IniFile ru(ztest::sourceDir() + QStringLiteral("/lang/russian.ini"));
    // The Ukrainian and English files are compared with russian.ini as IniFile returns their
    // sections and keys. A key missing or added in any section fails the comparison.
    for (const char* file : {"ukraine.ini", "english.ini"}) {
        const zini::IniFile other(ztest::sourceDir() + QStringLiteral("/lang/") + QLatin1String(file));
        EXPECT_EQ(other.sections(), ru.sections()) << file;
        for (const QString& section : ru.sections())
            EXPECT_EQ(other.keys(section), ru.keys(section)) << file << " [" << section.toStdString() << "]";
    }
}

// The column titles of the data module's grids come from section "Add": every declared field
// label has its entry in each file, and no field is left to show its bare name.
TEST(WindowTextsTest, EveryFieldLabelOfTheDataModuleHasItsTranslation)
{
    TdmPrice dm;
    QStringList labels;
    // The data module's child datasets are scanned for their declared fields. Only visible fields
    // whose label has a Cyrillic letter are kept, each label once.
    for (zfb::Dataset* ds : dm.findChildren<zfb::Dataset*>())
        for (const QString& name : ds->declaredFieldNames()) {
            const zfb::Field& f = ds->field(name);
            if (f.visible && f.label().contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))) && !labels.contains(f.label()))
                labels << f.label();
        }
    // The floor of 30 guards against an empty scan, as in the window test above.
    ASSERT_GT(labels.size(), 30);
    for (const char* file : {"russian.ini", "ukraine.ini", "english.ini"}) {
        const zini::IniFile lang(ztest::sourceDir() + QStringLiteral("/lang/") + QLatin1String(file));
        for (const QString& t : labels)
            EXPECT_TRUE(lang.valueExists(QStringLiteral("Add"), t)) << file << ": " << t.toStdString();
    }
}

TEST(AttributesDialogTest, SaveKeepsTheEditAndClosingDropsAnUnsavedOne)
{
    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    // The recording prompter collects every message the dialog would show in told. It is installed
    // for this scope, and told must still be empty after the round trips below.
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped(&prompter);
    TdmPrice dm;
    QString error;
    ASSERT_TRUE(dm.connectDatabase(ws.path(), QStringLiteral("SYSDBA"), QString(), &error)) << error.toStdString();

    zentor::TfmAttributes dialog;
    dialog.setDataModule(&dm);
    ASSERT_TRUE(dialog.openTable(&error)) << error.toStdString();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("dbeFNAME"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Аптека №1"));
    // setText does not emit textEdited, which Qt sends only for user edits. The signal is emitted
    // by hand so the dialog sees the change as typed.
    emit name->textEdited(name->text());
    ASSERT_TRUE(dialog.save(&error)) << error.toStdString();
    // The dialog is closed and reopened, so the value checked next is read back from the saved
    // row, not left over in the editor.
    dialog.closeTable();

    ASSERT_TRUE(dialog.openTable(&error));
    EXPECT_EQ(name->text(), QStringLiteral("Аптека №1"));
    // This edit is never saved. Closing the table must drop it, so the reopened editor shows the
    // saved name again.
    name->setText(QStringLiteral("never saved"));
    emit name->textEdited(name->text());
    dialog.closeTable();
    ASSERT_TRUE(dialog.openTable(&error));
    EXPECT_EQ(name->text(), QStringLiteral("Аптека №1"));
    dialog.closeTable();
    EXPECT_TRUE(prompter.told.isEmpty()) << prompter.told.join(QLatin1Char('\n')).toStdString();

    // Without a connection: the reason, and the editors stay read-only.
    dm.disconnectDatabase();
    // After the disconnect, openTable must fail and fill error with a reason. The name editor
    // stays read-only.
    EXPECT_FALSE(dialog.openTable(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(name->isReadOnly());
}

}  // namespace
