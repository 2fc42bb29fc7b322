/*
 * Runs the "new lines" dialog: a toolbar of actions over a grid that shows the lines dataset
 * through a DatasetModel, with a progress bar and a status label under it. The actions do nothing
 * until setup() has supplied the data module, the lines, the main log and the matching window;
 * setup() also installs a delegate that reads m_marks to paint held-back lines. "Add all" builds a
 * goods index and a manufacturer index, asks zmatch which lines match near-certainly, records a
 * mark for each one keyed by its goods and manufacturer text, moves those lines first and adds
 * only the rest. "Add selected" clears the marks of the chosen lines and adds them. Both, like a
 * visit to the matching window, emit catalogChanged.
 */
#include "zentor/matching/windows/TfmCompare.h"

#include "common/Feedback.h"
#include "common/uExport.h"
#include "common/uLogFile.h"
#include "common/widgets/WidgetFeedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "zentor/matching/uSuggestLoad.h"
#include "zentor/matching/windows/TfmPriceMatching.h"

#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace zentor {

namespace {

// Turns a UTF-8 literal into a QString; every Cyrillic text in this file passes through it.
QString F(const char* s) { return QString::fromUtf8(s); }

// Key of m_marks: the supplier's goods text and manufacturer text joined by a newline, so
// "Аспирин" with "Bayer" gives "Аспирин\nBayer". Lines with the same two texts share one mark.
QString markKey(const QString& goods, const QString& vendor) { return goods + QLatin1Char('\n') + vendor; }

// The routines' log lines go to the main window's pane; progress to the window's own bar,
// questions and messages to the boxes.
class CompareFeedback : public Feedback {
public:
    // The window is constructed with a null main log, which holds until setup() replaces this
    // object. Progress, busy state and message boxes go to a WidgetFeedback over the window's own
    // bar.
    CompareFeedback(Feedback* mainLog, QProgressBar* bar) : m_main(mainLog), m_own(nullptr, bar) {}
    void logLine(const QString& line) override
    {
        // With no main log, log lines are dropped.
        if (m_main)
            m_main->logLine(line);
    }
    void progress(qint64 done, qint64 total) override { m_own.progress(done, total); }
    void busy(bool on) override { m_own.busy(on); }
    void tell(const QString& text) override { m_own.tell(text); }
    bool ask(const QString& question) override { return m_own.ask(question); }
    bool askDestructive(const QString& question) override { return m_own.askDestructive(question); }

private:
    Feedback* m_main;
    WidgetFeedback m_own;
};

// Held-back lines: another background, "≈" before the number, the suggestion as tool tip.
class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(const TfmCompare& window, zfb::Dataset& lines, QObject* parent)
        : QStyledItemDelegate(parent), m_window(window), m_lines(lines)
    {
    }
    // Row indexes outside the dataset's records give no mark. Otherwise the row's supplier goods
    // and manufacturer texts are looked up through the window, and an empty result means the line
    // is not held back.
    QString mark(int row) const
    {
        if (row < 0 || row >= m_lines.recordCount())
            return {};
        return m_window.markOf(m_lines.rowValue(row, m_lines.fieldIndex(F("foldgoods"))).toString(),
                               m_lines.rowValue(row, m_lines.fieldIndex(F("foldvendors"))).toString());
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Every cell of a marked row gets the background, but only column 0 gets the "≈ " prefix.
        if (mark(index.row()).isEmpty())
            return;
        option->backgroundBrush = QColor(0xFF, 0xE0, 0x99);
        if (index.column() == 0)
            option->text = F("≈ ") + option->text;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // Marked rows show their mark as the tool tip. Any other row falls back to the default
        // tool tip handling.
        const QString m = mark(index.row());
        if (m.isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), m, view);
        return true;
    }

private:
    // These are held by reference, so the window and the dataset must outlive the delegate. The
    // delegate is parented to the grid, and setup() makes a new one for each dataset.
    const TfmCompare& m_window;
    zfb::Dataset& m_lines;
};

}  // namespace

TfmCompare::TfmCompare(QWidget* parent) : QDialog(parent)
{
    setObjectName(F("fmCompare"));
    setWindowTitle(F("Новые товары"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName(F("tbCompare"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each entry gives an object name, a caption and a member handler. The object names let
    // action() find the QAction later through findChild.
    const struct {
        const char* name;
        const char* text;
        void (TfmCompare::*handler)();
    } actions[] = {
        {"aCompareGoods", "Сопоставить товары", &TfmCompare::aCompareGoodsExecute},
        {"aCompareVendors", "Сопоставить изготовителей", &TfmCompare::aCompareVendorsExecute},
        {"aAddSelected", "Добавить выбранные позиции", &TfmCompare::aAddSelectedExecute},
        {"aAddAll", "Добавить все позиции", &TfmCompare::aAddAllExecute},
        {"aExport", "Экспорт в Excel", &TfmCompare::aExportExecute},
    };
    for (const auto& a : actions) {
        auto* act = bar->addAction(QString::fromUtf8(a.text));
        act->setObjectName(QString::fromLatin1(a.name));
        connect(act, &QAction::triggered, this, a.handler);
    }
    // Exit rejects the dialog; no lines are added.
    auto* exit = bar->addAction(F("Выход"));
    exit->setObjectName(F("aExit"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    outer->addWidget(bar);

    m_grid = new QTableView(this);
    m_grid->setObjectName(F("dbgCompare"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    // With ActionsContextMenu, the actions added to the grid (here only the barcode undo) make up
    // its right-click menu.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* undo = new QAction(F("Удалить привязку по штрих коду"), this);
    undo->setObjectName(F("aDeleteBarcode"));
    connect(undo, &QAction::triggered, this, &TfmCompare::aDeleteBarcodeExecute);
    m_grid->addAction(undo);
    outer->addWidget(m_grid, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(F("pbCompare"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(12);
    outer->addWidget(m_progress);
    m_status = new QLabel(this);
    m_status->setObjectName(F("sbCompare"));
    outer->addWidget(m_status);
    // A placeholder with no main log until setup() is called.
    m_feedback = std::make_unique<CompareFeedback>(nullptr, m_progress);
    resize(1200, 700);
}

// Members are destroyed after this body, and the grid, a child widget, is destroyed after that by
// QDialog. Detaching here keeps the grid from holding a pointer to the DatasetModel once m_model
// frees it.
TfmCompare::~TfmCompare() { m_grid->setModel(nullptr); }

// nullptr when no child action has that object name.
QAction* TfmCompare::action(const QString& name) const { return findChild<QAction*>(name); }

Feedback& TfmCompare::feedback() { return *m_feedback; }

// May be called more than once. Each call rebuilds the feedback, the model and the delegate for
// the given dataset.
void TfmCompare::setup(TdmPrice* dm, zfb::Dataset* lines, Feedback* mainLog, QPlainTextEdit* mainPane,
                       TfmPriceMatching* matching)
{
    m_dm = dm;
    m_lines = lines;
    m_mainLog = mainLog;
    m_mainPane = mainPane;
    m_matching = matching;
    // Log lines now go to the main window's pane.
    m_feedback = std::make_unique<CompareFeedback>(mainLog, m_progress);
    // Detached before m_model is replaced, so the view never refers to the freed model.
    m_grid->setModel(nullptr);
    const struct {
        const char* field;
        const char* label;
    } labels[] = {{"fgood", "Стандартное название"}, {"foldgoods", "Название поставщика"},
                  {"fvendor", "Стандартный изготовитель"}, {"foldvendors", "Изготовитель поставщика"},
                  {"fbarcode", "Штрих-код"}, {"fprice", "Цена"}, {"fpriceout", "Цена реком"}, {"ftotal", "Количество"},
                  {"fguage", "Ед.изм"}, {"fbox", "Шт./уп."}, {"fcodeout", "Внеш.код"}, {"fmorion", "Код Морион"},
                  {"fnds", "НДС"}, {"ffitdate", "Годен до"}, {"fuktzed", "УКТЗЕД"}, {"fg_id", "Код названия"},
                  {"fv_id", "Код изготовителя"}, {"fgv_id", "Код товара"}, {"fnumbersert", "Модель"},
                  {"fnumberreg", "Тех.характеристики"}, {"fcomment", "Описание"}, {"fcurrency", "Валюта"}};
    // Labels are set only for fields this dataset has; missing fields are skipped.
    for (const auto& l : labels)
        if (zfb::Field* f = lines->findField(QString::fromLatin1(l.field)))
            f->displayLabel = fTrs(QString::fromUtf8(l.label));
    m_model = std::make_unique<zfb::DatasetModel>(lines);
    zfb::attachView(m_model.get(), m_grid);
    QAbstractItemDelegate* old = m_grid->itemDelegate();
    // The delegate keeps a reference to this dataset, so it is recreated on every setup. The
    // previous one is deleted only when it is a MarkDelegate from an earlier setup; any other
    // delegate is left to its owner.
    m_grid->setItemDelegate(new MarkDelegate(*this, *lines, m_grid));
    if (dynamic_cast<MarkDelegate*>(old))
        delete old;
    // After the matching window saves, the status line shows the count it reports, for example
    // "Остаток-12" (translated through fTrs).
    if (matching)
        connect(matching, &TfmPriceMatching::saved, this,
                [this](int remaining) { setStatus(fTrs(F("Остаток")) + QLatin1Char('-') + QString::number(remaining)); });
}

QString TfmCompare::status() const { return m_status->text(); }
void TfmCompare::setStatus(const QString& text) { m_status->setText(text); }

// Empty when the line is not held back.
QString TfmCompare::markOf(const QString& goods, const QString& vendor) const
{
    return m_marks.value(markKey(goods, vendor));
}

// Marks from a previous run are cleared so they cannot colour a new set of lines. The dataset is
// opened if needed, and its cursor is moved to the first line.
void TfmCompare::prepare(const QString& status)
{
    m_marks.clear();
    setStatus(status);
    if (m_lines && !m_lines->isOpen())
        m_lines->open();
    if (m_lines)
        m_lines->first();
    m_grid->resizeColumnsToContents();
    // the cursor row is no selection: lines are selected by the user
    m_grid->clearSelection();
    m_grid->viewport()->update();
}

// Runs modally through execDialog (tests replace it) and returns when the window closes.
void TfmCompare::showLines(const QString& status)
{
    prepare(status);
    setWindowState(windowState() | Qt::WindowMaximized);
    execDialog(this);
}

// Does nothing before setup() or without a matching window, and shows nothing when opening the
// matching fails. The matching logs to the main log when there is one. The grid is repainted and
// catalogChanged emitted every time the matching window has been shown.
void TfmCompare::openMatching(zmatch::MatchMode mode)
{
    if (!m_dm || !m_lines || !m_matching)
        return;
    if (!m_matching->fOpenMergeGoodsOrVendors(*m_dm, mode, *m_lines, m_source, m_options, m_mainLog ? *m_mainLog : feedback()))
        return;
    m_matching->setWindowState(m_matching->windowState() | Qt::WindowMaximized);
    execDialog(m_matching);
    m_grid->viewport()->update();
    emit catalogChanged();
}

void TfmCompare::aCompareGoodsExecute() { openMatching(zmatch::MatchMode::Goods); }
void TfmCompare::aCompareVendorsExecute() { openMatching(zmatch::MatchMode::Vendors); }

// Works on the rows the user selected, in the order the selection model gives them.
void TfmCompare::aAddSelectedExecute()
{
    if (!m_dm || !m_lines)
        return;
    QList<int> rows;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty()) {
        feedback().tell(fTrs(F("Данных по запросу не найдено")));
        return;
    }
    BusyScope busy(feedback());
    // Marks are removed first, so the added lines no longer show as held back.
    for (int row : rows)
        m_marks.remove(markKey(m_lines->rowValue(row, m_lines->fieldIndex(F("foldgoods"))).toString(),
                               m_lines->rowValue(row, m_lines->fieldIndex(F("foldvendors"))).toString()));
    zmatch::fAddNewLines(*m_dm, *m_lines, rows, m_source, feedback());
    // The logged count is the number of selected rows; the return of fAddNewLines is not used
    // here.
    pWriteLog(fTrs(F("Успешно выполнено-")) + QString::number(rows.size()), feedback());
    m_grid->clearSelection();
    m_grid->viewport()->update();
    emit catalogChanged();
}

void TfmCompare::aAddAllExecute()
{
    if (!m_dm || !m_lines)
        return;
    if (!m_lines->isOpen())
        m_lines->open();
    // Starts with every row index, from 0 to recordCount-1, in ascending order.
    QList<int> rows;
    for (int r = 0; r < m_lines->recordCount(); ++r)
        rows << r;
    // Lines whose new name a suggestion matches near-certainly are not added unasked.
    QList<zmatch::NearMatch> held;
    {
        BusyScope busy(feedback());
        SuggestIndex goods, vendors;
        QString error;
        // The index builds are chained with &&: if the goods index fails, the manufacturer index
        // is not built, held stays empty and every line is added without asking. Any error from
        // the builds or from fNearCertainLines is logged.
        if (fBuildSuggestIndex(*m_dm, false, goods, &error) && fBuildSuggestIndex(*m_dm, true, vendors, &error))
            held = zmatch::fNearCertainLines(*m_dm, *m_lines, rows, goods, vendors, &error);
        if (!error.isEmpty())
            pWriteLog(fTrs(F("Ошибка-")) + error, feedback());
    }
    if (!held.isEmpty()) {
        // Only this run's held lines keep a mark.
        m_marks.clear();
        QList<int> heldRows;
        for (const zmatch::NearMatch& h : held) {
            heldRows << h.row;
            const QString goods = m_lines->rowValue(h.row, m_lines->fieldIndex(F("foldgoods"))).toString();
            const QString vendor = m_lines->rowValue(h.row, m_lines->fieldIndex(F("foldvendors"))).toString();
            // The mark names the supplier text that matched (the manufacturer when h.vendor is
            // set, else the goods name), the suggestion and its score, for example "Aspirin ≈
            // Аспирин (93)".
            m_marks.insert(markKey(goods, vendor), (h.vendor ? vendor : goods) + F(" ≈ ") + h.suggestion.name + F(" (") +
                                                       QString::number(h.suggestion.score) + QLatin1Char(')'));
        }
        // The held lines now occupy the first held.size() rows, which the slice below relies on.
        zmatch::fMoveLinesFirst(*m_lines, heldRows);
        m_grid->clearSelection();
        m_grid->resizeColumnToContents(0);
        m_grid->viewport()->update();
        const QString count = QString::number(held.size());
        setStatus(fTrs(F("Похожи на названия справочника-")) + count);
        // If the user declines, nothing is added; the marks and the new order stay on screen.
        if (!feedback().ask(fTrs(F("Строки, похожие на названия справочника, отмечены и стоят первыми; они не будут "
                                   "добавлены-")) +
                            count + QLatin1Char('\n') + fTrs(F("Добавить остальные позиции?"))))
            return;
        // rows ran 0..n-1, so dropping the first held.size() indexes skips exactly the moved
        // lines. With 10 lines and 3 held, rows becomes 3..9.
        rows = rows.mid(int(held.size()));
    }
    int added = 0;
    {
        BusyScope busy(feedback());
        // Repainting is switched off while the lines are added and switched back on before the
        // busy scope ends.
        m_grid->setUpdatesEnabled(false);
        added = zmatch::fAddNewLines(*m_dm, *m_lines, rows, m_source, feedback());
        m_grid->clearSelection();
        m_grid->setUpdatesEnabled(true);
    }
    pWriteLog(fTrs(F("Успешно выполнено-")) + QString::number(added), feedback());
    emit catalogChanged();
    // The window closes only when nothing was held back. Held lines stay listed so they can be
    // added by hand or bound.
    if (held.isEmpty())
        accept();
}

void TfmCompare::aExportExecute()
{
    // Exports what the grid shows; the main pane is passed along with it.
    fExportDBGridToExcel(m_grid, m_mainPane);
}

void TfmCompare::aDeleteBarcodeExecute()
{
    // Does nothing before setup().
    if (m_dm && m_lines)
        zmatch::fUndoBarcodeBinding(*m_dm, *m_lines);  // errors are ignored
}

}  // namespace zentor
