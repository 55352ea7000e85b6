// Transactions: every top-level statement that may write runs as one unit of work that holds the
// write lock from its start (BEGIN IMMEDIATE, waiting up to the busy timeout for another writer),
// inside a savepoint, and is committed at its end or rolled back whole. COMMIT and ROLLBACK inside a
// block end the work so far and start anew. Sequence numbers handed out by work that rolls back are
// never handed out again.

#include "platform/oracle/connection.h"

#include "platform/oracle/sqlite_stmt.h"

#include <sqlite3.h>

#include <algorithm>

namespace oracle::detail {

void ConnectionImpl::exec(const char* text) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw sqliteError(rc, msg);
    }
}

void ConnectionImpl::reading(OpenRead* r) {
    if (std::find(reads_.begin(), reads_.end(), r) == reads_.end()) reads_.push_back(r);
}

void ConnectionImpl::doneReading(OpenRead* r) { reads_.erase(std::remove(reads_.begin(), reads_.end(), r), reads_.end()); }

// A read transaction cannot become a write transaction by waiting: SQLite refuses at once when
// another connection holds the lock or has committed since the read began. So the open reads end
// first (each keeps the rest of its rows), and BEGIN IMMEDIATE starts with no transaction open.
void ConnectionImpl::endReads() {
    while (!reads_.empty()) reads_.back()->readToEnd();  // each one leaves the list
}

void ConnectionImpl::beginWrite() {
    endReads();
    exec("BEGIN IMMEDIATE; SAVEPOINT zx_work");
}

ConnectionImpl::Work::Work(ConnectionImpl& c, bool writes) : c_(c) {
    if (writes && c.sqlDepth_ == 0 && !c.ownTxn_ && sqlite3_get_autocommit(c.db_)) {
        c.beginWrite();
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
    } catch (const Error&) {
        // the commit failed: undo, so that the caller sees the failure and nothing half-done remains
        try {
            c_.undoWork();
        } catch (...) {
            c_.sequenceBlocks_.clear();  // its reservations may be gone with it
        }
        throw;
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

// COMMIT or ROLLBACK in a block: the work so far ends and the block goes on in new work. When the
// write lock cannot be had again, the block fails with no work left to end.
void ConnectionImpl::commitWork() {
    if (ownTxn_) {
        exec("RELEASE zx_work; COMMIT");
        issued_.clear();
        beginAgain();
    } else if (!sqlite3_get_autocommit(db_)) {
        exec("COMMIT");
    }
}

void ConnectionImpl::rollbackWork() {
    if (ownTxn_) {
        undoWork();
        beginAgain();
    } else if (!sqlite3_get_autocommit(db_)) {
        exec("ROLLBACK");
    }
}

void ConnectionImpl::beginAgain() {
    try {
        beginWrite();
    } catch (...) {
        ownTxn_ = false;
        throw;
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

void ConnectionImpl::transaction(const std::function<void()>& work) {
    std::lock_guard lock(mu_);
    if (ownTxn_) {
        work();  // already inside one: it joins
        return;
    }
    try {
        Work w(*this, true);
        work();
        w.done();
    } catch (...) {
        invalidate();  // what it created or dropped is gone again: nothing cached of it may stay
        throw;
    }
}

}  // namespace oracle::detail
