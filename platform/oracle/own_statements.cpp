// Statements the engine runs itself: one table from first words to handler.

#include "platform/oracle/own_statements.h"

#include "platform/oracle/connection.h"
#include "platform/oracle/passwords.h"
#include "platform/oracle/plsql/parser.h"
#include "platform/oracle/sqlite_stmt.h"

#include <sqlite3.h>

#include <optional>

namespace oracle::detail {

using sql::Token;
using sql::TokenKind;
using sql::toUpper;

namespace {

// The words of one statement and a reading position that never passes the End token.
class Words {
public:
    // Reading starts after the word at index object (the verb's object, or the verb itself).
    Words(std::string_view text, std::vector<Token> tokens, std::size_t object)
        : text_(text), t_(std::move(tokens)), object_(object), k_(std::min(object + 1, t_.size() - 1)) {}

    // The verb's object word, or the verb itself when the table entry has no object.
    const Token& object() const { return t_[object_]; }

    // Reading past the end is clamped to the last token (End), so a handler that reads too far
    // sees End again and again instead of going out of range. The list must not be empty.
    const Token& at(std::size_t ahead = 0) const { return t_[std::min(k_ + ahead, t_.size() - 1)]; }
    bool is(const char* word) const { return at().is(word); }
    bool atEnd() const { return at().kind == TokenKind::End; }
    // Returns a reference into t_. The position stays on the last token once it gets there.
    const Token& take() {
        const Token& t = at();
        if (k_ + 1 < t_.size()) ++k_;
        return t;
    }
    void skip(std::size_t n = 1) {
        for (std::size_t i = 0; i < n; ++i) take();
    }
    // Takes word or fails with ORA-00922.
    void expect(const char* word) {
        // Fails with ORA-00922 without moving, so a failed expect consumes nothing.
        if (!is(word)) throw Error(922, "missing or invalid option");
        take();
    }
    // Accepts a plain or quoted identifier and nothing else. A keyword or string in that place
    // fails with ORA-00922.
    std::string ident() {
        if (at().kind != TokenKind::Identifier && at().kind != TokenKind::QuotedIdentifier)
            throw Error(922, "missing or invalid option");
        return sql::identifierName(take());
    }
    // "schema.name", or the session's default schema before a bare name
    std::string qualified(const std::string& defaultSchema) {
        // For example, "a . b" gives "a.b", and a bare "x" gives the session's default schema, a
        // dot and "x".
        std::string a = ident();
        if (at().isOp(".")) {
            take();
            return a + "." + ident();
        }
        return defaultSchema + "." + a;
    }
    // IDENTIFIED BY password: a word or a quoted identifier, case kept
    std::string password() {
        // The password itself is the token's raw text, so its case is kept.
        expect("IDENTIFIED");
        expect("BY");
        if (atEnd()) throw Error(988, "missing or invalid password(s)");
        return take().text;
    }
    // The error names the line and column of the first extra word.
    void endHere() const {
        if (!atEnd())
            throw Error(933, "SQL command not properly ended at line " + std::to_string(at().line) + ", column " +
                                 std::to_string(at().column));
    }
    std::string_view text() const { return text_; }
    // The text from the current word to the end of the statement.
    std::string rest() const {
        // Starts at the current word and ends where the last word before End ends, so the spaces
        // between words are kept. For example, words at offset 20 (length 3) and offset 24 (length
        // 5) give the text from 20 to 29. At End the result is empty.
        std::size_t to = at().offset;
        for (std::size_t i = k_; i + 1 < t_.size(); ++i) to = t_[i].offset + t_[i].length;
        return std::string(text_.substr(at().offset, to - at().offset));
    }

private:
    std::string_view text_;
    std::vector<Token> t_;
    std::size_t object_;
    // The reading position, which is always a valid index into t_.
    std::size_t k_;
};

}  // namespace

// The handlers, friends of the connection.
struct OwnStatements {
    // Neither commit nor rollback reads any further words, so any words after the verb are
    // ignored.
    static void commit(ConnectionImpl& c, Words&) { c.commitWork(); }
    static void rollback(ConnectionImpl& c, Words&) { c.rollbackWork(); }
    static void accept(ConnectionImpl&, Words&) {}  // GRANT, REVOKE: one user's rights are all rights here

    // Reads "name = value" pairs until the end of the statement. Only NLS_DATE_FORMAT is kept, as
    // the token's raw text. Every other parameter is checked for form and then dropped.
    static void alterSession(ConnectionImpl& c, Words& w) {
        w.expect("SET");
        while (!w.atEnd()) {
            std::string param = w.ident();
            if (!w.at().isOp("=")) throw Error(922, "missing or invalid option");
            w.take();
            if (w.at().kind != TokenKind::String && w.at().kind != TokenKind::Identifier)
                throw Error(922, "missing or invalid option");
            std::string value = w.take().text;
            if (param == "NLS_DATE_FORMAT") c.dateFormat_ = value;
        }
    }

    // Only SET FIXED_DATE is accepted. A quoted value must be the last word, while an unquoted
    // value takes the rest of the statement as it stands.
    static void alterSystem(ConnectionImpl& c, Words& w) {
        if (!w.is("SET") || !w.at(1).is("FIXED_DATE")) throw Error(2065, "illegal option for ALTER SYSTEM");
        w.skip(2);
        if (!w.at().isOp("=")) throw Error(922, "missing or invalid option");
        w.take();
        std::string value;
        if (w.at().kind == TokenKind::String || w.at().kind == TokenKind::QuotedIdentifier) {
            value = w.take().text;
            w.endHere();
        } else if (!w.atEnd()) {
            value = w.rest();  // unquoted, as Oracle also takes it: the rest of the statement
        }
        // This catches "FIXED_DATE =" with nothing after it, and a quoted value whose text is
        // empty.
        if (value.empty()) throw Error(2097, "parameter cannot be modified because specified value is invalid");
        c.setFixedDate(value);
    }

    // NONE clears every enabled role, and ALL is accepted without changing anything. Otherwise
    // each role in the comma-separated list must exist and pass its password check.
    static void setRole(ConnectionImpl& c, Words& w) {
        if (w.is("NONE")) {
            c.roles_.clear();
            return;
        }
        if (w.is("ALL")) return;
        for (;;) {
            std::string role = w.ident();
            std::optional<std::string> pwd;
            if (w.is("IDENTIFIED")) pwd = w.password();
            Stmt s(c.db_, "SELECT password_hash FROM zx_roles WHERE name = ?1");
            s.bind(1, role);
            if (!s.step()) throw Error(1919, "role '" + role + "' does not exist");
            std::string hash = s.text(0);
            // A role stored with an empty hash needs no password. One with a hash needs a matching
            // password. Roles are enabled one at a time, so if the second role fails, the first
            // stays enabled.
            if (!hash.empty() && (!pwd || !verifyPassword(*pwd, hash)))
                throw Error(1979, "missing or invalid password for role '" + role + "'");
            c.roles_.insert(role);
            if (!w.at().isOp(",")) break;
            w.take();
        }
        w.endHere();
    }

    static void alterUser(ConnectionImpl& c, Words& w) {
        std::string user = w.ident();
        if (!w.is("IDENTIFIED")) return;  // other ALTER USER clauses are accepted and do nothing
        std::string pwd = w.password();
        Stmt s(c.db_, "UPDATE zx_users SET password_hash = ?2 WHERE name = ?1");
        s.bind(1, user).bind(2, hashPassword(pwd));
        s.step();
        // The UPDATE changes no rows when the name is unknown, and sqlite3_changes turns that into
        // ORA-01918.
        if (sqlite3_changes(c.db_) == 0) throw Error(1918, "user '" + user + "' does not exist");
    }

    // The options may come in any order, and a repeated option overrides the earlier one. Without
    // options the sequence starts at 1 and steps by 1.
    static void createSequence(ConnectionImpl& c, Words& w) {
        std::string name = w.qualified(c.defaultSchema());
        std::int64_t start = 1, inc = 1, cache = 1;
        bool startGiven = false;
        std::optional<std::int64_t> minv, maxv;
        auto number = [&]() {
            bool neg = false;
            if (w.at().isOp("-")) {
                neg = true;
                w.take();
            }
            const Token& t = w.at();
            // The number may have an optional minus and plain digits only. At most 18 digits
            // always fits in a 64-bit integer, so stoll cannot overflow. A decimal point or
            // exponent fails with ORA-00922.
            if (t.kind != TokenKind::Number || t.text.size() > 18 ||
                t.text.find_first_not_of("0123456789") != std::string::npos)
                throw Error(922, "missing or invalid option");
            std::int64_t v = std::stoll(w.take().text);
            return neg ? -v : v;
        };
        while (!w.atEnd()) {
            if (w.is("START")) {
                w.take();
                w.expect("WITH");
                start = number();
                startGiven = true;
            } else if (w.is("INCREMENT")) {
                w.take();
                w.expect("BY");
                inc = number();
                if (inc == 0) throw Error(4002, "INCREMENT must be a non-zero integer");
            } else if (w.is("MINVALUE")) {
                w.take();
                minv = number();
            } else if (w.is("MAXVALUE")) {
                w.take();
                maxv = number();
            } else if (w.is("CACHE")) {
                w.take();
                cache = number();
                // NOCACHE, or no CACHE clause at all, leaves the cache size at 1.
                if (cache < 2) throw Error(4010, "the number of values to CACHE must be greater than 1");
            } else if (w.is("NOCACHE") || w.is("NOCYCLE") || w.is("CYCLE") || w.is("ORDER") || w.is("NOORDER") ||
                       w.is("NOMINVALUE") || w.is("NOMAXVALUE")) {
                w.take();
            } else {
                throw Error(933, "SQL command not properly ended");
            }
        }
        // Without START WITH, a descending sequence starts at MAXVALUE and an ascending one at
        // MINVALUE. For example, INCREMENT BY -1 MAXVALUE 100 starts at 100.
        if (!startGiven && inc < 0 && maxv) start = *maxv;
        if (!startGiven && inc > 0 && minv) start = *minv;
        // ON CONFLICT DO NOTHING makes a duplicate name insert no row instead of failing inside
        // SQLite. The check on sqlite3_changes then reports it as ORA-00955.
        Stmt s(c.db_, "INSERT INTO zx_sequences (name, next_value, increment) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
        s.bind(1, name).bind(2, start).bind(3, inc);
        s.step();
        if (sqlite3_changes(c.db_) == 0) throw Error(955, "name is already used by an existing object");
        // A cache size of 1 removes any cache row left over for this name, and a larger size
        // stores it.
        Stmt cached(c.db_, cache > 1 ? "INSERT OR REPLACE INTO zx_sequence_cache (name, cache_size) VALUES (?1, ?2)"
                                     : "DELETE FROM zx_sequence_cache WHERE name = ?1");
        cached.bind(1, name);
        if (cache > 1) cached.bind(2, cache);
        cached.step();
        // Any blocks of numbers held for a sequence of this name are forgotten before cached
        // statements are invalidated.
        c.sequenceBlocks_.erase(name);
        c.invalidate();
    }

    static void dropSequence(ConnectionImpl& c, Words& w) {
        std::string name = w.qualified(c.defaultSchema());
        Stmt s(c.db_, "DELETE FROM zx_sequences WHERE name = ?1");
        s.bind(1, name);
        s.step();
        if (sqlite3_changes(c.db_) == 0) throw Error(2289, "sequence does not exist");
        Stmt cached(c.db_, "DELETE FROM zx_sequence_cache WHERE name = ?1");
        cached.bind(1, name);
        cached.step();
        // The session's CURRVAL and held blocks for this name are forgotten along with the stored
        // rows.
        c.currval_.erase(name);
        c.sequenceBlocks_.erase(name);
        c.invalidate();
    }

    static Error noSuch(bool role, const std::string& name) {
        return role ? Error(1919, "role '" + name + "' does not exist") : Error(1918, "user '" + name + "' does not exist");
    }

    template <bool Role>
    static void createRoleOrUser(ConnectionImpl& c, Words& w) {
        std::string name = w.ident();
        std::string hash;
        if (w.is("IDENTIFIED"))
            hash = hashPassword(w.password());
        else if (w.is("NOT"))
            w.skip(2);  // NOT IDENTIFIED
        // A user must be IDENTIFIED BY a password. A role may also have none (an empty hash),
        // whether or not NOT IDENTIFIED is written.
        if (!Role && hash.empty()) throw Error(988, "missing or invalid password(s)");
        Stmt s(c.db_, Role ? "INSERT INTO zx_roles (name, password_hash) VALUES (?1, ?2) ON CONFLICT DO NOTHING"
                           : "INSERT INTO zx_users (name, password_hash) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
        s.bind(1, name).bind(2, hash);
        s.step();
        // A name already in the table inserts nothing, which becomes ORA-01921 for a role or
        // ORA-01920 for a user.
        if (sqlite3_changes(c.db_) == 0)
            throw Role ? Error(1921, "role name '" + name + "' conflicts with another user or role name")
                       : Error(1920, "user name '" + name + "' conflicts with another user or role name");
    }

    template <bool Role>
    static void dropRoleOrUser(ConnectionImpl& c, Words& w) {
        std::string name = w.ident();
        Stmt s(c.db_, Role ? "DELETE FROM zx_roles WHERE name = ?1" : "DELETE FROM zx_users WHERE name = ?1");
        s.bind(1, name);
        s.step();
        if (sqlite3_changes(c.db_) == 0) throw noSuch(Role, name);
    }

    // CREATE [OR REPLACE] PACKAGE [BODY] | PROCEDURE | FUNCTION | TRIGGER: checks that it compiles,
    // then stores its source without the CREATE words.
    static void createUnit(ConnectionImpl& c, Words& w) {
        // The source is cut from the object word onward, so CREATE, OR REPLACE and EDITIONABLE
        // never reach the stored text.
        const bool trigger = w.object().is("TRIGGER");
        plsql::UnitHeader h = plsql::unitHeader(w.text());
        std::string source(w.text().substr(w.object().offset));
        // drop the SQL*Plus terminator and trailing blanks
        while (!source.empty() && (source.back() == '\n' || source.back() == ' ' || source.back() == '\r' ||
                                   source.back() == '\t' || source.back() == '/'))
            source.pop_back();
        std::string schema = h.schema.empty() ? c.defaultSchema() : h.schema;
        std::string qname = schema + "." + h.name;
        plsql::Unit u;
        // A package body is parsed against its stored header and fails with ORA-04043 if there is
        // no such header.
        if (h.kind == "PACKAGE BODY") {
            auto header = c.package(qname);
            if (!header) throw Error(4043, "object " + h.name + " does not exist");
            u = plsql::parse(source, c, header.get());
        } else {
            u = plsql::parse(source, c);
        }
        // The unit is stored only after it has parsed, so text that does not compile is never
        // saved. A trigger is registered after it is stored.
        c.storeUnit(h.kind, schema, h.name, source);
        if (trigger) c.createTrigger(*u.trigger);
        c.packageStates_.erase(qname);  // a new header or body starts the package's state afresh
        c.invalidate();
    }

    static void dropUnit(ConnectionImpl& c, Words& w) {
        std::string type = toUpper(w.object().text);
        // DROP PACKAGE removes both the header and the body through the LIKE match, while DROP
        // PACKAGE BODY removes only the body.
        const bool wholePackage = type == "PACKAGE" && !w.is("BODY");
        if (type == "PACKAGE" && w.is("BODY")) {
            w.take();
            type = "PACKAGE BODY";
        }
        std::string name = w.qualified(c.defaultSchema());
        // qualified always puts a dot after the schema, so the text before the first dot is taken
        // as the schema and the text after it as the name.
        auto dot = name.find('.');
        Stmt s(c.db_, wholePackage ? "DELETE FROM zx_units WHERE schema = ?1 AND name = ?2 AND type LIKE 'PACKAGE%'"
                                   : "DELETE FROM zx_units WHERE schema = ?1 AND name = ?2 AND type = ?3");
        s.bind(1, name.substr(0, dot)).bind(2, name.substr(dot + 1));
        if (!wholePackage) s.bind(3, type);
        s.step();
        if (sqlite3_changes(c.db_) == 0) throw Error(4043, "object " + name.substr(dot + 1) + " does not exist");
        // The trigger is taken off the connection only after its stored row was deleted.
        if (type == "TRIGGER") c.dropTrigger(name);
        c.packageStates_.erase(name);
        c.invalidate();
    }
};

using Handler = void (*)(ConnectionImpl&, Words&);

struct OwnStatement {
    const char* verb;    // CREATE stands for CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE]
    const char* object;  // the word after the verb, or nullptr when the verb alone decides
    bool writes;         // changes the database: runs holding the write lock
    bool unit;           // a stored PL/SQL unit: its text holds ";" and ends at a "/" line
    Handler run;         // reads on from the word after the object (after the verb when there is none)
};

namespace {

// classify scans this table in order and the first match wins. An entry with no object matches on
// its verb alone.
const OwnStatement kOwnStatements[] = {
    {"COMMIT", nullptr, false, false, &OwnStatements::commit},
    {"ROLLBACK", nullptr, false, false, &OwnStatements::rollback},
    {"GRANT", nullptr, false, false, &OwnStatements::accept},
    {"REVOKE", nullptr, false, false, &OwnStatements::accept},
    {"SET", "ROLE", false, false, &OwnStatements::setRole},
    {"ALTER", "SESSION", false, false, &OwnStatements::alterSession},
    {"ALTER", "SYSTEM", true, false, &OwnStatements::alterSystem},
    {"ALTER", "USER", true, false, &OwnStatements::alterUser},
    {"CREATE", "SEQUENCE", true, false, &OwnStatements::createSequence},
    {"DROP", "SEQUENCE", true, false, &OwnStatements::dropSequence},
    {"CREATE", "ROLE", true, false, &OwnStatements::createRoleOrUser<true>},
    {"DROP", "ROLE", true, false, &OwnStatements::dropRoleOrUser<true>},
    {"CREATE", "USER", true, false, &OwnStatements::createRoleOrUser<false>},
    {"DROP", "USER", true, false, &OwnStatements::dropRoleOrUser<false>},
    {"CREATE", "PACKAGE", true, true, &OwnStatements::createUnit},
    {"CREATE", "PROCEDURE", true, true, &OwnStatements::createUnit},
    {"CREATE", "FUNCTION", true, true, &OwnStatements::createUnit},
    {"CREATE", "TRIGGER", true, true, &OwnStatements::createUnit},
    {"DROP", "PACKAGE", true, false, &OwnStatements::dropUnit},
    {"DROP", "PROCEDURE", true, false, &OwnStatements::dropUnit},
    {"DROP", "FUNCTION", true, false, &OwnStatements::dropUnit},
    {"DROP", "TRIGGER", true, false, &OwnStatements::dropUnit},
};

}  // namespace

// Fills each slot of the lead with the next word that is not a comment. Once the text runs out,
// every remaining slot points at the End token.
Lead leadOf(const std::vector<Token>& tokens, std::size_t first) {
    Lead lead;
    std::size_t k = first;
    for (const Token*& w : lead.word) {
        while (k + 1 < tokens.size() && tokens[k].isComment()) ++k;
        w = &tokens[k];  // the End token once the text is used up
        if (k + 1 < tokens.size()) ++k;
    }
    return lead;
}

Classified classify(const Lead& lead) {
    const auto& w = lead.word;
    Classified c;
    // A block is recognised by BEGIN, DECLARE, or a "<<" label start, and it always ends at a "/"
    // line.
    if (w[0]->is("BEGIN") || w[0]->is("DECLARE") || (w[0]->isOp("<") && w[1]->isOp("<"))) {
        c.kind = TextKind::Block;
        c.endsAtSlash = true;
        return c;
    }
    // The object is the word after the verb. For example, "CREATE OR REPLACE EDITIONABLE PACKAGE
    // p" moves it from 1 to 3 and then to 4, so w[4] is PACKAGE.
    std::size_t object = 1;
    if (w[0]->is("CREATE")) {
        if (w[1]->is("OR") && w[2]->is("REPLACE")) object += 2;
        if (w[object]->is("EDITIONABLE") || w[object]->is("NONEDITIONABLE")) ++object;
    }
    for (const OwnStatement& s : kOwnStatements) {
        if (!w[0]->is(s.verb) || (s.object && !w[object]->is(s.object))) continue;
        c.kind = TextKind::Own;
        c.own = &s;
        c.object = object;
        c.endsAtSlash = s.unit;
        return c;
    }
    // Text that matches no entry is returned as a default-constructed Classified.
    return c;
}

bool writes(const OwnStatement& s) { return s.writes; }

void runOwnStatement(ConnectionImpl& c, const Classified& what, std::string_view text, const std::vector<Token>& tokens) {
    // A copy is made, so taking off the ";" leaves the caller's tokens as they were. The ";" sits
    // second from the end because End is always last.
    std::vector<Token> t = tokens;
    // one trailing ";" is part of no statement
    if (t.size() >= 2 && t[t.size() - 2].isOp(";")) t.erase(t.end() - 2);
    // An entry with no object starts reading at index 0, so Words begins just after the verb.
    Words w(text, std::move(t), what.own->object ? what.object : 0);
    what.own->run(c, w);
}

}  // namespace oracle::detail
