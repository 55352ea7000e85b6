/*
 * Tests the SQL tokenizer on its own: the kind and text of each token, line and column positions,
 * the spaceBefore flag, and the errors raised for malformed input. dump renders the token stream
 * as "K:text" pairs, so each case is a single string comparison. The End token ends the loop and
 * is left out. Lexical errors come out as Error, with the line and column of the token in the
 * message.
 */
#include "platform/oracle/engine.h"
#include "platform/oracle/sql/tokenizer.h"

#include <gtest/gtest.h>

using namespace oracle;
using namespace oracle::sql;

namespace {

// Kinds and texts of the tokens, "K:text" each, End left out.
std::string dump(std::string_view sql) {
    // Each kind is written as a short code: I, Q, S, N, B, O, LC or BC.
    std::string out;
    for (const Token& t : tokenize(sql)) {
        if (t.kind == TokenKind::End) break;
        // "?" appears only for a kind the switch does not list.
        const char* k = "?";
        switch (t.kind) {
            case TokenKind::Identifier: k = "I"; break;
            case TokenKind::QuotedIdentifier: k = "Q"; break;
            case TokenKind::String: k = "S"; break;
            case TokenKind::Number: k = "N"; break;
            case TokenKind::Bind: k = "B"; break;
            case TokenKind::Operator: k = "O"; break;
            case TokenKind::LineComment: k = "LC"; break;
            case TokenKind::BlockComment: k = "BC"; break;
            case TokenKind::End: break;
        }
        if (!out.empty()) out += ' ';
        out += std::string(k) + ":" + t.text;
    }
    return out;
}

struct Case {
    const char* input;
    const char* tokens;
};

TEST(SqlTokenizer, SplitsOracleText) {
    // Quoted strings and identifiers hold their text with quotes removed and a doubled quote
    // reduced to one, and '' yields an empty string token. In :new.x only new is part of the bind.
    // 1..10 splits around a .. operator, (+) stays one operator even with spaces inside, CRLF is
    // plain whitespace, and an unclosed block comment runs to the end of input.
    const Case cases[] = {
        {"select * from dual", "I:select O:* I:from I:dual"},
        {"'it''s' ''", "S:it's S:"},
        {"\"Razão Social\" \"a\"\"b\"", "Q:Razão Social Q:a\"b"},
        {"a--note\nb", "I:a LC:--note I:b"},
        {"SELECT /*PRG#7786*/ 1", "I:SELECT BC:/*PRG#7786*/ N:1"},
        {":empresa :1 :new.x", "B:empresa B:1 B:new O:. I:x"},
        {"12 1.5 .5 1e3 2.5E-2", "N:12 N:1.5 N:.5 N:1e3 N:2.5E-2"},
        {"1..10", "N:1 O:.. N:10"},
        {"a||b x:=1 f(p=>2)", "I:a O:|| I:b I:x O::= N:1 I:f O:( I:p O:=> N:2 O:)"},
        {"a.b(+) = c ( + )", "I:a O:. I:b O:(+) O:= I:c O:(+)"},
        {"v$session seq#1 a_b", "I:v$session I:seq#1 I:a_b"},
        {"<= >= <> != ^= ~= ** @ %", "O:<= O:>= O:<> O:!= O:^= O:~= O:** O:@ O:%"},
        {"x\r\ny", "I:x I:y"},
        {"/* open", "BC:/* open"},
    };
    // The input is printed alongside any mismatch.
    for (const Case& c : cases) EXPECT_EQ(dump(c.input), c.tokens) << c.input;
}

TEST(SqlTokenizer, PlacesAndFlags) {
    auto t = tokenize("select\n  x -- c\n from t");
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t[1].text, "x");
    EXPECT_EQ(t[1].line, 2);
    EXPECT_EQ(t[1].column, 3);
    EXPECT_TRUE(t[1].spaceBefore);
    EXPECT_EQ(t[3].text, "from");
    EXPECT_EQ(t[3].line, 3);
    EXPECT_EQ(t[3].column, 2);
    // is() matches case-insensitively, since the lower-case select passes.
    EXPECT_TRUE(t[0].is("SELECT"));
    EXPECT_FALSE(t[1].is("SELECT"));
    EXPECT_EQ(t.back().kind, TokenKind::End);
    // identifierName upper-cases a plain identifier but keeps a quoted one as written.
    EXPECT_EQ(identifierName(tokenize("abc")[0]), "ABC");
    EXPECT_EQ(identifierName(tokenize("\"abc\"")[0]), "abc");
}

TEST(SqlTokenizer, RejectsBrokenText) {
    struct Bad {
        const char* input;
        const char* message;
    };
    const Bad cases[] = {
        {"select 'abc", "ORA-01756: quoted string not properly terminated at line 1, column 8"},
        {"select \"abc", "ORA-01740: missing double quote in identifier at line 1, column 8"},
        {"select \"\" from t", "ORA-01741: illegal zero-length identifier at line 1, column 8"},
        {"select 1\n from t where a ? b", "ORA-00911: invalid character at line 2, column 17"},
    };
    for (const Bad& b : cases) {
        try {
            tokenize(b.input);
            // ADD_FAILURE records the failure and lets the loop go on to the next case.
            ADD_FAILURE() << "no error for " << b.input;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

}  // namespace
