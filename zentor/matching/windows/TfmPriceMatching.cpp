#include "zentor/matching/windows/TfmPriceMatching.h"

namespace zentor {

TfmPriceMatching::TfmPriceMatching(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPriceMatching"));
    setWindowTitle(QStringLiteral("Установка соответствий"));
}

}  // namespace zentor
