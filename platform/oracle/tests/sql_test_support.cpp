/*
 * Provides the test fixture: it creates a SQLite file in a fresh temporary directory, registers
 * the translator's SQL functions on the handle, and removes the file and directory when destroyed.
 * Oracle text goes through translate. prepareBound then prepares the SQLite form, binds the
 * caller's values according to the translation's hints, and calls startRun. exec, rows and scalar
 * step that statement and turn a failed step into Error through sqliteError. The same object
 * answers the translator's catalog questions from SQLite's table_info, and serves sequences and
 * stored functions from maps that the test fills in.
 */
#include "sql_test_support.h"

#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sqlite_error.h"
#include "platform/oracle/sql/tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace oracle::sql::testing {

// mkdtemp replaces the XXXXXX in place, so the template must be a writable char array rather than
// a pointer to a literal.
SqlTestDb::SqlTestDb() {
    char dir[] = "/tmp/zepra_sql_testXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    path = std::string(dir) + "/test.db";
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open test database");
    // The translator's functions are registered on the handle, with this object passed in, before
    // any statement runs.
    registerFunctions(db, *this);
    // The file is thrown away after the test, so WAL with no syncing trades durability for speed.
    raw("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
}

SqlTestDb::~SqlTestDb() {
    // sqlite3_close_v2 defers the close while statements are still open instead of failing; the
    // file and then its folder are removed afterwards.
    sqlite3_close_v2(db);
    std::remove(path.c_str());
    // The folder is everything before the last slash of path, which is the directory mkdtemp made.
    std::string dir = path.substr(0, path.rfind('/'));
    rmdir(dir.c_str());
}

void SqlTestDb::raw(const std::string& sqliteSql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sqliteSql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m + " in: " + sqliteSql);
    }
}

Translation SqlTestDb::translate(const std::string& oracleSql) const {
    return oracle::sql::translate(oracleSql, *this, options);
}

// The translation is handed back through tr, which the callers hold in their own scope while they
// step the statement.
sqlite3_stmt* SqlTestDb::prepareBound(const std::string& oracleSql, const std::vector<Value>& binds, Translation& tr) {
    tr = translate(oracleSql);
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, tr.sqliteSql.c_str(), -1, &st, &tail);
    if (rc != SQLITE_OK) throw oracle::sqliteError(db);
    // When the translation yields two statements, the first is stepped once for its effect and
    // finalized, and the second becomes the statement returned.
    if (tail && *tail) {
        // "DROP VIEW ...; CREATE VIEW ..." comes as two statements
        sqlite3_step(st);
        sqlite3_finalize(st);
        rc = sqlite3_prepare_v2(db, tail, -1, &st, nullptr);
        if (rc != SQLITE_OK) throw oracle::sqliteError(db);
    }
    // Each bind name is bound to the value at the same index, counting SQLite parameters from 1.
    // Names beyond the supplied values are left unbound, which SQLite reads as NULL.
    for (std::size_t i = 0; i < tr.bindNames.size(); ++i) {
        // binds by position of first appearance
        if (i >= binds.size()) break;
        const Value& v = binds[i];
        int k = static_cast<int>(i + 1);
        switch (v.type()) {
            case Value::Type::Null: sqlite3_bind_null(st, k); break;
            case Value::Type::Integer: sqlite3_bind_int64(st, k, v.asInteger()); break;
            // Dates are bound as doubles, the same form as Real.
            case Value::Type::Real:
            case Value::Type::Date: sqlite3_bind_double(st, k, v.asReal()); break;
            case Value::Type::Text:
                // Empty text binds as NULL, in line with Oracle's rule that '' is NULL. Otherwise
                // the hint decides whether the text is parsed as a date with options.dateFormat,
                // converted to a number, or passed on as text.
                if (v.asText().empty()) {
                    sqlite3_bind_null(st, k);
                } else if (tr.bindHints[i].comparedWithDate) {
                    sqlite3_bind_double(st, k, parseDate(v.asText(), options.dateFormat));
                } else if (tr.bindHints[i].comparedWithNumber) {
                    sqlite3_bind_double(st, k, boundTextToNumber(v.asText()));
                } else {
                    sqlite3_bind_text(st, k, v.asText().c_str(), -1, SQLITE_TRANSIENT);
                }
                break;
        }
        // A non-zero kindParam is the index of another parameter, which receives the value's
        // ColumnKind as an integer. Text compared with a date counts as DateTime; otherwise
        // boundKind decides.
        if (tr.bindHints[i].kindParam) {
            bool date = v.type() == Value::Type::Date || (v.type() == Value::Type::Text && !v.asText().empty() &&
                                                          tr.bindHints[i].comparedWithDate);
            sqlite3_bind_int(st, tr.bindHints[i].kindParam, static_cast<int>(date ? ColumnKind::DateTime : boundKind(v)));
        }
    }
    startRun(st, tr, *this);
    return st;
}

// Floats are printed with %.10g, ten significant digits with no trailing zeros, so 3.5 reads "3.5"
// and a float 2 reads "2".
std::string cellText(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return "<null>";
        case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(st, i);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.10g", d);
            return buf;
        }
        default: return reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    }
}

void SqlTestDb::exec(const std::string& oracleSql, const std::vector<Value>& binds) {
    Translation tr;
    sqlite3_stmt* st = prepareBound(oracleSql, binds, tr);
    int rc;
    // Any rows are stepped through and dropped; only the final return code matters.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // The Error is read from the handle before finalize runs, so it describes the failed step.
        Error e = oracle::sqliteError(db);
        sqlite3_finalize(st);
        throw e;
    }
    sqlite3_finalize(st);
}

std::vector<std::string> SqlTestDb::rows(const std::string& oracleSql, const std::vector<Value>& binds) {
    Translation tr;
    sqlite3_stmt* st = prepareBound(oracleSql, binds, tr);
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string row;
        // Cells of one row are joined with "|", so a row holding 1 and NULL reads "1|<null>".
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) row += "|";
            row += cellText(st, i);
        }
        out.push_back(row);
    }
    if (rc != SQLITE_DONE) {
        Error e = oracle::sqliteError(db);
        sqlite3_finalize(st);
        throw e;
    }
    sqlite3_finalize(st);
    return out;
}

std::string SqlTestDb::scalar(const std::string& oracleSql, const std::vector<Value>& binds) {
    auto r = rows(oracleSql, binds);
    // An empty result still comes back as text, so callers compare it like any other value.
    if (r.empty()) return "<no row>";
    return r[0];
}

// table_info gives one row per column and none for an unknown table, so an empty list means not
// found. A name with a schema is mapped through sqliteTableName on its upper-cased parts; a name
// without a dot is used as given.
bool SqlTestDb::tableColumns(std::string_view name, std::vector<ColumnInfo>& out) const {
    std::string n = toUpper(name);
    std::size_t dot = n.find('.');
    std::string table = dot == std::string::npos ? std::string(name) : sqliteTableName(n.substr(0, dot), std::string(name.substr(dot + 1)));
    if (dot != std::string::npos) table = sqliteTableName(n.substr(0, dot), toUpper(name.substr(dot + 1)));
    std::string sql = "PRAGMA table_info(\"" + table + "\")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    out.clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const unsigned char* t = sqlite3_column_text(st, 2);
        // The declared type is NULL for a column declared without one and becomes an empty string
        // here.
        c.declaredType = t ? reinterpret_cast<const char*>(t) : "";
        out.push_back(c);
    }
    sqlite3_finalize(st);
    return !out.empty();
}

// Every lookup upper-cases the name it is given, to match the upper-case keys of the maps.
bool SqlTestDb::isSequence(std::string_view q) const { return sequences.count(toUpper(q)) > 0; }

bool SqlTestDb::isStoredFunction(std::string_view q, ColumnKind* kind) const {
    auto it = functions.find(toUpper(q));
    if (it == functions.end()) return false;
    if (kind) *kind = it->second.kind;
    return true;
}

// Any name registered as a stored function also counts as a package.
bool SqlTestDb::isPackage(std::string_view q) const { return isStoredFunction(q, nullptr); }

Value SqlTestDb::callStoredFunction(std::string_view q, const std::vector<Value>& args) {
    auto it = functions.find(toUpper(q));
    // An unknown name raises error 904 with the name exactly as it was passed in.
    if (it == functions.end()) throw Error(904, "\"" + std::string(q) + "\": invalid identifier");
    return it->second.body(args);
}

// The map holds the last value handed out. NEXTVAL increments it in place and returns the new
// value, while CURRVAL returns it unchanged.
Value SqlTestDb::nextval(std::string_view q) {
    auto it = sequences.find(toUpper(q));
    if (it == sequences.end()) throw Error(2289, "sequence does not exist");
    return Value(static_cast<std::int64_t>(++it->second));
}

Value SqlTestDb::currval(std::string_view q) {
    auto it = sequences.find(toUpper(q));
    if (it == sequences.end()) throw Error(2289, "sequence does not exist");
    return Value(static_cast<std::int64_t>(it->second));
}

}  // namespace oracle::sql::testing
