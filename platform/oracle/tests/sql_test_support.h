#pragma once
// A small real database for the SQL translator tests: a SQLite file in a temporary folder, a
// catalog read from it, and a function host with sequences and stored functions made by the test.

#include "platform/oracle/sql/translator.h"

#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace oracle::sql::testing {

class SqlTestDb : public Catalog, public FunctionHost {
public:
    SqlTestDb();
    ~SqlTestDb() override;

    // Runs Oracle DDL/DML through the translator (no result).
    void exec(const std::string& oracleSql, const std::vector<Value>& binds = {});
    // Runs a query through the translator; rows as text (NULL as "<null>"), columns joined by "|".
    std::vector<std::string> rows(const std::string& oracleSql, const std::vector<Value>& binds = {});
    // One value as text.
    std::string scalar(const std::string& oracleSql, const std::vector<Value>& binds = {});
    Translation translate(const std::string& oracleSql) const;
    // Raw SQLite statement (setup only).
    void raw(const std::string& sqliteSql);

    // Catalog
    bool tableColumns(std::string_view name, std::vector<ColumnInfo>& out) const override;
    bool isSequence(std::string_view qualifiedName) const override;
    bool isStoredFunction(std::string_view qualifiedName, ColumnKind* returnKind) const override;
    bool isPackage(std::string_view qualifiedName) const override;

    // FunctionHost
    Value callStoredFunction(std::string_view qualifiedName, const std::vector<Value>& args) override;
    Value nextval(std::string_view qualifiedSequence) override;
    Value currval(std::string_view qualifiedSequence) override;
    std::string user() const override { return userName; }
    std::string dateFormat() const override { return options.dateFormat; }

    struct StoredFunction {
        ColumnKind kind;
        std::function<Value(const std::vector<Value>&)> body;
    };
    std::map<std::string, StoredFunction> functions;  // upper-case qualified names
    std::map<std::string, long long> sequences;       // upper-case qualified names -> last value
    std::string userName = "zepra_user";
    TranslateOptions options;
    sqlite3* db = nullptr;
    std::string path;

private:
    sqlite3_stmt* prepareBound(const std::string& oracleSql, const std::vector<Value>& binds, Translation& tr);
};

// Text of a value as the rows() helper writes it.
std::string cellText(sqlite3_stmt* st, int i);

}  // namespace oracle::sql::testing
