// Every window of the price desk, opened offscreen in Ukrainian and in English on the demo
// workspace: no title, caption, action, tab or column title is a component or field name, and
// none is Russian. Screenshots of the main pages, the matching window, the designer and the
// repairs window are kept in the build folder ("screenshots/").
#include "zentor/app/PriceDesk.h"

#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/TfmAbout.h"
#include "zentor/app/TfmAttributes.h"
#include "zentor/app/TfmConfig.h"
#include "zentor/pricelist/windows/TfmDesigner.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/TfmPromo.h"
#include "zentor/matching/windows/TfmRepairsTable.h"
#include "zentor/pricelist/windows/TfmSuppliersAdd.h"
#include "zentor/db/uSqlScript.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/windows/TfmCompare.h"
#include "zentor/matching/windows/TfmPriceMatching.h"
#include "zentor/matching/windows/TfmSQLManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace {

using zentor::PriceDesk;

// The names a user must never read: every object name of the program's windows and data
// module, and every field name of its datasets.
QSet<QString> identifiers(PriceDesk& desk, const QList<QWidget*>& windows)
{
    QSet<QString> names;
    auto add = [&](QObject* root) {
        names.insert(root->objectName());
        for (QObject* o : root->findChildren<QObject*>()) {
            if (!o->objectName().isEmpty())
                names.insert(o->objectName());
            if (auto* ds = qobject_cast<zfb::Dataset*>(o))
                for (int i = 0; i < ds->fieldCount(); ++i)
                    names.insert(ds->field(i).name);
        }
    };
    add(&desk.dm());
    for (QWidget* w : windows)
        add(w);
    names.remove(QString());
    return names;
}

class TextCheck {
public:
    // language: the file the interface reads (ukraine.ini, english.ini). A source text that
    // file translates into something else must not be shown as it is.
    TextCheck(QSet<QString> identifiers, const QString& language)
        : m_identifiers(std::move(identifiers)), m_english(language == QLatin1String("english.ini"))
    {
        for (const QString& n : m_identifiers)
            m_lower.insert(n.toLower());
        const zini::IniFile lang(ztest::sourceDir() + QStringLiteral("/lang/") + language);
        for (const QString& section : lang.sections())
            for (const QString& key : lang.keys(section)) {
                const QString value = lang.readString(section, key);
                if (!value.isEmpty() && value != key)
                    m_translated.insert(key);
            }
    }

    // What is wrong with one text of ours, or empty.
    QString fault(const QString& shown, bool caption) const
    {
        const QString text = QString(shown).remove(QLatin1Char('&')).trimmed();
        if (text.isEmpty())
            return {};
        static const QRegularExpression russian(QStringLiteral("[ыЫэЭъЪёЁ]"));
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        // Field-like: a name with underscores (GV_ID1), a field name of the schema's form
        // (FNAME, FBARCODE), a numbered one (GOOD1), or a component name (aCompareBarcode,
        // fmRepairsTable, dbgMemory). Upper-case words (SMTP, EDRPOU) are not names.
        static const QRegularExpression fieldLike(QStringLiteral("_|^F[A-Z]{3,}[A-Z0-9]*$|^[A-Z]{4,}[0-9]+$"));
        static const QRegularExpression componentLike(QStringLiteral("^[a-z]{1,4}[A-Z][A-Za-z0-9_]+$"));
        static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
        if (text.contains(russian))
            return QStringLiteral("Russian");
        if (caption && m_translated.contains(text))
            return QStringLiteral("not translated");
        if (m_english && caption && text.contains(cyrillic))
            return QStringLiteral("Cyrillic in English");
        // "ID" is the goods list's key column, titled so in every language; "SQL" and "Excel"
        // are names of things the user knows by them.
        static const QSet<QString> words = {QStringLiteral("ID"), QStringLiteral("SQL"), QStringLiteral("Excel")};
        // A path is a value (the database, the opened list).
        if (!text.contains(QLatin1Char(' ')) && !text.contains(cyrillic) && !words.contains(text) && !text.contains(QLatin1Char('/'))) {
            if (m_identifiers.contains(text) || m_lower.contains(text.toLower()) || text.contains(fieldLike) || text.contains(componentLike))
                return QStringLiteral("identifier");
        }
        if (caption && text.contains(number))
            return QStringLiteral("bare number");
        return {};
    }

    // Walks a shown window: its title, and for each visible control what it says about
    // itself. Grid cells and edit fields hold data and are not looked at, nor are labels that
    // show a value of the current row (their texts are checked for Russian words only).
    void walk(QWidget* window, const QString& where)
    {
        check(where, QStringLiteral("title"), window->windowTitle(), true);
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            check(where, a->objectName(), a->text(), true);
            check(where, a->objectName() + QStringLiteral(" tip"), a->toolTip(), true);
        }
        for (QMenu* m : window->findChildren<QMenu*>())
            check(where, m->objectName(), m->title(), true);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window))
                continue;
            if (!w->toolTip().isEmpty())
                check(where, w->objectName() + QStringLiteral(" tip"), QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText(), true);
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                check(where, b->objectName(), b->text(), true);
            else if (auto* l = qobject_cast<QLabel*>(w))
                check(where, l->objectName(), QTextDocumentFragment::fromHtml(l->text()).toPlainText(), false);
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                check(where, g->objectName(), g->title(), true);
            else if (auto* t = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < t->count(); ++i)
                    check(where, t->parent()->objectName() + QStringLiteral(" tab"), t->tabText(i), true);
            } else if (auto* e = qobject_cast<QLineEdit*>(w))
                check(where, e->objectName() + QStringLiteral(" placeholder"), e->placeholderText(), true);
            else if (auto* v = qobject_cast<QTableView*>(w)) {
                // The SQL console and the scratch query show the columns of the user's own
                // statement.
                if (!v->model() || v->objectName() == QLatin1String("dbgSQL") || v->objectName() == QLatin1String("dbgTemp"))
                    continue;
                const QHeaderView* h = v->horizontalHeader();
                if (!h->isVisible())
                    continue;
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    if (!h->isSectionHidden(c))
                        check(where, v->objectName() + QStringLiteral(" column"), v->model()->headerData(c, Qt::Horizontal).toString(), true);
            }
        }
    }

    // What is wrong with a line of the log pane, or empty: its phrases are ours, the values
    // in it (names, paths) are not looked at.
    QString paneFault(const QString& text) const
    {
        static const QRegularExpression russian(QStringLiteral("[ыЫэЭъЪёЁ]"));
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        if (text.contains(russian))
            return QStringLiteral("Russian");
        if (m_english && text.contains(cyrillic))
            return QStringLiteral("Cyrillic in English");
        for (const QString& key : m_translated)
            if (key.size() > 3 && key.contains(cyrillic) && text.startsWith(key))
                return QStringLiteral("not translated");
        return {};
    }

    QStringList faults;

private:
    void check(const QString& where, const QString& who, const QString& text, bool caption)
    {
        const QString f = fault(text, caption);
        if (!f.isEmpty()) {
            const QString line = where + QStringLiteral(" / ") + who + QStringLiteral(": \"") + text + QStringLiteral("\" (") + f + QLatin1Char(')');
            if (!faults.contains(line))
                faults << line;
        }
    }

    QSet<QString> m_identifiers, m_lower, m_translated;
    bool m_english;
};

class InterfaceTextsTest : public ::testing::Test {
protected:
    void walkEveryWindow(int language, const char* suffix);
    void SetUp() override
    {
        ASSERT_TRUE(QFile::link(ztest::sourceDir() + QStringLiteral("/lang"), home.file(QStringLiteral("lang"))));
        QStringList seed;
        QString error;
        ASSERT_TRUE(zentor::fReadSqlStatements(samples() + QStringLiteral("demo_catalog.sql"), &seed, &error)) << error.toStdString();
        seed.removeAll(QStringLiteral("COMMIT"));
        ASSERT_TRUE(zentor::fRunSqlStatements(ws.params(), seed, &error)) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(shots()));
    }
    static QString samples() { return ztest::sourceDir() + QStringLiteral("/samples/pricelists/"); }
    static QString shots() { return QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots"); }
    std::unique_ptr<PriceDesk> start(int language)
    {
        home.write(QStringLiteral("zentor.ini"), (QStringLiteral("[Main]\nrgTypeLanguage.ItemIndex=") + QString::number(language) +
                                                  QStringLiteral("\n[Database]\nlePathDB.Text=") + ws.path() + QStringLiteral("\n"))
                                                     .toUtf8());
        zentor::InstallSettings install;
        install.defaultDbPassword = QStringLiteral("stock");
        auto desk = std::make_unique<PriceDesk>(QStringList{}, install);
        desk->start();
        return desk;
    }
    static void shot(QWidget& w, const QString& name)
    {
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(shots() + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
};

void InterfaceTextsTest::walkEveryWindow(int language, const char* suffix)
{
    {
        auto desk = start(language);
        zentor::TfmMain& w = desk->fmMain();
        const QList<QWidget*> windows = {&w,
                                         &desk->fmConfig(),
                                         &desk->fmAttributes(),
                                         &desk->fmAbout(),
                                         &desk->fmDesigner(),
                                         &desk->fmSuppliersAdd(),
                                         &desk->fmCompare(),
                                         &desk->fmPriceMatching(),
                                         &desk->fmRepairsTable(),
                                         &desk->fmSQLManager(),
                                         &desk->fmPromo()};
        TextCheck check(identifiers(*desk, windows), language == 2 ? QStringLiteral("english.ini") : QStringLiteral("ukraine.ini"));
        const QString lang = QLatin1String(suffix);
        auto show = [](QWidget& window, int width, int height) {
            window.resize(width, height);
            window.show();
            QApplication::processEvents();
        };

        // The main window on each page, the prices page after a load of a list.
        show(w, 1280, 800);
        int compareShown = 0;
        desk->fmCompare().execDialog = [&](QDialog* d) {
            show(*d, 1280, 720);
            if (d == &desk->fmCompare()) {
                ++compareShown;
                check.walk(d, QStringLiteral("compare"));
                shot(*d, QStringLiteral("texts_compare_") + lang);
                desk->fmCompare().aCompareGoodsExecute();
            } else {
                check.walk(d, QStringLiteral("matching"));
                shot(*d, QStringLiteral("texts_matching_") + lang);
            }
            d->hide();
            return 0;
        };
        desk->setFileChooser([](QWidget*, const QString&, const QString&) { return samples() + QStringLiteral("optima_farm.xlsx"); });
        w.action(QStringLiteral("aPriceLoadManual"))->trigger();
        EXPECT_EQ(compareShown, 1);
        // Quantities ordered, for the corrections page.
        ztest::execCommitted(desk->dm(), QStringLiteral("UPDATE tprice SET forder=3 WHERE id IN (SELECT FIRST 8 id FROM tprice)"));
        const char* const pages[] = {"prices", "corrections", "orders"};
        const char* const buttons[] = {"tbtnPrice", "tbtnSelect", "tbtnArch"};
        for (int page = 2; page >= 0; --page) {
            w.findChild<QToolButton*>(QLatin1String(buttons[page]))->click();
            QApplication::processEvents();
            check.walk(&w, QLatin1String(pages[page]));
            shot(w, QStringLiteral("texts_") + QLatin1String(pages[page]) + QLatin1Char('_') + lang);
        }

        desk->prepareConfig();
        zentor::TfmConfig& c = desk->fmConfig();
        show(c, 800, 600);
        for (int page = 0; page < 4; ++page) {
            c.selectPage(page);
            QApplication::processEvents();
            check.walk(&c, QStringLiteral("settings page %1").arg(page));
        }
        c.hide();

        zentor::TfmDesigner& designer = desk->fmDesigner();
        designer.prepare();
        ASSERT_TRUE(designer.openPrice(samples() + QStringLiteral("optima_farm.xlsx")));
        designer.selectCell(2, 8);
        show(designer, 1280, 800);
        check.walk(&designer, QStringLiteral("designer"));
        shot(designer, QStringLiteral("texts_designer_") + lang);
        designer.hide();

        zentor::TfmRepairsTable& repairs = desk->fmRepairsTable();
        repairs.compareBarcode();
        show(repairs, 1280, 700);
        check.walk(&repairs, QStringLiteral("repairs"));
        shot(repairs, QStringLiteral("texts_repairs_") + lang);
        repairs.hide();

        QString error;
        ASSERT_TRUE(desk->fmAttributes().openTable(&error)) << error.toStdString();
        for (QWidget* other : {static_cast<QWidget*>(&desk->fmAttributes()), static_cast<QWidget*>(&desk->fmSuppliersAdd()),
                               static_cast<QWidget*>(&desk->fmSQLManager()), static_cast<QWidget*>(&desk->fmAbout()),
                               static_cast<QWidget*>(&desk->fmPromo())}) {
            show(*other, 900, 600);
            check.walk(other, other->objectName());
            other->hide();
        }
        desk->fmAttributes().closeTable();
        w.hide();
        // Entry traces ("unit.routine name=value") belong to the log file.
        static const QRegularExpression entry(QStringLiteral("(^|\\s)(u|T|fm|dm)[A-Z][A-Za-z]*\\.[fp][A-Z]\\w*"));
        // The pane after the load and the repairs: the report lines in the language too.
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d "));
        const QStringList suppliers = ztest::committedRows(desk->dm(), QStringLiteral("SELECT fname FROM tsuppliers"));
        for (const QString& line : w.meMain()->toPlainText().split(QLatin1Char('\n'))) {
            if (line.contains(entry))
                check.faults << QStringLiteral("log pane: ") + line;
            QString text = QString(line).remove(stamp);
            text.truncate(text.indexOf(QLatin1Char('/')) < 0 ? text.size() : text.indexOf(QLatin1Char('/')));  // a path ends it
            for (const QString& name : suppliers)
                text.remove(name);
            const QString f = check.paneFault(text);
            if (!f.isEmpty())
                check.faults << QStringLiteral("log pane: \"") + line + QStringLiteral("\" (") + f + QLatin1Char(')');
        }
        EXPECT_TRUE(check.faults.isEmpty()) << check.faults.size() << " texts:\n" << check.faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(InterfaceTextsTest, Ukrainian) { walkEveryWindow(1, "uk"); }

TEST_F(InterfaceTextsTest, English) { walkEveryWindow(2, "en"); }

}  // namespace
