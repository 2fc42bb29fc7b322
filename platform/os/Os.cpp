/*
 * Reports facts about the running program and the machine on Linux. It finds the program folder
 * from an environment variable or /proc/self/exe, and the module that holds a given address
 * through dladdr. It also gives the host name, opens paths or addresses with Qt's desktop services
 * or xdg-open, and can fix TZ to the system zone file.
 */
#include "platform/os/Os.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>

#include <ctime>

#include <dlfcn.h>
#include <unistd.h>

namespace zos {

static QString selfExecutableFolder()
{
    // Works without a QCoreApplication (command-line tools, libraries loaded by a host).
    char buf[4096];
    // readlink does not add a terminating NUL, hence the one byte held back and the buf[n] = 0
    // below; when the link cannot be read the current folder stands in.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return QDir::currentPath();
    buf[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath();
}

QString programFolder()
{
    const QByteArray home = qgetenv("ZENTOR_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    return selfExecutableFolder();
}

QString moduleBaseName(const void* address)
{
    Dl_info info{};
    QString file;
    // A null address or a failed dladdr falls back to the running executable's path.
    if (address && ::dladdr(address, &info) && info.dli_fname && *info.dli_fname)
        file = QString::fromLocal8Bit(info.dli_fname);
    if (file.isEmpty()) {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n > 0) {
            buf[n] = 0;
            file = QString::fromLocal8Bit(buf);
        }
    }
    QString name = QFileInfo(file).fileName();
    // "libcatalog.so.1" is cut at ".so" to "libcatalog", then loses its prefix to become
    // "catalog". A name without ".so", such as "zentor.bin", takes the else branch and becomes
    // "zentor".
    const int so = name.indexOf(QLatin1String(".so"));
    if (so > 0) {
        name = name.left(so);
        if (name.startsWith(QLatin1String("lib")) && name.size() > 3)
            name = name.mid(3);
    } else {
        name = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
    }
    return name;
}

QString hostName()
{
    return QSysInfo::machineHostName().left(256);
}

bool openWithDesktop(const QString& pathOrUrl)
{
    const QUrl url = QUrl::fromUserInput(pathOrUrl, QDir::currentPath(), QUrl::AssumeLocalFile);
    // QDesktopServices is used only when an application object exists; otherwise xdg-open is
    // started directly.
    if (qobject_cast<QCoreApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(url))
        return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}

void pinLocalZone()
{
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        // A leading ':' names a zone file by path; tzset makes the C library take up the new TZ at
        // once.
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

}  // namespace zos
