// Datetime format models: TO_CHAR of a date and TO_DATE. A model is compiled once (DateModel): its
// elements, the text between them, and the state of the FM and FX modifiers at each element. Names
// are American English; the case of a name follows the case of its element (Month -> "May      ").
#include "platform/oracle/engine.h"
#include "platform/oracle/sql/format_cache.h"
#include "platform/oracle/sql/oracle_format.h"
#include "platform/oracle/sql/tokenizer.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace oracle::sql {

namespace {

[[noreturn]] void notRecognized() { throw Error(1821, "date format not recognized"); }

enum class El {
    Text,  // punctuation or "quoted text"
    Era, Meridian, Century, SignedCentury, DayName, DayOfYear, Day, LongDate, ShortDate, DayAbbr, WeekDay,
    FillMode, Exact, Hour24, Hour12, IsoYear4, IsoYear3, IsoYear2, IsoYear1, IsoWeek, Julian, Minute, Month,
    MonthName, MonthAbbr, Quarter, RomanMonth, RoundYear4, RoundYear2, SecondsOfDay, Second, SignedYear,
    SignedSpelledYear, ShortTime, WeekOfYear, WeekOfMonth, Radix, YearComma, SpelledYear, Year4, Year3, Year2, Year1,
};

enum ElFlag : unsigned {
    Numeric = 1u << 0,    // a number: zero padded to its width, may take TH / SP
    Input = 1u << 1,      // TO_DATE reads it
    DateField = 1u << 2,  // a part of the date (not of the time): input must not end before it
};

struct ElementInfo {
    std::string_view name;
    El el;
    int width;  // numbers: digits; names: the padded width
    unsigned flags;
};

constexpr ElementInfo kElements[] = {
    {"A.D.", El::Era, 4, Input},
    {"A.M.", El::Meridian, 4, Input},
    {"AD", El::Era, 2, Input},
    {"AM", El::Meridian, 2, Input},
    {"B.C.", El::Era, 4, Input},
    {"BC", El::Era, 2, Input},
    {"CC", El::Century, 2, Numeric},
    {"D", El::WeekDay, 1, Numeric | Input},
    {"DAY", El::DayName, 9, Input},
    {"DD", El::Day, 2, Numeric | Input | DateField},
    {"DDD", El::DayOfYear, 3, Numeric | Input | DateField},
    {"DL", El::LongDate, 0, 0},
    {"DS", El::ShortDate, 0, 0},
    {"DY", El::DayAbbr, 3, Input},
    {"FM", El::FillMode, 0, Input},
    {"FX", El::Exact, 0, Input},
    {"HH", El::Hour12, 2, Numeric | Input},
    {"HH12", El::Hour12, 2, Numeric | Input},
    {"HH24", El::Hour24, 2, Numeric | Input},
    {"I", El::IsoYear1, 1, Numeric},
    {"IW", El::IsoWeek, 2, Numeric},
    {"IY", El::IsoYear2, 2, Numeric},
    {"IYY", El::IsoYear3, 3, Numeric},
    {"IYYY", El::IsoYear4, 4, Numeric},
    {"J", El::Julian, 7, Numeric | Input | DateField},
    {"MI", El::Minute, 2, Numeric | Input},
    {"MM", El::Month, 2, Numeric | Input | DateField},
    {"MON", El::MonthAbbr, 3, Input | DateField},
    {"MONTH", El::MonthName, 9, Input | DateField},
    {"P.M.", El::Meridian, 4, Input},
    {"PM", El::Meridian, 2, Input},
    {"Q", El::Quarter, 1, Numeric},
    {"RM", El::RomanMonth, 4, Input | DateField},
    {"RR", El::RoundYear2, 2, Numeric | Input | DateField},
    {"RRRR", El::RoundYear4, 4, Numeric | Input | DateField},
    {"SCC", El::SignedCentury, 2, Numeric},
    {"SS", El::Second, 2, Numeric | Input},
    {"SSSSS", El::SecondsOfDay, 5, Numeric | Input},
    {"SYEAR", El::SignedSpelledYear, 0, 0},
    {"SYYYY", El::SignedYear, 4, Numeric | Input | DateField},
    {"TS", El::ShortTime, 0, 0},
    {"W", El::WeekOfMonth, 1, Numeric},
    {"WW", El::WeekOfYear, 2, Numeric},
    {"X", El::Radix, 0, 0},
    {"Y", El::Year1, 1, Numeric | Input | DateField},
    {"Y,YYY", El::YearComma, 4, Numeric | Input | DateField},
    {"YEAR", El::SpelledYear, 0, 0},
    {"YY", El::Year2, 2, Numeric | Input | DateField},
    {"YYY", El::Year3, 3, Numeric | Input | DateField},
    {"YYYY", El::Year4, 4, Numeric | Input | DateField},
};

enum class Case { Upper, Initcap, Lower };
enum class Suffix { None, Th, Sp, SpTh };

struct Item {
    const ElementInfo* info = nullptr;  // null: text
    std::string text;                   // Text: the characters; elements: as written
    bool quoted = false;                // Text from "quoted text"
    Case letterCase = Case::Upper;
    Suffix suffix = Suffix::None;
    bool fm = false, fx = false;        // the modifiers in force here
};

struct DateModel {
    std::vector<Item> items;
};

Case caseOf(std::string_view written) {
    char letters[2] = {0, 0};
    int n = 0;
    for (char c : written)
        if (std::isalpha(static_cast<unsigned char>(c)) && n < 2) letters[n++] = c;
    if (n == 0 || std::islower(static_cast<unsigned char>(letters[0]))) return n ? Case::Lower : Case::Upper;
    if (n > 1 && std::islower(static_cast<unsigned char>(letters[1]))) return Case::Initcap;
    return Case::Upper;
}

bool isFormatPunct(char c) {
    return (c >= 0x20 && c < 0x7F && !std::isalnum(static_cast<unsigned char>(c)) && c != '"') || c == '\t' ||
           c == '\n' || c == '\r';
}

DateModel compileDateModel(std::string_view format) {
    DateModel m;
    const std::string u = toUpper(format);
    bool fm = false, fx = false;
    std::size_t i = 0;
    auto addText = [&](std::string_view t, bool quoted) {
        if (!quoted && !m.items.empty() && !m.items.back().info && !m.items.back().quoted) {
            m.items.back().text += t;
            return;
        }
        Item it;
        it.text = std::string(t);
        it.quoted = quoted;
        it.fm = fm;
        it.fx = fx;
        m.items.push_back(std::move(it));
    };
    while (i < u.size()) {
        const char c = u[i];
        if (c == '"') {
            std::size_t e = u.find('"', i + 1);
            if (e == std::string::npos) notRecognized();
            addText(format.substr(i + 1, e - i - 1), true);
            i = e + 1;
            continue;
        }
        const ElementInfo* best = nullptr;
        for (const ElementInfo& e : kElements)
            if (u.compare(i, e.name.size(), e.name) == 0 && (!best || e.name.size() > best->name.size())) best = &e;
        if (!best) {
            if (!isFormatPunct(c)) notRecognized();
            addText(format.substr(i, 1), false);
            ++i;
            continue;
        }
        Item it;
        it.info = best;
        it.text = std::string(format.substr(i, best->name.size()));
        it.letterCase = caseOf(it.text);
        i += best->name.size();
        if (best->el == El::FillMode) {
            fm = !fm;
            continue;
        }
        if (best->el == El::Exact) {
            fx = !fx;
            continue;
        }
        if (best->flags & Numeric) {
            if (u.compare(i, 4, "SPTH") == 0 || u.compare(i, 4, "THSP") == 0) {
                it.suffix = Suffix::SpTh;
                i += 4;
            } else if (u.compare(i, 2, "SP") == 0) {
                it.suffix = Suffix::Sp;
                i += 2;
            } else if (u.compare(i, 2, "TH") == 0) {
                it.suffix = Suffix::Th;
                i += 2;
            }
        }
        it.fm = fm;
        it.fx = fx;
        m.items.push_back(std::move(it));
    }
    return m;
}

// ---- names and numbers in words ----

constexpr std::array<std::string_view, 12> kMonthNames = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                          "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr std::array<std::string_view, 7> kDayNames = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                       "THURSDAY", "FRIDAY", "SATURDAY"};
constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX",  "X",  "XI", "XII"};

std::string spell(long long n) {
    static const char* const ones[] = {"ZERO",    "ONE",     "TWO",       "THREE",    "FOUR",     "FIVE",    "SIX",
                                       "SEVEN",   "EIGHT",   "NINE",      "TEN",      "ELEVEN",   "TWELVE",  "THIRTEEN",
                                       "FOURTEEN", "FIFTEEN", "SIXTEEN",  "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
    static const char* const tens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
    if (n < 0) return "MINUS " + spell(-n);
    if (n < 20) return ones[n];
    if (n < 100) return std::string(tens[n / 10]) + (n % 10 ? std::string("-") + ones[n % 10] : "");
    auto group = [&](long long unit, const char* word) {
        std::string out = spell(n / unit);
        out.push_back(' ');
        out += word;
        if (n % unit) {
            out.push_back(' ');
            out += spell(n % unit);
        }
        return out;
    };
    if (n < 1000) return group(100, "HUNDRED");
    if (n < 1000000) return group(1000, "THOUSAND");
    if (n < 1000000000) return group(1000000, "MILLION");
    return group(1000000000, "BILLION");
}

// TWENTY-ONE -> TWENTY-FIRST
std::string spellOrdinal(long long n) {
    std::string s = spell(n);
    std::size_t cut = s.find_last_of(" -") + 1;  // npos + 1 == 0
    std::string last = s.substr(cut);
    static const std::pair<const char*, const char*> irregular[] = {
        {"ONE", "FIRST"}, {"TWO", "SECOND"}, {"THREE", "THIRD"}, {"FIVE", "FIFTH"},
        {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"}, {"TWELVE", "TWELFTH"}};
    for (const auto& [word, ordinal] : irregular)
        if (last == word) return s.substr(0, cut) + ordinal;
    if (last.back() == 'Y') return s.substr(0, cut) + last.substr(0, last.size() - 1) + "IETH";
    return s + "TH";
}

// A year in words as Oracle's YEAR says it: 1998 NINETEEN NINETY-EIGHT, 2005 TWO THOUSAND FIVE.
std::string spellYear(int year) {
    const long long y = std::abs(year);
    const long long hi = y / 100, lo = y % 100;
    if (y >= 1000 && y % 1000 == 0) return spell(y / 1000) + " THOUSAND";
    if (y >= 1000 && hi % 10 == 0 && lo < 10) return spell(hi / 10) + " THOUSAND " + spell(lo);
    if (hi == 0) return spell(lo);
    if (lo == 0) return spell(hi) + " HUNDRED";
    return spell(hi) + " " + spell(lo);
}

const char* ordinalSuffix(long long n) {
    const long long t = std::abs(n) % 100;
    if (t >= 11 && t <= 13) return "TH";
    switch (std::abs(n) % 10) {
        case 1: return "ST";
        case 2: return "ND";
        case 3: return "RD";
        default: return "TH";
    }
}

std::string applyCase(std::string s, Case c) {
    bool start = true;
    for (char& ch : s) {
        const bool alpha = std::isalpha(static_cast<unsigned char>(ch)) != 0;
        if (c == Case::Lower || (c == Case::Initcap && !start)) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        else ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // each word starts a capital: Twenty-One; a digit starts a word too (3rd)
        start = !alpha && !std::isdigit(static_cast<unsigned char>(ch));
    }
    return s;
}

// ---- calendar ----

constexpr long long kJulianOfDayZero = 2415019;  // Julian day number of 1899-12-30

int dayOfYear(const DateParts& p) {
    return static_cast<int>(dayNumber(p.year, p.month, p.day) - dayNumber(p.year, 1, 1)) + 1;
}

// ISO 8601: weeks start on Monday; week 1 holds the year's first Thursday.
void isoWeek(double v, int& isoYear, int& week) {
    const double day = std::floor(v);
    const int mondayBased = (weekday(day) + 6) % 7;  // 0 Monday
    const double thursday = day - mondayBased + 3;
    const DateParts t = dateParts(thursday);
    isoYear = t.year;
    week = (dayOfYear(t) - 1) / 7 + 1;
}

// ---- output ----

std::string padded(long long value, int width, bool fm) {
    char buf[32];
    if (fm) std::snprintf(buf, sizeof buf, "%lld", value);
    else std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

long long numericValue(El el, const DateParts& p, double v) {
    const long long year = p.year;
    switch (el) {
        case El::Year4:
        case El::RoundYear4:
        case El::SignedYear:
        case El::YearComma: return std::llabs(year);
        case El::Year3: return std::llabs(year) % 1000;
        case El::Year2:
        case El::RoundYear2: return std::llabs(year) % 100;
        case El::Year1: return std::llabs(year) % 10;
        case El::Century:
        case El::SignedCentury: return (std::llabs(year) + 99) / 100;
        case El::Quarter: return (p.month - 1) / 3 + 1;
        case El::Month: return p.month;
        case El::WeekOfYear: return (dayOfYear(p) - 1) / 7 + 1;
        case El::WeekOfMonth: return (p.day - 1) / 7 + 1;
        case El::DayOfYear: return dayOfYear(p);
        case El::Day: return p.day;
        case El::WeekDay: return weekday(v) + 1;  // Sunday is day 1 in the America territory
        case El::Julian: return static_cast<long long>(std::floor(v)) + kJulianOfDayZero;
        case El::Hour24: return p.hour;
        case El::Hour12: return p.hour % 12 == 0 ? 12 : p.hour % 12;
        case El::Minute: return p.minute;
        case El::Second: return p.second;
        case El::SecondsOfDay: return p.hour * 3600 + p.minute * 60 + p.second;
        case El::IsoWeek:
        case El::IsoYear4:
        case El::IsoYear3:
        case El::IsoYear2:
        case El::IsoYear1: {
            int isoYear, week;
            isoWeek(v, isoYear, week);
            if (el == El::IsoWeek) return week;
            static const long long mod[] = {10000, 1000, 100, 10};
            return std::llabs(isoYear) % mod[static_cast<int>(el) - static_cast<int>(El::IsoYear4)];
        }
        default: return 0;
    }
}

std::string formatNumeric(const Item& it, const DateParts& p, double v) {
    const El el = it.info->el;
    const long long n = numericValue(el, p, v);
    if (it.suffix == Suffix::Sp || it.suffix == Suffix::SpTh)
        return applyCase(it.suffix == Suffix::Sp ? spell(n) : spellOrdinal(n), it.letterCase);
    std::string out;
    if (el == El::SignedYear || el == El::SignedCentury) {
        if (p.year < 0) out += '-';
        else if (!it.fm) out += ' ';
    }
    if (el == El::YearComma) {
        std::string digits = padded(n, 4, it.fm);
        if (digits.size() > 3) digits.insert(digits.end() - 3, ',');
        out += digits;
    } else {
        out += padded(n, it.info->width, it.fm);
    }
    if (it.suffix == Suffix::Th) out += applyCase(ordinalSuffix(n), it.letterCase == Case::Upper ? Case::Upper : Case::Lower);
    return out;
}

std::string padName(std::string_view name, int width, bool fm) {
    std::string s(name);
    if (!fm && static_cast<int>(s.size()) < width) s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

std::string formatItem(const Item& it, const DateParts& p, double v) {
    const El el = it.info->el;
    if (it.info->flags & Numeric) return formatNumeric(it, p, v);
    const bool dots = it.info->name.find('.') != std::string_view::npos;
    switch (el) {
        case El::MonthName: return applyCase(padName(kMonthNames[p.month - 1], 9, it.fm), it.letterCase);
        case El::MonthAbbr: return applyCase(std::string(kMonthNames[p.month - 1].substr(0, 3)), it.letterCase);
        case El::DayName: return applyCase(padName(kDayNames[weekday(v)], 9, it.fm), it.letterCase);
        case El::DayAbbr: return applyCase(std::string(kDayNames[weekday(v)].substr(0, 3)), it.letterCase);
        case El::RomanMonth: return applyCase(padName(kRomanMonths[p.month - 1], 4, it.fm), it.letterCase);
        case El::Meridian: {
            const bool am = p.hour < 12;
            return applyCase(dots ? (am ? "A.M." : "P.M.") : (am ? "AM" : "PM"), it.letterCase);
        }
        case El::Era: {
            const bool ad = p.year > 0;
            return applyCase(dots ? (ad ? "A.D." : "B.C.") : (ad ? "AD" : "BC"), it.letterCase);
        }
        case El::SpelledYear: return applyCase(spellYear(p.year), it.letterCase);
        case El::SignedSpelledYear: {
            std::string out(1, p.year < 0 ? '-' : ' ');
            out += applyCase(spellYear(p.year), it.letterCase);
            return out;
        }
        case El::Radix: return ".";
        // the America territory's long and short date and short time
        case El::LongDate: return formatDate(v, "fmDay, Month dd, yyyy");
        case El::ShortDate: return formatDate(v, "fmMM/DD/RRRR");
        case El::ShortTime: return formatDate(v, "fmHH:MI:SS AM");
        default: return {};
    }
}

std::string formatWith(const DateModel& m, double v) {
    const DateParts p = dateParts(v);
    std::string out;
    for (const Item& it : m.items) out += it.info ? formatItem(it, p, v) : it.text;
    return out;
}

}  // namespace

std::string formatDate(double v, std::string_view format) {
    const auto model = compiledModel<DateModel, compileDateModel>(format);
    return formatWith(*model, v);
}

// ---- input ----

namespace {

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasYear = false, hasMonth = false, hasDay = false;
    int dayOfYear = 0;
    long long julian = 0;
    int secondsOfDay = -1;
    int meridian = 0;  // 1 AM, 2 PM
    bool bc = false;
    bool hour12 = false;
};

// The elements TO_DATE cannot take twice or together (Oracle's ORA-018xx checks of an input model).
void checkInputModel(const DateModel& m) {
    int years = 0, months = 0, hours = 0, weekdays = 0, meridians = 0, eras = 0;
    bool dotMeridian = false, plainMeridian = false, dotEra = false, plainEra = false, hour24 = false, julian = false,
         dayOfYear = false, signedYear = false;
    std::vector<El> seen;
    for (const Item& it : m.items) {
        if (!it.info) continue;
        const El el = it.info->el;
        if (!(it.info->flags & Input) || it.suffix != Suffix::None)
            throw Error(1820, "format code cannot appear in date input format");
        const bool dots = it.info->name.find('.') != std::string_view::npos;
        switch (el) {
            case El::Year4: case El::Year3: case El::Year2: case El::Year1: case El::RoundYear2: case El::RoundYear4:
            case El::YearComma: ++years; break;
            case El::SignedYear: ++years; signedYear = true; break;
            case El::Month: case El::MonthAbbr: case El::MonthName: case El::RomanMonth: ++months; break;
            case El::Hour24: ++hours; hour24 = true; break;
            case El::Hour12: ++hours; break;
            case El::WeekDay: case El::DayAbbr: case El::DayName: ++weekdays; break;
            case El::Meridian: ++meridians; (dots ? dotMeridian : plainMeridian) = true; break;
            case El::Era: ++eras; (dots ? dotEra : plainEra) = true; break;
            case El::Julian: julian = true; break;
            case El::DayOfYear: dayOfYear = true; break;
            default: break;
        }
        for (El s : seen)
            if (s == el && el != El::Meridian && el != El::Era) throw Error(1810, "format code appears twice");
        seen.push_back(el);
    }
    if (years > 1) throw Error(1812, "year may only be specified once");
    if (months > 1) throw Error(1816, "month may only be specified once");
    if (hours > 1) throw Error(1813, "hour may only be specified once");
    if (weekdays > 1) throw Error(1817, "day of week may only be specified once");
    if (dotMeridian && plainMeridian) throw Error(1814, "AM/PM conflicts with use of A.M./P.M.");
    if (dotEra && plainEra) throw Error(1815, "BC/AD conflicts with use of B.C./A.D.");
    if (meridians > 1 || eras > 1) throw Error(1810, "format code appears twice");
    if (hour24 && meridians) throw Error(1818, "'HH24' precludes use of meridian indicator");
    if (julian && dayOfYear) throw Error(1811, "Julian date precludes use of day of year");
    if (signedYear && eras) throw Error(1819, "signed year precludes use of BC/AD");
}

class DateReader {
public:
    DateReader(const DateModel& m, std::string_view text) : m_(m), t_(text) {}

    Fields read() {
        skipBlanks();  // leading blanks never count
        for (std::size_t k = 0; k < m_.items.size(); ++k) {
            const Item& it = m_.items[k];
            if (i_ >= t_.size()) {
                // the input may stop before the time; not before a part of the date
                for (std::size_t r = k; r < m_.items.size(); ++r)
                    if (m_.items[r].info && (m_.items[r].info->flags & DateField))
                        throw Error(1840, "input value not long enough for date format");
                break;
            }
            if (!it.info) readText(it);
            else readElement(it, k + 1 < m_.items.size() ? &m_.items[k + 1] : nullptr);
        }
        skipBlanks();
        if (i_ < t_.size()) throw Error(1830, "date format picture ends before converting entire input string");
        return f_;
    }

private:
    [[noreturn]] static void literalMismatch() { throw Error(1861, "literal does not match format string"); }
    [[noreturn]] static void notNumeric() {
        throw Error(1858, "a non-numeric character was found where a numeric was expected");
    }

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
    void skipBlanks() {
        while (i_ < t_.size() && blank(t_[i_])) ++i_;
    }

    void readText(const Item& it) {
        if (it.fx) {
            // format exact: the same characters
            if (t_.compare(i_, it.text.size(), it.text) != 0) literalMismatch();
            i_ += it.text.size();
            return;
        }
        if (it.quoted) {
            skipBlanks();
            for (char c : it.text) {
                if (blank(c)) {
                    skipBlanks();
                    continue;
                }
                if (i_ >= t_.size() || std::toupper(static_cast<unsigned char>(t_[i_])) != std::toupper(static_cast<unsigned char>(c)))
                    literalMismatch();
                ++i_;
            }
            return;
        }
        // punctuation: any punctuation of the input stands for it, blanks around are free, and it may be
        // left out (numbers then give all their digits)
        skipBlanks();
        for (char c : it.text) {
            if (blank(c)) continue;
            if (i_ < t_.size() && !blank(t_[i_]) && !alnum(t_[i_])) ++i_;
            skipBlanks();
        }
    }

    // Up to maxDigits digits (exactly that many under FX without FM); sign allowed for a signed year.
    long long number(const Item& it, int maxDigits, bool sign = false) {
        if (!it.fx) skipBlanks();
        bool negative = false;
        if (sign && i_ < t_.size() && (t_[i_] == '-' || t_[i_] == '+')) negative = t_[i_++] == '-';
        long long v = 0;
        int n = 0;
        while (i_ < t_.size() && n < maxDigits && t_[i_] >= '0' && t_[i_] <= '9') {
            v = v * 10 + (t_[i_++] - '0');
            ++n;
        }
        if (n == 0) notNumeric();
        digits_ = n;
        if (it.fx && !it.fm && n != it.info->width)
            throw Error(1862, "the numeric value does not match the length of the format item");
        return negative ? -v : v;
    }

    // Which of the names (any case) stands at the input, in full or by its first three letters, or -1.
    int name(const std::string_view* names, int count) {
        skipBlanks();
        auto at = [&](std::string_view w) {
            if (t_.size() - i_ < w.size()) return false;
            for (std::size_t c = 0; c < w.size(); ++c)
                if (std::toupper(static_cast<unsigned char>(t_[i_ + c])) != w[c]) return false;
            return true;
        };
        for (int k = 0; k < count; ++k)
            if (at(names[k])) {
                i_ += names[k].size();
                return k;
            }
        for (int k = 0; k < count; ++k) {
            std::string_view abbreviation = names[k].substr(0, 3);
            // an abbreviation is a whole word: "Febuary" is no month
            if (at(abbreviation) &&
                (i_ + 3 >= t_.size() || !std::isalpha(static_cast<unsigned char>(t_[i_ + 3])))) {
                i_ += 3;
                return k;
            }
        }
        return -1;
    }

    // One of the words (case ignored) at the input: its position, or -1.
    int word(std::initializer_list<std::string_view> words) {
        skipBlanks();
        int k = 0;
        for (std::string_view w : words) {
            if (t_.size() - i_ >= w.size()) {
                bool same = true;
                for (std::size_t c = 0; c < w.size() && same; ++c)
                    same = std::toupper(static_cast<unsigned char>(t_[i_ + c])) == w[c];
                if (same) {
                    i_ += w.size();
                    return k;
                }
            }
            ++k;
        }
        return -1;
    }

    void setYear(long long y) {
        f_.year = static_cast<int>(y);
        f_.hasYear = true;
    }

    // Two digits of RR: the century chosen so that the year is within 50 years of now.
    static int roundYear(int yy) {
        const int now = currentYear();
        const int century = now - now % 100;
        if (now % 100 < 50) return yy < 50 ? century + yy : century - 100 + yy;
        return yy < 50 ? century + 100 + yy : century + yy;
    }

    // A number of the element between lo and hi, else Oracle's error for it.
    int ranged(const Item& it, int maxDigits, long long lo, long long hi, int code, const char* message) {
        const long long v = number(it, maxDigits);
        if (v < lo || v > hi) throw Error(code, message);
        return static_cast<int>(v);
    }

    // The year of this century (millennium, decade) that ends in the digits given.
    static long long yearEndingIn(long long digits, int modulus) {
        const int now = currentYear();
        return now - now % modulus + digits;
    }

    static int currentYear() {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        return tm.tm_year + 1900;
    }

    void readElement(const Item& it, const Item* next) {
        const El el = it.info->el;
        // a two-digit year element takes four digits too, unless another number follows it directly
        const bool nextIsNumber = next && next->info && (next->info->flags & Numeric);
        switch (el) {
            case El::Year4: setYear(number(it, 4)); break;
            case El::SignedYear: setYear(number(it, 4, true)); break;
            case El::YearComma: {
                long long thousands = number(it, 1);
                if (i_ < t_.size() && t_[i_] == ',') ++i_;
                setYear(thousands * 1000 + number(it, 3));
                break;
            }
            case El::Year3: setYear(yearEndingIn(number(it, 3), 1000)); break;
            case El::Year1: setYear(yearEndingIn(number(it, 1), 10)); break;
            case El::Year2:
            case El::RoundYear2:
            case El::RoundYear4: {
                long long y = number(it, el == El::RoundYear4 || (!it.fx && !nextIsNumber) ? 4 : 2);
                if (digits_ > 2) setYear(y);
                else if (el == El::Year2) setYear(yearEndingIn(y, 100));
                else setYear(roundYear(static_cast<int>(y)));
                break;
            }
            case El::Month:
                if (!it.fx && i_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[i_]))) {
                    readMonthName();  // MM takes a month's name too
                    break;
                }
                f_.month = ranged(it, 2, 1, 12, 1843, "not a valid month");
                f_.hasMonth = true;
                break;
            case El::MonthName:
            case El::MonthAbbr: readMonthName(); break;
            case El::RomanMonth: {
                // the longest numeral first: VIII before V
                int found = -1;
                std::size_t longest = 0;
                skipBlanks();
                for (int k = 0; k < 12; ++k) {
                    std::string_view r = kRomanMonths[static_cast<std::size_t>(k)];
                    if (r.size() <= longest || t_.size() - i_ < r.size()) continue;
                    bool same = true;
                    for (std::size_t c = 0; c < r.size() && same; ++c)
                        same = std::toupper(static_cast<unsigned char>(t_[i_ + c])) == r[c];
                    if (same) {
                        found = k;
                        longest = r.size();
                    }
                }
                if (found < 0) throw Error(1843, "not a valid month");
                i_ += longest;
                f_.month = found + 1;
                f_.hasMonth = true;
                break;
            }
            case El::Day:
                f_.day = ranged(it, 2, 1, 31, 1847, "day of month must be between 1 and last day of month");
                f_.hasDay = true;
                break;
            case El::DayOfYear:
                f_.dayOfYear = ranged(it, 3, 1, 366, 1848, "day of year must be between 1 and 365 (366 for leap year)");
                break;
            case El::WeekDay: ranged(it, 1, 1, 7, 1846, "not a valid day of the week"); break;
            case El::DayName:
            case El::DayAbbr:
                if (name(kDayNames.data(), 7) < 0) throw Error(1846, "not a valid day of the week");
                break;
            case El::Julian: f_.julian = ranged(it, 7, 1, 5373484, 1854, "julian date must be between 1 and 5373484"); break;
            case El::Hour24: f_.hour = ranged(it, 2, 0, 23, 1850, "hour must be between 0 and 23"); break;
            case El::Hour12:
                f_.hour = ranged(it, 2, 1, 12, 1849, "hour must be between 1 and 12");
                f_.hour12 = true;
                break;
            case El::Minute: f_.minute = ranged(it, 2, 0, 59, 1851, "minutes must be between 0 and 59"); break;
            case El::Second: f_.second = ranged(it, 2, 0, 59, 1852, "seconds must be between 0 and 59"); break;
            case El::SecondsOfDay:
                f_.secondsOfDay = ranged(it, 5, 0, 86399, 1853, "seconds in day must be between 0 and 86399");
                break;
            case El::Meridian: {
                int w = word({"A.M.", "P.M.", "AM", "PM"});
                if (w < 0) throw Error(1855, "AM/A.M. or PM/P.M. required");
                f_.meridian = w % 2 == 0 ? 1 : 2;
                break;
            }
            case El::Era: {
                int w = word({"A.D.", "B.C.", "AD", "BC"});
                if (w < 0) throw Error(1856, "BC/B.C. or AD/A.D. required");
                f_.bc = w % 2 == 1;
                break;
            }
            default: break;
        }
    }

    void readMonthName() {
        int k = name(kMonthNames.data(), 12);
        if (k < 0) throw Error(1843, "not a valid month");
        f_.month = k + 1;
        f_.hasMonth = true;
    }

    const DateModel& m_;
    std::string_view t_;
    std::size_t i_ = 0;
    int digits_ = 0;  // of the last number read
    Fields f_;
};

}  // namespace

double parseDate(std::string_view text, std::string_view format) {
    const auto model = compiledModel<DateModel, compileDateModel>(format);
    checkInputModel(*model);
    Fields f = DateReader(*model, text).read();
    // what the input does not give: the current year and month, the first day, midnight
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int year = f.hasYear ? f.year : tm.tm_year + 1900;
    if (f.bc) year = -year;
    int month = f.hasMonth ? f.month : tm.tm_mon + 1;
    int day = f.hasDay ? f.day : 1;
    if (year == 0 || year < -4712 || year > 9999) throw Error(1841, "(full) year must be between -4713 and +9999, and not be 0");
    double date;
    if (f.julian) {
        date = static_cast<double>(f.julian - kJulianOfDayZero);
        const DateParts p = dateParts(date);
        if (f.hasYear && p.year != year) throw Error(1831, "year conflicts with Julian date");
        if (f.hasMonth && p.month != month) throw Error(1833, "month conflicts with Julian date");
        if (f.hasDay && p.day != day) throw Error(1834, "day of month conflicts with Julian date");
    } else if (f.dayOfYear) {
        const int days = daysInMonth(year, 2) == 29 ? 366 : 365;
        if (f.dayOfYear > days) throw Error(1848, "day of year must be between 1 and 365 (366 for leap year)");
        date = dayNumber(year, 1, 1) + f.dayOfYear - 1;
    } else {
        if (day > daysInMonth(year, month)) throw Error(1839, "date not valid for month specified");
        date = dayNumber(year, month, day);
    }
    int hour = f.hour;
    if (f.hour12 && f.meridian) hour = hour % 12 + (f.meridian == 2 ? 12 : 0);
    int seconds = hour * 3600 + f.minute * 60 + f.second;
    if (f.secondsOfDay >= 0) seconds = f.secondsOfDay;
    return date + seconds / 86400.0;
}

}  // namespace oracle::sql
