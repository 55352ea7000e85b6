#include "platform/oracle/sql/oracle_format.h"

#include "platform/oracle/engine.h"
#include "platform/oracle/sql/tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace oracle::sql {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569;  // 1970-01-01 as a day number since 1899-12-30

bool isPunct(char c) {
    return c == '/' || c == '-' || c == ':' || c == ',' || c == '.' || c == ';' || c == ' ' || c == '\t';
}

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void currentYearMonth(int& y, int& m) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    y = tm.tm_year + 1900;
    m = tm.tm_mon + 1;
}

}  // namespace

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[(month - 1) % 12];
}

double dayNumber(int year, int month, int day, int hour, int minute, int second) {
    long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset;
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

DateParts dateParts(double v) {
    // day numbers of the years -4712 to 9999; anything else is no date
    if (!(v > -2500000.0 && v < 3000000.0))
        throw Error(1841, "(full) year must be between -4713 and +9999, and not be 0");
    double whole = std::floor(v);
    long long secs = std::llround((v - whole) * 86400.0);
    long long days = static_cast<long long>(whole);
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    DateParts p{};
    civilFromDays(days - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

// ---- dates ----

namespace {

// One element of a date format model at position i (format upper-cased); returns its length or 0.
std::size_t dateElement(const std::string& f, std::size_t i, std::string& el) {
    static const char* const elements[] = {"YYYY", "RRRR", "HH24", "HH12", "MONTH", "MON", "YYY", "YY", "RR",
                                           "MM", "DD", "DY", "HH", "MI", "SS", "AM", "PM", "FM", "Y"};
    for (const char* e : elements) {
        std::string_view ev(e);
        if (f.compare(i, ev.size(), ev) == 0) {
            el = std::string(ev);
            return ev.size();
        }
    }
    return 0;
}

[[noreturn]] void badFormat() { throw Error(1821, "date format not recognized"); }

}  // namespace

double parseDate(std::string_view text, std::string_view format) {
    formatDate(0, format);  // raises ORA-01821 for an element of the model it does not know
    std::string f = toUpper(format);
    int cy, cm;
    currentYearMonth(cy, cm);
    int year = cy, month = cm, day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, ampm = false, hour12 = false;
    std::size_t ti = 0, fi = 0;
    auto skipBlanks = [&] {
        while (ti < text.size() && (text[ti] == ' ' || text[ti] == '\t')) ++ti;
    };
    auto readNumber = [&](int maxDigits, int& out) {
        skipBlanks();
        std::size_t start = ti;
        bool neg = false;
        if (ti < text.size() && text[ti] == '-' && maxDigits >= 4) {
            neg = true;
            ++ti;
        }
        int v = 0, n = 0;
        while (ti < text.size() && n < maxDigits && text[ti] >= '0' && text[ti] <= '9') {
            v = v * 10 + (text[ti] - '0');
            ++ti;
            ++n;
        }
        if (n == 0) {
            ti = start;
            throw Error(1858, "a non-numeric character was found where a numeric was expected");
        }
        out = neg ? -v : v;
        return n;
    };
    while (fi < f.size()) {
        if (ti >= text.size()) break;  // input may stop before the model does
        char fc = f[fi];
        if (fc == '"') {
            std::size_t e = f.find('"', fi + 1);
            if (e == std::string::npos) badFormat();
            std::string lit = std::string(format.substr(fi + 1, e - fi - 1));
            if (text.substr(ti, lit.size()) != lit) throw Error(1861, "literal does not match format string");
            ti += lit.size();
            fi = e + 1;
            continue;
        }
        if (isPunct(fc)) {
            ++fi;
            // any run of punctuation in the input matches
            if (ti < text.size() && isPunct(text[ti])) {
                while (ti < text.size() && isPunct(text[ti])) ++ti;
            }
            continue;
        }
        std::string el;
        std::size_t len = dateElement(f, fi, el);
        if (len == 0) badFormat();
        fi += len;
        if (el == "FM") continue;
        if (el == "YYYY" || el == "RRRR") {
            int n = readNumber(4, year);
            if (n <= 2) year += year < 50 ? 2000 : 1900;
        } else if (el == "YYY" || el == "Y") {
            readNumber(static_cast<int>(el.size()), year);
            year += cy - cy % (el == "Y" ? 10 : 1000);
        } else if (el == "YY") {
            readNumber(2, year);
            year += cy - cy % 100;
        } else if (el == "RR") {
            int n = readNumber(4, year);
            if (n <= 2) year += year < 50 ? 2000 : 1900;
        } else if (el == "MM") {
            readNumber(2, month);
            if (month < 1 || month > 12) throw Error(1843, "not a valid month");
        } else if (el == "MON" || el == "MONTH") {
            skipBlanks();
            std::string w = toUpper(text.substr(ti, 3));
            int found = 0;
            for (int k = 0; k < 12; ++k)
                if (w == kMonths[k]) found = k + 1;
            if (!found) throw Error(1843, "not a valid month");
            month = found;
            ti += 3;
            while (ti < text.size() && ((text[ti] >= 'A' && text[ti] <= 'Z') || (text[ti] >= 'a' && text[ti] <= 'z'))) ++ti;
        } else if (el == "DD") {
            readNumber(2, day);
            if (day < 1 || day > 31) throw Error(1847, "day of month must be between 1 and last day of month");
        } else if (el == "HH24") {
            readNumber(2, hour);
            if (hour > 23) throw Error(1850, "hour must be between 0 and 23");
        } else if (el == "HH" || el == "HH12") {
            readNumber(2, hour);
            hour12 = true;
            if (hour < 1 || hour > 12) throw Error(1849, "hour must be between 1 and 12");
        } else if (el == "MI") {
            readNumber(2, minute);
            if (minute > 59) throw Error(1851, "minutes must be between 0 and 59");
        } else if (el == "SS") {
            readNumber(2, second);
            if (second > 59) throw Error(1852, "seconds must be between 0 and 59");
        } else if (el == "AM" || el == "PM") {
            skipBlanks();
            std::string w = toUpper(text.substr(ti, 2));
            if (w != "AM" && w != "PM") throw Error(1855, "AM/A.M. or PM/P.M. required");
            ampm = true;
            pm = w == "PM";
            ti += 2;
        } else {
            badFormat();  // DY and the like are output-only here
        }
    }
    skipBlanks();
    if (ti < text.size()) throw Error(1830, "date format picture ends before converting entire input string");
    if (hour12) {
        if (!ampm && hour == 12) hour = 12;
        if (ampm) hour = hour % 12 + (pm ? 12 : 0);
    }
    if (year == 0 || year < -4712 || year > 9999) throw Error(1841, "(full) year must be between -4713 and +9999, and not be 0");
    if (day > daysInMonth(year, month)) throw Error(1839, "date not valid for month specified");
    return dayNumber(year, month, day, hour, minute, second);
}

std::string formatDate(double v, std::string_view format) {
    DateParts p = dateParts(v);
    std::string f = toUpper(format);
    std::string out;
    bool fm = false;
    auto num = [&](int value, int width) {
        char buf[16];
        if (fm)
            std::snprintf(buf, sizeof buf, "%d", value);
        else
            std::snprintf(buf, sizeof buf, "%0*d", width, value);
        out += buf;
    };
    std::size_t fi = 0;
    while (fi < f.size()) {
        char fc = f[fi];
        if (fc == '"') {
            std::size_t e = f.find('"', fi + 1);
            if (e == std::string::npos) badFormat();
            out += format.substr(fi + 1, e - fi - 1);
            fi = e + 1;
            continue;
        }
        if (isPunct(fc)) {
            out += format[fi];
            ++fi;
            continue;
        }
        std::string el;
        std::size_t len = dateElement(f, fi, el);
        if (len == 0) badFormat();
        fi += len;
        if (el == "FM") fm = !fm;
        else if (el == "YYYY" || el == "RRRR") num(p.year, 4);
        else if (el == "YYY") num(p.year % 1000, 3);
        else if (el == "YY" || el == "RR") num(p.year % 100, 2);
        else if (el == "Y") num(p.year % 10, 1);
        else if (el == "MM") num(p.month, 2);
        else if (el == "MON") out += kMonths[p.month - 1];
        else if (el == "MONTH") {
            static const char* const names[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
            std::string n = names[p.month - 1];
            if (!fm) n.resize(9, ' ');
            out += n;
        } else if (el == "DD") num(p.day, 2);
        else if (el == "DY") {
            static const char* const days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
            // 1899-12-30 was a Saturday
            long long d = static_cast<long long>(std::floor(v));
            out += days[((d % 7) + 7 + 6) % 7];
        } else if (el == "HH24") num(p.hour, 2);
        else if (el == "HH" || el == "HH12") num(p.hour % 12 == 0 ? 12 : p.hour % 12, 2);
        else if (el == "MI") num(p.minute, 2);
        else if (el == "SS") num(p.second, 2);
        else if (el == "AM" || el == "PM") out += p.hour < 12 ? "AM" : "PM";
    }
    return out;
}

// ---- numbers ----

std::string numberToText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-~" : "~";
    if (v == 0) return "0";
    char buf[512];
    std::to_chars_result r;
    double a = std::fabs(v);
    if (a >= 1e-30 && a < 1e40)
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    if (s.find('e') != std::string::npos) {
        // Oracle's scientific form: 1.5E+45
        for (char& c : s)
            if (c == 'e') c = 'E';
        return s;
    }
    // Oracle drops the zero before the decimal mark: 0.5 -> .5
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

bool textToNumber(std::string_view t, double& out) {
    std::size_t b = 0, e = t.size();
    while (b < e && (t[b] == ' ' || t[b] == '\t' || t[b] == '\n' || t[b] == '\r')) ++b;
    while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t' || t[e - 1] == '\n' || t[e - 1] == '\r')) --e;
    std::string_view s = t.substr(b, e - b);
    if (s.empty()) return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        ++i;
    }
    std::size_t digitsStart = i;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        int ed = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++ed;
        if (ed == 0) return false;
    }
    if (i != s.size()) return false;
    std::string body;
    body.reserve(s.size() - digitsStart + 1);
    if (s[digitsStart] == '.') body.push_back('0');
    body.append(s.substr(digitsStart));
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    if (r.ec != std::errc()) return false;
    out = neg ? -v : v;
    return true;
}

namespace {

void nlsChars(std::string_view nls, char& decimal, char& group) {
    decimal = '.';
    group = ',';
    if (nls.empty()) return;
    std::string u = toUpper(nls);
    std::size_t p = u.find("NLS_NUMERIC_CHARACTERS");
    if (p == std::string::npos) throw Error(12702, "invalid NLS parameter string used in SQL function");
    p = u.find('=', p);
    if (p == std::string::npos) throw Error(12702, "invalid NLS parameter string used in SQL function");
    ++p;
    while (p < u.size() && u[p] == ' ') ++p;
    if (p < u.size() && (u[p] == '\'' || u[p] == '"')) ++p;
    if (p + 1 >= nls.size()) throw Error(12702, "invalid NLS parameter string used in SQL function");
    decimal = nls[p];
    group = nls[p + 1];
    if (decimal == group || (decimal >= '0' && decimal <= '9') || (group >= '0' && group <= '9'))
        throw Error(12702, "invalid NLS parameter string used in SQL function");
}

[[noreturn]] void badNumberFormat() { throw Error(1481, "invalid number format model"); }

}  // namespace

double parseNumber(std::string_view text, std::string_view format, std::string_view nls) {
    double v;
    if (format.empty() && nls.empty()) {
        if (!textToNumber(text, v)) throw Error(1722, "invalid number");
        return v;
    }
    char decimal, group;
    nlsChars(nls, decimal, group);
    std::string fmt = toUpper(format);
    bool usesD = fmt.find('D') != std::string::npos || fmt.find('G') != std::string::npos;
    std::string clean;
    for (char c : text) {
        if (usesD && c == group) continue;
        if (!usesD && c == ',') continue;
        if (usesD && c == decimal) clean += '.';
        else if (c == '$') continue;
        else clean += c;
    }
    if (!clean.empty() && clean.back() == '-') {
        clean.pop_back();
        clean.insert(clean.begin(), '-');
    }
    if (!textToNumber(clean, v)) throw Error(1722, "invalid number");
    return v;
}

std::string formatNumber(double v, std::string_view format, std::string_view nls) {
    char decimal, group;
    nlsChars(nls, decimal, group);
    std::string f = toUpper(format);
    bool fm = false, sPrefix = false, sSuffix = false, mi = false;
    if (f.rfind("FM", 0) == 0) {
        fm = true;
        f.erase(0, 2);
    }
    if (!f.empty() && f[0] == 'S') {
        sPrefix = true;
        f.erase(0, 1);
    }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "MI") == 0) {
        mi = true;
        f.resize(f.size() - 2);
    } else if (!sPrefix && !f.empty() && f.back() == 'S') {
        sSuffix = true;
        f.pop_back();
    }
    if (f.rfind("FM", 0) == 0) {
        fm = true;
        f.erase(0, 2);
    }
    // integer elements, decimal position, fraction digits
    std::string intEls, fracEls;
    bool seenDecimal = false;
    char decimalOut = '.';
    for (char c : f) {
        if (c == '9' || c == '0') {
            (seenDecimal ? fracEls : intEls) += c;
        } else if (c == 'D' || c == '.') {
            if (seenDecimal) badNumberFormat();
            seenDecimal = true;
            decimalOut = c == 'D' ? decimal : '.';
        } else if (c == 'G' || c == ',') {
            if (seenDecimal) badNumberFormat();
            intEls += c == 'G' ? 'G' : ',';
        } else {
            badNumberFormat();
        }
    }
    int intPositions = 0;
    for (char c : intEls)
        if (c == '9' || c == '0') ++intPositions;
    if ((intPositions == 0 && fracEls.empty()) || intPositions + fracEls.size() > 62) badNumberFormat();
    int width = static_cast<int>(intEls.size() + (seenDecimal ? 1 : 0) + fracEls.size()) + 1;
    if (std::isnan(v) || std::isinf(v)) return std::string(static_cast<std::size_t>(width), '#');

    int nFrac = static_cast<int>(fracEls.size());
    char buf[400];
    double a = std::fabs(v);
    if (a >= 1e40) return std::string(static_cast<std::size_t>(width), '#');
    // round on the decimal value (1.005 -> 1.01) as Oracle's decimal numbers do
    double scale = std::pow(10.0, nFrac);
    std::snprintf(buf, sizeof buf, "%.15g", a * scale);
    double rounded = std::round(std::strtod(buf, nullptr)) / scale;
    std::snprintf(buf, sizeof buf, "%.*f", nFrac, rounded);
    std::string digits(buf);
    std::string ip = digits.substr(0, digits.find('.'));
    std::string fp = nFrac > 0 ? digits.substr(digits.find('.') + 1) : "";
    if (ip == "0") ip.clear();
    bool negative = v < 0 && (ip.size() > 0 || fp.find_first_not_of('0') != std::string::npos);
    if (static_cast<int>(ip.size()) > intPositions) return std::string(static_cast<std::size_t>(width), '#');

    // integer part, right to left
    std::size_t firstZero = intEls.find('0');
    std::string body;
    int di = static_cast<int>(ip.size()) - 1;
    bool anyDigit = !ip.empty();
    // zero without fraction positions still shows one digit
    if (ip.empty() && nFrac == 0) {
        ip.assign(1, '0');
        di = 0;
        anyDigit = true;
    }
    std::string intOut(intEls.size(), ' ');
    int remaining = static_cast<int>(ip.size());
    for (int k = static_cast<int>(intEls.size()) - 1; k >= 0; --k) {
        char el = intEls[static_cast<std::size_t>(k)];
        if (el == '9' || el == '0') {
            if (di >= 0) {
                intOut[static_cast<std::size_t>(k)] = ip[static_cast<std::size_t>(di--)];
                --remaining;
            } else if (firstZero != std::string::npos && static_cast<std::size_t>(k) >= firstZero) {
                intOut[static_cast<std::size_t>(k)] = '0';
            }
        } else {
            // a group mark shows only with a digit on its left
            bool digitLeft = false;
            for (int j = k - 1; j >= 0; --j) {
                char e2 = intEls[static_cast<std::size_t>(j)];
                if (e2 != '9' && e2 != '0') continue;
                // position j gets a digit when enough digits remain or it is at/after the first '0'
                int posFromRight = 0;
                for (int q = j; q < static_cast<int>(intEls.size()); ++q)
                    if (intEls[static_cast<std::size_t>(q)] == '9' || intEls[static_cast<std::size_t>(q)] == '0') ++posFromRight;
                if (posFromRight <= static_cast<int>(ip.size()) ||
                    (firstZero != std::string::npos && static_cast<std::size_t>(j) >= firstZero))
                    digitLeft = true;
                break;
            }
            if (digitLeft) intOut[static_cast<std::size_t>(k)] = el == 'G' ? group : ',';
        }
    }
    (void)anyDigit;
    (void)remaining;
    body = intOut;
    if (seenDecimal) body += decimalOut;
    std::string fracOut = fp;
    if (fm) {
        // trailing zeros in '9' positions go away in fill mode
        int k = nFrac - 1;
        while (k >= 0 && fracEls[static_cast<std::size_t>(k)] == '9' && fracOut[static_cast<std::size_t>(k)] == '0') --k;
        fracOut.resize(static_cast<std::size_t>(k + 1));
    }
    body += fracOut;

    std::string out;
    if (sPrefix || sSuffix || mi) {
        out = sPrefix ? " " + body : body;
        if (sPrefix) {
            // the sign stands right before the first shown character
            std::size_t k = out.find_first_not_of(' ');
            if (k == std::string::npos) k = out.size();
            char sign = negative ? '-' : '+';
            if (k > 0) out[k - 1] = sign;
            else out.insert(out.begin(), sign);
        }
        if (sSuffix) out += negative ? '-' : '+';
        if (mi) out += negative ? '-' : ' ';
    } else {
        out = " " + body;
        if (negative) {
            std::size_t k = out.find_first_not_of(' ');
            out[k - 1] = '-';
        }
    }
    if (fm) {
        std::size_t b = out.find_first_not_of(' ');
        std::size_t e = out.find_last_not_of(' ');
        out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    }
    return out;
}

}  // namespace oracle::sql
