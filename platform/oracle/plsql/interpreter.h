#pragma once
// Runs parsed PL/SQL on a connection: anonymous blocks, stored procedures and functions, package
// initialisation and row triggers. Expressions are evaluated by SQLite through the SQL translator
// ("SELECT <expr> FROM DUAL"), so that NULL, || and the built-in functions behave as in SQL.
//
// Thread contract: called with the connection's mutex held.

#include "platform/oracle/plsql/ast.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oracle::detail {
class ConnectionImpl;
struct PackageState;
}  // namespace oracle::detail

namespace oracle::plsql {

using HostBinds = std::map<std::string, Value>;  // upper-case bind name -> value

struct TriggerRow {
    std::map<std::string, Value> oldValues, newValues;  // upper-case column -> value
};

// A user-defined exception that nothing handled.
class UserException : public Error {
public:
    explicit UserException(std::string name)
        : Error(6510, "PL/SQL: unhandled user-defined exception"), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class Interpreter {
public:
    explicit Interpreter(detail::ConnectionImpl& c);
    ~Interpreter();

    void runBlock(const Unit& block, HostBinds& binds);
    // SCHEMA.PKG.FUNC or SCHEMA.FUNC (as the connection resolves it), positional arguments.
    Value callFunction(std::string_view name, const std::vector<Value>& args);
    void runTrigger(const Trigger& t, TriggerRow& row);
    void initPackage(const Package& p, detail::PackageState& state);
    // SQL%ROWCOUNT of the last block run (diagnostics).
    long long lastRowCount() const { return lastRowCount_; }

    struct Frame;
    struct Scope;
    struct CursorState;

private:
    enum class Flow { Normal, Exit, Return };
    Flow exec(const StmtList& list, Frame& f);
    Flow execOne(const Stmt& s, Frame& f);
    Flow runBlockIn(const Block& b, Frame& f);
    void declare(const Block& b, Scope& sc, Frame& f);
    Value eval(const Expr& x, Frame& f);
    bool truth(const Expr& x, Frame& f);
    Value readRef(const Ref& r, Frame& f);
    void write(const Ref& r, Value v, Frame& f);
    CursorState& cursor(const std::string& name, Frame& f);
    void openCursor(CursorState& cs, const Stmt& s, Frame& f);
    bool fetchRow(CursorState& cs, std::vector<std::string>& names, std::vector<Value>& row);
    void assignInto(const std::vector<Target>& into, const std::vector<std::string>& names,
                    const std::vector<Value>& row, Frame& f);
    void call(const Stmt& s, Frame& f);
    Value invoke(const std::string& pkg, const std::vector<const Routine*>& candidates, const std::string& shownName,
                 std::vector<Value> positional, const std::vector<std::string>& names, const Stmt* callSite,
                 Frame* caller);
    bool findRoutines(const std::string& name, const std::string& currentPkg, std::string& pkg,
                      std::vector<const Routine*>& out);
    bool handlerMatches(const Handler& h, const Error& e, Frame& f);

    detail::ConnectionImpl& c_;
    std::map<std::string, std::map<std::string, std::unique_ptr<CursorState>>> pkgCursors_;
    long long lastRowCount_ = 0;
    int triggerDepth_ = 0;
    int callDepth_ = 0;  // calls and triggers running one inside another
};

}  // namespace oracle::plsql
