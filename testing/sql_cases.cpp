/*
 * Parses SQL case files line by line into named sections of cases. readSqlCases trims each line,
 * skips blank and '#' lines, opens a section on a bracketed line, and splits every other line at
 * the first " ==> " into the SQL and its expected result. The right side is read by Lexer, a
 * cursor over one string that throws std::runtime_error prefixed with "file:line". isStatement
 * decides by the leading keyword whether the SQL runs as written or is wrapped as an expression,
 * and describe writes a value back in the files' own quoting.
 */
#include "testing/sql_cases.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ztest {

namespace {

// Searched with a blank on each side, so "a==>b" does not split a line; the first " ==> " on the
// line is the one that counts.
const std::string kArrow = "==>";

// Strips blanks, tabs and the '\r' left by CRLF files; an all-blank line gives an empty string,
// e.g. "  [a] \r" becomes "[a]".
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Case-insensitive keyword test at the start of s, and the word must end there: "select 1" and
// "SET x" match, "SELECTED" and "SET_X" do not; word is compared as written, so it must be upper
// case.
bool startsWithWord(const std::string& s, const char* word) {
    std::size_t n = std::char_traits<char>::length(word);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return s.size() == n || (!std::isalnum(static_cast<unsigned char>(s[n])) && s[n] != '_');
}

// Anything not starting with one of these keywords, such as "1+1" or "UPPER('a')", is treated as
// an expression.
bool isStatement(const std::string& sql) {
    static const char* const words[] = {"SELECT", "WITH",  "INSERT", "UPDATE", "DELETE", "MERGE",  "CREATE", "DROP",
                                        "ALTER",  "BEGIN", "DECLARE", "COMMIT", "ROLLBACK", "GRANT", "TRUNCATE", "SET"};
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return startsWithWord(sql, w); });
}

// Holds a reference to the text, not a copy, so the text must outlive the Lexer; every read skips
// blanks first.
class Lexer {
public:
    Lexer(const std::string& s, std::string where) : s_(s), where_(std::move(where)) {}
    [[noreturn]] void fail(const std::string& why) const { throw std::runtime_error(where_ + ": " + why); }
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    bool atEnd() {
        blanks();
        return i_ >= s_.size();
    }
    // Advances only on a match, so a failed take leaves the cursor after the blanks, ready for the
    // next alternative.
    bool take(const std::string& what) {
        blanks();
        if (s_.compare(i_, what.size(), what) != 0) return false;
        i_ += what.size();
        return true;
    }
    std::string rest() {
        blanks();
        return s_.substr(i_);
    }
    // Reads one of three forms: 'text' with '' for a quote ('it''s' gives it's), NULL (the default
    // Null kind), or a number taken as the longest run of digits and . - + E e.
    SqlValue value() {
        blanks();
        SqlValue v;
        if (i_ < s_.size() && s_[i_] == '\'') {
            v.kind = SqlValue::Kind::Text;
            for (++i_;; ++i_) {
                if (i_ >= s_.size()) fail("text not closed");
                if (s_[i_] == '\'') {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                        v.text += '\'';
                        ++i_;
                        continue;
                    }
                    ++i_;
                    break;
                }
                v.text += s_[i_];
            }
            return v;
        }
        // Tried before the number, because NULL contains none of the number characters and would
        // otherwise fail as "expected a value".
        if (take("NULL")) return v;
        std::size_t b = i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == '-' ||
                                  s_[i_] == '+' || s_[i_] == 'E' || s_[i_] == 'e'))
            ++i_;
        if (b == i_) fail("expected a value at \"" + s_.substr(b) + "\"");
        v.kind = SqlValue::Kind::Number;
        v.text = s_.substr(b, i_ - b);
        char* end = nullptr;
        v.number = std::strtod(v.text.c_str(), &end);
        // strtod must use the whole run: "1.5e3" gives 1500, but "1-2" stops after "1" and fails
        // as not a number.
        if (end != v.text.c_str() + v.text.size()) fail("not a number: " + v.text);
        return v;
    }

private:
    const std::string& s_;
    std::string where_;
    std::size_t i_ = 0;
};

}  // namespace

// An expression "1+1" becomes "SELECT 1+1 FROM DUAL"; a statement is sent unchanged.
std::string SqlCase::statement() const { return expression ? "SELECT " + sql + " FROM DUAL" : sql; }

// The inverse of Lexer::value: text it's becomes 'it''s', and a number keeps its written form, so
// "1.50" stays "1.50".
std::string describe(const SqlValue& v) {
    switch (v.kind) {
        case SqlValue::Kind::Null: return "NULL";
        case SqlValue::Kind::Number: return v.text;
        case SqlValue::Kind::Text: {
            std::string out = "'";
            for (char c : v.text) {
                if (c == '\'') out += '\'';
                out += c;
            }
            return out + "'";
        }
    }
    // Reached by no enumerator; it only gives every path a return.
    return {};
}

std::vector<SqlSection> readSqlCases(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string file = std::filesystem::path(path).filename().string();
    std::vector<SqlSection> sections;
    std::string raw;
    // Comment and blank lines are counted too, so the number matches the line in an editor.
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string text = trim(raw);
        const std::string where = file + ":" + std::to_string(line);
        if (text.empty() || text[0] == '#') continue;
        // Only the brackets are removed: "[ a ]" names the section " a ".
        if (text.front() == '[' && text.back() == ']') {
            sections.push_back({text.substr(1, text.size() - 2), {}});
            continue;
        }
        if (sections.empty()) throw std::runtime_error(where + ": a case before the first [section]");
        const std::size_t arrow = text.find(" " + kArrow + " ");
        if (arrow == std::string::npos) throw std::runtime_error(where + ": no " + kArrow);
        SqlCase c;
        c.line = line;
        c.sql = trim(text.substr(0, arrow));
        c.expression = !isStatement(c.sql);
        c.where = where + ": " + c.sql;
        // The right side starts past the arrow and the blank on each side of it, i.e. three plus
        // two characters.
        const std::string right = text.substr(arrow + kArrow.size() + 2);
        Lexer lx(right, where);
        // take matches a prefix, so "OKAY" passes here and is then refused as unexpected "AY" by
        // the end check.
        if (lx.take("OK")) {
            c.expect = SqlCase::Expect::Ok;
        } else if (right.rfind("ORA-", 0) == 0) {
            c.expect = SqlCase::Expect::Error;
            const std::size_t more = right.find(" " + kArrow + " ");
            c.error = trim(right.substr(0, more));
            if (more != std::string::npos) {
                Lexer binds(right.substr(more + kArrow.size() + 2), where);
                // At least one bind must follow the arrow: "==>" with nothing after it fails as
                // "expected a value".
                do c.binds.push_back(binds.value());
                while (binds.take(","));
                if (!binds.atEnd()) binds.fail("unexpected \"" + binds.rest() + "\"");
            }
            sections.back().cases.push_back(std::move(c));
            continue;
        } else {
            c.value = lx.value();
        }
        if (lx.take(kArrow)) {
            do c.binds.push_back(lx.value());
            while (lx.take(","));
        }
        // Any text left after the value and binds, e.g. "1 2", makes the line malformed.
        if (!lx.atEnd()) lx.fail("unexpected \"" + lx.rest() + "\"");
        sections.back().cases.push_back(std::move(c));
    }
    return sections;
}

// Not recursive; only the extension ".cases" counts, and sorting fixes the order in which the
// files run.
std::vector<std::string> sqlCaseFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".cases") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ztest
