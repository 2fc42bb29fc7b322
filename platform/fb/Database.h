#pragma once
// A connection to a Firebird database and its transactions, on the Firebird 3 object
// interface. Every statement is prepared in SQL dialect 1; text crosses as QString and
// is stored in the connection's code page (WIN1251).
//
// Release order is kept by the objects themselves: a transaction closes the cursors of
// its statements before it ends, and a database frees its statements and ends its
// transactions before it detaches. Any of them may be destroyed in any order.

#include "platform/fb/FbError.h"

#include <QString>

#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IMaster;
class IUtil;
class IStatus;
}  // namespace Firebird

namespace zfb::detail {
class ServerWatch;
}

namespace zfb {

class Query;
class Transaction;

struct ConnectParams {
    // A plain file path opens the database in-process (embedded engine);
    // "host:path" or "host/port:path" goes through a server.
    QString database;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("WIN1251");  // the connection character set (LC_CTYPE)
    QString role;
    // Through a server only, in seconds (0: no limit). connectTimeout bounds the wait for the
    // server to take a connection. A call that has waited responseTimeout for its answer
    // makes the layer ask the server over a second connection whether it still takes
    // connections; when it does not within connectTimeout, the server is taken as lost: the
    // connection is closed and the call, and every later one on it, fails with a clear error.
    int connectTimeout = 15;
    int responseTimeout = 30;
};

// Reads the "user_name=", "password=", "lc_ctype=" lines the settings give (case-insensitive
// names) into params; other lines are ignored.
void applyParamLines(ConnectParams& params, const QStringList& lines);

// True when the database string names a server ("host:path", "host/port:path").
bool isRemoteDatabase(const QString& database);

class Database {
public:
    Database();
    ~Database();  // closes (rolls back unfinished transactions)
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void open(const ConnectParams& params);
    // Creates a new database file: dialect 1, default character set WIN1251, page size 8192.
    // Leaves it open.
    void create(const ConnectParams& params, int pageSize = 8192);
    // Frees the statements, rolls back the transactions still running, detaches.
    void close();
    bool isOpen() const { return m_att != nullptr; }
    // The server stopped answering and the connection was closed on our side: every call
    // fails until the database is opened again.
    bool isLost() const;
    const ConnectParams& params() const { return m_params; }
    QString databaseName() const { return m_params.database; }

    // The next value of a generator ("GEN_TGOODS_ID") in the given transaction.
    qint64 genId(Transaction& tr, const QString& generator, int increment = 1);
    // True for a plain SQL name (letters, digits, "_", "$"), safe to put into a statement text.
    static bool isIdentifier(const QString& name);
    // Runs one statement without parameters in its own short transaction, committed.
    void executeImmediate(const QString& sql);

    // Layer internals.
    Firebird::IAttachment* attachment() const { return m_att; }
    detail::ServerWatch* serverWatch() const { return m_watch.get(); }
    void registerTransaction(Transaction* t);
    void unregisterTransaction(Transaction* t);

private:
    void attach(const ConnectParams& params, bool create, int pageSize);
    Firebird::IAttachment* m_att = nullptr;
    std::unique_ptr<detail::ServerWatch> m_watch;  // through a server only
    ConnectParams m_params;
    std::vector<Transaction*> m_transactions;
};

enum class Isolation {
    ReadCommitted,  // read committed, record versions, no wait (the everyday transaction)
    Snapshot,       // concurrency, no wait (bulk updates in a frame of their own)
};

class Transaction {
public:
    explicit Transaction(Database& db, Isolation isolation = Isolation::ReadCommitted, bool readOnly = false);
    ~Transaction();  // rolls back when still running
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() const;
    bool hasDatabase() const { return m_db != nullptr; }
    // Statements start the transaction on first use unless this is switched off.
    void setAutoStart(bool on) { m_autoStart = on; }
    bool autoStart() const { return m_autoStart; }

    void start();
    void commit();            // closes the cursors of its statements first
    void commitRetaining();   // keeps the transaction and its cursors open
    void rollback();          // closes the cursors first
    void rollbackRetaining();
    bool isActive() const { return m_tra != nullptr; }

    // Starts the transaction when needed (auto start) or throws when it is not running.
    Firebird::ITransaction* handle();
    // Expires when the transaction object is destroyed (for objects that only borrow it).
    std::weak_ptr<int> lifeToken() const { return m_life; }

    // Layer internals.
    void registerQuery(Query* q);
    void unregisterQuery(Query* q);
    void releaseForClose();   // the database is closing: free statements, roll back
    void forgetDatabase() { m_db = nullptr; }

private:
    void closeCursors();
    void end(bool commit);
    Database* m_db;
    Isolation m_isolation;
    bool m_readOnly;
    bool m_autoStart = true;
    Firebird::ITransaction* m_tra = nullptr;
    std::vector<Query*> m_queries;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};


}  // namespace zfb
