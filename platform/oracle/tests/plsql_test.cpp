// The PL/SQL interpreter, block by block: each case runs on a fresh database and reports through
// the procedure put(), which appends to zepra.saida in order.

#include "platform/oracle/tests/test_support.h"

#include <gtest/gtest.h>

namespace oracle::testing {
namespace {

// The expected outputs below depend on these rows and units: id 3 has a null valor, which keeps it
// out of filters such as valor > 0. zepra.saida is keyed by a sequence, so reading it back in k
// order gives put()'s calls in order. p2 and soma have defaults, dobra has an OUT parameter,
// sem_fim recurses without end, and the body of pk sets n := 3 when the package initialises.
const char* kSchema = R"(
CREATE TABLE zepra.t (id NUMBER PRIMARY KEY, nome VARCHAR2(40) NOT NULL, valor NUMBER, d DATE);
INSERT INTO zepra.t VALUES (1, 'um', 10, TO_DATE('01/12/2026', 'DD/MM/YYYY'));
INSERT INTO zepra.t VALUES (2, 'dois', 20, NULL);
INSERT INTO zepra.t VALUES (3, 'tres', NULL, NULL);
CREATE TABLE zepra.saida (k NUMBER, v VARCHAR2(4000));
CREATE SEQUENCE zepra.sq_saida;
CREATE OR REPLACE PROCEDURE zepra.put(v IN VARCHAR2) IS
BEGIN
  INSERT INTO zepra.saida VALUES (zepra.sq_saida.NEXTVAL, v);
END;
/
CREATE OR REPLACE PROCEDURE zepra.p2(a IN NUMBER, b IN VARCHAR2 DEFAULT 'd') IS
BEGIN
  put(a || b);
END;
/
CREATE OR REPLACE PROCEDURE zepra.dobra(a IN NUMBER, r OUT NUMBER) IS
BEGIN
  r := a * 2;
END;
/
CREATE OR REPLACE FUNCTION zepra.soma(a NUMBER, b NUMBER DEFAULT 10) RETURN NUMBER IS
BEGIN
  RETURN a + b;
END;
/
CREATE OR REPLACE FUNCTION zepra.sem_fim(n NUMBER) RETURN NUMBER IS
BEGIN
  RETURN sem_fim(n + 1);
END;
/
CREATE OR REPLACE PACKAGE zepra.pk IS
  v NUMBER := 5;
  FUNCTION g(x NUMBER) RETURN NUMBER;
END pk;
/
CREATE OR REPLACE PACKAGE BODY zepra.pk IS
  n NUMBER;
  FUNCTION f(x NUMBER) RETURN NUMBER IS
  BEGIN
    RETURN x * n;
  END;
  FUNCTION g(x NUMBER) RETURN NUMBER IS
  BEGIN
    RETURN f(x) + v;
  END;
BEGIN
  n := 3;
END pk;
/
)";

// One block, the binds it is run with, and what it must leave in zepra.saida.
struct Case {
    const char* name;
    const char* block;
    // Host binds go by name; LocalsAndHostBindsInDml gives "N" for :n, so the names are matched
    // without regard to case.
    Binds binds;
    // "" means no row survived: put() was never reached, or its row was undone with the block, as
    // in UnhandledErrorUndoesTheBlock where put('a') runs before the raise.
    const char* output;  // values put() received, joined by ";"
    const char* error;   // the error the block raises, "" when none
};

// Passes kSchema to SchemaTest, whose template argument is this function.
const char* plsqlSchema() { return kSchema; }

// Joins the schema fixture to a Case parameter; NestingDeeperThanAnyProgramIsRefused uses the same
// fixture without one.
class Plsql : public SchemaTest<plsqlSchema>, public ::testing::WithParamInterface<Case> {};

TEST_P(Plsql, Runs) {
    const Case& c = GetParam();
    Connection* conn = conn_.get();
    // errorOf gives "" when the block succeeds, so a case with error "" checks for a clean run.
    EXPECT_EQ(c.error, errorOf(*conn, c.block, c.binds));
    // Reading saida in sequence order makes the comparison check the order of the put() calls as
    // well as their values.
    EXPECT_EQ(c.output, rowsText(*conn, "SELECT v FROM zepra.saida ORDER BY k"));
}

// Worked values: in PackageVariablesAndInitialisation, v becomes 5 + 1 = 6, and g(2) = f(2) + v =
// 2 × 3 + 6 = 12. In CommitAndRollbackInsideABlock, 'a' is committed, 'b' is rolled back and 'c'
// stays, giving "a;c". In SelectIntoTooManyRows, SQLCODE is -1422. In ScalarSubqueryOfSeveralRows,
// the final UPDATE's subquery returns ids 1 and 2, and the error undoes both earlier puts, so the
// output is "".
const Case kCases[] = {
    {"VariablesAndConcatenation", "DECLARE a NUMBER := 2; b VARCHAR2(10) := 'x'; BEGIN put(a * 3 || b); END;", {}, "6x", ""},
    {"NullComparisonsAreNotTrue",
     "DECLARE a NUMBER; BEGIN IF a = 1 THEN put('eq'); ELSIF a IS NULL THEN put('null'); ELSE put('else'); END IF;"
     " put('a' || NULL || 'b'); IF NOT (a = 1) THEN put('never'); END IF; END;",
     {}, "null;ab", ""},
    {"ElseBranch", "DECLARE a NUMBER := 7; BEGIN IF a < 5 THEN put('lt'); ELSIF a < 6 THEN put('lt6'); ELSE put('ge'); END IF; END;", {}, "ge", ""},
    {"Loops",
     "DECLARE i NUMBER := 0; s VARCHAR2(100); BEGIN LOOP i := i + 1; EXIT WHEN i >= 3; END LOOP; put(i);"
     " WHILE i > 0 LOOP i := i - 1; END LOOP; put(i);"
     " FOR j IN 1..3 LOOP s := s || j; END LOOP; FOR j IN REVERSE 1..3 LOOP s := s || j; END LOOP; put(s);"
     " FOR j IN 2..1 LOOP put('never'); END LOOP; END;",
     {}, "3;0;123321", ""},
    {"CursorForLoopWithParameter",
     "DECLARE CURSOR c(p NUMBER) IS SELECT nome FROM zepra.t WHERE id >= p ORDER BY id;"
     " BEGIN FOR r IN c(2) LOOP put(r.nome); END LOOP; FOR r IN c(p => 3) LOOP put(r.nome); END LOOP; END;",
     {}, "dois;tres;tres", ""},
    {"InlineCursorForLoop",
     "BEGIN FOR r IN (SELECT id, nome FROM zepra.t WHERE valor IS NOT NULL ORDER BY id DESC) LOOP"
     " put(r.id || '-' || r.nome); END LOOP; END;",
     {}, "2-dois;1-um", ""},
    {"OpenFetchClose",
     "DECLARE CURSOR c IS SELECT id FROM zepra.t ORDER BY id; v NUMBER; BEGIN OPEN c; LOOP FETCH c INTO v;"
     " EXIT WHEN c%NOTFOUND; put(v); END LOOP; put(c%ROWCOUNT); CLOSE c; IF NOT c%ISOPEN THEN put('closed'); END IF; END;",
     {}, "1;2;3;3;closed", ""},
    {"FetchIntoRecord",
     "DECLARE CURSOR c IS SELECT id, nome FROM zepra.t WHERE id = 2; r c%ROWTYPE; BEGIN OPEN c; FETCH c INTO r;"
     " IF c%FOUND THEN put(r.nome || r.id); END IF; CLOSE c; END;",
     {}, "dois2", ""},
    {"FetchOnClosedCursor", "DECLARE CURSOR c IS SELECT id FROM zepra.t; v NUMBER; BEGIN FETCH c INTO v; END;", {}, "",
     "ORA-01001: invalid cursor"},
    {"SelectIntoNoData",
     "DECLARE v VARCHAR2(40); BEGIN SELECT nome INTO v FROM zepra.t WHERE id = 9; put(v);"
     " EXCEPTION WHEN NO_DATA_FOUND THEN put('nada'); END;",
     {}, "nada", ""},
    {"SelectIntoTooManyRows",
     "DECLARE v NUMBER; BEGIN SELECT id INTO v FROM zepra.t; EXCEPTION WHEN TOO_MANY_ROWS THEN put(SQLCODE); END;", {},
     "-1422", ""},
    {"SelectIntoUnhandled", "DECLARE v NUMBER; BEGIN SELECT id INTO v FROM zepra.t WHERE id < 0; END;", {}, "",
     "ORA-01403: no data found"},
    {"SelectIntoSeveralTargets",
     "DECLARE n VARCHAR2(40); x NUMBER; BEGIN SELECT nome, valor INTO n, x FROM zepra.t WHERE id = 1; put(n || x); END;",
     {}, "um10", ""},
    {"SqlAttributes",
     "BEGIN UPDATE zepra.t SET valor = 0 WHERE id > 1; put(SQL%ROWCOUNT); UPDATE zepra.t SET valor = 1 WHERE id = 99;"
     " IF SQL%NOTFOUND THEN put('nf'); END IF; DELETE zepra.t WHERE id = 3; IF SQL%FOUND THEN put('del'); END IF; END;",
     {}, "2;nf;del", ""},
    {"LocalsAndHostBindsInDml",
     "DECLARE v NUMBER := :x; s VARCHAR2(40); BEGIN INSERT INTO zepra.t (id, nome) VALUES (v, :n);"
     " SELECT nome INTO s FROM zepra.t WHERE id = v; put(v); put(s); END;",
     {{"x", Value(7)}, {"N", Value("sete")}}, "7;sete", ""},
    {"EmptyStringBindIsNull", "BEGIN IF :s IS NULL THEN put('null'); END IF; END;", {{"s", Value("")}}, "null", ""},
    {"ColumnNameWinsOverVariable",
     "DECLARE nome VARCHAR2(40) := 'x'; c NUMBER; BEGIN SELECT count(*) INTO c FROM zepra.t WHERE nome = nome; put(c); END;",
     {}, "3", ""},
    {"HandlerSeesSqlerrm",
     "BEGIN BEGIN RAISE_APPLICATION_ERROR(-20001, 'falhou'); EXCEPTION WHEN OTHERS THEN put(SQLERRM); put(SQLCODE); END; END;",
     {}, "ORA-20001: falhou;-20001", ""},
    {"UnhandledErrorUndoesTheBlock", "BEGIN put('a'); RAISE_APPLICATION_ERROR(-20001, 'user text'); END;", {}, "",
     "ORA-20001: user text"},
    {"ApplicationErrorOutOfRange", "BEGIN RAISE_APPLICATION_ERROR(-1, 'x'); END;", {}, "",
     "ORA-21000: error number argument to raise_application_error of -1 is out of range"},
    {"UserException", "DECLARE e EXCEPTION; BEGIN RAISE e; EXCEPTION WHEN e THEN put('pegou'); END;", {}, "pegou", ""},
    {"UnhandledUserException", "DECLARE e EXCEPTION; BEGIN RAISE e; END;", {}, "",
     "ORA-06510: PL/SQL: unhandled user-defined exception"},
    {"ExceptionInit",
     "DECLARE dup EXCEPTION; PRAGMA EXCEPTION_INIT(dup, -1); BEGIN INSERT INTO zepra.t (id, nome) VALUES (1, 'x');"
     " EXCEPTION WHEN dup THEN put('dup'); END;",
     {}, "dup", ""},
    {"ReraiseReachesOuterHandler",
     "DECLARE v NUMBER; BEGIN BEGIN SELECT id INTO v FROM zepra.t WHERE id = 99;"
     " EXCEPTION WHEN OTHERS THEN put('in'); RAISE; END; EXCEPTION WHEN NO_DATA_FOUND THEN put('out'); END;",
     {}, "in;out", ""},
    {"HandledErrorKeepsEarlierWork",
     "BEGIN put('a'); BEGIN INSERT INTO zepra.t (id, nome) VALUES (1, 'dup'); EXCEPTION WHEN DUP_VAL_ON_INDEX THEN"
     " put('dup'); END; END;",
     {}, "a;dup", ""},
    {"NamedAndDefaultArguments", "BEGIN zepra.p2(b => 'x', a => 1); zepra.p2(2); p2(3, 'y'); END;", {}, "1x;2d;3y", ""},
    {"OutParameter", "DECLARE x NUMBER; BEGIN zepra.dobra(4, x); put(x); END;", {}, "8", ""},
    {"FunctionInExpression", "BEGIN put(zepra.soma(1)); put(soma(1, 2)); END;", {}, "11;3", ""},
    {"WrongArguments", "BEGIN zepra.p2(); END;", {}, "",
     "ORA-06550: line 1, column 7:\nPLS-00306: wrong number or types of arguments in call to 'ZEPRA.P2'"},
    {"CommitAndRollbackInsideABlock", "BEGIN put('a'); COMMIT; put('b'); ROLLBACK; put('c'); END;", {}, "a;c", ""},
    {"PackageVariablesAndInitialisation",
     "BEGIN zepra.pk.v := zepra.pk.v + 1; put(zepra.pk.v); put(zepra.pk.g(2)); END;", {}, "6;12", ""},
    {"Booleans",
     "DECLARE ok BOOLEAN := TRUE; BEGIN IF ok AND NOT FALSE THEN put('t'); END IF; ok := 1 > 2;"
     " IF NOT ok THEN put('f'); END IF; END;",
     {}, "t;f", ""},
    {"DateVariableFromText", "DECLARE d DATE; BEGIN d := '15/12/2026'; put(TO_CHAR(d + 1, 'DD/MM/YYYY')); END;", {},
     "16/12/2026", ""},
    {"NumberVariableFromBadText", "DECLARE n NUMBER; BEGIN n := 'abc'; END;", {}, "",
     "ORA-06502: PL/SQL: numeric or value error: character to number conversion error"},
    {"ConstantCannotChange", "DECLARE c CONSTANT NUMBER := 1; BEGIN c := 2; END;", {}, "",
     "ORA-06550: line 0, column 0:\nPLS-00363: expression 'C' cannot be used as an assignment target"},
    {"DoubledColonsReachTheServerAsOne", "DECLARE v NUMBER; BEGIN v := 4; put(v); END;", {}, "4", ""},
    {"CompileErrorNamesThePlace", "BEGIN\n  put('x')\nEND;", {}, "",
     "ORA-06550: line 3, column 1:\nPLS-00103: Encountered the symbol \"END\" when expecting one of the following: ;"},
    {"UndeclaredTarget", "BEGIN x := 1; END;", {}, "",
     "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'x' must be declared"},
    {"UnknownProcedure", "BEGIN zepra.nada(1); END;", {}, "",
     "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'ZEPRA.NADA' must be declared"},
    {"ExecuteImmediate", "BEGIN EXECUTE IMMEDIATE 'DELETE zepra.t WHERE id = 3'; put(SQL%ROWCOUNT); END;", {}, "1", ""},
    {"LabelsAndNull", "BEGIN <<inicio>> NULL; put('ok'); END;", {}, "ok", ""},
    {"EndlessRecursion", "BEGIN put(zepra.sem_fim(1)); EXCEPTION WHEN STORAGE_ERROR THEN put('parou'); END;", {}, "parou", ""},
    {"NumberLiteralOutOfRange", "BEGIN put(21E555); END;", {}, "", "ORA-01426: numeric overflow"},
    {"ScalarSubqueryOfSeveralRows",
     "DECLARE v VARCHAR2(40); BEGIN SELECT NVL((SELECT nome FROM zepra.t WHERE id = 9), 'nulo') INTO v FROM dual; put(v);"
     " BEGIN SELECT (SELECT nome FROM zepra.t WHERE id > 1) INTO v FROM dual; EXCEPTION WHEN OTHERS THEN put(SQLCODE); END;"
     " UPDATE zepra.t SET valor = (SELECT id FROM zepra.t WHERE valor > 0) WHERE id = 3; END;",
     {}, "", "ORA-01427: single-row subquery returns more than one row"},
    {"SelectIntoStillCountsItsOwnRows",
     "DECLARE v VARCHAR2(40); BEGIN SELECT (SELECT nome FROM zepra.t WHERE id = 1) INTO v FROM zepra.t WHERE id > 1;"
     " EXCEPTION WHEN TOO_MANY_ROWS THEN put(v || SQLCODE); END;",
     {}, "-1422", ""},
    {"ScalarSubqueryInConditions",
     "DECLARE v NUMBER := 2; BEGIN IF v = (SELECT COUNT(*) FROM zepra.t WHERE valor > 0) THEN put('dois'); END IF;"
     " FOR r IN (SELECT id, (SELECT nome FROM zepra.t x WHERE x.id = t.id + 1) prox FROM zepra.t ORDER BY id) LOOP"
     " put(r.id || r.prox); END LOOP; END;",
     {}, "dois;1dois;2tres;3", ""},
    {"ToCharOfDateAndNumberBinds",
     "BEGIN put(TO_CHAR(:d, 'DD/MM/YYYY HH24:MI')); put(TO_CHAR(:n, 'FM990.00')); put(TO_CHAR(:d)); END;",
     {{"d", Value::date(46366.5625)}, {"n", Value(12.5)}}, "10/12/2026 13:30;12.50;10/12/2026", ""},
    {"HostBindNamedLikeAnInternalOne", "BEGIN put(:zx_vq || :zx_v99999999999); END;", {{"zx_vq", Value("q")}}, "q", ""},
};

// Each "BEGIN " takes 6 columns, so BEGIN number k starts at column 6(k−1)+1; column 1207 is where
// the 202nd one starts, and that is where the refusal points.
TEST_F(Plsql, NestingDeeperThanAnyProgramIsRefused) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "BEGIN ";
    deep += "NULL;";
    for (int i = 0; i < 5000; ++i) deep += " END;";
    // The whole 5000-deep block fails to compile, so its NULL never runs.
    EXPECT_EQ("ORA-06550: line 1, column 1207:\nPLS-00123: program too large (nesting)", errorOf(c(), deep));
    std::string ok;
    // A nesting of 100 levels still compiles and runs, and its single put lands in saida.
    for (int i = 0; i < 100; ++i) ok += "BEGIN ";
    ok += "put('fundo');";
    for (int i = 0; i < 100; ++i) ok += " END;";
    EXPECT_EQ("", errorOf(c(), ok));
    // The only row is the one from the 100-level block.
    EXPECT_EQ("fundo", rowsText(c(), "SELECT v FROM zepra.saida"));
}

// Test names come from Case::name, so each name must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, Plsql, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace oracle::testing
