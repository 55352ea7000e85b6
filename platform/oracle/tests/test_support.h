#pragma once
// Engine tests: a database file in a fresh temporary folder, and short ways to run statements.

#include "platform/oracle/engine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oracle::testing {

using Binds = std::map<std::string, Value>;
using Row = std::vector<Value>;

class TempDb {
public:
    TempDb();
    ~TempDb();
    const std::string& path() const { return path_; }
    std::shared_ptr<Connection> open(const std::string& user = "", const std::string& password = "");
    // Starts from a copy of another closed database (a schema built once for many cases).
    void copyFrom(const TempDb& other);

private:
    std::string dir_, path_;
};

void exec(Connection& c, const std::string& text, const Binds& binds = {});
std::vector<Row> query(Connection& c, const std::string& text, const Binds& binds = {});
// Rows as text: values joined by "|", rows by ";" (NULL as nothing).
std::string rowsText(Connection& c, const std::string& text, const Binds& binds = {});
// The Oracle text of the error a statement raises, or "" when it runs.
std::string errorOf(Connection& c, const std::string& text, const Binds& binds = {});

// A suite whose database is built once from Script() and copied fresh for every test.
template <const char* (*Script)()>
class SchemaTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        schema() = std::make_unique<TempDb>();
        schema()->open()->executeScript(Script());
    }
    static void TearDownTestSuite() { schema().reset(); }

protected:
    static std::unique_ptr<TempDb>& schema() {
        static std::unique_ptr<TempDb> s;
        return s;
    }
    void SetUp() override {
        db_.copyFrom(*schema());
        conn_ = db_.open(user_);
    }
    Connection& c() { return *conn_; }
    std::string user_;
    TempDb db_;
    std::shared_ptr<Connection> conn_;
};

}  // namespace oracle::testing
