// Oracle built-in functions, each through the translator on a real SQLite database:
// value rows, NULL rows and error rows.
#include "sql_test_support.h"

#include "platform/oracle/sql/oracle_format.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oracle;
using namespace oracle::sql;
using oracle::sql::testing::SqlTestDb;

namespace {

// One row of a table test: an expression and the text expected from it, whether that is a value or
// an error.
struct FnCase {
    const char* expr;      // Oracle expression, evaluated as SELECT expr FROM DUAL
    const char* expected;  // cell text ("<null>" for NULL) or the full error text
};

class SqlFunctions : public ::testing::Test {
protected:
    // Runs each case as its own one-column SELECT. A thrown Error becomes its message, so value
    // rows and error rows compare the same way, and the expression is printed with any mismatch.
    // Other exception types are not caught and fail the test.
    void check(const std::vector<FnCase>& cases) {
        for (const FnCase& c : cases) {
            std::string got;
            try {
                // scalar returns the first row as text, with NULL written as "<null>" by cellText.
                got = db.scalar(std::string("SELECT ") + c.expr + " FROM DUAL");
            } catch (const Error& e) {
                got = e.what();
            }
            EXPECT_EQ(got, c.expected) << c.expr;
        }
    }
    // gtest builds a new fixture object for each TEST_F, so each test gets its own temporary
    // database.
    SqlTestDb db;
};

// These rows pin down that '' is NULL. NVL, NVL2, '' || '' and CASE WHEN '' IS NULL all treat it
// so, while || skips NULL operands instead of making the whole result NULL. DECODE matches NULL
// with NULL and takes '1' as equal to 1. It evaluates only the chosen result, so a 1/0 in a branch
// not taken raises nothing. Numbers joined with || lose their leading zero, as .25 shows.
TEST_F(SqlFunctions, NullHandling) {
    check({
        {"NVL(NULL, 5)", "5"},
        {"NVL('', 'x')", "x"},
        {"NVL(3, 5)", "3"},
        {"NVL(NULL, NULL)", "<null>"},
        {"NVL2(1, 'a', 'b')", "a"},
        {"NVL2(NULL, 'a', 'b')", "b"},
        {"NVL2('', 'a', NULL)", "<null>"},
        {"DECODE(1, 1, 'um', 2, 'dois', 'outro')", "um"},
        {"DECODE(2, 1, 'um', 2, 'dois', 'outro')", "dois"},
        {"DECODE(3, 1, 'um', 2, 'dois', 'outro')", "outro"},
        {"DECODE(3, 1, 'um', 2, 'dois')", "<null>"},
        {"DECODE(NULL, 1, 'um', NULL, 'nulo', 'outro')", "nulo"},
        {"DECODE('A', 'a', 1, 'A', 2)", "2"},
        {"DECODE(1, '1', 'texto um')", "texto um"},
        {"DECODE(0, 0, 1, 1/0)", "1"},  // results not chosen are never evaluated
        {"DECODE(1, 0, 1/0, 1, 'um')", "um"},
        {"COALESCE(NULL, '', 7, 8)", "7"},
        {"COALESCE(NULL, NULL)", "<null>"},
        {"NULLIF(1, 1)", "<null>"},
        {"'' || ''", "<null>"},
        {"'a' || NULL || 'b'", "ab"},
        {"'n' || 1.5 || '/' || 0.25 || '/' || 10", "n1.5/.25/10"},
        {"CASE WHEN '' IS NULL THEN 'vazio e nulo' END", "vazio e nulo"},
    });
}

// Lengths and positions count characters, not bytes, so 'ação' pads to 5 with one dot and
// SUBSTR('razão', 4, 1) gives ã. A result of zero length comes back as NULL: RPAD to 0, SUBSTR
// past either end, TRIM of blanks, REPLACE that removes everything. Huge numeric arguments such as
// 1e300 give NULL or 0 rather than an error, while a non-numeric position gives ORA-01722. Numbers
// are first turned into text, so RPAD(12, 4, '0') is 1200.
TEST_F(SqlFunctions, Text) {
    // TRANSLATE maps each character of the second argument to the one at the same position in the
    // third. Characters with no counterpart are dropped, a repeated character keeps its first
    // position, and a NULL third argument makes the result NULL, whereas 'x' || NULL is just 'x'.
    // For 'abba' with 'aba' and 'xyz', a maps to x, b maps to y and the second a is ignored,
    // giving xyyx. INSTR with a negative start counts from the end and searches backwards, so -1
    // finds the c at 6 and -2 the c at 3.
    check({
        {"RPAD('ab', 5) || '|'", "ab   |"},
        {"RPAD('abcdef', 3)", "abc"},
        {"RPAD('ab', 6, 'xy')", "abxyxy"},
        {"RPAD('ab', 0)", "<null>"},
        {"RPAD('ab', -1)", "<null>"},
        {"RPAD(NULL, 3)", "<null>"},
        {"RPAD('ab', NULL)", "<null>"},
        {"RPAD(12, 4, '0')", "1200"},
        {"RPAD('ação', 5, '.')", "ação."},
        {"LPAD('7', 3, '0')", "007"},
        {"LPAD('12345', 3)", "123"},
        {"LPAD('ab', 4)", "  ab"},
        {"LPAD('', 3, 'x')", "<null>"},
        {"TRIM('  a b  ')", "a b"},
        {"TRIM('   ')", "<null>"},
        {"TRIM(NULL)", "<null>"},
        {"LTRIM('xxaxx', 'x')", "axx"},
        {"RTRIM('xxaxx', 'x')", "xxa"},
        {"RTRIM('  a  ') || '|'", "  a|"},
        {"LTRIM('xx', 'x')", "<null>"},
        {"SUBSTR('abcdef', 2, 3)", "bcd"},
        {"SUBSTR('abcdef', 0, 2)", "ab"},
        {"SUBSTR('abcdef', -2)", "ef"},
        {"SUBSTR('abcdef', -3, 2)", "de"},
        {"SUBSTR('abcdef', 7)", "<null>"},
        {"SUBSTR('abcdef', -7)", "<null>"},
        {"SUBSTR('abcdef', 2, 0)", "<null>"},
        {"SUBSTR('abcdef', 5, 10)", "ef"},
        {"SUBSTR('razão', 4, 1)", "ã"},
        {"SUBSTR(12345, 2, 2)", "23"},
        {"SUBSTR(NULL, 1)", "<null>"},
        {"SUBSTR('abc', NULL)", "<null>"},
        {"SUBSTR('abc', 'x')", "ORA-01722: invalid number"},
        {"SUBSTR('abc', 1e300)", "<null>"},
        {"RPAD('a', -1e300)", "<null>"},
        {"INSTR('abc', 'c', -1e300)", "0"},
        {"INSTR('abcabc', 'c')", "3"},
        {"INSTR('abcabc', 'c', 4)", "6"},
        {"INSTR('abcabc', 'c', 1, 2)", "6"},
        {"INSTR('abcabc', 'c', -1)", "6"},
        {"INSTR('abcabc', 'c', -2)", "3"},
        {"INSTR('abcabc', 'z')", "0"},
        {"INSTR('ação', 'o')", "4"},
        {"INSTR(NULL, 'a')", "<null>"},
        {"INSTR('abc', 'a', 1, 0)", "ORA-01428: argument is out of range"},
        {"LENGTH('ação')", "4"},
        {"LENGTH('')", "<null>"},
        {"LENGTH(1.5)", "3"},
        {"UPPER('razão social')", "RAZÃO SOCIAL"},
        {"LOWER('ÇÃO Ab')", "ção ab"},
        {"UPPER(NULL)", "<null>"},
        {"INITCAP('joão da silva')", "João Da Silva"},
        {"REPLACE('a-b-c', '-', '+')", "a+b+c"},
        {"REPLACE('a-b-c', '-')", "abc"},
        {"REPLACE('a-b-c', NULL, 'x')", "a-b-c"},
        {"REPLACE('--', '-')", "<null>"},
        {"REPLACE(NULL, 'a', 'b')", "<null>"},
        {"TRANSLATE('Química São João', 'áãí', 'aai')", "Quimica Sao Joao"},
        {"TRANSLATE('a-b+c', '-+', '.')", "a.bc"},  // no counterpart in the third argument: dropped
        {"TRANSLATE('abba', 'aba', 'xyz')", "xyyx"},  // the first occurrence in the second argument counts
        {"TRANSLATE('--', '-', 'x' || NULL)", "xx"},
        {"TRANSLATE('--', '-x', 'x')", "xx"},
        {"TRANSLATE('--', '-', 'ab')", "aa"},
        {"TRANSLATE('-', '-', ' ')", " "},
        {"TRANSLATE('ab', 'ab', 'a')", "a"},
        {"TRANSLATE('b', 'b', 'a' || '')", "a"},
        {"TRANSLATE('a', 'a', NULL)", "<null>"},
        {"TRANSLATE(NULL, 'a', 'b')", "<null>"},
        {"TRANSLATE(12345, '135', 'x')", "x24"},
        {"CHR(65) || CHR(227)", "Aã"},
        {"ASCII('A')", "65"},
        {"CHR(NULL)", "<null>"},
    });
}

TEST_F(SqlFunctions, Numbers) {
    check({
        {"TRUNC(2.7)", "2"},
        {"TRUNC(-2.7)", "-2"},
        {"TRUNC(2.789, 2)", "2.78"},
        {"TRUNC(1234, -2)", "1200"},
        {"TRUNC(NULL)", "<null>"},
        {"ROUND(2.5)", "3"},
        {"ROUND(-2.5)", "-3"},
        {"ROUND(2.675, 2)", "2.68"},
        {"ROUND(1250, -2)", "1300"},
        {"ROUND(NULL, 1)", "<null>"},
        {"TO_NUMBER('12.5')", "12.5"},
        {"TO_NUMBER(' -3 ')", "-3"},
        {"TO_NUMBER('1.234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS='',.''')", "1234.5"},
        {"TO_NUMBER('')", "<null>"},
        {"TO_NUMBER('12a')", "ORA-01722: invalid number"},
        {"TO_NUMBER('1e999')", "ORA-01722: invalid number"},
        {"ABS(-3)", "3"},
        {"ABS(NULL)", "<null>"},
        {"MOD(7, 3)", "1"},
        {"MOD(-7, 3)", "-1"},
        {"MOD(7, 0)", "7"},
        {"MOD(NULL, 2)", "<null>"},
        {"FLOOR(-1.5)", "-2"},
        {"CEIL(1.2)", "2"},
        {"SIGN(-4)", "-1"},
        {"SIGN(0)", "0"},
        {"POWER(2, 10)", "1024"},
        {"SQRT(-1)", "ORA-01428: argument '-1' is out of range"},
        {"GREATEST(3, 7, 5)", "7"},
        {"LEAST(3, 7, 5)", "3"},
        {"GREATEST('b', 'abc')", "b"},
        {"GREATEST(1, NULL, 3)", "<null>"},
        {"7 / 2", "3.5"},
        {"6 / 3", "2"},
        {"1 / 0", "ORA-01476: divisor is equal to zero"},
        {"NULL / 0", "<null>"},
        {"2 + 3 * 4", "14"},
        {"(2 + 3) * 4", "20"},
        {"-2 - -3", "1"},
    });
}

// In a format model, 9 is a digit place padded with blanks and 0 forces a digit, while G and D
// take their marks from NLS_NUMERIC_CHARACTERS. Without FM one extra leading place holds the sign,
// so 5 with '000' is ' 005'. FM removes that padding and the unused trailing 9s, leaving '12.' for
// 12. A value that does not fit fills the width plus the sign place with #, so 1234 with '99'
// gives ###. 1.005 with '0.00' gives 1.01, so this rounding is decimal too.
TEST_F(SqlFunctions, NumberFormats) {
    check({
        {"TO_CHAR(1234.5, '999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')", "   1.234,50"},
        {"TO_CHAR(1234.5, 'FM999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')", "1.234,50"},
        {"TO_CHAR(0.5, '990D99', 'NLS_NUMERIC_CHARACTERS='',.''')", "   0,50"},
        {"TO_CHAR(0.5, '999.99')", "    .50"},
        {"TO_CHAR(12.5, 'FM999.99')", "12.5"},
        {"TO_CHAR(12, 'FM999.99')", "12."},
        {"TO_CHAR(12, 'FM999.00')", "12.00"},
        {"TO_CHAR(-12.5, '999.99')", " -12.50"},
        {"TO_CHAR(-12.5, 'FM999.99')", "-12.5"},
        {"TO_CHAR(5, '000')", " 005"},
        {"TO_CHAR(0, '999')", "   0"},
        {"TO_CHAR(12, 'S999')", " +12"},
        {"TO_CHAR(-12, '999MI')", " 12-"},
        {"TO_CHAR(12, 'FM999MI')", "12"},
        {"TO_CHAR(1234567, '9,999,999')", " 1,234,567"},
        {"TO_CHAR(1234, '99')", "###"},
        {"TO_CHAR(1234.567, '9999')", " 1235"},
        {"TO_CHAR(1.005, '0.00')", " 1.01"},
        {"TO_CHAR(12.5)", "12.5"},
        {"TO_CHAR(0.5)", ".5"},
        {"TO_CHAR(NULL, '999')", "<null>"},
        {"TO_CHAR(1, NULL)", "<null>"},
        {"TO_CHAR(1, '9X9')", "ORA-01481: invalid number format model"},
        {"TO_CHAR('abc')", "abc"},
        {"TO_CHAR('x', '999')", "ORA-01722: invalid number"},
        {"TO_CHAR(1, '9', 'NLS_DATE_LANGUAGE=x')", "ORA-12702: invalid NLS parameter string used in SQL function"},
    });
}

// Without a format, dates are read and written as DD/MM/YYYY, as the bare TO_DATE and TO_CHAR rows
// show. Arithmetic counts in days: two dates subtract to 4, and - 0.5 moves back twelve hours.
// ADD_MONTHS clamps to the last day of the month and keeps month-ends at month-ends, so 31/01 plus
// one is 28/02 and 28/02 plus one is 31/03. Each parse failure has its own ORA code, and results
// outside the year range raise ORA-01841, even for 1e300 days.
TEST_F(SqlFunctions, Dates) {
    check({
        {"TO_CHAR(TO_DATE('05/12/2026', 'DD/MM/YYYY'), 'YYYY-MM-DD HH24:MI:SS')", "2026-12-05 00:00:00"},
        {"TO_CHAR(TO_DATE('05/12/2026 14:03:09', 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YY HH:MI:SS AM')",
         "05/12/26 02:03:09 PM"},
        {"TO_CHAR(TO_DATE('05/12/2026'))", "05/12/2026"},
        {"TO_CHAR(TO_DATE('2026-02-03', 'YYYY-MM-DD'), '\"Dia\" DD \"de\" MON')", "Dia 03 de FEB"},
        {"TO_DATE('05/12/2026', 'DD/MM/YYYY') - TO_DATE('01/12/2026', 'DD/MM/YYYY')", "4"},
        {"TO_CHAR(TO_DATE('31/12/2026') + 1)", "01/01/2027"},
        {"TO_CHAR(TO_DATE('05/12/2026 18:00', 'DD/MM/YYYY HH24:MI') - 0.5, 'DD/MM/YYYY HH24:MI')", "05/12/2026 06:00"},
        {"TO_CHAR(TRUNC(TO_DATE('05/12/2026 18:30', 'DD/MM/YYYY HH24:MI')), 'DD/MM/YYYY HH24:MI')", "05/12/2026 00:00"},
        {"TO_CHAR(TRUNC(TO_DATE('15/12/2026'), 'MM'))", "01/12/2026"},
        {"TO_CHAR(TRUNC(TO_DATE('15/12/2026'), 'YYYY'))", "01/01/2026"},
        {"TO_CHAR(ROUND(TO_DATE('05/12/2026 12:00', 'DD/MM/YYYY HH24:MI')))", "06/12/2026"},
        {"TO_CHAR(ROUND(TO_DATE('16/12/2026'), 'MM'))", "01/01/2027"},
        {"TO_CHAR(ADD_MONTHS(TO_DATE('31/01/2026'), 1))", "28/02/2026"},
        {"TO_CHAR(ADD_MONTHS(TO_DATE('28/02/2026'), 1))", "31/03/2026"},
        {"TO_CHAR(ADD_MONTHS(TO_DATE('15/03/2026'), -3))", "15/12/2025"},
        {"TO_CHAR(LAST_DAY(TO_DATE('10/02/2028')))", "29/02/2028"},
        {"MONTHS_BETWEEN(TO_DATE('15/03/2026'), TO_DATE('15/01/2026'))", "2"},
        {"ADD_MONTHS(NULL, 1)", "<null>"},
        {"LAST_DAY(NULL)", "<null>"},
        {"TO_DATE(NULL)", "<null>"},
        {"TO_CHAR(TO_DATE(NULL), 'DD')", "<null>"},
        {"TO_DATE('32/01/2026')", "ORA-01847: day of month must be between 1 and last day of month"},
        {"TO_DATE('30/02/2026')", "ORA-01839: date not valid for month specified"},
        {"TO_DATE('01/13/2026')", "ORA-01843: not a valid month"},
        {"TO_DATE('ab/01/2026')", "ORA-01858: a non-numeric character was found where a numeric was expected"},
        {"TO_DATE('01/01/2026 x')", "ORA-01830: date format picture ends before converting entire input string"},
        {"TO_DATE('01/01/2026', 'DD/MM/YYYY K')", "ORA-01821: date format not recognized"},
        {"TO_DATE('01/01/2026 1', 'DD/MM/YYYY Q')", "ORA-01820: format code cannot appear in date input format"},
        {"TO_DATE('25:00', 'HH24:MI')", "ORA-01850: hour must be between 0 and 23"},
        {"TO_DATE('x01', '\"y\"DD')", "ORA-01861: literal does not match format string"},
        {"TO_CHAR(SYSDATE, 'YYYY') >= '2024'", "1"},
        {"SYSDATE - TRUNC(SYSDATE) < 1", "1"},
        {"USER", "ZEPRA_USER"},
        {"'D' || TO_DATE('02/01/2026')", "D02/01/2026"},
        {"TO_CHAR(SYSDATE + 1e300, 'DD')", "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        {"ADD_MONTHS(SYSDATE, 1e18)", "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        {"TRUNC(SYSDATE + 1e20, 'MM')", "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
    });
}

// SYSDATE carries no fraction of a second: its distance from midnight, times 86400 seconds per
// day, must come out whole, within 1e-6 for double rounding.
TEST_F(SqlFunctions, SysdateHasWholeSeconds) {
    std::string v = db.scalar("SELECT (SYSDATE - TRUNC(SYSDATE)) * 86400 FROM DUAL");
    double seconds = std::stod(v);
    EXPECT_NEAR(seconds, std::round(seconds), 1e-6) << v;
}

// LIKE compares case by case and character by character, so _ matches one accented letter. A
// number on the left is matched as its text, and NULL and '' match nothing, not even '%'. The
// escape must be exactly one character and must be followed by another character, or ORA-01425 or
// ORA-01424 is raised.
TEST_F(SqlFunctions, LikeIsCaseSensitive) {
    check({
        {"CASE WHEN 'Abc' LIKE 'a%' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 'Abc' LIKE 'A%' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'ação' LIKE '_ç_o' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN '50%' LIKE '50\\%' ESCAPE '\\' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN '500' LIKE '50\\%' ESCAPE '\\' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 125 LIKE '12%' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN NULL LIKE '%' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 'abcabd' LIKE '%ab_' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'abcabd' LIKE 'a%c%d' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'abcabd' LIKE 'a%c%c' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN '' LIKE '%' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 'a' LIKE 'a%%' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'a_b' LIKE '%\\_%' ESCAPE '\\' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'ab' LIKE 'a\\' ESCAPE '\\' THEN 1 ELSE 0 END",
         "ORA-01424: missing or illegal character following the escape character"},
        {"CASE WHEN 'ab' LIKE 'a%' ESCAPE 'xy' THEN 1 ELSE 0 END",
         "ORA-01425: escape character must be character string of length 1"},
    });
}

// The pattern has 20000 % wildcards, each followed by a, so a matcher that recursed once per
// wildcard would nest 20000 deep. The same value with a trailing b must be rejected, since the
// pattern ends in a.
TEST_F(SqlFunctions, LikeWithManyWildcardsNeedsNoRecursion) {
    std::string pattern, value(20000, 'a');
    for (int i = 0; i < 20000; ++i) pattern += "%a";
    EXPECT_EQ(db.scalar("SELECT CASE WHEN '" + value + "' LIKE '" + pattern + "' THEN 1 ELSE 0 END FROM DUAL"), "1");
    EXPECT_EQ(db.scalar("SELECT CASE WHEN '" + value + "b' LIKE '" + pattern + "' THEN 1 ELSE 0 END FROM DUAL"), "0");
}

TEST_F(SqlFunctions, StoredFunctionsAndSequences) {
    // Stored functions and sequences live only in the fixture's maps, keyed by upper-case
    // qualified names. Lookups upper-case the name first, so mixed-case calls, with or without (),
    // find them.
    db.functions["ZEPRA.PKG_ZEPRA.GET_EMPRESA"] = {ColumnKind::Float, [](const std::vector<Value>&) { return Value(4); }};
    db.functions["ZEPRA.PKG_FALHA.DISPARA"] = {
        ColumnKind::String, [](const std::vector<Value>&) -> Value { throw Error(20001, "Falhou de propósito"); }};
    // Arguments arrive as Values in call order; at() throws if fewer than two are given.
    db.functions["ZEPRA.SOMA"] = {ColumnKind::Float, [](const std::vector<Value>& a) {
                                      return Value(a.at(0).asReal() + a.at(1).asReal());
                                  }};
    // Each map value is the last value handed out, so NEXTVAL returns it plus one: SQ_TESTE gives
    // 1 and then 2, and SQ_LOCAL, set to 9, gives 10.
    db.sequences["ZEPRA.SQ_TESTE"] = 0;
    db.sequences["SQ_LOCAL"] = 9;
    // A body that throws Error 20001 surfaces as ORA-20001 with its text. Unknown names give
    // ORA-02289 for sequences and ORA-00904 otherwise, and NVL with one argument gives ORA-00909.
    check({
        {"ZEPRA.PKG_ZEPRA.Get_Empresa", "4"},
        {"zepra.pkg_zepra.get_empresa()", "4"},
        {"zepra.soma(2, 3.5)", "5.5"},
        {"ZEPRA.PKG_FALHA.DISPARA", "ORA-20001: Falhou de propósito"},
        {"zepra.sq_teste.nextval", "1"},
        {"zepra.sq_teste.NEXTVAL + 0", "2"},
        {"zepra.sq_teste.currval", "2"},
        {"sq_local.nextval", "10"},
        {"zepra.sq_nenhuma.nextval", "ORA-02289: sequence does not exist"},
        {"zepra.pkg_zepra.nao_existe", "ORA-00904: \"ZEPRA\".\"PKG_ZEPRA\".\"NAO_EXISTE\": invalid identifier"},
        {"NAO_EXISTE(1)", "ORA-00904: \"NAO_EXISTE\": invalid identifier"},
        {"NVL(1)", "ORA-00909: invalid number of arguments"},
    });
}

}  // namespace
