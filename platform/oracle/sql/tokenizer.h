#pragma once
// Tokenizer of Oracle SQL and PL/SQL text, shared by the SQL translator and the PL/SQL parser.
// Comments stay in the token list so that a caller may keep or drop them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oracle::sql {

enum class TokenKind {
    Identifier,        // text as written (case kept); compare with is()/upper
    QuotedIdentifier,  // text without the quotes, "" unescaped; case kept as Oracle does
    String,            // text without the quotes, '' unescaped
    Number,            // text as written: 12, 1.5, .5, 1e3
    Bind,              // :name or :1; text is the name without the colon
    Operator,          // ( ) , . ; + - * / = < > <= >= <> != ^= ~= || (+) := => .. ** @ % :
    LineComment,       // text is the whole comment, "--" included, line break excluded
    BlockComment,      // text is the whole comment, "/*" and "*/" included
    End                // one at the end of every token list
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    std::size_t offset = 0;  // byte offset of the first character in the source
    std::size_t length = 0;  // bytes of source text the token covers
    int line = 1;            // 1-based
    int column = 1;          // 1-based, in bytes
    bool spaceBefore = false;  // blank, line break or comment between this and the previous token

    bool isComment() const { return kind == TokenKind::LineComment || kind == TokenKind::BlockComment; }
    // An unquoted identifier equal to keyword, ignoring case (keyword in upper case).
    bool is(std::string_view keyword) const;
    bool isOp(std::string_view op) const { return kind == TokenKind::Operator && text == op; }
};

// Splits text into tokens. Raises oracle::Error: ORA-01756 for a string not closed, ORA-01740 for a
// quoted identifier not closed, ORA-00911 for a character that starts no token.
std::vector<Token> tokenize(std::string_view text);

// ASCII upper case, the way Oracle folds unquoted identifiers.
std::string toUpper(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Oracle name of an identifier token: unquoted upper-cased, quoted kept as written.
std::string identifierName(const Token& t);

}  // namespace oracle::sql
