#include "zentor/matching/windows/TfmCompare.h"

namespace zentor {

TfmCompare::TfmCompare(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCompare"));
    setWindowTitle(QStringLiteral("Новые товары"));
}

}  // namespace zentor
