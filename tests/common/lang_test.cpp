/*
 * These tests cover phrase translation. fLoadLangValues reads rgTypeLanguage.ItemIndex from the
 * settings file's [Main] section and loads the matching file from lang/. fTrs then looks phrases
 * up in it, and fLoadComponentsLang rewrites the texts of a window's controls. Going by the
 * expectations, index 0 keeps the Russian text, 1 gives Ukrainian, 2 gives English, and 3 names no
 * file. Each test builds its own ProgramFolder and loads values before it translates anything.
 */
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// This table sets up the lookup edge cases. "Цена" in [Add] precedes "цена" in [Extra], so a
// case-blind first-match search returns Ціна rather than "повтор". "Пусто" has an empty value, and
// one key carries a trailing space. "Лист=Аркуш" and "Письмо=Лист" form a chain that exposes
// double translation.
const char* kUkrainian =
    "[General]\n"
    "Цены=Ціни\n"
    "&Файл=&Файл\n"
    "Загрузить прайс=Завантажити прайс\n"
    "Все=Усі\n"
    "Поставщик=Постачальник\n"
    "Наименование=Найменування\n"
    "Язык=Мова\n"
    "Русский=Російська\n"
    "Лист=Аркуш\n"
    "Письмо=Лист\n"
    "Удалять после загрузки=Видаляти після завантаження\n"
    "[Add]\n"
    "Цена=Ціна\n"
    "[Extra]\n"
    "OK=Гаразд\n"
    "цена=повтор\n"
    "Пусто=\n"
    "Ключ с пробелом =не знайдено\n";

// A settings file choosing a language, and the three language files.
void prepare(const ztest::ProgramFolder& home, const QByteArray& languageLine)
{
    // An empty languageLine leaves [Main] without a language setting.
    home.write("zentor.ini", "[Main]\n" + languageLine + "\n");
    home.write("lang/ukraine.ini", kUkrainian);
    // Only the English file maps "Цены", so index 2 turns it into Prices. The Russian file holds
    // just OK.
    home.write("lang/russian.ini", "[General]\nOK=OK\n");
    home.write("lang/english.ini", "[General]\nOK=OK\nЦены=Prices\n");
}

}  // namespace

TEST(PhraseTranslation, LookupRules)
{
    ztest::ProgramFolder home;
    prepare(home, "");  // no setting: Ukrainian
    ASSERT_TRUE(fLoadLangValues(home.file("zentor.ini")));
    struct { const char* phrase; const char* expected; } cases[] = {
        {"Цены", "Ціни"},
        {"ЦЕНА", "Ціна"},                      // any case, any section, first occurrence
        {"все", "Усі"},
        {"OK", "Гаразд"},                      // a Latin phrase that is there
        {"Cancel", ""},                        // a Latin phrase that is not: empty
        {"Нет такой фразы", "Нет такой фразы"}, // Russian without translation: itself
        {"Пусто", "Пусто"},                    // an empty translation falls back too
        {"Ключ с пробелом", "Ключ с пробелом"}, // no trimming of the stored name
        {"ЇЄІҐ її", ""},                       // only Ukrainian-specific letters: no fallback
        {"[General]", ""},                     // section headers are not phrases
    };
    for (const auto& c : cases)
        EXPECT_EQ(fTrs(QString::fromUtf8(c.phrase)).toStdString(), std::string(c.expected)) << c.phrase;
    // phraseList holds the file's raw lines, section headers included, even though fTrs treats
    // "[General]" as no phrase and returns empty.
    EXPECT_TRUE(zlog::phraseList().contains("[Extra]"));  // raw lines, headers included
}

TEST(PhraseTranslation, LanguageSetting)
{
    // Index 3 loads nothing. Russian phrases then come back unchanged, and Latin ones come back
    // empty.
    struct { QByteArray line; bool loaded; const char* prices; } cases[] = {
        {"rgTypeLanguage.ItemIndex=0", true, "Цены"},
        {"rgTypeLanguage.ItemIndex=1", true, "Ціни"},
        {"rgTypeLanguage.ItemIndex=2", true, "Prices"},
        {"rgTypeLanguage.ItemIndex=3", false, "Цены"},  // names no file: no phrases at all
    };
    for (const auto& c : cases) {
        ztest::ProgramFolder home;
        prepare(home, c.line);
        EXPECT_EQ(fLoadLangValues(home.file("zentor.ini")), c.loaded) << c.line.constData();
        EXPECT_EQ(fTrs(QStringLiteral("Цены")).toStdString(), std::string(c.prices)) << c.line.constData();
        if (!c.loaded) {
            EXPECT_EQ(fTrs("OK"), QString());
        }
    }
}

// Qt's own buttons speak the chosen language too, and a second choice replaces the first.
TEST(PhraseTranslation, QtStandardButtonsFollowTheLanguage)
{
    // The expected Ukrainian button text comes from Qt's own qm file, so without it there is
    // nothing to compare.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_uk.qm")))
        GTEST_SKIP() << "the Qt translations (qt6-translations-l10n) are not installed";
    // Ukrainian comes first and Russian next, so a translator left over from the previous choice
    // would show up in the following case.
    const struct { QByteArray line; const char* no; } cases[] = {
        {"rgTypeLanguage.ItemIndex=1", "&Ні"},
        {"rgTypeLanguage.ItemIndex=0", "&Нет"},
        {"rgTypeLanguage.ItemIndex=2", "&No"},
    };
    for (const auto& c : cases) {
        ztest::ProgramFolder home;
        prepare(home, c.line);
        fLoadLangValues(home.file("zentor.ini"));
        // A new box is built after each load, so its button text reflects the translation
        // installed at that moment.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(c.no)) << c.line.constData();
    }
}

TEST(WindowTranslation, TranslatesEveryKindOfControl)
{
    ztest::ProgramFolder home;
    prepare(home, "rgTypeLanguage.ItemIndex=1");
    ASSERT_TRUE(fLoadLangValues(home.file("zentor.ini")));

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Цены"));
    QMenu* file = w.menuBar()->addMenu(QStringLiteral("&Файл"));
    QAction* load = file->addAction(QStringLiteral("Загрузить прайс"));
    w.addToolBar("tb")->addAction(load);
    auto* central = new QWidget(&w);
    auto* layout = new QVBoxLayout(central);
    auto* label = new QLabel(QStringLiteral("Поставщик"), central);
    auto* combo = new QComboBox(central);
    combo->addItems({QStringLiteral("Все"), QStringLiteral("Лист")});
    // Index 1 is selected before translating, so the later reset to index 0 can be observed.
    combo->setCurrentIndex(1);
    auto* group = new QGroupBox(QStringLiteral("Язык"), central);
    auto* radio = new QRadioButton(QStringLiteral("Русский"), group);
    auto* check = new QCheckBox(QStringLiteral("Удалять после загрузки"), central);
    auto* tabs = new QTabWidget(central);
    // The tab uses "Лист", the same key that "Письмо" translates to.
    tabs->addTab(new QWidget, QStringLiteral("Лист"));
    auto* grid = new QTableWidget(1, 2, central);
    grid->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Код")});
    // Two grids on one model (one through a sorting proxy): its titles are translated once,
    // "Письмо" must not go on to the translation of "Лист".
    auto* model = new QStandardItemModel(1, 1, &w);
    model->setHorizontalHeaderLabels({QStringLiteral("Письмо")});
    // The model is reached twice, once through the proxy in view1 and once directly in view2.
    // Translating its header per view would turn Письмо into Лист and then into Аркуш, but the
    // check below expects Лист.
    auto* sorted = new QSortFilterProxyModel(&w);
    sorted->setSourceModel(model);
    auto* view1 = new QTableView(central);
    view1->setModel(sorted);
    auto* view2 = new QTableView(central);
    view2->setModel(model);
    for (QWidget* c : {static_cast<QWidget*>(label), static_cast<QWidget*>(combo), static_cast<QWidget*>(group),
                       static_cast<QWidget*>(check), static_cast<QWidget*>(tabs), static_cast<QWidget*>(grid),
                       static_cast<QWidget*>(view1), static_cast<QWidget*>(view2)})
        layout->addWidget(c);
    w.setCentralWidget(central);

    ASSERT_TRUE(fLoadComponentsLang(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ціни"));
    // "&Файл" maps to itself, so the menu title stays as it was.
    EXPECT_EQ(file->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(load->text(), QStringLiteral("Завантажити прайс"));
    EXPECT_EQ(load->toolTip(), QStringLiteral("Завантажити прайс"));  // hint follows the caption
    EXPECT_EQ(label->text(), QStringLiteral("Постачальник"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Усі"));
    EXPECT_EQ(combo->currentIndex(), 0);  // "all" is selected after translation
    EXPECT_EQ(group->title(), QStringLiteral("Мова"));
    EXPECT_EQ(radio->text(), QStringLiteral("Російська"));
    EXPECT_EQ(check->text(), QStringLiteral("Видаляти після завантаження"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Аркуш"));
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Найменування"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Код"));  // no entry: unchanged
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Лист"));
}

// No lang/ukraine.ini is written, so the chosen Ukrainian file is missing. The scoped
// RecordingPrompter captures any message box, and its empty told list shows that nothing was
// reported.
TEST(WindowTranslation, MissingLanguageFileChangesNothing)
{
    ztest::ProgramFolder home;
    zui::RecordingPrompter boxes;
    zui::ScopedPrompter scope(&boxes);
    home.write("zentor.ini", "[Main]\nrgTypeLanguage.ItemIndex=1\n");
    // Not a failure: false, and nothing to report.
    QString error = "stale";
    EXPECT_FALSE(fLoadLangValues(home.file("zentor.ini"), &error));
    EXPECT_EQ(error, QString());
    QWidget w;
    w.setWindowTitle(QStringLiteral("Цены"));
    // With no phrases loaded the window is left alone, and the call returns false both with and
    // without an error pointer.
    EXPECT_FALSE(fLoadComponentsLang(&w));
    error = "stale";
    EXPECT_FALSE(fLoadComponentsLang(&w, &error));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Цены"));
    EXPECT_TRUE(boxes.told.isEmpty());
}
