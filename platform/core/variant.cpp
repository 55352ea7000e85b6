/*
 * Implements the conversions, type names and equality of the tagged Variant. Each conversion
 * switches on the stored tag and reads only the member that tag selects: i_, d_, b_ or s_.
 * DateTime shares d_ with Double. Empty converts to a zero value, and Null raises
 * EVariantTypeCastError. Results out of integer range raise the overflow form of the same error
 * through the helpers below. Text is parsed by the sysutils routines.
 */
#include "platform/core/variant.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <cmath>
#include <limits>

namespace rtl {

namespace {

// [[noreturn]] lets the conversion switches call this in a case with no return or break after it,
// without falling into the next case.
[[noreturn]] void castError(VarType from, VarType to) {
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(Variant::typeName(from), Variant::typeName(to)));
}

[[noreturn]] void overflowError(VarType from) {
    throw EVariantTypeCastError(
        QStringLiteral("Arithmetic overflow converting variant of type (%1) into type (Integer)")
            .arg(Variant::typeName(from)));
}

// Floating point to integer rounds to even, as the runtime's variant conversion does.
std::int64_t roundToInt64(double d, VarType from) {
    // nearbyint rounds in the current rounding mode, round-half-to-even by default: 2.5 gives 2
    // and 3.5 gives 4.
    const double r = std::nearbyint(d);
    // 2^63 is exact as a double, so the range is [-2^63, 2^63). -2^63 converts, 2^63 overflows,
    // and NaN or infinity fails the isfinite test.
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) {
        overflowError(from);
    }
    return std::int64_t(r);
}

}  // namespace

Variant Variant::null() {
    // A default Variant is Empty, so the Null tag must be set explicitly.
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

Variant Variant::fromDateTime(double dayNumber) {
    // Built as a Double so that d_ holds the day number, then retagged as a date.
    Variant v(dayNumber);
    v.type_ = VarType::DateTime;
    return v;
}

QString Variant::typeName(VarType t) {
    switch (t) {
        case VarType::Empty:
            return QStringLiteral("Empty");
        case VarType::Null:
            return QStringLiteral("Null");
        case VarType::Integer:
            return QStringLiteral("Integer");
        case VarType::Double:
            return QStringLiteral("Double");
        case VarType::String:
            return QStringLiteral("String");
        case VarType::DateTime:
            // DateTime reports itself as "Date" in error messages.
            return QStringLiteral("Date");
        case VarType::Boolean:
            return QStringLiteral("Boolean");
    }
    return QString();
}

std::int64_t Variant::toInt64() const {
    switch (type_) {
        case VarType::Empty:
            return 0;
        case VarType::Null:
            castError(type_, VarType::Integer);
        case VarType::Integer:
            return i_;
        case VarType::Double:
        case VarType::DateTime:
            // Fractions round to even, so 2.5 gives 2 and -2.5 gives -2. Values at or beyond ±2^63
            // raise overflow.
            return roundToInt64(d_, type_);
        case VarType::Boolean:
            return b_ ? -1 : 0;  // the runtime's True is -1
        case VarType::String: {
            double d;
            if (!TryStrToFloat(s_, d))
                return StrToInt64(s_);  // hexadecimal forms, or the integer error
            // Text with a decimal separator or an exponent is rounded like a double, so "12.5"
            // gives 12 and "1e3" gives 1000. Plain digits go on to the exact integer parse, so
            // "9007199254740993" keeps its last digit.
            if (s_.contains(FormatSettings::instance().decimalSeparator) ||
                s_.contains(u'e', Qt::CaseInsensitive)) {
                return roundToInt64(d, type_);
            }
            return StrToInt64(Trim(s_));  // whole number: exact, doubles lose digits beyond 2^53
        }
    }
    return 0;
}

int Variant::toInt() const {
    const std::int64_t v = toInt64();
    // Narrows with a range check, so 3000000000 raises overflow and true gives -1.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        overflowError(type_);
    return int(v);
}

double Variant::toDouble() const {
    switch (type_) {
        case VarType::Empty:
            return 0;
        case VarType::Null:
            castError(type_, VarType::Double);
        case VarType::Integer:
            return double(i_);
        case VarType::Double:
        case VarType::DateTime:
            return d_;
        case VarType::Boolean:
            return b_ ? -1 : 0;
        case VarType::String:
            return StrToFloat(s_);
    }
    return 0;
}

double Variant::toDateTime() const {
    switch (type_) {
        case VarType::Empty:
            return 0;
        case VarType::Null:
            castError(type_, VarType::DateTime);
        case VarType::Integer:
            return double(i_);
        case VarType::Double:
        case VarType::DateTime:
            return d_;
        case VarType::Boolean:
            // A Boolean cannot become a date, although Integer is accepted as a day number.
            castError(type_, VarType::DateTime);
        case VarType::String:
            return StrToDateTime(s_);
    }
    return 0;
}

bool Variant::toBool() const {
    switch (type_) {
        case VarType::Empty:
            return false;
        case VarType::Null:
            castError(type_, VarType::Boolean);
        case VarType::Integer:
            return i_ != 0;
        case VarType::Double:
        case VarType::DateTime:
            return d_ != 0;
        case VarType::Boolean:
            return b_;
        case VarType::String: {
            // Text is trimmed and matched without case first, so " true " gives true. Numeric text
            // follows, so "0.0" gives false. Anything else raises.
            const QString t = Trim(s_);
            if (SameText(t, QStringLiteral("True")))
                return true;
            if (SameText(t, QStringLiteral("False")))
                return false;
            double d;
            if (TryStrToFloat(t, d))
                return d != 0;
            castError(type_, VarType::Boolean);
        }
    }
    return false;
}

QString Variant::toString() const {
    switch (type_) {
        case VarType::Empty:
            return QString();
        case VarType::Null:
            castError(type_, VarType::String);
        case VarType::Integer:
            return IntToStr(i_);
        case VarType::Double:
            return FloatToStr(d_);
        case VarType::DateTime:
            return DateTimeToStr(d_);
        case VarType::Boolean:
            return b_ ? QStringLiteral("True") : QStringLiteral("False");
        case VarType::String:
            return s_;
    }
    return QString();
}

bool Variant::operator==(const Variant& other) const {
    const bool thisNumber = type_ == VarType::Integer || type_ == VarType::Double;
    const bool otherNumber = other.type_ == VarType::Integer || other.type_ == VarType::Double;
    if (thisNumber && otherNumber) {
        if (type_ == VarType::Integer && other.type_ == VarType::Integer)
            return i_ == other.i_;
        // Only a mixed Integer/Double pair goes through double, so 1 equals 1.0. Two Integers
        // compare exactly, because doubles lose digits beyond 2^53.
        return toDouble() == other.toDouble();
    }
    // Every other tag pair must match, so a DateTime never equals a Double with the same number
    // and true never equals -1.
    if (type_ != other.type_)
        return false;
    switch (type_) {
        case VarType::Empty:
        case VarType::Null:
            return true;
        case VarType::DateTime:
            return d_ == other.d_;
        case VarType::Boolean:
            return b_ == other.b_;
        case VarType::String:
            return s_ == other.s_;
        default:
            return false;
    }
}

QString VarToStr(const Variant& v) {
    // Empty also yields an empty string, through toString.
    return v.isNull() ? QString() : v.toString();
}

}  // namespace rtl
