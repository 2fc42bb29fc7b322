/*
 * Constructs the supplier chooser dialog, setting only its object name and window title.
 */
#include "zentor/app/TfmSuppliersAdd.h"

namespace zentor {

TfmSuppliersAdd::TfmSuppliersAdd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSuppliersAdd"));
    setWindowTitle(QStringLiteral("Поставщики"));
}

}  // namespace zentor
