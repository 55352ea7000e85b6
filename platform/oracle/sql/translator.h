#pragma once
// Seam between the SQL translator (Oracle SQL -> SQLite SQL, result kinds, Oracle built-in functions)
// and the connection / PL/SQL side of the engine. Internal to platform/oracle.

#include "platform/oracle/engine.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace oracle::sql {

struct ColumnInfo {
    std::string name;          // upper case, as the catalog stores it
    std::string declaredType;  // "NUMBER", "VARCHAR2(40)", "DATE", "CLOB"...
};

// What the translator needs to know of the database. Implemented by the connection.
class Catalog {
public:
    virtual ~Catalog();
    // Columns of a table or view; name is "SCHEMA.TABLE" or an unqualified name, any case.
    virtual bool tableColumns(std::string_view name, std::vector<ColumnInfo>& out) const = 0;
    virtual bool isSequence(std::string_view qualifiedName) const = 0;
    // A stored function (standalone or in a package), and the kind of what it returns.
    virtual bool isStoredFunction(std::string_view qualifiedName, ColumnKind* returnKind) const = 0;
    // A stored procedure or function that may be called without parentheses in SQL.
    virtual bool isPackage(std::string_view qualifiedName) const = 0;
    // "SCHEMA.TABLE" that an unqualified table name stands for. The default tries the six schemas
    // (ZEPRA first) through tableColumns() and keeps the name itself when none has it.
    virtual std::string resolveTable(std::string_view name) const;
};

// Name of the SQLite table that holds SCHEMA.TABLE (one rule for the whole engine): "SCHEMA$TABLE",
// the schema upper-cased, the table as given (pass Oracle names: unquoted ones upper-cased).
// An empty schema gives the table name itself.
std::string sqliteTableName(std::string_view schema, std::string_view table);

enum class StatementKind { Select, Insert, Update, Delete, Merge, Ddl, PlsqlBlock, CreateUnit, SetRole, Commit, Rollback, Other };

struct BindHint {
    bool comparedWithDate = false;  // a text value bound here converts with the session date format
    bool comparedWithNumber = false;  // a text value bound here converts to a number (ORA-01722 for none)
    // SQLite parameter (after the binds) that receives int(boundKind(v)) of the value v bound here:
    // the statement decides at run time what the value is (TO_CHAR of a bind). 0 for none.
    int kindParam = 0;
};

struct TranslateOptions {
    // Identifiers that are PL/SQL variables become binds of that name.
    std::function<bool(std::string_view)> isVariable;
    std::string dateFormat = "DD/MM/YYYY";  // the session's NLS_DATE_FORMAT
};

struct Translation {
    StatementKind kind = StatementKind::Other;
    std::string sqliteSql;                // binds written as ?1, ?2 ...
    std::vector<std::string> bindNames;   // bind i+1 is bindNames[i] (as written, without colon)
    std::vector<BindHint> bindHints;      // parallel to bindNames
    std::vector<std::string> columnNames; // result columns (queries)
    std::vector<ColumnKind> columnKinds;  // result column kinds (queries)
    // Empty, or parallel to columnKinds: the bind (index into bindNames) whose value gives the
    // column its kind (boundKind), -1 where columnKinds holds it.
    std::vector<int> columnKindBinds;
    // SQLite parameter (after the binds) that receives a number unique to each run of the statement
    // (startRun): the NEXTVALs of one row share one value. 0 for none.
    int runParam = 0;
};

// The kind a bound value gives a column or an expression that is only that bind, as Oracle
// describes it from the bind's type (NULL and text: String).
ColumnKind boundKind(const Value& v);

// Raises oracle::Error with an Oracle-style text naming the place when the text cannot be translated.
Translation translate(std::string_view oracleSql, const Catalog& catalog, const TranslateOptions& options);

// Callbacks the SQL functions need from the connection.
class FunctionHost {
public:
    virtual ~FunctionHost();
    virtual Value callStoredFunction(std::string_view qualifiedName, const std::vector<Value>& args) = 0;
    virtual Value nextval(std::string_view qualifiedSequence) = 0;
    virtual Value currval(std::string_view qualifiedSequence) = 0;
    virtual std::string user() const = 0;
    virtual std::string dateFormat() const = 0;
    // The database's FIXED_DATE (ALTER SYSTEM SET FIXED_DATE), which SYSDATE returns instead of the clock.
    virtual std::optional<double> fixedDate() const { return std::nullopt; }

    // State the SQL functions keep per connection: the number each sequence gave the row being
    // computed (ORA_NEXTVAL), and the last run number handed to a statement (startRun).
    struct RowDraw {
        long long run = 0;
        Value value;
        std::vector<int> occurrences;  // the NEXTVALs of the statement that read this value
    };
    std::map<std::string, RowDraw, std::less<>> rowDraws;
    long long runs = 0;
};

// Before the first step of a statement run: binds its run number (Translation::runParam).
void startRun(sqlite3_stmt* stmt, const Translation& tr, FunctionHost& host);

// The number a text bound where BindHint::comparedWithNumber asks for one stands for; ORA-01722.
double boundTextToNumber(std::string_view text);

// Registers the Oracle built-in functions and the bridges to stored functions and sequences.
void registerFunctions(sqlite3* db, FunctionHost& host);

}  // namespace oracle::sql
