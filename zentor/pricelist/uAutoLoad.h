#pragma once
// The automatic load: everything that arrived since the last run, from the supplier mailbox
// and the auto-load folder, through the price-list loader. The window's "Автозагрузка" and
// `zentor --autoload` both run it.
//
//   zprice::AutoLoadSettings s;                 // folder, mailbox row, loader options
//   zprice::fReadMailbox(dm, keyFile, &s.mailbox, &error);
//   zprice::AutoLoadResult result;
//   zprice::fAutoLoad(dm, s, feedback, &result);
//
// In this order:
//   1. the folder must exist ("Отсутствует папка-", with a box), else nothing happens;
//      a second run on the same folder while one runs (window or command line, any
//      process) is refused: a lock file in the folder says who runs;
//   2. the mailbox (skipped when the login is blank): every file of every message into
//      the folder; a message leaves the server only once all its files were saved;
//   3. the archives of the folder (.zip, then .rar, then .7z and tar) are unpacked into it
//      in-process: stored folders dropped, a file of the same name replaced. An archive
//      unpacked whole is deleted; one with a refused entry (a name leaving the folder, a
//      link, a device, an encrypted entry), a damaged one or one beyond the limits is
//      moved, as it is, into the subfolder "refused" of the folder and reported. Archives
//      found inside archives are unpacked too (three levels);
//   4. the workbooks: every "*.xls", then "*.xlsx", "*.ods", "*.csv", "*.txt" (letter case
//      ignored), each loaded once, in name order, with a heading line in the log, the path
//      as status text and one progress step per file; the bar is reset at the end. With no
//      workbook the run ends here and the progress bar is not touched. A workbook loaded
//      moves into the subfolder "loaded" (unless the loader deleted it), so the next run
//      does not load it again. A workbook the loader does not load (no supplier recognised,
//      unreadable) stays in the folder and is reported; the run goes on with the next one.
//
// The archive limits hold for all archives of one run together, nested ones included.

#include "common/Feedback.h"
#include "platform/archive/Archive.h"
#include "zentor/pricelist/uLoadPrice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TdmPrice;
namespace zfb {
class Dataset;
}

namespace zprice {

// The mailbox row of the mail settings (the first row of TCONFIG_EMAIL).
struct MailboxSettings {
    QString host;
    QString port;  // decimal text
    QString login;
    QString password;
    QString ssl;   // the TLS selector ("sslvTLSv1"...; anything else: plain)
};

// Reads the first row of TCONFIG_EMAIL; the stored password is opened with the key file of
// the settings (zsecret::keyFileFor of zentor.ini). No row: an empty mailbox (skipped).
// False with the reason when the table cannot be read or the password not opened.
bool fReadMailbox(TdmPrice& dm, const QString& keyFile, MailboxSettings* mailbox, QString* error = nullptr);

struct AutoLoadSettings {
    QString folder;            // leAutoLoad; a missing closing separator is added
    MailboxSettings mailbox;   // a blank login skips the mailbox
    LoadPriceOptions load;     // the loader's options
    zarc::Limits archiveLimits;
    // The status bar's simple text (the workbook being loaded); may be empty.
    std::function<void(const QString&)> statusText;
};

struct AutoLoadResult {
    enum class Outcome {
        Done,
        FolderMissing,  // nothing happened
        Busy,           // another run holds the folder; nothing happened
        FolderUnwritable,  // the folder cannot be written (a full disk, no right); nothing happened
    } outcome = Outcome::Done;
    bool mailboxFailed = false;     // the mailbox could not be read, or messages stayed on it
    QStringList archivesUnpacked;   // archive files unpacked and deleted
    QStringList archivesSetAside;   // where the archives that were not unpacked whole now lie
    QStringList loaded;             // workbooks loaded
    QStringList notLoaded;          // workbooks found and not loaded
    QStringList notRecognised;      // of those, the ones no layout recognised
    bool stopped = false;           // the stop request ended the loads
    // Everything found was taken in: the mailbox read, every archive unpacked, every
    // workbook loaded.
    bool complete() const
    {
        return outcome == Outcome::Done && !mailboxFailed && archivesSetAside.isEmpty() && notLoaded.isEmpty() &&
               !stopped;
    }
};

// The name of the subfolder of the auto-load folder that receives archives not unpacked.
QString refusedFolderName();
// The name of the subfolder that receives the workbooks loaded.
QString loadedFolderName();
// The lock file a run holds in the auto-load folder.
QString autoLoadLockName();
// The workbooks the automatic load takes, in the order it takes them.
QStringList workbookMasks();

// Appends the new lines of one load (`from`, the loader's list) to `into`, each line with
// the supplier and price date of that load where it carries none of its own.
void fAppendNewLines(zfb::Dataset& into, zfb::Dataset& from, qint64 supplierId, const QDateTime& priceDate);

// Runs the automatic load (see top). `newLines` (optional) gets the not yet consolidated
// lines of every workbook loaded, each line with its supplier. Everything is reported through feedback; the result
// says what was taken in.
void fAutoLoad(TdmPrice& dm, const AutoLoadSettings& settings, zentor::Feedback& feedback, AutoLoadResult* result,
               zfb::Dataset* newLines = nullptr);

}  // namespace zprice
