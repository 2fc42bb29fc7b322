// Import of goods-name and manufacturer directories from files, with the duplicate repair
// that follows, on a temporary workspace.

#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/ui/Prompter.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uImportDirectory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zprice;

namespace {

const DirectoryCommand kGoodsAdd{DirectoryCatalog::Goods, DirectoryMode::Add};
const DirectoryCommand kGoodsReplace{DirectoryCatalog::Goods, DirectoryMode::Replace};
const DirectoryCommand kVendorsAdd{DirectoryCatalog::Vendors, DirectoryMode::Add};

class ImportDirectoryTest : public ::testing::Test {
protected:
    void connect()
    {
        QString error;
        if (!dm.connectDatabase(ws.params(), &error))
            throw std::runtime_error(error.toStdString());
    }
    void SetUp() override { connect(); }
    void TearDown() override { dm.disconnectDatabase(); }

    QString file(const QString& name, const QString& text) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write the test file");
        return path;
    }
    qint64 sql(const QString& text, const QVariantList& values = {}) { return ztest::execCommitted(dm, text, values); }
    // Rows as "a|b|c", read in a transaction of their own: only what is committed.
    QStringList rows(const QString& select) { return ztest::committedRows(dm, select); }
    qint64 goods(const QString& name, int type = 0)
    {
        return sql(QStringLiteral("INSERT INTO tgoods(fname,ftype) VALUES(?,?) RETURNING id"), {name, type});
    }
    QString pane() const { return fb.lines.join(QLatin1Char('\n')); }

    ztest::FbWorkspace ws;
    TdmPrice dm;
    QTemporaryDir dir;
    zentor::RecordingFeedback fb;
    zui::RecordingPrompter prompter;
    zui::ScopedPrompter scoped{&prompter};
};

// Row 0 is a heading even when it holds a name; names are cut to 100 characters; rows with
// an empty first cell are skipped but move the progress; a name twice in the file ends as
// one entry, the higher key.
TEST_F(ImportDirectoryTest, GoodsFromTextFile)
{
    const QString longName = QString(120, QChar(0x0416));
    const QString path = file(QStringLiteral("goods.csv"), QStringLiteral("Аспирин;x\n"
                                                                          "Анальгин;\r\n"  // Windows line end
                                                                          ";только второй столбец\n") +
                                                           longName + QStringLiteral("\n"
                                                                                     "Имя \"в кавычках\", с запятой\n"
                                                                                     "Анальгин\n"));
    ImportDirectoryResult r;
    ASSERT_TRUE(pImportDirectoryAndRepair(dm, kGoodsAdd, path, fb, &r)) << r.error.toStdString();
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(r.inserted, 4);

    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM tgoods WHERE fname=\"Аспирин\"")).isEmpty()) << "the heading row";
    const QStringList analgin = rows(QStringLiteral("SELECT id, ftype FROM tgoods WHERE fname=\"Анальгин\""));
    ASSERT_EQ(analgin.size(), 1);
    EXPECT_EQ(analgin[0], rows(QStringLiteral("SELECT MAX(id) FROM tgoods WHERE fname<>\"\"")).value(0) + QStringLiteral("|0"))
        << "the later of the two survives";
    EXPECT_EQ(rows(QStringLiteral("SELECT fname FROM tgoods WHERE fname STARTING WITH \"Ж\"")), QStringList{longName.left(100)});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=\"Имя \"\"в кавычках\"\", с запятой\"")),
              QStringList{QStringLiteral("1")});

    // One step per data row, empty ones included, then the bar back to 0.
    EXPECT_EQ(fb.highestTotal, 5);
    EXPECT_EQ(fb.highestDone, 5);
    EXPECT_EQ(fb.lastTotal, 0);
    EXPECT_EQ(fb.busyCalls, 1);
    EXPECT_FALSE(fb.busyNow);

    const QString log = pane();
    for (const QString& line : {QStringLiteral("Открываем файл для загрузки-") + path, QStringLiteral("К-ство строк-6; К-ство столбцов-2"),
                                QStringLiteral("Первая строка загрузки-Анальгин"), QStringLiteral("Последняя строка-Анальгин"),
                                QStringLiteral("tgoods ;НАЙДЕНО-1;ИСПРАВЛЕНО-1")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(fb.told.isEmpty());
}

// Manufacturers from a workbook file: the country from column 1, both cut to 50 characters;
// the goods names stay as they were.
TEST_F(ImportDirectoryTest, ManufacturersFromWorkbookWithCountry)
{
    goods(QStringLiteral("Аспирин"), 2);
    const QString longVendor = QString(60, QLatin1Char('V'));
    const QString longCountry = QString(70, QChar(0x0423));
    // A tab-separated .xls, as some suppliers' programs write it.
    const QString path = file(QStringLiteral("vendors.xls"), QStringLiteral("Изготовитель\tСтрана\n"
                                                                            "Байер; АГ\tГермания\n") +
                                                             longVendor + QLatin1Char('\t') + longCountry + QLatin1Char('\n'));
    ImportDirectoryResult r;
    ASSERT_TRUE(pImportDirectoryAndRepair(dm, kVendorsAdd, path, fb, &r)) << r.error.toStdString() << pane().toStdString();
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT fname, fcountry, ftype FROM tvendors WHERE fname=\"Байер; АГ\" OR fname STARTING WITH \"VVV\" "
                                  "ORDER BY id")),
              (QStringList{QStringLiteral("Байер; АГ|Германия|0"), longVendor.left(50) + QLatin1Char('|') + longCountry.left(50) +
                                                                         QStringLiteral("|0")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=\"Аспирин\"")), QStringList{QStringLiteral("2")});
}

// The same directory imported twice in add mode: one entry per text, the highest key, and
// the references of the older entry moved to it.
TEST_F(ImportDirectoryTest, SameDirectoryTwiceKeepsTheHighestKey)
{
    const QString path = file(QStringLiteral("goods.txt"), QStringLiteral("Наименование\nАнальгин\nБисептол\nЦитрамон\n"));
    ASSERT_TRUE(pImportDirectoryAndRepair(dm, kGoodsAdd, path, fb));
    const qint64 first = rows(QStringLiteral("SELECT id FROM tgoods WHERE fname=\"Анальгин\"")).value(0).toLongLong();
    const qint64 vendor = sql(QStringLiteral("INSERT INTO tvendors(fname,ftype) VALUES(\"Дарница\",0) RETURNING id"));
    const qint64 card = sql(QStringLiteral("INSERT INTO tgoodsvendors(fgoods_id,fvendors_id) VALUES(?,?) RETURNING id"), {first, vendor});

    ASSERT_TRUE(pImportDirectoryAndRepair(dm, kGoodsAdd, path, fb));
    const QStringList names = rows(QStringLiteral("SELECT fname, COUNT(*), MAX(id) FROM tgoods WHERE fname IN (\"Анальгин\",\"Бисептол\",\"Цитрамон\") "
                                                  "GROUP BY fname"));
    ASSERT_EQ(names.size(), 3);
    for (const QString& n : names)
        EXPECT_EQ(n.section(QLatin1Char('|'), 1, 1), QStringLiteral("1")) << n.toStdString();
    const qint64 now = rows(QStringLiteral("SELECT id FROM tgoods WHERE fname=\"Анальгин\"")).value(0).toLongLong();
    EXPECT_GT(now, first);
    EXPECT_EQ(rows(QStringLiteral("SELECT fgoods_id FROM tgoodsvendors WHERE id=") + QString::number(card)),
              QStringList{QString::number(now)});
}

// Replace mode: every old entry is marked as not consolidated first; those the file names
// again are folded into the new entry, the others stay marked. Manufacturers are untouched.
TEST_F(ImportDirectoryTest, ReplaceModeMarksOldEntriesAndFoldsCounterparts)
{
    const qint64 oldAspirin = goods(QStringLiteral("Аспирин"), 0);
    const qint64 oldOther = goods(QStringLiteral("Старое имя"), 1);
    const qint64 vendor = sql(QStringLiteral("INSERT INTO tvendors(fname,ftype) VALUES(\"Байер\",0) RETURNING id"));
    const qint64 card = sql(QStringLiteral("INSERT INTO tgoodsvendors(fgoods_id,fvendors_id) VALUES(?,?) RETURNING id"), {oldAspirin, vendor});
    sql(QStringLiteral("INSERT INTO tlistgoods(fname,fgoods_id) VALUES(\"АСПИРИН таб.\",?)"), {oldAspirin});

    const QString path = file(QStringLiteral("new.csv"), QStringLiteral("Наименование\nАспирин\nНовое имя\n"));
    ASSERT_TRUE(pImportDirectoryAndRepair(dm, kGoodsReplace, path, fb));

    const QStringList aspirin = rows(QStringLiteral("SELECT id, ftype FROM tgoods WHERE fname=\"Аспирин\""));
    ASSERT_EQ(aspirin.size(), 1);
    const qint64 newAspirin = aspirin[0].section(QLatin1Char('|'), 0, 0).toLongLong();
    EXPECT_GT(newAspirin, oldAspirin);
    EXPECT_EQ(aspirin[0].section(QLatin1Char('|'), 1), QStringLiteral("0"));
    EXPECT_EQ(rows(QStringLiteral("SELECT fgoods_id FROM tgoodsvendors WHERE id=") + QString::number(card)),
              QStringList{QString::number(newAspirin)});
    EXPECT_EQ(rows(QStringLiteral("SELECT fgoods_id FROM tlistgoods WHERE fname=\"АСПИРИН таб.\"")), QStringList{QString::number(newAspirin)});
    EXPECT_EQ(rows(QStringLiteral("SELECT id, ftype FROM tgoods WHERE fname=\"Старое имя\"")),
              QStringList{QString::number(oldOther) + QStringLiteral("|2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=\"Новое имя\"")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tvendors WHERE id=") + QString::number(vendor)), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE ftype<2 AND fname<>\"\"")).value(0).toInt(),
              rows(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE ftype<2 AND fname IN (\"Аспирин\",\"Новое имя\")")).value(0).toInt())
        << "only the file's entries are standard now";
}

// The extension is compared as written: a valid file under another spelling is refused with
// the message, and nothing is written.
TEST_F(ImportDirectoryTest, ExtensionOtherThanTheListedLowerCaseOnesIsRefused)
{
    const qint64 before = rows(QStringLiteral("SELECT COUNT(*) FROM tgoods")).value(0).toLongLong();
    for (const char* name : {"goods.XLS", "goods.Csv", "goods.TXT", "goods.doc", "goods"}) {
        fb.told.clear();
        const QString path = file(QLatin1String(name), QStringLiteral("Наименование\nАнальгин\n"));
        ImportDirectoryResult r;
        EXPECT_FALSE(pImportDirectory(dm, kGoodsReplace, path, fb, &r)) << name;
        EXPECT_EQ(fb.told, QStringList{QStringLiteral("Такой формат файла не поддерживатся!")}) << name;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tgoods")).value(0).toLongLong(), before);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE ftype=2")), QStringList{QStringLiteral("0")})
        << "replace mode marked nothing";
}

// A file of a heading only imports nothing; a cancelled dialog still runs the repair.
TEST_F(ImportDirectoryTest, CancelledDialogStillRepairsDuplicates)
{
    const qint64 a = goods(QStringLiteral("Дубль"));
    const qint64 b = goods(QStringLiteral("Дубль"));
    ASSERT_TRUE(pImportDirectoryAndRepair(dm, kGoodsAdd, QString(), fb));
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM tgoods WHERE fname=\"Дубль\"")), QStringList{QString::number(std::max(a, b))});
    EXPECT_FALSE(pane().contains(QStringLiteral("Открываем файл для загрузки-")));

    ImportDirectoryResult r;
    EXPECT_TRUE(pImportDirectory(dm, kGoodsAdd, file(QStringLiteral("head.csv"), QStringLiteral("Наименование\n")), fb, &r));
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.inserted, 0);
    EXPECT_FALSE(pane().contains(QStringLiteral("К-ство строк-")));
}

// A database error part-way: the rows before it stay and are committed by the repair that
// follows, and the log says so after the repair, where the user reads last.
TEST_F(ImportDirectoryTest, ErrorPartWayIsLoggedWithWhatWasKept)
{
    dm.disconnectDatabase();
    {
        zfb::Database db;
        db.open(ws.params());
        db.executeImmediate(QStringLiteral("ALTER TABLE tgoods ADD CONSTRAINT chk_import_test CHECK (fname<>\"ПЛОХО\")"));
    }
    connect();
    const QString path = file(QStringLiteral("goods.csv"), QStringLiteral("Наименование\nОдин\nДва\nПЛОХО\nТри\n"));
    ImportDirectoryResult r;
    EXPECT_FALSE(pImportDirectoryAndRepair(dm, kGoodsAdd, path, fb, &r));
    EXPECT_EQ(r.failedRow, 3);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(rows(QStringLiteral("SELECT fname FROM tgoods WHERE fname IN (\"Один\",\"Два\",\"Три\") ORDER BY id")),
              (QStringList{QStringLiteral("Один"), QStringLiteral("Два")}));
    EXPECT_TRUE(fb.told.isEmpty() && prompter.told.isEmpty()) << "logged, no box";

    const QString log = pane();
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка загрузки справочника товаров-"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Импорт справочника прерван на строке-3 из 4; уже добавлено строк-2"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Последняя строка-")));
    ASSERT_FALSE(fb.lines.isEmpty());
    EXPECT_TRUE(fb.lines.last().contains(QStringLiteral("ВНИМАНИЕ! Импорт справочника не завершён: добавлено строк-2 из 4; ошибка на строке-3")))
        << fb.lines.last().toStdString();
    EXPECT_TRUE(log.indexOf(QStringLiteral("КОНЕЦ! Проверка и исправление")) < log.lastIndexOf(QStringLiteral("ВНИМАНИЕ!")));

    // Replace mode failing at its first row: the old entries stay marked, and that is said too.
    fb.lines.clear();
    EXPECT_FALSE(pImportDirectoryAndRepair(dm, kGoodsReplace, file(QStringLiteral("bad.csv"), QStringLiteral("Наименование\nПЛОХО\n")), fb, &r));
    EXPECT_TRUE(r.marked);
    EXPECT_EQ(rows(QStringLiteral("SELECT ftype FROM tgoods WHERE fname=\"Один\"")), QStringList{QStringLiteral("2")});
    ASSERT_FALSE(fb.lines.isEmpty());
    EXPECT_TRUE(fb.lines.last().contains(QStringLiteral("ВНИМАНИЕ! Импорт справочника не завершён: добавлено строк-0 из 1; ошибка на строке-1")))
        << fb.lines.last().toStdString();
}

}  // namespace
