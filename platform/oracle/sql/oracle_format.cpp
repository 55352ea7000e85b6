#include "platform/oracle/sql/oracle_format.h"

#include "platform/oracle/engine.h"
#include "platform/oracle/sql/tokenizer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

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

int weekday(double v) {
    // 1899-12-30 was a Saturday
    long long d = static_cast<long long>(std::floor(v));
    return static_cast<int>(((d % 7) + 7 + 6) % 7);
}

int weekdayOfName(std::string_view name) {
    static const char* const days[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
    std::string n = toUpper(name);
    for (int i = 0; i < 7; ++i) {
        std::string_view full(days[i]);
        if (n.size() >= 3 && n.compare(0, 3, full.substr(0, 3)) == 0) return i;
    }
    throw Error(1846, "not a valid day of the week");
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

// ---- the NLS argument ----

namespace {

[[noreturn]] void badNls() { throw Error(12702, "invalid NLS parameter string used in SQL function"); }

// NAME = value pairs; a value is 'quoted' (two quotes stand for one), "quoted" or one word.
template <class F>
void eachNlsParameter(std::string_view nls, F&& take) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < nls.size() && (nls[i] == ' ' || nls[i] == '\t' || nls[i] == '\n' || nls[i] == '\r' || nls[i] == ','))
            ++i;
    };
    for (blanks(); i < nls.size(); blanks()) {
        std::size_t b = i;
        while (i < nls.size() && (std::isalnum(static_cast<unsigned char>(nls[i])) || nls[i] == '_')) ++i;
        std::string name = toUpper(nls.substr(b, i - b));
        while (i < nls.size() && nls[i] == ' ') ++i;
        if (name.empty() || i >= nls.size() || nls[i] != '=') badNls();
        ++i;
        while (i < nls.size() && nls[i] == ' ') ++i;
        std::string value;
        if (i < nls.size() && (nls[i] == '\'' || nls[i] == '"')) {
            const char q = nls[i++];
            for (;;) {
                if (i >= nls.size()) badNls();
                if (nls[i] == q) {
                    if (i + 1 < nls.size() && nls[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += nls[i++];
            }
        } else {
            std::size_t v = i;
            while (i < nls.size() && nls[i] != ' ' && nls[i] != ',') ++i;
            value = std::string(nls.substr(v, i - v));
        }
        take(name, value);
    }
}

// ISO currency code of an NLS territory (NLS_ISO_CURRENCY names a territory).
std::string isoCurrencyOf(const std::string& territory) {
    static const std::pair<const char*, const char*> codes[] = {
        {"AMERICA", "USD"},   {"ARGENTINA", "ARS"}, {"AUSTRALIA", "AUD"},      {"BOLIVIA", "BOB"},
        {"BRAZIL", "BRL"},    {"CANADA", "CAD"},    {"CHILE", "CLP"},          {"CHINA", "CNY"},
        {"COLOMBIA", "COP"},  {"FRANCE", "EUR"},    {"GERMANY", "EUR"},        {"ITALY", "EUR"},
        {"JAPAN", "JPY"},     {"MEXICO", "MXN"},    {"PARAGUAY", "PYG"},       {"PERU", "PEN"},
        {"PORTUGAL", "EUR"},  {"SPAIN", "EUR"},     {"SWITZERLAND", "CHF"},    {"UNITED KINGDOM", "GBP"},
        {"URUGUAY", "UYU"},
    };
    std::string t = toUpper(territory);
    for (const auto& [name, code] : codes)
        if (t == name) return code;
    badNls();
}

}  // namespace

NlsSettings numberNls(std::string_view nls) {
    NlsSettings s;
    eachNlsParameter(nls, [&](const std::string& name, const std::string& value) {
        if (name == "NLS_NUMERIC_CHARACTERS") {
            if (value.size() != 2) badNls();
            s.decimal = value[0];
            s.group = value[1];
            auto bad = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '<' || c == '>'; };
            if (s.decimal == s.group || bad(s.decimal) || bad(s.group)) badNls();
        } else if (name == "NLS_CURRENCY") {
            if (value.empty() || value.size() > 10) badNls();
            s.currency = value;
        } else if (name == "NLS_DUAL_CURRENCY") {
            if (value.empty() || value.size() > 10) badNls();
            s.dualCurrency = value;
        } else if (name == "NLS_ISO_CURRENCY") {
            s.isoCurrency = isoCurrencyOf(value);
        } else {
            badNls();
        }
    });
    return s;
}

void checkDateNls(std::string_view nls) {
    eachNlsParameter(nls, [&](const std::string& name, const std::string& value) {
        std::string v = toUpper(value);
        if (name == "NLS_DATE_LANGUAGE" && (v == "AMERICAN" || v == "ENGLISH")) return;
        if (name == "NLS_CALENDAR" && v == "GREGORIAN") return;
        badNls();
    });
}

}  // namespace oracle::sql
