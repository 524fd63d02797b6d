/*
 * Pins down the date arithmetic, formatting and parsing built on TDateTime, a day count whose
 * fraction is the time of day. Most tests run a table of inputs against expected results,
 * converting through QDateTime or QDate where a calendar value is easier to read than a number.
 * The parsing tests also check that a refused text leaves the output variable alone. The last test
 * ties both directions together by formatting a moment with a locale's settings and reading it
 * back.
 */
#include "DateTimeFormat.h"

#include <gtest/gtest.h>

namespace {

// Plain addition holds from the epoch day onward. Before it the time counts away from zero: day -1
// at 6:00 is -1.25, while adding would give -0.75. ComposeDateTime handles that case.
TDateTime Stamp(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

TEST(DateTime, CountsDaysFrom18991230)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // 30 December is day 0 and 31 December day 1, so 1 January 1900 is day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Days of the week count from Sunday as 1, which makes Tuesday 3.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3); // Tuesday
}

TEST(DateTime, TimeBeforeTheEpochCountsForwardFromMidnight)
{
    const QDateTime morning(QDate(1899, 12, 29), QTime(6, 0));
    // The whole part, -1, is the day before the epoch, and the fraction's size, 0.25, is 6 hours
    // after that day's midnight.
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(morning), -1.25);
    EXPECT_EQ(DateTimeToQDateTime(-1.25), morning);
    int h, m, s, ms;
    DecodeTime(-1.25, h, m, s, ms);
    EXPECT_EQ(h, 6);
    EXPECT_DOUBLE_EQ(ComposeDateTime(-1, 0.25), -1.25);
}

TEST(DateTime, RoundTripsThroughQDateTimeToTheMillisecond)
{
    // The far years test precision. Near year 9999 the count is about 2.9 million, where doubles
    // lie roughly 5e-10 apart, well below a millisecond's 1.2e-8 of a day.
    const QDateTime cases[] = {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)),
                               QDateTime(QDate(1970, 1, 1), QTime(0, 0)),
                               QDateTime(QDate(1, 1, 1), QTime(23, 59, 59, 999)),
                               QDateTime(QDate(9999, 12, 31), QTime(12, 0))};
    for (const QDateTime& dt : cases)
        EXPECT_EQ(DateTimeToQDateTime(DateTimeFromQDateTime(dt)), dt) << dt.toString().toStdString();
    // 23:59:59.9996 rounds to the next midnight
    EXPECT_EQ(DateTimeToQDate(EncodeDate(2024, 3, 5) + (MSecsPerDay - 0.4) / MSecsPerDay), QDate(2024, 3, 6));
    EXPECT_THROW(DateTimeToQDate(std::nan("")), EConvertError);
}

TEST(FormatDateTime, FormatLetters)
{
    TFormatSettings fs;
    // Differs from the dots in the default short date format, which shows what is replaced: the
    // slash in d/m/yy becomes a dash, while ddddd keeps its dots.
    fs.DateSeparator = u'-';
    const TDateTime t = Stamp(2024, 3, 5, 13, 8, 9, 10);
    // The letter m depends on its place: month in dd.mm.yyyy, minutes after an hour in hh:mm. An
    // am/pm mark later in the format turns the hour before it into 12-hour form, so 13 prints as
    // 1.
    const struct {
        const char16_t* format;
        const char16_t* expected;
    } cases[] = {
        {u"dd.mm.yyyy hh:nn:ss.zzz", u"05.03.2024 13:08:09.010"},
        {u"d/m/yy", u"5-3-24"},
        {u"hh:mm", u"13:08"},
        {u"h:m", u"13:8"},
        {u"mmm mmmm ddd dddd", u"Mar March Tue Tuesday"},
        {u"h am/pm", u"1 pm"},
        {u"hh AM/PM", u"01 PM"},
        {u"h a/p", u"1 p"},
        {u"h ampm", u"1 PM"},
        {u"'yyyy' yyyy \"mm\"", u"yyyy 2024 mm"},
        {u"ddddd", u"05.03.2024"},
        {u"t", u"13:08"},
        {u"c", u"05.03.2024 13:08:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QStringView(c.format), t, fs), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), "05.03.2024"); // no time at midnight
    // An explicit time format still prints midnight; leaving the time out belongs to
    // DateTimeToStr.
    EXPECT_EQ(FormatDateTime(u"hh:nn:ss", Stamp(2024, 3, 5, 0, 0, 0, 0), fs), "00:00:00");
}

TEST(StrToDate, ReadsInTheOrderOfTheShortDateFormat)
{
    const TFormatSettings dmy;
    TFormatSettings dashes;
    dashes.ShortDateFormat = "dd-mm-yyyy";
    dashes.DateSeparator = u'-';
    const TFormatSettings mdy = TFormatSettings::Invariant();
    TFormatSettings ymd;
    ymd.ShortDateFormat = "yyyy/mm/dd";
    ymd.DateSeparator = u'/';
    // The same day is written in each field order. The refused rows cover a day the month lacks, a
    // separator other than the configured one, trailing text and empty text.
    const struct {
        const char16_t* text;
        const TFormatSettings* fs;
        bool ok;
        QDate expected;
    } cases[] = {
        {u"05.03.2024", &dmy, true, QDate(2024, 3, 5)},
        {u" 5.3.2024 ", &dmy, true, QDate(2024, 3, 5)},
        {u"5.3.24", &dmy, true, QDate(2024, 3, 5)},
        {u"5-3-2024", &dashes, true, QDate(2024, 3, 5)},
        {u"03/05/2024", &mdy, true, QDate(2024, 3, 5)},
        {u"2024/03/05", &ymd, true, QDate(2024, 3, 5)},
        {u"31.02.2024", &dmy, false, {}},
        {u"5-3-2024", &dmy, false, {}},
        {u"05.03.2024x", &dmy, false, {}},
        {u"", &dmy, false, {}},
    };
    for (const auto& c : cases) {
        // A value that no row expects, so a failed parse that wrote to its output would be
        // noticed.
        TDateTime v = -7;
        EXPECT_EQ(TryStrToDate(QStringView(c.text), v, *c.fs), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_EQ(DateTimeToQDate(v), c.expected) << QString::fromUtf16(c.text).toStdString();
        } else {
            EXPECT_EQ(v, -7);
        }
    }
    EXPECT_THROW(StrToDate(u"xx", dmy), EConvertError);
}

TEST(StrToTime, HoursMinutesSecondsAndMarkers)
{
    const TFormatSettings fs;
    // An hour alone needs a marker: 1 PM is read but 7 is refused. With a marker the hour must fit
    // a 12-hour clock, so 12:30 am is 0:30 and 13:00 PM fails.
    const struct {
        const char16_t* text;
        bool ok;
        QTime expected;
    } cases[] = {
        {u"7:08", true, QTime(7, 8)},          {u"07:08:09", true, QTime(7, 8, 9)},
        {u"07:08:09.5", true, QTime(7, 8, 9, 500)}, {u"1 PM", true, QTime(13, 0)},
        {u"12:30 am", true, QTime(0, 30)},     {u"25:00", false, {}},
        {u"7", false, {}},                     {u"13:00 PM", false, {}},
    };
    for (const auto& c : cases) {
        TDateTime v = -7;
        EXPECT_EQ(TryStrToTime(QStringView(c.text), v, fs), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            // A bare time falls on the epoch day, so just the time part is compared.
            EXPECT_EQ(DateTimeToQDateTime(v).time(), c.expected) << QString::fromUtf16(c.text).toStdString();
        }
    }
    TDateTime dt = 0;
    ASSERT_TRUE(TryStrToDateTime(u"05.03.2024 07:08:09", dt, fs));
    EXPECT_EQ(DateTimeToQDateTime(dt), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // dt still holds the earlier result; a text without a time must overwrite it with midnight.
    ASSERT_TRUE(TryStrToDateTime(u"05.03.2024", dt, fs));
    EXPECT_EQ(dt, EncodeDate(2024, 3, 5));
}

TEST(FormatSettings, FromLocaleTranslatesQtPatterns)
{
    const TFormatSettings ru = TFormatSettings::FromLocale(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(ru.DecimalSeparator, u',');
    EXPECT_EQ(ru.DateSeparator, u'.');
    const TDateTime t = Stamp(2024, 3, 5, 7, 8, 9, 0);
    // Qt writes months as MM and minutes as mm, so an untranslated pattern could be read
    // differently here.
    EXPECT_EQ(FormatDateTime(ru.ShortDateFormat, t, ru), "05.03.2024");
    TDateTime back = 0;
    // tt has to print the seconds, since t has 9 of them and back would otherwise differ. Stamp
    // was given 0 milliseconds because the text does not carry them.
    ASSERT_TRUE(TryStrToDateTime(FormatDateTime(u"ddddd tt", t, ru), back, ru));
    EXPECT_DOUBLE_EQ(back, t);
}

} // namespace
