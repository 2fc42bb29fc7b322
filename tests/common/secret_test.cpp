/*
 * Tests of zsecret, which seals a value with a key kept in a file and opens it again. SecretTest
 * gives each test a fresh program folder and a key path inside it. protect creates the key file
 * when it is needed, which is why the empty-value test can check that none exists. The tests cover
 * a round trip with a different result per sealing, plain and empty values passing through,
 * refusal of a wrong key, damaged input or a missing key, owner-only permissions, and the key path
 * beside a settings file.
 */
#include "common/uSecret.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

class SecretTest : public ::testing::Test {
protected:
    ztest::ProgramFolder home;
    // Members are initialised in declaration order, so home already exists when this initializer
    // calls home.file.
    QString key = home.file(QStringLiteral("zentor.key"));
};

TEST_F(SecretTest, ProtectedValueRoundTripsAndHidesThePassword)
{
    const QString password = QStringLiteral("Пароль-masterkey");
    QString stored, again, error;
    ASSERT_TRUE(zsecret::protect(password, key, &stored, &error)) << error.toStdString();
    EXPECT_TRUE(stored.startsWith(zsecret::protectedPrefix()));
    EXPECT_FALSE(stored.contains(QStringLiteral("masterkey")));
    ASSERT_TRUE(zsecret::protect(password, key, &again, &error));
    EXPECT_NE(stored, again) << "every value gets a nonce of its own";

    QString plain;
    ASSERT_TRUE(zsecret::reveal(stored, key, &plain, &error)) << error.toStdString();
    EXPECT_EQ(plain, password);

    // The key file is the owner's alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &st), 0);
    // The mask drops the file-type bits, so only the permission bits are compared with owner read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecretTest, PlainAndEmptyValuesAreReadAsTheyStand)
{
    QString plain, stored;
    // A value without the protected prefix comes back unchanged.
    ASSERT_TRUE(zsecret::reveal(QStringLiteral("masterkey"), key, &plain));
    EXPECT_EQ(plain, QStringLiteral("masterkey"));
    ASSERT_TRUE(zsecret::protect(QString(), key, &stored));
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(key)) << "no key is made for nothing";
}

TEST_F(SecretTest, ValuesThatCannotBeOpenedAreRefused)
{
    QString stored, plain, error;
    ASSERT_TRUE(zsecret::protect(QStringLiteral("secret"), key, &stored));

    // Another installation's key, a damaged value, a missing key: false, nothing revealed.
    const QString otherKey = home.file(QStringLiteral("other.key"));
    QString otherStored;
    ASSERT_TRUE(zsecret::protect(QStringLiteral("x"), otherKey, &otherStored));
    EXPECT_FALSE(zsecret::reveal(stored, otherKey, &plain, &error));
    EXPECT_FALSE(error.isEmpty());

    // One changed character inside the sealed part (not in the padding bits at its end).
    QString damaged = stored;
    const qsizetype at = zsecret::protectedPrefix().size() + 30;
    // Swapping between 'A' and 'B' makes sure the character really changes, whatever it was.
    damaged[at] = damaged[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(zsecret::reveal(damaged, key, &plain));
    // "@@@" cannot be decoded at all, unlike the damaged value, which decodes but no longer opens.
    EXPECT_FALSE(zsecret::reveal(zsecret::protectedPrefix() + QStringLiteral("@@@"), key, &plain));
    EXPECT_FALSE(zsecret::reveal(stored, home.file(QStringLiteral("none.key")), &plain));
    // After every refused reveal plain is still empty, so a refusal writes nothing to the output.
    EXPECT_TRUE(plain.isEmpty());

    // A key file that others could read is tightened before use.
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ASSERT_TRUE(zsecret::reveal(stored, key, &plain));
    // The successful reveal has removed the read-by-others bit from the key file.
    EXPECT_EQ(QFileInfo(key).permissions() & QFile::ReadOther, 0);
}

TEST_F(SecretTest, KeyFileSitsBesideTheSettings)
{
    // Only the suffix changes: the .ini file's folder and base name are kept and ".key" replaces
    // ".ini".
    EXPECT_EQ(zsecret::keyFileFor(QStringLiteral("/opt/zentor/zentor.ini")), QStringLiteral("/opt/zentor/zentor.key"));
}

}  // namespace
