// Layouts on a temporary workspace: saving the working layout with its checks, applying a
// stored row back, the check-point text, and the layout file written and read without ever
// being executed.

#include "common/uExportRead.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uLayoutExchange.h"
#include "zentor/pricelist/uLayouts.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace zprice;

namespace {

class LayoutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // SetUp uses ASSERT_TRUE, so a failed connection ends SetUp with a fatal failure and the
        // test body is not run.
        ASSERT_TRUE(dm.connectDatabase(ws.params(), &error)) << error.toStdString();
    }
    // Every helper and every call under test goes through this one transaction, so scalar and text
    // see what fSaveConfig_loadprice wrote through tr() in the same test.
    zfb::Transaction& tr() { return dm.taTemp(); }
    qint64 supplier(const QString& name, const QString& edrpou)
    {
        // The id starts at 0, so a caller gets 0 if fInsertSupplier leaves it untouched on
        // failure; the failure is recorded without stopping the test.
        qint64 id = 0;
        QString error;
        EXPECT_TRUE(fInsertSupplier(tr(), name, edrpou, &id, &error)) << error.toStdString();
        return id;
    }
    qint64 scalar(const QString& sql)
    {
        zfb::Query q(tr());
        q.prepare(sql);
        q.open();
        // A missing row gives -1, which keeps it apart from a COUNT(*) of 0.
        return q.next() ? q.asInt(0) : -1;
    }
    QString text(const QString& sql)
    {
        zfb::Query q(tr());
        q.prepare(sql);
        q.open();
        return q.next() ? q.asString(0) : QStringLiteral("<no row>");
    }
    // The layout list positioned on a supplier.
    zfb::Dataset& listOn(qint64 supplierId)
    {
        zfb::Dataset& l = dm.ibqConfig_LoadPrice();
        // Closing and reopening rereads the list so that rows saved through tr() since the last
        // open are there before locate runs.
        l.close();
        l.open();
        EXPECT_TRUE(l.locate(QStringLiteral("FSUPPLIERS_ID"), supplierId));
        return l;
    }
    // A layout with the name and the manufacturer in one column and three check points.
    static TLayout sample()
    {
        TLayout l;
        l.beginRow = 8;
        l.columns[kGood] = 2;
        l.columns[kVendor] = 2;
        l.columns[kPrice] = 4;
        l.columns[kCodeOut] = 1;
        l.columns[kBarcode] = 5;
        l.findColumn = 1;
        l.currency = 2;
        l.withNds = false;
        l.nameAndModel = true;
        // These three points become the text "2;5;Наименование;1;1;Поставщик;3;7;Цена;" once
        // saved, as the save test checks.
        l.checkPoints = {{"2", "5", "Наименование"}, {"1", "1", "Поставщик"}, {"3", "7", "Цена"}};
        return l;
    }

    ztest::ProgramFolder home;
    ztest::FbWorkspace ws;
    TdmPrice dm;
};

// The layout file as text (it is written in CP1251).
QString fileText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QStringDecoder cp1251("windows-1251");
    // trimmed drops the "\r\n" that ends the exported line, so the text can be edited and written
    // back as a single line.
    return QString(cp1251.decode(f.readAll())).trimmed();
}

}  // namespace

TEST(CheckPoints, TextOfNineFieldsAndBack)
{
    const QList<TCheckPoint> points = {{"2", "5", "Наименование"}, {"1", "1", "Поставщик"}, {"3", "7", "Цена"}};
    // Each point is three fields, each followed by ";", so three points make nine fields and a
    // trailing ";", and parsing gives back an equal list.
    EXPECT_EQ(fCheckPointsText(points), QStringLiteral("2;5;Наименование;1;1;Поставщик;3;7;Цена;"));
    EXPECT_EQ(fParseCheckPoints(fCheckPointsText(points)), points);
    // An incomplete trailing group, or a field without its ";", is no point.
    EXPECT_EQ(fParseCheckPoints(QStringLiteral("2;5;Наименование;1;1;")), QList<TCheckPoint>({points[0]}));
    EXPECT_EQ(fParseCheckPoints(QStringLiteral("2;5;Наименование")), QList<TCheckPoint>());
    // An empty text field is still a complete group.
    EXPECT_EQ(fParseCheckPoints(QStringLiteral("2;5;;")), QList<TCheckPoint>({{"2", "5", ""}}));

    StrGrid grid;
    grid.setSize(3, 7);
    grid.setCell(1, 4, QStringLiteral("Наименование"));
    // The point {"2","5"} matches grid cell (1,4): each number is one more than the grid index.
    EXPECT_TRUE(fCheckPointsMatch({points[0]}, grid));
    grid.setCell(1, 4, QStringLiteral("Наименование "));  // exact: a trailing blank differs
    EXPECT_FALSE(fCheckPointsMatch({points[0]}, grid));
    // An empty list never matches, so a layout with no points matches no grid.
    EXPECT_FALSE(fCheckPointsMatch({}, grid));

    // ";" and a line break are reported as problems; a comma and double quotes pass.
    EXPECT_FALSE(fCheckPointTextProblem(QStringLiteral("Цена; грн")).isEmpty());
    EXPECT_FALSE(fCheckPointTextProblem(QStringLiteral("Цена\nгрн")).isEmpty());
    EXPECT_TRUE(fCheckPointTextProblem(QStringLiteral("Цена, \"грн\"")).isEmpty());
}

TEST(CheckPoints, LookupCodeFollowsTheColumnsInTheirOrder)
{
    // Barcode and Morion share column 3, so findCode shows that barcode is tried first; once
    // barcode is cleared, column 3 gives kFindMorion.
    TLayout l;
    l.columns[kBarcode] = 3;
    l.columns[kMorion] = 3;
    l.columns[kCodeOut] = 4;
    l.columns[kNumberSert] = 5;
    l.columns[kGood] = 6;
    const struct { int column; int code; } cases[] = {{3, kFindBarcode}, {4, kFindCodeOut}, {5, kFindModel}, {6, kFindName}};
    for (const auto& c : cases) {
        l.findColumn = c.column;
        EXPECT_EQ(l.findCode(), c.code) << c.column;
        EXPECT_TRUE(l.canFindBy(c.column));
    }
    EXPECT_FALSE(l.canFindBy(0));
    // 0 and 7 are used by no column, so neither can be a lookup column.
    EXPECT_FALSE(l.canFindBy(7));
    l.columns[kBarcode] = 0;
    l.findColumn = 3;
    EXPECT_EQ(l.findCode(), kFindMorion);
}

TEST_F(LayoutsTest, SavedLayoutAppliesBackAsItWas)
{
    const qint64 s = supplier(QStringLiteral("Фарма"), QStringLiteral("12345678"));
    QString error;
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), sample(), s, &error)) << error.toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT fcheckprice FROM tconfig_loadprice WHERE fsuppliers_id=") + QString::number(s)),
              QStringLiteral("2;5;Наименование;1;1;Поставщик;3;7;Цена;"));
    // ffindcol is stored as 3 for this layout, whose lookup column 1 is the kCodeOut column;
    // fmorion is 0 for the unused column, and the flags are stored as 0 and 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tconfig_loadprice WHERE fgood=2 AND fvendor=2 AND ffindcol=3 AND fcurrency=2 "
                                    "AND fwithnds=0 AND fnameandmodel=1 AND fbeginrow=8 AND fprice=4 AND fmorion=0")),
              1);

    // Saving again updates the same row.
    TLayout changed = sample();
    changed.columns[kPrice] = 6;
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), changed, s, &error));
    // A second save for the same supplier leaves one row, so the save updates rather than inserts.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tconfig_loadprice")), 1);

    TLayout applied;
    // currentCol and the kTotal column are set beforehand to show that the apply resets what the
    // stored row does not hold: currentCol ends at 0 and the columns equal the saved ones.
    applied.currentCol = 3;
    applied.columns[kTotal] = 9;  // cleared by the apply
    pApplyLayoutRow(listOn(s), applied);
    TLayout expected = changed;
    EXPECT_EQ(applied.columns, expected.columns);
    EXPECT_EQ(applied.beginRow, 8);
    EXPECT_EQ(applied.findColumn, 1);
    EXPECT_EQ(applied.currency, 2);
    EXPECT_FALSE(applied.withNds);
    EXPECT_TRUE(applied.nameAndModel);
    EXPECT_EQ(applied.checkPoints, expected.checkPoints);
    EXPECT_EQ(applied.currentCol, 0);
}

TEST_F(LayoutsTest, SavingIsRefusedInItsOrderAndWritesNothing)
{
    // An empty code is accepted when a supplier is made.
    const qint64 s = supplier(QStringLiteral("Фарма"), QString());
    TLayout noPoints = sample(), noLookup = sample(), semicolon = sample(), tooLong = sample();
    noPoints.checkPoints.clear();
    // This layout lacks a lookup column too, yet the check-point reason is expected, so the check
    // points are tested first.
    noPoints.findColumn = 0;  // the check points are named first
    noLookup.findColumn = 0;
    semicolon.checkPoints.append({"4", "4", "Цена; грн"});
    // The joined text would be 40 characters plus "4;4;", 240 x and ";" (245), i.e. 285, past the
    // 250 named in the message, while this point alone stays under it.
    tooLong.checkPoints.append({"4", "4", QString(240, QLatin1Char('x'))});
    const struct { const char* name; TLayout layout; qint64 supplier; QString reason; } cases[] = {
        {"no check point", noPoints, s, QStringLiteral("Добавить точку проверки")},
        {"no lookup column", noLookup, s, QStringLiteral("Выбор колонки поиска товара")},
        {"no supplier", sample(), 0, QStringLiteral("Добавить поставщика")},
        {"semicolon", semicolon, s, QStringLiteral("Текст точки проверки не может содержать \";\"")},
        {"too long", tooLong, s, QStringLiteral("Точки проверки длиннее 250 символов")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(fSaveConfig_loadprice(tr(), c.layout, c.supplier, &error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    // No refused save left a row behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tconfig_loadprice")), 0);
}

TEST_F(LayoutsTest, SuppliersAreMadeFoundAndLoseOnlyTheirLayout)
{
    const qint64 s = supplier(QStringLiteral("Фарма"), QStringLiteral("12345678"));
    EXPECT_EQ(fSupplierByName(tr(), QStringLiteral("Фарма")), s);
    // The name lookup is case-sensitive, and an unknown name gives 0.
    EXPECT_EQ(fSupplierByName(tr(), QStringLiteral("фарма")), 0);
    qint64 id = 0;
    QString error;
    // The supplier code later names the exported file; this code is refused with an error.
    EXPECT_FALSE(fInsertSupplier(tr(), QStringLiteral("Другой"), QStringLiteral("../../x"), &id, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), sample(), s, &error));
    EXPECT_TRUE(fSupplierHasLayout(tr(), s));
    // Only the layout goes: the supplier is still found by name afterwards.
    pDeleteLayout(tr(), s);
    EXPECT_FALSE(fSupplierHasLayout(tr(), s));
    EXPECT_EQ(fSupplierByName(tr(), QStringLiteral("Фарма")), s);
}

TEST_F(LayoutsTest, ExportedFileImportsBackAndNothingElseDoes)
{
    const qint64 s = supplier(QStringLiteral("Фарма"), QStringLiteral("12345678"));
    const qint64 bare = supplier(QStringLiteral("Без кода"), QString());
    TLayout l = sample();
    // A point holding double quotes checks that they survive the trip through the file.
    l.checkPoints.append({"6", "2", "ООО \"Фарма\""});
    QString error, path;
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), l, s, &error)) << error.toStdString();
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), sample(), bare, &error));

    // A supplier without a code writes nothing.
    EXPECT_FALSE(fExportLayout(listOn(bare), home.path(), &path, &error));
    // The supplier with an empty code gets no export and no .sql file in the folder.
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("*.sql")}).isEmpty());

    ASSERT_TRUE(fExportLayout(listOn(s), home.path(), &path, &error)) << error.toStdString();
    EXPECT_EQ(path, home.file(QStringLiteral("12345678.sql")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The text up to the first comma is all ASCII, so Latin-1 reads it as is.
    const QString line = QString::fromLatin1(bytes.left(bytes.indexOf(',')));
    EXPECT_EQ(line, QStringLiteral("UPDATE TCONFIG_LOADPRICE SET FBEGINROW=8"));
    EXPECT_TRUE(bytes.endsWith(")\r\n"));
    EXPECT_TRUE(bytes.contains(",FCURRENCY=2,FFINDCOL=3,FCHECKPRICE=\"2;5;"));
    // The row is addressed by the supplier's code through a subquery, not by its id.
    EXPECT_TRUE(bytes.contains(" WHERE FSUPPLIERS_ID=(SELECT s.id FROM tsuppliers s WHERE s.fedrpou=12345678)"));

    // The file puts the layout back after it was changed.
    TLayout other = sample();
    other.columns[kPrice] = 9;
    other.checkPoints = {{"1", "1", "x"}};
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), other, s, &error));
    qint64 applied = 0;
    // applied receives the id of the supplier whose layout the file rewrote.
    EXPECT_EQ(fImportLayout(tr(), path, &applied, &error), ImportResult::Applied) << error.toStdString();
    EXPECT_EQ(applied, s);
    TLayout back;
    pApplyLayoutRow(listOn(s), back);
    EXPECT_EQ(back.columns, l.columns);
    EXPECT_EQ(back.checkPoints, l.checkPoints);
    // The VAT flag and the model flag are not in the file.
    EXPECT_FALSE(back.withNds);
    EXPECT_TRUE(back.nameAndModel);

    // A code no supplier has changes nothing and says so.
    QString unknown = fileText(path);
    // Only the code changes; a code no supplier has gives NotFound rather than Refused.
    unknown.replace(QStringLiteral("fedrpou=12345678"), QStringLiteral("fedrpou=99999999"));
    home.write(QStringLiteral("99999999.sql"), unknown.toUtf8());
    EXPECT_EQ(fImportLayout(tr(), home.file(QStringLiteral("99999999.sql")), &applied, &error), ImportResult::NotFound);
}

// Whatever a file holds beyond the one line, it is refused and no layout changes.
TEST_F(LayoutsTest, HostileLayoutFilesAreRefused)
{
    const qint64 s = supplier(QStringLiteral("Фарма"), QStringLiteral("12345678"));
    QString error, path;
    ASSERT_TRUE(fSaveConfig_loadprice(tr(), sample(), s, &error));
    ASSERT_TRUE(fExportLayout(listOn(s), home.path(), &path, &error));
    const QString good = fileText(path);
    const qint64 goods = scalar(QStringLiteral("SELECT COUNT(*) FROM tgoods"));
    // Each case below is the good line with one change, built from an untouched copy of the good
    // line.
    auto replaced = [&](const char* from, const char* to) { return QString(good).replace(QString::fromUtf8(from), QString::fromUtf8(to)); };

    // Spelling must be exact: lower case, a doubled blank, a quoted code, a subquery in a number,
    // FPRICE=99999 and a malformed point are all refused, like extra statements.
    const struct { const char* name; QString content; } cases[] = {
        {"extra statement", good + QStringLiteral(";DELETE FROM tgoods")},
        {"second line", good + QStringLiteral("\r\nDELETE FROM tgoods")},
        {"statement in a number", replaced("FGOOD=2", "FGOOD=(SELECT 1 FROM rdb$database)")},
        {"quote ending the points early", replaced("Цена;\"", "Цена;\",FMARKUP=99,FCHECKPRICE=\"1;1;x;\"")},
        {"lone quote in the points", replaced("Цена;\"", "Ц\"ена;\"")},
        {"another where", replaced("WHERE s.fedrpou=12345678)", "WHERE s.fedrpou=12345678 OR 1=1)")},
        {"code as text", replaced("s.fedrpou=12345678", "s.fedrpou=\"12345678\"")},
        {"another table", replaced("UPDATE TCONFIG_LOADPRICE", "UPDATE TSUPPLIERS")},
        {"lower case", good.toLower()},
        {"extra blank", replaced("SET FBEGINROW", "SET  FBEGINROW")},
        {"too large", replaced("FPRICE=4", "FPRICE=99999")},
        {"broken points", replaced("2;5;Наименование;", "2;x;Наименование;")},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file name, so the name always agrees with the code in the
        // line.
        home.write(QStringLiteral("12345678.sql"), c.content.toUtf8());
        qint64 applied = 0;
        error.clear();
        EXPECT_EQ(fImportLayout(tr(), home.file(QStringLiteral("12345678.sql")), &applied, &error), ImportResult::Refused) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // The right line under another code's name is refused too.
    home.write(QStringLiteral("87654321.sql"), good.toUtf8());
    // The good line saved under another code's file name is refused, so the file name must match
    // the code; a null applied pointer is accepted.
    EXPECT_EQ(fImportLayout(tr(), home.file(QStringLiteral("87654321.sql")), nullptr, &error), ImportResult::Refused);

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tgoods")), goods);
    EXPECT_EQ(text(QStringLiteral("SELECT fcheckprice FROM tconfig_loadprice")), QStringLiteral("2;5;Наименование;1;1;Поставщик;3;7;Цена;"));
    // fmarkup is still NULL, so the case that tried to slip in FMARKUP=99 changed nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tconfig_loadprice WHERE fgood=2 AND fprice=4 AND fmarkup IS NULL")), 1);
}
