#pragma once
// Small pieces the connection's files share: a one-shot SQLite statement for the engine's own
// bookkeeping, quoting, and Oracle names. Internal to the engine.

#include "platform/oracle/sqlite_error.h"
#include "platform/oracle/sql/tokenizer.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oracle::detail {

// A statement of the engine's own (catalog reads, sequence updates), prepared per use, finalized
// on every path. Failures raise the Oracle error of their SQLite code (a lock: ORA-00054).
class Stmt {
public:
    Stmt(sqlite3* db, const char* text) : db_(db) {
        if (sqlite3_prepare_v2(db, text, -1, &s_, nullptr) != SQLITE_OK) throw sqliteError(db);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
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
        throw sqliteError(db_);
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

inline std::string quoteIdent(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// "a.b" -> {"A", "B"}
inline std::vector<std::string> splitName(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t b = 0;
    for (;;) {
        std::size_t d = name.find('.', b);
        parts.push_back(sql::toUpper(name.substr(b, d == std::string_view::npos ? std::string_view::npos : d - b)));
        if (d == std::string_view::npos) break;
        b = d + 1;
    }
    return parts;
}

// The tokens of a text without its comments (End last).
inline std::vector<sql::Token> codeTokens(std::string_view text) {
    std::vector<sql::Token> out;
    for (sql::Token& t : sql::tokenize(text))
        if (!t.isComment()) out.push_back(std::move(t));
    return out;
}

}  // namespace oracle::detail
