#pragma once
// A table model over a dataset for QTableView: one column per visible field, titles from
// the display labels, cells formatted with the display formats. Editable where the dataset
// allows it (each edit posts at once). Sorting is the query's business (its order line).
// A view's current row and the dataset's current row follow each other through
// viewRowChanged() and datasetRowChanged() (zfb::attachView of the widgets library binds a
// table view with them).

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include <vector>

namespace zfb {

class Dataset;

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);
    Dataset* dataset() const { return m_ds; }

    // Field index of a model column, -1 when out of range; the model column of a field.
    int fieldOfColumn(int column) const;
    int columnOfField(const QString& name) const;
    // Rebuilds the column list (after field visibility changes).
    void resetColumns();

    // The look of one column: a value every cell of the column gives for a role other than
    // its text (Qt::FontRole, Qt::ForegroundRole, Qt::BackgroundRole). Kept by field name, so
    // it stays with the field when the columns are rebuilt; an invalid value clears it.
    void setColumnData(int column, int role, const QVariant& value);
    QVariant columnData(int column, int role) const;
    // Every column back to the look its field gives.
    void clearColumnData();

    // A view's current row moved: the dataset follows (ignored while rows come and go, and
    // while the view is following the dataset).
    void viewRowChanged(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The last error of an edit made through setData (empty when it succeeded).
    QString lastError() const { return m_lastError; }

signals:
    void editFailed(const QString& message);
    // The dataset moved to another row by itself: a view should move its cursor there.
    void datasetRowChanged(int row);

private:
    void rebuild();
    QPointer<Dataset> m_ds;
    std::vector<int> m_columns;  // visible fields
    QHash<QString, QHash<int, QVariant>> m_look;  // upper-case field name -> role -> value
    QString m_lastError;
    bool m_syncing = false;
    bool m_changing = false;  // between an announced change and its end
    bool m_inserting = false;
    bool m_removing = false;
};

// The table models of a data module: one per dataset, made on first use and shared by every
// grid that shows the dataset (so its titles are translated once). The cache owns them; a
// module clears it before its datasets go.
class ModelCache {
public:
    ModelCache() = default;
    ~ModelCache() { clear(); }
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    DatasetModel& model(Dataset& dataset);
    void clear();

private:
    QHash<Dataset*, DatasetModel*> m_models;
};

}  // namespace zfb
