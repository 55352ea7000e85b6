/*
 * Splits SQL text into a flat vector of tokens. Each token records its byte offset, length,
 * 1-based line and column, and whether whitespace came before it. Comments are kept as tokens, and
 * the vector always ends with an End token. Malformed quotes, an empty quoted identifier and
 * characters outside the operator set throw Error with a code and a " at line L, column C" suffix.
 * The helpers fold only ASCII case; identifierName turns a token into the name used for lookup.
 */
#include "platform/oracle/sql/tokenizer.h"

#include "platform/oracle/engine.h"

namespace oracle::sql {

namespace {

// Bytes at or above 0x80 count as letters, so a UTF-8 multi-byte name stays one identifier;
// digits, '_', '$' and '#' may only follow the first character.
bool isIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string place(int line, int column) {
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Only Identifier tokens can match a keyword, so a quoted "SELECT" or a string 'SELECT' is never
// taken as one.
bool Token::is(std::string_view keyword) const {
    return kind == TokenKind::Identifier && equalsIgnoreCase(text, keyword);
}

// Only 'a'..'z' are changed; bytes of multi-byte characters pass through untouched.
std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Unquoted names fold to upper case while quoted names keep their exact spelling, so abc and ABC
// give the same name but "abc" does not.
std::string identifierName(const Token& t) {
    return t.kind == TokenKind::QuotedIdentifier ? t.text : toUpper(t.text);
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    int line = 1;
    std::size_t lineStart = 0;
    bool space = false;
    // Tokens may span newlines (block comments, strings, quoted identifiers), so line and
    // lineStart are advanced over the consumed text to keep later columns counted from the last
    // newline.
    auto advanceLines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            if (s[k] == '\n') {
                ++line;
                lineStart = k + 1;
            }
    };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The space flag is not stored here but handed to the next token's spaceBefore, and
        // finally to the End token.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            if (c == '\n') {
                ++line;
                lineStart = i + 1;
            }
            ++i;
            space = true;
            continue;
        }
        Token t;
        t.offset = i;
        t.line = line;
        t.column = static_cast<int>(i - lineStart) + 1;
        t.spaceBefore = space;
        space = false;
        std::size_t j = i;
        // The comment stops before the newline, and a trailing '\r' from CRLF input is dropped
        // from its text.
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (j < s.size() && s[j] != '\n') ++j;
            t.kind = TokenKind::LineComment;
            t.text = std::string(s.substr(i, j - i));
            if (!t.text.empty() && t.text.back() == '\r') t.text.pop_back();
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            std::size_t e = s.find("*/", i + 2);
            j = e == std::string_view::npos ? s.size() : e + 2;  // Oracle accepts a comment running to the end
            t.kind = TokenKind::BlockComment;
            t.text = std::string(s.substr(i, j - i));
        } else if (c == '\'' || c == '"') {
            // a doubled quote inside stands for one
            t.kind = c == '\'' ? TokenKind::String : TokenKind::QuotedIdentifier;
            j = i + 1;
            // text collects the unescaped content while j walks the raw input, so for 'it''s' text
            // is it's and length is 7.
            for (;;) {
                if (j >= s.size()) {
                    if (c == '\'') throw Error(1756, "quoted string not properly terminated" + place(t.line, t.column));
                    throw Error(1740, "missing double quote in identifier" + place(t.line, t.column));
                }
                if (s[j] == static_cast<char>(c)) {
                    if (j + 1 < s.size() && s[j + 1] == static_cast<char>(c)) {
                        t.text += static_cast<char>(c);
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                t.text += s[j++];
            }
            // A zero-length quoted identifier is rejected, but '' is accepted as an empty String
            // token.
            if (c == '"' && t.text.empty()) throw Error(1741, "illegal zero-length identifier" + place(t.line, t.column));
        } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(static_cast<unsigned char>(s[i + 1])))) {
            t.kind = TokenKind::Number;
            while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
            // "1..10" is a range: the dot pair is not a decimal mark
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            // The exponent is taken only when a digit follows the optional sign, so "1e+" gives
            // Number 1, Identifier e and Operator +.
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && isDigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            t.text = std::string(s.substr(i, j - i));
        } else if (isIdentStart(c)) {
            t.kind = TokenKind::Identifier;
            while (j < s.size() && isIdentChar(static_cast<unsigned char>(s[j]))) ++j;
            t.text = std::string(s.substr(i, j - i));
        } else if (c == ':' && i + 1 < s.size() &&
                   (isIdentChar(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '"')) {
            t.kind = TokenKind::Bind;
            j = i + 1;
            if (s[j] == '"') {
                // The first following double quote closes a quoted bind name; no doubled-quote
                // escape is applied here.
                std::size_t e = s.find('"', j + 1);
                if (e == std::string_view::npos) throw Error(1740, "missing double quote in identifier" + place(t.line, t.column));
                t.text = std::string(s.substr(j + 1, e - j - 1));
                j = e + 1;
            } else {
                while (j < s.size() && isIdentChar(static_cast<unsigned char>(s[j]))) ++j;
                t.text = std::string(s.substr(i + 1, j - i - 1));
            }
        } else {
            t.kind = TokenKind::Operator;
            auto starts = [&](std::string_view op) { return s.substr(i, op.size()) == op; };
            static const std::string_view two[] = {"||", ":=", "=>", "..", "<=", ">=", "<>", "!=", "^=", "~=", "**"};
            bool found = false;
            // "( + )" becomes a single "(+)" token. Only spaces and tabs may separate its parts,
            // so a newline inside leaves three tokens.
            if (c == '(') {
                // "(+)" with optional blanks is the old outer-join mark
                std::size_t k = i + 1;
                while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
                if (k < s.size() && s[k] == '+') {
                    ++k;
                    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
                    if (k < s.size() && s[k] == ')') {
                        t.text = "(+)";
                        j = k + 1;
                        found = true;
                    }
                }
            }
            // Two-character operators are tried before single ones, so "<=" is never split into
            // "<" and "=".
            for (std::string_view op : two) {
                if (found) break;
                if (starts(op)) {
                    t.text = std::string(op);
                    j = i + 2;
                    found = true;
                }
            }
            if (!found) {
                // Any other character fails with error 911, including a lone '!' or '~' not
                // followed by '='.
                static const std::string_view one = "(),.;+-*/=<>@%:";
                if (one.find(static_cast<char>(c)) == std::string_view::npos)
                    throw Error(911, "invalid character" + place(t.line, t.column));
                t.text = std::string(1, static_cast<char>(c));
                j = i + 1;
            }
        }
        // Consumed input is scanned for newlines only after the token is built, so the token keeps
        // its start line and column.
        advanceLines(i, j);
        t.length = j - i;
        i = j;
        out.push_back(std::move(t));
    }
    // The End token sits just past the last character and carries the final line, so errors at end
    // of input report a real position.
    Token end;
    end.kind = TokenKind::End;
    end.offset = s.size();
    end.line = line;
    end.column = static_cast<int>(s.size() - lineStart) + 1;
    end.spaceBefore = space;
    out.push_back(end);
    return out;
}

}  // namespace oracle::sql
