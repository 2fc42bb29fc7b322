#pragma once
// Binding suppliers' names to standard names.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmPriceMatching : public QDialog {
    Q_OBJECT
public:
    explicit TfmPriceMatching(QWidget* parent = nullptr);
};

}  // namespace zentor
