#pragma once
// Statements the engine runs itself instead of handing them to SQLite: stored units (CREATE
// PACKAGE, PROCEDURE, FUNCTION, TRIGGER), sequences, roles and users, SET ROLE, ALTER SESSION,
// ALTER SYSTEM, GRANT/REVOKE, COMMIT/ROLLBACK. One table maps their first words to their handlers;
// classify() is the one place that tells a text's kind from its first words, for prepare() and for
// cutting scripts. Internal to the engine.

#include "platform/oracle/sql/tokenizer.h"

#include <array>
#include <string_view>
#include <vector>

namespace oracle::detail {

class ConnectionImpl;
struct OwnStatement;  // one row of the table

// The first code words of a statement (comments skipped); End past the end of the text.
struct Lead {
    std::array<const sql::Token*, 5> word{};
};
Lead leadOf(const std::vector<sql::Token>& tokens, std::size_t first);

enum class TextKind { Sql, Block, Own };

struct Classified {
    TextKind kind = TextKind::Sql;
    const OwnStatement* own = nullptr;  // its row, for TextKind::Own
    std::size_t object = 0;             // index in Lead of the word after the statement's verb
    bool endsAtSlash = false;           // PL/SQL: in a script it runs to a line holding only "/"
};

// "CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE]" counts as the one verb CREATE.
Classified classify(const Lead& lead);

// True when the statement changes the database (it runs holding the write lock).
bool writes(const OwnStatement& s);

// Runs a statement classified as own. tokens: its code tokens from its first word, End last.
void runOwnStatement(ConnectionImpl& c, const Classified& what, std::string_view text,
                     const std::vector<sql::Token>& tokens);

}  // namespace oracle::detail
