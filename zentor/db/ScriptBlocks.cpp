/*
 * Splits the lines of a structure script into named statements. For secondary scripts each
 * non-blank line is its own block. For the other kinds a block starts at each line containing the
 * kind's marker and takes the following lines until the next marker. readScript reads the file and
 * passes its lines to splitScript.
 */
#include "zentor/db/ScriptBlocks.h"

#include "platform/ini/IniFile.h"

namespace zdb {

namespace {

// Takes the first space-separated word after trimming: "  TGOODS (ID" gives "TGOODS"; a string
// without a space is returned whole.
QString cutAtBlank(const QString& s)
{
    const QString t = s.trimmed();
    const int blank = int(t.indexOf(QLatin1Char(' ')));
    return (blank < 0 ? t : t.left(blank)).trimmed();
}

QString startMarker(ScriptKind kind)
{
    switch (kind) {
    case ScriptKind::Tables: return QStringLiteral("CREATE TABLE");
    case ScriptKind::Triggers: return QStringLiteral("CREATE TRIGGER");
    case ScriptKind::Procedures: return QStringLiteral("CREATE PROCEDURE");
    default: return QString();
    }
}

// The offsets are the marker's length plus one, so the name must follow the marker at the start of
// the line after one blank. For example, "CREATE TABLE TGOODS (" gives "TGOODS" and "CREATE
// PROCEDURE P_X (" gives "P_X". A secondary line without "CONSTRAINT" gets an empty name.
QString blockName(const QString& line, ScriptKind kind)
{
    switch (kind) {
    case ScriptKind::Tables: return cutAtBlank(line.mid(13));
    case ScriptKind::Triggers: return cutAtBlank(line.mid(15));
    case ScriptKind::Procedures: {
        QString s = line.mid(17);
        s.remove(QLatin1Char('('));
        return s.trimmed();
    }
    case ScriptKind::Secondary: {
        const int at = int(line.indexOf(QLatin1String("CONSTRAINT")));
        return at < 0 ? QString() : cutAtBlank(line.mid(at + 11));
    }
    }
    return QString();
}

}  // namespace

QString scriptFileName(ScriptKind kind)
{
    switch (kind) {
    case ScriptKind::Tables: return QStringLiteral("tables.sql");
    case ScriptKind::Secondary: return QStringLiteral("secondary.sql");
    case ScriptKind::Triggers: return QStringLiteral("triggers.sql");
    case ScriptKind::Procedures: return QStringLiteral("procedures.sql");
    }
    return QString();
}

QList<ScriptBlock> splitScript(const QStringList& lines, ScriptKind kind)
{
    QList<ScriptBlock> blocks;
    if (kind == ScriptKind::Secondary) {
        for (const QString& line : lines)
            if (!line.trimmed().isEmpty())
                blocks.append({blockName(line, kind), line});
        return blocks;
    }
    const QString marker = startMarker(kind);
    QStringList current;
    QString name;
    // Trailing blank lines are dropped from each block before joining with "\n". Lines before the
    // first marker belong to no block and are discarded.
    auto flush = [&] {
        if (!current.isEmpty()) {
            while (!current.isEmpty() && current.last().trimmed().isEmpty())
                current.removeLast();
            blocks.append({name, current.join(QLatin1Char('\n'))});
        }
        current.clear();
    };
    for (const QString& line : lines) {
        if (line.contains(marker)) {
            flush();
            name = blockName(line, kind);
            current << line;
        } else if (!current.isEmpty()) {
            current << line;
        }
    }
    flush();
    return blocks;
}

bool readScript(const QString& path, ScriptKind kind, QList<ScriptBlock>* blocks, QString* error)
{
    QStringList lines;
    if (!zini::readLines(path, &lines, error))
        return false;
    *blocks = splitScript(lines, kind);
    return true;
}

}  // namespace zdb
