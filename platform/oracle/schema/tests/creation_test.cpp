// A database and its demo data are made whole or not at all: zepra-sql and the demo host killed at
// random instants while they make them, then run again; hosts started together on a missing file.

#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "platform/oracle/tests/process_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using oracle::testing::buildProgram;
using oracle::testing::Child;
using oracle::testing::testProgram;

namespace {

// 29 letters and digits beginning with a letter, so it passes the installer's 1-to-30 password
// rule.
const std::string kRolePassword = "ROLEPWDFORTESTS0123456789ABCD";

// Each test gets a fresh temporary folder with data/, a password file and a settings file. Both
// files are owner-only, because the settings reader refuses files that other users can read.
class Creation : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "zepra-creation-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer, so t then names the folder it
        // made.
        ASSERT_NE(nullptr, mkdtemp(t.data()));
        dir_ = t;
        fs::create_directory(dir_ / "data");
        secret_ = (dir_ / "role.pwd").string();
        std::ofstream(secret_) << kRolePassword << "\n";
        fs::permissions(secret_, fs::perms::owner_read | fs::perms::owner_write);
        settings_ = (dir_ / "etiquetas.ini").string();
        std::ofstream(settings_) << "[database]\nrole_password=" << kRolePassword << "\n";
        fs::permissions(settings_, fs::perms::owner_read | fs::perms::owner_write);
        db_ = (dir_ / "data" / "zepra.db").string();
        // kill instants are random; ZEPRA_TEST_SEED repeats a run's
        const char* seed = std::getenv("ZEPRA_TEST_SEED");
        // The seed is in the SCOPED_TRACE of each test, so a failing run can be repeated by
        // setting ZEPRA_TEST_SEED.
        seed_ = seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device()();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> sql(std::vector<std::string> args) const {
        // zepra-sql takes the program first and the database path as its first argument.
        args.insert(args.begin(), {buildProgram("zepra-sql"), db_});
        return args;
    }
    // modeless: "quit" ends the host itself, whatever the screen's focus
    std::vector<std::string> host(const std::string& script) const {
        return {buildProgram("zepra-host"), "--database", db_, "--modeless", "-platform", "offscreen", "--script", script};
    }
    // The settings file gives the host the role password that a host creating a missing database
    // needs.
    std::vector<std::string> hostEnv() const { return {"ZEPRA_SETTINGS=" + settings_, "QT_QPA_PLATFORM=offscreen"}; }

    // How long a whole run takes here, so that the kills fall inside it.
    std::chrono::microseconds timeOf(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        // A complete, unkilled run sets the span that the kill instants are spread over.
        auto t0 = std::chrono::steady_clock::now();
        Child c(argv, env);
        EXPECT_EQ(0, c.wait()) << c.errors();
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    }
    void killAfter(const std::vector<std::string>& argv, std::chrono::microseconds after,
                   const std::vector<std::string>& env = {}) {
        // SIGKILL leaves the child no chance to clean up, which is what the tests want to show
        // survivable; wait reaps it.
        Child c(argv, env);
        std::this_thread::sleep_for(after);
        c.kill(SIGKILL);
        c.wait();
    }
    // Rows of tables the demo scripts fill, first to last: "0|0|0|0|0|0" before, all of them after.
    static std::string demoRows(const std::string& path) {
        // "?" marks a count query that returned no row.
        auto c = oracle::Connection::open(path, oracle::OpenOptions{});
        std::string rows;
        for (const char* table : {"ZEPRA_FIS.EMPRESA", "ZEPRA_MAT.MATERIAL", "ZEPRA_MAT.NOTA_ENTRADA",
                                  "ZEPRA_VEN.LAYOUT_EXP_CAMPO", "ZEPRA_PCP.ITEM_PRATELEIRA", "ZEPRA_PEC.REGISTRO_ABATE"}) {
            auto q = c->prepare(std::string("SELECT count(*) FROM ") + table);
            q->execute();
            if (!rows.empty()) rows += '|';
            rows += q->fetch() ? q->column(0).toString() : std::string("?");
        }
        return rows;
    }
    // The state the file is in: absent, or a database whose schema and demo data are whole.
    void expectNothingOrWhole() {
        // An absent file passes. A present one must have its schema and every demo row.
        if (!fs::exists(db_)) return;
        {
            // The connection is closed at the end of this block, before demoRows opens its own.
            auto c = oracle::Connection::open(db_, oracle::OpenOptions{});
            if (!schema::isSchemaInstalled(*c)) {
                ADD_FAILURE() << "a database without its whole schema was left";
                return;
            }
        }
        EXPECT_EQ(wholeDemo_, demoRows(db_)) << "a database without its whole demo data was left";
    }
    // Anything in data/ besides the database counts, such as a ".zepra.db.creating" work file or a
    // journal left beside it.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "data"))
            if (e.path() != db_) names.push_back(e.path().filename().string());
        return names;
    }
    // With whole = 1,000,000 µs and of = 5, k = 2 gives 400,000 plus jitter in 0..200,000 µs. So k
    // = 0..4 spread the kills over the whole run. Seeding with seed_ + k makes each instant
    // repeatable.
    std::chrono::microseconds instant(std::chrono::microseconds whole, int k, int of) {
        std::mt19937 random(seed_ + static_cast<unsigned>(k));
        std::uniform_int_distribution<long long> jitter(0, whole.count() / of);
        return std::chrono::microseconds(whole.count() * k / of + jitter(random));
    }

    fs::path dir_;
    std::string db_, secret_, settings_;
    // Expected counts of the six tables, in demoRows' order.
    std::string wholeDemo_ = "3|17|9|22|14|4";
    unsigned seed_ = 0;
};

// One unkilled run measures the time and proves the full result; then five killed runs follow.
// After each kill, the file must be absent or whole. If absent, a rerun must succeed, and no work
// file or journal may remain.
TEST_F(Creation, KilledWhileCreatingLeavesNothingOrAWholeDatabaseAndTheNextRunWorks) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    const auto init = sql({"--init", "--demo", "--role-password-file", secret_});
    const auto whole = timeOf(init);
    EXPECT_EQ(wholeDemo_, demoRows(db_));
    fs::remove(db_);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        killAfter(init, instant(whole, k, 5));
        expectNothingOrWhole();
        if (!fs::exists(db_)) {
            Child again(init);
            EXPECT_EQ(0, again.wait()) << again.errors();
        }
        expectNothingOrWhole();
        EXPECT_EQ(std::vector<std::string>(), leftovers());
        fs::remove(db_);
    }
}

// A copy of the schema-only file is restored before each kill, so every round starts from the same
// state.
TEST_F(Creation, KilledWhileAddingDemoDataLeavesAllOrNoneAndTheNextRunWorks) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    Child init(sql({"--init", "--role-password-file", secret_}));
    ASSERT_EQ(0, init.wait()) << init.errors();
    fs::copy_file(db_, dir_ / "initialised.db");
    const std::string none = demoRows(db_);
    EXPECT_EQ("0|0|0|0|0|0", none);
    const auto duration = timeOf(sql({"--demo"}));
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        fs::copy_file(dir_ / "initialised.db", db_, fs::copy_options::overwrite_existing);
        killAfter(sql({"--demo"}), instant(duration, k, 5));
        const std::string rows = demoRows(db_);
        const bool whole = rows == wholeDemo_;
        // A killed demo run must leave either all of the demo rows or none.
        if (!whole) {
            EXPECT_EQ(none, rows) << "half the demo data was left";
        }
        Child again(sql({"--demo"}));
        // After a whole load, the rerun must be refused with exit status 1; after none, it must
        // load and exit 0.
        EXPECT_EQ(whole ? 1 : 0, again.wait()) << again.errors();
        if (whole) {
            EXPECT_NE(std::string::npos, again.errors().find("demo data already present")) << again.errors();
        }
        EXPECT_EQ(wholeDemo_, demoRows(db_));
    }
}

TEST_F(Creation, AHostKilledWhileCreatingItsDatabaseLeavesOneTheNextHostUses) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    const std::string script = (dir_ / "quit.txt").string();
    std::ofstream(script) << "quit\n";
    // the kills fall between the host's start and the moment its new database is in place
    std::chrono::microseconds whole{};
    {
        auto t0 = std::chrono::steady_clock::now();
        Child first(host(script), hostEnv());
        // The loop polls until the database file appears or the host exits; a negative result from
        // wait means the host still runs. The span measured covers only the part before the file
        // is in place.
        while (!fs::exists(db_) && first.wait(std::chrono::milliseconds(1)) < 0) {
        }
        whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_EQ(0, first.wait()) << first.errors();
    }
    fs::remove(db_);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        // Three kill instants fall inside that span. Each round a fresh host must then start on
        // whatever the kill left.
        killAfter(host(script), instant(whole, k, 3), hostEnv());
        expectNothingOrWhole();
        Child again(host(script), hostEnv());
        EXPECT_EQ(0, again.wait()) << again.errors();
        EXPECT_EQ(std::vector<std::string>(), leftovers());
        fs::remove(db_);
    }
}

TEST_F(Creation, HostsStartedTogetherOnAMissingDatabaseAllRun) {
    const std::string script = (dir_ / "quit.txt").string();
    std::ofstream(script) << "expect EdEmpresa 1\nquit\n";
    std::vector<std::unique_ptr<Child>> hosts;
    // Three hosts race to create the same missing database. The creation lock lets one build it,
    // and the others must find it made and use it; each script checks that company 1 is current.
    for (int i = 0; i < 3; ++i) hosts.push_back(std::make_unique<Child>(host(script), hostEnv()));
    for (auto& h : hosts) EXPECT_EQ(0, h->wait()) << h->errors();
    expectNothingOrWhole();
    EXPECT_EQ(std::vector<std::string>(), leftovers());
}

// A host started while another process holds the write lock waits for it (its session rows are a
// write) and starts normally once the lock is free.
TEST_F(Creation, AHostStartedWhileAnotherProcessWritesWaitsItsTurn) {
    schema::CreateOptions create;
    create.rolePassword = kRolePassword;
    create.demo = true;
    // The database is made directly through createDatabase, so only the lock contention differs
    // from the host tests.
    ASSERT_TRUE(schema::createDatabase(db_, create));
    const std::string script = (dir_ / "quit.txt").string();
    std::ofstream(script) << "expect EdEmpresa 1\nquit\n";
    Child holder({testProgram("zepra_lock_holder"), db_, "hold", "1500"});
    // The host is started only after the holder reports "locked", so it is sure to meet the held
    // lock.
    ASSERT_EQ("locked", holder.readLine()) << holder.errors();
    Child h(host(script), hostEnv());
    EXPECT_EQ(0, h.wait()) << h.errors();
    EXPECT_EQ(0, holder.wait()) << holder.errors();
}

}  // namespace
