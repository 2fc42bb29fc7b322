#pragma once
// The supplier chooser of the layout designer.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmSuppliersAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfmSuppliersAdd(QWidget* parent = nullptr);
};

}  // namespace zentor
