#pragma once
// The embedded Oracle-compatible engine over SQLite: one database file, Oracle SQL and PL/SQL run
// unchanged. It is the data layer's default driver (platform/db/driver.h): loading the library
// registers it for server names without a scheme and for "sqlite://PATH". Programs that create
// databases (the shell, the demo host, tests) open it directly.
//
// Plain C++ (no Qt). Text is UTF-8. DATE values are day numbers since 1899-12-30 with the time of
// day as fraction.
//
// Thread contract: one Connection is shared by every thread; the engine serialises statements
// on it. A Cursor belongs to one thread at a time.

#include "platform/db/driver.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

using Error = db::driver::Error;
using Value = db::driver::Value;
using ColumnKind = db::driver::ColumnKind;
using Cursor = db::driver::Cursor;

struct OpenOptions {
    std::string user;      // login; USER returns it in upper case
    std::string password;  // checked when the database defines the user
    bool create = false;   // create the file when missing
    // How long a statement waits for another process's write lock before it fails with ORA-00054.
    int busyTimeoutMs = 10000;
};

class Connection : public db::driver::Connection {
public:
    ~Connection() override;
    // ORA-12154 when the file is missing (and not to be created), ORA-01017 for a login refused,
    // ORA-00054 when another process keeps the file locked longer than the busy timeout.
    static std::shared_ptr<Connection> open(const std::string& path, const OpenOptions& options);

    // Runs work in one transaction that holds the write lock: every statement work runs on this
    // connection joins it, and it commits when work returns or is rolled back whole when work
    // throws (the exception goes on). Other threads' statements wait until it ends.
    virtual void transaction(const std::function<void()>& work) = 0;

    virtual const std::string& path() const = 0;
};

// Cuts a script into statements: SQL ends at ";" (outside strings and comments) or at a line
// holding only "/"; a PL/SQL unit (DECLARE, BEGIN, a <<label>>, CREATE PACKAGE/PROCEDURE/FUNCTION/
// TRIGGER) ends at a line holding only "/".
std::vector<std::string> splitScript(std::string_view script);

}  // namespace oracle
