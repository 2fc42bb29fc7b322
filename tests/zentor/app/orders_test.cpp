// The order routines on a temporary workspace: the order of a supplier frozen into the
// archive and reopened, its unit of work, recalculation, changing and moving quantities,
// deleting, the order form, sending through the SMTP sink by the three methods, and
// quantities loaded from a workbook.
#include "zentor/app/uOrders.h"

#include "common/uExport.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/mail/MailParser.h"
#include "platform/sheet/read/SheetRead.h"
#include "platform/sheet/write/BlankWorkbook.h"
#include "platform/sheet/write/NewWorkbook.h"
#include "tests/support/FbFixture.h"
#include "tests/support/TestSupport.h"
#include "zentor/db/TdmPrice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>

namespace {

using ztest::ScopedEnv;
using ztest::Delivered;
using ztest::deliveredTo;

using zentor::RecordingFeedback;

// Three goods of one manufacturer, offered by two suppliers; Alpha has two ordered lines.
const QStringList kRows = {
    "INSERT INTO tsuppliers (id, fname, femail) VALUES (1001, 'Альфа', 'alpha@example.com')",
    "INSERT INTO tsuppliers (id, fname, femail) VALUES (1002, 'Бета', '')",
    "INSERT INTO tgoods (id, fname, ftype) VALUES (2001, 'Аспирин', 0)",
    "INSERT INTO tgoods (id, fname, ftype) VALUES (2002, 'Бинт', 0)",
    "INSERT INTO tgoods (id, fname, ftype) VALUES (2003, 'Цитрамон', 0)",
    "INSERT INTO tvendors (id, fname, ftype) VALUES (3001, 'Дарница', 0)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id, fmorion) VALUES (4001, 2001, 3001, 777)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id) VALUES (4002, 2002, 3001)",
    "INSERT INTO tgoodsvendors (id, fgoods_id, fvendors_id) VALUES (4003, 2003, 3001)",
    "INSERT INTO tlistgoods (id, fname, fgoods_id) VALUES (4501, 'Бинт стерильный', 2002)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, forder, fcodeout) VALUES (5001, 1001, 4001, 10.555, 1, 5, 3, 11)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, forder, fcodeout, fadd) VALUES (5002, 1001, 4002, 1.5, 1, 2, 10, 12, 'X9')",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, fcodeout) VALUES (5003, 1002, 4001, 9.0, 1, 5, 21)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, fcodeout) VALUES (5004, 1002, 4002, 5.0, 1, 7, 22)",
    "INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal, forder, fcodeout) VALUES (5005, 1002, 4003, 4.0, 0, 1, 2, 23)",
    "UPDATE tattributes SET fname='Аптека', faddress='Киев', fphone='123', femail='shop@example.com'",
};

class OrdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(dm.connectDatabase(ws.path(), QStringLiteral("SYSDBA"), QString(), &error)) << error.toStdString();
        for (const QString& s : kRows)
            exec(s);
    }
    void exec(const QString& sql)
    {
        zfb::Query q(dm.taTemp());
        q.setParamCheck(false);
        q.prepare(sql);
        q.execute();
        dm.commitRetaining();
    }
    QVariant scalar(const QString& sql)
    {
        zfb::Query q(dm.taTemp());
        q.prepare(sql);
        q.open();
        return q.next() ? q.value(0) : QVariant();
    }
    qint64 count(const QString& sql) { return scalar(sql).toLongLong(); }
    // Line key -> quantity of every ordered line.
    std::map<qint64, qint64> ordered()
    {
        std::map<qint64, qint64> out;
        zfb::Query q(dm.taTemp());
        q.prepare(QStringLiteral("SELECT id,forder FROM tprice WHERE forder<>0 ORDER BY id"));
        q.open();
        while (q.next())
            out[q.asInt(0)] = q.asInt(1);
        return out;
    }

    ztest::FbWorkspace ws;
    TdmPrice dm;
    RecordingFeedback fb;
};

// The entry's sum is the sum the suppliers list shows, its items are the ordered lines, the
// supplier is left without ordered lines; reopening it puts every quantity back and leaves
// neither the entry nor its items.
TEST_F(OrdersTest, CreateThenCorrectRoundTrip)
{
    zfb::Dataset& suppliers = dm.ibqSelectSuppliers();
    suppliers.close();
    suppliers.open();
    for (suppliers.first(); !suppliers.eof() && suppliers.asInt(QStringLiteral("ID")) != 1001;)
        suppliers.next();
    ASSERT_FALSE(suppliers.eof());
    const double shown = suppliers.asDouble(QStringLiteral("FSUM"));
    EXPECT_DOUBLE_EQ(shown, 31.67 + 15.0);
    const auto before = ordered();

    qint64 id = 0;
    QString error;
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id, &error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT fsumma FROM torderarch WHERE id=%1").arg(id)).toDouble(), shown);
    EXPECT_EQ(scalar(QStringLiteral("SELECT fsend FROM torderarch WHERE id=%1").arg(id)), QVariant());
    zfb::Query items(dm.taTemp());
    items.prepare(QStringLiteral("SELECT fgoodsvendors_id,fprice,ftotal,fcodeout,fadd FROM torderarchitems WHERE forderarch_id=:id ORDER BY id"));
    items.setInt(QStringLiteral("id"), id);
    items.open();
    QStringList got;
    while (items.next())
        got << QStringLiteral("%1|%2|%3|%4|%5").arg(items.asString(0), items.asString(1), items.asString(2), items.asString(3), items.asString(4));
    EXPECT_EQ(got, (QStringList{"4001|10.555|3|11|", "4002|1.5|10|12|X9"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fsuppliers_id=1001 AND forder>0")), 0);
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5005, 2}})) << "the other supplier keeps its order";

    // An empty order is refused and writes nothing.
    EXPECT_FALSE(zentor::fCreateOrder(dm, 1001, fb, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("Данных по запросу не найдено"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarch")), 1);

    ASSERT_TRUE(zentor::fCorrectOrder(dm, id, fb, &error)) << error.toStdString();
    EXPECT_EQ(ordered(), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarch")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarchitems")), 0);
}

// A failure on the second item leaves neither an entry nor items, and every quantity stays.
TEST_F(OrdersTest, CreateIsOneUnitOfWork)
{
    dm.dbTemp().executeImmediate(QStringLiteral("CREATE EXCEPTION E_TEST_ITEM 'item refused'"));
    dm.dbTemp().executeImmediate(QStringLiteral(
        "CREATE TRIGGER T_TEST_ITEM FOR TORDERARCHITEMS BEFORE INSERT AS BEGIN "
        "IF (NEW.FGOODSVENDORS_ID = 4002) THEN EXCEPTION E_TEST_ITEM; END"));
    const auto before = ordered();
    QString error;
    EXPECT_FALSE(zentor::fCreateOrder(dm, 1001, fb, nullptr, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка-"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("item refused"))) << error.toStdString();
    dm.commitRetaining();  // as the next action would: nothing of the failed one may be kept
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarch")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarchitems")), 0);
    EXPECT_EQ(ordered(), before);
}

// Deleting an entry takes its items along, also where the items have no cascading key.
TEST_F(OrdersTest, DeleteTakesTheItems)
{
    dm.dbTemp().executeImmediate(QStringLiteral("ALTER TABLE TORDERARCHITEMS DROP CONSTRAINT FK_TORDERARCHITEMS_ORDERARCH"));
    qint64 id = 0;
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id));
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarchitems")), 2);
    ASSERT_TRUE(zentor::fDeleteOrder(dm, id, fb));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarch")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarchitems")), 0);
}

// A correction whose goods the supplier no longer offers is refused, the entry kept.
TEST_F(OrdersTest, CorrectionWithoutThePriceLineKeepsTheEntry)
{
    qint64 id = 0;
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id));
    exec(QStringLiteral("DELETE FROM tprice WHERE id=5002"));
    QString error;
    EXPECT_FALSE(zentor::fCorrectOrder(dm, id, fb, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Бинт"))) << error.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarchitems WHERE forderarch_id=%1").arg(id)), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE forder>0 AND fsuppliers_id=1001")), 0);
}

// "Обнулить заказ" asks first and clears only the supplier's quantities on yes.
TEST_F(OrdersTest, ClearAsksFirst)
{
    fb.answers = {false, true};
    EXPECT_FALSE(zentor::fClearOrder(dm, 1001, QStringLiteral("Альфа"), fb));
    EXPECT_EQ(fb.asked, QStringList{QStringLiteral("Вы действительно хотите очистить заказ по поставщику \"Альфа\"?")});
    EXPECT_EQ(fb.destructive, fb.asked);
    EXPECT_EQ(ordered().size(), 3u);
    EXPECT_TRUE(zentor::fClearOrder(dm, 1001, QStringLiteral("Альфа"), fb));
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5005, 2}}));
    QString error;
    EXPECT_FALSE(zentor::fClearOrder(dm, 1001, QStringLiteral("Альфа"), fb, &error));
    EXPECT_EQ(error, QStringLiteral("Данных по запросу не найдено"));
    EXPECT_EQ(fb.asked.size(), 2);
}

// One goods ordered from two suppliers ends on one line: the present one with the highest
// FTOTAL, then the lowest price; the later quantity stays. A goods nobody has at present
// keeps its quantity.
TEST_F(OrdersTest, RecalculationKeepsOneLinePerGoods)
{
    exec(QStringLiteral("UPDATE tprice SET forder=4 WHERE id=5003"));  // Аспирин: 5001 and 5003, both FTOTAL 5
    exec(QStringLiteral("UPDATE tprice SET forder=6 WHERE id=5004"));  // Бинт: 5002 FTOTAL 2 at 1.5, 5004 FTOTAL 7 at 5.0
    exec(QStringLiteral("INSERT INTO tprice (id, fsuppliers_id, fgoodsvendors_id, fprice, ftype, ftotal) VALUES (5006, 1001, 4001, 1.0, 0, 99)"));
    QString error;
    ASSERT_TRUE(zentor::fRecalcOrders(dm, fb, &error)) << error.toStdString();
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5003, 4}, {5004, 6}, {5005, 2}}));
    EXPECT_EQ(fb.highestTotal, 5);
    EXPECT_EQ(fb.lastTotal, 0) << "the bar is reset";
}

// "Изменить" takes whole numbers only and changes the line of that supplier and code.
TEST_F(OrdersTest, ChangeTakesWholeNumbersOnly)
{
    exec(QStringLiteral("UPDATE tprice SET forder=3 WHERE id=5003"));  // same goods and quantity at Beta
    for (const char* bad : {"2.5", "abc", "-1", "", "1e3"}) {
        QString error;
        EXPECT_FALSE(zentor::fChangeOrder(dm, 1001, 4001, 11, 3, QString::fromUtf8(bad), fb, &error)) << bad;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Неверное количество-"))) << bad;
    }
    EXPECT_EQ(ordered().at(5001), 3);
    ASSERT_TRUE(zentor::fChangeOrder(dm, 1001, 4001, 11, 3, QStringLiteral(" 8 "), fb));
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5001, 8}, {5002, 10}, {5003, 3}, {5005, 2}}));
    ASSERT_TRUE(zentor::fChangeOrder(dm, 1001, 4001, 11, 8, QStringLiteral("0"), fb));
    EXPECT_EQ(ordered().count(5001), 0u);
}

// The double click moves the quantity to the clicked line and clears the goods elsewhere.
TEST_F(OrdersTest, MoveToAnotherSupplier)
{
    exec(QStringLiteral("UPDATE tprice SET forder=1 WHERE id=5003"));
    ASSERT_TRUE(zentor::fMoveOrder(dm, 4001, 5003, 3, fb));
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5002, 10}, {5003, 3}, {5005, 2}}));
}

// The form opens for the user without a target, or is saved to the chosen file.
TEST_F(OrdersTest, FormOpensOrIsSaved)
{
    qint64 id = 0;
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id));
    QTemporaryDir dir;
    QStringList opened;
    zexport::ScopedOpener opener([&](const QString&, const QString& file) { opened << file; return true; }, dir.path());
    const QString blanks = ztest::sourceDir() + QStringLiteral("/blanks");
    ASSERT_TRUE(zentor::fOrderForm(dm, id, QString(), blanks, fb));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(opened.first()).isFile());
    const QString saved = dir.filePath(QStringLiteral("saved.xlsx"));
    ASSERT_TRUE(zentor::fOrderForm(dm, id, saved, blanks, fb));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(saved).isFile());
    QString error;
    EXPECT_FALSE(zentor::fOrderForm(dm, id + 100, saved, blanks, fb, &error));
    EXPECT_TRUE(QFileInfo(saved).isFile()) << "a failed form leaves the old file";
}

// With the blank folder of a new installation (empty), the form comes from the program's
// own blanks; with no blank anywhere the log says so and the form is written plain; a
// filled form is never saved over the blank.
TEST_F(OrdersTest, FormFindsTheProgramsOwnBlank)
{
    qint64 id = 0;
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id));
    ztest::ProgramFolder home;
    const QString emptyFolder = home.file("xls");
    QDir().mkpath(emptyFolder);
    QDir().mkpath(home.file("blanks"));
    const QString blank = home.file("blanks/order0.xlsx");
    ASSERT_TRUE(QFile::copy(ztest::sourceDir() + "/blanks/order0.xlsx", blank));
    const QString saved = home.file("saved.xlsx");
    auto cell = [&](int row, int col) {
        zsheet::Table t;
        std::string why;
        EXPECT_TRUE(zsheet::readWorkbookFile(saved.toStdString(), t, {}, &why)) << why;
        return std::string(t.plain(row, col));
    };

    ASSERT_TRUE(zentor::fOrderForm(dm, id, saved, emptyFolder, fb));
    EXPECT_EQ(cell(9, 3), "Наименование") << "the blank's heading row";
    EXPECT_EQ(cell(0, 3), "Аптека");
    EXPECT_TRUE(fb.lines.filter("Не найден бланк").isEmpty());

    QFile::remove(blank);
    ASSERT_TRUE(zentor::fOrderForm(dm, id, saved, emptyFolder, fb));
    EXPECT_EQ(cell(9, 3), "") << "plain form";
    EXPECT_EQ(cell(10, 3), "Бинт");
    EXPECT_EQ(fb.lines.filter("Не найден бланк-order0.xls").size(), 1) << fb.lines.join('\n').toStdString();

    ASSERT_TRUE(QFile::copy(ztest::sourceDir() + "/blanks/order0.xlsx", blank));
    const QByteArray before = [&] { QFile f(blank); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QString error;
    EXPECT_FALSE(zentor::fOrderForm(dm, id, blank, emptyFolder, fb, &error));
    EXPECT_TRUE(error.startsWith("Заполненный документ нельзя записать на место бланка-")) << error.toStdString();
    QFile f(blank);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Mail settings and the supplier's mailbox are checked before anything is written or sent.
TEST_F(OrdersTest, SendNeedsMailSettingsAndAMailbox)
{
    qint64 alpha = 0, beta = 0;
    exec(QStringLiteral("UPDATE tprice SET forder=1 WHERE id=5003"));
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &alpha));
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1002, fb, &beta));
    QTemporaryDir dir;
    zentor::SendOrderContext c;
    c.blankFolder = ztest::sourceDir() + QStringLiteral("/blanks");
    c.formFile = dir.filePath(QStringLiteral("order0.xlsx"));
    c.keyFile = dir.filePath(QStringLiteral("zentor.key"));
    const QString missing = QStringLiteral("Отсутствуют настройки эл.почты");
    exec(QStringLiteral("DELETE FROM tconfig_email"));
    QString error;
    EXPECT_FALSE(zentor::fSendOrder(dm, alpha, c, fb, &error));
    EXPECT_EQ(error, missing);
    exec(QStringLiteral("INSERT INTO tconfig_email (id, fname, femail, fsmtp_host, fsmtp_port, fsmtp_login, fsmtp_pass) "
                        "VALUES (1, 'Аптека', 'shop@example.com', 'localhost', 2525, 'user', '')"));
    EXPECT_FALSE(zentor::fSendOrder(dm, alpha, c, fb, &error)) << "no password";
    EXPECT_EQ(error, missing);
    exec(QStringLiteral("UPDATE tconfig_email SET fsmtp_pass='secret'"));
    // The supplier's missing address has a text of its own, naming the supplier and where
    // the address is set.
    EXPECT_FALSE(zentor::fSendOrder(dm, beta, c, fb, &error)) << "Beta has no mailbox";
    EXPECT_EQ(error, QStringLiteral("Не указан адрес эл.почты поставщика-\"Бета\". Адрес задаётся в справочнике "
                                    "\"Поставщики\" (меню \"Справочники\")"));
    EXPECT_EQ(fb.told.last(), error);
    EXPECT_FALSE(QFileInfo::exists(c.formFile));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM torderarch WHERE fsend=1")), 0);
    EXPECT_TRUE(fb.asked.isEmpty());
}

// An order already sent is sent again only when the user says so; the question has No as
// its default. No leaves the entry as it was and writes no form; an unsent order is sent
// without a question.
TEST_F(OrdersTest, SendingASentOrderAgainIsAsked)
{
    qint64 id = 0, fresh = 0;
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id));
    exec(QStringLiteral("UPDATE tprice SET forder=1 WHERE id=5001"));
    ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &fresh));
    exec(QStringLiteral("UPDATE torderarch SET fsend=1,fdate='2026-03-04 10:20:00' WHERE id=%1").arg(id));
    // Nothing listens on the port: "без проверки" marks the entry sent all the same.
    exec(QStringLiteral("DELETE FROM tconfig_email"));
    exec(QStringLiteral("INSERT INTO tconfig_email (id, fname, femail, fsmtp_host, fsmtp_port, fsmtp_login, fsmtp_pass) "
                        "VALUES (1, 'Аптека', 'shop@example.com', '127.0.0.1', 1, 'user', 'secret')"));
    QTemporaryDir dir;
    zentor::SendOrderContext c;
    c.method = zentor::SendMethod::WithoutCheck;
    c.blankFolder = ztest::sourceDir() + QStringLiteral("/blanks");
    c.formFile = dir.filePath(QStringLiteral("order0.xlsx"));
    c.keyFile = dir.filePath(QStringLiteral("zentor.key"));
    auto sentAt = [&](qint64 key) { return scalar(QStringLiteral("SELECT fdate FROM torderarch WHERE id=%1").arg(key)).toDateTime(); };

    fb.answers = {false};
    QString error;
    EXPECT_FALSE(zentor::fSendOrder(dm, id, c, fb, &error));
    ASSERT_EQ(fb.asked.size(), 1);
    EXPECT_EQ(fb.destructive, fb.asked);
    EXPECT_EQ(fb.asked.first(), QStringLiteral("Заказ уже отправлен-ORDER-%1 \"Альфа\" 04.03.2026 10:20. "
                                               "Отправить его ещё раз?").arg(id));
    EXPECT_FALSE(QFileInfo::exists(c.formFile));
    EXPECT_EQ(sentAt(id), QDateTime(QDate(2026, 3, 4), QTime(10, 20)));

    fb.answers = {true};
    EXPECT_TRUE(zentor::fSendOrder(dm, id, c, fb, &error)) << error.toStdString();
    EXPECT_EQ(fb.asked.size(), 2);
    EXPECT_GT(sentAt(id), QDateTime(QDate(2026, 3, 4), QTime(10, 20)));

    EXPECT_TRUE(zentor::fSendOrder(dm, fresh, c, fb, &error)) << error.toStdString();
    EXPECT_EQ(fb.asked.size(), 2) << "an unsent order is not asked about";
}

// --- sending through the SMTP sink ---

// Each method sends the form with the subject "ORDER-" + key to the supplier's mailbox; the
// attachment holds the order's lines cell by cell. A server that refuses the recipient still
// leaves the entry sent with "без проверки", and unsent with the other two.
TEST_F(OrdersTest, SendByEachMethodThroughTheSink)
{
    ZT_SERVER_SETTING(port, "ZT_SMTP_PORT");
    ZT_SERVER_SETTING(user, "ZT_SMTP_USER");
    ZT_SERVER_SETTING(password, "ZT_SMTP_PASSWORD");
    ZT_SERVER_SETTING(messages, "ZT_SMTP_MESSAGES");
    // The localised sender insists on a well-known port: 2525 is routed to the sink.
    ScopedEnv route("ZENTOR_CONNECT_TO", "mail.test:2525:127.0.0.1:" + port);
    exec(QStringLiteral("DELETE FROM tconfig_email"));
    exec(QStringLiteral("INSERT INTO tconfig_email (id, fname, femail, fsmtp_host, fsmtp_port, fsmtp_login, fsmtp_pass) "
                        "VALUES (1, 'Аптека', 'shop@example.com', 'mail.test', 2525, '%1', '%2')").arg(user, password));
    QTemporaryDir dir;
    zentor::SendOrderContext c;
    c.blankFolder = ztest::sourceDir() + QStringLiteral("/blanks");
    c.formFile = dir.filePath(QStringLiteral("order0.xlsx"));
    c.keyFile = dir.filePath(QStringLiteral("zentor.key"));

    const struct {
        zentor::SendMethod method;
        bool refused;
        bool markedSent;
    } cases[] = {
        {zentor::SendMethod::WithoutCheck, false, true}, {zentor::SendMethod::WithCheck, false, true},
        {zentor::SendMethod::Localized, false, true},    {zentor::SendMethod::WithoutCheck, true, true},
        {zentor::SendMethod::WithCheck, true, false},    {zentor::SendMethod::Localized, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "method " << int(k.method) << (k.refused ? " refused" : ""));
        const QString mailbox = QStringLiteral("s-") + QUuid::createUuid().toString(QUuid::Id128).left(16) +
                                (k.refused ? QStringLiteral("@refused.example") : QStringLiteral("@example.com"));
        exec(QStringLiteral("UPDATE tsuppliers SET femail='%1' WHERE id=1001").arg(mailbox));
        exec(QStringLiteral("UPDATE tprice SET forder=3 WHERE id=5001"));
        exec(QStringLiteral("UPDATE tprice SET forder=10 WHERE id=5002"));
        qint64 id = 0;
        ASSERT_TRUE(zentor::fCreateOrder(dm, 1001, fb, &id));
        c.method = k.method;
        QString error;
        EXPECT_EQ(zentor::fSendOrder(dm, id, c, fb, &error), k.markedSent) << error.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COALESCE(fsend,0) FROM torderarch WHERE id=%1").arg(id)), k.markedSent ? 1 : 0);
        if (!k.markedSent) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка отправки сообщения-"))) << error.toStdString();
        }
        if (k.refused)
            continue;

        const Delivered d = deliveredTo(mailbox);
        ASSERT_TRUE(d.found);
        znet::ReceivedMail mail;
        std::string why;
        ASSERT_TRUE(znet::parseMail(d.raw, &mail, &why)) << why;
        EXPECT_EQ(QString::fromStdString(mail.subject), QStringLiteral("ORDER-") + QString::number(id));
        const znet::ReceivedPart* form = nullptr;
        for (const auto& p : mail.parts)
            if (p.fileName == "order0.xlsx")
                form = &p;
        ASSERT_NE(form, nullptr);
        const QString got = dir.filePath(QStringLiteral("got.xlsx"));
        QFile out(got);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(form->content.data(), qint64(form->content.size()));
        out.close();

        zsheet::Table t;
        ASSERT_TRUE(zsheet::readWorkbookFile(got.toStdString(), t, {}, &why)) << why;
        EXPECT_EQ(t.plain(0, 3), "Аптека");
        EXPECT_EQ(t.plain(3, 3), "shop@example.com");
        // Rows 11 and 12: position, code, Morion code, name, quantity, price; then the formula.
        std::map<std::string, std::vector<std::string>> rows;
        for (int r = 10; r <= 11; ++r)
            rows[std::string(t.plain(r, 3))] = {std::string(t.plain(r, 1)), std::string(t.plain(r, 2)), std::string(t.plain(r, 4)),
                                                std::string(t.plain(r, 5))};
        EXPECT_EQ(rows, (std::map<std::string, std::vector<std::string>>{{"Аспирин", {"11", "777", "3", "10.56"}},
                                                                       {"Бинт", {"X9", "", "10", "1.5"}}}));
        EXPECT_EQ(t.plain(10, 0), "0");
        EXPECT_EQ(t.plain(11, 0), "1");
        zsheet::BlankWorkbook wb;
        ASSERT_TRUE(wb.open(got.toStdString(), &why)) << why;
        EXPECT_EQ(wb.cellFormula(11, 7), "E11*F11");
        EXPECT_EQ(wb.cellFormula(12, 7), "E12*F12");
    }
}

// --- an order from a file ---

// Exact names first, then aliases, the cheapest line; a name differing only in letter case
// is not found and listed in the file; the duplicate names repair runs afterwards.
TEST_F(OrdersTest, LoadOrderFromAWorkbook)
{
    exec(QStringLiteral("INSERT INTO tgoods (id, fname, ftype) VALUES (2010, 'Дубль', 0)"));
    exec(QStringLiteral("INSERT INTO tgoods (id, fname, ftype) VALUES (2011, 'Дубль', 0)"));
    exec(QStringLiteral("UPDATE tprice SET forder=null"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.xlsx"));
    {
        using zsheet::CellValue;
        zsheet::NewWorkbook wb(file.toStdString());
        ASSERT_TRUE(wb.ok());
        wb.writeRow(1, {CellValue::str("Товар"), CellValue::str("Кол-во")});
        wb.writeRow(2, {CellValue::str("Аспирин"), CellValue::num(2)});           // 5003 at 9.0, not 5001 at 10.555
        wb.writeRow(3, {CellValue::str("аспирин"), CellValue::num(1)});           // letter case differs
        wb.writeRow(4, {CellValue::str("Бинт стерильный"), CellValue::num(5)});   // alias of Бинт: 5002 at 1.5
        wb.writeRow(5, {CellValue::str("Нет такого"), CellValue::num(4)});
        std::string err;
        ASSERT_TRUE(wb.close(&err)) << err;
    }
    const QString list = dir.filePath(QStringLiteral("notfount.txt"));
    QStringList notFound;
    QString error;
    ASSERT_TRUE(zentor::fLoadOrder(dm, file, list, fb, &notFound, &error)) << error.toStdString();
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5002, 5}, {5003, 2}}));
    EXPECT_EQ(notFound, (QStringList{"аспирин", "Нет такого"}));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringDecoder cp1251("windows-1251");
    EXPECT_EQ(QString(cp1251.decode(f.readAll())), QStringLiteral("аспирин\r\nНет такого\r\n"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname='Дубль'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT id FROM tgoods WHERE fname='Дубль'")), 2011);
}

// A quantity that is no whole number ends the import at its row; the rows before it stay.
TEST_F(OrdersTest, LoadOrderStopsAtABadRow)
{
    exec(QStringLiteral("UPDATE tprice SET forder=null"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("Товар;Кол-во\r\nЦитрамон;3\r\nАспирин;два\r\nБинт;1\r\n").toUtf8());
    out.close();
    QString error;
    EXPECT_FALSE(zentor::fLoadOrder(dm, file, dir.filePath(QStringLiteral("notfount.txt")), fb, nullptr, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка в строке-3 "))) << error.toStdString();
    EXPECT_EQ(ordered(), (std::map<qint64, qint64>{{5005, 3}}));
}

}  // namespace
