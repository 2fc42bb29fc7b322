/*
 * The application's main window: it creates every named action, the menu bar, the context menus,
 * two toolbars, three pages (prices, corrections, orders) behind a background splash, and a log
 * pane with a progress bar. Menus, toolbars and pages look actions up by object name through
 * action(), so the actions must exist before anything that lists them. The two order pages are
 * built and run by OrdersPages, which gets callbacks for action lookup and grid creation and
 * trades page changes with the window through pageChosen and showPageRequested. attachDataModule
 * later binds each named grid to a dataset model of TdmPrice. Splitter widths of three grids are
 * kept in m_seenWidths and moved to and from ConfigSettings.
 */
#include "zentor/app/TfmMain.h"

#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "common/widgets/ActionGuard.h"
#include "common/widgets/PageToolBar.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "zentor/app/OrdersPages.h"
#include "zentor/app/uConfig.h"
#include "zentor/app/uExportMenu.h"
#include "zentor/app/uPriceView.h"
#include "zentor/db/TdmPrice.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentor {

namespace {

// Name of the dynamic property that holds an integer tag on actions, page buttons and export
// items; the same values repeat across groups (1 is used by an import, an export and a merge
// action), so a tag tells actions apart only within one group.
const char kTag[] = "tag";

// Labels get an object name so other code can reach them with findChild.
QLabel* label(const char* name, const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    zlog::trace(QStringLiteral("Create a main form"));
    // Only the first character of the locale's decimal point is kept, with '.' if it is empty; the
    // alternate is the other of '.' and ','. For a locale whose point is ',', m_decimal is ',' and
    // m_alternateDecimal is '.'.
    const QString point = QLocale().decimalPoint();
    m_decimal = point.isEmpty() ? QLatin1Char('.') : point.at(0);
    m_alternateDecimal = m_decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');

    m_meMain = new QPlainTextEdit(this);
    m_meMain->setObjectName(QStringLiteral("meMain"));
    m_meMain->setReadOnly(true);
    // Past 5000 blocks the oldest log lines are dropped from the top, so the pane's memory stays
    // bounded.
    m_meMain->setMaximumBlockCount(5000);
    m_pbMain = new QProgressBar(this);
    m_pbMain->setObjectName(QStringLiteral("pbMain"));
    // Anything reporting progress here must scale its value into 0..1000.
    m_pbMain->setRange(0, 1000);
    m_pbMain->setValue(0);
    m_pbMain->setTextVisible(false);
    m_pbMain->setMaximumHeight(14);
    // Built before the actions and pages so attachDataModule and pRefreshSuppliers can hand it on;
    // the window owns the two widgets, the unique_ptr owns only the feedback object.
    m_feedback = std::make_unique<WidgetFeedback>(m_meMain, m_pbMain);

    // Order matters: action() returns nullptr for a name not yet made, so buildActions must come
    // first; m_orders must exist before buildPages because the corrections and orders pages are
    // built by it.
    buildActions();
    buildMenus();
    buildToolBars();
    m_orders = new OrdersPages(
        this, [this](const char* name) { return action(QLatin1String(name)); },
        [this](const char* name, QWidget* parent) { return makeGrid(name, parent); });
    // Two-way link: the window tells OrdersPages which page is shown, and OrdersPages can ask the
    // window to switch pages.
    connect(this, &TfmMain::pageChosen, m_orders, &OrdersPages::pageChosen);
    connect(m_orders, &OrdersPages::showPageRequested, this, &TfmMain::showPage);
    buildPages();

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sbMain"));
    m_statusPath = new QLabel(sb);
    m_statusPath->setObjectName(QStringLiteral("stPathDB"));
    m_statusPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusPhones = new QLabel(sb);
    m_statusPhones->setObjectName(QStringLiteral("stPhones"));
    // The path label takes the stretch on the left; the phones label is permanent and stays at the
    // right edge.
    sb->addWidget(m_statusPath, 1);
    sb->addPermanentWidget(m_statusPhones);
    setStatusBar(sb);

    setWindowTitle(fTrs(QStringLiteral("Zentor")) + QLatin1Char(' ') + programVersion());
    resize(1100, 720);
}

TfmMain::~TfmMain() = default;

// The text doubles as tooltip and status tip; parenting to the window is what lets action() find
// the action by its name later.
QAction* TfmMain::makeAction(const char* name, const char* text, bool enabled, int tag)
{
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    a->setProperty(kTag, tag);
    a->setToolTip(a->text());
    a->setStatusTip(a->text());
    return a;
}

// Searches all descendants by object name and returns nullptr when no action has that name.
QAction* TfmMain::action(const QString& name) const { return findChild<QAction*>(name); }

// Most actions start disabled; the price-page ones are switched by enablePageActions when a page
// is shown.
void TfmMain::buildActions()
{
    // Handled by the program now.
    makeAction("aConfig", "Настройки", true)->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    makeAction("aAttributes", "Атрибуты фирмы", true);
    makeAction("aAbout", "О программе", true)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    QAction* exitAction = makeAction("aExit", "Выход", true);
    exitAction->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    makeAction("aRefresh", "Обновить соединение", true)->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    makeAction("aResetColumns", "Сбросить настройки таблицы", true);
    // Same caption, two actions: aResetColumns sits in the price and corrections context menus,
    // aResetGridColumns in the menu shared by the other grids.
    makeAction("aResetGridColumns", "Сбросить настройки таблицы", true);

    // Maintenance: shown on the service computer only; the SQL console only by its shortcut.
    QAction* repair = makeAction("aRepair", "Профилактика", true);
    repair->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    // Both stay hidden until setServiceMode(true); they are the only items of the administration
    // menu.
    repair->setVisible(false);
    QAction* check = makeAction("aChechStructureDB", "Проверка структуры БД", true);
    check->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    check->setVisible(false);
    // The console is in no menu (the window holds the action for its shortcut); an
    // invisible action would be disabled, shortcut included.
    QAction* sql = makeAction("aSQLManager", "SQLManager", false);
    sql->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Q")));

    // Layouts, loading and matching.
    makeAction("aAddSupplier", "Конструктор загрузки прайсов", true)->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    makeAction("aPriceLoadAuto", "Автозагрузка", true);
    makeAction("aPriceLoadManual", "Загрузить", true);
    makeAction("aPriceClear", "Очистить", false);
    // Tags 1 to 4 tell the four import variants apart.
    makeAction("aImport_InsGoods", "Импорт нового справочника \"Наименований\"", false, 1);
    makeAction("aImport_AddGoods", "Добавление справочника \"Наименований\"", false, 2);
    makeAction("aImport_InsVendors", "Импорт нового справочника \"Изготовителей\"", false, 3);
    makeAction("aImport_AddVendors", "Добавление к справочнику \"Изготовителей\"", false, 4);
    makeAction("aImportOrder", "Загрузить заказ из файла", false);

    // Catalogs: the tag is the catalog code.
    makeAction("aSuppliers", "Поставщики", false, 11);
    makeAction("aClients", "Клиенты", false, 12);
    makeAction("aVendors", "Изготовители", false, 13);
    makeAction("aGoods", "Наименования", false, 14);
    makeAction("aUsers", "Пользователи", false, 15);
    makeAction("aTypes", "Группы товаров", false, 26);
    makeAction("aSubTypes", "Подгруппы товаров", false, 27);
    makeAction("aGoodsVendors", "Товары", false, 33);
    makeAction("aListVendors", "Сведение изготовителей", false, 35);
    makeAction("aListGoods", "Сведение наименований", false, 36);

    // Export menu: one handler told apart by the tag.
    makeAction("aExportPriceOld", "Экспорт прайса (старый вариант)", false, 1);
    makeAction("aExportPrice", "Экспорт прайса", false, 2);
    makeAction("aExportPriceSupplier", "Экспорт прайса по поставщику", false, 3);

    // Goods list and grids.
    makeAction("aMergeGoods", "Обьеденить наименования", false, 1);
    makeAction("aMergeVendors", "Обьеденить изготовителей", false, 2);
    makeAction("aFilterTotal", "Наличие>0", false);
    makeAction("aFilterOrder", "Заказ>0", false);
    makeAction("aFilterCount", "К-ство>0", false);
    makeAction("aSelectAll", "Выделить всё", false);
    makeAction("aChangeMarkUp", "Изменить наценку/скидку на товар", false);
    makeAction("aChangePDV", "Изменить НДС", false);
    makeAction("aDeletePosition", "Удалить позицию", false);
    makeAction("aExcel", "Excel", false);

    // Orders and archive.
    makeAction("aCreateOrder", "Создать заказ", false);
    makeAction("aClearOrder", "Обнулить заказ", false);
    // Replaces the tooltip that makeAction set to the caption.
    makeAction("aRecalcOrders", "Пересчитать заказы", false)->setToolTip(QStringLiteral("Пересчитать заказ по мин.цене"));
    makeAction("aChangeOrder", "Изменить", false);
    makeAction("aSendOrder", "Отправить заказ", false);
    makeAction("aSaveOrder", "Сохранить заказ", false);
    makeAction("aOpenExcel", "Окрыть в Excel", false);
    makeAction("aCorrectOrder", "Подкорректировать", false);
    makeAction("aDeleteOrder", "Удалить заказ", false);

    // Updates, help, support.
    makeAction("aUpdateInternet", "Обновление через Интернет", false)->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    makeAction("aHelp", "Помощь", false)->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    makeAction("aSendMesage", "Отправить сообщение в тех.поддержку", false);
}

// The menu lambda creates a named top-level menu; the add lambda inserts the listed actions, with
// an empty name standing for a separator, so {"aConfig", "aRefresh", "", "aExit"} gives two items,
// a line, then Exit.
void TfmMain::buildMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("mmMain"));
    setMenuBar(bar);
    auto menu = [&](const char* name, const char* title) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto add = [&](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(action(QLatin1String(n)));
        }
    };
    add(menu("mFile", "Файл"), {"aConfig", "aRefresh", "", "aExit"});
    add(menu("mCatalogs", "Справочники"), {"aSuppliers", "aClients", "aVendors", "aGoods", "aUsers", "aTypes", "aSubTypes",
                                           "aGoodsVendors", "", "aListVendors", "aListGoods", "", "aAttributes"});
    add(menu("mPrice", "Прайс"), {"aAddSupplier", "aPriceLoadManual", "aPriceLoadAuto", "aPriceClear"});
    // Kept as a member so addExportItems can append to it later.
    m_mExport = menu("mExport", "Экспорт");
    add(m_mExport, {"aExportPrice", "aExportPriceSupplier", "aExportPriceOld"});
    add(menu("mImport", "Импорт"), {"aImport_InsGoods", "aImport_AddGoods", "aImport_InsVendors", "aImport_AddVendors", "",
                                     "aImportOrder"});
    m_mAdmin = menu("mAdmin", "Администрирование");
    add(m_mAdmin, {"aRepair", "aChechStructureDB"});
    add(menu("mHelp", "Помощь"), {"aHelp", "aSendMesage", "aUpdateInternet", "", "aAbout"});
    // The console's action answers its shortcut because the window holds it.
    addAction(action(QStringLiteral("aSQLManager")));

    // Three context menus parented to the window; showGridMenu picks pmPrice for dbgPrice,
    // pmSelectPrice for dbgSelectPrice and pmGrid for any other grid.
    m_pmPrice = new QMenu(this);
    m_pmPrice->setObjectName(QStringLiteral("pmPrice"));
    add(m_pmPrice, {"aMergeGoods", "aMergeVendors", "", "aFilterTotal", "aFilterOrder", "aFilterCount", "", "aResetColumns",
                    "aSelectAll", "", "aChangeMarkUp", "aChangePDV"});
    m_pmGrid = new QMenu(this);
    m_pmGrid->setObjectName(QStringLiteral("pmGrid"));
    add(m_pmGrid, {"aResetGridColumns", "aDeletePosition"});
    m_pmSelectPrice = new QMenu(this);
    m_pmSelectPrice->setObjectName(QStringLiteral("pmSelectPrice"));
    add(m_pmSelectPrice, {"aChangeOrder", "aResetColumns"});
}

void TfmMain::buildToolBars()
{
    QToolBar* main = addToolBar(QStringLiteral("Панель инструментов"));
    main->setObjectName(QStringLiteral("tbMain"));
    main->setMovable(false);
    main->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const char* n : {"aAddSupplier", "aRefresh", "aConfig", "aUpdateInternet", "aHelp", "aAbout", "aExit"})
        main->addAction(action(QLatin1String(n)));

    // The break puts the page buttons on their own row below the main toolbar.
    addToolBarBreak();
    QToolBar* pages = addToolBar(QStringLiteral("Страницы"));
    pages->setObjectName(QStringLiteral("tbPages"));
    pages->setMovable(false);
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("bgPages"));
    const struct { const char* name; const char* text; } buttons[] = {
        {"tbtnPrice", "П Р А Й С Ы"}, {"tbtnSelect", "КОРРЕКТИРОВКИ"}, {"tbtnArch", "З А К А З Ы"}};
    // Each button's group id and tag equal the page index 0..2, the same order as the tabs added
    // in buildPages and the range showPage accepts; idClicked passes that id straight to showPage.
    for (int tag = 0; tag < 3; ++tag) {
        auto* b = new QToolButton(pages);
        b->setObjectName(QLatin1String(buttons[tag].name));
        b->setText(QString::fromUtf8(buttons[tag].text));
        b->setCheckable(true);
        b->setProperty(kTag, tag);
        b->setMinimumWidth(150);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        group->addButton(b, tag);
        pages->addWidget(b);
    }
    connect(group, &QButtonGroup::idClicked, this, &TfmMain::showPage);
}

// Every grid, including those OrdersPages builds through the callback, gets row selection,
// 20-pixel rows, a hidden row header and the window's context menu; its object name is what
// attachDataModule and showGridMenu match on, so names must stay in step.
QTableView* TfmMain::makeGrid(const char* name, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setObjectName(QLatin1String(name));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->verticalHeader()->setDefaultSectionSize(20);
    v->verticalHeader()->setVisible(false);
    v->setAlternatingRowColors(true);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) { showGridMenu(v, pos); });
    return v;
}

void TfmMain::showGridMenu(QTableView* view, const QPoint& pos)
{
    // Records which grid the menu was opened over, since the same three menus serve many grids.
    m_menuGrid = view;
    QMenu* menu = m_pmGrid;
    if (view->objectName() == QLatin1String("dbgPrice"))
        menu = m_pmPrice;
    else if (view->objectName() == QLatin1String("dbgSelectPrice"))
        menu = m_pmSelectPrice;
    // The position arrives in viewport coordinates, so it is mapped from the viewport, not the
    // view, to place the popup under the cursor.
    menu->popup(view->viewport()->mapToGlobal(pos));
}

// Builds the price page: a toolbar with load actions, find box, find/filter switch, Excel button,
// a VAT combo, a presence box, a supplier filter and a row count, over a splitter with the price
// grid on the left and the order grid plus three labels on the right. The filter controls start
// disabled.
QWidget* TfmMain::buildPricePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPrice"));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(2, 2, 2, 2);

    QToolBar* tb = pageToolBar("tbPrice", page);
    for (const char* n : {"aPriceLoadAuto", "aPriceLoadManual", "aPriceClear"})
        tb->addAction(action(QLatin1String(n)));
    tb->addSeparator();
    auto* find = new QLineEdit(tb);
    find->setObjectName(QStringLiteral("edPriceFindFilter"));
    find->setMaximumWidth(220);
    find->setEnabled(false);
    tb->addWidget(find);
    // The group is exclusive, so exactly one of the two mode buttons can be checked; "sbFind"
    // starts checked.
    auto* modes = new QButtonGroup(page);
    for (const char* n : {"sbFind", "sbFilter"}) {
        auto* b = new QToolButton(tb);
        b->setObjectName(QLatin1String(n));
        b->setText(QLatin1String(n) == QLatin1String("sbFind") ? QStringLiteral("Поиск") : QStringLiteral("Фильтр"));
        b->setCheckable(true);
        b->setChecked(QLatin1String(n) == QLatin1String("sbFind"));
        b->setEnabled(false);
        modes->addButton(b);
        tb->addWidget(b);
    }
    auto* excel = new QToolButton(tb);
    excel->setObjectName(QStringLiteral("sbExcel"));
    excel->setDefaultAction(action(QStringLiteral("aExcel")));
    tb->addWidget(excel);
    tb->addSeparator();
    auto* nds = new QComboBox(tb);
    nds->setObjectName(QStringLiteral("cbPriceNDS"));
    nds->addItems({QStringLiteral("Все"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("20")});
    nds->setEnabled(false);
    tb->addWidget(nds);
    auto* present = new QCheckBox(QStringLiteral("Наличие"), tb);
    present->setObjectName(QStringLiteral("chbPriceFTYPE"));
    present->setChecked(true);
    present->setEnabled(false);
    tb->addWidget(present);
    // Kept as a member because pRefreshSuppliers refills it; until then it holds only "Все".
    m_cbSuppliers2 = new QComboBox(tb);
    m_cbSuppliers2->setObjectName(QStringLiteral("cbSuppliers2"));
    m_cbSuppliers2->addItem(QStringLiteral("Все"));
    m_cbSuppliers2->setMinimumWidth(180);
    m_cbSuppliers2->setEnabled(false);
    tb->addWidget(m_cbSuppliers2);
    // Updated from TdmPrice::priceRowCount once attachDataModule has run.
    m_lbCount = label("lbCount", "К-ство", tb);
    m_lbCount->setMinimumWidth(60);
    tb->addWidget(m_lbCount);
    lay->addWidget(tb);

    auto* split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(QStringLiteral("spPrice"));
    // Neither grid pointer is stored; both are found later by name through grid().
    makeGrid("dbgPrice", split);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(makeGrid("dbgOrder", right), 1);
    auto* texts = new QHBoxLayout;
    texts->addWidget(label("dbtFOLDGOOD", "", right), 3);
    texts->addWidget(label("dbtFOLDVENDOR", "", right), 2);
    texts->addWidget(label("dbtPBOX", "", right), 1);
    rl->addLayout(texts);
    // The price grid takes three parts of spare width to the right pane's two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    return page;
}

QWidget* TfmMain::buildSelectPage() { return m_orders->buildSelectPage(); }

QWidget* TfmMain::buildArchivePage() { return m_orders->buildArchivePage(); }

// A vertical splitter holds the page area above (stretch 5) and the log with progress bar below
// (stretch 1). The stack shows the background at index 0 until the first showPage switches it to
// the tab widget at index 1; the tab bar is hidden, so pages change only through showPage.
void TfmMain::buildPages()
{
    auto* central = new QSplitter(Qt::Vertical, this);
    central->setObjectName(QStringLiteral("spMain"));

    m_pageArea = new QStackedWidget(central);
    m_pageArea->setObjectName(QStringLiteral("pnPages"));
    auto* background = new QLabel(m_pageArea);
    background->setObjectName(QStringLiteral("imBackground"));
    background->setAlignment(Qt::AlignCenter);
    background->setTextFormat(Qt::RichText);
    background->setText(QStringLiteral("<div style='color:#9aa7b5; font-size:40pt; font-weight:bold'>Zentor</div>"));
    background->setStyleSheet(QStringLiteral("background:#eef2f6"));
    m_pageArea->addWidget(background);

    m_pcMain = new QTabWidget(m_pageArea);
    m_pcMain->setObjectName(QStringLiteral("pcMain"));
    m_pcMain->addTab(buildPricePage(), QStringLiteral("Прайсы"));
    m_pcMain->addTab(buildSelectPage(), QStringLiteral("Корректировки"));
    m_pcMain->addTab(buildArchivePage(), QStringLiteral("Заказы"));
    m_pcMain->tabBar()->hide();
    m_pageArea->addWidget(m_pcMain);
    m_pageArea->setCurrentIndex(0);

    auto* bottom = new QWidget(central);
    auto* bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(1);
    bl->addWidget(m_meMain, 1);
    bl->addWidget(m_pbMain);
    central->addWidget(m_pageArea);
    central->addWidget(bottom);
    central->setStretchFactor(0, 5);
    central->setStretchFactor(1, 1);
    setCentralWidget(central);
}

QTableView* TfmMain::grid(const QString& name) const { return findChild<QTableView*>(name); }

QList<QTableView*> TfmMain::grids() const { return findChildren<QTableView*>(); }

// Must run after buildPages, since every grid is found by name. Each pair joins a grid name to a
// TdmPrice member that returns its dataset; the model comes by reference from dm, which keeps it,
// and setModel does not take ownership.
void TfmMain::attachDataModule(TdmPrice* dm)
{
    m_dm = dm;
    // OrdersPages is attached before the grids are bound, with the same feedback object the window
    // uses.
    m_orders->attach(dm, m_feedback.get());
    const struct { const char* grid; zfb::Dataset& (TdmPrice::*dataset)(); } pairs[] = {
        {"dbgPrice", &TdmPrice::ibqPrice},
        {"dbgOrder", &TdmPrice::ibqOrder},
        {"dbgSelectSuppliers", &TdmPrice::ibqSelectSuppliers},
        {"dbgSelectPrice", &TdmPrice::ibqSelectPrice},
        {"dbgSelectOrder", &TdmPrice::ibqSelectOrder},
        {"dbgOrderArch", &TdmPrice::ibqOrderArch},
        {"dbgOrderArchItems", &TdmPrice::ibqOrderArchItems},
    };
    for (const auto& p : pairs) {
        QTableView* view = grid(QLatin1String(p.grid));
        zfb::DatasetModel& model = dm->model((dm->*p.dataset)());
        view->setModel(&model);
        zfb::attachView(&model, view);
    }
    connect(dm, &TdmPrice::priceRowCount, this, [this](int rows) { m_lbCount->setText(QString::number(rows)); });
}

// Refills the supplier filter. The "Все" entry is always first; with no data module or no
// connection the list stays at that one entry, and suppliersRefreshed is emitted on both paths so
// listeners always rebuild.
void TfmMain::pRefreshSuppliers()
{
    zlog::trace(QStringLiteral("fmMain.pRefreshSuppliers"));
    // The box is refilled quietly; whoever shows the list rebuilds it once, on the signal.
    const QSignalBlocker block(m_cbSuppliers2);
    m_cbSuppliers2->clear();
    m_cbSuppliers2->addItem(fTrs(QStringLiteral("Все")));
    if (!m_dm || !m_dm->connected()) {
        emit suppliersRefreshed();
        return;
    }
    guarded(logTo(*m_feedback), [&] { m_cbSuppliers2->addItems(fSuppliersWithPrices(m_dm->taTemp())); });
    // The selection is put back on "Все" after the refill.
    m_cbSuppliers2->setCurrentIndex(0);
    emit suppliersRefreshed();
}

// Each listed action is enabled on page 0 and disabled on pages 1 and 2; showPage(2), for
// instance, disables aExcel. A name with no action is skipped by the null check.
void TfmMain::enablePageActions(int page)
{
    // "Автозагрузка" keeps the state its own handler gives it.
    const QStringList prices = {QStringLiteral("aPriceClear"), QStringLiteral("aExcel"), QStringLiteral("aExportPriceOld"),
                                QStringLiteral("aExportPrice"),
                                QStringLiteral("aExportPriceSupplier"), QStringLiteral("aMergeGoods"), QStringLiteral("aMergeVendors"),
                                QStringLiteral("aFilterTotal"), QStringLiteral("aFilterOrder"), QStringLiteral("aFilterCount"),
                                QStringLiteral("aSelectAll"), QStringLiteral("aChangeMarkUp"), QStringLiteral("aChangePDV"),
                                QStringLiteral("aDeletePosition")};
    // The order pages enable their own actions (OrdersPages::pageChosen).
    for (const QString& n : prices)
        if (QAction* a = action(n))
            a->setEnabled(page == 0);
}

void TfmMain::setDatabasePath(const QString& path) { m_statusPath->setText(path); }

QString TfmMain::databasePathShown() const { return m_statusPath->text(); }

void TfmMain::setSupportPhones(const QString& text) { m_statusPhones->setText(text); }

// A separator goes in only when there are items, so an empty list leaves the menu as it was. Each
// item carries its own tag under kTag, like the built-in export actions.
void TfmMain::addExportItems(const QList<ExportMenuItem>& items)
{
    if (!items.isEmpty())
        m_mExport->addSeparator();
    for (const ExportMenuItem& item : items) {
        auto* a = new QAction(item.caption, this);
        a->setObjectName(item.name);
        a->setToolTip(item.hint);
        a->setStatusTip(item.hint);
        a->setProperty(kTag, item.tag);
        a->setProperty("imageIndex", 30);
        a->setVisible(item.visible);
        // What an item does is not settled yet: it is shown, but does nothing.
        a->setEnabled(false);
        m_mExport->addAction(a);
    }
}

// Shows or hides the two maintenance actions; their shortcuts work only while they are visible.
void TfmMain::setServiceMode(bool on)
{
    for (const char* n : {"aRepair", "aChechStructureDB"})
        action(QLatin1String(n))->setVisible(on);
}

// Values outside 0..2 are ignored. Widths are recorded before switching, while the old page's
// grids are still on screen.
void TfmMain::showPage(int page)
{
    if (page < 0 || page > 2)
        return;
    rememberGridWidths();
    m_page = page;
    // Index 1 is the tab widget; after the first call the background splash is never shown again.
    m_pageArea->setCurrentIndex(1);
    m_pcMain->setCurrentIndex(page);
    enablePageActions(page);
    // Keeps the toolbar in step when the call came from OrdersPages; setChecked does not emit
    // idClicked, so this does not call showPage again.
    if (auto* b = findChild<QButtonGroup*>(QStringLiteral("bgPages")))
        if (QAbstractButton* button = b->button(page))
            button->setChecked(true);
    // Emitted last, so receivers see the new m_page and the updated action states.
    emit pageChosen(page);
}

int TfmMain::currentPage() const { return m_page; }

namespace {
// The splitter pane that holds a grid, and that pane's index.
QSplitter* paneOf(QWidget* w, int* index)
{
    for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
        if (auto* s = qobject_cast<QSplitter*>(child->parentWidget())) {
            *index = s->indexOf(child);
            return s;
        }
    return nullptr;
}

// Works only on horizontal splitters and positive widths.
void setPaneWidth(QWidget* w, int width)
{
    int index = -1;
    QSplitter* s = paneOf(w, &index);
    if (!s || width <= 0 || index < 0 || s->orientation() != Qt::Horizontal)
        return;
    QList<int> sizes = s->sizes();
    int total = 0;
    for (int v : sizes)
        total += v;
    // When the splitter is not wider than the wanted width (for instance total 0 before layout) or
    // has a single pane, the widget itself is resized instead.
    if (total <= width || sizes.size() < 2) {
        w->resize(width, w->height());
        return;
    }
    // The rest is shared equally: sizes {600, 400}, index 0, width 700 gives rest 300 and {700,
    // 300}; three panes totalling 1000 with width 400 give 300 to each other pane.
    const int rest = (total - width) / (int(sizes.size()) - 1);
    for (int i = 0; i < sizes.size(); ++i)
        sizes[i] = i == index ? width : rest;
    s->setSizes(sizes);
}
}  // namespace

// A grid that cannot be found gives no splitter, so its width is left unchanged.
void TfmMain::applyGridWidths(const ConfigSettings& s)
{
    setPaneWidth(grid(QStringLiteral("dbgPrice")), s.dbgPriceWidth);
    setPaneWidth(grid(QStringLiteral("dbgSelectSuppliers")), s.dbgSelectSuppliersWidth);
    setPaneWidth(grid(QStringLiteral("dbgOrderArchItems")), s.dbgOrderArchItemsWidth);
}

void TfmMain::rememberGridWidths()
{
    // Only a grid on the screen has a real width; a page never shown keeps the stored one.
    for (const char* name : {"dbgPrice", "dbgSelectSuppliers", "dbgOrderArchItems"}) {
        QTableView* v = grid(QLatin1String(name));
        if (v->isVisible())
            m_seenWidths.insert(QLatin1String(name), v->width());
    }
}

// Records the current page first; a grid never seen keeps the value already in s, so if only the
// price page was shown, just dbgPriceWidth changes.
void TfmMain::takeGridWidths(ConfigSettings& s)
{
    rememberGridWidths();
    s.dbgPriceWidth = m_seenWidths.value(QStringLiteral("dbgPrice"), s.dbgPriceWidth);
    s.dbgSelectSuppliersWidth = m_seenWidths.value(QStringLiteral("dbgSelectSuppliers"), s.dbgSelectSuppliersWidth);
    s.dbgOrderArchItemsWidth = m_seenWidths.value(QStringLiteral("dbgOrderArchItems"), s.dbgOrderArchItemsWidth);
}

// A null view is ignored. For a dataset model the columns are reset and the dataset is refreshed
// only if it was open before the reset, so a closed dataset is not opened here.
void TfmMain::resetGridColumns(QTableView* view)
{
    if (!view)
        return;
    if (auto* m = qobject_cast<zfb::DatasetModel*>(view->model())) {
        zfb::Dataset* ds = m->dataset();
        const bool wasOpen = ds && ds->isOpen();
        m->resetColumns();
        if (wasOpen)
            ds->refresh();
    }
    QHeaderView* h = view->horizontalHeader();
    // Unhides every column and moves each logical column back to its own visual slot; earlier
    // slots are already in place, so after the loop visual order equals logical order.
    for (int c = 0; c < h->count(); ++c) {
        h->setSectionHidden(c, false);
        if (h->visualIndex(c) != c)
            h->moveSection(h->visualIndex(c), c);
    }
    view->resizeColumnsToContents();
}

// Emits closing before accepting; the close itself is never refused here.
void TfmMain::closeEvent(QCloseEvent* event)
{
    emit closing();
    event->accept();
}

}  // namespace zentor
