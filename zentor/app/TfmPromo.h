#pragma once
// The message to the maker's technical support.
// The window is created at start and lives until exit; it is shown modally on demand.

#include <QDialog>

namespace zentor {

class TfmPromo : public QDialog {
    Q_OBJECT
public:
    explicit TfmPromo(QWidget* parent = nullptr);
};

}  // namespace zentor
