/*
 * The price-layout designer dialog. It loads a spreadsheet into a fixed-size grid, and the user
 * marks on it which column holds each field, the heading row, the lookup column, the currency and
 * check points. All of these go into m_layout, and paintSheet colours the grid to match. Above the
 * grid sits the list of saved supplier layouts, the ibqConfig_LoadPrice dataset of the data
 * module. Applying copies the current list row into m_layout; saving or adding a supplier writes
 * m_layout through fSaveConfig_loadprice, and export and import use the layout-exchange functions.
 * Messages go to m_fb when it is set, else to the prompter. m_painting stops the sheet's
 * currentCellChanged signal from feeding back into selectCell while code moves the current cell.
 */
#include "zentor/app/TfmDesigner.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fbwidgets/GridColumns.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/ui/Prompter.h"
#include "zentor/app/TfmSuppliersAdd.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uLayoutExchange.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace zentor {

using zprice::TLayout;

namespace {

// paintSheet gives both Column and LookupColumn cells this colour; only the font tells them apart,
// because the lookup column is bold.
const QColor kColumnColour(0xC8, 0xF0, 0xC8);      // light green
const QColor kStartRowColour(0xA6, 0xCA, 0xF0);    // sky blue: the heading row
const QColor kFirstRowColour(0xD8, 0xC8, 0xF4);    // lavender: the first row loaded
const QColor kCheckPointColour(0xFF, 0xD8, 0x8C);  // light orange

}  // namespace

// Picks one paint kind for a 1-based cell, in priority order: check point, heading row, first
// loaded row, lookup column, then any tagged column. Example: with beginRow 3 and column 2 tagged,
// cell (2,4) gets FirstRow, not Column, because row 4 is beginRow+1.
SheetPaint fSheetPaint(const TLayout& layout, int col, int row)
{
    // Check points keep X and Y as text, so the cell position is turned into text before
    // comparing.
    const QString x = QString::number(col), y = QString::number(row);
    for (const zprice::TCheckPoint& p : layout.checkPoints)
        if (p.X == x && p.Y == y)
            return SheetPaint::CheckPoint;
    // beginRow 0 means no heading row has been chosen. Without this guard, row 1 would count as
    // the first loaded row (0+1).
    if (layout.beginRow > 0 && row == layout.beginRow)
        return SheetPaint::StartRow;
    if (layout.beginRow > 0 && row == layout.beginRow + 1)
        return SheetPaint::FirstRow;
    // Column values of 0 mean unset, so col must be positive to match.
    if (col > 0 && col == layout.findColumn)
        return SheetPaint::LookupColumn;
    for (int tag = zprice::kFirstTag; tag <= zprice::kLastTag; ++tag)
        if (col > 0 && layout.column(tag) == col)
            return SheetPaint::Column;
    return SheetPaint::None;
}

// buildActions must run before buildMenus and the toolbar loop, because both look actions up by
// object name through action(), which finds nothing until the actions exist.
TfmDesigner::TfmDesigner(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDesigner"));
    setWindowTitle(QStringLiteral("Конструктор прайсов"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    buildActions();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("mmDesigner"));
    outer->setMenuBar(bar);
    buildMenus(bar);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("spDesigner"));
    m_list = new QTableView(split);
    m_list->setObjectName(QStringLiteral("dbgConfig_LoadPrice"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->verticalHeader()->setVisible(false);

    auto* lower = new QWidget(split);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* tb = new QToolBar(lower);
    tb->setObjectName(QStringLiteral("tbDesigner"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An empty name in this list stands for a separator.
    for (const char* n : {"aOpenPrice", "aApplyConfig", "aSaveConfig", "aCleanConfig", "aExportConfig", "", "aAddSupplier",
                          "aDelSupplier", "", "aExit"}) {
        if (!*n)
            tb->addSeparator();
        else
            tb->addAction(action(QLatin1String(n)));
    }
    ll->addWidget(tb);
    m_rowsLegend = new QLabel(lower);
    m_rowsLegend->setObjectName(QStringLiteral("lbRowsLegend"));
    m_rowsLegend->setTextFormat(Qt::RichText);
    m_rowsLegend->setContentsMargins(4, 2, 4, 2);
    ll->addWidget(m_rowsLegend);

    m_sheet = new QTableWidget(kSheetRows, kSheetColumns, lower);
    m_sheet->setObjectName(QStringLiteral("sgPrice"));
    m_sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sheet->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sheet->verticalHeader()->setDefaultSectionSize(20);
    m_sheet->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every cell gets an item up front, so openPrice, paintSheet and addCheckPoint can call
    // item(r, c) without checking for null.
    for (int r = 0; r < kSheetRows; ++r)
        for (int c = 0; c < kSheetColumns; ++c)
            m_sheet->setItem(r, c, new QTableWidgetItem);
    // Headers read "n." for 1-based n. labelColumn treats header text shorter than 5 characters as
    // having no caption yet.
    for (int c = 0; c < kSheetColumns; ++c)
        m_sheet->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::number(c + 1) + QLatin1Char('.')));
    for (int r = 0; r < kSheetRows; ++r)
        m_sheet->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1) + QLatin1Char('.')));
    // The sheet counts from 0 and the layout from 1, hence the +1. Negative indices arrive when
    // the current cell is cleared and are ignored. m_painting skips the call while code itself
    // moves the cell.
    connect(m_sheet, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (!m_painting && row >= 0 && col >= 0)
            selectCell(col + 1, row + 1);
    });
    // The request position is in viewport coordinates, so it is mapped from the viewport, not from
    // the table.
    connect(m_sheet, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_sheetMenu->popup(m_sheet->viewport()->mapToGlobal(pos)); });
    ll->addWidget(m_sheet, 1);

    auto* sb = new QStatusBar(lower);
    sb->setObjectName(QStringLiteral("sbDesigner"));
    m_status = new QLabel(sb);
    m_status->setObjectName(QStringLiteral("stFileName"));
    m_progress = new QProgressBar(sb);
    m_progress->setObjectName(QStringLiteral("pbDesigner"));
    m_progress->setMaximumWidth(200);
    m_progress->setTextVisible(false);
    sb->addWidget(m_status, 1);
    sb->addPermanentWidget(m_progress);
    ll->addWidget(sb);

    split->addWidget(m_list);
    split->addWidget(lower);
    // The list above and the sheet area below share the height 1:3.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    outer->addWidget(split, 1);
    resize(1200, 800);
    // Must come last: cleanSettings checks actions, resets the sheet headers and paints the sheet,
    // so all of these must already exist.
    cleanSettings();
}

TfmDesigner::~TfmDesigner() = default;

// The dialog is the parent, so findChild in action() can find the action by its object name. The
// tag is kept as a dynamic "tag" property.
QAction* TfmDesigner::makeAction(const char* name, const char* text, int tag)
{
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("tag", tag);
    a->setToolTip(a->text());
    a->setStatusTip(a->text());
    return a;
}

// Returns null when no child action has that object name.
QAction* TfmDesigner::action(const QString& name) const { return findChild<QAction*>(name); }

void TfmDesigner::buildActions()
{
    // Connects triggered to the handler, with the dialog as context, so the connection ends when
    // the dialog is destroyed.
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    on(makeAction("aOpenPrice", "Открыть прайс"), [this] {
        const QString path = QFileDialog::getOpenFileName(this, fTrs(QStringLiteral("Открыть прайс")), QString(),
                                                          QStringLiteral("Excel (*.xls *.xlsx *.ods *.csv);;") + fTrs(QStringLiteral("Все"))
                                                              + QStringLiteral(" (*)"));
        if (!path.isEmpty())
            openPrice(path);
    });
    on(makeAction("aApplyConfig", "Применить настройки"), [this] { applySettings(); });
    on(makeAction("aSaveConfig", "Сохранить настройки"), [this] { saveSettings(); });
    on(makeAction("aCleanConfig", "Очистить настройки"), [this] { cleanSettings(); });
    on(makeAction("aExportConfig", "Экспорт настроек"), [this] { exportSettings(); });
    on(makeAction("aImportConfig", "Импорт настроек"), [this] {
        const QString path = QFileDialog::getOpenFileName(this, fTrs(QStringLiteral("Импорт настроек")), QString(),
                                                          QStringLiteral("SQL files (*.sql);;") + fTrs(QStringLiteral("Все"))
                                                              + QStringLiteral(" (*)"));
        if (!path.isEmpty())
            importSettings(path);
    });
    on(makeAction("aAddSupplier", "Добавить поставщика"), [this] { addSupplier(); });
    on(makeAction("aDelSupplier", "Удалить поставщика"), [this] { deleteSupplier(); });
    on(makeAction("aExit", "Выход"), [this] { close(); });

    // Each entry becomes an action named "aColumn<tag>". buildMenus rebuilds the same names from
    // its own tag list, so the two lists must stay in step.
    static const struct { int tag; const char* text; } commands[] = {
        {zprice::kGood, "Определить колонку \"Наименование\""},
        {zprice::kVendor, "Определить колонку \"Изготовитель\""},
        {zprice::kPrice, "Определить колонку \"Цена\""},
        {zprice::kPriceOut, "Определить колонку \"Цена реком\""},
        {zprice::kTotal, "Определить колонку \"Количество\""},
        {zprice::kBarcode, "Определить колонку \"Штрих-код\""},
        {zprice::kFitDate, "Определить колонку \"Годен до\""},
        {zprice::kGuage, "Определить колонку \"Ед.изм\""},
        {zprice::kMorion, "Определить колонку \"Код Морион\""},
        {zprice::kBox, "Определить колонку \"Шт./уп.\""},
        {zprice::kCodeOut, "Определить колонку \"Внеш.код\""},
        {zprice::kUktzed, "Определить колонку \"УКТЗЕД\""},
        {zprice::kNds, "Определить колонку \"НДС\""},
        {zprice::kNumberSert, "Определить колонку \"Модель\""},
        {zprice::kNumberReg, "Определить колонку \"Тех.характеристики\""},
        {zprice::kComment, "Определить колонку \"Описание\""},
    };
    for (const auto& c : commands) {
        const QByteArray name = "aColumn" + QByteArray::number(c.tag);
        on(makeAction(name.constData(), c.text, c.tag), [this, tag = c.tag] { columnCommand(tag); });
    }
    on(makeAction("aCancelColumn", "Отменить выбор колонки"), [this] { cancelColumn(); });
    on(makeAction("aBeginPrice", "Определить начало прайса"), [this] { setStartRow(); });
    on(makeAction("aFindColumn", "Выбор колонки поиска товара"), [this] { chooseLookupColumn(); });
    QAction* nds = makeAction("aWithNDS", "Цена с НДС");
    nds->setCheckable(true);
    nds->setChecked(true);
    // toggled fires for code changes as well, so applySettings' setChecked also writes withNds,
    // with the same value it just read.
    connect(nds, &QAction::toggled, this, [this](bool on) {
        m_layout.withNds = on;
    });
    QAction* model = makeAction("aNameAndModel", "Добавлять перед полем \"Наименование\" поле \"Модель\"");
    model->setCheckable(true);
    // This uses triggered, so only a user click changes nameAndModel and writes the log line. The
    // setChecked calls in cleanSettings and applySettings only move the check mark.
    connect(model, &QAction::triggered, this, [this, model](bool on) {
        m_layout.nameAndModel = on;
        log(model->text());
    });
    // An exclusive group: checking one currency action unchecks the others.
    m_currencies = new QActionGroup(this);
    m_currencies->setExclusive(true);
    // Currency codes run from 1 to kCurrencyCount. setCurrency finds the action again by the name
    // "aCurrency<code>".
    for (int code = 1; code <= zprice::kCurrencyCount; ++code) {
        const QByteArray name = "aCurrency" + QByteArray::number(code);
        QAction* a = makeAction(name.constData(), zprice::currencyCaption(code).toUtf8().constData(), code);
        a->setCheckable(true);
        m_currencies->addAction(a);
        on(a, [this, code] { setCurrency(code); });
    }
    on(makeAction("aAddCheckPoint", "Добавить точку проверки"), [this] { addCheckPoint(); });
    on(makeAction("aShowCheckPoints", "Показать точки проверки"), [this] { showCheckPoints(); });
    on(makeAction("aDelCheckPoints", "Удалить все точки проверки"), [this] { deleteCheckPoints(); });
}

void TfmDesigner::buildMenus(QWidget* menuOwner)
{
    // The constructor passes a QMenuBar, which this cast relies on.
    auto* bar = static_cast<QMenuBar*>(menuOwner);
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(action(QLatin1String(n)));
        }
    };
    // Fills both the "Выбор колонок" menu and the sheet's context menu. The same QAction objects
    // appear in both, so their check states stay shared.
    auto columns = [&](QMenu* m) {
        for (int tag : {zprice::kGood, zprice::kVendor, zprice::kPrice, zprice::kPriceOut, zprice::kTotal, zprice::kBarcode,
                        zprice::kFitDate, zprice::kGuage, zprice::kMorion, zprice::kBox, zprice::kCodeOut, zprice::kUktzed,
                        zprice::kNds, zprice::kNumberSert, zprice::kNumberReg, zprice::kComment})
            m->addAction(action(QStringLiteral("aColumn") + QString::number(tag)));
        add(m, {"", "aCancelColumn", "aBeginPrice", "aFindColumn", "", "aWithNDS", "aNameAndModel"});
    };
    QMenu* price = bar->addMenu(QStringLiteral("Прайс"));
    price->setObjectName(QStringLiteral("mPrice"));
    add(price, {"aOpenPrice", "aSaveConfig", "aApplyConfig", "aCleanConfig", "", "aExportConfig", "aImportConfig"});
    QMenu* supplier = bar->addMenu(QStringLiteral("Поставщик"));
    supplier->setObjectName(QStringLiteral("mSupplier"));
    add(supplier, {"aAddSupplier", "aDelSupplier"});
    QMenu* cols = bar->addMenu(QStringLiteral("Выбор колонок"));
    cols->setObjectName(QStringLiteral("mColumns"));
    columns(cols);

    // Right-clicking the sheet shows the column commands, a currency submenu and the check-point
    // actions.
    m_sheetMenu = new QMenu(this);
    m_sheetMenu->setObjectName(QStringLiteral("pmSheet"));
    columns(m_sheetMenu);
    QMenu* currency = m_sheetMenu->addMenu(QStringLiteral("Выбор валюты"));
    currency->setObjectName(QStringLiteral("mCurrency"));
    for (QAction* a : m_currencies->actions())
        currency->addAction(a);
    add(m_sheetMenu, {"", "aAddCheckPoint", "aShowCheckPoints", "aDelCheckPoints"});
}

// dm is dereferenced, so it must not be null. The list view shows the model that the data module
// keeps for the ibqConfig_LoadPrice dataset.
void TfmDesigner::setDataModule(TdmPrice* dm)
{
    m_dm = dm;
    zfb::DatasetModel& model = dm->model(dm->ibqConfig_LoadPrice());
    m_list->setModel(&model);
    zfb::attachView(&model, m_list);
    zfb::fitColumnsOnFirstFill(m_list);
}

// --- messages -----------------------------------------------------------------------------

void TfmDesigner::log(const QString& line, bool box)
{
    // Every message is traced. With m_fb set it is also logged there and shown only when box is
    // true; without m_fb it is shown through the prompter only when box is true.
    zlog::trace(line);
    if (m_fb) {
        m_fb->logLine(line);
        if (box)
            m_fb->tell(line);
    } else if (box) {
        zui::prompter().tell(line);
    }
}

// Errors always get the "Ошибка-" prefix and a message box.
void TfmDesigner::fail(const QString& error) { log(fTrs(QStringLiteral("Ошибка-")) + error, true); }

bool TfmDesigner::askUser(const QString& question, bool destructive)
{
    // destructive picks the destructive variant of the confirmation, both from m_fb and from the
    // prompter.
    if (m_fb)
        return destructive ? m_fb->askDestructive(question) : m_fb->ask(question);
    return destructive ? zui::prompter().confirmDestructive(question) : zui::prompter().confirm(question);
}

void TfmDesigner::tell(const QString& text)
{
    if (m_fb)
        m_fb->tell(text);
    else
        zui::prompter().tell(text);
}

QString TfmDesigner::statusText() const { return m_status->text(); }

bool TfmDesigner::listHasRow()
{
    // True only when the dataset is open and has rows. m_dm must be set.
    zfb::Dataset& l = m_dm->ibqConfig_LoadPrice();
    return l.isOpen() && !l.isEmpty();
}

// m_dm is checked first, so listHasRow never runs without a data module.
void TfmDesigner::enableSave() { action(QStringLiteral("aSaveConfig"))->setEnabled(m_dm && listHasRow()); }

// Closes and reopens the dataset to re-read it. If supplierId is positive, that supplier's row is
// located. Then the saved-layout list is rearranged and the save action re-enabled.
void TfmDesigner::reopenList(qint64 supplierId)
{
    zfb::Dataset& l = m_dm->ibqConfig_LoadPrice();
    l.close();
    l.open();
    if (supplierId > 0)
        l.locate(QStringLiteral("FSUPPLIERS_ID"), supplierId);
    // The supplier's name and code first.
    if (auto* model = qobject_cast<zfb::DatasetModel*>(m_list->model())) {
        QHeaderView* h = m_list->horizontalHeader();
        int to = 0;
        // Moves FNAME to visual position 0 and FEDRPOU to 1. A field that is absent (col < 0)
        // still takes its slot. Example: with no FNAME column, FEDRPOU still goes to position 1.
        for (const char* name : {"FNAME", "FEDRPOU"}) {
            const int col = model->columnOfField(QLatin1String(name));
            if (col >= 0 && h->visualIndex(col) != to)
                h->moveSection(h->visualIndex(col), to);
            ++to;
        }
    }
    enableSave();
}

// --- opening ------------------------------------------------------------------------------

void TfmDesigner::prepare()
{
    // Starts from an empty working layout. The list is re-read only when connected, and a database
    // error is reported instead of thrown.
    m_layout.checkPoints.clear();
    cleanSettings();
    try {
        if (m_dm && m_dm->connected())
            reopenList(0);
    } catch (const std::exception& e) {
        fail(zfb::errorText(e));
    }
    enableSave();
}

void TfmDesigner::showDesigner()
{
    // Same as showDesignerOn with no file to open.
    showDesignerOn(QString());
}

void TfmDesigner::showDesignerOn(const QString& path)
{
    // Resets state first; with a path, that price is loaded before the maximised dialog runs.
    // suppliersChanged is emitted after execDialog returns, whatever happened inside.
    prepare();
    if (!path.isEmpty())
        openPrice(path);
    setWindowState(windowState() | Qt::WindowMaximized);
    execDialog(this);
    emit suppliersChanged();
}

bool TfmDesigner::openPrice(const QString& path)
{
    m_status->setText(path);
    cleanSettings();
    // Blanks every cell and drops the previous loader text, so a failed read leaves an empty sheet
    // and no old check-point source.
    m_painting = true;
    for (int r = 0; r < kSheetRows; ++r)
        for (int c = 0; c < kSheetColumns; ++c)
            m_sheet->item(r, c)->setText(QString());
    m_painting = false;
    m_plain.clear();
    zlog::trace(QStringLiteral("TfmDesigner.openPrice path=") + path);
    // The grid shows what the spreadsheet program shows; the check points take the loader's text.
    StrGrid shown;
    QString error;
    // The file is read twice: in the shown form for the grid, and in plain form into m_plain,
    // which addCheckPoint uses. If either read fails, m_plain is cleared and false is returned.
    if (!fReadSheetToStrGrid(path, shown, CellForm::Shown, &error, u';', 30, 30) ||
        !fReadSheetToStrGrid(path, m_plain, CellForm::Plain, &error, u';', 30, 30)) {
        m_plain.clear();
        tell(error);
        log(fTrs(QStringLiteral("Ошибка-")) + error);
        return false;
    }
    // Only the first kSheetRows × kSheetColumns cells are copied. StrGrid::cells takes (column,
    // row), the reverse of item(row, column).
    for (int r = 0; r < shown.rowCount() && r < kSheetRows; ++r)
        for (int c = 0; c < shown.colCount() && c < kSheetColumns; ++c)
            m_sheet->item(r, c)->setText(shown.cells(c, r));
    paintSheet();
    return true;
}

// --- the working layout -------------------------------------------------------------------

void TfmDesigner::selectCell(int col, int row)
{
    // Stores the 1-based current cell. The sheet is moved only when it is elsewhere, under
    // m_painting so currentCellChanged does not call back here. Example: a click on sheet cell
    // (0,2) arrives as selectCell(3,1), and the sheet is already there.
    m_layout.currentCol = col;
    m_layout.currentRow = row;
    if (m_sheet->currentRow() != row - 1 || m_sheet->currentColumn() != col - 1) {
        m_painting = true;
        m_sheet->setCurrentCell(row - 1, col - 1);
        m_painting = false;
    }
}

bool TfmDesigner::needCell()
{
    // A command needs both coordinates positive, meaning a cell has been chosen; otherwise an
    // error box is shown.
    if (m_layout.currentCol > 0 && m_layout.currentRow > 0)
        return true;
    log(fTrs(QStringLiteral("Ошибка-")) + fTrs(QStringLiteral("Выбор колонок")), true);
    return false;
}

void TfmDesigner::resetColumnHeader(int col)
{
    // Positions outside 1..kSheetColumns are ignored. Valid ones get back the plain "n." header
    // and width 64.
    if (col < 1 || col > kSheetColumns)
        return;
    m_sheet->horizontalHeaderItem(col - 1)->setText(QString::number(col) + QLatin1Char('.'));
    m_sheet->setColumnWidth(col - 1, 64);
}

void TfmDesigner::labelColumn(int col, int tag)
{
    // Unknown tags and positions outside the sheet are ignored.
    const zprice::LayoutField* f = zprice::layoutField(tag);
    if (!f || col < 1 || col > kSheetColumns)
        return;
    QTableWidgetItem* h = m_sheet->horizontalHeaderItem(col - 1);
    const QString caption = fTrs(QString::fromUtf8(f->caption));
    // A header under 5 characters still holds only "n.", so the first caption replaces it. Later
    // captions are appended after ';', so one column can carry several fields, e.g. "2.
    // <caption1>;<caption2>".
    if (h->text().size() < 5)
        h->setText(QString::number(col) + QStringLiteral(". ") + caption);
    else
        h->setText(h->text() + QLatin1Char(';') + caption);
    // When one column is both Good and Vendor, the header is replaced with a single combined
    // caption.
    if (m_layout.column(zprice::kGood) == col && m_layout.column(zprice::kVendor) == col)
        h->setText(QString::number(col) + QStringLiteral(". ") + fTrs(QStringLiteral("Наименование+Изготовитель")));
    // Wide fields get 300 pixels, others 80.
    m_sheet->setColumnWidth(col - 1, f->wide ? 300 : 80);
}

// The row marked as the start is the heading row; the row after it is the first one loaded.
void TfmDesigner::setRowHeader(int row, bool start)
{
    // Row 0 (no heading row) and rows beyond the sheet are ignored, so callers may pass beginRow
    // unchecked.
    if (row < 1 || row > kSheetRows)
        return;
    m_sheet->verticalHeaderItem(row - 1)->setText(
        QString::number(row) + (start ? QStringLiteral(". ") + fTrs(QStringLiteral("Заголовок")) : QStringLiteral(".")));
    // The row after the heading is labelled too. The last sheet row has no next row, so it is
    // skipped.
    if (row < kSheetRows)
        m_sheet->verticalHeaderItem(row)->setText(
            QString::number(row + 1) +
            (start ? QStringLiteral(". ") + fTrs(QStringLiteral("Первая строка")) : QStringLiteral(".")));
}

void TfmDesigner::showRowsLegend()
{
    // Each swatch is a coloured block of non-breaking spaces followed by its caption. Captions are
    // HTML-escaped because the label shows rich text.
    auto swatch = [](const QColor& colour, const QString& text) {
        return QStringLiteral("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
            .arg(colour.name(), text.toHtmlEscaped());
    };
    const int heading = m_layout.beginRow;
    QString text;
    // With a heading row, the legend states both row numbers; e.g. heading 5 shows heading 5 and
    // loading from row 6. Without one, it tells the user how to mark it.
    if (heading > 0)
        text = swatch(kStartRowColour, fTrs(QStringLiteral("Строка заголовка таблицы-")) + QString::number(heading)) +
               QStringLiteral("&nbsp;&nbsp;&nbsp;") +
               swatch(kFirstRowColour, fTrs(QStringLiteral("Загрузка начинается со строки-")) + QString::number(heading + 1));
    else
        text = (fTrs(QStringLiteral("Отметьте строку заголовка таблицы")) + QStringLiteral(" (\"") +
                fTrs(QStringLiteral("Определить начало прайса")) + QStringLiteral("\"): ") +
                fTrs(QStringLiteral("загрузка начнётся со следующей строки")))
                   .toHtmlEscaped();
    text += QStringLiteral("&nbsp;&nbsp;&nbsp;") + swatch(kColumnColour, fTrs(QStringLiteral("Колонки"))) +
            QStringLiteral("&nbsp;&nbsp;&nbsp;") + swatch(kCheckPointColour, fTrs(QStringLiteral("Контрольные точки")));
    m_rowsLegend->setText(text);
}

void TfmDesigner::columnCommand(int tag)
{
    // Needs a chosen cell and a tag that layoutField knows. The columns array is indexed directly
    // by tag.
    if (!needCell() || !zprice::layoutField(tag))
        return;
    m_layout.columns[size_t(tag)] = m_layout.currentCol;
    labelColumn(m_layout.currentCol, tag);
    paintSheet();
}

void TfmDesigner::cancelColumn()
{
    if (!needCell())
        return;
    // Frees every tag on the current column, clears the lookup column if it is this one, and
    // unmarks the heading row if the current row is the heading. Example: at cell (4,7) with
    // beginRow 7, both column 4 and the heading are cleared.
    const int col = m_layout.currentCol;
    resetColumnHeader(col);
    for (int tag = zprice::kFirstTag; tag <= zprice::kLastTag; ++tag)
        if (m_layout.columns[size_t(tag)] == col)
            m_layout.columns[size_t(tag)] = 0;
    if (m_layout.findColumn == col)
        m_layout.findColumn = 0;
    if (m_layout.beginRow == m_layout.currentRow) {
        setRowHeader(m_layout.beginRow, false);
        m_layout.beginRow = 0;
    }
    paintSheet();
}

void TfmDesigner::setStartRow()
{
    if (!needCell())
        return;
    // The old heading is unmarked first, and setRowHeader ignores 0 when none was set. Then the
    // current row becomes the heading.
    setRowHeader(m_layout.beginRow, false);
    m_layout.beginRow = m_layout.currentRow;
    setRowHeader(m_layout.beginRow, true);
    paintSheet();
}

void TfmDesigner::chooseLookupColumn()
{
    if (!needCell())
        return;
    // canFindBy decides which columns may be the lookup column; the message names the columns it
    // accepts.
    if (!m_layout.canFindBy(m_layout.currentCol)) {
        tell(fTrs(QStringLiteral("Колонки для поиска-Штрих-код, Внеш.код, Код Морион или Наименование")));
        return;
    }
    m_layout.findColumn = m_layout.currentCol;
    paintSheet();
}

void TfmDesigner::setCurrency(int code)
{
    // Codes outside 1..kCurrencyCount are ignored. setChecked does not emit triggered, so checking
    // the action here does not call setCurrency again.
    if (code < 1 || code > zprice::kCurrencyCount)
        return;
    m_layout.currency = code;
    action(QStringLiteral("aCurrency") + QString::number(code))->setChecked(true);
}

void TfmDesigner::addCheckPoint()
{
    if (!needCell())
        return;
    // The check point stores the loader's plain text at the current cell, not the displayed text,
    // converted to 0-based for m_plain.
    const QString text = m_plain.cells(m_layout.currentCol - 1, m_layout.currentRow - 1);
    const QString problem = zprice::fCheckPointTextProblem(text);
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    // The point is tried on a copy, so a list whose joined text exceeds kCheckPointsMaxLength
    // leaves the layout unchanged.
    QList<zprice::TCheckPoint> points = m_layout.checkPoints;
    points.append({QString::number(m_layout.currentCol), QString::number(m_layout.currentRow), text});
    if (zprice::fCheckPointsText(points).size() > zprice::kCheckPointsMaxLength) {
        fail(fTrs(QStringLiteral("Точки проверки длиннее 250 символов")));
        return;
    }
    m_layout.checkPoints = points;
    paintSheet();
    showCheckPoints();
}

void TfmDesigner::showCheckPoints()
{
    // One line per check point: column, row, text. An empty list shows an empty message.
    QStringList lines;
    for (const zprice::TCheckPoint& p : m_layout.checkPoints)
        lines << p.X + QLatin1Char(' ') + p.Y + QLatin1Char(' ') + p.name;
    tell(lines.join(QLatin1Char('\n')));
}

void TfmDesigner::deleteCheckPoints()
{
    m_layout.checkPoints.clear();
    paintSheet();
}

void TfmDesigner::cleanSettings()
{
    // Resets the layout, currency 1 and the "Модель" option. Clearing the current cell runs under
    // m_painting, so the -1 indices never reach selectCell. Every header is restored and the sheet
    // repainted.
    m_layout.clear();
    setCurrency(1);
    action(QStringLiteral("aNameAndModel"))->setChecked(false);
    m_painting = true;
    m_sheet->setCurrentCell(-1, -1);
    m_painting = false;
    for (int c = 1; c <= kSheetColumns; ++c)
        resetColumnHeader(c);
    for (int r = 1; r <= kSheetRows; ++r)
        setRowHeader(r, false);
    paintSheet();
}

void TfmDesigner::applySettings()
{
    try {
        // Needs a data module and a current row in the saved-layout list.
        if (!m_dm || !listHasRow()) {
            tell(fTrs(QStringLiteral("Данных по запросу не найдено")));
            return;
        }
        // Clears first so marks from the previous layout do not stay on the headers.
        // pApplyLayoutRow then fills m_layout from the current list row, and the headers, options
        // and paint are rebuilt from it.
        cleanSettings();
        zprice::pApplyLayoutRow(m_dm->ibqConfig_LoadPrice(), m_layout);
        for (int tag = zprice::kFirstTag; tag <= zprice::kLastTag; ++tag)
            if (m_layout.column(tag) > 0)
                labelColumn(m_layout.column(tag), tag);
        setRowHeader(m_layout.beginRow, true);
        action(QStringLiteral("aNameAndModel"))->setChecked(m_layout.nameAndModel);
        setCurrency(m_layout.currency);
        action(QStringLiteral("aWithNDS"))->setChecked(m_layout.withNds);
        paintSheet();
    } catch (const std::exception& e) {
        fail(zfb::errorText(e));
    }
}

void TfmDesigner::saveSettings()
{
    try {
        if (!m_dm || !listHasRow()) {
            tell(fTrs(QStringLiteral("Данных по запросу не найдено")));
            return;
        }
        // The current list row names the supplier the working layout is saved under, after
        // confirmation. Afterwards the list is re-read and positioned on the same supplier.
        zfb::Dataset& l = m_dm->ibqConfig_LoadPrice();
        const qint64 supplier = l.asInt(QStringLiteral("FSUPPLIERS_ID"));
        const QString name = l.asString(QStringLiteral("FNAME"));
        if (!askUser(fTrs(QStringLiteral("Добавить настройки для")) + QStringLiteral(" \"") + name + QStringLiteral("\"?")))
            return;
        QString error;
        if (!zprice::fSaveConfig_loadprice(m_dm->taTemp(), m_layout, supplier, &error)) {
            fail(error);
            return;
        }
        reopenList(supplier);
    } catch (const std::exception& e) {
        fail(zfb::errorText(e));
    }
}

void TfmDesigner::exportSettings()
{
    try {
        if (!m_dm || !listHasRow()) {
            tell(fTrs(QStringLiteral("Данных по запросу не найдено")));
            return;
        }
        QString path, error;
        // The folder comes from the m_exportFolder callback when one is set, otherwise it is
        // empty.
        const QString folder = m_exportFolder ? m_exportFolder() : QString();
        if (!zprice::fExportLayout(m_dm->ibqConfig_LoadPrice(), folder, &path, &error)) {
            fail(error);
            return;
        }
        log(fTrs(QStringLiteral("Успешно выполнено-")) + path, true);
    } catch (const std::exception& e) {
        fail(zfb::errorText(e));
    }
}

void TfmDesigner::importSettings(const QString& path)
{
    if (!m_dm)
        return;
    qint64 supplier = 0;
    QString error;
    // Only an applied import re-reads the list, positioned on the imported supplier. NotFound and
    // Refused only report.
    switch (zprice::fImportLayout(m_dm->taTemp(), path, &supplier, &error)) {
    case zprice::ImportResult::Applied:
        try {
            reopenList(supplier);
            log(fTrs(QStringLiteral("Успешно выполнено-")) + path);
        } catch (const std::exception& e) {
            fail(zfb::errorText(e));
        }
        break;
    case zprice::ImportResult::NotFound: tell(fTrs(QStringLiteral("Данных по запросу не найдено"))); break;
    case zprice::ImportResult::Refused: fail(error); break;
    }
}

void TfmDesigner::addSupplier()
{
    // Does nothing without a chooser or a data module. The chooser's choice is passed to
    // chooseSupplier, whose result is returned to it.
    if (!m_chooser || !m_dm)
        return;
    m_chooser->onChoose = [this](qint64 id, const QString& name) { return chooseSupplier(id, name); };
    m_chooser->showChooser();
}

bool TfmDesigner::chooseSupplier(qint64 supplierId, const QString& name)
{
    try {
        // A supplier that already has a layout is refused. Otherwise the current working layout is
        // saved under the chosen supplier, after confirmation.
        if (zprice::fSupplierHasLayout(m_dm->taTemp(), supplierId)) {
            tell(fTrs(QStringLiteral("У поставщика уже есть настройки загрузки-")) + QStringLiteral("\"") + name + QStringLiteral("\""));
            return false;
        }
        if (!askUser(fTrs(QStringLiteral("Добавить настройки для")) + QStringLiteral(" \"") + name + QStringLiteral("\"?")))
            return false;
        QString error;
        if (!zprice::fSaveConfig_loadprice(m_dm->taTemp(), m_layout, supplierId, &error)) {
            fail(error);
            return false;
        }
        reopenList(supplierId);
        return true;
    } catch (const std::exception& e) {
        fail(zfb::errorText(e));
        return false;
    }
}

void TfmDesigner::deleteSupplier()
{
    try {
        // Needs a current list row. Deletion asks with the destructive confirmation, then re-reads
        // the list without locating a supplier.
        if (!m_dm || !listHasRow())
            return;
        zfb::Dataset& l = m_dm->ibqConfig_LoadPrice();
        const qint64 supplier = l.asInt(QStringLiteral("FSUPPLIERS_ID"));
        if (!askUser(fTrs(QStringLiteral("Удалить поставщика")) + QStringLiteral(" \"") + l.asString(QStringLiteral("FNAME"))
                     + QStringLiteral("\"?"),
                     true))
            return;
        zprice::pDeleteLayout(m_dm->taTemp(), supplier);
        reopenList(0);
    } catch (const std::exception& e) {
        fail(zfb::errorText(e));
    }
}

// --- painting -----------------------------------------------------------------------------

void TfmDesigner::paintSheet()
{
    // Repaints every cell on each call. The lookup column, heading row and check points are bold;
    // plain tagged columns and the first loaded row keep the normal font.
    QFont plain = m_sheet->font(), bold = plain;
    bold.setBold(true);
    for (int r = 0; r < kSheetRows; ++r)
        for (int c = 0; c < kSheetColumns; ++c) {
            QTableWidgetItem* item = m_sheet->item(r, c);
            const SheetPaint p = fSheetPaint(m_layout, c + 1, r + 1);
            QBrush brush;
            switch (p) {
            case SheetPaint::None: break;
            case SheetPaint::Column:
            case SheetPaint::LookupColumn: brush = kColumnColour; break;
            case SheetPaint::StartRow: brush = kStartRowColour; break;
            case SheetPaint::FirstRow: brush = kFirstRowColour; break;
            case SheetPaint::CheckPoint: brush = kCheckPointColour; break;
            }
            item->setBackground(brush);
            item->setFont(p == SheetPaint::None || p == SheetPaint::Column || p == SheetPaint::FirstRow ? plain : bold);
        }
    showRowsLegend();
}

}  // namespace zentor
