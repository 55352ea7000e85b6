#pragma once
// Tables of SQL cases kept as data (testing/sql_cases/*.cases), so that every database driver runs
// the same statements against the same expected results. One case a line:
//
//   # a comment
//   [name]                                   a section: a fresh database for the cases below it
//   SQL ==> EXPECTED                         SQL is a statement, or an expression the runner
//   SQL ==> EXPECTED ==> BIND, BIND ...      evaluates as SELECT expression FROM DUAL
//
// EXPECTED is 'text' (two quotes stand for one; the text exactly, blanks included), a number (compared
// as a number), NULL, OK (a statement that runs), or the whole error text "ORA-nnnnn: message". For a
// query it is the first column of the first row. BINDs are the values of :1, :2 ... in order:
// 'text', numbers or NULL. Cases of a section run in order on one session.
//
// Thread contract: any thread; no state.

#include <string>
#include <vector>

namespace ztest {

struct SqlValue {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    std::string text;  // Text: the text; Number: as written
    double number = 0;
};

struct SqlCase {
    int line = 0;
    std::string sql;       // as written
    bool expression = false;  // no statement: evaluate SELECT sql FROM DUAL
    enum class Expect { Value, Ok, Error };
    Expect expect = Expect::Value;
    SqlValue value;     // Value
    std::string error;  // Error: "ORA-nnnnn: message"
    std::vector<SqlValue> binds;
    // "SELECT sql FROM DUAL" for an expression, else sql.
    std::string statement() const;
    // "file:line: sql" for messages.
    std::string where;
};

struct SqlSection {
    std::string name;
    std::vector<SqlCase> cases;
};

// Reads a case file; throws std::runtime_error naming the line of a malformed case.
std::vector<SqlSection> readSqlCases(const std::string& path);
// The .cases files of a folder, sorted by name.
std::vector<std::string> sqlCaseFiles(const std::string& folder);
// The text of a value as the case files write it ('text', NULL, the number).
std::string describe(const SqlValue& v);

}  // namespace ztest
