// The plot's arithmetic (lg scales to pixels and back, the full view, zoom, the nearest point,
// colours) and the zone rules of the main window (adding with default bounds and
// powers, deleting, marker drags, points per zone, the curve's zones).
#include "DovazPlotMath.h"
#include "DovazZones.h"
#include "LEfficiency.h"
#include "LSpectrum.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace dovaz;

namespace {

TPlotView View(double minX, double maxX, int w, double minY = -3, double maxY = -1, int h = 400)
{
    TPlotView v;
    v.MinX = minX;
    v.MaxX = maxX;
    v.MinY = minY;
    v.MaxY = maxY;
    v.W = w;
    v.H = h;
    v.ComputeScales();
    return v;
}

TEST(DovazPlotMath, PixelsAndValuesMapBothWays)
{
    const TPlotView v = View(1.5, 3.5, 800, -3, -1, 400);
    EXPECT_DOUBLE_EQ(v.ScX, 400);
    EXPECT_DOUBLE_EQ(v.ScY, 200);
    EXPECT_EQ(v.Px(1.5), 0);
    EXPECT_EQ(v.Px(3.5), 800);
    EXPECT_EQ(v.Py(-3), 400);
    EXPECT_EQ(v.Py(-1), 0);
    // Halves go to the even integer, as the classic rounding did.
    const TPlotView binary = View(0, 2, 1024); // 512 pixels per decade: exact halves
    EXPECT_EQ(binary.Px(2.5 / 512), 2);
    EXPECT_EQ(binary.Px(3.5 / 512), 4);
    for (const int x : {0, 17, 399, 800})
        EXPECT_EQ(v.Px(v.LgE(x)), x);

    // A span of zero or one wider than the picture gives one pixel per decade, never a division by zero.
    EXPECT_DOUBLE_EQ(View(2, 2, 800).ScX, 1.0);
    EXPECT_DOUBLE_EQ(View(0, 900, 800).ScX, 1.0);
    EXPECT_DOUBLE_EQ(View(0, 1, 800, -1, -1).ScY, 1.0);
}

TEST(DovazPlotMath, TheFullViewIsRoundedOutwardsToTenthsOfADecade)
{
    struct Case {
        double p1, p2, q1, q2, u;
        double minY, maxY, minX, maxX;
    };
    // lg eff -2.34 .. -1.02 with lg uncertainty 0.02; lg E 1.77 .. 3.15.
    const Case cases[] = {
        {-2.34, -1.02, 1.77, 3.15, 0.02, -2.0 + (std::floor((-0.34 - 0.02) * 10) - 1) / 10,
         -1.0 + (std::ceil((-0.02 + 0.02) * 10) + 1) / 10, 1.6, 3.3},
        {-1.5, -0.5, 2.0, 3.0, 0.0, -1.6, -0.4, 1.9, 3.1},
    };
    for (const Case& c : cases) {
        TPlotView v;
        FitBounds(v, c.p1, c.p2, c.q1, c.q2, c.u);
        EXPECT_NEAR(v.MinY, c.minY, 1e-12);
        EXPECT_NEAR(v.MaxY, c.maxY, 1e-12);
        EXPECT_NEAR(v.MinX, c.minX, 1e-12);
        EXPECT_NEAR(v.MaxX, c.maxX, 1e-12);
        EXPECT_LT(v.MinY, c.p1 - c.u);
        EXPECT_GT(v.MaxY, c.p2);
        EXPECT_LT(v.MinX, c.q1);
        EXPECT_GT(v.MaxX, c.q2);
    }
}

TEST(DovazPlotMath, AZoomRectangleBecomesTheBoundsAndSmallDragsAreClicks)
{
    TPlotView v = View(1, 3, 800, -3, -1, 400);
    EXPECT_FALSE(ZoomToRectangle(v, 100, 50, 100, 300)) << "no width: nothing changes";
    EXPECT_DOUBLE_EQ(v.MinX, 1);
    ASSERT_TRUE(ZoomToRectangle(v, 600, 300, 200, 100)); // corners in any order
    EXPECT_DOUBLE_EQ(v.MinX, 1 + 200 / 400.0);
    EXPECT_DOUBLE_EQ(v.MaxX, 1 + 600 / 400.0);
    EXPECT_DOUBLE_EQ(v.MaxY, -3 + 300 / 200.0);
    EXPECT_DOUBLE_EQ(v.MinY, -3 + 100 / 200.0);

    const TPlotView w = View(1, 3, 800);
    EXPECT_TRUE(DragIsClick(w, 100, 100, 120, 300)) << "20 pixels across";
    EXPECT_TRUE(DragIsClick(w, 100, 100, 300, 80));
    EXPECT_FALSE(DragIsClick(w, 100, 100, 121, 121));
    TPlotView deep = w;
    deep.ScX = 3000;
    EXPECT_TRUE(DragIsClick(deep, 0, 0, 500, 500)) << "no zooming beyond 3000 pixels per decade";
}

TEST(DovazPlotMath, NearestPointColoursAndTheEnergyReadOut)
{
    EXPECT_EQ(NearestPoint({}, 5, 5), -1);
    EXPECT_EQ(NearestPoint({{0, 0}, {10, 10}, {4, 4}, {6, 6}}, 5, 5), 2) << "the first of equal distances";
    EXPECT_EQ(LightenColor(RGBColor(0, 100, 255), 2), RGBColor(127, 177, 255));
    EXPECT_EQ(ContrastTextColor(RGBColor(8, 14, 200)), RGBColor(255, 255, 0));
    const auto rings = PointRingColors(RGBColor(255, 0, 100), 3);
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings[0], RGBColor(255, 0, 100));
    EXPECT_EQ(rings[1], RGBColor(255, 127, 177));
    EXPECT_EQ(EnergyHintLeft(100, 50, 800), 124);
    EXPECT_EQ(EnergyHintLeft(760, 50, 800), 702);
    EXPECT_EQ(EnergyHintText(std::log10(661.657)), "661.66");
}

// The calibration-file view spans what it shows: the selected entries' points, or, with the
// handed-over spectrum, the first selected entry's efficiency for that spectrum sampled at 31
// energies, whose uncertainty carries the configuration's systematic part that no point has.
TEST(DovazPlotMath, TheCalibrationFileViewSpansWhatItShows)
{
    TEffEntryList list;
    auto add = [&list](std::initializer_list<std::array<double, 3>> points) {
        auto e = std::make_unique<TEffEntry>();
        e->SetEntryType(effValues);
        e->SetDetector(QStringLiteral("D1"));
        e->SetGeometry(QStringLiteral("G1"));
        for (const auto& p : points) // energy keV, efficiency, uncertainty per cent
            e->EffPoints().AddPoint(p[0], p[1], p[2], QStringLiteral("Eu-152"), 0, 0, 0);
        list.AddEntry(std::move(e));
    };
    add({{100, 0.05, 3}, {1000, 0.01, 2}}); // the window sorts the points of the entries it shows
    add({{3000, 0.004, 40}, {50, 0.2, 1}}); // the extent of points needs no order
    add({{0, 0.5, 99}}); // no energy: nothing to place

    const auto points = EntriesExtent(list, {0, 1, 2}, nullptr);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->MinE, 50);
    EXPECT_EQ(points->MaxE, 3000);
    EXPECT_EQ(points->MinEff, 0.004);
    EXPECT_EQ(points->MaxEff, 0.2);
    EXPECT_EQ(points->MaxDEff, 40) << "a point's uncertainty is per cent as it stands";
    EXPECT_FALSE(EntriesExtent(list, {}, nullptr));
    EXPECT_FALSE(EntriesExtent(list, {2}, nullptr));
    EXPECT_FALSE(EntriesExtent(list, {7}, nullptr));

    TSpectrum spectrum(nullptr, 1024);
    spectrum.Config().SetConfigType(ctPPD);
    spectrum.Config().SetSysEffErr(10);
    const auto shown = EntriesExtent(list, {0, 1}, &spectrum);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->MinE, 100) << "the first selected entry only";
    EXPECT_EQ(shown->MaxE, 1000);
    EXPECT_NEAR(shown->MinEff, 0.01, 1e-12);
    EXPECT_NEAR(shown->MaxEff, 0.05, 1e-12);
    EXPECT_NEAR(shown->MaxDEff, std::hypot(3.0, 10.0), 1e-9);
    EXPECT_FALSE(EntriesExtent(list, {2}, &spectrum));
}

// ---- zones

std::vector<double> Points(std::initializer_list<double> energies)
{
    std::vector<double> p;
    for (const double e : energies)
        p.push_back(std::log10(e));
    return p;
}

TEST(DovazZones, DefaultBoundsAndPowersOfNewZones)
{
    const TPlotView v = View(1.5, 3.5, 800); // 400 pixels per decade
    effreg::TZonesList zones;
    const auto points = Points({60, 80, 122, 244, 344, 662, 1173, 1332, 1408});
    int steps = 0;
    EXPECT_EQ(AddZones(zones, {}, v, points, [&] { ++steps; }), 1);
    EXPECT_EQ(steps, 1) << "one undo step per zone";
    ASSERT_EQ(zones.Count(), 1);
    EXPECT_EQ(v.Px(zones.GetZone(0)->LeftBound()), 16);
    EXPECT_EQ(v.Px(zones.GetZone(0)->RightBound()), 800 - 32);
    EXPECT_EQ(zones.GetZone(0)->Power(), 5);

    // The second zone starts in the middle of the first and would end where it ends: the first
    // moves 16 pixels left first.
    AddZones(zones, {}, v, points);
    ASSERT_EQ(zones.Count(), 2);
    EXPECT_EQ(v.Px(zones.GetZone(0)->RightBound()), 800 - 48);
    EXPECT_EQ(v.Px(zones.GetZone(1)->LeftBound()), (16 + 768) / 2);
    EXPECT_EQ(v.Px(zones.GetZone(1)->RightBound()), 800 - 32);
    EXPECT_DOUBLE_EQ(zones.Min(), zones.GetZone(0)->LeftBound());

    struct Case {
        int zone, points, power;
    };
    for (const Case& c : {Case{0, 4, 3}, Case{0, 5, 5}, Case{0, 9, 5}, Case{1, 2, 1}, Case{1, 3, 3}, Case{1, 0, 1},
                          Case{0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.points);
        EXPECT_EQ(DefaultZonePower(c.zone, c.points), c.power) << "never below one coefficient";
    }
}

TEST(DovazZones, ZonesFromTheSettingsFileAreAddedInOneGo)
{
    const TPlotView v = View(1.5, 3.5, 800);
    const auto points = Points({60, 80, 122, 244, 344, 662, 1173, 1332, 1408});
    effreg::TZonesList zones;
    const QStringList file = {"1.7", "2.3", "4", "2.3", "2.9", "0", "2.9", "3.3", "2"};
    EXPECT_EQ(AddZones(zones, file, v, points), 3);
    ASSERT_EQ(zones.Count(), 3);
    EXPECT_NEAR(zones.GetZone(0)->LeftBound(), 1.7, 1.0 / 400);
    EXPECT_NEAR(zones.GetZone(2)->RightBound(), 3.3, 1.0 / 400);
    EXPECT_EQ(zones.GetZone(0)->Power(), 4);
    EXPECT_EQ(zones.GetZone(1)->Power(), 3) << "power 0 in the file: the default rule";
    EXPECT_EQ(zones.GetZone(2)->Power(), 2);

    // A left bound of 0 ends the chain: that zone starts 16 pixels right of the previous one.
    effreg::TZonesList chain;
    EXPECT_EQ(AddZones(chain, {"1.7", "2.3", "4", "0", "2.9", "3", "2.9", "3.3", "2"}, v, points), 2);
    ASSERT_EQ(chain.Count(), 2);
    EXPECT_EQ(v.Px(chain.GetZone(1)->LeftBound()), v.Px(1.7) + 16);
}

TEST(DovazZones, DeletingAZoneLeavesNoGap)
{
    auto three = [](double firstRight) {
        effreg::TZonesList z;
        z.AddZone(3, 1.7, firstRight);
        z.AddZone(2, 2.2, 2.8);
        z.AddZone(4, 2.6, 3.3);
        return z;
    };
    // Overlapping zones: the middle one goes, the third moves into its place unchanged.
    effreg::TZonesList overlapping = three(2.65);
    DeleteZone(overlapping, 1);
    ASSERT_EQ(overlapping.Count(), 2);
    EXPECT_DOUBLE_EQ(overlapping.GetZone(0)->RightBound(), 2.65);
    EXPECT_DOUBLE_EQ(overlapping.GetZone(1)->LeftBound(), 2.6);
    EXPECT_DOUBLE_EQ(overlapping.GetZone(1)->RightBound(), 3.3);
    EXPECT_EQ(overlapping.GetZone(1)->Power(), 4);

    // The first ends below the third's start: the moved zone keeps the deleted zone's left bound.
    effreg::TZonesList apart = three(2.1);
    DeleteZone(apart, 1);
    ASSERT_EQ(apart.Count(), 2);
    EXPECT_DOUBLE_EQ(apart.GetZone(1)->LeftBound(), 2.2);
    EXPECT_DOUBLE_EQ(apart.GetZone(1)->RightBound(), 3.3);
    EXPECT_EQ(apart.GetZone(1)->Power(), 4);
    EXPECT_DOUBLE_EQ(apart.Max(), 3.3);

    DeleteZone(apart, 7); // outside: nothing
    DeleteZone(apart, 1);
    DeleteZone(apart, 0);
    EXPECT_EQ(apart.Count(), 0);
}

// "+" makes room for the new zone by moving the zones before it 16 pixels left; "-" of that zone
// gives the room back, so that no cycle of the two loses the top of the range (and its points).
TEST(DovazZones, AddingAZoneAndDeletingItLeavesTheZonesAsTheyWere)
{
    const TPlotView v = View(1.5, 3.5, 800);
    const auto points = Points({60, 80, 122, 244, 344, 662, 1173, 1332, 1408});
    const auto boundsOf = [](const effreg::TZonesList& z) {
        std::vector<std::pair<double, double>> b;
        for (int i = 0; i < z.Count(); ++i)
            b.emplace_back(z.GetZone(i)->LeftBound(), z.GetZone(i)->RightBound());
        return b;
    };
    struct Case {
        const char* what;
        int zonesFirst;     // zones added before the cycles
        int draggedRight;   // a right marker dragged to this pixel first (0: none)
    };
    const Case cases[] = {{"one zone", 1, 0}, {"two zones", 2, 0}, {"three zones", 3, 0}, {"a dragged zone", 2, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effreg::TZonesList zones;
        for (int i = 0; i < c.zonesFirst; ++i)
            AddZones(zones, {}, v, points);
        if (c.draggedRight)
            MoveZoneBound(zones, TMarkerKind::Right, 0, c.draggedRight, v);
        const auto before = boundsOf(zones);
        for (int cycle = 0; cycle < 2; ++cycle) {
            AddZones(zones, {}, v, points);
            DeleteZone(zones, zones.Count() - 1);
        }
        EXPECT_EQ(boundsOf(zones), before);
        for (const double x : points)
            EXPECT_TRUE(InsideAnyZone(zones, x)) << std::pow(10.0, x) << " keV";
    }

    // Zones made by hand: the last one going leaves the zone before it reaching as far.
    effreg::TZonesList two;
    two.AddZone(3, 1.7, 2.5);
    two.AddZone(2, 2.4, 3.2);
    DeleteZone(two, 1);
    ASSERT_EQ(two.Count(), 1);
    EXPECT_DOUBLE_EQ(two.GetZone(0)->RightBound(), 3.2);
    EXPECT_DOUBLE_EQ(two.Max(), 3.2);
}

TEST(DovazZones, MarkersKeepClearOfTheirNeighboursAndSnap)
{
    const TPlotView v = View(1.5, 3.5, 800); // 400 px per decade
    effreg::TZonesList zones;
    zones.AddZone(3, v.LgE(100), v.LgE(300));
    zones.AddZone(3, v.LgE(280), v.LgE(500));
    zones.AddZone(3, v.LgE(480), v.LgE(700));
    const int W = 16;
    // A right marker dragged left across its own left bound stops 8 pixels right of it.
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Right, 0, 50, W, 800, false, v), 108);
    // ... and not beyond the next zone's right bound.
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Right, 0, 600, W, 800, false, v), 492);
    // A right marker of zone 1 left of zone 0's right bound stays 8 pixels right of it.
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Right, 1, 295, W, 800, false, v), 308);
    // With snapping it jumps onto a later zone's left bound within 8 pixels.
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Right, 1, 474, W, 800, true, v), 480);
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Right, 1, 474, W, 800, false, v), 474);
    // Left markers: not before the previous zone's left bound + 8, not beyond its own right - 8.
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Left, 1, 90, W, 800, false, v), 108);
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Left, 2, 695, W, 800, false, v), 692);
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Left, 0, -30, W, 800, false, v), 0);
    EXPECT_EQ(CorrectMarkerLeft(zones, TMarkerKind::Left, 2, 305, W, 800, true, v), 300) << "snapped onto zone 0's end";

    MoveZoneBound(zones, TMarkerKind::Right, 1, 474, v);
    EXPECT_EQ(v.Px(zones.GetZone(1)->RightBound()), 474);
    EXPECT_DOUBLE_EQ(zones.Max(), zones.GetZone(2)->RightBound());
}

TEST(DovazZones, PointsPerZoneLimitThePowersBeforeAnythingIsDrawn)
{
    effreg::TZonesList zones;
    zones.AddZone(5, std::log10(50.0), std::log10(300.0));
    zones.AddZone(-1, std::log10(300.0), std::log10(2000.0));
    CountZonePoints(zones, Points({60, 100, 300, 500}));
    EXPECT_EQ(zones.GetZone(0)->PointsCount(), 2) << "a point on a bound belongs to neither zone";
    EXPECT_EQ(zones.GetZone(1)->PointsCount(), 1);
}

} // namespace
