#include "platform/oracle/connection.h"

#include "platform/oracle/passwords.h"
#include "platform/oracle/plsql/interpreter.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sql/tokenizer.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>

namespace oracle {

using sql::Token;
using sql::TokenKind;
using sql::toUpper;

namespace detail {

namespace {

constexpr std::array<const char*, 6> kSchemas = {"ZEPRA", "ZEPRA_MAT", "ZEPRA_VEN", "ZEPRA_PCP", "ZEPRA_FIS", "ZEPRA_PEC"};

std::string quoteIdent(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::vector<std::string> splitName(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t b = 0;
    for (;;) {
        std::size_t d = name.find('.', b);
        parts.push_back(toUpper(name.substr(b, d == std::string_view::npos ? std::string_view::npos : d - b)));
        if (d == std::string_view::npos) break;
        b = d + 1;
    }
    return parts;
}

std::vector<Token> codeTokens(std::string_view text) {
    std::vector<Token> out;
    for (Token& t : sql::tokenize(text))
        if (!t.isComment()) out.push_back(std::move(t));
    return out;
}

// Statement with one step and no result, prepared per call (internal bookkeeping).
class Stmt {
public:
    Stmt(sqlite3* db, const char* text) : db_(db) {
        if (sqlite3_prepare_v2(db, text, -1, &s_, nullptr) != SQLITE_OK)
            throw Error(600, std::string("internal error code, arguments: [") + sqlite3_errmsg(db) + "]");
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt& bind(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw Error(600, std::string("internal error code, arguments: [") + sqlite3_errmsg(db_) + "]");
    }
    std::string text(int i) const {
        const unsigned char* t = sqlite3_column_text(s_, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    std::int64_t integer(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

bool isWriteKind(sql::StatementKind k) {
    return k != sql::StatementKind::Select;
}

}  // namespace

Prepared::~Prepared() { sqlite3_finalize(stmt); }

PreparedLease& PreparedLease::operator=(PreparedLease&& o) noexcept {
    if (this != &o) {
        reset();
        c_ = o.c_;
        p_ = std::move(o.p_);
    }
    return *this;
}
PreparedLease::~PreparedLease() { reset(); }
void PreparedLease::reset() {
    if (p_ && c_) c_->giveBack(std::move(p_));
    p_.reset();
}

// ---------------------------------------------------------------- cursors

namespace {

std::vector<std::string> distinctNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) {
        bool seen = false;
        for (const auto& o : out) seen = seen || sql::equalsIgnoreCase(o, n);
        if (!seen) out.push_back(n);
    }
    return out;
}

std::size_t indexOf(const std::vector<std::string>& names, std::string_view n) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sql::equalsIgnoreCase(names[i], n)) return i;
    throw Error(1006, "bind variable does not exist");
}

// Catches what is not an oracle::Error at the API boundary.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(4030, "out of process memory");
    } catch (const std::exception& e) {
        throw Error(600, std::string("internal error code, arguments: [") + e.what() + "]");
    }
}

class SqlCursor final : public Cursor {
public:
    SqlCursor(std::shared_ptr<ConnectionImpl> c, PreparedLease p)
        : c_(std::move(c)), p_(std::move(p)), names_(p_->paramNames), slot_(p_->slot),
          drawsSequence_(p_->drawsSequence) {
        values_.resize(names_.size());
    }
    ~SqlCursor() override {
        std::lock_guard lock(c_->mutex());
        p_.reset();
    }
    const std::vector<std::string>& paramNames() const override { return names_; }
    void bind(std::string_view name, const Value& v) override { values_[indexOf(names_, name)] = v; }
    void bind(std::size_t i, const Value& v) override {
        if (i >= values_.size()) throw Error(1006, "bind variable does not exist");
        values_[i] = v;
    }
    void clearBindings() override { std::fill(values_.begin(), values_.end(), Value()); }
    bool isQuery() const override { return p_->tr.kind == sql::StatementKind::Select; }
    void execute() override {
        std::lock_guard lock(c_->mutex());
        guarded([&] {
            sqlite3_reset(p_->stmt);
            pending_ = false;
            done_ = false;
            rows_ = 0;
            for (std::size_t i = 0; i < slot_.size(); ++i) c_->bindValue(*p_, static_cast<int>(i), values_[slot_[i]]);
            if (isQuery() && drawsSequence_) {
                // a query that writes (NEXTVAL) runs whole inside its own transaction
                buffered_.clear();
                next_ = 0;
                ConnectionImpl::Work w(*c_, true);
                int n = sqlite3_column_count(p_->stmt);
                while (c_->step(*p_)) {
                    std::vector<Value> row;
                    for (int i = 0; i < n; ++i) row.push_back(c_->columnValue(*p_, i));
                    buffered_.push_back(std::move(row));
                }
                sqlite3_reset(p_->stmt);
                w.done();
                return;
            }
            if (isQuery()) {
                pending_ = c_->step(*p_);
                done_ = !pending_;
                if (done_) sqlite3_reset(p_->stmt);  // ends the read transaction
                return;
            }
            ConnectionImpl::Work w(*c_, isWriteKind(p_->tr.kind));
            while (c_->step(*p_)) {
            }
            rows_ = sqlite3_changes(c_->db());
            sqlite3_reset(p_->stmt);
            w.done();
            if (p_->tr.kind == sql::StatementKind::Ddl) c_->invalidate();
        });
    }
    bool fetch() override {
        std::lock_guard lock(c_->mutex());
        return guarded([&] {
            if (drawsSequence_) {
                haveRow_ = next_ < buffered_.size();
                if (haveRow_) ++next_;
                return haveRow_;
            }
            if (pending_) {
                pending_ = false;
                haveRow_ = true;
                return true;
            }
            if (done_ || !isQuery()) {
                haveRow_ = false;
                return false;
            }
            haveRow_ = c_->step(*p_);
            if (!haveRow_) {
                done_ = true;
                sqlite3_reset(p_->stmt);
            }
            return haveRow_;
        });
    }
    long long rowsAffected() const override { return rows_; }
    int columnCount() const override {
        return isQuery() ? static_cast<int>(p_->tr.columnNames.empty() ? sqlite3_column_count(p_->stmt)
                                                                         : p_->tr.columnNames.size())
                         : 0;
    }
    const std::string& columnName(int i) const override {
        if (i < static_cast<int>(p_->tr.columnNames.size())) return p_->tr.columnNames[i];
        static thread_local std::string s;
        const char* n = sqlite3_column_name(p_->stmt, i);
        s = n ? n : "";
        return s;
    }
    ColumnKind columnKind(int i) const override { return ConnectionImpl::columnKind(*p_, i); }
    Value column(int i) const override {
        std::lock_guard lock(c_->mutex());
        if (!haveRow_ || i < 0 || i >= sqlite3_column_count(p_->stmt)) return Value();
        if (drawsSequence_) return buffered_[next_ - 1][i];
        return c_->columnValue(*p_, i);
    }
    const std::string& translatedSql() const override { return p_->tr.sqliteSql; }

private:
    std::shared_ptr<ConnectionImpl> c_;
    PreparedLease p_;
    const std::vector<std::string>& names_;
    const std::vector<std::size_t>& slot_;
    bool drawsSequence_;
    std::vector<Value> values_;
    bool pending_ = false, done_ = false, haveRow_ = false;
    long long rows_ = 0;
    std::vector<std::vector<Value>> buffered_;
    std::size_t next_ = 0;
};

// A PL/SQL block, or a statement the engine runs itself (CREATE PACKAGE, SET ROLE, ...).
class BlockCursor final : public Cursor {
public:
    BlockCursor(std::shared_ptr<ConnectionImpl> c, std::string text, std::shared_ptr<const plsql::Unit> unit)
        : c_(std::move(c)), text_(std::move(text)), unit_(std::move(unit)) {
        if (unit_) names_ = unit_->hostBinds;
        values_.resize(names_.size());
    }
    const std::vector<std::string>& paramNames() const override { return names_; }
    void bind(std::string_view name, const Value& v) override { values_[indexOf(names_, name)] = v; }
    void bind(std::size_t i, const Value& v) override {
        if (i >= values_.size()) throw Error(1006, "bind variable does not exist");
        values_[i] = v;
    }
    void clearBindings() override { std::fill(values_.begin(), values_.end(), Value()); }
    bool isQuery() const override { return false; }
    void execute() override {
        std::lock_guard lock(c_->mutex());
        guarded([&] {
            ConnectionImpl::Work w(*c_, true);
            if (unit_) {
                plsql::HostBinds binds;
                for (std::size_t i = 0; i < names_.size(); ++i) binds[toUpper(names_[i])] = values_[i];
                c_->interpreter().runBlock(*unit_, binds);
                rows_ = c_->interpreter().lastRowCount();
            } else {
                c_->runOwnStatement(text_);
            }
            w.done();
        });
    }
    bool fetch() override { return false; }
    long long rowsAffected() const override { return rows_; }
    int columnCount() const override { return 0; }
    const std::string& columnName(int) const override {
        static const std::string none;
        return none;
    }
    ColumnKind columnKind(int) const override { return ColumnKind::String; }
    Value column(int) const override { return Value(); }
    const std::string& translatedSql() const override { return text_; }

private:
    std::shared_ptr<ConnectionImpl> c_;
    std::string text_;
    std::shared_ptr<const plsql::Unit> unit_;
    std::vector<std::string> names_;
    std::vector<Value> values_;
    long long rows_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- open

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
    sqlite3_busy_timeout(db_, 10000);
    try {
        exec("PRAGMA journal_mode=WAL");
        // FULL: a commit is on disk when it returns; label numbers and sequences must survive power loss.
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        createInternalTables();
        readSystemParameters();
        interp_ = std::make_unique<plsql::Interpreter>(*this);
        sql::registerFunctions(db_, *this);
        auto trig = [](sqlite3_context* ctx, int argc, sqlite3_value** argv) {
            auto* self = static_cast<ConnectionImpl*>(sqlite3_user_data(ctx));
            try {
                std::string name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
                auto t = self->trigger(name);
                if (!t) throw Error(4098, "trigger '" + name + "' is invalid and failed re-validation");
                std::vector<sql::ColumnInfo> cols;
                self->tableColumns(t->table, cols);
                int n = sqlite3_value_int(argv[1]);
                plsql::TriggerRow row;
                auto val = [&](sqlite3_value* v) -> Value {
                    switch (sqlite3_value_type(v)) {
                    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
                    case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
                    case SQLITE_NULL: return Value();
                    default:
                        return Value(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                                 sqlite3_value_bytes(v)));
                    }
                };
                for (int i = 0; i < n && 2 + 2 * i + 1 < argc && i < static_cast<int>(cols.size()); ++i) {
                    Value ov = val(argv[2 + i]), nv = val(argv[2 + n + i]);
                    if (cols[i].declaredType.rfind("DATE", 0) == 0) {
                        if (!ov.isNull() && ov.type() != Value::Type::Text) ov = Value::date(ov.asReal());
                        if (!nv.isNull() && nv.type() != Value::Type::Text) nv = Value::date(nv.asReal());
                    }
                    row.oldValues[cols[i].name] = ov;
                    row.newValues[cols[i].name] = nv;
                }
                self->interpreter().runTrigger(*t, row);
                sqlite3_result_null(ctx);
            } catch (const Error& e) {
                self->setPendingError(std::current_exception());
                sqlite3_result_error(ctx, e.what(), -1);
            } catch (const std::exception& e) {
                sqlite3_result_error(ctx, e.what(), -1);
            }
        };
        sqlite3_create_function_v2(db_, "zx_trigger", -1, SQLITE_UTF8, this, trig, nullptr, nullptr, nullptr);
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

void ConnectionImpl::exec(const char* text) {
    char* err = nullptr;
    if (sqlite3_exec(db_, text, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "";
        sqlite3_free(err);
        throw Error(600, "internal error code, arguments: [" + msg + "]");
    }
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

std::string ConnectionImpl::defaultSchema() {
    for (const char* s : kSchemas)
        if (user_ == s) return user_;
    return "ZEPRA";
}

// ---------------------------------------------------------------- statement cache

PreparedLease ConnectionImpl::acquireIdle(const std::string& text) {
    std::lock_guard lock(mu_);
    std::string key;
    key.reserve(text.size() + 1 + dateFormat_.size());
    key += text;
    key += '\x01';
    key += dateFormat_;
    auto it = idle_.find(key);
    if (it == idle_.end() || it->second.empty()) return {};
    PreparedP p = std::move(it->second.back());
    it->second.pop_back();
    --idleCount_;
    return PreparedLease(this, std::move(p));
}

PreparedLease ConnectionImpl::acquire(const std::string& text) {
    std::lock_guard lock(mu_);
    if (PreparedLease idle = acquireIdle(text)) return idle;
    std::string key = text + '\x01' + dateFormat_;
    auto p = std::make_unique<Prepared>();
    p->key = std::move(key);
    p->generation = generation_;
    ++prepared_;
    sql::TranslateOptions opts;
    opts.dateFormat = dateFormat_;
    p->tr = sql::translate(text, *this, opts);
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, p->tr.sqliteSql.c_str(), static_cast<int>(p->tr.sqliteSql.size()), &p->stmt,
                                &tail);
    if (rc != SQLITE_OK) raiseSqlite(rc);
    if (tail && *tail) {
        // several statements (a replaced view): run all but the last now, keep the last
        std::string rest(tail);
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == ';' || rest[0] == '\n')) rest.erase(0, 1);
        if (!rest.empty()) {
            while (sqlite3_step(p->stmt) == SQLITE_ROW) {
            }
            sqlite3_finalize(p->stmt);
            p->stmt = nullptr;
            rc = sqlite3_prepare_v2(db_, rest.c_str(), -1, &p->stmt, nullptr);
            if (rc != SQLITE_OK) raiseSqlite(rc);
        }
    }
    p->paramNames = distinctNames(p->tr.bindNames);
    for (const auto& n : p->tr.bindNames) p->slot.push_back(indexOf(p->paramNames, n));
    p->drawsSequence = p->tr.kind == sql::StatementKind::Select && toUpper(text).find("NEXTVAL") != std::string::npos;
    if (!p->tr.columnKindBinds.empty()) p->boundKinds.assign(p->tr.bindNames.size(), ColumnKind::String);
    return PreparedLease(this, std::move(p));
}

void ConnectionImpl::giveBack(PreparedP p) {
    std::lock_guard lock(mu_);
    sqlite3_reset(p->stmt);
    sqlite3_clear_bindings(p->stmt);
    if (p->generation != generation_) return;  // translated before a DDL: its kinds may be stale
    if (idleCount_ >= 4000) {
        idle_.clear();
        idleCount_ = 0;
    }
    auto it = idle_.find(p->key);
    if (it == idle_.end()) it = idle_.emplace(p->key, std::vector<PreparedP>()).first;
    it->second.push_back(std::move(p));
    ++idleCount_;
}

void ConnectionImpl::bindValue(Prepared& p, int i, const Value& v0) {
    const Value* v = &v0;
    Value converted;
    if (v0.type() == Value::Type::Text && !v0.isNull() && i < static_cast<int>(p.tr.bindHints.size()) &&
        p.tr.bindHints[i].comparedWithDate) {
        converted = textToDate(v0.asText());
        v = &converted;
    } else if (v0.type() == Value::Type::Text && !v0.isNull() && i < static_cast<int>(p.tr.bindHints.size()) &&
               p.tr.bindHints[i].comparedWithNumber) {
        converted = Value(sql::boundTextToNumber(v0.asText()));
        v = &converted;
    }
    int idx = i + 1;
    if (!p.boundKinds.empty()) p.boundKinds[static_cast<std::size_t>(i)] = sql::boundKind(*v);
    if (i < static_cast<int>(p.tr.bindHints.size()) && p.tr.bindHints[i].kindParam)
        sqlite3_bind_int(p.stmt, p.tr.bindHints[i].kindParam, static_cast<int>(sql::boundKind(*v)));
    switch (v->type()) {
    case Value::Type::Null: sqlite3_bind_null(p.stmt, idx); break;
    case Value::Type::Integer: sqlite3_bind_int64(p.stmt, idx, v->asInteger()); break;
    case Value::Type::Real:
    case Value::Type::Date: sqlite3_bind_double(p.stmt, idx, v->asReal()); break;
    case Value::Type::Text:
        if (v->isNull())
            sqlite3_bind_null(p.stmt, idx);  // '' is NULL
        else
            sqlite3_bind_text(p.stmt, idx, v->asText().data(), static_cast<int>(v->asText().size()), SQLITE_TRANSIENT);
        break;
    }
}

ColumnKind ConnectionImpl::columnKind(const Prepared& p, int i) {
    if (i < 0 || i >= static_cast<int>(p.tr.columnKinds.size())) return ColumnKind::String;
    if (!p.boundKinds.empty() && p.tr.columnKindBinds[i] >= 0) return p.boundKinds[p.tr.columnKindBinds[i]];
    return p.tr.columnKinds[i];
}

Value ConnectionImpl::columnValue(Prepared& p, int i) const {
    sqlite3_stmt* s = p.stmt;
    bool date = columnKind(p, i) == ColumnKind::DateTime;
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: {
        auto v = static_cast<std::int64_t>(sqlite3_column_int64(s, i));
        return date ? Value::date(static_cast<double>(v)) : Value(v);
    }
    case SQLITE_FLOAT: {
        double d = sqlite3_column_double(s, i);
        return date ? Value::date(d) : Value(d);
    }
    case SQLITE_NULL: return Value();
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return Value(std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
    }
    }
}

bool ConnectionImpl::step(Prepared& p) {
    sql::startRun(p.stmt, p.tr, *this);
    ++sqlDepth_;
    int rc = sqlite3_step(p.stmt);
    --sqlDepth_;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        pending_ = nullptr;
        return false;
    }
    sqlite3_reset(p.stmt);
    const char* k = "";
    switch (p.tr.kind) {
    case sql::StatementKind::Delete: k = "DELETE"; break;
    case sql::StatementKind::Update: k = "UPDATE"; break;
    default: break;
    }
    raiseSqlite(rc, k);
}

// ---------------------------------------------------------------- errors

bool ConnectionImpl::nameOfConstraint(const std::string& message, std::string& out) const {
    // "UNIQUE constraint failed: T.A, T.B"
    auto colon = message.find(": ");
    if (colon == std::string::npos) return false;
    std::vector<std::string> cols;
    std::string table;
    std::string rest = message.substr(colon + 2);
    std::size_t b = 0;
    while (b < rest.size()) {
        std::size_t e = rest.find(", ", b);
        std::string item = rest.substr(b, e == std::string::npos ? std::string::npos : e - b);
        auto dot = item.rfind('.');
        if (dot == std::string::npos) return false;
        table = item.substr(0, dot);
        cols.push_back(toUpper(item.substr(dot + 1)));
        if (e == std::string::npos) break;
        b = e + 2;
    }
    // schema of the SQLite table
    std::string schema = "ZEPRA", plain = table;
    auto dollar = table.find('$');
    if (dollar != std::string::npos) {
        schema = table.substr(0, dollar);
        plain = table.substr(dollar + 1);
    }
    // named unique indexes first
    {
        Stmt il(db_, ("SELECT name, origin FROM pragma_index_list(" + quoteIdent(table) + ") WHERE \"unique\" = 1").c_str());
        while (il.step()) {
            std::string idx = il.text(0);
            Stmt ii(db_, ("SELECT name FROM pragma_index_info(" + quoteIdent(idx) + ") ORDER BY seqno").c_str());
            std::vector<std::string> ic;
            while (ii.step()) ic.push_back(toUpper(ii.text(0)));
            if (ic == cols && il.text(1) == "c") {
                auto d = idx.find('$');
                out = schema + "." + toUpper(d == std::string::npos ? idx : idx.substr(d + 1));
                return true;
            }
        }
    }
    // CONSTRAINT name PRIMARY KEY|UNIQUE (cols) in the table's definition
    Stmt def(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
    def.bind(1, table);
    if (def.step()) {
        std::vector<Token> t;
        try {
            t = codeTokens(def.text(0));
        } catch (const Error&) {
            return false;
        }
        for (std::size_t k = 0; k + 3 < t.size(); ++k) {
            if (!t[k].is("CONSTRAINT")) continue;
            std::string name = sql::identifierName(t[k + 1]);
            std::size_t j = k + 2;
            if (t[j].is("PRIMARY") && t[j + 1].is("KEY"))
                j += 2;
            else if (t[j].is("UNIQUE"))
                j += 1;
            else
                continue;
            std::vector<std::string> cc;
            if (j < t.size() && t[j].isOp("(")) {
                for (++j; j < t.size() && !t[j].isOp(")"); ++j)
                    if (t[j].kind == TokenKind::Identifier || t[j].kind == TokenKind::QuotedIdentifier)
                        cc.push_back(toUpper(t[j].text));
            } else {
                // column constraint: the column is the one being defined; find it backwards
                for (std::size_t m = k; m-- > 0;) {
                    if (t[m].isOp(",") || t[m].isOp("(")) {
                        if (m + 1 < t.size()) cc.push_back(toUpper(t[m + 1].text));
                        break;
                    }
                }
            }
            if (cc == cols) {
                out = schema + "." + toUpper(name);
                return true;
            }
        }
    }
    (void)plain;
    return false;
}

void ConnectionImpl::raiseSqlite(int rc, std::string_view statementKind) {
    if (pending_) {
        std::exception_ptr p = pending_;
        pending_ = nullptr;
        std::rethrow_exception(p);
    }
    std::string msg = sqlite3_errmsg(db_);
    // what only the connection knows: constraint names and the kind of statement
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        std::string name;
        if (nameOfConstraint(msg, name)) throw Error(1, "unique constraint (" + name + ") violated");
        break;
    }
    case SQLITE_CONSTRAINT_NOTNULL:
        if (statementKind == "UPDATE") {
            Error e = sql::mapSqliteError(rc, msg.c_str());
            std::string what = e.what();
            auto open = what.find('(');
            throw Error(1407, "cannot update " + (open == std::string::npos ? what : what.substr(open)) + " to NULL");
        }
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        if (statementKind == "DELETE") throw Error(2292, "integrity constraint violated - child record found");
        break;
    default: break;
    }
    throw sql::mapSqliteError(rc, msg.c_str());
}

// ---------------------------------------------------------------- transactions

ConnectionImpl::Work::Work(ConnectionImpl& c, bool writes) : c_(c) {
    if (writes && c.sqlDepth_ == 0 && !c.ownTxn_ && sqlite3_get_autocommit(c.db_)) {
        // IMMEDIATE: take the write lock first, so that another connection's commit cannot make
        // this transaction's snapshot stale halfway (SQLITE_BUSY without waiting)
        c.exec("BEGIN IMMEDIATE; SAVEPOINT zx_work");
        owns_ = true;
        c.ownTxn_ = true;
        c.issued_.clear();
    }
}

void ConnectionImpl::Work::done() {
    finished_ = true;
    if (!owns_) return;
    owns_ = false;
    c_.ownTxn_ = false;
    c_.retired_.clear();  // the top-level statement is over: no routine of a replaced unit runs now
    try {
        c_.exec("RELEASE zx_work; COMMIT");
    } catch (...) {
        // the commit failed: undo, so that the caller sees the failure and nothing half-done remains
        try {
            c_.undoWork();
        } catch (...) {
        }
        throw Error(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    }
    c_.issued_.clear();
}

ConnectionImpl::Work::~Work() {
    if (!owns_ || finished_) return;
    c_.ownTxn_ = false;
    c_.retired_.clear();
    try {
        c_.undoWork();
    } catch (...) {
        if (!sqlite3_get_autocommit(c_.db_)) sqlite3_exec(c_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        c_.issued_.clear();
        // The reservations of this work may be gone with it: the values in memory are not handed out.
        c_.sequenceBlocks_.clear();
    }
}

// Undoes the running work but keeps the write lock until the sequences are set past what it handed out.
void ConnectionImpl::undoWork() {
    exec("ROLLBACK TO zx_work");
    restoreSequences();
    exec("RELEASE zx_work; COMMIT");
    issued_.clear();
}

void ConnectionImpl::commitWork() {
    if (ownTxn_) {
        exec("RELEASE zx_work; COMMIT");
        issued_.clear();
        exec("BEGIN IMMEDIATE; SAVEPOINT zx_work");
    } else if (!sqlite3_get_autocommit(db_)) {
        exec("COMMIT");
    }
}

void ConnectionImpl::rollbackWork() {
    if (ownTxn_) {
        undoWork();
        exec("BEGIN IMMEDIATE; SAVEPOINT zx_work");
    } else if (!sqlite3_get_autocommit(db_)) {
        exec("ROLLBACK");
    }
}

// A rolled-back transaction must not give its sequence numbers out again.
void ConnectionImpl::restoreSequences() {
    for (const auto& [name, v] : issued_) {
        Stmt s(db_, v.second > 0
                        ? "UPDATE zx_sequences SET next_value = ?2 WHERE name = ?1 AND next_value < ?2"
                        : "UPDATE zx_sequences SET next_value = ?2 WHERE name = ?1 AND next_value > ?2");
        s.bind(1, name).bind(2, v.first);
        s.step();
    }
}

// ---------------------------------------------------------------- catalog

std::string ConnectionImpl::qualifyName(std::string_view name) const {
    auto parts = splitName(name);
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : ".") + p;
    return s;
}

std::string ConnectionImpl::sqliteTable(std::string_view name) const {
    auto parts = splitName(name);
    auto exists = [&](const std::string& t) {
        Stmt s(db_, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE");
        s.bind(1, t);
        return s.step();
    };
    if (parts.size() == 2) {
        std::string t = sql::sqliteTableName(parts[0], parts[1]);
        return exists(t) ? t : std::string();
    }
    if (parts.size() != 1) return {};
    std::string user = user_;
    for (const char* s : kSchemas) {
        if (user == s) {
            std::string t = sql::sqliteTableName(s, parts[0]);
            if (exists(t)) return t;
        }
    }
    std::string found;
    for (const char* s : kSchemas) {
        std::string t = sql::sqliteTableName(s, parts[0]);
        if (exists(t)) {
            if (!found.empty()) return {};  // ambiguous without a schema
            found = t;
        }
    }
    if (!found.empty()) return found;
    return exists(parts[0]) ? parts[0] : std::string();
}

bool ConnectionImpl::tableColumns(std::string_view name, std::vector<sql::ColumnInfo>& out) const {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(mu_));
    std::string key = qualifyName(name);
    auto it = columnsCache_.find(key);
    if (it == columnsCache_.end()) {
        std::vector<sql::ColumnInfo> cols;
        std::string t = sqliteTable(key);
        if (!t.empty()) {
            Stmt s(db_, ("SELECT name, type FROM pragma_table_info(" + quoteIdent(t) + ") ORDER BY cid").c_str());
            while (s.step()) cols.push_back({toUpper(s.text(0)), toUpper(s.text(1))});
        }
        it = columnsCache_.emplace(key, std::move(cols)).first;
    }
    if (it->second.empty()) return false;
    out = it->second;
    return true;
}

bool ConnectionImpl::columnsOf(const std::string& table, std::vector<std::string>& columns) {
    std::vector<sql::ColumnInfo> cols;
    if (!tableColumns(table, cols)) return false;
    for (auto& c : cols) columns.push_back(c.name);
    return true;
}

namespace {
std::string resolveSequenceName(sqlite3* db, const std::string& user, const std::vector<std::string>& parts) {
    auto exists = [&](const std::string& n) {
        Stmt s(db, "SELECT 1 FROM zx_sequences WHERE name = ?1");
        s.bind(1, n);
        return s.step();
    };
    if (parts.size() == 2) {
        std::string n = parts[0] + "." + parts[1];
        return exists(n) ? n : std::string();
    }
    if (parts.size() != 1) return {};
    if (!user.empty() && exists(user + "." + parts[0])) return user + "." + parts[0];
    Stmt s(db, "SELECT name FROM zx_sequences WHERE name LIKE ?1 ESCAPE '\\'");
    std::string pat = "%.";
    for (char c : parts[0]) {
        if (c == '%' || c == '_' || c == '\\') pat += '\\';
        pat += c;
    }
    s.bind(1, pat);
    std::string found;
    while (s.step()) {
        if (!found.empty()) return {};
        found = s.text(0);
    }
    return found;
}
}  // namespace

bool ConnectionImpl::isSequence(std::string_view qualifiedName) const {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(mu_));
    return !resolveSequenceName(db_, user_, splitName(qualifiedName)).empty();
}

Value ConnectionImpl::nextval(std::string_view qualifiedSequence) {
    std::lock_guard lock(mu_);
    std::string name = resolveSequenceName(db_, user_, splitName(qualifiedSequence));
    if (name.empty()) throw Error(2289, "sequence does not exist");
    auto blk = sequenceBlocks_.find(name);
    if (blk != sequenceBlocks_.end()) {
        SequenceBlock& b = blk->second;
        if (b.increment > 0 ? b.next < b.end : b.next > b.end) {
            const std::int64_t v = b.next;
            b.next += b.increment;
            currval_[name] = v;
            return Value(v);
        }
        sequenceBlocks_.erase(blk);
    }
    // One write reserves the next value, or the next `cache` values.
    const std::int64_t cache = sequenceCacheSize(name);
    Stmt s(db_, "UPDATE zx_sequences SET next_value = next_value + increment * ?2 WHERE name = ?1 "
                "RETURNING next_value - increment * ?2, increment, next_value");
    s.bind(1, name).bind(2, cache);
    if (!s.step()) throw Error(2289, "sequence does not exist");
    std::int64_t v = s.integer(0);
    std::int64_t inc = s.integer(1);
    std::int64_t next = s.integer(2);
    while (s.step()) {
    }
    currval_[name] = v;
    // A rollback sets the sequence past the whole block, so the values kept in memory stay unique.
    if (!sqlite3_get_autocommit(db_)) issued_[name] = {next, inc};
    if (cache > 1) sequenceBlocks_[name] = {v + inc, next, inc};
    return Value(v);
}

std::int64_t ConnectionImpl::sequenceCacheSize(const std::string& name) {
    auto it = cacheSizes_.find(name);
    if (it != cacheSizes_.end()) return it->second;
    Stmt s(db_, "SELECT cache_size FROM zx_sequence_cache WHERE name = ?1");
    s.bind(1, name);
    std::int64_t size = s.step() ? std::max<std::int64_t>(s.integer(0), 1) : 1;
    while (s.step()) {
    }
    cacheSizes_[name] = size;
    return size;
}

Value ConnectionImpl::currval(std::string_view qualifiedSequence) {
    std::lock_guard lock(mu_);
    std::string name = resolveSequenceName(db_, user_, splitName(qualifiedSequence));
    if (name.empty()) throw Error(2289, "sequence does not exist");
    auto it = currval_.find(name);
    if (it == currval_.end())
        throw Error(8002, "sequence " + name.substr(name.find('.') + 1) + ".CURRVAL is not yet defined in this session");
    return Value(it->second);
}

std::string ConnectionImpl::storedSource(const std::string& type, const std::string& qualified) const {
    auto dot = qualified.find('.');
    if (dot == std::string::npos) return {};
    Stmt s(db_, "SELECT source FROM zx_units WHERE schema = ?1 AND name = ?2 AND type = ?3");
    s.bind(1, qualified.substr(0, dot)).bind(2, qualified.substr(dot + 1)).bind(3, type);
    return s.step() ? s.text(0) : std::string();
}

std::string ConnectionImpl::resolvePackage(const std::vector<std::string>& parts0) {
    std::vector<std::string> parts;
    for (const auto& p : parts0) parts.push_back(toUpper(p));
    auto exists = [&](const std::string& schema, const std::string& name) {
        Stmt s(db_, "SELECT 1 FROM zx_units WHERE schema = ?1 AND name = ?2 AND type = 'PACKAGE'");
        s.bind(1, schema).bind(2, name);
        return s.step();
    };
    if (parts.size() == 2) return exists(parts[0], parts[1]) ? parts[0] + "." + parts[1] : std::string();
    if (parts.size() != 1) return {};
    std::string def = defaultSchema();
    if (exists(def, parts[0])) return def + "." + parts[0];
    Stmt s(db_, "SELECT schema FROM zx_units WHERE name = ?1 AND type = 'PACKAGE'");
    s.bind(1, parts[0]);
    std::string found;
    while (s.step()) {
        if (!found.empty()) return {};
        found = s.text(0) + "." + parts[0];
    }
    return found;
}

std::shared_ptr<const plsql::Package> ConnectionImpl::package(const std::string& qualified) {
    std::lock_guard lock(mu_);
    std::string key = "PACKAGE " + qualified;
    auto it = units_.find(key);
    if (it != units_.end()) return it->second ? it->second->package : nullptr;
    std::string header = storedSource("PACKAGE", qualified);
    if (header.empty()) {
        units_[key] = nullptr;
        return nullptr;
    }
    units_[key] = nullptr;  // a package that names itself while being parsed sees no package yet
    auto headerUnit = std::make_shared<plsql::Unit>(plsql::parse(header, *this));
    units_[key] = headerUnit;
    std::string body = storedSource("PACKAGE BODY", qualified);
    if (body.empty()) return headerUnit->package;
    auto bodyUnit = std::make_shared<plsql::Unit>(plsql::parse(body, *this, headerUnit->package.get()));
    units_[key] = bodyUnit;
    return bodyUnit->package;
}

std::shared_ptr<const plsql::Routine> ConnectionImpl::standaloneRoutine(const std::string& name) {
    std::lock_guard lock(mu_);
    auto parts = splitName(name);
    std::string q;
    if (parts.size() == 2) {
        q = parts[0] + "." + parts[1];
    } else if (parts.size() == 1) {
        q = defaultSchema() + "." + parts[0];
        if (storedSource("PROCEDURE", q).empty() && storedSource("FUNCTION", q).empty()) {
            Stmt s(db_, "SELECT schema FROM zx_units WHERE name = ?1 AND type IN ('PROCEDURE', 'FUNCTION')");
            s.bind(1, parts[0]);
            if (s.step()) q = s.text(0) + "." + parts[0];
        }
    } else {
        return nullptr;
    }
    std::string key = "ROUTINE " + q;
    auto it = units_.find(key);
    if (it != units_.end()) return it->second ? it->second->routine : nullptr;
    std::string src = storedSource("FUNCTION", q);
    if (src.empty()) src = storedSource("PROCEDURE", q);
    if (src.empty()) {
        units_[key] = nullptr;
        return nullptr;
    }
    auto u = std::make_shared<plsql::Unit>(plsql::parse(src, *this));
    units_[key] = u;
    return u->routine;
}

std::shared_ptr<const plsql::Trigger> ConnectionImpl::trigger(const std::string& qualified) {
    std::lock_guard lock(mu_);
    std::string key = "TRIGGER " + qualified;
    auto it = units_.find(key);
    if (it != units_.end()) return it->second ? it->second->trigger : nullptr;
    std::string src = storedSource("TRIGGER", qualified);
    if (src.empty()) return nullptr;
    auto u = std::make_shared<plsql::Unit>(plsql::parse(src, *this));
    units_[key] = u;
    return u->trigger;
}

bool ConnectionImpl::packageVariable(const std::vector<std::string>& chain, std::string& qualifiedPackage,
                                     std::string& variable) {
    if (chain.size() < 2 || chain.size() > 3) return false;
    std::string q = resolvePackage(std::vector<std::string>(chain.begin(), chain.end() - 1));
    if (q.empty()) return false;
    auto p = package(q);
    if (!p) return false;
    for (const auto& v : p->decls->vars) {
        if (v.name == chain.back()) {
            qualifiedPackage = q;
            variable = v.name;
            return true;
        }
    }
    return false;
}

bool ConnectionImpl::isStoredFunction(std::string_view qualifiedName, ColumnKind* returnKind) const {
    auto* self = const_cast<ConnectionImpl*>(this);
    std::lock_guard lock(self->mu_);
    auto parts = splitName(qualifiedName);
    auto kindOf = [&](const plsql::Routine& r) {
        if (returnKind) {
            switch (r.returns.kind) {
            case plsql::TypeSpec::Kind::Number:
            case plsql::TypeSpec::Kind::Boolean: *returnKind = ColumnKind::Float; break;
            case plsql::TypeSpec::Kind::Date: *returnKind = ColumnKind::DateTime; break;
            default: *returnKind = ColumnKind::String; break;
            }
        }
        return true;
    };
    try {
        if (parts.size() >= 2) {
            std::string q = self->resolvePackage(std::vector<std::string>(parts.begin(), parts.end() - 1));
            if (!q.empty()) {
                auto p = self->package(q);
                if (!p) return false;
                auto range = p->routines.equal_range(parts.back());
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->isFunction) return kindOf(*it->second);
                return false;
            }
        }
        if (parts.size() <= 2) {
            auto r = self->standaloneRoutine(qualifiedName.data() ? std::string(qualifiedName) : std::string());
            if (r && r->isFunction) return kindOf(*r);
        }
    } catch (const Error&) {
        return false;  // a unit that does not compile is no function here; calling it reports why
    }
    return false;
}

bool ConnectionImpl::isPackage(std::string_view qualifiedName) const {
    auto* self = const_cast<ConnectionImpl*>(this);
    std::lock_guard lock(self->mu_);
    auto parts = splitName(qualifiedName);
    if (!self->resolvePackage(parts).empty()) return true;
    return isStoredFunction(qualifiedName, nullptr);
}

Value ConnectionImpl::callStoredFunction(std::string_view qualifiedName, const std::vector<Value>& args) {
    std::lock_guard lock(mu_);
    return interp_->callFunction(qualifiedName, args);
}

PackageState& ConnectionImpl::packageState(const std::string& qualified) {
    auto it = packageStates_.find(qualified);
    if (it != packageStates_.end()) return it->second;
    auto p = package(qualified);
    if (!p) throw Error(4043, "object " + qualified + " does not exist");
    PackageState& st = packageStates_[qualified];
    st.holder = p;
    try {
        interp_->initPackage(*p, st);
    } catch (...) {
        packageStates_.erase(qualified);
        throw;
    }
    return st;
}

Value ConnectionImpl::textToDate(const std::string& text) {
    return Value::date(sql::parseDate(text, dateFormat_));
}

void ConnectionImpl::invalidate() {
    std::lock_guard lock(mu_);
    // units in use keep themselves alive through their shared pointers
    retired_.push_back(std::move(units_));
    units_.clear();
    blocks_.clear();
    columnsCache_.clear();
    cacheSizes_.clear();
    idle_.clear();
    idleCount_ = 0;
    ++generation_;
}

// ---------------------------------------------------------------- PL/SQL and own statements

std::shared_ptr<const plsql::Unit> ConnectionImpl::block(const std::string& text) {
    std::lock_guard lock(mu_);
    std::string key = text + '\x01' + dateFormat_;
    auto it = blocks_.find(key);
    if (it != blocks_.end()) return it->second;
    auto u = std::make_shared<plsql::Unit>(plsql::parse(text, *this));
    if (blocks_.size() > 500) blocks_.clear();
    blocks_[key] = u;
    return u;
}

bool ConnectionImpl::isPlsqlText(std::string_view text) const {
    std::vector<Token> t = codeTokens(text);
    if (t.empty()) return false;
    if (t[0].is("BEGIN") || t[0].is("DECLARE") || (t[0].isOp("<") && t.size() > 1 && t[1].isOp("<"))) return true;
    return false;
}

void ConnectionImpl::storeUnit(const std::string& type, const std::string& schema, const std::string& name,
                               const std::string& source) {
    Stmt s(db_, "INSERT OR REPLACE INTO zx_units (schema, name, type, source) VALUES (?1, ?2, ?3, ?4)");
    s.bind(1, schema).bind(2, name).bind(3, type).bind(4, source);
    s.step();
}

void ConnectionImpl::createTrigger(const plsql::Trigger& t, const std::string& source) {
    std::vector<sql::ColumnInfo> cols;
    if (!tableColumns(t.table, cols)) throw Error(942, "table or view does not exist");
    std::string table = sqliteTable(t.table);
    std::string base = "zx_trg_" + t.qualified;
    for (const char* ev : {"I", "U", "D"}) exec(("DROP TRIGGER IF EXISTS " + quoteIdent(base + "_" + ev)).c_str());
    auto make = [&](const char* ev, const std::string& event, bool hasOld, bool hasNew) {
        std::string args = "'" + t.qualified + "', " + std::to_string(cols.size());
        for (const auto& c : cols) args += std::string(", ") + (hasOld ? "OLD." + quoteIdent(c.name) : "NULL");
        for (const auto& c : cols) args += std::string(", ") + (hasNew ? "NEW." + quoteIdent(c.name) : "NULL");
        std::string sqlText = "CREATE TRIGGER " + quoteIdent(base + "_" + ev) + (t.before ? " BEFORE " : " AFTER ") +
                              event + " ON " + quoteIdent(table) + " FOR EACH ROW BEGIN SELECT zx_trigger(" + args +
                              "); END";
        exec(sqlText.c_str());
    };
    if (t.onInsert) make("I", "INSERT", false, true);
    if (t.onUpdate) {
        std::string ev = "UPDATE";
        if (!t.updateOf.empty()) {
            ev += " OF ";
            for (std::size_t i = 0; i < t.updateOf.size(); ++i) ev += (i ? ", " : "") + quoteIdent(t.updateOf[i]);
        }
        make("U", ev, true, true);
    }
    if (t.onDelete) make("D", "DELETE", true, false);
    (void)source;
}

namespace {
// password as written after IDENTIFIED BY: a word or a quoted identifier, case kept
std::string passwordToken(const Token& t) { return t.text; }
}  // namespace

bool ConnectionImpl::runOwnStatement(std::string_view text) {
    std::vector<Token> t = codeTokens(text);
    if (t.empty() || t[0].kind == TokenKind::End) return true;
    // drop one trailing ";"
    if (t.size() >= 2 && t[t.size() - 2].isOp(";")) t.erase(t.end() - 2);
    std::size_t k = 0;
    auto is = [&](const char* w) { return k < t.size() && t[k].is(w); };
    auto endHere = [&] {
        if (t[k].kind != TokenKind::End)
            throw Error(933, "SQL command not properly ended at line " + std::to_string(t[k].line) + ", column " +
                                 std::to_string(t[k].column));
    };
    auto ident = [&]() -> std::string {
        if (t[k].kind != TokenKind::Identifier && t[k].kind != TokenKind::QuotedIdentifier)
            throw Error(922, "missing or invalid option");
        return sql::identifierName(t[k++]);
    };
    auto qualified = [&]() {
        std::string a = ident();
        if (t[k].isOp(".")) {
            ++k;
            return a + "." + ident();
        }
        return defaultSchema() + "." + a;
    };
    if (is("COMMIT")) {
        commitWork();
        return true;
    }
    if (is("ROLLBACK")) {
        rollbackWork();
        return true;
    }
    if (is("GRANT") || is("REVOKE")) return true;  // accepted: one user's rights are all rights here
    if (is("ALTER") && t[k + 1].is("SESSION")) {
        k += 2;
        if (!is("SET")) throw Error(922, "missing or invalid option");
        ++k;
        while (t[k].kind != TokenKind::End) {
            std::string param = ident();
            if (!t[k].isOp("=")) throw Error(922, "missing or invalid option");
            ++k;
            if (t[k].kind != TokenKind::String && t[k].kind != TokenKind::Identifier)
                throw Error(922, "missing or invalid option");
            std::string value = t[k++].text;
            if (param == "NLS_DATE_FORMAT") dateFormat_ = value;
        }
        return true;
    }
    if (is("ALTER") && t[k + 1].is("SYSTEM")) {
        k += 2;
        if (!is("SET")) throw Error(2065, "illegal option for ALTER SYSTEM");
        ++k;
        if (!is("FIXED_DATE")) throw Error(2065, "illegal option for ALTER SYSTEM");
        ++k;
        if (!t[k].isOp("=")) throw Error(922, "missing or invalid option");
        ++k;
        std::string value;
        if (t[k].kind == TokenKind::String || t[k].kind == TokenKind::QuotedIdentifier) {
            value = t[k++].text;
            endHere();
        } else if (t[k].kind != TokenKind::End) {
            // unquoted, as Oracle also takes it: the rest of the statement
            std::size_t to = t[t.size() - 1].offset;
            for (std::size_t i = k; i + 1 < t.size(); ++i) to = t[i].offset + t[i].length;
            value = std::string(text.substr(t[k].offset, to - t[k].offset));
        }
        if (value.empty()) throw Error(2097, "parameter cannot be modified because specified value is invalid");
        setFixedDate(value);
        return true;
    }
    if (is("SET") && t[k + 1].is("ROLE")) {
        k += 2;
        if (is("NONE")) {
            roles_.clear();
            return true;
        }
        if (is("ALL")) return true;
        for (;;) {
            std::string role = ident();
            std::string pwd;
            bool given = false;
            if (is("IDENTIFIED")) {
                ++k;
                if (!is("BY")) throw Error(922, "missing or invalid option");
                ++k;
                if (t[k].kind == TokenKind::End) throw Error(988, "missing or invalid password(s)");
                pwd = passwordToken(t[k++]);
                given = true;
            }
            Stmt s(db_, "SELECT password_hash FROM zx_roles WHERE name = ?1");
            s.bind(1, role);
            if (!s.step()) throw Error(1919, "role '" + role + "' does not exist");
            std::string hash = s.text(0);
            if (!hash.empty() && (!given || !verifyPassword(pwd, hash)))
                throw Error(1979, "missing or invalid password for role '" + role + "'");
            roles_.insert(role);
            if (!t[k].isOp(",")) break;
            ++k;
        }
        endHere();
        return true;
    }
    bool create = is("CREATE");
    if (create) {
        ++k;
        if (is("OR")) k += 2;
        if (is("EDITIONABLE") || is("NONEDITIONABLE")) ++k;
    }
    bool drop = is("DROP");
    if (drop) ++k;
    if (!create && !drop) {
        if (is("ALTER") && t[k + 1].is("USER")) {
            k += 2;
            std::string u = ident();
            if (!is("IDENTIFIED")) return true;
            k += 2;
            std::string pwd = passwordToken(t[k++]);
            Stmt s(db_, "UPDATE zx_users SET password_hash = ?2 WHERE name = ?1");
            s.bind(1, u).bind(2, hashPassword(pwd));
            s.step();
            if (sqlite3_changes(db_) == 0) throw Error(1918, "user '" + u + "' does not exist");
            return true;
        }
        return false;
    }
    if (is("SEQUENCE")) {
        ++k;
        std::string name = qualified();
        if (drop) {
            Stmt s(db_, "DELETE FROM zx_sequences WHERE name = ?1");
            s.bind(1, name);
            s.step();
            if (sqlite3_changes(db_) == 0) throw Error(2289, "sequence does not exist");
            Stmt c(db_, "DELETE FROM zx_sequence_cache WHERE name = ?1");
            c.bind(1, name);
            c.step();
            currval_.erase(name);
            sequenceBlocks_.erase(name);
            invalidate();
            return true;
        }
        std::int64_t start = 1, inc = 1, cache = 1;
        bool startGiven = false;
        std::optional<std::int64_t> minv, maxv;
        auto number = [&]() {
            bool neg = false;
            if (t[k].isOp("-")) {
                neg = true;
                ++k;
            }
            if (t[k].kind != TokenKind::Number || t[k].text.size() > 18 ||
                t[k].text.find_first_not_of("0123456789") != std::string::npos)
                throw Error(922, "missing or invalid option");
            std::int64_t v = std::stoll(t[k++].text);
            return neg ? -v : v;
        };
        while (t[k].kind != TokenKind::End) {
            if (is("START")) {
                k += 2;  // START WITH
                start = number();
                startGiven = true;
            } else if (is("INCREMENT")) {
                k += 2;  // INCREMENT BY
                inc = number();
                if (inc == 0) throw Error(4002, "INCREMENT must be a non-zero integer");
            } else if (is("MINVALUE")) {
                ++k;
                minv = number();
            } else if (is("MAXVALUE")) {
                ++k;
                maxv = number();
            } else if (is("CACHE")) {
                ++k;
                cache = number();
                if (cache < 2) throw Error(4010, "the number of values to CACHE must be greater than 1");
            } else if (is("NOCACHE") || is("NOCYCLE") || is("CYCLE") || is("ORDER") || is("NOORDER") ||
                       is("NOMINVALUE") || is("NOMAXVALUE")) {
                ++k;
            } else {
                throw Error(933, "SQL command not properly ended");
            }
        }
        if (!startGiven && inc < 0 && maxv) start = *maxv;
        if (!startGiven && inc > 0 && minv) start = *minv;
        Stmt s(db_, "INSERT INTO zx_sequences (name, next_value, increment) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
        s.bind(1, name).bind(2, start).bind(3, inc);
        s.step();
        if (sqlite3_changes(db_) == 0) throw Error(955, "name is already used by an existing object");
        Stmt c(db_, cache > 1 ? "INSERT OR REPLACE INTO zx_sequence_cache (name, cache_size) VALUES (?1, ?2)"
                              : "DELETE FROM zx_sequence_cache WHERE name = ?1");
        c.bind(1, name);
        if (cache > 1) c.bind(2, cache);
        c.step();
        sequenceBlocks_.erase(name);
        invalidate();
        return true;
    }
    if (is("ROLE") || is("USER")) {
        bool role = is("ROLE");
        ++k;
        std::string name = ident();
        const char* table = role ? "zx_roles" : "zx_users";
        if (drop) {
            Stmt s(db_, (std::string("DELETE FROM ") + table + " WHERE name = ?1").c_str());
            s.bind(1, name);
            s.step();
            if (sqlite3_changes(db_) == 0)
                throw role ? Error(1919, "role '" + name + "' does not exist")
                           : Error(1918, "user '" + name + "' does not exist");
            return true;
        }
        std::string hash;
        if (is("IDENTIFIED")) {
            ++k;
            if (!is("BY")) throw Error(922, "missing or invalid option");
            ++k;
            if (t[k].kind == TokenKind::End) throw Error(988, "missing or invalid password(s)");
            hash = hashPassword(passwordToken(t[k++]));
        } else if (is("NOT")) {
            k += 2;
        }
        if (!role && hash.empty()) throw Error(988, "missing or invalid password(s)");
        Stmt s(db_, (std::string("INSERT INTO ") + table + " (name, password_hash) VALUES (?1, ?2) ON CONFLICT DO NOTHING").c_str());
        s.bind(1, name).bind(2, hash);
        s.step();
        if (sqlite3_changes(db_) == 0)
            throw role ? Error(1921, "role name '" + name + "' conflicts with another user or role name")
                       : Error(1920, "user name '" + name + "' conflicts with another user or role name");
        return true;
    }
    bool pkg = is("PACKAGE"), proc = is("PROCEDURE"), func = is("FUNCTION"), trig = is("TRIGGER");
    if (!(pkg || proc || func || trig)) return false;
    if (drop) {
        ++k;
        std::string type = pkg ? "PACKAGE" : toUpper(t[k - 1].text);
        if (pkg && is("BODY")) {
            ++k;
            type = "PACKAGE BODY";
        }
        std::string name = qualified();
        auto dot = name.find('.');
        Stmt s(db_, pkg && type == "PACKAGE" ? "DELETE FROM zx_units WHERE schema = ?1 AND name = ?2 AND type LIKE 'PACKAGE%'"
                                             : "DELETE FROM zx_units WHERE schema = ?1 AND name = ?2 AND type = ?3");
        s.bind(1, name.substr(0, dot)).bind(2, name.substr(dot + 1));
        if (!(pkg && type == "PACKAGE")) s.bind(3, type);
        s.step();
        if (sqlite3_changes(db_) == 0) throw Error(4043, "object " + name.substr(dot + 1) + " does not exist");
        if (trig)
            for (const char* ev : {"I", "U", "D"})
                exec(("DROP TRIGGER IF EXISTS " + quoteIdent("zx_trg_" + name + "_" + ev)).c_str());
        packageStates_.erase(name);
        invalidate();
        return true;
    }
    // CREATE: check that it parses, then store the source without "CREATE [OR REPLACE]"
    plsql::UnitHeader h = plsql::unitHeader(text);
    std::size_t from = t[k].offset;
    std::string source(text.substr(from));
    // drop the SQL*Plus terminator and trailing blanks
    while (!source.empty() && (source.back() == '\n' || source.back() == ' ' || source.back() == '\r' ||
                               source.back() == '\t' || source.back() == '/'))
        source.pop_back();
    std::string schema = h.schema.empty() ? defaultSchema() : h.schema;
    std::string qname = schema + "." + h.name;
    plsql::Unit u;
    if (h.kind == "PACKAGE BODY") {
        auto header = package(qname);
        if (!header) throw Error(4043, "object " + h.name + " does not exist");
        u = plsql::parse(source, *this, header.get());
    } else {
        u = plsql::parse(source, *this);
    }
    storeUnit(h.kind, schema, h.name, source);
    if (h.kind == "PACKAGE") {
        // a new header invalidates the old body's variables
    }
    if (trig) createTrigger(*u.trigger, source);
    packageStates_.erase(qname);
    invalidate();
    return true;
}

// ---------------------------------------------------------------- Connection API

std::unique_ptr<Cursor> ConnectionImpl::prepare(std::string_view oracleText) {
    std::lock_guard lock(mu_);
    return guarded([&]() -> std::unique_ptr<Cursor> {
        std::string text(oracleText);
        // a SQL statement seen before: straight from the cache
        if (PreparedLease idle = acquireIdle(text)) return std::make_unique<SqlCursor>(shared_from_this(), std::move(idle));
        std::vector<Token> t = codeTokens(text);
        if (t.empty() || t[0].kind == TokenKind::End) throw Error(900, "invalid SQL statement");
        if (isPlsqlText(text)) return std::make_unique<BlockCursor>(shared_from_this(), text, block(text));
        std::size_t k = 0;
        if (t[k].is("CREATE")) {
            ++k;
            if (t[k].is("OR")) k += 2;
            if (t[k].is("EDITIONABLE") || t[k].is("NONEDITIONABLE")) ++k;
        } else if (t[k].is("DROP")) {
            ++k;
        }
        static const char* own[] = {"PACKAGE", "PROCEDURE", "FUNCTION", "TRIGGER", "SEQUENCE", "ROLE", "USER"};
        bool mine = false;
        if (k > 0)
            for (const char* w : own) mine = mine || t[k].is(w);
        if (t[0].is("GRANT") || t[0].is("REVOKE") || t[0].is("COMMIT") || t[0].is("ROLLBACK") ||
            (t[0].is("SET") && t[1].is("ROLE")) || (t[0].is("ALTER") && (t[1].is("SESSION") || t[1].is("USER") || t[1].is("SYSTEM"))))
            mine = true;
        if (mine) return std::make_unique<BlockCursor>(shared_from_this(), text, nullptr);
        return std::make_unique<SqlCursor>(shared_from_this(), acquire(text));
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

}  // namespace detail

std::shared_ptr<Connection> Connection::open(const std::string& path, const OpenOptions& options) {
    return std::make_shared<detail::ConnectionImpl>(path, options);
}

// ---------------------------------------------------------------- scripts

std::vector<std::string> splitScript(std::string_view script) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    auto trimmedLine = [&](std::size_t b, std::size_t e) {
        std::string_view l = script.substr(b, e - b);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) l.remove_suffix(1);
        return l;
    };
    while (pos < script.size()) {
        std::string_view rest = script.substr(pos);
        std::vector<Token> t;
        t = detail::codeTokens(rest);
        if (t.empty() || t[0].kind == TokenKind::End) break;
        std::size_t start = pos + t[0].offset;
        bool plsql = t[0].is("BEGIN") || t[0].is("DECLARE");
        if (t[0].is("CREATE")) {
            std::size_t k = 1;
            if (t[k].is("OR")) k += 2;
            if (t[k].is("EDITIONABLE") || t[k].is("NONEDITIONABLE")) ++k;
            plsql = t[k].is("PACKAGE") || t[k].is("PROCEDURE") || t[k].is("FUNCTION") || t[k].is("TRIGGER");
        }
        if (plsql) {
            // up to a line holding only "/"
            std::size_t lineStart = start;
            std::size_t end = script.size(), next = script.size();
            while (lineStart < script.size()) {
                std::size_t nl = script.find('\n', lineStart);
                std::size_t le = nl == std::string_view::npos ? script.size() : nl;
                if (lineStart > start && trimmedLine(lineStart, le) == "/") {
                    end = lineStart;
                    next = le;
                    break;
                }
                lineStart = le + 1;
            }
            out.emplace_back(script.substr(start, end - start));
            pos = next;
            continue;
        }
        // up to the first ";" outside strings and comments, or a line holding only "/"
        std::size_t end = std::string_view::npos;
        for (const Token& tok : t) {
            if (tok.isOp(";") || tok.kind == TokenKind::End) {
                end = pos + tok.offset;
                break;
            }
            if (tok.isOp("/")) {
                std::size_t at = pos + tok.offset;
                std::size_t ls = script.rfind('\n', at);
                ls = ls == std::string_view::npos ? 0 : ls + 1;
                std::size_t le = script.find('\n', at);
                if (le == std::string_view::npos) le = script.size();
                if (trimmedLine(ls, le) == "/") {
                    end = at;
                    break;
                }
            }
        }
        std::string stmt(script.substr(start, end - start));
        while (!stmt.empty() && (stmt.back() == ' ' || stmt.back() == '\n' || stmt.back() == '\r' || stmt.back() == '\t'))
            stmt.pop_back();
        if (!stmt.empty()) out.push_back(stmt);
        pos = end + 1;
    }
    return out;
}

}  // namespace oracle
