// Error, Value and the registry of drivers.

#include "platform/db/driver.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace db::driver {

namespace {

// Builds the prefix Error puts before every message, with the code zero-padded to five digits;
// code 942 gives "ORA-00942: ".
std::string oraPrefix(int code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    return buf;
}

// These four characters are the only ones parseNumber trims from either end of the text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Oracle's implicit conversion of text to a number: blanks around, a sign, digits with at most one
// ".", an optional exponent; nothing else ("1,5", "0x10", "inf" are no numbers).
bool parseNumber(std::string_view t, double& out)
{
    while (!t.empty() && isBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back()))
        t.remove_suffix(1);
    bool negative = false;
    // The sign is removed here and applied again at the end, so from_chars only ever sees unsigned
    // text.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // find_first_of returns npos when there is no exponent, and min clamps that to the length, so
    // the mantissa is then the whole text.
    const std::size_t mantissaEnd = std::min(t.find_first_of("eE"), t.size());
    const std::string_view mantissa = t.substr(0, mantissaEnd);
    const std::size_t point = mantissa.find('.');
    std::size_t digits = 0;
    // Only the first "." is skipped; a second one fails as a non-digit, so "1.2.3" is no number.
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (i == point)
            continue;
        if (mantissa[i] < '0' || mantissa[i] > '9')
            return false;
        ++digits;
    }
    // Rejects "", "." and a lone sign, none of which holds a digit.
    if (digits == 0)
        return false;
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
    if (mantissaEnd < t.size()) {
        std::string_view exponent = t.substr(mantissaEnd + 1);
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-'))
            exponent.remove_prefix(1);
        if (exponent.empty() || exponent.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
    }
    // from_chars wants a digit first and no "+" in front
    std::string body = point == 0 ? "0" : "";
    // A leading "." gets a "0" in front, so ".5" reaches from_chars as "0.5".
    body.append(t);
    double v = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole text must be consumed, and an out-of-range result such as "1e999" sets ec, so it
    // is rejected as no number.
    if (r.ec != std::errc() || r.ptr != body.data() + body.size())
        return false;
    out = negative ? -v : v;
    return true;
}

std::string numberText(double d)
{
    if (d == 0)
        return "0";  // also -0
    char buf[400];
    // Fixed notation writes the shortest round-trip digits with no exponent; 1e20 gives
    // "100000000000000000000". When fixed does not fit the buffer, the general shortest form is
    // written instead.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc())
        r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The range test is written negated so that NaN, which fails every comparison, raises ORA-01841 as
// well.
std::string dateText(double dayNumber)
{
    // the years -4712 to 9999, as Oracle's DATE
    if (!(dayNumber > -2500000.0 && dayNumber < 3000000.0))
        throw Error(1841, "(full) year must be between -4713 and +9999, and not be 0");
    // Day 25569 counted from 1899-12-30 is 1970-01-01, so the subtraction gives the days since the
    // Unix epoch that sys_days expects.
    constexpr long long kUnixEpoch = 25569;  // 1970-01-01
    double whole = std::floor(dayNumber);
    // The fraction is rounded to the nearest second; 0.5 gives 43200, which prints as 12:00:00. A
    // fraction close to 1 can round to 86400, and that rolls over into the next day.
    long long seconds = std::llround((dayNumber - whole) * 86400.0);
    long long days = static_cast<long long>(whole) - kUnixEpoch;
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    using namespace std::chrono;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return buf;
}

}  // namespace

Error::Error(int code, const std::string& text) : std::runtime_error(oraPrefix(code) + text), code_(code) {}

Cursor::~Cursor() = default;
Connection::~Connection() = default;

Value Value::date(double dayNumber)
{
    Value v;
    v.type_ = Type::Date;
    v.d_ = dayNumber;
    return v;
}

Value Value::nullOf(Type kind)
{
    Value v;
    v.nullKind_ = kind;
    return v;
}

// Empty text counts as NULL, which keeps the constructor's rule that "" is NULL.
bool Value::isNull() const
{
    return type_ == Type::Null || (type_ == Type::Text && s_.empty());
}

// Real, Date and Text go through asReal and are rounded half away from zero. Text that is no
// number raises ORA-01722, and Null gives 0.
std::int64_t Value::asInteger() const
{
    switch (type_) {
    case Type::Integer: return i_;
    case Type::Real:
    case Type::Date:
    case Type::Text: return static_cast<std::int64_t>(std::llround(asReal()));
    case Type::Null: break;
    }
    return 0;
}

double Value::asReal() const
{
    switch (type_) {
    case Type::Integer: return static_cast<double>(i_);
    case Type::Real:
    case Type::Date: return d_;
    case Type::Text: {
        double d = 0;
        if (!parseNumber(s_, d))
            throw Error(1722, "invalid number");
        return d;
    }
    case Type::Null: break;
    }
    return 0;
}

std::string Value::toString() const
{
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return std::to_string(i_);
    case Type::Real: return numberText(d_);
    // May raise ORA-01841 for a day number outside the DATE range.
    case Type::Date: return dateText(d_);
    case Type::Text: return s_;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Registry. It lives as long as the process: connections opened by a plug-in unloaded late may
// still look their driver up.

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, Opener> openers;
    std::string defaultScheme;
};

Registry& registry()
{
    // The registry is allocated once and never deleted, so no static destructor removes it at
    // exit.
    static auto* r = new Registry;
    return *r;
}

}  // namespace

void registerDriver(const std::string& scheme, Opener open, bool isDefault)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.openers[scheme] = std::move(open);
    // The first scheme registered becomes the default until some registration passes isDefault;
    // each later isDefault moves the default to that scheme.
    if (isDefault || r.defaultScheme.empty())
        r.defaultScheme = scheme;
}

bool hasDriver(const std::string& scheme)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.openers.count(scheme) > 0;
}

std::string schemeOf(std::string_view server)
{
    const std::size_t sep = server.find("://");
    // "://x" has an empty scheme and is treated as having none.
    if (sep == std::string_view::npos || sep == 0)
        return {};
    std::string scheme;
    for (char c : server.substr(0, sep)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok)
            return {};  // "/data/x://y" is a path
        // Lowercasing makes the server name's scheme case-insensitive, but the registry map is
        // not, so registrations must use lower case.
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

std::shared_ptr<Connection> connect(const ConnectParams& params)
{
    std::string scheme = schemeOf(params.server);
    Opener open;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // With no default registered, the scheme stays "" and the error names an empty driver.
        if (scheme.empty())
            scheme = r.defaultScheme;
        auto it = r.openers.find(scheme);
        if (it != r.openers.end())
            open = it->second;
    }
    if (!open)
        throw Error(12154, "TNS:could not resolve the connect identifier specified (no database driver for \"" +
                               scheme + "\")");
    return open(params);
}

}  // namespace db::driver
