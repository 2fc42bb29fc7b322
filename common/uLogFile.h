#pragma once
// The event log and the phrase translator.

#include <QString>
#include <QStringList>

#include <cstddef>

class QPlainTextEdit;

namespace zentor {
class Feedback;
}

// Appends "date time message" to today's log file of the calling module
// (Log/<day>_<module>.txt in the program folder). The forms with a pane or a Feedback
// also add that line to the pane (feedback.logLine), and with showBox show the bare
// message (feedback.tell, or the message box). Never throws: a file that cannot be
// written makes the result false (zlog::write says why); the pane and the box still get
// the text. Never pass a password in the message.
bool pWriteLog(const QString& message);
bool pWriteLog(const QString& message, zentor::Feedback& feedback, bool showBox = false);
// No pane: pWriteLog(message, nullptr, true) shows the message box (zui::prompter()).
bool pWriteLog(const QString& message, std::nullptr_t, bool showBox = false);
// The window form, over a log pane (null for none); in the library common_widgets.
bool pWriteLog(const QString& message, QPlainTextEdit* pane, bool showBox = false);

// The translation of a phrase from the loaded phrase list (see fLoadLangValues).
// A phrase without a translation comes back unchanged when it holds a Russian letter,
// otherwise empty.
QString fTrs(const QString& phrase);

// The date-time a log line starts with.
QString logLinePrefix();

namespace zlog {
// Writes one line to today's log file; false with the reason in *error when the folder or
// the file cannot be created, opened or written. Gives the line it wrote in *line.
bool write(const QString& message, QString* error, QString* line = nullptr);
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
