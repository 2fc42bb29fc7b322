#include "zentor/pricelist/uAutoLoad.h"

#include "common/uEmail.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"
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
    if (!QFileInfo::exists(folder + name))
        return name;
    const QFileInfo info(name);
    const QString base = info.completeBaseName(), suffix = info.suffix();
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
    return QString();
}

class AutoLoad {
public:
    AutoLoad(TdmPrice& dm, const AutoLoadSettings& s, zentor::Feedback& fb, AutoLoadResult& r, zfb::Dataset* newLines)
        : m_dm(dm), m_s(s), m_fb(fb), m_r(r), m_newLines(newLines), m_folder(s.folder)
    {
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
        QLockFile lock(m_folder + autoLoadLockName());
        lock.setStaleLockTime(0);  // a long run keeps its lock; only a dead holder's lock is taken over
        if (!lock.tryLock(0)) {
            m_r.outcome = AutoLoadResult::Outcome::Busy;
            qint64 pid = 0;
            QString host, app;
            lock.getLockInfo(&pid, &host, &app);
            log(m_fb, fTrs(QStringLiteral("Автозагрузка из этой папки уже идёт-")) + m_folder +
                          (pid > 0 ? QStringLiteral(" (pid %1 %2)").arg(pid).arg(host) : QString()));
            return;
        }
        recoverInterrupted();
        mailbox();
        archives();
        workbooks();
    }

private:
    // 2. The mailbox.
    void mailbox()
    {
        const MailboxSettings& m = m_s.mailbox;
        if (m.login.trimmed().isEmpty())
            return;
        try {
            QString error;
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
        for (const QString& staging : QDir(m_folder).entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden))
            QDir(m_folder + staging).removeRecursively();
        for (const QString& work : QDir(m_folder).entryList({kWorkPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
            const QString name = work.mid(kWorkPrefix.size());
            if (!QFileInfo::exists(m_folder + name) && QFile::rename(m_folder + work, m_folder + name))
                continue;
            setAside(m_folder + work, name);
        }
    }

    // 3. The archives, kind after kind; archives that came out of archives in further
    // rounds. A name is taken once per run (an archive that holds itself stays for the next).
    void archives()
    {
        QSet<QString> seen;
        for (int level = 0; level < kArchiveLevels; ++level) {
            QStringList found;
            for (const QString& mask : kArchiveMasks)
                for (const QString& name : filesMatching(m_folder, mask))
                    if (!found.contains(name) && !seen.contains(name))
                        found << name;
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
        QFile::remove(work);
        if (!QFile::rename(path, work)) {
            log(m_fb, fTrs(QStringLiteral("Ошибка распаковки архива-")) + path);
            m_r.archivesSetAside << path;  // it stays where it is, unextracted
            return;
        }
        zarc::ExtractReport report;
        std::string error;
        const bool read = zarc::extractFlat(QFile::encodeName(work).toStdString(), QFile::encodeName(m_folder).toStdString(),
                                            m_s.archiveLimits, &report, &error);
        for (const std::string& file : report.extracted)
            zlog::trace(QStringLiteral("unpacked ") + path + QStringLiteral(" -> ") + QString::fromStdString(file));
        for (const zarc::RefusedEntry& e : report.refused)
            log(m_fb, fTrs(QStringLiteral("Файл архива не распакован-")) + path + QStringLiteral(": ") +
                          QString::fromStdString(e.name) + QStringLiteral(" - ") + refusalText(e.why) +
                          (e.detail.empty() ? QString() : QStringLiteral(" (") + QString::fromStdString(e.detail) + QLatin1Char(')')));
        if (report.limitHit)
            log(m_fb, fTrs(QStringLiteral("Архив превышает допустимый размер при распаковке-")) + path + QLatin1Char(' ') +
                          QString::fromStdString(error));
        else if (!read)
            log(m_fb, fTrs(QStringLiteral("Ошибка распаковки архива-")) + path + QLatin1Char(' ') + QString::fromStdString(error));

        if (read && report.complete()) {
            log(m_fb, fTrs(QStringLiteral("Распакован архив-")) + path + QStringLiteral(" (") +
                          QString::number(report.extracted.size()) + QLatin1Char(')'));
            m_r.archivesUnpacked << path;
            if (!QFile::remove(work))
                log(m_fb, fTrs(QStringLiteral("Ошибка удаления-")) + m_folder + name);
            return;
        }
        setAside(work, name);
    }

    // Moves an archive that was not unpacked whole into the subfolder for the user.
    void setAside(const QString& from, const QString& name)
    {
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
        for (const QString& mask : {QStringLiteral("*.xls"), QStringLiteral("*.xlsx")})
            for (const QString& name : filesMatching(m_folder, mask))
                if (!files.contains(name))
                    files << name;
        if (files.isEmpty())
            return;  // the progress bar stays as it is

        const qint64 total = files.size();
        m_fb.progress(0, total);
        qint64 done = 0;
        for (const QString& name : files) {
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
            if (pLoadPrice(m_dm, path, m_s.load, m_fb, &result, m_newLines, &error)) {
                m_r.loaded << path;
                if (result.newLines > 0)
                    log(m_fb, fTrs(QStringLiteral("Добавлено ")) + QString::number(result.newLines) + fTrs(QStringLiteral(" товаров")));
            } else if (m_s.load.stopRequested && m_s.load.stopRequested()) {
                m_r.stopped = true;
                break;
            } else {
                m_r.notLoaded << path;
                log(m_fb, fTrs(QStringLiteral("Прайс не загружен-")) + path + QLatin1Char(' ') + error);
            }
            m_fb.progress(++done, total);
        }
        m_fb.progress(0, 0);
        log(m_fb, fTrs(QStringLiteral("Автозагрузка завершена. Загружено прайсов-")) + QString::number(m_r.loaded.size()) +
                      QLatin1Char('/') + QString::number(total));
    }

    TdmPrice& m_dm;
    const AutoLoadSettings& m_s;
    zentor::Feedback& m_fb;
    AutoLoadResult& m_r;
    zfb::Dataset* m_newLines;
    QString m_folder;
};

}  // namespace

QString refusedFolderName() { return QStringLiteral("refused"); }

QString autoLoadLockName() { return QStringLiteral(".autoload.lock"); }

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
        mailbox->port = q.isNull(1) ? QString() : QString::number(q.asInt(1));
        mailbox->login = q.asString(2).trimmed();
        const QString stored = q.asString(3);
        mailbox->ssl = q.asString(4).trimmed();
        q.close();
        QString why;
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

void fAutoLoad(TdmPrice& dm, const AutoLoadSettings& settings, zentor::Feedback& feedback, AutoLoadResult* result,
               zfb::Dataset* newLines)
{
    AutoLoadResult local;
    AutoLoadResult& r = result ? *result : local;
    r = AutoLoadResult();
    AutoLoad(dm, settings, feedback, r, newLines).run();
}

}  // namespace zprice
