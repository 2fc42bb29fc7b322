// zentor --create-db PATH --seed FILE: the first run's demo workspace.
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(CreateDbSeed, ASeedThatFailsLeavesNoHalfFilledWorkspace)
{
    const QString bin = qEnvironmentVariable("ZENTOR_BIN_DIR");
    if (bin.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/zentor")))
        GTEST_SKIP() << "zentor not built";
    ztest::ProgramFolder home;  // the command's log goes there
    home.write(QStringLiteral("bad.sql"), "INSERT INTO TVENDORS (ID, FNAME) VALUES (gen_id(GEN_TVENDORS_ID,1), \"ok\");\n"
                                          "INSERT INTO TNOSUCHTABLE VALUES (1);\n");
    const QString sql = ztest::sourceDir() + QStringLiteral("/sql/");
    auto create = [&](const QString& path, const QString& seed) {
        QProcess zentor;
        zentor.start(bin + QStringLiteral("/zentor"), {QStringLiteral("--create-db"), path, QStringLiteral("--sql"), sql,
                                                        QStringLiteral("--seed"), seed});
        EXPECT_TRUE(zentor.waitForFinished(180000));
        return std::make_pair(zentor.exitCode(), QString::fromUtf8(zentor.readAllStandardError()));
    };

    const auto [failed, why] = create(home.file(QStringLiteral("bad.gdb")), home.file(QStringLiteral("bad.sql")));
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(why.contains(QStringLiteral("Statement 2"))) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("bad.gdb")))) << "the next first run tries again";

    // The shipped seeds, one of them ending with an isql-style COMMIT (the seed is one
    // transaction; its own COMMIT once crashed the command).
    int n = 0;
    for (const char* seed : {"/samples/demo_workspace.sql", "/samples/pricelists/demo_catalog.sql"}) {
        const QString path = home.file(QStringLiteral("demo%1.gdb").arg(++n));
        const auto [ok, error] = create(path, ztest::sourceDir() + QString::fromLatin1(seed));
        EXPECT_EQ(ok, 0) << seed << ": " << error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << seed;
    }
}

}  // namespace
