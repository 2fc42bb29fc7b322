/*
 * Builds the selection page, where supplier offers become orders, and the archive page of saved
 * orders, then runs their actions against the data module's datasets. The constructor installs the
 * default dialogs. The two build methods create the widgets through the grid factory and connect
 * the page actions. attach supplies the data module and feedback that ready() needs, and also sets
 * column titles, the supplier filter and money formats. Each action checks ready(), calls an order
 * function and, on success, reopens the affected datasets on the same rows. pageChosen enables
 * only the actions of the shown page.
 */
#include "zentor/app/OrdersPages.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "common/uSecret.h"
#include "common/widgets/ActionGuard.h"
#include "common/widgets/PageToolBar.h"
#include "platform/fb/Dataset.h"
#include "zentor/app/uConfig.h"
#include "zentor/app/uOrders.h"
#include "zentor/db/TdmPrice.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zentor {

namespace {

// aChangeOrder has no toolbar button, but it is connected and enabled with the others on page 1.
const char* const kSelectActions[] = {"aCreateOrder", "aClearOrder", "aRecalcOrders", "aChangeOrder"};
const char* const kArchiveActions[] = {"aOpenExcel", "aSaveOrder", "aSendOrder", "aDeleteOrder", "aCorrectOrder"};

// A closed or empty dataset has no current row to read fields from.
bool hasRow(const zfb::Dataset& ds) { return ds.isOpen() && !ds.isEmpty(); }

// Moves to the row whose field holds value (kept as the dataset gave it); false when gone.
bool backTo(zfb::Dataset& ds, const char* field, const QVariant& value)
{
    // An invalid value means no row was current before the reopen, so nothing is sought.
    if (!value.isValid() || !hasRow(ds))
        return false;
    // The result tells reopenSelection whether to go on restoring the dependent datasets.
    return ds.locate(QLatin1String(field), value);
}

}  // namespace

// The window is the QObject parent, so this object is deleted with it.
OrdersPages::OrdersPages(QWidget* window, ActionLookup actions, GridFactory grids)
    : QObject(window), m_window(window), m_actions(std::move(actions)), m_grids(std::move(grids))
{
    setObjectName(QStringLiteral("ordersPages"));
    // Passing empty callables installs the Qt dialogs, so every chooser and prompt is set before
    // any action runs.
    setOpenChooser({});
    setSaveChooser({});
    setQuantityPrompt({});
}

void OrdersPages::setOpenChooser(FileChooser chooser)
{
    // An empty chooser restores the default open dialog, with no start folder given.
    if (!chooser)
        chooser = [](QWidget* parent, const QString& caption, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
        };
    m_openChooser = std::move(chooser);
}

void OrdersPages::setSaveChooser(FileChooser chooser)
{
    // An empty chooser restores the default save dialog, with no start folder given.
    if (!chooser)
        chooser = [](QWidget* parent, const QString& caption, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
        };
    m_saveChooser = std::move(chooser);
}

void OrdersPages::setQuantityPrompt(QuantityPrompt prompt)
{
    // The default prompt uses the caption as both title and label, presets the text and returns
    // false when cancelled.
    if (!prompt)
        prompt = [](QWidget* parent, const QString& caption, const QString& preset, QString* text) {
            bool ok = false;
            *text = QInputDialog::getText(parent, caption, caption, QLineEdit::Normal, preset, &ok);
            return ok;
        };
    m_quantityPrompt = std::move(prompt);
}

QWidget* OrdersPages::buildSelectPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSelect"));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(2, 2, 2, 2);
    QToolBar* tb = pageToolBar("tbSelect", page);
    for (const char* n : {"aCreateOrder", "aClearOrder", "aRecalcOrders"})
        tb->addAction(m_actions(n));
    lay->addWidget(tb);
    auto* split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(QStringLiteral("spSelect"));
    // The grid factory creates each view by name inside its splitter; the suppliers grid becomes
    // the left pane.
    m_grids("dbgSelectSuppliers", split);
    auto* right = new QSplitter(Qt::Vertical, split);
    right->setObjectName(QStringLiteral("spSelectRight"));
    QTableView* lines = m_grids("dbgSelectPrice", right);
    // Price lines are read-only; only the offers grid below allows key-started edits.
    lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QTableView* offers = m_grids("dbgSelectOrder", right);
    offers->setToolTip(QStringLiteral("Двойной щелчёк для изменения к-ства"));
    // A double click moves the quantity; the quantity itself is typed over.
    offers->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The double click hands the current price line and the clicked offer to fMoveOrder.
    connect(offers, &QAbstractItemView::doubleClicked, this, [this] { dbgSelectOrderDblClick(); });
    // Lines get 3/5 and offers 2/5 of the right pane's height, and the suppliers take a quarter of
    // the width (1 of 1+3).
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    lay->addWidget(split, 1);

    connect(m_actions("aCreateOrder"), &QAction::triggered, this, &OrdersPages::aCreateOrderExecute);
    connect(m_actions("aClearOrder"), &QAction::triggered, this, &OrdersPages::aClearOrderExecute);
    connect(m_actions("aRecalcOrders"), &QAction::triggered, this, &OrdersPages::aRecalcOrdersExecute);
    connect(m_actions("aChangeOrder"), &QAction::triggered, this, &OrdersPages::aChangeOrderExecute);
    return page;
}

QWidget* OrdersPages::buildArchivePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsArch"));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(2, 2, 2, 2);
    QToolBar* tb = pageToolBar("tbArch", page);
    for (const char* n : {"aSendOrder", "aSaveOrder", "aOpenExcel", "aCorrectOrder", "aDeleteOrder"})
        tb->addAction(m_actions(n));
    lay->addWidget(tb);
    auto* split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(QStringLiteral("spArch"));
    // Archived orders are read-only, while the items grid keeps its default triggers for the
    // in-place quantity edit.
    m_grids("dbgOrderArch", split)->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The quantity of an item is edited in place; Enter posts it and the sum follows.
    m_grids("dbgOrderArchItems", split);
    // Orders and their items share the width equally.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);

    connect(m_actions("aSendOrder"), &QAction::triggered, this, &OrdersPages::aSendOrderExecute);
    connect(m_actions("aSaveOrder"), &QAction::triggered, this, &OrdersPages::aSaveOrderExecute);
    connect(m_actions("aOpenExcel"), &QAction::triggered, this, &OrdersPages::aOpenExcelExecute);
    connect(m_actions("aCorrectOrder"), &QAction::triggered, this, &OrdersPages::aCorrectOrderExecute);
    connect(m_actions("aDeleteOrder"), &QAction::triggered, this, &OrdersPages::aDeleteOrderExecute);
    return page;
}

namespace {

// The columns the order grids show: titles for the fields the data module left untitled,
// and the fields that are only keys hidden.
struct Column {
    const char* field;
    const char* title;  // nullptr: hidden
};

// Fields the dataset lacks are skipped. A title only fills an empty displayLabel, so labels the
// data module already set are kept.
void showColumns(zfb::Dataset& ds, std::initializer_list<Column> columns)
{
    for (const Column& c : columns) {
        zfb::Field* f = ds.findField(QLatin1String(c.field));
        if (!f)
            continue;
        if (!c.title)
            f->visible = false;
        else if (f->displayLabel.isEmpty())
            f->displayLabel = QString::fromUtf8(c.title);
    }
}

}  // namespace

void OrdersPages::attach(TdmPrice* dm, Feedback* feedback)
{
    m_dm = dm;
    m_fb = feedback;
    showColumns(dm->ibqSelectSuppliers(), {{"ID", "Код"}, {"FNAME", "Поставщик"}});
    // The page lists the suppliers that have an order: their sum is not null.
    dm->ibqSelectSuppliers().setFilter([](const zfb::Dataset& ds, int row) {
        const int fi = ds.fieldIndex(QStringLiteral("FSUM"));
        // With no FSUM field every row passes. Otherwise a supplier whose stored FSUM is null (an
        // invalid value) is hidden.
        return fi < 0 || ds.storedValue(row, fi).isValid();
    });
    showColumns(dm->ibqSelectPrice(), {{"ID", nullptr}, {"FGOOD", "Наименование"}, {"FVENDOR", "Изготовитель"},
                                       {"FGAUGE", nullptr}, {"FPRICE", "Цена"}, {"FORDER", "Заказ"}, {"FCODEOUT", nullptr},
                                       {"FFITDATE", nullptr}, {"FADD", nullptr}});
    showColumns(dm->ibqSelectOrder(), {{"ID", nullptr}, {"FPRICE", "Цена"}, {"FDATE", "Дата"}, {"FORDER", "Заказ"},
                                       {"FFITDATE", nullptr}});
    showColumns(dm->ibqOrderArch(), {{"ID", "Код"}, {"FNAME", "Поставщик"}, {"FSUMMA", "Сумма"}, {"FDATE", "Дата"},
                                     {"FEMAIL", "Эл.почта"}, {"FSUPPLIERS_ID", nullptr}});
    showColumns(dm->ibqOrderArchItems(), {{"ID", "Код"}, {"FGOOD", "Наименование"}, {"FVENDOR", "Изготовитель"},
                                          {"FPRICE", "Цена"}, {"FGOODSVENDORS_ID", nullptr}});
    // Only money fields without a display format get #,##0.00, so 1234.5 shows grouped with two
    // decimals.
    const std::pair<zfb::Dataset*, const char*> money[] = {{&dm->ibqSelectPrice(), "FPRICE"}, {&dm->ibqSelectOrder(), "FPRICE"},
                                                           {&dm->ibqOrderArch(), "FSUMMA"}, {&dm->ibqOrderArchItems(), "FPRICE"}};
    for (const auto& [ds, name] : money)
        if (zfb::Field* f = ds->findField(QLatin1String(name)); f && f->displayFormat.isEmpty())
            f->displayFormat = QStringLiteral("#,##0.00");
    // aImportOrder is in neither page list, so pageChosen never disables it. UniqueConnection
    // keeps a repeated attach from connecting it twice.
    QAction* import = m_actions("aImportOrder");
    import->setEnabled(true);
    connect(import, &QAction::triggered, this, &OrdersPages::aImportOrderExecute, Qt::UniqueConnection);
}

void OrdersPages::setSettings(const ConfigSettings* settings, const QString& iniPath, const QString& programFolder)
{
    // Only the pointer is kept; settings may be null, and each user then falls back to an empty
    // folder.
    m_settings = settings;
    m_iniPath = iniPath;
    m_programFolder = programFolder;
}

void OrdersPages::pageChosen(int page)
{
    // Page 1 enables the select actions and page 2 the archive actions; any other page disables
    // both lists.
    for (const char* n : kSelectActions)
        m_actions(n)->setEnabled(page == 1);
    for (const char* n : kArchiveActions)
        m_actions(n)->setEnabled(page == 2);
}

// The order form order0.xlsx is sought in the program folder given to setSettings.
QString OrdersPages::formFile() const { return QDir(m_programFolder).filePath(QStringLiteral("order0.xlsx")); }

bool OrdersPages::ready()
{
    // Every action starts here. Without a data module, feedback or live connection, it logs the
    // no-server message (if feedback exists) and stops.
    if (m_dm && m_fb && m_dm->connected())
        return true;
    if (m_fb)
        pWriteLog(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")), *m_fb, true);
    return false;
}

void OrdersPages::reopenSelection()
{
    zfb::Dataset& s = m_dm->ibqSelectSuppliers();
    zfb::Dataset& p = m_dm->ibqSelectPrice();
    zfb::Dataset& o = m_dm->ibqSelectOrder();
    // The current IDs are read before the close below, because the position is lost once the
    // dataset closes.
    const QVariant supplier = hasRow(s) ? s.value(QStringLiteral("ID")) : QVariant();
    const QVariant goods = hasRow(p) ? p.value(QStringLiteral("ID")) : QVariant();
    const QVariant line = hasRow(o) ? o.value(QStringLiteral("ID")) : QVariant();
    guarded(logTo(*m_fb, true), [&] {
        // Only the suppliers dataset is closed and reopened; the price lines and offers are then
        // only searched.
        s.close();
        s.open();
        // Rows are restored level by level: the price line is sought only if the supplier was
        // found, and the offer only if the line was.
        if (backTo(s, "ID", supplier) && backTo(p, "ID", goods))
            backTo(o, "ID", line);
    });
}

void OrdersPages::reopenArchive()
{
    zfb::Dataset& a = m_dm->ibqOrderArch();
    const QVariant entry = hasRow(a) ? a.value(QStringLiteral("ID")) : QVariant();
    guarded(logTo(*m_fb, true), [&] {
        a.close();
        a.open();
        // The archive is positioned again on the same order ID, if it still exists.
        backTo(a, "ID", entry);
    });
}

// --- order building ---------------------------------------------------------------------------

void OrdersPages::aCreateOrderExecute()
{
    if (!ready())
        return;
    zfb::Dataset& s = m_dm->ibqSelectSuppliers();
    // With no current supplier, the action logs the no-data message and does nothing else.
    if (!hasRow(s)) {
        pWriteLog(fTrs(QStringLiteral("Данных по запросу не найдено")), *m_fb, true);
        return;
    }
    // The selection is reopened whatever fCreateOrder returns.
    fCreateOrder(*m_dm, s.asInt(QStringLiteral("ID")), *m_fb);
    reopenSelection();
}

void OrdersPages::aClearOrderExecute()
{
    if (!ready())
        return;
    zfb::Dataset& s = m_dm->ibqSelectSuppliers();
    if (!hasRow(s)) {
        pWriteLog(fTrs(QStringLiteral("Данных по запросу не найдено")), *m_fb, true);
        return;
    }
    // The selection is reopened only when fClearOrder returns true.
    if (fClearOrder(*m_dm, s.asInt(QStringLiteral("ID")), s.asString(QStringLiteral("FNAME")), *m_fb))
        reopenSelection();
}

void OrdersPages::aRecalcOrdersExecute()
{
    if (!ready())
        return;
    // No current row is needed here, because fRecalcOrders gets no supplier or line ID.
    fRecalcOrders(*m_dm, *m_fb);
    reopenSelection();
}

void OrdersPages::aChangeOrderExecute()
{
    if (!ready())
        return;
    zfb::Dataset& s = m_dm->ibqSelectSuppliers();
    zfb::Dataset& p = m_dm->ibqSelectPrice();
    // Both a supplier and a price line must be current; nothing is logged when either is missing.
    if (!hasRow(s) || !hasRow(p))
        return;
    QString text;
    // The current FORDER presets the prompt, and a cancelled prompt changes nothing.
    const QString preset = p.asString(QStringLiteral("FORDER"));
    if (!m_quantityPrompt(m_window, fTrs(QStringLiteral("Заменить")), preset, &text))
        return;
    // The old quantity goes as an integer and the new one as the raw typed text, so fChangeOrder
    // does the parsing. FCODEOUT is passed as the dataset gave it.
    if (fChangeOrder(*m_dm, s.asInt(QStringLiteral("ID")), p.asInt(QStringLiteral("ID")), p.value(QStringLiteral("FCODEOUT")),
                     p.asInt(QStringLiteral("FORDER")), text, *m_fb))
        reopenSelection();
}

void OrdersPages::dbgSelectOrderDblClick()
{
    if (!ready())
        return;
    zfb::Dataset& p = m_dm->ibqSelectPrice();
    zfb::Dataset& o = m_dm->ibqSelectOrder();
    // A move needs both a current price line and a current offer.
    if (!hasRow(p) || !hasRow(o))
        return;
    if (fMoveOrder(*m_dm, p.asInt(QStringLiteral("ID")), o.asInt(QStringLiteral("ID")), p.asInt(QStringLiteral("FORDER")), *m_fb))
        reopenSelection();
}

// --- the archive --------------------------------------------------------------------------------

qint64 OrdersPages::currentArchiveId()
{
    // Returns 0 after the no-data message when the archive has no current row; each caller treats
    // 0 as no order.
    zfb::Dataset& a = m_dm->ibqOrderArch();
    if (!hasRow(a)) {
        pWriteLog(fTrs(QStringLiteral("Данных по запросу не найдено")), *m_fb, true);
        return 0;
    }
    return a.asInt(QStringLiteral("ID"));
}

void OrdersPages::aCorrectOrderExecute()
{
    if (!ready())
        return;
    const qint64 id = currentArchiveId();
    if (id == 0)
        return;
    if (!fCorrectOrder(*m_dm, id, *m_fb))
        return;
    // After a successful correction the archive is reopened and page 1 is requested, whose actions
    // pageChosen(1) enables.
    reopenArchive();
    emit showPageRequested(1);
}

void OrdersPages::aDeleteOrderExecute()
{
    if (!ready())
        return;
    const qint64 id = currentArchiveId();
    if (id != 0 && fDeleteOrder(*m_dm, id, *m_fb))
        reopenArchive();
}

void OrdersPages::aOpenExcelExecute()
{
    if (!ready())
        return;
    const qint64 id = currentArchiveId();
    // An empty target file is passed, unlike aSaveOrderExecute, which passes the chosen file.
    if (id != 0)
        fOrderForm(*m_dm, id, QString(), m_settings ? m_settings->leBlankFolder : QString(), *m_fb);
}

void OrdersPages::aSaveOrderExecute()
{
    if (!ready())
        return;
    const qint64 id = currentArchiveId();
    if (id == 0)
        return;
    // The form is an .xlsx workbook whatever name is chosen.
    const QString file = m_saveChooser(m_window, fTrs(QStringLiteral("Сохранить заказ")),
                                       QStringLiteral("Excel (*.xlsx);;") + fTrs(QStringLiteral("Все")) + QStringLiteral(" (*.*)"));
    if (file.isEmpty())
        return;
    // fXlsxFileName turns the chosen name into the file actually written.
    const QString target = fXlsxFileName(file);
    fOrderForm(*m_dm, id, target, m_settings ? m_settings->leBlankFolder : QString(), *m_fb);
}

void OrdersPages::aSendOrderExecute()
{
    if (!ready())
        return;
    const qint64 id = currentArchiveId();
    if (id == 0)
        return;
    SendOrderContext c;
    if (m_settings) {
        // rgLocalization is clamped to 0..2 before the cast, so 5 becomes 2 and -1 becomes 0.
        c.method = SendMethod(qBound(0, m_settings->rgLocalization, 2));
        c.blankFolder = m_settings->leBlankFolder;
    }
    c.formFile = formFile();
    // The key file is derived from the ini path with zsecret::keyFileFor, as the command-line
    // workspace does for its settings.
    c.keyFile = zsecret::keyFileFor(m_iniPath);
    fSendOrder(*m_dm, id, c, *m_fb);
    // The archive is reopened whatever fSendOrder returns.
    reopenArchive();
}

// --- import -------------------------------------------------------------------------------------

void OrdersPages::aImportOrderExecute()
{
    if (!ready())
        return;
    const QString file = m_openChooser(m_window, fTrs(QStringLiteral("Загрузить заказ из файла")),
                                       fTrs(QStringLiteral("Excel файлы")) + QStringLiteral(" (*.xls *.xlsx *.ods *.csv);;") +
                                           fTrs(QStringLiteral("Все файлы")) + QStringLiteral(" (*)"));
    if (file.isEmpty())
        return;
    // The third argument is fNotFoundFile of the export folder, or of an empty folder when there
    // are no settings.
    fLoadOrder(*m_dm, file, fNotFoundFile(m_settings ? m_settings->leExportFolder : QString()), *m_fb);
    guarded(logTo(*m_fb, true), [&] {
        // Only datasets already open are touched: the selection is reopened on the same rows, and
        // ibqOrder is refreshed in place.
        if (m_dm->ibqSelectSuppliers().isOpen())
            reopenSelection();
        if (m_dm->ibqOrder().isOpen())
            m_dm->ibqOrder().refresh();
    });
}

}  // namespace zentor
