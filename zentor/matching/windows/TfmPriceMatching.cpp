/*
 * Runs the matching dialog. Standard names sit on the left with a filter box and mode buttons; the
 * supplier's aliases sit on the right with their own box and a suggestion list; along the bottom
 * are the "alias -> chosen name" labels and the line's description. Each call to
 * fOpenMergeGoodsOrVendors creates a new zmatch::PriceMatching, binds its standard and matching
 * datasets to the two grids and connects their signals. After that, the handlers pass typed text,
 * bindings, renames, merges and removals on to that object. The window itself keeps only m_open,
 * the current suggestions and the remaining count. Every close goes through done(), which saves
 * through saveAndClose() and emits saved.
 */
#include "zentor/matching/windows/TfmPriceMatching.h"

#include "common/uLogFile.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fbwidgets/ViewBinding.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentor {

namespace {

// Turns a UTF-8 literal into a QString.
QString F(const char* s) { return QString::fromUtf8(s); }

// Standard names of type 1 (the user's own) on a light green background.
class TypeOneDelegate : public QStyledItemDelegate {
public:
    TypeOneDelegate(zfb::Dataset& ds, QObject* parent) : QStyledItemDelegate(parent), m_ds(ds) {}

protected:
    // The ftype column is looked up on each paint. A dataset without it (index -1), or a row past
    // recordCount, keeps the default background.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int type = m_ds.fieldIndex(F("ftype"));
        if (type >= 0 && index.row() < m_ds.recordCount() && m_ds.rowValue(index.row(), type).toInt() == 1)
            option->backgroundBrush = QColor(0xCC, 0xFF, 0xCC);
    }

private:
    zfb::Dataset& m_ds;
};

// Shared set-up of both grids. With ActionsContextMenu, the actions makeAction attaches to a grid
// become that grid's right-click menu.
QTableView* makeGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The button id is a BoxMode value cast to int, which boxMode() casts back. All five mode buttons
// of both boxes join one exclusive group, so only one mode is active across the two boxes.
QToolButton* modeButton(QWidget* parent, const char* name, const QString& text, QButtonGroup* group, int id)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setCheckable(true);
    b->setAutoRaise(true);
    group->addButton(b, id);
    return b;
}

// The action is owned by owner but shown in the context menu of menuOf. Its object name is kept
// for lookup.
QAction* makeAction(QWidget* owner, const char* name, const QString& text, QWidget* menuOf)
{
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    menuOf->addAction(a);
    return a;
}

// Label style for the bottom line: 14 pt, bold, dark red.
QLabel* bigRed(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setPointSize(14);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(F("color: #C00000"));
    return l;
}

}  // namespace

TfmPriceMatching::TfmPriceMatching(QWidget* parent) : QDialog(parent)
{
    setObjectName(F("fmPriceMatching"));
    setWindowTitle(F("Установка соответствий"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Horizontal, this);
    // Exclusive: checking one mode button unchecks the others, including those of the other box.
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);

    // left: the standard names
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* lbar = new QHBoxLayout;
    m_left = new QLineEdit(left);
    m_left->setObjectName(F("edFilter"));
    lbar->addWidget(m_left, 1);
    lbar->addWidget(modeButton(left, "sbSearch", F("Поиск"), m_modes, int(zmatch::BoxMode::LeftSearch)));
    lbar->addWidget(modeButton(left, "sbFilter", F("Фильтр"), m_modes, int(zmatch::BoxMode::LeftFilter)));
    // The prefix mode is kept in m_prefix so that saveAndClose() can switch away from it.
    m_prefix = modeButton(left, "sbFilterPrefix", F(">"), m_modes, int(zmatch::BoxMode::Prefix));
    m_prefix->setToolTip(F("Фильтр по началу несведенного названия"));
    lbar->addWidget(m_prefix);
    auto* edit = new QToolButton(left);
    edit->setObjectName(F("btnEdit"));
    edit->setText(F("Изменить"));
    lbar->addWidget(edit);
    m_standardCount = new QLabel(left);
    m_standardCount->setObjectName(F("lbCountStandart"));
    lbar->addWidget(m_standardCount);
    ll->addLayout(lbar);
    m_standard = makeGrid(left, "dbgStandart");
    ll->addWidget(m_standard, 1);
    // The merge and rename actions work on the standard grid's selection and current row.
    connect(makeAction(this, "aMergeStandart", F("Обьеденить строки"), m_standard), &QAction::triggered, this,
            &TfmPriceMatching::mergeStandard);
    connect(makeAction(this, "aEditStandart", F("Изменить"), m_standard), &QAction::triggered, this,
            &TfmPriceMatching::renameStandard);
    connect(edit, &QToolButton::clicked, this, &TfmPriceMatching::renameStandard);

    // right: the aliases
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* rbar = new QHBoxLayout;
    m_right = new QLineEdit(right);
    m_right->setObjectName(F("edFilter2"));
    rbar->addWidget(m_right, 1);
    rbar->addWidget(modeButton(right, "sbSearch2", F("Поиск"), m_modes, int(zmatch::BoxMode::RightSearch)));
    rbar->addWidget(modeButton(right, "sbFilter2", F("Фильтр"), m_modes, int(zmatch::BoxMode::RightFilter)));
    auto* add = new QToolButton(right);
    add->setObjectName(F("btnAdd"));
    add->setText(F("Добавить"));
    add->setToolTip(F("Добавить в справочник"));
    rbar->addWidget(add);
    m_auto = new QCheckBox(F("Автопоиск"), right);
    m_auto->setObjectName(F("chbAutoFind"));
    rbar->addWidget(m_auto);
    m_aliasCount = new QLabel(right);
    m_aliasCount->setObjectName(F("lbCountMatching"));
    rbar->addWidget(m_aliasCount);
    rl->addLayout(rbar);
    m_aliases = makeGrid(right, "dbgMatching");
    rl->addWidget(m_aliases, 3);
    connect(makeAction(this, "aDeleteMatching", F("Удалить соответсвие"), m_aliases), &QAction::triggered, this,
            &TfmPriceMatching::removeBinding);
    connect(makeAction(this, "aAddStandart", F("Добавить"), m_aliases), &QAction::triggered, this,
            &TfmPriceMatching::addStandard);
    connect(add, &QToolButton::clicked, this, &TfmPriceMatching::addStandard);
    auto* suggestCaption = new QLabel(F("Похожие стандартные названия (Ctrl+1..5, двойной щелчок)"), right);
    suggestCaption->setObjectName(F("lbSuggest"));
    rl->addWidget(suggestCaption);
    m_suggest = new QListWidget(right);
    m_suggest->setObjectName(F("lbxSuggest"));
    m_suggest->setMaximumHeight(110);
    rl->addWidget(m_suggest, 1);
    // Row n of the list is entry n of m_suggestions, because the items are added in that order.
    connect(m_suggest, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { bindSuggestion(m_suggest->row(item)); });
    // For i = 0..4, Ctrl+1..5 binds suggestion i anywhere in the window. A bare digit does the
    // same only while the aliases grid or the suggestion list has focus (WidgetShortcut), so
    // digits typed into the filter boxes stay text. The digit key codes are consecutive, so Key_1
    // + i gives 1..5.
    for (int i = 0; i < 5; ++i) {
        auto* anywhere = new QShortcut(QKeySequence(int(Qt::CTRL) | (Qt::Key_1 + i)), this);
        connect(anywhere, &QShortcut::activated, this, [this, i] { bindSuggestion(i); });
        for (QWidget* w : {static_cast<QWidget*>(m_aliases), static_cast<QWidget*>(m_suggest)}) {
            auto* digit = new QShortcut(QKeySequence(Qt::Key_1 + i), w, nullptr, nullptr, Qt::WidgetShortcut);
            connect(digit, &QShortcut::activated, this, [this, i] { bindSuggestion(i); });
        }
    }
    split->addWidget(left);
    split->addWidget(right);
    outer->addWidget(split, 1);

    // bottom: the current alias and standard name, the line's description
    auto* bottom = new QHBoxLayout;
    m_alias = bigRed(this, "lbOldName");
    m_chosen = bigRed(this, "lbStandartName");
    auto* arrow = bigRed(this, "lbArrow");
    arrow->setText(F("- >"));
    bottom->addWidget(m_alias);
    bottom->addWidget(arrow);
    bottom->addWidget(m_chosen, 1);
    outer->addLayout(bottom);
    m_description = new QLabel(this);
    m_description->setObjectName(F("lbDescription"));
    m_description->setWordWrap(true);
    outer->addWidget(m_description);

    // The window starts in left-filter mode.
    m_modes->button(int(zmatch::BoxMode::LeftFilter))->setChecked(true);
    connect(m_left, &QLineEdit::textChanged, this, &TfmPriceMatching::leftTextChanged);
    connect(m_right, &QLineEdit::textChanged, this, &TfmPriceMatching::rightTextChanged);
    // Switching mode re-applies the text of both boxes under the new mode.
    connect(m_modes, &QButtonGroup::idClicked, this, [this] {
        leftTextChanged();
        rightTextChanged();
    });
    connect(m_standard, &QTableView::doubleClicked, this, &TfmPriceMatching::bindStandard);
    connect(m_aliases, &QTableView::clicked, this, &TfmPriceMatching::matchingClicked);
    resize(1200, 760);
}

// Detaches both grids before the model members are destroyed, so the views never hold freed
// models.
TfmPriceMatching::~TfmPriceMatching()
{
    m_standard->setModel(nullptr);
    m_aliases->setModel(nullptr);
}

// Casts back the id given to the checked button in modeButton.
zmatch::BoxMode TfmPriceMatching::boxMode() const { return zmatch::BoxMode(m_modes->checkedId()); }

bool TfmPriceMatching::fOpenMergeGoodsOrVendors(TdmPrice& dm, zmatch::MatchMode mode, zfb::Dataset& lines,
                                                const zmatch::NewLinesSource& source,
                                                const zmatch::CompleteOptions& options, Feedback& log)
{
    // Tears down the previous session: views are detached and the models freed before m_pm is
    // replaced, because each model points into a dataset owned by m_pm.
    m_log = &log;
    m_standard->setModel(nullptr);
    m_aliases->setModel(nullptr);
    m_standardModel.reset();
    m_matchingModel.reset();
    m_pm = std::make_unique<zmatch::PriceMatching>(dm, log);
    m_standardModel = std::make_unique<zfb::DatasetModel>(&m_pm->standard());
    m_matchingModel = std::make_unique<zfb::DatasetModel>(&m_pm->matching());
    zfb::attachView(m_standardModel.get(), m_standard);
    zfb::attachView(m_matchingModel.get(), m_aliases);
    QAbstractItemDelegate* old = m_standard->itemDelegate();
    // The delegate keeps a reference to the new standard dataset, so it is recreated. Only an
    // earlier TypeOneDelegate is deleted; any other delegate is left to its owner.
    m_standard->setItemDelegate(new TypeOneDelegate(m_pm->standard(), m_standard));
    if (dynamic_cast<TypeOneDelegate*>(old))
        delete old;
    connect(&m_pm->matching(), &zfb::Dataset::currentRowChanged, this, &TfmPriceMatching::matchingRowChanged);
    // Moving through the standard names shows the current one as the chosen name, or nothing when
    // the list is empty.
    connect(&m_pm->standard(), &zfb::Dataset::currentRowChanged, this,
            [this] { m_chosen->setText(m_pm->standard().isEmpty() ? QString() : m_pm->standard().asString(F("fname"))); });
    for (zfb::Dataset* ds : {&m_pm->standard(), &m_pm->matching()})
        connect(ds, &zfb::Dataset::rowsReset, this, &TfmPriceMatching::showCounts);
    connect(&m_pm->matching(), &zfb::Dataset::rowRemoved, this, &TfmPriceMatching::showCounts);
    setWindowTitle(fTrs(F("Установка соответствий")) + F(" - ") +
                   (mode == zmatch::MatchMode::Goods ? fTrs(F("Наименования")) : fTrs(F("Изготовители"))));
    // Signals are connected first so the counts follow the rows this open loads. On failure it
    // returns false without marking the window open.
    if (!m_pm->fOpenMergeGoodsOrVendors(mode, lines, source, options))
        return false;
    m_open = true;
    m_standard->setColumnHidden(0, true);
    m_aliases->setColumnWidth(0, 50);
    m_aliases->setColumnWidth(1, 220);
    showCounts();
    // The labels and suggestions are filled directly for the first alias. The left box is
    // prefilled from that alias, or emptied when there are no aliases.
    m_pm->matching().first();
    matchingRowChanged();
    afterBinding(m_pm->matching().isEmpty() ? QString() : zmatch::fPrefill(m_pm->matching().asString(F("foldname"))));
    return true;
}

void TfmPriceMatching::showCounts()
{
    if (!m_pm)
        return;
    // Both counters show the dataset's record count followed by a space.
    m_standardCount->setText(QString::number(m_pm->standard().recordCount()) + QLatin1Char(' '));
    m_aliasCount->setText(QString::number(m_pm->matching().recordCount()) + QLatin1Char(' '));
}

void TfmPriceMatching::leftTextChanged()
{
    // The left box knows only two modes: search when sbSearch is checked, otherwise filter. With a
    // right-box button or the prefix button checked, typing on the left filters.
    if (m_pm && m_open)
        m_pm->setLeftText(m_left->text(), boxMode() == zmatch::BoxMode::LeftSearch ? zmatch::BoxMode::LeftSearch
                                                                                    : zmatch::BoxMode::LeftFilter);
}

void TfmPriceMatching::rightTextChanged()
{
    // The right box gets whatever mode is checked; PriceMatching decides what it means there.
    if (m_pm && m_open)
        m_pm->setRightText(m_right->text(), boxMode());
}

void TfmPriceMatching::matchingRowChanged()
{
    if (!m_pm)
        return;
    zfb::Dataset& ds = m_pm->matching();
    const QString alias = ds.isEmpty() ? QString() : ds.asString(F("foldname"));
    m_alias->setText(alias);
    // The chosen-name label changes only when the alias is bound (fid not 0). For an unbound alias
    // it keeps the current standard name.
    if (!ds.isEmpty() && ds.asInt(F("fid")) != 0)
        m_chosen->setText(ds.asString(F("fname")));
    // the description of the new line of this alias
    QString description;
    // Description: the fcomment of the first loaded line whose supplier goods text (or
    // manufacturer text, by mode) equals the alias. Found by a linear scan and cut to 500
    // characters.
    if (zfb::Dataset* lines = m_pm->lines()) {
        const int aliasField = lines->fieldIndex(m_pm->mode() == zmatch::MatchMode::Goods ? F("foldgoods") : F("foldvendors"));
        const int comment = lines->fieldIndex(F("fcomment"));
        for (int r = 0; r < lines->recordCount(); ++r)
            if (lines->rowValue(r, aliasField).toString() == alias) {
                description = lines->rowValue(r, comment).toString();
                break;
            }
    }
    m_description->setText(description.left(500));
    m_suggestions = m_pm->suggestions(alias);
    m_suggest->clear();
    // Each item reads "1.  93   name": position from 1, score right-aligned to three places, then
    // the standard name.
    for (size_t i = 0; i < m_suggestions.size(); ++i)
        m_suggest->addItem(QStringLiteral("%1.  %2   %3").arg(i + 1).arg(m_suggestions[i].score, 3).arg(m_suggestions[i].name));
}

void TfmPriceMatching::matchingClicked(const QModelIndex& index)
{
    if (!m_pm || m_pm->matching().isEmpty())
        return;
    const QString alias = m_pm->matching().asString(F("foldname"));
    // With Автопоиск checked, a click in the first column refills the left box from the alias;
    // clicks elsewhere only trace the alias.
    if (m_auto->isChecked() && index.column() == 0)
        afterBinding(zmatch::fPrefill(alias));
    m_pm->traceClickedAlias(alias);
}

// Returns the selected alias rows in ascending order.
QList<int> TfmPriceMatching::selectedMatchingRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : m_aliases->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfmPriceMatching::afterBinding(const QString& prefill)
{
    // Setting the text fires textChanged, so the standard list is searched or filtered by the
    // prefill at once.
    m_left->setText(prefill);
    // A prefill that finds nothing leaves no empty grid: the whole list on the best suggestion.
    if (m_pm && m_open && boxMode() != zmatch::BoxMode::LeftSearch && !m_pm->matching().isEmpty() &&
        m_pm->showAllWhenPrefillFindsNothing(m_pm->matching().asString(F("foldname")))) {
        // When PriceMatching has shown the whole list instead, the current standard row is
        // scrolled to the centre.
        const int row = m_pm->standard().currentRow();
        if (row >= 0 && m_standard->model())
            m_standard->scrollTo(m_standard->model()->index(row, 1), QAbstractItemView::PositionAtCenter);
    }
    // Focus and full selection let the user's next keystroke replace the prefill.
    m_left->setFocus();
    m_left->selectAll();
}

void TfmPriceMatching::bindStandard()
{
    // Binding needs both a current alias and a current standard name.
    if (!m_pm || m_pm->matching().isEmpty() || m_pm->standard().isEmpty())
        return;
    // The selected aliases, or the current one, are bound to the current standard name. The result
    // is the prefill for the next alias. The selection is cleared so it is not bound again.
    const QString next = m_pm->bindCurrent(selectedMatchingRows());
    m_aliases->clearSelection();
    matchingRowChanged();
    afterBinding(next);
}

void TfmPriceMatching::bindSuggestion(int index)
{
    // Shortcuts for positions beyond the current suggestions are ignored.
    if (!m_pm || index < 0 || index >= int(m_suggestions.size()) || m_pm->matching().isEmpty())
        return;
    // Taken as a copy because matchingRowChanged() below replaces m_suggestions.
    const Suggestion s = m_suggestions[size_t(index)];
    const QString next = m_pm->bindTo(selectedMatchingRows(), s.id, s.name);
    m_aliases->clearSelection();
    matchingRowChanged();
    afterBinding(next);
}

void TfmPriceMatching::renameStandard()
{
    if (!m_pm || m_pm->standard().isEmpty())
        return;
    QInputDialog dialog(this);
    dialog.setObjectName(F("dlgRename"));
    dialog.setWindowTitle(fTrs(F("Наименование")));
    dialog.setLabelText(fTrs(F("Наименование")));
    dialog.setTextValue(m_pm->standard().asString(F("fname")));
    // The dialog's line edit, found through findChild, is limited to 255 characters. The name
    // changes only when the user accepts.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(255);
    if (dialog.exec() == QDialog::Accepted)
        m_pm->rename(dialog.textValue());
}

void TfmPriceMatching::addStandard()
{
    // The counters are refreshed only when a name was added.
    if (m_pm && m_pm->addStandard())
        showCounts();
}

void TfmPriceMatching::mergeStandard()
{
    if (!m_pm)
        return;
    QList<qint64> ids;
    const int idField = m_pm->standard().fieldIndex(F("id"));
    // Keys of the selected standard rows, in selection order. An empty list is passed on as it is.
    for (const QModelIndex& i : m_standard->selectionModel()->selectedRows())
        ids << m_pm->standard().rowValue(i.row(), idField).toLongLong();
    m_pm->mergeSelected(ids);
    m_standard->clearSelection();
}

void TfmPriceMatching::removeBinding()
{
    if (m_pm)
        m_pm->removeBinding();
}

int TfmPriceMatching::saveAndClose()
{
    // Repeat calls, or calls after a failed open, return the last remaining count without saving
    // again.
    if (!m_pm || !m_open)
        return m_remaining;
    m_alias->setText(fTrs(F("Обновление данных")));
    // The prefix mode is reset to left filter before saving.
    if (m_prefix->isChecked())
        m_modes->button(int(zmatch::BoxMode::LeftFilter))->setChecked(true);
    // The count PriceMatching reports after saving is kept, returned and sent with saved.
    m_remaining = m_pm->save();
    m_open = false;
    m_pm->closeLists();
    emit saved(m_remaining);
    return m_remaining;
}

void TfmPriceMatching::done(int result)
{
    // accept(), reject() and closing the window all end in done(), so every way of leaving the
    // window saves first.
    saveAndClose();
    QDialog::done(result);
}

}  // namespace zentor
