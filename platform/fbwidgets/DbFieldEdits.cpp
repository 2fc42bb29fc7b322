/*
 * Ties line edits and combo boxes to fields of a dataset's current row. load() copies each field
 * into its editor. User edits come back through edited(), which converts the text, and setField(),
 * which puts the dataset in edit mode and stores the value. Failures are reported through the
 * failed signal and are not thrown.
 */
#include "platform/fbwidgets/DbFieldEdits.h"

#include "platform/fb/Dataset.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>

#include <exception>

namespace zfb {

void DbFieldEdits::bind(QLineEdit* edit, const QString& field, Kind kind)
{
    Binding b;
    b.editor = edit;
    b.field = field;
    b.kind = kind;
    if (kind == Kind::Integer)
        edit->setValidator(new QIntValidator(edit));
    m_bindings.push_back(b);
    // The lambda captures the index, not a reference, because push_back may move the vector's
    // elements. Bindings are only appended here, so the index stays valid.
    const std::size_t i = m_bindings.size() - 1;
    connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) { edited(m_bindings[i], text); });
}

void DbFieldEdits::bindTransformed(QLineEdit* edit, const QString& field, std::function<QString(const QString&)> toShown,
                                   std::function<QString(const QString&)> toStored)
{
    // After bind(), back() is the binding just added.
    bind(edit, field, Kind::Text);
    m_bindings.back().toShown = std::move(toShown);
    m_bindings.back().toStored = std::move(toStored);
}

void DbFieldEdits::bind(QComboBox* box, const QString& field)
{
    Binding b;
    b.editor = box;
    b.field = field;
    m_bindings.push_back(b);
    const std::size_t i = m_bindings.size() - 1;
    connect(box, &QComboBox::textActivated, this, [this, i](const QString& text) { edited(m_bindings[i], text); });
}

void DbFieldEdits::load()
{
    // edited() ignores every signal while this flag is set.
    m_loading = true;
    // With no open, non-empty dataset, editors show empty text and become read-only or disabled.
    const bool haveRow = m_ds && m_ds->isOpen() && !m_ds->isEmpty();
    for (const Binding& b : m_bindings) {
        QString text;
        if (haveRow && m_ds->findField(b.field)) {
            text = m_ds->asString(b.field);
            if (b.toShown)
                text = b.toShown(text);
        }
        if (auto* e = qobject_cast<QLineEdit*>(b.editor)) {
            e->setText(text);
            e->setReadOnly(!haveRow);
        } else if (auto* c = qobject_cast<QComboBox*>(b.editor)) {
            // A value missing from the list is added as an item so it can be shown. An empty value
            // that matches no item selects index 0.
            int at = c->findText(text);
            if (at < 0 && !text.isEmpty()) {
                c->addItem(text);
                at = c->count() - 1;
            }
            c->setCurrentIndex(at < 0 ? 0 : at);
            c->setEnabled(haveRow);
        }
    }
    m_loading = false;
}

bool DbFieldEdits::setField(const QString& field, const QVariant& value, QString* error)
{
    try {
        if (!m_ds || !m_ds->isOpen() || m_ds->isEmpty())
            throw std::runtime_error("no row to edit");
        // Only a row in Browse state is switched with edit(); other states receive the value
        // directly.
        if (m_ds->state() == DatasetState::Browse)
            m_ds->edit();
        m_ds->setValue(field, value);
        return true;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (error)
            *error = text;
        emit failed(text);
        return false;
    }
}

void DbFieldEdits::edited(const Binding& b, const QString& text)
{
    if (m_loading)
        return;
    QVariant value;
    // For integers, text that does not parse (such as empty text) leaves value as an invalid
    // QVariant, and that is what gets stored.
    if (b.kind == Kind::Integer) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (ok)
            value = n;
    } else {
        const QString stored = b.toStored ? b.toStored(text) : text;
        // A null result from toStored for non-empty text means the text cannot be converted. Empty
        // text passes through.
        if (stored.isNull() && !text.isEmpty()) {
            emit failed(tr("The value of %1 cannot be stored").arg(b.field));
            return;
        }
        value = stored;
    }
    setField(b.field, value);
}

}  // namespace zfb
