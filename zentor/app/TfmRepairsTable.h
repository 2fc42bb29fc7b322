#pragma once
// The maintenance window: duplicate goods cards found by their codes.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmRepairsTable : public QDialog {
    Q_OBJECT
public:
    explicit TfmRepairsTable(QWidget* parent = nullptr);
};

}  // namespace zentor
