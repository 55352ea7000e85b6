/*
 * Tests Variant's conversions, text forms, equality and copying against the runtime's rules, with
 * numbers and dates read and printed through the rtl settings. An Empty variant converts quietly
 * to zero, blank or false, while Null raises on every strict conversion and only VarToStr maps it
 * to empty. Strings parse with the comma decimal and dd/mm/yyyy order, and failures must carry
 * exact messages, checked through expectError.
 */
#include "platform/core/variant.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "testing/qt_printers.h"

#include <gtest/gtest.h>
#include <functional>

using namespace rtl;

namespace {

// Taking a std::function lets the table of lambdas below pass each entry through one parameter
// type.
template <class E>
void expectError(const std::function<void()>& fn, const QString& message) {
    try {
        fn();
        ADD_FAILURE() << "no exception; expected: " << message.toStdString();
    } catch (const E& e) {
        EXPECT_EQ(e.message(), message);
    }
}

}  // namespace

// A default Variant is Empty, which is not Null: every conversion succeeds with 0, false or an
// empty string.
TEST(Variant, EmptyConvertsToZeroBlankAndFalse) {
    const Variant v;
    EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(VarIsNull(v));
    EXPECT_EQ(v.toInt(), 0);
    EXPECT_EQ(v.toDouble(), 0);
    EXPECT_EQ(v.toDateTime(), 0);
    EXPECT_FALSE(v.toBool());
    EXPECT_EQ(v.toString(), "");
    EXPECT_EQ(VarToStr(v), "");
}

// The message names the target by the runtime's type names: Integer for both toInt and toInt64,
// and Date for toDateTime.
TEST(Variant, NullRaisesForEveryStrictConversion) {
    const Variant n = Variant::null();
    EXPECT_TRUE(VarIsNull(n));
    EXPECT_EQ(VarToStr(n), "");
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { n.toDouble(); }, "Double"}, {[&] { n.toInt(); }, "Integer"},
        {[&] { n.toInt64(); }, "Integer"}, {[&] { n.toDateTime(); }, "Date"},
        {[&] { n.toBool(); }, "Boolean"},  {[&] { n.toString(); }, "String"},
    };
    for (const auto& [fn, type] : cases) {
        SCOPED_TRACE(type);
        expectError<EVariantTypeCastError>(
            fn, QStringLiteral("Could not convert variant of type (Null) into type (%1)").arg(type));
    }
}

// Integers print exactly even beyond double precision (-9007199254740993 is one past -2^53),
// doubles use FloatToStr, DateTime values use DateTimeToStr so midnight drops the time, and
// booleans print True and False.
TEST(Variant, TextFormsOfEachType) {
    struct Case {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(42), "42"},
        {Variant(std::int64_t(-9007199254740993)), "-9007199254740993"},
        {Variant(1.5), "1,5"},
        {Variant(1e20), "1E20"},
        {Variant::fromDateTime(45351), "29/02/2024"},
        {Variant::fromDateTime(45351.5), "29/02/2024 12:00:00"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(u"ação"_qs), "ação"},
        {Variant("texto"), "texto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v.toString(), QString::fromUtf8(c.text));
        EXPECT_EQ(VarToStr(c.v), QString::fromUtf8(c.text));
    }
}

// Text is read with the settings' comma decimal and the integer parser's $ hex prefix, so "1,5"
// and "$1F" convert and "1.5" raises.
TEST(Variant, NumbersFromTextUseTheRegionalSettings) {
    EXPECT_DOUBLE_EQ(Variant("1,5").toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(Variant(" 12 ").toDouble(), 12);
    EXPECT_EQ(Variant("12").toInt(), 12);
    EXPECT_EQ(Variant("9007199254740993").toInt64(), 9007199254740993LL);  // exact beyond double precision
    EXPECT_EQ(Variant("$1F").toInt(), 31);
    // fractions round to even, as the runtime's variant conversion does
    EXPECT_EQ(Variant("2,5").toInt(), 2);
    EXPECT_EQ(Variant("3,5").toInt(), 4);
    EXPECT_EQ(Variant(2.5).toInt(), 2);
    // Values off the half round to the nearest integer as usual, so -2.6 gives -3.
    EXPECT_EQ(Variant(-2.6).toInt(), -3);
    expectError<EConvertError>([] { Variant("1.5").toDouble(); },
                               "'1.5' is not a valid floating point value");
    expectError<EConvertError>([] { Variant("abc").toDouble(); },
                               "'abc' is not a valid floating point value");
    expectError<EConvertError>([] { Variant("abc").toInt(); }, "'abc' is not a valid integer value");
    expectError<EConvertError>([] { Variant("").toDouble(); }, "'' is not a valid floating point value");
    // An Integer variant holding 2^40 does not fit toInt's 32 bits and raises an overflow cast
    // error instead of wrapping.
    expectError<EVariantTypeCastError>(
        [] { Variant(std::int64_t(1) << 40).toInt(); },
        "Arithmetic overflow converting variant of type (Integer) into type (Integer)");
}

// True converts to -1 as a number. From text, true and false in any case and "1" and "0" become
// Boolean, and any nonzero number is true; other text raises a cast error naming String.
TEST(Variant, BooleansAndDates) {
    EXPECT_EQ(Variant(true).toInt(), -1);  // the runtime's True
    EXPECT_EQ(Variant(false).toDouble(), 0);
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("FALSE").toBool());
    EXPECT_TRUE(Variant("1").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_TRUE(Variant(2).toBool());
    EXPECT_FALSE(Variant(0.0).toBool());
    expectError<EVariantTypeCastError>([] { Variant("talvez").toBool(); },
                                       "Could not convert variant of type (String) into type (Boolean)");

    // A DateTime variant keeps its own type though it holds a plain day number. Text converts
    // through the date-and-time reader, so the time part is optional and 30/02 raises the
    // date-and-time message.
    EXPECT_EQ(Variant::fromDateTime(45351.5).type(), VarType::DateTime);
    EXPECT_DOUBLE_EQ(Variant::fromDateTime(45351.5).toDouble(), 45351.5);
    EXPECT_DOUBLE_EQ(Variant("29/02/2024").toDateTime(), 45351);
    EXPECT_DOUBLE_EQ(Variant("29/02/2024 18:00").toDateTime(), 45351.75);
    EXPECT_DOUBLE_EQ(Variant(45351).toDateTime(), 45351);
    expectError<EConvertError>([] { Variant("30/02/2024").toDateTime(); },
                               "'30/02/2024' is not a valid date and time");
}

// Equality needs the same kind of value: 1 equals 1.0, but "1" does not equal 1, a DateTime does
// not equal a Double with the same number, and Empty, Null and 0 all differ. Strings compare
// case-sensitively, and 64-bit integers compare exactly, so 2^60 and 2^60+1 differ though as
// doubles they would round to the same value.
TEST(Variant, Equality) {
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::null(), Variant::null());
    EXPECT_NE(Variant::null(), Variant());
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(std::int64_t(1) << 60), Variant(std::int64_t(1) << 60));
    EXPECT_NE(Variant((std::int64_t(1) << 60) + 1), Variant(std::int64_t(1) << 60));
    EXPECT_NE(Variant(1), Variant(1.5));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_NE(Variant("abc"), Variant("ABC"));
    EXPECT_EQ(Variant("abc"), Variant(u"abc"_qs));
    EXPECT_NE(Variant::fromDateTime(1), Variant(1.0));
    EXPECT_EQ(Variant::fromDateTime(1), Variant::fromDateTime(1));
    EXPECT_NE(Variant(true), Variant(false));
    EXPECT_NE(Variant(0), Variant());
}

// typeName uses the runtime's names, Date for DateTime. Constructors from other integer widths and
// signedness all give Integer, and assigning to a after copying it into b leaves b's string
// unchanged.
TEST(Variant, TypeNamesAndCopies) {
    const std::pair<VarType, const char*> names[] = {
        {VarType::Empty, "Empty"},     {VarType::Null, "Null"},     {VarType::Integer, "Integer"},
        {VarType::Double, "Double"},   {VarType::String, "String"}, {VarType::DateTime, "Date"},
        {VarType::Boolean, "Boolean"},
    };
    for (const auto& [type, name] : names)
        EXPECT_EQ(Variant::typeName(type), name);

    EXPECT_EQ(Variant(qint64(5)).type(), VarType::Integer);
    EXPECT_EQ(Variant(5u).toInt(), 5);
    EXPECT_EQ(Variant(short(-3)).toInt(), -3);
    EXPECT_EQ(Variant(qsizetype(7)).toInt64(), 7);

    Variant a("original");
    Variant b = a;
    a = Variant(3);
    EXPECT_EQ(b.toString(), "original");
    EXPECT_EQ(a.type(), VarType::Integer);
}
