// What every window-less command line has in common: the list of forms (--help), and a
// workspace file that another process holds open.

#include "platform/fb/Database.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using ztest::zentorExe;

// status stays -1 unless a run fills it with the exit code.
struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program without a display, its program folder (log, phrase files) a scratch one.
CommandRun run(const QStringList& args, const QString& home)
{
    // Same environment as the other command tests: no display, no update server, and a scratch
    // program folder for the log and phrase files.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("ZENTOR_HOME"), home);
    env.remove(QStringLiteral("ZENTOR_UPDATE_SERVER"));
    p.setProcessEnvironment(env);
    p.start(zentorExe(), args);
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(QLatin1Char(' ')).toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The block of the README's "Command line" section.
QString readmeForms()
{
    // Returns an empty string when README.md or the section is missing. The ASSERT in the help
    // test then fails, because the text lacks "zentor --help".
    QFile f(ztest::sourceDir() + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(f.readAll());
    const QString start = QStringLiteral("## Command line\n\n```\n");
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return QString();
    const qsizetype begin = from + start.size();
    // For example, "## Command line\n\n```\nzentor --help\n```" yields "zentor --help\n": the text
    // from just after the opening fence up to the closing one.
    return text.mid(begin, text.indexOf(QStringLiteral("```"), begin) - begin);
}

TEST(CommandLines, HelpListsTheFormsOfTheReadmeAndAWrongOptionToo)
{
    if (zentorExe().isEmpty())
        GTEST_SKIP() << "zentor is not built";
    QTemporaryDir home;
    const QString forms = readmeForms();
    ASSERT_TRUE(forms.contains(QStringLiteral("zentor --help"))) << forms.toStdString();

    const CommandRun help = run({QStringLiteral("--help")}, home.path());
    EXPECT_EQ(help.status, 0);
    // --help must print the README block exactly, on stdout only.
    EXPECT_EQ(help.out, forms);
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const CommandRun wrong = run({QStringLiteral("--bogus")}, home.path());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.out.isEmpty());
    // A wrong option prints nothing on stdout. It writes the message and then the same block to
    // stderr, with status 2.
    EXPECT_EQ(wrong.err, QStringLiteral("Unknown option --bogus\n") + forms);
}

TEST(CommandLines, AWorkspaceHeldByAnotherProcessIsToldInWords)
{
    if (zentorExe().isEmpty())
        GTEST_SKIP() << "zentor is not built";
    ztest::FbWorkspace ws;
    QTemporaryDir home;
    const QString ini = home.filePath(QStringLiteral("pharmacy.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((QStringLiteral("[Database]\nlePathDB.Text=") + ws.path() + QLatin1Char('\n')).toUtf8());
    f.close();
    // The expected message ends with the workspace path after the dash.
    const QString held = QStringLiteral("Файл базы данных открыт другой программой: закройте её окно или укажите путь к базе на сервере (сервер:путь)-") +
                         ws.path();
    // --prices reports a held workspace with status 1, while the other three commands use 2.
    const struct {
        QStringList args;
        int status;
    } cases[] = {
        {{QStringLiteral("--prices")}, 1},
        {{QStringLiteral("--check-structure")}, 2},
        {{QStringLiteral("--suggest"), QStringLiteral("аспирин")}, 2},
        {{QStringLiteral("--load"), ztest::sourceDir() + QStringLiteral("/samples/pricelists/venta.xls")}, 2},
    };

    // Free: no such words.
    const CommandRun free = run({QStringLiteral("--prices"), QStringLiteral("--config"), ini}, home.path());
    // A baseline run while the file is free: status 0 and none of the held-file words.
    EXPECT_EQ(free.status, 0) << free.err.toStdString();
    EXPECT_FALSE((free.out + free.err).contains(held));

    // Held open by this process's embedded engine.
    zfb::Database holder;
    // This test process opens the workspace itself, so each command run sees the file held. It is
    // closed only after the loop.
    holder.open(ws.params());
    for (const auto& c : cases) {
        const CommandRun r = run(c.args + QStringList{QStringLiteral("--config"), ini}, home.path());
        const QString what = c.args.join(QLatin1Char(' '));
        EXPECT_EQ(r.status, c.status) << what.toStdString() << '\n' << (r.out + r.err).toStdString();
        EXPECT_TRUE((r.out + r.err).contains(held)) << what.toStdString() << '\n' << (r.out + r.err).toStdString();
    }
    holder.close();
}

}  // namespace
