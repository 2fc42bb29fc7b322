/*
 * Updates the installed program from the update server, opens the manual and mails technical
 * support, reporting each outcome through a Feedback. fUpdateInternet clears an old ".new" sibling
 * and downloads the signed program into it. It then downloads the description and language files
 * beside the program and hands over to pRunSelfUpdate. That routine saves the current program as
 * ".old", replaces it through a temporary copy and a rename, and, when asked, starts a detached
 * shell that relaunches the program once a given process has ended. fShowHelp downloads a missing
 * manual before opening it, and fSendSupportMessage turns the typed text into an escaped HTML mail
 * body.
 */
#include "zentor/app/uUpdate.h"

#include "common/Feedback.h"
#include "common/mail/uEmail.h"
#include "common/uLogFile.h"
#include "common/mail/uSignedDownload.h"
#include "common/uUtils.h"
#include "zentor/app/uConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zentor {

namespace {

// Shows and logs a line.
void report(Feedback& fb, const QString& line) { pWriteLog(line, fb, true); }

// Reads errno at the moment of the call, so it has to run before any later call that may overwrite
// errno; in replaceByCopy it is taken before the temporary file is removed.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Copies source to a fresh name beside target and renames it onto target, so that target
// is either the old file or the whole copy. permissionsFrom: whose permissions the copy
// gets (empty: the source's).
bool replaceByCopy(const QString& source, const QString& target, const QString& permissionsFrom, QString* error)
{
    // The temporary name sits in the target's own directory, so the later rename stays within one
    // file system. The leading dot hides it, and the UUID keeps leftover or parallel copies apart.
    // For example, /opt/z/zentor gives /opt/z/.zentor.tmp- followed by 32 hex digits.
    const QFileInfo info(target);
    const QString temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-")
                         + QUuid::createUuid().toString(QUuid::Id128);
    QFile in(source);
    // QFile::copy refuses an existing destination, which the random name makes unlikely; on this
    // failure target has not been touched.
    if (!in.copy(temp))
        return setError(error, source + QStringLiteral(" -> ") + temp + QStringLiteral(": ") + in.errorString());
    const QString permissionSource = permissionsFrom.isEmpty() ? source : permissionsFrom;
    // On POSIX, std::rename replaces an existing target in one step, so target is either the old
    // file or the whole copy. If setting the permissions or the rename fails, the temporary copy
    // is removed and target stays as it was.
    if (!QFile::setPermissions(temp, QFileInfo(permissionSource).permissions())
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString why = systemError();
        QFile::remove(temp);
        return setError(error, target + QStringLiteral(": ") + why);
    }
    return true;
}

// True means only that /bin/sh was started detached; whether the program later runs is not known
// here.
bool startAfterExit(const QString& programFile, const Restart& restart)
{
    // The paths and arguments travel as the shell's own arguments, never inside its text.
    static const QString script = QStringLiteral(
        "pid=$1; shift; "
        "if [ \"$pid\" -gt 0 ]; then while kill -0 \"$pid\" 2>/dev/null; do sleep 0.2; done; fi; "
        "exec \"$@\"");
    // With -c, the word after the script becomes $0, $1 is the pid and the rest is the command run
    // by exec. For example, pid 1234 gives: sh -c SCRIPT zentor-restart 1234 /opt/z/zentor plus
    // the arguments. A pid of 0 or less makes the test false, so the program starts at once.
    QStringList args{QStringLiteral("-c"), script, QStringLiteral("zentor-restart"),
                     QString::number(restart.waitForPid), programFile};
    args += restart.arguments;
    return QProcess::startDetached(QStringLiteral("/bin/sh"), args);
}

}  // namespace

// Only a dot after the first character counts as an extension, so ".zentor" keeps its whole name
// and gives ".zentor.new". "/opt/z/z.exe" with ".old" gives "/opt/z/z.old", and only the last
// extension is replaced. info.path() keeps the directory as given, relative or absolute.
QString fProgramSibling(const QString& programFile, const QString& extension)
{
    const QFileInfo info(programFile);
    QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    return info.path() + QLatin1Char('/') + base + extension;
}

QString fUpdateUrl(const QString& server, const QString& relative)
{
    QString base = server.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/updates/") + relative;
}

SelfUpdate pRunSelfUpdate(const QString& newFile, const QString& programFile, const Restart* restart,
                          Feedback& fb, QString* error)
{
    zlog::trace(QStringLiteral("uUpdate.pRunSelfUpdate newfile=") + newFile + QStringLiteral(" program=") + programFile);
    // Checked first, so that a missing download leaves both the program and its ".old" copy
    // untouched.
    if (!QFileInfo(newFile).isFile()) {
        const QString line =
            fTrs(QStringLiteral("Файл для обновления не существует. Проверьте путь для обновлений в настройках"));
        pWriteLog(line);
        setError(error, line);
        return SelfUpdate::NotInstalled;
    }
    QString why;
    // The previous version stays as ".old"; only then is the program file replaced.
    if (!replaceByCopy(programFile, fProgramSibling(programFile, QStringLiteral(".old")), QString(), &why)
        || !replaceByCopy(newFile, programFile, programFile, &why)) {
        const QString line = fTrs(QStringLiteral("Ошибка-")) + why;
        report(fb, line);
        setError(error, line);
        return SelfUpdate::NotInstalled;
    }
    pWriteLog(fTrs(QStringLiteral("Программа обновлена-")) + programFile, fb);
    // Without restart, or when the shell cannot be started, the result is still Installed and the
    // user is asked to start the program again.
    if (restart && startAfterExit(programFile, *restart))
        return SelfUpdate::Restarting;
    report(fb, fTrs(QStringLiteral("Программа обновлена. Запустите её заново")));
    return SelfUpdate::Installed;
}

SelfUpdate fUpdateInternet(const InstallSettings& install, const QString& programFile, const Restart* restart,
                           Feedback& fb)
{
    zlog::trace(QStringLiteral("uUpdate.fUpdateInternet program=") + programFile);
    // 1. An old ".new" goes first.
    const QString newFile = fProgramSibling(programFile, QStringLiteral(".new"));
    // A stale ".new" that cannot be removed stops the update before any download, since the
    // program download writes to that same name.
    if (QFileInfo::exists(newFile) && !QFile::remove(newFile)) {
        report(fb, fTrs(QStringLiteral("Ошибка удаления-")) + newFile);
        return SelfUpdate::NotInstalled;
    }
    if (install.updateServer.trimmed().isEmpty()) {
        report(fb, fTrs(QStringLiteral("Ошибка загрузки файла-")) + fTrs(QStringLiteral("Не задан адрес сервера обновлений")));
        return SelfUpdate::NotInstalled;
    }
    // The key is parsed once and used for the program, the side files and their signatures alike.
    const QByteArray key = fParsePublicKey(install.updateKey);
    const QString programName = QFileInfo(programFile).fileName();
    {
        // The busy scope lives until the block ends, so it covers all downloads but not the
        // success report or the install.
        const BusyScope busy(fb);
        // 2-3. The program, used only when its signature verifies.
        QString why;
        // The server name mirrors the program's file name: /opt/z/zentor fetches
        // <server>/updates/zentor/zentor into /opt/z/zentor.new.
        if (!fDownloadSignedFile(fUpdateUrl(install.updateServer, QStringLiteral("zentor/") + programName), newFile, key,
                                 &why)) {
            report(fb, fTrs(QStringLiteral("Ошибка загрузки файла-")) + why);
            return SelfUpdate::NotInstalled;
        }
        // 4. The description document and the language files; their failures are only traced.
        for (const char* ext : {".pdf", ".ukr", ".rus"}) {
            // Each extension replaces the program's own, so /opt/z/zentor gets zentor.pdf,
            // zentor.ukr and zentor.rus. They are downloaded straight onto their final names, and
            // the results are not checked.
            const QString target = fProgramSibling(programFile, QLatin1String(ext));
            const QString name = QFileInfo(target).fileName();
            fDownloadSignedFile(fUpdateUrl(install.updateServer, QStringLiteral("zentor/") + name), target, key);
        }
    }
    // 5-6.
    report(fb, fTrs(QStringLiteral("Успешаная загрузка-")));
    return pRunSelfUpdate(newFile, programFile, restart, fb);
}

QString fManualFile(int language)
{
    // Any other value, negative ones included, gives an empty path, which fShowHelp reports as a
    // missing manual.
    switch (language) {
    case 0:
        return QStringLiteral("manual/rus/zentor.pdf");
    case 1:
        return QStringLiteral("manual/ukr/zentor.pdf");
    default:
        return {};
    }
}

bool fShowHelp(const InstallSettings& install, const QString& programFolder, int language, const FileOpener& open,
               Feedback& fb)
{
    zlog::trace(QStringLiteral("uUpdate.fShowHelp language=") + QString::number(language));
    const QString relative = fManualFile(language);
    const QString notFound = fTrs(QStringLiteral("Файл помощи не найден"));
    if (relative.isEmpty()) {
        report(fb, notFound);
        return false;
    }
    const QString path = programFolder + QLatin1Char('/') + relative;
    // A download is tried only when the manual is missing and a server is set. Its folder is
    // created first because the download writes straight to path. Success is judged by the next
    // isFile check, not by the download's result.
    if (!QFileInfo(path).isFile() && !install.updateServer.trimmed().isEmpty()) {
        const BusyScope busy(fb);
        QDir().mkpath(QFileInfo(path).absolutePath());
        fDownloadSignedFile(fUpdateUrl(install.updateServer, relative), path, fParsePublicKey(install.updateKey));
    }
    if (!QFileInfo(path).isFile()) {
        report(fb, notFound);
        return false;
    }
    if (!open(path)) {
        report(fb, fTrs(QStringLiteral("Ошибка-")) + fTrs(QStringLiteral("Не удалось открыть файл-")) + path);
        return false;
    }
    return true;
}

bool fSendSupportMessage(const InstallSettings& install, const QString& text, Feedback& fb, QString* error)
{
    zlog::trace(QStringLiteral("uUpdate.fSendSupportMessage"));
    QString why;
    bool sent = false;
    // A blank host or recipient counts as not configured, so no mail is tried and why holds the
    // reason shown by the common failure report below.
    if (install.supportSmtpHost.trimmed().isEmpty() || install.supportRecipient.trimmed().isEmpty()) {
        why = fTrs(QStringLiteral("Почта тех.поддержки не настроена"));
    } else {
        const QString fromName = QStringLiteral("Торг.точка-") + QStringLiteral(";Компютер-") + fGetComputerName();
        // The typed text goes into an HTML body: shown as typed, line breaks kept.
        QString html = text.toHtmlEscaped();
        // Escaping comes first, so typed <, > and & stay text. CRLF is then reduced to LF before
        // each LF becomes "<br>" plus CRLF, so "a\r\nb" gives "a<br>\r\nb" and never a doubled
        // break.
        html.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("<br>\r\n"));
        sent = fMailSendFile(QString(), install.supportRecipient, QStringLiteral("ZENTOR! ПРОБЛЕМА"), fromName,
                             install.supportFrom, install.supportSmtpHost, install.supportSmtpPort,
                             install.supportSmtpLogin, install.supportSmtpPassword, html, fb, &why);
    }
    if (sent) {
        report(fb, fTrs(QStringLiteral("Сообщение отправлено успешно!")));
        return true;
    }
    const QString line = fTrs(QStringLiteral("Ошибка-")) + why;
    report(fb, line);
    return setError(error, line);
}

}  // namespace zentor
