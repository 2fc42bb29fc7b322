/*
 * Constructs the dialog, setting only its object name and an identical title.
 */
#include "zentor/app/TfmSQLManager.h"

namespace zentor {

TfmSQLManager::TfmSQLManager(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSQLManager"));
    setWindowTitle(QStringLiteral("fmSQLManager"));
}

}  // namespace zentor
