// libFuzzer target: the SQL translator must answer any text with a translation or an oracle::Error,
// never a crash, a hang or another exception type. A translated query then runs on an in-memory
// database with the Oracle functions, so that the functions meet the same input.
#include "platform/oracle/engine.h"
#include "platform/oracle/sql/translator.h"
#include "platform/oracle/sqlite_error.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A fixed catalog: three table names resolve to the same four columns. Only the listed sequence,
// stored function and package names are known, so the translator meets both known and unknown
// lookups.
class FuzzCatalog : public oracle::sql::Catalog {
public:
    bool tableColumns(std::string_view name, std::vector<oracle::sql::ColumnInfo>& out) const override {
        out.clear();
        if (name == "ZEPRA_MAT.MATERIAL" || name == "MATERIAL" || name == "T") {
            out.push_back({"CODIGO_MATERIAL", "NUMBER"});
            out.push_back({"NOME", "VARCHAR2(80)"});
            out.push_back({"DATA", "DATE"});
            out.push_back({"TEXTO", "CLOB"});
            return true;
        }
        return false;
    }
    bool isSequence(std::string_view n) const override { return n == "ZEPRA.SQ" || n == "SQ"; }
    // Reports Float as the result kind, but only when the caller passes a place to put it.
    bool isStoredFunction(std::string_view n, oracle::ColumnKind* k) const override {
        if (n != "ZEPRA.PKG_ZEPRA.GET_EMPRESA" && n != "F") return false;
        if (k) *k = oracle::ColumnKind::Float;
        return true;
    }
    bool isPackage(std::string_view n) const override { return n == "ZEPRA.PKG_ZEPRA"; }
};

// Stored functions return their first argument, or 1 when called with none. nextval advances a
// counter that lives across all inputs, and currval reads it without advancing.
class FuzzHost : public oracle::sql::FunctionHost {
public:
    oracle::Value callStoredFunction(std::string_view, const std::vector<oracle::Value>& args) override {
        return args.empty() ? oracle::Value(1) : args[0];
    }
    oracle::Value nextval(std::string_view) override { return oracle::Value(static_cast<std::int64_t>(++seq_)); }
    oracle::Value currval(std::string_view) override { return oracle::Value(static_cast<std::int64_t>(seq_)); }
    std::string user() const override { return "fuzz"; }
    std::string dateFormat() const override { return "DD/MM/YYYY"; }

private:
    long long seq_ = 0;
};

// The progress handler's call counter, reset before each query runs.
int budget = 0;

// One in-memory database with the Oracle functions registered, a table with the three sample rows
// and a copy of it named T. Errors from the setup script are not checked.
sqlite3* database(FuzzHost& host) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    oracle::sql::registerFunctions(db, host);
    const char* setup =
        "CREATE TABLE \"ZEPRA_MAT$MATERIAL\" (CODIGO_MATERIAL NUMBER, NOME VARCHAR2(80), DATA DATE, TEXTO CLOB);"
        "INSERT INTO \"ZEPRA_MAT$MATERIAL\" VALUES (1, 'Caixa', 46000.5, 'x'), (2, NULL, NULL, NULL), (-3.25, 'ção', 1, '');"
        "CREATE TABLE T AS SELECT * FROM \"ZEPRA_MAT$MATERIAL\";";
    sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
    // a query that runs away (cross joins of cross joins) is stopped
    sqlite3_progress_handler(db, 1000, [](void* n) { return ++*static_cast<int*>(n) > 200 ? 1 : 0; }, &budget);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // These statics are built on the first input and kept, so the database and the sequence
    // counter carry over from one input to the next.
    static FuzzCatalog catalog;
    static FuzzHost host;
    static sqlite3* db = database(host);
    static oracle::sql::TranslateOptions options = [] {
        oracle::sql::TranslateOptions o;
        o.isVariable = [](std::string_view n) { return n == "V_X"; };
        return o;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    oracle::sql::Translation t;
    try {
        t = oracle::sql::translate(text, catalog, options);
    } catch (const oracle::Error&) {
        return 0;
    }
    // Only queries go on to run. Every other kind stops once it has been translated.
    if (t.kind != oracle::sql::StatementKind::Select) return 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, t.sqliteSql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        const int binds = static_cast<int>(t.bindNames.size());
        // SQLite parameters count from 1. Within the translator's binds, i % 3 == 1 gets a double,
        // i % 3 == 0 gets a date text, and i % 3 == 2 stays NULL. Any extra parameter gets i % 4
        // as an integer. For example, with 2 binds and 4 parameters: 46000.25, NULL, 3, 0.
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            // after the binds: the kinds of the bound values (Float, DateTime, String, ...)
            if (i > binds) sqlite3_bind_int(st, i, i % 4);
            else if (i % 3 == 0) sqlite3_bind_text(st, i, "12/05/2026", -1, SQLITE_STATIC);
            else if (i % 3 == 1) sqlite3_bind_double(st, i, 46000.25);
        }
        budget = 0;
        int rows = 0;
        // Stops at the first step that is not a row, or after the 100th row.
        while (sqlite3_step(st) == SQLITE_ROW && ++rows < 100) {
        }
        oracle::sqliteError(db);
    }
    // sqlite3_finalize on a null statement does nothing, so a failed prepare reaches here without
    // harm.
    sqlite3_finalize(st);
    return 0;
}
