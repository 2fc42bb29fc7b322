#include "zentor/matching/windows/TfmSQLManager.h"

namespace zentor {

TfmSQLManager::TfmSQLManager(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSQLManager"));
    setWindowTitle(QStringLiteral("fmSQLManager"));
}

}  // namespace zentor
