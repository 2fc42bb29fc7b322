/*
 * Builds the list of places a blank is looked for and answers two questions from that list: which
 * place holds the blank (fFindBlank) and whether a target is one of those places (fIsBlankPlace).
 * Both go through fBlankCandidates, so the search order and the protected places cannot drift
 * apart. samePathKey makes two spellings of one file, through links or "..", count as one place.
 */
#include "common/uBlanks.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/os/Os.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The path as the file system knows it: links resolved when the file exists.
QString samePathKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not there (yet): its folder resolved, the name as given.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // Example: /tmp/new/../out.xlsx with out.xlsx absent resolves the folder /tmp and gives
    // /tmp/out.xlsx. When the folder is absent too, the absolute path is only cleaned.
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
}

}  // namespace

QString fOwnBlankFolder() { return zos::programFolder() + QStringLiteral("/blanks"); }

QStringList fBlankCandidates(const QString& blankFolder, const QString& fileName, const QString& ownFolder)
{
    QStringList names;
    const QFileInfo named(fileName);
    if (named.suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        names << fileName + QLatin1Char(fileName.back().isUpper() ? 'X' : 'x');
    names << fileName;

    QStringList out, keys;
    for (const QString& folder : {blankFolder.trimmed(), ownFolder.trimmed()}) {
        if (folder.isEmpty())
            continue;
        for (const QString& name : names) {
            const QString path = QDir::cleanPath(QDir(folder).filePath(name));
            const QString key = samePathKey(path);
            // Compared by key, not by text. A blank folder that is the program's own folder, or a
            // link to it, therefore adds its paths once, and the cleaned path, not the key, is
            // returned.
            if (keys.contains(key))
                continue;
            keys << key;
            out << path;
        }
    }
    return out;
}

QString fFindBlank(const QString& blankFolder, const QString& fileName, zentor::Feedback& feedback,
                   const QString& ownFolder)
{
    const QStringList candidates = fBlankCandidates(blankFolder, fileName, ownFolder);
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile())
            return path;
    QStringList folders;
    for (const QString& folder : {blankFolder.trimmed(), ownFolder.trimmed()})
        if (!folder.isEmpty() && !folders.contains(QDir::toNativeSeparators(folder)))
            folders << QDir::toNativeSeparators(folder);
    pWriteLog(fTrs(QStringLiteral("Не найден бланк-")) + fileName + QStringLiteral(" (") +
                  folders.join(QStringLiteral(", ")) + QStringLiteral("). ") +
                  fTrs(QStringLiteral("Документ будет записан без бланка")),
              feedback);
    return QString();
}

bool fIsBlankPlace(const QString& target, const QString& blankFolder, const QString& fileName, const QString& ownFolder)
{
    if (target.isEmpty())
        return false;
    const QString key = samePathKey(target);
    // Each candidate is reduced to its key, so a target written through a link or a relative path
    // still matches.
    for (const QString& path : fBlankCandidates(blankFolder, fileName, ownFolder))
        if (samePathKey(path) == key)
            return true;
    return false;
}
