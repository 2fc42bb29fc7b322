/*
 * Edits the firm's attribute row through line edits bound to fields of the data module's
 * attributes dataset. Each time the dialog is shown the dataset is reopened and the editors are
 * loaded. The save button posts and commits while keeping the transaction. Because accept and
 * reject both end in done(), every way of closing cancels a pending edit and closes the dataset.
 * Errors from saving, opening and the binder go to the log with a box.
 */
#include "zentor/app/TfmAttributes.h"

#include "common/uLogFile.h"
#include "common/widgets/WidgetFeedback.h"
#include "platform/fb/Dataset.h"
#include "platform/fbwidgets/DbFieldEdits.h"
#include "zentor/db/TdmPrice.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentor {

TfmAttributes::TfmAttributes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAttributes"));
    setWindowTitle(QStringLiteral("Атрибуты фирмы"));
    m_edits = new DbFieldEdits(this);
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each entry pairs a dataset field with its caption. The loop below names the label "lb" and
    // the edit "dbe" followed by the field, so FMFO gives lbFMFO and dbeFMFO.
    const struct { const char* field; const char* caption; } fields[] = {
        {"FNAME", "Наименование"},   {"FADDRESS", "Адресс"},      {"FPHONE", "Телефон"},
        {"FCOMMENT", "Комментарий"}, {"FBANK", "Название банка"}, {"FACCOUNT", "Номер счёта"},
        {"FEDRPOU", "ЕДРПОУ"},       {"FMFO", "МФО"},             {"FINN", "ИНН"},
        {"FSERTIFICATE", "Номер свидетельства"}, {"FEMAIL", "Эл.адресс"}, {"FDIRECTOR", "Директор"},
        {"FZAVAPTEKOY", "Зав.аптекой"},
    };
    for (const auto& f : fields) {
        auto* label = new QLabel(QString::fromUtf8(f.caption), this);
        label->setObjectName(QStringLiteral("lb") + QLatin1String(f.field));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("dbe") + QLatin1String(f.field));
        edit->setMinimumWidth(320);
        label->setBuddy(edit);
        form->addRow(label, edit);
        m_edits->bind(edit, QLatin1String(f.field));
    }
    lay->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(save);
    buttons->addWidget(close);
    lay->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        QString error;
        if (!this->save(&error))
            pWriteLog(fTrs(QStringLiteral("Ошибка-")) + error, nullptr, true);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edits, &DbFieldEdits::failed, this,
            [](const QString& message) { pWriteLog(fTrs(QStringLiteral("Ошибка-")) + message, nullptr, true); });
}

// Passing null detaches the editors from any dataset; openTable and save then fail with the
// no-connection message.
void TfmAttributes::setDataModule(TdmPrice* dm)
{
    m_dm = dm;
    m_edits->setDataset(dm ? &dm->ibtAttributes() : nullptr);
}

bool TfmAttributes::openTable(QString* error)
{
    // A missing connection is thrown so that it reaches the same catch, and leaves the same error
    // text, as a dataset failure.
    try {
        if (!m_dm || !m_dm->connected())
            throw std::runtime_error(fTrs(QStringLiteral("Нет связи с базой данных")).toStdString());
        zfb::Dataset& ds = m_dm->ibtAttributes();
        // Closing and reopening re-reads the row even when the dataset was already open.
        if (ds.isOpen())
            ds.close();
        ds.open();
        m_edits->load();
        return true;
    } catch (const std::exception& e) {
        // The editors are loaded on failure too, so they are refreshed from the dataset whatever
        // state it was left in.
        m_edits->load();
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool TfmAttributes::save(QString* error)
{
    try {
        if (!m_dm || !m_dm->connected())
            throw std::runtime_error(fTrs(QStringLiteral("Нет связи с базой данных")).toStdString());
        zfb::Dataset& ds = m_dm->ibtAttributes();
        // Only a dataset in edit or insert state has anything to post. commitRetaining then keeps
        // the transaction for further edits.
        if (ds.state() == zfb::DatasetState::Edit || ds.state() == zfb::DatasetState::Insert)
            ds.post();
        m_dm->commitRetaining();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void TfmAttributes::closeTable()
{
    if (!m_dm)
        return;
    try {
        zfb::Dataset& ds = m_dm->ibtAttributes();
        if (ds.state() == zfb::DatasetState::Edit || ds.state() == zfb::DatasetState::Insert)
            ds.cancel();
        ds.close();
    } catch (const std::exception& e) {
        // Failures here are only traced, since this runs while the dialog is closing.
        zlog::trace(QStringLiteral("TfmAttributes.closeTable ") + QString::fromUtf8(e.what()));
    }
}

void TfmAttributes::showEvent(QShowEvent* event)
{
    // The table is reopened on every show, so each showing starts from the row as it is stored
    // now.
    QDialog::showEvent(event);
    QString error;
    if (!openTable(&error))
        pWriteLog(fTrs(QStringLiteral("Ошибка-")) + error, nullptr, true);
}

// accept and reject both end here, so the table is closed however the dialog is dismissed.
void TfmAttributes::done(int result)
{
    closeTable();
    QDialog::done(result);
}

}  // namespace zentor
