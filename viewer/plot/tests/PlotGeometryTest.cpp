// The plot's geometry without a widget: mappings on both scales, ticks, range rules, hit shapes and
// the min/max reduction per pixel column.

#include "PlotGeometry.h"
#include "ZoomAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct TMappingCase
{
    const char* Name;
    TPlotRect Rect;
    TViewRange Range;
    TScaleType Scale;
    double Channel;
    int X;
    double Count;
    int Y;
};

} // namespace

TEST(TPlotGeometry, ChannelAndCountToPixelAndBack)
{
    const TMappingCase cases[] = {
        // One pixel per channel: no half-bin offset.
        {"full width", {10, 0, 810, 400}, {1, 1000, 801, 0}, stLinear, 401, 410, 500, 200},
        {"first channel at the left edge", {10, 0, 810, 400}, {1, 1000, 801, 0}, stLinear, 1, 10, 1000, 0},
        // 100 pixels per channel: every channel sits in the middle of its 100-pixel bin.
        {"eight channels over 800 pixels", {0, 0, 800, 400}, {1, 1000, 9, 0}, stLinear, 2, 150, 0, 400},
        // Logarithmic: three decades over 300 pixels; counts up to 1 lie on the bottom line.
        {"log, one decade below the top", {0, 0, 800, 300}, {1, 1000, 801, 0}, stLog, 1, 0, 100, 100},
        {"log, count 10", {0, 0, 800, 300}, {1, 1000, 801, 0}, stLog, 1, 0, 10, 200},
        {"log, count 1 on the zero line", {0, 0, 800, 300}, {1, 1000, 801, 0}, stLog, 1, 0, 1, 300},
        {"log, count 0 on the zero line", {0, 0, 800, 300}, {1, 1000, 801, 0}, stLog, 1, 0, 0, 300},
    };
    for (const TMappingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPlotGeometry g(c.Rect, c.Range, c.Scale);
        EXPECT_EQ(g.ChannelToX(c.Channel), c.X);
        EXPECT_EQ(g.CountToY(c.Count), c.Y);
        EXPECT_EQ(g.XToChannel(c.X), static_cast<int>(c.Channel));
        if (c.Count >= 10 || c.Scale == stLinear) {
            EXPECT_NEAR(g.YToCount(c.Y), c.Count, 1e-9 + c.Count * 1e-12);
        }
    }
}

TEST(TPlotGeometry, PointerPositionsRoundToTheNearestChannelAndStayOnTheScale)
{
    // 100 pixels per channel, offset 50: the pixel between two bins is their half, halves to even.
    const TPlotGeometry g({0, 0, 800, 400}, {1, 1000, 9, 0}, stLinear);
    EXPECT_EQ(g.HalfBinOffset(), 50);
    EXPECT_DOUBLE_EQ(g.XToFractionalChannel(100), 1.5);
    EXPECT_EQ(g.XToChannel(100), 2);
    EXPECT_EQ(g.XToChannel(200), 2);
    EXPECT_DOUBLE_EQ(g.CountsPerPixel(), 2.5);
    const TPlotGeometry lg({0, 0, 800, 300}, {1, 1000, 801, 0}, stLog);
    EXPECT_DOUBLE_EQ(lg.LogUnitsPerPixel(), 0.01);
}

TEST(SignedLog10, IsZeroBetweenMinusOneAndOneAndOddOutside)
{
    const std::pair<double, double> cases[] = {{1000, 3}, {10, 1}, {1, 0}, {0.5, 0}, {0, 0}, {-1, 0}, {-100, -2}};
    for (const auto& [x, s] : cases) {
        EXPECT_DOUBLE_EQ(SignedLog10(x), s) << x;
        if (std::abs(x) > 1) {
            EXPECT_NEAR(SignedPow10(s), x, 1e-9) << x;
        }
    }
}

namespace {

std::vector<double> Labelled(const std::vector<TAxisTick>& ticks)
{
    std::vector<double> v;
    for (const TAxisTick& t : ticks)
        if (!t.Label.isEmpty())
            v.push_back(t.Value);
    return v;
}

double DigitWidths(const QString& s)
{
    return 7.0 * s.size();
}

} // namespace

TEST(AxisTicks, ChannelTicksAreRoundAndBinaryOnlyWhenAsked)
{
    const struct
    {
        const char* Name;
        TViewRange Range;
        bool Binary;
        double Pixels;
        std::vector<double> Labels;
    } cases[] = {
        // Decimal ticks a tenth of the view's power of ten apart, every tenth a tick below XMax ...
        {"a window 100 .. 900", {100, 10, 900, 0}, false, 400, {100, 200, 300, 400, 500, 600, 700, 800}},
        {"4096 channels", {1, 10, 4096, 0}, false, 800, {1000, 2000, 3000, 4000}},
        {"8 channels", {1, 10, 9, 0}, false, 800, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a window 37 .. 99", {37, 10, 99, 0}, false, 800, {40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95}},
        // ... unless they would be fewer than four (only 1000 here): round ticks by the labels' room.
        {"1024 channels", {1, 10, 1024, 0}, false, 800, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {"16384 channels", {1, 10, 16384, 0}, false, 800, {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000}},
        {"binary, 1024 channels", {1, 10, 1024, 0}, true, 400, {256, 512, 768, 1024}},
        {"binary, 8 channels", {1, 10, 9, 0}, true, 800, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Labelled(ChannelAxisTicks(c.Range, c.Binary, c.Pixels, DigitWidths, 20)), c.Labels) << c.Name;
}

TEST(AxisTicks, CountTicksOnBothScales)
{
    // An empty spectrum's 0 .. 10, a full one to 1200, and the logarithmic scale from count 1.
    EXPECT_EQ(Labelled(CountAxisTicks({1, 10, 1024, 0}, stLinear, 300, 15, 11)), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(Labelled(CountAxisTicks({1, 1200, 1024, 0}, stLinear, 300, 15, 11)),
              (std::vector<double>{0, 200, 400, 600, 800, 1000, 1200}));
    // Logarithmic: the decades from 10 labelled, a tick at every tenth of the decade above it and
    // a last one at 0.
    const std::vector<TAxisTick> log = CountAxisTicks({1, 1234, 1024, 0}, stLog, 300, 15, 11);
    EXPECT_EQ(Labelled(log), (std::vector<double>{10, 100, 1000}));
    std::vector<double> all;
    for (const TAxisTick& t : log)
        all.push_back(t.Value);
    EXPECT_EQ(all, (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800,
                                        900, 1000}));
    EXPECT_EQ(Labelled(CountAxisTicks({1, 1.2e9, 1024, 0}, stLog, 400, 15, 11)),
              (std::vector<double>{10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9}));
    // Ticks of the top decade step by its tenth; a view from 50 stops there.
    std::vector<double> top;
    for (const TAxisTick& t : CountAxisTicks({1, 48000, 1024, 50}, stLog, 300, 15, 11))
        if (t.Value >= 9000 || t.Value < 100)
            top.push_back(t.Value);
    EXPECT_EQ(top, (std::vector<double>{50, 60, 70, 80, 90, 9000, 10000, 20000, 30000, 40000}));
    // Under a hundred counts every tick is labelled: one decade alone would not tell the scale. A
    // round top is a tick too (an empty plot's 10).
    EXPECT_EQ(Labelled(CountAxisTicks({1, 60, 1024, 0}, stLog, 300, 15, 11)),
              (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(Labelled(CountAxisTicks({1, 10, 1024, 0}, stLog, 300, 15, 11)), (std::vector<double>{0, 10}));
    // Ticks sit where the scale puts their counts.
    const TPlotGeometry g({0, 0, 800, 300}, {1, 1234, 801, 0}, stLog);
    for (const TAxisTick& t : log)
        EXPECT_NEAR(g.CountToY(t.Value), 300 - t.Pos, 1.0) << t.Value;
}

TEST(ViewRange, ValidationKeepsTheRangeInsideTheDataWithMinimumSpans)
{
    const struct
    {
        const char* Name;
        TViewRange In, Out;
    } cases[] = {
        {"X narrower than 8 channels", {5, 500, 9, 0}, {5, 500, 13, 0}},
        {"X beyond the spectrum", {0, 500, 2000, 0}, {1, 500, 1024, 0}},
        {"Y lower than 10 counts", {1, 8, 1024, 3}, {1, 13, 1024, 3}},
        {"YMax above the headroom", {1, 99999, 1024, 0}, {1, 12000, 1024, 0}},
        {"YMin below the smallest count", {1, 500, 1024, -40}, {1, 500, 1024, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateRange(c.In, 1024, 1000, 0, 12), c.Out) << c.Name;
    // A range of zeros (SetSpectrum mode 2 on an empty region) gets its 10 counts back.
    EXPECT_EQ(ValidateRange({1, 0, 1024, 0}, 1024, 0, 0, 12), (TViewRange{1, 10, 1024, 0}));
}

TEST(ViewRange, KeyboardZoomNarrowsAboutTheMarker)
{
    const TViewRange r{100, 50, 300, 0};
    EXPECT_EQ(ZoomXRange(r, 100, 10), (TViewRange{110, 50, 290, 0})); // marker at the left edge
    EXPECT_EQ(ZoomXRange(r, 300, 10), (TViewRange{120, 50, 300, 0})); // marker at the right edge
    EXPECT_EQ(ZoomXRange(r, 200, -10), (TViewRange{85, 50, 305, 0})); // widening
}

TEST(HitShapes, PaneRectangleGripsWithTolerance)
{
    const TPlotRect r{100, 100, 200, 200};
    const struct
    {
        int X, Y, Code;
    } cases[] = {{50, 50, 0},   {95, 95, 0},    {150, 150, 1},  {100, 100, 9}, {96, 96, 9},
                 {150, 100, 2}, {199, 100, 3},  {199, 150, 4},  {199, 199, 5}, {150, 199, 6},
                 {100, 199, 7}, {100, 150, 8},  {203, 150, 4},  {204, 150, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RectHitTest(r, c.X, c.Y, 4), c.Code) << c.X << "," << c.Y;
    // An edge dragged past the opposite one continues as the mirrored grip.
    EXPECT_EQ(MirrorGripVertically(3), 5);
    EXPECT_EQ(MirrorGripVertically(9), 7);
    EXPECT_EQ(MirrorGripVertically(4), 4);
    EXPECT_EQ(MirrorGripHorizontally(8), 4);
    EXPECT_EQ(MirrorGripHorizontally(7), 5);
}

TEST(HitShapes, ZoneFlagsPointIntoTheirZone)
{
    const struct
    {
        bool Left;
        int X, Y;
        bool Hit;
    } cases[] = {
        {true, 100, 200, true},  // the pole's foot on the curve
        {true, 100, 177, true},  // the pole's top
        {true, 105, 180, true},  // the block, right of the pole
        {true, 109, 186, true},  // the block's corner
        {true, 105, 190, false}, // under the block, beside the pole
        {true, 95, 180, false},  // outside the zone
        {false, 95, 180, true},  // a right edge's block is left of its pole
        {false, 105, 180, false},
        {false, 100, 195, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitZoneFlag(100, 200, c.Left, c.X, c.Y), c.Hit) << c.Left << " " << c.X << "," << c.Y;
    EXPECT_EQ(ZoneFlagPolygon(100, 200, true).boundingRect(), QRect(QPoint(100, 177), QPoint(109, 200)));
    EXPECT_EQ(ZoneFlagInnerSquare(100, 200, false), (TPlotRect{92, 178, 99, 185}));
}

TEST(HitShapes, ProcessingRangeHandlesAndTheActiveArrow)
{
    const QPolygon first = FirstChannelHandle(200, 10, 800);
    EXPECT_TRUE(PolygonContains(first, 195, 15));
    EXPECT_TRUE(PolygonContains(first, 200, 30));
    EXPECT_FALSE(PolygonContains(first, 230, 15));
    EXPECT_FALSE(PolygonContains(first, 200, 36));
    // Clipped at the plot's side: the handle of a range end at the plot's edge stays inside.
    const QPolygon clipped = FirstChannelHandle(795, 10, 800);
    EXPECT_TRUE(PolygonContains(clipped, 798, 15));
    EXPECT_FALSE(PolygonContains(clipped, 805, 15));
    const QPolygon last = LastChannelHandle(5, 10, 0);
    EXPECT_TRUE(PolygonContains(last, 10, 15));
    EXPECT_FALSE(PolygonContains(last, -3, 15));
    // The arrow's tip is the peak's top; its tail 24 pixels above.
    const QPolygon arrow = PeakArrowPolygon(300, 100);
    EXPECT_EQ(arrow.first(), QPoint(300, 100));
    EXPECT_EQ(arrow.boundingRect(), QRect(QPoint(294, 76), QPoint(306, 100)));
}

TEST(ReduceToColumns, EveryChannelLandsInOneColumnWithItsMinimumAndMaximum)
{
    const int n = 32768;
    const auto value = [](int ch) { return static_cast<double>((ch * 7919) % 1013); };
    for (const int width : {100, 800, 1366}) {
        SCOPED_TRACE(width);
        const TPlotGeometry g({50, 0, 50 + width, 400}, {1, 1000, static_cast<double>(n), 0}, stLinear);
        std::vector<TPlotColumn> cols;
        ReduceToColumns(g, 1, n, value, cols);
        ASSERT_FALSE(cols.empty());
        EXPECT_LE(static_cast<int>(cols.size()), width + 1);
        EXPECT_EQ(cols.front().FirstChannel, 1);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const int from = cols[i].FirstChannel;
            const int to = i + 1 < cols.size() ? cols[i + 1].FirstChannel - 1 : n;
            if (i > 0) {
                EXPECT_GT(cols[i].X, cols[i - 1].X);
            }
            double lo = value(from), hi = value(from);
            for (int ch = from; ch <= to; ++ch) {
                lo = std::min(lo, value(ch));
                hi = std::max(hi, value(ch));
            }
            ASSERT_EQ(cols[i].Min, lo) << i;
            ASSERT_EQ(cols[i].Max, hi) << i;
        }
    }
    // A zoomed view reduces only the channels in view.
    const TPlotGeometry zoomed({0, 0, 100, 400}, {1001, 1000, 1400, 0}, stLinear);
    std::vector<TPlotColumn> cols;
    ReduceToColumns(zoomed, 1, n, value, cols);
    EXPECT_EQ(cols.front().FirstChannel, 1001);
}

TEST(TZoomAnimation, StepsArePlacedByTheTimeEachTook)
{
    // ZoomTime 300 and a 100 ms render: the first frame accounts for one render, three steps.
    TZoomAnimation a({1, 100, 1001, 0}, {101, 50, 201, 10}, 300, 100);
    std::vector<TViewRange> frames;
    bool last = false;
    while (!last) {
        frames.push_back(a.NextFrame(last));
        a.Advance(100);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_DOUBLE_EQ(frames[0].XMin, 1 + 100.0 / 3);
    EXPECT_EQ(frames.back(), (TViewRange{101, 50, 201, 10}));
    // A render slower than the whole duration: one step straight to the target.
    TZoomAnimation slow({1, 100, 1001, 0}, {101, 50, 201, 10}, 300, 500);
    EXPECT_EQ(slow.NextFrame(last), (TViewRange{101, 50, 201, 10}));
    EXPECT_TRUE(last);
}
