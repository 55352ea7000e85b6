/*
 * Runs the PL/SQL syntax tree: anonymous blocks with host binds, triggers over a row of NEW and
 * OLD values, stored routines called from PL/SQL or by name from SQL, and package initialisation.
 * Every run gets a Frame whose stack of Scopes holds variables and cursors; names resolve
 * innermost first, and package variables live in state kept by the connection. Embedded SQL goes
 * through prepareBound, which leases a prepared statement and binds each ":zx_vN" to the value of
 * refs[N], so SQLite evaluates expressions and queries. Errors travel as Error exceptions caught
 * by runBlockIn's handlers, while EXIT and RETURN travel as Flow values returned by exec.
 */
#include "platform/oracle/plsql/interpreter.h"

#include "platform/oracle/connection.h"
#include "platform/oracle/sql/tokenizer.h"

#include <sqlite3.h>

#include <cmath>
#include <unordered_map>

namespace oracle::plsql {

using detail::PreparedLease;
using sql::toUpper;

// State of one cursor: the leased statement and the flags behind %ISOPEN, %FOUND, %NOTFOUND and
// %ROWCOUNT; fetched stays false until the first FETCH, so %FOUND reads NULL before it.
struct Interpreter::CursorState {
    const CursorDecl* decl = nullptr;
    PreparedLease st;
    bool open = false;
    bool fetched = false;
    bool found = false;
    bool pending = false;  // a row was stepped at OPEN and not handed out yet
    long long rowcount = 0;
};

// One variable. Every write of v goes through coerce with type, and write refuses it when
// constant; a record keeps its columns in fields, keyed by upper-case column name.
struct VarSlot {
    VarSlot() = default;
    VarSlot(Value value, TypeSpec t, bool c = false) : v(std::move(value)), type(t), constant(c) {}
    Value v;
    TypeSpec type;
    bool constant = false;
    std::map<std::string, Value> fields;  // records
};

// Names declared by one block, loop or parameter list. Frames hold raw pointers to scopes that
// live on the C++ stack, so each push is paired with a pop guard that runs on every exit.
struct Interpreter::Scope {
    std::unordered_map<std::string, VarSlot> vars;
    std::unordered_map<std::string, std::unique_ptr<CursorState>> cursors;
    std::map<std::string, int> exceptions;
};

// Per-call state. handling and handlingErr are stacks of the exceptions whose handlers are
// running, innermost last, read by bare RAISE, SQLCODE and SQLERRM; ret holds the value of RETURN.
struct Interpreter::Frame {
    std::vector<Scope*> scopes;
    HostBinds* host = nullptr;
    TriggerRow* trig = nullptr;
    std::string pkg;
    long long sqlRowcount = 0;
    bool sqlRan = false, sqlFound = false;
    std::vector<std::exception_ptr> handling;
    std::vector<const Error*> handlingErr;
    Value ret;
    bool isFunction = false;
};

namespace {

struct Predefined {
    const char* name;
    int code;
    const char* text;
};
// Names a handler or RAISE can use without declaring them; handlerMatches also lets NO_DATA_FOUND
// catch code 100.
const Predefined kPredefined[] = {
    {"NO_DATA_FOUND", 1403, "no data found"},
    {"TOO_MANY_ROWS", 1422, "exact fetch returns more than requested number of rows"},
    {"DUP_VAL_ON_INDEX", 1, "unique constraint violated"},
    {"ZERO_DIVIDE", 1476, "divisor is equal to zero"},
    {"VALUE_ERROR", 6502, "PL/SQL: numeric or value error"},
    {"INVALID_NUMBER", 1722, "invalid number"},
    {"INVALID_CURSOR", 1001, "invalid cursor"},
    {"CURSOR_ALREADY_OPEN", 6511, "PL/SQL: cursor already open"},
    {"LOGIN_DENIED", 1017, "invalid username/password; logon denied"},
    {"PROGRAM_ERROR", 6501, "PL/SQL: program error"},
    {"STORAGE_ERROR", 6500, "PL/SQL: storage error"},
    {"CASE_NOT_FOUND", 6592, "CASE not found while executing CASE statement"},
};

// Bound on nested routine calls and triggers for one interpreter.
constexpr int kMaxCallDepth = 60;

// One more call or trigger running inside another; too many is an error before the stack runs out.
struct CallDepth {
    int& d;
    explicit CallDepth(int& x) : d(x) {
        // A throwing constructor means the destructor never runs, so the count is undone here
        // before throwing.
        if (++d > kMaxCallDepth) {
            --d;
            throw Error(6500, "PL/SQL: storage error");
        }
    }
    ~CallDepth() { --d; }
};

const Predefined* predefined(const std::string& name) {
    // Only the last dotted part counts, so "X.NO_DATA_FOUND" matches NO_DATA_FOUND.
    std::string last = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
    for (const auto& p : kPredefined)
        if (last == p.name) return &p;
    return nullptr;
}

std::string lastPart(const std::string& n) {
    auto d = n.rfind('.');
    return d == std::string::npos ? n : n.substr(d + 1);
}

[[noreturn]] void undeclared(const std::string& what) {
    throw Error(6550, "line 0, column 0:\nPLS-00201: identifier '" + what + "' must be declared");
}

}  // namespace

Interpreter::Interpreter(detail::ConnectionImpl& c) : c_(c) {}
Interpreter::~Interpreter() = default;

// ---------------------------------------------------------------- values

namespace {

// Characters of UTF-8 text.
std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx): "é", two bytes, counts as
    // one.
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
}

// The value a variable of type t holds when v is assigned to it; VALUE_ERROR (ORA-06502) when it does
// not fit.
Value coerce(detail::ConnectionImpl& c, const TypeSpec& t, Value v) {
    // NULL stays NULL whatever the type.
    if (v.isNull()) return Value();
    switch (t.kind) {
    case TypeSpec::Kind::Number:
        if (v.type() == Value::Type::Text) {
            try {
                double d = v.asReal();
                // Text that reads as a whole number below 9e15 in magnitude becomes an integer, so
                // "42" gives 42 and "4.5" stays the real 4.5; text that is no number becomes
                // ORA-06502.
                if (d == std::floor(d) && std::fabs(d) < 9e15) return Value(static_cast<std::int64_t>(d));
                return Value(d);
            } catch (const Error&) {
                throw Error(6502, "PL/SQL: numeric or value error: character to number conversion error");
            }
        }
        if (v.type() == Value::Type::Date) return Value(v.asReal());
        return v;
    case TypeSpec::Kind::Date:
        // Text goes through the connection's text-to-date conversion; numbers are turned into
        // dates by Value::date.
        if (v.type() == Value::Type::Text) return c.textToDate(v.asText());
        if (v.type() != Value::Type::Date) return Value::date(v.asReal());
        return v;
    case TypeSpec::Kind::Text: {
        // Any value is turned into its string form first, so the length check below always sees
        // text.
        if (v.type() != Value::Type::Text) v = Value(v.toString());
        if (t.maxLength == 0) return v;
        const std::size_t length = characters(v.asText());
        const auto max = static_cast<std::size_t>(t.maxLength);
        if (length > max) throw Error(6502, "PL/SQL: numeric or value error: character string buffer too small");
        // Lengths are in characters; CHAR(5) given "ab" holds "ab" followed by three blanks, and
        // "abcdef" raises ORA-06502.
        if (t.blankPadded && length < max) return Value(v.asText() + std::string(max - length, ' '));
        return v;
    }
    // Any, Boolean and Record keep the value as given.
    default: return v;
    }
}

// NULL and text that is no number count as false; any nonzero number is true, so "1" is true and
// "abc" false.
bool isTrue(const Value& v) {
    if (v.isNull()) return false;
    if (v.type() == Value::Type::Text) {
        try {
            return v.asReal() != 0;
        } catch (const Error&) {
            return false;
        }
    }
    return v.asReal() != 0;
}

}  // namespace

Value Interpreter::readRef(const Ref& r, Frame& f) {
    switch (r.kind) {
    case Ref::Kind::Var:
        // Innermost scope first, so an inner declaration hides an outer one of the same name.
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto v = (*it)->vars.find(r.a);
            if (v == (*it)->vars.end()) continue;
            if (r.b.empty()) return v->second.v;
            auto fld = v->second.fields.find(r.b);
            if (fld == v->second.fields.end()) {
                // A record not yet filled reads NULL for any field; once filled, an unknown field
                // is PLS-00302.
                if (v->second.fields.empty()) return Value();  // record not fetched yet
                throw Error(6550, "line 0, column 0:\nPLS-00302: component '" + r.b + "' must be declared");
            }
            return fld->second;
        }
        // undeclared never returns, so control cannot fall into the next case.
        undeclared(r.a);
    case Ref::Kind::PkgVar: {
        auto& st = c_.packageState(r.a);
        auto it = st.vars.find(r.b);
        if (it == st.vars.end()) undeclared(r.a + "." + r.b);
        return it->second;
    }
    case Ref::Kind::HostBind: {
        // Code with no host binds, such as stored routines and triggers, reads NULL.
        if (!f.host) return Value();
        auto it = f.host->find(r.a);
        return it == f.host->end() ? Value() : it->second;
    }
    case Ref::Kind::CursorAttr: {
        CursorState& cs = cursor(r.a, f);
        // %ISOPEN works on a closed cursor; the other attributes of a closed cursor raise
        // ORA-01001.
        if (r.b == "ISOPEN") return Value(cs.open ? 1 : 0);
        if (!cs.open) throw Error(1001, "invalid cursor");
        if (r.b == "ROWCOUNT") return Value(static_cast<std::int64_t>(cs.rowcount));
        if (!cs.fetched) return Value();
        // Before the first FETCH, FOUND and NOTFOUND are NULL; afterwards the comparison makes
        // FOUND give 1 when a row came and NOTFOUND give 1 when none did.
        return Value((cs.found == (r.b == "FOUND")) ? 1 : 0);
    }
    case Ref::Kind::SqlAttr:
        // SQL%ISOPEN is always 0; the other SQL attributes stay NULL until DML or SELECT INTO has
        // run in this frame.
        if (r.b == "ISOPEN") return Value(0);
        if (r.b == "ROWCOUNT") return f.sqlRan ? Value(static_cast<std::int64_t>(f.sqlRowcount)) : Value();
        if (!f.sqlRan) return Value();
        return Value((f.sqlFound == (r.b == "FOUND")) ? 1 : 0);
    case Ref::Kind::SqlErrm:
        // Outside any handler SQLERRM gives the normal-completion text and SQLCODE gives 0;
        // inside, both read the innermost handled error.
        if (f.handlingErr.empty()) return Value("ORA-0000: normal, successful completion");
        return Value(std::string(f.handlingErr.back()->what()));
    case Ref::Kind::SqlCode: {
        if (f.handlingErr.empty()) return Value(0);
        const Error* e = f.handlingErr.back();
        // User exceptions give SQLCODE 1 and NO_DATA_FOUND gives 100; other errors give their code
        // negated, so 1476 gives -1476.
        if (dynamic_cast<const UserException*>(e)) return Value(1);
        if (e->code() == 1403) return Value(100);
        return Value(-e->code());
    }
    case Ref::Kind::TriggerRow: {
        if (!f.trig) undeclared(":" + r.a + "." + r.b);
        // Any name other than NEW reads the OLD values; a column missing from the row reads NULL.
        auto& m = r.a == "NEW" ? f.trig->newValues : f.trig->oldValues;
        auto it = m.find(r.b);
        return it == m.end() ? Value() : it->second;
    }
    }
    return Value();
}

void Interpreter::write(const Ref& r, Value v, Frame& f) {
    switch (r.kind) {
    case Ref::Kind::Var:
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto s = (*it)->vars.find(r.a);
            if (s == (*it)->vars.end()) continue;
            if (s->second.constant)
                throw Error(6550, "line 0, column 0:\nPLS-00363: expression '" + r.a +
                                      "' cannot be used as an assignment target");
            // Plain variables are coerced to their declared type; record fields are stored as
            // given.
            if (r.b.empty())
                s->second.v = coerce(c_, s->second.type, std::move(v));
            else
                s->second.fields[r.b] = std::move(v);
            return;
        }
        undeclared(r.a);
    case Ref::Kind::PkgVar: {
        auto& st = c_.packageState(r.a);
        auto it = st.vars.find(r.b);
        if (it == st.vars.end()) undeclared(r.a + "." + r.b);
        auto t = st.types.find(r.b);
        // A package variable with no recorded type gets TypeSpec Any, which coerce leaves
        // unchanged.
        it->second = coerce(c_, t == st.types.end() ? TypeSpec() : t->second, std::move(v));
        return;
    }
    case Ref::Kind::HostBind:
        // With no host binds in the frame the write is dropped.
        if (f.host) (*f.host)[r.a] = std::move(v);
        return;
    case Ref::Kind::TriggerRow:
        if (!f.trig) undeclared(":" + r.a + "." + r.b);
        // Only :NEW may be assigned; :OLD raises ORA-04085.
        if (r.a != "NEW")
            throw Error(4085, "cannot change the value of an OLD reference variable");
        f.trig->newValues[r.b] = std::move(v);
        return;
    // Cursor and SQL attributes, SQLCODE and SQLERRM cannot be assigned.
    default: throw Error(6550, "line 0, column 0:\nPLS-00363: expression cannot be used as an assignment target");
    }
}

// Prepares an embedded SQL text and binds the values of the names it reads.
static PreparedLease prepareBound(detail::ConnectionImpl& c, const SqlText& s, Interpreter::Frame& f,
                                  const std::function<Value(const Ref&)>& read) {
    PreparedLease p = c.acquire(s.text);
    // Bind names of the translated statement, in bind position order.
    const auto& names = p->tr.bindNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string n = toUpper(names[i]);
        Value v;
        // A name counts as a PL/SQL reference only when it is ZX_V followed by one to five digits
        // indexing refs, e.g. ":zx_v2" reads refs[2]; other names are looked up in the host binds
        // by upper-case name.
        if (n.rfind("ZX_V", 0) == 0 && n.size() > 4 && n.size() < 10 &&
            n.find_first_not_of("0123456789", 4) == std::string::npos && std::stoul(n.substr(4)) < s.refs.size()) {
            v = read(s.refs[std::stoul(n.substr(4))]);
        } else if (f.host) {
            auto it = f.host->find(n);
            if (it != f.host->end()) v = it->second;
        }
        // Every position is bound, with NULL when no reference or host bind matched.
        c.bindValue(*p, static_cast<int>(i), v);
    }
    return p;
}

Value Interpreter::eval(const Expr& x, Frame& f) {
    switch (x.form) {
    case Expr::Form::Literal: return x.literal;
    case Expr::Form::Ref: return readRef(x.ref, f);
    case Expr::Form::Sql: {
        PreparedLease p = prepareBound(c_, x.sql, f, [&](const Ref& r) { return readRef(r, f); });
        // The expression runs as "SELECT <expr> FROM DUAL"; column 0 of the first row is its
        // value, and no row gives NULL.
        if (!c_.step(*p)) return Value();
        return c_.columnValue(*p, 0);
    }
    }
    return Value();
}

bool Interpreter::truth(const Expr& x, Frame& f) { return isTrue(eval(x, f)); }

// ---------------------------------------------------------------- cursors

Interpreter::CursorState& Interpreter::cursor(const std::string& name, Frame& f) {
    // Scopes of the frame first, then the cursors of the package the running code belongs to,
    // which initPackage made.
    for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
        auto c = (*it)->cursors.find(name);
        if (c != (*it)->cursors.end()) return *c->second;
    }
    if (!f.pkg.empty()) {
        c_.packageState(f.pkg);
        auto& m = pkgCursors_[f.pkg];
        auto c = m.find(name);
        if (c != m.end()) return *c->second;
    }
    undeclared(name);
}

void Interpreter::openCursor(CursorState& cs, const Stmt& s, Frame& f) {
    // Opening a cursor that is already open raises CURSOR_ALREADY_OPEN (ORA-06511).
    if (cs.open) throw Error(6511, "PL/SQL: cursor already open");
    const CursorDecl& d = *cs.decl;
    // Parameter values live in their own scope, pushed only while the query is prepared and bound,
    // since binding copies their values; later fetches do not see them.
    Scope params;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < s.args.size(); ++i) {
        const Param* prm = nullptr;
        // Named arguments match by name, positional ones take the next parameter in order; an
        // unknown name or a surplus argument is PLS-00306.
        if (!s.argNames[i].empty()) {
            for (const auto& p : d.params)
                if (p.name == s.argNames[i]) prm = &p;
        } else if (pos < d.params.size()) {
            prm = &d.params[pos++];
        }
        if (!prm)
            throw Error(6550, "line " + std::to_string(s.line) + ", column " + std::to_string(s.col) +
                                  ":\nPLS-00306: wrong number or types of arguments in call to '" + d.name + "'");
        params.vars[prm->name] = VarSlot{coerce(c_, prm->type, eval(*s.args[i], f)), prm->type};
    }
    // Parameters not given take their default, evaluated in the caller's frame; one with no
    // default is PLS-00306.
    for (const auto& p : d.params) {
        if (params.vars.count(p.name)) continue;
        if (!p.def)
            throw Error(6550, "line " + std::to_string(s.line) + ", column " + std::to_string(s.col) +
                                  ":\nPLS-00306: wrong number or types of arguments in call to '" + d.name + "'");
        params.vars[p.name] = VarSlot{coerce(c_, p.type, eval(*p.def, f)), p.type};
    }
    f.scopes.push_back(&params);
    try {
        cs.st = prepareBound(c_, d.query, f, [&](const Ref& r) { return readRef(r, f); });
    } catch (...) {
        f.scopes.pop_back();
        throw;
    }
    f.scopes.pop_back();
    cs.open = true;
    cs.fetched = false;
    cs.found = false;
    cs.rowcount = 0;
    // The first row is stepped here and kept pending, so a failing query raises at OPEN, and the
    // first FETCH hands that row out without stepping again.
    cs.pending = c_.step(*cs.st);  // the query runs at OPEN, as in Oracle
}

bool Interpreter::fetchRow(CursorState& cs, std::vector<std::string>& names, std::vector<Value>& row) {
    if (!cs.open) throw Error(1001, "invalid cursor");
    bool have;
    if (cs.pending) {
        have = true;
        cs.pending = false;
    } else if (cs.fetched && !cs.found) {
        have = false;
    } else {
        have = c_.step(*cs.st);
    }
    cs.fetched = true;
    cs.found = have;
    if (!have) return false;
    // %ROWCOUNT counts rows handed out, not rows stepped.
    ++cs.rowcount;
    const auto& tr = cs.st->tr;
    int n = sqlite3_column_count(cs.st->stmt);
    names.resize(n);
    row.resize(n);
    for (int i = 0; i < n; ++i) {
        // Column names come from the translated statement where it has them, else from SQLite, and
        // are upper-cased for use as record field names.
        names[i] = i < static_cast<int>(tr.columnNames.size()) ? toUpper(tr.columnNames[i])
                                                                : toUpper(sqlite3_column_name(cs.st->stmt, i));
        row[i] = c_.columnValue(*cs.st, i);
    }
    return true;
}

void Interpreter::assignInto(const std::vector<Target>& into, const std::vector<std::string>& names,
                             const std::vector<Value>& row, Frame& f) {
    // One plain variable taking a row of several or no columns becomes a record: its fields are
    // replaced by the row's columns, in the innermost scope that declares it.
    if (into.size() == 1 && row.size() != 1 && into[0].ref.kind == Ref::Kind::Var && into[0].ref.b.empty()) {
        // a record
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto s = (*it)->vars.find(into[0].ref.a);
            if (s == (*it)->vars.end()) continue;
            s->second.fields.clear();
            for (std::size_t i = 0; i < row.size(); ++i) s->second.fields[names[i]] = row[i];
            return;
        }
    }
    if (into.size() == 1 && row.size() > 1) {
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto s = (*it)->vars.find(into[0].ref.a);
            if (s != (*it)->vars.end() && s->second.type.kind == TypeSpec::Kind::Record) break;
        }
    }
    if (into.size() != row.size()) {
        auto s = f.scopes.empty() ? nullptr : f.scopes.back();
        (void)s;
        // When the counts differ, only one variable declared as a record can take the row;
        // anything else is PLS-00394.
        if (into.size() == 1 && into[0].ref.kind == Ref::Kind::Var) {
            for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
                auto v = (*it)->vars.find(into[0].ref.a);
                if (v != (*it)->vars.end() && v->second.type.kind == TypeSpec::Kind::Record) {
                    v->second.fields.clear();
                    for (std::size_t i = 0; i < row.size(); ++i) v->second.fields[names[i]] = row[i];
                    return;
                }
            }
        }
        throw Error(6550, "line 0, column 0:\nPLS-00394: wrong number of values in the INTO list of a FETCH statement");
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        // a record of one column
        if (into[i].ref.kind == Ref::Kind::Var && into[i].ref.b.empty()) {
            bool rec = false;
            for (auto it = f.scopes.rbegin(); it != f.scopes.rend() && !rec; ++it) {
                auto v = (*it)->vars.find(into[i].ref.a);
                if (v == (*it)->vars.end()) continue;
                if (v->second.type.kind == TypeSpec::Kind::Record) {
                    v->second.fields.clear();
                    v->second.fields[names[i]] = row[i];
                    rec = true;
                }
                break;
            }
            if (rec) continue;
        }
        // Other targets go through write, so coerce and the constant check apply.
        write(into[i].ref, row[i], f);
    }
}

// ---------------------------------------------------------------- blocks and statements

void Interpreter::declare(const Block& b, Scope& sc, Frame& f) {
    // Declarations run in source order so an initialiser can read earlier variables; runBlockIn
    // has already pushed sc, so they resolve through the frame.
    sc.exceptions = b.exceptions;
    for (const auto& [kind, idx] : b.order) {
        if (kind == 'v') {
            const VarDecl& d = b.vars[idx];
            VarSlot slot;
            slot.type = d.type;
            slot.v = d.init ? coerce(c_, d.type, eval(*d.init, f)) : Value();
            slot.constant = d.constant;
            sc.vars[d.name] = std::move(slot);
        } else {
            // A cursor only gets a state tied to its declaration here; its query is prepared at
            // OPEN.
            auto cs = std::make_unique<CursorState>();
            cs->decl = &b.cursors[idx];
            sc.cursors[b.cursors[idx].name] = std::move(cs);
        }
    }
}

bool Interpreter::handlerMatches(const Handler& h, const Error& e, Frame& f) {
    const auto* ue = dynamic_cast<const UserException*>(&e);
    for (const std::string& n : h.names) {
        // OTHERS catches every Error, including user exceptions.
        if (n == "OTHERS") return true;
        if (const Predefined* p = predefined(n)) {
            // Predefined names match only by code and never a user exception; NO_DATA_FOUND also
            // catches code 100.
            if (!ue && (e.code() == p->code || (p->code == 1403 && e.code() == 100))) return true;
            continue;
        }
        std::string last = lastPart(n);
        // EXCEPTION_INIT codes of the exceptions in scope
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto x = (*it)->exceptions.find(last);
            if (x != (*it)->exceptions.end() && x->second != 0 && !ue && e.code() == x->second) return true;
        }
        // A user exception matches by last dotted part, so WHEN E catches RAISE PKG.E.
        if (ue && lastPart(ue->name()) == last) return true;
    }
    return false;
}

Interpreter::Flow Interpreter::runBlockIn(const Block& b, Frame& f) {
    Scope sc;
    // The scope is pushed before declare runs inside the try, so errors raised by initialisers
    // also reach this block's handlers, and a handler body still sees the block's variables.
    f.scopes.push_back(&sc);
    struct Pop {
        Frame& f;
        ~Pop() { f.scopes.pop_back(); }
    } pop{f};
    try {
        declare(b, sc, f);
        return exec(b.body, f);
    } catch (const Error& e) {
        for (const Handler& h : b.handlers) {
            if (!handlerMatches(h, e, f)) continue;
            // The exception stays reachable for bare RAISE, SQLCODE and SQLERRM; e is valid for
            // the whole catch block, and the Unhandle guard pops both stacks even when the handler
            // raises.
            f.handling.push_back(std::current_exception());
            f.handlingErr.push_back(&e);
            struct Unhandle {
                Frame& f;
                ~Unhandle() {
                    f.handling.pop_back();
                    f.handlingErr.pop_back();
                }
            } un{f};
            return exec(h.body, f);
        }
        // No handler matched: the same exception goes on to the enclosing block or caller.
        throw;
    }
}

// Stops at the first Exit or Return and passes it up, so the enclosing loop or routine decides
// what it means.
Interpreter::Flow Interpreter::exec(const StmtList& list, Frame& f) {
    for (const StmtP& s : list) {
        Flow fl = execOne(*s, f);
        if (fl != Flow::Normal) return fl;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execOne(const Stmt& s, Frame& f) {
    switch (s.kind) {
    case Stmt::Kind::Null: return Flow::Normal;
    case Stmt::Kind::Assign: write(s.target.ref, eval(*s.expr, f), f); return Flow::Normal;
    case Stmt::Kind::If:
        for (std::size_t i = 0; i < s.conds.size(); ++i)
            if (truth(*s.conds[i], f)) return exec(s.bodies[i], f);
        if (s.bodies.size() > s.conds.size()) return exec(s.bodies.back(), f);
        return Flow::Normal;
    case Stmt::Kind::Loop:
        for (;;) {
            Flow fl = exec(s.body, f);
            // EXIT ends only the innermost loop and becomes Normal here; RETURN passes through
            // every loop.
            if (fl == Flow::Exit) return Flow::Normal;
            if (fl == Flow::Return) return fl;
        }
    case Stmt::Kind::While:
        while (truth(*s.expr, f)) {
            Flow fl = exec(s.body, f);
            if (fl == Flow::Exit) return Flow::Normal;
            if (fl == Flow::Return) return fl;
        }
        return Flow::Normal;
    case Stmt::Kind::ForRange: {
        Value lo = eval(*s.lo, f), hi = eval(*s.hi, f);
        if (lo.isNull() || hi.isNull()) throw Error(6502, "PL/SQL: numeric or value error");
        // Bounds are evaluated once and rounded to the nearest integer: 1 .. 2.6 runs with 1, 2
        // and 3; a NULL bound raises ORA-06502.
        std::int64_t a = std::llround(lo.asReal()), b = std::llround(hi.asReal());
        Scope sc;
        // The loop variable is a constant in its own scope, so assigning it in the body fails;
        // REVERSE counts from the upper bound down, and a lower bound above the upper runs the
        // body zero times.
        sc.vars[s.name] = VarSlot{Value(a), TypeSpec::Kind::Number, true};
        f.scopes.push_back(&sc);
        struct Pop {
            Frame& f;
            ~Pop() { f.scopes.pop_back(); }
        } pop{f};
        for (std::int64_t i = s.reverse ? b : a; s.reverse ? i >= a : i <= b; s.reverse ? --i : ++i) {
            sc.vars[s.name].v = Value(i);
            Flow fl = exec(s.body, f);
            if (fl == Flow::Exit) break;
            if (fl == Flow::Return) return fl;
        }
        return Flow::Normal;
    }
    case Stmt::Kind::ForCursor: {
        // local and inlineDecl are declared before the Close guard, so they outlive it; an inline
        // query gets a temporary declaration named SQL with no parameters.
        CursorState local;
        CursorState* cs = &local;
        CursorDecl inlineDecl;
        if (!s.cursor.empty()) {
            cs = &cursor(s.cursor, f);
            openCursor(*cs, s, f);
        } else {
            inlineDecl.name = "SQL";
            inlineDecl.query = s.sql;
            local.decl = &inlineDecl;
            openCursor(local, s, f);
        }
        // Closes the cursor however the loop ends, by EXIT, RETURN or an exception.
        struct Close {
            CursorState* cs;
            ~Close() {
                cs->open = false;
                cs->st.reset();
            }
        } close{cs};
        Scope sc;
        // The loop record is a Record variable whose fields are replaced on each row.
        sc.vars[s.name] = VarSlot{Value(), TypeSpec::Kind::Record};
        f.scopes.push_back(&sc);
        struct Pop {
            Frame& f;
            ~Pop() { f.scopes.pop_back(); }
        } pop{f};
        std::vector<std::string> names;
        std::vector<Value> row;
        while (fetchRow(*cs, names, row)) {
            auto& rec = sc.vars[s.name].fields;
            rec.clear();
            for (std::size_t i = 0; i < row.size(); ++i) rec[names[i]] = row[i];
            Flow fl = exec(s.body, f);
            if (fl == Flow::Exit) break;
            if (fl == Flow::Return) return fl;
        }
        return Flow::Normal;
    }
    case Stmt::Kind::Exit:
        // EXIT without WHEN always leaves the loop; with WHEN only when the condition is true.
        if (!s.expr || truth(*s.expr, f)) return Flow::Exit;
        return Flow::Normal;
    case Stmt::Kind::Open: openCursor(cursor(s.name, f), s, f); return Flow::Normal;
    case Stmt::Kind::Fetch: {
        CursorState& cs = cursor(s.name, f);
        std::vector<std::string> names;
        std::vector<Value> row;
        // When no row comes, the INTO targets keep their values; %NOTFOUND shows it.
        if (fetchRow(cs, names, row)) assignInto(s.into, names, row, f);
        return Flow::Normal;
    }
    case Stmt::Kind::Close: {
        CursorState& cs = cursor(s.name, f);
        // Closing a closed cursor raises ORA-01001.
        if (!cs.open) throw Error(1001, "invalid cursor");
        cs.open = false;
        cs.st.reset();
        return Flow::Normal;
    }
    case Stmt::Kind::Sql: {
        PreparedLease p = prepareBound(c_, s.sql, f, [&](const Ref& r) { return readRef(r, f); });
        bool query = p->tr.kind == sql::StatementKind::Select;
        // A SELECT without INTO is rejected with PLS-00428, after its binds were read.
        if (query) throw Error(6550, "line " + std::to_string(s.line) + ", column " + std::to_string(s.col) +
                                         ":\nPLS-00428: an INTO clause is expected in this SELECT statement");
        // All rows are stepped so the statement completes; the count is sqlite3_changes of the
        // connection.
        while (c_.step(*p)) {
        }
        f.sqlRan = true;
        f.sqlRowcount = sqlite3_changes(c_.db());
        f.sqlFound = f.sqlRowcount > 0;
        lastRowCount_ = f.sqlRowcount;
        return Flow::Normal;
    }
    case Stmt::Kind::SelectInto: {
        PreparedLease p = prepareBound(c_, s.sql, f, [&](const Ref& r) { return readRef(r, f); });
        CursorState cs;
        // SQL attributes are reset first, so a failed SELECT INTO leaves SQL%FOUND false and
        // SQL%ROWCOUNT 0.
        f.sqlRan = true;
        f.sqlFound = false;
        f.sqlRowcount = 0;
        // No row raises NO_DATA_FOUND and a second row TOO_MANY_ROWS; the targets are written only
        // after exactly one row.
        if (!c_.step(*p)) throw Error(1403, "no data found");
        int n = sqlite3_column_count(p->stmt);
        std::vector<std::string> names(n);
        std::vector<Value> row(n);
        for (int i = 0; i < n; ++i) {
            names[i] = i < static_cast<int>(p->tr.columnNames.size()) ? toUpper(p->tr.columnNames[i])
                                                                     : toUpper(sqlite3_column_name(p->stmt, i));
            row[i] = c_.columnValue(*p, i);
        }
        if (c_.step(*p)) throw Error(1422, "exact fetch returns more than requested number of rows");
        f.sqlFound = true;
        f.sqlRowcount = 1;
        assignInto(s.into, names, row, f);
        return Flow::Normal;
    }
    case Stmt::Kind::Commit:
    case Stmt::Kind::Rollback:
        // COMMIT and ROLLBACK are refused inside a trigger (ORA-04092) and while the connection is
        // running a query or DML (ORA-14552).
        if (triggerDepth_ > 0) throw Error(4092, std::string("cannot ") + (s.kind == Stmt::Kind::Commit ? "COMMIT" : "ROLLBACK") + " in a trigger");
        if (c_.sqlDepth() > 0) throw Error(14552, "cannot perform a DDL, commit or rollback inside a query or DML");
        if (s.kind == Stmt::Kind::Commit)
            c_.commitWork();
        else
            c_.rollbackWork();
        return Flow::Normal;
    case Stmt::Kind::Return:
        // RETURN in a procedure carries no value; invoke checks that a function ended with
        // Flow::Return.
        if (s.expr) f.ret = eval(*s.expr, f);
        return Flow::Return;
    case Stmt::Kind::Raise: {
        if (s.name.empty()) {
            // Bare RAISE outside a handler is PLS-00367; inside, it rethrows the innermost
            // exception being handled.
            if (f.handling.empty())
                throw Error(6550, "line " + std::to_string(s.line) + ", column " + std::to_string(s.col) +
                                      ":\nPLS-00367: a RAISE statement with no exception name must be inside an exception handler");
            std::rethrow_exception(f.handling.back());
        }
        // Predefined names raise their code and text; a declared exception with an EXCEPTION_INIT
        // code raises that code with empty text; anything else becomes a UserException carrying
        // the name as written.
        if (const Predefined* p = predefined(s.name)) throw Error(p->code, p->text);
        std::string last = lastPart(s.name);
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto x = (*it)->exceptions.find(last);
            if (x != (*it)->exceptions.end() && x->second != 0) throw Error(x->second, "");
        }
        throw UserException(s.name);
    }
    case Stmt::Kind::Block: return runBlockIn(*s.block, f);
    case Stmt::Kind::Call: call(s, f); return Flow::Normal;
    case Stmt::Kind::ExecImmediate: {
        Value text = eval(*s.expr, f);
        // The text goes through the connection's full prepare, so it may be any statement; a
        // query's rows are not read and leave the SQL attributes as they were.
        auto cur = c_.prepare(text.asText());
        cur->execute();
        if (!cur->isQuery()) {
            f.sqlRan = true;
            f.sqlRowcount = cur->rowsAffected();
            f.sqlFound = f.sqlRowcount > 0;
        }
        return Flow::Normal;
    }
    }
    return Flow::Normal;
}

// ---------------------------------------------------------------- calls

bool Interpreter::findRoutines(const std::string& name, const std::string& currentPkg, std::string& pkg,
                               std::vector<const Routine*>& out) {
    // Splits on dots: "S.PKG.PROC" gives S, PKG and PROC.
    std::vector<std::string> parts;
    std::size_t b = 0;
    for (;;) {
        std::size_t d = name.find('.', b);
        parts.push_back(name.substr(b, d == std::string::npos ? std::string::npos : d - b));
        if (d == std::string::npos) break;
        b = d + 1;
    }
    // Collects every overload of r in package q and sets pkg only when at least one exists.
    auto fromPackage = [&](const std::string& q, const std::string& r) {
        auto p = c_.package(q);
        if (!p) return false;
        auto range = p->routines.equal_range(r);
        for (auto it = range.first; it != range.second; ++it) out.push_back(it->second.get());
        if (out.empty()) return false;
        pkg = q;
        return true;
    };
    // An unqualified name is first sought in the package of the running code, so routines of one
    // package call each other without a prefix.
    if (parts.size() == 1 && !currentPkg.empty() && fromPackage(currentPkg, parts[0])) return true;
    // All parts but the last name the package; once that resolves, its answer is final even when
    // the routine is missing.
    if (parts.size() >= 2) {
        std::vector<std::string> pk(parts.begin(), parts.end() - 1);
        std::string q = c_.resolvePackage(pk);
        if (!q.empty()) return fromPackage(q, parts.back());
    }
    // Otherwise a name of one or two parts, such as PROC or SCHEMA.PROC, is tried as a standalone
    // routine.
    if (parts.size() <= 2) {
        auto r = c_.standaloneRoutine(name);
        if (r) {
            out.push_back(r.get());
            pkg.clear();
            return true;
        }
    }
    return false;
}

Value Interpreter::invoke(const std::string& pkg, const std::vector<const Routine*>& candidates,
                          const std::string& shownName, std::vector<Value> positional,
                          const std::vector<std::string>& names, const Stmt* callSite, Frame* caller) {
    // choose the overload whose parameters take these arguments
    const Routine* r = nullptr;
    // Takes the first candidate whose parameters accept the call: positional arguments fill
    // parameters in order, each named argument must match a parameter, and every parameter left
    // out needs a default. With parameters (a, b, c DEFAULT 0), the call (1, b => 2) matches.
    for (const Routine* c : candidates) {
        if (positional.size() > c->params.size()) continue;
        bool ok = true;
        std::vector<bool> given(c->params.size(), false);
        std::size_t pos = 0;
        for (const std::string& n : names) {
            if (n.empty()) {
                given[pos++] = true;
                continue;
            }
            bool found = false;
            for (std::size_t i = 0; i < c->params.size(); ++i)
                if (c->params[i].name == n) given[i] = found = true;
            ok = ok && found;
        }
        for (std::size_t i = 0; i < c->params.size(); ++i)
            if (!given[i] && !c->params[i].def) ok = false;
        if (ok) {
            r = c;
            break;
        }
    }
    if (!r)
        throw Error(6550, "line " + std::to_string(callSite ? callSite->line : 0) + ", column " +
                              std::to_string(callSite ? callSite->col : 0) +
                              ":\nPLS-00306: wrong number or types of arguments in call to '" + shownName + "'");
    // A routine declared in a package header with no body is ORA-06508.
    if (!r->block)
        throw Error(6508, "PL/SQL: could not find program unit being called: \"" + shownName + "\"");
    // endless recursion (a function calling itself, a trigger writing its own table) ends in an error,
    // before the stack does
    CallDepth depth(callDepth_);

    // The callee gets a fresh frame without the caller's scopes, host binds or trigger row, so it
    // sees only its parameters, its own declarations and its package.
    Frame f;
    f.pkg = pkg;
    f.isFunction = r->isFunction;
    Scope params;
    std::vector<int> argOf(r->params.size(), -1);
    std::size_t pos = 0;
    // argOf maps each parameter to the index of its argument, -1 when none: for parameters (y, x),
    // the call (x => 5) gives argOf {-1, 0}.
    for (std::size_t a = 0; a < names.size(); ++a) {
        std::size_t idx = pos;
        if (names[a].empty()) {
            ++pos;
        } else {
            for (std::size_t i = 0; i < r->params.size(); ++i)
                if (r->params[i].name == names[a]) idx = i;
        }
        argOf[idx] = static_cast<int>(a);
    }
    f.scopes.push_back(&params);
    for (std::size_t i = 0; i < r->params.size(); ++i) {
        const Param& p = r->params[i];
        Value v;
        if (argOf[i] >= 0) {
            // OUT parameters start NULL even when an argument is passed; defaults are evaluated in
            // the callee frame, where earlier parameters are already visible.
            if (p.mode != Param::Mode::Out) v = positional[argOf[i]];
        } else if (p.def) {
            v = eval(*p.def, f);
        }
        params.vars[p.name] = VarSlot{coerce(c_, p.type, std::move(v)), p.type};
    }
    Flow fl = runBlockIn(*r->block, f);
    // A function that ends without RETURN raises ORA-06503.
    if (r->isFunction && fl != Flow::Return) throw Error(6503, "PL/SQL: Function returned without value");
    // OUT and IN OUT parameters travel back to the caller's variables
    if (callSite && caller) {
        for (std::size_t i = 0; i < r->params.size(); ++i) {
            if (r->params[i].mode == Param::Mode::In || argOf[i] < 0) continue;
            std::size_t a = static_cast<std::size_t>(argOf[i]);
            if (a < callSite->argIsTarget.size() && callSite->argIsTarget[a])
                write(callSite->argTargets[a].ref, params.vars[r->params[i].name].v, *caller);
        }
    }
    // The function result is coerced to the declared return type.
    return r->isFunction ? coerce(c_, r->returns, f.ret) : Value();
}

void Interpreter::call(const Stmt& s, Frame& f) {
    std::vector<Value> args;
    for (const auto& a : s.args) args.push_back(eval(*a, f));
    // RAISE_APPLICATION_ERROR accepts codes from -20999 to -20000 and raises the positive code:
    // -20001 raises error 20001 with the message; other codes raise ORA-21000.
    if (s.name == "RAISE_APPLICATION_ERROR") {
        if (args.size() < 2) throw Error(6550, "line " + std::to_string(s.line) + ", column " + std::to_string(s.col) +
                                                   ":\nPLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'");
        std::int64_t code = args[0].asInteger();
        if (code < -20999 || code > -20000)
            throw Error(21000, "error number argument to raise_application_error of " + std::to_string(code) +
                                   " is out of range");
        throw Error(static_cast<int>(-code), args[1].toString());
    }
    // DBMS_OUTPUT calls do nothing; their arguments were already evaluated, so errors in them
    // still raise.
    if (s.name.rfind("DBMS_OUTPUT.", 0) == 0 || s.name.rfind("SYS.DBMS_OUTPUT.", 0) == 0) return;
    std::string pkg;
    std::vector<const Routine*> cands;
    if (!findRoutines(s.name, f.pkg, pkg, cands))
        throw Error(6550, "line " + std::to_string(s.line) + ", column " + std::to_string(s.col) +
                              ":\nPLS-00201: identifier '" + s.name + "' must be declared");
    invoke(pkg, cands, s.name, std::move(args), s.argNames, &s, &f);
}

// Entry for SQL calling a stored function by name: the name is upper-cased, searched with no
// current package and narrowed to function overloads, and every argument is positional.
Value Interpreter::callFunction(std::string_view name, const std::vector<Value>& args) {
    std::string pkg;
    std::vector<const Routine*> cands;
    std::string n = toUpper(name);
    if (!findRoutines(n, "", pkg, cands)) undeclared(n);
    std::vector<const Routine*> funcs;
    for (const Routine* r : cands)
        if (r->isFunction) funcs.push_back(r);
    if (funcs.empty())
        throw Error(6550, "line 0, column 0:\nPLS-00222: no function with name '" + n + "' exists in this scope");
    return invoke(pkg, funcs, n, args, std::vector<std::string>(args.size()), nullptr, nullptr);
}

// Runs an anonymous block; writes to host binds land in binds, and lastRowCount_ takes the frame's
// last DML count.
void Interpreter::runBlock(const Unit& u, HostBinds& binds) {
    Frame f;
    f.host = &binds;
    runBlockIn(*u.block, f);
    lastRowCount_ = f.sqlRowcount;
}

void Interpreter::runTrigger(const Trigger& t, TriggerRow& row) {
    // Triggers count toward the call depth; triggerDepth_ blocks COMMIT and ROLLBACK, and the Dec
    // guard restores it on every exit.
    CallDepth depth(callDepth_);
    Frame f;
    f.trig = &row;
    ++triggerDepth_;
    struct Dec {
        int& d;
        ~Dec() { --d; }
    } dec{triggerDepth_};
    // WHEN is evaluated with the trigger row, so it can read :NEW and :OLD; false skips the body.
    if (t.when && !truth(*t.when, f)) return;
    runBlockIn(*t.block, f);
}

// Rebuilds the package's cursor states, then sets up its variables in declaration order, then runs
// the initialisation section in a frame belonging to the package.
void Interpreter::initPackage(const Package& p, detail::PackageState& st) {
    Frame f;
    f.pkg = p.qualified;
    auto& cursors = pkgCursors_[p.qualified];
    cursors.clear();
    for (const auto& [kind, idx] : p.decls->order) {
        if (kind == 'v') {
            const VarDecl& d = p.decls->vars[idx];
            st.types[d.name] = d.type;
            // Each variable exists, NULL, before its initialiser runs; initialisers read earlier
            // variables through the package state.
            st.vars[d.name] = Value();
            if (d.init) st.vars[d.name] = coerce(c_, d.type, eval(*d.init, f));
        } else {
            auto cs = std::make_unique<CursorState>();
            cs->decl = &p.decls->cursors[idx];
            cursors[cs->decl->name] = std::move(cs);
        }
    }
    // The initialisation section runs last, after every declaration has its value.
    if (!p.init.empty()) exec(p.init, f);
}

}  // namespace oracle::plsql
