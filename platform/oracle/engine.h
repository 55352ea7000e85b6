#pragma once
// The embedded Oracle-compatible engine over SQLite: public API used by the database access layer
// and the SQL shell. Statements arrive as Oracle SQL or PL/SQL and run unchanged.
//
// Plain C++ (no Qt). Text is UTF-8. DATE values are day numbers since 1899-12-30 with the time of
// day as fraction.
//
// Thread contract: one Connection is shared by every thread; the engine serialises statements
// on it. A Cursor belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

// Every engine failure: what() is the Oracle-style text, "ORA-00942: table or view does not exist".
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& text);  // text without the "ORA-nnnnn: " prefix
    int code() const noexcept { return code_; }

private:
    int code_;
};

class Value {
public:
    enum class Type { Null, Integer, Real, Text, Date };

    Value() = default;  // NULL
    Value(std::int64_t v) : type_(Type::Integer), i_(v) {}
    Value(int v) : type_(Type::Integer), i_(v) {}
    Value(double v) : type_(Type::Real), d_(v) {}
    Value(std::string v) : type_(Type::Text), s_(std::move(v)) {}  // "" is NULL, as in Oracle
    Value(const char* v) : Value(std::string(v)) {}
    static Value date(double dayNumber);

    Type type() const { return type_; }
    bool isNull() const;
    std::int64_t asInteger() const;
    double asReal() const;  // Integer, Real and Date
    const std::string& asText() const { return s_; }
    std::string toString() const;  // shortest decimal form with "." for numbers, "YYYY-MM-DD HH:MM:SS" for dates

private:
    Type type_ = Type::Null;
    std::int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
};

// Kind of a result column, as the database layer maps it to field types.
enum class ColumnKind { Float, DateTime, String, Memo, Blob };

struct OpenOptions {
    std::string user;      // login; USER returns it in upper case
    std::string password;  // checked when the database defines the user
    bool create = false;   // create the file when missing
};

class Cursor {
public:
    virtual ~Cursor();
    // Distinct bind names in order of first appearance, as written (without the colon).
    virtual const std::vector<std::string>& paramNames() const = 0;
    // Binds by name (case-insensitive) or by position in paramNames().
    virtual void bind(std::string_view name, const Value& v) = 0;
    virtual void bind(std::size_t index, const Value& v) = 0;
    virtual void clearBindings() = 0;

    virtual bool isQuery() const = 0;  // has a result set
    // Runs the statement (a block runs to its end); a query is then positioned before its first row.
    virtual void execute() = 0;
    virtual bool fetch() = 0;  // next row; false at the end
    virtual long long rowsAffected() const = 0;

    virtual int columnCount() const = 0;
    virtual const std::string& columnName(int i) const = 0;  // as the result names it
    virtual ColumnKind columnKind(int i) const = 0;
    virtual Value column(int i) const = 0;

    // The translated SQLite text (diagnostics and tests).
    virtual const std::string& translatedSql() const = 0;
};

class Connection {
public:
    virtual ~Connection();
    static std::shared_ptr<Connection> open(const std::string& path, const OpenOptions& options);

    // Prepares one statement or PL/SQL block (from the statement cache when the same text was
    // prepared before and is not in use). Raises Error.
    virtual std::unique_ptr<Cursor> prepare(std::string_view oracleText) = 0;
    // Runs a script: SQL statements ended by ";" and PL/SQL units ended by a line holding "/".
    virtual void executeScript(std::string_view script) = 0;

    virtual const std::string& path() const = 0;
    virtual std::string user() const = 0;
};

// Cuts a script into statements: SQL ends at ";" (outside strings and comments), a PL/SQL unit
// (DECLARE, BEGIN, CREATE PACKAGE/PROCEDURE/FUNCTION/TRIGGER) at a line holding only "/".
std::vector<std::string> splitScript(std::string_view script);

}  // namespace oracle
