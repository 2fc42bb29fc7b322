#pragma once
// Helpers shared by the tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QJsonObject>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// Readable QString / QStringList in gtest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{";
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l.at(i).toStdString() << '"';
    *os << "}";
}

namespace ztest {

// A fresh program folder (ZENTOR_HOME) for the life of the object; restores the old one.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    // Writes a file under the folder (folders created), bytes as given.
    void write(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// The bytes of a file; empty when it cannot be read.
QByteArray readAll(const QString& path);

// Writes (or replaces) a file, its folder made first; a failure to open it fails the test.
void writeFile(const QString& path, const QByteArray& bytes);

// The built program `zentor` beside the test (or in ZENTOR_BIN_DIR); empty when not built.
QString zentorExe();

// The source tree (for committed fixtures).
QString sourceDir();

// A setting that a test server started by ./test exports (ports, folders). When it is
// missing the test is skipped, unless ZENTOR_TEST_SERVERS=1 says the servers must be
// there, in which case the test fails.
QString serverSetting(const char* name);

// Sets an environment variable for the life of the object (a null value unsets it), then
// puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// The message the SMTP sink of the test servers (folder ZT_SMTP_MESSAGES) stored for an
// envelope recipient: the last one when there are several.
struct Delivered {
    bool found = false;
    std::string raw;   // the message as it arrived
    QJsonObject meta;  // the sink's envelope record (mail_from, rcpt_tos, ...)
};
Delivered deliveredTo(const QString& recipient);

// The maildir of one user of the dovecot POP3 server of the test servers (ZT_POP3_HOME),
// emptied when made and when gone.
class Mailbox {
public:
    explicit Mailbox(const QString& user);
    ~Mailbox();
    void clear() const;
    // Writes the message into tmp/ and moves it to new/, owned by the mail user.
    void deliver(const QByteArray& message) const;
    // Takes the i-th delivered message away behind the server's back.
    void removeDelivered(int i) const;
    // Messages still in the mailbox (new/ and cur/).
    int count() const;

private:
    QString m_dir;
    mutable QStringList m_delivered;
};

}  // namespace ztest

// Use at the top of a test that needs a server: ZT_SERVER_SETTING(port, "ZT_SMTP_PORT");
#define ZT_SERVER_SETTING(var, name)                                                         \
    const QString var = ::ztest::serverSetting(name);                                        \
    if (var.isEmpty()) {                                                                     \
        if (qgetenv("ZENTOR_TEST_SERVERS") == "1")                                           \
            FAIL() << name << " is not set: the test servers are not running";              \
        GTEST_SKIP() << name << " is not set (run ./test to start the test servers)";        \
    }
