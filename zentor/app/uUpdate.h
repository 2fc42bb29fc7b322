#pragma once
// The three services of the main window that reach the maker: the program's update from
// the update server, the manual, and the message to technical support. The routines need
// no window: they talk through a Feedback, so the window, the command line and the tests
// use the same code.
//
// Everything taken from the update server comes over HTTPS and is used only when its
// detached signature NAME.sig verifies with the maker's key (common/mail/uSignedDownload.h).
// The server's files, for a program file named P (the Linux program: "zentor"):
//   /updates/zentor/P                    the program          -> P.new beside the program
//   /updates/zentor/P.pdf, P.ukr, P.rus  description, languages -> beside the program
//   /updates/manual/rus/zentor.pdf       the manual, language 0 -> program folder/manual/rus/
//   /updates/manual/ukr/zentor.pdf       the manual, language 1 -> program folder/manual/ukr/

#include <QString>
#include <QStringList>

#include <functional>

namespace zentor {

class Feedback;
struct InstallSettings;

// The file beside programFile with the extension replaced (or added when it has none):
// ("/opt/z/zentor", ".new") gives "/opt/z/zentor.new".
QString fProgramSibling(const QString& programFile, const QString& extension);

// The address of a file on the update server: server + "/updates/" + relative.
QString fUpdateUrl(const QString& server, const QString& relative);

// How the program comes back after it was replaced: a small shell waits until the process
// waitForPid has ended (the running program, so that it has closed its database and saved
// its settings) and then starts the program file with the arguments.
struct Restart {
    QStringList arguments;
    qint64 waitForPid = 0;
};

enum class SelfUpdate {
    NotInstalled,  // nothing of the installed program was touched
    Installed,     // replaced; the user has to start it again
    Restarting,    // replaced; the new program starts once this process has ended
};

// Installs newFile as programFile: copies programFile to its ".old" file (replacing an
// older copy), writes newFile's bytes under a temporary name beside programFile with
// programFile's permissions and renames that onto programFile (one step: a running
// program keeps the copy it started from). newFile stays where it is. Then, when restart
// is given, starts the waiting shell. A missing newFile is only logged.
SelfUpdate pRunSelfUpdate(const QString& newFile, const QString& programFile, const Restart* restart,
                          Feedback& feedback, QString* error = nullptr);

// "Обновление через Интернет": deletes an old ".new" file, downloads and verifies the
// program into it, downloads the description document and the two language files
// (their failures only traced), reports, and installs with pRunSelfUpdate. Every failure
// is logged and told; the caller ends the program unless the result is NotInstalled.
SelfUpdate fUpdateInternet(const InstallSettings& install, const QString& programFile, const Restart* restart,
                           Feedback& feedback);

// The manual of an interface language, relative to the program folder:
// "manual/rus/zentor.pdf" (0), "manual/ukr/zentor.pdf" (1); empty for others.
QString fManualFile(int language);

// "Помощь": the manual of the language, downloaded from the update server when it is
// missing, handed to open (the desktop's handler). A language without a manual, or a
// manual that cannot be had, is told as "Файл помощи не найден". True when opened.
using FileOpener = std::function<bool(const QString& path)>;
bool fShowHelp(const InstallSettings& install, const QString& programFolder, int language, const FileOpener& open,
               Feedback& feedback);

// The support message: one mail with the text to the support mailbox through the support
// account, subject "ZENTOR! ПРОБЛЕМА", sender name "Торг.точка-;Компютер-" + computer
// name. The result is logged and told.
bool fSendSupportMessage(const InstallSettings& install, const QString& text, Feedback& feedback,
                         QString* error = nullptr);

}  // namespace zentor
