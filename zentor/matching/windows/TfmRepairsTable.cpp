/*
 * Builds the maintenance dialog and drives its one working flow. compareBarcode asks
 * zmatch::fCompareCardsByCode to fill m_rows from the data module's taTemp, showRows draws m_rows
 * into the grid, cellClicked cycles one mark in m_rows and in its cell, and execute hands m_rows
 * to zmatch::fApplyCodeMarks and redraws. m_rows is the state shared by the grid and both zmatch
 * calls, so the grid is only ever filled from it. Both database actions do nothing until
 * setDataModule has supplied a connected data module, and messages go to the pane given by
 * setFeedback or to a do-nothing sink.
 */
#include "zentor/matching/windows/TfmRepairsTable.h"

#include "common/Feedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "zentor/db/TdmPrice.h"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentor {

TfmRepairsTable::TfmRepairsTable(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmRepairsTable"));
    setWindowTitle(QStringLiteral("Профилактика"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("mmRepairs"));
    outer->setMenuBar(bar);
    auto* compare = new QAction(QStringLiteral("Сравнить по коду Морион"), this);
    compare->setObjectName(QStringLiteral("aCompareBarcode"));
    // action() finds actions by object name, so lookups depend on the name "aCompareBarcode" set
    // above.
    connect(compare, &QAction::triggered, this, &TfmRepairsTable::compareBarcode);
    bar->addAction(compare);

    auto* keys = new QLabel(QStringLiteral("<Del> - Удалить   <F7> - Сделать главным"), this);
    keys->setObjectName(QStringLiteral("pnKeys"));
    keys->setTextFormat(Qt::PlainText);
    outer->addWidget(keys);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pcRepairs"));
    // Page 1: an in-memory table with nothing loading it.
    auto* memory = new QTableView(pages);
    memory->setObjectName(QStringLiteral("dbgMemory"));
    // Seven columns and no rows; nothing in this file adds rows, so this page stays empty.
    auto* memoryModel = new QStandardItemModel(0, 7, memory);
    memoryModel->setHorizontalHeaderLabels({QStringLiteral("Товар"), QStringLiteral("Код наим."), QStringLiteral("Наименование"),
                                            QStringLiteral("Код изг."), QStringLiteral("Изготовитель"), QStringLiteral("Штрих-код"),
                                            QStringLiteral("Код Морион")});
    memory->setModel(memoryModel);
    pages->addTab(memory, QStringLiteral("Таблица"));

    // Page 2: the working page.
    auto* work = new QWidget(pages);
    work->setObjectName(QStringLiteral("tsWork"));
    auto* wl = new QVBoxLayout(work);
    // The grid's width comes from codePairColumns, and showRows fills it from codePairTexts. The
    // mark columns 7 and 14 and the bold columns 6, 10, 13 and 17 are indexes into this same list,
    // so they must change if the titles are reordered.
    const QStringList titles = zmatch::codePairColumns();
    m_grid = new QTableWidget(0, int(titles.size()), work);
    m_grid->setObjectName(QStringLiteral("sgRepairs"));
    m_grid->setHorizontalHeaderLabels(titles);
    // Cells are never edited in place; marks change only through cellClicked.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    connect(m_grid, &QTableWidget::cellClicked, this, &TfmRepairsTable::cellClicked);
    wl->addWidget(m_grid, 1);
    // The marks and, beside each, what it does (a text of its own, for the translation).
    auto* legend = new QGridLayout;
    // Each pair is a mark and its explanation. The mark goes in column 0 in a fixed-width font so
    // the arrows line up, and the text goes in column 1, which takes the spare width.
    const char* const legends[][2] = {{"<== ==>", "заменить все названия в базе и доавить в таблицу сведения"},
                                      {"<-- -->", "заменить название для текушего товара"},
                                      {"***", "удалить штрих-кода для товаров"}};
    // The bound 3 must match the number of rows in legends.
    for (int i = 0; i < 3; ++i) {
        auto* mark = new QLabel(QString::fromUtf8(legends[i][0]), work);
        mark->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        legend->addWidget(mark, i, 0);
        legend->addWidget(new QLabel(QString::fromUtf8(legends[i][1]), work), i, 1);
    }
    legend->setColumnStretch(1, 1);
    wl->addLayout(legend);
    auto* run = new QPushButton(QStringLiteral("Выполнить"), work);
    run->setObjectName(QStringLiteral("btnExecute"));
    connect(run, &QPushButton::clicked, this, &TfmRepairsTable::execute);
    wl->addWidget(run, 0, Qt::AlignLeft);
    pages->addTab(work, QStringLiteral("Пары карточек"));

    // Page 3: the data module's scratch query.
    m_scratch = new QTableView(pages);
    m_scratch->setObjectName(QStringLiteral("dbgTemp"));
    pages->addTab(m_scratch, QStringLiteral("Запрос"));
    // The dialog opens on the working page, index 1.
    pages->setCurrentIndex(1);
    outer->addWidget(pages, 1);
    resize(1200, 700);
}

QAction* TfmRepairsTable::action(const QString& name) const { return findChild<QAction*>(name); }

void TfmRepairsTable::setDataModule(TdmPrice* dm)
{
    m_dm = dm;
    // dm must not be null here, because the model of its scratch query ibqTemp is read at once and
    // shown on the third page.
    m_scratch->setModel(&dm->model(dm->ibqTemp()));
}

Feedback& TfmRepairsTable::feedback()
{
    // A function-local static sink shared by every instance, so feedback() can return a reference
    // before setFeedback is called and callers need no null check.
    static NullFeedback none;
    return m_fb ? *m_fb : none;
}

void TfmRepairsTable::compareBarcode()
{
    // With no data module, or no connection, the action silently does nothing.
    if (!m_dm || !m_dm->connected())
        return;
    // The BusyScope lives to the end of the method, so it spans both the compare and the redraw.
    BusyScope busy(feedback());
    // The pairs are written through the pointer into m_rows, which showRows then draws.
    zmatch::fCompareCardsByCode(m_dm->taTemp(), feedback(), &m_rows);
    showRows();
}

void TfmRepairsTable::showRows()
{
    // Both fonts are prepared once per redraw, not once per cell.
    QFont bold = m_grid->font(), fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bold.setBold(true);
    // The row count follows m_rows, and every cell that codePairTexts returns is replaced with a
    // new item.
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const zmatch::CodePairRow& row = m_rows[r];
        // The row number passed is r + 1, so the first pair is numbered 1.
        const QStringList texts = zmatch::codePairTexts(row, r + 1);
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Mark columns get the fixed font. Otherwise, columns 6 and 10 turn bold when the
            // pair's goods differ, and 13 and 17 when the vendors differ. For example, good1 = 5
            // and good2 = 8 make both column 6 and column 10 bold.
            if (c == kGoodsMarkColumn || c == kVendorMarkColumn)
                item->setFont(fixed);
            else if (((c == 6 || c == 10) && row.good1 != row.good2) || ((c == 13 || c == 17) && row.vendor1 != row.vendor2))
                item->setFont(bold);
            m_grid->setItem(r, c, item);
        }
    }
    // Column widths are recomputed after every fill.
    m_grid->resizeColumnsToContents();
}

void TfmRepairsTable::cellClicked(int row, int col)
{
    // The row is checked against m_rows before it is used as an index into it.
    if (row < 0 || row >= m_rows.size())
        return;
    // Only columns 7 and 14 carry marks. A pointer into m_rows lets one path update whichever mark
    // was hit, goods or vendor.
    QString* mark = col == kGoodsMarkColumn ? &m_rows[row].goodsMark : col == kVendorMarkColumn ? &m_rows[row].vendorMark : nullptr;
    if (!mark)
        return;
    *mark = zmatch::fNextMark(*mark);
    // The new mark is stored in m_rows first, which is what execute reads; the cell text only
    // mirrors it and is updated if the item exists.
    if (QTableWidgetItem* item = m_grid->item(row, col))
        item->setText(*mark);
}

void TfmRepairsTable::execute()
{
    // The same connection guard as in compareBarcode.
    if (!m_dm || !m_dm->connected())
        return;
    BusyScope busy(feedback());
    // The marks are applied from m_rows, and the grid is then redrawn from m_rows as it stands
    // after the call.
    zmatch::fApplyCodeMarks(m_dm->taTemp(), feedback(), m_rows);
    showRows();
}

}  // namespace zentor
