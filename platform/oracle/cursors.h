#pragma once
// The cursors prepare() hands out: one over a translated SQL statement, one over a PL/SQL block or
// a statement the engine runs itself. Internal to the engine.

#include "platform/oracle/connection.h"
#include "platform/oracle/own_statements.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace oracle::detail {

std::unique_ptr<Cursor> sqlCursor(std::shared_ptr<ConnectionImpl> c, PreparedLease p);
std::unique_ptr<Cursor> blockCursor(std::shared_ptr<ConnectionImpl> c, std::string text,
                                    std::shared_ptr<const plsql::Unit> unit);
std::unique_ptr<Cursor> ownStatementCursor(std::shared_ptr<ConnectionImpl> c, std::string text, Classified what,
                                           std::vector<sql::Token> tokens);

// Runs f at the API boundary: whatever is not an oracle::Error leaves as one.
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

}  // namespace oracle::detail
