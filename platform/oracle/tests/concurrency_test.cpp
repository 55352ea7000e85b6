// Threads sharing one connection, and connections (as other processes would) sharing one file.

#include "platform/oracle/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace oracle::testing {
namespace {

// Four threads share one connection. Each runs 50 rounds of an insert followed by a cursor read of
// its own rows. Failures go into that thread's own string slot instead of being asserted inside
// the thread, and are checked only after every thread has been joined.
TEST(Concurrency, ThreadsShareOneConnection) {
    TempDb db;
    auto conn = db.open();
    conn->executeScript(
        "CREATE TABLE zepra.c (id NUMBER PRIMARY KEY, th NUMBER, lidas NUMBER);\n"
        "CREATE SEQUENCE zepra.sq_c;\n");
    // 4 threads × 50 inserts = 200 rows, the total the final count checks.
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    // Each slot is written only by the thread with that index, so no lock is needed; an empty slot
    // means that thread saw nothing wrong.
    std::vector<std::string> errors(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so each thread keeps its own index. Everything else is captured
        // by reference, which stays valid because all threads are joined before these locals go
        // out of scope.
        threads.emplace_back([&, t] {
            try {
                // The block counts the table and then inserts using that count, so read and write
                // happen in one call. The id comes from the shared sequence; the stored count
                // itself is never asserted.
                auto ins = "DECLARE n NUMBER; BEGIN SELECT count(*) INTO n FROM zepra.c;"
                           " INSERT INTO zepra.c VALUES (zepra.sq_c.NEXTVAL, :t, n); END;";
                for (int i = 0; i < kEach; ++i) {
                    exec(*conn, ins, {{"t", Value(t)}});
                    // a query cursor read row by row while the other threads write
                    auto cur = conn->prepare("SELECT id FROM zepra.c WHERE th = :t ORDER BY id");
                    cur->bind("t", Value(t));
                    cur->execute();
                    int rows = 0;
                    while (cur->fetch()) ++rows;
                    // After insert i (0-based) the thread owns i + 1 rows; for example, after i =
                    // 0 it owns one. Rows of other threads are filtered out by th, so any other
                    // count means a lost or unseen write. Only the last mismatch is kept.
                    if (rows != i + 1) errors[t] = "thread saw " + std::to_string(rows) + " of its rows";
                }
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& e : errors) EXPECT_EQ("", e);
    // 200 distinct ids spanning 1 to 200 show the shared sequence gave out each number exactly
    // once, with no gaps, across all threads.
    EXPECT_EQ("200|200|1|200", rowsText(*conn, "SELECT count(*), count(DISTINCT id), min(id), max(id) FROM zepra.c"));
    // Each thread's 50 rows must all be present, grouped and ordered by thread index.
    EXPECT_EQ("50;50;50;50", rowsText(*conn, "SELECT count(*) FROM zepra.c GROUP BY th ORDER BY th"));
}

// Each thread opens its own connection to the same database, so the sequence is shared between
// connections rather than between threads of one connection.
TEST(Concurrency, ConnectionsNeverDrawTheSameSequenceNumber) {
    TempDb db;
    // The sequence starts at 1000 and steps by 2, so 3 × 40 = 120 draws should fill exactly 1000,
    // 1002, … 1238.
    db.open()->executeScript("CREATE SEQUENCE zepra.sq_x START WITH 1000 INCREMENT BY 2;\n"
                             "CREATE TABLE zepra.x (id NUMBER);\n");
    constexpr int kConns = 3, kEach = 40;
    std::vector<std::vector<std::int64_t>> drawn(kConns);
    std::vector<std::string> errors(kConns);
    std::vector<std::thread> threads;
    for (int t = 0; t < kConns; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto conn = db.open();
                for (int i = 0; i < kEach; ++i) {
                    // Odd rounds draw with a plain query. Even rounds draw inside a block that
                    // always fails, so each connection uses both paths 20 times.
                    if (i % 2) {
                        drawn[t].push_back(query(*conn, "SELECT zepra.sq_x.NEXTVAL FROM dual")[0][0].asInteger());
                    } else {
                        // drawn inside a block that fails: the number is gone, never handed out again
                        std::string e = errorOf(*conn, "DECLARE v NUMBER; BEGIN v := zepra.sq_x.NEXTVAL;"
                                                       " INSERT INTO zepra.x VALUES (v);"
                                                       " RAISE_APPLICATION_ERROR(-20000, v); END;");
                        // The raised message carries the drawn number after the first ": ". The
                        // text after it is parsed as the number that was drawn and then lost with
                        // the failed block.
                        drawn[t].push_back(std::stoll(e.substr(e.find(": ") + 2)));
                    }
                }
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& e : errors) EXPECT_EQ("", e);
    std::set<std::int64_t> all;
    // Merging into a set drops duplicates, so a size of 120 proves no number was given out twice.
    for (const auto& d : drawn) all.insert(d.begin(), d.end());
    EXPECT_EQ(static_cast<std::size_t>(kConns * kEach), all.size());
    // 120 distinct values stepping by 2, with minimum 1000 and maximum 1238, can only be the full
    // run with no gaps.
    EXPECT_EQ(1000, *all.begin());
    EXPECT_EQ(1000 + 2 * (kConns * kEach - 1), *all.rbegin());
    // Each failing block's insert is undone with its error, so the table stays empty. A fresh
    // connection checks this from outside the writers.
    EXPECT_EQ("0", rowsText(*db.open(), "SELECT count(*) FROM zepra.x"));
}

}  // namespace
}  // namespace oracle::testing
