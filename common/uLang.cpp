/*
 * Tracks the chosen language and loads its texts. fLoadLangValues reads the language index from
 * the settings file, swaps in Qt's own translation for it, records the language file path in
 * g_languageFile and hands the file's raw lines to the phrase list. languageFilePath and
 * loadLanguageFile reuse that recorded path, so before the first fLoadLangValues they see no file.
 */
#include "common/uLang.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
// Set by every fLoadLangValues, even when the file then turns out to be missing.
QString g_languageFile;

// Qt's own texts (the buttons of message boxes, file dialogs, edit menus) in the chosen
// language, from the system's Qt translations; the one of an earlier language goes first.
std::unique_ptr<QTranslator> g_qtTranslator;

void loadQtTranslations(int index)
{
    // The earlier translator is removed before any check, so an out-of-range index or a failed
    // load leaves Qt's texts untranslated rather than in the earlier language.
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator.get());
        g_qtTranslator.reset();
    }
    // Same order as languageFileName: index 1, for example, loads qtbase_uk from Qt's translations
    // folder.
    const char* const codes[] = {"ru", "uk", "en"};
    if (index < 0 || index > 2 || !QCoreApplication::instance())
        return;
    auto t = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString name = QStringLiteral("qtbase_") + QLatin1String(codes[index]);
    if (!t->load(name, folder)) {
        zlog::trace(QStringLiteral("uLang.fLoadLangValues no Qt translation ") + folder + QLatin1Char('/') + name + QStringLiteral(".qm"));
        return;
    }
    QCoreApplication::installTranslator(t.get());
    // The global takes ownership only after installing, so the translator stays alive while
    // registered, until the next call removes it.
    g_qtTranslator = std::move(t);
}

}  // namespace

namespace zlang {

QString languageFilePath() { return g_languageFile; }

bool loadLanguageFile(zini::IniFile* ini, QString* error)
{
    const QString path = g_languageFile;
    // A missing file gives false with an empty error, which callers treat as "no language" rather
    // than as a read failure.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return zentor::setError(error, QString());
    QString why;
    if (!ini->load(path, &why))
        return zentor::setError(error, path + QStringLiteral(": ") + why);
    return true;
}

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
    // Cleared first, so a missing or unreadable file leaves no phrases of an earlier language.
    zlog::setPhraseList({});
    const zini::IniFile config(configPath);
    // Default 1 when the key is absent. An index outside 0..2 gives an empty name, so the path
    // ends in "/lang/" and the call takes the "no language" return.
    const int index = config.readInteger(QStringLiteral("Main"), QStringLiteral("rgTypeLanguage.ItemIndex"), 1);
    loadQtTranslations(index);
    const QString name = zlang::languageFileName(index);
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
