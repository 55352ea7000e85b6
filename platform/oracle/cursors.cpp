// Cursors: a SQL statement from the cache (a query reads its rows as they are fetched), and a PL/SQL
// block or own statement (runs whole at execute, has no rows).

#include "platform/oracle/cursors.h"

#include "platform/oracle/plsql/interpreter.h"

#include <sqlite3.h>

#include <algorithm>

namespace oracle::detail {

namespace {

using sql::toUpper;

// Scans the names in order and compares them without regard to case, so the first name that
// matches wins. A name that matches none throws ORA-01006.
std::size_t indexOf(const std::vector<std::string>& names, std::string_view n) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sql::equalsIgnoreCase(names[i], n)) return i;
    throw Error(1006, "bind variable does not exist");
}

// Bind values kept by a cursor until it runs.
class Binds {
public:
    // One value slot per parameter name, each starting as a default Value. Only a reference to
    // names is kept, so the vector must outlive this object.
    explicit Binds(const std::vector<std::string>& names) : names_(names), values_(names.size()) {}
    // The lookup throws before anything is stored, so an unknown name leaves every value as it
    // was.
    void set(std::string_view name, const Value& v) { values_[indexOf(names_, name)] = v; }
    // The index here counts from zero, in the order of the names. It is checked against the number
    // of names and throws the same ORA-01006 as an unknown name.
    void set(std::size_t i, const Value& v) {
        if (i >= values_.size()) throw Error(1006, "bind variable does not exist");
        values_[i] = v;
    }
    // Resets each value to a default Value and keeps the number of slots.
    void clear() { std::fill(values_.begin(), values_.end(), Value()); }
    const std::vector<Value>& values() const { return values_; }

private:
    // In SqlCursor this points into the leased prepared statement. In BlockCursor it points at
    // that cursor's own names_, which is declared before binds_ so that it is built first.
    const std::vector<std::string>& names_;
    std::vector<Value> values_;
};

// Wraps a leased prepared statement. A query normally steps SQLite lazily, one row per fetch, with
// the read held open. It switches to rows copied into memory when it draws sequence numbers, or
// when readToEnd drains it.
class SqlCursor final : public Cursor, private OpenRead {
public:
    // Members are built in declaration order: p_ comes before names_ and slot_, so those
    // references bind to fields of a lease that already exists.
    SqlCursor(std::shared_ptr<ConnectionImpl> c, PreparedLease p)
        : c_(std::move(c)), p_(std::move(p)), names_(p_->paramNames), slot_(p_->slot), binds_(names_),
          drawsSequence_(p_->drawsSequence) {}
    // The lease is released explicitly while the lock is still held. Member destruction would
    // otherwise release it after the lock_guard is gone. The cursor also stops being a registered
    // reader before its statement goes away.
    ~SqlCursor() override {
        std::lock_guard lock(c_->mutex());
        c_->doneReading(this);
        p_.reset();
    }
    const std::vector<std::string>& paramNames() const override { return names_; }
    void bind(std::string_view name, const Value& v) override { binds_.set(name, v); }
    void bind(std::size_t i, const Value& v) override { binds_.set(i, v); }
    void clearBindings() override { binds_.clear(); }
    bool isQuery() const override { return p_->tr.kind == sql::StatementKind::Select; }
    // Every run starts from a clean state: any earlier read is ended, the statement is reset, all
    // flags, buffers and any stored failure are cleared, and the values are bound again.
    void execute() override {
        std::lock_guard lock(c_->mutex());
        guarded([&] {
            c_->doneReading(this);
            sqlite3_reset(p_->stmt);
            pending_ = done_ = haveRow_ = fromMemory_ = false;
            rows_ = 0;
            buffered_.clear();
            next_ = 0;
            failed_ = nullptr;
            // slot_[i] says which bind value goes to statement parameter i. For example, slot_ =
            // {1, 0} sends the second name's value to parameter 0 and the first name's value to
            // parameter 1.
            for (std::size_t i = 0; i < slot_.size(); ++i)
                c_->bindValue(*p_, static_cast<int>(i), binds_.values()[slot_[i]]);
            if (isQuery() && drawsSequence_) {
                // a query that writes (NEXTVAL) runs whole inside its own transaction
                ConnectionImpl::Work w(*c_, true);
                while (c_->step(*p_)) buffered_.push_back(currentRow());
                // The statement is reset before the work is marked done, so no open read is left
                // on it when the transaction ends.
                sqlite3_reset(p_->stmt);
                fromMemory_ = true;
                w.done();
                return;
            }
            // A plain query steps once ahead. pending_ then keeps that first row for the first
            // fetch, and an empty result is known at once and ends the read immediately.
            if (isQuery()) {
                pending_ = c_->step(*p_);
                done_ = !pending_;
                if (done_)
                    sqlite3_reset(p_->stmt);  // ends the read transaction
                else
                    c_->reading(this);
                return;
            }
            // On this path the kind is never Select, so the work always asks for the write lock.
            ConnectionImpl::Work w(*c_, p_->tr.kind != sql::StatementKind::Select);
            // Runs the statement to completion and throws away any rows it yields.
            while (c_->step(*p_)) {
            }
            // Read before the reset. sqlite3_changes reports the rows changed by the most recent
            // INSERT, UPDATE or DELETE on the connection.
            rows_ = sqlite3_changes(c_->db());
            sqlite3_reset(p_->stmt);
            w.done();
            // invalidate is called only after the DDL has committed through w.done().
            if (p_->tr.kind == sql::StatementKind::Ddl) c_->invalidate();
        });
    }
    // Rows come from one of three places, checked in order: the in-memory buffer, the row execute
    // already stepped, or a fresh SQLite step.
    bool fetch() override {
        std::lock_guard lock(c_->mutex());
        return guarded([&] {
            if (fromMemory_) {
                // next_ counts the rows handed out so far, and column() reads buffered_[next_ -
                // 1]. With 2 buffered rows, the first two fetches set next_ to 1 and then 2. The
                // third fetch returns false, or rethrows failed_ if one is stored.
                haveRow_ = next_ < buffered_.size();
                if (haveRow_) {
                    ++next_;
                } else if (failed_) {
                    // The failure is cleared before it is rethrown, so it is raised once. The
                    // fetch after that simply returns false.
                    std::exception_ptr e = failed_;  // the read failed after these rows
                    failed_ = nullptr;
                    std::rethrow_exception(e);
                }
                return haveRow_;
            }
            // This row was stepped by execute and SQLite still sits on it, so no step is needed.
            if (pending_) {
                pending_ = false;
                haveRow_ = true;
                return true;
            }
            if (done_ || !isQuery()) {
                haveRow_ = false;
                return false;
            }
            // If a step throws, stop ends the read transaction first and then the exception goes
            // on.
            try {
                haveRow_ = c_->step(*p_);
            } catch (...) {
                stop();
                throw;
            }
            if (!haveRow_) stop();
            return haveRow_;
        });
    }
    long long rowsAffected() const override { return rows_; }
    // The translator's column names take precedence. SQLite's own count is used only when that
    // list is empty, and a statement that is not a query reports 0.
    int columnCount() const override {
        return isQuery() ? static_cast<int>(p_->tr.columnNames.empty() ? sqlite3_column_count(p_->stmt)
                                                                         : p_->tr.columnNames.size())
                         : 0;
    }
    // Names past the translator's list come from SQLite. They are copied into a thread_local
    // string, so the returned reference stays valid until the next such call on the same thread.
    const std::string& columnName(int i) const override {
        if (i < static_cast<int>(p_->tr.columnNames.size())) return p_->tr.columnNames[i];
        static thread_local std::string s;
        const char* n = sqlite3_column_name(p_->stmt, i);
        s = n ? n : "";
        return s;
    }
    ColumnKind columnKind(int i) const override { return ConnectionImpl::columnKind(*p_, i); }
    // Returns an empty Value when there is no current row or the index is outside SQLite's column
    // count.
    Value column(int i) const override {
        std::lock_guard lock(c_->mutex());
        if (!haveRow_ || i < 0 || i >= sqlite3_column_count(p_->stmt)) return Value();
        // When reading from memory with haveRow_ set, next_ is at least 1, so the row read here is
        // the last one handed out.
        if (fromMemory_) return buffered_[next_ - 1][static_cast<std::size_t>(i)];
        return c_->columnValue(*p_, i);
    }
    const std::string& translatedSql() const override { return p_->tr.sqliteSql; }

private:
    // Copies every column of the row SQLite currently sits on.
    std::vector<Value> currentRow() {
        std::vector<Value> row;
        int n = sqlite3_column_count(p_->stmt);
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(c_->columnValue(*p_, i));
        return row;
    }
    // The statement is through: its read transaction ends.
    void stop() {
        // done_ is set first, so every later fetch returns false without stepping again.
        done_ = true;
        sqlite3_reset(p_->stmt);
        c_->doneReading(this);
    }
    // Another statement needs the write lock: the rows left come from memory from now on, the row
    // being looked at included. A failure of the read reaches this cursor's fetch after them.
    void readToEnd() override {
        // The cursor stops being a registered reader before draining, so it is not asked to drain
        // twice.
        c_->doneReading(this);
        // current means a row was fetched and may still be read through column(). pending_ means a
        // row was stepped but not yet fetched. In both cases SQLite sits on that row, so it is
        // copied first.
        const bool current = haveRow_ && !pending_;
        try {
            if (pending_ || current) buffered_.push_back(currentRow());
            while (c_->step(*p_)) buffered_.push_back(currentRow());
        } catch (...) {
            failed_ = std::current_exception();
        }
        sqlite3_reset(p_->stmt);
        // If the row being looked at was copied, it counts as already handed out. For example,
        // buffered_ = {current, r2} with next_ = 1 keeps column() on buffered_[0], and the next
        // fetch returns r2. A pending row starts at next_ = 0 instead.
        next_ = current ? 1 : 0;
        fromMemory_ = true;
        // The pending row now lives in buffered_, and done_ stops any further stepping.
        pending_ = false;
        done_ = true;
    }

    // Shared ownership keeps the connection alive for as long as this cursor exists.
    std::shared_ptr<ConnectionImpl> c_;
    PreparedLease p_;
    const std::vector<std::string>& names_;
    // Points into the leased statement and stays valid as long as p_ is held.
    const std::vector<std::size_t>& slot_;
    Binds binds_;
    bool drawsSequence_;
    // pending_ means execute stepped a row that has not been fetched yet. done_ means the
    // statement was reset and must not be stepped again. haveRow_ means column() has a current row
    // to read.
    bool pending_ = false, done_ = false, haveRow_ = false;
    long long rows_ = 0;
    // rows read ahead (a query that draws sequence numbers, or one ended by a writer)
    bool fromMemory_ = false;
    std::vector<std::vector<Value>> buffered_;
    std::size_t next_ = 0;
    // An exception caught while readToEnd was buffering. fetch raises it only after every buffered
    // row has been handed out.
    std::exception_ptr failed_;
};

// A PL/SQL block, or a statement the engine runs itself (CREATE PACKAGE, SET ROLE, ...).
class BlockCursor final : public Cursor {
public:
    // names_ copies the unit's host binds, or stays empty for a statement the engine runs itself,
    // so any bind on such a cursor throws ORA-01006.
    BlockCursor(std::shared_ptr<ConnectionImpl> c, std::string text, std::shared_ptr<const plsql::Unit> unit,
                Classified what, std::vector<sql::Token> tokens)
        : c_(std::move(c)), text_(std::move(text)), unit_(std::move(unit)), what_(what), tokens_(std::move(tokens)),
          names_(unit_ ? unit_->hostBinds : std::vector<std::string>()), binds_(names_) {}
    const std::vector<std::string>& paramNames() const override { return names_; }
    void bind(std::string_view name, const Value& v) override { binds_.set(name, v); }
    void bind(std::size_t i, const Value& v) override { binds_.set(i, v); }
    void clearBindings() override { binds_.clear(); }
    bool isQuery() const override { return false; }
    void execute() override {
        std::lock_guard lock(c_->mutex());
        guarded([&] {
            // a block may write (it is not worked out whether it does); an own statement says so
            ConnectionImpl::Work w(*c_, unit_ ? true : writes(*what_.own));
            if (unit_) {
                plsql::HostBinds binds;
                // The interpreter receives the values keyed by upper-cased name. Two names that
                // differ only in case end up as one key, and the later value wins.
                for (std::size_t i = 0; i < names_.size(); ++i) binds[toUpper(names_[i])] = binds_.values()[i];
                c_->interpreter().runBlock(*unit_, binds);
                // The row count reported is whatever the interpreter recorded last during this
                // block.
                rows_ = c_->interpreter().lastRowCount();
            } else {
                runOwnStatement(*c_, what_, text_, tokens_);
            }
            // w.done() is reached only when the block or statement returns normally. An exception
            // skips it.
            w.done();
        });
    }
    // Nothing here yields rows, so fetch is always false and column() always returns an empty
    // Value.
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
    Classified what_;
    std::vector<sql::Token> tokens_;
    std::vector<std::string> names_;
    Binds binds_;
    long long rows_ = 0;
};

}  // namespace

// Wraps a leased prepared SQL statement. The cursor takes over both the connection pointer and the
// lease.
std::unique_ptr<Cursor> sqlCursor(std::shared_ptr<ConnectionImpl> c, PreparedLease p) {
    return std::make_unique<SqlCursor>(std::move(c), std::move(p));
}

std::unique_ptr<Cursor> blockCursor(std::shared_ptr<ConnectionImpl> c, std::string text,
                                    std::shared_ptr<const plsql::Unit> unit) {
    // A PL/SQL block needs no classification and no tokens, so empty ones are passed. The unit
    // alone drives execute.
    return std::make_unique<BlockCursor>(std::move(c), std::move(text), std::move(unit), Classified{},
                                         std::vector<sql::Token>());
}

std::unique_ptr<Cursor> ownStatementCursor(std::shared_ptr<ConnectionImpl> c, std::string text, Classified what,
                                           std::vector<sql::Token> tokens) {
    // A null unit makes execute run the classified statement instead of a block, under the write
    // flag from its table entry.
    return std::make_unique<BlockCursor>(std::move(c), std::move(text), nullptr, what, std::move(tokens));
}

}  // namespace oracle::detail
