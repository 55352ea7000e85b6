// Another process writing the same database file: a statement that may write waits for the write
// lock up to the busy timeout, even with a query of this connection open; one that still cannot get
// it fails with ORA-00054 and leaves nothing behind; reads and session statements do not wait.

#include "platform/oracle/tests/process_support.h"
#include "platform/oracle/tests/test_support.h"

#include <gtest/gtest.h>

namespace oracle::testing {
namespace {

const char* kSchema = R"(
CREATE TABLE zepra.t (id NUMBER PRIMARY KEY, v NUMBER);
INSERT INTO zepra.t VALUES (1, 0);
INSERT INTO zepra.t VALUES (2, 0);
INSERT INTO zepra.t VALUES (3, 0);
CREATE SEQUENCE zepra.sq START WITH 1;
CREATE ROLE zepra_user IDENTIFIED BY Segredo1;
CREATE OR REPLACE FUNCTION zepra.soma RETURN NUMBER IS n NUMBER; BEGIN SELECT SUM(id) INTO n FROM zepra.t; RETURN n; END;
/
)";


// Statements that may write, each as the system sends them.
const char* const kWriters[] = {
    "UPDATE zepra.t SET v = v + 1 WHERE id = 1",
    "BEGIN UPDATE zepra.t SET v = v + 1 WHERE id = 2; END;",
    "SELECT zepra.sq.NEXTVAL FROM dual",
    "DECLARE n NUMBER; BEGIN n := zepra.sq.NEXTVAL; END;",
    "CREATE SEQUENCE zepra.sq_outra",
    "ALTER SYSTEM SET FIXED_DATE = '2026-01-02-03:04:05'",
};

class Locking : public ::testing::Test {
protected:
    void SetUp() override { db_.open()->executeScript(kSchema); }

    std::shared_ptr<Connection> open(int busyTimeoutMs) {
        OpenOptions o;
        o.busyTimeoutMs = busyTimeoutMs;
        return Connection::open(db_.path(), o);
    }
    // Another process that has the write lock (or more) until it says so.
    std::unique_ptr<Child> holder(const char* mode, long ms, long times = 0) {
        std::vector<std::string> argv = {testProgram("zepra_lock_holder"), db_.path(), mode, std::to_string(ms)};
        if (times) argv.push_back(std::to_string(times));
        auto c = std::make_unique<Child>(argv);
        std::string said = c->readLine();
        EXPECT_TRUE(said == "locked" || said == "running") << c->errors();
        return c;
    }

    TempDb db_;
};

TEST_F(Locking, WritersWaitForAnotherProcesssLockEvenWithAQueryOpen) {
    auto c = open(10000);
    // a lookup left open on its first row: SQLite holds a read transaction for it
    auto q = c->prepare("SELECT id, v FROM zepra.t ORDER BY id");
    q->execute();
    ASSERT_TRUE(q->fetch());
    auto h = holder("hold", 300);
    for (const char* s : kWriters) EXPECT_EQ("", errorOf(*c, s)) << s;
    EXPECT_EQ(0, h->wait()) << h->errors();
    // the query goes on from the row it was on, with the rows as they were when it started
    EXPECT_EQ("1|0", q->column(0).toString() + "|" + q->column(1).toString());
    std::string rest;
    while (q->fetch()) rest += q->column(0).toString() + "|" + q->column(1).toString() + ";";
    EXPECT_EQ("2|0;3|0;", rest);
    EXPECT_EQ("1|1;2|1;3|0", rowsText(*c, "SELECT id, v FROM zepra.t ORDER BY id"));
}

TEST_F(Locking, WritersKeepTheirTurnWhileAnotherProcessCommitsEveryTwoMilliseconds) {
    auto c = open(10000);
    auto h = holder("commit-every", 2, 100000);
    std::vector<std::int64_t> drawn;
    for (int i = 0; i < 60; ++i) {
        auto q = c->prepare("SELECT id FROM zepra.t ORDER BY id");
        q->execute();
        ASSERT_TRUE(q->fetch());
        try {
            exec(*c, "UPDATE zepra.t SET v = v + 1 WHERE id = 3");
            drawn.push_back(query(*c, "SELECT zepra.sq.NEXTVAL FROM dual")[0][0].asInteger());
        } catch (const Error& e) {
            ADD_FAILURE() << "round " << i << ": " << e.what();
            break;
        }
        EXPECT_TRUE(q->fetch());
    }
    h->kill(SIGTERM);
    EXPECT_EQ(128 + SIGTERM, h->wait()) << h->errors();  // it was still committing: nothing failed it
    ASSERT_EQ(60u, drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(static_cast<std::int64_t>(i + 1), drawn[i]);
    EXPECT_EQ("60", rowsText(*c, "SELECT v FROM zepra.t WHERE id = 3"));
}

TEST_F(Locking, AWriterThatCannotGetTheLockInTimeFailsWithResourceBusyAndLeavesNothing) {
    auto c = open(100);
    auto h = holder("hold", 1200);
    for (const char* s : kWriters)
        EXPECT_EQ("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired", errorOf(*c, s)) << s;
    EXPECT_EQ(0, h->wait()) << h->errors();
    EXPECT_EQ("1|0;2|0;3|0", rowsText(*c, "SELECT id, v FROM zepra.t ORDER BY id"));
    EXPECT_EQ("1", rowsText(*c, "SELECT zepra.sq.NEXTVAL FROM dual"));
    EXPECT_EQ("", errorOf(*c, "CREATE SEQUENCE zepra.sq_outra"));
}

TEST_F(Locking, ReadsAndSessionStatementsDoNotWaitForAWriter) {
    auto h = holder("hold", 1000);
    auto c = open(100);  // opening and logging in read only
    for (const char* s : {"SELECT id FROM zepra.t", "SELECT zepra.soma FROM dual", "SET ROLE zepra_user IDENTIFIED BY Segredo1",
                          "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'", "GRANT SELECT ON zepra.t TO zepra_user",
                          "COMMIT", "ROLLBACK"})
        EXPECT_EQ("", errorOf(*c, s)) << s;
    EXPECT_EQ("6", rowsText(*c, "SELECT zepra.soma FROM dual"));
    EXPECT_EQ(0, h->wait()) << h->errors();
}

// A process in exclusive locking mode keeps every other one out, readers too, while it writes.
TEST_F(Locking, AReadThatMeetsALockWaitsForItToo) {
    {
        auto h = holder("exclusive", 300);
        auto c = open(10000);
        EXPECT_EQ("1;2;3", rowsText(*c, "SELECT id FROM zepra.t ORDER BY id"));
        EXPECT_EQ(0, h->wait()) << h->errors();
    }
    auto h = holder("exclusive", 1000);
    try {
        open(100);
        ADD_FAILURE() << "opened a file another process keeps to itself";
    } catch (const Error& e) {
        EXPECT_STREQ("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired", e.what());
    }
    EXPECT_EQ(0, h->wait()) << h->errors();
}

}  // namespace
}  // namespace oracle::testing
