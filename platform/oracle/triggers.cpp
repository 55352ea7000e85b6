// Row triggers: a PL/SQL trigger becomes SQLite triggers (one per event) that call the engine
// function zx_trigger with the row's old and new values; zx_trigger runs the trigger's body on the
// interpreter. An error of the body travels back through the failing statement.

#include "platform/oracle/connection.h"

#include "platform/oracle/plsql/interpreter.h"
#include "platform/oracle/sqlite_stmt.h"

#include <sqlite3.h>

namespace oracle::detail {

namespace {

// Builds one SQLite trigger name per event letter I, U or D, quoted as a single identifier so that
// the qualified name is kept as it is.
std::string triggerName(const std::string& qualified, const char* event) { return quoteIdent("zx_trg_" + qualified + "_" + event); }

}  // namespace

// zx_trigger receives this connection as user data. Its arguments are the trigger name, a column
// count n, then n old values and n new values.
void ConnectionImpl::registerTriggerBridge() {
    auto trig = [](sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        auto* self = static_cast<ConnectionImpl*>(sqlite3_user_data(ctx));
        try {
            std::string name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            // The trigger is looked up by name on every call, so one that can no longer be found
            // raises error 4098 inside the statement that fired it.
            auto t = self->trigger(name);
            if (!t) throw Error(4098, "trigger '" + name + "' is invalid and failed re-validation");
            std::vector<sql::ColumnInfo> cols;
            self->tableColumns(t->table, cols);
            int n = sqlite3_value_int(argv[1]);
            plsql::TriggerRow row;
            auto val = [&](sqlite3_value* v) -> Value {
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
                case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
                case SQLITE_NULL: return Value();
                default:
                    return Value(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                             sqlite3_value_bytes(v)));
                }
            };
            // The loop stops at whichever is smallest: n, the number of columns the table has now,
            // or the number of arguments actually passed.
            for (int i = 0; i < n && 2 + 2 * i + 1 < argc && i < static_cast<int>(cols.size()); ++i) {
                Value ov = val(argv[2 + i]), nv = val(argv[2 + n + i]);
                // For DATE columns, non-text values are rebuilt with Value::date from their real
                // value; text and NULL values pass through unchanged.
                if (cols[i].declaredType.rfind("DATE", 0) == 0) {
                    if (!ov.isNull() && ov.type() != Value::Type::Text) ov = Value::date(ov.asReal());
                    if (!nv.isNull() && nv.type() != Value::Type::Text) nv = Value::date(nv.asReal());
                }
                row.oldValues[cols[i].name] = ov;
                row.newValues[cols[i].name] = nv;
            }
            self->interpreter().runTrigger(*t, row);
            sqlite3_result_null(ctx);
        } catch (const Error& e) {
            // An engine Error is stored as pending so that its original exception can travel back
            // through the failing statement. Other exceptions pass on only their message text.
            self->setPendingError(std::current_exception());
            sqlite3_result_error(ctx, e.what(), -1);
        } catch (const std::exception& e) {
            sqlite3_result_error(ctx, e.what(), -1);
        }
    };
    // An argument count of -1 lets one function accept any number of arguments, whatever the
    // column count of the table.
    sqlite3_create_function_v2(db_, "zx_trigger", -1, SQLITE_UTF8, this, trig, nullptr, nullptr, nullptr);
}

void ConnectionImpl::createTrigger(const plsql::Trigger& t) {
    std::vector<sql::ColumnInfo> cols;
    if (!tableColumns(t.table, cols)) throw Error(942, "table or view does not exist");
    std::string table = sqliteTable(t.table);
    // Dropping all three event triggers first means a redefinition also removes events that the
    // new definition no longer covers.
    dropTrigger(t.qualified);
    auto make = [&](const char* ev, const std::string& event, bool hasOld, bool hasNew) {
        std::string args = "'" + t.qualified + "', " + std::to_string(cols.size());
        // Both value lists always hold one entry per column. INSERT passes NULL for the old values
        // and DELETE passes NULL for the new ones, so positions match what the bridge reads.
        for (const auto& c : cols) args += std::string(", ") + (hasOld ? "OLD." + quoteIdent(c.name) : "NULL");
        for (const auto& c : cols) args += std::string(", ") + (hasNew ? "NEW." + quoteIdent(c.name) : "NULL");
        std::string sqlText = "CREATE TRIGGER " + triggerName(t.qualified, ev) + (t.before ? " BEFORE " : " AFTER ") +
                              event + " ON " + quoteIdent(table) + " FOR EACH ROW BEGIN SELECT zx_trigger(" + args +
                              "); END";
        exec(sqlText.c_str());
    };
    if (t.onInsert) make("I", "INSERT", false, true);
    if (t.onUpdate) {
        std::string ev = "UPDATE";
        if (!t.updateOf.empty()) {
            ev += " OF ";
            // With an UPDATE OF list, the SQLite trigger fires only when one of the listed columns
            // is assigned.
            for (std::size_t i = 0; i < t.updateOf.size(); ++i) ev += (i ? ", " : "") + quoteIdent(t.updateOf[i]);
        }
        make("U", ev, true, true);
    }
    if (t.onDelete) make("D", "DELETE", true, false);
}

void ConnectionImpl::dropTrigger(const std::string& qualified) {
    for (const char* ev : {"I", "U", "D"}) exec(("DROP TRIGGER IF EXISTS " + triggerName(qualified, ev)).c_str());
}

}  // namespace oracle::detail
