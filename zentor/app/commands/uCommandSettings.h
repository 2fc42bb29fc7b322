#pragma once
// What the window-less commands (--load, --autoload) read from a settings file of the form
// of zentor.ini: the loader's options and the workspace to open.

#include "zentor/pricelist/uLoadPrice.h"

#include <QString>
#include <QStringList>

class TdmPrice;
namespace zini {
class IniFile;
}

namespace zentor {

class Feedback;

// The arguments of a command that takes only `[--config INI]`: false for anything else.
bool fConfigOnlyArgs(const QStringList& args, QString* config);

// The settings file of a command: the one of `--config` (it must exist), else the program
// folder's zentor.ini. False, with the message on stderr, when the file given is missing.
bool fResolveCommandConfig(QString* config);

// The log file's start line of the command ("Start zentor --x <version>") and the phrases of
// the settings file's language; a phrase file that cannot be read is a line on `out` (the
// log file only when out is null).
void fStartCommandLog(const QString& option, const QString& config, Feedback* out);

// The loader's check boxes of section Main (1/0), each defaulting as in the window; the
// reports are written, not opened.
zprice::LoadPriceOptions fLoadOptionsFromIni(const zini::IniFile& ini);

// Connects dm to the workspace of section Database (lePathDB.Text, else the workspace
// found in the program folder, else zentor.gdb there; leLogin.Text, default SYSDBA;
// lePassword.Text plain or protected with the key beside `config`, default the
// installation's). False with the reason already on stderr or the feedback, and in *error.
// A workspace file that cannot be opened gets the plain words for the common cause first:
// another process (the window, say) has it open in its embedded engine.
bool fOpenWorkspaceFromIni(const zini::IniFile& ini, const QString& config, TdmPrice& dm, Feedback& out,
                           QString* error = nullptr);

// True when the database file `path` is open in the embedded engine of another process.
bool fFileHeldByAnotherProcess(const QString& path, const QString& user, const QString& password);

}  // namespace zentor
