/*
 * Fixes number formatting, parsing and rounding by tables of exact results. The two ways of
 * rounding differ on purpose: formatting takes decimal halves away from zero, so 0.125 becomes
 * "0.13", while the functions of Rounding.h go to the even neighbour and give 0.12. Separators are
 * passed in as TFormatSettings with each call that formats or parses a floating-point number.
 */
#include "NumberFormat.h"
#include "Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Uses '.' for decimals and ',' between thousands, as in "1,234,567.89".
TFormatSettings Dot() { return TFormatSettings::Invariant(); }

struct TMaskCase {
    const char16_t* mask;
    double value;
    const char16_t* expected;
};

// Rounding looks at the exact binary value: 0.125 is a true half and gives 0.13, but 2.675 is
// stored slightly below the half and gives 2.67. Integer digits are never cut, so ".###" still
// writes 12.5 in full.
TEST(FormatFloat, WritesMasksAsTheClassicRuntime)
{
    // An empty negative section falls back to the first with a minus sign, so "0.00;;zero" writes
    // -1.5 as "-1.50". In scientific masks the integer places set the exponent: "00.0E+0" takes
    // two digits of 1234.5 before the point, giving 12.3E+2.
    const TMaskCase cases[] = {
        // optional decimals, zero, thirds, large values
        TMaskCase{u"0.######", 0, u"0"}, TMaskCase{u"0.######", 0.5, u"0.5"},
        TMaskCase{u"0.######", 1.0 / 3, u"0.333333"}, TMaskCase{u"0.######", 123456.7, u"123456.7"},
        TMaskCase{u"0.######", -2.25, u"-2.25"}, TMaskCase{u"0.##########", 0.123, u"0.123"},
        // decimal halves round away from zero; a binary value just below a half rounds down
        TMaskCase{u"0", 2.5, u"3"}, TMaskCase{u"0", -2.5, u"-3"}, TMaskCase{u"0.00", 0.125, u"0.13"},
        TMaskCase{u"0.00", 2.675, u"2.67"}, TMaskCase{u"0.", 1.5, u"2"},
        // forced and optional integer digits, literals between digits, overflowing integer digits
        TMaskCase{u"#", 0, u""}, TMaskCase{u"#.##", 0.5, u".5"}, TMaskCase{u"00-00", 1234, u"12-34"},
        TMaskCase{u"######00.00", 5, u"05.00"}, TMaskCase{u".###", 12.5, u"12.5"},
        TMaskCase{u"#,##0.00", 1234567.891, u"1,234,567.89"}, TMaskCase{u"'x='0.0", 1.25, u"x=1.3"},
        TMaskCase{u"\"<\"0\">\"", 7, u"<7>"}, TMaskCase{u"###0.0#", 12.345, u"12.35"},
        TMaskCase{u"###0.0#", 12, u"12.0"},
        // no negative zero
        TMaskCase{u"0.00", -0.001, u"0.00"},
        // sections
        TMaskCase{u"0.00;(0.00);zero", -1.5, u"(1.50)"}, TMaskCase{u"0.00;(0.00);zero", 0, u"zero"},
        TMaskCase{u"0.00;;zero", -1.5, u"-1.50"},
        // scientific
        TMaskCase{u"0.000E+00", 1234.5, u"1.235E+03"}, TMaskCase{u"0.000E+00", 0, u"0.000E+00"},
        TMaskCase{u"#.#E+0", 0.01, u"1E-2"}, TMaskCase{u"0.0E-0", 12345, u"1.2E4"},
        TMaskCase{u"#.###E-##", 0.001234, u"1.234E-3"}, TMaskCase{u"0.00#E+0#", 0.05, u"5.00E-2"},
        TMaskCase{u"00.0E+0", 1234.5, u"12.3E+2"}, TMaskCase{u"0.0E+00", -0.00012, u"-1.2E-04"},
        // empty mask and values beyond fixed notation use the general format
        TMaskCase{u"", 1.5, u"1.5"}, TMaskCase{u"0.0", 1e20, u"1E20"}};
    for (const TMaskCase& c : cases)
        EXPECT_EQ(FormatFloat(QStringView(c.mask), c.value, Dot()), QString::fromUtf16(c.expected))
            << "mask " << QString::fromUtf16(c.mask).toStdString() << " value " << c.value;
}

// The general format leaves fixed notation when the integer part needs more digits than the
// precision, so at 15 digits 123456789012345 stays and 1e15 becomes "1E15". Small values change
// between 0.0001 and 0.00001.
TEST(FloatToStrF, GeneralExponentAndFixedForms)
{
    const TFormatSettings fs = Dot();
    struct Case {
        double value;
        TFloatFormat format;
        // Precision counts significant digits. Digits is the least length of the exponent for
        // ffGeneral and ffExponent, but the number of decimals for ffFixed and ffNumber. Precision
        // applies first: 123.456 with 4 and 2 becomes 123.5, then "123.50".
        int precision, digits;
        const char* expected;
    } cases[] = {
        {0, TFloatFormat::ffGeneral, 15, 0, "0"},
        {1.0 / 3, TFloatFormat::ffGeneral, 15, 0, "0.333333333333333"},
        {2.0 / 3, TFloatFormat::ffGeneral, 15, 0, "0.666666666666667"},
        {0.0001, TFloatFormat::ffGeneral, 15, 0, "0.0001"},
        {0.00001, TFloatFormat::ffGeneral, 15, 0, "1E-5"},
        {1.5e-10, TFloatFormat::ffGeneral, 15, 0, "1.5E-10"},
        {123456789012345.0, TFloatFormat::ffGeneral, 15, 0, "123456789012345"},
        {1e15, TFloatFormat::ffGeneral, 15, 0, "1E15"},
        {-1.5, TFloatFormat::ffGeneral, 15, 0, "-1.5"},
        {0.1, TFloatFormat::ffGeneral, 15, 0, "0.1"},
        {661.657, TFloatFormat::ffGeneral, 15, 0, "661.657"},
        {1e7, TFloatFormat::ffGeneral, 7, 2, "1E07"},
        {1234567.0, TFloatFormat::ffGeneral, 7, 2, "1234567"},
        {1.23456789e-6, TFloatFormat::ffGeneral, 5, 2, "1.2346E-06"},
        {1234.5, TFloatFormat::ffExponent, 4, 2, "1.235E+03"},
        {-0.00012345, TFloatFormat::ffExponent, 5, 2, "-1.2345E-04"},
        {0, TFloatFormat::ffExponent, 3, 3, "0.00E+000"},
        {3.14159265, TFloatFormat::ffFixed, 8, 4, "3.1416"},
        {0.125, TFloatFormat::ffFixed, 15, 2, "0.13"},
        {123.456, TFloatFormat::ffFixed, 4, 2, "123.50"},
        {-0.001, TFloatFormat::ffFixed, 15, 2, "0.00"},
        {7, TFloatFormat::ffFixed, 15, 0, "7"},
        {1234567.891, TFloatFormat::ffNumber, 15, 2, "1,234,567.89"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, fs).toStdString(), c.expected)
            << c.value << " precision " << c.precision << " digits " << c.digits;
}

TEST(FloatToStrF, UsesTheGivenSeparatorAndStatesNonFiniteValues)
{
    const TFormatSettings comma = Dot().WithDecimalSeparator(u',');
    EXPECT_EQ(FloatToStr(1.5, comma), "1,5");
    EXPECT_EQ(FormatFloat(u"0.00", 1.5, comma), "1,50");
    // Three significant digits turn 1.2345 into 1,23, and the exponent is padded to three digits.
    EXPECT_EQ(FormatScientific(1.2345e-6, 3, comma), "1,23E-006");
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN(), comma), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity(), comma), "-INF");
}

TEST(StrToFloat, AcceptsOnlyTheGivenDecimalSeparator)
{
    const TFormatSettings fs = Dot();
    // Spaces around the number are accepted, inside it they are not. Too small a value such as
    // 1E-400 becomes 0 and succeeds, while 1e400 overflows and is refused.
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"1.5", true, 1.5},     {u" -2.5e3 ", true, -2500}, {u"+3", true, 3},     {u".5", true, 0.5},
        {u"5.", true, 5},        {u"1E-400", true, 0},        {u"1,5", false, 0},  {u"", false, 0},
        {u"abc", false, 0},      {u"1e", false, 0},           {u"1e400", false, 0}, {u"1 000", false, 0},
        {u"1.5x", false, 0},     {u"-", false, 0},
    };
    for (const Case& c : cases) {
        // A failed parse must leave the variable alone, so it starts at 42, a value that no row
        // expects.
        double v = 42;
        EXPECT_EQ(TryStrToFloat(QStringView(c.text), v, fs), c.ok) << QString::fromUtf16(c.text).toStdString();
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 42) << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_DOUBLE_EQ(StrToFloat(u"1,25", fs.WithDecimalSeparator(u',')), 1.25);
    // Caught by hand because the message is checked too, not only the type of the exception.
    try {
        StrToFloat(u"1;5", fs);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1;5' is not a valid floating point value");
    }
}

TEST(StrToInt, DecimalAndHexadecimalWithinRange)
{
    // Unlike TryStrToFloat, a space is accepted only in front: "12 " is refused. The smallest int
    // is written as -2147483647 - 1 because 2147483648 by itself does not fit an int.
    struct Case {
        const char16_t* text;
        bool ok;
        int value;
    } cases[] = {
        {u"12", true, 12},         {u" 12", true, 12},   {u"-5", true, -5},
        {u"$FF", true, 255},       {u"0x10", true, 16},  {u"-2147483648", true, -2147483647 - 1},
        {u"2147483648", false, 0}, {u"12 ", false, 0},   {u"", false, 0},
        {u"1.0", false, 0},        {u"$", false, 0},     {u"0xG", false, 0},
    };
    for (const Case& c : cases) {
        int v = 42;
        EXPECT_EQ(TryStrToInt(QStringView(c.text), v), c.ok) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(v, c.ok ? c.value : 42) << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_EQ(StrToIntDef(u"x", 7), 7);
    EXPECT_THROW(StrToInt(u"x"), EConvertError);
}

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    // 1e300 has no fraction and is far beyond any integer type, so it must come back unchanged.
    // The row for -0.4 also accepts a negative zero, since -0.0 equals 0.
    const double cases[][2] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                               {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {1e300, 1e300}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c[0]), c[1]) << c[0];
    EXPECT_EQ(RoundToInt64(4.5), 4);
}

TEST(Rounding, ToAPowerOfTen)
{
    // The digit is the power of ten to keep: 1250 at 2 is 12.5 hundreds, which goes to the even 12
    // and gives 1200, while 1350 goes to 1400. Only exact halves follow that rule; 0.0125 is
    // stored slightly above the half, so -0.0125 at -3 gives -0.013.
    const struct {
        double x;
        int digit;
        double expected;
    } cases[] = {{0.125, -2, 0.12}, {0.135, -2, 0.14}, {55555, 2, 55600}, {1250, 2, 1200},
                 {1350, 2, 1400},   {0.0123, -3, 0.012}, {-0.0625, -3, -0.062}, {-0.0125, -3, -0.013}, {12345.6, 0, 12346},
                 {2.675, -2, 2.67}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToPowerOfTen(c.x, c.digit), c.expected) << c.x << " at " << c.digit;
    // NaN does not equal itself, so it needs isnan instead of a row in the table.
    EXPECT_TRUE(std::isnan(RoundToPowerOfTen(std::nan(""), -2)));
}

} // namespace
