/*
 * Runs the automatic load over one folder through an AutoLoad object that fAutoLoad builds for
 * each call. The object holds a lock file in the folder for the whole run. It then restores
 * archives an interrupted run left under a work name, saves mailbox files into the folder, unpacks
 * archives for up to three rounds and loads every workbook through pLoadPrice. Archives are
 * unpacked under a work prefix: whole ones are deleted and the rest move to the refused subfolder.
 * Loaded workbooks move to the loaded subfolder, and their new lines are gathered into the
 * caller's dataset through fAppendNewLines.
 */
#include "zentor/pricelist/uAutoLoad.h"

#include "common/mail/uEmail.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <exception>

namespace zprice {

namespace {

// An archive being unpacked carries this prefix, so that no listing of the folder meets it
// and an archive that holds a file of its own name cannot replace it meanwhile.
const QString kWorkPrefix = QStringLiteral(".unpacking-");

// Archive kinds in the order they are unpacked: ZIP, then RAR (as the archiver was run),
// then the others.
const QStringList kArchiveMasks = {QStringLiteral("*.zip"), QStringLiteral("*.rar"), QStringLiteral("*.7z"),
                                   QStringLiteral("*.tar"), QStringLiteral("*.tar.gz"), QStringLiteral("*.tgz"),
                                   QStringLiteral("*.tar.bz2"), QStringLiteral("*.tbz2"), QStringLiteral("*.tar.xz"),
                                   QStringLiteral("*.txz")};
// Rounds of archives found inside archives; an archive that comes out in the third round stays in
// the folder for the next run.
constexpr int kArchiveLevels = 3;

void log(zentor::Feedback& fb, const QString& line, bool box = false) { pWriteLog(line, fb, box); }

// Files of the folder matching the mask, letter case ignored, in name order.
QStringList filesMatching(const QString& folder, const QString& mask)
{
    return QDir(folder).entryList({mask}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// A name for `name` in `folder` that no entry has yet: "name", "name (2).ext", ...
QString freeName(const QString& folder, const QString& name)
{
    // `folder` must end with a separator, since names are simply appended.
    if (!QFileInfo::exists(folder + name))
        return name;
    const QFileInfo info(name);
    const QString base = info.completeBaseName(), suffix = info.suffix();
    // Counts up until a name is free: with "price.xls" and "price (2).xls" taken, the result is
    // "price (3).xls". Only the last suffix stays outside, so "a.tar.gz" becomes "a.tar (2).gz".
    for (int n = 2;; ++n) {
        const QString candidate =
            base + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (!QFileInfo::exists(folder + candidate))
            return candidate;
    }
}

QString refusalText(zarc::Refusal why)
{
    switch (why) {
    case zarc::Refusal::UnsafeName: return fTrs(QStringLiteral("имя ведёт за пределы папки"));
    case zarc::Refusal::Link: return fTrs(QStringLiteral("ссылка"));
    case zarc::Refusal::Special: return fTrs(QStringLiteral("не обычный файл"));
    case zarc::Refusal::Encrypted: return fTrs(QStringLiteral("зашифрован"));
    case zarc::Refusal::Unreadable: return fTrs(QStringLiteral("не читается"));
    case zarc::Refusal::Unwritable: return fTrs(QStringLiteral("не записан"));
    }
    // A value outside the listed cases gives an empty reason.
    return QString();
}

// One object per run; the data module, settings, feedback, result and dataset are held by
// reference or pointer and must outlive run().
class AutoLoad {
public:
    AutoLoad(TdmPrice& dm, const AutoLoadSettings& s, zentor::Feedback& fb, AutoLoadResult& r, zfb::Dataset* newLines)
        : m_dm(dm), m_s(s), m_fb(fb), m_r(r), m_newLines(newLines), m_folder(s.folder)
    {
        // Every path below is m_folder + name, so the separator must be there.
        if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
            m_folder += QLatin1Char('/');
    }

    void run()
    {
        zlog::trace(QStringLiteral("uAutoLoad.fAutoLoad folder=") + m_folder);
        // 1. The folder.
        if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir()) {
            m_r.outcome = AutoLoadResult::Outcome::FolderMissing;
            log(m_fb, fTrs(QStringLiteral("Отсутствует папка-")) + m_s.folder, true);
            return;
        }
        // The lock lives in the folder itself, so runs from any process on the same folder collide
        // on it.
        QLockFile lock(m_folder + autoLoadLockName());
        lock.setStaleLockTime(0);  // a long run keeps its lock; only a dead holder's lock is taken over
        // A zero timeout returns at once instead of waiting for the other run.
        if (!lock.tryLock(0)) {
            // LockFailedError means another holder. Any other error means the lock file could not
            // be created, which is reported as an unwritable folder.
            if (lock.error() != QLockFile::LockFailedError) {
                // Not another run: the folder cannot be written (a full disk, no right).
                m_r.outcome = AutoLoadResult::Outcome::FolderUnwritable;
                log(m_fb, fTrs(QStringLiteral("Папка автозагрузки недоступна для записи-")) + m_folder + QStringLiteral(": ") +
                              writeProblem(),
                    true);
                return;
            }
            m_r.outcome = AutoLoadResult::Outcome::Busy;
            qint64 pid = 0;
            QString host, app;
            lock.getLockInfo(&pid, &host, &app);
            log(m_fb, fTrs(QStringLiteral("Автозагрузка из этой папки уже идёт-")) + m_folder +
                          (pid > 0 ? QStringLiteral(" (pid %1 %2)").arg(pid).arg(host) : QString()));
            return;
        }
        // The order matters: restored and mailed archives must be in the folder before unpacking,
        // and unpacked workbooks before loading, so everything arrives in one run.
        recoverInterrupted();
        mailbox();
        archives();
        workbooks();
    }

private:
    // Why a file cannot be written into the folder, in the system's words.
    QString writeProblem() const
    {
        // Writing 4096 bytes and flushing surfaces errors, such as a full disk, that opening alone
        // may not. The probe is removed either way; when both steps succeed the generic text is
        // returned.
        QFile probe(m_folder + QStringLiteral(".autoload.probe"));
        QString why;
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            why = probe.errorString();
        else if (probe.write(QByteArray(4096, ' ')) < 0 || !probe.flush())
            why = probe.errorString();
        probe.close();
        probe.remove();
        return why.isEmpty() ? fTrs(QStringLiteral("файл блокировки не создан")) : why;
    }

    // 2. The mailbox.
    void mailbox()
    {
        const MailboxSettings& m = m_s.mailbox;
        if (m.login.trimmed().isEmpty())
            return;
        try {
            QString error;
            // The error text is not logged here; a false result only marks the mailbox as failed.
            if (!fMailLoadFile(m_folder, m.host, m.port, m.login, m.password, m.ssl, m_fb, &error))
                m_r.mailboxFailed = true;  // fMailLoadFile has told why
        } catch (const std::exception& e) {
            m_r.mailboxFailed = true;
            log(m_fb, fTrs(QStringLiteral("Ошибка загрузки файла-")) + m_folder + QLatin1Char(' ') + QString::fromUtf8(e.what()),
                true);
        }
    }

    // An archive left under its work name by a run that ended half-way gets its name back
    // (or, when that is taken meanwhile, goes aside); its half-unpacked files go.
    void recoverInterrupted()
    {
        // Leftover ".unpack-*" directories, with their contents, are removed first.
        for (const QString& staging : QDir(m_folder).entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden))
            QDir(m_folder + staging).removeRecursively();
        // QDir::Hidden is needed because the work prefix starts with a dot.
        for (const QString& work : QDir(m_folder).entryList({kWorkPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
            const QString name = work.mid(kWorkPrefix.size());
            // The archive gets its name back only when that name is still free. Example:
            // ".unpacking-a.zip" with no "a.zip" becomes "a.zip" and is unpacked later in this
            // run; otherwise it goes aside.
            if (!QFileInfo::exists(m_folder + name) && QFile::rename(m_folder + work, m_folder + name))
                continue;
            setAside(m_folder + work, name);
        }
    }

    // 3. The archives, kind after kind; archives that came out of archives in further
    // rounds. A name is taken once per run (an archive that holds itself stays for the next).
    void archives()
    {
        // `seen` holds every name taken this run, so a file an archive re-creates under an
        // already-taken name is not unpacked again.
        QSet<QString> seen;
        for (int level = 0; level < kArchiveLevels; ++level) {
            QStringList found;
            // Kinds go in kArchiveMasks order, names within a kind in name order; `found` keeps
            // one entry per name.
            for (const QString& mask : kArchiveMasks)
                for (const QString& name : filesMatching(m_folder, mask))
                    if (!found.contains(name) && !seen.contains(name))
                        found << name;
            // A round that finds no new name ends the rounds early.
            if (found.isEmpty())
                break;
            for (const QString& name : found) {
                seen.insert(name);
                unpack(name);
            }
        }
    }

    void unpack(const QString& name)
    {
        const QString path = m_folder + name;
        const QString work = m_folder + kWorkPrefix + name;
        // A stale file under the work name is removed first, since QFile::rename does not
        // overwrite.
        QFile::remove(work);
        if (!QFile::rename(path, work)) {
            log(m_fb, fTrs(QStringLiteral("Ошибка распаковки архива-")) + path);
            // Listing it among the set-aside archives makes complete() false.
            m_r.archivesSetAside << path;  // it stays where it is, unextracted
            return;
        }
        zarc::ExtractReport report;
        std::string error;
        // Every call adds to m_archiveUsage, which is how the limits span all archives of the run.
        const bool read = zarc::extractFlat(QFile::encodeName(work).toStdString(), QFile::encodeName(m_folder).toStdString(),
                                            m_s.archiveLimits, &report, &error, &m_archiveUsage);
        for (const std::string& file : report.extracted)
            zlog::trace(QStringLiteral("unpacked ") + path + QStringLiteral(" -> ") + QString::fromStdString(file));
        for (const zarc::RefusedEntry& e : report.refused)
            log(m_fb, fTrs(QStringLiteral("Файл архива не распакован-")) + path + QStringLiteral(": ") +
                          QString::fromStdString(e.name) + QStringLiteral(" - ") + refusalText(e.why) +
                          (e.detail.empty() ? QString() : QStringLiteral(" (") + QString::fromStdString(e.detail) + QLatin1Char(')')));
        // A limit hit is reported instead of the generic failure text.
        if (report.limitHit)
            log(m_fb, fTrs(QStringLiteral("Архив превышает допустимый размер при распаковке-")) + path + QLatin1Char(' ') +
                          QString::fromStdString(error));
        else if (!read)
            log(m_fb, fTrs(QStringLiteral("Ошибка распаковки архива-")) + path + QLatin1Char(' ') + QString::fromStdString(error));

        // The archive is deleted only when extraction succeeded and no entry was refused;
        // otherwise it goes aside under its own name.
        if (read && report.complete()) {
            log(m_fb, fTrs(QStringLiteral("Распакован архив-")) + path + QStringLiteral(" (") +
                          QString::number(report.extracted.size()) + QLatin1Char(')'));
            m_r.archivesUnpacked << path;
            // If removal fails, the file keeps the work name, and the next run's
            // recoverInterrupted restores it to its name.
            if (!QFile::remove(work))
                log(m_fb, fTrs(QStringLiteral("Ошибка удаления-")) + m_folder + name);
            return;
        }
        setAside(work, name);
    }

    // Moves an archive that was not unpacked whole into the subfolder for the user.
    void setAside(const QString& from, const QString& name)
    {
        // The subfolder is created on demand, and freeName keeps an earlier archive of the same
        // name from being overwritten.
        const QString aside = m_folder + refusedFolderName() + QLatin1Char('/');
        QDir().mkpath(aside);
        const QString to = aside + freeName(aside, name);
        if (QFile::rename(from, to)) {
            log(m_fb, fTrs(QStringLiteral("Архив перенесён в папку-")) + to);
            m_r.archivesSetAside << to;
        } else {
            // It stays in the folder under its own name, for the next run.
            QFile::rename(from, m_folder + name);
            log(m_fb, fTrs(QStringLiteral("Ошибка-")) + from + QStringLiteral(" -> ") + to);
            m_r.archivesSetAside << m_folder + name;
        }
    }

    // 4. The workbooks.
    void workbooks()
    {
        QStringList files;
        // Files are ordered by kind first, in workbookMasks order, then by name; a name is listed
        // once.
        for (const QString& mask : workbookMasks())
            for (const QString& name : filesMatching(m_folder, mask))
                if (!files.contains(name))
                    files << name;
        if (files.isEmpty())
            return;  // the progress bar stays as it is

        const qint64 total = files.size();
        m_fb.progress(0, total);
        // The new lines of every workbook of the run, each with its own supplier.
        zfb::Dataset fileLines;
        // The caller's dataset is closed and reopened, and gets its fields defined only when it
        // has none.
        if (m_newLines) {
            m_newLines->close();
            if (m_newLines->fieldCount() == 0)
                defineNewLinesFields(*m_newLines);
            m_newLines->open();
        }
        qint64 done = 0;
        for (const QString& name : files) {
            // The stop request is checked before each file.
            if (m_s.load.stopRequested && m_s.load.stopRequested()) {
                m_r.stopped = true;
                break;
            }
            const QString path = m_folder + name;
            log(m_fb, fTrs(QStringLiteral("Успешаная загрузка-")) + path + QStringLiteral("\" ***"));
            if (m_s.statusText)
                m_s.statusText(path);
            LoadPriceResult result;
            QString error;
            // The per-file line list is passed only when the caller asked for new lines.
            if (pLoadPrice(m_dm, path, m_s.load, m_fb, &result, m_newLines ? &fileLines : nullptr, &error)) {
                m_r.loaded << path;
                if (m_newLines)
                    fAppendNewLines(*m_newLines, fileLines, result.supplierId, result.priceDate);
                if (result.newLines > 0)
                    log(m_fb, fTrs(QStringLiteral("Добавлено ")) + QString::number(result.newLines) + fTrs(QStringLiteral(" товаров")));
                putAway(path, name);
            } else if (m_s.load.stopRequested && m_s.load.stopRequested()) {
                m_r.stopped = true;
                break;
            } else {
                m_r.notLoaded << path;
                if (result.noSupplier)
                    m_r.notRecognised << path;
                log(m_fb, fTrs(QStringLiteral("Прайс не загружен-")) + path + QLatin1Char(' ') + error);
            }
            // One step per file, loaded or not; a stop leaves the bar where it was until the reset
            // below.
            m_fb.progress(++done, total);
        }
        m_fb.progress(0, 0);
        // The total counts every workbook found, including those not reached after a stop.
        log(m_fb, fTrs(QStringLiteral("Автозагрузка завершена. Загружено прайсов-")) + QString::number(m_r.loaded.size()) +
                      QLatin1Char('/') + QString::number(total));
    }

    // A workbook loaded is not loaded again: it moves into the subfolder "loaded" (a name
    // taken there gets a number), unless the loader deleted it ("Удалять прайс после
    // загрузки").
    void putAway(const QString& path, const QString& name)
    {
        // The loader may have deleted the file already; then there is nothing to move.
        if (!QFileInfo::exists(path))
            return;
        const QString aside = m_folder + loadedFolderName() + QLatin1Char('/');
        QDir().mkpath(aside);
        const QString to = aside + freeName(aside, name);
        if (QFile::rename(path, to))
            zlog::trace(QStringLiteral("moved ") + path + QStringLiteral(" -> ") + to);
        else
            log(m_fb, fTrs(QStringLiteral("Ошибка переноса загруженного прайса-")) + path + QStringLiteral(" -> ") + to);
    }

    TdmPrice& m_dm;
    const AutoLoadSettings& m_s;
    zentor::Feedback& m_fb;
    AutoLoadResult& m_r;
    zfb::Dataset* m_newLines;
    QString m_folder;
    zarc::Usage m_archiveUsage;  // the limits hold for all archives of the run together
};

}  // namespace

QString refusedFolderName() { return QStringLiteral("refused"); }

QString loadedFolderName() { return QStringLiteral("loaded"); }

QStringList workbookMasks()
{
    return {QStringLiteral("*.xls"), QStringLiteral("*.xlsx"), QStringLiteral("*.ods"), QStringLiteral("*.csv"),
            QStringLiteral("*.txt")};
}

// Copies each row of `from` field by field, matched by name. Fields flagged rowNumber and names
// missing from `into` are skipped. Supplier and date are filled in where the line lacks them, and
// `into` is left on its first row.
void fAppendNewLines(zfb::Dataset& into, zfb::Dataset& from, qint64 supplierId, const QDateTime& priceDate)
{
    // An unopened or empty source leaves `into` untouched, not even opened.
    if (!from.isOpen() || from.isEmpty())
        return;
    if (!into.isOpen()) {
        if (into.fieldCount() == 0)
            defineNewLinesFields(into);
        into.open();
    }
    const int supplierField = from.fieldIndex(QStringLiteral("fsuppliers_id"));
    const int dateField = from.fieldIndex(QStringLiteral("fpricedate"));
    for (int row = 0; row < from.recordCount(); ++row) {
        into.append();
        for (int f = 0; f < from.fieldCount(); ++f) {
            if (from.field(f).rowNumber)
                continue;
            const int target = into.fieldIndex(from.field(f).name);
            if (target >= 0)
                into.setValue(target, from.rowValue(row, f));
        }
        // A null supplier converts to 0, so a null and an explicit 0 are both replaced.
        if (supplierField >= 0 && from.rowValue(row, supplierField).toLongLong() == 0)
            into.setValue(QStringLiteral("fsuppliers_id"), supplierId);
        // Only a null (invalid) date is replaced; any stored date stays.
        if (dateField >= 0 && !from.rowValue(row, dateField).isValid())
            into.setValue(QStringLiteral("fpricedate"), priceDate);
        into.post();
    }
    into.first();
}

QString autoLoadLockName() { return QStringLiteral(".autoload.lock"); }

// The output is reset first, so every failure returns empty settings, and no row returns true with
// a blank login.
bool fReadMailbox(TdmPrice& dm, const QString& keyFile, MailboxSettings* mailbox, QString* error)
{
    *mailbox = MailboxSettings();
    try {
        zfb::Query q(dm.taTemp());
        q.prepare(QStringLiteral("SELECT FIRST 1 FPOP_HOST,FPOP_PORT,FPOP_LOGIN,FPOP_PASS,FPOP_SSL FROM TCONFIG_EMAIL ORDER BY ID"));
        q.open();
        if (!q.next())
            return true;
        mailbox->host = q.asString(0).trimmed();
        // A null port gives empty text; otherwise the number in decimal.
        mailbox->port = q.isNull(1) ? QString() : QString::number(q.asInt(1));
        mailbox->login = q.asString(2).trimmed();
        const QString stored = q.asString(3);
        mailbox->ssl = q.asString(4).trimmed();
        q.close();
        QString why;
        // On failure the whole row is dropped, so no mailbox is used with a host but no password.
        if (!zsecret::reveal(stored, keyFile, &mailbox->password, &why)) {
            *mailbox = MailboxSettings();
            return zentor::setError(error, fTrs(QStringLiteral("Пароль почтового ящика не удалось прочитать")) +
                                               QStringLiteral(": ") + why);
        }
        return true;
    } catch (const std::exception& e) {
        *mailbox = MailboxSettings();
        return zentor::setError(error, QString::fromUtf8(e.what()));
    }
}

// With no result pointer a local one is used; the result is reset so lists from an earlier call do
// not carry over.
void fAutoLoad(TdmPrice& dm, const AutoLoadSettings& settings, zentor::Feedback& feedback, AutoLoadResult* result,
               zfb::Dataset* newLines)
{
    AutoLoadResult local;
    AutoLoadResult& r = result ? *result : local;
    r = AutoLoadResult();
    AutoLoad(dm, settings, feedback, r, newLines).run();
}

}  // namespace zprice
