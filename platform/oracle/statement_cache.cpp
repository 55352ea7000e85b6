// The statement cache: Oracle texts translated and prepared once, handed to cursors and the
// interpreter, given back when they are done; binding values and reading columns of those statements.

#include "platform/oracle/connection.h"

#include "platform/oracle/sqlite_stmt.h"

#include <sqlite3.h>

namespace oracle::detail {

using sql::toUpper;

namespace {

// Keeps the first spelling of each name, compared without case: {"a", "B", "A"} gives {"a", "B"}.
std::vector<std::string> distinctNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) {
        bool seen = false;
        for (const auto& o : out) seen = seen || sql::equalsIgnoreCase(o, n);
        if (!seen) out.push_back(n);
    }
    return out;
}

// Returns the first match ignoring case. acquire builds the list from the same names, so the
// ORA-01006 there is not reached from it.
std::size_t slotOf(const std::vector<std::string>& names, std::string_view n) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sql::equalsIgnoreCase(names[i], n)) return i;
    throw Error(1006, "bind variable does not exist");
}

}  // namespace

// Finalizing a statement that was never prepared (null) does nothing.
Prepared::~Prepared() { sqlite3_finalize(stmt); }

PreparedLease& PreparedLease::operator=(PreparedLease&& o) noexcept {
    // The lease's own statement goes back to the cache before it takes over the other's.
    if (this != &o) {
        reset();
        c_ = o.c_;
        p_ = std::move(o.p_);
    }
    return *this;
}
PreparedLease::~PreparedLease() { reset(); }
void PreparedLease::reset() {
    // A statement with no connection is not cached; p_.reset() then destroys it, which finalizes
    // it.
    if (p_ && c_) c_->giveBack(std::move(p_));
    p_.reset();
}


// mu_ is locked here and again by acquire, which calls this, so the same thread must be able to
// lock it twice.
PreparedLease ConnectionImpl::acquireIdle(const std::string& text) {
    std::lock_guard lock(mu_);
    std::string key;
    key.reserve(text.size() + 1 + dateFormat_.size());
    key += text;
    // The key includes the date format because the translation depends on it. The same text under
    // another NLS_DATE_FORMAT is a different entry.
    key += '\x01';
    key += dateFormat_;
    auto it = idle_.find(key);
    // An empty lease tells acquire to translate and prepare anew.
    if (it == idle_.end() || it->second.empty()) return {};
    // The most recently given-back statement is reused first.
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
    // The generation is recorded so that giveBack drops statements translated before a later DDL.
    p->generation = generation_;
    ++prepared_;
    sql::TranslateOptions opts;
    opts.dateFormat = dateFormat_;
    // The connection serves as the Catalog. A translation error propagates, and the half-built
    // Prepared is freed with nothing prepared.
    p->tr = sql::translate(text, *this, opts);
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, p->tr.sqliteSql.c_str(), static_cast<int>(p->tr.sqliteSql.size()), &p->stmt,
                                &tail);
    if (rc != SQLITE_OK) raiseSqlite(rc);
    // tail points past the first statement. Leading spaces, ';' and newlines are trimmed, and if
    // any text remains, the first statement is stepped to its end and everything after it is
    // prepared as the kept statement.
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
    // slot maps each bind position to its distinct name. ":A, :B, :A" gives paramNames {A, B} and
    // slot {0, 1, 0}.
    for (const auto& n : p->tr.bindNames) p->slot.push_back(slotOf(p->paramNames, n));
    // Looks for NEXTVAL anywhere in the upper-cased Oracle text of a SELECT.
    p->drawsSequence = p->tr.kind == sql::StatementKind::Select && toUpper(text).find("NEXTVAL") != std::string::npos;
    // boundKinds exists only when some column takes its kind from a bind; until a value is bound,
    // those columns report String.
    if (!p->tr.columnKindBinds.empty()) p->boundKinds.assign(p->tr.bindNames.size(), ColumnKind::String);
    return PreparedLease(this, std::move(p));
}

void ConnectionImpl::giveBack(PreparedP p) {
    std::lock_guard lock(mu_);
    // Reset and clearing happen before the generation test, and a statement dropped there is
    // finalized when p is freed.
    sqlite3_reset(p->stmt);
    sqlite3_clear_bindings(p->stmt);
    if (p->generation != generation_) return;  // translated before a DDL: its kinds may be stale
    // Once 4000 statements are idle, all of them are freed before this one is added.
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
    // Only non-empty text bound at a hinted position is converted. When both hints are set, the
    // date hint wins.
    if (v0.type() == Value::Type::Text && !v0.isNull() && i < static_cast<int>(p.tr.bindHints.size())) {
        // a text compared with a date or a number is read as one, as Oracle converts it
        const sql::BindHint& hint = p.tr.bindHints[i];
        if (hint.comparedWithDate) {
            converted = textToDate(v0.asText());
            v = &converted;
        } else if (hint.comparedWithNumber) {
            converted = Value(sql::boundTextToNumber(v0.asText()));
            v = &converted;
        }
    }
    // i is the zero-based bind position. The SQLite parameter is ?i+1.
    int idx = i + 1;
    // The kind recorded is that of the converted value: text bound against a date records the kind
    // of a date.
    if (!p.boundKinds.empty()) p.boundKinds[static_cast<std::size_t>(i)] = sql::boundKind(*v);
    if (i < static_cast<int>(p.tr.bindHints.size()) && p.tr.bindHints[i].kindParam)
        sqlite3_bind_int(p.stmt, p.tr.bindHints[i].kindParam, static_cast<int>(sql::boundKind(*v)));
    switch (v->type()) {
    case Value::Type::Null: sqlite3_bind_null(p.stmt, idx); break;
    case Value::Type::Integer: sqlite3_bind_int64(p.stmt, idx, v->asInteger()); break;
    case Value::Type::Real:
    // A date is bound as its real number.
    case Value::Type::Date: sqlite3_bind_double(p.stmt, idx, v->asReal()); break;
    case Value::Type::Text:
        // Text that counts as null (the empty string) binds SQL NULL.
        if (v->isNull())
            sqlite3_bind_null(p.stmt, idx);  // '' is NULL
        else
            sqlite3_bind_text(p.stmt, idx, v->asText().data(), static_cast<int>(v->asText().size()), SQLITE_TRANSIENT);
        break;
    }
}

ColumnKind ConnectionImpl::columnKind(const Prepared& p, int i) {
    if (i < 0 || i >= static_cast<int>(p.tr.columnKinds.size())) return ColumnKind::String;
    // The bind-derived kind is whatever the last bindValue at that position recorded.
    if (!p.boundKinds.empty() && p.tr.columnKindBinds[i] >= 0) return p.boundKinds[p.tr.columnKindBinds[i]];
    return p.tr.columnKinds[i];
}

Value ConnectionImpl::columnValue(Prepared& p, int i) const {
    sqlite3_stmt* s = p.stmt;
    // Only numbers in a DateTime column become dates. Text in such a column stays text.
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
    // The default branch covers text and blobs. The byte count is read after sqlite3_column_text,
    // so embedded NUL bytes are kept.
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return Value(std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
    }
    }
}

bool ConnectionImpl::step(Prepared& p) {
    sql::startRun(p.stmt, p.tr, *this);
    // sqlDepth_ is raised only while SQLite steps the statement.
    ++sqlDepth_;
    int rc = sqlite3_step(p.stmt);
    --sqlDepth_;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        // A finished run clears pending_, so an exception held from it is not rethrown by a later
        // failure.
        pending_ = nullptr;
        return false;
    }
    // The statement is reset before raising so it can be given back and stepped again. raiseSqlite
    // always throws, so no value is returned.
    sqlite3_reset(p.stmt);
    raiseSqlite(rc, p.tr.kind);
}


}  // namespace oracle::detail
