#include "platform/oracle/sql/parser.h"

#include "platform/oracle/engine.h"

#include <algorithm>
#include <array>

namespace oracle::sql {

namespace {

constexpr int kMaxDepth = 200;   // keeps hostile input from exhausting the stack
constexpr int kMaxHeight = 400;  // operator chains (1+1+1...) make trees as deep as they are long

struct DepthGuard {
    int& d;
    DepthGuard(int& depth, const Parser& p) : d(depth) {
        if (++d > kMaxDepth) p.fail(936, "expression nested too deeply");
    }
    ~DepthGuard() { --d; }
};

}  // namespace

bool isReservedWord(std::string_view w) {
    static constexpr std::array<std::string_view, 52> words = {
        "ALL",     "AND",    "AS",       "ASC",    "BETWEEN", "BY",     "CASE",   "CONNECT",  "CROSS",
        "DESC",    "DISTINCT", "ELSE",   "END",    "EXISTS",  "FOR",    "FROM",   "FULL",     "GROUP",
        "HAVING",  "IN",     "INNER",    "INTERSECT", "INTO", "IS",     "JOIN",   "LEFT",     "LIKE",
        "MINUS",   "NATURAL", "NOT",     "NULL",   "ON",      "OR",     "ORDER",  "OUTER",    "PRIOR",
        "RETURNING", "RIGHT", "SELECT",  "SET",    "START",   "THEN",   "UNION",  "USING",    "VALUES",
        "WHEN",    "WHERE",  "WITH",     "NULLS",  "LIMIT",   "FETCH",  "OFFSET"};
    return std::find(words.begin(), words.end(), w) != words.end();
}

Parser::Parser(std::string_view source, const std::vector<Token>& tokens) : src_(source) {
    for (const Token& t : tokens)
        if (!t.isComment()) toks_.push_back(t);
    if (toks_.empty() || toks_.back().kind != TokenKind::End) {
        Token end;
        end.offset = source.size();
        toks_.push_back(end);
    }
}

const Token& Parser::peek(std::size_t ahead) const {
    std::size_t i = std::min(pos_ + ahead, toks_.size() - 1);
    return toks_[i];
}

const Token& Parser::next() {
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
}

bool Parser::accept(std::string_view keyword) {
    if (peek().is(keyword)) {
        next();
        return true;
    }
    return false;
}

bool Parser::acceptOp(std::string_view op) {
    if (peek().isOp(op)) {
        next();
        return true;
    }
    return false;
}

void Parser::expect(std::string_view keyword, int code, const std::string& text) {
    if (!accept(keyword)) fail(code, text);
}

void Parser::expectOp(std::string_view op, int code, const std::string& text) {
    if (!acceptOp(op)) fail(code, text);
}

void Parser::fail(int code, const std::string& text) const { failAt(peek(), code, text); }

void Parser::failAt(const Token& t, int code, const std::string& text) const {
    std::string where = " at line " + std::to_string(t.line) + ", column " + std::to_string(t.column);
    if (t.kind == TokenKind::End)
        where += " (end of statement)";
    else
        where += " near \"" + std::string(src_.substr(t.offset, std::min<std::size_t>(t.length, 40))) + "\"";
    throw Error(code, text + where);
}

bool Parser::atQueryStart() const {
    if (peek().is("SELECT") || peek().is("WITH")) return true;
    // "((SELECT ..." also starts a query
    std::size_t i = 0;
    while (peek(i).isOp("(")) ++i;
    return i > 0 && peek(i).is("SELECT");
}

void Parser::expectEnd() {
    acceptOp(";");
    if (peek().kind != TokenKind::End) fail(933, "SQL command not properly ended");
}

std::string Parser::parseIdentifier(const char* what) {
    const Token& t = peek();
    if (t.kind == TokenKind::Identifier && !isReservedWord(toUpper(t.text))) {
        next();
        return toUpper(t.text);
    }
    if (t.kind == TokenKind::QuotedIdentifier) {
        next();
        return t.text;
    }
    fail(904, std::string("invalid identifier: ") + what + " expected");
}

void Parser::checkHeight(Expr& e) const {
    int h = 0;
    for (const auto& a : e.args) h = std::max(h, a->height);
    for (const auto& a : e.partitionBy) h = std::max(h, a->height);
    for (const auto& o : e.overOrder) h = std::max(h, o.expr->height);
    e.height = h + 1;
    if (e.height > kMaxHeight) fail(936, "expression nested too deeply");
}

void Parser::finish(Expr& e, std::size_t firstToken) const {
    checkHeight(e);
    const Token& f = toks_[firstToken];
    e.begin = f.offset;
    e.line = f.line;
    e.column = f.column;
    const Token& last = toks_[pos_ > firstToken ? pos_ - 1 : firstToken];
    e.end = last.offset + last.length;
}

// ---- queries ----

QueryPtr Parser::parseQuery() {
    DepthGuard guard(depth_, *this);
    auto q = std::make_unique<Query>();
    if (peek().is("WITH")) fail(32034, "unsupported use of WITH clause");
    for (;;) {
        SelectCore core;
        if (peek().isOp("(") && atQueryStart()) {
            // a parenthesised branch: keep it as a derived table of its own
            std::size_t first = pos_;
            next();
            TableRef ref;
            ref.sub = parseQuery();
            expectOp(")", 907, "missing right parenthesis");
            ref.line = toks_[first].line;
            ref.column = toks_[first].column;
            SelectItem star;
            star.expr = std::make_unique<Expr>();
            star.expr->type = ExprType::Star;
            core.items.push_back(std::move(star));
            core.from.push_back(std::move(ref));
        } else {
            expect("SELECT", 928, "missing SELECT keyword");
            parseCore(core);
        }
        q->cores.push_back(std::move(core));
        if (peek().is("UNION")) {
            next();
            q->setOps.push_back(accept("ALL") ? "UNION ALL" : "UNION");
        } else if (peek().is("INTERSECT") || peek().is("MINUS")) {
            q->setOps.push_back(toUpper(next().text));
        } else {
            break;
        }
    }
    if (peek().is("ORDER")) {
        next();
        expect("BY", 924, "missing BY keyword");
        q->orderBy = parseOrderList();
    }
    if (peek().is("FOR")) {
        // FOR UPDATE [OF cols] [NOWAIT | WAIT n | SKIP LOCKED]: one connection, nothing to lock
        next();
        expect("UPDATE", 933, "SQL command not properly ended");
        if (accept("OF")) {
            do {
                parseIdentifier("column");
                while (acceptOp(".")) parseIdentifier("column");
            } while (acceptOp(","));
        }
        if (accept("WAIT")) {
            if (peek().kind != TokenKind::Number) fail(933, "SQL command not properly ended");
            next();
        } else if (accept("SKIP")) {
            expect("LOCKED", 933, "SQL command not properly ended");
        } else {
            accept("NOWAIT");
        }
    }
    return q;
}

std::vector<OrderItem> Parser::parseOrderList() {
    std::vector<OrderItem> list;
    do {
        OrderItem item;
        item.expr = parseExpr();
        if (accept("DESC"))
            item.desc = true;
        else
            accept("ASC");
        if (accept("NULLS")) {
            if (accept("FIRST"))
                item.nulls = 1;
            else if (accept("LAST"))
                item.nulls = 2;
            else
                fail(933, "SQL command not properly ended");
        }
        list.push_back(std::move(item));
    } while (acceptOp(","));
    return list;
}

void Parser::parseCore(SelectCore& core) {
    if (accept("DISTINCT") || accept("UNIQUE"))
        core.distinct = true;
    else
        accept("ALL");
    do {
        SelectItem item;
        std::size_t first = pos_;
        if (peek().isOp("*")) {
            next();
            item.expr = std::make_unique<Expr>();
            item.expr->type = ExprType::Star;
            finish(*item.expr, first);
        } else if (peek().kind == TokenKind::Identifier || peek().kind == TokenKind::QuotedIdentifier) {
            // qualifier.* ?
            std::size_t k = 0;
            while ((peek(k).kind == TokenKind::Identifier || peek(k).kind == TokenKind::QuotedIdentifier) &&
                   peek(k + 1).isOp("."))
                k += 2;
            if (k > 0 && peek(k).isOp("*")) {
                item.expr = std::make_unique<Expr>();
                item.expr->type = ExprType::Star;
                for (std::size_t n = 0; n < k; n += 2) item.expr->name.push_back(identifierName(next()) ), next();
                next();
                finish(*item.expr, first);
            }
        }
        if (!item.expr) {
            if (peek().is("FROM") || peek().kind == TokenKind::End) fail(936, "missing expression");
            item.expr = parseExpr();
            if (accept("AS")) {
                item.alias = parseIdentifier("alias");
            } else if (peek().kind == TokenKind::QuotedIdentifier ||
                       (peek().kind == TokenKind::Identifier && !isReservedWord(toUpper(peek().text)))) {
                item.alias = identifierName(next());
            }
        }
        core.items.push_back(std::move(item));
    } while (acceptOp(","));
    if (peek().is("INTO")) fail(905, "INTO is only valid in PL/SQL");
    if (!accept("FROM")) {
        if (peek().kind == TokenKind::End || peek().isOp(")") || peek().isOp(";")) fail(923, "FROM keyword not found where expected");
        fail(923, "FROM keyword not found where expected");
    }
    parseFrom(core);
    if (accept("WHERE")) core.where = parseExpr();
    if (peek().is("CONNECT") || peek().is("START")) fail(933, "hierarchical queries (CONNECT BY) are not supported");
    if (peek().is("GROUP")) {
        next();
        expect("BY", 924, "missing BY keyword");
        do core.groupBy.push_back(parseExpr());
        while (acceptOp(","));
    }
    if (accept("HAVING")) core.having = parseExpr();
}

void Parser::parseFrom(SelectCore& core) {
    TableRef first = parseTableRef();
    first.join = JoinKind::First;
    core.from.push_back(std::move(first));
    for (;;) {
        JoinKind kind;
        if (acceptOp(",")) {
            kind = JoinKind::Comma;
        } else if (peek().is("JOIN") || peek().is("INNER")) {
            accept("INNER");
            expect("JOIN", 905, "missing keyword");
            kind = JoinKind::Inner;
        } else if (peek().is("LEFT") || peek().is("RIGHT") || peek().is("FULL")) {
            std::string w = toUpper(next().text);
            accept("OUTER");
            expect("JOIN", 905, "missing keyword");
            kind = w == "LEFT" ? JoinKind::Left : w == "RIGHT" ? JoinKind::Right : JoinKind::Full;
        } else if (peek().is("CROSS")) {
            next();
            expect("JOIN", 905, "missing keyword");
            kind = JoinKind::Cross;
        } else if (peek().is("NATURAL")) {
            fail(933, "NATURAL JOIN is not supported");
        } else {
            break;
        }
        TableRef ref = parseTableRef();
        ref.join = kind;
        if (kind != JoinKind::Comma && kind != JoinKind::Cross) {
            if (accept("ON")) {
                ref.on = parseExpr();
            } else if (accept("USING")) {
                expectOp("(", 906, "missing left parenthesis");
                do ref.usingColumns.push_back(parseIdentifier("column"));
                while (acceptOp(","));
                expectOp(")", 907, "missing right parenthesis");
            } else {
                fail(905, "missing keyword");
            }
        }
        core.from.push_back(std::move(ref));
    }
}

void Parser::parseTableName(TableRef& ref) {
    const Token& t = peek();
    ref.line = t.line;
    ref.column = t.column;
    std::size_t start = t.offset;
    ref.name.push_back(parseIdentifier("table name"));
    while (acceptOp(".")) ref.name.push_back(parseIdentifier("table name"));
    if (peek().isOp("@")) fail(933, "database links are not supported");
    const Token& last = toks_[pos_ - 1];
    ref.written = std::string(src_.substr(start, last.offset + last.length - start));
}

TableRef Parser::parseTableRef() {
    DepthGuard guard(depth_, *this);
    TableRef ref;
    if (peek().isOp("(")) {
        const Token& open = next();
        ref.line = open.line;
        ref.column = open.column;
        if (!atQueryStart()) {
            fail(903, "invalid table name");
        }
        ref.sub = parseQuery();
        expectOp(")", 907, "missing right parenthesis");
    } else {
        parseTableName(ref);
    }
    if (peek().is("AS")) fail(933, "SQL command not properly ended");
    if (peek().kind == TokenKind::QuotedIdentifier ||
        (peek().kind == TokenKind::Identifier && !isReservedWord(toUpper(peek().text))))
        ref.alias = identifierName(next());
    return ref;
}

// ---- DML ----

InsertStmt Parser::parseInsert() {
    InsertStmt s;
    expect("INSERT", 900, "invalid SQL statement");
    expect("INTO", 925, "missing INTO keyword");
    parseTableName(s.table);
    if (peek().kind == TokenKind::Identifier && !isReservedWord(toUpper(peek().text)))
        s.table.alias = identifierName(next());
    else if (peek().kind == TokenKind::QuotedIdentifier)
        s.table.alias = identifierName(next());
    if (peek().isOp("(") && !atQueryStart()) {
        next();
        do {
            const Token& t = peek();
            std::string c = parseIdentifier("column");
            // "alias.column" is allowed in the column list
            while (acceptOp(".")) c = parseIdentifier("column");
            s.columns.push_back(c);
            s.columnPlaces.emplace_back(t.line, t.column);
        } while (acceptOp(","));
        expectOp(")", 907, "missing right parenthesis");
    }
    if (accept("VALUES")) {
        expectOp("(", 906, "missing left parenthesis");
        do s.values.push_back(parseExpr());
        while (acceptOp(","));
        expectOp(")", 907, "missing right parenthesis");
    } else if (atQueryStart()) {
        s.query = parseQuery();
    } else {
        fail(926, "missing VALUES keyword");
    }
    if (peek().is("RETURNING")) fail(933, "RETURNING is only valid in PL/SQL");
    return s;
}

UpdateStmt Parser::parseUpdate() {
    UpdateStmt s;
    expect("UPDATE", 900, "invalid SQL statement");
    parseTableName(s.table);
    if (peek().kind == TokenKind::QuotedIdentifier ||
        (peek().kind == TokenKind::Identifier && !isReservedWord(toUpper(peek().text))))
        s.table.alias = identifierName(next());
    expect("SET", 971, "missing SET keyword");
    do {
        SetClause c;
        c.line = peek().line;
        c.column = peek().column;
        if (acceptOp("(")) {
            do {
                std::string col = parseIdentifier("column");
                while (acceptOp(".")) col = parseIdentifier("column");
                c.columns.push_back(col);
            } while (acceptOp(","));
            expectOp(")", 907, "missing right parenthesis");
            expectOp("=", 927, "missing equal sign");
            if (!peek().isOp("(")) fail(936, "missing expression");
            c.value = parsePrimary();
            if (c.value->type != ExprType::Subquery) fail(936, "a subquery must follow a column list");
        } else {
            std::string col = parseIdentifier("column");
            while (acceptOp(".")) col = parseIdentifier("column");
            c.columns.push_back(col);
            expectOp("=", 927, "missing equal sign");
            c.value = parseExpr();
        }
        s.sets.push_back(std::move(c));
    } while (acceptOp(","));
    if (accept("WHERE")) s.where = parseExpr();
    if (peek().is("RETURNING")) fail(933, "RETURNING is only valid in PL/SQL");
    return s;
}

DeleteStmt Parser::parseDelete() {
    DeleteStmt s;
    expect("DELETE", 900, "invalid SQL statement");
    accept("FROM");
    parseTableName(s.table);
    if (peek().kind == TokenKind::QuotedIdentifier ||
        (peek().kind == TokenKind::Identifier && !isReservedWord(toUpper(peek().text))))
        s.table.alias = identifierName(next());
    if (accept("WHERE")) s.where = parseExpr();
    if (peek().is("RETURNING")) fail(933, "RETURNING is only valid in PL/SQL");
    return s;
}

// ---- expressions ----

ExprPtr Parser::parseExpr() {
    DepthGuard guard(depth_, *this);
    return parseOr();
}

ExprPtr Parser::makeBinary(std::string op, ExprPtr l, ExprPtr r) const {
    auto e = std::make_unique<Expr>();
    e->type = ExprType::Binary;
    e->text = std::move(op);
    e->begin = l->begin;
    e->end = r->end;
    e->line = l->line;
    e->column = l->column;
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    checkHeight(*e);
    return e;
}

ExprPtr Parser::parseOr() {
    ExprPtr l = parseAnd();
    while (accept("OR")) l = makeBinary("OR", std::move(l), parseAnd());
    return l;
}

ExprPtr Parser::parseAnd() {
    ExprPtr l = parseNot();
    while (accept("AND")) l = makeBinary("AND", std::move(l), parseNot());
    return l;
}

ExprPtr Parser::parseNot() {
    if (peek().is("NOT")) {
        DepthGuard guard(depth_, *this);
        std::size_t first = pos_;
        next();
        auto e = std::make_unique<Expr>();
        e->type = ExprType::Unary;
        e->text = "NOT";
        e->args.push_back(parseNot());
        finish(*e, first);
        return e;
    }
    return parseComparison();
}

ExprPtr Parser::parseComparison() {
    std::size_t first = pos_;
    ExprPtr l = parseAdditive();
    static const std::string_view cmp[] = {"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">="};
    for (std::string_view op : cmp) {
        if (peek().isOp(op)) {
            next();
            std::string o(op);
            if (o == "!=" || o == "^=" || o == "~=") o = "<>";
            if (peek().is("ANY") || peek().is("SOME") || peek().is("ALL")) fail(936, "ANY/ALL comparisons are not supported");
            return makeBinary(o, std::move(l), parseAdditive());
        }
    }
    bool negated = false;
    if (peek().is("NOT") && (peek(1).is("IN") || peek(1).is("BETWEEN") || peek(1).is("LIKE"))) {
        next();
        negated = true;
    }
    auto e = std::make_unique<Expr>();
    e->negated = negated;
    if (accept("BETWEEN")) {
        e->type = ExprType::Between;
        e->args.push_back(std::move(l));
        e->args.push_back(parseAdditive());
        expect("AND", 905, "missing keyword");
        e->args.push_back(parseAdditive());
    } else if (accept("IN")) {
        expectOp("(", 906, "missing left parenthesis");
        e->args.push_back(std::move(l));
        if (atQueryStart()) {
            e->type = ExprType::InQuery;
            e->query = parseQuery();
        } else {
            e->type = ExprType::InList;
            do e->args.push_back(parseExpr());
            while (acceptOp(","));
        }
        expectOp(")", 907, "missing right parenthesis");
    } else if (accept("LIKE")) {
        e->type = ExprType::Like;
        e->args.push_back(std::move(l));
        e->args.push_back(parseAdditive());
        if (accept("ESCAPE")) e->args.push_back(parseAdditive());
    } else if (peek().is("IS")) {
        next();
        e->type = ExprType::IsNull;
        e->negated = accept("NOT");
        expect("NULL", 908, "missing NULL keyword");
        e->args.push_back(std::move(l));
    } else {
        return l;
    }
    finish(*e, first);
    return e;
}

ExprPtr Parser::parseAdditive() {
    ExprPtr l = parseMultiplicative();
    for (;;) {
        if (peek().isOp("+") || peek().isOp("-") || peek().isOp("||")) {
            std::string op = next().text;
            l = makeBinary(op, std::move(l), parseMultiplicative());
        } else {
            return l;
        }
    }
}

ExprPtr Parser::parseMultiplicative() {
    ExprPtr l = parseUnary();
    for (;;) {
        if (peek().isOp("*") || peek().isOp("/")) {
            std::string op = next().text;
            l = makeBinary(op, std::move(l), parseUnary());
        } else {
            return l;
        }
    }
}

ExprPtr Parser::parseUnary() {
    if (peek().isOp("-") || peek().isOp("+") || peek().is("PRIOR")) {
        DepthGuard guard(depth_, *this);
        std::size_t first = pos_;
        std::string op = toUpper(next().text);
        if (op == "PRIOR") fail(936, "PRIOR is not supported");
        auto e = std::make_unique<Expr>();
        e->type = ExprType::Unary;
        e->text = op;
        e->args.push_back(parseUnary());
        finish(*e, first);
        return e;
    }
    return parsePrimary();
}

void Parser::parseCallArgs(Expr& call) {
    // after "("
    if (acceptOp(")")) return;
    if (peek().isOp("*")) {
        next();
        call.starArg = true;
        expectOp(")", 907, "missing right parenthesis");
        return;
    }
    if (accept("DISTINCT"))
        call.distinct = true;
    else
        accept("ALL");
    do {
        if (peek().kind == TokenKind::Identifier && peek(1).isOp("=>")) fail(936, "named arguments are not supported in SQL");
        call.args.push_back(parseExpr());
    } while (acceptOp(","));
    expectOp(")", 907, "missing right parenthesis");
}

ExprPtr Parser::parseCase(const Token& start) {
    auto e = std::make_unique<Expr>();
    e->type = ExprType::Case;
    e->line = start.line;
    e->column = start.column;
    if (!peek().is("WHEN")) {
        e->operand = true;
        e->args.push_back(parseExpr());
    }
    if (!peek().is("WHEN")) fail(905, "missing keyword");
    while (accept("WHEN")) {
        e->args.push_back(parseExpr());
        expect("THEN", 905, "missing keyword");
        e->args.push_back(parseExpr());
    }
    if (accept("ELSE")) {
        e->elsePart = true;
        e->args.push_back(parseExpr());
    }
    expect("END", 905, "missing keyword");
    return e;
}

ExprPtr Parser::parsePrimary() {
    DepthGuard guard(depth_, *this);
    std::size_t first = pos_;
    const Token& t = peek();
    auto e = std::make_unique<Expr>();
    switch (t.kind) {
        case TokenKind::Number:
            next();
            e->type = ExprType::Number;
            e->text = t.text;
            break;
        case TokenKind::String:
            next();
            e->type = t.text.empty() ? ExprType::Null : ExprType::String;  // '' is NULL in Oracle
            e->text = t.text;
            break;
        case TokenKind::Bind:
            next();
            e->type = ExprType::Bind;
            e->text = t.text;
            break;
        case TokenKind::Operator:
            if (t.isOp("(")) {
                next();
                if (atQueryStart()) {
                    e->type = ExprType::Subquery;
                    e->query = parseQuery();
                } else {
                    ExprPtr inner = parseExpr();
                    if (peek().isOp(",")) {
                        e->type = ExprType::Tuple;
                        e->args.push_back(std::move(inner));
                        while (acceptOp(",")) e->args.push_back(parseExpr());
                    } else {
                        e->type = ExprType::Paren;
                        e->args.push_back(std::move(inner));
                    }
                }
                expectOp(")", 907, "missing right parenthesis");
                break;
            }
            fail(936, "missing expression");
        case TokenKind::Identifier:
        case TokenKind::QuotedIdentifier: {
            std::string up = toUpper(t.text);
            if (t.kind == TokenKind::Identifier) {
                if (up == "NULL") {
                    next();
                    e->type = ExprType::Null;
                    break;
                }
                if (up == "CASE") {
                    next();
                    e = parseCase(t);
                    break;
                }
                if (up == "EXISTS") {
                    next();
                    expectOp("(", 906, "missing left parenthesis");
                    e->type = ExprType::Exists;
                    e->query = parseQuery();
                    expectOp(")", 907, "missing right parenthesis");
                    break;
                }
                if (up == "CAST" && peek(1).isOp("(")) {
                    next();
                    next();
                    e->type = ExprType::Cast;
                    e->args.push_back(parseExpr());
                    expect("AS", 905, "missing keyword");
                    std::size_t tstart = peek().offset;
                    parseIdentifier("type name");
                    if (acceptOp("(")) {
                        while (!peek().isOp(")") && peek().kind != TokenKind::End) next();
                        expectOp(")", 907, "missing right parenthesis");
                    }
                    const Token& last = toks_[pos_ - 1];
                    e->text = toUpper(src_.substr(tstart, last.offset + last.length - tstart));
                    expectOp(")", 907, "missing right parenthesis");
                    break;
                }
                if (isReservedWord(up)) fail(936, "missing expression");
            }
            e->type = ExprType::Name;
            e->name.push_back(identifierName(next()));
            while (peek().isOp(".") &&
                   (peek(1).kind == TokenKind::Identifier || peek(1).kind == TokenKind::QuotedIdentifier)) {
                next();
                e->name.push_back(identifierName(next()));
            }
            if (peek().isOp("(")) {
                next();
                e->type = ExprType::Call;
                if (e->name.size() == 1 && e->name[0] == "TRIM" &&
                    (peek().is("LEADING") || peek().is("TRAILING") || peek().is("BOTH")))
                    fail(936, "TRIM with LEADING/TRAILING/BOTH is not supported; use LTRIM or RTRIM");
                parseCallArgs(*e);
                if (peek().is("OVER")) {
                    next();
                    e->over = true;
                    expectOp("(", 906, "missing left parenthesis");
                    if (accept("PARTITION")) {
                        expect("BY", 924, "missing BY keyword");
                        do e->partitionBy.push_back(parseExpr());
                        while (acceptOp(","));
                    }
                    if (accept("ORDER")) {
                        expect("BY", 924, "missing BY keyword");
                        e->overOrder = parseOrderList();
                    }
                    if (peek().is("ROWS") || peek().is("RANGE")) fail(907, "window frames are not supported");
                    expectOp(")", 907, "missing right parenthesis");
                }
            } else if (peek().isOp("(+)")) {
                next();
                e->outerMark = true;
            }
            break;
        }
        default:
            fail(936, "missing expression");
    }
    finish(*e, first);
    return e;
}

}  // namespace oracle::sql
