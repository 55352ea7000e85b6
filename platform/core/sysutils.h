#pragma once
// Runtime routines with the exact semantics the system relies on (trimming, case, number and date
// text). Regional settings come from FormatSettings, never from the process locale.
// Thread contract: pure functions; FormatSettings::instance() is read-mostly and set at load.

#include <QString>
#include <cstdint>

namespace rtl {

struct FormatSettings {
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");

    // The library's own settings (Brazilian defaults; the library sets the short date format at load).
    static FormatSettings& instance();
};

// Trim: removes leading and trailing characters <= U+0020 (blanks and control characters).
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// ASCII-only case change: only a-z / A-Z change; accented letters stay.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
// Full-alphabet case change: every letter (accented ones too), one character for one, as the
// database's UPPER and LOWER change it.
QString AnsiUpperCase(const QString& s);
QString AnsiLowerCase(const QString& s);
bool SameText(const QString& a, const QString& b);  // ASCII case-insensitive equality

QString IntToStr(std::int64_t v);
std::int64_t StrToInt64(const QString& s);  // raises EConvertError "'s' is not a valid integer value"
int StrToInt(const QString& s);
int StrToIntDef(const QString& s, int def);
bool TryStrToInt(const QString& s, int& out);
double StrToFloat(const QString& s,
                  const FormatSettings& fs =
                      FormatSettings::instance());  // EConvertError "'s' is not a valid floating point value"
double StrToFloatDef(const QString& s, double def, const FormatSettings& fs = FormatSettings::instance());
bool TryStrToFloat(const QString& s, double& out, const FormatSettings& fs = FormatSettings::instance());

// General decimal form, 15 significant digits, no thousands separator; a whole number prints without
// decimals.
QString FloatToStr(double v, const FormatSettings& fs = FormatSettings::instance());
// Numeric masks: '0' digit always written, '#' digit when significant, '.' decimal point, ',' thousands
// grouping, other characters literal; a mask never truncates the integer part.
QString FormatFloat(const QString& mask, double v, const FormatSettings& fs = FormatSettings::instance());

// Dates are day numbers since 1899-12-30 with the time of day as fraction.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec = 0);
void DecodeDate(double dt, int& year, int& month, int& day);
void DecodeTime(double dt, int& hour, int& minute, int& second, int& msec);
double Now();   // local clock
double Date();  // local date, time dropped
QString DateToStr(double dt, const FormatSettings& fs = FormatSettings::instance());  // short date format
QString DateTimeToStr(
    double dt, const FormatSettings& fs = FormatSettings::instance());  // date, then time when not midnight
double StrToDate(
    const QString& s,
    const FormatSettings& fs = FormatSettings::instance());  // EConvertError "'s' is not a valid date"
// A date, optionally followed by a blank and a time h:n[:s[.z]]; EConvertError "'s' is not a valid date and
// time".
double StrToDateTime(const QString& s, const FormatSettings& fs = FormatSettings::instance());
// Patterns as the runtime knows them: d dd m mm yy yyyy h hh n nn s ss z zzz, "/" ":" separators, quoted
// text, and "ddmmyy" style letters in any case (FormatDateTime("DDMMYY_HH_NN_SS", ...)).
QString FormatDateTime(const QString& pattern, double dt,
                       const FormatSettings& fs = FormatSettings::instance());

}  // namespace rtl
