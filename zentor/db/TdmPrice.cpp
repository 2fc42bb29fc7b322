/*
 * Builds the data module of the price and order workspace. It holds one connection with one shared
 * transaction, scratch queries, and named datasets for the consolidated goods list, supplier
 * offers, order selection, order archive, settings and directories, wired into master-detail
 * chains. Every dataset is a child object of the module, so the constructor can wrap each
 * beforeOpen with the SQL report and the destructor and disconnect can reach them all. Connecting
 * closes everything, opens the database, adds missing columns, widens the mail password columns
 * and reopens two datasets before emitting afterConnectDone. Edited datasets write each post at
 * once and commit retaining.
 */
#include "zentor/db/TdmPrice.h"

#include "common/uLogFile.h"
#include "common/workspace/uCatalogCodes.h"
#include "common/workspace/uRecordMerge.h"
#include "common/workspace/uSQLFunc.h"
#include "platform/fb/DatasetDefine.h"
#include "zentor/db/uUpdateDB.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Query.h"

#include <QFileInfo>

namespace {

using zfb::label;
using zfb::plain;
using zfb::refuseInsert;

// Columns every connect makes sure of, with their description and the fill run when the
// column has just been added.
struct AfterConnectColumn {
    const char* table;
    const char* column;
    const char* type;
    const char* description;
    // fill, when set, runs only right after the column was added, with fillMessage as its progress
    // text; with nullptr the new column stays empty.
    const char* fill;
    const char* fillMessage;
};

// Handled in this order on every connect; whenever fAddField returns false, the entry's comment
// and fill are skipped.
const AfterConnectColumn kAfterConnectColumns[] = {
    {"TPRICE", "FADD", "VARCHAR(12)", "Доп.значение для кода товара", nullptr, nullptr},
    {"TVENDORS", "FCODE", "INTEGER", "Код изготовителя", nullptr, nullptr},
    {"TVENDORS", "FCNTRCODE", "SMALLINT", "Код страны", nullptr, nullptr},
    {"TPRICE", "FBARCODE", "VARCHAR(20)", "Штрих-код", nullptr, nullptr},
    {"TPRICE", "FMORION", "INTEGER", "Код Морион", nullptr, nullptr},
    {"TGOODS", "FNAME_RUS", "VARCHAR(100) COLLATE PXW_CYRL", "Название на укр. языке", "UPDATE tgoods SET fname_rus = fname",
     "Обновляем поле FNAME_RUS данными с поля FNAME в таблице TGOODS"},
    {"TVENDORS", "FNAME_RUS", "VARCHAR(100) COLLATE PXW_CYRL", "Название на укр. языке",
     "UPDATE tvendors SET fname_rus = fname", "Обновляем поле FNAME_RUS данными с поля FNAME в таблице TVENDORS"},
    {"TSTORES", "FPOINT", "SMALLINT", "Номер торговоя точки", nullptr, nullptr},
    {"TCLIENTS", "FTYPE", "SMALLINT DEFAULT 1", "Тип клиента (1 - клиент, 2 - поставщик, 3 - торговая точка)",
     "UPDATE tclients SET ftype = 1", "Обновляем поле FTYPE значением по умолчанию"},
    {"TVENDORS", "FCODE2", "VARCHAR(7)", "Код изготовителя 2", nullptr, nullptr},
    {"TLISTVENDORS", "FCODE", "VARCHAR(7)", "Код изготовителя", nullptr, nullptr},
    {"TPRICE", "FGOOD", "VARCHAR(100)", "Наименование поставщика", nullptr, nullptr},
    {"TPRICE", "FVENDOR", "VARCHAR(50)", "Изготовитель поставщика", nullptr, nullptr},
    {"TORDERARCHITEMS", "FADD", "VARCHAR(12)", "Доп.значение для кода товара", nullptr, nullptr},
};

// The mail passwords are kept in a protected form, longer than the plain passwords were.
constexpr int kMailPasswordLength = 200;


}  // namespace

TdmPrice::TdmPrice(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmPrice"));
    m_db = std::make_unique<zfb::Database>();
    // The transaction is bound to the connection and every query and dataset to the transaction,
    // so these come before any build step.
    m_tr = std::make_unique<zfb::Transaction>(*m_db);
    m_models = std::make_unique<zfb::ModelCache>();
    buildScratch();
    buildPriceAndOrder();
    buildOrderSelection();
    buildArchive();
    buildConfig();
    buildDirectories();

    // The SQL report: every shared query shows its text before it opens.
    for (zfb::Dataset* ds : findChildren<zfb::Dataset*>()) {
        // The handler already set by a build step is captured and run after the report, so it is
        // kept. Datasets created after this loop do not get the report.
        auto before = ds->beforeOpen;
        ds->beforeOpen = [this, before](zfb::Dataset& d) {
            reportSql(d, "BeforeOpen");
            if (before)
                before(d);
        };
    }
}

TdmPrice::~TdmPrice()
{
    // Datasets and statements go before the transaction and the connection they use.
    m_models.reset();
    // The model cache is reset before the datasets it was built over. Only direct children are
    // deleted here, and the scratch queries, transaction and connection follow in that order.
    qDeleteAll(findChildren<zfb::Dataset*>(Qt::FindDirectChildrenOnly));
    m_ibsTemp.reset();
    m_ibsTemp2.reset();
    m_ibsUpdatePrice.reset();
    m_ibspTemp.reset();
    m_genQuery.reset();
    m_tr.reset();
    m_db.reset();
}

zfb::Dataset* TdmPrice::makeDataset(const char* name)
{
    // Parenting the dataset to the module keeps it alive and makes it visible to the findChildren
    // loops in the constructor, destructor and disconnectDatabase.
    auto* ds = new zfb::Dataset(m_tr.get(), this);
    ds->setObjectName(QString::fromLatin1(name));
    return ds;
}

void TdmPrice::log(const QString& line, bool box) { pLogLine(m_feedback, line, box); }

void TdmPrice::reportSql(const zfb::Dataset& ds, const char* when)
{
    // Writes lines such as "ibqOrder.AfterOpen=SELECT ..." only while the reportSql option is on.
    if (m_options.reportSql)
        log(ds.objectName() + QLatin1Char('.') + QLatin1String(when) + QLatin1Char('=') + ds.sqlText());
}

void TdmPrice::buildScratch()
{
    m_ibsTemp = std::make_unique<zfb::Query>(*m_tr);
    m_ibsTemp2 = std::make_unique<zfb::Query>(*m_tr);
    m_ibsUpdatePrice = std::make_unique<zfb::Query>(*m_tr);
    m_ibspTemp = std::make_unique<zfb::Query>(*m_tr);
    m_genQuery = std::make_unique<zfb::Query>(*m_tr);
    // Only the two general scratch queries report their SQL; the others run silently.
    m_ibsTemp->setSqlObserver([this](const QString& sql) {
        if (m_options.reportSql)
            log(QStringLiteral("ibsTemp=") + sql);
    });
    m_ibsTemp2->setSqlObserver([this](const QString& sql) {
        if (m_options.reportSql)
            log(QStringLiteral("ibsTemp2=") + sql);
    });
    m_ibqTemp = makeDataset("ibqTemp");
    m_ibqTemp1 = makeDataset("ibqTemp1");
    m_ibqTemp2 = makeDataset("ibqTemp2");
    m_ibqTemp3 = makeDataset("ibqTemp3");
}

QStringList TdmPrice::priceDesignedSql()
{
    // Seven lines in a fixed order; the fourth is empty. GROUP BY repeats every non-aggregated
    // SELECT column, and only price rows with ftype above zero are counted.
    return {QStringLiteral("SELECT gv.id,g.fname as fgood,v.fname as fvendor,g.ftype as ftip,MAX(p.ftype) as ftype,"
                           "MAX(p.fnds) as fnds,g.id as g_id,v.id as v_id "),
            QStringLiteral("FROM tsuppliers sp,tprice p, tgoodsvendors gv,tgoods g,tvendors v "),
            QStringLiteral("WHERE p.fgoodsvendors_id=gv.id AND gv.fvendors_id=v.id AND gv.fgoods_id=g.id AND sp.id=p.fsuppliers_id "),
            QString(),
            QStringLiteral(" AND p.ftype>0 "),
            QStringLiteral("GROUP BY gv.id,g.fname,v.fname,g.ftype,g.id,v.id "),
            QStringLiteral("ORDER BY g.fname COLLATE WIN1251_UA,v.fname")};
}

void TdmPrice::buildPriceAndOrder()
{
    // The consolidated goods list.
    zfb::Dataset& p = *(m_ibqPrice = makeDataset("ibqPrice"));
    p.setSqlLines(priceDesignedSql());
    zfb::Field& n = p.defineCalcField(QStringLiteral("N"), zfb::FieldType::Integer);
    // N is computed per row as its position in the result, not read from the database.
    n.rowNumber = true;
    n.displayLabel = QStringLiteral("№");
    // Shown: "№", "ID", name, manufacturer, VAT, origin; the availability paints the row.
    plain(p, {"ID"});
    label(p, "FGOOD", "Наименование");
    label(p, "FVENDOR", "Изготовитель");
    label(p, "FNDS", "НДС");
    label(p, "FTIP", "Тип");
    plain(p, {"FTYPE", "G_ID", "V_ID"});
    zfb::markInvisible(p, {"FTYPE", "G_ID", "V_ID"});
    // Of the four write statements only the second, the update, is set; it writes FTOTAL to
    // tgoodsvendors by the row's old id.
    p.setUpdateSql({QString(), QStringLiteral("UPDATE tgoodsvendors SET FTOTAL=:FTOTAL WHERE id=:old_id"), QString(), QString()});
    // The list itself is not edited in its grid: its columns are computed from the price lines.
    zfb::readOnlyExcept(p);
    // Each open of the goods list rebuilds and reopens the offers dataset in ibqPriceAfterOpen.
    p.afterOpen = [this](zfb::Dataset&) { ibqPriceAfterOpen(); };

    // The offers of every supplier for the current goods; the text is rebuilt after each
    // open of the goods list.
    zfb::Dataset& o = *(m_ibqOrder = makeDataset("ibqOrder"));
    o.setMaster(&p);
    label(o, "FSUPPLIER", "Поставщик");
    label(o, "FVENDOR", "Изготовитель");
    label(o, "FPRICE", "Цена", "#,##0.00");
    label(o, "FMARKUP", "Нац %");
    // FPRICE_OUT and fcur are calculated fields filled per row by ibqOrderCalcFields.
    zfb::Field& po = o.defineCalcField(QStringLiteral("FPRICE_OUT"), zfb::FieldType::Double);
    po.displayLabel = QStringLiteral("Цена(роз.)");
    po.displayFormat = QStringLiteral("#,##0.00");
    label(o, "FPRICEOUT", "Цена(реком.)");
    o.defineCalcField(QStringLiteral("fcur"), zfb::FieldType::Text, 5).displayLabel = QStringLiteral("Валюта");
    label(o, "FFITDATE", "Годен до", "dd.mm.yy");
    label(o, "FBARCODE", "Штрих-код");
    label(o, "FBOX", "Шт.уп.");
    label(o, "FDATE", "Дата", "dd.mm.yy");
    label(o, "FORDER", "Заказ");
    label(o, "FTYPE", "Нал.");
    label(o, "FTOTAL", "Приор.");
    plain(o, {"ID"});
    label(o, "FOLDGOOD", "Наименование поставщика");
    label(o, "FOLDVENDOR", "Изготовитель поставщика");
    label(o, "PBOX", "Упаковка");
    label(o, "FCODEOUT", "Код");
    label(o, "FCURRENCY", "Код вал.");
    label(o, "FMORION", "Код Морион");
    // Only the order quantity and the priority are written; the rest is shown.
    zfb::readOnlyExcept(o, {"FORDER", "FTOTAL"});
    o.setUpdateSql({QString(), QStringLiteral("UPDATE tprice SET forder=:forder, ftotal=:ftotal WHERE id=:old_id"), QString(), QString()});
    // With cached updates, a post only records the change; the afterPost handler below writes it
    // and commits, so each edited row reaches the database at once.
    o.setCachedUpdates(true);
    refuseInsert(o);
    o.onCalcFields = [this](zfb::Dataset& d) { ibqOrderCalcFields(d); };
    o.afterOpen = [this](zfb::Dataset& d) { reportSql(d, "AfterOpen"); };
    o.afterPost = [this](zfb::Dataset& d) { applyAndCommit(d); };
}

void TdmPrice::buildOrderSelection()
{
    zfb::Dataset& s = *(m_ibqSelectSuppliers = makeDataset("ibqSelectSuppliers"));
    // The sum covers every price row of the supplier; rows with no order quantity add zero, each
    // product rounded to two decimals.
    s.setSqlLines({QStringLiteral("SELECT sp.id,sp.fname,SUM(round(p.forder*p.fprice,2)) as FSUM"),
                   QStringLiteral("FROM tsuppliers sp,tprice p"), QStringLiteral("WHERE sp.id=p.fsuppliers_id"),
                   QStringLiteral("GROUP BY sp.id,sp.fname"), QStringLiteral("ORDER BY sp.fname")});
    plain(s, {"ID"});
    label(s, "FNAME", "Поставщик");
    label(s, "FSUM", "Сумма", "#,##0.00");

    zfb::Dataset& sp = *(m_ibqSelectPrice = makeDataset("ibqSelectPrice"));
    // The detail query's :id is the current supplier's id from s, so it lists only ordered rows
    // (forder>0) of that supplier.
    sp.setMaster(&s);
    sp.setSqlLines({QStringLiteral("SELECT gv.id,g.fname as fgood,v.fname as fvendor,gv.fgauge,p.fprice,p.forder,p.fcodeout,p.ffitdate,p.fadd"),
                    QStringLiteral("FROM tprice p,tgoodsvendors gv,tgoods g,tvendors v"),
                    QStringLiteral("WHERE p.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND gv.fvendors_id=v.id"),
                    QStringLiteral("AND p.forder>0 AND p.fsuppliers_id=:id"), QStringLiteral("ORDER BY g.fname,v.fname")});
    plain(sp, {"ID"});
    label(sp, "FGOOD", "Наименование");
    label(sp, "FVENDOR", "Изготовитель");
    label(sp, "FGAUGE", "Ед.изм");
    label(sp, "FPRICE", "Цена");
    label(sp, "FORDER", "Заказ");
    label(sp, "FCODEOUT", "Внеш.код");
    label(sp, "FFITDATE", "Годен до");
    label(sp, "FADD", "Доп.код");
    zfb::readOnlyExcept(sp);
    refuseInsert(sp);

    zfb::Dataset& so = *(m_ibqSelectOrder = makeDataset("ibqSelectOrder"));
    // so's :id is the gv.id selected by sp as id, so it shows every supplier's offer for the
    // current goods, cheapest first.
    so.setMaster(&sp);
    so.setSqlLines({QStringLiteral("SELECT p.id,sp.fname,p.fprice,p.fdate,p.ftotal,p.forder,p.ffitdate"),
                    QStringLiteral("FROM tprice p,tsuppliers sp"), QStringLiteral("WHERE sp.id=p.fsuppliers_id AND p.fgoodsvendors_id=:id"),
                    QStringLiteral("ORDER BY p.fprice")});
    plain(so, {"ID"});
    label(so, "FNAME", "Поставщик");
    label(so, "FPRICE", "Цена");
    label(so, "FDATE", "Дата");
    label(so, "FTOTAL", "Наличие");
    label(so, "FORDER", "Заказ");
    label(so, "FFITDATE", "Годен до");
    zfb::readOnlyExcept(so, {"FORDER"});
    so.setUpdateSql({QString(), QStringLiteral("UPDATE tprice SET forder=:forder WHERE id=:old_id"), QString(), QString()});
    refuseInsert(so);
    // A quantity changed here is kept at once, as in the offers grid.
    so.afterPost = [this](zfb::Dataset&) { commitRetaining(); };

    // Master-detail chains: opening a master opens its detail.
    s.afterOpen = [&sp](zfb::Dataset&) {
        if (!sp.isOpen())
            sp.open();
    };
    sp.afterOpen = [this, &so](zfb::Dataset& d) {
        reportSql(d, "AfterOpen");
        if (!so.isOpen())
            so.open();
    };
    so.afterOpen = [this](zfb::Dataset& d) { reportSql(d, "AfterOpen"); };
}

void TdmPrice::applyAndCommit(zfb::Dataset& ds)
{
    // Failures from applying or committing are logged and shown in a box and not passed on, so the
    // post that triggered this returns normally.
    try {
        ds.applyUpdates();
        commitRetaining();
    } catch (const std::exception& e) {
        log(zfb::errorText(e), true);
    }
}

void TdmPrice::buildArchive()
{
    zfb::Dataset& a = *(m_ibqOrderArch = makeDataset("ibqOrderArch"));
    // The LEFT JOIN keeps archive orders of suppliers without a price-loading configuration; their
    // FEXPORTBLANK is then null.
    a.setSqlLines({QStringLiteral("SELECT oa.id,sp.fname,oa.fsumma,oa.fdate,oa.fsend,sp.femail,cl.fexportblank,oa.fsuppliers_id"),
                   QStringLiteral("FROM torderarch oa JOIN tsuppliers sp ON sp.id=oa.fsuppliers_id"),
                   QStringLiteral("LEFT JOIN tconfig_loadprice cl ON cl.fsuppliers_id=sp.id"),
                   QStringLiteral("ORDER BY oa.fdate DESC,oa.id DESC")});
    plain(a, {"ID"});
    label(a, "FNAME", "Поставщик");
    label(a, "FSUMMA", "Сумма");
    label(a, "FDATE", "Дата");
    label(a, "FSEND", "Отправка");
    label(a, "FEMAIL", "Эл.почта");
    label(a, "FEXPORTBLANK", "Бланк");
    label(a, "FSUPPLIERS_ID", "Код поставщика");
    a.setUpdateSql({QString(), QStringLiteral("UPDATE torderarch SET fsumma=:fsumma,fsend=:fsend,fdate=:fdate WHERE id=:old_id"),
                    QStringLiteral("DELETE FROM torderarch WHERE id=:old_id"), QString()});
    a.setCachedUpdates(true);
    // Both a post and a delete are written and committed at once through the same handler.
    auto applyArchive = [this](zfb::Dataset& d) { applyAndCommit(d); };
    a.afterPost = applyArchive;
    a.afterDelete = applyArchive;

    zfb::Dataset& i = *(m_ibqOrderArchItems = makeDataset("ibqOrderArchItems"));
    i.setMaster(&a);
    i.setSqlLines({QStringLiteral("SELECT ai.id,g.fname as fgood,v.fname as fvendor,ai.fprice,ai.ftotal,ai.fcodeout,ai.fgoodsvendors_id"),
                   QStringLiteral("FROM torderarchitems ai,tgoodsvendors gv,tgoods g,tvendors v"),
                   QStringLiteral("WHERE ai.fgoodsvendors_id=gv.id AND gv.fgoods_id=g.id AND gv.fvendors_id=v.id AND ai.forderarch_id=:id"),
                   QStringLiteral("ORDER BY g.fname,v.fname")});
    plain(i, {"ID"});
    label(i, "FGOOD", "Наименование");
    label(i, "FVENDOR", "Изготовитель");
    label(i, "FPRICE", "Цена");
    label(i, "FTOTAL", "Кол-во");
    label(i, "FCODEOUT", "Внеш.код");
    label(i, "FGOODSVENDORS_ID", "Код товара");
    zfb::readOnlyExcept(i, {"FTOTAL"});
    i.setUpdateSql({QString(), QStringLiteral("UPDATE torderarchitems SET ftotal=:ftotal WHERE id=:old_id"), QString(), QString()});
    i.setCachedUpdates(true);
    refuseInsert(i);
    // Posting an item quantity also recomputes the archive order's total in
    // ibqOrderArchItemsAfterPost.
    i.afterPost = [this](zfb::Dataset&) { ibqOrderArchItemsAfterPost(); };

    a.afterOpen = [&i](zfb::Dataset&) {
        if (!i.isOpen())
            i.open();
    };
    i.afterOpen = [this](zfb::Dataset& d) { reportSql(d, "AfterOpen"); };
}

void TdmPrice::buildConfig()
{
    zfb::Dataset& l = *(m_ibqConfig_LoadPrice = makeDataset("ibqConfig_LoadPrice"));
    l.setSqlLines({QStringLiteral("SELECT cl.*,sp.fname,sp.fedrpou"), QStringLiteral("FROM tconfig_loadprice cl,tsuppliers sp"),
                   QStringLiteral("WHERE cl.fsuppliers_id=sp.id"), QStringLiteral("ORDER BY sp.fname")});
    // The column of the sheet that holds each value, in the table's order.
    plain(l, {"ID"});
    // Column and label pairs, applied in this order by the loop below.
    const char* const layoutLabels[][2] = {
        {"FSUPPLIERS_ID", "Код поставщика"}, {"FBEGINROW", "Строка заголовка"}, {"FGOOD", "Наименование"},
        {"FVENDOR", "Изготовитель"},         {"FNAMEANDMODEL", "Наименование и модель"}, {"FPRICE", "Цена"},
        {"FPRICEOUT", "Цена реком"},         {"FNDS", "НДС"},                {"FWITHNDS", "Цены с НДС"},
        {"FBARCODE", "Штрих-код"},           {"FMORION", "Код Морион"},      {"FCODEOUT", "Внеш.код"},
        {"FUKTZED", "УКТЗЕД"},               {"FBOX", "Шт./уп."},            {"FGUAGE", "Ед.изм"},
        {"FTOTAL", "Количество"},            {"FFITDATE", "Годен до"},       {"FNUMBERSERT", "Модель"},
        {"FNUMBERREG", "Тех.характеристики"}, {"FCOMMENT", "Описание"},      {"FCURRENCY", "Валюта"},
        {"FMARKUP", "Наценка"},              {"FFINDCOL", "Колонка поиска"}, {"FEXPORTBLANK", "Бланк"},
        {"FCHECKPRICE", "Точки проверки"},   {"FNAME", "Поставщик"},         {"FEDRPOU", "ЕДРПОУ"}};
    for (const auto& [name, text] : layoutLabels)
        label(l, name, text);

    zfb::Dataset& s2 = *(m_ibqSuppliers2 = makeDataset("ibqSuppliers2"));
    s2.setSql(QStringLiteral("SELECT id,fname,fedrpou FROM tsuppliers ORDER BY fname"));
    plain(s2, {"ID"});
    label(s2, "FNAME", "Название");
    label(s2, "FEDRPOU", "ЕДРПОУ");
    s2.setReadOnly(true);

    zfb::wholeTable(*(m_ibtConfig_Email = makeDataset("ibtConfig_Email")), QStringLiteral("TCONFIG_EMAIL"));
    zfb::wholeTable(*(m_ibtConfig_ExportPrice = makeDataset("ibtConfig_ExportPrice")), QStringLiteral("TCONFIG_EXPORTPRICE"));
    zfb::wholeTable(*(m_ibtAttributes = makeDataset("ibtAttributes")), QStringLiteral("TATTRIBUTES"));
    // The three whole-table settings datasets keep their writes like the directories do.
    for (zfb::Dataset* t : {m_ibtConfig_Email, m_ibtConfig_ExportPrice, m_ibtAttributes})
        zfb::keepWrites(*t);
}

void TdmPrice::buildDirectories()
{
    struct Directory {
        // slot is the member that receives the dataset; tag selects the key procedure, and
        // generator names the sequence used by defineTable.
        zfb::Dataset** slot;
        const char* name;
        int tag;
        const char* table;
        const char* columns;  // the first is the key
        const char* order;
        const char* generator;  // for a dataset without a key procedure
    };
    const Directory dirs[] = {
        {&m_ibqGoods, "ibqGoods", 14, "tgoods", "id,fname,ftype,fname_rus,fstore,fdate_e", "fname COLLATE WIN1251_UA", nullptr},
        {&m_ibqVendors, "ibqVendors", 13, "tvendors", "id,fname,fcountry,ftype,fname_rus,fcode,fcode2,fcntrcode,fstore,fdate_e",
         "fname", nullptr},
        {&m_ibqSuppliers, "ibqSuppliers", 11, "tsuppliers",
         "id,fname,ffullname,fedrpou,faddress,fphone,femail,fcontact,finn,fbank,fmfo,faccount,fsertificate,fpaydays,fdaylist,"
         "fkurs,fcomment,fdate_e",
         "fname", nullptr},
        {&m_ibqGV, "ibqGV", 33, "tgoodsvendors",
         "id,fgoods_id,fvendors_id,fbarcode,fmorion,fuzdk,fbox,fgauge,fnumbersert,fnumberreg,fdatesert,fdatereg,fperiodreg,"
         "fmarkup,fprice,fprice_d,fpricelim,fpriceref,ftotal,fnds,ftype_id,fsubtype_id,fsubstance_id,frecipe,fgroup,frestid,"
         "fdate_e",
         "id", "GEN_TGOODSVENDORS_ID"},
        {&m_ibqClients, "ibqClients", 12, "tclients",
         "id,fname,ffullname,faddress,fphone,femail,fbank,fmfo,faccount,fedrpou,finn,fsertificate,fcomment,ftype,fdate_e", "fname",
         nullptr},
        {&m_ibqUsers, "ibqUsers", 15, "tusers", "id,fname,ftype,fcomment,fcount_begin,fcount_end,fdate_e", "fname", nullptr},
        {&m_ibqType, "ibqType", 26, "ttype", "id,fname,fdate_e", "fname", nullptr},
        {&m_ibqSubType, "ibqSubType", 27, "tsubtype", "id,fname,fdate_e", "fname", nullptr},
        {&m_ibqSubstance, "ibqSubstance", 28, "tsubstance", "id,fname,fdate_e", "fname", nullptr},
        {&m_ibqParams, "ibqParams", 31, "tparams", "id,fcode,fcomment,fvalue,fname", "fcode", nullptr},
        {&m_ibqGVComment, "ibqGVComment", 0, "tgvcomment", "id,fcomment,fgoodsvendors_id", "id", "GEN_TGVCOMMENT_ID"},
    };
    for (const Directory& d : dirs) {
        // The member pointer is assigned before configuration, so the beforePost lambda and later
        // code see the same dataset.
        zfb::Dataset& ds = *(*d.slot = makeDataset(d.name));
        ds.setTag(d.tag);
        // The column list is split at commas and its first entry is the key, e.g.
        // "id,fname,fdate_e" gives id as the key.
        zfb::defineTable(ds, {.table = QString::fromLatin1(d.table),
                              .columns = QString::fromLatin1(d.columns).split(QLatin1Char(',')),
                              .order = QLatin1String(d.order),
                              .generator = d.generator ? QLatin1String(d.generator) : QString()});
        const QString proc = keyProcedureOfTag(d.tag);
        if (!proc.isEmpty()) {
            // A new row without a key gets it from the key procedure of the tag; a missing
            // procedure raises the database error to the window that posted.
            ds.beforePost = [this, proc](zfb::Dataset& row) {
                // Only inserts with a null id call the procedure, so an id set earlier is kept and
                // edits pass untouched. The shared m_ibspTemp query is closed before reuse, and
                // its output ID becomes the row's id before the post goes on.
                if (row.state() != zfb::DatasetState::Insert || !row.isNull(QStringLiteral("id")))
                    return;
                zfb::Query& sp = *m_ibspTemp;
                sp.close();
                sp.setSql(QStringLiteral("EXECUTE PROCEDURE ") + proc);
                sp.execute();
                row.setValue(QStringLiteral("id"), sp.asInt(QStringLiteral("ID")));
            };
        }
        zfb::keepWrites(ds);
    }

    zfb::Dataset& lgv = *(m_ibqListGV = makeDataset("ibqListGV"));
    lgv.setSqlLines({QStringLiteral("SELECT id,fgood,fvendor,fgoodsvendors_id"), QStringLiteral("FROM VLISTGV"),
                     QStringLiteral("ORDER BY fgood,fvendor")});
    // No insert statement is given, only update and delete by the old id.
    lgv.setUpdateSql({QString(), QStringLiteral("UPDATE tlistgv SET fgoodsvendors_id=:fgoodsvendors_id WHERE id=:old_id"),
                      QStringLiteral("DELETE FROM tlistgv WHERE id=:old_id"), QString()});
    zfb::keepWrites(lgv);

    // The aliases of the current name and manufacturer.
    auto aliases = [this](zfb::Dataset*& slot, const char* name, zfb::Dataset* master, const char* table, const char* keyColumn,
                          const char* generator) {
        // Builds one alias dataset as a detail of master by keyColumn. The insert draws its id
        // inside the statement, e.g. INSERT INTO tlistgoods (id,fname,fgoods_id) VALUES
        // (GEN_ID(gen_tlistgoods_id,1),:fname,:fgoods_id).
        zfb::Dataset& ds = *(slot = makeDataset(name));
        ds.setMaster(master);
        const QString t = QString::fromLatin1(table), k = QString::fromLatin1(keyColumn);
        ds.setSqlLines({QStringLiteral("SELECT id,fname,%1 FROM %2").arg(k, t), QStringLiteral("WHERE %1=:id").arg(k),
                        QStringLiteral("ORDER BY fname")});
        ds.setUpdateSql({QStringLiteral("INSERT INTO %1 (id,fname,%2) VALUES (GEN_ID(%3,1),:fname,:%2)").arg(t, k, QLatin1String(generator)),
                         QStringLiteral("UPDATE %1 SET fname=:fname,%2=:%2 WHERE id=:old_id").arg(t, k),
                         QStringLiteral("DELETE FROM %1 WHERE id=:old_id").arg(t), QString()});
        ds.onNewRecord = [k, master](zfb::Dataset& d) {
            // A new alias row takes the current master's id; with the master closed or empty, the
            // key column is left unset.
            if (master->isOpen() && !master->isEmpty())
                d.setValue(k, master->value(QStringLiteral("id")));
        };
        ds.afterOpen = [this](zfb::Dataset& d) { reportSql(d, "AfterOpen"); };
        zfb::keepWrites(ds);
    };
    // Called after the directory loop, so m_ibqGoods and m_ibqVendors already hold their datasets.
    aliases(m_ibtListGoods, "ibtListGoods", m_ibqGoods, "tlistgoods", "fgoods_id", "gen_tlistgoods_id");
    aliases(m_ibtListVendors, "ibtListVendors", m_ibqVendors, "tlistvendors", "fvendors_id", "gen_tlistvendors_id");
}

QString TdmPrice::keyProcedureOfTag(int tag) { return zws::keyProcedureOfTag(tag); }

// --- connection ---------------------------------------------------------------------------

bool TdmPrice::connectDatabase(const QString& path, const QString& user, const QString& password, QString* error)
{
    zfb::ConnectParams p;
    p.database = path;
    // The connection uses the WIN1251 client character set, matching the WIN1251_UA collations in
    // the queries.
    zfb::applyParamLines(p, {QStringLiteral("user_name=") + user, QStringLiteral("password=") + password,
                             QStringLiteral("LC_CTYPE=WIN1251")});
    return connectDatabase(p, error);
}

bool TdmPrice::connectDatabase(const zfb::ConnectParams& params, QString* error)
{
    // Any earlier connection is closed even when the new one then fails. m_databaseName records
    // the last attempted database, not only a successful one.
    disconnectDatabase();
    m_databaseName = params.database;
    log(QStringLiteral("begin connect ") + params.database);
    // Only the check uses the trimmed path; remote paths skip the file test, and open gets params
    // unchanged.
    const QString path = params.database.trimmed();
    // A file that is not there would only give the engine's long I/O message.
    if (path.isEmpty() || (!zfb::isRemoteDatabase(path) && !QFileInfo(path).isFile()))
        return zentor::setError(error, fTrs(QStringLiteral("Не найден файл-")) + path);
    try {
        m_db->open(params);
    } catch (const std::exception& e) {
        // The connection is closed after a failed open, so connected() reports false.
        m_db->close();
        return zentor::setError(error, zfb::errorText(e));
    }
    // Runs only after a successful open; its own failures are logged and do not undo the
    // connection.
    dbTempAfterConnect();
    return true;
}

void TdmPrice::disconnectDatabase()
{
    // Each dataset is closed on its own, and a failure is logged without stopping the others.
    for (zfb::Dataset* ds : findChildren<zfb::Dataset*>(Qt::FindDirectChildrenOnly)) {
        try {
            ds->close();
        } catch (const std::exception& e) {
            log(ds->objectName() + QStringLiteral(" - ") + zfb::errorText(e));
        }
    }
    // What was not committed retaining is rolled back, the transaction's default action.
    m_db->close();
}

bool TdmPrice::connected() const { return m_db->isOpen(); }

QString TdmPrice::databaseName() const { return m_databaseName; }

void TdmPrice::commitRetaining()
{
    // Does nothing while disconnected. Otherwise the commit keeps the transaction running, so open
    // datasets stay open.
    if (m_db->isOpen())
        m_tr->commitRetaining();
}

qint64 TdmPrice::gen_id(const QString& generator, QString* error)
{
    if (!m_db->isOpen()) {
        zentor::setError(error, QStringLiteral("Not connected"));
        return 0;
    }
    qint64 value = 0;
    // On any failure the result is 0 and error tells why.
    return zws::fNextGenValue(*m_tr, generator, &value, error) ? value : 0;
}

zfb::DatasetModel& TdmPrice::model(zfb::Dataset& dataset)
{
    return m_models->model(dataset);
}

// --- after connect ----------------------------------------------------------------------

void TdmPrice::widenMailPasswords()
{
    // For each column, the declared character length is read from the system tables. A column with
    // no matching row, or already 200 characters or longer, is left alone; otherwise it is altered
    // to VARCHAR(200). Each column has its own try, so a failure on one is logged and the other is
    // still checked.
    for (const char* column : {"FPOP_PASS", "FSMTP_PASS"}) {
        try {
            zfb::Query q(*m_tr);
            q.prepare(QStringLiteral("SELECT f.rdb$character_length FROM rdb$fields f,rdb$relation_fields r "
                                     "WHERE f.rdb$field_name=r.rdb$field_source AND r.rdb$relation_name=:tbl AND r.rdb$field_name=:fld"));
            q.setText("tbl", QStringLiteral("TCONFIG_EMAIL"));
            q.setText("fld", QLatin1String(column));
            q.open();
            if (!q.next() || q.asInt(0) >= kMailPasswordLength)
                continue;
            q.close();
            fExecSQL(QStringLiteral("TCONFIG_EMAIL.%1 VARCHAR(%2)").arg(QLatin1String(column)).arg(kMailPasswordLength),
                     QStringLiteral("ALTER TABLE TCONFIG_EMAIL ALTER COLUMN %1 TYPE VARCHAR(%2)").arg(QLatin1String(column)).arg(kMailPasswordLength),
                     *m_ibsTemp2, m_feedback);
        } catch (const std::exception& e) {
            log(QStringLiteral("ERROR TCONFIG_EMAIL.") + QLatin1String(column) + QStringLiteral("\r\n") + zfb::errorText(e));
        }
    }
}

void TdmPrice::dbTempAfterConnect()
{
    log(QStringLiteral("Database connected"));
    if (m_feedback)
        m_feedback->progress(0, 0);
    for (const AfterConnectColumn& c : kAfterConnectColumns) {
        const QString table = QLatin1String(c.table), column = QLatin1String(c.column);
        if (!fAddField(table, column, QLatin1String(c.type), *m_tr, m_feedback))
            continue;
        // Only the FNAME_RUS columns show a progress text for their comment; the others pass an
        // empty message.
        const bool nameColumn = column == QLatin1String("FNAME_RUS");
        // The description goes into the COMMENT statement inside double quotes, as the text of the
        // column's comment.
        fExecSQL(nameColumn ? QStringLiteral("Добавление комментария") : QString(),
                 QStringLiteral("COMMENT ON COLUMN %1.%2 IS \"%3\"").arg(table, column, QString::fromUtf8(c.description)),
                 *m_ibsTemp2, m_feedback);
        if (c.fill)
            fExecSQL(QString::fromUtf8(c.fillMessage), QLatin1String(c.fill), *m_ibsTemp2, m_feedback);
    }
    widenMailPasswords();
    // These two datasets are reopened on the new connection, each in its own try, so one failure
    // does not keep the other closed.
    for (zfb::Dataset* ds : {m_ibqConfig_LoadPrice, m_ibqSelectSuppliers}) {
        try {
            ds->close();
            ds->open();
        } catch (const std::exception& e) {
            log(fTrs(QStringLiteral("Ошибка-")) + zfb::errorText(e));
        }
    }
    emit afterConnectDone();
}

// --- dataset handlers -------------------------------------------------------------------

void TdmPrice::ibqPriceAfterOpen()
{
    try {
        if (m_options.reportSql)
            log(QStringLiteral("After open ibqPrice"));
        // The row count is emitted before the offers dataset is rebuilt, and it is not emitted if
        // recordCount throws.
        emit priceRowCount(m_ibqPrice->recordCount());
        zfb::Dataset& o = *m_ibqOrder;
        QStringList lines;
        lines << QStringLiteral(
            "SELECT sp.fname as fsupplier,v.fname as fvendor,p.ftype,p.fcodeout,p.fmarkup,p.fprice,p.fpriceout,p.ffitdate,"
            "p.fbarcode,gv.fbox,p.fdate,p.ftotal,p.forder,p.id,p.fcurrency,p.fgood as foldgood,p.fvendor as foldvendor,"
            "gv.fbox as pbox,p.fmorion "
            "FROM tvendors v,tgoods g,tprice p,tsuppliers sp,tgoodsvendors gv "
            "WHERE v.id=gv.fvendors_id AND g.id=gv.fgoods_id AND gv.id=p.fgoodsvendors_id AND sp.id=p.fsuppliers_id ");
        // The first matching option wins. onlyGood compares gv.fgoods_id with :id, showMorion
        // compares it with :g_id, the master's goods id, and otherwise gv.id must equal :id, the
        // master's goods-manufacturer id.
        if (m_options.onlyGood)
            lines << QStringLiteral(" AND gv.fgoods_id=:id ");
        else if (m_options.showMorion)
            lines << QStringLiteral(" AND gv.fgoods_id=:g_id ");
        else
            lines << QStringLiteral(" AND gv.id=:id ");
        // An empty supplier, the translated "Все" and the literal "Все" all mean every supplier.
        // With findGoods on, the supplier filter is dropped as well, and the empty line keeps the
        // line count the same.
        const bool oneSupplier = !m_supplier.isEmpty() && m_supplier != fTrs(QStringLiteral("Все")) && m_supplier != QStringLiteral("Все");
        if (oneSupplier && !m_options.findGoods) {
            lines << QStringLiteral(" AND sp.fname=:fsupplier ");
            o.setParam(QStringLiteral("fsupplier"), m_supplier);
        } else {
            lines << QString();
        }
        lines << QStringLiteral("ORDER BY p.fprice");
        // The text changes with the options, so the dataset is closed before new lines are set and
        // then opened again.
        o.close();
        o.setSqlLines(lines);
        o.open();
    } catch (const std::exception& e) {
        log(QStringLiteral("Открыть ibqPrice.Open - ОШИБКА ") + zfb::errorText(e), true);
    }
}

void TdmPrice::ibqOrderCalcFields(zfb::Dataset& ds)
{
    try {
        QString cur;
        // Codes 0 and 1 share one label. A null or unknown code leaves fcur null.
        if (!ds.isNull(QStringLiteral("FCURRENCY"))) {
            switch (ds.asInt(QStringLiteral("FCURRENCY"))) {
            case 0:
            case 1: cur = QStringLiteral("Грн"); break;
            case 2: cur = QStringLiteral("Дол"); break;
            case 3: cur = QStringLiteral("Евро"); break;
            case 4: cur = QStringLiteral("Руб"); break;
            default: break;
            }
        }
        ds.setValue(QStringLiteral("fcur"), cur.isEmpty() ? QVariant() : QVariant(cur));
        // FPRICE_OUT starts as the supplier price; retailPriceRule, when set, may overwrite it for
        // the same row.
        ds.setValue(QStringLiteral("FPRICE_OUT"), ds.value(QStringLiteral("FPRICE")));
        if (retailPriceRule)
            retailPriceRule(*this, ds);
    } catch (const std::exception& e) {
        log(QStringLiteral("Открыть ibqPrice.Open - ОШИБКА ") + zfb::errorText(e));
    }
}

void TdmPrice::ibqOrderArchItemsAfterPost()
{
    try {
        // The edited item is written and committed first, so it is kept even when there is no
        // archive row to update.
        m_ibqOrderArchItems->applyUpdates();
        commitRetaining();
        zfb::Dataset& arch = *m_ibqOrderArch;
        if (!arch.isOpen() || arch.isEmpty())
            return;
        zfb::Query& q = *m_genQuery;
        q.close();
        // The total adds line amounts each rounded to two decimals: price 1.333 times 3 adds 4.00.
        q.setSql(QStringLiteral("SELECT SUM(ROUND(fprice*ftotal,2)) FROM TORDERARCHITEMS WHERE forderarch_id=:id"));
        q.prepare();
        q.setValue(QStringLiteral("id"), arch.value(QStringLiteral("ID")));
        q.open();
        // With no result row the total becomes null.
        const QVariant sum = q.next() ? q.value(0) : QVariant();
        q.close();
        arch.edit();
        arch.setValue(QStringLiteral("FSUMMA"), sum);
        // post() also runs the archive's afterPost handler, applyAndCommit, before the explicit
        // apply and commit that follow.
        arch.post();
        arch.applyUpdates();
        commitRetaining();
    } catch (const std::exception& e) {
        log(zfb::errorText(e), true);
    }
}
