// Number format models: TO_CHAR of a number and TO_NUMBER with a model. A model is compiled once
// (NumberModel) and then formats or reads any number of values.
#include "platform/oracle/engine.h"
#include "platform/oracle/sql/format_cache.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sql/tokenizer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oracle::sql {

namespace {

// Turns a format mask into a NumberModel through compileNumberModel, then formatNumber and
// parseNumber dispatch on the model's kind to one writer and one reader: fixed, scientific, Roman,
// hex or the minimal TM form. The fixed and scientific writers work on a decimal digit string made
// by toDecimal and roundTo rather than on the double itself. splitDecimal then places the digits,
// and finish adds sign, currency and padding up to the model's width. Readers walk the text in the
// same order the model lays out and raise error 1722 through invalidNumber on anything that does
// not fit, while a mask the compiler rejects raises 1481.
[[noreturn]] void badModel() { throw Error(1481, "invalid number format model"); }
[[noreturn]] void invalidNumber() { throw Error(1722, "invalid number"); }

// Compiled form of one mask, built by compileNumberModel and afterwards only read. kind picks the
// writer and reader, and width is both the length non-FM output is padded to and the length of the
// '#' overflow string.
struct NumberModel {
    enum class Kind { Fixed, Scientific, Roman, Hex, Minimal };
    enum class Sign { Default, Leading, Trailing, Minus, Brackets };  // -  S999  999S  MI  PR
    enum class Currency { None, Dollar, Local, Iso, Dual };           // $ L C U
    enum class Place { Leading, Trailing, Decimal };

    Kind kind = Kind::Fixed;
    Sign sign = Sign::Default;
    Currency currency = Currency::None;
    Place currencyPlace = Place::Leading;
    bool fm = false;
    bool blankZero = false;   // B
    bool lower = false;       // rn, xx
    bool zeroFill = false;    // 0XXX
    bool minimalScientific = false;  // TME
    std::string intEls;       // 9 0 , G of the integer part, left to right (V's digits included)
    std::string fracEls;      // 9 0 after the decimal mark
    char decimalEl = 0;       // '.', 'D' or 0
    int shift = 0;            // V: the value is multiplied by 10^shift
    // Count of hex positions, including any leading 0 elements; a value needing more hex digits
    // overflows, and readHex rejects longer text.
    int hexDigits = 0;
    int width = 0;            // of the result without FM

    // Digit positions of the integer part, skipping group marks: "9,999" gives 4, the most integer
    // digits a value may have before formatFixed prints hashes and readFixed rejects the text.
    int intDigits() const {
        int n = 0;
        for (char c : intEls) n += c == '9' || c == '0';
        return n;
    }
    // A currency symbol standing between digits acts as the decimal mark, so it counts here and
    // blocks a second mark or V.
    bool hasDecimal() const { return decimalEl != 0 || (currency != Currency::None && currencyPlace == Place::Decimal); }
    // Columns reserved for the symbol in the padded width: one for $, ten for each NLS symbol
    // whatever its actual length.
    int currencyWidth() const {
        switch (currency) {
            case Currency::None: return 0;
            case Currency::Dollar: return 1;
            default: return 10;  // room for the longest currency symbol
        }
    }
};

// std::string::compare clamps the compared length at the end of s, so a prefix longer than what
// remains never matches.
bool startsWith(const std::string& s, std::size_t i, std::string_view p) { return s.compare(i, p.size(), p) == 0; }

// Scans the uppercased mask left to right, keeping flags for what has been seen so each element
// can check its position. Group marks need a digit before them and no decimal mark; V and the
// decimal mark exclude each other; MI and PR must end the mask. TM, RN and X forms return as soon
// as they are recognised, and the fixed or scientific width is computed after the loop.
NumberModel compileNumberModel(std::string_view mask) {
    NumberModel m;
    // Elements are matched on the uppercased copy, while the raw mask is still consulted for rn
    // and x to choose lower case.
    const std::string u = toUpper(mask);
    // closed is set by EEEE and lets only a sign element follow; currencyPending defers deciding
    // where an L, C or U written after digits goes.
    bool seenDigit = false, afterDecimal = false, afterShift = false, closed = false, anyElement = false;
    bool currencyPending = false;  // L C U after digits: trailing, or the decimal mark when digits follow
    std::size_t i = 0;
    while (i < u.size()) {
        if (closed) {
            // after EEEE, a trailing sign or a trailing currency only a trailing sign may follow
            if (startsWith(u, i, "MI") || startsWith(u, i, "PR") || u[i] == 'S') {
                // Clearing the flag lets the sign branches below validate the element as usual.
                closed = false;
            } else {
                badModel();
            }
        }
        const char c = u[i];
        // FM is accepted once and only before the first digit; it does not set anyElement, so TM,
        // RN or X may still follow it.
        if (startsWith(u, i, "FM")) {
            if (m.fm || seenDigit) badModel();
            m.fm = true;
            i += 2;
            continue;
        }
        // TM takes the whole rest of the mask, optionally followed by a single 9 or E: TM and TM9
        // give plain text, TME gives scientific, and anything further is an error.
        if (startsWith(u, i, "TM")) {
            if (anyElement) badModel();
            m.kind = NumberModel::Kind::Minimal;
            i += 2;
            if (i < u.size() && (u[i] == '9' || u[i] == 'E')) m.minimalScientific = u[i++] == 'E';
            if (i != u.size()) badModel();
            return m;
        }
        if (startsWith(u, i, "RN")) {
            // RN must be the final two characters with no element before it; the width of 15 fits
            // the longest numeral up to 3999, MMMDCCCLXXXVIII.
            if (anyElement || i + 2 != u.size()) badModel();
            m.kind = NumberModel::Kind::Roman;
            m.lower = mask[i] == 'r';
            m.width = 15;
            return m;
        }
        if (c == 'X') {
            // only zeros may come before, only X after
            for (char e : m.intEls)
                if (e != '0') badModel();
            // Hex also rules out a sign, currency, B, a decimal mark or V seen earlier.
            if (m.sign != NumberModel::Sign::Default || m.currency != NumberModel::Currency::None || m.blankZero ||
                afterDecimal || afterShift)
                badModel();
            m.kind = NumberModel::Kind::Hex;
            m.lower = mask[i] == 'x';
            // Leading 0 elements mean zero-filled output, and each counts as a hex position, so
            // "0XX" allows three digits. The width adds one blank column only when output is not
            // zero-filled: "XX" gives width 3.
            m.zeroFill = !m.intEls.empty();
            m.hexDigits = static_cast<int>(m.intEls.size());
            for (; i < u.size(); ++i) {
                if (u[i] != 'X') badModel();
                ++m.hexDigits;
            }
            m.width = m.hexDigits + (m.zeroFill ? 0 : 1);
            return m;
        }
        // Every element below sets anyElement, which rules out a later TM or RN.
        anyElement = true;
        if (c == '9' || c == '0') {
            // With "99L99", L is pending after the first two 9s and becomes the decimal mark at
            // the next 9, so the last two digits go to fracEls.
            if (currencyPending) {
                // L C U between digits: the decimal mark
                if (afterDecimal || afterShift) badModel();
                m.currencyPlace = NumberModel::Place::Decimal;
                currencyPending = false;
                afterDecimal = true;
            }
            if (afterDecimal) m.fracEls += c;
            else m.intEls += c;
            // Digits after V land in intEls too and each raises shift, so "99V99" has intEls
            // "9999" and shift 2.
            if (afterShift) ++m.shift;
            seenDigit = true;
            ++i;
        } else if (c == ',' || c == 'G') {
            // A group mark needs a digit on its left in the mask and must stay in the integer
            // part, before any V or pending currency.
            if (!seenDigit || afterDecimal || afterShift || currencyPending) badModel();
            m.intEls += c;
            ++i;
        } else if (c == '.' || c == 'D') {
            // hasDecimal also covers a currency used as the mark, so a mask gets at most one
            // decimal mark, and never after V.
            if (m.hasDecimal() || afterShift || currencyPending) badModel();
            m.decimalEl = c;
            afterDecimal = true;
            ++i;
        } else if (c == 'V') {
            if (m.hasDecimal() || afterShift || currencyPending) badModel();
            afterShift = true;
            ++i;
        } else if (c == '$' || c == 'L' || c == 'C' || c == 'U') {
            // Only one currency element per mask, so $ cannot be combined with L, C or U.
            if (m.currency != NumberModel::Currency::None) badModel();
            m.currency = c == '$' ? NumberModel::Currency::Dollar
                         : c == 'L' ? NumberModel::Currency::Local
                         : c == 'C' ? NumberModel::Currency::Iso
                                    : NumberModel::Currency::Dual;
            // $ always leads the number; L C U stand where they are written
            if (c != '$' && seenDigit) currencyPending = true;
            ++i;
        } else if (c == 'B') {
            // B may appear once; it blanks a zero result and stops 0 elements from filling a zero
            // integer part.
            if (m.blankZero) badModel();
            m.blankZero = true;
            ++i;
        } else if (startsWith(u, i, "EEEE")) {
            // EEEE needs a digit before it and may appear only once, never after V; afterwards the
            // mask is closed to everything except a sign.
            if (!seenDigit || afterShift || currencyPending || m.kind == NumberModel::Kind::Scientific) badModel();
            m.kind = NumberModel::Kind::Scientific;
            closed = true;
            i += 4;
        } else if (startsWith(u, i, "MI") || startsWith(u, i, "PR")) {
            // MI and PR must be the final two characters and cannot join another sign element.
            if (m.sign != NumberModel::Sign::Default || i + 2 != u.size()) badModel();
            m.sign = c == 'M' ? NumberModel::Sign::Minus : NumberModel::Sign::Brackets;
            i += 2;
        } else if (c == 'S') {
            if (m.sign != NumberModel::Sign::Default) badModel();
            // S before any digit, B or currency is a leading sign; otherwise it must be the last
            // character and trails. So "S999" leads, "999S" trails, and "9S9" or "$S9" fail.
            if (!seenDigit && !m.blankZero && m.currency == NumberModel::Currency::None) {
                m.sign = NumberModel::Sign::Leading;
            } else if (i + 1 == u.size()) {
                m.sign = NumberModel::Sign::Trailing;
            } else {
                badModel();
            }
            ++i;
        } else {
            badModel();
        }
    }
    // An L, C or U after digits with no digit following stands behind the number.
    if (currencyPending) m.currencyPlace = NumberModel::Place::Trailing;
    // A fixed mask needs at least one digit and at most 62 digit and group elements.
    if (!seenDigit || m.intEls.size() + m.fracEls.size() > 62) badModel();
    // One sign column is always counted (two for PR's brackets), so a positive number under the
    // default sign gets a leading blank.
    const int signWidth = m.sign == NumberModel::Sign::Brackets ? 2 : 1;
    const int decimalWidth = m.decimalEl ? 1 : 0;
    if (m.kind == NumberModel::Kind::Scientific) {
        // Scientific width covers the sign, one mantissa digit, the mark, the fraction digits and
        // five columns for E+dd: "9.99EEEE" gives 1+1+1+2+5 = 10.
        m.width = signWidth + 1 + decimalWidth + static_cast<int>(m.fracEls.size()) + 5 + m.currencyWidth();
    } else {
        // Fixed width counts every integer element, group marks included: "9,999.99" gives 1 + 5 +
        // 2 + 1 = 9.
        m.width = signWidth + static_cast<int>(m.intEls.size() + m.fracEls.size()) + decimalWidth + m.currencyWidth();
    }
    return m;
}

// |v| in decimal: the digits of its 15 significant figures (the precision of a double; more would
// show the binary error: 2.675 is 2.67499999...) and the power of ten of the first one.
struct Decimal {
    std::string digits;  // no leading zero; "" for zero
    int exp = 0;         // value = 0.d1d2... * 10^(exp + 1)
};

// Prints 15 significant digits in %e form, reads the exponent after 'e', collects the digits on
// both sides of the point and drops trailing zeros: 1234.5 gives digits "12345" and exp 3.
Decimal toDecimal(double a) {
    Decimal d;
    // Zero keeps the empty digit string and exp 0 that callers test for.
    if (a == 0) return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", a);  // d.dddddddddddddde+XX
    const char* e = std::strchr(buf, 'e');
    d.exp = std::atoi(e + 1);
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') d.digits += *p;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Keeps the digits down to 10^-places, rounding half away from zero.
Decimal roundTo(Decimal d, int places) {
    if (d.digits.empty()) return d;
    // keep counts the digits left after rounding: 1234.5 (digits "12345", exp 3) at 0 places keeps
    // 4, sees '5' and becomes "1235".
    const int keep = d.exp + 1 + places;  // digits that stay
    if (keep >= static_cast<int>(d.digits.size())) return d;
    // When even the first digit lies below the cutoff by more than one place the value rounds to
    // zero: 0.004 at 1 place gives keep -1.
    if (keep < 0) return {};
    // With keep 0 the first digit alone decides: 0.05 at 1 place empties the string, then rounds
    // up through the carry branch to digits "1" with exp -1, which is 0.1.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // The carry turns trailing 9s into 0s; if it runs off the front, a new leading 1 raises
        // the exponent. 999.5 at 0 places becomes "1" with exp 3, which is 1000.
        int k = keep - 1;
        while (k >= 0 && d.digits[static_cast<std::size_t>(k)] == '9') d.digits[static_cast<std::size_t>(k--)] = '0';
        if (k < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp;
        } else {
            ++d.digits[static_cast<std::size_t>(k)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exp = 0;
    return d;
}

// The integer digits (no leading zeros, "" for none) and `places` fraction digits of d.
void splitDecimal(const Decimal& d, int places, std::string& ip, std::string& fp) {
    // Each digit's power of ten picks its slot. Powers 0 and up index ip from the right, and
    // powers -1 down to -places fill fp; lower digits are ignored. Digits "1235" with exp 3 and 2
    // places give ip "1235" and fp "00".
    ip.clear();
    fp.assign(static_cast<std::size_t>(places), '0');
    const int n = static_cast<int>(d.digits.size());
    for (int k = 0; k < n; ++k) {
        const int power = d.exp - k;  // of digit k
        const char c = d.digits[static_cast<std::size_t>(k)];
        if (power >= 0) {
            // The leading digit has the highest power, so sizing ip on the first integer digit
            // fixes its length, and gaps stay '0'.
            if (ip.empty()) ip.assign(static_cast<std::size_t>(power + 1), '0');
            ip[ip.size() - 1 - static_cast<std::size_t>(power)] = c;
        } else if (-power <= places) {
            fp[static_cast<std::size_t>(-power - 1)] = c;
        }
    }
}

// L, C and U take their symbols from the NLS settings; no currency gives an empty string, which
// takeText never matches.
std::string currencySymbol(const NumberModel& m, const NlsSettings& nls) {
    switch (m.currency) {
        case NumberModel::Currency::Dollar: return "$";
        case NumberModel::Currency::Local: return nls.currency;
        case NumberModel::Currency::Iso: return nls.isoCurrency;
        case NumberModel::Currency::Dual: return nls.dualCurrency;
        default: return {};
    }
}

// Overflow output is m.width '#' characters, whether or not FM is set.
std::string hashes(const NumberModel& m) { return std::string(static_cast<std::size_t>(m.width), '#'); }

// Sign and currency around the digits, then the padding of the model.
std::string finish(const NumberModel& m, const NlsSettings& nls, bool negative, const std::string& digits) {
    std::string lead, trail;
    // The default sign shows only '-'. S shows '+' or '-'. MI puts '-' or a blank after the
    // digits. PR wraps negatives in angle brackets and gives positives a trailing blank.
    switch (m.sign) {
        case NumberModel::Sign::Default:
            if (negative) lead.push_back('-');
            break;
        case NumberModel::Sign::Leading: lead.push_back(negative ? '-' : '+'); break;
        case NumberModel::Sign::Trailing: trail.push_back(negative ? '-' : '+'); break;
        case NumberModel::Sign::Minus: trail.push_back(negative ? '-' : ' '); break;
        case NumberModel::Sign::Brackets:
            if (negative) lead.push_back('<');
            trail.push_back(negative ? '>' : ' ');
            break;
    }
    // the sign goes before the currency: TO_CHAR(-1, '$9') is -$1
    if (m.currency != NumberModel::Currency::None) {
        // A trailing currency is placed ahead of a trailing sign. A currency acting as decimal
        // mark is already inside digits, placed there by formatFixed.
        if (m.currencyPlace == NumberModel::Place::Trailing) trail.insert(0, currencySymbol(m, nls));
        else if (m.currencyPlace == NumberModel::Place::Leading) lead += currencySymbol(m, nls);
    }
    std::string out = lead;
    out += digits;
    out += trail;
    // FM trims blanks from both ends, including the blank MI or PR leaves on a positive, and skips
    // padding.
    if (m.fm) {
        std::size_t b = out.find_first_not_of(' ');
        std::size_t e = out.find_last_not_of(' ');
        return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    }
    // Otherwise blanks pad on the left up to width; longer output is left as it is.
    if (static_cast<int>(out.size()) < m.width) out.insert(0, static_cast<std::size_t>(m.width) - out.size(), ' ');
    return out;
}

// Rounds |v| to the fraction places after V's shift, splits it into integer and fraction digits,
// fills the integer elements right to left, then adds group marks, decimal mark and fraction
// before finish. For "9,999.99" and 1234.5 the body is "1,234.50" and the padded result "
// 1,234.50".
std::string formatFixed(const NumberModel& m, const NlsSettings& nls, double v) {
    const int places = static_cast<int>(m.fracEls.size());
    Decimal d = toDecimal(std::fabs(v));
    // V multiplies by 10^shift by raising the exponent before rounding, so "99V99" turns 1.5 into
    // 150.
    d.exp += m.shift;  // V
    d = roundTo(d, places);
    std::string ip, fp;
    splitDecimal(d, places, ip, fp);
    const bool zero = d.digits.empty();
    // The sign is decided after rounding, so a value that rounds to zero prints without a minus.
    const bool negative = v < 0 && !zero;
    const int intDigits = m.intDigits();
    // More integer digits than positions is an overflow: 12345 under "999" gives "####".
    if (static_cast<int>(ip.size()) > intDigits) return hashes(m);
    // B with a zero value gives all blanks, or an empty string under FM.
    if (zero && m.blankZero) return m.fm ? std::string() : std::string(static_cast<std::size_t>(m.width), ' ');
    // a zero with no fraction places shows one 0
    if (ip.empty() && places == 0) ip.assign(1, '0');
    // positions from the first 0 element rightwards show zeros; B blanks a zero integer part
    std::size_t firstZero = m.intEls.find('0');
    // With B, a zero integer part such as that of 0.5 leaves every integer position blank, so 0
    // elements do not fill.
    if (m.blankZero && ip.empty()) firstZero = std::string::npos;
    std::string intOut(m.intEls.size(), ' ');
    int rank = 0;  // digit positions from the right
    std::size_t leftmost = m.intEls.size();
    // From the first 0 element rightwards, unused positions show zeros: "9099" with 5 sets
    // firstZero to 1 and fills " 005", which becomes "005" once the leading blank is cut.
    for (std::size_t k = m.intEls.size(); k-- > 0;) {
        const char el = m.intEls[k];
        if (el != '9' && el != '0') continue;
        if (rank < static_cast<int>(ip.size())) intOut[k] = ip[ip.size() - 1 - static_cast<std::size_t>(rank)];
        else if (firstZero != std::string::npos && k >= firstZero) intOut[k] = '0';
        // leftmost records the first position that shows a character, so group marks to its left
        // stay blank.
        if (intOut[k] != ' ') leftmost = k;
        ++rank;
    }
    // a group mark shows only with a digit on its left
    for (std::size_t k = 0; k < m.intEls.size(); ++k) {
        const char el = m.intEls[k];
        // G uses the NLS group character; ',' is literal.
        if ((el == ',' || el == 'G') && k > leftmost) intOut[k] = el == 'G' ? nls.group : ',';
    }
    std::string body = intOut;
    // D uses the NLS decimal character and '.' is literal; a currency used as the mark takes its
    // place in the body.
    if (m.decimalEl) body += m.decimalEl == 'D' ? nls.decimal : '.';
    else if (m.currency != NumberModel::Currency::None && m.currencyPlace == NumberModel::Place::Decimal)
        body += currencySymbol(m, nls);
    std::string frac = fp;
    if (m.fm) {
        // fill mode drops the trailing zeros of 9 positions
        std::size_t k = frac.size();
        while (k > 0 && m.fracEls[k - 1] == '9' && frac[k - 1] == '0') --k;
        // Trimming stops at a 0 element or a nonzero digit: the fraction "500" stays whole under
        // "9.990" but shrinks to "5" under "9.999".
        frac.resize(k);
    }
    body += frac;
    // Blanks from unused integer positions are cut so the sign and currency sit next to the first
    // digit; finish pads back to width.
    const std::size_t b = body.find_first_not_of(' ');
    return finish(m, nls, negative, b == std::string::npos ? std::string() : body.substr(b));
}

// Rounds to places + 1 significant digits by asking roundTo for places - exp fraction places, then
// prints one mantissa digit, the mark, the fraction padded with zeros and a signed two-digit
// exponent. 1234.5 under "9.99EEEE" rounds to "123" and gives "1.23E+03"; 9.999 rounds up to 10
// and gives "1.00E+01".
std::string formatScientific(const NumberModel& m, const NlsSettings& nls, double v) {
    const int places = static_cast<int>(m.fracEls.size());
    Decimal d = toDecimal(std::fabs(v));
    // one digit before the mark: round to places + 1 significant digits
    d = roundTo(d, places - d.exp);
    std::string mantissa = d.digits.empty() ? std::string("0") : d.digits.substr(0, 1);
    std::string frac = d.digits.size() > 1 ? d.digits.substr(1) : std::string();
    frac.resize(static_cast<std::size_t>(places), '0');
    if (m.decimalEl) mantissa += m.decimalEl == 'D' ? nls.decimal : '.';
    mantissa += frac;
    // Zero prints with exponent +00.
    const int e = d.digits.empty() ? 0 : d.exp;
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    return finish(m, nls, v < 0 && !d.digits.empty(), mantissa + ebuf);
}

// Greedy conversion from the largest value down, with the subtractive pairs in the table: 1994
// takes M, CM, XC and IV to give MCMXCIV.
std::string romanNumeral(long long n) {
    static const std::pair<int, const char*> parts[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                        {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                        {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string out;
    for (const auto& [value, text] : parts)
        while (n >= value) {
            out += text;
            n -= value;
        }
    return out;
}

// A whole number from a double, rounded half away from zero; false beyond 2^63.
bool wholeNumber(double v, long long& out) {
    // The negated test also fails for NaN; 9.2e18 lies below 2^63, so the cast stays within long
    // long.
    double r = std::round(v);
    if (!(std::fabs(r) < 9.2e18)) return false;
    out = static_cast<long long>(r);
    return true;
}

// Only whole values 1 to 3999 after rounding print; anything else gives 15 '#'. Without FM the
// numeral is right-aligned in 15 columns.
std::string formatRoman(const NumberModel& m, double v) {
    long long n = 0;
    if (!wholeNumber(v, n) || n < 1 || n > 3999) return std::string(15, '#');
    std::string out = romanNumeral(n);
    if (m.lower)
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!m.fm) out.insert(0, 15 - out.size(), ' ');
    return out;
}

// Negative values and values with more hex digits than the mask allows give hashes. With 0
// elements the digits are zero-filled to hexDigits; otherwise they are blank-padded to width
// unless FM. 255 gives "   FF" under "XXXX" and "0FF" under "0XX".
std::string formatHex(const NumberModel& m, double v) {
    long long n = 0;
    if (!wholeNumber(v, n) || n < 0) return hashes(m);
    char buf[32];
    std::snprintf(buf, sizeof buf, m.lower ? "%llx" : "%llX", n);
    std::string out(buf);
    if (static_cast<int>(out.size()) > m.hexDigits) return hashes(m);
    if (m.zeroFill) out.insert(0, static_cast<std::size_t>(m.hexDigits) - out.size(), '0');
    else if (!m.fm) out.insert(0, static_cast<std::size_t>(m.width) - out.size(), ' ');
    return out;
}

// TM and TM9 defer to numberToText. TME uses the shortest round-trip scientific form from
// std::to_chars with the exponent letter upper-cased, so 1234.5 gives "1.2345E+03".
std::string formatMinimal(const NumberModel& m, double v) {
    if (!m.minimalScientific) return numberToText(v);
    if (v == 0) return "0E+00";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// ---- reading ----

bool takeText(std::string_view text, std::size_t& i, std::string_view what) {
    // Matches what at i case-insensitively, advancing i only on success. An empty what never
    // matches, so an empty NLS symbol is simply not consumed; i must not exceed text.size().
    if (what.empty() || text.size() - i < what.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(text[i + k])) != std::toupper(static_cast<unsigned char>(what[k])))
            return false;
    i += what.size();
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads in the order the model writes: leading blanks, leading sign, optional leading currency,
// digits with group marks and one decimal mark, optional trailing currency, trailing sign and
// trailing blanks, with nothing else allowed. Digits collect into a plain decimal string for
// strtod, and V's shift is divided back out, so "150" under "99V99" reads as 1.5.
double readFixed(const NumberModel& m, const NlsSettings& nls, std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    bool negative = false, bracket = false;
    auto take = [&](char c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    // S requires '+' or '-'; the default sign takes either or none; PR makes a leading '<' mean
    // negative and demands the '>' later. MI and a trailing S are read after the digits.
    switch (m.sign) {
        case NumberModel::Sign::Leading:
            if (take('-')) negative = true;
            else if (!take('+')) invalidNumber();
            break;
        case NumberModel::Sign::Brackets: bracket = negative = take('<'); break;
        case NumberModel::Sign::Default:
            if (take('-')) negative = true;
            else take('+');
            break;
        default: break;
    }
    const std::string symbol = currencySymbol(m, nls);
    // The currency symbol is optional on input, since the result of takeText is ignored.
    if (m.currency != NumberModel::Currency::None && m.currencyPlace == NumberModel::Place::Leading) takeText(t, i, symbol);
    const bool groups = m.intEls.find_first_of(",G") != std::string::npos;
    const char group = m.intEls.find('G') != std::string::npos ? nls.group : ',';
    const bool decimalMark = m.hasDecimal();
    std::string number;
    int intCount = 0, fracCount = 0;
    bool inFraction = false;
    while (i < t.size()) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            number += c;
            ++(inFraction ? fracCount : intCount);
            ++i;
        } else if (groups && !inFraction && c == group && intCount > 0) {
            ++i;
        } else if (decimalMark && !inFraction &&
                   ((m.decimalEl == '.' && c == '.') || (m.decimalEl == 'D' && c == nls.decimal) ||
                    (m.currencyPlace == NumberModel::Place::Decimal && takeText(t, i, symbol)))) {
            if (m.decimalEl) ++i;
            number += '.';
            inFraction = true;
        } else {
            break;
        }
    }
    // Digits are checked only by count: at least one, no more integer digits than intDigits and no
    // more fraction digits than the mask has. "12345" under "9,999" fails.
    if (intCount + fracCount == 0 || intCount > m.intDigits() || fracCount > static_cast<int>(m.fracEls.size()))
        invalidNumber();
    if (m.currency != NumberModel::Currency::None && m.currencyPlace == NumberModel::Place::Trailing) takeText(t, i, symbol);
    switch (m.sign) {
        case NumberModel::Sign::Trailing:
            if (take('-')) negative = true;
            else if (!take('+')) invalidNumber();
            break;
        // MI makes a trailing '-' negative; a '+' is not taken and then fails the end check.
        case NumberModel::Sign::Minus: negative = take('-'); break;
        case NumberModel::Sign::Brackets:
            if (bracket && !take('>')) invalidNumber();
            break;
        default: break;
    }
    while (i < t.size() && isBlank(t[i])) ++i;
    // Any text left after the trailing sign and blanks makes the input invalid.
    if (i != t.size()) invalidNumber();
    double v = std::strtod(number.c_str(), nullptr);
    if (m.shift) v /= std::pow(10.0, m.shift);
    return negative ? -v : v;
}

// 0 marks a character that is not a Roman digit.
long long romanValue(char c) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'I': return 1;
        case 'V': return 5;
        case 'X': return 10;
        case 'L': return 50;
        case 'C': return 100;
        case 'D': return 500;
        case 'M': return 1000;
        default: return 0;
    }
}

// Sums the letters, subtracting any letter smaller than its right neighbour, then accepts the sum
// only if writing it back gives the same letters, ignoring case. "IV" is 4 and matches, while
// "IIII" and "VX" sum to 4 and 5 but spell differently and fail.
double readRoman(std::string_view text) {
    std::string t = toUpper(text);
    std::size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    if (b == std::string::npos) invalidNumber();
    t = t.substr(b, e - b + 1);
    long long n = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        long long v = romanValue(t[k]);
        if (v == 0) invalidNumber();
        n += (k + 1 < t.size() && v < romanValue(t[k + 1])) ? -v : v;
    }
    // only the canonical spelling of a number counts
    if (n < 1 || n > 3999 || romanNumeral(n) != t) invalidNumber();
    return static_cast<double>(n);
}

// The blank-trimmed text must have between 1 and hexDigits characters and parse entirely as
// base-16 digits of either case; std::from_chars reports overflow of unsigned long long, which is
// rejected too.
double readHex(const NumberModel& m, std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    std::string_view t = text.substr(b, e - b);
    if (t.empty() || static_cast<int>(t.size()) > m.hexDigits) invalidNumber();
    unsigned long long n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n, 16);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) invalidNumber();
    return static_cast<double>(n);
}

// Maps the NLS decimal character to '.' for D masks, strips a PR bracket pair or a trailing sign
// for MI and a trailing S, and passes the rest to textToNumber.
double readScientific(const NumberModel& m, const NlsSettings& nls, std::string_view text) {
    std::string t(text);
    if (m.decimalEl == 'D')
        for (char& c : t)
            if (c == nls.decimal) c = '.';
    std::size_t b = t.find_first_not_of(" \t");
    bool negative = false;
    // With PR, the text between the first '<' and the next '>' is kept together with anything
    // after the '>', and the value becomes negative.
    if (b != std::string::npos && m.sign == NumberModel::Sign::Brackets && t[b] == '<') {
        std::size_t close = t.find('>', b);
        if (close == std::string::npos) invalidNumber();
        t = t.substr(b + 1, close - b - 1) + t.substr(close + 1);
        negative = true;
    } else {
        std::size_t e = t.find_last_not_of(" \t");
        if (e != std::string::npos && (m.sign == NumberModel::Sign::Minus || m.sign == NumberModel::Sign::Trailing) &&
            (t[e] == '-' || t[e] == '+')) {
            negative = t[e] == '-';
            t.erase(e, 1);
        }
    }
    double v;
    if (!textToNumber(t, v)) invalidNumber();
    return negative ? -v : v;
}

}  // namespace

// The model comes from compiledModel for the mask. NaN, infinities and magnitudes of 1e126 and
// above print as hashes before any kind-specific code runs.
std::string formatNumber(double v, std::string_view format, std::string_view nls) {
    const auto model = compiledModel<NumberModel, compileNumberModel>(format);
    const NumberModel& m = *model;
    const NlsSettings settings = numberNls(nls);
    if (std::isnan(v) || std::isinf(v) || std::fabs(v) >= 1e126) return hashes(m);
    switch (m.kind) {
        case NumberModel::Kind::Fixed: return formatFixed(m, settings, v);
        case NumberModel::Kind::Scientific: return formatScientific(m, settings, v);
        case NumberModel::Kind::Roman: return formatRoman(m, v);
        case NumberModel::Kind::Hex: return formatHex(m, v);
        case NumberModel::Kind::Minimal: return formatMinimal(m, v);
    }
    return {};
}

double parseNumber(std::string_view text, std::string_view format, std::string_view nls) {
    double v;
    // Without a mask, textToNumber reads the text freely; numberNls is still called on the NLS
    // text, though its result is not used.
    if (format.empty()) {
        numberNls(nls);
        if (!textToNumber(text, v)) invalidNumber();
        return v;
    }
    const auto model = compiledModel<NumberModel, compileNumberModel>(format);
    const NumberModel& m = *model;
    const NlsSettings settings = numberNls(nls);
    switch (m.kind) {
        case NumberModel::Kind::Fixed: return readFixed(m, settings, text);
        case NumberModel::Kind::Scientific: return readScientific(m, settings, text);
        case NumberModel::Kind::Roman: return readRoman(text);
        case NumberModel::Kind::Hex: return readHex(m, text);
        // TM models read text the same way as no mask.
        case NumberModel::Kind::Minimal:
            if (!textToNumber(text, v)) invalidNumber();
            return v;
    }
    return 0;
}

}  // namespace oracle::sql
