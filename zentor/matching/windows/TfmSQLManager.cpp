/*
 * Builds the SQL console dialog and runs its statements. runStatement passes the statement box
 * text and the data module to fRunConsoleStatement. On success it sets the count panel, appends a
 * success line to the comment box and adds the text as a new history row; on a std::exception it
 * appends the error text to the comment box instead. Clicking or moving to a history row copies
 * its text back into the statement box. setDataModule binds the result grid to the data module's
 * scratch query, and traces go to the feedback pane when one is set, otherwise to the log file.
 */
#include "zentor/matching/windows/TfmSQLManager.h"

#include "common/Feedback.h"
#include "common/uExport.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uSqlConsole.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace zentor {

namespace {

QString countText(int rows)
{
    // The untranslated form for 12 rows is "Всего записей - 12" followed by three blanks.
    return fTrs(QStringLiteral("Всего записей - ")) + QString::number(rows) + QStringLiteral("   ");
}

// The override cursor for the life of a scope.
class CursorScope {
public:
    // Qt keeps a stack of override cursors, so the restore in the destructor undoes this scope's
    // own set, even when an exception leaves the scope.
    explicit CursorScope(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~CursorScope() { QGuiApplication::restoreOverrideCursor(); }
    // Copying is deleted so that one set can never be restored twice.
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;
};

}  // namespace

TfmSQLManager::TfmSQLManager(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSQLManager"));
    setWindowTitle(QStringLiteral("SQL-консоль"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("spSQL"));

    // The statement box with the history list to its right.
    auto* top = new QSplitter(Qt::Horizontal, split);
    top->setObjectName(QStringLiteral("spStatement"));
    m_meSQL = new QPlainTextEdit(top);
    m_meSQL->setObjectName(QStringLiteral("meSQL"));
    m_sgHistory = new QTableWidget(0, 1, top);
    m_sgHistory->setObjectName(QStringLiteral("sgHistory"));
    m_sgHistory->horizontalHeader()->setVisible(false);
    m_sgHistory->horizontalHeader()->setStretchLastSection(true);
    m_sgHistory->verticalHeader()->setVisible(false);
    m_sgHistory->verticalHeader()->setDefaultSectionSize(20);
    m_sgHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sgHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sgHistory->setWordWrap(false);
    // Both a click and a keyboard move load the history entry. A click on the cell that is already
    // current emits only cellClicked, so both connections are needed.
    connect(m_sgHistory, &QTableWidget::cellClicked, this, [this](int row, int) { historySelected(row); });
    connect(m_sgHistory, &QTableWidget::currentCellChanged, this, [this](int row, int) { historySelected(row); });
    // The statement box gets 3 parts of the width and the history list 2.
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);

    // The buttons and, right-aligned, the count panel.
    auto* middle = new QWidget(split);
    auto* ml = new QVBoxLayout(middle);
    ml->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("SQL"), middle);
    run->setObjectName(QStringLiteral("btnSQL"));
    connect(run, &QPushButton::clicked, this, &TfmSQLManager::runStatement);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), middle);
    clear->setObjectName(QStringLiteral("btnClear"));
    connect(clear, &QPushButton::clicked, this, &TfmSQLManager::clearStatement);
    auto* excel = new QPushButton(QStringLiteral("Excel"), middle);
    excel->setObjectName(QStringLiteral("btnExcel"));
    connect(excel, &QPushButton::clicked, this, &TfmSQLManager::exportToExcel);
    bar->addWidget(run);
    bar->addWidget(clear);
    bar->addWidget(excel);
    // The panel starts at zero, before any statement has run.
    m_pnCount = new QLabel(countText(0), middle);
    m_pnCount->setObjectName(QStringLiteral("pnCount"));
    m_pnCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A stretch of 1 gives the label the spare width, so right alignment places its text at the
    // far right.
    bar->addWidget(m_pnCount, 1);
    ml->addLayout(bar);

    // The result grid.
    m_dbgSQL = new QTableView(middle);
    m_dbgSQL->setObjectName(QStringLiteral("dbgSQL"));
    m_dbgSQL->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dbgSQL->verticalHeader()->setVisible(false);
    m_dbgSQL->verticalHeader()->setDefaultSectionSize(20);
    m_dbgSQL->setAlternatingRowColors(true);
    ml->addWidget(m_dbgSQL, 1);

    // The comment box at the bottom.
    m_meComment = new QPlainTextEdit(split);
    m_meComment->setObjectName(QStringLiteral("meComment"));
    // The box is read-only; runStatement and the Excel export write into it.
    m_meComment->setReadOnly(true);

    // The height is split 2:5:1 between the statement row, the buttons with the grid, and the
    // comment box.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    split->setStretchFactor(2, 1);
    outer->addWidget(split);
    resize(900, 640);
}

void TfmSQLManager::setDataModule(TdmPrice* dm)
{
    m_dm = dm;
    // A null dm is accepted and leaves the grid unbound; runStatement then reports the missing
    // connection.
    if (m_dm)
        zfb::attachView(&m_dm->model(m_dm->ibqTemp()), m_dbgSQL);
}

// A static wrapper over the free function of the same name. The zentor:: qualification keeps the
// call from resolving to this member itself.
bool TfmSQLManager::fIsExecutedStatement(const QString& text) { return zentor::fIsExecutedStatement(text); }

void TfmSQLManager::trace(const QString& line)
{
    // With a pane set, the line goes through pWriteLog; without one, it goes to zlog::trace only.
    if (m_fb)
        pWriteLog(line, *m_fb);
    else
        zlog::trace(line);
}

void TfmSQLManager::runStatement()
{
    // The start and end traces bracket every run, whether it succeeds or fails.
    trace(QStringLiteral("SQL execute"));
    {
        // The inner block ends the busy cursor before the closing trace is written.
        CursorScope cursor(Qt::BusyCursor);
        const QString text = m_meSQL->toPlainText();
        try {
            // A missing data module is thrown as an exception, so it reaches the comment box by
            // the same path as statement errors.
            if (!m_dm)
                throw std::runtime_error(fTrs(QStringLiteral("Нет связи с базой данных")).toStdString());
            // If this call throws, the count panel keeps its previous value and nothing is added
            // to the history.
            const int rows = fRunConsoleStatement(*m_dm, text);
            m_pnCount->setText(countText(rows));
            m_meComment->appendPlainText(text + fTrs(QStringLiteral(" - УСПЕШНО")));
            // Each new entry is appended at the end, so history is kept in run order, and a text
            // run twice appears twice.
            const int row = m_sgHistory->rowCount();
            m_sgHistory->insertRow(row);
            m_sgHistory->setItem(row, 0, new QTableWidgetItem(text));
        } catch (const std::exception& e) {
            // Only std::exception is caught, and its message is decoded as UTF-8.
            m_meComment->appendPlainText(QString::fromUtf8(e.what()));
        }
    }
    trace(QStringLiteral("SQL execute ending"));
}

void TfmSQLManager::clearStatement() { m_meSQL->clear(); }

// The export reads the result grid as shown and reports into the comment box.
void TfmSQLManager::exportToExcel() { fExportDBGridToExcel(m_dbgSQL, m_meComment); }

void TfmSQLManager::historySelected(int row)
{
    // item is null for row -1 or an empty cell, and in that case the statement box is left
    // unchanged.
    if (QTableWidgetItem* item = m_sgHistory->item(row, 0))
        m_meSQL->setPlainText(item->text());
}

}  // namespace zentor
