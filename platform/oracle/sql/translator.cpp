/*
 * Turns one Oracle SQL statement into SQLite SQL and records how the caller must bind and read it.
 * translate() tokenizes the text and classifies it by its leading keywords. A query or DML
 * statement goes through Parser, then through an Emitter that walks the tree with a chain of
 * Scopes holding the FROM sources of each query level. The Emitter writes SQL text and fills the
 * Translation with bind names, bind hints and the hidden parameters that carry bound-value kinds
 * or a run number. DDL is rewritten token by token instead. Hidden parameters are numbered after
 * the binds, so a statement that needs any is translated a second time once the bind count is
 * known.
 */
#include "platform/oracle/sql/translator.h"

#include "platform/oracle/sql/builtins.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sql/parser.h"
#include "platform/oracle/sql/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace oracle::sql {

// Out-of-line defaulted destructors of the Catalog and FunctionHost base classes.
Catalog::~Catalog() = default;
FunctionHost::~FunctionHost() = default;

namespace {

// Schemas tried in this order for an unqualified table name (Catalog::resolveTable); DDL rewrites
// only names qualified by one of these.
constexpr std::array<std::string_view, 6> kSchemas = {"ZEPRA", "ZEPRA_MAT", "ZEPRA_VEN", "ZEPRA_PCP", "ZEPRA_FIS", "ZEPRA_PEC"};

// Exact comparison, so the caller must pass the name already upper-cased, as identifierName does
// for unquoted tokens.
bool isSchema(std::string_view upperName) {
    return std::find(kSchemas.begin(), kSchemas.end(), upperName) != kSchemas.end();
}

// Wraps s in q and doubles every q inside it, the way SQL escapes a quote, e.g. quoteWith("it's",
// '\'') gives 'it''s'.
std::string quoteWith(std::string_view s, char q) {
    std::string r(1, q);
    for (char c : s) {
        if (c == q) r += q;
        r += c;
    }
    r += q;
    return r;
}
std::string quoteIdent(std::string_view s) { return quoteWith(s, '"'); }
std::string quoteString(std::string_view s) { return quoteWith(s, '\''); }

// Joins the first count parts with dots; a count beyond the vector's size is clipped, e.g.
// {"S","Q","NEXTVAL"} with count 2 gives "S.Q".
std::string joinName(const std::vector<std::string>& parts, std::size_t count) {
    std::string r;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i) r += '.';
        r += parts[i];
    }
    return r;
}

// Each part is put in double quotes as it stands, without doubling inner quotes; the result is
// only read by the ORA-00904 message below.
std::string quotedParts(const std::vector<std::string>& parts) {
    std::string r;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) r += '.';
        r += '"' + parts[i] + '"';
    }
    return r;
}

// Oracle's ORA-00904, naming the whole dotted reference, e.g. "T"."X": invalid identifier.
[[noreturn]] void invalidIdentifier(const std::vector<std::string>& parts) {
    throw Error(904, quotedParts(parts) + ": invalid identifier");
}

// %.17g prints enough digits for the double to read back unchanged; ".0" is added when the text
// has no point or exponent so SQLite takes it as a real, e.g. 3 prints "3" and becomes "3.0",
// while 1e+20 stays as printed.
std::string realLiteral(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s(buf);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

// Kind of a value during translation.
enum class VKind { Unknown, Number, Date, Text, Clob, Blob, RowId };

// Maps a declared column type to a VKind by prefix after upper-casing, tried in order: numeric
// names first, then dates, LOBs, binaries; anything left (VARCHAR2, CHAR) is Text. "NUMBER(10,2)"
// matches "NUMBER" and gives Number. Plain "LONG" is a Clob, while "LONG RAW" is not equal to
// "LONG" and reaches the Blob test.
VKind kindFromDeclared(std::string_view declared) {
    std::string t = toUpper(declared);
    // rfind with position 0 can only match at the start, so this is a starts-with test.
    auto starts = [&](std::string_view p) { return t.rfind(p, 0) == 0; };
    if (starts("NUMBER") || starts("INT") || starts("FLOAT") || starts("DEC") || starts("NUMERIC") || starts("REAL") ||
        starts("DOUBLE") || starts("SMALLINT") || starts("BINARY_") || starts("NUM") || starts("PLS_INTEGER"))
        return VKind::Number;
    if (starts("DATE") || starts("TIMESTAMP")) return VKind::Date;
    if (starts("CLOB") || starts("NCLOB") || t == "LONG") return VKind::Clob;
    if (starts("BLOB") || starts("RAW") || starts("LONG RAW")) return VKind::Blob;
    return VKind::Text;
}

// Kind reported to the caller for a result column; Unknown, Text and RowId all become String.
static ColumnKind toColumnKind(VKind k) {
    switch (k) {
        case VKind::Number: return ColumnKind::Float;
        case VKind::Date: return ColumnKind::DateTime;
        case VKind::Clob: return ColumnKind::Memo;
        case VKind::Blob: return ColumnKind::Blob;
        default: return ColumnKind::String;
    }
}

// Kind of a value returned by a stored function; the default branch turns every other ColumnKind
// into Text.
static VKind fromColumnKind(ColumnKind k) {
    switch (k) {
        case ColumnKind::Float: return VKind::Number;
        case ColumnKind::DateTime: return VKind::Date;
        case ColumnKind::Memo: return VKind::Clob;
        case ColumnKind::Blob: return VKind::Blob;
        default: return VKind::Text;
    }
}

// Tables live in SQLite under one name: an empty schema gives the table name alone, otherwise the
// upper-cased schema, a dollar sign and the table as given, e.g. ("s", "T") gives "S$T".
std::string sqliteTableName(std::string_view schema, std::string_view table) {
    if (schema.empty()) return std::string(table);
    std::string s = toUpper(schema);
    return s + "$" + std::string(table);
}

// A dotted name is taken as already qualified. Otherwise each schema of kSchemas is tried in order
// and the first one whose tableColumns succeeds wins; with no hit the bare name comes back, so the
// caller's own tableColumns lookup decides. cols is only scratch space for the probe.
std::string Catalog::resolveTable(std::string_view name) const {
    if (name.find('.') != std::string_view::npos) return std::string(name);
    std::vector<ColumnInfo> cols;
    for (std::string_view s : kSchemas) {
        std::string q = std::string(s) + "." + std::string(name);
        if (tableColumns(q, cols)) return q;
    }
    return std::string(name);
}

namespace {

// A column visible through a Source; kind comes from the declared type for tables and from the
// subquery's result for derived tables.
struct Col {
    std::string name;
    VKind kind;
    int kindBind = -1;  // kind Unknown: the bind whose value decides it at run time
};

// One entry of a FROM list as the resolver sees it; an alias hides tableName from qualified
// references (findColumn).
struct Source {
    std::string alias;      // visible name; empty for none
    std::string tableName;  // "SCHEMA.TABLE" or "TABLE" for a table, empty for derived
    std::string sqlAlias;   // what the emitted SQL calls it
    std::vector<Col> cols;
    bool isTable = false;
};

// The sources of one query level; parent links to the enclosing query so correlated names resolve
// from the inside out.
struct Scope {
    std::vector<Source> sources;
    const Scope* parent = nullptr;
};

// A translated expression: its SQL text plus what coerce() and the kind rules need to know about
// where it came from.
struct Out {
    std::string sql;
    VKind kind = VKind::Unknown;
    const Expr* stringLiteral = nullptr;  // the expression is a text literal
    int bind = -1;                        // the expression is this bind (0-based)
    bool column = false;                  // a plain column reference (has the column's affinity)
    int kindBind = -1;                    // kind Unknown: the bind whose value decides it at run time
};

// A translated query: SQL text with its result headings and kinds, kept in parallel (one entry per
// output column).
struct QueryResult {
    std::string sql;
    std::vector<std::string> names;
    std::vector<VKind> kinds;
    std::vector<int> kindBinds;  // parallel to kinds (Out::kindBind)
    bool singleRow = false;      // the items are ORA_SINGLE_ROW(COUNT(*), ...) (Emitter::singleRowCore_)
};

// A function Oracle SQL may call by name.
const BuiltinFunction* findFunction(std::string_view upper) {
    // A builtin flagged Internal is treated as absent, so call() goes on to stored functions or
    // ORA-00904 for it.
    const BuiltinFunction* f = findBuiltin(upper);
    return f && !f->has(BuiltinFunction::Internal) ? f : nullptr;
}

// Declared ahead because atMostOneRow needs it before its definition.
static bool containsAggregate(const Expr& e);

// A query that cannot return more than one row: one aggregate row, or DUAL alone.
static bool atMostOneRow(const Query& query) {
    // A compound query (UNION, MINUS...) never counts as one row here.
    if (query.cores.size() != 1) return false;
    const SelectCore& c = query.cores[0];
    // HAVING or any aggregate item without GROUP BY yields exactly one row, e.g. SELECT COUNT(*)
    // FROM T.
    bool aggregate = c.having != nullptr;
    for (const SelectItem& it : c.items) aggregate = aggregate || containsAggregate(*it.expr);
    if (c.groupBy.empty() && aggregate) return true;
    // Otherwise only a single named DUAL source qualifies; a derived table or a join does not.
    return c.from.size() == 1 && !c.from[0].sub && c.from[0].name.size() == 1 && c.from[0].name[0] == "DUAL";
}

// Wraps one select item so a scalar subquery can check at run time that it read a single row.
std::string wrapSingleRow(const std::string& sql) { return "ORA_SINGLE_ROW(COUNT(*), " + sql + ")"; }

// Walks a parsed statement and writes SQLite SQL, recording binds and hints in tr_. One Emitter
// serves one statement: binds_, draws_ and the hidden parameter counter run across all its query
// levels, so a bind named twice shares one parameter. outerOk_ and singleRowCore_ are flags set
// around one specific call and cleared after it.
class Emitter {
public:
    // hiddenBase: parameters that carry the kind of a bound value are numbered after it
    // drawn: the sequences whose NEXTVAL the statement reads (their CURRVAL reads the same number);
    // bindUses: how many times each bind (upper case) stands in the statement
    Emitter(std::string_view src, const Catalog& catalog, const TranslateOptions& options, Translation& tr,
            int hiddenBase, std::set<std::string> drawn, std::map<std::string, int> bindUses)
        : src_(src), catalog_(catalog), options_(options), tr_(tr), hiddenBase_(hiddenBase), drawn_(std::move(drawn)),
          bindUses_(std::move(bindUses)) {}

    QueryResult query(const Query& q, const Scope* outer);
    std::string insert(const InsertStmt& s);
    std::string update(const UpdateStmt& s);
    std::string remove(const DeleteStmt& s);

private:
    QueryResult core(const SelectCore& c, const Scope* outer, Scope& scopeOut);
    Source tableSource(const TableRef& ref, const Scope* outer, std::string& fromSql);
    Out expr(const Expr& e, const Scope& scope);
    Out name(const Expr& e, const Scope& scope);
    Out call(const Expr& e, const Scope& scope);
    Out compare(const std::string& op, Out l, Out r);
    void coerce(Out& target, const Out& other);
    std::string textOf(const Out& o);
    int bindIndex(const std::string& name);
    std::string kindParam(int bind);
    std::string runParam();
    std::string singleRow(const QueryResult& q);
    std::string exprName(const Expr& e) const;
    std::string orderList(const std::vector<OrderItem>& items, const Scope& scope, const std::vector<std::string>* aliases);
    bool findColumn(const std::vector<std::string>& parts, const Scope& scope, Out& out);
    static void collectConjuncts(const Expr& e, std::vector<const Expr*>& out);
    // Sources of this query level named by the expression's columns (only (+) columns when markedOnly).
    void markedSources(const Expr& e, const Scope& scope, bool markedOnly, std::vector<std::size_t>& out) const;

    std::string_view src_;
    const Catalog& catalog_;
    const TranslateOptions& options_;
    Translation& tr_;
    // Upper-cased bind name to its 0-based index in tr_.bindNames; parameter ?n is index n-1.
    std::map<std::string, int> binds_;
    // Counter for the aliases D$1, D$2... given to derived tables written without an alias.
    int derived_ = 0;
    bool outerOk_ = false;  // emitting the ON condition made of (+) predicates
    std::map<const Expr*, std::pair<int, VKind>> nested_;  // outer calls of nested aggregates -> column of the grouped derived table
    // Hidden parameters get numbers hiddenBase_ + 1, + 2, ... so they follow the statement's
    // binds.
    int hiddenBase_ = 0;
    // Hidden parameters handed out so far.
    int hiddenCount_ = 0;
    // the next core is a scalar subquery's: it wraps its items in ORA_SINGLE_ROW when it can
    bool singleRowCore_ = false;
    std::set<std::string> drawn_;
    std::map<std::string, int> draws_;  // NEXTVALs of each sequence written so far
    std::map<std::string, int> bindUses_;
};

// Case-insensitive: :a and :A share one index. A new name is appended as written together with an
// empty hint, which keeps bindNames and bindHints parallel.
int Emitter::bindIndex(const std::string& name) {
    std::string key = toUpper(name);
    auto it = binds_.find(key);
    if (it != binds_.end()) return it->second;
    int i = static_cast<int>(tr_.bindNames.size());
    tr_.bindNames.push_back(name);
    tr_.bindHints.emplace_back();
    binds_[key] = i;
    return i;
}

// The parameter that receives the kind of the value bound to a bind (BindHint::kindParam).
std::string Emitter::kindParam(int bind) {
    // A kindParam of 0 means none yet, so each bind gets at most one. With hiddenBase_ 3, the
    // first bind asked for gets ?4, a second one ?5, and the first again ?4.
    int& k = tr_.bindHints[static_cast<std::size_t>(bind)].kindParam;
    if (k == 0) k = hiddenBase_ + ++hiddenCount_;
    return "?" + std::to_string(k);
}

// The parameter that receives the statement's run number (Translation::runParam).
std::string Emitter::runParam() {
    // One run-number parameter per statement, allocated on first need from the same counter as the
    // kind parameters.
    if (tr_.runParam == 0) tr_.runParam = hiddenBase_ + ++hiddenCount_;
    return "?" + std::to_string(tr_.runParam);
}

// A scalar subquery: more than one row is ORA-01427, none is NULL. ORA_SINGLE_ROW(COUNT(*), x) gives
// x when the query read one row: the subquery becomes an aggregate query whose x (not aggregated)
// is the value of that row. A plain core took it around its items already (core()); any other query
// is read through it, two rows at most. A query that cannot return more than one row (one aggregate
// row, DUAL) is left as it is.
std::string Emitter::singleRow(const QueryResult& q) {
    // the outer query names the columns: every name once, or SQLite would rename them
    for (std::size_t i = 0; i < q.names.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (q.names[i] == q.names[k]) return "(" + q.sql + ")";
    // Example: names A and B over query S give (SELECT ORA_SINGLE_ROW(COUNT(*), "A"),
    // ORA_SINGLE_ROW(COUNT(*), "B") FROM (S LIMIT 2)); two rows are enough to tell one from many.
    std::string sql = "(SELECT ";
    for (std::size_t i = 0; i < q.names.size(); ++i) sql += (i ? ", " : "") + wrapSingleRow(quoteIdent(q.names[i]));
    return sql + " FROM (" + q.sql + " LIMIT 2))";
}

// Oracle's heading of an expression without alias: the text upper-cased, blanks removed outside literals.
std::string Emitter::exprName(const Expr& e) const {
    // The span [begin, end) of the source is clamped to its size. Quote characters toggle the
    // in-literal states; inside them characters are kept, outside blanks are dropped and ASCII
    // letters upper-cased, e.g. nvl(a, 'x y') becomes NVL(A,'x y').
    std::string_view s = src_.substr(std::min(e.begin, src_.size()), e.end > e.begin ? e.end - e.begin : 0);
    std::string r;
    bool inString = false, inQuoted = false;
    for (char c : s) {
        if (!inQuoted && c == '\'') inString = !inString;
        else if (!inString && c == '"') inQuoted = !inQuoted;
        if (inString || inQuoted) {
            r += c;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        r += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Double quotes are removed only after the loop so quoted names keep their case, e.g. "Ab".c
    // gives AbC; the heading is then cut to 128 bytes.
    r.erase(std::remove(r.begin(), r.end(), '"'), r.end());
    if (r.size() > 128) r.resize(128);
    return r;
}

std::string Emitter::textOf(const Out& o) {
    // operands of || and LIKE become text as Oracle converts them
    if (o.kind == VKind::Date) return "ORA_DATE_TEXT(" + o.sql + ")";
    return o.sql;
}

// Makes target fit a comparison with other. Against a date, a text literal is parsed now with
// options_.dateFormat into a numeric date literal, and a bind is flagged comparedWithDate. Against
// a number, a text literal must be numeric (ORA-01722 at translation), and a bind is either
// flagged or wrapped in TO_NUMBER. Other kinds leave target as it is.
void Emitter::coerce(Out& target, const Out& other) {
    if (other.kind == VKind::Date) {
        if (target.stringLiteral) {
            // parseDate's result is written as a real literal (realLiteral), the numeric form
            // dates take in the emitted SQL.
            double d = parseDate(target.stringLiteral->text, options_.dateFormat);
            target.sql = realLiteral(d);
            target.kind = VKind::Date;
            target.stringLiteral = nullptr;
        } else if (target.bind >= 0) {
            tr_.bindHints[static_cast<std::size_t>(target.bind)].comparedWithDate = true;
        }
    } else if (other.kind == VKind::Number) {
        if (target.stringLiteral) {
            double v;
            if (!textToNumber(target.stringLiteral->text, v)) throw Error(1722, "invalid number");
            target.sql = target.stringLiteral->text;
            // keep the literal's own spelling when it is a plain number
            if (!textToNumber(target.sql, v)) target.sql = realLiteral(v);
            else {
                // Blanks are dropped and the literal parenthesized, so '12' becomes (12) and a
                // sign stays with its digits.
                std::string t = target.sql;
                t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                target.sql = t.empty() ? realLiteral(v) : ("(" + t + ")");
            }
            target.kind = VKind::Number;
            target.stringLiteral = nullptr;
        } else if (target.bind >= 0) {
            // Oracle converts the text to a number: ORA-01722 when it is none (a column's affinity
            // would only make the comparison false). A bind the statement reads only here converts
            // when it is bound, which costs a keyed statement nothing.
            const std::string& name = tr_.bindNames[static_cast<std::size_t>(target.bind)];
            // operator[] yields 0 for a name not counted, which takes the TO_NUMBER branch.
            if (other.column && bindUses_[toUpper(name)] == 1)
                tr_.bindHints[static_cast<std::size_t>(target.bind)].comparedWithNumber = true;
            else
                target.sql = "TO_NUMBER(" + target.sql + ")";
        }
    }
}

// Two text literals compare as CHAR values, blank-padded: trailing blanks do not count ('a' = 'a ').
static void blankPadded(std::vector<Out*> literals) {
    // Only when every operand is a text literal; one column or bind among them leaves all text
    // unchanged.
    for (const Out* o : literals)
        if (!o->stringLiteral) return;
    for (Out* o : literals) {
        std::string t = o->stringLiteral->text;
        // find_last_not_of gives npos for an all-blank literal, and npos + 1 wraps to 0, so '   '
        // becomes ''.
        t.erase(t.find_last_not_of(' ') + 1);
        o->sql = quoteString(t);
    }
}

// Padding first, then coercion in both directions, so whichever side is a text literal or bind
// adapts to the other's kind. The result is a truth value, typed Number.
Out Emitter::compare(const std::string& op, Out l, Out r) {
    blankPadded({&l, &r});
    coerce(l, r);
    coerce(r, l);
    Out o;
    o.sql = "(" + l.sql + " " + op + " " + r.sql + ")";
    o.kind = VKind::Number;
    return o;
}

// Searches the innermost scope first and stops at the first level with a hit, so an inner column
// hides an outer one of the same name. One part matches every source; two match the alias, or for
// an unaliased source the table name with or without schema; three match only schema.table of an
// unaliased source. Two hits on one level raise ORA-00918, e.g. X in FROM A, B when both have X.
bool Emitter::findColumn(const std::vector<std::string>& parts, const Scope& scope, Out& out) {
    for (const Scope* sc = &scope; sc; sc = sc->parent) {
        const Source* hitSource = nullptr;
        const Col* hit = nullptr;
        int hits = 0;
        std::string col = parts.back();
        for (const Source& s : sc->sources) {
            bool matches;
            if (parts.size() == 1) matches = true;
            else if (parts.size() == 2) matches = s.alias.empty() ? (s.tableName == parts[0] || s.tableName.substr(s.tableName.find('.') + 1) == parts[0]) : s.alias == parts[0];
            else if (parts.size() == 3) matches = s.alias.empty() && s.tableName == parts[0] + "." + parts[1];
            else matches = false;
            if (!matches) continue;
            bool found = false;
            for (const Col& c : s.cols)
                if (c.name == col) {
                    hit = &c;
                    hitSource = &s;
                    ++hits;
                    found = true;
                    break;
                }
            // ROWID is a table pseudo-column: unqualified it resolves only when the level has a
            // single source; derived tables and DUAL have none.
            if (!found && col == "ROWID" && s.isTable && (parts.size() > 1 || sc->sources.size() == 1)) {
                out.sql = quoteIdent(s.sqlAlias) + ".rowid";
                out.kind = VKind::RowId;
                return true;
            }
            // A qualified name whose source lacks the column fails at once rather than trying
            // outer scopes.
            if (!found && parts.size() > 1) invalidIdentifier(parts);
        }
        if (hits > 1) throw Error(918, "column ambiguously defined");
        if (hits == 1) {
            out.sql = quoteIdent(hitSource->sqlAlias) + "." + quoteIdent(hit->name);
            out.kind = hit->kind;
            out.kindBind = hit->kindBind;
            out.column = true;
            return true;
        }
    }
    return false;
}

// Flattens nested ANDs into a list of conjuncts in written order, e.g. a AND (b AND c) gives a, b,
// c.
void Emitter::collectConjuncts(const Expr& e, std::vector<const Expr*>& out) {
    if (e.type == ExprType::Binary && e.text == "AND") {
        collectConjuncts(*e.args[0], out);
        collectConjuncts(*e.args[1], out);
    } else if (e.type == ExprType::Paren) {
        // "(a AND b)" splits too; anything else in parentheses stays whole
        const Expr& in = *e.args[0];
        if (in.type == ExprType::Binary && in.text == "AND")
            collectConjuncts(in, out);
        else
            out.push_back(&e);
    } else {
        out.push_back(&e);
    }
}

// Appends the index of the source on this level that each matching name belongs to; names of outer
// levels add nothing. An unqualified name goes to the first source that has a column of that name.
// For WHERE a.x = b.y(+), markedOnly gives [b] and the full search gives [a, b].
void Emitter::markedSources(const Expr& e, const Scope& scope, bool markedOnly, std::vector<std::size_t>& out) const {
    if (markedOnly && (e.type == ExprType::InList || e.type == ExprType::InQuery || (e.type == ExprType::Binary && e.text == "OR"))) {
        std::vector<std::size_t> inner;
        for (const auto& a : e.args) markedSources(*a, scope, true, inner);
        // Any (+) found below OR or IN makes the whole predicate invalid in Oracle.
        if (!inner.empty()) throw Error(1719, "outer join operator (+) not allowed in operand of OR or IN");
        return;
    }
    if (e.type == ExprType::Name && (e.outerMark || !markedOnly)) {
        const auto& parts = e.name;
        for (std::size_t i = 0; i < scope.sources.size(); ++i) {
            const Source& s = scope.sources[i];
            bool matches = false;
            if (parts.size() == 1) {
                for (const Col& c : s.cols) matches = matches || c.name == parts[0];
            } else if (parts.size() == 2) {
                matches = s.alias.empty() ? (s.tableName == parts[0] || s.tableName.substr(s.tableName.find('.') + 1) == parts[0])
                                          : s.alias == parts[0];
            } else if (parts.size() == 3) {
                matches = s.alias.empty() && s.tableName == parts[0] + "." + parts[1];
            }
            if (matches) {
                out.push_back(i);
                break;
            }
        }
        return;
    }
    for (const auto& a : e.args) markedSources(*a, scope, markedOnly, out);
    for (const auto& a : e.partitionBy) markedSources(*a, scope, markedOnly, out);
}

// Resolves a name in this order: sequence pseudo-columns, columns in scope, SYSDATE and its
// synonyms, USER, ROWNUM (rejected), a stored function called without parentheses, a host
// variable, then ORA-00904. A column named like SYSDATE therefore wins over the function.
Out Emitter::name(const Expr& e, const Scope& scope) {
    const auto& parts = e.name;
    Out out;
    // core() sets outerOk_ only while it writes the ON condition built from (+) predicates; a (+)
    // met anywhere else raises ORA-01719.
    if (e.outerMark && !outerOk_)
        throw Error(1719, "outer join operator (+) not allowed in operand of OR or IN");
    if (parts.size() >= 2 && (parts.back() == "NEXTVAL" || parts.back() == "CURRVAL")) {
        std::string seq = joinName(parts, parts.size() - 1);
        if (!catalog_.isSequence(seq)) throw Error(2289, "sequence does not exist");
        // Each NEXTVAL, and each CURRVAL of a sequence the statement also draws, gets its own draw
        // number, e.g. SELECT S.NEXTVAL, S.CURRVAL writes ORA_NEXTVAL('S', ?k, 1) and
        // ORA_NEXTVAL('S', ?k, 2).
        if (parts.back() == "NEXTVAL" || drawn_.count(seq)) {
            // one number per row however many times the row reads it (ORA_NEXTVAL)
            out.sql = "ORA_NEXTVAL(" + quoteString(seq) + ", " + runParam() + ", " + std::to_string(++draws_[seq]) + ")";
        } else {
            // A sequence not drawn by this statement reads its current value plainly.
            out.sql = "ORA_CURRVAL(" + quoteString(seq) + ")";
        }
        out.kind = VKind::Number;
        return out;
    }
    if (findColumn(parts, scope, out)) return out;
    // The pseudo-columns below are recognized only as single unqualified names.
    if (parts.size() == 1) {
        const std::string& n = parts[0];
        if (n == "SYSDATE" || n == "CURRENT_DATE" || n == "SYSTIMESTAMP" || n == "CURRENT_TIMESTAMP") {
            out.sql = "SYSDATE()";
            out.kind = VKind::Date;
            return out;
        }
        if (n == "USER") {
            out.sql = "USER()";
            out.kind = VKind::Text;
            return out;
        }
        if (n == "ROWNUM") throw Error(904, "\"ROWNUM\": invalid identifier (ROWNUM is not supported)");
    }
    std::string q = joinName(parts, parts.size());
    ColumnKind rk = ColumnKind::String;
    // rk keeps String when the catalog does not set it.
    if (catalog_.isStoredFunction(q, &rk)) {
        out.sql = "ORA_CALL(" + quoteString(q) + ")";
        out.kind = fromColumnKind(rk);
        return out;
    }
    // isVariable may be empty and is tested before it is called. A variable becomes a bind named
    // by the dotted text; bind and kindBind let its kind be settled when a value is bound.
    if (options_.isVariable && options_.isVariable(q)) {
        int i = bindIndex(q);
        out.sql = "?" + std::to_string(i + 1);
        out.bind = i;
        out.kindBind = i;
        return out;
    }
    invalidIdentifier(parts);
}

// A call to an aggregate builtin without OVER, and not one that exists only as a window function.
static bool isPlainAggregate(const Expr& e) {
    if (e.type != ExprType::Call || e.over || e.name.size() != 1) return false;
    const BuiltinFunction* f = findFunction(e.name[0]);
    return f && f->has(BuiltinFunction::Aggregate) && !f->has(BuiltinFunction::NeedsOver);
}

// Follows args only; e.query of a subquery is not visited, so an aggregate inside a subquery does
// not make the enclosing item an aggregate.
static bool containsAggregate(const Expr& e) {
    if (isPlainAggregate(e)) return true;
    if (e.type == ExprType::Subquery || e.type == ExprType::Exists || e.type == ExprType::InQuery) {
        for (const auto& a : e.args) if (containsAggregate(*a)) return true;
        return false;
    }
    for (const auto& a : e.args)
        if (containsAggregate(*a)) return true;
    return false;
}

// Aggregates whose argument holds an aggregate: MAX(SUM(x)) ... GROUP BY y.
static void nestedAggregates(const Expr& e, std::vector<const Expr*>& out) {
    if (isPlainAggregate(e)) {
        for (const auto& a : e.args)
            if (containsAggregate(*a)) {
                out.push_back(&e);
                return;
            }
        return;
    }
    if (e.type == ExprType::Subquery || e.type == ExprType::Exists || e.type == ExprType::InQuery) return;
    for (const auto& a : e.args) nestedAggregates(*a, out);
}

// Translates a function call. Arguments are translated before the function is looked up, so their
// binds get numbers in written order. Unknown or qualified names go to stored functions through
// ORA_CALL. For builtins, the emitted name may change with the first argument's kind, date
// arguments are coerced per the dateArgs mask, and the result kind follows f->result.
Out Emitter::call(const Expr& e, const Scope& scope) {
    Out out;
    auto nested = nested_.find(&e);
    // core() registered this call as the outer part of a nested aggregate: e.g. MAX(SUM(x))
    // registered as column 1 becomes MAX("N$"."N$1"). MIN and MAX keep the inner value's kind,
    // other aggregates give numbers.
    if (nested != nested_.end()) {
        // the inner aggregate was computed per group by the derived table "N$"
        out.sql = e.name[0] + "(" + (e.distinct ? "DISTINCT " : "") + "\"N$\".\"N$" + std::to_string(nested->second.first) + "\")";
        const std::string& fn = e.name[0];
        out.kind = (fn == "MIN" || fn == "MAX") ? nested->second.second : VKind::Number;
        return out;
    }
    std::vector<Out> args;
    for (const auto& a : e.args) args.push_back(expr(*a, scope));
    const BuiltinFunction* f = e.name.size() == 1 ? findFunction(e.name[0]) : nullptr;
    if (!f) {
        std::string q = joinName(e.name, e.name.size());
        ColumnKind rk = ColumnKind::String;
        // OVER, DISTINCT and * make no sense for a stored function and give ORA-00904 like an
        // unknown name.
        if (e.over || e.distinct || e.starArg || !catalog_.isStoredFunction(q, &rk)) invalidIdentifier(e.name);
        out.sql = "ORA_CALL(" + quoteString(q);
        for (auto& a : args) out.sql += ", " + a.sql;
        out.sql += ")";
        out.kind = fromColumnKind(rk);
        return out;
    }
    // A * argument counts as one, so COUNT(*) has n = 1; a negative maxArgs means no upper limit.
    int n = static_cast<int>(args.size()) + (e.starArg ? 1 : 0);
    if (n < f->minArgs || (f->maxArgs >= 0 && n > f->maxArgs)) throw Error(909, "invalid number of arguments");
    const bool aggregate = f->has(BuiltinFunction::Aggregate);
    if ((e.over || e.distinct || e.starArg) && !aggregate) invalidIdentifier(e.name);
    if (f->has(BuiltinFunction::NeedsOver) && !e.over) throw Error(30484, "missing OVER clause for this function");
    std::string fname(f->name);
    // functions whose meaning depends on the argument's kind
    if (fname == "TRUNC" && !args.empty() && args[0].kind == VKind::Date) fname = "ORA_TRUNC_DATE";
    else if (fname == "ROUND" && !args.empty() && args[0].kind == VKind::Date) fname = "ORA_ROUND_DATE";
    else if (fname == "TO_CHAR" && !args.empty() && args[0].kind == VKind::Date) {
        fname = "ORA_DATE_TEXT";
    } else if (fname == "TO_CHAR" && !args.empty() && args[0].kind == VKind::Unknown && args[0].kindBind >= 0) {
        // only the value bound tells a date from a number: its kind comes as the first argument
        fname = "ORA_TO_CHAR_BOUND";
        // Inserted in front: TO_CHAR(:d, 'fmt') becomes ORA_TO_CHAR_BOUND(?k, ?1, 'fmt') with ?k
        // the bind's kind parameter.
        Out k;
        k.sql = kindParam(args[0].kindBind);
        args.insert(args.begin(), std::move(k));
    } else if (fname == "TO_DATE" && args.size() == 1) {
        if (args[0].bind >= 0) tr_.bindHints[static_cast<std::size_t>(args[0].bind)].comparedWithDate = true;
    }
    // Bit i of dateArgs marks argument i as a date, checked for the first 8 only, after the
    // ORA_TO_CHAR_BOUND insertion shifted the list. A text literal there is parsed as a date now;
    // a bind is flagged for conversion when bound.
    for (std::size_t i = 0; i < args.size() && i < 8; ++i) {
        if (!(f->dateArgs & (1u << i))) continue;
        if (args[i].stringLiteral) {
            Out d;
            d.kind = VKind::Date;
            coerce(args[i], d);
        } else if (args[i].bind >= 0) {
            tr_.bindHints[static_cast<std::size_t>(args[i].bind)].comparedWithDate = true;
        }
    }
    // TextArgs functions get dates as text through textOf; other kinds pass as written.
    if (f->has(BuiltinFunction::TextArgs))
        for (auto& a : args) a.sql = textOf(a);
    out.sql = fname + "(";
    if (e.distinct) out.sql += "DISTINCT ";
    if (e.starArg) out.sql += "*";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out.sql += ", ";
        out.sql += args[i].sql;
    }
    out.sql += ")";
    // PARTITION BY and ORDER BY of a window are translated in the call's own scope; ORDER BY
    // positions are not applied here (null aliases).
    if (e.over) {
        out.sql += " OVER (";
        if (!e.partitionBy.empty()) {
            out.sql += "PARTITION BY ";
            for (std::size_t i = 0; i < e.partitionBy.size(); ++i) {
                if (i) out.sql += ", ";
                out.sql += expr(*e.partitionBy[i], scope).sql;
            }
        }
        if (!e.overOrder.empty()) {
            if (!e.partitionBy.empty()) out.sql += " ";
            out.sql += "ORDER BY " + orderList(e.overOrder, scope, nullptr);
        }
        out.sql += ")";
    }
    switch (f->result) {
        case ResultKind::Number: out.kind = VKind::Number; break;
        case ResultKind::Text: out.kind = VKind::Text; break;
        case ResultKind::Date: out.kind = VKind::Date; break;
        // FirstArg: an Unknown first argument passes its kindBind on, so the result's kind can be
        // decided when bound.
        case ResultKind::FirstArg:
            out.kind = args.empty() ? VKind::Unknown : args[0].kind;
            if (out.kind == VKind::Unknown && !args.empty()) out.kindBind = args[0].kindBind;
            break;
        case ResultKind::ResultArgs: {
            std::vector<std::size_t> idx;
            // Candidate result arguments: NVL 0 and 1; NVL2 1 and 2; DECODE the results at 2, 4,
            // ... and the default when the count is even. DECODE(x, 1, 'a', 2, 'b', 'c') has six
            // arguments, giving 2, 4, then 5.
            if (fname == "NVL") idx = {0, 1};
            else if (fname == "NVL2") idx = {1, 2};
            else if (fname == "DECODE") {
                for (std::size_t i = 2; i < args.size(); i += 2) idx.push_back(i);
                if (args.size() % 2 == 0) idx.push_back(args.size() - 1);
            } else {
                for (std::size_t i = 0; i < args.size(); ++i) idx.push_back(i);
            }
            // The first candidate with a known kind decides; failing that, the first one whose
            // kind waits on a bind.
            for (std::size_t i : idx)
                if (args[i].kind != VKind::Unknown) {
                    out.kind = args[i].kind;
                    break;
                }
            if (out.kind == VKind::Unknown)
                for (std::size_t i : idx)
                    if (args[i].kindBind >= 0) {
                        out.kindBind = args[i].kindBind;
                        break;
                    }
            // a text literal next to a date converts to the date
            if (out.kind == VKind::Date)
                for (std::size_t i : idx)
                    if (args[i].stringLiteral || args[i].bind >= 0) {
                        Out d;
                        d.kind = VKind::Date;
                        coerce(args[i], d);
                        // Clearing out.sql makes the generic branch below rebuild the call from
                        // the coerced arguments; DECODE is rebuilt anyway.
                        out.sql.clear();
                    }
            if (fname == "DECODE") {
                // A CASE keeps Oracle's order of evaluation: the results not chosen are never
                // evaluated (DECODE(0, 0, 1, 1/0) is 1). A column, bind or literal is written into
                // each test, so later searches are not evaluated either; any other expression is
                // computed once (a nested DECODE written into each test of the outer one would grow
                // the text exponentially, and a sequence or a subquery would run once per search).
                const Expr& x = *e.args[0];
                // The test value counts as simple when it is a column, a bind, a text literal, a
                // number or NULL.
                bool atom = args[0].column || args[0].bind >= 0 || args[0].stringLiteral ||
                            x.type == ExprType::Number || x.type == ExprType::Null;
                std::size_t i = 1;
                if (atom) {
                    // Example: DECODE(c, 1, 'a', 'z') gives CASE WHEN ORA_DECODE_MATCH("T"."C", 1)
                    // THEN 'a' ELSE 'z' END.
                    out.sql = "CASE";
                    for (; i + 1 < args.size(); i += 2)
                        out.sql += " WHEN ORA_DECODE_MATCH(" + args[0].sql + ", " + args[i].sql + ") THEN " + args[i + 1].sql;
                } else {
                    // The value and the search values go to ORA_DECODE_INDEX once, and the CASE
                    // selects by the returned position.
                    out.sql = "CASE ORA_DECODE_INDEX(" + args[0].sql;
                    for (; i + 1 < args.size(); i += 2) out.sql += ", " + args[i].sql;
                    out.sql += ")";
                    // Search k (1, 3, 5...) is result number (k + 1) / 2, i.e. 1, 2, 3...,
                    // matching the positions passed above.
                    for (std::size_t k = 1; k + 1 < args.size(); k += 2)
                        out.sql += " WHEN " + std::to_string((k + 1) / 2) + " THEN " + args[k + 1].sql;
                }
                // i stops at the first index with no pair after it; when the count is even that is
                // the default, e.g. four arguments leave i = 3.
                if (i < args.size()) out.sql += " ELSE " + args[i].sql;
                out.sql += " END";
            } else if (out.sql.empty()) {
                out.sql = fname + "(";
                for (std::size_t i = 0; i < args.size(); ++i) {
                    if (i) out.sql += ", ";
                    out.sql += args[i].sql;
                }
                out.sql += ")";
            }
            break;
        }
    }
    return out;
}

// Dispatches on the node type; every branch returns an Out whose kind the callers use for
// coercion, headings and reported column kinds.
Out Emitter::expr(const Expr& e, const Scope& scope) {
    Out o;
    switch (e.type) {
        case ExprType::Null:
            o.sql = "NULL";
            return o;
        case ExprType::Number:
            o.sql = e.text;
            // A number written as .5 becomes 0.5.
            if (o.sql[0] == '.') o.sql.insert(0, "0");
            o.kind = VKind::Number;
            return o;
        case ExprType::String:
            o.sql = quoteString(e.text);
            o.kind = VKind::Text;
            // Points at the node so coerce() can reparse the literal's own text as a date or
            // number.
            o.stringLiteral = &e;
            return o;
        case ExprType::Bind: {
            int i = bindIndex(e.text);
            // Parameters are 1-based: bind index 0 is ?1.
            o.sql = "?" + std::to_string(i + 1);
            o.bind = i;
            o.kindBind = i;
            return o;
        }
        case ExprType::Name:
            return name(e, scope);
        case ExprType::Star:
            throw Error(936, "missing expression");
        case ExprType::Call:
            return call(e, scope);
        case ExprType::Unary: {
            Out a = expr(*e.args[0], scope);
            if (e.text == "NOT") {
                o.sql = "(NOT " + a.sql + ")";
                o.kind = VKind::Number;
            } else {
                o.sql = "(" + e.text + a.sql + ")";
                // A sign keeps its operand's kind; an Unknown operand is taken as a number.
                o.kind = a.kind == VKind::Unknown ? VKind::Number : a.kind;
            }
            return o;
        }
        case ExprType::Binary: {
            const std::string& op = e.text;
            if (op == "AND" || op == "OR" || op == "+" || op == "-") {
                // a chain a AND b AND c (or a + b - c) is written flat: SQLite's parser stack is shallow
                std::vector<const Expr*> items;
                std::vector<std::string> ops;
                // Walks down the left spine collecting right operands, then reverses: ((a - b) +
                // c) collects c, b, a with ops +, - and ends as a - b + c. AND and OR chain only
                // with the same operator; + and - chain with each other.
                const Expr* cur = &e;
                bool additive = op == "+" || op == "-";
                while (cur->type == ExprType::Binary &&
                       (additive ? (cur->text == "+" || cur->text == "-") : cur->text == op)) {
                    items.push_back(cur->args[1].get());
                    ops.push_back(cur->text);
                    cur = cur->args[0].get();
                }
                items.push_back(cur);
                std::reverse(items.begin(), items.end());
                std::reverse(ops.begin(), ops.end());
                Out first = expr(*items[0], scope);
                o.sql = "(" + first.sql;
                VKind k = first.kind;
                for (std::size_t i = 1; i < items.size(); ++i) {
                    Out next = expr(*items[i], scope);
                    o.sql += " " + ops[i - 1] + " " + next.sql;
                    if (!additive) continue;
                    // Kinds follow Oracle date arithmetic: date - date is a number, date ± number
                    // and number + date are dates, anything else is a number.
                    if (k == VKind::Date && next.kind == VKind::Date)
                        k = ops[i - 1] == "-" ? VKind::Number : VKind::Date;
                    else if (k == VKind::Date || (next.kind == VKind::Date && ops[i - 1] == "+"))
                        k = VKind::Date;
                    else
                        k = VKind::Number;
                }
                o.sql += ")";
                o.kind = additive ? k : VKind::Number;
                return o;
            }
            // Both operands are translated here before the operator is checked; || reuses these
            // for the chain's ends when they are the same nodes.
            Out l = expr(*e.args[0], scope);
            Out r = expr(*e.args[1], scope);
            if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") return compare(op, l, r);
            if (op == "||") {
                // flatten a || b || c into one call
                o.sql = "ORA_CONCAT(";
                std::vector<std::string> parts;
                // left-deep chain: collect operands in order
                const Expr* cur = &e;
                std::vector<const Expr*> rights;
                while (cur->type == ExprType::Binary && cur->text == "||") {
                    rights.push_back(cur->args[1].get());
                    cur = cur->args[0].get();
                }
                parts.push_back(textOf(cur == e.args[0].get() ? l : expr(*cur, scope)));
                for (auto it = rights.rbegin(); it != rights.rend(); ++it)
                    parts.push_back(textOf(*it == e.args[1].get() ? r : expr(**it, scope)));
                for (std::size_t i = 0; i < parts.size(); ++i) o.sql += (i ? ", " : "") + parts[i];
                o.sql += ")";
                o.kind = VKind::Text;
                return o;
            }
            if (op == "/") {
                // Division goes through ORA_DIV instead of SQLite's /.
                o.sql = "ORA_DIV(" + l.sql + ", " + r.sql + ")";
                o.kind = VKind::Number;
                return o;
            }
            o.sql = "(" + l.sql + " " + op + " " + r.sql + ")";
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::Case: {
            // The args hold the optional operand first, then WHEN/THEN pairs, then the optional
            // ELSE; whenEnd excludes the ELSE.
            std::size_t i = 0;
            o.sql = "(CASE";
            Out operand;
            if (e.operand) {
                operand = expr(*e.args[0], scope);
                o.sql += " " + operand.sql;
                i = 1;
            }
            std::size_t whenEnd = e.args.size() - (e.elsePart ? 1 : 0);
            std::vector<Out> results;
            for (; i + 1 < whenEnd; i += 2) {
                Out w = expr(*e.args[i], scope);
                if (e.operand) {
                    // In a simple CASE each WHEN value is coerced to the operand's kind, as in an
                    // equality test.
                    coerce(w, operand);
                }
                Out t = expr(*e.args[i + 1], scope);
                results.push_back(t);
                o.sql += " WHEN " + w.sql + " THEN " + t.sql;
            }
            if (e.elsePart) {
                Out el = expr(*e.args.back(), scope);
                results.push_back(el);
                o.sql += " ELSE " + el.sql;
            }
            o.sql += " END)";
            // As in call(): the first result with a known kind decides, else the first whose kind
            // waits on a bind.
            for (auto& r : results)
                if (r.kind != VKind::Unknown) {
                    o.kind = r.kind;
                    break;
                }
            if (o.kind == VKind::Unknown)
                for (auto& r : results)
                    if (r.kindBind >= 0) {
                        o.kindBind = r.kindBind;
                        break;
                    }
            return o;
        }
        case ExprType::Between: {
            Out v = expr(*e.args[0], scope);
            Out lo = expr(*e.args[1], scope);
            Out hi = expr(*e.args[2], scope);
            blankPadded({&v, &lo, &hi});
            // The bounds adapt to the tested value first; the value then adapts to the low bound.
            coerce(lo, v);
            coerce(hi, v);
            coerce(v, lo);
            o.sql = "(" + v.sql + (e.negated ? " NOT" : "") + " BETWEEN " + lo.sql + " AND " + hi.sql + ")";
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::InList: {
            Out v = expr(*e.args[0], scope);
            std::vector<Out> items;
            for (std::size_t i = 1; i < e.args.size(); ++i) items.push_back(expr(*e.args[i], scope));
            // Padding applies only when the value and every item are text literals.
            std::vector<Out*> literals{&v};
            for (Out& it : items) literals.push_back(&it);
            blankPadded(literals);
            o.sql = "(" + v.sql + (e.negated ? " NOT IN (" : " IN (");
            for (std::size_t i = 0; i < items.size(); ++i) {
                Out& it = items[i];
                // A tuple on the left leaves the items as written, since they are not compared
                // with one value.
                if (e.args[0]->type != ExprType::Tuple) coerce(it, v);
                o.sql += (i ? ", " : "") + it.sql;
            }
            o.sql += "))";
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::InQuery: {
            Out v = expr(*e.args[0], scope);
            // The subquery gets this scope as its outer one, so it may name this query's columns.
            QueryResult q = query(*e.query, &scope);
            o.sql = "(" + v.sql + (e.negated ? " NOT IN (" : " IN (") + q.sql + "))";
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::Like: {
            Out v = expr(*e.args[0], scope);
            Out p = expr(*e.args[1], scope);
            // A number goes through TO_CHAR and a date through textOf before LIKE compares text.
            std::string vs = v.kind == VKind::Number ? "TO_CHAR(" + v.sql + ")" : textOf(v);
            o.sql = "(" + vs + (e.negated ? " NOT LIKE " : " LIKE ") + textOf(p);
            if (e.args.size() > 2) o.sql += " ESCAPE " + expr(*e.args[2], scope).sql;
            o.sql += ")";
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::IsNull: {
            Out v = expr(*e.args[0], scope);
            o.sql = "(" + v.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::Exists: {
            QueryResult q = query(*e.query, &scope);
            o.sql = "(EXISTS (" + q.sql + "))";
            o.kind = VKind::Number;
            return o;
        }
        case ExprType::Subquery: {
            // The flag is set just before query() so the subquery's only core takes it (core()
            // clears it at once); it is set only for a single core without ORDER BY. Otherwise, or
            // when the core could not wrap its items, the whole result goes through singleRow(). A
            // query that cannot return two rows gets no check at all.
            bool check = !atMostOneRow(*e.query);
            singleRowCore_ = check && e.query->cores.size() == 1 && e.query->orderBy.empty();
            QueryResult q = query(*e.query, &scope);
            singleRowCore_ = false;
            o.sql = check && !q.singleRow ? singleRow(q) : "(" + q.sql + ")";
            // The subquery's value takes the kind of its first column.
            o.kind = q.kinds.empty() ? VKind::Unknown : q.kinds[0];
            if (!q.kindBinds.empty()) o.kindBind = q.kindBinds[0];
            return o;
        }
        case ExprType::Paren: {
            Out a = expr(*e.args[0], scope);
            // The whole Out is kept, so ('12') still counts as a text literal for coercion.
            a.sql = "(" + a.sql + ")";
            return a;
        }
        // A tuple has no single kind and stays Unknown.
        case ExprType::Tuple: {
            o.sql = "(";
            for (std::size_t i = 0; i < e.args.size(); ++i) o.sql += (i ? ", " : "") + expr(*e.args[i], scope).sql;
            o.sql += ")";
            return o;
        }
        case ExprType::Cast: {
            Out a = expr(*e.args[0], scope);
            // CAST target kinds: NUMBER goes through TO_NUMBER, DATE through TO_DATE unless
            // already a date, and any other kind through TO_CHAR or ORA_DATE_TEXT for dates.
            VKind k = kindFromDeclared(e.text);
            if (k == VKind::Number) o.sql = "TO_NUMBER(" + a.sql + ")";
            else if (k == VKind::Date) o.sql = a.kind == VKind::Date ? a.sql : "TO_DATE(" + a.sql + ")";
            else o.sql = a.kind == VKind::Date ? "ORA_DATE_TEXT(" + a.sql + ")" : "TO_CHAR(" + a.sql + ")";
            o.kind = k;
            return o;
        }
    }
    // Reached only by a node type none of the cases above handles.
    throw Error(936, "missing expression");
}

// aliases is given only for a query's own ORDER BY: a single-part name equal to a heading is
// written as that quoted heading, and a number stays a column position. Window ORDER BY passes
// null, so names and numbers go through expr().
std::string Emitter::orderList(const std::vector<OrderItem>& items, const Scope& scope, const std::vector<std::string>* aliases) {
    std::string r;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const OrderItem& it = items[i];
        if (i) r += ", ";
        const Expr& e = *it.expr;
        bool done = false;
        if (aliases && e.type == ExprType::Name && e.name.size() == 1) {
            for (const std::string& a : *aliases)
                if (a == e.name[0]) {
                    r += quoteIdent(a);
                    done = true;
                    break;
                }
        }
        if (!done) {
            if (e.type == ExprType::Number && aliases) {
                r += e.text;
            } else {
                Out o = expr(e, scope);
                r += o.sql;
            }
        }
        if (it.desc) r += " DESC";
        // Oracle sorts NULLs as the largest value
        int nulls = it.nulls ? it.nulls : (it.desc ? 1 : 2);
        r += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
    }
    return r;
}

// Builds the Source for one FROM entry and writes its SQL into fromSql. A derived table is
// translated against the outer scope only; DUAL becomes a one-row derived table; a named table is
// resolved through the catalog and its columns take kinds from their declared types.
Source Emitter::tableSource(const TableRef& ref, const Scope* outer, std::string& fromSql) {
    Source s;
    if (ref.sub) {
        QueryResult q = query(*ref.sub, outer);
        s.alias = ref.alias;
        // An unaliased derived table gets D$1, D$2... from the per-statement counter.
        s.sqlAlias = ref.alias.empty() ? "D$" + std::to_string(++derived_) : ref.alias;
        for (std::size_t i = 0; i < q.names.size(); ++i) s.cols.push_back({q.names[i], q.kinds[i], q.kindBinds[i]});
        fromSql = "(" + q.sql + ") AS " + quoteIdent(s.sqlAlias);
        return s;
    }
    s.isTable = true;
    s.alias = ref.alias;
    if (ref.name.size() == 1 && ref.name[0] == "DUAL") {
        s.tableName = "DUAL";
        s.sqlAlias = ref.alias.empty() ? "DUAL" : ref.alias;
        s.cols.push_back({"DUMMY", VKind::Text});
        // DUAL is not a table: it has no ROWID, and INSERT, UPDATE and DELETE reject it.
        s.isTable = false;
        fromSql = "(SELECT 'X' AS \"DUMMY\") AS " + quoteIdent(s.sqlAlias);
        return s;
    }
    if (ref.name.size() > 2) throw Error(942, "table or view does not exist: " + ref.written);
    // One part is resolved through the schemas; two are schema and table as written; more raise
    // ORA-00942 above.
    std::string qualified = ref.name.size() == 2 ? ref.name[0] + "." + ref.name[1] : catalog_.resolveTable(ref.name[0]);
    std::vector<ColumnInfo> cols;
    if (!catalog_.tableColumns(qualified, cols)) throw Error(942, "table or view does not exist");
    s.tableName = qualified;
    std::size_t dot = qualified.find('.');
    std::string schema = dot == std::string::npos ? "" : qualified.substr(0, dot);
    std::string table = dot == std::string::npos ? qualified : qualified.substr(dot + 1);
    // Without an alias a table is called by its table part, e.g. S.T is written "S$T" AS "T".
    s.sqlAlias = ref.alias.empty() ? table : ref.alias;
    for (const ColumnInfo& c : cols) s.cols.push_back({c.name, kindFromDeclared(c.declaredType)});
    fromSql = quoteIdent(sqliteTableName(schema, table)) + " AS " + quoteIdent(s.sqlAlias);
    return s;
}

// An item that keeps one value per row of its own query: no aggregate or window function.
static bool plainItem(const Expr& e) {
    if (e.type == ExprType::Subquery || e.type == ExprType::Exists) return true;  // a query of its own
    if (e.type == ExprType::Call && (e.over || isPlainAggregate(e))) return false;
    if (e.type == ExprType::Star) return false;
    for (const auto& a : e.args)
        if (!plainItem(*a)) return false;
    return true;
}

// Translates one SELECT block. Sources are built first so every clause can resolve names; WHERE is
// split to lift (+) predicates into LEFT JOINs; the FROM list is ordered; nested aggregates move
// the grouping into a derived table "N$"; then the select list and the remaining clauses are
// written.
QueryResult Emitter::core(const SelectCore& c, const Scope* outer, Scope& scope) {
    QueryResult r;
    // Taking the flag here means subqueries inside this block do not inherit it.
    bool oneRow = std::exchange(singleRowCore_, false);
    scope.parent = outer;
    std::vector<std::string> froms;
    for (const TableRef& ref : c.from) {
        std::string f;
        // derived tables see only the outer query, not their siblings
        scope.sources.push_back(tableSource(ref, outer, f));
        froms.push_back(f);
    }
    // old-style outer joins: predicates with (+) become the ON condition of a LEFT JOIN
    std::vector<const Expr*> conjuncts;
    std::vector<std::vector<const Expr*>> outerConds(c.from.size());
    std::vector<bool> isOuter(c.from.size(), false);
    std::vector<const Expr*> whereRest;
    bool anyMark = false;
    if (c.where) {
        collectConjuncts(*c.where, conjuncts);
        // Each conjunct with (+) belongs to the one source its marked columns name; e.g. a.id =
        // b.id(+) and b.k(+) = 1 both go to b. Marks naming two sources raise ORA-01468.
        for (const Expr* cj : conjuncts) {
            std::vector<std::size_t> marked;
            markedSources(*cj, scope, true, marked);
            if (marked.empty()) {
                whereRest.push_back(cj);
                continue;
            }
            anyMark = true;
            for (std::size_t m : marked)
                if (m != marked[0]) throw Error(1468, "a predicate may reference only one outer-joined table");
            outerConds[marked[0]].push_back(cj);
            isOuter[marked[0]] = true;
        }
        // Checked only once a (+) was seen; comma joins mix with it, ANSI joins raise ORA-25156.
        if (anyMark)
            for (const TableRef& ref : c.from)
                if (ref.join != JoinKind::First && ref.join != JoinKind::Comma)
                    throw Error(25156, "old style outer join (+) cannot be used with ANSI joins");
    }
    std::string from;
    std::vector<bool> emitted(c.from.size(), false);
    for (std::size_t n = 0; n < c.from.size(); ++n) {
        // the next table: in written order, an outer-joined one only after the tables its predicates name
        std::size_t i = c.from.size();
        for (std::size_t k = 0; k < c.from.size() && i == c.from.size(); ++k) {
            if (emitted[k]) continue;
            if (!isOuter[k]) {
                i = k;
                break;
            }
            if (n == 0) continue;
            bool ready = true;
            for (const Expr* cj : outerConds[k]) {
                std::vector<std::size_t> refs;
                markedSources(*cj, scope, false, refs);
                for (std::size_t r : refs)
                    if (r != k && !emitted[r]) ready = false;
            }
            if (ready) i = k;
        }
        // No source could be picked, e.g. two tables each outer-joined to the other.
        if (i == c.from.size()) throw Error(1416, "two tables cannot be outer-joined to each other");
        emitted[i] = true;
        const TableRef& ref = c.from[i];
        if (isOuter[i]) {
            from += " LEFT JOIN " + froms[i] + " ON ";
            outerOk_ = true;
            for (std::size_t k = 0; k < outerConds[i].size(); ++k)
                from += (k ? " AND " : "") + expr(*outerConds[i][k], scope).sql;
            outerOk_ = false;
            continue;
        }
        // The first emitted source gets no join keyword whatever its written join kind.
        switch (n == 0 ? JoinKind::First : ref.join) {
            case JoinKind::First: if (n > 0) from += ", "; break;
            case JoinKind::Comma: from += ", "; break;
            case JoinKind::Inner: from += " JOIN "; break;
            case JoinKind::Left: from += " LEFT JOIN "; break;
            case JoinKind::Right: throw Error(933, "RIGHT JOIN is not supported; write it as LEFT JOIN");
            case JoinKind::Full: throw Error(933, "FULL JOIN is not supported");
            case JoinKind::Cross: from += " CROSS JOIN "; break;
        }
        from += froms[i];
        // ON and USING are resolved in the full scope of this block.
        if (ref.on) from += " ON " + expr(*ref.on, scope).sql;
        if (!ref.usingColumns.empty()) {
            from += " USING (";
            for (std::size_t k = 0; k < ref.usingColumns.size(); ++k) from += (k ? ", " : "") + quoteIdent(ref.usingColumns[k]);
            from += ")";
        }
    }
    std::vector<const Expr*> nestedCalls;
    for (const SelectItem& it : c.items)
        if (it.expr->type != ExprType::Star) nestedAggregates(*it.expr, nestedCalls);
    std::string nestedFrom;
    if (!nestedCalls.empty()) {
        // Oracle's nested group functions: the inner aggregates per group in a derived table, the outer over it
        if (c.groupBy.empty()) throw Error(978, "nested group function without GROUP BY");
        std::string inner;
        std::vector<VKind> innerKinds;
        for (std::size_t k = 0; k < nestedCalls.size(); ++k) {
            const Expr& call = *nestedCalls[k];
            if (call.args.size() != 1) throw Error(909, "invalid number of arguments");
            Out in = expr(*call.args[0], scope);
            innerKinds.push_back(in.kind);
            inner += (k ? ", " : "") + in.sql + " AS \"N$" + std::to_string(k + 1) + "\"";
        }
        inner = "SELECT " + inner + " FROM " + from;
        if (c.where && !anyMark) {
            inner += " WHERE " + expr(*c.where, scope).sql;
        } else if (!whereRest.empty()) {
            inner += " WHERE ";
            for (std::size_t k = 0; k < whereRest.size(); ++k) inner += (k ? " AND " : "") + expr(*whereRest[k], scope).sql;
        }
        inner += " GROUP BY ";
        for (std::size_t i = 0; i < c.groupBy.size(); ++i) inner += (i ? ", " : "") + expr(*c.groupBy[i], scope).sql;
        if (c.having) inner += " HAVING " + expr(*c.having, scope).sql;
        nestedFrom = "(" + inner + ") AS \"N$\"";
        // Registered before the select list is translated, so call() finds these nodes; they are
        // removed again before returning.
        for (std::size_t k = 0; k < nestedCalls.size(); ++k) nested_[nestedCalls[k]] = {static_cast<int>(k + 1), innerKinds[k]};
    }
    // The single-row wrapping applies only when the scalar subquery flag was set and the block has
    // no DISTINCT, grouping, HAVING or nested aggregates, and every item is plain; a * item is not
    // plain.
    oneRow = oneRow && !c.distinct && c.groupBy.empty() && !c.having && nestedCalls.empty();
    for (const SelectItem& it : c.items) oneRow = oneRow && plainItem(*it.expr);
    r.singleRow = oneRow;
    std::string list;
    for (const SelectItem& it : c.items) {
        if (it.expr->type == ExprType::Star) {
            if (!nestedCalls.empty()) throw Error(937, "not a single-group group function");
            bool any = false;
            // An unqualified * takes every source; T.* matches an alias or an unaliased table name
            // with or without schema, and S.T.* only the schema-qualified name. Each column is
            // headed by its own name.
            for (const Source& s : scope.sources) {
                if (!it.expr->name.empty()) {
                    const auto& q = it.expr->name;
                    bool m = q.size() == 1 ? (s.alias.empty() ? (s.tableName == q[0] || s.tableName.substr(s.tableName.find('.') + 1) == q[0]) : s.alias == q[0])
                                           : (q.size() == 2 && s.alias.empty() && s.tableName == q[0] + "." + q[1]);
                    if (!m) continue;
                }
                any = true;
                for (const Col& col : s.cols) {
                    if (!list.empty()) list += ", ";
                    list += quoteIdent(s.sqlAlias) + "." + quoteIdent(col.name) + " AS " + quoteIdent(col.name);
                    r.names.push_back(col.name);
                    r.kinds.push_back(col.kind);
                    r.kindBinds.push_back(col.kindBind);
                }
            }
            if (!any) {
                if (it.expr->name.empty()) throw Error(936, "missing expression");
                invalidIdentifier(it.expr->name);
            }
            continue;
        }
        Out o = expr(*it.expr, scope);
        // a column is headed by its name; anything else by its text
        bool plainColumn = it.expr->type == ExprType::Name && (o.column || o.kind == VKind::RowId);
        std::string n = !it.alias.empty() ? it.alias : plainColumn ? it.expr->name.back() : exprName(*it.expr);
        if (!list.empty()) list += ", ";
        list += (oneRow ? wrapSingleRow(o.sql) : o.sql) + " AS " + quoteIdent(n);
        r.names.push_back(n);
        // ROWID values are reported as text; a kindBind is kept only when the kind is still
        // Unknown.
        r.kinds.push_back(o.kind == VKind::RowId ? VKind::Text : o.kind);
        r.kindBinds.push_back(o.kind == VKind::Unknown ? o.kindBind : -1);
    }
    if (!nestedCalls.empty()) {
        for (const Expr* call : nestedCalls) nested_.erase(call);
        // With nested aggregates the query reads only the derived table, which already holds
        // WHERE, GROUP BY and HAVING.
        r.sql = std::string("SELECT ") + (c.distinct ? "DISTINCT " : "") + list + " FROM " + nestedFrom;
        return r;
    }
    r.sql = std::string("SELECT ") + (c.distinct ? "DISTINCT " : "") + list + " FROM " + from;
    // Without (+) the whole WHERE is written; with it, only the conjuncts that did not move into
    // ON.
    if (c.where && !anyMark) {
        r.sql += " WHERE " + expr(*c.where, scope).sql;
    } else if (!whereRest.empty()) {
        r.sql += " WHERE ";
        for (std::size_t k = 0; k < whereRest.size(); ++k) r.sql += (k ? " AND " : "") + expr(*whereRest[k], scope).sql;
    }
    if (!c.groupBy.empty()) {
        r.sql += " GROUP BY ";
        for (std::size_t i = 0; i < c.groupBy.size(); ++i) r.sql += (i ? ", " : "") + expr(*c.groupBy[i], scope).sql;
    }
    if (c.having) r.sql += " HAVING " + expr(*c.having, scope).sql;
    return r;
}

// Joins the cores with their set operators; headings come from the first core. A later core fills
// in a column kind the earlier ones left Unknown. ORDER BY is resolved in the last core's scope,
// with the first core's headings as aliases.
QueryResult Emitter::query(const Query& q, const Scope* outer) {
    QueryResult result;
    Scope lastScope;
    for (std::size_t i = 0; i < q.cores.size(); ++i) {
        Scope scope;
        QueryResult c = core(q.cores[i], outer, scope);
        if (i == 0) {
            result = c;
        } else {
            // Oracle's ORA-01789 when the blocks have different column counts.
            if (c.names.size() != result.names.size()) throw Error(1789, "query block has incorrect number of result columns");
            // Oracle's MINUS is SQLite's EXCEPT; UNION, UNION ALL and INTERSECT pass through.
            std::string op = q.setOps[i - 1] == "MINUS" ? "EXCEPT" : q.setOps[i - 1];
            result.sql += " " + op + " " + c.sql;
            for (std::size_t k = 0; k < c.kinds.size(); ++k)
                if (result.kinds[k] == VKind::Unknown) {
                    result.kinds[k] = c.kinds[k];
                    // The earlier kindBind is replaced only when it had none or the later core
                    // brings a real kind.
                    if (result.kindBinds[k] < 0 || c.kinds[k] != VKind::Unknown) result.kindBinds[k] = c.kindBinds[k];
                }
        }
        lastScope = std::move(scope);
    }
    if (!q.orderBy.empty()) result.sql += " ORDER BY " + orderList(q.orderBy, lastScope, &result.names);
    return result;
}

// Writes INSERT INTO table (columns) VALUES (...) or INSERT ... query. Without a column list every
// column is a target in the catalog's order. VALUES items are coerced to date and number columns
// like a comparison with a column, so a bind used once gets a hint instead of TO_NUMBER.
std::string Emitter::insert(const InsertStmt& s) {
    std::string from;
    Source src = tableSource(s.table, nullptr, from);
    if (!src.isTable) throw Error(942, "table or view does not exist");
    // Keeps only the table part of fromSql, e.g. "S$T" AS "T" gives "S$T".
    std::string table = from.substr(0, from.find(" AS "));
    std::vector<const Col*> targets;
    if (s.columns.empty()) {
        for (const Col& c : src.cols) targets.push_back(&c);
    } else {
        for (const std::string& name : s.columns) {
            const Col* hit = nullptr;
            for (const Col& c : src.cols)
                if (c.name == name) hit = &c;
            // A named column the table lacks raises ORA-00904.
            if (!hit) invalidIdentifier({name});
            targets.push_back(hit);
        }
    }
    std::string sql = "INSERT INTO " + table + " (";
    for (std::size_t i = 0; i < targets.size(); ++i) sql += (i ? ", " : "") + quoteIdent(targets[i]->name);
    sql += ") ";
    // VALUES items see an empty scope with no parent, so a bare name there resolves only to
    // functions, variables or fails.
    Scope none;
    if (s.query) {
        QueryResult q = query(*s.query, nullptr);
        // Too few or too many values against the target columns give ORA-00947 or ORA-00913.
        if (q.names.size() < targets.size()) throw Error(947, "not enough values");
        if (q.names.size() > targets.size()) throw Error(913, "too many values");
        sql += q.sql;
    } else {
        if (s.values.size() < targets.size()) throw Error(947, "not enough values");
        if (s.values.size() > targets.size()) throw Error(913, "too many values");
        sql += "VALUES (";
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            Out v = expr(*s.values[i], none);
            Out target;
            target.kind = targets[i]->kind;
            target.column = true;
            if (target.kind == VKind::Date || target.kind == VKind::Number) coerce(v, target);
            sql += (i ? ", " : "") + v.sql;
        }
        sql += ")";
    }
    return sql;
}

// Writes UPDATE table AS alias SET ... WHERE ..., with the table as the only source for every
// expression. A single-column SET is coerced to the column's kind; a column list (a, b) = value is
// written without coercion.
std::string Emitter::update(const UpdateStmt& s) {
    std::string from;
    Scope scope;
    scope.sources.push_back(tableSource(s.table, nullptr, from));
    if (!scope.sources[0].isTable) throw Error(942, "table or view does not exist");
    std::string sql = "UPDATE " + from + " SET ";
    for (std::size_t i = 0; i < s.sets.size(); ++i) {
        const SetClause& c = s.sets[i];
        std::vector<const Col*> cols;
        for (const std::string& name : c.columns) {
            const Col* hit = nullptr;
            for (const Col& col : scope.sources[0].cols)
                if (col.name == name) hit = &col;
            if (!hit) invalidIdentifier({name});
            cols.push_back(hit);
        }
        Out v = expr(*c.value, scope);
        if (cols.size() == 1) {
            Out target;
            target.kind = cols[0]->kind;
            target.column = true;
            if (target.kind == VKind::Date || target.kind == VKind::Number) coerce(v, target);
            sql += (i ? ", " : "") + quoteIdent(cols[0]->name) + " = " + v.sql;
        } else {
            sql += i ? ", (" : "(";
            for (std::size_t k = 0; k < cols.size(); ++k) sql += (k ? ", " : "") + quoteIdent(cols[k]->name);
            sql += ") = " + v.sql;
        }
    }
    if (s.where) sql += " WHERE " + expr(*s.where, scope).sql;
    return sql;
}

// Writes DELETE FROM table AS alias with the optional WHERE resolved against that table.
std::string Emitter::remove(const DeleteStmt& s) {
    std::string from;
    Scope scope;
    scope.sources.push_back(tableSource(s.table, nullptr, from));
    if (!scope.sources[0].isTable) throw Error(942, "table or view does not exist");
    std::string sql = "DELETE FROM " + from;
    if (s.where) sql += " WHERE " + expr(*s.where, scope).sql;
    return sql;
}

// ---- DDL: token-level rewrite of names; types stay as declared ----

std::string tokenText(const Token& t) {
    switch (t.kind) {
        case TokenKind::String: return quoteString(t.text);
        case TokenKind::QuotedIdentifier: return quoteIdent(t.text);
        case TokenKind::Bind: return ":" + t.text;
        default: return t.text;
    }
}

// Rewrites DDL for SQLite. CREATE VIEW goes through the query translator; TRUNCATE TABLE becomes
// DELETE FROM; any other statement is copied token by token with schema-qualified names merged and
// Oracle-only words dropped. Comments, the End token and trailing semicolons are removed first.
std::string translateDdl(std::string_view src, const std::vector<Token>& all, const Catalog& catalog,
                         const TranslateOptions& options, Translation& tr) {
    std::vector<Token> toks;
    for (const Token& t : all)
        if (!t.isComment() && t.kind != TokenKind::End) toks.push_back(t);
    while (!toks.empty() && toks.back().isOp(";")) toks.pop_back();
    // CREATE [OR REPLACE] [FORCE] VIEW name AS query: the query goes through the translator
    std::size_t i = 0;
    if (toks.size() > 2 && toks[0].is("CREATE")) {
        std::size_t k = 1;
        if (toks[k].is("OR") && k + 1 < toks.size() && toks[k + 1].is("REPLACE")) k += 2;
        if (k < toks.size() && (toks[k].is("FORCE") || toks[k].is("NOFORCE"))) ++k;
        if (k < toks.size() && toks[k].is("VIEW")) {
            ++k;
            std::vector<std::string> name;
            while (k < toks.size()) {
                if (toks[k].kind != TokenKind::Identifier && toks[k].kind != TokenKind::QuotedIdentifier) break;
                // identifierName upper-cases unquoted parts, so the view name follows Oracle's
                // case rules.
                name.push_back(identifierName(toks[k]));
                ++k;
                if (k < toks.size() && toks[k].isOp(".")) ++k;
                else break;
            }
            if (name.empty() || name.size() > 2 || k >= toks.size() || !toks[k].is("AS"))
                throw Error(905, "missing keyword");
            // The query text runs from the token after AS to the end of the source and is
            // tokenized and parsed on its own.
            std::size_t qstart = toks[k + 1 < toks.size() ? k + 1 : k].offset;
            std::string_view qtext = src.substr(qstart);
            std::vector<Token> qt = tokenize(qtext);
            Parser p(qtext, qt);
            QueryPtr q = p.parseQuery();
            p.expectEnd();
            // A view gets its own Emitter with no hidden base, no drawn sequences and no bind
            // counts.
            Emitter em(qtext, catalog, options, tr, 0, {}, {});
            QueryResult r = em.query(*q, nullptr);
            std::string viewName = name.size() == 2 ? sqliteTableName(name[0], name[1]) : name[0];
            std::string sql = "CREATE VIEW " + quoteIdent(viewName) + " AS " + r.sql;
            // a replaced view is dropped first
            if (toks[1].is("OR")) sql = "DROP VIEW IF EXISTS " + quoteIdent(viewName) + "; " + sql;
            return sql;
        }
    }
    if (toks.size() > 1 && toks[0].is("TRUNCATE") && toks[1].is("TABLE")) {
        std::string sql = "DELETE FROM ";
        // Only TRUNCATE TABLE name or TRUNCATE TABLE schema.name; anything else is ORA-00903.
        if (toks.size() == 5 && toks[3].isOp("."))
            sql += quoteIdent(sqliteTableName(identifierName(toks[2]), identifierName(toks[4])));
        else if (toks.size() == 3)
            sql += quoteIdent(identifierName(toks[2]));
        else
            throw Error(903, "invalid table name");
        return sql;
    }
    std::string out;
    int depth = 0;
    for (i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.isOp("(")) ++depth;
        if (t.isOp(")")) --depth;
        std::string piece;
        // A name qualified by a known schema becomes one quoted SQLite name, e.g. S.T becomes
        // "S$T"; all three tokens are consumed.
        if ((t.kind == TokenKind::Identifier || t.kind == TokenKind::QuotedIdentifier) && i + 2 < toks.size() &&
            toks[i + 1].isOp(".") && isSchema(identifierName(t)) &&
            (toks[i + 2].kind == TokenKind::Identifier || toks[i + 2].kind == TokenKind::QuotedIdentifier)) {
            piece = quoteIdent(sqliteTableName(identifierName(t), identifierName(toks[i + 2])));
            i += 2;
        } else if (t.is("BYTE") || t.is("CHAR")) {
            // VARCHAR2(40 BYTE): the length semantics word means nothing here
            if (i > 0 && toks[i - 1].kind == TokenKind::Number && i + 1 < toks.size() && toks[i + 1].isOp(")")) continue;
            piece = t.text;
        } else if (t.is("TABLESPACE")) {
            // Skips TABLESPACE and the name that follows it.
            ++i;
            continue;
        } else if (t.is("ENABLE") || t.is("NOLOGGING") || t.is("LOGGING")) {
            continue;
        } else if (t.is("SYSDATE") && i > 0 && toks[i - 1].is("DEFAULT")) {
            piece = "(SYSDATE())";
        } else if (t.is("USER") && i > 0 && toks[i - 1].is("DEFAULT")) {
            piece = "(USER())";
        } else if (t.kind == TokenKind::String && t.text.empty()) {
            // Oracle treats '' as NULL, so an empty literal is written as NULL.
            piece = "NULL";
        } else if (t.kind == TokenKind::Identifier) {
            piece = toUpper(t.text);  // Oracle stores unquoted names in upper case
        } else {
            piece = tokenText(t);
        }
        // A space is kept where the source had one; otherwise one is added between two tokens
        // unless the new token is an operator, the output ends with ( . or a blank, or the
        // previous token was an operator other than ")".
        if (!out.empty() && t.spaceBefore) out += ' ';
        else if (!out.empty() && t.kind != TokenKind::Operator && out.back() != '(' && out.back() != '.' && out.back() != ' ' &&
                 !(i > 0 && toks[i - 1].kind == TokenKind::Operator && !toks[i - 1].isOp(")")))
            out += ' ';
        out += piece;
    }
    return out;
}

// Decides the statement kind from its first non-comment tokens; first is left at the first
// non-comment token for error positions. CREATE, DROP or ALTER of code units, sequences, types,
// synonyms, roles, users or PUBLIC objects is CreateUnit; other CREATE/DROP/ALTER and TRUNCATE are
// Ddl, e.g. CREATE OR REPLACE FORCE VIEW.
StatementKind classify(const std::vector<Token>& toks, std::size_t& first) {
    first = 0;
    while (first < toks.size() && toks[first].isComment()) ++first;
    auto at = [&](std::size_t k) -> const Token& {
        std::size_t n = first;
        std::size_t seen = 0;
        while (n < toks.size()) {
            if (!toks[n].isComment()) {
                if (seen == k) return toks[n];
                ++seen;
            }
            ++n;
        }
        // Past the end it returns the last token, the End token that every token list ends with.
        return toks.back();
    };
    const Token& t = at(0);
    // A statement opening with ( is taken as a parenthesized query.
    if (t.is("SELECT") || t.is("WITH") || t.isOp("(")) return StatementKind::Select;
    if (t.is("INSERT")) return StatementKind::Insert;
    if (t.is("UPDATE")) return StatementKind::Update;
    if (t.is("DELETE")) return StatementKind::Delete;
    if (t.is("MERGE")) return StatementKind::Merge;
    if (t.is("BEGIN") || t.is("DECLARE")) return StatementKind::PlsqlBlock;
    if (t.is("COMMIT")) return StatementKind::Commit;
    if (t.is("ROLLBACK")) return StatementKind::Rollback;
    if (t.is("SET") && at(1).is("ROLE")) return StatementKind::SetRole;
    if (t.is("CREATE") || t.is("DROP") || t.is("ALTER")) {
        std::size_t k = 1;
        if (at(k).is("OR") && at(k + 1).is("REPLACE")) k += 2;
        if (at(k).is("EDITIONABLE") || at(k).is("NONEDITIONABLE") || at(k).is("FORCE")) ++k;
        const Token& what = at(k);
        if (what.is("PACKAGE") || what.is("FUNCTION") || what.is("PROCEDURE") || what.is("TRIGGER") ||
            what.is("SEQUENCE") || what.is("TYPE") || what.is("SYNONYM") || what.is("ROLE") || what.is("USER") ||
            what.is("PUBLIC"))
            return StatementKind::CreateUnit;
        return StatementKind::Ddl;
    }
    if (t.is("TRUNCATE")) return StatementKind::Ddl;
    return StatementKind::Other;
}

// One DML statement or query. Parameters carrying kinds of bound values are numbered from hiddenBase + 1.
// Names of the sequences whose NEXTVAL the statement reads ("SCHEMA.SEQ" as written, Oracle case).
std::set<std::string> drawnSequences(const std::vector<Token>& toks) {
    // For each NEXTVAL after a dot, walks back over name-dot pairs: tokens s . q . NEXTVAL give
    // "S.Q". The loop starts at 2 since a name and a dot must precede it.
    std::set<std::string> out;
    for (std::size_t i = 2; i < toks.size(); ++i) {
        if (toks[i].kind != TokenKind::Identifier || identifierName(toks[i]) != "NEXTVAL" || !toks[i - 1].isOp(".")) continue;
        std::vector<std::string> parts;
        std::size_t k = i - 1;
        while (k >= 1 && toks[k].isOp(".") && (toks[k - 1].kind == TokenKind::Identifier ||
                                              toks[k - 1].kind == TokenKind::QuotedIdentifier)) {
            parts.insert(parts.begin(), identifierName(toks[k - 1]));
            if (k < 2) break;
            k -= 2;
        }
        out.insert(joinName(parts, parts.size()));
    }
    return out;
}

// How many times each bind (upper case) stands in the statement.
std::map<std::string, int> bindUses(const std::vector<Token>& toks) {
    // Counts every Bind token by upper-cased name, e.g. :a = :A counts 2 for "A"; coerce() reads
    // this.
    std::map<std::string, int> out;
    for (const Token& t : toks)
        if (t.kind == TokenKind::Bind) ++out[toUpper(t.text)];
    return out;
}

// Parses and translates one query or DML statement into tr. expectEnd makes leftover tokens an
// error. For a query, the headings and column kinds are filled, and columnKindBinds only when some
// column's kind waits on a bound value.
void translateStatement(std::string_view oracleSql, const std::vector<Token>& toks, const Catalog& catalog,
                        const TranslateOptions& options, int hiddenBase, Translation& tr) {
    Parser p(oracleSql, toks);
    Emitter em(oracleSql, catalog, options, tr, hiddenBase, drawnSequences(toks), bindUses(toks));
    if (tr.kind == StatementKind::Select) {
        QueryPtr q = p.parseQuery();
        p.expectEnd();
        QueryResult r = em.query(*q, nullptr);
        tr.sqliteSql = std::move(r.sql);
        tr.columnNames = std::move(r.names);
        for (VKind k : r.kinds) tr.columnKinds.push_back(toColumnKind(k));
        if (std::any_of(r.kindBinds.begin(), r.kindBinds.end(), [](int b) { return b >= 0; }))
            tr.columnKindBinds = std::move(r.kindBinds);
    } else if (tr.kind == StatementKind::Insert) {
        InsertStmt s = p.parseInsert();
        p.expectEnd();
        tr.sqliteSql = em.insert(s);
    } else if (tr.kind == StatementKind::Update) {
        UpdateStmt s = p.parseUpdate();
        p.expectEnd();
        tr.sqliteSql = em.update(s);
    } else {
        DeleteStmt s = p.parseDelete();
        p.expectEnd();
        tr.sqliteSql = em.remove(s);
    }
}

}  // namespace

// Raises ORA-01722 like Oracle's implicit conversion when the bound text is not a number.
double boundTextToNumber(std::string_view text) {
    double v;
    if (!textToNumber(text, v)) throw Error(1722, "invalid number");
    return v;
}

// Integer and real values count as numbers, dates as dates, any other value as text.
ColumnKind boundKind(const Value& v) {
    switch (v.type()) {
        case Value::Type::Integer:
        case Value::Type::Real: return ColumnKind::Float;
        case Value::Type::Date: return ColumnKind::DateTime;
        default: return ColumnKind::String;
    }
}

// Entry point: tokenizes and classifies the statement, then translates DML and DDL. Statements
// handled by the connection come back with only their kind set; MERGE and unrecognized text raise
// ORA-00900.
Translation translate(std::string_view oracleSql, const Catalog& catalog, const TranslateOptions& options) {
    Translation tr;
    std::vector<Token> toks = tokenize(oracleSql);
    std::size_t first = 0;
    tr.kind = classify(toks, first);
    switch (tr.kind) {
        case StatementKind::Select:
        case StatementKind::Insert:
        case StatementKind::Update:
        case StatementKind::Delete: {
            translateStatement(oracleSql, toks, catalog, options, 0, tr);
            auto hidden = [](const BindHint& h) { return h.kindParam != 0; };
            // Hidden parameters were numbered from 0 on the first pass, so they collide with bind
            // numbers. With binds :a and :b and one kind parameter, the first pass writes ?1 for
            // it; the second, with base 2, writes ?3.
            if (tr.runParam || std::any_of(tr.bindHints.begin(), tr.bindHints.end(), hidden)) {
                // the hidden parameters follow the binds, whose number is known only now
                Translation again;
                again.kind = tr.kind;
                translateStatement(oracleSql, toks, catalog, options, static_cast<int>(tr.bindNames.size()), again);
                return again;
            }
            return tr;
        }
        case StatementKind::Ddl:
            // Covers CREATE VIEW, TRUNCATE and other table-level DDL.
            tr.sqliteSql = translateDdl(oracleSql, toks, catalog, options, tr);
            return tr;
        case StatementKind::Merge:
            throw Error(900, "invalid SQL statement (MERGE is not supported)");
        case StatementKind::Other: {
            // first may point at the End token when the text held only comments; that case has no
            // position to report.
            const Token& t = toks[first];
            if (t.kind == TokenKind::End) throw Error(900, "invalid SQL statement");
            throw Error(900, "invalid SQL statement at line " + std::to_string(t.line) + ", column " +
                                 std::to_string(t.column));
        }
        default:
            return tr;  // blocks, units, SET ROLE, COMMIT, ROLLBACK belong to the connection
    }
}

}  // namespace oracle::sql
