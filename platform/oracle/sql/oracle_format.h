#pragma once
// Oracle conversions shared by the translator and the SQL functions: DATE day numbers (days since
// 1899-12-30, time as fraction), date and number format models, implicit number <-> text, and the
// NLS argument of TO_CHAR / TO_NUMBER / TO_DATE. The language is American English and the territory
// America, Oracle's defaults; the NLS argument changes the numeric characters and the currencies.

#include <string>
#include <string_view>

namespace oracle::sql {

double dayNumber(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
struct DateParts {
    int year, month, day, hour, minute, second;
};
DateParts dateParts(double dayNumber);  // rounded to the second
int daysInMonth(int year, int month);
// Day of the week of a day number: 0 Sunday ... 6 Saturday.
int weekday(double dayNumber);
// The day of the week a name stands for (0 Sunday): the full English name, or its first three letters
// followed by anything (NEXT_DAY's rule), any case. Raises ORA-01846.
int weekdayOfName(std::string_view name);

// The NLS argument of the conversion functions: 'NLS_NUMERIC_CHARACTERS = ''dg'' NLS_CURRENCY =
// ''text'' NLS_ISO_CURRENCY = territory NLS_DUAL_CURRENCY = ''text''' for numbers,
// 'NLS_DATE_LANGUAGE = language' for dates. Raises ORA-12702 for anything else.
struct NlsSettings {
    char decimal = '.';
    char group = ',';
    std::string currency = "$";      // L
    std::string isoCurrency = "USD"; // C
    std::string dualCurrency = "$";  // U
};
NlsSettings numberNls(std::string_view nls);
void checkDateNls(std::string_view nls);

// TO_DATE: raises ORA-01820/01821 for a bad model and ORA-018xx for input that does not fit it.
double parseDate(std::string_view text, std::string_view format);
// TO_CHAR of a date; raises ORA-01821 for an element it does not know.
std::string formatDate(double dayNumber, std::string_view format);

// Implicit conversion of a number to text, as Oracle writes it (".5", "-1.25", "10").
std::string numberToText(double v);
// Implicit conversion of text to a number (blanks around allowed); false when it is not one.
bool textToNumber(std::string_view text, double& out);
// TO_NUMBER(text, format, nls): format may be empty. Raises ORA-01722 for text that does not fit,
// ORA-01481 for a bad model.
double parseNumber(std::string_view text, std::string_view format, std::string_view nls);
// TO_CHAR of a number with a format model; nls is the NLS argument or empty. Raises ORA-01481 for a
// bad model.
std::string formatNumber(double v, std::string_view format, std::string_view nls);

}  // namespace oracle::sql
