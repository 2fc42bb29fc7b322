/*
 * Writes the day's log file and translates phrases. zlog::write builds "date time message", makes
 * the Log folder in the program folder and appends to the file named by day of month and module,
 * starting it over when its last change was on an earlier date; pWriteLog and trace wrap it.
 * setPhraseList indexes the language file's lines by case-folded key, so fTrs needs one hash
 * lookup, and the first value wins when a key repeats.
 */
#include "common/uLogFile.h"

#include "common/Feedback.h"

#include "platform/os/Os.h"
#include "platform/ui/Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <exception>

namespace {

struct PhraseList {
    QStringList lines;
    // The key is the text before the first "="; the value is the rest of the line, which may
    // itself hold "=".
    QHash<QString, QString> first;  // folded phrase -> value of its first line
};

PhraseList& phrases()
{
    static PhraseList p;
    return p;
}

bool hasRussianLetter(const QString& s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // The Cyrillic block А..я plus Ё (0x0401) and ё (0x0451).
        if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451)
            return true;
    }
    return false;
}

}  // namespace

namespace zlog {

QString currentModuleName()
{
    // The address of this function names the module this copy of the library is linked into; the
    // name is worked out once and cached.
    static const QString name = zos::moduleBaseName(reinterpret_cast<const void*>(&currentModuleName));
    return name;
}

QString logFilePath(const QString& moduleName)
{
    // Only the day of the month: on the 7th the module "zentor" writes Log/7_zentor.txt, the same
    // name every month.
    return zos::programFolder() + QStringLiteral("/Log/") + QString::number(QDate::currentDate().day()) +
           QLatin1Char('_') + moduleName + QStringLiteral(".txt");
}

void setPhraseList(const QStringList& lines)
{
    PhraseList& p = phrases();
    p.lines = lines;
    p.first.clear();
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;  // section headers and other lines without "="
        const QString key = line.left(eq).toCaseFolded();
        // The first line wins: after "Да=Yes" and then "да=Ok", fTrs("ДА") gives "Yes".
        if (!p.first.contains(key))
            p.first.insert(key, line.mid(eq + 1));
    }
}

const QStringList& phraseList() { return phrases().lines; }

}  // namespace zlog

QString logLinePrefix()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

bool zlog::write(const QString& message, QString* error, QString* lineOut)
{
    const QString line = logLinePrefix() + QLatin1Char(' ') + message;
    if (lineOut)
        *lineOut = line;
    const QString folder = zos::programFolder() + QStringLiteral("/Log");
    if (!QDir().mkpath(folder))
        return zentor::setError(error, QStringLiteral("Cannot create log folder ") + folder);

    const QString path = zlog::logFilePath(zlog::currentModuleName());
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    const QFileInfo info(path);
    // The file of this day number may hold last month's lines: start it afresh.
    if (info.exists() && info.lastModified().date() != QDate::currentDate())
        mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file.open(mode))
        return zentor::setError(error, QStringLiteral("Cannot open log file ") + path + QStringLiteral(": ") +
                                           file.errorString());
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // A short write or a failed flush counts as a failure.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return zentor::setError(error, QStringLiteral("Cannot write log file ") + path + QStringLiteral(": ") +
                                           file.errorString());
    return true;
}

void zlog::trace(const QString& message) noexcept
{
    try {
        // Everything is caught because the function is noexcept; the result and any reason are
        // dropped.
        zlog::write(message, nullptr);
    } catch (...) {
    }
}

bool pWriteLog(const QString& message)
{
    return zlog::write(message, nullptr);
}

bool pWriteLog(const QString& message, zentor::Feedback& feedback, bool showBox)
{
    QString line;
    const bool written = zlog::write(message, nullptr, &line);
    // The line is filled before any file step, so the pane gets it even when the file could not be
    // written.
    feedback.logLine(line);
    if (showBox)
        feedback.tell(message);
    return written;
}

bool pWriteLog(const QString& message, std::nullptr_t, bool showBox)
{
    const bool written = zlog::write(message, nullptr);
    if (showBox)
        zui::prompter().tell(message);
    return written;
}

QString fTrs(const QString& phrase)
{
    QString value;
    try {
        // An absent key gives an empty value, as does a key whose value is empty.
        value = phrases().first.value(phrase.toCaseFolded());
        if (value.isEmpty() && hasRussianLetter(phrase))
            value = phrase;
    } catch (const std::exception&) {
        zlog::trace(QStringLiteral("uLogFile.fTrs ts=") + phrase);
    }
    return value;
}

// Linked into every deliverable with the log; fGetFileVersion looks for it.
#include "common/Version.h"
// The used attribute keeps the array in the binary even though no code refers to it.
__attribute__((used)) const char zentorVersionMarker[] = ZENTOR_VERSION_MARKER_PREFIX ZENTOR_VERSION_TEXT;
