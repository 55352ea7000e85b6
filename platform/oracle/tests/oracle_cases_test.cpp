// The shared SQL case tables (testing/sql_cases/*.cases) run on the embedded engine: every section on a
// fresh database file, its cases in order on one connection.
#include "platform/oracle/tests/test_support.h"
#include "testing/sql_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace oracle;
using oracle::testing::TempDb;

namespace {

// One test instance: the path of a case file, which PrintTo and testName use, and one section read
// from that file, moved in by allSections.
struct SectionParam {
    std::string file;
    ztest::SqlSection section;
};

// Shown by GoogleTest for a failing section instead of the bytes of the parameter.
void PrintTo(const SectionParam& p, std::ostream* os) { *os << p.file << " [" << p.section.name << "]"; }

// When ZEPRA_SOURCE_DIR is set it wins over the built-in ZEPRA_SQL_CASES_DIR; for example,
// ZEPRA_SOURCE_DIR=/src gives /src/testing/sql_cases.
std::string casesFolder() {
    if (const char* src = std::getenv("ZEPRA_SOURCE_DIR")) return std::string(src) + "/testing/sql_cases";
    return ZEPRA_SQL_CASES_DIR;
}

// Runs while GoogleTest registers the instances, before any test starts; each section of each file
// becomes one parameter, in the order sqlCaseFiles and readSqlCases give them.
std::vector<SectionParam> allSections() {
    std::vector<SectionParam> out;
    for (const std::string& file : ztest::sqlCaseFiles(casesFolder()))
        for (ztest::SqlSection& s : ztest::readSqlCases(file)) out.push_back({file, std::move(s)});
    return out;
}

// Text goes through ztest::describe, so a value received prints the same way as an expected one in
// compare's message.
std::string shown(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return "NULL";
        case Value::Type::Text: return ztest::describe({ztest::SqlValue::Kind::Text, v.asText(), 0});
        case Value::Type::Date: return "DATE " + v.toString();
        default: return v.toString();
    }
}

// Empty when the value is the expected one, else what differs.
std::string compare(const ztest::SqlValue& want, const Value& got) {
    // A type that differs never matches: expected Text against an Integer falls through to the
    // message even when the two read the same.
    switch (want.kind) {
        case ztest::SqlValue::Kind::Null:
            if (got.isNull()) return {};
            break;
        case ztest::SqlValue::Kind::Text:
            if (got.type() == Value::Type::Text && got.asText() == want.text) return {};
            break;
        case ztest::SqlValue::Kind::Number:
            if (got.type() == Value::Type::Integer || got.type() == Value::Type::Real) {
                const double g = got.asReal();
                // Exact equality is checked first, then a tolerance of 1e-12 relative to the
                // expected value: want 1000, got 1000.0000000001 passes (difference 1e-10, limit
                // 1e-9), while want 0 passes only on an exact 0.
                if (g == want.number || std::fabs(g - want.number) <= 1e-12 * std::fabs(want.number)) return {};
            }
            break;
    }
    return "expected " + ztest::describe(want) + ", got " + shown(got);
}

Value toValue(const ztest::SqlValue& v) {
    switch (v.kind) {
        case ztest::SqlValue::Kind::Text: return Value(v.text);
        case ztest::SqlValue::Kind::Number:
            // Whole numbers under 9e15 in size bind as Integer, such as 3.0 becoming 3, while 2.5
            // or 1e16 stay Real; below 2^53 every integer fits a double exactly.
            if (v.number == std::trunc(v.number) && std::fabs(v.number) < 9e15)
                return Value(static_cast<std::int64_t>(v.number));
            return Value(v.number);
        default: return Value();
    }
}

// What running the case gave, as a failure text; empty when it is what the table expects.
std::string run(Connection& c, const ztest::SqlCase& k) {
    // This stays null for a statement that is not a query, so an Expect::Value case is then
    // compared against NULL.
    Value first;
    try {
        auto cur = c.prepare(k.statement());
        // Binds are positional: element i of the case's list goes to bind index i.
        for (std::size_t i = 0; i < k.binds.size(); ++i) cur->bind(i, toValue(k.binds[i]));
        cur->execute();
        if (cur->isQuery()) {
            // A query with no row fails whatever the case expects, Ok included.
            if (!cur->fetch()) return "no row";
            first = cur->column(0);
        }
    } catch (const Error& e) {
        // An error counts as expected only when its whole text equals the table's; any other
        // error, or any error at all in an Ok or Value case, is reported as raised.
        if (k.expect == ztest::SqlCase::Expect::Error && e.what() == k.error) return {};
        return std::string("raised ") + e.what();
    }
    switch (k.expect) {
        case ztest::SqlCase::Expect::Ok: return {};
        // The statement ran when an error was expected; the first column is added only when a
        // query gave a value other than NULL.
        case ztest::SqlCase::Expect::Error: return "ran without " + k.error + (first.isNull() ? "" : ", gave " + shown(first));
        case ztest::SqlCase::Expect::Value: return compare(k.value, first);
    }
    return {};
}

class OracleCases : public ::testing::TestWithParam<SectionParam> {};

// Each section gets its own TempDb, so its cases see the effects of earlier cases on one
// connection, while sections share nothing; EXPECT_TRUE lets later cases run after a failure.
TEST_P(OracleCases, Section) {
    TempDb db;
    auto c = db.open();
    for (const ztest::SqlCase& k : GetParam().section.cases) {
        std::string failure = run(*c, k);
        EXPECT_TRUE(failure.empty()) << k.where << "\n    " << failure;
    }
}

// File /x/dates.cases with section "to char" gives "dates_to_char": the stem stops at the first
// dot and every character other than a letter or digit becomes an underscore.
std::string testName(const ::testing::TestParamInfo<SectionParam>& info) {
    std::string stem = info.param.file.substr(info.param.file.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    std::string n = stem + "_" + info.param.section.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

// Each section read at registration becomes one test, named by testName.
INSTANTIATE_TEST_SUITE_P(Tables, OracleCases, ::testing::ValuesIn(allSections()), testName);

}  // namespace
