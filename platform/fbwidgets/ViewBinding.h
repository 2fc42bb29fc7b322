#pragma once
// Binds a table view to a dataset model: the view shows the model, and the view's current
// row and the dataset's current row follow each other (moving in the grid moves the
// dataset; a dataset that moves on its own moves the grid's cursor).

class QTableView;

namespace zfb {

class DatasetModel;

void attachView(DatasetModel* model, QTableView* view);

}  // namespace zfb
