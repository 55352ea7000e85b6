/*
 * Turns PL/SQL source into a Unit tree: a package spec or body, a standalone procedure or
 * function, a row trigger, or an anonymous block. The source is tokenized with the SQL tokenizer,
 * comment tokens are dropped, and P reads the tokens by recursive descent. Expressions and
 * embedded SQL are not parsed into trees. skipExpr finds the extent of each one, and substitute
 * copies that source text while replacing each recognised PL/SQL name with a numbered bind
 * `:zx_vN` and recording its Ref. A stack of NameKind scopes, together with the package name sets,
 * lets tryRef tell declared variables apart from columns, aliases and calls. unitHeader reads only
 * the kind and name of a unit, without a full parse.
 */
#include "platform/oracle/plsql/parser.h"

#include "platform/oracle/sql/tokenizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <unordered_map>

namespace oracle::plsql {

using sql::Token;
using sql::TokenKind;
using sql::toUpper;

namespace {

// What a declared name means to tryRef. Var, DateVar and Record are readable values, Cursor is
// used by isCursor, and an Exception or Cursor hit hides a package variable of the same name.
enum class NameKind { Var, DateVar, Record, Cursor, Exception };

// Words after which an identifier starts an expression (elsewhere a plain word is an alias).
bool opensExpression(const std::string& w) {
    // Used by tryRef's alias rule: an identifier that directly follows an identifier not in this
    // set is taken as an alias. In `SELECT a b`, b follows a and stays as text, while in `WHERE v`
    // v may become a variable.
    static const std::set<std::string> words = {"SELECT", "WHERE", "AND",     "OR",     "NOT",   "SET",  "BY",
                                                "THEN",   "ELSE",  "WHEN",    "CASE",   "IN",    "LIKE", "BETWEEN",
                                                "DISTINCT", "ALL", "ON",      "HAVING", "VALUES", "RETURN", "PRIOR",
                                                "IS",     "ANY",   "SOME",    "EXISTS", "ESCAPE", "ELSIF", "WHILE",
                                                "UNTIL",  "USING", "MOD"};
    return words.count(w) > 0;
}

// Maps a single type word to a coarse kind. Any other word, such as a user type, falls back to
// Any, and typeSpec uses Any for dotted names too.
TypeSpec::Kind typeKindOf(const std::string& w) {
    static const std::set<std::string> num = {"NUMBER", "INTEGER", "INT", "PLS_INTEGER", "BINARY_INTEGER", "FLOAT",
                                              "DECIMAL", "NUMERIC", "SMALLINT", "REAL", "POSITIVE", "NATURAL",
                                              "BINARY_DOUBLE", "BINARY_FLOAT", "SIMPLE_INTEGER", "DEC", "DOUBLE"};
    static const std::set<std::string> txt = {"VARCHAR2", "VARCHAR", "CHAR", "NVARCHAR2", "NCHAR", "CLOB", "NCLOB",
                                              "LONG", "STRING", "ROWID", "RAW"};
    if (num.count(w)) return TypeSpec::Kind::Number;
    if (txt.count(w)) return TypeSpec::Kind::Text;
    if (w == "DATE" || w == "TIMESTAMP") return TypeSpec::Kind::Date;
    if (w == "BOOLEAN") return TypeSpec::Kind::Boolean;
    return TypeSpec::Kind::Any;
}

// Holds the state of one parse. parse() builds a fresh P for each source, so the scope stack, the
// package sets and hostBinds_ never carry over between units.
class P {
public:
    // peek clamps to the last token, and atEnd expects that token to be the End token from the
    // tokenizer.
    P(std::string_view src, Resolver& r) : src_(src), r_(r) {
        for (Token& t : sql::tokenize(src))
            if (!t.isComment()) t_.push_back(std::move(t));
    }

    Unit parseUnit(const Package* header);

private:
    // ---- tokens
    const Token& peek(std::size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    // Never moves past the last token, so reading at the end keeps returning End rather than going
    // out of range.
    const Token& next() {
        const Token& t = peek();
        if (p_ < t_.size() - 1) ++p_;
        return t;
    }
    bool atEnd() const { return peek().kind == TokenKind::End; }
    bool accept(std::string_view kw) {
        if (peek().is(kw)) {
            ++p_;
            return true;
        }
        return false;
    }
    bool acceptOp(std::string_view op) {
        if (peek().isOp(op)) {
            ++p_;
            return true;
        }
        return false;
    }
    // Every parse error is error 6550, carrying a PLS-00103 text with the line and column of the
    // offending token. `expecting` is free text that is shown as given.
    [[noreturn]] void failAt(const Token& t, const std::string& expecting) const {
        std::string sym = t.kind == TokenKind::End ? "end-of-file" : t.text;
        throw Error(6550, "line " + std::to_string(t.line) + ", column " + std::to_string(t.column) +
                              ":\nPLS-00103: Encountered the symbol \"" + sym +
                              "\" when expecting one of the following: " + expecting);
    }
    // Reports the current token, so callers must not have consumed the token they are complaining
    // about.
    [[noreturn]] void fail(const std::string& expecting) const { failAt(peek(), expecting); }
    void expect(std::string_view kw) {
        if (!accept(kw)) fail(std::string(kw));
    }
    void expectOp(std::string_view op) {
        if (!acceptOp(op)) fail(std::string(op));
    }
    static bool isName(const Token& t) {
        return t.kind == TokenKind::Identifier || t.kind == TokenKind::QuotedIdentifier;
    }
    // Fails unless the current token is a plain or quoted identifier, and returns the identifier's
    // name through sql::identifierName.
    std::string name() {
        if (!isName(peek())) fail("an identifier");
        return sql::identifierName(next());
    }
    // a.b.c
    std::vector<std::string> chain() {
        // Reads a dotted name. A dot that is not followed by a name is left unread, so `a.b.`
        // yields {a, b} with the cursor on the last dot.
        std::vector<std::string> parts{name()};
        while (peek().isOp(".") && isName(peek(1))) {
            ++p_;
            parts.push_back(name());
        }
        return parts;
    }
    // Joins parts with dots, e.g. {SCOTT, PKG} gives "SCOTT.PKG", and an empty vector gives "".
    static std::string join(const std::vector<std::string>& parts) {
        std::string s;
        for (const auto& p : parts) s += (s.empty() ? "" : ".") + p;
        return s;
    }

    // ---- scopes
    NameKind* lookup(const std::string& n) {
        // Searches the innermost scope first, so a name declared in an inner block hides one
        // declared further out.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto f = it->find(n);
            if (f != it->end()) return &f->second;
        }
        return nullptr;
    }
    // A local declaration of any kind decides the answer before the package cursor set is checked,
    // so a local variable named like a package cursor makes this false.
    bool isCursor(const std::string& n) {
        NameKind* k = lookup(n);
        if (k) return *k == NameKind::Cursor;
        return pkgCursors_.count(n) > 0;
    }

    // ---- expressions
    std::size_t skipExpr(const std::set<std::string>& stopWords, const std::set<std::string>& stopOps);
    ExprP exprUntil(const std::set<std::string>& stopWords, const std::set<std::string>& stopOps = {});
    ExprP makeExpr(std::size_t b, std::size_t e);
    void substitute(std::size_t b, std::size_t e, bool statement, SqlText& out);
    int refIndex(SqlText& out, const Ref& r);
    bool tryRef(std::size_t& k, std::size_t e, Ref& ref, std::size_t b, bool statement);
    std::set<std::string> statementColumns(std::size_t b, std::size_t e);

    // ---- declarations and statements
    TypeSpec typeSpec();
    void declarations(Block& blk, bool packageLevel, std::vector<RoutineP>* routines);
    std::vector<Param> params();
    RoutineP routineHead();
    void routineBody(Routine& r);
    BlockP block(bool hasDeclare);
    StmtList statements();
    StmtP statement();
    StmtP sqlStatement(bool selectInto);
    Target target();
    void callArgs(Stmt& s);
    void endName() {
        if (isName(peek()) && !peek().is("EXCEPTION")) ++p_;
    }

    // A view of the source: substitute copies original text slices from it by token offsets, so
    // the source must outlive the parse.
    std::string_view src_;
    Resolver& r_;
    std::vector<Token> t_;
    std::size_t p_ = 0;
    // One map per open routine, block or loop. Package-level names never go here; they go into the
    // pkg* sets instead.
    std::vector<std::unordered_map<std::string, NameKind>> scopes_;
    // Also used to qualify calls to routines of this package that are written without the package
    // name.
    std::string pkg_;  // "SCHEMA.PKG" while parsing a package
    // Filled from package-level declarations and, for a body, also from the spec. pkgRoutines_
    // additionally gets every routine name that the body text declares.
    std::set<std::string> pkgVars_, pkgRoutines_, pkgCursors_;
    bool trigger_ = false;
    // Raw bind texts, in first-seen order and with no duplicates. Only an anonymous block copies
    // them into its Unit.
    std::vector<std::string> hostBinds_;
    // Computed lazily by columnWins from the tables named in the current token range. It is reset
    // by every substitute and target call so that one statement's columns never apply to another.
    std::optional<std::set<std::string>> stmtCols_;
    std::set<std::string> pkgDateVars_;
    // Set by tryRef and cleared by substitute before each token, so the DATE cast applies only to
    // the name just matched.
    bool refIsDate_ = false;  // the last name tryRef() recognised is a DATE variable
    // Counts how many statement() calls are active; statement() refuses to go deeper than 200.
    int depth_ = 0;  // columns of the tables of the statement being cut
};

// Index just past an expression: stops at a stop word or operator outside parentheses and CASE.
std::size_t P::skipExpr(const std::set<std::string>& stopWords, const std::set<std::string>& stopOps) {
    // Always stops at `;`, at end of input, and at a `)` that closes a parenthesis opened before
    // the range. Stop words and stop operators count only outside parentheses and CASE...END, and
    // the stop token is never consumed. For example, with the stop word THEN, `CASE WHEN a THEN 1
    // END THEN` stops at the last THEN. Stop words match Identifier tokens only.
    int depth = 0, cases = 0;
    for (;;) {
        const Token& t = peek();
        if (t.kind == TokenKind::End) return p_;
        if (depth == 0 && cases == 0) {
            if (t.kind == TokenKind::Identifier && stopWords.count(toUpper(t.text))) return p_;
            if (t.kind == TokenKind::Operator && (stopOps.count(t.text) || t.text == ";")) return p_;
        }
        if (t.isOp("(")) ++depth;
        if (t.isOp(")")) {
            if (depth == 0) return p_;
            --depth;
        }
        if (t.is("CASE")) ++cases;
        if (t.is("END") && cases > 0) --cases;
        ++p_;
    }
}

// An empty extent, e.g. `x := ;`, fails here; otherwise p_ is left on the stop token for the
// caller to expect.
ExprP P::exprUntil(const std::set<std::string>& stopWords, const std::set<std::string>& stopOps) {
    std::size_t b = p_;
    std::size_t e = skipExpr(stopWords, stopOps);
    if (e == b) fail("an expression");
    return makeExpr(b, e);
}

// A single token becomes a literal without going through SQL. A string gives text, and NULL gives
// the default Expr. TRUE gives 1 and FALSE gives 0. A number with no `.`, `e` or `E` and fewer
// than 18 characters gives an int64, so up to 17 digits can never overflow strtoll; any other
// number gives a double. For example, `42` gives an int, `1.5` gives a double, and `1e400` gives
// infinity and raises 1426.
ExprP P::makeExpr(std::size_t b, std::size_t e) {
    auto x = std::make_shared<Expr>();
    if (e - b == 1) {
        const Token& t = t_[b];
        if (t.kind == TokenKind::String) {
            x->literal = Value(t.text);
            return x;
        }
        if (t.kind == TokenKind::Number) {
            bool integral = t.text.find_first_of(".eE") == std::string::npos && t.text.size() < 18;
            if (integral) {
                x->literal = Value(static_cast<std::int64_t>(std::strtoll(t.text.c_str(), nullptr, 10)));
            } else {
                double d = std::strtod(t.text.c_str(), nullptr);
                if (std::isinf(d)) throw Error(1426, "numeric overflow");
                x->literal = Value(d);
            }
            return x;
        }
        if (t.is("NULL")) return x;
        if (t.is("TRUE") || t.is("FALSE")) {
            x->literal = Value(t.is("TRUE") ? 1 : 0);
            return x;
        }
    }
    SqlText s;
    s.line = t_[b].line;
    s.col = t_[b].column;
    substitute(b, e, false, s);
    // The whole expression was one reference, so it is read directly instead of through SQL. `v`
    // becomes `:zx_v0` and is a Ref, while `v + 0` or `v || v` goes to SQL.
    if (s.refs.size() == 1 && (s.text == ":zx_v0" || s.text == "CAST(:zx_v0 AS DATE)")) {
        x->form = Expr::Form::Ref;
        x->ref = s.refs[0];
        return x;
    }
    // Everything else is evaluated as a query of its own, e.g. `a + 1` becomes `SELECT :zx_v0 + 1
    // FROM DUAL`.
    x->form = Expr::Form::Sql;
    s.text = "SELECT " + s.text + " FROM DUAL";
    x->sql = std::move(s);
    return x;
}

// Equal Refs share one index: `v * v` becomes `:zx_v0 * :zx_v0` with a single entry in refs.
int P::refIndex(SqlText& out, const Ref& r) {
    for (std::size_t i = 0; i < out.refs.size(); ++i)
        if (out.refs[i] == r) return static_cast<int>(i);
    out.refs.push_back(r);
    return static_cast<int>(out.refs.size() - 1);
}

std::set<std::string> P::statementColumns(std::size_t b, std::size_t e) {
    // Every name token in the range that does not follow a dot is tried as a table name, together
    // with at most one dotted part after it. A name followed by `(` is skipped as a call, and a
    // chain of three or more parts is skipped. Only names for which the resolver reports columns
    // add anything, so plain column names and keywords are tried and ignored.
    std::set<std::string> cols;
    for (std::size_t k = b; k < e; ++k) {
        if (!isName(t_[k]) || (k > b && t_[k - 1].isOp("."))) continue;
        // the target of INSERT INTO puts no column in scope of the VALUES clause
        if (k >= 2 && t_[k - 1].is("INTO") && t_[k - 2].is("INSERT")) continue;
        std::vector<std::string> parts{sql::identifierName(t_[k])};
        std::size_t j = k + 1;
        while (j + 1 < e && t_[j].isOp(".") && isName(t_[j + 1])) {
            parts.push_back(sql::identifierName(t_[j + 1]));
            j += 2;
        }
        if (j < e && t_[j].isOp("(")) continue;
        if (parts.size() > 2) continue;
        std::vector<std::string> c;
        if (r_.columnsOf(join(parts), c)) cols.insert(c.begin(), c.end());
    }
    return cols;
}

// Recognises a PL/SQL name at token k; on success k is past it.
bool P::tryRef(std::size_t& k, std::size_t e, Ref& ref, std::size_t b, bool statement) {
    // The checks run in this order: binds first, then cursor and SQL attributes, then
    // SQLERRM/SQLCODE, then NEW/OLD in trigger expressions. After that come calls, the alias rule,
    // local declarations, variables of this package, and finally qualified package variables
    // through the resolver. The first match wins, and k moves past every token of the match.
    const Token& t = t_[k];
    if (t.kind == TokenKind::Bind) {
        std::string up = toUpper(t.text);
        // In a trigger, `:NEW.col` or `:OLD.col` is a column of the row being changed; any other
        // bind is a host bind.
        if (trigger_ && (up == "NEW" || up == "OLD") && k + 2 < e + 1 && t_[k + 1].isOp(".") && isName(t_[k + 2])) {
            ref = {Ref::Kind::TriggerRow, up, sql::identifierName(t_[k + 2])};
            k += 3;
            return true;
        }
        // The raw text is kept for the Unit's bind list, while the Ref carries the upper-cased
        // name.
        if (std::find(hostBinds_.begin(), hostBinds_.end(), t.text) == hostBinds_.end()) hostBinds_.push_back(t.text);
        ref = {Ref::Kind::HostBind, up, ""};
        k += 1;
        return true;
    }
    if (!isName(t)) return false;
    // A name after a dot is a member of whatever precedes it (e.g. the v in `t.v`), never a
    // reference of its own.
    if (k > b && t_[k - 1].isOp(".")) return false;
    std::vector<std::string> parts{sql::identifierName(t)};
    std::size_t j = k + 1;
    while (j + 1 < e && t_[j].isOp(".") && isName(t_[j + 1])) {
        parts.push_back(sql::identifierName(t_[j + 1]));
        j += 2;
    }
    // cursor%FOUND, SQL%ROWCOUNT
    if (parts.size() == 1 && j + 1 < e && t_[j].isOp("%") && t_[j + 1].kind == TokenKind::Identifier) {
        std::string attr = toUpper(t_[j + 1].text);
        if (attr == "FOUND" || attr == "NOTFOUND" || attr == "ROWCOUNT" || attr == "ISOPEN") {
            if (parts[0] == "SQL")
                ref = {Ref::Kind::SqlAttr, "SQL", attr};
            else
                ref = {Ref::Kind::CursorAttr, parts[0], attr};
            k = j + 2;
            return true;
        }
    }
    bool call = j < e && t_[j].isOp("(");
    if (parts.size() == 1 && !call && (parts[0] == "SQLERRM" || parts[0] == "SQLCODE")) {
        ref = {parts[0] == "SQLERRM" ? Ref::Kind::SqlErrm : Ref::Kind::SqlCode, "", ""};
        k = j;
        return true;
    }
    // The dotless form `NEW.col` is recognised only in trigger expressions such as WHEN, not
    // inside SQL statements, and only when unquoted.
    if (trigger_ && parts.size() == 2 && (parts[0] == "NEW" || parts[0] == "OLD") && t.kind == TokenKind::Identifier &&
        !statement) {
        ref = {Ref::Kind::TriggerRow, parts[0], parts[1]};
        k = j;
        return true;
    }
    // A name followed by `(` is a function or cursor call and stays in the SQL text. substitute
    // may still qualify it as a routine of this package.
    if (call) return false;
    // A plain word right after an expression is an alias, never a variable.
    if (k > b) {
        const Token& prev = t_[k - 1];
        if (prev.kind == TokenKind::String || prev.kind == TokenKind::Number || prev.kind == TokenKind::QuotedIdentifier ||
            prev.isOp(")") || prev.is("AS"))
            return false;
        if (prev.kind == TokenKind::Identifier && !opensExpression(toUpper(prev.text))) return false;
    }
    // Only inside SQL statements: a bare variable whose name is a column of a table named in the
    // statement stays a column. In `UPDATE emp SET sal = sal * 2`, a local `sal` is not
    // substituted.
    auto columnWins = [&](const std::string& n) {
        if (!statement) return false;
        if (!stmtCols_) stmtCols_ = statementColumns(b, e);
        return stmtCols_->count(n) > 0;
    };
    NameKind* nk = lookup(parts[0]);
    // `rec.field` is accepted only for a Record. A plain variable with a member, or any three-part
    // chain starting with a local name, is left as SQL text.
    if (nk && (*nk == NameKind::Var || *nk == NameKind::DateVar || *nk == NameKind::Record)) {
        if (parts.size() == 1) {
            if (columnWins(parts[0])) return false;
            ref = {Ref::Kind::Var, parts[0], ""};
            refIsDate_ = *nk == NameKind::DateVar;
            k = j;
            return true;
        }
        if (parts.size() == 2 && *nk == NameKind::Record) {
            ref = {Ref::Kind::Var, parts[0], parts[1]};
            k = j;
            return true;
        }
        return false;
    }
    // The name is a local cursor or exception, which is not a value and also hides package
    // variables of the same name.
    if (nk) return false;
    // A bare variable of the package being parsed, e.g. `counter` inside the body of SCOTT.PKG,
    // becomes PkgVar{SCOTT.PKG, counter}.
    if (parts.size() == 1 && !pkg_.empty() && pkgVars_.count(parts[0])) {
        if (columnWins(parts[0])) return false;
        ref = {Ref::Kind::PkgVar, pkg_, parts[0]};
        refIsDate_ = pkgDateVars_.count(parts[0]) > 0;
        k = j;
        return true;
    }
    // Qualified forms: `PKG.VAR` and `SCHEMA.PKG.VAR` of this package, and otherwise any package
    // variable the resolver knows. These paths leave refIsDate_ false and never yield to a column.
    if (parts.size() >= 2 && parts.size() <= 3) {
        std::string pkg, var;
        if (!pkg_.empty() && parts.size() == 2) {
            // PKG.VAR of the package being parsed
            std::string own = pkg_.substr(pkg_.find('.') + 1);
            if (parts[0] == own && pkgVars_.count(parts[1])) {
                ref = {Ref::Kind::PkgVar, pkg_, parts[1]};
                k = j;
                return true;
            }
        }
        if (!pkg_.empty() && parts.size() == 3 && join({parts[0], parts[1]}) == pkg_ && pkgVars_.count(parts[2])) {
            ref = {Ref::Kind::PkgVar, pkg_, parts[2]};
            k = j;
            return true;
        }
        if (r_.packageVariable(parts, pkg, var)) {
            ref = {Ref::Kind::PkgVar, pkg, var};
            k = j;
            return true;
        }
    }
    return false;
}

// Appends to `out` and never clears it. The text between references is copied verbatim from the
// source, spacing included, and refs are numbered through refIndex, which lets sqlStatement join
// two passes. b < e is required, because both t_[b] and t_[e - 1] are read.
void P::substitute(std::size_t b, std::size_t e, bool statement, SqlText& out) {
    stmtCols_.reset();
    // INSERT INTO t (columns): the column list names columns only
    std::size_t listFrom = e, listTo = e;
    // For `INSERT INTO emp (id, name) VALUES (id, name)`, the names inside the first parentheses
    // are never substituted. The same names in VALUES can still be variables, because
    // statementColumns leaves out the INSERT target.
    if (statement && t_[b].is("INSERT") && b + 2 < e && t_[b + 1].is("INTO")) {
        std::size_t j = b + 3;  // past INSERT INTO name
        while (j + 1 < e && t_[j].isOp(".") && isName(t_[j + 1])) j += 2;
        if (isName(t_[j]) && !t_[j].is("VALUES") && !t_[j].is("SELECT")) ++j;  // alias
        // A parenthesis that opens a subquery, e.g. `INSERT INTO t (SELECT ...)`, is not a column
        // list.
        if (t_[j].isOp("(") && !(t_[j + 1].is("SELECT") || t_[j + 1].is("WITH"))) {
            listFrom = j;
            while (j < e && !t_[j].isOp(")")) ++j;
            listTo = j;
        }
    }
    // Source offset up to which text has already been copied to out.text.
    std::size_t last = t_[b].offset;
    std::size_t k = b;
    while (k < e) {
        std::size_t start = k;
        Ref ref;
        refIsDate_ = false;
        // Only tokens strictly between the list's parentheses are skipped, so both parentheses
        // themselves are still copied.
        if (k > listFrom && k < listTo) {
            ++k;
            continue;
        }
        if (tryRef(k, e, ref, b, statement)) {
            out.text.append(src_.substr(last, t_[start].offset - last));
            // a DATE variable keeps its kind for the translator (TO_CHAR(d + 1, 'DD/MM/YYYY'))
            if (refIsDate_)
                out.text += "CAST(:zx_v" + std::to_string(refIndex(out, ref)) + " AS DATE)";
            else
                out.text += ":zx_v" + std::to_string(refIndex(out, ref));
            // Copying resumes after the last token of the reference, which may span several
            // tokens, as in `:NEW.col` or `pkg.var`.
            last = t_[k - 1].offset + t_[k - 1].length;
            continue;
        }
        const Token& t = t_[k];
        // TRUE and FALSE are rewritten to 1 and 0 only in expressions; in statements they are left
        // to SQL.
        if (!statement && (t.is("TRUE") || t.is("FALSE"))) {
            out.text.append(src_.substr(last, t.offset - last));
            out.text += t.is("TRUE") ? "1" : "0";
            last = t.offset + t.length;
        } else if (isName(t) && !pkg_.empty() && pkgRoutines_.count(sql::identifierName(t)) &&
                   !(k > b && t_[k - 1].isOp(".")) && !(k + 1 < e && t_[k + 1].isOp("."))) {
            // A routine of the package being parsed, called without its package name.
            out.text.append(src_.substr(last, t.offset - last));
            out.text += pkg_ + "." + sql::identifierName(t);
            last = t.offset + t.length;
        }
        ++k;
    }
    // The tail is copied up to the end of the last token, so whitespace after the range is not
    // included.
    out.text.append(src_.substr(last, t_[e - 1].offset + t_[e - 1].length - last));
}

// `x%ROWTYPE` gives Record and `x%TYPE` gives Any, because the kind of x is looked up but not
// used. Inside parentheses, only the first number is kept, and only for text types: `VARCHAR2(40
// CHAR)` gives Text with length 40, while `NUMBER(10,2)` gives Number with no length.
TypeSpec P::typeSpec() {
    TypeSpec ts;
    std::vector<std::string> parts = chain();
    if (acceptOp("%")) {
        if (accept("ROWTYPE")) {
            ts.kind = TypeSpec::Kind::Record;
        } else {
            expect("TYPE");
            NameKind* nk = parts.size() == 1 ? lookup(parts[0]) : nullptr;
            (void)nk;
            ts.kind = TypeSpec::Kind::Any;
        }
        return ts;
    }
    ts.kind = parts.size() == 1 ? typeKindOf(parts[0]) : TypeSpec::Kind::Any;
    if (parts.size() == 1 && parts[0] == "DOUBLE") accept("PRECISION");
    // CHAR, NCHAR and CHARACTER are blank-padded. declarations() gives them a length of 1 when
    // none is written.
    ts.blankPadded = parts.size() == 1 && (parts[0] == "CHAR" || parts[0] == "NCHAR" || parts[0] == "CHARACTER");
    if (acceptOp("(")) {  // (10), (10,2), (40 CHAR)
        // the length of a text type; BYTE or CHAR after it count alike (one byte a character)
        if (ts.kind == TypeSpec::Kind::Text && !atEnd() && peek().kind == sql::TokenKind::Number)
            ts.maxLength = std::atoi(peek().text.c_str());
        while (!atEnd() && !peek().isOp(")")) ++p_;
        expectOp(")");
    }
    return ts;
}

std::vector<Param> P::params() {
    // Without `(` the list is empty. An empty pair `()` fails at name(), because each turn of the
    // loop needs a parameter name. `IN OUT` gives InOut, `OUT` gives Out, plain `IN` or no mode
    // keeps the default, and NOCOPY is read and dropped.
    std::vector<Param> out;
    if (!acceptOp("(")) return out;
    do {
        Param prm;
        prm.name = name();
        if (accept("IN")) {
            if (accept("OUT")) prm.mode = Param::Mode::InOut;
        } else if (accept("OUT")) {
            prm.mode = Param::Mode::Out;
        }
        accept("NOCOPY");
        prm.type = typeSpec();
        // A default stops at the next `,` or `)` outside parentheses, so `p NUMBER := f(1, 2)`
        // keeps the whole call.
        if (accept("DEFAULT") || acceptOp(":=")) prm.def = exprUntil({}, {",", ")"});
        out.push_back(std::move(prm));
    } while (acceptOp(","));
    expectOp(")");
    return out;
}

RoutineP P::routineHead() {
    // A schema or other qualifier before the name is read and dropped, so only the last part is
    // stored. A RETURN type is required only for functions.
    auto r = std::make_shared<Routine>();
    if (accept("FUNCTION"))
        r->isFunction = true;
    else
        expect("PROCEDURE");
    std::vector<std::string> parts = chain();
    r->name = parts.back();
    r->params = params();
    if (r->isFunction) {
        expect("RETURN");
        r->returns = typeSpec();
    }
    // The loop body is empty because accept() already consumes each attribute word.
    while (accept("DETERMINISTIC") || accept("PIPELINED") || accept("PARALLEL_ENABLE") || accept("RESULT_CACHE")) {
    }
    return r;
}

void P::routineBody(Routine& r) {
    // Parameters get their own scope around the body, with DATE parameters marked DateVar so that
    // substitute casts them. Popping the scope afterwards stops parameter names from leaking into
    // later routines.
    if (!accept("IS")) expect("AS");
    scopes_.emplace_back();
    for (const Param& prm : r.params)
        scopes_.back()[prm.name] = prm.type.kind == TypeSpec::Kind::Date ? NameKind::DateVar : NameKind::Var;
    r.block = block(true);
    scopes_.pop_back();
}

void P::declarations(Block& blk, bool packageLevel, std::vector<RoutineP>* routines) {
    // Reads declarations until BEGIN, END or end of input. At package level, names go into the
    // pkg* sets rather than scopes_, and package exceptions are not scoped at all. blk.order
    // records ('c', index) or ('v', index), keeping the declaration order across the separate
    // cursor and variable lists.
    for (;;) {
        const Token& t = peek();
        if (t.is("BEGIN") || t.is("END") || atEnd()) return;
        if (t.is("PRAGMA")) {
            ++p_;
            if (accept("EXCEPTION_INIT")) {
                expectOp("(");
                std::string ex = name();
                expectOp(",");
                bool neg = acceptOp("-");
                if (peek().kind != TokenKind::Number || peek().text.size() > 5 ||
                    peek().text.find_first_not_of("0123456789") != std::string::npos)
                    fail("an error number");
                int code = std::atoi(next().text.c_str());
                expectOp(")");
                blk.exceptions[ex] = neg ? code : -code;
            } else {
                while (!atEnd() && !peek().isOp(";")) ++p_;
            }
            expectOp(";");
            continue;
        }
        if (t.is("CURSOR")) {
            ++p_;
            CursorDecl c;
            c.name = name();
            c.params = params();
            if (accept("RETURN")) typeSpec();
            expect("IS");
            // Cursor parameters are in scope only while the query is substituted. The query runs
            // to `;`, because skipExpr has no other stop.
            scopes_.emplace_back();
            for (const Param& prm : c.params) scopes_.back()[prm.name] = NameKind::Var;
            std::size_t b = p_;
            std::size_t e = skipExpr({}, {});
            if (e == b) fail("SELECT");
            c.query.line = t_[b].line;
            c.query.col = t_[b].column;
            substitute(b, e, true, c.query);
            scopes_.pop_back();
            expectOp(";");
            if (packageLevel)
                pkgCursors_.insert(c.name);
            else
                scopes_.back()[c.name] = NameKind::Cursor;
            // The index is taken before push_back, so it points at the cursor that is being added.
            blk.order.emplace_back('c', static_cast<int>(blk.cursors.size()));
            blk.cursors.push_back(std::move(c));
            continue;
        }
        if (t.is("PROCEDURE") || t.is("FUNCTION")) {
            // Only the package level passes a routines list, so a PROCEDURE or FUNCTION inside a
            // block's declarations fails here.
            if (!routines) fail("a declaration");
            RoutineP r = routineHead();
            // A head followed by `;` is a spec entry or forward declaration and is stored without
            // a block. parseUnit later drops such entries from a body.
            if (acceptOp(";")) {  // forward declaration or header
                routines->push_back(r);
                continue;
            }
            routineBody(*r);
            endName();
            expectOp(";");
            routines->push_back(r);
            continue;
        }
        if (t.is("TYPE") || t.is("SUBTYPE")) fail("a supported declaration (TYPE is not supported)");
        VarDecl v;
        v.name = name();
        if (accept("EXCEPTION")) {
            expectOp(";");
            if (!blk.exceptions.count(v.name)) blk.exceptions[v.name] = 0;
            if (!packageLevel) scopes_.back()[v.name] = NameKind::Exception;
            continue;
        }
        v.constant = accept("CONSTANT");
        v.type = typeSpec();
        if (v.type.blankPadded && v.type.maxLength == 0) v.type.maxLength = 1;  // CHAR is CHAR(1)
        // NOT NULL is accepted but not recorded in the declaration.
        if (accept("NOT")) expect("NULL");
        // An initialiser runs up to `;`.
        if (accept("DEFAULT") || acceptOp(":=")) v.init = exprUntil({}, {});
        expectOp(";");
        if (packageLevel) {
            pkgVars_.insert(v.name);
            if (v.type.kind == TypeSpec::Kind::Date) pkgDateVars_.insert(v.name);
        } else {
            scopes_.back()[v.name] = v.type.kind == TypeSpec::Kind::Record ? NameKind::Record
                                     : v.type.kind == TypeSpec::Kind::Date ? NameKind::DateVar
                                                                           : NameKind::Var;
        }
        blk.order.emplace_back('v', static_cast<int>(blk.vars.size()));
        blk.vars.push_back(std::move(v));
    }
}

// [DECLARE decls] BEGIN stmts [EXCEPTION handlers] END
BlockP P::block(bool hasDeclare) {
    // The block opens its own scope, used by its declarations and popped at END. An optional label
    // after END and the closing `;` are left for the caller. Handler names are joined chains, e.g.
    // `NO_DATA_FOUND` or `pkg.err`, and OR lists several names in one handler.
    auto blk = std::make_shared<Block>();
    scopes_.emplace_back();
    if (hasDeclare) declarations(*blk, false, nullptr);
    expect("BEGIN");
    blk->body = statements();
    if (accept("EXCEPTION")) {
        while (accept("WHEN")) {
            Handler h;
            do {
                std::vector<std::string> parts = chain();
                h.names.push_back(join(parts));
            } while (accept("OR"));
            expect("THEN");
            h.body = statements();
            blk->handlers.push_back(std::move(h));
        }
        // EXCEPTION must be followed by at least one WHEN.
        if (blk->handlers.empty()) fail("WHEN");
    }
    expect("END");
    scopes_.pop_back();
    return blk;
}

StmtList P::statements() {
    // Stops before words that end or continue an enclosing construct. An empty list fails, so
    // `BEGIN END;` is refused and `NULL;` is needed instead.
    StmtList out;
    for (;;) {
        const Token& t = peek();
        if (atEnd() || t.is("END") || t.is("EXCEPTION") || t.is("ELSIF") || t.is("ELSE") || t.is("WHEN")) break;
        out.push_back(statement());
    }
    if (out.empty()) fail("a statement");
    return out;
}

Target P::target() {
    // The extent is `:b` or `:NEW.col` for binds, or a dotted chain for names. tryRef must cover
    // exactly that extent and yield a writable kind; otherwise the result is PLS-00201, e.g. for
    // an undeclared `x := 1` or for `c%ROWCOUNT := 1`. statement is false here, so a column can
    // never take the place of a target.
    std::size_t b = p_;
    std::size_t k = p_;
    std::size_t e = k;
    // extent of the target: a chain or :NEW.col
    if (peek().kind == TokenKind::Bind) {
        e = k + 1;
        if (t_[e].isOp(".") && isName(t_[e + 1])) e += 2;
    } else {
        if (!isName(peek())) fail("an identifier");
        e = k + 1;
        while (t_[e].isOp(".") && isName(t_[e + 1])) e += 2;
    }
    Ref ref;
    std::size_t kk = b;
    stmtCols_.reset();
    if (!tryRef(kk, e, ref, b, false) || kk != e ||
        (ref.kind != Ref::Kind::Var && ref.kind != Ref::Kind::PkgVar && ref.kind != Ref::Kind::HostBind &&
         ref.kind != Ref::Kind::TriggerRow)) {
        throw Error(6550, "line " + std::to_string(t_[b].line) + ", column " + std::to_string(t_[b].column) +
                              ":\nPLS-00201: identifier '" + std::string(src_.substr(t_[b].offset, t_[e - 1].offset + t_[e - 1].length - t_[b].offset)) +
                              "' must be declared");
    }
    p_ = e;
    return Target{ref};
}

void P::callArgs(Stmt& s) {
    // `p => expr` sets a name, and positional arguments get an empty name. The args, argNames,
    // argIsTarget and argTargets vectors grow in step, one entry per argument. An argument counts
    // as a target only when it is a lone variable, package variable, bind or trigger column;
    // otherwise an empty Ref is stored.
    if (!acceptOp("(")) return;
    if (acceptOp(")")) return;
    do {
        std::string argName;
        if (isName(peek()) && peek(1).isOp("=>")) {
            argName = name();
            ++p_;
        }
        std::size_t b = p_;
        ExprP x = exprUntil({}, {",", ")"});
        (void)b;
        s.args.push_back(x);
        s.argNames.push_back(argName);
        bool isTarget = x->form == Expr::Form::Ref &&
                        (x->ref.kind == Ref::Kind::Var || x->ref.kind == Ref::Kind::PkgVar ||
                         x->ref.kind == Ref::Kind::HostBind || x->ref.kind == Ref::Kind::TriggerRow);
        s.argIsTarget.push_back(isTarget);
        s.argTargets.push_back(Target{isTarget ? x->ref : Ref{}});
    } while (acceptOp(","));
    expectOp(")");
}

StmtP P::sqlStatement(bool selectInto) {
    // The statement text runs to `;`. The INTO that counts is the first one outside parentheses.
    auto s = std::make_shared<Stmt>();
    s->line = peek().line;
    s->col = peek().column;
    std::size_t b = p_;
    std::size_t e = skipExpr({}, {});
    s->kind = Stmt::Kind::Sql;
    s->sql.line = s->line;
    s->sql.col = s->col;
    if (selectInto) {
        // SELECT list INTO targets FROM ...: the INTO part is PL/SQL, the rest is SQL.
        std::size_t into = e;
        int depth = 0;
        for (std::size_t k = b; k < e; ++k) {
            if (t_[k].isOp("(")) ++depth;
            if (t_[k].isOp(")")) --depth;
            if (depth == 0 && t_[k].is("INTO")) {
                into = k;
                break;
            }
        }
        // Without a top-level INTO, a SELECT is kept as a plain Sql statement.
        if (into < e) {
            s->kind = Stmt::Kind::SelectInto;
            p_ = into + 1;
            do s->into.push_back(target());
            while (acceptOp(","));
            // The text right after the INTO targets must be FROM; the INTO clause itself is
            // dropped from the SQL.
            if (!peek().is("FROM")) fail("FROM");
            std::size_t from = p_;
            substitute(b, into, true, s->sql);
            // the statement's columns count over the whole text, so resolve the rest in one more pass
            SqlText rest;
            // The second pass starts from the select list's refs, so its numbering continues from
            // there and shared names keep their index. If the select list used `:zx_v0`, a new
            // variable in WHERE becomes `:zx_v1`.
            rest.refs = s->sql.refs;
            substitute(from, e, true, rest);
            s->sql.text += " " + rest.text;
            s->sql.refs = rest.refs;
            p_ = e;
            expectOp(";");
            return s;
        }
    }
    substitute(b, e, true, s->sql);
    p_ = e;
    expectOp(";");
    return s;
}

StmtP P::statement() {
    // nested blocks and loops recurse: a text nested deeper than any program is refused, not a crash
    struct Depth {
        // The guard decrements in its destructor, so the count is also restored when a parse error
        // is thrown.
        int& d;
        explicit Depth(int& x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);
    // Once the nesting depth passes 200, parsing stops with PLS-00123 instead of recursing
    // further.
    if (depth_ > 200) {
        const Token& t = peek();
        throw Error(6550, "line " + std::to_string(t.line) + ", column " + std::to_string(t.column) +
                              ":\nPLS-00123: program too large (nesting)");
    }
    // `<<label>>` prefixes are read and discarded.
    while (peek().isOp("<") && peek(1).isOp("<")) {  // <<label>>
        p_ += 2;
        name();
        expectOp(">");
        expectOp(">");
    }
    auto s = std::make_shared<Stmt>();
    const Token& t = peek();
    s->line = t.line;
    s->col = t.column;
    if (t.is("DECLARE") || t.is("BEGIN")) {
        bool decl = accept("DECLARE");
        s->kind = Stmt::Kind::Block;
        s->block = block(decl);
        endName();
        expectOp(";");
        return s;
    }
    // `NULL;` leaves the statement at its default kind.
    if (accept("NULL")) {
        expectOp(";");
        return s;
    }
    // Conditions and bodies are kept in parallel lists; an ELSE adds one more body than there are
    // conditions. For example, IF/ELSIF/ELSE gives 2 conditions and 3 bodies.
    if (accept("IF")) {
        s->kind = Stmt::Kind::If;
        do {
            s->conds.push_back(exprUntil({"THEN"}));
            expect("THEN");
            s->bodies.push_back(statements());
        } while (accept("ELSIF"));
        if (accept("ELSE")) s->bodies.push_back(statements());
        expect("END");
        expect("IF");
        expectOp(";");
        return s;
    }
    if (t.is("LOOP") || t.is("WHILE") || t.is("FOR")) {
        // The loop scope holds the loop variable and is popped after END LOOP, so the variable is
        // not visible after the loop.
        scopes_.emplace_back();
        if (accept("WHILE")) {
            s->kind = Stmt::Kind::While;
            s->expr = exprUntil({"LOOP"});
        } else if (accept("FOR")) {
            s->name = name();
            expect("IN");
            // `FOR r IN (SELECT ...)` uses an inline query, and r is scoped as a Record so that
            // `r.col` resolves.
            if (peek().isOp("(") && (peek(1).is("SELECT") || peek(1).is("WITH"))) {
                s->kind = Stmt::Kind::ForCursor;
                ++p_;
                std::size_t b = p_;
                std::size_t e = skipExpr({}, {});
                s->sql.line = t_[b].line;
                s->sql.col = t_[b].column;
                substitute(b, e, true, s->sql);
                p_ = e;
                expectOp(")");
                scopes_.back()[s->name] = NameKind::Record;
            } else if (isName(peek()) && isCursor(sql::identifierName(peek())) && !peek(1).isOp("..")) {
                s->kind = Stmt::Kind::ForCursor;
                s->cursor = name();
                callArgs(*s);
                scopes_.back()[s->name] = NameKind::Record;
            } else {
                s->kind = Stmt::Kind::ForRange;
                s->reverse = accept("REVERSE");
                // The lower bound stops at `..` and the upper bound at LOOP. REVERSE is read
                // before both.
                s->lo = exprUntil({}, {".."});
                expectOp("..");
                s->hi = exprUntil({"LOOP"});
                scopes_.back()[s->name] = NameKind::Var;
            }
        } else {
            s->kind = Stmt::Kind::Loop;
        }
        expect("LOOP");
        s->body = statements();
        expect("END");
        expect("LOOP");
        endName();
        expectOp(";");
        scopes_.pop_back();
        return s;
    }
    if (accept("EXIT")) {
        s->kind = Stmt::Kind::Exit;
        // A label after EXIT is skipped and not kept.
        if (isName(peek()) && !peek().is("WHEN")) ++p_;  // label
        if (accept("WHEN")) s->expr = exprUntil({});
        expectOp(";");
        return s;
    }
    if (accept("RETURN")) {
        s->kind = Stmt::Kind::Return;
        // RETURN with no expression leaves expr empty; a function body and a procedure body are
        // parsed alike.
        if (!peek().isOp(";")) s->expr = exprUntil({});
        expectOp(";");
        return s;
    }
    if (accept("RAISE")) {
        s->kind = Stmt::Kind::Raise;
        // A bare RAISE leaves the name empty.
        if (!peek().isOp(";")) s->name = join(chain());
        expectOp(";");
        return s;
    }
    if (t.is("OPEN") || t.is("CLOSE")) {
        s->kind = t.is("OPEN") ? Stmt::Kind::Open : Stmt::Kind::Close;
        ++p_;
        s->name = name();
        // The error points at the name just read, which is why failAt is used instead of fail.
        if (!isCursor(s->name)) failAt(t_[p_ - 1], "a declared cursor");
        if (s->kind == Stmt::Kind::Open) callArgs(*s);
        expectOp(";");
        return s;
    }
    if (accept("FETCH")) {
        s->kind = Stmt::Kind::Fetch;
        s->name = name();
        if (!isCursor(s->name)) failAt(t_[p_ - 1], "a declared cursor");
        expect("INTO");
        do s->into.push_back(target());
        while (acceptOp(","));
        expectOp(";");
        return s;
    }
    if (t.is("COMMIT") || t.is("ROLLBACK")) {
        s->kind = t.is("COMMIT") ? Stmt::Kind::Commit : Stmt::Kind::Rollback;
        ++p_;
        accept("WORK");
        expectOp(";");
        return s;
    }
    // SAVEPOINT and SET TRANSACTION are skipped up to `;` and give a statement of the default
    // kind.
    if (t.is("SAVEPOINT") || (t.is("SET") && peek(1).is("TRANSACTION"))) {
        while (!atEnd() && !peek().isOp(";")) ++p_;
        expectOp(";");
        return s;
    }
    // The statement's text is an expression that runs up to `;`.
    if (t.is("EXECUTE") && peek(1).is("IMMEDIATE")) {
        p_ += 2;
        s->kind = Stmt::Kind::ExecImmediate;
        s->expr = exprUntil({});
        expectOp(";");
        return s;
    }
    if (t.is("SELECT") || t.is("WITH")) return sqlStatement(true);
    if (t.is("INSERT") || t.is("UPDATE") || t.is("DELETE") || t.is("MERGE") || t.is("LOCK"))
        return sqlStatement(false);
    // assignment or procedure call
    if (t.kind == TokenKind::Bind || isName(t)) {
        // Looks ahead past a target-shaped prefix to find `:=`, then rewinds so that target() or
        // chain() can read that prefix again.
        std::size_t save = p_;
        if (t.kind == TokenKind::Bind) {
            ++p_;
            // Steps over `.col` of `:NEW.col`.
            if (peek().isOp(".")) p_ += 2;
        } else {
            chain();
        }
        if (peek().isOp(":=")) {
            p_ = save;
            s->kind = Stmt::Kind::Assign;
            s->target = target();
            expectOp(":=");
            s->expr = exprUntil({});
            expectOp(";");
            return s;
        }
        p_ = save;
        // A bind can only be assigned, never called.
        if (t.kind == TokenKind::Bind) fail(":=");
        s->kind = Stmt::Kind::Call;
        // e.g. `pkg.proc(1, p => x);` gives name "pkg.proc", with the arguments read by callArgs.
        s->name = join(chain());
        callArgs(*s);
        expectOp(";");
        return s;
    }
    fail("a statement");
}

Unit P::parseUnit(const Package* header) {
    // The unit must use up every token: only one `;` and one `/` may follow it, and anything else
    // fails with end-of-file expected.
    Unit u;
    if (accept("CREATE")) {
        if (accept("OR")) expect("REPLACE");
        if (!accept("EDITIONABLE")) accept("NONEDITIONABLE");
    }
    auto qualify = [&](std::vector<std::string> parts) {
        // A single name is given the resolver's default schema; any name with more than two parts
        // fails.
        if (parts.size() == 1) parts.insert(parts.begin(), r_.defaultSchema());
        if (parts.size() != 2) fail("a name");
        u.schema = parts[0];
        u.name = parts[1];
    };
    if (accept("PACKAGE")) {
        bool body = accept("BODY");
        qualify(chain());
        pkg_ = u.schema + "." + u.name;
        auto pk = std::make_shared<Package>();
        pk->qualified = pkg_;
        pk->decls = std::make_shared<Block>();
        // A body needs its parsed spec. The spec's declaration block is copied, so body
        // declarations append to the spec's variables and cursors, and the spec's names fill the
        // package sets. A scan of the rest of the body also registers every routine it declares.
        if (body) {
            if (!header) throw Error(4063, "package body \"" + pkg_ + "\" has errors");
            *pk->decls = *header->decls;
            for (const auto& [n, r] : header->routines) pkgRoutines_.insert(n);
            for (const auto& v : header->decls->vars) {
                pkgVars_.insert(v.name);
                if (v.type.kind == TypeSpec::Kind::Date) pkgDateVars_.insert(v.name);
            }
            for (const auto& c : header->decls->cursors) pkgCursors_.insert(c.name);
            // routines defined only in the body may be called before their definition
            for (std::size_t k = p_; k + 1 < t_.size(); ++k)
                if ((t_[k].is("FUNCTION") || t_[k].is("PROCEDURE")) && isName(t_[k + 1]))
                    pkgRoutines_.insert(sql::identifierName(t_[k + 1]));
        }
        // AUTHID clauses are read and ignored.
        while (accept("AUTHID") || accept("CURRENT_USER") || accept("DEFINER")) {
        }
        if (!accept("IS")) expect("AS");
        scopes_.emplace_back();
        std::vector<RoutineP> routines;
        declarations(*pk->decls, true, &routines);
        // Only a body may have an initialisation section.
        if (body && accept("BEGIN")) pk->init = statements();
        expect("END");
        endName();
        scopes_.pop_back();
        for (auto& r : routines) {
            // equal_range below shows that routines allows several entries per name, so overloads
            // with the same name are all kept.
            if (body && !r->block) continue;  // forward declaration
            pk->routines.emplace(r->name, r);
        }
        if (body) {
            // routines of the header without a body keep their declaration (calling one fails clearly)
            for (const auto& [n, r] : header->routines) {
                // A spec routine counts as defined when a body routine has the same name and the
                // same number of parameters. Parameter types are not compared.
                bool has = false;
                auto range = pk->routines.equal_range(n);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->params.size() == r->params.size()) has = true;
                if (!has) pk->routines.emplace(n, r);
            }
        }
        u.kind = body ? Unit::Kind::PackageBody : Unit::Kind::PackageSpec;
        u.package = pk;
    } else if (peek().is("PROCEDURE") || peek().is("FUNCTION")) {
        // The qualified name is read ahead and then rewound, because routineHead must start at the
        // PROCEDURE or FUNCTION keyword.
        std::size_t save = p_;
        ++p_;
        qualify(chain());
        p_ = save;
        RoutineP r = routineHead();
        routineBody(*r);
        endName();
        u.kind = r->isFunction ? Unit::Kind::Function : Unit::Kind::Procedure;
        u.routine = r;
    } else if (accept("TRIGGER")) {
        qualify(chain());
        auto tr = std::make_shared<Trigger>();
        tr->qualified = u.schema + "." + u.name;
        // Only BEFORE and AFTER are accepted, so any other timing fails here.
        if (accept("AFTER"))
            tr->before = false;
        else if (!accept("BEFORE"))
            fail("BEFORE AFTER");
        do {
            if (accept("INSERT")) {
                tr->onInsert = true;
            } else if (accept("DELETE")) {
                tr->onDelete = true;
            } else if (accept("UPDATE")) {
                tr->onUpdate = true;
                if (accept("OF")) {
                    do tr->updateOf.push_back(name());
                    while (acceptOp(","));
                }
            } else {
                fail("INSERT UPDATE DELETE");
            }
        } while (accept("OR"));
        expect("ON");
        tr->table = join(chain());
        if (accept("REFERENCING")) {
            // The REFERENCING aliases must themselves be NEW or OLD, so the row names cannot
            // actually be renamed.
            while (accept("NEW") || accept("OLD")) {
                expect("AS");
                std::string alias = name();
                if (alias != "NEW" && alias != "OLD") fail("NEW OLD");
            }
        }
        if (!accept("FOR")) fail("FOR EACH ROW (statement triggers are not supported)");
        expect("EACH");
        expect("ROW");
        // Set before WHEN and the body, so `:NEW.x`, `:OLD.x` and the dotless forms are recognised
        // in both.
        trigger_ = true;
        if (accept("WHEN")) {
            expectOp("(");
            tr->when = exprUntil({}, {")"});
            expectOp(")");
        }
        bool decl = accept("DECLARE");
        tr->block = block(decl);
        endName();
        u.kind = Unit::Kind::Trigger;
        u.trigger = tr;
    } else {
        bool decl = accept("DECLARE");
        if (!decl && !peek().is("BEGIN")) fail("DECLARE BEGIN");
        u.kind = Unit::Kind::Block;
        u.block = block(decl);
        endName();
        // Host binds are recorded only for anonymous blocks.
        u.hostBinds = hostBinds_;
    }
    acceptOp(";");
    acceptOp("/");
    if (!atEnd()) fail("end-of-file");
    return u;
}

}  // namespace

Unit parse(std::string_view source, Resolver& resolver, const Package* specOfBody) {
    // specOfBody must be the parsed spec when the source is a package body; otherwise it may be
    // null.
    P p(source, resolver);
    return p.parseUnit(specOfBody);
}

UnitHeader unitHeader(std::string_view source) {
    // Reads only the leading words, without building a tree. The kind stays empty for any other
    // unit. When the name has more than two parts, or no name follows, the kind is cleared as
    // well. For example, `CREATE OR REPLACE PACKAGE BODY hr.pkg` gives kind "PACKAGE BODY" with
    // schema hr and name pkg.
    UnitHeader h;
    std::vector<Token> toks;
    for (Token& t : sql::tokenize(source))
        if (!t.isComment()) toks.push_back(std::move(t));
    std::size_t k = 0;
    auto is = [&](const char* w) { return k < toks.size() && toks[k].is(w); };
    if (is("CREATE")) {
        ++k;
        // Two tokens are skipped, OR and the word that follows it, without checking that word.
        if (is("OR")) k += 2;
        if (is("EDITIONABLE") || is("NONEDITIONABLE")) ++k;
    }
    if (is("PACKAGE")) {
        ++k;
        h.kind = "PACKAGE";
        if (is("BODY")) {
            ++k;
            h.kind = "PACKAGE BODY";
        }
    } else if (is("PROCEDURE") || is("FUNCTION") || is("TRIGGER") || is("SEQUENCE") || is("ROLE") || is("USER")) {
        h.kind = toUpper(toks[k].text);
        ++k;
    } else {
        return h;
    }
    std::vector<std::string> parts;
    while (k < toks.size() && (toks[k].kind == TokenKind::Identifier || toks[k].kind == TokenKind::QuotedIdentifier)) {
        parts.push_back(sql::identifierName(toks[k]));
        ++k;
        // Reading stops at the first name that is not followed by a dot.
        if (k < toks.size() && toks[k].isOp(".")) ++k; else break;
    }
    if (parts.size() == 2) {
        h.schema = parts[0];
        h.name = parts[1];
    } else if (parts.size() == 1) {
        h.name = parts[0];
    } else {
        h.kind.clear();
    }
    return h;
}

}  // namespace oracle::plsql
