/*
 * Constructs the dialog, setting only its object name and a title that repeats it.
 */
#include "zentor/app/TfmRepairsTable.h"

namespace zentor {

TfmRepairsTable::TfmRepairsTable(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmRepairsTable"));
    setWindowTitle(QStringLiteral("fmRepairsTable"));
}

}  // namespace zentor
