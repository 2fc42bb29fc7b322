#include "zentor/app/TfmPromo.h"

namespace zentor {

TfmPromo::TfmPromo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPromo"));
    setWindowTitle(QStringLiteral("ОТПРАВКА СООБЩЕНИЯ"));
}

}  // namespace zentor
