// Error, Value and the abstract destructors of the public API.

#include "platform/oracle/engine.h"

#include "platform/oracle/sql/oracle_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace oracle {

namespace {

std::string oraPrefix(int code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    return buf;
}

}  // namespace

Error::Error(int code, const std::string& text) : std::runtime_error(oraPrefix(code) + text), code_(code) {}

Cursor::~Cursor() = default;
Connection::~Connection() = default;

Value Value::date(double dayNumber) {
    Value v;
    v.type_ = Type::Date;
    v.d_ = dayNumber;
    return v;
}

bool Value::isNull() const { return type_ == Type::Null || (type_ == Type::Text && s_.empty()); }

std::int64_t Value::asInteger() const {
    switch (type_) {
    case Type::Integer: return i_;
    case Type::Real:
    case Type::Date: return static_cast<std::int64_t>(std::llround(d_));
    case Type::Text: {
        double d = asReal();
        return static_cast<std::int64_t>(std::llround(d));
    }
    case Type::Null: break;
    }
    return 0;
}

double Value::asReal() const {
    switch (type_) {
    case Type::Integer: return static_cast<double>(i_);
    case Type::Real:
    case Type::Date: return d_;
    case Type::Text: {
        // blanks around are allowed, as in TO_NUMBER; anything else is ORA-01722
        double d = 0;
        if (!sql::textToNumber(s_, d)) throw Error(1722, "invalid number");
        return d;
    }
    case Type::Null: break;
    }
    return 0;
}

std::string formatNumber(double d) {
    if (d == 0) return "0";  // also -0
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string formatDate(double dayNumber) {
    sql::DateParts p = sql::dateParts(dayNumber);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

std::string Value::toString() const {
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return std::to_string(i_);
    case Type::Real: return formatNumber(d_);
    case Type::Date: return formatDate(d_);
    case Type::Text: return s_;
    }
    return {};
}

}  // namespace oracle
