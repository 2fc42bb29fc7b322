// Suggestions from a workspace: the index filled from the standard names and manufacturers
// (automatic names left out), and zentor --suggest without a display.

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uSuggest.h"
#include "zentor/matching/uSuggestLoad.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ztest::zentorExe;

// Inserts one row into the named table and returns the generated id through RETURNING. The table
// name is formatted into the text because it cannot be a parameter. Committing is left to the
// caller's transaction.
qint64 insertName(zfb::Transaction& tr, const char* table, const QString& name, int type)
{
    zfb::Query q(tr);
    q.prepare(QStringLiteral("INSERT INTO %1 (fname, ftype) VALUES (:n, :t) RETURNING id").arg(QLatin1String(table)));
    q.setText("n", name);
    q.setInt("t", type);
    q.execute();
    return q.asInt(0);
}

TEST(SuggestCommand, IndexOfTheWorkspaceAndTheCommandLine)
{
    ztest::FbWorkspace ws;
    qint64 standard = 0, userName = 0, vendor = 0;
    {
        zfb::Database db;
        db.open(ws.params());
        zfb::Transaction tr(db);
        // ftype 0 marks standard names, 1 user names and 2 automatic names. Two of each kind are
        // needed to show which ones the index offers.
        standard = insertName(tr, "tgoods", QStringLiteral("Парацетамол табл. 500мг №10"), 0);
        insertName(tr, "tgoods", QStringLiteral("Парацетамол табл. 500мг №20"), 0);
        userName = insertName(tr, "tgoods", QStringLiteral("Ибупрофен капс. 200мг №20"), 1);
        // an automatic name, written exactly as the alias below: never offered
        insertName(tr, "tgoods", QStringLiteral("ПАРАЦЕТАМОЛ ТАБ 0,5Г N10 ДАРНИЦА"), 2);
        vendor = insertName(tr, "tvendors", QStringLiteral("Дарница ФФ ПрАТ"), 0);
        insertName(tr, "tvendors", QStringLiteral("Дарница"), 2);
        // Committed here so the separate connection made by TdmPrice below can see the rows.
        tr.commit();
    }

    // the routine the windows use
    {
        TdmPrice dm;
        zentor::SuggestIndex index;
        index.add(1, QStringLiteral("Цитрамон табл. №10"));
        QString error;
        // With TdmPrice not connected, the build fails with an error text and leaves the index
        // untouched. The one entry added by hand is still there.
        EXPECT_FALSE(zentor::fBuildSuggestIndex(dm, false, index, &error));  // not connected: the index stays
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(index.size(), 1);
        ASSERT_TRUE(dm.connectDatabase(ws.params(), &error)) << error.toStdString();
        // false builds the goods index. The later call with true builds the makers index into the
        // same object.
        ASSERT_TRUE(zentor::fBuildSuggestIndex(dm, false, index, &error)) << error.toStdString();
        // The query is exactly the automatic name. Even so, the top answer must be the standard
        // №10 name with at least kNearCertainScore, and the automatic name must never be offered.
        std::vector<zentor::Suggestion> got = index.suggest(QStringLiteral("ПАРАЦЕТАМОЛ ТАБ 0,5Г N10 ДАРНИЦА"));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].id, standard);
        EXPECT_GE(got[0].score, zentor::kNearCertainScore);
        for (const zentor::Suggestion& s : got)
            EXPECT_NE(s.name, QStringLiteral("ПАРАЦЕТАМОЛ ТАБ 0,5Г N10 ДАРНИЦА"));
        // the placeholder row "Не указано" (key 1) is no name to bind to
        for (const zentor::Suggestion& s : index.suggest(QStringLiteral("Не указано"), 50))
            EXPECT_NE(s.id, 1);
        got = index.suggest(QStringLiteral("ибупрофен 200 мг капсули №20"));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].id, userName);  // type 1 names are offered

        // Rebuilt for makers: the query matches the automatic maker "Дарница" exactly, yet only
        // the standard maker is offered.
        ASSERT_TRUE(zentor::fBuildSuggestIndex(dm, true, index, &error)) << error.toStdString();
        got = index.suggest(QStringLiteral("ДАРНИЦА"));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].id, vendor);
        for (const zentor::Suggestion& s : got)
            EXPECT_NE(s.name, QStringLiteral("Дарница"));
        dm.disconnectDatabase();
    }

    const QString exe = zentorExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "zentor is not built";
    QTemporaryDir cwd;
    const QString ini = cwd.filePath(QStringLiteral("suggest.ini"));
    ASSERT_NO_FATAL_FAILURE(ztest::writeFile(ini, "[Database]\nlePathDB.Text=" + ws.path().toUtf8() + "\n"));
    struct Run {
        int status;
        QStringList lines;
        QString err;
    };
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("ZENTOR_HOME"), cwd.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.path());
        p.start(exe, QStringList{QStringLiteral("--suggest")} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return Run{p.exitCode(), lines, QString::fromUtf8(p.readAllStandardError())};
    };

    // Each output line is score;id;name. The exact first line expects score 100 for the standard
    // name.
    Run r = run({QStringLiteral("парацетамол таблетки 500 мг №10"), QStringLiteral("--config"), ini});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join(QLatin1Char('|')).toStdString();  // ibuprofen shares nothing
    EXPECT_EQ(r.lines[0], QStringLiteral("100;%1;Парацетамол табл. 500мг №10").arg(standard));
    EXPECT_TRUE(r.lines[1].endsWith(QStringLiteral(";Парацетамол табл. 500мг №20")));

    // Options may follow the query in any order. --limit 1 keeps only the best maker.
    r = run({QStringLiteral("--limit"), QStringLiteral("1"), QStringLiteral("--config"), ini, QStringLiteral("--vendors"),
             QStringLiteral("ДАРНИЦА")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0].endsWith(QStringLiteral(";%1;Дарница ФФ ПрАТ").arg(vendor))) << r.lines[0].toStdString();

    // nothing alike: 1 and no output
    r = run({QStringLiteral("Zzyzx"), QStringLiteral("--config"), ini});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.lines.isEmpty());

    // wrong command lines and a workspace that cannot be opened: 2
    for (const QStringList& args : {QStringList{QStringLiteral("--config"), ini},
                                    QStringList{QStringLiteral("x"), QStringLiteral("--limit"), QStringLiteral("0"), QStringLiteral("--config"), ini},
                                    QStringList{QStringLiteral("x"), QStringLiteral("--limit")},
                                    QStringList{QStringLiteral("x"), QStringLiteral("--config"), cwd.filePath(QStringLiteral("none.ini"))}}) {
        // A missing query, --limit 0, --limit without a value and a missing ini each give status 2
        // with no output.
        r = run(args);
        EXPECT_EQ(r.status, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
    const QString badIni = cwd.filePath(QStringLiteral("bad.ini"));
    QFile b(badIni);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(("[Database]\nlePathDB.Text=" + cwd.filePath(QStringLiteral("missing.fdb")).toUtf8() + "\n").constData());
    b.close();
    // Unlike --prices, a workspace that cannot be opened gives status 2 here, with an error on
    // standard error.
    r = run({QStringLiteral("x"), QStringLiteral("--config"), badIni});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.isEmpty());
}

}  // namespace
