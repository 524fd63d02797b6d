/*
 * Checks how an efficiency entry turns an energy into an efficiency and a percent uncertainty, and
 * how a list of entries is searched. An entry can hold fitted zones, measured points and a single
 * simple value side by side, and its entry type decides which one Dovazovizi evaluates. Dovazovizi
 * takes lg of the energy in keV, whereas points, edge corrections and ratio queries take keV.
 * Zones built by TwoZoneEntry carry no coefficients, so Recalibrate has to fit them before they
 * are evaluated, while ConstantZone supplies its coefficient directly. The list tests build small
 * entries with Entry and check which one each lookup returns.
 */
#include "LEfficiency.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A zone whose fitted lg(efficiency) is the constant y and whose standard deviation is s.
std::unique_ptr<TEffData> ConstantZone(double left, double right, double y, double s)
{
    // One term with a 1 x 1 matrix of 1 makes both the curve and its deviation independent of x,
    // so the expected values can be worked out by hand.
    TMatrix m(1, 1);
    m.SetValue(0, 0, 1);
    TVector v(1);
    v.SetValue(0, y);
    return std::make_unique<TEffData>(1, left, right, s, &m, &v);
}

// Each row is left, right, y and s, with the limits in lg(keV). The entry takes ownership of the
// finished zone list.
TEffEntry CurveEntry(std::initializer_list<std::array<double, 4>> zones)
{
    TEffEntry e;
    auto list = std::make_unique<TEffDataList>();
    for (const auto& z : zones)
        list->AddData(ConstantZone(z[0], z[1], z[2], z[3]));
    e.SetEffDataList(std::move(list));
    return e;
}

TEST(EffEntry, CurveBlendsAcrossGapsAndOverlaps)
{
    struct Case {
        TEffEntry entry;
        double x, y, s;
    };
    // In an overlap the weight moves from the lower zone to the upper one: at 2.65, halfway
    // through 2.5 .. 2.8, it is one half, giving -1.5 and 0.02. The last row overlaps by only
    // 0.0005. A linear weight at 2.5003 would be 0.6 and give -1.6, but the expected -1.5 shows
    // that so narrow an overlap takes the plain mean.
    const Case cases[] = {
        {CurveEntry({{2.0, 2.5, -1.0, 0.01}, {2.7, 3.3, -2.0, 0.03}}), 2.6, -1.5, 0.02},   // gap: the mean
        {CurveEntry({{2.0, 2.5, -1.0, 0.01}, {2.7, 3.3, -2.0, 0.03}}), 1.5, -1.0, 0.01},   // below: zone 0
        {CurveEntry({{2.0, 2.5, -1.0, 0.01}, {2.7, 3.3, -2.0, 0.03}}), 3.9, -2.0, 0.03},   // above: last zone
        {CurveEntry({{2.0, 2.8, -1.0, 0.01}, {2.5, 3.3, -2.0, 0.03}}), 2.5, -1.0, 0.01},   // overlap start
        {CurveEntry({{2.0, 2.8, -1.0, 0.01}, {2.5, 3.3, -2.0, 0.03}}), 2.8, -2.0, 0.03},   // overlap end
        {CurveEntry({{2.0, 2.8, -1.0, 0.01}, {2.5, 3.3, -2.0, 0.03}}), 2.65, -1.5, 0.02},  // overlap middle
        {CurveEntry({{2.0, 2.5005, -1.0, 0.01}, {2.5, 3.3, -2.0, 0.03}}), 2.5003, -1.5, 0.02}, // short overlap
    };
    for (const Case& c : cases) {
        double eff = 0, deff = 0;
        c.entry.Dovazovizi(c.x, eff, deff);
        EXPECT_NEAR(std::log10(eff), c.y, 1e-12) << c.x;
        // A deviation of lg(eff) becomes a percentage through 100 ln 10, about 230.26, for which
        // the code uses 230. So s = 0.01 gives 2.3 %, and the tolerance is tight enough to reject
        // the unrounded factor.
        EXPECT_NEAR(deff, 230 * c.s, 1e-10) << c.x;
    }
    double eff = 0, deff = 0;
    // 10^310 is beyond the range of a double, so the result is capped at DBL_MAX and does not
    // become infinite.
    CurveEntry({{2.0, 3.0, 310, 0.01}}).Dovazovizi(2.5, eff, deff);
    EXPECT_EQ(eff, DBL_MAX);
    // An entry that has no zones cannot answer a curve query and throws.
    EXPECT_THROW(TEffEntry().Dovazovizi(2.5, eff, deff), EEfficiencyError);
}

TEST(EffEntry, PointFormWithoutAnEnergyAtAnEndIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN stands alone, at the lower end and at the upper end. Comparisons with NaN are false,
    // so an ordinary range check would not notice it.
    const std::vector<std::vector<double>> energies = {{nan}, {nan, 1000}, {100, nan}};
    for (const auto& points : energies) {
        TEffEntry e;
        for (double energy : points)
            e.EffPoints().AddPoint(energy, 0.02, 2, {}, 0, 0, 0);
        e.SetEntryType(effValues);
        double eff = 0, deff = 0;
        EXPECT_THROW(e.Dovazovizi(2.5, eff, deff), EEfficiencyError) << points.size();
    }
}

// One entry holds all three forms here, so a wrong choice by entry type would give visibly
// different numbers: the curve alone would yield 0.1.
TEST(EffEntry, SimpleAndPointForms)
{
    TEffEntry e = CurveEntry({{2.0, 3.0, -1.0, 0.01}});
    e.EffPoints().AddPoint(100, 0.04, 2, {}, 0, 0, 0);
    e.EffPoints().AddPoint(1000, 0.01, 4, {}, 0, 0, 0);
    e.SetSimpleEff(0.05);
    e.SetSimpleDEff(3);
    e.SetEntryType(effSimple);
    double eff = 0, deff = 0;
    // 1.0 and 3.5 lie outside the zone 2 .. 3; the simple form ignores x altogether.
    for (double x : {1.0, 2.5, 3.5}) {
        e.Dovazovizi(x, eff, deff);
        EXPECT_EQ(eff, 0.05);
        EXPECT_EQ(deff, 3);
    }
    e.SetEntryType(effValues);
    struct Case {
        double energy, eff, deff;
    };
    // mid is about 316.2 keV, halfway between 100 and 1000 on the lg scale. Efficiency is
    // interpolated in lg-lg, giving sqrt(0.04 * 0.01) = 0.02, but the uncertainty is linear in
    // energy: 2 + 2 * 216.2 / 900, about 2.48.
    const double mid = std::pow(10.0, 2.5);
    // Outside the measured range the nearest end point is used unchanged, so 50 keV gives the
    // values of 100 keV.
    const Case cases[] = {{50, 0.04, 2}, {2000, 0.01, 4}, {mid, 0.02, 2 + 2 * (mid - 100) / 900}};
    for (const Case& c : cases) {
        e.Dovazovizi(std::log10(c.energy), eff, deff);
        EXPECT_NEAR(eff, c.eff, 1e-12) << c.energy;
        EXPECT_NEAR(deff, c.deff, 1e-12) << c.energy;
    }
}

TEST(EffEntry, EdgeCorrectionDividesStrictlyAboveTheEdge)
{
    TEffEntry e = CurveEntry({{1.0, 3.0, -1.0, 0.01}});
    e.SetEdgeCorrectionCoefficient(120, 2);
    double eff = 0, deff = 0;
    // The last argument switches the correction on. At exactly 120 keV the efficiency is still
    // 10^-1.
    e.Dovazovizi(std::log10(120.0), eff, deff, true);
    EXPECT_NEAR(eff, 0.1, 1e-12);
    // Just above the edge both results are divided by 2: 0.1 becomes 0.05 and 2.3 % becomes 1.15
    // %.
    e.Dovazovizi(std::log10(120.0) + 1e-9, eff, deff, true);
    EXPECT_NEAR(eff, 0.05, 1e-12);
    EXPECT_NEAR(deff, 230 * 0.01 / 2, 1e-12);
}

// Points on lg Eff = -1.2 + 0.9 x - 0.3 x^2 (x = lg E/keV), 3 % each.
TEffPoints CurvePoints()
{
    TEffPoints points;
    for (double e : {60.0, 88.0, 122.0, 245.0, 344.0, 662.0, 779.0, 1112.0, 1173.0, 1332.0, 1408.0}) {
        const double x = std::log10(e);
        // The points lie on the parabola without scatter, so a fit with three terms must reproduce
        // it almost exactly.
        points.AddPoint(e, std::pow(10.0, -1.2 + 0.9 * x - 0.3 * x * x), 3, QStringLiteral("Eu-152"), 1e4, 2, 10);
    }
    return points;
}

// The zones cover 50 .. 400 and 300 .. 1500 keV and so overlap between 300 and 400. The first
// argument of a zone is its number of terms; five of the points above fall in the lower zone and
// seven in the upper, enough for three terms each.
TEffEntry TwoZoneEntry(int upperPower)
{
    TEffEntry e;
    auto list = std::make_unique<TEffDataList>();
    list->AddData(std::make_unique<TEffData>(3, std::log10(50.0), std::log10(400.0), 0));
    list->AddData(std::make_unique<TEffData>(upperPower, std::log10(300.0), std::log10(1500.0), 0));
    e.SetEffDataList(std::move(list));
    return e;
}

TEST(EffEntry, RecalibrateFitsEveryZone)
{
    TEffEntry e = TwoZoneEntry(3);
    const TEffPoints points = CurvePoints();
    ASSERT_EQ(e.Recalibrate(&points, true), 0);
    // 70 and 200 keV test the lower zone alone, 1000 the upper alone, and 350 the blend of the
    // two, which agrees because both were fitted to the same parabola.
    for (double energy : {70.0, 200.0, 350.0, 1000.0}) {
        const double x = std::log10(energy);
        double eff = 0, deff = 0;
        e.Dovazovizi(x, eff, deff);
        EXPECT_NEAR(std::log10(eff), -1.2 + 0.9 * x - 0.3 * x * x, 1e-10) << energy;
    }
    EXPECT_EQ(e.Recalibrate(nullptr, false), -1);
    const TEffPoints none;
    EXPECT_EQ(e.Recalibrate(&none, false), -1);
}

TEST(EffEntry, FailedRecalibrateReportsFailureAndChangesNothing)
{
    // A third zone asks for more terms than it has points (seven in 300 .. 1500 keV).
    TEffEntry e = TwoZoneEntry(3);
    TEffPoints points = CurvePoints();
    // The first fit gives the two good zones real coefficients, so there is something to lose when
    // the second fit fails.
    ASSERT_EQ(e.Recalibrate(&points, false), 0);
    auto upper = std::make_unique<TEffData>(8, std::log10(300.0), std::log10(1500.0), 0);
    const TEffDataList before = *e.EffDataList();
    TEffDataList withLargeZone = before;
    withLargeZone.AddData(std::move(upper));
    e.SetEffDataList(std::make_unique<TEffDataList>(withLargeZone));
    e.SetEdgeCorrectionCoefficient(500, 1.5);

    // Two zones could be fitted and the third cannot, so new coefficients must not be installed
    // zone by zone. The points are then compared with a fresh set, which would reveal any scaling
    // by the edge coefficient 1.5.
    EXPECT_EQ(e.Recalibrate(&points, true), -1);
    EXPECT_EQ(e.EffDataList()->GetEffData(0)->ValueAt(2), withLargeZone.GetEffData(0)->ValueAt(2));
    EXPECT_EQ(e.EffDataList()->GetEffData(1)->Quality(), withLargeZone.GetEffData(1)->Quality());
    const TEffPoints original = CurvePoints();
    for (int i = 0; i < points.Count(); ++i)
        EXPECT_EQ(points.GetEffPoint(i)->Eff(), original.GetEffPoint(i)->Eff()) << i;
}

TEST(EffEntry, CopyIsDeepAndAllowsAnEntryWithoutZones)
{
    TEffEntry simple;
    simple.SetEntryType(effSimple);
    simple.SetSimpleEff(0.05);
    const TEffEntry copy(simple);
    // A simple entry never received a zone list, and its copy must keep that null pointer.
    EXPECT_EQ(copy.EffDataList(), nullptr);
    EXPECT_EQ(copy.SimpleEff(), 0.05);

    TEffEntry curve = TwoZoneEntry(3);
    TEffEntry deep(curve);
    // Clearing the copy would empty the source too if the two shared one list.
    deep.EffDataList()->Clear();
    EXPECT_EQ(curve.EffDataList()->Count(), 2);
}

TEST(EffEntry, StdDevOfRatioWithinOneZone)
{
    TEffEntry e = TwoZoneEntry(3);
    const TEffPoints points = CurvePoints();
    ASSERT_EQ(e.Recalibrate(&points, false), 0);
    // The ratio of an efficiency to itself has no uncertainty.
    EXPECT_NEAR(e.GetStdDevOfRatio(100, 100), 0, 1e-15);
    EXPECT_GT(e.GetStdDevOfRatio(100, 200), 0);
    // 100 keV lies only in the lower zone and 1200 only in the upper. -1 reports that no single
    // fit covers both, and also that 0 keV has no logarithm.
    EXPECT_EQ(e.GetStdDevOfRatio(100, 1200), -1);
    EXPECT_EQ(e.GetStdDevOfRatio(0, 100), -1);
}

std::unique_ptr<TEffEntry> Entry(const char* detector, const char* geometry, double distance, double volume = 0)
{
    auto e = std::make_unique<TEffEntry>();
    e->SetDetector(QString::fromUtf8(detector));
    e->SetGeometry(QString::fromUtf8(geometry));
    e->SetDistance(distance);
    e->SetVolume(volume);
    return e;
}

TEST(EffEntryList, LookupsPickTheIntendedEntry)
{
    TEffEntryList same;
    same.AddEntry(Entry("HPGe", "A", 5));
    same.AddEntry(Entry("HPGe", "A", 10));
    // The distances 5 and 10 are 4 and 1 away from 9, so the second entry wins.
    EXPECT_EQ(same.GetNearestEntry(QStringLiteral("HPGe"), QStringLiteral("A"), 9)->Distance(), 10);
    // Equal names are resolved differently by the two lookups: the search by geometry alone yields
    // the later entry, the one by detector and geometry the earlier. Both ignore letter case.
    EXPECT_EQ(same.GetEffEntryByGeometry(QStringLiteral("a"))->Distance(), 10);
    EXPECT_EQ(same.EntryByDetGeom(QStringLiteral("hpge"), QStringLiteral("A"))->Distance(), 5);

    TEffEntryList geometries;
    geometries.AddEntry(Entry("HPGe", "A5", 5));
    geometries.AddEntry(Entry("HPGe", "A10", 10));
    geometries.AddEntry(Entry("NaI", "A9", 9));
    // Here the geometry matches as part of a name, so A covers A5 and A10. A9 would fit the
    // distance exactly but belongs to another detector.
    EXPECT_EQ(geometries.GetNearestEntry(QStringLiteral("HPGe"), QStringLiteral("A"), 9)->Geometry(), "A10");
    // Unlike the two lookups above, this one respects letter case.
    EXPECT_EQ(geometries.GetNearestEntry(QStringLiteral("HPGe"), QStringLiteral("a"), 9), nullptr);
    // An empty geometry places no restriction on the name; 5 is nearer to 6 than 10 is.
    EXPECT_EQ(geometries.GetNearestEntry(QStringLiteral("HPGe"), QString(), 6)->Geometry(), "A5");

    TEffEntryList volumes;
    volumes.AddEntry(Entry("HPGe", "M", 0, 200));
    volumes.AddEntry(Entry("HPGe", "M", 0, 12000));
    // The nearest volume is accepted although it is 8000 short, but 500 is refused below for a
    // request of 12000.
    EXPECT_EQ(volumes.EntryByDetGeomVolume(QStringLiteral("HPGe"), QStringLiteral("M"), 20000)->Volume(), 12000);
    TEffEntryList small;
    small.AddEntry(Entry("HPGe", "M", 0, 500));
    EXPECT_EQ(small.EntryByDetGeomVolume(QStringLiteral("HPGe"), QStringLiteral("M"), 12000), nullptr);
    QStringList list;
    volumes.FillVolumeList(QStringLiteral("HPGe"), QStringLiteral("M"), &list);
    EXPECT_EQ(list, QStringList({QStringLiteral("200.0"), QStringLiteral("12000.0")}));

    TEffEntryList points;
    auto zero = Entry("HPGe", "P", 0);
    // An efficiency of 0 at the point does not count as usable, so this entry alone yields no
    // match.
    zero->EffPoints().AddPoint(100, 0, 1, {}, 0, 0, 0);
    auto some = Entry("HPGe", "Q", 0);
    some->EffPoints().AddPoint(100, 0.01, 1, {}, 0, 0, 0);
    points.AddEntry(std::move(zero));
    EXPECT_EQ(points.NearestEntry(QStringLiteral("HPGe"), TMeasurementPoint()), nullptr);
    points.AddEntry(std::move(some));
    EXPECT_EQ(points.NearestEntry(QStringLiteral("HPGe"), TMeasurementPoint())->Geometry(), "Q");

    // The index equals the count, one past the last entry, and the list must stay intact after the
    // exception.
    EXPECT_THROW(points.DeleteEntry(2), std::out_of_range);
    EXPECT_EQ(points.Count(), 2);
}

// The lookups the efficiency forms fill their lists from: which entries a detector, geometry,
// point of measurement (with or without its side) and volume select, and what the lists offer.
TEST(EffEntryList, MembershipAndListsByDetectorGeometryAndPoint)
{
    const auto at = [](const char* detector, const char* geometry, const char* pom, const char* side,
                       double volume) {
        auto e = Entry(detector, geometry, 0, volume);
        e->POM().SetName(QString::fromUtf8(pom));
        e->POM().SetSide(QString::fromUtf8(side));
        return e;
    };
    TEffEntryList list;
    list.AddEntry(at("HPGe", "Marinelli", "Shelf 1", "Top", 1000)); // 0
    list.AddEntry(at("HPGe", "Marinelli", "Shelf 1", "Side", 500)); // 1
    list.AddEntry(at("HPGe", "Point", "Shelf 2", "Top", 0));        // 2
    list.AddEntry(at("NaI", "Point", "", "", 0));                   // 3
    // Name and side are written in another letter case than in the entries, to show that both
    // comparisons ignore it.
    TMeasurementPoint shelf1Side(QStringLiteral("shelf 1"));
    shelf1Side.SetSide(QStringLiteral("SIDE"));
    TMeasurementPoint shelf2Bottom(QStringLiteral("Shelf 2"));
    shelf2Bottom.SetSide(QStringLiteral("Bottom"));

    // The start value 7 shows that idx is written on success and is reset to -1 on failure.
    int idx = 7;
    EXPECT_TRUE(list.HasEntry(QStringLiteral("hpge"), QStringLiteral("point"), idx));
    EXPECT_EQ(idx, 2);
    EXPECT_FALSE(list.HasEntry(QStringLiteral("NaI"), QStringLiteral("Marinelli"), idx));
    EXPECT_EQ(idx, -1);
    struct Case
    {
        const char* What;
        int Got, Expected;
    };
    // Got is the index of the first match, or -1. With the side ignored, shelf1Side already
    // matches entry 0, which is the Top side; with the side compared, it reaches entry 1, whose
    // volume is 500 and not 1000.
    const Case cases[] = {
        {"geometry and point with side", list.HasEntry(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), shelf1Side, false), 1},
        {"point, side ignored", list.HasEntry(QStringLiteral("HPGe"), QStringLiteral("Point"), shelf2Bottom, true), 2},
        {"point, side differs", list.HasEntry(QStringLiteral("HPGe"), QStringLiteral("Point"), shelf2Bottom, false), -1},
        {"volume too", list.HasEntry(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), shelf1Side, 500.0, false), 1},
        {"volume differs", list.HasEntry(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), shelf1Side, 1000.0, false), -1},
        {"detector and point", list.HasEntry(QStringLiteral("HPGe"), shelf1Side, true), 0},
        {"geometry and volume", list.HasEntry(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), 1000.0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got, c.Expected) << c.What;

    TEffEntryList selected;
    list.FillEntryList(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), &selected);
    EXPECT_EQ(selected.Count(), 2);
    list.FillEntryList(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), shelf1Side, false, &selected);
    ASSERT_EQ(selected.Count(), 1); // cleared first, then the entry of that side
    EXPECT_EQ(selected.GetEffEntry(0)->Volume(), 500);
    list.FillEntryList(QStringLiteral("NaI"), QStringLiteral("Point"), shelf1Side, false, &selected);
    EXPECT_EQ(selected.Count(), 1); // an entry without a point is taken on detector and geometry

    // detectors starts with nai to show that ListDetectors keeps what is there and skips NaI as a
    // duplicate in another letter case.
    QStringList geometries, detectors{QStringLiteral("nai")}, sides, names;
    list.ListGeometries(QStringLiteral(" HPGe "), &geometries);
    EXPECT_EQ(geometries, (QStringList{QStringLiteral("Marinelli"), QStringLiteral("Point")}));
    list.ListDetectors(&detectors);
    EXPECT_EQ(detectors, (QStringList{QStringLiteral("nai"), QStringLiteral("HPGe")}));
    list.ListSides(&sides);
    // The empty side of entry 3 is listed like any other value.
    EXPECT_EQ(sides, (QStringList{QStringLiteral("Top"), QStringLiteral("Side"), QString()}));
    list.ListPOMNames(&names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Shelf 1"), QStringLiteral("Shelf 2"), QString()}));

    list.DeleteEntry(QStringLiteral("HPGe"), QStringLiteral("Marinelli"), shelf1Side);
    ASSERT_EQ(list.Count(), 3);
    // Only entry 1 matched the side, so the HPGe Point entry moves up to index 1.
    EXPECT_EQ(list.GetEffEntry(1)->Geometry(), QStringLiteral("Point"));
    // The count stays at 3, so an existing entry gives way to the new first one.
    list.SetAsFirst(Entry("Ge(Li)", "Point", 0));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetEffEntry(0)->Detector(), QStringLiteral("Ge(Li)"));
}

} // namespace
