// SQLite failures as Oracle errors: the mapping by result code, and what only the connection adds
// (constraint names, the kind of statement that failed).

#include "platform/oracle/sqlite_error.h"

#include "platform/oracle/connection.h"
#include "platform/oracle/sqlite_stmt.h"
#include "platform/oracle/sql/tokenizer.h"

#include <sqlite3.h>

#include <cstdlib>

namespace oracle {

using sql::Token;
using sql::TokenKind;
using sql::toUpper;

namespace {

// ZEPRA_MAT$MATERIAL.CODIGO -> "ZEPRA_MAT"."MATERIAL"."CODIGO"
std::string oracleName(std::string_view n) {
    // Each '$' (the schema separator of sqliteTableName) and each '.' (SQLite's table.column
    // separator) closes one quoted part and opens the next; the case of the name is kept as given.
    std::string r = "\"";
    for (char c : n) {
        if (c == '$' || c == '.')
            r += "\".\"";
        else
            r += c;
    }
    return r + "\"";
}

// What follows the first ": " of a message ("UNIQUE constraint failed: T.A, T.B" -> "T.A, T.B").
std::string_view afterColon(std::string_view m) {
    // A message with no ": " gives an empty view, so callers end up with an empty column list or
    // name.
    std::size_t p = m.find(": ");
    return p == std::string_view::npos ? std::string_view() : m.substr(p + 2);
}

// substr clamps to the message's length, so a message shorter than the prefix compares unequal
// instead of throwing.
bool startsWith(std::string_view m, std::string_view prefix) { return m.substr(0, prefix.size()) == prefix; }

// code must be the extended result code; only the constraint kind is read from it, and the names
// come from the message.
Error constraintError(int code, std::string_view m) {
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        // Fallback text when raiseSqlite cannot name the constraint: "ZEPRA$T.A, ZEPRA$T.B"
        // becomes "ZEPRA.T.A, ZEPRA.T.B".
        std::string columns(afterColon(m));
        for (char& ch : columns)
            if (ch == '$') ch = '.';
        return Error(1, "unique constraint (" + columns + ") violated");
    }
    // "NOT NULL constraint failed: ZEPRA$T.A" gives ORA-01400 naming ("ZEPRA"."T"."A");
    // raiseSqlite reuses this parenthesized part for ORA-01407.
    case SQLITE_CONSTRAINT_NOTNULL: return Error(1400, "cannot insert NULL into (" + oracleName(afterColon(m)) + ")");
    case SQLITE_CONSTRAINT_FOREIGNKEY: return Error(2291, "integrity constraint violated - parent key not found");
    case SQLITE_CONSTRAINT_CHECK: return Error(2290, "check constraint (" + std::string(afterColon(m)) + ") violated");
    // Any other extended constraint code keeps SQLite's whole message inside the ORA-02290 text.
    default: return Error(2290, "check constraint violated (" + std::string(m) + ")");
    }
}

// SQLITE_ERROR: a statement SQLite could not compile, or an error raised by an engine function.
Error compileError(std::string_view m) {
    // An "ORA-" anywhere in the message counts, so a prefix SQLite adds is skipped; five digits
    // and then a colon must follow it.
    std::size_t ora = m.find("ORA-");
    // The size test guarantees that index ora+10 exists. Example "ORA-01722: invalid number": ora
    // = 0, m[9] is ':', atoi("01722") gives 1722, and the text is "invalid number" once its
    // leading space is dropped.
    if (ora != std::string_view::npos && m.size() >= ora + 11 && m[ora + 9] == ':') {
        int code = std::atoi(std::string(m.substr(ora + 4, 5)).c_str());
        std::string_view rest = m.substr(ora + 10);
        if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        return Error(code, std::string(rest));
    }
    // The tests run in order and the first match wins, so a message that contains both "already
    // exists" and "syntax error" maps to ORA-00955.
    if (startsWith(m, "no such table") || startsWith(m, "no such view")) return Error(942, "table or view does not exist");
    // Unknown functions also give ORA-00904. For example, "no such column: X" gives "\"X\":
    // invalid identifier".
    if (startsWith(m, "no such column: ") || startsWith(m, "no such function: "))
        return Error(904, oracleName(afterColon(m)) + ": invalid identifier");
    if (startsWith(m, "misuse of aggregate") || startsWith(m, "misuse of window function"))
        return Error(934, "group function is not allowed here");
    if (m.find("parser stack overflow") != std::string_view::npos || startsWith(m, "Expression tree is too large"))
        return Error(936, "expression nested too deeply");
    if (startsWith(m, "ambiguous column name")) return Error(918, "column ambiguously defined");
    if (m.find("already exists") != std::string_view::npos) return Error(955, "name is already used by an existing object");
    if (startsWith(m, "no such index")) return Error(1418, "specified index does not exist");
    // Any message containing "values for" counts as a value/column count mismatch.
    if (startsWith(m, "too many columns on") || m.find("values for") != std::string_view::npos)
        return Error(913, "too many values");
    if (m.find("syntax error") != std::string_view::npos) return Error(900, "invalid SQL statement (" + std::string(m) + ")");
    // An unrecognised compile message is kept whole inside the ORA-00600 arguments.
    return Error(600, "internal error code, arguments: [" + std::string(m) + "]");
}

}  // namespace

Error sqliteError(int code, std::string_view m) {
    // The low byte is the primary code of an extended one: SQLITE_CONSTRAINT_UNIQUE (2067) & 0xFF
    // is 19, SQLITE_CONSTRAINT. The constraint branch still gets the full code to tell the kinds
    // apart.
    switch (code & 0xFF) {
    case SQLITE_ERROR: return compileError(m);
    case SQLITE_CONSTRAINT: return constraintError(code, m);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Error(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    case SQLITE_INTERRUPT: return Error(1013, "user requested cancel of current operation");
    case SQLITE_READONLY: return Error(16000, "database open for read-only access");
    case SQLITE_NOMEM: return Error(4030, "out of process memory");
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL: return Error(1115, "IO error reading block from file (" + std::string(m) + ")");
    case SQLITE_TOOBIG: return Error(1489, "result of string concatenation is too long");
    case SQLITE_MISMATCH: return Error(932, "inconsistent datatypes");
    default: return Error(600, "internal error code, arguments: [" + std::string(m) + "]");
    }
}

// The extended code is read because constraintError needs the constraint kind.
Error sqliteError(sqlite3* db) { return sqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

namespace detail {

// The name Oracle would give the unique key of a failure "UNIQUE constraint failed: T.A, T.B": a
// named unique index on those columns, or CONSTRAINT name PRIMARY KEY/UNIQUE in the table's definition.
bool ConnectionImpl::nameOfConstraint(const std::string& message, std::string& out) const {
    // Every item of the list must be TABLE.COLUMN or there is no name. The table is taken from the
    // items and the columns are kept upper-cased in message order.
    std::vector<std::string> cols;
    std::string table;
    std::string rest(afterColon(message));
    if (rest.empty()) return false;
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
    // The schema is the part of the SQLite table name before '$', e.g. "ZEPRA_MAT$MATERIAL" gives
    // ZEPRA_MAT. A table name without '$' counts as ZEPRA.
    std::string schema = "ZEPRA";
    auto dollar = table.find('$');
    if (dollar != std::string::npos) schema = table.substr(0, dollar);
    // named unique indexes first
    {
        Stmt il(db_, ("SELECT name, origin FROM pragma_index_list(" + quoteIdent(table) + ") WHERE \"unique\" = 1").c_str());
        while (il.step()) {
            std::string idx = il.text(0);
            Stmt ii(db_, ("SELECT name FROM pragma_index_info(" + quoteIdent(idx) + ") ORDER BY seqno").c_str());
            std::vector<std::string> ic;
            while (ii.step()) ic.push_back(toUpper(ii.text(0)));
            // The columns must match in count and in order: an index on (B, A) does not name a
            // failure on T.A, T.B.
            if (ic == cols && il.text(1) == "c") {
                auto d = idx.find('$');
                // The index name loses its own "SCHEMA$" prefix, but the schema comes from the
                // table: index ZEPRA$UK_T on ZEPRA$T gives ZEPRA.UK_T.
                out = schema + "." + toUpper(d == std::string::npos ? idx : idx.substr(d + 1));
                return true;
            }
        }
    }
    Stmt def(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
    def.bind(1, table);
    // Without a CREATE TABLE text there is no name, and the caller keeps the generic ORA-00001.
    if (!def.step()) return false;
    std::vector<Token> t;
    try {
        t = codeTokens(def.text(0));
    } catch (const Error&) {
        // Text that cannot be tokenized only means there is no name; the original failure is still
        // the one raised.
        return false;
    }
    // k + 3 < size keeps t[k+1] through t[k+3] in range (End is last), so the name and the one or
    // two keywords after it can be read.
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
        // The comparison is order-sensitive, as for indexes. The first CONSTRAINT clause in the
        // text that matches wins.
        if (cc == cols) {
            out = schema + "." + toUpper(name);
            return true;
        }
    }
    return false;
}

void ConnectionImpl::raiseSqlite(int rc, sql::StatementKind kind) {
    // An exception held in pending_ is cleared and rethrown in place of SQLite's message. Every
    // path of this method throws.
    if (pending_) {
        std::exception_ptr p = pending_;
        pending_ = nullptr;
        std::rethrow_exception(p);
    }
    // The message is copied first, because the statements nameOfConstraint runs replace the
    // connection's last error text.
    std::string msg = sqlite3_errmsg(db_);
    Error mapped = sqliteError(rc, msg);
    // what only the connection knows: constraint names and the kind of statement
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        std::string name;
        // An unnamed key keeps the mapped ORA-00001 naming TABLE.COLUMN.
        if (nameOfConstraint(msg, name)) throw Error(1, "unique constraint (" + name + ") violated");
        break;
    }
    case SQLITE_CONSTRAINT_NOTNULL:
        if (kind == sql::StatementKind::Update) {
            // Takes the text from the first '(' of the mapped ORA-01400 message, e.g.
            // ("ZEPRA"."T"."A"), to build ORA-01407.
            std::string what = mapped.what();
            auto open = what.find('(');
            throw Error(1407, "cannot update " + (open == std::string::npos ? what : what.substr(open)) + " to NULL");
        }
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        // When a DELETE fails a foreign key, it is because rows still refer to the deleted one, so
        // ORA-02292 is raised instead of ORA-02291.
        if (kind == sql::StatementKind::Delete) throw Error(2292, "integrity constraint violated - child record found");
        break;
    default: break;
    }
    throw mapped;
}

}  // namespace detail
}  // namespace oracle
