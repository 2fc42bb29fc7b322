/*
 * Runs the prices page of the main window: a goods grid over the data module's ibqPrice and an
 * offers grid over ibqOrder, plus the supplier, VAT, in-stock and search controls whose changes
 * all rebuild the goods list from currentFilter. The page's actions (clear, delete offer, merge,
 * markup, VAT, exports, catalog) work on the temp transaction and then reopen the affected dataset
 * so the grids show the new rows. The m_building flag is shared by every path into rebuild and
 * keeps them from nesting. The constructor installs the data module's retail price rule and the
 * destructor removes it, so the page and the module must agree on that lifetime.
 */
#include "zentor/app/PricesPage.h"

#include "common/uExport.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "common/widgets/ActionGuard.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/uConfig.h"
#include "zentor/app/uMarkup.h"
#include "zentor/app/uPriceSheet.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/matching/uMergeRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace zentor {

namespace {

// The painting of the two grids: bold rows and the colour of names made from price lists.
class RowPainter : public QStyledItemDelegate {
public:
    // goodsList picks the goods grid's painting rules over the offers grid's; w is used only to
    // reach the log when painting fails.
    RowPainter(QObject* parent, bool goodsList, TfmMain& w) : QStyledItemDelegate(parent), m_goods(goodsList), m_w(w) {}

protected:
    // After the base styling, reads FTYPE of the painted row from the dataset behind the model. In
    // the goods grid any FTYPE above 0 is bold and FTIP 2 gets the blue background; in the offers
    // grid only FTYPE exactly 1 is bold, so a row with FTYPE 2 is bold among the goods but plain
    // among the offers.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        try {
            // Only a DatasetModel is styled; any other model, or a closed dataset, keeps the
            // default look.
            auto* model = qobject_cast<const zfb::DatasetModel*>(index.model());
            zfb::Dataset* ds = model ? model->dataset() : nullptr;
            if (!ds || !ds->isOpen())
                return;
            const int type = ds->fieldIndex(QStringLiteral("FTYPE"));
            // A dataset without FTYPE yields an invalid value, so neither bold rule can fire.
            const QVariant present = type >= 0 ? ds->rowValue(index.row(), type) : QVariant();
            if (m_goods) {
                if (present.isValid() && present.toInt() > 0)
                    option->font.setBold(true);
                const int tip = ds->fieldIndex(QStringLiteral("FTIP"));
                if (tip >= 0 && ds->rowValue(index.row(), tip).toInt() == 2)
                    option->backgroundBrush = QColor(0xA6, 0xCA, 0xF0);  // sky blue
            } else if (present.isValid() && present.toInt() == 1) {
                option->font.setBold(true);
            }
        } catch (const std::exception& e) {
            // Painting errors are logged under the grid's name and never leave the paint call.
            const QString line = (m_goods ? QStringLiteral("TfmMain.dbgPriceDrawColumnCell") : QStringLiteral("TfmMain.dbgOrderDrawColumnCell")) +
                                 zfb::errorText(e);
            pWriteLog(line, m_w.feedback());
        }
    }

private:
    bool m_goods;
    TfmMain& m_w;
};

}  // namespace

// The widgets are found by object name in the main window, so those names must match the window's
// layout; the default input box and save chooser are installed before any action can need them.
PricesPage::PricesPage(TfmMain& w, TdmPrice& dm, ConfigSettings& settings)
    : QObject(&w), m_w(w), m_dm(dm), m_settings(settings)
{
    setObjectName(QStringLiteral("PricesPage"));
    m_dbgPrice = w.grid(QStringLiteral("dbgPrice"));
    m_dbgOrder = w.grid(QStringLiteral("dbgOrder"));
    m_cbSuppliers = w.supplierBox();
    m_cbNds = w.findChild<QComboBox*>(QStringLiteral("cbPriceNDS"));
    m_chbPresent = w.findChild<QCheckBox*>(QStringLiteral("chbPriceFTYPE"));
    m_edFind = w.findChild<QLineEdit*>(QStringLiteral("edPriceFindFilter"));
    m_sbFind = w.findChild<QToolButton*>(QStringLiteral("sbFind"));
    m_sbFilter = w.findChild<QToolButton*>(QStringLiteral("sbFilter"));
    m_oldGood = w.findChild<QLabel*>(QStringLiteral("dbtFOLDGOOD"));
    m_oldVendor = w.findChild<QLabel*>(QStringLiteral("dbtFOLDVENDOR"));
    m_box = w.findChild<QLabel*>(QStringLiteral("dbtPBOX"));
    setInputBox({});
    setSaveChooser({});

    // Each delegate is parented to its grid, which owns and deletes it.
    m_dbgPrice->setItemDelegate(new RowPainter(m_dbgPrice, true, w));
    auto* orderPainter = new RowPainter(m_dbgOrder, false, w);
    m_dbgOrder->setItemDelegate(orderPainter);
    // The goods grid is read-only but allows several selected rows, which merging (exactly two
    // rows) and the markup change (all selected rows) rely on; only the offers grid can be edited.
    m_dbgPrice->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_dbgPrice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dbgOrder->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    // Both grids pass their key presses through eventFilter for the Enter handling.
    m_dbgPrice->installEventFilter(this);
    m_dbgOrder->installEventFilter(this);
    // Enter in an offer's editor posts the quantity (the model posts at once) and returns to
    // the goods list.
    connect(orderPainter, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
        // The Enter commit arrives with SubmitModelCache; the focus move is queued so it runs
        // after the editor has been closed.
        if (hint == QAbstractItemDelegate::SubmitModelCache)
            QTimer::singleShot(0, m_dbgPrice, [this] { m_dbgPrice->setFocus(); });
    });
    // The goods row's double click asks for catalog record 14 with the goods name, which at
    // present only logs the missing module.
    connect(m_dbgPrice, &QAbstractItemView::doubleClicked, this, [this] {
        zfb::Dataset& p = m_dm.ibqPrice();
        if (p.isOpen() && !p.isEmpty())
            catalogRecord(14, p.asString(QStringLiteral("FGOOD")));
    });

    for (QWidget* c : std::initializer_list<QWidget*>{m_cbSuppliers, m_cbNds, m_chbPresent, m_edFind, m_sbFind, m_sbFilter})
        c->setEnabled(true);
    // Every filter control rebuilds the list; rebuild's guard drops calls that arrive while a
    // rebuild is running.
    connect(m_cbSuppliers, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(m_cbNds, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(m_chbPresent, &QCheckBox::toggled, this, [this] { rebuild(); });
    connect(m_edFind, &QLineEdit::textChanged, this, &PricesPage::edFindChange);
    // The supplier box is refilled after a connect and whenever price lines came or went in
    // bulk (a load, the layout designer, clearing): the index statistics follow the data,
    // and an open list follows the box.
    connect(&w, &TfmMain::suppliersRefreshed, this, [this] {
        if (!m_dm.connected())
            return;
        QString error;
        // A failed statistics refresh is only traced, and the list is still rebuilt.
        if (!fRefreshPriceStatistics(m_dm.taTemp(), &error))
            zlog::trace(QStringLiteral("ERROR PricesPage.fRefreshPriceStatistics-") + error);
        if (m_dm.ibqPrice().isOpen())
            rebuild();
    });

    // The three offer labels follow the offers dataset through row moves, resets and closing, so
    // they never show text of a closed list.
    zfb::Dataset& order = m_dm.ibqOrder();
    connect(&order, &zfb::Dataset::currentRowChanged, this, [this] { showOfferTexts(); });
    connect(&order, &zfb::Dataset::rowsReset, this, [this] { showOfferTexts(); });
    connect(&order, &zfb::Dataset::closedSignal, this, [this] { showOfferTexts(); });

    // An action missing from the main window is skipped without a message.
    auto on = [&](const char* name, auto handler) {
        if (QAction* a = w.action(QLatin1String(name)))
            connect(a, &QAction::triggered, this, handler);
    };
    on("aPriceClear", [this] { aPriceClearExecute(); });
    on("aDeletePosition", [this] { aDeletePositionExecute(); });
    // Tag 1 merges goods names, tag 2 vendor names.
    on("aMergeGoods", [this] { aMergeExecute(1); });
    on("aMergeVendors", [this] { aMergeExecute(2); });
    for (const char* f : {"aFilterTotal", "aFilterOrder", "aFilterCount"})
        on(f, [this] { rebuild(); });
    on("aSelectAll", [this] { aSelectAllExecute(); });
    on("aChangeMarkUp", [this] { aChangeMarkUpExecute(); });
    on("aChangePDV", [this] { aChangePDVExecute(); });
    // The export kind comes from the action's "tag" property: 1 the comparison workbook, 2 the
    // supplier price export, 3 the supplier codes as CSV.
    for (const char* e : {"aExportPriceOld", "aExportPrice", "aExportPriceSupplier"})
        if (QAction* a = w.action(QLatin1String(e)))
            connect(a, &QAction::triggered, this, [this, a] { aExportPriceExecute(a->property("tag").toInt()); });
    on("aExcel", [this] { aExcelExecute(); });
    for (const char* c : {"aSuppliers", "aClients", "aVendors", "aGoods", "aUsers", "aTypes", "aSubTypes", "aGoodsVendors",
                          "aListVendors", "aListGoods"})
        if (QAction* a = w.action(QLatin1String(c))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, a] { catalogExecute(a->property("tag").toInt()); });
        }

    // The retail price of every offer, by the markup options of the live settings.
    m_dm.retailPriceRule = [this](TdmPrice& d, zfb::Dataset& o) {
        pRetailPriceOfOffer(d, o, MarkupOptions::fromSettings(m_settings));
    };
}

PricesPage::~PricesPage()
{
    // The rule captures this page; clearing it keeps the data module from calling it after the
    // page is gone.
    m_dm.retailPriceRule = nullptr;
}

void PricesPage::setInputBox(InputBox box)
{
    // An empty box passed in restores the dialog; the result is false when the user cancels.
    if (!box)
        box = [this](const QString& caption, const QString& initial, QString* value) {
            bool ok = false;
            *value = QInputDialog::getText(&m_w, caption, QString(), QLineEdit::Normal, initial, &ok);
            return ok;
        };
    m_input = std::move(box);
}

void PricesPage::setSaveChooser(SaveChooser chooser)
{
    // An empty chooser passed in restores the save dialog; an empty file name means cancel.
    if (!chooser)
        chooser = [this](const QString& caption, const QString& suggested, const QString& filter) {
            return QFileDialog::getSaveFileName(&m_w, caption, suggested, filter);
        };
    m_save = std::move(chooser);
}

void PricesPage::log(const QString& line, bool box)
{
    pWriteLog(line, m_w.feedback());
    if (box)
        m_w.feedback().tell(line);
}

// The list mode is derived from two settings check boxes.
PriceListMode PricesPage::mode() const { return fPriceListMode(m_settings.chbOnlyGood, m_settings.chbShowMorion); }

QString PricesPage::supplierText() const { return m_cbSuppliers->currentText(); }

// Index 0 of the supplier and VAT boxes means no restriction, so it leaves those fields unset;
// with the VAT box on an entry reading 20 the filter asks for VAT 20. The search text is applied
// only in filter mode; in find mode edFindChange moves to a row instead.
PriceListFilter PricesPage::currentFilter() const
{
    PriceListFilter f;
    f.mode = mode();
    if (m_cbSuppliers->currentIndex() > 0)
        f.supplier = supplierText();
    if (m_cbNds->currentIndex() > 0)
        f.nds = m_cbNds->currentText().toInt();
    f.present = m_chbPresent->isChecked();
    if (m_sbFilter->isChecked())
        f.search = m_edFind->text();
    return f;
}

void PricesPage::rebuild()
{
    // The Done guard clears the flag on every exit, including an exception inside guarded.
    if (m_building)
        return;
    m_building = true;
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{m_building};
    zlog::trace(QStringLiteral("Changing the display of the supplier directory"));
    guarded([this](const QString& line) { log(line, true); }, [&] {
        // The supplier choice is set before the query is built; an empty name stands for all
        // suppliers.
        m_dm.setSupplierChoice(m_cbSuppliers->currentIndex() > 0 ? supplierText() : QString());
        pApplyPriceList(m_dm.ibqPrice(), fBuildPriceList(currentFilter()));
        // The new query is applied even without a connection, but only opened with one.
        if (m_dm.connected())
            m_dm.ibqPrice().open();
    });
}

void PricesPage::pageShown()
{
    // Selecting the first supplier with signals blocked avoids a rebuild here; the single rebuild
    // below runs only when connected and the list is not open yet.
    if (m_cbSuppliers->currentIndex() < 0 && m_cbSuppliers->count() > 0) {
        const QSignalBlocker block(m_cbSuppliers);
        m_cbSuppliers->setCurrentIndex(0);
    }
    if (m_dm.connected() && !m_dm.ibqPrice().isOpen())
        rebuild();
}

void PricesPage::edFindChange(const QString& text)
{
    guarded([this](const QString& line) { log(line, true); }, [&] {
        // In find mode the text picks a column through fSearchColumn (keeping the previous one as
        // a hint) and the cursor moves to the first match without rebuilding; otherwise each
        // keystroke rebuilds the filtered list.
        if (m_sbFind->isChecked()) {
            m_searchColumn = fSearchColumn(text, m_searchColumn);
            zfb::Dataset& p = m_dm.ibqPrice();
            if (!text.isEmpty() && p.isOpen())
                p.locateName(m_searchColumn, text);
            return;
        }
        rebuild();
    });
}

void PricesPage::showOfferTexts()
{
    zfb::Dataset& o = m_dm.ibqOrder();
    // With no open offer all three labels are blanked.
    const bool have = o.isOpen() && !o.isEmpty();
    m_oldGood->setText(have ? o.asString(QStringLiteral("FOLDGOOD")) : QString());
    m_oldVendor->setText(have ? o.asString(QStringLiteral("FOLDVENDOR")) : QString());
    m_box->setText(have ? o.asString(QStringLiteral("PBOX")) : QString());
}

bool PricesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the goods grid opens the quantity editor of the offers and is consumed.
            if (watched == m_dbgPrice) {
                enterOffers();
                return true;
            }
            // An open editor's Enter (which reaches the grid too) is the delegate's: it posts
            // and closes the editor, then the focus returns (closeEditor above).
            if (watched == m_dbgOrder && QApplication::focusWidget() == m_dbgOrder) {
                m_dbgPrice->setFocus();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void PricesPage::enterOffers()
{
    // Focus moves to the offers even when there are none; a current row of -1 is clamped to row 0,
    // and without an FORDER column no editor opens.
    m_dbgOrder->setFocus();
    auto* model = qobject_cast<zfb::DatasetModel*>(m_dbgOrder->model());
    if (!model || model->rowCount() == 0)
        return;
    const int column = model->columnOfField(QStringLiteral("FORDER"));
    const int row = std::max(0, m_dm.ibqOrder().currentRow());
    if (column < 0)
        return;
    const QModelIndex index = model->index(row, column);
    m_dbgOrder->setCurrentIndex(index);
    m_dbgOrder->edit(index);
}

// Only rows whose cells are all selected count; with no selection model the list is empty.
QList<int> PricesPage::selectedRows() const
{
    QList<int> rows;
    if (!m_dbgPrice->selectionModel())
        return rows;
    for (const QModelIndex& i : m_dbgPrice->selectionModel()->selectedRows())
        rows << i.row();
    return rows;
}

void PricesPage::aSelectAllExecute() { m_dbgPrice->selectAll(); }

// The question names the box text; with the first supplier entry chosen an empty supplier name is
// passed on. After the commit the supplier box is refilled, the list rebuilt and the supplier
// lookup reopened so every view drops the removed lines. Errors are logged without a box.
void PricesPage::aPriceClearExecute()
{
    const QString supplier = supplierText();
    const QString phrase = fTrs(QStringLiteral("Видалення прайсу постачальника"));
    if (!m_w.feedback().askDestructive(phrase + QStringLiteral("-\"") + supplier + QStringLiteral("\"?")))
        return;
    BusyScope busy(m_w.feedback());
    try {
        pClearPriceLines(m_dm.taTemp(), m_cbSuppliers->currentIndex() > 0 ? supplier : QString());
        m_dm.commitRetaining();
        m_w.pRefreshSuppliers();
        rebuild();
        zfb::Dataset& s = m_dm.ibqSelectSuppliers();
        s.close();
        s.open();
        log(phrase + QStringLiteral(" \"") + supplier + QStringLiteral("\"-") + fTrs(QStringLiteral("Успешно выполнено-")));
    } catch (const std::exception& e) {
        log(phrase + QStringLiteral(" \"") + supplier + QStringLiteral("\"") + fTrs(QStringLiteral("Ошибка-")) + zfb::errorText(e));
    }
}

void PricesPage::aDeletePositionExecute()
{
    // The menu of the other grids has the action too; it deletes offers only.
    if (m_w.menuGrid() && m_w.menuGrid() != m_dbgOrder)
        return;
    zfb::Dataset& o = m_dm.ibqOrder();
    if (!o.isOpen() || o.isEmpty())
        return;
    const qint64 id = o.asInt(QStringLiteral("ID"));
    // The offer is deleted by its ID through the temp statement; the offers list is then reopened
    // to drop it.
    fExecSQLNew(QStringLiteral("DELETE FROM TPRICE"), QStringLiteral("DELETE FROM TPRICE WHERE ID=") + QString::number(id),
                m_dm.ibsTemp(), true, 1, &m_w.feedback());
    guarded([this](const QString& line) { log(line, true); }, [&] {
        o.close();
        o.open();
    });
}

// The current row survives the merge when it is one of the two selected; otherwise the first
// selected does. With rows 5 and 9 selected and the cursor on 9, row 9 is kept and row 5 is merged
// into it, and after reopening the cursor returns to row 9's ID.
void PricesPage::aMergeExecute(int tag)
{
    zfb::Dataset& p = m_dm.ibqPrice();
    const QList<int> rows = selectedRows();
    if (!p.isOpen() || rows.size() != 2) {
        log(fTrs(QStringLiteral("Для обьеденения нужно выбрать две строки")));
        return;
    }
    const bool names = tag == 1;
    const QString textField = names ? QStringLiteral("FGOOD") : QStringLiteral("FVENDOR");
    const int idIndex = p.fieldIndex(QStringLiteral("ID"));
    const int textIndex = p.fieldIndex(textField);
    const int current = rows.contains(p.currentRow()) ? p.currentRow() : rows.first();
    const int other = rows.at(0) == current ? rows.at(1) : rows.at(0);
    const zmatch::ListRow s{p.rowValue(current, idIndex).toLongLong(), p.rowValue(current, textIndex).toString()};
    const zmatch::ListRow o{p.rowValue(other, idIndex).toLongLong(), p.rowValue(other, textIndex).toString()};
    const zmatch::MergeResult r = zmatch::fMergeTwoRows(m_dm.taTemp(), m_w.feedback(),
                                                        names ? zmatch::MergeWhat::Names : zmatch::MergeWhat::Vendors,
                                                        mode() == PriceListMode::Names, s, o);
    if (r != zmatch::MergeResult::Merged)
        return;
    guarded([this](const QString& line) { log(line, true); }, [&] {
        p.close();
        p.open();
        p.locate(QStringLiteral("ID"), s.id);
    });
}

void PricesPage::aChangeMarkUpExecute()
{
    zfb::Dataset& p = m_dm.ibqPrice();
    if (!p.isOpen() || p.isEmpty())
        return;
    QString text;
    // The input starts at 0 and must parse as a whole number.
    if (!m_input(fTrs(QStringLiteral("Заменить")), QStringLiteral("0"), &text))
        return;
    QString error;
    int markup = 0;
    if (!fParseWholeNumber(text, &markup, &error)) {
        log(fTrs(QStringLiteral("Ошибка-")) + error);
        return;
    }
    const PriceListMode m = mode();
    qint64 supplier = 0;
    if (!guarded([this](const QString& line) { log(line); }, [&] {
            // The supplier key is looked up only for a chosen supplier; on the first entry it
            // stays 0.
            if (m_cbSuppliers->currentIndex() > 0)
                supplier = fSupplierKey(m_dm.taTemp(), supplierText());
        }))
        return;
    // A chosen supplier whose key comes back 0 is not in the database, so nothing is changed.
    if (m_cbSuppliers->currentIndex() > 0 && supplier == 0) {
        log(fTrs(QStringLiteral("Ошибка-")) + fTrs(QStringLiteral("Не найден поставщик-")) + supplierText());
        return;
    }
    // Goods mode keys rows by ID, the other modes by G_ID; with no selection the current row alone
    // is changed.
    const QString keyField = m == PriceListMode::Goods ? QStringLiteral("ID") : QStringLiteral("G_ID");
    const int keyIndex = p.fieldIndex(keyField);
    QList<int> rows = selectedRows();
    QList<qint64> ids;
    if (rows.isEmpty())
        rows << p.currentRow();
    for (int row : rows)
        ids << p.rowValue(row, keyIndex).toLongLong();

    BusyScope busy(m_w.feedback());
    const int remembered = p.currentRow();
    // Repainting is paused during the change; Release turns it back on at every return, the error
    // path included.
    m_dbgPrice->setUpdatesEnabled(false);
    struct Release {
        QTableView* v;
        ~Release() { v->setUpdatesEnabled(true); }
    } release{m_dbgPrice};
    if (!fChangeMarkup(m_dm.taTemp(), m_w.feedback(), m, supplier, markup, ids, &error)) {
        log(fTrs(QStringLiteral("Ошибка-")) + error);
        return;
    }
    guarded([this](const QString& line) { log(line); }, [&] {
        // The cursor goes back to its row and the offers are reopened so their prices show the new
        // markup.
        p.setCurrentRow(remembered);
        zfb::Dataset& o = m_dm.ibqOrder();
        o.close();
        o.open();
    });
}

void PricesPage::aChangePDVExecute()
{
    zfb::Dataset& p = m_dm.ibqPrice();
    if (!p.isOpen() || p.isEmpty())
        return;
    QString text;
    // The input starts at the current row's VAT; the change is applied by the goods name, and the
    // list is reopened on the row's previous ID.
    if (!m_input(fTrs(QStringLiteral("Заменить")), p.asString(QStringLiteral("FNDS")), &text))
        return;
    QString error;
    int nds = 0;
    if (!fParseWholeNumber(text, &nds, &error)) {
        log(fTrs(QStringLiteral("Ошибка-")) + error);
        return;
    }
    BusyScope busy(m_w.feedback());
    const QVariant key = p.value(QStringLiteral("ID"));
    if (!fChangeVat(m_dm.taTemp(), nds, p.asString(QStringLiteral("FGOOD")), &error)) {
        log(fTrs(QStringLiteral("Ошибка-")) + error);
        // The progress bar is reset on both the error and the success path.
        m_w.feedback().progress(0, 0);
        return;
    }
    guarded([this](const QString& line) { log(line); }, [&] {
        p.close();
        p.open();
        p.locate(QStringLiteral("ID"), key);
    });
    m_w.feedback().progress(0, 0);
}

void PricesPage::aExportPriceExecute(int tag)
{
    Feedback& fb = m_w.feedback();
    guarded([this](const QString& line) { log(line, true); }, [&] {
        if (tag == 1) {
            exportComparisonSheet();
        } else if (tag == 2) {
            zfb::Dataset& settings = m_dm.ibtConfig_ExportPrice();
            if (!settings.isOpen())
                settings.open();
            fExportPrice(supplierText(), settings, m_dm.ibqTemp(), fb, m_settings.chbMarkup);
        } else if (tag == 3) {
            // A supplier without a key ends the CSV export silently.
            const qint64 key = fSupplierKey(m_dm.taTemp(), supplierText());
            if (key == 0)
                return;
            fExportSQLToExcelCSV(
                fSupplierPriceCodesSql(key),
                QDir::currentPath() + QStringLiteral("/expprcsup"), QStringLiteral("csv"), QStringLiteral("excel.exe"), fb,
                m_dm.ibqTemp());
        }
    });
}

void PricesPage::exportComparisonSheet()
{
    Feedback& fb = m_w.feedback();
    // Without a connection the export stops with a box.
    if (!m_dm.connected()) {
        log(fTrs(QStringLiteral("Нет связи с базой данных")), true);
        return;
    }
    // The suggested name puts today's date in yyyyMMdd form into the export folder; an empty
    // answer cancels.
    const QString folder = fExportFolder(m_settings.leExportFolder);
    const QString suggested =
        QDir(folder).filePath(QStringLiteral("prices_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".xlsx"));
    const QString file = m_save(fTrs(QStringLiteral("Сравнение цен поставщиков")), suggested,
                                QStringLiteral("Excel (*.xlsx);;") + fTrs(QStringLiteral("Все")) + QStringLiteral(" (*.*)"));
    if (file.isEmpty())
        return;
    // The sheet is an .xlsx workbook whatever name is chosen.
    const QString target = fXlsxFileName(file);

    // The workbook uses the same filter as the goods grid, the module's findGoods option and the
    // live markup settings.
    PriceSheetOptions o;
    o.filter = currentFilter();
    o.findGoods = m_dm.options().findGoods;
    o.markup = MarkupOptions::fromSettings(m_settings);
    if (!fExportPriceSheet(m_dm.taTemp(), o, target, fb))
        return;
    // A workbook that was written but could not be opened is only logged.
    if (!zexport::openForUser(QString(), target))
        log(fTrs(QStringLiteral("Не удалось открыть файл-")) + QDir::toNativeSeparators(target));
}

// Exports the goods grid as shown, through the main window's log pane.
void PricesPage::aExcelExecute() { fExportDBGridToExcel(m_dbgPrice, m_w.meMain()); }

QString PricesPage::catalogLibraryName() { return QStringLiteral("libcatalog.so"); }

// The catalog library is not part of the program yet, so there is nothing to call: the
// catalog actions and the goods row's double click tell the user that the module is
// missing, as they do when its file is absent from the program folder.
void PricesPage::catalogExecute(int tag)
{
    Q_UNUSED(tag);
    log(fTrs(QStringLiteral("Не найден модуль-")) + catalogLibraryName(), true);
}

void PricesPage::catalogRecord(int code, const QString& text)
{
    Q_UNUSED(code);
    Q_UNUSED(text);
    log(fTrs(QStringLiteral("Не найден модуль-")) + catalogLibraryName(), true);
}

}  // namespace zentor
