/*
 * Checks helpers that format and round numbers, parse numbers and dates leniently, expand paths,
 * skip a byte order mark and compare material names. The tests share no state; most run a table of
 * inputs against exact results. Many expected values sit on a rounding tie or a range limit, so a
 * small change in the arithmetic shows up here.
 */
#include "LFormatNIVO.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LFormatNIVO, GeneralAndDecimalTexts)
{
    const struct {
        double x;
        // Ordinary values get up to six decimals without trailing zeros, so 2.0000001 becomes "2".
        // Very small ones switch to two decimals and a three-digit exponent.
        const char* expected;
    } general[] = {{0, "0"},        {0.5, "0.5"},          {1.0 / 3, "0.333333"}, {1.2345e-6, "1.23E-006"},
                   {-2e-7, "-2.00E-007"}, {123456.7, "123456.7"}, {2.0000001, "2"}};
    for (const auto& c : general)
        EXPECT_EQ(FloatToTextGeneral(c.x).toStdString(), c.expected) << c.x;
    // A negative first argument fixes the number of decimals, so -3 turns 2 into "2.000". A
    // positive one does not cut decimals, and zero is plain "0".
    EXPECT_EQ(FloatToTextDecimals(-3, 0.012), "0.012");
    EXPECT_EQ(FloatToTextDecimals(-3, 2), "2.000");
    EXPECT_EQ(FloatToTextDecimals(2, 2.5), "2.5");
    EXPECT_EQ(FloatToTextDecimals(-2, 0), "0");
}

TEST(LFormatNIVO, SignificantDigitsAndRoundedTexts)
{
    const struct {
        double x;
        int digits;
    } exps[] = {{0.0123, -3}, {0.5, -1}, {456, 2}, {25.3, 0}, {-0.0123, -3}, {1.5, -1}, {31, 1}};
    for (const auto& c : exps) {
        int d = 99;
        bool ok = false;
        SignificantDigitsExponent(c.x, d, ok);
        EXPECT_TRUE(ok) << c.x;
        EXPECT_EQ(d, c.digits) << c.x;
    }
    int d = 99;
    bool ok = true;
    // Zero has no leading digit: the flag turns false and the output keeps its old value.
    SignificantDigitsExponent(0, d, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(d, 99);

    // 0.125 is an exact tie in binary and goes to the even digit, "0.12". The double nearest to
    // 0.0125 lies slightly above the tie, so it rounds up to 0.013. A value as large as 2.5e19
    // gives a dash.
    const struct {
        double x;
        const char* expected;
    } rounded[] = {{0.0123, "0.012"}, {456, "500"},  {2.5e19, "-"}, {0, "0"},
                   {25.3, "25"},      {0.05, "0.05"}, {-0.0125, "-0.013"}, {0.125, "0.12"}};
    for (const auto& c : rounded)
        EXPECT_EQ(FloatToTextRounded(c.x).toStdString(), c.expected) << c.x;
    // the decimal separator of the settings is used throughout
    EXPECT_EQ(FloatToTextRounded(0.0123, TFormatSettings().WithDecimalSeparator(u',')), "0,012");
}

TEST(LFormatNIVO, RoundingByMagnitude)
{
    // Three significant digits are kept, padded with zeros before the decimal point, and no
    // exponent is used. -55.25 is an exact tie and goes to the even digit, -55.2.
    const struct {
        double x;
        const char* text;
    } texts[] = {{12345.6, "12300"}, {1234.5, "1230"}, {0.123456, "0.123"}, {0.00005, "0.00005"},
                 {-55.25, "-55.2"},  {1000, "1000"}};
    for (const auto& c : texts)
        EXPECT_EQ(FloatToTextByMagnitude(c.x).toStdString(), c.text) << c.x;

    // The number of digits depends on the size: 55555 keeps three and becomes 55600, 1234 keeps
    // two and becomes 1200. The tie -12.5 goes to the even -12.
    const double values[][2] = {{0.0123, 0.012}, {0.5, 0.5},       {1000, 1000}, {55555, 55600},
                                {1234, 1200},    {0.1, 0.1},       {0.00012345, 0.00012},
                                {5e-5, 5e-5},    {-12.5, -12},     {0.123456, 0.12}};
    for (const auto& c : values)
        EXPECT_DOUBLE_EQ(RoundByMagnitude(c[0]), c[1]) << c[0];
    // The limit itself counts as within: five percent of 100 is exactly 5, while 4.9 falls short.
    EXPECT_TRUE(IsWithinPercent(100, 5, 5));
    EXPECT_FALSE(IsWithinPercent(100, 4.9, 5));
}

TEST(LFormatNIVO, TolerantParsing)
{
    double v = 7;
    EXPECT_TRUE(TryStrToFloatAnySep(u"1.5", v));
    EXPECT_EQ(v, 1.5);
    v = 7;
    EXPECT_TRUE(TryStrToFloatAnySep(u"1,5", v));
    EXPECT_EQ(v, 1.5);
    v = 7;
    // Trailing characters make the whole text invalid, and the output then keeps the value it had
    // before the call.
    EXPECT_FALSE(TryStrToFloatAnySep(u"1.5kg", v));
    EXPECT_EQ(v, 7);

    // day-month-year with '-', '.' or '/' whatever the settings' own date form
    TFormatSettings us = TFormatSettings::Invariant();
    for (const char16_t* text : {u"05-03-2024", u"05.03.2024", u"5/3/2024"}) {
        TDateTime date = 0;
        TFormatSettings s = us;
        // With this pattern and a blank as separator the settings cannot read the texts
        // themselves, so the day-first fallback has to do it.
        s.ShortDateFormat = "yyyy mm dd";
        s.DateSeparator = u' ';
        ASSERT_TRUE(TryStrToDateAny(QStringView(text), date, s)) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(DateTimeToQDate(date), QDate(2024, 3, 5)) << QString::fromUtf16(text).toStdString();
    }
    TDateTime date = 0;
    ASSERT_TRUE(TryStrToDateAny(u"03/05/2024", date, us)); // the settings come first: March 5
    EXPECT_EQ(DateTimeToQDate(date), QDate(2024, 3, 5));
    date = -1;
    // No day 32 and no month 13 exist, so neither reading order fits and the date stays at -1.
    EXPECT_FALSE(TryStrToDateAny(u"32.13.2024", date, us));
    EXPECT_EQ(date, -1);
}

TEST(LFormatNIVO, PathsAndNames)
{
    // An absolute path ignores the base folder, a trailing slash on the base makes no difference,
    // and backslashes become slashes while letter case is kept.
    EXPECT_EQ(ExpandRelativePath("lib/../eff/a.efa", "/data/conf"), "/data/conf/eff/a.efa");
    EXPECT_EQ(ExpandRelativePath("./a.efa", "/data/conf/"), "/data/conf/a.efa");
    EXPECT_EQ(ExpandRelativePath("/abs/./x", "/data"), "/abs/x");
    EXPECT_EQ(ExpandRelativePath("LIB\\Eff.efa", "/data"), "/data/LIB/Eff.efa");
    // An empty name stays empty and does not turn into the current folder.
    EXPECT_EQ(ExpandFromCurrentDir(""), "");
    EXPECT_EQ(ExpandFromCurrentDir("x.cnf"), QDir::currentPath() + "/x.cnf");
    EXPECT_EQ(FileNameWithoutExt("/a/b/name.tar.gz"), "name.tar");
    EXPECT_EQ(FileNameWithoutExt("C:\\dir\\setgam"), "setgam");
    EXPECT_EQ(FileNameWithoutExt("noext"), "noext");
    // A double overflows for exponents above about 709.78. The result is then -1, which no real
    // exponential can give, so callers can test for it.
    EXPECT_EQ(SafeExp(710), -1);
    EXPECT_EQ(SafeExp(0), 1);
    EXPECT_DOUBLE_EQ(SafeExp(709), std::exp(709));
}

TEST(LFormatNIVO, SkipUnicodeBOM)
{
    TMemoryStream withBom(std::vector<std::byte>{std::byte{0xFF}, std::byte{0xFE}, std::byte{'A'}, std::byte{0}});
    // The check starts from the beginning wherever the stream stands. Afterwards the position is
    // 2, just past the mark, or 0 if there is none.
    withBom.Seek(3);
    EXPECT_TRUE(SkipUnicodeBOM(withBom));
    EXPECT_EQ(withBom.Position(), 2);
    TMemoryStream plain(std::vector<std::byte>{std::byte{'A'}, std::byte{'B'}});
    EXPECT_FALSE(SkipUnicodeBOM(plain));
    EXPECT_EQ(plain.Position(), 0);
    TMemoryStream shortStream(std::vector<std::byte>{std::byte{0xFF}});
    // One byte is too short to tell whether a mark is present, so the read fails instead of
    // returning false.
    EXPECT_THROW(SkipUnicodeBOM(shortStream), EStreamError);

    // The length is given explicitly because the data ends in a zero byte of its own.
    QByteArray bytes("\xFF\xFEx\0", 4);
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(SkipUnicodeBOM(buffer));
    EXPECT_EQ(buffer.pos(), 2);
}

// The name helpers are called with nothing but these two members, so they must not come to need
// more from a material.
struct TMaterialStub {
    QString ShortNameRu, ShortNameEn;
};

TEST(LFormatNIVO, MaterialNames)
{
    const TMaterialStub empty{"", ""}, notEssential{"not essential", "Not Essential"},
        lead{"Свинец", "Lead"}, onlyEn{"", "Water"}, otherEn{"", "Iron"};
    EXPECT_TRUE(MaterialHasName(lead, "LEAD"));
    EXPECT_TRUE(MaterialHasName(lead, "свинец"));
    EXPECT_FALSE(MaterialHasName(lead, ""));
    // An empty name and "not essential" mean the same, in both directions, but a material counts
    // as unnamed only if its English name is empty too.
    EXPECT_TRUE(MaterialHasName(empty, "not essential"));
    EXPECT_TRUE(MaterialHasName(notEssential, ""));
    EXPECT_FALSE(MaterialHasName(onlyEn, "")); // an empty Russian name is not a match by itself
    EXPECT_TRUE(SameMaterialName(empty, notEssential));
    EXPECT_FALSE(SameMaterialName(empty, lead));
    EXPECT_FALSE(SameMaterialName(onlyEn, otherEn));
    // One shared language is enough: the English names agree apart from case, although one Russian
    // name is missing.
    EXPECT_TRUE(SameMaterialName(onlyEn, TMaterialStub{"Вода", "water"}));
}

} // namespace
