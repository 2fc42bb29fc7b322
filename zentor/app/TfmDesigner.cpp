#include "zentor/app/TfmDesigner.h"

namespace zentor {

TfmDesigner::TfmDesigner(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDesigner"));
    setWindowTitle(QStringLiteral("Конструктор прайсов"));
}

}  // namespace zentor
