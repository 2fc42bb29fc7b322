/*
 * Connects a DatasetModel and a table view both ways: the view's current row is passed to the
 * model, and the model's datasetRowChanged moves the view's current index.
 */
#include "platform/fbwidgets/ViewBinding.h"

#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace zfb {

void attachView(DatasetModel* model, QTableView* view)
{
    view->setModel(model);
    view->setSortingEnabled(false);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     [model](const QModelIndex& current) {
                         if (current.isValid())
                             model->viewRowChanged(current.row());
                     });
    QObject::connect(model, &DatasetModel::datasetRowChanged, view, [model, view](int row) {
        // Keeps the user's column; with no current index column() is -1, so column 0 is used.
        const int col = std::max(0, view->currentIndex().column());
        view->setCurrentIndex(model->index(row, col));
    });
}

}  // namespace zfb
