/*
 * Tests the rtl runtime routines against fixed expected text and values: trimming and case change,
 * integer and float parsing and printing, numeric masks, day-number dates and their text forms,
 * then the exception classes and the per-thread export error channel. Most tests are tables of
 * cases run in a loop under SCOPED_TRACE, so a failure names the input that broke. Text forms rely
 * on FormatSettings::instance() holding comma decimals, dot thousands and dd/mm/yyyy order. Two
 * tests move the Qt default locale or the C process locale elsewhere to show that the output does
 * not follow them.
 */
#include "platform/core/sysutils.h"
#include "platform/core/exceptions.h"
#include "platform/core/export_error.h"
#include "testing/helpers.h"
#include "testing/qt_printers.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace rtl;

namespace {

// Expects fn to raise exception type E with exactly this message.
template <class E, class Fn>
void expectError(Fn fn, const QString& message) {
    // If fn returns normally the failure is recorded and the test goes on; an exception of a type
    // other than E is not caught here and leaves the test, which gtest reports as a failure.
    try {
        fn();
        ADD_FAILURE() << "no exception; expected: " << message.toStdString();
    } catch (const E& e) {
        // Only the message is compared, and E may be a base class of what was thrown, since a
        // catch by reference also matches derived types.
        EXPECT_EQ(e.message(), message);
    }
}

// A QLocale default unlike the library's settings, restored afterwards: nothing here may depend on it.
class ForeignLocale {
public:
    // The current default is saved before it is replaced, so the destructor puts back whatever the
    // process had rather than some fixed locale.
    ForeignLocale() : saved_(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Restoring in the destructor means an ASSERT that returns early from the test still leaves
    // the default as it was.
    ~ForeignLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

}  // namespace

// The cases pin the boundary at U+0020: U+0001 and U+001F are stripped, the no-break space U+00A0
// lies above it and stays, and blanks inside the text, such as the CR LF in "a\r\nb", are never
// touched. Text made only of blanks trims to empty from either side.
TEST(Trim, RemovesBlanksAndControlCharactersOnly) {
    struct Case {
        QString in, both, left, right;
    } cases[] = {
        {"  a b \t\r\n", "a b", "a b \t\r\n", "  a b"},
        {QString::fromUtf16(u"\x01x\x1f"), "x", QString::fromUtf16(u"x\x1f"), QString::fromUtf16(u"\x01x")},
        {"", "", "", ""},
        {"   ", "", "", ""},
        {QString::fromUtf16(u"\u00A0x\u00A0"), QString::fromUtf16(u"\u00A0x\u00A0"),
         QString::fromUtf16(u"\u00A0x\u00A0"), QString::fromUtf16(u"\u00A0x\u00A0")},
        {"a\r\nb", "a\r\nb", "a\r\nb", "a\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Trim(c.in), c.both);
        EXPECT_EQ(TrimLeft(c.in), c.left);
        EXPECT_EQ(TrimRight(c.in), c.right);
    }
}

// UpperCase and LowerCase touch only a-z and A-Z, so ç, ã and ÿ pass through, while the Ansi
// versions map accented letters as well.
TEST(CaseChange, AsciiOnlyVersusLocaleAware) {
    EXPECT_EQ(UpperCase(u"ação abc ÿ"_qs), u"AçãO ABC ÿ"_qs);
    EXPECT_EQ(LowerCase(u"ÇÃO ABC"_qs), u"ÇÃo abc"_qs);
    EXPECT_EQ(AnsiUpperCase(u"ação abc"_qs), u"AÇÃO ABC"_qs);
    EXPECT_EQ(AnsiLowerCase(u"ÇÃO ABC"_qs), u"ção abc"_qs);
    // Character by character, as the database's UPPER and LOWER: a letter never becomes two, so the
    // text keeps its length and meets the column's case (ß stays, ÿ becomes Ÿ, 𐐨 its capital).
    EXPECT_EQ(AnsiUpperCase(u"indústria são joão ß ÿ 𐐨"_qs), u"INDÚSTRIA SÃO JOÃO ß Ÿ 𐐀"_qs);
    // Lowering reverses each mapping above, including the letter outside the basic plane, which
    // QString holds as a surrogate pair.
    EXPECT_EQ(AnsiLowerCase(u"INDÚSTRIA SÃO JOÃO Ÿ 𐐀"_qs), u"indústria são joão ÿ 𐐨"_qs);
    // SameText is ASCII-only as well, so ç and Ç differ, and strings of different lengths never
    // match.
    EXPECT_TRUE(SameText("Data_Base", "DATA_BASE"));
    EXPECT_FALSE(SameText(u"ç"_qs, u"Ç"_qs));
    EXPECT_FALSE(SameText("abc", "abcd"));
}

// Leading blanks are accepted but trailing ones are not ("  42" parses, "12 " fails). The $ and 0x
// prefixes read hexadecimal, so $FF is 255 and 0x10 is 16. StrToInt keeps the 32-bit range:
// 2147483647 and -2147483648 parse, while 2147483648 raises.
TEST(Integers, ParsesTheRuntimesFormsAndRejectsTheRest) {
    struct Ok {
        QString in;
        std::int64_t value;
    } good[] = {{"123", 123},
                {"  42", 42},
                {"-7", -7},
                {"+7", 7},
                {"$FF", 255},
                {"0x10", 16},
                {"0", 0},
                {"2147483647", 2147483647},
                {"-2147483648", -2147483648LL}};
    // Each good input goes through all three integer readers, which must agree on the value.
    for (const Ok& c : good) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(StrToInt(c.in), c.value);
        EXPECT_EQ(StrToInt64(c.in), c.value);
        int v = 0;
        EXPECT_TRUE(TryStrToInt(c.in, v));
        EXPECT_EQ(v, c.value);
    }
    // Each bad input must raise with itself quoted, make StrToIntDef return the default -99 and
    // make TryStrToInt return false; what TryStrToInt leaves in v on failure is not checked.
    for (const QString bad : {"12 ", "", " ", "1.5", "1,5", "abc", "12a", "-", "$", "2147483648", "--1"}) {
        SCOPED_TRACE(bad.toStdString());
        expectError<EConvertError>([&] { StrToInt(bad); }, "'" + bad + "' is not a valid integer value");
        EXPECT_EQ(StrToIntDef(bad, -99), -99);
        int v = 5;
        EXPECT_FALSE(TryStrToInt(bad, v));
    }
    // StrToInt64 accepts the full 64-bit range, and one past INT64_MAX raises with the same
    // message as StrToInt.
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    expectError<EConvertError>([] { StrToInt64("9223372036854775808"); },
                               "'9223372036854775808' is not a valid integer value");
    EXPECT_EQ(IntToStr(-1234567890123LL), "-1234567890123");
}

// With the default comma decimal mark, "1.5" and "1.000,5" are rejected, so a thousands separator
// is never accepted on input. A mark with digits on only one side (",5" or "5,") parses, a lone
// mark does not, and blanks around the number are allowed but not inside it ("1 5").
TEST(Floats, ParseWithTheSettingsDecimalMark) {
    struct Ok {
        QString in;
        double value;
    } good[] = {{"1,5", 1.5},      {" 1,5 ", 1.5}, {"-2", -2}, {"1E3", 1000},
                {"1,5e-2", 0.015}, {",5", 0.5},    {"5,", 5},  {"+0,25", 0.25}};
    for (const Ok& c : good) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_DOUBLE_EQ(StrToFloat(c.in), c.value);
    }
    for (const QString bad : {"1.5", "1.000,5", "", "abc", "1e", "1,5x", ",", "1 5"}) {
        SCOPED_TRACE(bad.toStdString());
        expectError<EConvertError>([&] { StrToFloat(bad); },
                                   "'" + bad + "' is not a valid floating point value");
        EXPECT_EQ(StrToFloatDef(bad, 7.5), 7.5);
    }
    // A local FormatSettings copy is passed in instead of changing the shared instance(), so later
    // tests still see the comma default.
    FormatSettings dot;
    dot.decimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloat("1.5", dot), 1.5);
    EXPECT_THROW(StrToFloat("1,5", dot), EConvertError);
}

// The cases trace the 15-significant-digit rule: 1/3 prints fifteen 3s, 2/3 rounds its last digit
// to 7, and 0.1+0.2 rounds back to 0,3. Exponent form starts at 1E15 going up and at 1E-5 going
// down, while 123456789012345 (fifteen digits) and 0,0001 still print plainly. Negative zero
// prints as 0.
TEST(Floats, FloatToStrGeneralForm) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {100, "100"},
        {-1.5, "-1,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {1234567.125, "1234567,125"},
        {1.23456789012345678, "1,23456789012346"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-2.5e20, "-2,5E20"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {12.5, "12,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.v), c.text);
    }
    FormatSettings dot;
    dot.decimalSeparator = u'.';
    EXPECT_EQ(FloatToStr(1234.5, dot), "1234.5");
}

// Rounding is half away from zero on the decimal value: under "00", 2.5 gives 03 and -2.5 gives
// -03, and 2.675 and 1.005, whose doubles lie just below those decimals, still give 2,68 and 1,01.
// A negative value that rounds to zero loses its sign (-0.004 gives 0,00). With three sections,
// the third applies to values that round to zero, so 0.001 prints "zero"; an empty negative
// section falls back to the first with a minus sign.
TEST(Floats, FormatFloatMasks) {
    struct Case {
        const char* mask;
        double v;
        const char* text;
    } cases[] = {
        // box numbers and factory suffix
        {"00000000", 1234, "00001234"},
        {"00000000", 123456789, "123456789"},
        {"000", 7, "007"},
        {"000", 1234, "1234"},
        {"00", 5, "05"},
        {"00", 2.5, "03"},
        {"00", -2.5, "-03"},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        // weights
        {"0.000 Kg", 1.5, "1,500 Kg"},
        {"0.000 Kg", 0.0005, "0,001 Kg"},
        {"0.000 Kg", 1234.5678, "1234,568 Kg"},
        {"#####0.00", 1234.5, "1234,50"},
        {"#####0.00", 0, "0,00"},
        {"#####0.00", 12345678.9, "12345678,90"},
        {"#####0.00", 2.675, "2,68"},
        {"#####0.00", 1.005, "1,01"},
        {"#####0.00", -0.004, "0,00"},
        {"#,##0.000", 1234567.891, "1.234.567,891"},
        {"#,##0.000", 0, "0,000"},
        {"#,##0.000", 999.9996, "1.000,000"},
        {"#,##0.000", -1234.5, "-1.234,500"},
        {"#,##0.000", 12, "12,000"},
        {",0", 1234567, "1.234.567"},
        {",0", 0, "0"},
        // optional digits
        {"#", 0, ""},
        {"#.##", 0.5, ",5"},
        {"0.##", 1, "1"},
        {"0.##", 1.256, "1,26"},
        {"0.0#", 1.2, "1,2"},
        {".00", 12.5, "12,50"},
        // literal and quoted text
        {"R$ #,##0.00", 1234.5, "R$ 1.234,50"},
        {"'Peso: '0.0", 2.25, "Peso: 2,3"},
        {"\"#\"0", 5, "#5"},
        {"'a;b'0", 5, "a;b5"},
        {"abc", 5, "abc"},
        // sections: positive; negative; zero
        {"0.00;(0.00);'zero'", 1.5, "1,50"},
        {"0.00;(0.00);'zero'", -1.5, "(1,50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0;", -3, "-3"},
        {"0;;'nada'", -3, "-3"},
        // beyond what a mask can show: the general form
        {"0", 1e20, "1E20"},
        {"", 1.5, "1,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.v), QString::fromUtf8(c.text));
    }
    // The same mask under dot decimals and comma thousands prints US grouping, showing that '.'
    // and ',' in a mask are positions filled from the settings, not copied literally.
    FormatSettings us;
    us.decimalSeparator = u'.';
    us.thousandSeparator = u',';
    EXPECT_EQ(FormatFloat("#,##0.000", 1234567.891, us), "1,234,567.891");
}

// Day 0 is 1899-12-30, so 1900-01-01 is day 2 and earlier days are negative; EncodeTime(18, 0, 0)
// is 18/24 = 0.75. Impossible dates, year 0 and hour 24 raise with fixed messages that do not
// quote the input.
TEST(Dates, EncodeDecodeDayNumbers) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0), 0.75);
    expectError<EConvertError>([] { EncodeDate(2023, 2, 29); }, "Invalid argument to date encode");
    expectError<EConvertError>([] { EncodeDate(0, 1, 1); }, "Invalid argument to date encode");
    expectError<EConvertError>([] { EncodeTime(24, 0, 0); }, "Invalid argument to time encode");

    // For negative values the fraction is still a positive time of day: -1.25 decodes as
    // 1899-12-29 at 06:00.
    struct Case {
        double dt;
        int y, m, d, h, n, s, z;
    } cases[] = {
        {45351.75, 2024, 2, 29, 18, 0, 0, 0},
        {EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45), 2024, 3, 5, 7, 8, 9, 45},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        // a hair below midnight rounds to the next day, not to 24:00
        {45351.9999999999, 2024, 3, 1, 0, 0, 0, 0},
        {EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 59, 999), 2024, 12, 31, 23, 59, 59, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        int y, m, d, h, n, s, z;
        DecodeDate(c.dt, y, m, d);
        DecodeTime(c.dt, h, n, s, z);
        EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}),
                  (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.z}));
    }
    // Each value lies outside what DecodeDate accepts, NaN included, and DateToStr fails the same
    // way.
    for (double bad : {1e300, std::nan(""), 2958466.0, -693595.0}) {
        SCOPED_TRACE(bad);
        int y, m, d;
        EXPECT_THROW(DecodeDate(bad, y, m, d), EConvertError);
        EXPECT_THROW(DateToStr(bad), EConvertError);
    }
    // DateToStr reports with the date-and-time message, quoting the value in FloatToStr's general
    // form, 1E20.
    expectError<EConvertError>([] { DateToStr(1e20); }, "'1E20' is not a valid date and time");
    {
        // The first and last supported days survive an encode and decode, the last with half a day
        // added to show the fraction does not move the date.
        int y, m, d;
        DecodeDate(EncodeDate(1, 1, 1), y, m, d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{1, 1, 1}));
        DecodeDate(EncodeDate(9999, 12, 31) + 0.5, y, m, d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{9999, 12, 31}));
    }

    // Now is read between two Date calls, so the check holds even if midnight passes in between:
    // its whole part must equal one of them.
    const double before = Date();
    const double now = Now();
    const double after = Date();
    EXPECT_TRUE(std::floor(now) == before || std::floor(now) == after) << now;
    const QDate today = QDate::currentDate();
    EXPECT_EQ(Date(), EncodeDate(today.year(), today.month(), today.day()));
}

// ForeignLocale sets Qt's default to US English for this scope, yet dates still come out day first
// with slashes and numbers with a comma. DateTimeToStr drops the time only at exact midnight, so
// one second past it prints 00:00:01.
TEST(Dates, TextFormsIgnoreTheSystemLocale) {
    ForeignLocale english;
    EXPECT_EQ(DateToStr(45351), "29/02/2024");
    EXPECT_EQ(DateToStr(45351.5), "29/02/2024");
    EXPECT_EQ(DateTimeToStr(45351), "29/02/2024");
    EXPECT_EQ(DateTimeToStr(45351.5), "29/02/2024 12:00:00");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1)), "05/03/2024 00:00:01");
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_EQ(StrToDate("05/03/2024"), EncodeDate(2024, 3, 5));
}

// The process locale (set by QApplication from the environment) must not change any text form:
// build a comma-decimal numeric locale with localedef and switch the process to it.
TEST(Dates, TextFormsIgnoreTheProcessLocale) {
    // The locale source defines only LC_NUMERIC, with a comma decimal point and dot grouping,
    // which is enough to change printf-style number output.
    ztest::TempDir dir;
    QFile source(dir.filePath("comma.src"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    source.close();
    QProcess localedef;  // -c: the other categories are left undefined on purpose
    localedef.start("localedef",
                    {"-c", "-i", source.fileName(), "-f", "ANSI_X3.4-1968", dir.filePath("xx_XX")});
    // The exit status is not checked; whether the locale exists is learned from setlocale below,
    // which skips the test when it fails.
    localedef.waitForFinished(60000);
    // The current LC_NUMERIC name and LOCPATH are saved before LOCPATH is pointed at the temporary
    // directory, so both can be put back at the end.
    const std::string saved = setlocale(LC_NUMERIC, nullptr);
    const QByteArray savedPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(dir.path()));
    if (!setlocale(LC_NUMERIC, "xx_XX")) {
        qunsetenv("LOCPATH");
        GTEST_SKIP() << "localedef could not build a comma locale here";
    }
    // The probe confirms the switch took effect, so the checks below really run under a comma
    // process locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the process really is in a comma locale now

    // Both directions are checked: dot settings still print and parse a dot although the process
    // uses a comma, and the default comma settings are unaffected.
    FormatSettings dot;
    dot.decimalSeparator = u'.';
    EXPECT_EQ(FloatToStr(1234.5, dot), "1234.5");
    EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
    EXPECT_EQ(FormatFloat("#,##0.000", 1234567.891), "1.234.567,891");
    EXPECT_DOUBLE_EQ(StrToFloat("1.5", dot), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat("2,25"), 2.25);
    EXPECT_EQ(DateTimeToStr(45351.5), "29/02/2024 12:00:00");

    setlocale(LC_NUMERIC, saved.c_str());
    if (savedPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", savedPath);
}

// Pattern letters match in any case. "mm" means minutes in "hh:mm" but the month in "hh dd mm",
// where a day field comes between. "c" gives the short date and long time, "ddddd" the short date,
// "yyy" a four-digit year and "y" a two-digit one; "z" prints milliseconds unpadded (45). Quoted
// text is copied, and a '.' between date parts stays as typed.
TEST(Dates, FormatDateTimePatterns) {
    const double dt = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"DDMMYY_HH_NN_SS", "050324_07_08_09"},
        {"ddmmyyyy", "05032024"},
        {"yyyymmdd", "20240305"},
        {"d/m/yy", "5/3/24"},
        {"dd/mm/yyyy hh:mm", "05/03/2024 07:08"},
        {"hh dd mm", "07 05 03"},
        {"hh:nn:ss.zzz", "07:08:09.045"},
        {"h:n:s.z", "7:8:9.45"},
        {"'Data: 'dd", "Data: 05"},
        {"\"hh\"hh", "hh07"},
        {"dd.mm.yyyy", "05.03.2024"},
        {"c", "05/03/2024 07:08:09"},
        {"ddddd", "05/03/2024"},
        {"yyy", "2024"},
        {"y", "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), dt), QString::fromUtf8(c.text));
    }
    // The '/' and ':' in a pattern stand for the settings' date and time separators, so dashes and
    // dots appear; DateToStr applies the same substitution to shortDateFormat.
    FormatSettings dashes;
    dashes.dateSeparator = u'-';
    dashes.timeSeparator = u'.';
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", dt, dashes), "05-03-2024 07.08");
    dashes.shortDateFormat = "yyyy/mm/dd";
    EXPECT_EQ(DateToStr(dt, dashes), "2024-03-05");
}

// Fields are read in shortDateFormat's order, with blanks around the text allowed. A missing year
// means the current one, and next year's last two digits, zero-padded, read as next year rather
// than another century. Wrong separators, extra or missing fields, month 13 and 31 February all
// raise.
TEST(Dates, StrToDateReadsTheShortDateOrder) {
    const int year = QDate::currentDate().year();
    struct Ok {
        QString in;
        double value;
    } good[] = {
        {"05/03/2024", EncodeDate(2024, 3, 5)},
        {" 5/3/2024 ", EncodeDate(2024, 3, 5)},
        {"5/3", EncodeDate(year, 3, 5)},
        {"5/3/" + QString::number((year + 1) % 100).rightJustified(2, u'0'), EncodeDate(year + 1, 3, 5)},
        {"29/02/2024", 45351},
    };
    for (const Ok& c : good) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(StrToDate(c.in), c.value);
    }
    for (const QString bad : {"31/02/2024", "abc", "05-03-2024", "", "5/3/2024/1", "5/", "1/13/2024"}) {
        SCOPED_TRACE(bad.toStdString());
        expectError<EConvertError>([&] { StrToDate(bad); }, "'" + bad + "' is not a valid date");
    }
    FormatSettings ymd;
    ymd.shortDateFormat = "yyyy/mm/dd";
    EXPECT_EQ(StrToDate("2024/03/05", ymd), EncodeDate(2024, 3, 5));

    // Seconds are optional in the time part, a date alone is midnight, and an impossible hour
    // raises the date-and-time message quoting the whole input.
    EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024 07:08:09"), EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9));
    EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024 07:08"), EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024"), EncodeDate(2024, 3, 5));
    expectError<EConvertError>([] { StrToDateTime("05/03/2024 25:00"); },
                               "'05/03/2024 25:00' is not a valid date and time");
}

// Abort raises EAbort, caught here through its base Exception; EDatabaseError keeps a numeric code
// beside its message, and setMessage updates both what() and message().
TEST(Exceptions, MessagesAndHierarchy) {
    try {
        Abort();
    } catch (const Exception& e) {
        EXPECT_NE(dynamic_cast<const EAbort*>(&e), nullptr);
        EXPECT_EQ(e.message(), "Operation aborted");
    }
    EDatabaseError db(u"ORA-00942: tabela ou visão não existe"_qs, 942);
    EXPECT_EQ(db.errorCode(), 942);
    EXPECT_STREQ(db.what(), "ORA-00942: tabela ou visão não existe");
    db.setMessage("outro");
    EXPECT_STREQ(db.what(), "outro");
    EXPECT_EQ(db.message(), "outro");
}

// Each thread has its own slot: a later set replaces the earlier one, and a take empties the slot
// so the next take returns nothing. An empty message still counts as set, and clearExportError
// drops a pending one.
TEST(ExportError, OneMessagePerThreadTakenOnce) {
    // Cleared first so a message left by an earlier test on this thread cannot leak in.
    clearExportError();
    EXPECT_FALSE(takeExportError());
    setExportError("ORA-12541: TNS:no listener");
    setExportError("second failure wins");
    std::optional<QString> otherThread = QString("untouched");
    // otherThread starts non-empty, so its being empty afterwards proves the other thread's take
    // ran and found nothing.
    std::thread([&] { otherThread = takeExportError(); }).join();
    EXPECT_FALSE(otherThread);  // another thread has its own channel
    const std::optional<QString> taken = takeExportError();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, "second failure wins");
    EXPECT_FALSE(takeExportError());
    setExportError("");
    EXPECT_TRUE(takeExportError());
    setExportError("x");
    clearExportError();
    EXPECT_FALSE(takeExportError());
}
