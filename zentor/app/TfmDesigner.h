#pragma once
// The layout designer: the layouts of the suppliers, the sheet grid and the column commands.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TfmDesigner(QWidget* parent = nullptr);
};

}  // namespace zentor
