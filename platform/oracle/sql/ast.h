#pragma once
// Syntax tree of the Oracle SQL subset the translator understands.

#include <memory>
#include <string>
#include <vector>

namespace oracle::sql {

struct Query;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using QueryPtr = std::unique_ptr<Query>;

enum class ExprType {
    Null, Number, String, Bind,
    Name,       // a.b.c: column, sequence pseudo column, stored function without arguments, variable
    Star,       // * or qualifier.*
    Call,       // name(args) [OVER (...)]
    Unary,      // text: "-", "+", "NOT", "PRIOR"
    Binary,     // text: operator upper-cased (OR AND = <> < > <= >= + - * / ||)
    Case,       // args: [operand] (when, then)* [else]; flags operand/elsePart
    Between,    // args: value, low, high
    InList,     // args: value, items...
    InQuery,    // args: value; query
    Like,       // args: value, pattern [, escape]
    IsNull,     // args: value
    Exists,     // query
    Subquery,   // query (scalar)
    Paren,      // args: one expression
    Tuple,      // (a, b) on the left of IN
    Cast        // args: value; text: target type
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
    int nulls = 0;  // 0 default, 1 first, 2 last
};

struct Expr {
    ExprType type = ExprType::Null;
    std::string text;               // literal, bind name, operator
    std::vector<std::string> name;  // Name / Call / Star qualifier, Oracle case rules applied
    std::vector<ExprPtr> args;
    QueryPtr query;
    bool negated = false;   // NOT IN / NOT BETWEEN / NOT LIKE / IS NOT NULL
    bool distinct = false;  // aggregate DISTINCT
    bool starArg = false;   // COUNT(*)
    bool outerMark = false; // column(+)
    bool operand = false;   // Case with an operand
    bool elsePart = false;  // Case with ELSE
    bool over = false;      // Call with OVER (...)
    std::vector<ExprPtr> partitionBy;
    std::vector<OrderItem> overOrder;
    int height = 1;                  // levels of the tree below and including this node
    std::size_t begin = 0, end = 0;  // source span
    int line = 1, column = 1;
};

enum class JoinKind { First, Comma, Inner, Left, Right, Full, Cross };

struct TableRef {
    std::vector<std::string> name;  // table name parts (empty for a derived table)
    QueryPtr sub;                   // derived table
    std::string alias;              // Oracle name, empty when none
    JoinKind join = JoinKind::First;
    ExprPtr on;
    std::vector<std::string> usingColumns;
    int line = 1, column = 1;
    std::string written;  // the name as written, for messages
};

struct SelectItem {
    ExprPtr expr;
    std::string alias;  // Oracle name; empty when none
};

struct SelectCore {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct Query {
    std::vector<SelectCore> cores;
    std::vector<std::string> setOps;  // between cores: UNION, UNION ALL, INTERSECT, MINUS
    std::vector<OrderItem> orderBy;
};

struct InsertStmt {
    TableRef table;
    std::vector<std::string> columns;
    std::vector<std::pair<int, int>> columnPlaces;
    std::vector<ExprPtr> values;
    QueryPtr query;
};

struct SetClause {
    std::vector<std::string> columns;  // one, or several for (a, b) = (subquery)
    ExprPtr value;
    int line = 1, column = 1;
};

struct UpdateStmt {
    TableRef table;
    std::vector<SetClause> sets;
    ExprPtr where;
};

struct DeleteStmt {
    TableRef table;
    ExprPtr where;
};

}  // namespace oracle::sql
