#pragma once
// The event log and the phrase translator.

#include <QString>
#include <QStringList>

class QPlainTextEdit;

// Appends "date time message" to today's log file of the calling module
// (Log/<day>_<module>.txt in the program folder), optionally to a log pane,
// and optionally shows the bare message in a box. A file that cannot be written
// throws std::runtime_error. Never pass a password in the message.
void pWriteLog(const QString& message, QPlainTextEdit* pane = nullptr, bool showBox = false);

// The translation of a phrase from the loaded phrase list (see fLoadLangValues).
// A phrase without a translation comes back unchanged when it holds a Russian letter,
// otherwise empty.
QString fTrs(const QString& phrase);

// Lines of the log in the form pWriteLog writes them (for panes that are not widgets).
QString logLinePrefix();

namespace zlog {
// pWriteLog for traces: a log that cannot be written must not stop the work, so this
// never throws (the one logger helper of routines that must not fail on their log).
void trace(const QString& message) noexcept;
// The file pWriteLog writes today, for a module name ("zentor", "catalog", ...).
QString logFilePath(const QString& moduleName);
// The writing module of this copy of the library.
QString currentModuleName();
// Replaces the phrase list (raw lines of a language file); used by fLoadLangValues.
void setPhraseList(const QStringList& lines);
const QStringList& phraseList();
}  // namespace zlog
