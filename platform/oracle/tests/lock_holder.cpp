// Another process writing to a database file, for the engine's locking tests. Plain SQLite, as any
// other program on the machine could be.
//
//   zepra_lock_holder DB hold MS            takes the write lock, says "locked", keeps it MS ms, commits
//   zepra_lock_holder DB exclusive MS       the same in exclusive locking mode: no one may even read
//   zepra_lock_holder DB commit-every MS N  commits a one-row write every MS ms, N times; says
//                                           "running" after the first
//
// Exit status 0 when every write committed.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    std::fprintf(stderr, "zepra_lock_holder: %s: %s\n", sql, err ? err : "?");
    sqlite3_free(err);
    return false;
}

void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[2];
    const long ms = std::atol(argv[3]);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 30000);
    if (!exec(db, "CREATE TABLE IF NOT EXISTS lock_probe (n INTEGER)")) return 1;
    if (mode == "hold" || mode == "exclusive") {
        if (mode == "exclusive" && !exec(db, "PRAGMA locking_mode=EXCLUSIVE")) return 1;
        if (!exec(db, mode == "exclusive" ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE")) return 1;
        if (!exec(db, "INSERT INTO lock_probe VALUES (1)")) return 1;
        say("locked");
        sleepMs(ms);
        if (!exec(db, "COMMIT")) return 1;
    } else if (mode == "commit-every") {
        const long times = argc > 4 ? std::atol(argv[4]) : 1000;
        for (long i = 0; i < times; ++i) {
            if (!exec(db, "BEGIN IMMEDIATE; INSERT INTO lock_probe VALUES (2); COMMIT")) return 1;
            if (i == 0) say("running");
            sleepMs(ms);
        }
    } else {
        return 2;
    }
    sqlite3_close(db);
    return 0;
}
