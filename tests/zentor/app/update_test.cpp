// The program update, the manual and the support message against the servers started by
// ./test: an update server made of the HTTPS file server (a folder of its own per test,
// files signed at test time with scripts/sign-update) and the SMTP sink.
#include "common/uUtils.h"
#include "platform/mail/MailParser.h"
#include "platform/ui/Prompter.h"
#include "tests/support/TestSupport.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/TfmPromo.h"
#include "zentor/app/UpdateActions.h"
#include "zentor/app/uConfig.h"
#include "zentor/app/uUpdate.h"
#include "common/uLogFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using ztest::readAll;
using ztest::ScopedEnv;
using ztest::Delivered;
using ztest::deliveredTo;

// Writes through the shared helper first, then reopens the path only to add the owner execute bits
// when asked, so the shell scripts that stand in for the program can be run.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    ztest::writeFile(path, bytes);
    QFile f(path);
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Runs the repository's signing script with the given arguments and returns its standard output
// without surrounding whitespace. A timeout or a non-zero exit is recorded as a test failure with
// the script's stderr, but the test keeps going and gets whatever output there was.
QString signTool(const QStringList& args)
{
    QProcess p;
    p.start(ztest::sourceDir() + QStringLiteral("/scripts/sign-update"), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// An update server of its own under the test file server, with the maker's key pair.
class UpdateServer {
public:
    UpdateServer(const QString& https, const QString& root)
    {
        // A fresh id per server gives every test its own folder under the file-server root and its
        // own URL, so tests sharing the servers never see each other's files.
        const QString id = QStringLiteral("update-") + QUuid::createUuid().toString(QUuid::Id128);
        url = https + QLatin1Char('/') + id;
        m_dir = root + QLatin1Char('/') + id;
        // The private key lives in the temporary directory, which is deleted together with the
        // object.
        m_key = m_keyDir.path() + QStringLiteral("/maker.pem");
        // Keeps everything after the first '=' of the keygen output, so any '=' inside the value
        // itself stays part of the key.
        publicKey = signTool({QStringLiteral("keygen"), m_key}).section(QLatin1Char('='), 1);
    }
    // Only the served folder needs removing here; the key folder is cleaned up by its own
    // QTemporaryDir.
    ~UpdateServer() { QDir(m_dir).removeRecursively(); }
    // Signed publishes a valid signature, Unsigned publishes none, and Tampered signs the file and
    // then changes its contents so the signature no longer matches.
    enum Signature { Signed, Unsigned, Tampered };
    // A file under the server's "/updates/".
    void publish(const QString& relative, const QByteArray& bytes, Signature signature = Signed) const
    {
        // The path is placed under "/updates/", for example publish("zentor/zentor") writes
        // <root>/<id>/updates/zentor/zentor.
        const QString file = m_dir + QStringLiteral("/updates/") + relative;
        writeFile(file, bytes);
        // Removes the signature from any earlier publish of the same path. Without this, an
        // Unsigned publish after a Signed one would still find the old ".sig" beside the file.
        QFile::remove(file + QStringLiteral(".sig"));
        if (signature != Unsigned)
            signTool({QStringLiteral("sign"), m_key, file});
        // Appends a line after signing, so the bytes served differ from the ones that were signed.
        if (signature == Tampered)
            writeFile(file, bytes + "\necho injected\n");
    }
    // Settings that point the program at this server and make it check files against this server's
    // public key.
    zentor::InstallSettings install() const
    {
        zentor::InstallSettings s;
        s.updateServer = url;
        s.updateKey = publicKey;
        return s;
    }
    QString url;
    QString publicKey;

private:
    // Declared before m_key, but the constructor body only uses it after every member has been
    // built, so the order does not matter.
    QTemporaryDir m_keyDir;
    QString m_dir;
    QString m_key;
};

// A program that writes which version ran, with its arguments, beside itself.
QByteArray programVersion(const char* version)
{
    // For example, programVersion("v2") run with the arguments --config and "my settings.ini"
    // writes "v2 --config my settings.ini" into ran.txt. The v1 and v2 contents let the test tell
    // which copy is installed.
    return QByteArray("#!/bin/sh\necho ") + version + " \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n";
}

// Reads the HTTPS URL, the served root and the CA file from the test environment. It sets
// ZENTOR_CA_FILE to that CA for the rest of the scope and declares a variable named server, so it
// can be used only once per scope.
#define UPDATE_SERVER()                                   \
    ZT_SERVER_SETTING(https, "ZT_HTTPS_URL");             \
    ZT_SERVER_SETTING(root, "ZT_HTTP_ROOT");              \
    ZT_SERVER_SETTING(ca, "ZT_HTTP_CA_FILE");             \
    const ScopedEnv trust("ZENTOR_CA_FILE", ca);          \
    const UpdateServer server(https, root)

}  // namespace

// A copy of the program in a program folder whose path has a blank is replaced by the
// signed new version; the previous one stays as ".old", the ".new" file stays, and the new
// program starts with the same arguments only once the waited-for process has ended.
TEST(Update, ReplacesTheProgramKeepsOldAndRestartsAfterExit)
{
    // The unsigned .ukr file must be skipped without a message. The checks below confirm it
    // neither appears in the folder nor changes what fb reports.
    UPDATE_SERVER();
    server.publish(QStringLiteral("zentor/zentor"), programVersion("v2"));
    server.publish(QStringLiteral("zentor/zentor.pdf"), "%PDF-1.4 description");
    server.publish(QStringLiteral("zentor/zentor.ukr"), "[General]", UpdateServer::Unsigned);  // refused, not reported

    QTemporaryDir top;
    // The blank in the folder name checks that paths with spaces survive the copy and the restart.
    const QString folder = top.path() + QStringLiteral("/program folder");
    const QString program = folder + QStringLiteral("/zentor");
    writeFile(program, programVersion("v1"), true);
    // The stale ".new" and ".old" files must be overwritten, not kept and not cause a failure.
    writeFile(folder + QStringLiteral("/zentor.new"), "left from an earlier update");
    writeFile(folder + QStringLiteral("/zentor.old"), "an older version");

    QProcess running;  // stands for the running program
    // A long sleep stands in for the running program, giving the restart a live process id to wait
    // on.
    running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());
    // The arguments to restart with, and the process id the new program must wait for.
    zentor::Restart restart{{QStringLiteral("--config"), QStringLiteral("my settings.ini")}, running.processId()};
    zentor::RecordingFeedback fb;
    EXPECT_EQ(zentor::fUpdateInternet(server.install(), program, &restart, fb), zentor::SelfUpdate::Restarting);

    // Exactly one message, which confirms that the refused .ukr file added no report.
    EXPECT_EQ(fb.told, QStringList{QStringLiteral("Успешаная загрузка-")});
    EXPECT_EQ(readAll(program), programVersion("v2"));
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_EQ(readAll(folder + QStringLiteral("/zentor.old")), programVersion("v1"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/zentor.new")), programVersion("v2"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/zentor.pdf")), QByteArray("%PDF-1.4 description"));
    // Lists hidden files too, so any leftover ".sig" or temporary file would make the comparison
    // fail.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("zentor"), QStringLiteral("zentor.new"), QStringLiteral("zentor.old"),
                                 QStringLiteral("zentor.pdf")}));

    // The new program waits for the old one to end.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ran.txt")));
    running.kill();
    running.waitForFinished();
    QDeadlineTimer deadline(30000);
    // Polls for up to 30 s, because the restart runs in a separate process at a time the test
    // cannot know.
    while (!QFileInfo::exists(folder + QStringLiteral("/ran.txt")) && !deadline.hasExpired())
        QThread::msleep(50);
    // The shell redirect creates ran.txt before echo writes to it, so this short wait keeps the
    // test from reading a half-written file.
    QThread::msleep(100);
    EXPECT_EQ(readAll(folder + QStringLiteral("/ran.txt")), QByteArray("v2 --config my settings.ini\n"));
}

// Every failure stops the update before the installed program is touched, with a message.
TEST(Update, FailuresLeaveTheInstalledProgramAlone)
{
    UPDATE_SERVER();
    // The plain-HTTP base URL, used to swap the scheme in the "plain HTTP" case.
    ZT_SERVER_SETTING(http, "ZT_HTTP_URL");
    const QString name = QStringLiteral("zentor");
    const struct {
        const char* what;
        UpdateServer::Signature signature;  // of the program on the server
        bool plainHttp;
        // A file placed inside zentor.new makes it a non-empty directory, which cannot be removed
        // like a file.
        bool blockedNew;  // ".new" is a folder that cannot be deleted
        bool noServer;
        const char* told;
    } cases[] = {
        {"tampered", UpdateServer::Tampered, false, false, false, "Ошибка загрузки файла-Подпись файла неверна"},
        {"unsigned", UpdateServer::Unsigned, false, false, false, "Ошибка загрузки файла-Нет подписи файла-"},
        {"plain HTTP", UpdateServer::Signed, true, false, false, "Ошибка загрузки файла-Загрузка разрешена только по"},
        {"blocked .new", UpdateServer::Signed, false, true, false, "Ошибка удаления-"},
        {"no server", UpdateServer::Signed, false, false, true, "Ошибка загрузки файла-Не задан адрес сервера обновлений"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same server path is republished on each pass with this case's signature kind;
        // publish drops the previous ".sig" first.
        server.publish(QStringLiteral("zentor/") + name, programVersion("v2"), c.signature);
        QTemporaryDir folder;
        const QString program = folder.filePath(name);
        writeFile(program, programVersion("v1"), true);
        if (c.blockedNew)
            writeFile(folder.filePath(QStringLiteral("zentor.new/keep")), "x");
        zentor::InstallSettings install = server.install();
        if (c.plainHttp)
            install.updateServer.replace(https, http);
        if (c.noServer)
            install.updateServer.clear();
        zentor::RecordingFeedback fb;
        // No restart request is passed, and every case must end as NotInstalled.
        EXPECT_EQ(zentor::fUpdateInternet(install, program, nullptr, fb), zentor::SelfUpdate::NotInstalled);
        // Each failure must produce exactly one message; the joined list is printed when it does
        // not.
        ASSERT_EQ(fb.told.size(), 1) << fb.told.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(fb.told.first().startsWith(QString::fromUtf8(c.told))) << fb.told.first().toStdString();
        if (c.blockedNew) {
            // For the blocked case the message must end with the full path of the folder that
            // could not be removed.
            EXPECT_EQ(fb.told.first(), QStringLiteral("Ошибка удаления-") + folder.filePath(QStringLiteral("zentor.new")));
        }
        EXPECT_EQ(readAll(program), programVersion("v1"));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("zentor.old"))));
        // ".new" may exist only as the blocking directory from the setup; in no case may a
        // downloaded file be left behind.
        EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("zentor.new"))).isDir(), c.blockedNew);
    }

    // Installing a file that is not there only logs.
    QTemporaryDir folder;
    writeFile(folder.filePath(name), programVersion("v1"), true);
    zentor::RecordingFeedback fb;
    // Called directly with a ".new" path that does not exist. This must not be shown to the user:
    // fb stays empty and the reason goes only to the module log.
    EXPECT_EQ(zentor::pRunSelfUpdate(folder.filePath(QStringLiteral("zentor.new")), folder.filePath(name), nullptr, fb),
              zentor::SelfUpdate::NotInstalled);
    EXPECT_TRUE(fb.told.isEmpty());
    // Only files are listed, and the installed program must be the only one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{name});
    const QString log = QString::fromUtf8(readAll(zlog::logFilePath(zlog::currentModuleName())));
    EXPECT_TRUE(log.contains(QStringLiteral("Файл для обновления не существует. Проверьте путь для обновлений в настройках")));
}

// The manual of the interface language: English has none; a missing one is fetched (and
// must be signed); one the server lacks is reported.
TEST(Update, HelpOpensTheManualOfTheLanguage)
{
    UPDATE_SERVER();
    // Only the Russian manual is on the server, so the Ukrainian case without a local copy must
    // fail.
    server.publish(QStringLiteral("manual/rus/zentor.pdf"), "%PDF-1.4 manual rus");
    const struct {
        const char* what;
        int language;
        bool local;  // the manual is already in the program folder
        bool configured;
        const char* opened;  // relative path, empty: "Файл помощи не найден"
    } cases[] = {
        {"english", 2, false, true, ""},
        {"russian, fetched", 0, false, true, "manual/rus/zentor.pdf"},
        {"ukrainian, not on the server", 1, false, true, ""},
        {"ukrainian, present", 1, true, false, "manual/ukr/zentor.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        // Puts a copy at the program's own relative path for that language, so the file is found
        // locally.
        if (c.local)
            writeFile(folder.filePath(zentor::fManualFile(c.language)), "local manual");
        QStringList opened;
        zentor::RecordingFeedback fb;
        // The present case uses empty settings, which shows that a local manual opens without any
        // update server.
        const zentor::InstallSettings install = c.configured ? server.install() : zentor::InstallSettings();
        const bool ok = zentor::fShowHelp(install, folder.path(), c.language,
                                          [&](const QString& path) { opened.append(path); return true; }, fb);
        // An empty expected path marks the cases that must fail with the "not found" message.
        if (*c.opened) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(opened, QStringList{folder.filePath(QString::fromLatin1(c.opened))});
            EXPECT_TRUE(fb.told.isEmpty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(fb.told, QStringList{QStringLiteral("Файл помощи не найден")});
            // next() returns an empty string when there are no files, which means a failed lookup
            // or fetch left no file anywhere in the folder.
            EXPECT_TRUE(QDirIterator(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).next().isEmpty());
        }
    }
    QTemporaryDir folder;
    zentor::RecordingFeedback fb;
    // Fetches again into a fresh folder to check the exact bytes stored at the relative manual
    // path.
    zentor::fShowHelp(server.install(), folder.path(), 0, [](const QString&) { return true; }, fb);
    EXPECT_EQ(readAll(folder.filePath(QStringLiteral("manual/rus/zentor.pdf"))), QByteArray("%PDF-1.4 manual rus"));
}

namespace {

}  // namespace

// The support window sends the typed text through the support account (STARTTLS on 587)
// to the support mailbox and stays open with the text; failures are reported.
TEST(Update, SupportMessageReachesTheSupportMailbox)
{
    ZT_SERVER_SETTING(startTlsPort, "ZT_SMTP_STARTTLS_PORT");
    ZT_SERVER_SETTING(user, "ZT_SMTP_USER");
    ZT_SERVER_SETTING(password, "ZT_SMTP_PASSWORD");
    ZT_SERVER_SETTING(caFile, "ZT_SMTP_CA_FILE");
    ZT_SERVER_SETTING(messages, "ZT_SMTP_MESSAGES");
    // Routes localhost:587 to the local sink's STARTTLS port, so the default port in the settings
    // reaches the test server.
    const ScopedEnv route("ZENTOR_CONNECT_TO", QStringLiteral("localhost:587:127.0.0.1:") + startTlsPort);
    const ScopedEnv trust("ZENTOR_CA_FILE", caFile);
    zui::RecordingPrompter prompter;
    // Prompts go to the recording prompter until the end of the scope, which lets the test read
    // them instead of showing dialogs.
    zui::ScopedPrompter scoped(&prompter);

    zentor::InstallSettings install;
    install.supportSmtpHost = QStringLiteral("localhost");
    install.supportSmtpLogin = user;
    install.supportSmtpPassword = password;
    install.supportFrom = QStringLiteral("desk@example.com");
    // A unique recipient lets deliveredTo pick out this test's message among everything the sink
    // has received.
    install.supportRecipient = QStringLiteral("support-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@example.com");
    // The default port must stay 587, because the route above maps only that port.
    ASSERT_EQ(install.supportSmtpPort, QStringLiteral("587"));

    zentor::TfmMain main;
    zentor::TfmPromo promo(&main);
    int language = 2;
    // The language getter reads the local variable by reference, so changing language would change
    // the value the actions see.
    zentor::UpdateActions actions(main, promo, install, QDir::tempPath(), [&] { return language; });
    for (const char* name : {"aUpdateInternet", "aHelp", "aSendMesage"})
        EXPECT_TRUE(main.action(QLatin1String(name))->isEnabled()) << name;
    // The settings have no update server and the language has no manual, so Help can only report
    // that the file was not found.
    main.action(QStringLiteral("aHelp"))->trigger();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Файл помощи не найден")});
    prompter.told.clear();

    promo.show();
    // The text includes <, > and &, and a line break, to test HTML escaping and the conversion to
    // <br>.
    const QString text = QStringLiteral("Не загружается прайс <Оптима> & др.\nТел. 050-123-45-67");
    promo.message()->setPlainText(text);
    promo.sendButton()->click();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Сообщение отправлено успешно!")});
    // The window must stay open with the text, so the user can still see what was sent.
    EXPECT_TRUE(promo.isVisible());
    EXPECT_EQ(promo.message()->toPlainText(), text);
    const QString shots = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    // Saves a picture of the window into the screenshots folder next to the binary folder.
    promo.grab().save(shots + QStringLiteral("/support_message.png"));

    const Delivered d = deliveredTo(install.supportRecipient);
    ASSERT_TRUE(d.found);
    // The sink's metadata shows that the connection was upgraded to TLS and that login succeeded
    // before the message was sent.
    EXPECT_TRUE(d.meta.value(QStringLiteral("tls")).toBool());
    EXPECT_TRUE(d.meta.value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(d.meta.value(QStringLiteral("mail_from")).toString(), install.supportFrom);
    znet::ReceivedMail mail;
    std::string error;
    ASSERT_TRUE(znet::parseMail(d.raw, &mail, &error)) << error;
    EXPECT_EQ(QString::fromStdString(mail.subject), QStringLiteral("ZENTOR! ПРОБЛЕМА"));
    // The sender's display name carries the computer name reported by fGetComputerName.
    EXPECT_EQ(QString::fromStdString(mail.senderName), QStringLiteral("Торг.точка-;Компютер-") + fGetComputerName());
    ASSERT_EQ(mail.parts.size(), 1u);
    EXPECT_EQ(mail.parts[0].mimeType, "text/html");
    QStringDecoder cp1251("windows-1251");
    // The single HTML part is decoded as windows-1251 before the Cyrillic text is compared.
    const QString body = cp1251(QByteArray::fromStdString(mail.parts[0].content));
    EXPECT_TRUE(body.contains(QStringLiteral("Не загружается прайс &lt;Оптима&gt; &amp; др.<br>"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Тел. 050-123-45-67"))) << body.toStdString();

    // A refused login and a deployment without a support account: "Ошибка-" and the reason.
    zentor::InstallSettings wrong = install;
    wrong.supportSmtpPassword = QStringLiteral("not the password");
    zentor::RecordingFeedback fb;
    // A rejected login must fail the send, and the last message must carry the "Ошибка-" prefix.
    EXPECT_FALSE(zentor::fSendSupportMessage(wrong, text, fb));
    ASSERT_FALSE(fb.told.isEmpty());
    EXPECT_TRUE(fb.told.last().startsWith(QStringLiteral("Ошибка-"))) << fb.told.last().toStdString();
    fb.told.clear();
    // Default settings have no support account, which is reported with a fixed message.
    EXPECT_FALSE(zentor::fSendSupportMessage(zentor::InstallSettings(), text, fb));
    EXPECT_EQ(fb.told, QStringList{QStringLiteral("Ошибка-Почта тех.поддержки не настроена")});
    // The password given for the real account must never be written to the module log.
    EXPECT_FALSE(QString::fromUtf8(readAll(zlog::logFilePath(zlog::currentModuleName()))).contains(password));
}
