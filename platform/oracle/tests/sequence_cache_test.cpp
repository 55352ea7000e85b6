// Sequences with CACHE n: values reserved in one write and handed out from memory; a connection that
// goes leaves a gap, no value is ever handed out twice.

#include "platform/oracle/tests/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <thread>

namespace oracle::testing {
namespace {

// next_value of a sequence as stored in the file, read beside the engine.
std::int64_t armazenado(const std::string& path, const std::string& nome) {
    // Opens a second, read-only handle on the same file, so it sees what has been written there
    // and not the block a connection holds in memory. It returns -1 when no row matches.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    // The name is compared exactly as stored, so the tests pass the upper-case form even though
    // the SQL writes it in lower case.
    sqlite3_prepare_v2(db, "SELECT next_value FROM zx_sequences WHERE name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, nome.c_str(), -1, SQLITE_TRANSIENT);
    const std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

// Draws one value through the engine and reads the first cell of the first row as an integer.
std::int64_t proximo(Connection& c, const std::string& seq) {
    return query(c, "SELECT " + seq + ".NEXTVAL FROM DUAL")[0][0].asInteger();
}

TEST(SequenceCache, OneWriteReservesABlockHandedOutInOrder) {
    TempDb db;
    auto c = db.open();
    exec(*c, "CREATE SEQUENCE zepra.sq_c START WITH 100 INCREMENT BY 5 CACHE 4");
    // Creating the sequence reserves nothing yet: the stored next value is the START WITH.
    EXPECT_EQ(armazenado(db.path(), "ZEPRA.SQ_C"), 100);
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 100);
    // The block 100, 105, 110, 115 is reserved at once.
    EXPECT_EQ(armazenado(db.path(), "ZEPRA.SQ_C"), 120);
    // 105, 110 and 115 come from memory, and CURRVAL repeats the last value drawn without moving;
    // the stored value stays at 120 until the block is used up.
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 105);
    EXPECT_EQ(rowsText(*c, "SELECT zepra.sq_c.CURRVAL FROM DUAL"), "105");
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 110);
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 115);
    EXPECT_EQ(armazenado(db.path(), "ZEPRA.SQ_C"), 120);
    // The fifth draw is past the block of 4: 120 is handed out, and the next block 120 to 135 is
    // written, moving the file by 4 × 5 = 20 to 140.
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 120);
    EXPECT_EQ(armazenado(db.path(), "ZEPRA.SQ_C"), 140);
}

TEST(SequenceCache, AConnectionThatGoesLeavesAGapAndAnotherTakesTheNextBlock) {
    TempDb db;
    // With no START WITH or INCREMENT BY, values begin at 1 and step by 1, as the draws below
    // show.
    db.open()->executeScript("CREATE SEQUENCE zepra.sq_c CACHE 10;\n");
    {
        auto a = db.open();
        // a reserves 1 to 10, so b, opened later, gets the block starting at 11, while a keeps
        // drawing from its own block.
        EXPECT_EQ(proximo(*a, "zepra.sq_c"), 1);
        auto b = db.open();
        EXPECT_EQ(proximo(*b, "zepra.sq_c"), 11);
        EXPECT_EQ(proximo(*a, "zepra.sq_c"), 2);
    }
    // a and b close at the end of the block, losing 3 to 10 and 12 to 20; a new connection takes
    // the next block, starting at 21.
    EXPECT_EQ(proximo(*db.open(), "zepra.sq_c"), 21);
}

TEST(SequenceCache, ARolledBackReservationKeepsItsBlock) {
    TempDb db;
    auto c = db.open();
    c->executeScript("CREATE SEQUENCE zepra.sq_c CACHE 5;\nCREATE TABLE zepra.t (id NUMBER);\n");
    // The block is reserved inside a statement that fails: the rollback leaves the sequence past it.
    EXPECT_NE(errorOf(*c, "BEGIN INSERT INTO zepra.t VALUES (zepra.sq_c.NEXTVAL); "
                          "RAISE_APPLICATION_ERROR(-20001, 'falhou'); END;"),
              "");
    // Drawing 1 reserved 1 to 5 and moved the stored value to 6, which stays even though the
    // insert was rolled back and the table is empty.
    EXPECT_EQ(armazenado(db.path(), "ZEPRA.SQ_C"), 6);
    EXPECT_EQ(rowsText(*c, "SELECT count(*) FROM zepra.t"), "0");
    // The same connection still holds 2 to 5 in memory, while a new connection starts from the
    // stored 6.
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 2);
    EXPECT_EQ(proximo(*db.open(), "zepra.sq_c"), 6);
}

TEST(SequenceCache, RecreatedSequenceStartsAfreshAndCacheMustExceedOne) {
    TempDb db;
    auto c = db.open();
    exec(*c, "CREATE SEQUENCE zepra.sq_c CACHE 20");
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 1);
    exec(*c, "DROP SEQUENCE zepra.sq_c");
    // After DROP and CREATE, the name starts again at its new START WITH. With NOCACHE each draw
    // writes, so right after 50 is handed out the file holds 51.
    exec(*c, "CREATE SEQUENCE zepra.sq_c START WITH 50 NOCACHE");
    EXPECT_EQ(proximo(*c, "zepra.sq_c"), 50);
    EXPECT_EQ(armazenado(db.path(), "ZEPRA.SQ_C"), 51);
    // CACHE 20 is accepted above, but CACHE 1 is refused with ORA-04010.
    EXPECT_EQ(errorOf(*c, "CREATE SEQUENCE zepra.sq_d CACHE 1"),
              "ORA-04010: the number of values to CACHE must be greater than 1");
}

TEST(SequenceCache, ConnectionsOnOneFileNeverDrawTheSameValue) {
    TempDb db;
    db.open()->executeScript("CREATE SEQUENCE zepra.sq_c CACHE 7;\n");
    // 3 threads × 12 rounds × 5 draws give 180 values. With CACHE 7, each round's connection
    // leaves 2 values of its block unused, so gaps are expected but repeats are not.
    constexpr int kConns = 3, kRodadas = 12, kPorRodada = 5;
    std::vector<std::vector<std::int64_t>> drawn(kConns);
    std::vector<std::string> errors(kConns);
    std::vector<std::thread> threads;
    for (int t = 0; t < kConns; ++t) {
        threads.emplace_back([&, t] {
            try {
                // a new connection every round: its unused values are left behind
                for (int r = 0; r < kRodadas; ++r) {
                    auto conn = db.open();
                    for (int j = 0; j < kPorRodada; ++j) drawn[t].push_back(proximo(*conn, "zepra.sq_c"));
                }
            } catch (const std::exception& e) {
                // Each thread writes only its own slot of drawn and errors; the failures are
                // checked on the main thread after join.
                errors[t] = e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::int64_t> all;
    for (int t = 0; t < kConns; ++t) {
        EXPECT_EQ(errors[t], "");
        EXPECT_EQ(drawn[t].size(), static_cast<size_t>(kRodadas * kPorRodada));
        all.insert(drawn[t].begin(), drawn[t].end());
    }
    // The set drops duplicates, so its size reaches 180 only if no value was drawn twice by any
    // connection.
    EXPECT_EQ(all.size(), static_cast<size_t>(kConns * kRodadas * kPorRodada));
}

}  // namespace
}  // namespace oracle::testing
