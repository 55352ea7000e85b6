// Opening a connection (pragmas, the engine's own tables, login), the session state, system
// parameters, and the Connection API: prepare() sends each text to the cursor of its kind.

#include "platform/oracle/connection.h"

#include "platform/oracle/cursors.h"
#include "platform/oracle/own_statements.h"
#include "platform/oracle/passwords.h"
#include "platform/oracle/plsql/interpreter.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sqlite_stmt.h"

#include <sqlite3.h>

#include <filesystem>

namespace oracle::detail {

using sql::Token;
using sql::TokenKind;
using sql::toUpper;

ConnectionImpl::ConnectionImpl(const std::string& path, const OpenOptions& o) : path_(path) {
    user_ = toUpper(o.user);
    if (!o.create && !std::filesystem::exists(path))
        throw Error(12154, "TNS:could not resolve the connect identifier specified");
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (o.create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(1034, "ORACLE not available (" + msg + ")");
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, o.busyTimeoutMs);
    try {
        exec("PRAGMA journal_mode=WAL");
        // FULL: a commit is on disk when it returns; label numbers and sequences must survive power loss.
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        createInternalTables();
        readSystemParameters();
        interp_ = std::make_unique<plsql::Interpreter>(*this);
        sql::registerFunctions(db_, *this);
        registerTriggerBridge();
        checkLogin(o);
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

ConnectionImpl::~ConnectionImpl() {
    idle_.clear();
    blocks_.clear();
    units_.clear();
    interp_.reset();
    if (db_) sqlite3_close_v2(db_);
}

void ConnectionImpl::createInternalTables() {
    exec("CREATE TABLE IF NOT EXISTS zx_sequences (name TEXT PRIMARY KEY, next_value INTEGER NOT NULL, "
         "increment INTEGER NOT NULL)");
    // CACHE n of a sequence (no row: no cache); a table of its own, so that older files just gain it.
    exec("CREATE TABLE IF NOT EXISTS zx_sequence_cache (name TEXT PRIMARY KEY, cache_size INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS zx_units (schema TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL, "
         "source TEXT NOT NULL, PRIMARY KEY (schema, name, type))");
    exec("CREATE TABLE IF NOT EXISTS zx_roles (name TEXT PRIMARY KEY, password_hash TEXT)");
    exec("CREATE TABLE IF NOT EXISTS zx_users (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL)");
    // System parameters set by ALTER SYSTEM: they belong to the database, every connection sees them.
    exec("CREATE TABLE IF NOT EXISTS zx_parameters (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

namespace {
const char* const kFixedDateFormat = "YYYY-MM-DD-HH24:MI:SS";
}

void ConnectionImpl::readSystemParameters() {
    Stmt s(db_, "SELECT value FROM zx_parameters WHERE name = 'FIXED_DATE'");
    fixedDate_.reset();
    if (s.step()) fixedDate_ = sql::parseDate(s.text(0), kFixedDateFormat);
}

void ConnectionImpl::setFixedDate(const std::string& value) {
    if (sql::equalsIgnoreCase(value, "NONE")) {
        Stmt s(db_, "DELETE FROM zx_parameters WHERE name = 'FIXED_DATE'");
        s.step();
        fixedDate_.reset();
        return;
    }
    // As Oracle: YYYY-MM-DD-HH24:MI:SS, or a date without time in the session's date format.
    double day = 0;
    try {
        day = sql::parseDate(value, kFixedDateFormat);
    } catch (const Error&) {
        try {
            day = sql::parseDate(value, dateFormat_);
        } catch (const Error&) {
            throw Error(2097, "parameter cannot be modified because specified value is invalid");
        }
    }
    Stmt s(db_, "INSERT OR REPLACE INTO zx_parameters (name, value) VALUES ('FIXED_DATE', ?1)");
    s.bind(1, sql::formatDate(day, kFixedDateFormat));
    s.step();
    fixedDate_ = day;
}

void ConnectionImpl::checkLogin(const OpenOptions& o) {
    Stmt any(db_, "SELECT count(*) FROM zx_users");
    any.step();
    if (any.integer(0) == 0) return;  // the database defines no users: any login is accepted
    Stmt s(db_, "SELECT password_hash FROM zx_users WHERE name = ?1");
    s.bind(1, user_);
    if (!s.step() || !verifyPassword(o.password, s.text(0)))
        throw Error(1017, "invalid username/password; logon denied");
}

std::string ConnectionImpl::user() const { return user_; }
std::string ConnectionImpl::dateFormat() const { return dateFormat_; }

// ---------------------------------------------------------------- Connection API

std::unique_ptr<Cursor> ConnectionImpl::prepare(std::string_view oracleText) {
    std::lock_guard lock(mu_);
    return guarded([&]() -> std::unique_ptr<Cursor> {
        std::string text(oracleText);
        // a SQL statement seen before: straight from the cache
        if (PreparedLease idle = acquireIdle(text)) return sqlCursor(shared_from_this(), std::move(idle));
        std::vector<Token> t = codeTokens(text);
        if (t.empty() || t[0].kind == TokenKind::End) throw Error(900, "invalid SQL statement");
        Classified what = classify(leadOf(t, 0));
        switch (what.kind) {
        case TextKind::Block: return blockCursor(shared_from_this(), text, block(text));
        case TextKind::Own: return ownStatementCursor(shared_from_this(), text, what, std::move(t));
        case TextKind::Sql: break;
        }
        return sqlCursor(shared_from_this(), acquire(text));
    });
}

void ConnectionImpl::executeScript(std::string_view script) {
    for (const std::string& s : splitScript(script)) {
        auto c = prepare(s);
        c->execute();
        if (c->isQuery())
            while (c->fetch()) {
            }
    }
}

}  // namespace oracle::detail
