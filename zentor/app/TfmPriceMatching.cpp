/*
 * Constructs the matching dialog, setting only its object name and window title.
 */
#include "zentor/app/TfmPriceMatching.h"

namespace zentor {

TfmPriceMatching::TfmPriceMatching(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPriceMatching"));
    setWindowTitle(QStringLiteral("Установка соответствий"));
}

}  // namespace zentor
