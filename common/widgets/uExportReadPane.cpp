// The window form of pXlsToStrGrid: the log lines go to a log pane.

#include "common/uExportRead.h"
#include "common/widgets/WidgetFeedback.h"

void pXlsToStrGrid(const QString& path, StrGrid& grid, QPlainTextEdit* pane, CellForm form)
{
    zentor::WidgetFeedback feedback(pane);
    pXlsToStrGrid(path, grid, feedback, form);
}
