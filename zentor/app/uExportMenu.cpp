/*
 * Builds the export menu's items from an INI file. The count in section Main bounds a loop over
 * sections export1..exportN; each section is read with defaults, its visible flag parsed, its name
 * checked, and the item appended. Every problem goes both to the trace log and to the caller's
 * feedback through logLine. A missing file gives an empty list silently; a file that will not load
 * or a bad count gives an empty list with a log line; a bad entry ends the list, keeping the items
 * read before it.
 */
#include "zentor/app/uExportMenu.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>
#include <QSet>

namespace zentor {

namespace {

// More items than a menu can show means a damaged count.
constexpr int kMaxItems = 200;

void logLine(Feedback& fb, const QString& text)
{
    zlog::trace(text);
    fb.logLine(text);
}

}  // namespace

QList<ExportMenuItem> fReadExportIni(const QString& path, Feedback& fb)
{
    QList<ExportMenuItem> items;
    if (!QFileInfo::exists(path))
        return items;
    zini::IniFile ini;
    QString error;
    if (!ini.load(path, &error)) {
        logLine(fb, fTrs(QStringLiteral("Ошибка-")) + path + QStringLiteral(": ") + error);
        return items;
    }
    const QString countText = ini.readString(QStringLiteral("Main"), QStringLiteral("count")).trimmed();
    int count = 0;
    // An empty or absent count leaves count at 0, so the loop never runs and the list is empty
    // without any log line.
    if (!countText.isEmpty()) {
        bool ok = false;
        count = countText.toInt(&ok);
        // A count that is not a number, is negative, or is above kMaxItems rejects the whole file;
        // e.g. count=250 logs and returns no items.
        if (!ok || count < 0 || count > kMaxItems) {
            logLine(fb, fTrs(QStringLiteral("Ошибка-")) + QFileInfo(path).fileName() + QStringLiteral(": count=") + countText);
            return items;
        }
    }
    QSet<QString> names;
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("export") + QString::number(i);
        ExportMenuItem item;
        item.tag = i;
        item.caption = ini.readString(section, QStringLiteral("caption"), QStringLiteral("Экспорт-") + QString::number(i));
        // Trimmed so that blanks around the name do not defeat the identifier and duplicate checks
        // below.
        item.name = ini.readString(section, QStringLiteral("name"), QStringLiteral("aExport") + QString::number(i)).trimmed();
        item.hint = ini.readString(section, QStringLiteral("hint"), QStringLiteral("select * from tattributes"));
        const QString visible = ini.readString(section, QStringLiteral("visible")).trimmed();
        // ok starts true, so a missing visible key keeps the default false. A number sets visible
        // when nonzero (e.g. "2" gives true), and true/false in any letter case are accepted after
        // toInt fails.
        bool ok = true;
        if (!visible.isEmpty()) {
            const int v = visible.toInt(&ok);
            if (ok)
                item.visible = v != 0;
            else if (visible.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                     visible.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                ok = true;
                item.visible = visible.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            }
        }
        QString problem;
        if (!ok)
            problem = QStringLiteral("visible=") + visible;
        else if (!zfb::Database::isIdentifier(item.name) || names.contains(item.name.toLower()))
            problem = QStringLiteral("name=") + item.name;
        if (!problem.isEmpty()) {
            logLine(fb, fTrs(QStringLiteral("Ошибка-")) + QFileInfo(path).fileName() + QStringLiteral(" [") + section +
                            QStringLiteral("] ") + problem);
            // break, not continue: the damaged section and every later one are dropped.
            break;
        }
        names.insert(item.name.toLower());
        items.append(item);
    }
    return items;
}

}  // namespace zentor
