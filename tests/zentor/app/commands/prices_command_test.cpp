// zentor --prices: the consolidated list printed without a display, with the markup grid
// and the display mode of the settings file and the filters of the command line.

#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "platform/sheet/read/SheetRead.h"
#include "zentor/db/uSqlScript.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using ztest::zentorExe;

// The result of one --prices run: exit status, the non-empty lines of standard output, and all of
// standard error.
struct CommandRun {
    int status = -1;
    QStringList lines;
    QString err;
};

// --prices is always the first argument. The environment is inherited unchanged, and the result of
// the 60 s wait is not checked.
CommandRun run(const QStringList& args)
{
    QProcess p;
    p.start(zentorExe(), QStringList{QStringLiteral("--prices")} + args);
    p.waitForFinished(60000);
    CommandRun r;
    r.status = p.exitCode();
    // Splitting on '\n' and dropping empty parts means a trailing newline leaves no empty last
    // line in the comparisons.
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(PricesCommand, PrintsTheOffersOfEveryGoodsRowWithTheRetailPriceOfTheSettings)
{
    if (zentorExe().isEmpty())
        GTEST_SKIP() << "zentor is not built";
    ztest::FbWorkspace ws;
    QString error;
    // Two suppliers, one maker and two goods. Goods 601 is offered by both suppliers with ftype 1;
    // 602 only by Бета, with ftype 0 and VAT 20. Only Альфа's line has an order quantity (3).
    ASSERT_TRUE(zentor::fRunSqlStatements(
        ws.params(),
        {QStringLiteral("INSERT INTO tsuppliers (id,fname) VALUES (1,'Альфа')"),
         QStringLiteral("INSERT INTO tsuppliers (id,fname) VALUES (2,'Бета')"),
         QStringLiteral("INSERT INTO tvendors (id,fname,ftype) VALUES (901,'Дарниця',0)"),
         QStringLiteral("INSERT INTO tgoods (id,fname,ftype) VALUES (101,'Цитрамон',0)"),
         QStringLiteral("INSERT INTO tgoods (id,fname,ftype) VALUES (102,'Анальгин',0)"),
         QStringLiteral("INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id) VALUES (601,101,901)"),
         QStringLiteral("INSERT INTO tgoodsvendors (id,fgoods_id,fvendors_id) VALUES (602,102,901)"),
         QStringLiteral("INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,ftype,fnds,forder) VALUES (1,601,50.01,0,1,7,3)"),
         QStringLiteral("INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,ftype,fnds) VALUES (2,601,120,0,1,7)"),
         QStringLiteral("INSERT INTO tprice (fsuppliers_id,fgoodsvendors_id,fprice,fpriceout,ftype,fnds) VALUES (2,602,30,0,0,20)")},
        &error))
        << error.toStdString();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("prices.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The markup grid is switched on. The expected prices fit thresholds 0/50/100 with markups
    // 30/25/20 %: 50.01 × 1.25 = 62.5125 prints as 62.51, and 120 × 1.2 = 144.00.
    f.write((QStringLiteral("[Main]\nchbOnlyGood.Checked=0\nrgTypeLanguage.ItemIndex=0\n[Price]\nchbGradacia.Checked=1\nsgnotNDS00=0\nsgnotNDS01=50\nsgnotNDS02=100\n"
                            "sgnotNDS10=30\nsgnotNDS11=25\nsgnotNDS12=20\n[Database]\nlePathDB.Text=") +
             ws.path() + QLatin1Char('\n'))
                .toUtf8());
    f.close();

    const QString header = QStringLiteral("ID;Наименование;Изготовитель;Поставщик;Цена;Цена(роз.);Цена(реком.);НДС;Наличие;Заказ");
    const struct {
        QStringList args;
        QStringList expected;
    } cases[] = {
        {{}, {header, "601;Цитрамон;Дарниця;Альфа;50.01;62.51;0.00;7;1;3", "601;Цитрамон;Дарниця;Бета;120.00;144.00;0.00;7;1;"}},
        {{"--all"},
         {header, "602;Анальгин;Дарниця;Бета;30.00;30.00;0.00;20;0;", "601;Цитрамон;Дарниця;Альфа;50.01;62.51;0.00;7;1;3",
          "601;Цитрамон;Дарниця;Бета;120.00;144.00;0.00;7;1;"}},
        {{"--all", "--supplier", "Бета", "--nds", "20"}, {header, "602;Анальгин;Дарниця;Бета;30.00;30.00;0.00;20;0;"}},
        {{"--filter", "цит"}, {header, "601;Цитрамон;Дарниця;Альфа;50.01;62.51;0.00;7;1;3", "601;Цитрамон;Дарниця;Бета;120.00;144.00;0.00;7;1;"}},
        {{"--filter", "6'; DELETE FROM tprice --"}, {header}},
    };
    for (const auto& c : cases) {
        QStringList args{QStringLiteral("--config"), ini};
        args += c.args;
        const CommandRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.lines, c.expected) << c.args.join(QLatin1Char(' ')).toStdString();
    }

    // A supplier without a price list or a VAT rate the box does not offer: no list, words.
    const struct {
        QStringList args;
        QString message;
    } refused[] = {
        {{"--supplier", "Гамма"}, QStringLiteral("Нет прайса поставщика-Гамма\nПоставщики с прайсами-Альфа, Бета\n")},
        {{"--supplier", "альфа"}, QStringLiteral("Нет прайса поставщика-альфа\nПоставщики с прайсами-Альфа, Бета\n")},
        {{"--nds", "13"}, QStringLiteral("Нет такой ставки НДС (0, 7 или 20)-13\n")},
    };
    for (const auto& c : refused) {
        const CommandRun r = run(QStringList{QStringLiteral("--config"), ini} + c.args);
        // A refused value gives status 1, nothing on standard output, and a message ending
        // standard error.
        EXPECT_EQ(r.status, 1) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.endsWith(c.message)) << r.err.toStdString();
    }

    // --sheet: the same list as the comparison sheet, the retail prices of the markup grid,
    // the best price in stock of each row marked; said where and how many rows.
    const QString sheet = dir.filePath(QStringLiteral("cmp.xlsx"));
    const CommandRun written = run({QStringLiteral("--config"), ini, QStringLiteral("--all"), QStringLiteral("--sheet"), sheet});
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    // --sheet prints two lines instead of the list. The first ends with the file path, the second
    // with the row count, here 2.
    ASSERT_EQ(written.lines.size(), 2) << written.lines.join('\n').toStdString();
    EXPECT_TRUE(written.lines[0].endsWith(QLatin1Char('-') + sheet)) << written.lines[0].toStdString();
    EXPECT_TRUE(written.lines[1].endsWith(QStringLiteral("-2"))) << written.lines[1].toStdString();
    zsheet::Table t;
    std::string why;
    ASSERT_TRUE(zsheet::readWorkbookFile(sheet.toStdString(), t, {}, &why)) << why;
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < t.colCount(); ++c)
            cells << QString::fromUtf8(t.plain(r, c).data(), int(t.plain(r, c).size()));
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        return cells.join(QLatin1Char('|'));
    };
    // In the sheet read back, row 5 holds the supplier names at columns 3 and 5.
    EXPECT_EQ(std::string(t.plain(5, 3)), "Альфа");
    EXPECT_EQ(std::string(t.plain(5, 5)), "Бета");
    // Empty trailing cells are trimmed by row(). Анальгин has nothing under Альфа and 30 under
    // Бета.
    EXPECT_EQ(row(7), QStringLiteral("602|Анальгин|Дарниця|||30|0"));
    EXPECT_EQ(row(8), QStringLiteral("601|Цитрамон|Дарниця|62.51|1|144|1"));
    EXPECT_EQ(t.rowCount(), 9);
    // A path whose folder does not exist gives status 1 with an error message and no output lines.
    const CommandRun unwritable =
        run({QStringLiteral("--config"), ini, QStringLiteral("--sheet"), dir.filePath(QStringLiteral("no/such/cmp.xlsx"))});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(unwritable.lines.isEmpty());
    EXPECT_FALSE(unwritable.err.isEmpty());
    // --sheet without a path is a command-line error, status 2, as opposed to the status 1 of
    // refused values.
    EXPECT_EQ(run({QStringLiteral("--sheet")}).status, 2);

    // A workspace that cannot be opened: a message and a failure status.
    QFile g(ini);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The ini is overwritten with only a path to a workspace file that does not exist.
    g.write(QStringLiteral("[Database]\nlePathDB.Text=%1\n").arg(dir.filePath(QStringLiteral("none.fdb"))).toUtf8());
    g.close();
    const CommandRun bad = run({QStringLiteral("--config"), ini});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.lines.isEmpty());
    EXPECT_TRUE(bad.err.contains(QStringLiteral("none.fdb"))) << bad.err.toStdString();
    // --nds without a value is also status 2.
    EXPECT_EQ(run({QStringLiteral("--nds")}).status, 2);
}

}  // namespace
