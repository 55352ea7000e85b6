// Oracle built-in functions for SQLite. One static function each; its comment states what a NULL
// argument does. Every text result that comes out empty is NULL, as in Oracle.
#include "platform/oracle/sql/builtins.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sql/tokenizer.h"
#include "platform/oracle/sql/translator.h"
#include "platform/oracle/sqlite_error.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace oracle::sql {

namespace {

// ---- helpers ----

FunctionHost& host(sqlite3_context* ctx) { return *static_cast<FunctionHost*>(sqlite3_user_data(ctx)); }

bool isNull(sqlite3_value* v) {
    int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) return true;
    return false;
}

bool isNumeric(sqlite3_value* v) {
    int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

std::string text(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return numberToText(sqlite3_value_double(v));
        case SQLITE_NULL: return {};
        default: {
            const unsigned char* p = sqlite3_value_text(v);
            return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
        }
    }
}

double number(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return sqlite3_value_double(v);
        default: {
            double d;
            if (!textToNumber(text(v), d)) throw Error(1722, "invalid number");
            return d;
        }
    }
}

// Whole part of a numeric argument, kept inside the range of long long.
long long integer(sqlite3_value* v) {
    double d = std::trunc(number(v));
    if (std::isnan(d)) return 0;
    if (d > 9e18) return 9000000000000000000LL;
    if (d < -9e18) return -9000000000000000000LL;
    return static_cast<long long>(d);
}

void resultText(sqlite3_context* ctx, const std::string& s) {
    if (s.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double d) {
    if (std::isnan(d)) {
        sqlite3_result_null(ctx);
    } else if (d == std::trunc(d) && std::fabs(d) < 9e15) {
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    } else {
        sqlite3_result_double(ctx, d);
    }
}

void resultDate(sqlite3_context* ctx, double d) { sqlite3_result_double(ctx, d); }

// UTF-8 as code points: Oracle counts characters, not bytes.
std::vector<char32_t> decode(const std::string& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + static_cast<std::size_t>(n) > s.size()) n = 1;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string encode(const std::vector<char32_t>& cps, std::size_t from = 0, std::size_t count = std::string::npos) {
    std::string out;
    std::size_t end = count == std::string::npos ? cps.size() : std::min(cps.size(), from + count);
    for (std::size_t i = from; i < end; ++i) {
        char32_t c = cps[i];
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

char32_t upperCp(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
    }
    return c;
}

char32_t lowerCp(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    }
    return c;
}

bool isAlnumCp(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Oracle ROUND (half away from zero) and TRUNC to a number of digits, computed on the decimal text
// so that 2.675 rounds to 2.68.
double scaleDigits(double v, long long digits, bool round) {
    if (digits > 30) return v;
    if (digits < -30) return 0;
    double p = std::pow(10.0, static_cast<double>(digits));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v * p);
    double scaled = std::strtod(buf, nullptr);
    return (round ? std::round(scaled) : std::trunc(scaled)) / p;
}
double roundDigits(double v, long long digits) { return scaleDigits(v, digits, true); }
double truncDigits(double v, long long digits) { return scaleDigits(v, digits, false); }

double truncDate(double d, const std::string& fmt, bool round) {
    std::string f = toUpper(fmt);
    DateParts p = dateParts(d);
    if (f == "DD" || f == "DDD" || f == "J" || f.empty()) return round ? std::floor(d + 0.5) : std::floor(d);
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
        if (round && p.day >= 16) {
            int y = p.year + (p.month == 12 ? 1 : 0), m = p.month == 12 ? 1 : p.month + 1;
            return dayNumber(y, m, 1);
        }
        return dayNumber(p.year, p.month, 1);
    }
    if (f == "YYYY" || f == "YEAR" || f == "SYYYY" || f == "YYY" || f == "YY" || f == "Y" || f == "RRRR" || f == "RR") {
        if (round && p.month >= 7) return dayNumber(p.year + 1, 1, 1);
        return dayNumber(p.year, 1, 1);
    }
    if (f == "Q") {
        int qm = (p.month - 1) / 3 * 3 + 1;
        return dayNumber(p.year, qm, 1);
    }
    if (f == "HH" || f == "HH24" || f == "HH12") {
        double h = std::floor(d * 24 + (round ? 0.5 : 0) + 1e-9);
        return h / 24;
    }
    if (f == "MI") {
        double m = std::floor(d * 1440 + (round ? 0.5 : 0) + 1e-9);
        return m / 1440;
    }
    throw Error(1898, "too many precision specifiers");
}

// Runs a function body; an Oracle error becomes the statement's error with its text.
template <typename F>
void guarded(sqlite3_context* ctx, F&& body) {
    try {
        body();
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (const std::exception& e) {
        std::string m = std::string("ORA-00600: internal error code, arguments: [") + e.what() + "]";
        sqlite3_result_error(ctx, m.c_str(), -1);
    }
}

// Oracle comparison of two non-NULL values: numbers numerically, otherwise as text.
int compareValues(sqlite3_value* a, sqlite3_value* b) {
    if (isNumeric(a) || isNumeric(b)) {
        double x = number(a), y = number(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    std::string x = text(a), y = text(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void copyValue(sqlite3_context* ctx, sqlite3_value* v) {
    if (isNull(v))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_value(ctx, v);
}

// ---- the functions ----

// NVL(a, b): b when a is NULL, else a.
void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) { copyValue(ctx, isNull(argv[0]) ? argv[1] : argv[0]); }

// NVL2(a, b, c): b when a is not NULL, else c.
void fnNvl2(sqlite3_context* ctx, int, sqlite3_value** argv) { copyValue(ctx, isNull(argv[0]) ? argv[2] : argv[1]); }

// DECODE's comparison of x with one search value: a NULL search value matches a NULL x; a number on
// either side compares as numbers, otherwise as text. DECODE itself is a CASE over this test, so
// that the values it does not choose are never evaluated.
bool decodeMatches(sqlite3_value* x, sqlite3_value* s) {
    const bool xNull = isNull(x);
    const bool sNull = isNull(s);
    if (xNull || sNull) return xNull && sNull;
    if (isNumeric(x) || isNumeric(s)) {
        double a, b;
        return textToNumber(text(x), a) && textToNumber(text(s), b) && a == b;
    }
    return text(x) == text(s);
}

// ORA_DECODE_MATCH(x, s): 1 when DECODE would choose the result of search value s for x, else 0.
void fnDecodeMatch(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_int(ctx, decodeMatches(argv[0], argv[1]) ? 1 : 0);
}

// ORA_DECODE_INDEX(x, s1, ..., sn): the position (from 1) of the first search value DECODE would
// choose for x, 0 for none; x is computed once by the caller (CASE ORA_DECODE_INDEX(...) WHEN 1 ...).
void fnDecodeIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 1; i < argc; ++i)
        if (decodeMatches(argv[0], argv[i])) return sqlite3_result_int(ctx, i);
    sqlite3_result_int(ctx, 0);
}

// DECODE(x, s1, r1, ..., [default]) called directly (the translator writes a CASE instead).
void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (argc < 3) throw Error(938, "not enough arguments for function");
        int i = 1;
        for (; i + 1 < argc; i += 2) {
            if (decodeMatches(argv[0], argv[i])) {
                copyValue(ctx, argv[i + 1]);
                return;
            }
        }
        if (i < argc)
            copyValue(ctx, argv[i]);
        else
            sqlite3_result_null(ctx);
    });
}

// COALESCE(a, b, ...): the first non-NULL argument; NULL when all are.
void fnCoalesce(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (!isNull(argv[i])) {
            sqlite3_result_value(ctx, argv[i]);
            return;
        }
    sqlite3_result_null(ctx);
}

// RPAD/LPAD(s, n [, pad]): NULL when any argument is NULL or n < 1; cuts s to n characters.
void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool right) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) {
            sqlite3_result_null(ctx);
            return;
        }
        long long n = integer(argv[1]);
        if (n <= 0) {
            sqlite3_result_null(ctx);
            return;
        }
        if (n > 32767) n = 32767;  // VARCHAR2 limit in PL/SQL
        std::vector<char32_t> s = decode(text(argv[0]));
        std::vector<char32_t> p = argc > 2 ? decode(text(argv[2])) : std::vector<char32_t>{U' '};
        std::size_t len = static_cast<std::size_t>(n);
        if (s.size() >= len) {
            resultText(ctx, encode(s, 0, len));
            return;
        }
        std::vector<char32_t> fill;
        while (fill.size() < len - s.size()) fill.push_back(p[fill.size() % p.size()]);
        std::vector<char32_t> out = right ? s : fill;
        const std::vector<char32_t>& tail = right ? fill : s;
        out.insert(out.end(), tail.begin(), tail.end());
        resultText(ctx, encode(out));
    });
}
void fnRpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { pad(ctx, argc, argv, true); }
void fnLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { pad(ctx, argc, argv, false); }

// TRIM/LTRIM/RTRIM(s [, set]): NULL for a NULL argument; a result with nothing left is NULL.
void trimSides(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left, bool right) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::vector<char32_t> s = decode(text(argv[0]));
    std::vector<char32_t> set = argc > 1 ? decode(text(argv[1])) : std::vector<char32_t>{U' '};
    auto inSet = [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); };
    std::size_t b = 0, e = s.size();
    if (left)
        while (b < e && inSet(s[b])) ++b;
    if (right)
        while (e > b && inSet(s[e - 1])) --e;
    resultText(ctx, encode(s, b, e - b));
}
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) { trimSides(ctx, argc, argv, true, true); }
void fnLtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) { trimSides(ctx, argc, argv, true, false); }
void fnRtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) { trimSides(ctx, argc, argv, false, true); }

// SUBSTR(s, pos [, len]): NULL for a NULL argument, len < 1, or a start past the end. pos 0 counts as 1;
// a negative pos counts from the end.
void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) {
            sqlite3_result_null(ctx);
            return;
        }
        std::vector<char32_t> s = decode(text(argv[0]));
        long long pos = integer(argv[1]);
        long long n = static_cast<long long>(s.size());
        if (pos == 0) pos = 1;
        if (pos < 0) pos = n + pos + 1;
        if (pos < 1 || pos > n) {
            sqlite3_result_null(ctx);
            return;
        }
        long long len = n - pos + 1;
        if (argc > 2) {
            long long l = integer(argv[2]);
            if (l < 1) {
                sqlite3_result_null(ctx);
                return;
            }
            len = std::min(len, l);
        }
        resultText(ctx, encode(s, static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(len)));
    });
}

// INSTR(s, sub [, pos [, occurrence]]): NULL for a NULL argument; 0 when not found; a negative pos
// searches backwards from the end.
void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) {
            sqlite3_result_null(ctx);
            return;
        }
        std::vector<char32_t> s = decode(text(argv[0]));
        std::vector<char32_t> sub = decode(text(argv[1]));
        long long pos = argc > 2 ? integer(argv[2]) : 1;
        long long occ = argc > 3 ? integer(argv[3]) : 1;
        if (pos == 0 || occ <= 0) throw Error(1428, "argument is out of range");
        long long n = static_cast<long long>(s.size()), m = static_cast<long long>(sub.size());
        auto matchAt = [&](long long i) {
            if (i < 0 || i + m > n) return false;
            for (long long k = 0; k < m; ++k)
                if (s[static_cast<std::size_t>(i + k)] != sub[static_cast<std::size_t>(k)]) return false;
            return true;
        };
        long long found = 0;
        if (pos > 0) {
            for (long long i = pos - 1; i + m <= n; ++i)
                if (matchAt(i) && ++found == occ) {
                    resultNumber(ctx, static_cast<double>(i + 1));
                    return;
                }
        } else {
            for (long long i = n + pos; i >= 0; --i)
                if (matchAt(i) && ++found == occ) {
                    resultNumber(ctx, static_cast<double>(i + 1));
                    return;
                }
        }
        resultNumber(ctx, 0);
    });
}

// LENGTH(s): characters; NULL for NULL.
void fnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    resultNumber(ctx, static_cast<double>(decode(text(argv[0])).size()));
}

// UPPER/LOWER/INITCAP(s): NULL for NULL; accented Latin letters too.
void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    auto s = decode(text(argv[0]));
    for (auto& c : s) c = upperCp(c);
    resultText(ctx, encode(s));
}
void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    auto s = decode(text(argv[0]));
    for (auto& c : s) c = lowerCp(c);
    resultText(ctx, encode(s));
}
void fnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    auto s = decode(text(argv[0]));
    bool start = true;
    for (auto& c : s) {
        c = start ? upperCp(c) : lowerCp(c);
        start = !isAlnumCp(c);
    }
    resultText(ctx, encode(s));
}

// REPLACE(s, from [, to]): NULL when s is NULL; a NULL from leaves s; a NULL to removes from.
void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    std::string s = text(argv[0]);
    if (isNull(argv[1])) return resultText(ctx, s);
    std::string from = text(argv[1]);
    std::string to = argc > 2 && !isNull(argv[2]) ? text(argv[2]) : std::string();
    std::string out;
    std::size_t i = 0;
    for (;;) {
        std::size_t k = s.find(from, i);
        if (k == std::string::npos) break;
        out.append(s, i, k - i);
        out += to;
        i = k + from.size();
    }
    out.append(s, i, std::string::npos);
    resultText(ctx, out);
}

// TRUNC(n [, digits]) / ROUND(n [, digits]) (half away from zero) for numbers; with a text format as the
// second argument they work on a date. NULL for a NULL argument.
void truncOrRound(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool round) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        double d;
        if (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_TEXT && !textToNumber(text(argv[1]), d))
            return resultDate(ctx, truncDate(number(argv[0]), text(argv[1]), round));
        long long digits = argc > 1 ? integer(argv[1]) : 0;
        resultNumber(ctx, round ? roundDigits(number(argv[0]), digits) : truncDigits(number(argv[0]), digits));
    });
}
void fnTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) { truncOrRound(ctx, argc, argv, false); }
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) { truncOrRound(ctx, argc, argv, true); }

// TRUNC/ROUND of a DATE (chosen by the translator): default unit the day. NULL for NULL.
void truncOrRoundDate(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool round) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        resultDate(ctx, truncDate(number(argv[0]), argc > 1 ? text(argv[1]) : "DD", round));
    });
}
void fnTruncDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) { truncOrRoundDate(ctx, argc, argv, false); }
void fnRoundDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) { truncOrRoundDate(ctx, argc, argv, true); }

// TO_CHAR(x [, fmt [, nls]]) of a number or text: NULL when x or fmt is NULL; text stays text.
void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        if (argc == 1) return resultText(ctx, text(argv[0]));
        double v = number(argv[0]);
        resultText(ctx, formatNumber(v, text(argv[1]), argc > 2 ? text(argv[2]) : std::string()));
    });
}

// TO_CHAR of a DATE (chosen by the translator), and the text of a date in ||: session format by default.
// ORA_DATE_TEXT(d [, fmt [, nls]]); NULL when the date or the format is NULL.
void fnDateText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
            double d;
            if (!textToNumber(text(argv[0]), d)) return resultText(ctx, text(argv[0]));
        }
        if (argc > 2) checkDateNls(text(argv[2]));
        std::string fmt = argc > 1 ? text(argv[1]) : host(ctx).dateFormat();
        resultText(ctx, formatDate(number(argv[0]), fmt));
    });
}

// ORA_TO_CHAR_BOUND(kind, x [, fmt [, nls]]): TO_CHAR of a bind, whose kind (boundKind of the value
// bound) only the run knows: a DATE formats as a date (session format by default), anything else
// as TO_CHAR does. NULL when x or fmt is NULL.
void fnToCharBound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2) return sqlite3_result_error(ctx, "ORA-00909: invalid number of arguments", -1);
    if (sqlite3_value_int(argv[0]) != static_cast<int>(ColumnKind::DateTime)) return fnToChar(ctx, argc - 1, argv + 1);
    fnDateText(ctx, argc - 1, argv + 1);
}

// ORA_SINGLE_ROW(n, x): x of a scalar subquery that read n rows (COUNT(*) beside it): NULL for
// none, ORA-01427 for more than one.
void fnSingleRow(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_int64 n = sqlite3_value_int64(argv[0]);
    if (n > 1) return sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
    if (n == 0) return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, argv[1]);
}

// TO_NUMBER(x [, fmt [, nls]]): NULL for NULL; ORA-01722 for text that is no number.
void fnToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (isNull(argv[0])) return sqlite3_result_null(ctx);
        if (isNumeric(argv[0])) return sqlite3_result_value(ctx, argv[0]);
        resultNumber(ctx, parseNumber(text(argv[0]), argc > 1 ? text(argv[1]) : "", argc > 2 ? text(argv[2]) : ""));
    });
}

// TO_DATE(x [, fmt [, nls]]): NULL for NULL; the session format by default; a date value passes unchanged.
void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
        if (argc > 2 && !isNull(argv[2])) checkDateNls(text(argv[2]));
        if (isNumeric(argv[0])) return resultDate(ctx, number(argv[0]));
        std::string fmt = argc > 1 ? text(argv[1]) : host(ctx).dateFormat();
        resultDate(ctx, parseDate(text(argv[0]), fmt));
    });
}

double addMonths(double d, long long months) {
    DateParts p = dateParts(d);
    if (months > 200000 || months < -200000) throw Error(1841, "(full) year must be between -4713 and +9999, and not be 0");
    double time = d - std::floor(d);
    long long m0 = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
    int y = static_cast<int>(m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    int m = static_cast<int>(m0 - static_cast<long long>(y) * 12) + 1;
    if (y < -4712 || y > 9999) throw Error(1841, "(full) year must be between -4713 and +9999, and not be 0");
    int last = daysInMonth(y, m);
    int day = (p.day == daysInMonth(p.year, p.month) || p.day > last) ? last : p.day;
    return dayNumber(y, m, day) + time;
}

// ADD_MONTHS(d, n): NULL for NULL; the last day of a month stays the last day.
void fnAddMonths(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        resultDate(ctx, addMonths(number(argv[0]), integer(argv[1])));
    });
}

// LAST_DAY(d): NULL for NULL; keeps the time of day.
void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (isNull(argv[0])) return sqlite3_result_null(ctx);
        double d = number(argv[0]);
        DateParts p = dateParts(d);
        resultDate(ctx, dayNumber(p.year, p.month, daysInMonth(p.year, p.month)) + (d - std::floor(d)));
    });
}

// MONTHS_BETWEEN(d1, d2): NULL for NULL; whole months when the days match or both are month ends.
void fnMonthsBetween(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        double a = number(argv[0]), b = number(argv[1]);
        DateParts p = dateParts(a), q = dateParts(b);
        double months = (p.year - q.year) * 12.0 + (p.month - q.month);
        bool bothLast = p.day == daysInMonth(p.year, p.month) && q.day == daysInMonth(q.year, q.month);
        if (p.day == q.day || bothLast) return resultNumber(ctx, months);
        double fa = a - std::floor(a), fb = b - std::floor(b);
        resultNumber(ctx, months + ((p.day - q.day) + (fa - fb)) / 31.0);
    });
}

// GREATEST/LEAST(a, ...): NULL when any argument is NULL.
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, int sign) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        int best = 0;
        for (int i = 1; i < argc; ++i)
            if (compareValues(argv[i], argv[best]) * sign > 0) best = i;
        if (isNumeric(argv[0]) && !isNumeric(argv[best])) return resultNumber(ctx, number(argv[best]));
        sqlite3_result_value(ctx, argv[best]);
    });
}
void fnGreatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extreme(ctx, argc, argv, 1); }
void fnLeast(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extreme(ctx, argc, argv, -1); }

// ABS, FLOOR, CEIL, SIGN, SQRT: NULL for NULL; ORA-01722 for text that is no number.
template <double (*F)(double)>
void unaryMath(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (isNull(argv[0])) return sqlite3_result_null(ctx);
        resultNumber(ctx, F(number(argv[0])));
    });
}
double absD(double v) { return std::fabs(v); }
double floorD(double v) { return std::floor(v); }
double ceilD(double v) { return std::ceil(v); }
double signD(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
double sqrtD(double v) {
    if (v < 0) throw Error(1428, "argument '" + numberToText(v) + "' is out of range");
    return std::sqrt(v);
}

// MOD(m, n): NULL for NULL; m when n is 0; the sign of m.
void fnMod(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        double m = number(argv[0]), n = number(argv[1]);
        resultNumber(ctx, n == 0 ? m : m - n * std::trunc(m / n));
    });
}

// POWER(m, n): NULL for NULL.
void fnPower(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        resultNumber(ctx, std::pow(number(argv[0]), number(argv[1])));
    });
}

// CHR(n): the character of code n; NULL for NULL.
void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (isNull(argv[0])) return sqlite3_result_null(ctx);
        long long n = integer(argv[0]);
        if (n < 0 || n > 0x10FFFF) throw Error(1428, "argument is out of range");
        if (n == 0) {
            sqlite3_result_text(ctx, "\0", 1, SQLITE_TRANSIENT);
            return;
        }
        resultText(ctx, encode({static_cast<char32_t>(n)}));
    });
}

// ASCII(s): the code of the first character; NULL for NULL.
void fnAscii(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    auto s = decode(text(argv[0]));
    resultNumber(ctx, static_cast<double>(s.empty() ? 0 : s[0]));
}

// SYSDATE(): the local clock, whole seconds; the database's fixed date when one is set.
void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    if (std::optional<double> fixed = host(ctx).fixedDate()) return resultDate(ctx, *fixed);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    resultDate(ctx, dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
}

// USER(): the session's user in upper case.
void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
    guarded(ctx, [&] { resultText(ctx, toUpper(host(ctx).user())); });
}

// ORA_CONCAT(a, ...): Oracle's ||: NULL counts as ''; NULL only when the whole result is empty.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i) out += text(argv[i]);
    resultText(ctx, out);
}

// ORA_DIV(a, b): Oracle's /: decimal division; NULL for NULL; ORA-01476 for a zero divisor.
void fnDiv(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        double b = number(argv[1]);
        if (b == 0) throw Error(1476, "divisor is equal to zero");
        resultNumber(ctx, number(argv[0]) / b);
    });
}

oracle::Value toValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return oracle::Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
        case SQLITE_FLOAT: return oracle::Value(sqlite3_value_double(v));
        case SQLITE_NULL: return oracle::Value();
        default: return oracle::Value(text(v));
    }
}

void resultValue(sqlite3_context* ctx, const oracle::Value& v) {
    switch (v.type()) {
        case oracle::Value::Type::Null: sqlite3_result_null(ctx); break;
        case oracle::Value::Type::Integer: sqlite3_result_int64(ctx, v.asInteger()); break;
        case oracle::Value::Type::Real: resultNumber(ctx, v.asReal()); break;
        case oracle::Value::Type::Date: resultDate(ctx, v.asReal()); break;
        case oracle::Value::Type::Text: resultText(ctx, v.asText()); break;
    }
}

// ORA_CALL('SCHEMA.PKG.FUNC', args...): a stored function; its errors become the statement's.
void fnCall(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (argc < 1 || isNull(argv[0])) throw Error(904, "invalid identifier");
        std::vector<oracle::Value> args;
        for (int i = 1; i < argc; ++i) args.push_back(toValue(argv[i]));
        resultValue(ctx, host(ctx).callStoredFunction(text(argv[0]), args));
    });
}

// ORA_NEXTVAL('SCHEMA.SEQ', run, occurrence): the sequence's next number, drawn once per row: every
// NEXTVAL of one sequence in one row of a statement gives the same number, as in Oracle. run is the
// statement's run number (Translation::runParam) and occurrence tells the NEXTVALs of the statement
// apart: an occurrence seen again in the same run starts a new row. A NULL run draws at every call.
void fnNextval(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        FunctionHost& h = host(ctx);
        std::string seq = text(argv[0]);
        if (argc < 3 || sqlite3_value_type(argv[1]) == SQLITE_NULL) return resultValue(ctx, h.nextval(seq));
        const long long run = sqlite3_value_int64(argv[1]);
        const int occurrence = sqlite3_value_int(argv[2]);
        FunctionHost::RowDraw& d = h.rowDraws[seq];
        auto& seen = d.occurrences;
        if (d.run != run || std::find(seen.begin(), seen.end(), occurrence) != seen.end()) {
            d.value = h.nextval(seq);
            d.run = run;
            seen.clear();
        }
        seen.push_back(occurrence);
        resultValue(ctx, d.value);
    });
}

// ORA_CURRVAL('SCHEMA.SEQ'): the sequence's current number in this session.
void fnCurrval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] { resultValue(ctx, host(ctx).currval(text(argv[0]))); });
}

// LIKE as Oracle has it: case-sensitive, by characters. like(pattern, value [, escape]); NULL for NULL.
// Matching backtracks only to the last '%', so it needs no recursion and runs in O(pattern x value).
bool likeMatch(const std::vector<char32_t>& p, const std::vector<char32_t>& s, char32_t esc, bool hasEsc) {
    const std::size_t none = static_cast<std::size_t>(-1);
    std::size_t pi = 0, si = 0, starP = none, starS = 0;
    auto escapedAt = [&](std::size_t i) {
        if (!hasEsc || p[i] != esc) return false;
        if (i + 1 >= p.size()) throw Error(1424, "missing or illegal character following the escape character");
        return true;
    };
    while (si < s.size()) {
        if (pi < p.size()) {
            bool escaped = escapedAt(pi);
            if (!escaped && p[pi] == U'%') {
                starP = ++pi;
                starS = si;
                continue;
            }
            char32_t c = escaped ? p[pi + 1] : p[pi];
            if ((!escaped && c == U'_') || c == s[si]) {
                pi += escaped ? 2 : 1;
                ++si;
                continue;
            }
        }
        if (starP == none) return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && !escapedAt(pi) && p[pi] == U'%') ++pi;
    return pi == p.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        auto p = decode(text(argv[0]));
        auto s = decode(text(argv[1]));
        char32_t esc = 0;
        bool hasEsc = false;
        if (argc > 2) {
            auto e = decode(text(argv[2]));
            if (e.size() != 1) throw Error(1425, "escape character must be character string of length 1");
            esc = e[0];
            hasEsc = true;
        }
        sqlite3_result_int(ctx, likeMatch(p, s, esc, hasEsc) ? 1 : 0);
    });
}

// TRANSLATE(s, from, to): each character of s found in from becomes the character at the same place
// in to, or goes away when to is shorter; the first place of a character repeated in from counts.
// NULL when any argument is NULL.
void fnTranslate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    auto s = decode(text(argv[0]));
    const auto from = decode(text(argv[1]));
    const auto to = decode(text(argv[2]));
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (char32_t c : s) {
        auto at = std::find(from.begin(), from.end(), c);
        if (at == from.end()) {
            out.push_back(c);
            continue;
        }
        auto i = static_cast<std::size_t>(at - from.begin());
        if (i < to.size()) out.push_back(to[i]);
    }
    resultText(ctx, encode(out));
}

// NEXT_DAY(d, day): the first date after d that falls on the named day of the week (full English
// name or its first three letters or more), time of day kept. NULL when an argument is NULL.
void fnNextDay(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
        double d = number(argv[0]);
        dateParts(d);  // raises for a value that is no date
        int target = weekdayOfName(text(argv[1]));
        int today = weekday(d);
        int ahead = (target - today + 7) % 7;
        resultDate(ctx, d + (ahead == 0 ? 7 : ahead));
    });
}

}  // namespace

// Every built-in function once: what the translator checks and what SQLite runs.
namespace {

using F = BuiltinFunction;
constexpr std::uint8_t kArg0 = 1, kArg1 = 2;

const BuiltinFunction kBuiltins[] = {
    {"ABS", 1, 1, ResultKind::Number, unaryMath<absD>},
    {"ADD_MONTHS", 2, 2, ResultKind::Date, fnAddMonths, 0, kArg0},
    {"ASCII", 1, 1, ResultKind::Number, fnAscii},
    {"AVG", 1, 1, ResultKind::Number, nullptr, F::Aggregate},
    {"CEIL", 1, 1, ResultKind::Number, unaryMath<ceilD>},
    {"CHR", 1, 1, ResultKind::Text, fnChr},
    {"COALESCE", 1, -1, ResultKind::ResultArgs, fnCoalesce},
    {"COUNT", 0, 1, ResultKind::Number, nullptr, F::Aggregate},
    {"DECODE", 3, -1, ResultKind::ResultArgs, fnDecode},
    {"DENSE_RANK", 0, 0, ResultKind::Number, nullptr, F::Aggregate | F::NeedsOver},
    {"FLOOR", 1, 1, ResultKind::Number, unaryMath<floorD>},
    {"GREATEST", 1, -1, ResultKind::ResultArgs, fnGreatest},
    {"INITCAP", 1, 1, ResultKind::Text, fnInitcap, F::TextArgs},
    {"INSTR", 2, 4, ResultKind::Number, fnInstr, F::TextArgs},
    {"LAST_DAY", 1, 1, ResultKind::Date, fnLastDay, 0, kArg0},
    {"LEAST", 1, -1, ResultKind::ResultArgs, fnLeast},
    {"LENGTH", 1, 1, ResultKind::Number, fnLength, F::TextArgs},
    {"LIKE", 2, 3, ResultKind::Number, fnLike, F::Internal},  // SQLite's LIKE operator calls it
    {"LOWER", 1, 1, ResultKind::Text, fnLower, F::TextArgs},
    {"LPAD", 2, 3, ResultKind::Text, fnLpad, F::TextArgs},
    {"LTRIM", 1, 2, ResultKind::Text, fnLtrim, F::TextArgs},
    {"MAX", 1, 1, ResultKind::FirstArg, nullptr, F::Aggregate},
    {"MIN", 1, 1, ResultKind::FirstArg, nullptr, F::Aggregate},
    {"MOD", 2, 2, ResultKind::Number, fnMod},
    {"MONTHS_BETWEEN", 2, 2, ResultKind::Number, fnMonthsBetween, 0, kArg0 | kArg1},
    {"NEXT_DAY", 2, 2, ResultKind::Date, fnNextDay, 0, kArg0},
    {"NULLIF", 2, 2, ResultKind::FirstArg, nullptr},
    {"NVL", 2, 2, ResultKind::ResultArgs, fnNvl},
    {"NVL2", 3, 3, ResultKind::ResultArgs, fnNvl2},
    {"ORA_CALL", 1, -1, ResultKind::Text, fnCall, F::Internal | F::Volatile},
    {"ORA_CONCAT", 1, -1, ResultKind::Text, fnConcat, F::Internal},
    {"ORA_CURRVAL", 1, 1, ResultKind::Number, fnCurrval, F::Internal | F::Volatile},
    {"ORA_DATE_TEXT", 1, 3, ResultKind::Text, fnDateText, F::Internal | F::SessionDefault},
    {"ORA_DECODE_INDEX", 1, -1, ResultKind::Number, fnDecodeIndex, F::Internal},
    {"ORA_DECODE_MATCH", 2, 2, ResultKind::Number, fnDecodeMatch, F::Internal},
    {"ORA_DIV", 2, 2, ResultKind::Number, fnDiv, F::Internal},
    {"ORA_NEXTVAL", 1, 3, ResultKind::Number, fnNextval, F::Internal | F::Volatile},
    {"ORA_ROUND_DATE", 1, 2, ResultKind::Date, fnRoundDate, F::Internal},
    {"ORA_SINGLE_ROW", 2, 2, ResultKind::FirstArg, fnSingleRow, F::Internal},
    {"ORA_TO_CHAR_BOUND", 2, 4, ResultKind::Text, fnToCharBound, F::Internal | F::Volatile},
    {"ORA_TRUNC_DATE", 1, 2, ResultKind::Date, fnTruncDate, F::Internal},
    {"POWER", 2, 2, ResultKind::Number, fnPower},
    {"RANK", 0, 0, ResultKind::Number, nullptr, F::Aggregate | F::NeedsOver},
    {"REPLACE", 2, 3, ResultKind::Text, fnReplace, F::TextArgs},
    {"ROUND", 1, 2, ResultKind::FirstArg, fnRound},
    {"ROW_NUMBER", 0, 0, ResultKind::Number, nullptr, F::Aggregate | F::NeedsOver},
    {"RPAD", 2, 3, ResultKind::Text, fnRpad, F::TextArgs},
    {"RTRIM", 1, 2, ResultKind::Text, fnRtrim, F::TextArgs},
    {"SIGN", 1, 1, ResultKind::Number, unaryMath<signD>},
    {"SQRT", 1, 1, ResultKind::Number, unaryMath<sqrtD>},
    {"SUBSTR", 2, 3, ResultKind::Text, fnSubstr, F::TextArgs},
    {"SUM", 1, 1, ResultKind::Number, nullptr, F::Aggregate},
    {"SYSDATE", 0, 0, ResultKind::Date, fnSysdate, F::Internal | F::Volatile},  // written without parentheses
    {"TO_CHAR", 1, 3, ResultKind::Text, fnToChar},
    {"TO_DATE", 1, 3, ResultKind::Date, fnToDate, F::SessionDefault},
    {"TO_NUMBER", 1, 3, ResultKind::Number, fnToNumber},
    {"TRANSLATE", 3, 3, ResultKind::Text, fnTranslate, F::TextArgs},
    {"TRIM", 1, 2, ResultKind::Text, fnTrim, F::TextArgs},
    {"TRUNC", 1, 2, ResultKind::FirstArg, fnTrunc},
    {"UPPER", 1, 1, ResultKind::Text, fnUpper, F::TextArgs},
    {"USER", 0, 0, ResultKind::Text, fnUser, F::Internal | F::Volatile},  // written without parentheses
};

}  // namespace

const BuiltinFunction* findBuiltin(std::string_view upperName) {
    // the table is sorted by name
    const auto* end = std::end(kBuiltins);
    const auto* it = std::lower_bound(std::begin(kBuiltins), end, upperName,
                                      [](const BuiltinFunction& f, std::string_view n) { return f.name < n; });
    return it != end && it->name == upperName ? it : nullptr;
}

void registerFunctions(sqlite3* db, FunctionHost& h) {
    auto add = [&](const BuiltinFunction& f, int nArg, bool deterministic) {
        std::string name(f.name);
        int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
        int rc = sqlite3_create_function_v2(db, name.c_str(), nArg, flags, &h, f.impl, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw oracle::sqliteError(db);
    };
    for (const BuiltinFunction& f : kBuiltins) {
        if (!f.impl) continue;
        const bool deterministic = !f.has(F::Volatile);
        if (f.maxArgs < 0 || f.maxArgs - f.minArgs > 4) {
            add(f, -1, deterministic && !f.has(F::SessionDefault));
            continue;
        }
        // one registration per number of arguments, as SQLite's own table lists them: SQLite checks the count
        for (int n = f.minArgs; n <= f.maxArgs; ++n)
            add(f, n, deterministic && !(f.has(F::SessionDefault) && n == f.minArgs));
    }
}

void startRun(sqlite3_stmt* stmt, const Translation& tr, FunctionHost& host) {
    if (tr.runParam && !sqlite3_stmt_busy(stmt)) sqlite3_bind_int64(stmt, tr.runParam, ++host.runs);
}

}  // namespace oracle::sql
