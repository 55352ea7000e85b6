// The connection: Oracle error texts, binds, the statement cache, column kinds, durability,
// transactions, sequences, roles and users, row triggers.

#include "platform/oracle/connection.h"
#include "platform/oracle/passwords.h"
#include "platform/oracle/sqlite_error.h"
#include "platform/oracle/tests/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace oracle::testing {
namespace {

// Seeds the Engine fixture. Table u refers to itself through pai, so row 2 points at row 1, and
// deleting row 1 must fail with ORA-02292. Table t holds three December 2026 dates, and only row 2
// has a time of day. The sequence starts at 100, which is why a fresh session's first NEXTVAL
// reads "100". One role needs a password and the other does not. The tests below expect exactly
// these rows when they begin.
const char* kSchema = R"(
CREATE TABLE zepra.u (id NUMBER CONSTRAINT pk_u PRIMARY KEY, nome VARCHAR2(10) NOT NULL, pai NUMBER REFERENCES zepra.u (id));
INSERT INTO zepra.u VALUES (1, 'raiz', NULL);
INSERT INTO zepra.u VALUES (2, 'filho', 1);
CREATE TABLE zepra.t (id NUMBER, d DATE, texto CLOB);
INSERT INTO zepra.t VALUES (1, TO_DATE('01/12/2026', 'DD/MM/YYYY'), 'a');
INSERT INTO zepra.t VALUES (2, TO_DATE('10/12/2026 13:30:00', 'DD/MM/YYYY HH24:MI:SS'), 'b');
INSERT INTO zepra.t VALUES (3, TO_DATE('20/12/2026', 'DD/MM/YYYY'), 'c');
CREATE SEQUENCE zepra.sq START WITH 100 INCREMENT BY 1;
CREATE ROLE zepra_user IDENTIFIED BY "Segredo1";
CREATE ROLE livre;
)";

// SchemaTest takes a function that returns the schema text as its template argument, so this plain
// function hands kSchema to every test of the Engine fixture.
const char* engineSchema() { return kSchema; }
using Engine = SchemaTest<engineSchema>;

// Pairs a statement with the exact text expected. FixedDateValuesAndErrors also uses it for
// accepted statements, where the second field holds the expected SYSDATE printout instead of an
// error.
struct ErrorCase {
    const char* statement;
    const char* error;
};

// Each statement must fail with this exact text: the ORA code, the uppercase names and the
// quoting. The cases cover constraints, missing objects, role passwords, duplicate names, PL/SQL
// parse errors with line and column, and statements the engine parses itself that stop before
// their value.
TEST_F(Engine, ErrorsCarryOracleTexts) {
    const ErrorCase cases[] = {
        {"INSERT INTO zepra.u VALUES (1, 'x', NULL)", "ORA-00001: unique constraint (ZEPRA.PK_U) violated"},
        {"INSERT INTO zepra.u (id) VALUES (5)", "ORA-01400: cannot insert NULL into (\"ZEPRA\".\"U\".\"NOME\")"},
        {"UPDATE zepra.u SET nome = NULL WHERE id = 2", "ORA-01407: cannot update (\"ZEPRA\".\"U\".\"NOME\") to NULL"},
        {"INSERT INTO zepra.u VALUES (7, 'x', 99)", "ORA-02291: integrity constraint violated - parent key not found"},
        {"DELETE zepra.u WHERE id = 1", "ORA-02292: integrity constraint violated - child record found"},
        {"SELECT * FROM zepra.nada", "ORA-00942: table or view does not exist"},
        {"SELECT zepra.sq_nada.NEXTVAL FROM dual", "ORA-02289: sequence does not exist"},
        {"SELECT zepra.sq.CURRVAL FROM dual", "ORA-08002: sequence SQ.CURRVAL is not yet defined in this session"},
        {"SET ROLE zepra_user IDENTIFIED BY errada", "ORA-01979: missing or invalid password for role 'ZEPRA_USER'"},
        {"SET ROLE zepra_user", "ORA-01979: missing or invalid password for role 'ZEPRA_USER'"},
        {"SET ROLE nenhum IDENTIFIED BY x", "ORA-01919: role 'NENHUM' does not exist"},
        {"CREATE SEQUENCE zepra.sq", "ORA-00955: name is already used by an existing object"},
        {"CREATE ROLE livre", "ORA-01921: role name 'LIVRE' conflicts with another user or role name"},
        {"BEGIN NULL END;", "ORA-06550: line 1, column 12:\nPLS-00103: Encountered the symbol \"END\" when expecting one of the following: ;"},
        {"BEGIN IF 1 = 1 THEN NULL; END;", "ORA-06550: line 1, column 30:\nPLS-00103: Encountered the symbol \";\" when expecting one of the following: IF"},
        {"", "ORA-00900: invalid SQL statement"},
        // own statements cut short
        {"CREATE SEQUENCE zepra.sq2 START", "ORA-00922: missing or invalid option"},
        {"CREATE SEQUENCE zepra.sq2 INCREMENT BY", "ORA-00922: missing or invalid option"},
        {"CREATE SEQUENCE zepra.sq2 CACHE", "ORA-00922: missing or invalid option"},
        {"ALTER USER zepra IDENTIFIED BY", "ORA-00988: missing or invalid password(s)"},
        {"ALTER USER zepra IDENTIFIED", "ORA-00922: missing or invalid option"},
        {"CREATE USER fulano", "ORA-00988: missing or invalid password(s)"},
        {"SET ROLE", "ORA-00922: missing or invalid option"},
        {"SET ROLE livre,", "ORA-00922: missing or invalid option"},
        {"CREATE ROLE", "ORA-00922: missing or invalid option"},
        {"DROP PACKAGE", "ORA-00922: missing or invalid option"},
        {"DROP PACKAGE BODY zepra.nada", "ORA-04043: object NADA does not exist"},
        {"ALTER SESSION SET NLS_DATE_FORMAT", "ORA-00922: missing or invalid option"},
        {"ALTER SYSTEM SET FIXED_DATE", "ORA-00922: missing or invalid option"},
        {"ALTER SYSTEM SET", "ORA-02065: illegal option for ALTER SYSTEM"},
    };
    // errorOf gives the error text, or "" on success. The check after the loop shows that none of
    // the failed inserts, updates or deletes left a partial change in u.
    for (const auto& k : cases) EXPECT_EQ(k.error, errorOf(c(), k.statement)) << k.statement;
    // a failed statement changed nothing
    EXPECT_EQ("1|raiz;2|filho", rowsText(c(), "SELECT id, nome FROM zepra.u ORDER BY id"));
}

// The result code decides; the message only fills in names (and tells SQLite's compile errors apart,
// which all share SQLITE_ERROR).
TEST(SqliteErrors, MapByTheirResultCode) {
    // code is a SQLite result code, extended codes included. message is SQLite's text. oracle is
    // the expected what(). Table names such as ZEPRA$T are printed back as ZEPRA.T, so "ZEPRA$T.A"
    // becomes "ZEPRA.T.A".
    const struct {
        int code;
        const char* message;
        const char* oracle;
    } cases[] = {
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: ZEPRA$T.A, ZEPRA$T.B", "ORA-00001: unique constraint (ZEPRA.T.A, ZEPRA.T.B) violated"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: ZEPRA$T.A", "ORA-00001: unique constraint (ZEPRA.T.A) violated"},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: CK_PESO", "ORA-02290: check constraint (CK_PESO) violated"},
        {SQLITE_CONSTRAINT_TRIGGER, "constraint failed", "ORA-02290: check constraint violated (constraint failed)"},
        {SQLITE_BUSY, "database is locked", "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_BUSY_SNAPSHOT, "database is locked", "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_LOCKED, "database table is locked", "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_IOERR_WRITE, "disk I/O error", "ORA-01115: IO error reading block from file (disk I/O error)"},
        {SQLITE_FULL, "database or disk is full", "ORA-01115: IO error reading block from file (database or disk is full)"},
        {SQLITE_NOMEM, "out of memory", "ORA-04030: out of process memory"},
        {SQLITE_INTERRUPT, "interrupted", "ORA-01013: user requested cancel of current operation"},
        {SQLITE_READONLY, "attempt to write a readonly database", "ORA-16000: database open for read-only access"},
        // a message that reads like another failure does not change what the code says
        {SQLITE_BUSY, "no such table: X", "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_IOERR, "UNIQUE constraint failed: T.A", "ORA-01115: IO error reading block from file (UNIQUE constraint failed: T.A)"},
        {SQLITE_ERROR, "no such column: M.NOME2", "ORA-00904: \"M\".\"NOME2\": invalid identifier"},
        {SQLITE_ERROR, "ORA-01722: invalid number", "ORA-01722: invalid number"},
        {SQLITE_ERROR, "near \"x\": syntax error", "ORA-00900: invalid SQL statement (near \"x\": syntax error)"},
        {SQLITE_ERROR, "something new", "ORA-00600: internal error code, arguments: [something new]"},
        {SQLITE_SCHEMA, "database schema has changed", "ORA-00600: internal error code, arguments: [database schema has changed]"},
    };
    // sqliteError builds the exception from the code and message alone. Streaming the message
    // names the failing case in the test output.
    for (const auto& k : cases) EXPECT_STREQ(k.oracle, sqliteError(k.code, k.message).what()) << k.message;
}

// The unquoted password Segredo1 matches the role created with "Segredo1". Comments may sit
// between the keywords of SET ROLE. Each statement must give an empty error text.
TEST_F(Engine, AcceptedRoleAndSessionStatements) {
    for (const char* s : {"SET ROLE zepra_user IDENTIFIED BY Segredo1", "SET ROLE livre", "GRANT SELECT ON zepra.u TO livre",
                          "/* x */ SET -- y\n ROLE livre", "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'"})
        EXPECT_EQ("", errorOf(c(), s)) << s;
    // The ALTER SESSION in the loop switched NLS_DATE_FORMAT to YYYY-MM-DD, so '2026-12-01' is
    // read as a date. It matches only row 1, whose date has no time part.
    EXPECT_EQ("1", rowsText(c(), "SELECT count(*) FROM zepra.t WHERE d = '2026-12-01'"));
}

TEST_F(Engine, BindsByNameAndPosition) {
    // Placeholder names compare without regard to case. :Id and :ID are therefore one parameter,
    // listed once under its first spelling, and three placeholders give two names in
    // first-appearance order.
    auto cur = c().prepare("SELECT nome FROM zepra.u WHERE id = :Id OR nome = :nome OR id = :ID");
    ASSERT_EQ((std::vector<std::string>{"Id", "nome"}), cur->paramNames());
    // "ID" reaches the parameter listed as "Id". Index 1 is the second name, :nome. Its empty
    // string acts as NULL and matches no row, so only id 2 comes back.
    cur->bind("ID", Value(2));
    cur->bind(std::size_t(1), Value(""));  // '' is NULL: matches nothing
    cur->execute();
    ASSERT_TRUE(cur->fetch());
    EXPECT_EQ("filho", cur->column(0).asText());
    EXPECT_FALSE(cur->fetch());
    // Binding a name the statement lacks throws on the cursor. Through errorOf the same mistake
    // reports ORA-01006.
    EXPECT_THROW(cur->bind("outro", Value(1)), Error);
    EXPECT_EQ("ORA-01006: bind variable does not exist",
              errorOf(c(), "SELECT 1 FROM dual WHERE 1 = :a", {{"b", Value(1)}}));
}

// A bound text compared with the DATE column is converted with the session's NLS_DATE_FORMAT. With
// DD/MM/YYYY, 01/12 to 15/12 takes rows 1 and 2, since row 2's 13:30 on the 10th falls inside.
// After the switch, 2026-12-02 to 2026-12-31 takes rows 2 and 3. Text in the old format then fails
// with ORA-01830 on the same statement text.
TEST_F(Engine, TextComparedWithADateUsesTheSessionFormat) {
    const char* q = "SELECT count(*) FROM zepra.t WHERE d BETWEEN :a AND :b";
    EXPECT_EQ("2", rowsText(c(), q, {{"a", Value("01/12/2026")}, {"b", Value("15/12/2026")}}));
    exec(c(), "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
    EXPECT_EQ("2", rowsText(c(), q, {{"a", Value("2026-12-02")}, {"b", Value("2026-12-31")}}));
    EXPECT_EQ("ORA-01830: date format picture ends before converting entire input string",
              errorOf(c(), q, {{"a", Value("01/12/2026")}, {"b", Value("2026-12-31")}}));
}

// A NUMBER column and arithmetic on it report Float even when the value is whole. DATE and
// TRUNC(d) report DateTime, the CLOB reports Memo, and concatenation reports String. Names come
// back uppercase, aliases included.
TEST_F(Engine, ColumnKindsAndValues) {
    auto cur = c().prepare("SELECT id, d, texto, TRUNC(d) dia, id * 1.5 x, 'a' || id s FROM zepra.t WHERE id = 2");
    cur->execute();
    ASSERT_TRUE(cur->fetch());
    const ColumnKind kinds[] = {ColumnKind::Float, ColumnKind::DateTime, ColumnKind::Memo,
                                ColumnKind::DateTime, ColumnKind::Float, ColumnKind::String};
    ASSERT_EQ(6, cur->columnCount());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(kinds[i], cur->columnKind(i)) << cur->columnName(i);
    EXPECT_EQ("ID", cur->columnName(0));
    EXPECT_EQ("DIA", cur->columnName(3));
    EXPECT_EQ(Value::Type::Date, cur->column(1).type());
    EXPECT_EQ("2026-12-10 13:30:00", cur->column(1).toString());
    EXPECT_EQ("2026-12-10 00:00:00", cur->column(3).toString());
    // For id 2, 2 * 1.5 gives 3.0, which prints as "3" with no decimals.
    EXPECT_EQ("3", cur->column(4).toString());
    EXPECT_EQ("a2", cur->column(5).toString());
}

// The result is the rows in rowsText form, or the error text. An empty string means no rows, or a
// change that raised nothing.
struct RunCase {
    const char* statement;
    const char* result;  // rows as rowsText writes them, or the error raised
};

// A scalar subquery gives its value for one row, NULL for none, and ORA-01427 for more, in select
// lists, WHERE, UPDATE SET and INSERT VALUES alike. Aggregates, DISTINCT, UNION and GROUP BY on a
// constant key collapse to one row. UNION ALL and GROUP BY id do not. The cases run in order on
// one table state. The middle SELECT shows the failed changes left u alone. The last SELECT shows
// row 2 became 'a' with parent 1, and row 5 got 'c' with a NULL parent because no row of u has pai
// = 9.
TEST_F(Engine, ScalarSubqueryGivesOneRowNullForNoneAndAnErrorForMore) {
    const char* tooMany = "ORA-01427: single-row subquery returns more than one row";
    const RunCase cases[] = {
        // select list, correlated or not
        {"SELECT (SELECT nome FROM zepra.u) FROM dual", tooMany},
        {"SELECT id, (SELECT nome FROM zepra.u WHERE u.id = t.id) FROM zepra.t ORDER BY id", "1|raiz;2|filho;3|"},
        {"SELECT id, (SELECT u.nome FROM zepra.u WHERE u.id <= t.id) FROM zepra.t ORDER BY id", tooMany},
        {"SELECT (SELECT t.id FROM zepra.u WHERE u.id = 1) FROM zepra.t ORDER BY 1", "1;2;3"},
        {"SELECT (SELECT t.id FROM zepra.u) FROM zepra.t", tooMany},
        {"SELECT NVL((SELECT nome FROM zepra.u WHERE id = 9), 'nada') FROM dual", "nada"},
        {"SELECT NVL((SELECT 5 FROM zepra.t WHERE id = 9), 0), (SELECT 5 FROM zepra.t WHERE id = 1) FROM dual", "0|5"},
        {"SELECT (SELECT (SELECT nome FROM zepra.u WHERE id = 1) FROM zepra.t WHERE id = 2) FROM dual", "raiz"},
        {"SELECT (SELECT (SELECT nome FROM zepra.u WHERE id = 1) FROM zepra.t) FROM dual", tooMany},
        // queries that collapse to one row
        {"SELECT (SELECT MAX(id) FROM zepra.u) FROM dual", "2"},
        {"SELECT (SELECT DISTINCT TRUNC(id / 10) FROM zepra.t) FROM dual", "0"},
        {"SELECT (SELECT 1 FROM dual UNION SELECT 1 FROM dual) FROM dual", "1"},
        {"SELECT (SELECT 1 FROM dual UNION ALL SELECT 1 FROM dual) FROM dual", tooMany},
        {"SELECT (SELECT COUNT(*) FROM zepra.t GROUP BY id) FROM dual", tooMany},
        {"SELECT (SELECT COUNT(*) FROM zepra.t GROUP BY TRUNC(id / 10)) FROM dual", "3"},
        // conditions
        {"SELECT id FROM zepra.t WHERE id = (SELECT id FROM zepra.u)", tooMany},
        {"SELECT id FROM zepra.t WHERE id = (SELECT id FROM zepra.u WHERE nome = 'filho')", "2"},
        {"SELECT id FROM zepra.t WHERE id = (SELECT id FROM zepra.u WHERE id = 9)", ""},
        {"SELECT id FROM zepra.t WHERE id IN (SELECT id FROM zepra.u) ORDER BY id", "1;2"},
        {"SELECT id FROM zepra.t WHERE EXISTS (SELECT id FROM zepra.u WHERE u.id <= t.id) ORDER BY id", "1;2;3"},
        // changes
        {"UPDATE zepra.u SET nome = (SELECT texto FROM zepra.t) WHERE id = 2", tooMany},
        {"UPDATE zepra.u SET (nome, pai) = (SELECT texto, id FROM zepra.t) WHERE id = 2", tooMany},
        {"INSERT INTO zepra.u VALUES (5, (SELECT texto FROM zepra.t), NULL)", tooMany},
        {"INSERT INTO zepra.u SELECT id + 10, texto, NULL FROM zepra.t WHERE id = (SELECT pai FROM zepra.u)", tooMany},
        {"SELECT id, nome, pai FROM zepra.u ORDER BY id", "1|raiz|;2|filho|1"},
        {"UPDATE zepra.u SET (nome, pai) = (SELECT texto, id FROM zepra.t WHERE id = 1) WHERE id = 2", ""},
        {"INSERT INTO zepra.u VALUES (5, (SELECT texto FROM zepra.t WHERE id = 3), (SELECT id FROM zepra.u WHERE pai = 9))", ""},
        {"SELECT id, nome, pai FROM zepra.u ORDER BY id", "1|raiz|;2|a|1;5|c|"},
    };
    // rowsText throws Error on failure. Catching it lets one comparison cover both rows and
    // errors.
    for (const RunCase& k : cases) {
        std::string got;
        try {
            got = rowsText(c(), k.statement);
        } catch (const Error& e) {
            got = e.what();
        }
        EXPECT_EQ(k.result, got) << k.statement;
    }
}

// TO_CHAR of a bind formats by the type of the value bound. A date takes a date model. A number,
// or numeric text such as "7", takes a number model. NULL gives "". A date model on a number fails
// with ORA-01481. With no model, a date uses the session's DD/MM/YYYY and 0.5 prints ".5" with no
// leading zero.
TEST_F(Engine, ToCharOfABindFormatsWhatWasBound) {
    // The fraction is the time of day: 0.5625 × 24 = 13.5 hours, that is 13:30.
    const Value when = Value::date(46366.5625);  // 10/12/2026 13:30
    struct BindCase {
        const char* statement;
        Value p;
        const char* result;
    };
    const BindCase cases[] = {
        {"SELECT TO_CHAR(:p, 'DD/MM/YYYY HH24:MI') FROM dual", when, "10/12/2026 13:30"},
        {"SELECT TO_CHAR(:p, 'DD/MM/YYYY HH24:MI') FROM dual", Value(12.5), "ORA-01481: invalid number format model"},
        {"SELECT TO_CHAR(:p, 'FM990.00') FROM dual", Value(12.5), "12.50"},
        {"SELECT TO_CHAR(:p, 'FM990.00') FROM dual", Value("7"), "7.00"},
        {"SELECT TO_CHAR(:p, 'FM990.00') FROM dual", Value(), ""},
        {"SELECT TO_CHAR(:p) FROM dual", when, "10/12/2026"},
        {"SELECT TO_CHAR(:p) FROM dual", Value(0.5), ".5"},
        {"SELECT TO_CHAR(NVL(:p, :p), 'YYYY-MM-DD') FROM dual", when, "2026-12-10"},
        {"SELECT TO_CHAR((SELECT :p FROM dual), 'HH24:MI') FROM dual", when, "13:30"},
        {"SELECT id FROM zepra.t WHERE TO_CHAR(d, 'DD/MM/YYYY') = TO_CHAR(:p, 'DD/MM/YYYY')", when, "2"},
        // a text compared with a DATE is a date, here too
        {"SELECT TO_CHAR(:p, 'YYYY-MM-DD') FROM zepra.t WHERE d > :p", Value("15/12/2026"), "2026-12-15"},
    };
    // In the last case :p is also compared with d, so the text is read as a date with the session
    // format. Only row 3 (20/12) is later than 15/12, giving one row.
    for (const BindCase& k : cases) {
        std::string got;
        try {
            got = rowsText(c(), k.statement, {{"p", k.p}});
        } catch (const Error& e) {
            got = e.what();
        }
        EXPECT_EQ(k.result, got) << k.statement << " with " << k.p.toString();
    }
    // one cached statement, bound with a date, then a number, then a date again
    auto cur = c().prepare("SELECT TO_CHAR(:p) FROM dual");
    for (const auto& [v, text] : {std::pair{when, "10/12/2026"}, std::pair{Value(3), "3"}, std::pair{when, "10/12/2026"}}) {
        cur->bind("p", v);
        cur->execute();
        ASSERT_TRUE(cur->fetch());
        EXPECT_EQ(text, cur->column(0).asText());
    }
}

// A bare bind in the select list reports the kind of its current value: a number is Float, a date
// DateTime, text String and NULL String. The same holds through the inline view x. NVL(:d, :t)
// follows :d in both runs. The second run swaps the types on the same cursor, so every column's
// kind must change.
TEST_F(Engine, ABindAloneInTheSelectListHasTheKindOfItsValue) {
    const Value when = Value::date(46366.5625);
    auto cur = c().prepare("SELECT :peso ps, :d dt, :t tx, :n nu, NVL(:d, :t) nv, x.d xd FROM (SELECT :d d FROM dual) x");
    struct Run {
        Value peso, d, t, n;
        ColumnKind kinds[6];
    };
    const Run runs[] = {
        {Value(12.5), when, Value("abc"), Value(),
         {ColumnKind::Float, ColumnKind::DateTime, ColumnKind::String, ColumnKind::String, ColumnKind::DateTime,
          ColumnKind::DateTime}},
        // the same statement bound the other way round
        {Value("12,5"), Value(3), when, Value(7),
         {ColumnKind::String, ColumnKind::Float, ColumnKind::DateTime, ColumnKind::Float, ColumnKind::Float,
          ColumnKind::Float}},
    };
    for (const Run& r : runs) {
        cur->bind("peso", r.peso);
        cur->bind("d", r.d);
        cur->bind("t", r.t);
        cur->bind("n", r.n);
        cur->execute();
        ASSERT_TRUE(cur->fetch());
        for (int i = 0; i < 6; ++i) EXPECT_EQ(r.kinds[i], cur->columnKind(i)) << cur->columnName(i);
    }
    // Only :peso and :d are bound again. The checks that follow read only the columns built from
    // those two.
    cur->bind("peso", Value(12.5));
    cur->bind("d", when);
    cur->execute();
    ASSERT_TRUE(cur->fetch());
    EXPECT_EQ(Value::Type::Real, cur->column(0).type());
    EXPECT_EQ(Value::Type::Date, cur->column(1).type());
    // The date passed through the inline view as x.d still prints as a date.
    EXPECT_EQ("2026-12-10 13:30:00", cur->column(1).toString());
    EXPECT_EQ("2026-12-10 13:30:00", cur->column(5).toString());
    // through NULL branches of sets and CASE
    for (const char* s : {"SELECT :d FROM dual UNION ALL SELECT NULL FROM dual",
                          "SELECT NULL FROM dual UNION ALL SELECT :d FROM dual",
                          "SELECT CASE WHEN 1 = 1 THEN :d END FROM dual"}) {
        // The date kind of :d survives a UNION ALL with a NULL branch on either side, and a CASE
        // with no ELSE. columnKind is read right after execute, with no fetch.
        auto q = c().prepare(s);
        q->bind("d", when);
        q->execute();
        EXPECT_EQ(ColumnKind::DateTime, q->columnKind(0)) << s;
    }
}

// NULL and empty text both print as "". Numbers print in the shortest form that reads back
// exactly: no trailing ".0", all digits of 0.1 + 0.2, and no exponent for 1e20. Dates print as
// YYYY-MM-DD HH:MM:SS with the seconds rounded, so 2.999999999 rounds up to the next midnight.
TEST(Value, PrintsAsTheShellDoes) {
    const std::pair<Value, const char*> cases[] = {
        {Value(), ""},
        {Value(""), ""},
        {Value(42), "42"},
        {Value(-7.25), "-7.25"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(1e20), "100000000000000000000"},
        {Value(2.0), "2"},
        {Value::date(46006.5), "2025-12-15 12:00:00"},
        {Value::date(2.999999999), "1900-01-02 00:00:00"},
        {Value("texto"), "texto"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(text, v.toString());
    EXPECT_TRUE(Value("").isNull());
    // asInteger ignores surrounding spaces. asReal throws on text that is not wholly a number.
    EXPECT_EQ(12, Value(" 12 ").asInteger());
    EXPECT_THROW(Value("12a").asReal(), Error);
}

TEST_F(Engine, StatementCachePreparesARepeatedTextOnce) {
    // The reference dynamic_cast throws std::bad_cast unless c() is a ConnectionImpl. The cast is
    // needed only for the prepare counter.
    auto& impl = dynamic_cast<detail::ConnectionImpl&>(c());
    const std::string q = "SELECT nome FROM zepra.u WHERE id = :id";
    // One run first, so the text is already prepared and cached before the count is taken.
    exec(c(), q, {{"id", Value(1)}});
    std::size_t before = impl.statementsPrepared();
    // 50 runs alternate ids 1 and 2. Only the bound values change, so the counter must not move.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(i % 2 ? "filho" : "raiz", rowsText(c(), q, {{"id", Value(1 + i % 2)}}));
    EXPECT_EQ(before, impl.statementsPrepared());

    // two cursors of one text at once: each has its own statement and position
    auto a = c().prepare("SELECT id FROM zepra.t ORDER BY id");
    auto b = c().prepare("SELECT id FROM zepra.t ORDER BY id");
    // The text is new, and both cursors are live at once, so each needs its own prepared statement
    // and the counter grows by 2.
    EXPECT_EQ(before + 2, impl.statementsPrepared());
    a->execute();
    b->execute();
    // a is advanced twice and b once. Different rows show that each cursor keeps its own position.
    ASSERT_TRUE(a->fetch());
    ASSERT_TRUE(a->fetch());
    ASSERT_TRUE(b->fetch());
    EXPECT_EQ(2, a->column(0).asInteger());
    EXPECT_EQ(1, b->column(0).asInteger());
    // Releasing both cursors returns their statements to the cache. The two new cursors of the
    // same text therefore prepare nothing more.
    a.reset();
    b.reset();
    // both came back to the cache
    auto again1 = c().prepare("SELECT id FROM zepra.t ORDER BY id");
    auto again2 = c().prepare("SELECT id FROM zepra.t ORDER BY id");
    EXPECT_EQ(before + 2, impl.statementsPrepared());
}

// Changes made through exec outlive the session with no explicit COMMIT: the new row, the sequence
// position and the package itself. Session state starts over: the package variable goes back to
// its initializer 1, and NLS_DATE_FORMAT goes back to DD/MM/YYYY.
TEST_F(Engine, CommittedWorkSurvivesReopeningAndSessionStateDoesNot) {
    exec(c(), "INSERT INTO zepra.u VALUES (3, 'novo', 1)");
    exec(c(), "CREATE OR REPLACE PACKAGE zepra.pk IS v NUMBER := 1; END;");
    exec(c(), "BEGIN zepra.pk.v := 9; END;");
    EXPECT_EQ("100", rowsText(c(), "SELECT zepra.sq.NEXTVAL FROM dual"));
    exec(c(), "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
    // The old session is closed before the fixture's connection is replaced by a new one on the
    // same database.
    conn_.reset();
    conn_ = db_.open();
    EXPECT_EQ("3|novo", rowsText(c(), "SELECT id, nome FROM zepra.u WHERE id = 3"));
    EXPECT_EQ("101", rowsText(c(), "SELECT zepra.sq.NEXTVAL FROM dual"));
    // The block raises if the variable is not 1, so an empty error shows the new session sees the
    // initializer value.
    EXPECT_EQ("", errorOf(c(), "DECLARE x NUMBER; BEGIN x := zepra.pk.v; IF x <> 1 THEN RAISE_APPLICATION_ERROR(-20000, x); END IF; END;"));
    // '01/12/2026' matches row 1 only under DD/MM/YYYY, which shows the earlier ALTER SESSION did
    // not carry over.
    EXPECT_EQ("1", rowsText(c(), "SELECT count(*) FROM zepra.t WHERE d = '01/12/2026'"));
}

// The second insert hits the primary key. The first insert, which took 100 from the sequence, is
// undone with it, and the count stays 2.
TEST_F(Engine, AFailedBlockUndoesItsWorkButNotItsSequenceNumbers) {
    EXPECT_EQ("ORA-00001: unique constraint (ZEPRA.PK_U) violated",
              errorOf(c(), "BEGIN INSERT INTO zepra.u VALUES (zepra.sq.NEXTVAL, 'a', NULL); INSERT INTO zepra.u VALUES (1, 'b', NULL); END;"));
    EXPECT_EQ("2", rowsText(c(), "SELECT count(*) FROM zepra.u"));
    // the number drawn by the failed block is not given out again, here nor in another session
    auto other = db_.open();
    // The number 100 stays used. Another session draws 101, and this one then draws 102.
    EXPECT_EQ("101", rowsText(*other, "SELECT zepra.sq.NEXTVAL FROM dual"));
    EXPECT_EQ("102", rowsText(c(), "SELECT zepra.sq.NEXTVAL FROM dual"));
    // a statement that fails leaves no row behind
    EXPECT_NE("", errorOf(c(), "INSERT INTO zepra.u SELECT id + 10, CASE WHEN id = 2 THEN NULL ELSE nome END, NULL FROM zepra.u"));
    EXPECT_EQ("2", rowsText(c(), "SELECT count(*) FROM zepra.u"));
}

// The cursor on t opened before other statements commit, and it must still read exactly 1, 2, 3.
// The block commits row 4 and then rolls back only its delete, so u ends holding 3 and 4.
TEST_F(Engine, AnOpenQueryKeepsReadingWhileOtherStatementsCommit) {
    auto q = c().prepare("SELECT id FROM zepra.t ORDER BY id");
    q->execute();
    ASSERT_TRUE(q->fetch());
    EXPECT_EQ(1, q->column(0).asInteger());
    exec(c(), "INSERT INTO zepra.u VALUES (3, 'novo', 1)");
    exec(c(), "BEGIN INSERT INTO zepra.u VALUES (4, 'outro', 1); COMMIT; DELETE zepra.u WHERE id = 4; ROLLBACK; END;");
    ASSERT_TRUE(q->fetch());
    EXPECT_EQ(2, q->column(0).asInteger());
    ASSERT_TRUE(q->fetch());
    EXPECT_EQ(3, q->column(0).asInteger());
    EXPECT_FALSE(q->fetch());
    EXPECT_EQ("3;4", rowsText(c(), "SELECT id FROM zepra.u WHERE id > 2 ORDER BY id"));
}

// CREATE USER makes a login, and a second CREATE with the same name fails with ORA-01920. A wrong
// password and an unknown user are both refused. The right pair opens a session whose user is
// uppercase. The database file and its -wal file must not contain the plain user or role password.
TEST_F(Engine, UsersLogInWithTheirPasswordWhichIsNeverStored) {
    exec(c(), "CREATE USER operador IDENTIFIED BY \"Pw-Muito-Secreta\"");
    EXPECT_EQ("ORA-01920: user name 'OPERADOR' conflicts with another user or role name",
              errorOf(c(), "CREATE USER operador IDENTIFIED BY x"));
    conn_.reset();
    try {
        db_.open("operador", "errada");
        // FAIL() returns from the test without throwing, so the catch below cannot swallow it.
        FAIL() << "wrong password accepted";
    } catch (const Error& e) {
        EXPECT_STREQ("ORA-01017: invalid username/password; logon denied", e.what());
    }
    EXPECT_THROW(db_.open("outro", "Pw-Muito-Secreta"), Error);
    auto ok = db_.open("operador", "Pw-Muito-Secreta");
    EXPECT_EQ("OPERADOR", ok->user());
    EXPECT_EQ("OPERADOR", rowsText(*ok, "SELECT USER FROM dual"));
    ok.reset();
    // The directory is db_.path() cut at its last '/'. A file that cannot be opened reads as
    // empty, so its two checks pass.
    for (const char* f : {"/test.db", "/test.db-wal"}) {
        std::ifstream in(db_.path().substr(0, db_.path().rfind('/')) + f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::string::npos, bytes.find("Pw-Muito-Secreta")) << f;
        EXPECT_EQ(std::string::npos, bytes.find("Segredo1")) << f;
    }
}

// A hash verifies its own password only. Two hashes of one password differ because each is salted.
// The stored form is four '$'-separated fields: scheme, iterations, salt and hash.
TEST(Passwords, HashesVerifyTheirPasswordOnlyAndStoredOnesKeepVerifying) {
    std::string h = detail::hashPassword("abc");
    EXPECT_TRUE(detail::verifyPassword("abc", h));
    EXPECT_FALSE(detail::verifyPassword("abd", h));
    EXPECT_FALSE(detail::verifyPassword("", h));
    EXPECT_NE(h, detail::hashPassword("abc"));  // salted
    // made by the engine's earlier, hand-written PBKDF2: databases created before keep their logins
    const std::string stored =
        "pbkdf2-sha256$30000$c777c2208d6e81a9b358c3693ee554fc$40140145a2e81b1ed053e61266d776a459c0031d1bda9bf90fccd18799783eaf";
    EXPECT_TRUE(detail::verifyPassword("Senha-Antiga 7", stored));
    EXPECT_FALSE(detail::verifyPassword("Senha-Antiga 8", stored));
    // RFC 7914, section 11: PBKDF2-HMAC-SHA-256 of "passwd" with salt "salt", one iteration
    EXPECT_TRUE(detail::verifyPassword(
        "passwd", "pbkdf2-sha256$1$salt$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                  "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    // Empty or short text, another scheme, a non-numeric or zero iteration count, an empty or
    // too-short hash, and a huge iteration count must all give false without throwing.
    for (const char* bad : {"", "abc", "sha1$1$salt$00", "pbkdf2-sha256$x$salt$00", "pbkdf2-sha256$0$salt$00",
                            "pbkdf2-sha256$1$salt$", "pbkdf2-sha256$1$salt$0", "pbkdf2-sha256$99999999$salt$00"})
        EXPECT_FALSE(detail::verifyPassword("abc", bad)) << bad;
}

// Each PL/SQL unit ends at a '/' line. The package holds two variables for each session. The
// delete trigger logs 'cancel' only while v_cancelando is 1. The peso trigger fires on insert, or
// on an update naming peso, and only when the new peso is above 0. The numero trigger raises
// -20050 for 'proibido'.
const char* kTriggers = R"(
CREATE TABLE zepra_pcp.caixa (id NUMBER PRIMARY KEY, numero VARCHAR2(20), peso NUMBER);
CREATE TABLE zepra_pcp.caixa_log (id NUMBER, evento VARCHAR2(10), motivo VARCHAR2(200), peso_antigo NUMBER, peso_novo NUMBER);
CREATE OR REPLACE PACKAGE zepra_pcp.pkg_caixa IS
  v_cancelando NUMBER := 0;
  v_motivo VARCHAR2(200);
END pkg_caixa;
/
CREATE OR REPLACE TRIGGER zepra_pcp.trg_caixa_bd
BEFORE DELETE ON zepra_pcp.caixa
FOR EACH ROW
BEGIN
  IF NVL(zepra_pcp.pkg_caixa.v_cancelando, 0) = 1 THEN
    INSERT INTO zepra_pcp.caixa_log (id, evento, motivo) VALUES (:OLD.id, 'cancel', zepra_pcp.pkg_caixa.v_motivo);
  END IF;
END;
/
CREATE OR REPLACE TRIGGER zepra_pcp.trg_caixa_peso
AFTER INSERT OR UPDATE OF peso ON zepra_pcp.caixa
FOR EACH ROW
WHEN (NEW.peso > 0)
BEGIN
  INSERT INTO zepra_pcp.caixa_log (id, evento, peso_antigo, peso_novo) VALUES (:NEW.id, 'peso', :OLD.peso, :NEW.peso);
END;
/
CREATE OR REPLACE TRIGGER zepra_pcp.trg_caixa_falha
BEFORE UPDATE OF numero ON zepra_pcp.caixa
FOR EACH ROW
BEGIN
  IF :NEW.numero = 'proibido' THEN
    RAISE_APPLICATION_ERROR(-20050, 'numero proibido');
  END IF;
END;
/
)";

// Trace: inserting box 1 with peso 10 logs ||10, because OLD is NULL on insert. Box 2 with peso 0
// fails WHEN. The peso update logs 10|12. The numero update does not name peso. The block's delete
// logs 'cancel' with the bound reason. The later delete runs with the flag back at 0. That gives
// three log rows.
TEST_F(Engine, RowTriggersSeeRowsAndPackageVariables) {
    c().executeScript(kTriggers);
    exec(c(), "INSERT INTO zepra_pcp.caixa VALUES (1, 'A1', 10)");
    exec(c(), "INSERT INTO zepra_pcp.caixa VALUES (2, 'A2', 0)");
    exec(c(), "UPDATE zepra_pcp.caixa SET peso = 12 WHERE id = 1");
    exec(c(), "UPDATE zepra_pcp.caixa SET numero = 'B1' WHERE id = 1");  // not OF peso
    // The inner handler resets the flag before re-raising, so a failed delete cannot leave it at
    // 1. The reason's trailing carriage return is kept as given, and id 1.0 matches the NUMBER 1.
    exec(c(),
         "begin\n  begin\n    zepra_pcp.pkg_caixa.v_cancelando := 1;\n    zepra_pcp.pkg_caixa.v_motivo := :motivo;\n"
         "    delete from zepra_pcp.caixa where id = :id;\n    zepra_pcp.pkg_caixa.v_cancelando := 0;\n"
         "  exception when others then\n    zepra_pcp.pkg_caixa.v_cancelando := 0;\n    raise;\n  end;\nend;",
         {{"motivo", Value("05-falhou\r")}, {"id", Value(1.0)}});
    exec(c(), "DELETE zepra_pcp.caixa WHERE id = 2");  // flag back at 0: not logged
    EXPECT_EQ("1|peso||10;1|peso|10|12;1|cancel||", rowsText(c(), "SELECT id, evento, peso_antigo, peso_novo FROM zepra_pcp.caixa_log ORDER BY rowid"));
    EXPECT_EQ("05-falhou\r", rowsText(c(), "SELECT motivo FROM zepra_pcp.caixa_log WHERE evento = 'cancel'"));

    // another session has its own package variables: its deletes are not cancellations
    auto other = db_.open();
    exec(c(), "INSERT INTO zepra_pcp.caixa VALUES (3, 'C', 0)");
    exec(c(), "BEGIN zepra_pcp.pkg_caixa.v_cancelando := 1; END;");
    exec(*other, "DELETE zepra_pcp.caixa WHERE id = 3");
    EXPECT_EQ("1", rowsText(c(), "SELECT count(*) FROM zepra_pcp.caixa_log WHERE evento = 'cancel'"));

    // a trigger's error fails the statement and leaves the row as it was
    exec(c(), "INSERT INTO zepra_pcp.caixa VALUES (4, 'D', 0)");
    // RAISE_APPLICATION_ERROR's number becomes the ORA code. The update is undone, so numero stays
    // 'D'.
    EXPECT_EQ("ORA-20050: numero proibido", errorOf(c(), "UPDATE zepra_pcp.caixa SET numero = 'proibido' WHERE id = 4"));
    EXPECT_EQ("D", rowsText(c(), "SELECT numero FROM zepra_pcp.caixa WHERE id = 4"));
    exec(c(), "CREATE OR REPLACE TRIGGER zepra_pcp.trg_c BEFORE INSERT ON zepra_pcp.caixa FOR EACH ROW BEGIN COMMIT; END;");
    // COMMIT inside a trigger is refused. The same insert then succeeds once the trigger is
    // dropped, which shows the refused one left no row 5 to clash with the primary key.
    EXPECT_EQ("ORA-04092: cannot COMMIT in a trigger", errorOf(c(), "INSERT INTO zepra_pcp.caixa VALUES (5, 'E', 0)"));
    exec(c(), "DROP TRIGGER zepra_pcp.trg_c");
    EXPECT_EQ("", errorOf(c(), "INSERT INTO zepra_pcp.caixa VALUES (5, 'E', 0)"));

    // a trigger that writes its own table ends in an error, not in a stack overflow
    exec(c(), "CREATE OR REPLACE TRIGGER zepra_pcp.trg_eco AFTER INSERT ON zepra_pcp.caixa_log FOR EACH ROW "
              "BEGIN INSERT INTO zepra_pcp.caixa_log (id, evento) VALUES (:NEW.id, 'eco'); END;");
    // Each insert into caixa_log fires another insert into it. The chain ends in ORA-06500, and
    // the whole statement is undone, so no row with id 9 remains.
    EXPECT_EQ("ORA-06500: PL/SQL: storage error", errorOf(c(), "INSERT INTO zepra_pcp.caixa_log (id, evento) VALUES (9, 'x')"));
    EXPECT_EQ("0", rowsText(c(), "SELECT count(*) FROM zepra_pcp.caixa_log WHERE id = 9"));
}

// A comment line holding ';' does not split. A ';' inside a string literal does not split. A block
// keeps its inner semicolons up to the '/' line. A SQL statement with no ';' ends at a '/' line.
// That makes four parts, and the function created in the third supplies id 7 to the fourth.
TEST_F(Engine, ScriptsSplitAtSemicolonsAndSlashLines) {
    const char* script =
        "-- comment; with a semicolon\n"
        "INSERT INTO zepra.t (id, texto) VALUES (10, 'a;b');\n"
        "BEGIN\n  INSERT INTO zepra.t (id, texto) VALUES (11, 'x');\nEND;\n/\n"
        "CREATE OR REPLACE FUNCTION zepra.f RETURN NUMBER IS BEGIN RETURN 7; END;\n/\n"
        "INSERT INTO zepra.t (id, texto) VALUES (zepra.f, '/* not a comment */')\n/\n";
    auto parts = splitScript(script);
    ASSERT_EQ(4u, parts.size());
    EXPECT_EQ("INSERT INTO zepra.t (id, texto) VALUES (10, 'a;b')", parts[0]);
    EXPECT_EQ("BEGIN\n  INSERT INTO zepra.t (id, texto) VALUES (11, 'x');\nEND;\n", parts[1]);
    c().executeScript(script);
    // Ordering by rowid keeps insertion order: 10, 11, then 7 from zepra.f.
    EXPECT_EQ("10|a;b;11|x;7|/* not a comment */", rowsText(c(), "SELECT id, texto FROM zepra.t WHERE id > 3 ORDER BY rowid"));
}

// Each statement's kind comes from its first words, as prepare() tells it: a block or a stored unit
// runs to a line holding only "/", whatever it holds; SQL to its ";".
TEST(Scripts, CutWhereEachStatementEnds) {
    // A SQL statement loses its ending ';'. A block or stored unit keeps its text and trailing
    // newline up to the '/' line. Surrounding spaces on the '/' line are allowed. A label before
    // BEGIN still marks a block. A script of only semicolons and comments yields nothing. A block
    // with no '/' is kept whole.
    const struct {
        const char* script;
        std::vector<std::string> statements;
    } cases[] = {
        {"SELECT 1 FROM dual;SELECT 2 FROM dual", {"SELECT 1 FROM dual", "SELECT 2 FROM dual"}},
        {";;\n-- only a comment\n", {}},
        {"/* a; b */ SELECT 1 FROM dual ; -- c; d\n", {"SELECT 1 FROM dual"}},
        {"<<fim>> BEGIN NULL; END;\n/\nSELECT 1 FROM dual;", {"<<fim>> BEGIN NULL; END;\n", "SELECT 1 FROM dual"}},
        {"CREATE OR REPLACE EDITIONABLE PROCEDURE p IS BEGIN NULL; END;\n/\n",
         {"CREATE OR REPLACE EDITIONABLE PROCEDURE p IS BEGIN NULL; END;\n"}},
        {"-- lead\nDECLARE x NUMBER; BEGIN x := 1; END;\n  /  \nCOMMIT;", {"DECLARE x NUMBER; BEGIN x := 1; END;\n", "COMMIT"}},
        // a line holding "/" ends the block even inside a comment, as SQL*Plus reads it; the rest
        // is read anew from there
        {"BEGIN NULL; /* x\n/\n*/ END;\n/\n", {"BEGIN NULL; /* x\n", "*/ END"}},
        {"BEGIN NULL; END;", {"BEGIN NULL; END;"}},
        {"CREATE SEQUENCE s;CREATE TABLE t (a NUMBER)\n/\n", {"CREATE SEQUENCE s", "CREATE TABLE t (a NUMBER)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.statements, splitScript(c.script)) << c.script;
    // A quote left open at the end of the script throws instead of returning a partial statement.
    EXPECT_THROW(splitScript("SELECT 1 FROM dual; SELECT 'open FROM dual;"), Error);
    EXPECT_THROW(splitScript("BEGIN x := 'a\n/\n'; END;\n/\n"), Error);  // read anew: "'; END;" opens a string
}


// FIXED_DATE is kept in the database file: SYSDATE returns it in SQL, in blocks and in column
// defaults, for this connection and for every connection opened later, until it is set to NONE.
TEST_F(Engine, FixedDateIsWhatSysdateReturnsForEveryConnectionOpenedAfter) {
    // This connection was opened before FIXED_DATE was set and keeps the real clock. The clock
    // query below tests that by checking that SYSDATE is later than 2020.
    auto antes = db_.open();  // opened before the change: keeps its clock
    // The value is in YYYY-MM-DD-HH24:MI:SS form. It is printed back as 2001-02-03 04:05:06.
    exec(c(), "ALTER SYSTEM SET FIXED_DATE = '2001-02-03-04:05:06'");
    EXPECT_EQ("2001-02-03 04:05:06", rowsText(c(), "SELECT SYSDATE FROM dual"));
    EXPECT_EQ("03/02/2001 04:05", rowsText(c(), "SELECT TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI') FROM dual"));
    exec(c(), "DECLARE d DATE := SYSDATE; BEGIN INSERT INTO zepra.t (id, d) VALUES (20, d - 1); END;");
    exec(c(), "CREATE TABLE zepra.carimbo (id NUMBER, quando DATE DEFAULT SYSDATE)");
    exec(c(), "INSERT INTO zepra.carimbo (id) VALUES (1)");
    // The block stored SYSDATE - 1, one day earlier at the same time. The column DEFAULT SYSDATE
    // also took the fixed value.
    EXPECT_EQ("2001-02-02 04:05:06", rowsText(c(), "SELECT d FROM zepra.t WHERE id = 20"));
    EXPECT_EQ("2001-02-03 04:05:06", rowsText(c(), "SELECT quando FROM zepra.carimbo"));

    const std::string clock = "SELECT CASE WHEN SYSDATE > TO_DATE('01/01/2020', 'DD/MM/YYYY') THEN 'clock' END FROM dual";
    EXPECT_EQ("clock", rowsText(*antes, clock));
    auto depois = db_.open();
    EXPECT_EQ("2001-02-03 04:05:06", rowsText(*depois, "SELECT SYSDATE FROM dual"));

    // Setting NONE from another connection brings the real clock back for that connection and for
    // any opened later.
    exec(*depois, "ALTER SYSTEM SET FIXED_DATE = NONE");
    EXPECT_EQ("clock", rowsText(*depois, clock));
    EXPECT_EQ("clock", rowsText(*db_.open(), clock));
}

// The value may be single-quoted, double-quoted with a trailing ';', or unquoted. It may also be a
// date in the session's DD/MM/YYYY format, which gives midnight. Here the second field is the
// SYSDATE expected after each statement.
TEST_F(Engine, FixedDateValuesAndErrors) {
    const ErrorCase accepted[] = {
        {"ALTER SYSTEM SET FIXED_DATE = '2026-12-24-23:59:59'", "2026-12-24 23:59:59"},
        {"alter system set fixed_date = \"2026-01-02-03:04:05\";", "2026-01-02 03:04:05"},
        {"ALTER SYSTEM SET FIXED_DATE = 2027-06-30-12:00:00", "2027-06-30 12:00:00"},
        {"ALTER SYSTEM SET FIXED_DATE = '25/12/2026'", "2026-12-25 00:00:00"},  // the session's date format
    };
    for (const auto& k : accepted) {
        EXPECT_EQ("", errorOf(c(), k.statement)) << k.statement;
        EXPECT_EQ(k.error, rowsText(c(), "SELECT SYSDATE FROM dual")) << k.statement;
    }
    // A non-date text, 30 February and an empty string are invalid values (ORA-02097). A missing
    // value is ORA-00922. Other parameters or ALTER SYSTEM actions are ORA-02065.
    const ErrorCase refused[] = {
        {"ALTER SYSTEM SET FIXED_DATE = 'amanhã'", "ORA-02097: parameter cannot be modified because specified value is invalid"},
        {"ALTER SYSTEM SET FIXED_DATE = '2026-02-30-10:00:00'", "ORA-02097: parameter cannot be modified because specified value is invalid"},
        {"ALTER SYSTEM SET FIXED_DATE = ''", "ORA-02097: parameter cannot be modified because specified value is invalid"},
        {"ALTER SYSTEM SET FIXED_DATE", "ORA-00922: missing or invalid option"},
        {"ALTER SYSTEM SET OPEN_CURSORS = 300", "ORA-02065: illegal option for ALTER SYSTEM"},
        {"ALTER SYSTEM FLUSH SHARED_POOL", "ORA-02065: illegal option for ALTER SYSTEM"},
    };
    for (const auto& k : refused) EXPECT_EQ(k.error, errorOf(c(), k.statement)) << k.statement;
    // a refused value leaves the one set before, in this connection and in the file
    EXPECT_EQ("2026-12-25 00:00:00", rowsText(c(), "SELECT SYSDATE FROM dual"));
    EXPECT_EQ("2026-12-25 00:00:00", rowsText(*db_.open(), "SELECT SYSDATE FROM dual"));
}

}  // namespace
}  // namespace oracle::testing
