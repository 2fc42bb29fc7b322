/*
 * Adapts a Dataset to Qt's table model: model columns map to the dataset's visible fields through
 * m_columns, cells read the dataset's display text and values, and edits run through the dataset's
 * edit, setValue and post. The dataset's row signals drive Qt's begin/end calls for reset, insert
 * and remove, and m_changing marks a change already announced so that row signals raised inside it
 * are not announced twice. m_syncing breaks the loop between viewRowChanged and datasetRowChanged
 * while view and dataset follow each other. Per-column looks are kept in m_look by upper-case
 * field name, and ModelCache keeps one model per dataset and deletes them all on clear.
 */
#include "platform/fb/DatasetModel.h"

#include "platform/fb/Dataset.h"

namespace zfb {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent), m_ds(dataset)
{
    // Columns come from the field visibility at this moment; a later visibility change needs
    // resetColumns.
    rebuild();
    // Qt wants every change announced before the rows move and confirmed after; the dataset
    // says both. Row changes inside a reset are part of that reset.
    connect(dataset, &Dataset::rowsAboutToBeReset, this, [this] {
        m_changing = true;
        beginResetModel();
    });
    connect(dataset, &Dataset::rowsReset, this, [this] {
        rebuild();
        endResetModel();
        m_changing = false;
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // Skipped inside an announced change, because the reset or insert refreshes those rows
        // anyway; a row out of range or a model with no columns has no valid index.
        if (m_changing || row < 0 || row >= rowCount() || columnCount() == 0)
            return;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) {
        // An insert inside a reset is covered by that reset. m_inserting records that this model
        // opened the insert, so only it closes the insert at rowInserted.
        if (m_changing)
            return;
        m_changing = m_inserting = true;
        beginInsertRows(QModelIndex(), row, row);
    });
    connect(dataset, &Dataset::rowInserted, this, [this](int) {
        if (!m_inserting)
            return;
        endInsertRows();
        m_changing = m_inserting = false;
    });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        // The same rule as for inserts: only a removal this model began is ended at rowRemoved.
        if (m_changing)
            return;
        m_changing = m_removing = true;
        beginRemoveRows(QModelIndex(), row, row);
    });
    connect(dataset, &Dataset::currentRowChanged, this, [this](int row) {
        // While viewRowChanged is moving the dataset, m_syncing stops that move from being echoed
        // back to the view; a negative row is not passed on.
        if (m_syncing || row < 0)
            return;
        m_syncing = true;
        emit datasetRowChanged(row);
        m_syncing = false;
    });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) {
        if (!m_removing)
            return;
        endRemoveRows();
        m_changing = m_removing = false;
    });
}

void DatasetModel::rebuild()
{
    // Column c shows field m_columns[c]. With fields 0 visible, 1 not visible and 2 visible,
    // column 0 maps to field 0 and column 1 to field 2.
    m_columns.clear();
    if (!m_ds)
        return;
    for (int i = 0; i < m_ds->fieldCount(); ++i)
        if (m_ds->field(i).visible)
            m_columns.push_back(i);
}

void DatasetModel::resetColumns()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void DatasetModel::setColumnData(int column, int role, const QVariant& value)
{
    const int fi = m_ds ? fieldOfColumn(column) : -1;
    if (fi < 0)
        return;
    // Keyed by upper-case field name rather than by column, so the look follows its field when
    // resetColumns shifts the columns.
    const QString key = m_ds->field(fi).name.toUpper();
    if (value.isValid()) {
        m_look[key][role] = value;
    } else {
        auto it = m_look.find(key);
        if (it == m_look.end())
            return;
        // An invalid value removes only this role, and the field's entry goes once its last role
        // is gone. m_look is therefore empty when nothing is set, and columnData can skip the
        // lookup.
        it->remove(role);
        if (it->isEmpty())
            m_look.erase(it);
    }
    // Only this role of this column is announced to the views.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {role});
}

QVariant DatasetModel::columnData(int column, int role) const
{
    const int fi = m_ds && !m_look.isEmpty() ? fieldOfColumn(column) : -1;
    if (fi < 0)
        return QVariant();
    const auto it = m_look.constFind(m_ds->field(fi).name.toUpper());
    return it == m_look.constEnd() ? QVariant() : it->value(role);
}

void DatasetModel::clearColumnData()
{
    if (m_look.isEmpty())
        return;
    m_look.clear();
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DatasetModel::fieldOfColumn(int column) const
{
    // Returns -1 for any column outside the visible list; each caller checks for it before
    // touching the field.
    return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)] : -1;
}

int DatasetModel::columnOfField(const QString& name) const
{
    if (!m_ds)
        return -1;
    // Only visible fields are searched, so a field that exists but is not visible also gives -1.
    const int fi = m_ds->fieldIndex(name);
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[size_t(c)] == fi)
            return c;
    return -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no rows, and a dataset that has been deleted (null
    // QPointer) shows none.
    return parent.isValid() || !m_ds ? 0 : m_ds->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!m_ds || !index.isValid())
        return QVariant();
    const int fi = fieldOfColumn(index.column());
    if (fi < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_ds->rowDisplayText(index.row(), fi);
    case Qt::EditRole:
        return m_ds->rowValue(index.row(), fi);
    case Qt::TextAlignmentRole: {
        const FieldType t = m_ds->field(fi).type;
        // Numeric field types are right-aligned; every other type keeps the view's default
        // alignment.
        if (t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt || t == FieldType::Double)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    default:
        // Font, colour and other roles come from the column look set through setColumnData.
        return columnData(index.column(), role);
    }
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_ds || !index.isValid() || role != Qt::EditRole)
        return false;
    const int fi = fieldOfColumn(index.column());
    if (fi < 0)
        return false;
    m_lastError.clear();
    // The dataset first moves to the edited row. Its current row stays there even when edit,
    // setValue or post throws.
    try {
        m_ds->setCurrentRow(index.row());
        m_ds->edit();
        m_ds->setValue(fi, value);
        m_ds->post();
        return true;
    } catch (const Abort&) {
        m_ds->cancel();
    } catch (const Error& e) {
        m_ds->cancel();
        m_lastError = e.message();
        emit editFailed(m_lastError);
    } catch (const std::exception& e) {
        m_ds->cancel();
        m_lastError = QString::fromUtf8(e.what());
        emit editFailed(m_lastError);
    }
    return false;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_ds)
        return QVariant();
    // Row headers number the rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    const int fi = fieldOfColumn(section);
    return fi < 0 ? QVariant() : QVariant(m_ds->field(fi).label());
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || !m_ds)
        return false;
    const int fi = fieldOfColumn(section);
    if (fi < 0)
        return false;
    // The title is written to the field's displayLabel, not kept in the model.
    m_ds->field(fi).displayLabel = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_ds || !index.isValid())
        return f;
    const int fi = fieldOfColumn(index.column());
    // A cell is editable only when the dataset allows changes, the field is neither read-only nor
    // calculated, and a bound dataset has a modify statement; a dataset whose isBound is false
    // needs none.
    if (fi >= 0 && m_ds->canModify() && !m_ds->field(fi).readOnly && !m_ds->field(fi).calculated
        && (!m_ds->isBound() || !m_ds->updateSql().modify.isEmpty()))
        f |= Qt::ItemIsEditable;
    return f;
}

void DatasetModel::viewRowChanged(int row)
{
    // While rows come and go the view moves its own current row; the dataset places
    // its row itself and the view follows it afterwards.
    if (m_syncing || m_changing || !m_ds || row < 0 || row == m_ds->currentRow())
        return;
    m_syncing = true;
    // An exception from setCurrentRow is dropped, so m_syncing is reset afterwards in every case.
    try {
        m_ds->setCurrentRow(row);
    } catch (...) {
    }
    m_syncing = false;
}

DatasetModel& ModelCache::model(Dataset& dataset)
{
    // The reference adds a null entry for an unseen dataset, and that entry is then filled, so
    // each dataset gets one model on first request. The models have no parent, so the cache
    // deletes them.
    DatasetModel*& m = m_models[&dataset];
    if (!m)
        m = new DatasetModel(&dataset);
    return *m;
}

void ModelCache::clear()
{
    qDeleteAll(m_models);
    m_models.clear();
}

}  // namespace zfb
