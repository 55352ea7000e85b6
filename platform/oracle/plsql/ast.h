#pragma once
// Syntax tree of the PL/SQL subset: blocks, program units and triggers. Embedded SQL and
// expressions keep their Oracle text with every PL/SQL name replaced by a bind ":zx_vN"; the
// references say what each bind stands for.

#include "platform/oracle/engine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oracle::plsql {

// A name of the running program that an expression or statement reads.
struct Ref {
    enum class Kind { Var, PkgVar, HostBind, CursorAttr, SqlAttr, SqlErrm, SqlCode, TriggerRow };
    Kind kind = Kind::Var;
    std::string a;  // Var: variable; PkgVar: "SCHEMA.PKG"; HostBind: name; CursorAttr: cursor; TriggerRow: NEW/OLD
    std::string b;  // Var: record field or ""; PkgVar: variable; CursorAttr/SqlAttr: FOUND, NOTFOUND, ROWCOUNT, ISOPEN;
                    // TriggerRow: column
    bool operator==(const Ref& o) const { return kind == o.kind && a == o.a && b == o.b; }
};

// Oracle SQL text where bind ":zx_vN" stands for refs[N].
struct SqlText {
    std::string text;
    std::vector<Ref> refs;
    int line = 0, col = 0;
};

struct Expr {
    enum class Form { Literal, Ref, Sql };
    Form form = Form::Literal;
    Value literal;
    Ref ref;
    SqlText sql;  // "SELECT <expr> FROM DUAL"
};
using ExprP = std::shared_ptr<Expr>;

struct TypeSpec {
    enum class Kind { Any, Number, Text, Date, Boolean, Record };
    TypeSpec() = default;
    TypeSpec(Kind k) : kind(k) {}
    Kind kind = Kind::Any;
    int maxLength = 0;         // Text: VARCHAR2(n), CHAR(n) in characters; 0 for none
    bool blankPadded = false;  // CHAR: a shorter value is padded with blanks to maxLength
};

struct Target {  // left side of an assignment or an INTO item
    Ref ref;       // Var, PkgVar, HostBind or TriggerRow
};

struct VarDecl {
    std::string name;
    TypeSpec type;
    bool constant = false;
    ExprP init;  // null: NULL
};

struct Param {
    std::string name;
    enum class Mode { In, Out, InOut } mode = Mode::In;
    TypeSpec type;
    ExprP def;
};

struct CursorDecl {
    std::string name;
    std::vector<Param> params;
    SqlText query;
};

struct Stmt;
using StmtP = std::shared_ptr<Stmt>;
using StmtList = std::vector<StmtP>;

struct Handler {
    std::vector<std::string> names;  // upper case; "OTHERS"
    StmtList body;
};

struct Block {
    std::vector<VarDecl> vars;  // in order (initialisers may use earlier ones)
    std::vector<CursorDecl> cursors;
    std::map<std::string, int> exceptions;  // declared exception -> code (PRAGMA EXCEPTION_INIT) or 0
    StmtList body;
    std::vector<Handler> handlers;
    // Declarations in source order: 'v' variable index, 'c' cursor index.
    std::vector<std::pair<char, int>> order;
};
using BlockP = std::shared_ptr<Block>;

struct Stmt {
    enum class Kind {
        Null, Assign, If, Loop, While, ForRange, ForCursor, Exit, Open, Fetch, Close, Sql, SelectInto,
        Commit, Rollback, Return, Raise, Block, Call, ExecImmediate
    };
    Kind kind = Kind::Null;
    int line = 0, col = 0;
    Target target;                 // Assign
    ExprP expr;                    // Assign, Return, Exit WHEN, While cond, ExecImmediate
    std::vector<ExprP> conds;      // If / ELSIF conditions
    std::vector<StmtList> bodies;  // If branches (last one is ELSE when bodies.size() > conds.size())
    StmtList body;                 // loops
    std::string name;              // loop variable, cursor, exception, call name (qualified as written, upper)
    std::string cursor;            // ForCursor over a declared cursor
    ExprP lo, hi;                  // ForRange
    bool reverse = false;
    std::vector<ExprP> args;       // Open / ForCursor / Call arguments
    std::vector<std::string> argNames;  // "" for positional
    std::vector<Target> into;      // SelectInto, Fetch
    std::vector<bool> argIsTarget; // Call: argument is a plain variable (OUT capable)
    std::vector<Target> argTargets;
    SqlText sql;                   // Sql, SelectInto, ForCursor over an inline query
    BlockP block;                  // nested block
};

struct Routine {
    std::string name;  // upper
    bool isFunction = false;
    std::vector<Param> params;
    TypeSpec returns;
    BlockP block;  // null for a declaration in a package header
};
using RoutineP = std::shared_ptr<Routine>;

struct Package {
    std::string qualified;  // "SCHEMA.NAME"
    BlockP decls;           // variables, cursors, exceptions of header then body
    std::multimap<std::string, RoutineP> routines;
    StmtList init;          // body initialisation section
};

struct Trigger {
    std::string qualified;
    std::string table;  // "SCHEMA.TABLE" as written, upper
    bool before = true;
    bool onInsert = false, onUpdate = false, onDelete = false;
    std::vector<std::string> updateOf;
    ExprP when;
    BlockP block;
};

// What a piece of source turned out to be.
struct Unit {
    enum class Kind { Block, PackageSpec, PackageBody, Procedure, Function, Trigger };
    Kind kind = Kind::Block;
    std::string schema, name;  // for stored units (upper)
    BlockP block;              // Block
    std::shared_ptr<Package> package;  // PackageSpec / PackageBody (body: complete with header)
    RoutineP routine;          // Procedure / Function
    std::shared_ptr<Trigger> trigger;
    std::vector<std::string> hostBinds;  // anonymous block: distinct binds in order, as written
};

}  // namespace oracle::plsql
