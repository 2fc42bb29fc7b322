/*
 * Holds the tests' environment and file helpers. ProgramFolder and ScopedEnv record, at
 * construction, a variable's value and whether it was set, and the destructor puts the value back
 * or unsets the variable, so a variable that was set but empty comes back set. The mail helpers
 * work on the test servers' folders: deliveredTo scans the SMTP sink's JSON records, and Mailbox
 * writes, counts and removes maildir files, remembering the names it delivered.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <unistd.h>

namespace ztest {

ProgramFolder::ProgramFolder() : m_previous(qgetenv("ZENTOR_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("ZENTOR_HOME"))
{
    qputenv("ZENTOR_HOME", m_dir.path().toLocal8Bit());
}

ProgramFolder::~ProgramFolder()
{
    if (m_hadPrevious)
        qputenv("ZENTOR_HOME", m_previous);
    else
        qunsetenv("ZENTOR_HOME");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE in a void function returns from it on failure, so nothing is written after a
    // failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

void ProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // Unlike writeFile, a failed open only records a failure, and the write that follows on the
    // unopened file does nothing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << p.toStdString();
    f.write(bytes);
}

QString sourceDir()
{
    const QByteArray s = qgetenv("ZENTOR_SOURCE_DIR");
    // A variable that is unset or empty falls back to the path compiled in.
    return s.isEmpty() ? QString::fromUtf8(ZENTOR_SOURCE_DIR_FALLBACK) : QString::fromLocal8Bit(s);
}

// Only reads the variable; the choice between skipping and failing is made in ZT_SERVER_SETTING.
QString serverSetting(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    // A null QString unsets the variable; an empty but non-null one sets it to the empty string.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

Delivered deliveredTo(const QString& recipient)
{
    Delivered d;
    const QDir dir(qEnvironmentVariable("ZT_SMTP_MESSAGES"));
    // Records are read in name order and each match overwrites the previous one, so the result is
    // the last matching record by name.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject meta = QJsonDocument::fromJson(f.readAll()).object();
        if (!meta.value(QStringLiteral("rcpt_tos")).toArray().contains(recipient))
            continue;
        // chopped(5) strips ".json", so "0001.json" pairs with "0001.eml"; a record without its
        // message file is skipped.
        QFile eml(dir.filePath(name.chopped(5) + QStringLiteral(".eml")));
        if (!eml.open(QIODevice::ReadOnly))
            continue;
        d.found = true;
        d.raw = eml.readAll().toStdString();
        d.meta = meta;
    }
    return d;
}

Mailbox::Mailbox(const QString& user)
    : m_dir(qEnvironmentVariable("ZT_POP3_HOME") + QLatin1Char('/') + user + QStringLiteral("/Maildir"))
{
    // Clearing on construction removes messages left behind by an earlier test.
    clear();
}

Mailbox::~Mailbox() { clear(); }

void Mailbox::clear() const
{
    for (const char* sub : {"new", "cur", "tmp"}) {
        QDir d(m_dir + QLatin1Char('/') + QLatin1String(sub));
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
}

void Mailbox::deliver(const QByteArray& message) const
{
    // A unique name for each message; removeDelivered finds it again by this prefix, because a
    // maildir server that moves the message to cur/ adds flags after the name.
    const QString name = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".zentor");
    const QString tmp = m_dir + QStringLiteral("/tmp/") + name;
    QFile f(tmp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(message);
    f.close();
    // When run as root, the file is given to the mail user's uid and gid from the test server
    // settings, so that the server can take it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(tmp).constData(), qEnvironmentVariable("ZT_POP3_MAIL_UID").toInt(),
                          qEnvironmentVariable("ZT_POP3_MAIL_GID").toInt()),
                  0);
    }
    // The file is written in tmp/ and then renamed into new/, so the server never sees a message
    // half written.
    ASSERT_TRUE(QFile::rename(tmp, m_dir + QStringLiteral("/new/") + name));
    // The index that removeDelivered takes counts this object's deliver calls, from 0.
    m_delivered.append(name);
}

void Mailbox::removeDelivered(int i) const
{
    for (const char* sub : {"new", "cur"}) {
        QDir d(m_dir + QLatin1Char('/') + QLatin1String(sub));
        for (const QString& f : d.entryList({m_delivered.value(i) + QLatin1Char('*')}, QDir::Files))
            d.remove(f);
    }
}

int Mailbox::count() const
{
    // Files in tmp/ are not counted.
    return QDir(m_dir + QStringLiteral("/new")).entryList(QDir::Files).size() +
           QDir(m_dir + QStringLiteral("/cur")).entryList(QDir::Files).size();
}

QString zentorExe()
{
    // The program beside the test binary comes before the one in ZENTOR_BIN_DIR; when neither
    // exists, the result is empty.
    QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/zentor");
    if (!QFile::exists(exe))
        exe = qEnvironmentVariable("ZENTOR_BIN_DIR") + QStringLiteral("/zentor");
    return QFile::exists(exe) ? exe : QString();
}

}  // namespace ztest
