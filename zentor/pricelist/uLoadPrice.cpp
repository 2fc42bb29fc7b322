// The price-list loader (see uLoadPrice.h).

#include "zentor/pricelist/uLoadPrice.h"
#include "zentor/pricelist/LoadPriceLoader.h"

#include "common/uExport.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"
#include "common/workspace/uSQLFunc.h"
#include "zentor/matching/uRepairs.h"
#include "zentor/pricelist/uVendorCodes.h"

#include <ibase.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace zprice {

namespace loading {

// True for an error that is no fault of the row: the database cannot take this load's writes
// at all (disk full or another I/O failure, the connection lost or shut down, a lock
// conflict or deadlock with another transaction, memory exhausted). Such an error ends the
// load; any other one (a bad value, a rule of a table) fails only its row.
bool concernsWholeFile(const std::exception& e, const zfb::Transaction* tr)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return true;
    const auto* fb = dynamic_cast<const zfb::Error*>(&e);
    if (!fb)
        return false;
    switch (fb->gdsCode()) {
    case isc_io_error:
    case isc_io_create_err:
    case isc_io_open_err:
    case isc_io_close_err:
    case isc_io_read_err:
    case isc_io_write_err:
    case isc_io_delete_err:
    case isc_io_access_err:
    case isc_io_32bit_exceeded_err:
    case isc_out_of_temp_space:
    case isc_old_no_space:
    case isc_virmemexh:
    case isc_bug_check:
    case isc_db_corrupt:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_server_shutdown:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_att_shutdown:
    case isc_bad_db_handle:
    case isc_bad_trans_handle:
    case isc_deadlock:
    case isc_lock_conflict:
    case isc_update_conflict:
    case isc_lock_timeout:
    case isc_cancelled:
        return true;
    default:
        break;
    }
    // the layer's own errors once the server is gone ("Database is not connected" ...)
    return tr && tr->hasDatabase() && (tr->database().isLost() || !tr->database().isOpen());
}

// ---------------------------------------------------------------------------------------
// the load

// The reports are empty after a clean load: that is a line in the log, not a box.
class EmptyReportIsALine : public zentor::Feedback {
public:
    explicit EmptyReportIsALine(zentor::Feedback& inner) : m_inner(inner) {}
    void logLine(const QString& line) override { m_inner.logLine(line); }
    void progress(qint64 done, qint64 total) override { m_inner.progress(done, total); }
    void busy(bool on) override { m_inner.busy(on); }
    void tell(const QString& text) override
    {
        if (text == fTrs(QStringLiteral("Данных по запросу не найдено")))
            pWriteLog(text, m_inner);
        else
            m_inner.tell(text);
    }
    bool ask(const QString& question) override { return m_inner.ask(question); }

private:
    zentor::Feedback& m_inner;
};

void Loader::reports()
{
    const QHash<QString, QVariant> params{{QStringLiteral("sp"), m_layout.supplierId}};
    const QString folder = fExportFolder(m_o.exportFolder);
    EmptyReportIsALine fb(m_fb);
    // The supplier's bound lines with their card's names.
    const QString lines = QStringLiteral(
        "FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v "
        "WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND gv.fvendors_id=v.id AND p.fsuppliers_id=:sp "
        "AND p.ftype>0 ");
    auto report = [&](const QString& sql, const QString& name) {
        fExportSQLToExcelCSV(sql, folder + name, QStringLiteral("csv"), m_o.reportViewer, fb, m_dm.ibqTemp(), params);
    };
    report(QStringLiteral("SELECT g.fname AS fgood,v.fname AS fvendor ") + lines +
               QStringLiteral("GROUP BY g.fname,v.fname HAVING COUNT(*)>1"),
           QStringLiteral("задвоенный товары в базе"));
    report(QStringLiteral("SELECT p.fcodeout,g.fname AS fgood,v.fname AS fvendor ") + lines +
               QStringLiteral("AND p.ftotal>1 ORDER BY g.fname"),
           QStringLiteral("повторяющиеся кодов товара в прайсе"));
}

void Loader::saveChangeList()
{
    m_r.changeListPath = fExportFolder(m_o.exportFolder) + QStringLiteral("sl_change_") +
                         QString::number(m_layout.supplierId) + QStringLiteral(".csv");
    QSaveFile f(m_r.changeListPath);
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(m_changes.join(kBreak) + kBreak);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        log(fTrs(QStringLiteral("Ошибка-")) + m_r.changeListPath + QStringLiteral(": ") + f.errorString());
    else
        log(fTrs(QStringLiteral("Список изменений сохранён-")) + m_r.changeListPath);
}

// The workspace's load lock: the row of TLOADLOCK, written by this load's transaction and
// so held until it ends. Another load holding it gives a lock conflict at once (the
// transaction does not wait); this one then tries again until the other ends or the wait
// is over.
bool Loader::takeLoadLock(QString* error)
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        try {
            zfb::Query q(*m_tr);
            q.prepare(QStringLiteral("UPDATE OR INSERT INTO tloadlock(id,fstarted) VALUES(1,CURRENT_TIMESTAMP) MATCHING(id)"));
            q.execute();
            if (told)
                log(fTrs(QStringLiteral("Другая загрузка прайса закончилась, продолжаем")));
            return true;
        } catch (const zfb::Error& e) {
            const long code = e.gdsCode();
            const bool held = code == isc_lock_conflict || code == isc_deadlock || code == isc_update_conflict ||
                              code == isc_unique_key_violation || code == isc_no_dup;
            if (!held) {
                if (e.sqlCode() != -204)
                    throw;
                // a workspace whose structure predates the lock: the load runs unguarded
                log(fTrs(QStringLiteral("В базе нет таблицы блокировки загрузки, выполните проверку структуры-")) +
                    QStringLiteral("TLOADLOCK"));
                return true;
            }
        }
        if (!told) {
            log(fTrs(QStringLiteral("Идёт другая загрузка прайса в эту базу, ждём её окончания")));
            told = true;
        }
        if (waited.elapsed() >= qint64(qMax(0, m_o.lockWaitSeconds)) * 1000 || (m_o.stopRequested && m_o.stopRequested())) {
            const QString why = fTrs(QStringLiteral("Другая загрузка прайса в эту базу не закончилась, загрузка отменена"));
            log(why);
            return zentor::setError(error, why);
        }
        QThread::msleep(100);
        m_fb.progress(0, 0);  // keeps a window responsive while it waits
    }
}

bool Loader::run(const QString& file, QString* error)
{
    QElapsedTimer total;
    total.start();
    struct Always {
        Loader& l;
        QElapsedTimer& total;
        ~Always()
        {
            l.m_stmts.clear();
            if (l.m_tr && l.m_tr->isActive()) {
                try {
                    l.m_tr->rollback();
                } catch (...) {
                }
            }
            l.m_tr.reset();
            l.saveChangeList();
            l.m_sheet.clear();
            l.m_fb.progress(0, 0);
            l.m_fb.busy(false);
            l.m_r.prepareMs = l.m_prepareNs / 1000000;
            l.m_r.writeMs = l.m_writeNs / 1000000;
            l.m_r.prefetchMs = l.m_prefetchNs / 1000000;
            l.m_r.totalMs = total.elapsed();
        }
    } always{*this, total};
    m_fb.busy(true);
    if (m_newLines) {
        m_newLines->close();
        if (m_newLines->fieldCount() == 0)
            defineNewLinesFields(*m_newLines);
        m_newLines->open();
    }

    // 1. the cell table
    {
        QElapsedTimer t;
        t.start();
        QString why;
        if (!fReadPriceSheet(file, m_sheet, &why)) {
            log(fTrs(QStringLiteral("Ошибка загрузки файла-")) + file + QStringLiteral(" ") + why);
            m_r.readMs = t.elapsed();
            return zentor::setError(error, why);
        }
        m_r.readMs = t.elapsed();
        // cells past the sheet's last row or column, texts cut at the cell limit
        if (!m_sheet.omissions().isEmpty())
            log(fTrs(QStringLiteral("Прочитано не всё-")) + m_sheet.omissions());
        m_r.omittedRows = m_sheet.omittedRows();
    }

    // 2. the supplier
    zfb::Dataset& layouts = m_dm.ibqConfig_LoadPrice();
    try {
        layouts.close();
        layouts.open();
    } catch (const std::exception& e) {
        log(fTrs(QStringLiteral("Ошибка определения поставщика прайса-")) + zfb::errorText(e));
        return zentor::setError(error, zfb::errorText(e));
    }
    qint64 supplier = 0;
    if (!fFindSupplier(layouts, m_sheet, m_fb, &supplier, &m_layout)) {
        m_r.noSupplier = true;
        return zentor::setError(error, fTrs(QStringLiteral("НЕ УДАЛОСЬ ОПРЕДЕЛИТЬ ПОСТАВЩИКА ПРАЙСА")));
    }
    m_r.supplierId = m_layout.supplierId;
    m_r.supplierName = m_layout.supplierName;

    QElapsedTimer matchTimer;
    matchTimer.start();
    try {
        m_tr = std::make_unique<zfb::Transaction>(m_dm.dbTemp());
        m_tr->start();
        if (!takeLoadLock(error))
            return false;
        // 3. availability
        loadCatalog();
        loadPrices();
        if (m_o.replacePrice) {
            // Every line of the supplier is absent (FTYPE 0, FTOTAL 0) until the list has it.
            // The lines the list refreshes are written once with their new values; the others
            // are set when the rows are done (availability()).
            for (PriceRec& p : m_lines) {
                p.type = 0;
                p.total = 0;
            }
            log(QStringLiteral("SUCCESS-") + fTrs(QStringLiteral("Очистить наличие товара для поставщика")));
        }

        // 4. the rows
        m_r.priceDate = fGetFileDate(file);
        const int first = m_layout.beginRow;
        const int rows = m_sheet.rowCount();
        m_r.rows = int(rows - m_layout.beginRow + m_r.omittedRows);
        const qint64 steps = qMax(0, rows - first);
        m_fb.progress(0, steps);
        const bool shared = m_layout.good == m_layout.vendor;
        log(fTrs(QStringLiteral("пробегаем по всему прайсу")));
        if (m_layout.findCol != 1 && m_layout.findCol != 2 && m_layout.findCol != 3)
            log(fTrs(QStringLiteral("Колонка поиска товара не поддерживается загрузкой-")) + QString::number(m_layout.findCol));

        // 5. every row
        for (int r = qMax(0, first); r < rows; ++r) {
            if (m_o.stopRequested && m_o.stopRequested()) {
                log(fTrs(QStringLiteral("Загрузка прайса прервана на строке-")) + QString::number(r + 1));
                return zentor::setError(error, fTrs(QStringLiteral("Загрузка прайса прервана")));
            }
            loadRow(r, shared);
            m_fb.progress(r - first + 1, steps);
        }

        // the rows left out of the sheet are skipped rows; the supplier's lines they may
        // hold are not known, so no line is marked absent
        m_r.skipped += int(m_r.omittedRows);
        if (m_o.replacePrice && m_r.omittedRows == 0)
            availability();

        // 6. statistics and the commit
        m_r.matchMs = matchTimer.elapsed() - (m_writeNs + m_prepareNs + m_prefetchNs) / 1000000;
        QElapsedTimer c;
        c.start();
        m_stmts.clear();
        m_tr->commit();
        m_r.commitMs = c.elapsed();
        m_r.committed = true;
    } catch (const std::exception& e) {
        log(fTrs(QStringLiteral("Загрузка прайса прервана-")) + zfb::errorText(e));
        if (concernsWholeFile(e, m_tr.get()))
            log(fTrs(QStringLiteral("База данных не принимает записи загрузки, ничего не записано, файл оставлен-")) + file);
        return zentor::setError(error, zfb::errorText(e));
    }
    log(fTrs(QStringLiteral("Время загрузки прайса-")) + QTime(0, 0).addMSecs(int(total.elapsed())).toString(QStringLiteral("HH:mm:ss")));
    log(fTrs(QStringLiteral("Всего записей-")) + QString::number(m_r.rows));
    log(fTrs(QStringLiteral("Пропущено записей-")) + QString::number(m_r.skipped) + fTrs(QStringLiteral("/Ошибок-")) +
        QString::number(m_r.errors));
    log(fTrs(QStringLiteral("Найдено в прйсе и обновлены цены-")) + QString::number(m_r.updated));
    log(fTrs(QStringLiteral("Добавлено  в прайс-")) + QString::number(m_r.inserted));
    log(fTrs(QStringLiteral("Дублей товаров-")) + QString::number(m_r.duplicates));
    log(fTrs(QStringLiteral("Найдено новых товаров-")) + QString::number(m_r.newByName));

    // 7. reports
    if (m_o.checkDoublePrice)
        reports();
    // 9. the file (an open goods list is rebuilt by its page, once)
    if (m_r.omittedRows > 0) {
        const QString why = fTrs(QStringLiteral("Прайс загружен не полностью, строк за последней строкой листа-")) +
                            QString::number(m_r.omittedRows);
        log(why);
        return zentor::setError(error, why);  // the file is kept
    }
    if (m_o.deleteAfterLoad && !QFile::remove(file))
        log(fTrs(QStringLiteral("Ошибка-")) + file);
    return true;
}

}  // namespace loading

namespace {

using namespace loading;

bool g_loading = false;

}  // namespace

void defineNewLinesFields(zfb::Dataset& d)
{
    using zfb::FieldType;
    d.defineField(QStringLiteral("N"), FieldType::Integer).rowNumber = true;
    d.field(QStringLiteral("N")).displayLabel = QStringLiteral("№");
    d.defineField(QStringLiteral("fgood"), FieldType::Text, 100);
    d.defineField(QStringLiteral("foldgoods"), FieldType::Text, 100);
    d.defineField(QStringLiteral("fvendor"), FieldType::Text, 50);
    d.defineField(QStringLiteral("foldvendors"), FieldType::Text, 50);
    d.defineField(QStringLiteral("fbarcode"), FieldType::Text, 20);
    d.defineField(QStringLiteral("fprice"), FieldType::Double);
    d.defineField(QStringLiteral("fpriceout"), FieldType::Double);
    d.defineField(QStringLiteral("ftotal"), FieldType::Double);
    d.defineField(QStringLiteral("fguage"), FieldType::Text, 5);
    d.defineField(QStringLiteral("fbox"), FieldType::Integer);
    d.defineField(QStringLiteral("fcodeout"), FieldType::Text, 20);
    d.defineField(QStringLiteral("fmorion"), FieldType::Integer);
    d.defineField(QStringLiteral("fnds"), FieldType::Integer);
    d.defineField(QStringLiteral("ffitdate"), FieldType::Date);
    d.defineField(QStringLiteral("fuktzed"), FieldType::Text, 10);
    d.defineField(QStringLiteral("fg_id"), FieldType::Integer);
    d.defineField(QStringLiteral("fv_id"), FieldType::Integer);
    d.defineField(QStringLiteral("fgv_id"), FieldType::Integer);
    d.defineField(QStringLiteral("fnumbersert"), FieldType::Text, 20);
    d.defineField(QStringLiteral("fnumberreg"), FieldType::Text, 300);
    d.defineField(QStringLiteral("fcomment"), FieldType::Text, 3000);
    d.defineField(QStringLiteral("fcurrency"), FieldType::Integer);
    // the load the line came from (lists gathered over several suppliers' files)
    d.defineField(QStringLiteral("fsuppliers_id"), FieldType::BigInt).visible = false;
    d.defineField(QStringLiteral("fpricedate"), FieldType::DateTime).visible = false;
}

bool pLoadPrice(TdmPrice& dm, const QString& file, const LoadPriceOptions& options, zentor::Feedback& memo,
                LoadPriceResult* result, zfb::Dataset* newLines, QString* error)
{
    zlog::trace(QStringLiteral("uLoadPrice.pLoadPrice file=") + file);
    if (g_loading) {
        pLogLine(&memo, fTrs(QStringLiteral("Загрузка прайса уже идёт")));
        return zentor::setError(error, fTrs(QStringLiteral("Загрузка прайса уже идёт")));
    }
    if (!dm.connected())
        return zentor::setError(error, fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")));
    g_loading = true;
    struct Running {
        ~Running() { g_loading = false; }
    } running;
    LoadPriceResult local;
    LoadPriceResult& r = result ? *result : local;
    r = LoadPriceResult();
    try {
        Loader loader(dm, options, memo, r, newLines);
        return loader.run(file, error);
    } catch (const std::exception& e) {
        pLogLine(&memo, fTrs(QStringLiteral("Загрузка прайса прервана-")) + zfb::errorText(e));
        return zentor::setError(error, zfb::errorText(e));
    }
}

}  // namespace zprice
