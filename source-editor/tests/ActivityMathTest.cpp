// Decay to a date, half-life units and the becquerel-curie conversion, against values worked out
// independently of the code (closed forms, calendar arithmetic of QDateTime, the curie's
// definition).

#include "ActivityMath.h"

#include "../../Base/tests/TestLibraries.h"
#include "LEtalons.h"
#include "ReferenceData.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace srcbook;

namespace {

// Checks decay, half-life reading and activity unit conversion against numbers worked out by hand.
// Decay tests build calendar moments with the shared helper and turn them into seconds with
// ValueInDataTime; the half-life tests follow a nuclide from the library file through the combo
// text to the dialog's fields; the set test changes a TSourceSet in memory. Each test builds its
// own data, so the tests do not depend on each other, but the library file must be complete before
// anything reads it.
TDateTime Moment(int y, int m, int d, int h = 0, int n = 0)
{
    return DateTimeFromQDateTime(QDateTime(QDate(y, m, d), QTime(h, n)));
}

} // namespace

TEST(Decay, ActivityAfterWholeHalfLivesAndBeforeTheCertificate)
{
    // One half-life of one day, 24 hours later; one year of 365.25 days, 365 days and 6 hours later.
    const double t0 = ValueInDataTime(Moment(2024, 3, 1, 12));
    // The wanted moment comes first, the reference moment second, both in seconds like the
    // half-life. Swapped, the exponent changes sign and the result would be 2000 instead of 500.
    EXPECT_DOUBLE_EQ(DecayActivity(ValueInDataTime(Moment(2024, 3, 2, 12)), t0, 1000, TimeToSeconds(huDay, 1)), 500);
    // Starting on 1 March 2024 keeps 29 February out of the span: 365 days and 6 hours are
    // 31557600 s, exactly one year of 365.25 days.
    EXPECT_NEAR(DecayActivity(ValueInDataTime(Moment(2025, 3, 1, 18)), t0, 1000, TimeToSeconds(huYear, 1)), 500, 1e-9);
    // Three half-lives: an eighth; a date before the certificate gives more activity.
    EXPECT_NEAR(DecayActivity(t0 + 3 * 3600, t0, 800, 3600), 100, 1e-9);
    // One half-life back makes the exponent -1, so 800 doubles to 1600.
    EXPECT_NEAR(DecayActivity(t0 - 3600, t0, 800, 3600), 1600, 1e-9);
}

// Before the origin the whole part of a TDateTime counts days backwards while the fraction still
// counts forward from midnight: -1.25 is day -1 at 06:00. Plain multiplication by 86400 would
// misplace such moments, and old certificates would decay over a wrong span.
TEST(Decay, MomentsBeforeTheDateOriginKeepTheirDistances)
{
    // 29 Dec 1899 06:00 is -1.25; 30 Dec 1899 00:00 is 0: 18 hours apart, not 30.
    EXPECT_DOUBLE_EQ(ValueInDataTime(0) - ValueInDataTime(-1.25), 18 * 3600.0);
    // Against the calendar: 1 Jan 1890 08:00 to 1 Jan 1910 20:00.
    const QDateTime a(QDate(1890, 1, 1), QTime(8, 0)), b(QDate(1910, 1, 1), QTime(20, 0));
    // 08:00 to 20:00 adds half a day to the whole days between the dates.
    const double expected = static_cast<double>(a.date().daysTo(b.date())) * 86400 + 12 * 3600;
    EXPECT_NEAR(ValueInDataTime(DateTimeFromQDateTime(b)) - ValueInDataTime(DateTimeFromQDateTime(a)), expected, 1e-3);
    const QDateTime c(QDate(1850, 6, 1), QTime(23, 0));
    // Both moments lie before the origin here, so an error in the sign of the fraction shows even
    // where no crossing of day 0 is involved. From 23:00 to 08:00 is 15 hours short of whole days.
    EXPECT_NEAR(ValueInDataTime(DateTimeFromQDateTime(a)) - ValueInDataTime(DateTimeFromQDateTime(c)),
                static_cast<double>(c.date().daysTo(a.date())) * 86400 - 15 * 3600, 1e-3);
}

TEST(HalfLife, EveryLibraryUnitReadsBackInSeconds)
{
    // Each unit the library writes, through the library file, the combo text and the dialog's
    // fields, gives the half-life in seconds computed here by hand.
    struct Case
    {
        const char* Name;
        double Value;
        THalfLifeType Unit;
        // The same half-life as Value in Unit, worked out by hand: 7.5 minutes are 450 s.
        double Seconds;
    };
    // The names rise from Aa-1 to Ah-8, so file order and name order agree and entry i belongs to
    // case i below. A new case has to fit this order.
    const Case cases[] = {
        {"Aa-1", 12.5, hlSecond, 12.5},          {"Ab-2", 7.5, hlMinute, 450},
        {"Ac-3", 2.5, hlHour, 9000},             {"Ad-4", 8.02, hlDay, 8.02 * 86400},
        {"Ae-5", 30.08, hlYear, 30.08 * 3.15576e7}, {"Af-6", 5.5, hlMSecond, 5.5e-3},
        {"Ag-7", 4.25, hlUSecond, 4.25e-6},      {"Ah-8", 6.75, hlNSecond, 6.75e-9},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("units.lib"));
    TLibrary library(QStringLiteral("Units"));
    for (const Case& c : cases)
        library.AddNuclide(std::make_unique<TLibNuclide>(QString::fromLatin1(c.Name), c.Value, c.Unit, 0.0, TNucType()));
    library.WriteLibraryFile(file);
    ASSERT_TRUE(CheckLib(file)) << "a library with the version header is listed";

    TReferenceData data;
    QStringList names;
    const std::vector<TComboEntry> entries = data.FillNuclides(names, file);
    // The loop indexes entries by case number, so a differing count must stop the test here.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        // The tolerance is relative because the cases run from nanoseconds to about 9.5e8 s; no
        // single absolute tolerance would suit both ends.
        EXPECT_NEAR(HalfLifeFromLibrary(file, QString::fromLatin1(c.Name)), c.Seconds, c.Seconds * 1e-12);
        const THalfLifeShown shown = ShowNuclideHalfLife(StrToNucl(entries[i].Text), QStringLiteral("Stable"));
        EXPECT_EQ(shown.Name, QString::fromLatin1(c.Name));
        ASSERT_TRUE(shown.Unit.has_value()) << qPrintable(entries[i].Text);
        double typed = 0;
        ASSERT_TRUE(TryStrToFloat(shown.Text, typed, TFormatSettings()));
        // Compared in seconds, not by unit, because the dialog may show another unit than the
        // library wrote: milliseconds, for one, come back as seconds.
        EXPECT_NEAR(TimeToSeconds(*shown.Unit, typed), c.Seconds, c.Seconds * 1e-9);
    }
    // Zero means that no half-life was found, for an unknown nuclide as for a file that is not
    // there; a caller has to check for it before dividing.
    EXPECT_EQ(HalfLifeFromLibrary(file, QStringLiteral("Zz-99")), 0);
    EXPECT_EQ(HalfLifeFromLibrary(dir.filePath(QStringLiteral("none.lib")), QStringLiteral("Aa-1")), 0);
}

// A nuclide whose half-life unit is unknown has no half-life that could be used: it is left out of
// the list and of the half-lives, and what is left out is named once, with every line it holds.
TEST(HalfLife, ANuclideOfAnUnknownUnitIsLeftOutAndNamedWithItsLines)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("unknown.lib"));
    {
        // The inner block ends the life of f, which closes the file and flushes its text before
        // FillNuclides reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An indented line belongs to the nuclide named above it, so the three lines under Eu-152
        // must go with it and not fall to Cs-137.
        f.write("<NIVO Nuclide library Version=1.5>\r\n"
                "Cs-137     30.08   (y)\r\n"
                "  661.657    0.003    85.1        0.2\r\n"
                "Eu-152     13.52   (yz)\r\n"
                "  121.782    0.003    28.5        0.2\r\n"
                "  344.279    0.003    26.6        0.2\r\n"
                " 1408.006    0.003    21.0        0.2\r\n"
                "Co-60       5.27   (y)\r\n"
                " 1173.228    0.003    99.9        0.03\r\n");
    }
    TReferenceData data;
    QStringList names;
    data.FillNuclides(names, file);
    // The list comes back in name order, although the file holds Cs-137 first.
    EXPECT_EQ(names, (QStringList{"Co-60", "Cs-137"}));
    const QStringList leftOut = data.TakeLibraryLeftOut();
    ASSERT_EQ(leftOut.size(), 1);
    for (const char* part : {"Eu-152", "\"yz\"", "121.782 keV", "344.279 keV", "1408.006 keV"})
        EXPECT_TRUE(leftOut[0].contains(QLatin1String(part))) << part << ": " << leftOut[0].toStdString();
    // The same TReferenceData reads the same file a second time; this second pass must not queue
    // the message again.
    names.clear();
    data.FillNuclides(names, file);
    EXPECT_TRUE(data.TakeLibraryLeftOut().isEmpty()) << "told once";
    EXPECT_EQ(HalfLifeFromLibrary(file, QStringLiteral("Eu-152")), 0) << "no half-life read in a made-up unit";
    EXPECT_GT(HalfLifeFromLibrary(file, QStringLiteral("Co-60")), 0);
}

TEST(HalfLife, TypedWordsAndDisplay)
{
    const QString stable = QStringLiteral("Stable");
    // The dialog's short letters; "MS", "US", "NS" turn into seconds.
    const THalfLifeShown ms = ShowNuclideHalfLife(StrToNucl(QStringLiteral("X-1 (250 MS)")), stable);
    // 250 ms are shown as 0.25 with the unit set to seconds.
    EXPECT_EQ(ms.Text, QStringLiteral("0.25"));
    EXPECT_EQ(ms.Unit, huSecond);
    EXPECT_EQ(ShowNuclideHalfLife(StrToNucl(QStringLiteral("Co-60 (5.27 Y)")), stable).Unit, huYear);
    const THalfLifeShown st = ShowNuclideHalfLife(StrToNucl(QStringLiteral("Ba-138 (stable)")), stable);
    EXPECT_TRUE(st.Stable);
    // Too few words, an unknown unit: nothing taken, nothing fails.
    EXPECT_EQ(ShowNuclideHalfLife(StrToNucl(QStringLiteral("Cs-137 ")), stable).Text, QStringLiteral("0"));
    EXPECT_FALSE(ShowNuclideHalfLife(StrToNucl(QStringLiteral("Cs-137 (30 )")), stable).Unit) << "no unit word";
    EXPECT_FALSE(ShowNuclideHalfLife(StrToNucl(QStringLiteral("Cs-137 (30 fortnights)")), stable).Unit);
    EXPECT_TRUE(ShowNuclideHalfLife({}, stable).Name.isEmpty());
    // A word counts only once a separator closes it, so the trailing 30 is dropped. In "Co-60
    // (5.27 Y)" the bracket closes the unit.
    EXPECT_EQ(StrToNucl(QStringLiteral("Cs-137 30")), QStringList{QStringLiteral("Cs-137")})
        << "a word at the very end is taken only behind a separator";

    struct Norm
    {
        double Seconds;
        int Unit;
        const char* Text;
    };
    // 3599 s become 59.98 minutes and 90000 s become 90000 / 86400 = 1.04 days, while 3600.5 s
    // stay in seconds.
    for (const Norm& n : {Norm{3600.5, huSecond, "3600.5"}, Norm{3599, huMinute, "59.98"}, Norm{90000, huDay, "1.04"},
                          Norm{5000 * 3.15576e7, huYear, "5000"}, Norm{30, huSecond, "30"}}) {
        // NormalizeHalfLife changes both arguments in place, so it works on copies of the case's
        // values.
        double value = n.Seconds;
        int unit = huSecond;
        NormalizeHalfLife(value, unit);
        EXPECT_EQ(unit, n.Unit) << n.Seconds;
        EXPECT_EQ(HalfLifeText(unit, value), QString::fromLatin1(n.Text)) << n.Seconds;
    }
    // Values too small or too large for plain digits take the exponent form: 20000 years do, 5000
    // years above do not.
    EXPECT_TRUE(HalfLifeText(huSecond, 0.005).contains(u'E'));
    EXPECT_TRUE(HalfLifeText(huYear, 20000).contains(u'E'));

    // With a half-life typed, a zero last argument is accepted; the stable word, in whatever case,
    // needs it above zero. A half-life of 0 is refused even with 100.
    EXPECT_TRUE(CalcEnabled(QStringLiteral("2.5"), stable, 0));
    EXPECT_FALSE(CalcEnabled(QStringLiteral("0"), stable, 100));
    EXPECT_TRUE(CalcEnabled(QStringLiteral("STABLE"), stable, 100));
    EXPECT_FALSE(CalcEnabled(QStringLiteral("Stable"), stable, 0));
    EXPECT_EQ(ResultActivityText(499.99951), QStringLiteral("500"));
    EXPECT_EQ(ResultActivityText(0), QStringLiteral("0"));
    EXPECT_EQ(ResultActivityText(12.3456), QStringLiteral("12.346"));
}

TEST(Decay, SetRecalculationIsAllOrNothing)
{
    TSourceSet set(QStringLiteral("S"), QStringLiteral("G"), QString(), -1, -1, 0, 0, Moment(2020, 1, 1), TActivityUnit::auBq);
    auto source = std::make_unique<TStandartSource>(QStringLiteral("R"));
    source->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("A-1"), 1000, 3));
    source->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("B-2"), 64, 2));
    set.AddSource(std::move(source));
    // A half-life of one day for A-1 and half a day for B-2; 0 stands for an unknown name, as
    // HalfLifeFromLibrary gives it.
    const auto lookup = [](const QString& name) { return name == QLatin1String("A-1") ? 86400.0 : name == QLatin1String("B-2") ? 43200.0 : 0.0; };

    const TRecalcResult r = RecalculateSourceSet(set, Moment(2020, 1, 2), lookup);
    ASSERT_TRUE(r.Ok);
    EXPECT_NEAR(set.GetSourceByIndex(0)->GetNuclideByIdx(0)->Activity, 500, 1e-9);
    // One day is two half-lives of B-2: 64 / 4 = 16.
    EXPECT_NEAR(set.GetSourceByIndex(0)->GetNuclideByIdx(1)->Activity, 16, 1e-9);
    EXPECT_EQ(set.GetSourceByIndex(0)->GetNuclideByIdx(0)->dActivity, 3) << "errors are per cent and stay";
    // The date must move together with the activities, or the next recalculation would apply the
    // same decay again.
    EXPECT_EQ(set.AttDate(), Moment(2020, 1, 2));

    // C-3 comes last, behind two nuclides that can be calculated, so writing results while still
    // looking up half-lives would be caught.
    set.GetSourceByIndex(0)->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("C-3"), 10, 1));
    const TRecalcResult missing = RecalculateSourceSet(set, Moment(2021, 1, 1), lookup);
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.MissingNuclide, QStringLiteral("C-3"));
    EXPECT_NEAR(set.GetSourceByIndex(0)->GetNuclideByIdx(0)->Activity, 500, 1e-9) << "nothing changed";
    EXPECT_EQ(set.AttDate(), Moment(2020, 1, 2));

    TSourceSet overflow(QStringLiteral("O"), QStringLiteral("G"), QString(), -1, -1, 0, 0, Moment(2020, 1, 1), TActivityUnit::auBq);
    auto r2 = std::make_unique<TStandartSource>(QStringLiteral("R"));
    r2->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("A-1"), 1e300, 3));
    overflow.AddSource(std::move(r2));
    // Going back 120 years with a half-life of 1 ms means about 3.8e12 doublings, far beyond the
    // range of a double.
    EXPECT_TRUE(RecalculateSourceSet(overflow, Moment(1900, 1, 1), [](const QString&) { return 1e-3; }).Overflow);
    EXPECT_EQ(overflow.GetSourceByIndex(0)->GetNuclideByIdx(0)->Activity, 1e300);
}

TEST(UnitConversion, BecquerelsAndCuries)
{
    // 1 Ci = 3.7e10 Bq by definition: both directions use it, so a round trip is exact.
    for (double value : {1.0, 0.1, 3.3, 7.123456789e-7, 12345.678, 9.99e12})
        for (int bq = 0; bq < 10; ++bq)
            for (int ci = 0; ci < 10; ++ci) {
                // The functions take prefix codes, not list indexes. Code 5 is the bare unit and
                // each step is a factor of 1000, so 8 is giga and 3 is micro.
                const int bqCode = BqPrefixOfIndex(bq), ciCode = CiPrefixOfIndex(ci);
                EXPECT_DOUBLE_EQ(CiToBq(ciCode, bqCode, BqToCi(bqCode, ciCode, value)), value);
            }
    EXPECT_DOUBLE_EQ(BqToCi(5, 5, 3.7e10), 1.0);
    EXPECT_DOUBLE_EQ(CiToBq(5, 8, 1), 37) << "1 Ci in GBq";
    EXPECT_EQ(ConvertedValueText(BqToCi(5, 5, 1)), QStringLiteral("2.7027E-11"));
    EXPECT_EQ(ConvertedValueText(BqToCi(5, 3, 1)), QStringLiteral("2.7027E-05")) << "1 Bq in µCi";
    EXPECT_EQ(ConvertedValueText(CiToBq(5, 8, 1)), QStringLiteral("37"));
    EXPECT_DOUBLE_EQ(ScaleByUnitPrefix(BqPrefixOfIndex(3), BqPrefixOfIndex(4), 5), 5000) << "5 kBq in Bq";
    EXPECT_DOUBLE_EQ(ScaleByUnitPrefix(BqPrefixOfIndex(4), BqPrefixOfIndex(3), 5000), 5);
    // An index outside the list falls back to the bare unit.
    EXPECT_EQ(BqPrefixOfIndex(42), 5);
    EXPECT_EQ(PrefixFactor(-1), 1);
    EXPECT_EQ(PrefixFactor(11), 1e18);
}
