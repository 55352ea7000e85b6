#pragma once
// Oracle conversions shared by the translator and the SQL functions: DATE day numbers (days since
// 1899-12-30, time as fraction), date and number format models, implicit number <-> text.

#include <string>
#include <string_view>

namespace oracle::sql {

double dayNumber(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
struct DateParts {
    int year, month, day, hour, minute, second;
};
DateParts dateParts(double dayNumber);  // rounded to the second
int daysInMonth(int year, int month);

// TO_DATE: raises Error ORA-01858/01861/01843/01847/01850/01851/01852/01830/01841/01821.
double parseDate(std::string_view text, std::string_view format);
// TO_CHAR of a date; raises ORA-01821 for an element it does not know.
std::string formatDate(double dayNumber, std::string_view format);

// Implicit conversion of a number to text, as Oracle writes it (".5", "-1.25", "10").
std::string numberToText(double v);
// Implicit conversion of text to a number (blanks around allowed); false when it is not one.
bool textToNumber(std::string_view text, double& out);
// TO_NUMBER(text, format, nls): format may be empty. Raises ORA-01722.
double parseNumber(std::string_view text, std::string_view format, std::string_view nls);
// TO_CHAR of a number with a format model (9 0 D G , . FM S MI); nls is the
// "NLS_NUMERIC_CHARACTERS='dg'" argument or empty. Raises ORA-01481 for a bad model.
std::string formatNumber(double v, std::string_view format, std::string_view nls);

}  // namespace oracle::sql
