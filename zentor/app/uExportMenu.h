#pragma once
// The configurable items of the "Экспорт" menu, read from export.ini in the program folder:
// section "Main", key "count"; for i = 1..count a section "export" + i with "caption"
// (default "Экспорт-" + i), "name" (default "aExport" + i), "hint" (default
// "select * from tattributes") and "visible" (default false).

#include <QList>
#include <QString>

namespace zentor {

class Feedback;

struct ExportMenuItem {
    QString caption;
    QString name;  // the action's object name
    QString hint;  // a query text
    bool visible = false;
    int tag = 0;   // i
};

// The items of the file; none when it does not exist. A damaged entry is logged and ends
// the list (the items before it are kept).
QList<ExportMenuItem> fReadExportIni(const QString& path, Feedback& feedback);

}  // namespace zentor
