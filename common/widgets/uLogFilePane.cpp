// The window form of pWriteLog: the log line also goes to a log pane (no events are
// processed here; the caller's own feedback keeps its window responsive).

#include "common/uLogFile.h"
#include "common/widgets/WidgetFeedback.h"

bool pWriteLog(const QString& message, QPlainTextEdit* pane, bool showBox)
{
    zentor::WidgetFeedback feedback(pane, nullptr, -1);
    return pWriteLog(message, feedback, showBox);
}
