#pragma once
// The data module of the price desk: the one connection to the workspace (dbTemp), the one
// transaction (taTemp, committed with "commit retaining"), and every dataset the windows
// share. Windows wire their grids to the datasets here (one model per dataset, see model()),
// routines run their statements on the scratch objects.
//
//   TdmPrice dm;
//   dm.setFeedback(&feedback);                  // log pane, progress, boxes
//   dm.setOptions(options);                     // from the live settings
//   QString error;
//   if (!dm.connectDatabase(path, user, password, &error)) ... // after-connect work included
//   dm.ibqPrice().open();                       // ibqOrder follows it
//
// The data module never reaches into a window. What a window must do after a connect
// (refresh its supplier list, select a language) and the row count of the goods list
// arrive as signals; the retail price rule of the offers comes in as a function.

#include "common/Feedback.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The data-access classes are only named here; a file that calls them includes their
// headers itself.
namespace zfb {
struct ConnectParams;
class Database;
class Dataset;
class DatasetModel;
class ModelCache;
class Query;
class Transaction;
}  // namespace zfb

// The settings the data module reads (section "Main" of zentor.ini).
struct TdmPriceOptions {
    bool reportSql = false;   // chbReportSQL: "Показывать отчёт по SQL-запросам"
    bool findGoods = true;    // chbFindGoods: offers of other suppliers when one supplier is chosen
    bool onlyGood = true;     // chbOnlyGood: offers of a name from every manufacturer
    bool showMorion = false;  // chbShowMorion: the goods list shows the Morion code as ID
};

class TdmPrice : public QObject {
    Q_OBJECT
public:
    explicit TdmPrice(QObject* parent = nullptr);
    ~TdmPrice() override;

    // --- connection ---
    // Connects with exactly "user_name=", "password=", "LC_CTYPE=WIN1251", then runs the
    // after-connect work (dbTempAfterConnect). False with the reason in *error when the
    // database cannot be opened; the module stays usable and disconnected.
    bool connectDatabase(const QString& path, const QString& user, const QString& password, QString* error);
    bool connectDatabase(const zfb::ConnectParams& params, QString* error);
    // Closes every dataset and the connection (the transaction is rolled back).
    void disconnectDatabase();
    bool connected() const;
    // The path of the last connect attempt (the status bar's first panel).
    QString databaseName() const;

    // Where log lines, progress and boxes go; nullptr: the log file only.
    void setFeedback(zentor::Feedback* feedback) { m_feedback = feedback; }
    zentor::Feedback* feedback() const { return m_feedback; }

    void setOptions(const TdmPriceOptions& options) { m_options = options; }
    const TdmPriceOptions& options() const { return m_options; }
    // The main window's supplier box: a supplier name, or the translation of "Все" (or
    // empty) for all suppliers. Read when ibqOrder is rebuilt.
    void setSupplierChoice(const QString& supplier) { m_supplier = supplier; }
    QString supplierChoice() const { return m_supplier; }

    // The retail price of an offer: called for each ibqOrder row after FPRICE_OUT has been
    // set to FPRICE; it may set FPRICE_OUT (and read ibqPrice's current FNDS). An error it
    // throws is logged, the value reached so far stays.
    std::function<void(TdmPrice& dm, zfb::Dataset& order)> retailPriceRule;

    zfb::Database& dbTemp() { return *m_db; }
    zfb::Transaction& taTemp() { return *m_tr; }
    // Makes the writes so far permanent and keeps the transaction open.
    void commitRetaining();

    // The next value of a generator in taTemp (zws::fNextGenValue); 0 with *error set on
    // failure (not connected, or a name that is no identifier).
    qint64 gen_id(const QString& generator, QString* error = nullptr);

    // The stored procedure that gives a new key to a directory dataset of this tag
    // ("SP_GEN_TGOODS_ID" for 14); empty for a tag without one (zws::keyProcedureOfTag).
    static QString keyProcedureOfTag(int tag);

    // --- scratch objects: the caller sets the text, binds and runs; one user at a time ---
    zfb::Query& ibsTemp() { return *m_ibsTemp; }
    zfb::Query& ibsTemp2() { return *m_ibsTemp2; }
    zfb::Query& ibsUpdatePrice() { return *m_ibsUpdatePrice; }
    zfb::Query& ibspTemp() { return *m_ibspTemp; }  // "EXECUTE PROCEDURE ..."
    zfb::Dataset& ibqTemp() { return *m_ibqTemp; }
    zfb::Dataset& ibqTemp1() { return *m_ibqTemp1; }
    zfb::Dataset& ibqTemp2() { return *m_ibqTemp2; }
    zfb::Dataset& ibqTemp3() { return *m_ibqTemp3; }

    // --- shared datasets ---
    zfb::Dataset& ibqPrice() { return *m_ibqPrice; }                  // consolidated goods list
    zfb::Dataset& ibqOrder() { return *m_ibqOrder; }                  // offers of the current goods
    // Suppliers with price lines; the order sum is the field FSUM ("Сумма"): SUM is a reserved
    // word that a dialect-1 statement cannot use as a name.
    zfb::Dataset& ibqSelectSuppliers() { return *m_ibqSelectSuppliers; }
    zfb::Dataset& ibqSelectPrice() { return *m_ibqSelectPrice; }      // detail of ibqSelectSuppliers
    zfb::Dataset& ibqSelectOrder() { return *m_ibqSelectOrder; }      // detail of ibqSelectPrice
    zfb::Dataset& ibqOrderArch() { return *m_ibqOrderArch; }
    zfb::Dataset& ibqOrderArchItems() { return *m_ibqOrderArchItems; }  // detail of ibqOrderArch
    zfb::Dataset& ibqConfig_LoadPrice() { return *m_ibqConfig_LoadPrice; }
    zfb::Dataset& ibqSuppliers2() { return *m_ibqSuppliers2; }
    zfb::Dataset& ibtConfig_Email() { return *m_ibtConfig_Email; }
    zfb::Dataset& ibtConfig_ExportPrice() { return *m_ibtConfig_ExportPrice; }
    zfb::Dataset& ibtAttributes() { return *m_ibtAttributes; }
    // directories
    zfb::Dataset& ibqGoods() { return *m_ibqGoods; }
    zfb::Dataset& ibqVendors() { return *m_ibqVendors; }
    zfb::Dataset& ibqSuppliers() { return *m_ibqSuppliers; }
    zfb::Dataset& ibqGV() { return *m_ibqGV; }
    zfb::Dataset& ibqClients() { return *m_ibqClients; }
    zfb::Dataset& ibqUsers() { return *m_ibqUsers; }
    zfb::Dataset& ibqType() { return *m_ibqType; }
    zfb::Dataset& ibqSubType() { return *m_ibqSubType; }
    zfb::Dataset& ibqSubstance() { return *m_ibqSubstance; }
    zfb::Dataset& ibqParams() { return *m_ibqParams; }
    zfb::Dataset& ibqListGV() { return *m_ibqListGV; }
    zfb::Dataset& ibqGVComment() { return *m_ibqGVComment; }
    zfb::Dataset& ibtListGoods() { return *m_ibtListGoods; }        // detail of ibqGoods
    zfb::Dataset& ibtListVendors() { return *m_ibtListVendors; }    // detail of ibqVendors

    // The one table model of a dataset of this module, made on first use and shared by every
    // grid that shows the dataset (so its titles are translated once).
    zfb::DatasetModel& model(zfb::Dataset& dataset);

    // The designed text of ibqPrice (the goods list), as the windows restore it.
    static QStringList priceDesignedSql();

    // The after-connect work, run by connectDatabase; public for a reconnect made elsewhere.
    void dbTempAfterConnect();

signals:
    // The after-connect work is done: the main window refreshes its supplier list and, when
    // no interface language is selected, selects the first.
    void afterConnectDone();
    // The goods list was opened with this many rows (the main window's count label).
    void priceRowCount(int rows);

private:
    void log(const QString& line, bool box = false);
    void reportSql(const zfb::Dataset& ds, const char* when);
    // Writes the dataset's kept changes and commits; a failure goes to the log and a box.
    void applyAndCommit(zfb::Dataset& ds);
    zfb::Dataset* makeDataset(const char* name);
    void buildScratch();
    void buildPriceAndOrder();
    void buildOrderSelection();
    void buildArchive();
    void buildConfig();
    void buildDirectories();
    void ibqPriceAfterOpen();
    void ibqOrderCalcFields(zfb::Dataset& ds);
    void ibqOrderArchItemsAfterPost();
    void widenMailPasswords();

    std::unique_ptr<zfb::Database> m_db;
    std::unique_ptr<zfb::Transaction> m_tr;
    zentor::Feedback* m_feedback = nullptr;
    TdmPriceOptions m_options;
    QString m_supplier;
    QString m_databaseName;

    std::unique_ptr<zfb::Query> m_ibsTemp, m_ibsTemp2, m_ibsUpdatePrice, m_ibspTemp, m_genQuery;
    // Datasets are children of the module (the data-module translation finds them there).
    zfb::Dataset *m_ibqTemp = nullptr, *m_ibqTemp1 = nullptr, *m_ibqTemp2 = nullptr, *m_ibqTemp3 = nullptr;
    zfb::Dataset *m_ibqPrice = nullptr, *m_ibqOrder = nullptr, *m_ibqSelectSuppliers = nullptr,
                 *m_ibqSelectPrice = nullptr, *m_ibqSelectOrder = nullptr, *m_ibqOrderArch = nullptr,
                 *m_ibqOrderArchItems = nullptr, *m_ibqConfig_LoadPrice = nullptr, *m_ibqSuppliers2 = nullptr,
                 *m_ibtConfig_Email = nullptr, *m_ibtConfig_ExportPrice = nullptr, *m_ibtAttributes = nullptr;
    zfb::Dataset *m_ibqGoods = nullptr, *m_ibqVendors = nullptr, *m_ibqSuppliers = nullptr, *m_ibqGV = nullptr,
                 *m_ibqClients = nullptr, *m_ibqUsers = nullptr, *m_ibqType = nullptr, *m_ibqSubType = nullptr,
                 *m_ibqSubstance = nullptr, *m_ibqParams = nullptr, *m_ibqListGV = nullptr,
                 *m_ibqGVComment = nullptr, *m_ibtListGoods = nullptr, *m_ibtListVendors = nullptr;
    std::unique_ptr<zfb::ModelCache> m_models;
};
