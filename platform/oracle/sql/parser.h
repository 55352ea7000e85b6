#pragma once
// Recursive-descent parser of the Oracle SELECT/INSERT/UPDATE/DELETE subset.
// Raises oracle::Error (ORA-00933, ORA-00923, ORA-00936, ...) naming the place of the fault.

#include "platform/oracle/sql/ast.h"
#include "platform/oracle/sql/tokenizer.h"

#include <string_view>
#include <vector>

namespace oracle::sql {

class Parser {
public:
    // tokens: as tokenize() returns them; comments are skipped.
    Parser(std::string_view source, const std::vector<Token>& tokens);

    QueryPtr parseQuery();
    InsertStmt parseInsert();
    UpdateStmt parseUpdate();
    DeleteStmt parseDelete();
    ExprPtr parseExpr();
    // The statement must end here (one trailing ";" is accepted).
    void expectEnd();

    const Token& peek(std::size_t ahead = 0) const;
    std::size_t position() const { return pos_; }

    // Error at the current token: "<text> at line L, column C near "tok"".
    [[noreturn]] void fail(int code, const std::string& text) const;
    [[noreturn]] void failAt(const Token& t, int code, const std::string& text) const;

private:
    const Token& next();
    bool accept(std::string_view keyword);
    bool acceptOp(std::string_view op);
    void expect(std::string_view keyword, int code, const std::string& text);
    void expectOp(std::string_view op, int code, const std::string& text);
    bool atQueryStart() const;

    void parseCore(SelectCore& core);
    void parseFrom(SelectCore& core);
    TableRef parseTableRef();
    void parseTableName(TableRef& ref);
    std::vector<OrderItem> parseOrderList();
    std::string parseIdentifier(const char* what);

    ExprPtr parseOr();
    ExprPtr parseAnd();
    ExprPtr parseNot();
    ExprPtr parseComparison();
    ExprPtr parseAdditive();
    ExprPtr parseMultiplicative();
    ExprPtr parseUnary();
    ExprPtr parsePrimary();
    ExprPtr parseCase(const Token& start);
    void parseCallArgs(Expr& call);
    void finish(Expr& e, std::size_t firstToken) const;
    ExprPtr makeBinary(std::string op, ExprPtr l, ExprPtr r) const;
    void checkHeight(Expr& e) const;

    std::string_view src_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Words that end an expression or a table reference and so are never taken as an alias.
bool isReservedWord(std::string_view upperWord);

}  // namespace oracle::sql
