/*
 * Builds the settings dialog with four pages. The tab bar is hidden, so the pages are switched by
 * a vertical toolbar of checkable buttons. Two kinds of data are edited. Fields of a
 * ConfigSettings object are reached through member pointers: each helper registers a filler that
 * copies the field into its widget and a handler that copies user changes back. The mail and
 * price-export rows of the database are bound through two DbFieldEdits. setSettings and
 * setDataModule attach the data, and showEvent refills everything. Database-path, display-option
 * and accept requests are reported by signals for the owner to act on.
 */
#include "zentor/app/TfmConfig.h"

#include "common/uLogFile.h"
#include "common/widgets/ActionGuard.h"
#include "common/uSecret.h"
#include "common/widgets/WidgetFeedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fbwidgets/DbFieldEdits.h"
#include "zentor/app/uConfig.h"
#include "zentor/db/TdmPrice.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentor {

namespace {

// Creates a label whose object name is given separately from its UTF-8 caption, so names stay
// ASCII while captions are Cyrillic.
QLabel* label(const char* name, const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Appends a trailing slash unless one is already there: "/data/in" becomes "/data/in/", while
// "/data/in/" stays as it is.
QString withDelimiter(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

TfmConfig::TfmConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmConfig"));
    setWindowTitle(QStringLiteral("Настройки"));
    m_mail = new DbFieldEdits(this);
    m_export = new DbFieldEdits(this);
    // Failures reported by both binders go to the log with a box, using the same error prefix as
    // the rest of the dialog.
    for (DbFieldEdits* e : {m_mail, m_export})
        connect(e, &DbFieldEdits::failed, this,
                [](const QString& message) { pWriteLog(fTrs(QStringLiteral("Ошибка-")) + message, nullptr, true); });

    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbConfig"));
    bar->setOrientation(Qt::Vertical);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pageButtons = new QButtonGroup(this);
    const struct { const char* name; const char* text; } pages[] = {
        {"tbtnGeneral", "Общие"}, {"tbtnPrice", "Прайс"}, {"tbtnMail", "Почта"}, {"tbtnOther", "Другое"}};
    // Each button's id and its "tag" property equal the page index, so a click passes the index
    // straight to selectPage. The order here must match the addTab order below. The group is
    // exclusive, so only one page button stays checked.
    for (int tag = 0; tag < 4; ++tag) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(pages[tag].name));
        b->setText(QString::fromUtf8(pages[tag].text));
        b->setCheckable(true);
        b->setProperty("tag", tag);
        b->setMinimumWidth(90);
        b->setMinimumHeight(36);
        m_pageButtons->addButton(b, tag);
        bar->addWidget(b);
    }
    connect(m_pageButtons, &QButtonGroup::idClicked, this, &TfmConfig::selectPage);
    body->addWidget(bar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcConfig"));
    m_pages->addTab(buildGeneralPage(), QStringLiteral("Общие"));
    m_pages->addTab(buildPricePage(), QStringLiteral("Прайс"));
    m_pages->addTab(buildMailPage(), QStringLiteral("Почта"));
    m_pages->addTab(buildOtherPage(), QStringLiteral("Другое"));
    // With the tab bar hidden, the toolbar buttons and selectPage are the only way to change
    // pages.
    m_pages->tabBar()->hide();
    body->addWidget(m_pages, 1);
    outer->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // "Принять" does not close the dialog here; it only emits acceptRequested.
    connect(ok, &QPushButton::clicked, this, &TfmConfig::acceptRequested);
    // "Отменить" has no action of its own: edited values stay and are saved at exit.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Starting on page 0 also checks the first toolbar button, which no click has done yet.
    selectPage(0);
    setFixedSize(940, 640);
}

// Adds a caption, a line edit bound to a string field, and a "..." button on one grid row. Names
// are derived by dropping the first two characters of name: "leWinRar" gives the label lbWinRar
// and the button btnWinRar, which buildGeneralPage later looks up by that name. Typing writes the
// field at once, and the filler copies the field into the edit. Unless withPicker is set, the
// button gets no handler here.
QLineEdit* TfmConfig::folderRow(QGridLayout* grid, int row, const char* name, const char* caption,
                                QString ConfigSettings::*field, bool withPicker)
{
    // Widgets are parented to the widget the grid is installed on; buildGeneralPage installs the
    // grid on holder before the first call.
    QWidget* page = grid->parentWidget();
    auto* l = label((QByteArray("lb") + (name + 2)).constData(), caption, page);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(name));
    l->setBuddy(edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(edit, row, 1);
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) {
        // textEdited fires only on user typing. The m_s check ignores typing before setSettings
        // has attached an object.
        if (m_s && !m_loading)
            m_s->*field = t;
    });
    m_fillers.append([this, edit, field] { edit->setText(m_s->*field); });
    auto* button = new QPushButton(QStringLiteral("..."), page);
    button->setObjectName(QStringLiteral("btn") + QLatin1String(name + 2));
    button->setFixedWidth(32);
    grid->addWidget(button, row, 2);
    if (withPicker)
        connect(button, &QPushButton::clicked, this, [this, edit, field] {
            // The folder dialog starts in the folder now shown. A cancelled dialog returns an
            // empty string and changes nothing.
            const QString chosen = QFileDialog::getExistingDirectory(this, fTrs(QStringLiteral("Выберите папку")), edit->text());
            if (chosen.isEmpty() || !m_s)
                return;
            // The chosen folder is normalised and given a trailing slash before it is stored and
            // shown; for example "/data/in/../out" is stored as "/data/out/".
            m_s->*field = withDelimiter(QDir::cleanPath(chosen));
            edit->setText(m_s->*field);
        });
    return edit;
}

// Adds a check box bound to a bool field. toggled also fires on changes made by code, so the
// m_loading guard is what stops the filler's setChecked from writing back.
QCheckBox* TfmConfig::check(const char* name, const char* caption, bool ConfigSettings::*field, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QLatin1String(name));
    connect(c, &QCheckBox::toggled, this, [this, field](bool on) {
        if (m_s && !m_loading)
            m_s->*field = on;
    });
    m_fillers.append([this, c, field] { c->setChecked(m_s->*field); });
    return c;
}

// Builds a group box of radio buttons, bound to an int field, whose ids are the item indices. The
// box is returned through box and the button group as the result. Radio object names add "Item"
// and the index to name, for example rgLanguageItem1.
QButtonGroup* TfmConfig::radioGroup(const char* name, const char* title, const QStringList& items, int ConfigSettings::*field,
                                    QWidget* parent, QGroupBox** box)
{
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setObjectName(QLatin1String(name));
    auto* lay = new QVBoxLayout(g);
    auto* group = new QButtonGroup(g);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], g);
        r->setObjectName(QLatin1String(name) + QStringLiteral("Item") + QString::number(i));
        group->addButton(r, i);
        lay->addWidget(r);
    }
    connect(group, &QButtonGroup::idToggled, this, [this, field](int id, bool on) {
        // Only the button being checked writes its id. The button being unchecked in the same
        // exclusive switch fires with on false and is ignored.
        if (m_s && !m_loading && on)
            m_s->*field = id;
    });
    m_fillers.append([this, group, field] {
        // A stored value with no matching button, outside 0 to items-1, leaves every button
        // unchecked. An exclusive group refuses to uncheck its checked button, so exclusivity is
        // lifted for that one call.
        QAbstractButton* b = group->button(m_s->*field);
        if (b)
            b->setChecked(true);
        else if (group->checkedButton()) {
            group->setExclusive(false);
            group->checkedButton()->setChecked(false);
            group->setExclusive(true);
        }
    });
    *box = g;
    return group;
}

// Builds a 2 by 5 grid bound to a two-dimensional string array field. On the price page its two
// rows sit beside the price and markup captions.
QTableWidget* TfmConfig::markupGrid(const char* name, QString (ConfigSettings::*cells)[2][5], QWidget* parent)
{
    auto* t = new QTableWidget(2, 5, parent);
    t->setObjectName(QLatin1String(name));
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->horizontalHeader()->setDefaultSectionSize(56);
    t->verticalHeader()->setDefaultSectionSize(22);
    // The size fits the cells: 5 × 56 + 4 = 284 wide and 2 × 22 + 4 = 48 high, so scroll bars are
    // turned off.
    t->setFixedSize(5 * 56 + 4, 2 * 22 + 4);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(t, &QTableWidget::cellChanged, this, [this, t, cells](int row, int col) {
        // Each setItem in the filler fires cellChanged, which is why the m_loading guard is needed
        // here. A cell with no item writes a null string.
        if (m_s && !m_loading && row < 2 && col < 5)
            (m_s->*cells)[row][col] = t->item(row, col) ? t->item(row, col)->text() : QString();
    });
    m_fillers.append([this, t, cells] {
        // The filler replaces all ten items with new ones holding the current texts.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 5; ++c)
                t->setItem(r, c, new QTableWidgetItem((m_s->*cells)[r][c]));
    });
    return t;
}

// Lays out the folder, archiver, database-path and login rows on a grid, then the display check
// boxes and the two language groups. Rows 1 to 6 go through folderRow. The archiver and database
// rows use folderRow without its folder picker and connect their "..." buttons to file choosers
// instead.
QWidget* TfmConfig::buildGeneralPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGeneral"));
    auto* lay = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    page->setLayout(lay);
    auto* holder = new QWidget(page);
    holder->setLayout(grid);
    lay->addWidget(holder);

    auto* appLabel = label("lbPathApp", "Корневой каталог", holder);
    auto* app = new QLineEdit(holder);
    app->setObjectName(QStringLiteral("lePathApp"));
    app->setReadOnly(true);
    grid->addWidget(appLabel, 0, 0);
    grid->addWidget(app, 0, 1);
    // The program folder is only shown; it has no change handler.
    m_fillers.append([this, app] { app->setText(m_s->lePathApp); });

    folderRow(grid, 1, "leImportFolder", "Папка для импорта данных", &ConfigSettings::leImportFolder);
    folderRow(grid, 2, "leExportFolder", "Папка для экспорта данных", &ConfigSettings::leExportFolder);
    folderRow(grid, 3, "leUpdateFolder", "Папка для обновлений", &ConfigSettings::leUpdateFolder);
    folderRow(grid, 4, "leBlankFolder", "Папка с бланками документов", &ConfigSettings::leBlankFolder);
    folderRow(grid, 5, "leAutoLoad", "Папка для автозагрузки данных", &ConfigSettings::leAutoLoad);
    folderRow(grid, 6, "leSQLFolder", "Папка с запросами для отчётов (SQL)", &ConfigSettings::leSQLFolder, false);

    QLineEdit* rar = folderRow(grid, 7, "leWinRar", "Архиватор", &ConfigSettings::leWinRar, false);
    // The button is found by the name folderRow derived from "leWinRar". The chosen file replaces
    // the path whole, without the trailing slash that folders get.
    connect(holder->findChild<QPushButton*>(QStringLiteral("btnWinRar")), &QPushButton::clicked, this, [this, rar] {
        const QString chosen = QFileDialog::getOpenFileName(this, fTrs(QStringLiteral("Выберите файл")) + QStringLiteral("-WinRar"),
                                                            rar->text(), QStringLiteral("WinRAR (WinRar.exe winrar.exe rar unrar)"));
        if (chosen.isEmpty() || !m_s)
            return;
        m_s->leWinRar = chosen;
        rar->setText(chosen);
    });

    QLineEdit* db = folderRow(grid, 8, "lePathDB", "Путь к базе данных", &ConfigSettings::lePathDB, false);
    // Typing a database path both stores it through folderRow's handler and emits
    // databasePathEdited with each new text.
    connect(db, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!m_loading)
            emit databasePathEdited(t);
    });
    connect(holder->findChild<QPushButton*>(QStringLiteral("btnPathDB")), &QPushButton::clicked, this, &TfmConfig::chooseDatabaseFile);

    auto* userLabel = label("lbLogin", "Пользователь", holder);
    auto* user = new QLineEdit(holder);
    user->setObjectName(QStringLiteral("leLogin"));
    auto* passLabel = label("lbPassword", "Пароль", holder);
    auto* pass = new QLineEdit(holder);
    pass->setObjectName(QStringLiteral("lePassword"));
    pass->setEchoMode(QLineEdit::Password);
    auto* credentials = new QHBoxLayout;
    credentials->addWidget(user);
    credentials->addWidget(passLabel);
    credentials->addWidget(pass);
    grid->addWidget(userLabel, 9, 0);
    grid->addLayout(credentials, 9, 1);
    connect(user, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_s && !m_loading)
            m_s->leLogin = t;
    });
    connect(pass, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_s && !m_loading) {
            m_s->lePassword = t;
            m_s->unopenedPassword.clear();  // a password typed now replaces one that could not be opened
        }
    });
    m_fillers.append([this, user, pass] {
        user->setText(m_s->leLogin);
        pass->setText(m_s->lePassword);
    });

    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(check("chbReportSQL", "Показывать отчёт по SQL-запросам", &ConfigSettings::chbReportSQL, page));
    checks->addWidget(check("chbFindGoods", "При выборе прайса поставщ. показывать варианты и от других поставщиков",
                            &ConfigSettings::chbFindGoods, page));
    QCheckBox* onlyGood = check("chbOnlyGood", "Отображать наименования без изготовителей", &ConfigSettings::chbOnlyGood, page);
    QCheckBox* morion = check("chbShowMorion", "Вместо кода товара отображать код Морион", &ConfigSettings::chbShowMorion, page);
    checks->addWidget(onlyGood);
    checks->addWidget(morion);
    // Only these two display options emit displayOptionsChanged, and only on user clicks: clicked
    // is not emitted when a filler calls setChecked.
    for (QCheckBox* c : {onlyGood, morion})
        connect(c, &QCheckBox::clicked, this, &TfmConfig::displayOptionsChanged);
    checks->addStretch(1);
    options->addLayout(checks, 1);
    QGroupBox* box = nullptr;
    // The stored values follow the item order: rgLanguage 0 Russian and 1 Ukrainian;
    // rgTypeLanguage 0 Russian, 1 Ukrainian and 2 English.
    radioGroup("rgLanguage", " Поиск наименований ", {QStringLiteral("Русский"), QStringLiteral("Украинский")},
               &ConfigSettings::rgLanguage, page, &box);
    options->addWidget(box);
    radioGroup("rgTypeLanguage", " Язык интерфейса ", {QStringLiteral("Русский"), QStringLiteral("Украинский"), QStringLiteral("Английский")},
               &ConfigSettings::rgTypeLanguage, page, &box);
    options->addWidget(box);
    lay->addLayout(options);
    lay->addStretch(1);
    return page;
}

// Holds the markup scheme check boxes and the two markup grids, which are settings fields. It also
// holds the price-export group and the column numbers, which are fields of the export row bound
// through m_export.
QWidget* TfmConfig::buildPricePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPrice"));
    auto* lay = new QVBoxLayout(page);

    auto* markup = new QGroupBox(QStringLiteral(" Градация наценок "), page);
    markup->setObjectName(QStringLiteral("gbMarkup"));
    auto* ml = new QGridLayout(markup);
    QCheckBox* gradacia = check("chbGradacia", "Делать наценку на товар согласно сетке", &ConfigSettings::chbGradacia, markup);
    QCheckBox* byLine = check("chbMarkup", "Делать наценку на товар согласно колонки наценка", &ConfigSettings::chbMarkup, markup);
    // The two schemes exclude each other: a click on one sets the other to the opposite state.
    connect(gradacia, &QCheckBox::clicked, this, [this, byLine] {
        if (!m_s)
            return;
        // By the time this runs, the box's own toggled handler has already stored its new state.
        // pMarkupClicked then adjusts the settings, and the other box is set from the stored
        // result. That setChecked fires the other box's toggled handler, which writes back the
        // value just read.
        pMarkupClicked(*m_s, true);
        byLine->setChecked(m_s->chbMarkup);
    });
    connect(byLine, &QCheckBox::clicked, this, [this, gradacia] {
        if (!m_s)
            return;
        pMarkupClicked(*m_s, false);
        gradacia->setChecked(m_s->chbGradacia);
    });
    ml->addWidget(gradacia, 0, 0, 1, 3);
    ml->addWidget(byLine, 1, 0, 1, 3);
    ml->addWidget(check("chbGoodInStore", "Учитывать цены товара на складе", &ConfigSettings::chbGoodInStore, markup), 2, 0, 1, 3);
    ml->addWidget(label("lbNotNDS", "НДС 7%", markup), 3, 1);
    ml->addWidget(label("lbWithNDS", "НДС 20%", markup), 3, 2);
    auto* rows = new QVBoxLayout;
    rows->addWidget(label("lbPriceRow", "Цена в грн. ", markup));
    rows->addWidget(label("lbMarkupRow", "Наценка в % ", markup));
    ml->addLayout(rows, 4, 0);
    ml->addWidget(markupGrid("sgnotNDS", &ConfigSettings::sgnotNDS, markup), 4, 1);
    ml->addWidget(markupGrid("sgwithNDS", &ConfigSettings::sgwithNDS, markup), 4, 2);
    ml->setColumnStretch(3, 1);
    lay->addWidget(markup);

    auto* exp = new QGroupBox(QStringLiteral(" Экспорт прайса "), page);
    exp->setObjectName(QStringLiteral("gbExportPrice"));
    auto* el = new QGridLayout(exp);
    // Each export row entry puts its caption at col and the edit at col+1, named lbExp and dbe
    // plus the field, so FNAME gives lbExpFNAME and dbeFNAME.
    auto addEdit = [&](int row, int col, const char* field, const char* caption, DbFieldEdits::Kind kind) {
        auto* l = label((QByteArray("lbExp") + field).constData(), caption, exp);
        auto* e = new QLineEdit(exp);
        e->setObjectName(QStringLiteral("dbe") + QLatin1String(field));
        l->setBuddy(e);
        el->addWidget(l, row, col);
        el->addWidget(e, row, col + 1);
        m_export->bind(e, QLatin1String(field), kind);
        return e;
    };
    auto* typeLabel = label("lbExpFTYPE", "Формат файла", exp);
    auto* type = new QComboBox(exp);
    type->setObjectName(QStringLiteral("dbcbFTYPE"));
    type->addItems({QStringLiteral("xls"), QStringLiteral("csv"), QStringLiteral("txt")});
    el->addWidget(typeLabel, 0, 0);
    el->addWidget(type, 0, 1);
    m_export->bind(type, QStringLiteral("FTYPE"));
    addEdit(0, 2, "FNAME", "Имя файла", DbFieldEdits::Kind::Text);
    QLineEdit* path = addEdit(0, 4, "FPATHEXP", "Папка экспорта", DbFieldEdits::Kind::Text);
    auto* pathButton = new QPushButton(QStringLiteral("..."), exp);
    pathButton->setObjectName(QStringLiteral("btnPathExp"));
    pathButton->setFixedWidth(32);
    el->addWidget(pathButton, 0, 6);
    Q_UNUSED(path);
    connect(pathButton, &QPushButton::clicked, this, &TfmConfig::chooseExportFolder);
    addEdit(1, 0, "FNACENKA", "Наценка, %", DbFieldEdits::Kind::Integer);
    addEdit(1, 2, "FPRICEFROM", "Цена от", DbFieldEdits::Kind::Integer);
    addEdit(1, 4, "FTOTALFROM", "Количество от", DbFieldEdits::Kind::Integer);
    addEdit(2, 0, "FMINMAX", "Цена группы: 1 макс.", DbFieldEdits::Kind::Integer);
    addEdit(2, 2, "FEMAIL", "Эл.адрес", DbFieldEdits::Kind::Text);
    addEdit(2, 4, "FEMAILTHEME", "Тема письма", DbFieldEdits::Kind::Text);
    lay->addWidget(exp);

    auto* cols = new QGroupBox(QStringLiteral(" Номера колонок (1-21) "), page);
    cols->setObjectName(QStringLiteral("gbExportColumns"));
    auto* cl = new QGridLayout(cols);
    const struct { const char* field; const char* caption; } columns[] = {
        {"FCOLNUMBER", "№"},          {"FCOLGOOD", "Наименование"},   {"FCOLVENDOR", "Изготовитель"},
        {"FCOLPRICE", "Цена"},        {"FCOLPRICEOUT", "Цена(роз.)"}, {"FCOLPRICEREK", "Цена(реком.)"},
        {"FCOLMORION", "Код Морион"}, {"FCOLID", "Код товара"},       {"FCOLGAUGE", "Ед.изм."},
        {"FCOLBARCODE", "Штрих-код"}, {"FCOLUKTZED", "УКТЗЕД"},       {"FCOLBOX", "Шт.уп."},
        {"FCOLFITDATE", "Годен до"},  {"FCOLTOTAL", "Количество"},    {"FCOLCODEOUT", "Код поставщика"},
        {"FCOLNUMBERSERT", "Модель"}, {"FCOLNUMBERREG", "Тех.характеристики"}, {"FCOLCOMMENT", "Описание"},
        {"FCOLCURRENCY", "Валюта"},   {"FCOLTYPE", "Группа"},         {"FCOLSUBTYPE", "Подгруппа"},
        {"FENABLED", "Наличие"},
    };
    // Columns go four per grid row, each taking a label cell and an edit cell: entry i lands on
    // row i/4 at columns 2·(i%4) and 2·(i%4)+1. For example FCOLPRICEREK (i = 5) is on row 1,
    // columns 2 and 3. The 22 entries fill five rows and two pairs of a sixth.
    int i = 0;
    for (const auto& c : columns) {
        auto* l = label((QByteArray("lbExp") + c.field).constData(), c.caption, cols);
        auto* e = new QLineEdit(cols);
        e->setObjectName(QStringLiteral("dbe") + QLatin1String(c.field));
        e->setMaximumWidth(40);
        l->setBuddy(e);
        cl->addWidget(l, i / 4, (i % 4) * 2);
        cl->addWidget(e, i / 4, (i % 4) * 2 + 1);
        m_export->bind(e, QLatin1String(c.field), DbFieldEdits::Kind::Integer);
        ++i;
    }
    lay->addWidget(cols);
    lay->addStretch(1);
    return page;
}

// Binds the sender, POP3 and SMTP fields of the mail row through m_mail. The two passwords are
// kept in protected form in the row and shown in plain text. The sending method is a settings
// field.
QWidget* TfmConfig::buildMailPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMail"));
    auto* lay = new QVBoxLayout(page);
    // The key file follows m_iniPath at the time of each call, so setSettings must pass the ini
    // path before passwords are loaded or saved.
    auto keyFile = [this] { return zsecret::keyFileFor(m_iniPath); };
    auto toShown = [keyFile](const QString& stored) {
        QString plain, error;
        // A stored value that cannot be revealed shows as an empty box, with the reason only
        // traced.
        if (zsecret::reveal(stored, keyFile(), &plain, &error))
            return plain;
        zlog::trace(QStringLiteral("TfmConfig mail password: ") + error);
        return QString();
    };
    auto toStored = [keyFile](const QString& plain) {
        QString stored, error;
        if (zsecret::protect(plain, keyFile(), &stored, &error))
            return stored.isNull() ? QStringLiteral("") : stored;
        zlog::trace(QStringLiteral("TfmConfig mail password: ") + error);
        return QString();
    };

    auto addRow = [&](QGridLayout* g, QWidget* parent, int row, const char* field, const char* caption, DbFieldEdits::Kind kind,
                      bool password = false) {
        auto* l = label((QByteArray("lbMail") + field).constData(), caption, parent);
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("dbe") + QLatin1String(field));
        l->setBuddy(e);
        g->addWidget(l, row, 0);
        g->addWidget(e, row, 1);
        // Password rows are bound with the two converters: toShown reveals the stored value for
        // the edit, and toStored protects typed text on the way back.
        if (password) {
            e->setEchoMode(QLineEdit::Password);
            m_mail->bindTransformed(e, QLatin1String(field), toShown, toStored);
        } else
            m_mail->bind(e, QLatin1String(field), kind);
    };
    // The combo is named dbcb plus the field, the same naming as dbcbFTYPE on the price page.
    auto addCombo = [&](QGridLayout* g, QWidget* parent, int row, const char* field, const char* caption, const QStringList& items) {
        auto* l = label((QByteArray("lbMail") + field).constData(), caption, parent);
        auto* c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("dbcb") + QLatin1String(field));
        c->addItems(items);
        g->addWidget(l, row, 0);
        g->addWidget(c, row, 1);
        m_mail->bind(c, QLatin1String(field));
    };

    auto* sender = new QGroupBox(QStringLiteral(" Отправитель "), page);
    sender->setObjectName(QStringLiteral("gbSender"));
    auto* sg = new QGridLayout(sender);
    addRow(sg, sender, 0, "FNAME", "Имя отправителя", DbFieldEdits::Kind::Text);
    addRow(sg, sender, 1, "FEMAIL", "Эл.адрес", DbFieldEdits::Kind::Text);
    addRow(sg, sender, 2, "FTIMEOUT", "Таймаут, сек.", DbFieldEdits::Kind::Integer);
    lay->addWidget(sender);

    auto* servers = new QHBoxLayout;
    auto* pop = new QGroupBox(QStringLiteral(" POP3 "), page);
    pop->setObjectName(QStringLiteral("gbPop"));
    auto* pg = new QGridLayout(pop);
    addRow(pg, pop, 0, "FPOP_HOST", "Сервер", DbFieldEdits::Kind::Text);
    addRow(pg, pop, 1, "FPOP_PORT", "Порт", DbFieldEdits::Kind::Integer);
    addRow(pg, pop, 2, "FPOP_LOGIN", "Логин", DbFieldEdits::Kind::Text);
    addRow(pg, pop, 3, "FPOP_PASS", "Пароль", DbFieldEdits::Kind::Text, true);
    addCombo(pg, pop, 4, "FPOP_SSL", "Шифрование",
             {QStringLiteral("Нет"), QStringLiteral("sslvSSLv2"), QStringLiteral("sslvSSLv23"), QStringLiteral("sslvSSLv3"),
              QStringLiteral("sslvTLSv1")});
    servers->addWidget(pop);
    auto* smtp = new QGroupBox(QStringLiteral(" SMTP "), page);
    smtp->setObjectName(QStringLiteral("gbSmtp"));
    auto* tg = new QGridLayout(smtp);
    addRow(tg, smtp, 0, "FSMTP_HOST", "Сервер", DbFieldEdits::Kind::Text);
    addRow(tg, smtp, 1, "FSMTP_PORT", "Порт", DbFieldEdits::Kind::Integer);
    addRow(tg, smtp, 2, "FSMTP_LOGIN", "Логин", DbFieldEdits::Kind::Text);
    addRow(tg, smtp, 3, "FSMTP_PASS", "Пароль", DbFieldEdits::Kind::Text, true);
    addCombo(tg, smtp, 4, "FSMTP_TSL", "Шифрование", {QStringLiteral("Нет"), QStringLiteral("SSL"), QStringLiteral("TSL")});
    servers->addWidget(smtp);
    lay->addLayout(servers);

    QGroupBox* box = nullptr;
    // rgLocalization stores 0, 1 or 2 in the order of the three sending methods listed.
    radioGroup("rgLocalization", " Методы отправки ",
               {QStringLiteral("без проверки"), QStringLiteral("с проверкой"), QStringLiteral("с локализацией")},
               &ConfigSettings::rgLocalization, page, &box);
    lay->addWidget(box);
    lay->addStretch(1);
    return page;
}

// A column of loading and search option check boxes bound to settings fields, with the fit date
// below them. Of these, only the vendor option emits displayOptionsChanged when clicked.
QWidget* TfmConfig::buildOtherPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOther"));
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(check("chbReplacePrice", "Обновлять наличие товара", &ConfigSettings::chbReplacePrice, page));
    lay->addWidget(check("chbAddFindBarcode", "Поиск по \"Штрих-коду\", если не найден \"Код поставщика\"",
                         &ConfigSettings::chbAddFindBarcode, page));
    lay->addWidget(check("chbAddFindMorion", "Поиск по \"Коду Морион\", если не найден \"Код поставщика\"",
                         &ConfigSettings::chbAddFindMorion, page));
    lay->addWidget(check("chbDelAfterLoad", "Удалять прайс после загрузки", &ConfigSettings::chbDelAfterLoad, page));
    lay->addWidget(check("chbCommitGV", "Подтверждение обновления каждого товара(замедляет работу)", &ConfigSettings::chbCommitGV, page));
    lay->addWidget(check("chbCheckedDoublePrice", "При загрузке прайса проверять задвоенные товары в прайсе",
                         &ConfigSettings::chbCheckedDoublePrice, page));
    lay->addWidget(check("chbCheckDobleConsolid", "Проверять код Морион и Штрих-код и удалять неправ. сведения",
                         &ConfigSettings::chbCheckDobleConsolid, page));
    QCheckBox* vendor = check("chbCompareFindVendor", "При сведении подбирать изготовителя по названию товара",
                              &ConfigSettings::chbCompareFindVendor, page);
    connect(vendor, &QCheckBox::clicked, this, &TfmConfig::displayOptionsChanged);
    lay->addWidget(vendor);
    lay->addWidget(check("chbDelgoods", "При очистке поставщика удалять его товар из справочника", &ConfigSettings::chbDelgoods, page));
    lay->addWidget(check("chbUpdateMorion", "При поисе товара по коду поствщика обновлять код Морион", &ConfigSettings::chbUpdateMorion, page));
    lay->addWidget(check("chbDisableFindGoodsVendors", "Запретить поиск по наименование+изготовитель",
                         &ConfigSettings::chbDisableFindGoodsVendors, page));
    auto* fit = new QHBoxLayout;
    auto* fitLabel = label("lbFitDate", "Для препаратов без срока годности устанавливать дату", page);
    auto* date = new QDateEdit(page);
    date->setObjectName(QStringLiteral("dtpFitDate"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    fitLabel->setBuddy(date);
    // dateChanged fires when the filler sets the date, so the m_loading guard keeps that from
    // rewriting dtpFitDate.
    connect(date, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_s && !m_loading)
            m_s->dtpFitDate = d;
    });
    m_fillers.append([this, date] { date->setDate(m_s->dtpFitDate); });
    fit->addWidget(fitLabel);
    fit->addWidget(date);
    fit->addStretch(1);
    lay->addLayout(fit);
    lay->addStretch(1);
    return page;
}

// Keeps the pointer and the ini path and fills the widgets at once. With a null pointer,
// showSettings does nothing and every settings handler ignores input.
void TfmConfig::setSettings(ConfigSettings* settings, const QString& iniPath)
{
    m_s = settings;
    m_iniPath = iniPath;
    showSettings();
}

// Attaches both binders to the data module's mail and export datasets, or detaches them for null.
// The rows reach the editors on the next show or call to showDatabaseRows.
void TfmConfig::setDataModule(TdmPrice* dm)
{
    m_dm = dm;
    m_mail->setDataset(dm ? &dm->ibtConfig_Email() : nullptr);
    m_export->setDataset(dm ? &dm->ibtConfig_ExportPrice() : nullptr);
}

void TfmConfig::showSettings()
{
    if (!m_s)
        return;
    // m_loading is raised around the fillers, so the toggled, idToggled, cellChanged and
    // dateChanged handlers their changes set off do not write back into m_s.
    m_loading = true;
    for (const auto& fill : m_fillers)
        fill();
    m_loading = false;
}

void TfmConfig::showDatabaseRows()
{
    m_mail->load();
    m_export->load();
}

void TfmConfig::selectPage(int tag)
{
    // Out-of-range tags are ignored; with four pages, tag 4 does nothing.
    if (tag < 0 || tag >= m_pages->count())
        return;
    m_pages->setCurrentIndex(tag);
    // Checking the button keeps the toolbar in step when a page is chosen by code.
    if (QAbstractButton* b = m_pageButtons->button(tag))
        b->setChecked(true);
}

int TfmConfig::currentPage() const { return m_pages->currentIndex(); }

void TfmConfig::showEvent(QShowEvent* event)
{
    // The two button captions are passed through fTrs again on every show, not only once at
    // construction.
    findChild<QPushButton*>(QStringLiteral("btnOk"))->setText(fTrs(QStringLiteral("Принять")));
    findChild<QPushButton*>(QStringLiteral("btnCancel"))->setText(fTrs(QStringLiteral("Отменить")));
    showSettings();
    showDatabaseRows();
    // The dialog is centred on the available area of its screen by moving its own centre onto that
    // area's centre.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// The database is disconnected before the file dialog opens and is not reconnected here.
// databaseFileChosen is emitted even on cancel, with an empty name, so the receiver is told in
// both cases.
void TfmConfig::chooseDatabaseFile()
{
    if (!m_s)
        return;
    // The dialog starts in the folder of the current database path.
    const QString start = QFileInfo(m_s->lePathDB).absolutePath();
    if (m_dm)
        m_dm->disconnectDatabase();
    const QString chosen = QFileDialog::getOpenFileName(this, fTrs(QStringLiteral("Выберите файл")) + QStringLiteral("-DB"), start,
                                                        QStringLiteral("Interbase (*.gdb);;Firebird (*.fdb);;") +
                                                            fTrs(QStringLiteral("Все")) + QStringLiteral(" (*)"));
    // Only a chosen file updates lePathDB; refilling the widgets then puts it into the path edit.
    if (!chosen.isEmpty()) {
        m_s->lePathDB = chosen;
        showSettings();
    }
    emit databaseFileChosen(chosen);
}

// Writes the chosen folder, normalised and ending in a slash, into FPATHEXP of the export row. The
// row is then posted, with any failure shown in a box, and the editors are reloaded. A cancelled
// dialog or a refused field change leaves everything as it was.
void TfmConfig::chooseExportFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, fTrs(QStringLiteral("Выберите папку")));
    if (chosen.isEmpty())
        return;
    QString error;
    if (!m_export->setField(QStringLiteral("FPATHEXP"), withDelimiter(QDir::cleanPath(chosen)), &error))
        return;
    guarded(logTo(nullptr, true), [&] { m_dm->ibtConfig_ExportPrice().post(); });
    m_export->load();
}

}  // namespace zentor
