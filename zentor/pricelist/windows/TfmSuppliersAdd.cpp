/*
 * Supplier chooser dialog: a read-only, single-row grid over the ibqSuppliers2 dataset, a button
 * that creates a supplier and one that passes the current row to onChoose. Nothing happens until
 * setDataModule has been called; without a data module, reload, newSupplier and chooseCurrent
 * return early. Creating a supplier asks for the name and the code through askText. A duplicate
 * name moves the grid to the existing row instead of inserting. The dialog closes only when
 * onChoose returns true.
 */
#include "zentor/pricelist/windows/TfmSuppliersAdd.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "common/widgets/ActionGuard.h"
#include "platform/fbwidgets/ViewBinding.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/ui/Prompter.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/pricelist/uLayouts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zentor {

TfmSuppliersAdd::TfmSuppliersAdd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSuppliersAdd"));
    setWindowTitle(QStringLiteral("Выберите поставщика или создадите нового"));
    auto* outer = new QVBoxLayout(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("dbgSuppliers"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    m_new = new QPushButton(QStringLiteral("Создат нового поставщика"), this);
    m_new->setObjectName(QStringLiteral("btnNewSupplier"));
    m_choose = new QPushButton(QStringLiteral("Выбрать поставщика"), this);
    m_choose->setObjectName(QStringLiteral("btnChooseSupplier"));
    buttons->addWidget(m_new);
    buttons->addStretch(1);
    buttons->addWidget(m_choose);
    outer->addLayout(buttons);
    connect(m_new, &QPushButton::clicked, this, &TfmSuppliersAdd::newSupplier);
    connect(m_choose, &QPushButton::clicked, this, &TfmSuppliersAdd::chooseCurrent);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { chooseCurrent(); });
    // The default prompt fills the box with the current value and overwrites it only on OK, so a
    // cancel leaves the caller's text unchanged.
    askText = [this](const QString& prompt, QString* value) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, *value, &ok);
        if (ok)
            *value = text;
        return ok;
    };
    setFixedSize(560, 420);
}

void TfmSuppliersAdd::setDataModule(TdmPrice* dm)
{
    m_dm = dm;
    // The grid shows the data module's model of ibqSuppliers2, so reopening that dataset refreshes
    // the grid.
    zfb::DatasetModel& model = dm->model(dm->ibqSuppliers2());
    m_grid->setModel(&model);
    zfb::attachView(&model, m_grid);
}

void TfmSuppliersAdd::reload()
{
    // The button is disabled first, so it stays off when there is no data module or when the
    // reopen throws; guarded sends such errors to the log line.
    m_choose->setEnabled(false);
    if (!m_dm)
        return;
    guarded([this](const QString& line) { pLogLine(m_fb, line, true); }, [&] {
        zfb::Dataset& s = m_dm->ibqSuppliers2();
        // Closing and then opening rereads the rows from the database.
        s.close();
        s.open();
        m_choose->setEnabled(!s.isEmpty());
    });
}

int TfmSuppliersAdd::showChooser()
{
    reload();
    return exec();
}

void TfmSuppliersAdd::locate(qint64 id)
{
    // The list is reloaded before positioning, so a row inserted just before is present when its
    // ID is located.
    reload();
    if (m_dm)
        m_dm->ibqSuppliers2().locate(QStringLiteral("ID"), id);
}

void TfmSuppliersAdd::newSupplier()
{
    if (!m_dm)
        return;
    QString name;
    // An empty or whitespace-only name aborts, but the ЕДРПОУ code may be left empty.
    if (!askText(fTrs(QStringLiteral("Поставщик")), &name) || name.trimmed().isEmpty())
        return;
    name = name.trimmed();
    QString edrpou;
    if (!askText(fTrs(QStringLiteral("КОД ЕДРПОУ")), &edrpou))
        return;
    edrpou = edrpou.trimmed();
    // Each message is traced, then shown in the feedback pane when one is set, otherwise in a
    // message box.
    auto tell = [this](const QString& text) {
        zlog::trace(text);
        if (m_fb)
            m_fb->tell(text);
        else
            zui::prompter().tell(text);
    };
    try {
        // A nonzero id means the name is already taken; zero is treated as not found.
        if (const qint64 existing = zprice::fSupplierByName(m_dm->taTemp(), name)) {
            locate(existing);
            tell(fTrs(QStringLiteral("Название поставщика уже существует в базе!")));
            return;
        }
        qint64 id = 0;
        QString error;
        if (!zprice::fInsertSupplier(m_dm->taTemp(), name, edrpou, &id, &error)) {
            tell(fTrs(QStringLiteral("Ошибка добавления поставщика!")) + error);
            return;
        }
        locate(id);
    } catch (const std::exception& e) {
        tell(fTrs(QStringLiteral("Ошибка добавления поставщика!")) + zfb::errorText(e));
    }
}

void TfmSuppliersAdd::chooseCurrent()
{
    if (!m_dm || !onChoose)
        return;
    zfb::Dataset& s = m_dm->ibqSuppliers2();
    // Nothing is chosen while the list is closed or has no rows.
    if (!s.isOpen() || s.isEmpty())
        return;
    // Only an onChoose result of true closes the chooser; otherwise it stays open for another
    // choice.
    if (onChoose(s.asInt(QStringLiteral("ID")), s.asString(QStringLiteral("FNAME"))))
        accept();
}

}  // namespace zentor
