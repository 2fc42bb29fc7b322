#pragma once
// The new goods of a price load, added to the catalog or matched first.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmCompare : public QDialog {
    Q_OBJECT
public:
    explicit TfmCompare(QWidget* parent = nullptr);
};

}  // namespace zentor
