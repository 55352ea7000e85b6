#pragma once
// SQLite failures as Oracle errors. Internal to the engine.

#include "platform/oracle/engine.h"

#include <string_view>

struct sqlite3;

namespace oracle {

// The Oracle error of a failed SQLite call, chosen by its extended result code: constraint
// failures by kind, a lock not granted within the busy timeout as ORA-00054, I/O and corruption as
// ORA-01115. SQLite reports every compile error (no such table, no such column...) with the one
// code SQLITE_ERROR, so only those are told apart by their message; an "ORA-nnnnn: ..." message
// raised by the engine's own SQL functions passes through.
Error sqliteError(int extendedCode, std::string_view message);
// The same for the last failure on db.
Error sqliteError(sqlite3* db);

}  // namespace oracle
