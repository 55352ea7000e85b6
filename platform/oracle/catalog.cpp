// The catalog: tables and their columns, sequences, stored units (packages, procedures, functions,
// triggers) parsed once and cached until the next DDL, and the state of packages in this session.

#include "platform/oracle/connection.h"

#include "platform/oracle/plsql/interpreter.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sqlite_stmt.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace oracle::detail {

using sql::toUpper;

namespace {

// Schemas tried, in this order, when a table name has no schema. defaultSchema() and sqliteTable()
// both depend on this list.
constexpr std::array<const char*, 6> kSchemas = {"ZEPRA", "ZEPRA_MAT", "ZEPRA_VEN", "ZEPRA_PCP", "ZEPRA_FIS", "ZEPRA_PEC"};

}  // namespace

// Returns the login user when it is one of the listed schemas, and "ZEPRA" otherwise. For example,
// user ZEPRA_VEN gives ZEPRA_VEN, and user SCOTT gives ZEPRA.
std::string ConnectionImpl::defaultSchema() {
    for (const char* s : kSchemas)
        if (user_ == s) return user_;
    return "ZEPRA";
}

// Joins the parts from splitName with dots. The result is the key of columnsCache_, so spellings
// that splitName maps to the same parts share one cache entry.
std::string ConnectionImpl::qualifyName(std::string_view name) const {
    auto parts = splitName(name);
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : ".") + p;
    return s;
}

// Resolution order for a name with two parts: the SQLite table for that schema and name, if it
// exists. For one part: the user's own schema (when the user is a listed schema), then any listed
// schema, then the bare name. Matching is case-insensitive (COLLATE NOCASE). Three or more parts
// give "".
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
    // Only the entry equal to the user can match, so at most one table is tried here.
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
            // If T exists under two listed schemas and not under the user's, the name is rejected
            // rather than guessed.
            if (!found.empty()) return {};  // ambiguous without a schema
            found = t;
        }
    }
    if (!found.empty()) return found;
    // Last resort: a plain SQLite table that belongs to no listed schema.
    return exists(parts[0]) ? parts[0] : std::string();
}

// Results are cached per qualified key, misses included as an empty vector. A missing table is
// therefore not looked up again until invalidate() clears columnsCache_. The lock casts away const
// because mu_ is not mutable.
bool ConnectionImpl::tableColumns(std::string_view name, std::vector<sql::ColumnInfo>& out) const {
    std::lock_guard lock(const_cast<std::recursive_mutex&>(mu_));
    std::string key = qualifyName(name);
    auto it = columnsCache_.find(key);
    if (it == columnsCache_.end()) {
        std::vector<sql::ColumnInfo> cols;
        std::string t = sqliteTable(key);
        if (!t.empty()) {
            // A table name cannot be a bound parameter, so it is quoted into the text. Rows come
            // in cid order, and names and types are upper-cased.
            Stmt s(db_, ("SELECT name, type FROM pragma_table_info(" + quoteIdent(t) + ") ORDER BY cid").c_str());
            while (s.step()) cols.push_back({toUpper(s.text(0)), toUpper(s.text(1))});
        }
        it = columnsCache_.emplace(key, std::move(cols)).first;
    }
    // An empty entry stands for "no such table".
    if (it->second.empty()) return false;
    out = it->second;
    return true;
}

// Appends to columns; it does not clear what the caller already put there.
bool ConnectionImpl::columnsOf(const std::string& table, std::vector<std::string>& columns) {
    std::vector<sql::ColumnInfo> cols;
    if (!tableColumns(table, cols)) return false;
    for (auto& c : cols) columns.push_back(c.name);
    return true;
}

namespace {
// Sequences are stored in zx_sequences as "SCHEMA.NAME". With one part, the user's schema is tried
// first, then a unique match in any schema. A second match or three or more parts give "". This
// resolves against user_, unlike packages, which use defaultSchema().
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
    // Matches any schema prefix. LIKE wildcards in the name are escaped, so SEQ_A becomes the
    // pattern "%.SEQ\_A" and '_' matches only itself.
    Stmt s(db, "SELECT name FROM zx_sequences WHERE name LIKE ?1 ESCAPE '\\'");
    std::string pat = "%.";
    for (char c : parts[0]) {
        if (c == '%' || c == '_' || c == '\\') pat += '\\';
        pat += c;
    }
    s.bind(1, pat);
    std::string found;
    while (s.step()) {
        // A second row means the bare name is ambiguous.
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

// Serves from the in-memory block while it lasts, and otherwise reserves values with one UPDATE.
// Example: cache 20, increment 1, next_value 100. The UPDATE stores 120 and returns v=100, inc=1,
// next=120, and keeps the block {101, 120, 1}. The next 19 calls return 101..119 without writing.
// At next == end the block is dropped and a new write follows.
Value ConnectionImpl::nextval(std::string_view qualifiedSequence) {
    std::lock_guard lock(mu_);
    std::string name = resolveSequenceName(db_, user_, splitName(qualifiedSequence));
    if (name.empty()) throw Error(2289, "sequence does not exist");
    auto blk = sequenceBlocks_.find(name);
    if (blk != sequenceBlocks_.end()) {
        SequenceBlock& b = blk->second;
        // The test flips for negative increments, so a descending block stops before end too.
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
    // After the update, next_value - increment*cache is the old next_value, which is the first
    // value of the reserved range.
    Stmt s(db_, "UPDATE zx_sequences SET next_value = next_value + increment * ?2 WHERE name = ?1 "
                "RETURNING next_value - increment * ?2, increment, next_value");
    s.bind(1, name).bind(2, cache);
    if (!s.step()) throw Error(2289, "sequence does not exist");
    std::int64_t v = s.integer(0);
    std::int64_t inc = s.integer(1);
    std::int64_t next = s.integer(2);
    // Runs the statement to its end before it goes out of scope.
    while (s.step()) {
    }
    currval_[name] = v;
    // A rollback sets the sequence past the whole block, so the values kept in memory stay unique.
    if (!sqlite3_get_autocommit(db_)) issued_[name] = {next, inc};
    // With cache 1 no block is kept, so every call writes.
    if (cache > 1) sequenceBlocks_[name] = {v + inc, next, inc};
    return Value(v);
}

// Memoized in cacheSizes_ until invalidate(). No row, or a value below 1, gives 1. Callers hold
// mu_.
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

// Needs "SCHEMA.NAME", split at the first dot. Without a dot it returns "" without querying.
std::string ConnectionImpl::storedSource(const std::string& type, const std::string& qualified) const {
    auto dot = qualified.find('.');
    if (dot == std::string::npos) return {};
    Stmt s(db_, "SELECT source FROM zx_units WHERE schema = ?1 AND name = ?2 AND type = ?3");
    s.bind(1, qualified.substr(0, dot)).bind(2, qualified.substr(dot + 1)).bind(3, type);
    return s.step() ? s.text(0) : std::string();
}

// Names are upper-cased first. One name is tried in defaultSchema(), then in any schema, but only
// when exactly one schema has such a package.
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

// Entries are keyed "PACKAGE SCHEMA.NAME". A null entry caches "no such package", so later calls
// skip the query.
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
    // The spec is cached before the body is parsed. The body is then parsed against the spec's
    // package, and the body unit replaces the spec in the cache.
    units_[key] = headerUnit;
    std::string body = storedSource("PACKAGE BODY", qualified);
    if (body.empty()) return headerUnit->package;
    auto bodyUnit = std::make_shared<plsql::Unit>(plsql::parse(body, *this, headerUnit->package.get()));
    units_[key] = bodyUnit;
    return bodyUnit->package;
}

// For one name, defaultSchema() is tried first. If it has neither a PROCEDURE nor a FUNCTION of
// that name, the schema of the first matching row is used. A FUNCTION is preferred over a
// PROCEDURE of the same name. Misses are cached as null.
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

// Unlike packages and routines, a missing trigger is not cached, so each call queries zx_units
// again.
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

// Accepts ["PKG","V"] or ["S","PKG","V"]: every name but the last resolves the package, and the
// last must equal a declared variable name exactly.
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

// Return kinds map as follows: NUMBER and BOOLEAN become Float, DATE becomes DateTime, and all
// others become String. If the leading names resolve to a package, only that package is searched,
// and the first function among the overloads decides.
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
            // A string_view with null data becomes an empty name instead of being read.
            auto r = self->standaloneRoutine(qualifiedName.data() ? std::string(qualifiedName) : std::string());
            if (r && r->isFunction) return kindOf(*r);
        }
    } catch (const Error&) {
        return false;  // a unit that does not compile is no function here; calling it reports why
    }
    return false;
}

// Also true for any name isStoredFunction accepts, so stored functions are reported here too.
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

// One state per package per session, built on first use. holder keeps the parsed package alive
// after invalidate(). If initialization throws, the entry is erased so the next call initializes
// again. Callers hold mu_.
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
    // A moved-from map is left in an unspecified state, so it is cleared explicitly.
    units_.clear();
    blocks_.clear();
    columnsCache_.clear();
    cacheSizes_.clear();
    idle_.clear();
    idleCount_ = 0;
    // Prepared statements record the generation they were translated against, so this bump marks
    // them as stale. currval_, sequenceBlocks_, issued_ and packageStates_ survive.
    ++generation_;
}


std::shared_ptr<const plsql::Unit> ConnectionImpl::block(const std::string& text) {
    std::lock_guard lock(mu_);
    // The date format is part of the key, so the same text under another date format gets its own
    // entry.
    std::string key = text + '\x01' + dateFormat_;
    auto it = blocks_.find(key);
    if (it != blocks_.end()) return it->second;
    auto u = std::make_shared<plsql::Unit>(plsql::parse(text, *this));
    // Past 500 entries the whole cache is dropped. Units still running stay alive through their
    // shared pointers.
    if (blocks_.size() > 500) blocks_.clear();
    blocks_[key] = u;
    return u;
}

// INSERT OR REPLACE on the key (schema, name, type) replaces earlier source. A parse already
// cached in units_ stays until invalidate().
void ConnectionImpl::storeUnit(const std::string& type, const std::string& schema, const std::string& name,
                               const std::string& source) {
    Stmt s(db_, "INSERT OR REPLACE INTO zx_units (schema, name, type, source) VALUES (?1, ?2, ?3, ?4)");
    s.bind(1, schema).bind(2, name).bind(3, type).bind(4, source);
    s.step();
}

}  // namespace oracle::detail
