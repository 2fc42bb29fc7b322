#pragma once
// The SQL console of the maintenance staff.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmSQLManager : public QDialog {
    Q_OBJECT
public:
    explicit TfmSQLManager(QWidget* parent = nullptr);
};

}  // namespace zentor
