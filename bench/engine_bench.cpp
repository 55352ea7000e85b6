// A keyed SELECT and a one-row UPDATE through the engine (statement from the cache, bind, execute,
// fetch) against the same statements as raw SQLite prepared statements on the same kind of file
// (WAL, synchronous=FULL). Report: ratio engine / raw per statement. Also: cutting scripts into
// statements, which must grow linearly with the script (the complexity line of SplitScript).

#include "platform/oracle/engine.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Row count of both tables. Ids cycle through 1..kRows, so every keyed statement finds its row;
// the raw table's recursive query is written with the same 10000.
constexpr int kRows = 10000;

// Owns a fresh temporary folder for one benchmark's database files and removes it, with everything
// in it, on destruction.
struct Files {
    std::string dir;
    Files() {
        std::string t = (std::filesystem::temp_directory_path() / "zepra-bench-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX of t in place with a unique name; with no folder
        // nothing can run, so the process aborts.
        if (!mkdtemp(t.data())) std::abort();
        dir = t;
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

// The engine side holds kRows rows, filled by a PL/SQL loop whose block is ended by a line holding
// only a slash.
std::shared_ptr<oracle::Connection> engineDb(const Files& f) {
    oracle::OpenOptions o;
    o.create = true;
    auto c = oracle::Connection::open(f.dir + "/engine.db", o);
    c->executeScript("CREATE TABLE zepra.b (id NUMBER PRIMARY KEY, nome VARCHAR2(40), valor NUMBER);");
    c->executeScript(
        "BEGIN FOR i IN 1.." + std::to_string(kRows) + " LOOP INSERT INTO zepra.b VALUES (i, 'nome ' || i, i * 1.5); END LOOP; END;\n/\n");
    return c;
}

// The same table and rows on a plain SQLite file, opened with WAL and synchronous=FULL to match
// the engine's file.
sqlite3* rawDb(const Files& f) {
    sqlite3* db = nullptr;
    sqlite3_open((f.dir + "/raw.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                     "CREATE TABLE b (id NUMBER PRIMARY KEY, nome VARCHAR2(40), valor NUMBER);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                     " INSERT INTO b SELECT i, 'nome ' || i, i * 1.5 FROM n;",
                 nullptr, nullptr, nullptr);
    return db;
}

// One raw prepared statement on its own database file.
struct RawStatement {
    // Members initialize in declaration order: f makes the folder, db opens raw.db inside it, then
    // the constructor prepares the statement. The destructor finalizes the statement before
    // closing the database.
    Files f;
    sqlite3* db = rawDb(f);
    sqlite3_stmt* st = nullptr;
    explicit RawStatement(const char* sqlText) { sqlite3_prepare_v2(db, sqlText, -1, &st, nullptr); }
    ~RawStatement() {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

// Each iteration calls prepare again, so the timed cost covers the statement-cache lookup,
// binding, execution and fetch. id++ % kRows + 1 cycles 1..10000; the 10001st iteration reads id 1
// again.
void EngineKeyedSelect(benchmark::State& state) {
    Files f;
    auto c = engineDb(f);
    const std::string q = "SELECT nome, valor FROM zepra.b WHERE id = :id";
    std::int64_t id = 0;
    for (auto _ : state) {
        auto cur = c->prepare(q);
        cur->bind("id", oracle::Value(id++ % kRows + 1));
        cur->execute();
        if (!cur->fetch()) state.SkipWithError("no row");
        benchmark::DoNotOptimize(cur->column(0));
        benchmark::DoNotOptimize(cur->column(1));
    }
}

// The raw side prepares once and only binds, steps and resets per iteration, which gives the
// baseline for the engine/raw ratio.
void RawKeyedSelect(benchmark::State& state) {
    RawStatement raw("SELECT nome, valor FROM b WHERE id = ?1");
    sqlite3_stmt* st = raw.st;
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, id++ % kRows + 1);
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("no row");
        // The pointer from sqlite3_column_text is valid only until the next step or reset, so the
        // text is copied before sqlite3_reset runs.
        std::string nome(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        double v = sqlite3_column_double(st, 1);
        benchmark::DoNotOptimize(nome);
        benchmark::DoNotOptimize(v);
        sqlite3_reset(st);
    }
}

// Each update adds 1 to valor on a cycling id, so each row changes once per kRows iterations and
// the row count never changes.
void EngineUpdate(benchmark::State& state) {
    Files f;
    auto c = engineDb(f);
    const std::string q = "UPDATE zepra.b SET valor = valor + 1 WHERE id = :id";
    std::int64_t id = 0;
    for (auto _ : state) {
        auto cur = c->prepare(q);
        cur->bind("id", oracle::Value(id++ % kRows + 1));
        cur->execute();
        if (cur->rowsAffected() != 1) state.SkipWithError("no row");
    }
}

void RawUpdate(benchmark::State& state) {
    RawStatement raw("UPDATE b SET valor = valor + 1 WHERE id = ?1");
    sqlite3_stmt* st = raw.st;
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, id++ % kRows + 1);
        // sqlite3_changes counts the rows changed by the last completed statement on raw.db, which
        // here is this UPDATE.
        if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(raw.db) != 1) state.SkipWithError("no row");
        sqlite3_reset(st);
    }
}

// A script of n SQL statements with a PL/SQL block every tenth.
void SplitScript(benchmark::State& state) {
    // Each insert's literal 'a;b' holds a semicolon inside quotes. Every insert with i = 0, 10, 20
    // and so on is followed by a block ended by a slash line. For n = 256 that gives 256 inserts
    // and 26 blocks.
    std::string script;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        script += "INSERT INTO zepra.b (id, nome) VALUES (" + std::to_string(i) + ", 'a;b');\n";
        if (i % 10 == 0) script += "BEGIN UPDATE zepra.b SET valor = 1 WHERE id = 1; END;\n/\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(oracle::splitScript(script));
    // Passing n lets Complexity() fit the times measured at 256, 1024, 4096 and 16384
    // (RangeMultiplier 4) against the script size.
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(EngineKeyedSelect);
BENCHMARK(RawKeyedSelect);
BENCHMARK(EngineUpdate);
BENCHMARK(RawUpdate);
BENCHMARK(SplitScript)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
BENCHMARK_MAIN();
