/*
 * Finds, loads and saves the per-grid column files, choosing between the ini/ subfolder and the
 * program folder itself. Reading prefers ini/ and falls back to the program folder. Saving targets
 * ini/ when that folder can be made and writes through a temporary file that is then renamed.
 * Loading first checks that the file parses as INI before handing it to the column loader, so the
 * two kinds of failure get distinct messages.
 */
#include "zentor/app/uGridFiles.h"

#include "common/Feedback.h"
#include "platform/fb/GridColumns.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>

namespace zentor {

const QStringList& gridsWithColumnFiles()
{
    // A function-local static: it is built on the first call and returned by reference afterwards.
    static const QStringList grids = {
        QStringLiteral("dbgOrderArchItems"), QStringLiteral("dbgOrderArch"),   QStringLiteral("dbgSelectPrice"),
        QStringLiteral("dbgSelectSuppliers"), QStringLiteral("dbgSelectOrder"), QStringLiteral("dbgPrice"),
        QStringLiteral("dbgOrder"),
    };
    return grids;
}

QString fGridColumnsFileName(const QString& gridName)
{
    return QStringLiteral("zentor_") + gridName + QStringLiteral("_columns.ini");
}

QString fGridColumnsFileToRead(const QString& programFolder, const QString& gridName)
{
    const QString inIni = programFolder + QStringLiteral("/ini/") + fGridColumnsFileName(gridName);
    // isFile rather than exists, so a folder of that name in ini/ falls back to the program
    // folder's file.
    if (QFileInfo(inIni).isFile())
        return inIni;
    return programFolder + QLatin1Char('/') + fGridColumnsFileName(gridName);
}

bool fLoadGridColumnsFile(QTableView* view, const QString& programFolder, QString* error)
{
    const QString path = fGridColumnsFileToRead(programFolder, view->objectName());
    // No file in either place: the grid keeps its designed columns and this is not an error.
    if (!QFileInfo::exists(path))
        return true;
    zini::IniFile probe;
    QString why;
    if (!probe.load(path, &why))
        return setError(error, path + QStringLiteral(": ") + why);
    // A file that parses but matches no column of this grid is reported separately from one that
    // does not parse.
    if (!zfb::loadGridColumns(view, path))
        return setError(error, path + QStringLiteral(": no column of the grid"));
    return true;
}

bool fSaveGridColumnsFile(const QTableView* view, const QString& programFolder, QString* error)
{
    const QString name = fGridColumnsFileName(view->objectName());
    const QString old = programFolder + QLatin1Char('/') + name;
    QString target = programFolder + QStringLiteral("/ini/") + name;
    if (!QDir().mkpath(programFolder + QStringLiteral("/ini")))
        target = old;
    // Written aside and renamed, so a failed save keeps the previous layout.
    const QString temporary = target + QStringLiteral(".new");
    if (!zfb::saveGridColumns(view, temporary, error)) {
        QFile::remove(temporary);
        return false;
    }
    // The copy in the program folder is deleted only once the new layout is in the temporary file,
    // so later reads stop falling back to it. This is skipped when ini/ could not be made, since
    // the target is then that same file.
    if (target != old && QFileInfo::exists(old))
        QFile::remove(old);
    // The existing target is removed first because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return setError(error, QStringLiteral("Cannot write ") + target);
    }
    return true;
}

}  // namespace zentor
