// The relative-efficiency sewing fit: offsets of relative groups, joints of overlapping zones,
// refused systems, and the fit applied to a calculation document.

#include "SewRelativeFit.h"
#include "UEffRegSewing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effreg;

namespace {

// lg efficiency of the absolute curve at x = lg E.
double Curve(double x)
{
    return -1.0 - 0.8 * (x - 2.5) - 0.3 * (x - 2.5) * (x - 2.5);
}

} // namespace

TEST(SewRelativeFit, ARelativeGroupScaledByFSewsBackWithOffsetLgF)
{
    const double F = 3.7;
    T4PointArr points;
    for (double x = 1.8; x < 3.3; x += 0.1)
        points.push_back({x, Curve(x), 0.01, 0});
    for (double x : {2.05, 2.45, 2.85, 3.15})
        points.push_back({x, Curve(x) + std::log10(F), 0.02, 1});
    T4PointArr zones{{1.7, 3.4, 0, 3}};
    const T4PointArr before = points;
    ASSERT_EQ(SewRelativeEfficiency(points, static_cast<int>(points.size()), zones, 1), 0);
    EXPECT_EQ(zones[0].W, 1); // one offset before the zone's coefficients
    EXPECT_NEAR(before.back().Y - points.back().Y, std::log10(F), 1e-9); // the group's offset is lg F
    for (const T4Point& p : points) {
        EXPECT_NEAR(p.Y, Curve(p.X), 1e-9) << p.X;
        EXPECT_EQ(p.P, 0);
    }
    EXPECT_EQ(points.front().W, 0.01);
    EXPECT_GT(points.back().W, 0.02);
}

TEST(SewRelativeFit, JointsOfOverlappingZones)
{
    // The first point in the overlap [2.4, 2.6) decides: lower half gives the middle, upper half the
    // right bound of the left zone. A point exactly on the joint feeds both zones.
    struct Case
    {
        double FirstInOverlap;
        double Joint;
    };
    for (const Case& c : {Case{2.45, 2.5}, Case{2.55, 2.6}}) {
        T4PointArr points{{c.FirstInOverlap, Curve(c.FirstInOverlap), 0.01, 0}};
        for (double x : {2.0, 2.1, 2.2, 2.3, 2.42, 2.5, 2.58, 2.7, 2.8, 2.9, 3.0})
            points.push_back({x, Curve(x), 0.01, 0});
        T4PointArr zones{{1.9, 2.6, 0, 3}, {2.4, 3.1, 0, 3}};
        ASSERT_EQ(SewRelativeEfficiency(points, static_cast<int>(points.size()), zones, 2), 0) << c.Joint;
        EXPECT_EQ(zones[1].W, 3);
    }
    // No point in the overlap.
    T4PointArr points{{2.0, -1, 0.01, 0}, {2.2, -1, 0.01, 0}, {2.8, -1, 0.01, 0}, {3.0, -1, 0.01, 0}};
    T4PointArr zones{{1.9, 2.6, 0, 1}, {2.4, 3.1, 0, 1}};
    EXPECT_EQ(SewRelativeEfficiency(points, 4, zones, 2), -1);
}

TEST(SewRelativeFit, RefusedSystemsLeaveThePoints)
{
    struct Case
    {
        const char* What;
        T4PointArr Points;
        T4PointArr Zones;
    };
    const T4PointArr good{
        {2.0, -1, 0.01, 0}, {2.2, -1.1, 0.01, 0}, {2.4, -1.2, 0.01, 0}, {2.6, -1.3, 0.01, 1}};
    Case cases[] = {
        {"zero uncertainty", {{2.0, -1, 0, 0}, {2.2, -1.1, 0.01, 0}}, {{1.9, 3, 0, 1}}},
        {"zone without points", good, {{1.9, 2.7, 0, 2}, {2.8, 3.2, 0, 1}}},
        {"zone of no coefficients", good, {{1.9, 2.7, 0, 0}}},
        {"gap in the group numbers",
         {{2.0, -1, 0.01, 0}, {2.2, -1.1, 0.01, 0}, {2.4, -1.2, 0.01, 2}},
         {{1.9, 2.7, 0, 1}}},
        {"group outside every zone",
         {{2.0, -1, 0.01, 0}, {2.2, -1.1, 0.01, 0}, {3.4, -1.2, 0.01, 1}},
         {{1.9, 2.7, 0, 1}}},
        {"more coefficients than points", {{2.0, -1, 0.01, 0}, {2.2, -1.1, 0.01, 0}}, {{1.9, 2.7, 0, 4}}},
    };
    for (Case& c : cases) {
        const T4PointArr before = c.Points;
        EXPECT_EQ(SewRelativeEfficiency(c.Points, static_cast<int>(c.Points.size()), c.Zones,
                                        static_cast<int>(c.Zones.size())),
                  -1)
            << c.What;
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(c.Points[i].Y, before[i].Y) << c.What;
            EXPECT_EQ(c.Points[i].W, before[i].W) << c.What;
        }
    }
}

namespace {

// A section whose lines lie on the curve times Factor, each with 2.3 per cent.
void AddSection(TEffEngine& e, const QString& Name, int Relative, const std::vector<double>& Energies, double Factor)
{
    auto s = std::make_unique<TSection>();
    s->Nuclide.NuclName = Name;
    s->Nuclide.RelativeNucl = static_cast<std::uint8_t>(Relative);
    for (double E : Energies) {
        auto l = std::make_unique<TNuclLine>(E);
        l->SetEffReg(std::pow(10.0, Curve(std::log10(E))) * Factor);
        l->SetDEffReg(2.3);
        s->Nuclide.AddLine(std::move(l));
    }
    e.EffNuclideList.push_back(std::move(s));
}

} // namespace

TEST(SewRelativeFit, AppliedToADocument)
{
    TEffEngine e;
    auto section = [&e](const QString& Name, int Relative, std::vector<double> Energies, double Factor) {
        AddSection(e, Name, Relative, Energies, Factor);
    };
    section(QStringLiteral("Abs"), 1, {80, 120, 200, 300, 500, 800, 1200, 1600}, 1);
    section(QStringLiteral("Rel"), 2, {150, 400, 3000}, 0.5); // 3000 keV lies outside the zones
    section(QStringLiteral("Off"), 3, {5000}, 2);             // no line inside a zone: takes no part
    e.ZonesList.AddZone(3, std::log10(70.0), std::log10(2000.0));
    ASSERT_EQ(e.CheckRelativeNucls(), 1);

    T4PointArr points = BuildSewPoints(e);
    T4PointArr zones = BuildSewZones(e);
    ASSERT_EQ(points.size(), 11u);
    ASSERT_EQ(SewRelativeEfficiency(points, static_cast<int>(points.size()), zones, 1), 0);
    auto copy = TEffEngine::Copy(e);
    ApplySewResult(points, *copy);
    const TNuclide& rel = copy->EffNuclideList[1]->Nuclide;
    EXPECT_EQ(rel.RelativeNucl, 1);
    for (const auto& l : rel.LinesList)
        EXPECT_NEAR(l->EffReg() / std::pow(10.0, Curve(std::log10(l->LibEnergy()))), 1.0, 1e-9)
            << l->LibEnergy();
    EXPECT_GT(rel.LinesList.front()->DEffReg(), 2.3);
    EXPECT_EQ(copy->EffNuclideList[2]->Nuclide.RelativeNucl, 3);
    EXPECT_EQ(e.EffNuclideList[1]->Nuclide.RelativeNucl, 2); // the original is untouched
}

// A relative nuclide whose lines all lie outside the zones takes no part in sewing, whatever group
// number the document gave it: the nuclides listed after it are sewn all the same.
TEST(SewRelativeFit, ARelativeNuclideOutsideTheZonesLeavesNoGapInTheGroups)
{
    TEffEngine e;
    auto section = [&e](const QString& Name, int Relative, std::vector<double> Energies, double Factor) {
        AddSection(e, Name, Relative, Energies, Factor);
    };
    section(QStringLiteral("Abs"), 1, {80, 120, 200, 300, 500, 800, 1200, 1600}, 1);
    section(QStringLiteral("Off"), 2, {5000}, 2); // valid, numbered, but outside every zone
    section(QStringLiteral("Rel"), 2, {150, 400}, 0.5);
    section(QStringLiteral("Rel2"), 2, {250, 700}, 3);
    e.ZonesList.AddZone(3, std::log10(70.0), std::log10(2000.0));
    ASSERT_EQ(e.CheckRelativeNucls(), 1);
    ASSERT_EQ(e.EffNuclideList[2]->Nuclide.RelativeNucl, 3);

    T4PointArr points = BuildSewPoints(e);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points[8].P, 1);
    EXPECT_EQ(points[10].P, 2);
    T4PointArr zones = BuildSewZones(e);
    ASSERT_EQ(SewRelativeEfficiency(points, static_cast<int>(points.size()), zones, 1), 0);
    ApplySewResult(points, e);
    for (const std::size_t k : {std::size_t(2), std::size_t(3)}) {
        const TNuclide& n = e.EffNuclideList[k]->Nuclide;
        EXPECT_EQ(n.RelativeNucl, 1);
        for (const auto& l : n.LinesList)
            EXPECT_NEAR(l->EffReg() / std::pow(10.0, Curve(std::log10(l->LibEnergy()))), 1.0, 1e-9) << l->LibEnergy();
    }
    EXPECT_EQ(e.EffNuclideList[1]->Nuclide.RelativeNucl, 2) << "the nuclide outside stays relative";
}
