#pragma once
// Editors of the current row of a dataset (the dialogs' "data-aware" edits): each editor
// shows one field; typing puts the row into edit mode and sets the field. Posting,
// committing and cancelling stay with the dialog.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;

namespace zfb {

class Dataset;

class DbFieldEdits : public QObject {
    Q_OBJECT
public:
    explicit DbFieldEdits(QObject* parent = nullptr) : QObject(parent) {}

    // The dataset, or nullptr (editors empty and read-only).
    void setDataset(Dataset* ds) { m_ds = ds; }
    Dataset* dataset() const { return m_ds; }

    enum class Kind { Text, Integer };
    void bind(QLineEdit* edit, const QString& field, Kind kind = Kind::Text);
    // A field whose stored form differs from what is shown (a protected password):
    // toShown turns the stored value into the editor's text, toStored the other way.
    void bindTransformed(QLineEdit* edit, const QString& field, std::function<QString(const QString&)> toShown,
                         std::function<QString(const QString&)> toStored);
    void bind(QComboBox* box, const QString& field);

    // Fills the editors from the current row (empty when there is none).
    void load();
    // Sets a field of the current row as an editor would (edit mode first).
    bool setField(const QString& field, const QVariant& value, QString* error = nullptr);

signals:
    void failed(const QString& message);

private:
    struct Binding {
        QPointer<QObject> editor;
        QString field;
        Kind kind = Kind::Text;
        std::function<QString(const QString&)> toShown, toStored;
    };
    void edited(const Binding& b, const QString& text);
    Dataset* m_ds = nullptr;
    std::vector<Binding> m_bindings;
    bool m_loading = false;
};

}  // namespace zfb
