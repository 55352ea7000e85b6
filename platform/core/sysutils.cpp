/*
 * Text, number and date conversion for the runtime. It covers trimming and case mapping, integer
 * and floating-point parsing that either throws EConvertError or returns false, mask-driven number
 * formatting, and dates held as a double counting days from the day in kJulianOfZero with the time
 * of day as the fraction. Number output goes through Decimal (15 significant digits) and then
 * Fixed (rounded to the wanted decimals), so rounding works on decimal digits rather than binary
 * ones. Parsers and formatters take their separators and their short date and long time formats
 * from a FormatSettings, whose shared instance() is created on first use.
 */
#include "platform/core/sysutils.h"

#include "platform/core/exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace rtl {

// A function-local static: it is built on the first call and the same object is returned
// afterwards, and C++ makes that first construction thread-safe.
FormatSettings& FormatSettings::instance() {
    static FormatSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// Trimming and case

namespace {
bool isBlank(QChar c) {
    // Every code unit up to and including the space counts as blank, so tabs, line breaks and
    // other control characters are trimmed too.
    return c.unicode() <= 0x20;
}
}  // namespace

QString Trim(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    // The second loop stops at b, so an all-blank string gives an empty result instead of a
    // negative length.
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s) {
    qsizetype b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && isBlank(s[e - 1]))
        --e;
    return s.left(e);
}

QString UpperCase(const QString& s) {
    QString r = s;
    // Only ASCII letters change, so 'é' stays as it is; AnsiUpperCase is the one that maps the
    // rest of Unicode.
    for (QChar& c : r) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return r;
}

QString LowerCase(const QString& s) {
    QString r = s;
    for (QChar& c : r) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return r;
}

namespace {

// Simple (one to one) case mapping of every code point, as the database's UPPER and LOWER do it.
template <char32_t (*Map)(char32_t)>
QString mapCodePoints(const QString& s) {
    QString r;
    r.reserve(s.size());
    // Working per code point lets letters outside the Basic Multilingual Plane map too; a mapped
    // value that needs two UTF-16 units is written back as a surrogate pair.
    for (const char32_t c : QStringView(s).toUcs4()) {
        const char32_t m = Map(c);
        if (QChar::requiresSurrogates(m)) {
            r += QChar(QChar::highSurrogate(m));
            r += QChar(QChar::lowSurrogate(m));
        } else {
            r += QChar(static_cast<char16_t>(m));
        }
    }
    return r;
}

char32_t upperOf(char32_t c) { return QChar::toUpper(c); }
char32_t lowerOf(char32_t c) { return QChar::toLower(c); }

}  // namespace

QString AnsiUpperCase(const QString& s) {
    return mapCodePoints<upperOf>(s);
}
QString AnsiLowerCase(const QString& s) {
    return mapCodePoints<lowerOf>(s);
}

bool SameText(const QString& a, const QString& b) {
    // Compares the ASCII-uppercased texts, so only a-z and A-Z match regardless of case; the size
    // test is a shortcut, since UpperCase keeps the length.
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

// ---------------------------------------------------------------------------------------------
// Integers

QString IntToStr(std::int64_t v) {
    return QString::number(v);
}

namespace {

// Leading blanks, optional sign, decimal digits or hexadecimal after '$' / "0x"; nothing may follow.
bool parseInt64(const QString& s, std::int64_t& out) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Only the space character is skipped, not tabs, and trailing blanks make the parse fail.
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    // '$1F' and '0x1F' both read as 31; a bare '0' stays decimal because the 'x' test needs a
    // second character.
    if (i < n && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with nothing after it ('-', '$', '0x') is refused.
    if (i >= n)
        return false;
    // Accumulate as unsigned so that INT64_MIN parses.
    std::uint64_t acc = 0;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::numeric_limits<std::int64_t>::max();
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Tests acc * base + d <= limit without overflowing. For '-9223372036854775808' the last
        // step reaches acc = 2^63, which passes only because limit is one higher for a negative
        // sign.
        if (acc > (limit - d) / base)
            return false;
        acc = acc * base + d;
    }
    // 0 - acc wraps in unsigned arithmetic, so acc = 2^63 becomes INT64_MIN on the cast.
    out = negative ? std::int64_t(0 - acc) : std::int64_t(acc);
    return true;
}

[[noreturn]] void invalidInteger(const QString& s) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

}  // namespace

std::int64_t StrToInt64(const QString& s) {
    std::int64_t v;
    if (!parseInt64(s, v))
        invalidInteger(s);
    return v;
}

bool TryStrToInt(const QString& s, int& out) {
    std::int64_t v;
    // The range is checked after a 64-bit parse, so '3000000000' parses but is refused for int.
    if (!parseInt64(s, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

int StrToInt(const QString& s) {
    int v;
    if (!TryStrToInt(s, v))
        invalidInteger(s);
    return v;
}

int StrToIntDef(const QString& s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}

// ---------------------------------------------------------------------------------------------
// Floating point text

bool TryStrToFloat(const QString& s, double& out, const FormatSettings& fs) {
    // Blanks around the number are allowed; the decimal mark is the one of the settings, no grouping.
    const QString t = Trim(s);
    std::string norm;
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        norm += char(t[i++].unicode());
    int digits = 0;
    // Integer digits must also be ASCII, because isDigit alone accepts digits of other scripts
    // that the text handed to from_chars cannot carry.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        norm += char(t[i++].unicode());
        ++digits;
    }
    // Only the settings' mark is accepted: with ',' as the mark, '1.5' stops at the '.' and then
    // fails the end check below.
    if (i < n && t[i] == fs.decimalSeparator) {
        norm += '.';
        ++i;
        while (i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
            norm += char(t[i++].unicode());
            ++digits;
        }
    }
    // A lone sign or a lone mark fails, while a digit on either side of the mark ('1' + mark, or
    // mark + '5') is enough.
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        norm += 'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            norm += char(t[i++].unicode());
        int expDigits = 0;
        while (i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
            norm += char(t[i++].unicode());
            ++expDigits;
        }
        // An exponent letter needs digits after it, so '1e' and '1e+' are refused.
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    // from_chars ignores the process locale (QApplication sets it from the environment).
    const char* first = norm.c_str();
    // from_chars does not take a leading '+', so it is stepped over; a '-' stays in place.
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, norm.c_str() + norm.size(), v);
    // The whole text must be consumed, and a result that from_chars reports as out of range, or
    // that is infinite, is refused rather than stored.
    if (ec != std::errc() || end != norm.c_str() + norm.size() || std::isinf(v))
        return false;
    out = v;
    return true;
}

double StrToFloat(const QString& s, const FormatSettings& fs) {
    double v;
    if (!TryStrToFloat(s, v, fs)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    }
    return v;
}

double StrToFloatDef(const QString& s, double def, const FormatSettings& fs) {
    double v;
    return TryStrToFloat(s, v, fs) ? v : def;
}

namespace {

// A double as decimal digits: value = 0.digits x 10^exponent, at most 15 significant digits, no
// trailing zeros; empty digits means zero. Working on these digits keeps binary noise (2.675 held
// as 2.67499999...) from flipping a rounding.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(double v) {
    Decimal d;
    // Precision 14 in scientific form gives 15 significant digits; for example, 2.675 becomes
    // '2.67500000000000e+00'.
    char buf[64];
    // to_chars ignores the process locale, unlike printf.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14);
    *res.ptr = '\0';
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    const int exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
    // Trailing zeros go, so 2.675 leaves digits '2675' and exponent 0 + 1 = 1, that is 0.2675 x
    // 10^1.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    d.digits = digits;
    d.exponent = digits.empty() ? 0 : exp10 + 1;
    // Zero has no digits, and clearing the sign makes -0.0 format exactly like 0.
    if (digits.empty())
        d.negative = false;
    return d;
}

// Fixed-point digits of |value| rounded half away from zero to `decimals` places.
struct Fixed {
    std::string intPart;   // no leading zeros; empty for zero
    std::string fracPart;  // exactly `decimals` digits
    bool isZero() const {
        return intPart.find_first_not_of('0') == std::string::npos &&
               fracPart.find_first_not_of('0') == std::string::npos;
    }
};

Fixed toFixed(const Decimal& d, int decimals) {
    Fixed f;
    if (d.exponent > 0) {
        // Exponent 3 with digits '15' gives intPart '150' after the padding; digits past the
        // exponent become fracPart.
        f.intPart = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exponent));
        f.intPart.resize(d.exponent, '0');
        f.fracPart = d.digits.size() > size_t(d.exponent) ? d.digits.substr(d.exponent) : std::string();
    } else {
        // For a zero or negative exponent, 0.001 (digits '1', exponent -2) gives fracPart '001'
        // and an empty intPart.
        f.fracPart = std::string(-d.exponent, '0') + d.digits;
    }
    if (f.fracPart.size() > size_t(decimals)) {
        // Only the first dropped digit decides, half away from zero. 2.675 to 2 places keeps '67',
        // and carrying through intPart + fracPart turns '267' into '268', that is 2.68.
        const bool up = f.fracPart[decimals] >= '5';
        f.fracPart.resize(decimals);
        if (up) {
            std::string all = f.intPart + f.fracPart;
            int i = int(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[i] == '9') {
                    all[i] = '0';
                } else {
                    ++all[i];
                    break;
                }
            }
            // Every digit was 9: 9.96 to 1 place carries '99' to '00', and the leading '1' makes
            // intPart '10' and fracPart '0'.
            if (i < 0)
                all.insert(all.begin(), '1');
            f.intPart = all.substr(0, all.size() - decimals);
            f.fracPart = all.substr(all.size() - decimals);
        }
    }
    // Pads short fractions, so 1.5 to 3 places gives fracPart '500'.
    f.fracPart.resize(decimals, '0');
    const size_t nz = f.intPart.find_first_not_of('0');
    f.intPart = nz == std::string::npos ? std::string() : f.intPart.substr(nz);
    return f;
}

QString nonFinite(double v) {
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

}  // namespace

QString FloatToStr(double v, const FormatSettings& fs) {
    if (!std::isfinite(v))
        return nonFinite(v);
    const Decimal d = toDecimal(v);
    if (d.digits.empty())
        return QStringLiteral("0");
    QString r;
    if (d.negative)
        r += u'-';
    const QString digits = QString::fromLatin1(d.digits.data(), qsizetype(d.digits.size()));
    // An exponent of 16 and up (values from 10^15) or below -3 (values under 0.0001) switches to E
    // notation. 1e20 gives '1E20' and 0.00001 gives '1E-5', while 0.0001 stays '0.0001'.
    if (d.exponent > 15 || d.exponent < -3) {
        // Scientific: one digit before the mark, exponent without sign when positive and without padding.
        r += digits[0];
        if (digits.size() > 1)
            r += fs.decimalSeparator + digits.mid(1);
        r += u'E';
        r += QString::number(d.exponent - 1);
    } else if (d.exponent <= 0) {
        r += u'0';
        r += fs.decimalSeparator;
        r += QString(-d.exponent, u'0') + digits;
    } else {
        // The whole part comes from the digits, with zeros added when the exponent is longer (1500
        // is '15' + '00'); the remaining digits go after the mark (123.45).
        r += digits.left(d.exponent);
        if (digits.size() < d.exponent)
            r += QString(d.exponent - digits.size(), u'0');
        if (digits.size() > d.exponent)
            r += fs.decimalSeparator + digits.mid(d.exponent);
    }
    return r;
}

namespace {

// Splits a mask into its ';' sections (positive; negative; zero), leaving quoted text whole.
QStringList maskSections(const QString& mask) {
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : mask) {
        // Inside quotes a ';' is plain text; the quote characters themselves are kept in the
        // section so that analyse and applySection still see them.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// Counts that analyse() takes from one mask section; applySection uses them to pad, trim and place
// the digits.
struct MaskLayout {
    int intPlaceholders = 0;
    int mandatoryInt = 0;  // integer digits always written (from the first '0' on)
    int fracPlaceholders = 0;
    int mandatoryFrac = 0;  // decimals always written (up to the last '0')
    bool thousands = false;
    bool anyPlaceholder = false;
};

MaskLayout analyse(const QString& section) {
    MaskLayout m;
    bool afterPoint = false;
    int firstZero = -1;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            m.anyPlaceholder = true;
            // mandatoryFrac ends up as the position of the last '0' after the point, so '0.0#'
            // always keeps one decimal and keeps the second only when it is not zero.
            if (afterPoint) {
                ++m.fracPlaceholders;
                if (c == u'0')
                    m.mandatoryFrac = m.fracPlaceholders;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = m.intPlaceholders;
                ++m.intPlaceholders;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            m.thousands = true;
        }
    }
    // In '#,##0' the first '0' is the fourth of four integer placeholders, so exactly one integer
    // digit is always written.
    if (firstZero >= 0)
        m.mandatoryInt = m.intPlaceholders - firstZero;
    return m;
}

QString applySection(const QString& section, const MaskLayout& m, const Fixed& f, bool minus,
                     const FormatSettings& fs) {
    std::string intDigits = f.intPart;
    // Pads to the mandatory integer digits: 5 with '000' gives '005', while zero with only '#'
    // gives no integer digits at all.
    if (int(intDigits.size()) < m.mandatoryInt)
        intDigits.insert(0, m.mandatoryInt - intDigits.size(), '0');
    std::string frac = f.fracPart;
    // Trailing zeros of the optional decimals are dropped, but never below the last '0'
    // placeholder, so 1.50 with '0.0#' writes '1.5'.
    while (int(frac.size()) > m.mandatoryFrac && frac.back() == '0')
        frac.pop_back();

    QString out;
    if (minus)
        out += u'-';
    const int total = int(intDigits.size());
    const int extra = total - m.intPlaceholders;  // digits with no placeholder of their own
    auto emitInt = [&](int idx) {
        out += QChar(intDigits[idx]);
        const int after = total - 1 - idx;
        // A separator follows a digit whenever a multiple of three digits still comes after it, so
        // 1234567 becomes 1,234,567.
        if (m.thousands && after > 0 && after % 3 == 0)
            out += fs.thousandSeparator;
    };

    int intIndex = 0, fracIndex = 0;
    bool afterPoint = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if ((c == u'0' || c == u'#') && !afterPoint) {
            // Digits beyond the placeholders all come out at the first one, so 12345 with '0'
            // writes '12345'.
            if (intIndex == 0) {
                for (int i = 0; i < extra; ++i)
                    emitInt(i);
            }
            // idx is negative for surplus leading placeholders when the number has fewer digits
            // than the mask, so 5 with '##0' writes nothing for the first two.
            const int idx = intIndex + extra;
            if (idx >= 0)
                emitInt(idx);
            ++intIndex;
        } else if (c == u'0' || c == u'#') {
            if (fracIndex < int(frac.size()))
                out += QChar(frac[fracIndex]);
            ++fracIndex;
        } else if (c == u'.') {
            if (afterPoint)
                continue;
            afterPoint = true;
            // With no integer placeholders (as in '.00') the integer digits are written at the
            // point, and the mark appears only when at least one decimal is written.
            if (m.intPlaceholders == 0) {
                for (int i = 0; i < total; ++i)
                    emitInt(i);
            }
            if (!frac.empty())
                out += fs.decimalSeparator;
        } else if (c == u',') {
            // grouping flag only
        } else {
            // Any other character outside quotes, such as '%' or a space, is copied as is.
            out += c;
        }
    }
    return out;
}

}  // namespace

QString FormatFloat(const QString& mask, double v, const FormatSettings& fs) {
    if (!std::isfinite(v))
        return nonFinite(v);
    // An empty mask yields one empty section, so it falls through to FloatToStr below.
    const QStringList sections = maskSections(mask);
    // Beyond 18 integer digits masks make no sense; the general form is used as the runtime does.
    if (sections[0].isEmpty() || std::fabs(v) >= 1e18)
        return FloatToStr(v, fs);

    const bool hasNeg = sections.size() >= 2 && !sections[1].isEmpty();
    const bool hasZero = sections.size() >= 3 && !sections[2].isEmpty();
    const Decimal d = toDecimal(v);
    int sec = 0;
    // Zero takes the third section and a negative value the second, when that section exists and
    // is non-empty; otherwise the first section is used.
    if (d.digits.empty())
        sec = hasZero ? 2 : 0;
    else if (d.negative)
        sec = hasNeg ? 1 : 0;

    MaskLayout m = analyse(sections[sec]);
    Fixed f = toFixed(d, m.fracPlaceholders);
    // Only the first section gets an automatic minus; a negative section writes only the signs its
    // own literals contain.
    bool minus = d.negative && sec == 0;
    if (f.isZero() && !d.digits.empty()) {
        // Rounded away to nothing: no minus sign, and the zero section when there is one.
        minus = false;
        if (hasZero) {
            sec = 2;
            m = analyse(sections[sec]);
            f = toFixed(Decimal{}, m.fracPlaceholders);
        }
    }
    // A section without any '0' or '#' is pure text and is written without the number.
    if (!m.anyPlaceholder)
        return applySection(sections[sec], m, Fixed{}, false, fs);
    return applySection(sections[sec], m, f, minus, fs);
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

constexpr qint64 kMsPerDay = 86400000;
// Day 0 of the double scheme; every day number is an offset in Julian days from it.
const qint64 kJulianOfZero = QDate(1899, 12, 30).toJulianDay();

// Splits a day number into the date (whole days, toward zero) and the time of day in milliseconds
// (the fraction taken as absolute, as the runtime does for dates before 1899-12-30).
void splitDateTime(double dt, qint64& days, qint64& msOfDay) {
    // 0001-01-01 .. 9999-12-31 23:59:59.999; anything else (NaN, garbage) is refused, not decoded.
    if (!(dt >= -693594.0 && dt < 2958466.0)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(FloatToStr(dt)));
    }
    // Rounds to the whole millisecond first, so a fraction a hair under 1 carries into the next
    // day at 00:00:00.000 instead of giving 24:00.
    const qint64 total = std::llround(std::fabs(dt) * double(kMsPerDay));
    days = total / kMsPerDay;
    msOfDay = total % kMsPerDay;
    // Only the day count takes the sign: -1.25 gives days -1 and msOfDay 21600000, that is 06:00
    // on the day before day 0.
    if (dt < 0)
        days = -days;
}

QDate toQDate(double dt) {
    qint64 days, ms;
    splitDateTime(dt, days, ms);
    return QDate::fromJulianDay(kJulianOfZero + days);
}

}  // namespace

double EncodeDate(int year, int month, int day) {
    // Keeps years to 1..9999, the span splitDateTime decodes; for example, EncodeDate(1900, 1, 1)
    // returns 2.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) {
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    }
    return double(QDate(year, month, day).toJulianDay() - kJulianOfZero);
}

double EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999) {
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    }
    // The result is a fraction of a day: 12:00:00.000 gives 43200000 / 86400000 = 0.5, and the
    // largest sum, 86399999, still fits an int.
    return double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(kMsPerDay);
}

void DecodeDate(double dt, int& year, int& month, int& day) {
    toQDate(dt).getDate(&year, &month, &day);
}

void DecodeTime(double dt, int& hour, int& minute, int& second, int& msec) {
    qint64 days, ms;
    splitDateTime(dt, days, ms);
    // For example, msOfDay 45296789 decodes as 12:34:56.789.
    msec = int(ms % 1000);
    second = int(ms / 1000 % 60);
    minute = int(ms / 60000 % 60);
    hour = int(ms / 3600000);
}

double Now() {
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    // Uses local date and time; Date() below gives the same day with a zero fraction.
    return double(now.date().toJulianDay() - kJulianOfZero) +
           EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

double Date() {
    return double(QDate::currentDate().toJulianDay() - kJulianOfZero);
}

QString DateToStr(double dt, const FormatSettings& fs) {
    return FormatDateTime(fs.shortDateFormat, dt, fs);
}

QString DateTimeToStr(double dt, const FormatSettings& fs) {
    // 'c' writes the short date, plus the long time only when the time is not exactly midnight.
    return FormatDateTime(QStringLiteral("c"), dt, fs);
}

namespace {

// Reads the numbers of a date written in the order of the short date format.
bool scanDate(const QString& text, const FormatSettings& fs, double& out) {
    const QString t = Trim(text);
    QList<int> values;
    QList<int> lengths;
    qsizetype i = 0;
    while (i < t.size()) {
        int v = 0, len = 0;
        // Only the first nine digits of a run enter the value, so it cannot overflow an int, but
        // len still counts every digit.
        while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
            if (len < 9)
                v = v * 10 + (t[i].unicode() - u'0');
            ++len;
            ++i;
        }
        if (len == 0)
            return false;
        values << v;
        lengths << len;
        if (i < t.size()) {
            // Groups must be split by exactly the date separator, and the text may not end with
            // one: with '/' as the separator, '1/2/' and '1-2' both fail.
            if (t[i] != fs.dateSeparator)
                return false;
            ++i;
            if (i == t.size())
                return false;
        }
    }
    // Two numbers mean day and month in the current year; one number or four are refused.
    if (values.size() < 2 || values.size() > 3)
        return false;

    // Order of day, month and year from the format's letters.
    QString order;
    // The first D, M and Y in the short date format fix the order, so 'yyyy-mm-dd' gives YMD; a
    // format that lacks one of the three falls back to DMY.
    for (QChar c : fs.shortDateFormat.toUpper()) {
        if ((c == u'D' || c == u'M' || c == u'Y') && !order.contains(c))
            order += c;
    }
    if (order.size() != 3)
        order = QStringLiteral("DMY");
    int day = 0, month = 0, year = QDate::currentDate().year(), yearLen = 4;
    if (values.size() == 2) {
        order.remove(u'Y');
    }
    for (int k = 0; k < values.size(); ++k) {
        switch (order[k].unicode()) {
            case u'D':
                day = values[k];
                break;
            case u'M':
                month = values[k];
                break;
            default:
                year = values[k];
                yearLen = lengths[k];
        }
    }
    // Pivot example: with centuryBase 1975, '80' becomes 1980 and '74' becomes 2074; a year typed
    // with three or more digits ('045') is taken literally.
    if (yearLen <= 2 && year <= 99) {
        // Two-digit years fall within fifty years of today.
        const int centuryBase = QDate::currentDate().year() - 50;
        year += centuryBase / 100 * 100;
        if (year < centuryBase)
            year += 100;
    }
    // Checked here so that an impossible date returns false instead of letting EncodeDate throw.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    out = EncodeDate(year, month, day);
    return true;
}

QString pad(int v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// depth stops the recursion: 'c' and 'ddddd' expand the stored formats only at depth 0, so a
// stored format that contains them cannot loop and at depth 1 'c' writes nothing.
void appendFormat(QString& out, const QString& pattern, double dt, const FormatSettings& fs, int depth) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
    QChar lastToken;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar starter = pattern[i];
        // Letters match case-insensitively, and lastToken tracks only letters, so in 'hh:mm' the
        // ':' leaves H in place and 'mm' means minutes.
        QChar token = starter.toUpper();
        if (token.unicode() >= u'A' && token.unicode() <= u'Z') {
            // "m" right after an hour means minutes.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        qsizetype count = 1;
        // A run is the same character repeated exactly, so 'Mm' is read as two runs.
        auto countRun = [&] {
            while (i + count < n && pattern[i + count] == starter)
                ++count;
        };
        // "x" writes the number as is, "xx" with two digits; a longer run counts as "xx".
        auto oneOrTwoDigits = [&](int v) {
            countRun();
            // count is cut to 2, so the rest of a longer run is read again as a new token; 'hhhh'
            // writes two padded hours.
            if (count > 2)
                count = 2;
            out += count == 1 ? QString::number(v) : pad(v, 2);
        };
        switch (token.unicode()) {
            case u'Y':
                countRun();
                // 'y' and 'yy' write the last two digits (year 1905 gives '05'), while three or
                // more letters write four digits.
                out += count <= 2 ? pad(year % 100, 2) : pad(year, 4);
                break;
            case u'M':
                // longer runs would be month names, not used by this system
                oneOrTwoDigits(month);
                break;
            case u'D':
                countRun();
                if (count >= 5 && depth == 0) {
                    appendFormat(out, fs.shortDateFormat, dt, fs, depth + 1);
                    // Consumes exactly five letters, so a sixth 'd' starts a new run and writes
                    // the day number.
                    count = 5;
                } else {
                    oneOrTwoDigits(day);
                }
                break;
            case u'H':
                oneOrTwoDigits(hour);
                break;
            case u'N':
                oneOrTwoDigits(minute);
                break;
            case u'S':
                oneOrTwoDigits(second);
                break;
            case u'Z':
                countRun();
                if (count > 3)
                    count = 3;
                // 'z' and 'zz' write milliseconds unpadded and 'zzz' pads to three digits; further
                // letters start a new run.
                out += count < 3 ? QString::number(msec) : pad(msec, 3);
                break;
            case u'C':
                if (depth == 0) {
                    appendFormat(out, fs.shortDateFormat, dt, fs, depth + 1);
                    if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
                        out += u' ';
                        appendFormat(out, fs.longTimeFormat, dt, fs, depth + 1);
                    }
                }
                break;
            case u'/':
                out += fs.dateSeparator;
                break;
            case u':':
                out += fs.timeSeparator;
                break;
            case u'\'':
            case u'"': {
                // Quoted text is copied without its quotes, and an unclosed quote copies the rest
                // of the pattern.
                qsizetype j = i + 1;
                while (j < n && pattern[j] != starter)
                    out += pattern[j++];
                count = (j < n ? j + 1 : j) - i;
                break;
            }
            default:
                // Any other character, including letters with no meaning here, is copied as is.
                out += starter;
        }
        i += count;
    }
}

}  // namespace

double StrToDate(const QString& s, const FormatSettings& fs) {
    double v;
    if (!scanDate(s, fs, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
    return v;
}

double StrToDateTime(const QString& s, const FormatSettings& fs) {
    const QString t = Trim(s);
    // Only the first space separates the date from the time; the date part alone goes through
    // scanDate.
    const qsizetype blank = t.indexOf(u' ');
    double date = 0;
    bool ok = scanDate(blank < 0 ? t : t.left(blank), fs, date);
    double time = 0;
    if (ok && blank >= 0) {
        const QStringList parts = Trim(t.mid(blank + 1)).split(fs.timeSeparator);
        int hms[3] = {0, 0, 0};
        int msec = 0;
        // A time needs hours and minutes, and seconds are optional: '10:30' and '10:30:15' pass,
        // while '10' fails.
        ok = parts.size() >= 2 && parts.size() <= 3;
        for (int k = 0; ok && k < parts.size(); ++k) {
            QString part = parts[k];
            // The text after '.' is read as a whole integer, so '12:00:00.5' means 5 ms, not 500.
            if (k == 2 && part.contains(u'.')) {
                ok = TryStrToInt(part.section(u'.', 1), msec) && msec >= 0 && msec <= 999 &&
                     !part.section(u'.', 1).isEmpty() && !part.section(u'.', 1).startsWith(u' ');
                part = part.section(u'.', 0, 0);
            }
            // TryStrToInt would skip leading spaces and accept a '-', so both are refused here
            // first; the upper limits are checked after the loop.
            ok = ok && !part.isEmpty() && !part.startsWith(u' ') && !part.startsWith(u'-') &&
                 TryStrToInt(part, hms[k]);
        }
        ok = ok && hms[0] <= 23 && hms[1] <= 59 && hms[2] <= 59;
        if (ok)
            time = EncodeTime(hms[0], hms[1], hms[2], msec);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
    // For dates before day 0 the time is subtracted, matching splitDateTime's absolute fraction:
    // day -1 at 06:00 becomes -1.25.
    return date < 0 ? date - time : date + time;
}

QString FormatDateTime(const QString& pattern, double dt, const FormatSettings& fs) {
    QString out;
    // An empty pattern formats as 'c'.
    appendFormat(out, pattern.isEmpty() ? QStringLiteral("c") : pattern, dt, fs, 0);
    return out;
}

}  // namespace rtl
