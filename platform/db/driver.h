#pragma once
// The database driver interface: what the data layer asks of a database (connection, cursor, value,
// error) and the registry that picks a driver by the server name. Plain C++, no Qt.
//
// The embedded engine (platform/oracle) implements it and registers itself as the default driver; a
// server name "scheme://..." picks the driver registered under that scheme. Only platform/db and the
// programs that create databases (host, tools) ever meet a driver; the system's code sees db.h.
//
// What every driver promises:
// - Statements arrive as Oracle SQL or anonymous PL/SQL blocks ("BEGIN ... END;", "DECLARE ..."),
//   binds written ":name" and bound by name (case-insensitive) or by position.
// - Each statement or block is atomic and commits when it ends ("SHARED AUTOCOMMIT"): one that fails
//   leaves nothing of its work behind. A statement that cannot get the database because another
//   writer holds it waits up to the driver's busy timeout, then fails with ORA-00054.
// - Failures are Error with Oracle's code and text: "ORA-00001: unique constraint (X.PK) violated".
// - Session state (package variables, NLS settings, enabled roles, CURRVAL) belongs to one
//   Connection; sequences never give a number out twice, even to a statement that rolled back.
//
// Thread contract: one Connection may be shared by every thread (the driver serialises statements
// on it). A Cursor belongs to one thread at a time. The registry may be used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db::driver {

// Every database failure: what() is the Oracle-style text, "ORA-00942: table or view does not exist".
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& text);  // text without the "ORA-nnnnn: " prefix
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A bound or fetched value. DATE values are day numbers since 1899-12-30, the time as fraction.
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
    // A NULL bound as a value of that type (a driver whose server types its binds needs it).
    static Value nullOf(Type kind);

    Type type() const { return type_; }
    // The type a NULL was bound as (Null when none was given); the type itself otherwise.
    Type declaredType() const { return type_ == Type::Null ? nullKind_ : type_; }
    bool isNull() const;
    std::int64_t asInteger() const;
    double asReal() const;  // Integer, Real and Date; Text as Oracle converts it (ORA-01722 when no number)
    const std::string& asText() const { return s_; }
    std::string toString() const;  // shortest decimal form with "." for numbers, "YYYY-MM-DD HH:MM:SS" for dates

private:
    Type type_ = Type::Null;
    Type nullKind_ = Type::Null;
    std::int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
};

// Kind of a result column, as the data layer maps it to field types.
enum class ColumnKind { Float, DateTime, String, Memo, Blob };

class Cursor {
public:
    virtual ~Cursor();
    // Distinct bind names in order of first appearance, as written (without the colon).
    virtual const std::vector<std::string>& paramNames() const = 0;
    // Binds by name (case-insensitive) or by position in paramNames(); ORA-01006 when there is none.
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

    // The text the database really runs (diagnostics and tests).
    virtual const std::string& translatedSql() const = 0;
};

class Connection {
public:
    virtual ~Connection();
    // Prepares one statement or PL/SQL block. Raises Error.
    virtual std::unique_ptr<Cursor> prepare(std::string_view text) = 0;
    // Runs a script: SQL statements ended by ";" and PL/SQL units ended by a line holding "/".
    virtual void executeScript(std::string_view script) = 0;
    virtual std::string user() const = 0;  // the login, upper case
};

// What the data layer knows of a database: its parameters "SERVER NAME", "USER NAME", "PASSWORD".
struct ConnectParams {
    std::string server;  // a path for the embedded engine, "scheme://..." for a registered driver
    std::string user;
    std::string password;
};

using Opener = std::function<std::shared_ptr<Connection>(const ConnectParams&)>;

// Registers a driver under a scheme (lower case letters, digits, "+", "-", "."). The default
// driver serves server names without a scheme. A second registration of a scheme replaces the first.
void registerDriver(const std::string& scheme, Opener open, bool isDefault = false);
bool hasDriver(const std::string& scheme);

// "postgresql" for "postgresql://host/db", "" for a name without a scheme (a path).
std::string schemeOf(std::string_view server);

// Opens a connection through the driver the server name picks. Error ORA-12154 when no driver
// serves it; the driver's own errors otherwise.
std::shared_ptr<Connection> connect(const ConnectParams& params);

}  // namespace db::driver
