#pragma once
// Language files (lang/russian.ini, lang/ukraine.ini, lang/english.ini) and the
// translation of whole windows from their section "General".

#include <QString>

class QWidget;
namespace zini {
class IniFile;
}

// Loads the phrase list of the language chosen in the settings file
// (section Main, rgTypeLanguage.ItemIndex: 0 Russian, 1 Ukrainian (default), 2 English).
// False when that language file does not exist (*error then stays empty: the program goes
// on in the source language) or cannot be read (the reason in *error).
// Qt's own texts (standard buttons, file dialogs) follow the same language, from the
// system's Qt translations (qtbase_ru/uk/en.qm), replacing those of an earlier call.
bool fLoadLangValues(const QString& configPath, QString* error = nullptr);

// Window forms, in the library common_widgets.
// Translates the window's title and the texts of its child widgets and actions.
// False, and nothing changed, when the language file does not exist (*error empty) or
// cannot be read (the reason in *error).
bool fLoadComponentsLang(QWidget* window, QString* error);
// The same; a failure is logged and shown in a message box.
bool fLoadComponentsLang(QWidget* window);

namespace zlang {
// The language file chosen by the last fLoadLangValues (empty before).
QString languageFilePath();
// Reads that language file into *ini. False when there is none (*error empty: the texts
// stay in the source language) or it cannot be read (the reason in *error).
bool loadLanguageFile(zini::IniFile* ini, QString* error);
// The file name for a language index; empty for an index that names no file.
QString languageFileName(int index);
}  // namespace zlang
