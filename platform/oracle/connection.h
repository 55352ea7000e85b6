#pragma once
// The engine's connection: one SQLite handle, the statement cache, the catalog of tables,
// sequences and stored units, the session state and the transaction rules. Internal to the engine.
//
// Its members are defined by job, one file each:
//   connection.cpp       opening, login, session state, system parameters, the Connection API
//   statement_cache.cpp  translated and prepared statements, binding, stepping, column values
//   cursors.cpp          the cursors handed out by prepare()
//   transactions.cpp     statement-level atomicity, the write lock, COMMIT/ROLLBACK in blocks
//   catalog.cpp          tables, sequences, stored units and package state
//   triggers.cpp         row triggers: the SQLite trigger and the bridge to the interpreter
//   own_statements.cpp   statements the engine runs itself (CREATE PACKAGE, SET ROLE, ...)
//   sqlite_error.cpp     SQLite failures as Oracle errors
//   script.cpp           cutting scripts into statements
//
// Thread contract: every entry point takes the recursive mutex; a PL/SQL block holds it to its end.

#include "platform/oracle/engine.h"
#include "platform/oracle/plsql/ast.h"
#include "platform/oracle/plsql/parser.h"
#include "platform/oracle/sql/translator.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace oracle {

namespace plsql {
class Interpreter;
}

namespace detail {

struct OwnStatement;
struct OwnStatements;

// One translated and prepared statement; owned by the cache while idle, by a cursor while in use.
struct Prepared {
    std::string key;  // the Oracle text
    sql::Translation tr;
    sqlite3_stmt* stmt = nullptr;
    // worked out once per statement, for every cursor that uses it
    std::vector<std::string> paramNames;  // distinct bind names, as written
    std::vector<std::size_t> slot;        // bind i+1 takes paramNames[slot[i]]
    bool drawsSequence = false;           // a query that writes (NEXTVAL)
    unsigned generation = 0;              // the catalog it was translated against
    // boundKind of the values bound last, per bind; empty unless a column takes its kind from a bind
    std::vector<ColumnKind> boundKinds;
    ~Prepared();
};
using PreparedP = std::unique_ptr<Prepared>;

class ConnectionImpl;

// Returns a statement to the cache of its connection when the user is done with it.
class PreparedLease {
public:
    PreparedLease() = default;
    PreparedLease(ConnectionImpl* c, PreparedP p) : c_(c), p_(std::move(p)) {}
    PreparedLease(PreparedLease&&) noexcept = default;
    PreparedLease& operator=(PreparedLease&& o) noexcept;
    ~PreparedLease();
    Prepared* operator->() const { return p_.get(); }
    Prepared& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset();

private:
    ConnectionImpl* c_ = nullptr;
    PreparedP p_;
};

struct PackageState {
    std::shared_ptr<const plsql::Package> holder;  // keeps the parsed package alive while its state lives
    std::map<std::string, Value> vars;
    std::map<std::string, plsql::TypeSpec> types;
};

// A cursor whose query has rows left. SQLite keeps a read transaction open for it, and a read
// transaction cannot wait for the write lock: before a statement takes the lock, every open read
// buffers the rest of its rows (from the snapshot it started with) and ends.
class OpenRead {
public:
    virtual void readToEnd() = 0;

protected:
    ~OpenRead() = default;
};

class ConnectionImpl : public Connection,
                       public sql::Catalog,
                       public sql::FunctionHost,
                       public plsql::Resolver,
                       public std::enable_shared_from_this<ConnectionImpl> {
public:
    ConnectionImpl(const std::string& path, const OpenOptions& options);
    ~ConnectionImpl() override;

    // Connection
    std::unique_ptr<Cursor> prepare(std::string_view oracleText) override;
    void executeScript(std::string_view script) override;
    void transaction(const std::function<void()>& work) override;
    const std::string& path() const override { return path_; }
    std::string user() const override;

    // Catalog
    bool tableColumns(std::string_view name, std::vector<sql::ColumnInfo>& out) const override;
    bool isSequence(std::string_view qualifiedName) const override;
    bool isStoredFunction(std::string_view qualifiedName, ColumnKind* returnKind) const override;
    bool isPackage(std::string_view qualifiedName) const override;

    // FunctionHost
    Value callStoredFunction(std::string_view qualifiedName, const std::vector<Value>& args) override;
    Value nextval(std::string_view qualifiedSequence) override;
    Value currval(std::string_view qualifiedSequence) override;
    std::string dateFormat() const override;
    std::optional<double> fixedDate() const override { return fixedDate_; }

    // Resolver
    bool packageVariable(const std::vector<std::string>& chain, std::string& qualifiedPackage,
                         std::string& variable) override;
    bool columnsOf(const std::string& table, std::vector<std::string>& columns) override;
    std::string defaultSchema() override;

    // ---- used by cursors and the interpreter
    std::recursive_mutex& mutex() { return mu_; }
    sqlite3* db() const { return db_; }
    // A translated, prepared statement for an Oracle SQL text (from the cache when idle there).
    PreparedLease acquire(const std::string& oracleText);
    // An idle statement of that text, or an empty lease (no translation, no parsing).
    PreparedLease acquireIdle(const std::string& oracleText);
    void giveBack(PreparedP p);
    // Binds one value to bind index i (0-based) of a prepared statement, following its hint.
    void bindValue(Prepared& p, int i, const Value& v);
    Value columnValue(Prepared& p, int i) const;
    // The kind of result column i: translated, or from the value bound (SELECT :D FROM DUAL).
    static ColumnKind columnKind(const Prepared& p, int i);
    // Steps a statement; raises the Oracle error of a failure. Returns true for a row.
    bool step(Prepared& p);
    [[noreturn]] void raiseSqlite(int rc, sql::StatementKind kind = sql::StatementKind::Other);
    // Errors raised inside SQLite callbacks travel here and are rethrown by step().
    void setPendingError(std::exception_ptr e) { pending_ = std::move(e); }

    // Open reads (see OpenRead).
    void reading(OpenRead* r);
    void doneReading(OpenRead* r);

    // Parsed units (cached until the next DDL).
    std::shared_ptr<const plsql::Unit> block(const std::string& text);
    std::shared_ptr<const plsql::Package> package(const std::string& qualified);  // null when none
    std::shared_ptr<const plsql::Routine> standaloneRoutine(const std::string& qualified);
    std::shared_ptr<const plsql::Trigger> trigger(const std::string& qualified);
    // "SCHEMA.NAME" of a package (1 or 2 names as written) or "" when none
    std::string resolvePackage(const std::vector<std::string>& parts);
    PackageState& packageState(const std::string& qualified);
    plsql::Interpreter& interpreter() { return *interp_; }

    // Session
    void setDateFormat(std::string f) { dateFormat_ = std::move(f); }
    Value textToDate(const std::string& text);

    // Transactions: a top-level statement that writes runs inside its own savepoint.
    class Work {
    public:
        Work(ConnectionImpl& c, bool writes);
        ~Work();
        void done();  // success: commit when this work opened the transaction
    private:
        ConnectionImpl& c_;
        bool owns_ = false;
        bool finished_ = false;
    };
    void commitWork();    // COMMIT inside a block
    void rollbackWork();  // ROLLBACK inside a block
    int sqlDepth() const { return sqlDepth_; }
    // Statements translated and prepared so far (the cache's misses).
    std::size_t statementsPrepared() const { return prepared_; }

    void invalidate();  // after DDL: parsed units, catalog caches and idle statements

private:
    friend class PreparedLease;
    friend class Work;
    friend struct OwnStatements;

    // Runs SQL of the engine's own (pragmas, transaction control, internal DDL).
    void exec(const char* sqlText);
    void createInternalTables();
    void registerTriggerBridge();
    void readSystemParameters();
    void setFixedDate(const std::string& value);  // ALTER SYSTEM SET FIXED_DATE = value
    void checkLogin(const OpenOptions& o);
    void beginWrite();  // BEGIN IMMEDIATE, waiting for the write lock up to the busy timeout
    void beginAgain();  // after COMMIT or ROLLBACK in a block
    void endReads();
    std::string qualifyName(std::string_view name) const;  // "A" -> "DEFAULT.A", "a.b" -> "A.B"
    std::string sqliteTable(std::string_view name) const;  // "" when no such table
    std::string storedSource(const std::string& type, const std::string& qualified) const;
    void storeUnit(const std::string& type, const std::string& schema, const std::string& name,
                   const std::string& source);
    void createTrigger(const plsql::Trigger& t);
    void dropTrigger(const std::string& qualified);
    void restoreSequences();
    void undoWork();
    bool nameOfConstraint(const std::string& message, std::string& out) const;

    std::string path_;
    std::string user_;
    std::string dateFormat_ = "DD/MM/YYYY";
    // Read from zx_parameters when the connection opens and set by ALTER SYSTEM: SYSDATE never reads
    // the catalog.
    std::optional<double> fixedDate_;
    std::set<std::string> roles_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mu_;

    std::unordered_map<std::string, std::vector<PreparedP>> idle_;
    std::size_t idleCount_ = 0;
    unsigned generation_ = 0;  // bumped by every DDL

    std::unordered_map<std::string, std::shared_ptr<const plsql::Unit>> blocks_;
    std::vector<std::map<std::string, std::shared_ptr<const plsql::Unit>>> retired_;  // may still be running
    std::map<std::string, std::shared_ptr<const plsql::Unit>> units_;  // "TYPE SCHEMA.NAME"
    std::map<std::string, PackageState> packageStates_;
    mutable std::map<std::string, std::vector<sql::ColumnInfo>> columnsCache_;

    std::map<std::string, std::int64_t> currval_;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> issued_;  // since the last commit: next, increment
    std::vector<OpenRead*> reads_;
    // Sequences created with CACHE n: values reserved in one write and handed out from memory, as
    // Oracle's sequence cache (a crash leaves a gap, never a value twice).
    struct SequenceBlock {
        std::int64_t next = 0;  // next value to hand out
        std::int64_t end = 0;   // first value past the block
        std::int64_t increment = 1;
    };
    std::map<std::string, SequenceBlock> sequenceBlocks_;
    std::map<std::string, std::int64_t> cacheSizes_;  // read once per sequence (until the next DDL)
    std::int64_t sequenceCacheSize(const std::string& name);
    std::size_t prepared_ = 0;
    int sqlDepth_ = 0;      // statements being stepped (callbacks run inside them)
    bool ownTxn_ = false;   // the running work opened the transaction
    std::exception_ptr pending_;
    std::unique_ptr<plsql::Interpreter> interp_;
};

}  // namespace detail
}  // namespace oracle
