// Chart ticks: round values, as many as fit, labels that never touch and read back as their values.

#include "ChartTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A horizontal axis in a font of 7-pixel digits with three digits' room between labels, and a
// vertical one whose labels are 15 pixels high with a line's room between them.
TAxisSpan Horizontal(double lo, double hi, double pixels, TAxisScale scale = TAxisScale::Linear)
{
    return {lo, hi, scale, false, 0, pixels, [](const QString& s) { return 7.0 * s.size(); }, 21};
}

TAxisSpan Vertical(double lo, double hi, double pixels, TAxisScale scale = TAxisScale::Linear)
{
    return {lo, hi, scale, false, 0, pixels, [](const QString&) { return 15.0; }, 15};
}

// Channels: whole numbers only.
TAxisSpan Channels(double lo, double hi, double pixels)
{
    TAxisSpan a = Horizontal(lo, hi, pixels);
    a.MinStep = 1;
    return a;
}

std::string Labels(const std::vector<TAxisTick>& ticks)
{
    std::string s;
    for (const TAxisTick& t : ticks)
        if (!t.Label.isEmpty())
            s += (s.empty() ? "" : " ") + t.Label.toStdString();
    return s;
}

// The label's room along the axis, as the spans above measure it.
double ExtentOf(const TAxisSpan& a, const TAxisTick& t)
{
    return a.Extent(t.Label);
}

// What must hold for every axis: ticks inside the range in order and at their place, labels inside
// the axis apart by the gap, each label reading back as its tick's value, linear ticks 1, 2 or 5
// times a power of ten apart, labelled logarithmic ticks a mantissa 1 .. 9 times a power of ten.
void ExpectSound(const TAxisSpan& a, const std::vector<TAxisTick>& ticks, const std::string& what)
{
    SCOPED_TRACE(what);
    const bool log = a.Scale == TAxisScale::Logarithmic;
    double labelEnd = -1e300, lastPos = -1e300;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const TAxisTick& t = ticks[i];
        const double slack = 1e-9 * (log ? t.Value : a.Hi - a.Lo);
        EXPECT_GE(t.Value, a.Lo - slack);
        EXPECT_LE(t.Value, a.Hi + slack);
        EXPECT_GT(t.Pos, lastPos);
        lastPos = t.Pos;
        const double expected = log ? (std::log10(t.Value) - std::log10(a.Lo)) / (std::log10(a.Hi) - std::log10(a.Lo)) * a.Pixels
                                    : (t.Value - a.Lo) / (a.Hi - a.Lo) * a.Pixels;
        EXPECT_NEAR(t.Pos, expected, 1e-6 * a.Pixels);
        if (t.Label.isEmpty())
            continue;
        bool number = false;
        const double read = t.Label.toDouble(&number);
        EXPECT_TRUE(number) << t.Label.toStdString();
        EXPECT_NEAR(read, t.Value, std::fabs(t.Value) * 1e-9 + 1e-12) << t.Label.toStdString();
        EXPECT_GE(t.LabelFrom, 0);
        EXPECT_LE(t.LabelFrom + ExtentOf(a, t), a.Pixels + 1e-9);
        EXPECT_GE(t.LabelFrom, labelEnd + a.Gap - 1e-9) << "label " << t.Label.toStdString() << " touches the one before";
        labelEnd = t.LabelFrom + ExtentOf(a, t);
    }
    if (!log && ticks.size() >= 2) {
        const double step = ticks[1].Value - ticks[0].Value;
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
            << "step " << step;
        for (const TAxisTick& t : ticks)
            EXPECT_NEAR(t.Value / step, std::nearbyint(t.Value / step), 1e-6 * std::max(1.0, std::fabs(t.Value / step)))
                << "a tick off the step: " << t.Value;
    }
}

TEST(ChartTicks, RangesGiveRoundTicksAndShortLabels)
{
    const struct
    {
        const char* Name;
        TAxisSpan Axis;
        const char* Labels;
    } cases[] = {
        // Channels of analyzers from 8 to 65536 channels on a plot 800 pixels wide.
        {"8 channels", Channels(1, 8, 800), "1 2 3 4 5 6 7 8"},
        {"8 channels, a narrow plot", Channels(1, 8, 60), "5"},
        {"1024 channels", Channels(1, 1024, 800), "100 200 300 400 500 600 700 800 900 1000"},
        {"4096 channels", Channels(1, 4096, 800), "500 1000 1500 2000 2500 3000 3500 4000"},
        {"65536 channels", Channels(1, 65536, 800), "10000 20000 30000 40000 50000 60000"},
        {"a zoomed window", Channels(1187.4, 1342.9, 800),
         "1190 1200 1210 1220 1230 1240 1250 1260 1270 1280 1290 1300 1310 1320 1330 1340"},
        {"a narrow plot", Channels(1, 4096, 200), "2000 4000"},
        // Counts: from an empty spectrum's 0 .. 10 up to 1e9, and a subtracted spectrum below zero.
        {"an empty spectrum", Vertical(0, 10, 300), "0 2 4 6 8 10"},
        {"counts to 1e9", Vertical(0, 1.2e9, 300), "0 2e8 4e8 6e8 8e8 1e9 1.2e9"},
        {"counts to 65000", Vertical(0, 65000, 300), "0 10000 20000 30000 40000 50000 60000"},
        {"a subtracted spectrum", Vertical(-120, 380, 200), "-100 0 100 200 300"},
        {"a normalised spectrum", Vertical(0, 0.0037, 200), "0 0.001 0.002 0.003"},
        // Logarithmic counts: a label per decade while they fit, every k-th when they do not.
        {"log counts to 1e9", Vertical(1, 1.2e9, 400, TAxisScale::Logarithmic), "1 10 100 1000 1e4 1e5 1e6 1e7 1e8 1e9"},
        {"log counts, a short axis", Vertical(1, 1.2e9, 120, TAxisScale::Logarithmic), "1 1000 1e6 1e9"},
        {"log counts to 1234", Vertical(1, 1234, 300, TAxisScale::Logarithmic), "1 10 100 1000"},
        // Fewer than three decades: the 2 and 5 of each read too.
        {"log energies 50 .. 3000 keV", Horizontal(50, 3000, 600, TAxisScale::Logarithmic), "50 100 200 500 1000 2000"},
        {"log efficiencies", Vertical(0.0025, 0.25, 300, TAxisScale::Logarithmic), "0.005 0.01 0.02 0.05 0.1 0.2"},
        {"log, part of a decade", Vertical(210, 290, 300, TAxisScale::Logarithmic), "220 240 260 280"},
        {"log, 300 .. 900", Vertical(300, 900, 300, TAxisScale::Logarithmic), "400 600 800"},
        {"log, a short axis over a decade", Horizontal(0.5, 8.6, 150, TAxisScale::Logarithmic), "1 2 5"},
    };
    for (const auto& c : cases) {
        const std::vector<TAxisTick> ticks = ChooseTicks(c.Axis);
        EXPECT_EQ(Labels(ticks), c.Labels) << c.Name;
        ExpectSound(c.Axis, ticks, c.Name);
    }
}

TEST(ChartTicks, LogarithmicAxesKeepMinorTicksBetweenDecadesAsRoomAllows)
{
    const auto minors = [](const std::vector<TAxisTick>& ticks, double decade) {
        std::string s;
        for (const TAxisTick& t : ticks)
            if (!t.Major && t.Value > decade && t.Value < 10 * decade)
                s += (s.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(t.Value / decade)));
        return s;
    };
    // 100 pixels a decade: 2 .. 9; 33 pixels: 2 and 5; 5 pixels: none.
    EXPECT_EQ(minors(ChooseTicks(Vertical(1, 1000, 300, TAxisScale::Logarithmic)), 10), "2 3 4 5 6 7 8 9");
    EXPECT_EQ(minors(ChooseTicks(Vertical(1, 1e9, 300, TAxisScale::Logarithmic)), 10), "2 5");
    EXPECT_EQ(minors(ChooseTicks(Vertical(1, 1e60, 300, TAxisScale::Logarithmic)), 10), "");
    // Unlabelled decades stay major ticks.
    const std::vector<TAxisTick> sparse = ChooseTicks(Vertical(1, 1e9, 120, TAxisScale::Logarithmic));
    int decades = 0;
    for (const TAxisTick& t : sparse)
        decades += t.Major ? 1 : 0;
    EXPECT_EQ(decades, 10);
}

TEST(ChartTicks, BinaryStepsArePowersOfTwo)
{
    TAxisSpan a = Channels(1, 4096, 800);
    a.BinarySteps = true;
    EXPECT_EQ(Labels(ChooseTicks(a)), "512 1024 1536 2048 2560 3072 3584 4096");
    a.Pixels = 300;
    EXPECT_EQ(Labels(ChooseTicks(a)), "1024 2048 3072 4096");
}

TEST(ChartTicks, AxesThatCannotBeDrawnGiveNoTicks)
{
    const TAxisSpan cases[] = {
        Horizontal(5, 5, 800),
        Horizontal(9, 5, 800),
        Horizontal(std::nan(""), 5, 800),
        Horizontal(0, INFINITY, 800),
        Horizontal(0, 10, 0),
        Horizontal(0, 10, NAN),
        Vertical(0, 1000, 300, TAxisScale::Logarithmic),
        Vertical(-5, 1000, 300, TAxisScale::Logarithmic),
    };
    for (const TAxisSpan& a : cases)
        EXPECT_TRUE(ChooseTicks(a).empty()) << a.Lo << " .. " << a.Hi << " over " << a.Pixels;
    // An absurd length gives no flood of ticks.
    EXPECT_LE(ChooseTicks(Horizontal(0, 1, 1e12)).size(), 5001u);
    // An axis too short for a single label keeps its ticks without labels.
    const std::vector<TAxisTick> bare = ChooseTicks(Horizontal(1, 65536, 20));
    EXPECT_FALSE(bare.empty());
    EXPECT_EQ(Labels(bare), "");
}

TEST(ChartTicks, NoLabelsTouchOverAnyRangeOrLength)
{
    // Zooming and panning: every window of every size from a few channels to 1e9 counts, both
    // scales, short and long axes.
    int axes = 0;
    for (const double pixels : {60.0, 150.0, 333.0, 800.0, 1900.0})
        for (double lo : {0.0, 1.0, 3.7, 95.0, 1234.5, 40000.0})
            for (double span = 3; span < 2e9; span *= 2.7) {
                for (const bool vertical : {false, true})
                    for (const TAxisScale scale : {TAxisScale::Linear, TAxisScale::Logarithmic}) {
                        const double from = scale == TAxisScale::Logarithmic ? std::max(lo, 0.5) : lo;
                        const TAxisSpan a = vertical ? Vertical(from, from + span, pixels, scale)
                                                     : Horizontal(from, from + span, pixels, scale);
                        const std::vector<TAxisTick> ticks = ChooseTicks(a);
                        ExpectSound(a, ticks, (vertical ? "vertical " : "horizontal ") + std::to_string(from) + " + " +
                                                  std::to_string(span) + " over " + std::to_string(pixels));
                        // A long axis always reads: at least two labels.
                        if (pixels >= (vertical ? 150 : 300)) {
                            EXPECT_GE(std::count_if(ticks.begin(), ticks.end(), [](const TAxisTick& t) { return !t.Label.isEmpty(); }), 2)
                                << from << " + " << span << " over " << pixels;
                        }
                        ++axes;
                    }
            }
    EXPECT_GT(axes, 1000);
}

TEST(ChartTicks, LabelsStayShort)
{
    const struct
    {
        double Value, Step, MaxAbs;
        const char* Text;
    } linear[] = {
        {2500, 500, 4000, "2500"},      {0.3, 0.1, 1, "0.3"},         {0.25, 0.05, 1, "0.25"},
        {-100, 100, 300, "-100"},       {1.5e6, 5e5, 2e6, "1.5e6"},   {2e8, 2e8, 1e9, "2e8"},
        {1.5e-4, 5e-5, 2e-4, "1.5e-4"}, {0, 5e-5, 2e-4, "0"},         {1e-16, 0.1, 1, "0"},
        {3 * 0.1, 0.1, 1, "0.3"},       {0.125, 0.125, 1, "0.125"},
        // A narrow window far from zero: the labels still tell the ticks apart.
        {1000000002, 2, 1000000010, "1.000000002e9"}, {2.5e-5, 5e-6, 4e-5, "2.5e-5"},
    };
    for (const auto& c : linear)
        EXPECT_EQ(LinearTickLabel(c.Value, c.Step, c.MaxAbs).toStdString(), c.Text) << c.Value;
    const std::pair<double, const char*> log[] = {{1, "1"},       {10, "10"},     {1000, "1000"}, {1e4, "1e4"},
                                                  {2e5, "2e5"},   {0.01, "0.01"}, {0.005, "0.005"}, {1e-4, "1e-4"},
                                                  {5e-6, "5e-6"}, {1e9, "1e9"}};
    for (const auto& [value, text] : log)
        EXPECT_EQ(LogTickLabel(value).toStdString(), text) << value;
}

} // namespace
