#include "common/uLang.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"

#include <QFileInfo>

namespace {
QString g_languageFile;
}

namespace zlang {

QString languageFilePath() { return g_languageFile; }

QString languageFileName(int index)
{
    switch (index) {
    case 0: return QStringLiteral("russian.ini");
    case 1: return QStringLiteral("ukraine.ini");
    case 2: return QStringLiteral("english.ini");
    default: return QString();
    }
}

}  // namespace zlang

bool fLoadLangValues(const QString& configPath, QString* error)
{
    zlog::trace(QStringLiteral("uLang.fLoadLangValues fconfig=") + configPath);
    zlog::setPhraseList({});
    const zini::IniFile config(configPath);
    const QString name = zlang::languageFileName(config.readInteger(QStringLiteral("Main"), QStringLiteral("rgTypeLanguage.ItemIndex"), 1));
    g_languageFile = zos::programFolder() + QStringLiteral("/lang/") + name;
    if (name.isEmpty() || !QFileInfo(g_languageFile).isFile())
        return zentor::setError(error, QString());  // no language: not a failure to report
    QStringList lines;
    QString why;
    if (!zini::readLines(g_languageFile, &lines, &why))
        return zentor::setError(error, g_languageFile + QStringLiteral(": ") + why);
    zlog::setPhraseList(lines);
    return true;
}
