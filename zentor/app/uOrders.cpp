/*
 * Keeps the order quantities of the price lines (tprice.forder) and the order archive in step, and
 * mails archived orders to suppliers. Most routines check the connection, then make their changes
 * inside a UnitOfWork: a savepoint on the data module's taTemp transaction that commit() releases
 * and commits retaining, and that the destructor rolls back when commit() was not reached.
 * Exceptions are caught as std::exception and turned by failed/fail into a logged text that is
 * also handed back in *error; a Refusal carries its user text unchanged. fCreateOrder freezes a
 * supplier's lines into torderarch/torderarchitems, and fCorrectOrder puts them back and deletes
 * the entry. fSendOrder writes the form through writeOrderForm, mails it, then marks the entry
 * with fConfigSending.
 */
#include "zentor/app/uOrders.h"

#include "common/uBlanks.h"
#include "common/mail/uEmail.h"
#include "common/uExport.h"
#include "common/uExportRead.h"
#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "common/uUtils.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/matching/uRepairs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>

#include <cmath>
#include <limits>
#include <vector>

namespace zentor {

namespace {

// The one savepoint name that every UnitOfWork sets, rolls back to and releases.
const QString kSavepoint = QStringLiteral("ZENTOR_ORDERS");
// The blank's file name, both looked up by fFindBlank and guarded against by fIsBlankPlace.
const QString kOrderBlank = QStringLiteral("order0.xls");

// The order form of an archive entry from the blank the lookup finds (a plain form when it
// finds none), into `target` (empty: opened for the user). A target where a blank is
// looked for is refused before anything is written.
bool writeOrderForm(TdmPrice& dm, qint64 archiveId, const QString& target, const QString& blankFolder, Feedback& fb,
                    QString* why)
{
    if (fIsBlankPlace(target, blankFolder, kOrderBlank)) {
        *why = fTrs(QStringLiteral("Заполненный документ нельзя записать на место бланка-")) + QDir::toNativeSeparators(target);
        // The refusal is logged here and returned in *why, so callers only have to pass the text
        // on.
        pWriteLog(*why, fb);
        return false;
    }
    const QString blank = fFindBlank(blankFolder, kOrderBlank, fb);
    return fExportBlank1Excel(target, blank, archiveId, fb, dm.ibqTemp(), dm.ibtAttributes(), why);
}

// A failure raised inside a routine with a text for the user (already translated).
struct Refusal : std::runtime_error {
    // what() holds the text converted to std::string, while the QString is kept as it is, so
    // failed() can show it without the "Ошибка-" prefix.
    explicit Refusal(const QString& text) : std::runtime_error(text.toStdString()), text(text) {}
    QString text;
};

// For statements that have no parameters and no result, such as the savepoint commands and the
// bulk clear in fRecalcOrders; errors from prepare or execute propagate to the caller.
void runFixed(zfb::Transaction& tr, const QString& sql)
{
    zfb::Query q(tr);
    q.prepare(sql);
    q.execute();
}

// The work of one action: a savepoint of the module's transaction, kept and committed
// retaining by commit(), rolled back when the scope ends without it.
class UnitOfWork {
public:
    // If the SAVEPOINT statement throws, the object is never constructed, so no destructor runs
    // and nothing is rolled back.
    explicit UnitOfWork(TdmPrice& dm) : m_dm(dm) { runFixed(m_dm.taTemp(), QStringLiteral("SAVEPOINT ") + kSavepoint); }
    // Runs on every exit from the owning scope: an early return, an exception or a normal end. The
    // errors are only traced, because a destructor that throws while an exception is unwinding
    // ends the program.
    ~UnitOfWork()
    {
        if (m_done)
            return;
        try {
            runFixed(m_dm.taTemp(), QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
            runFixed(m_dm.taTemp(), QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + QStringLiteral(" ONLY"));
        } catch (const std::exception& e) {
            zlog::trace(QStringLiteral("ERROR uOrders.UnitOfWork rollback-") + zfb::errorText(e));
        }
    }
    void commit()
    {
        // The release comes before m_done is set, so a release that throws still leaves the
        // destructor to roll back. Once the savepoint is released there is nothing left to roll
        // back to, and commitRetaining makes the work permanent.
        runFixed(m_dm.taTemp(), QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint + QStringLiteral(" ONLY"));
        m_done = true;
        m_dm.commitRetaining();
    }
    // A copy would run the rollback a second time from its own destructor.
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

private:
    TdmPrice& m_dm;
    bool m_done = false;
};

// Logs the text, passing box on to pWriteLog, then stores it through setError, whose result the
// routines return on their failure paths.
bool fail(Feedback& fb, QString* error, const QString& text, bool box = false)
{
    pWriteLog(text, fb, box);
    return setError(error, text);
}

bool failed(Feedback& fb, QString* error, const std::exception& e, bool box = false)
{
    // A Refusal is already worded for the user; any other exception gets the "Ошибка-" prefix in
    // front of zfb::errorText.
    if (auto* r = dynamic_cast<const Refusal*>(&e))
        return fail(fb, error, r->text, box);
    return fail(fb, error, fTrs(QStringLiteral("Ошибка-")) + zfb::errorText(e), box);
}

// Checked before any query is prepared, so a disconnected module gets a clear message instead of a
// driver error.
bool requireConnection(TdmPrice& dm, Feedback& fb, QString* error)
{
    if (dm.connected())
        return true;
    return fail(fb, error, fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")));
}

QString noData() { return fTrs(QStringLiteral("Данных по запросу не найдено")); }

// Lines whose forder is null are not counted, because null>0 is not true in SQL. Returns 0 when no
// row comes back.
qint64 orderedLineCount(TdmPrice& dm, qint64 supplierId)
{
    zfb::Query q(dm.taTemp());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM tprice WHERE fsuppliers_id=:id AND forder>0"));
    q.setInt(QStringLiteral("id"), supplierId);
    q.open();
    return q.next() ? q.asInt(0) : 0;
}

// Clears every line of the supplier, not only the ordered ones. The caller provides the UnitOfWork
// around it.
void clearSupplier(TdmPrice& dm, qint64 supplierId)
{
    zfb::Query q(dm.taTemp());
    q.prepare(QStringLiteral("UPDATE tprice SET forder=null WHERE fsuppliers_id=:id"));
    q.setInt(QStringLiteral("id"), supplierId);
    q.execute();
}

// A whole number of 0 or more; false for any other text.
bool parseQuantity(const QString& text, qint64* value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0 || v > std::numeric_limits<int>::max())
        return false;
    *value = v;
    return true;
}

}  // namespace

// --- the order of a supplier -----------------------------------------------------------------

bool fCreateOrder(TdmPrice& dm, qint64 supplierId, Feedback& fb, qint64* archiveId, QString* error)
{
    zlog::trace(QStringLiteral("uOrders.fCreateOrder supplier=") + QString::number(supplierId));
    if (!requireConnection(dm, fb, error))
        return false;
    try {
        // The check runs before the savepoint, so a supplier with nothing ordered opens no unit of
        // work.
        if (orderedLineCount(dm, supplierId) == 0)
            return fail(fb, error, noData(), true);
        UnitOfWork unit(dm);
        zfb::Transaction& tr = dm.taTemp();
        // The key is taken first, so the items name their entry by value.
        const qint64 id = dm.dbTemp().genId(tr, QStringLiteral("GEN_TORDERARCH_ID"));
        zfb::Query sum(tr);
        // Each line is rounded to 2 places before the sum: 3 × 1.333 gives 4.00, not 3.999. The
        // count above ensures that at least one row matches.
        sum.prepare(QStringLiteral("SELECT SUM(round(forder*fprice,2)) FROM tprice WHERE fsuppliers_id=:id AND forder>0"));
        sum.setInt(QStringLiteral("id"), supplierId);
        sum.open();
        const double total = sum.next() ? sum.asDouble(0) : 0.0;
        // Closed before the next statements run on the same transaction.
        sum.close();

        zfb::Query arch(tr);
        arch.prepare(QStringLiteral("INSERT INTO torderarch(id,fsuppliers_id,fsumma,fdate)VALUES(:id,:fsuppliers_id,:fsumma,:fdate)"));
        arch.setInt(QStringLiteral("id"), id);
        arch.setInt(QStringLiteral("fsuppliers_id"), supplierId);
        arch.setDouble(QStringLiteral("fsumma"), total);
        arch.setDateTime(QStringLiteral("fdate"), QDateTime::currentDateTime());
        arch.execute();

        // The ordered lines in the order of the list (name, then manufacturer).
        zfb::Query lines(tr);
        lines.prepare(QStringLiteral(
            "SELECT p.fgoodsvendors_id,p.fprice,p.forder,p.fcodeout,p.fadd FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v "
            "WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND gv.fvendors_id=v.id AND p.forder>0 AND "
            "p.fsuppliers_id=:id ORDER BY g.fname,v.fname"));
        lines.setInt(QStringLiteral("id"), supplierId);
        zfb::Query item(tr);
        // The item key comes from the generator inside the insert itself. The statement is
        // prepared once and reused for each line.
        item.prepare(QStringLiteral(
            "INSERT INTO torderarchitems(id,forderarch_id,fgoodsvendors_id,fprice,ftotal,fcodeout,fadd)VALUES "
            "(gen_id(GEN_TORDERARCHITEMS_ID,1),:forderarch_id,:gv_id,:fprice,:ftotal,:fcodeout,:fadd)"));
        lines.open();
        while (lines.next()) {
            // Clearing before each row keeps no value of the previous line behind.
            item.clearParams();
            item.setInt(QStringLiteral("forderarch_id"), id);
            item.setValue(QStringLiteral("gv_id"), lines.value(0));
            item.setValue(QStringLiteral("fprice"), lines.value(1));
            // The quantity is stored in the item's ftotal; fCorrectOrder reads ftotal back into
            // forder.
            item.setValue(QStringLiteral("ftotal"), lines.value(2));
            item.setValue(QStringLiteral("fcodeout"), lines.value(3));
            item.setValue(QStringLiteral("fadd"), lines.value(4));
            item.execute();
        }
        lines.close();
        // The quantities are cleared inside the same unit as the copy, so the archive entry and
        // the cleared lines appear together or not at all.
        clearSupplier(dm, supplierId);
        unit.commit();
        // The key is handed out only after the commit has succeeded.
        if (archiveId)
            *archiveId = id;
        pWriteLog(QStringLiteral("SUCCESS-ORDER-") + QString::number(id), fb);
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

bool fClearOrder(TdmPrice& dm, qint64 supplierId, const QString& supplierName, Feedback& fb, QString* error)
{
    if (!requireConnection(dm, fb, error))
        return false;
    try {
        if (orderedLineCount(dm, supplierId) == 0)
            return fail(fb, error, noData(), true);
        // On No it returns false without setting *error, so the caller cannot tell a refusal from
        // a cancelled question by the text.
        if (!fb.askDestructive(fTrs(QStringLiteral("Вы действительно хотите очистить заказ по поставщику")) + QStringLiteral(" \"") +
                    supplierName + QStringLiteral("\"?")))
            return false;
        // The unit is opened only after the answer, so no savepoint stays open while the user
        // decides.
        UnitOfWork unit(dm);
        clearSupplier(dm, supplierId);
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

bool fRecalcOrders(TdmPrice& dm, Feedback& fb, QString* error)
{
    zlog::trace(QStringLiteral("uOrders.fRecalcOrders"));
    if (!requireConnection(dm, fb, error))
        return false;
    // line is the tprice key, quantity is forder, goods is fgoodsvendors_id.
    struct Pair {
        qint64 line;
        qint64 quantity;
        qint64 goods;
    };
    // The quantities are collected before the clear at the bulk update, because that update
    // removes them from the table.
    std::vector<Pair> pairs;
    try {
        zfb::Transaction& tr = dm.taTemp();
        {
            // Every ordered line, present or not, in the order of the keys: of two quantities
            // of one goods the later one stays.
            zfb::Query q(tr);
            q.prepare(QStringLiteral("SELECT id,forder,fgoodsvendors_id FROM tprice WHERE forder>0 ORDER BY id"));
            q.open();
            while (q.next())
                pairs.push_back({q.asInt(0), q.asInt(1), q.asInt(2)});
        }
        // Nothing is ordered: no unit of work is opened and the call counts as a success.
        if (pairs.empty())
            return true;
        UnitOfWork unit(dm);
        // Every nonzero quantity is cleared here; the collected positive ones are then written
        // back one by one.
        runFixed(tr, QStringLiteral("UPDATE tprice SET forder=null WHERE forder<>0"));
        zfb::Query best(tr);
        // The first row is the chosen line. For lines (ftotal 10, price 5), (10, 4) and (3, 1),
        // the second line comes first.
        best.prepare(QStringLiteral("SELECT id FROM tprice WHERE ftype=1 AND fgoodsvendors_id=:fgoodsvendors_id ORDER by ftotal desc,fprice "));
        zfb::Query set(tr);
        set.prepare(QStringLiteral("UPDATE tprice SET forder=:forder WHERE id=:id"));
        ProgressScope progress(fb, qint64(pairs.size()));
        for (const Pair& p : pairs) {
            // Each pair has its own try: a goods that fails is logged with its key and skipped,
            // the others go on, and the unit still commits.
            try {
                best.setInt(QStringLiteral("fgoodsvendors_id"), p.goods);
                best.open();
                // A goods that no supplier has at present keeps its quantity where it was.
                const qint64 id = best.next() ? best.asInt(0) : p.line;
                best.close();
                // When two pairs of one goods reach the same best line, the later write wins.
                // Quantities 2 (key 5) and then 7 (key 9) leave 7.
                set.setInt(QStringLiteral("forder"), p.quantity);
                set.setInt(QStringLiteral("id"), id);
                set.execute();
            } catch (const std::exception& e) {
                // The query may have failed while open; closing it lets the next pair open it
                // again.
                if (best.isOpen())
                    best.close();
                pWriteLog(fTrs(QStringLiteral("Ошибка-")) + QString::number(p.goods) + QLatin1Char(' ') + zfb::errorText(e), fb);
            }
            progress.step();
        }
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

bool fChangeOrder(TdmPrice& dm, qint64 supplierId, qint64 goodsId, const QVariant& codeOut, qint64 oldQuantity,
                  const QString& text, Feedback& fb, QString* error)
{
    qint64 quantity = 0;
    // The text is checked before the connection, so a bad quantity is refused without any database
    // work.
    if (!parseQuantity(text, &quantity))
        return fail(fb, error, fTrs(QStringLiteral("Неверное количество-")) + text, true);
    if (!requireConnection(dm, fb, error))
        return false;
    try {
        // The supplier's ordered line of the goods; of two such lines the one with the code.
        zfb::Query q(dm.taTemp());
        q.prepare(QStringLiteral(
            "SELECT id,fcodeout FROM tprice WHERE fsuppliers_id=:sid AND fgoodsvendors_id=:gv_id AND forder=:forderold"));
        q.setInt(QStringLiteral("sid"), supplierId);
        q.setInt(QStringLiteral("gv_id"), goodsId);
        q.setInt(QStringLiteral("forderold"), oldQuantity);
        q.open();
        // An invalid QVariant and a null one both mean "no supplier code".
        const bool noCode = !codeOut.isValid() || codeOut.isNull();
        QList<qint64> ids;
        while (q.next()) {
            const bool lineNoCode = q.isNull(1);
            // A line matches when both sides have no code, or both have one and the codes are
            // equal. For codeOut 17, only lines with fcodeout 17 match; for null, only lines whose
            // code is null.
            if (lineNoCode == noCode && (noCode || q.asInt(1) == codeOut.toLongLong()))
                ids << q.asInt(0);
        }
        q.close();
        if (ids.isEmpty())
            return fail(fb, error, noData(), true);
        UnitOfWork unit(dm);
        zfb::Query set(dm.taTemp());
        set.prepare(QStringLiteral("UPDATE tprice SET forder=:forder WHERE id=:id"));
        // Every matching line gets the new quantity. 0 is written as 0, not as null.
        for (qint64 id : ids) {
            set.setInt(QStringLiteral("forder"), quantity);
            set.setInt(QStringLiteral("id"), id);
            set.execute();
        }
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

bool fMoveOrder(TdmPrice& dm, qint64 goodsId, qint64 priceId, qint64 quantity, Feedback& fb, QString* error)
{
    if (!requireConnection(dm, fb, error))
        return false;
    try {
        UnitOfWork unit(dm);
        zfb::Query set(dm.taTemp());
        // The chosen line is set first; the next update skips it with id<> and clears the other
        // lines of the same goods.
        set.prepare(QStringLiteral("UPDATE tprice SET forder=:forder WHERE id=:id"));
        set.setInt(QStringLiteral("forder"), quantity);
        set.setInt(QStringLiteral("id"), priceId);
        set.execute();
        zfb::Query others(dm.taTemp());
        others.prepare(QStringLiteral("UPDATE tprice SET forder=null WHERE id<>:id AND fgoodsvendors_id=:gv_id "));
        others.setInt(QStringLiteral("id"), priceId);
        others.setInt(QStringLiteral("gv_id"), goodsId);
        others.execute();
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

// --- the archive --------------------------------------------------------------------------------

namespace {

void deleteEntry(TdmPrice& dm, qint64 archiveId)
{
    // The items go first: a workspace whose items have no cascading key keeps no orphans.
    zfb::Query items(dm.taTemp());
    items.prepare(QStringLiteral("DELETE FROM torderarchitems WHERE forderarch_id=:id"));
    items.setInt(QStringLiteral("id"), archiveId);
    items.execute();
    zfb::Query entry(dm.taTemp());
    // Runs after the item delete inside the caller's unit, so the entry and its items go together.
    entry.prepare(QStringLiteral("DELETE FROM torderarch WHERE id=:id "));
    entry.setInt(QStringLiteral("id"), archiveId);
    entry.execute();
}

}  // namespace

bool fCorrectOrder(TdmPrice& dm, qint64 archiveId, Feedback& fb, QString* error)
{
    zlog::trace(QStringLiteral("uOrders.fCorrectOrder id=") + QString::number(archiveId));
    if (!requireConnection(dm, fb, error))
        return false;
    try {
        zfb::Transaction& tr = dm.taTemp();
        // The unit is opened before the reads, so every update made for the items, and the delete,
        // roll back together when the correction is refused.
        UnitOfWork unit(dm);
        zfb::Query items(tr);
        // LEFT JOINs keep an item whose goods row is gone; its name then comes back null.
        items.prepare(QStringLiteral(
            "SELECT ai.fgoodsvendors_id,ai.ftotal,ai.fcodeout,oa.fsuppliers_id,g.fname FROM torderarchitems ai "
            "JOIN torderarch oa ON oa.id=ai.forderarch_id LEFT JOIN tgoodsvendors gv ON gv.id=ai.fgoodsvendors_id "
            "LEFT JOIN tgoods g ON g.id=gv.fgoods_id WHERE ai.forderarch_id=:id ORDER BY ai.id"));
        items.setInt(QStringLiteral("id"), archiveId);
        zfb::Query byCode(tr);
        byCode.prepare(QStringLiteral(
            "UPDATE tprice SET forder=:forder WHERE fgoodsvendors_id=:fgoodsvendors_id and fsuppliers_id=:fsuppliers_id AND fcodeout=:fcodeout"));
        zfb::Query byGoods(tr);
        byGoods.prepare(QStringLiteral(
            "UPDATE tprice SET forder=:forder WHERE fgoodsvendors_id=:fgoodsvendors_id and fsuppliers_id=:fsuppliers_id"));
        QStringList missing;
        items.open();
        while (items.next()) {
            qint64 done = 0;
            if (!items.isNull(2)) {
                byCode.setValue(QStringLiteral("forder"), items.value(1));
                byCode.setValue(QStringLiteral("fgoodsvendors_id"), items.value(0));
                byCode.setValue(QStringLiteral("fsuppliers_id"), items.value(3));
                byCode.setValue(QStringLiteral("fcodeout"), items.value(2));
                byCode.execute();
                done = byCode.rowsAffected();
            }
            if (done == 0) {
                byGoods.setValue(QStringLiteral("forder"), items.value(1));
                byGoods.setValue(QStringLiteral("fgoodsvendors_id"), items.value(0));
                byGoods.setValue(QStringLiteral("fsuppliers_id"), items.value(3));
                byGoods.execute();
                done = byGoods.rowsAffected();
            }
            // Not even one line of the supplier took the quantity.
            if (done == 0)
                missing << items.asString(4);
        }
        items.close();
        if (!missing.isEmpty())
            throw Refusal(fTrs(QStringLiteral("В прайсе поставщика нет товаров заказа-")) + missing.join(QStringLiteral(", ")));
        // The entry is deleted only after every item has found a line.
        deleteEntry(dm, archiveId);
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

bool fDeleteOrder(TdmPrice& dm, qint64 archiveId, Feedback& fb, QString* error)
{
    zlog::trace(QStringLiteral("uOrders.fDeleteOrder id=") + QString::number(archiveId));
    if (!requireConnection(dm, fb, error))
        return false;
    try {
        // The unit makes the items and the entry go together; a failure in either keeps both.
        UnitOfWork unit(dm);
        deleteEntry(dm, archiveId);
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
}

bool fOrderForm(TdmPrice& dm, qint64 archiveId, const QString& target, const QString& blankFolder, Feedback& fb,
                QString* error)
{
    if (!requireConnection(dm, fb, error))
        return false;
    // The busy state lasts until the function returns, including while the form is written.
    BusyScope busy(fb);
    QString why;
    if (!writeOrderForm(dm, archiveId, target, blankFolder, fb, &why)) {
        // Besides being logged by writeOrderForm, the reason is shown through tell and returned.
        fb.tell(why);
        return setError(error, why);
    }
    return true;
}

// --- sending ------------------------------------------------------------------------------------

bool fCheckEmail(TdmPrice& dm, const QString& keyFile, OrderMailSettings* settings, QString* error)
{
    const QString missing = fTrs(QStringLiteral("Отсутствуют настройки эл.почты"));
    // None of the failure paths here writes to the log; only *error is set, and the callers decide
    // how to report it.
    if (!dm.connected())
        return setError(error, missing);
    try {
        zfb::Query q(dm.taTemp());
        q.prepare(QStringLiteral("SELECT fname,femail,fsmtp_host,fsmtp_port,fsmtp_login,fsmtp_pass FROM tconfig_email"));
        q.open();
        // Only the first row of tconfig_email is read.
        if (!q.next())
            return setError(error, missing);
        OrderMailSettings s;
        s.fromName = q.asString(0).trimmed();
        s.fromAddress = q.asString(1).trimmed();
        s.host = q.asString(2).trimmed();
        s.port = q.asString(3).trimmed();
        s.login = q.asString(4).trimmed();
        const QString stored = q.asString(5);
        q.close();
        // Host, login and stored password must be non-empty. The sender address and port are not
        // checked here.
        if (s.host.isEmpty() || s.login.isEmpty() || stored.isEmpty())
            return setError(error, missing);
        QString why;
        // The reason from zsecret::reveal is added after the common text.
        if (!zsecret::reveal(stored, keyFile, &s.password, &why))
            return setError(error, missing + QStringLiteral(": ") + why);
        if (s.password.isEmpty())
            return setError(error, missing);
        // *settings is filled only on full success, and then as a whole.
        if (settings)
            *settings = s;
        return true;
    } catch (const std::exception& e) {
        return setError(error, missing + QStringLiteral(": ") + zfb::errorText(e));
    }
}

bool fConfigSending(TdmPrice& dm, qint64 archiveId, Feedback& fb, QString* error)
{
    // Every message of this routine carries the routine's name after the common text.
    const QString prefix = fTrs(QStringLiteral("Ошибка отправки сообщения")) + QStringLiteral("fConfigSending-");
    // No requireConnection here, so that this text, too, gets the prefix.
    if (!dm.connected())
        return fail(fb, error, prefix + fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")), true);
    try {
        UnitOfWork unit(dm);
        zfb::Query q(dm.taTemp());
        // fdate is overwritten with the moment of sending.
        q.prepare(QStringLiteral("UPDATE torderarch SET fdate=:fdate,fsend=1 WHERE id=:id"));
        q.setDateTime(QStringLiteral("fdate"), QDateTime::currentDateTime());
        q.setInt(QStringLiteral("id"), archiveId);
        q.execute();
        // With no matching row nothing changed; the throw turns it into a message such as
        // "ORDER-42: no such order".
        if (q.rowsAffected() == 0)
            throw std::runtime_error("ORDER-" + std::to_string(archiveId) + ": no such order");
        unit.commit();
        return true;
    } catch (const std::exception& e) {
        return fail(fb, error, prefix + zfb::errorText(e), true);
    }
}

bool fSendOrder(TdmPrice& dm, qint64 archiveId, const SendOrderContext& context, Feedback& fb, QString* error)
{
    zlog::trace(QStringLiteral("uOrders.fSendOrder id=") + QString::number(archiveId) + QStringLiteral(" method=") +
                QString::number(int(context.method)));
    BusyScope busy(fb);
    OrderMailSettings mail;
    QString why;
    // The mail settings are checked before any query on the order. Their text is logged through
    // fail.
    if (!fCheckEmail(dm, context.keyFile, &mail, &why))
        return fail(fb, error, why, true);
    QString mailbox, supplier;
    bool sentBefore = false;
    QDateTime sentAt;
    // Without a matching row, mailbox stays empty, so a missing entry stops at the mailbox check
    // with an empty supplier name.
    try {
        zfb::Query q(dm.taTemp());
        q.prepare(QStringLiteral("SELECT sp.femail,sp.fname,oa.fsend,oa.fdate FROM torderarch oa,tsuppliers sp "
                                 "WHERE sp.id=oa.fsuppliers_id AND oa.id=:id"));
        q.setInt(QStringLiteral("id"), archiveId);
        q.open();
        if (q.next()) {
            mailbox = q.asString(0).trimmed();
            supplier = q.asString(1).trimmed();
            // Only fsend equal to 1 counts as sent before.
            sentBefore = q.asInt(2) == 1;
            sentAt = q.value(3).toDateTime();
        }
    } catch (const std::exception& e) {
        return failed(fb, error, e, true);
    }
    // The supplier's address is a setting of the supplier, not of the mail: the user is told
    // whose address is missing and where it is set.
    if (mailbox.isEmpty())
        return fail(fb, error,
                    fTrs(QStringLiteral("Не указан адрес эл.почты поставщика")) + QStringLiteral("-\"") + supplier +
                        QStringLiteral("\". ") +
                        fTrs(QStringLiteral("Адрес задаётся в справочнике \"Поставщики\" (меню \"Справочники\")")),
                    true);
    if (sentBefore) {
        const QString question = fTrs(QStringLiteral("Заказ уже отправлен")) + QStringLiteral("-ORDER-") +
                                 QString::number(archiveId) + QStringLiteral(" \"") + supplier + QStringLiteral("\" ") +
                                 sentAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(". ") +
                                 fTrs(QStringLiteral("Отправить его ещё раз?"));
        // On No the question is logged with the answer and false is returned, with *error left
        // unset.
        if (!fb.askDestructive(question)) {
            pWriteLog(question + QStringLiteral(" - ") + fTrs(QStringLiteral("Нет")), fb);
            return false;
        }
    }

    // The form is written again before every send, overwriting formFile.
    if (!writeOrderForm(dm, archiveId, context.formFile, context.blankFolder, fb, &why))
        return fail(fb, error, why, true);

    const QString subject = QStringLiteral("ORDER-") + QString::number(archiveId);
    const QString sendError = fTrs(QStringLiteral("Ошибка отправки сообщения"));
    bool sent = false;
    switch (context.method) {
    // sent is set to true whatever the mailer did, so the entry is always marked sent.
    case SendMethod::WithoutCheck:
        // The outcome is not looked at: the sender shows its own failures.
        pMailSendFile(context.formFile, mailbox, subject, mail.fromName, mail.fromAddress, mail.host, mail.port,
                      mail.login, mail.password, QStringLiteral("ebody"), fb);
        sent = true;
        break;
    case SendMethod::WithCheck:
        sent = fMailSendFile(context.formFile, mailbox, subject, mail.fromName, mail.fromAddress, mail.host, mail.port,
                             mail.login, mail.password, QStringLiteral("ebody"), fb, &why);
        // This path passes no box flag, so fail uses its default of false.
        if (!sent)
            return fail(fb, error, sendError + QLatin1Char('-') + why);
        break;
    case SendMethod::Localized:
        try {
            bool portOk = false;
            // A port text that is not a number is passed on as 0.
            const int port = mail.port.toInt(&portOk);
            // One recipient, no copies, an empty body and the form as the only attachment.
            sent = fSendEmail_SMTP(mail.fromName, mail.fromAddress, mail.host, mail.login, mail.password, portOk ? port : 0,
                                   {mailbox}, {}, {}, subject, QString(), {context.formFile});
        } catch (const EEmailError& e) {
            return fail(fb, error, sendError + QLatin1Char('-') + e.message(), true);
        } catch (const std::exception& e) {
            return fail(fb, error, sendError + QLatin1Char('-') + zfb::errorText(e), true);
        }
        if (!sent)
            return fail(fb, error, sendError, true);
        break;
    }
    // The result is that of the marking: a mail that went out but could not be marked still
    // returns false.
    return fConfigSending(dm, archiveId, fb, error);
}

// --- order from a file --------------------------------------------------------------------------

QString fNotFoundFile(const QString& exportFolder)
{
    // The file name is appended straight to what fExportFolder returns.
    return fExportFolder(exportFolder) + QStringLiteral("notfount.txt");
}

bool fLoadOrder(TdmPrice& dm, const QString& fileName, const QString& notFoundFile, Feedback& fb, QStringList* notFound,
                QString* error)
{
    pWriteLog(QStringLiteral("fLoadOrder"), fb);
    if (!requireConnection(dm, fb, error))
        return false;
    StrGrid grid;
    QString why;
    // A workbook that cannot be read ends the import before any row is touched.
    if (!pXlsToStrGrid(fileName, grid, fb, CellForm::Plain, &why))
        return fail(fb, error, why, true);

    QStringList missing;
    // ok and failure carry a failure out of the try, so the not-found file and the repair still
    // run before it is reported.
    bool ok = true;
    QString failure;
    try {
        zfb::Transaction& tr = dm.taTemp();
        zfb::Query byName(tr);
        // Ordered by price within a name, so the first exact match is the cheapest line.
        byName.prepare(QStringLiteral(
            "SELECT p.id,g.fname FROM tprice p,tgoodsvendors gv,tgoods g WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id "
            "AND g.fname=:fname ORDER BY g.fname,p.fprice"));
        zfb::Query byAlias(tr);
        byAlias.prepare(QStringLiteral(
            "SELECT p.id,lg.fname FROM tprice p,tgoodsvendors gv,tlistgoods lg WHERE p.fgoodsvendors_id=gv.id AND "
            "gv.fgoods_id=lg.fgoods_id AND lg.fname=:fname ORDER BY lg.fname,p.fprice"));
        zfb::Query set(tr);
        set.prepare(QStringLiteral("UPDATE tprice SET forder=:forder WHERE id=:id"));
        // The first line whose text is exactly the name (the database's comparison may
        // ignore trailing blanks or letter case).
        auto find = [](zfb::Query& q, const QString& name, qint64* id) {
            q.setText(QStringLiteral("fname"), name);
            q.open();
            bool found = false;
            while (!found && q.next())
                if (q.asString(1) == name) {
                    *id = q.asInt(0);
                    found = true;
                }
            q.close();
            return found;
        };
        // Counts the rows after the heading, and 0 when the grid has only the heading or nothing.
        ProgressScope progress(fb, grid.rowCount() > 1 ? grid.rowCount() - 1 : 0);
        // Row 0 is the heading. Column 0 holds the name and column 1 the quantity.
        for (int r = 1; r < grid.rowCount(); ++r) {
            progress.step();
            const QString name = grid.cells(0, r);
            const QString amount = grid.cells(1, r);
            // Fully blank rows are skipped and not listed as missing.
            if (name.trimmed().isEmpty() && amount.trimmed().isEmpty())
                continue;
            try {
                qint64 quantity = 0;
                bool whole = parseQuantity(amount, &quantity);
                if (!whole) {
                    // A workbook may hold the number as "3.0".
                    bool number = false;
                    // A comma is read as the decimal point: "3,0" gives 3, while "3.5" and "-1"
                    // stay refused.
                    const double d = QString(amount).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&number);
                    if (number && d >= 0 && d <= std::numeric_limits<int>::max() && std::floor(d) == d) {
                        quantity = qint64(d);
                        whole = true;
                    }
                }
                if (!whole)
                    throw Refusal(fTrs(QStringLiteral("Неверное количество-")) + amount);
                qint64 id = 0;
                // Standard names are searched first and aliases only when that fails. A name found
                // in neither is listed, and the import goes on.
                if (!find(byName, name, &id) && !find(byAlias, name, &id)) {
                    missing << name;
                    continue;
                }
                set.setInt(QStringLiteral("forder"), quantity);
                set.setInt(QStringLiteral("id"), id);
                set.execute();
                // Each row is committed on its own and there is no UnitOfWork, so the rows before
                // a failing row stay set.
                dm.commitRetaining();
            } catch (const std::exception& e) {
                const QString text = dynamic_cast<const Refusal*>(&e) ? static_cast<const Refusal&>(e).text : zfb::errorText(e);
                // The reported number is one-based with the heading counted: the first data row (r
                // = 1) is reported as row 2.
                failure = fTrs(QStringLiteral("Ошибка в строке-")) + QString::number(r + 1) + QLatin1Char(' ') + text;
                ok = false;
                // The import stops at the first failing row.
                break;
            }
        }
    } catch (const std::exception& e) {
        // A failure outside the rows, for example while preparing the queries.
        failure = fTrs(QStringLiteral("Ошибка-")) + zfb::errorText(e);
        ok = false;
    }

    // The names not found, one a line (CP1251, CRLF, as the program's other lists).
    QSaveFile out(notFoundFile);
    QString text;
    for (const QString& n : missing)
        text += n + QStringLiteral("\r\n");
    QStringEncoder cp1251("windows-1251");
    if (!out.open(QIODevice::WriteOnly) || out.write(cp1251.encode(text)) < 0 || !out.commit())
        pWriteLog(fTrs(QStringLiteral("Ошибка-")) + notFoundFile + QStringLiteral(": ") + out.errorString(), fb);
    else
        pWriteLog(fTrs(QStringLiteral("Ненайденные товары сохранены в файл-")) + QDir::toNativeSeparators(notFoundFile), fb);
    if (notFound)
        *notFound = missing;

    // As after every import: equal standard names merged, the highest key surviving.
    zmatch::fRepairDuplicateNames(zmatch::Survivor::Highest, dm.taTemp(), fb);

    // The failure is reported only after the list has been saved and the repair has run.
    if (!ok)
        return fail(fb, error, failure, true);
    return true;
}

}  // namespace zentor
