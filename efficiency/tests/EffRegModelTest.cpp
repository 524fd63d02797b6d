// The calculation document's classes: zones, lines, nuclides, sections and copies of the document.

#include "UEffRegTypes.h"

#include <gtest/gtest.h>

using namespace effreg;

TEST(EffRegZones, BoundsFollowTheFirstAndLastZone)
{
    TZonesList zones;
    // The first argument is not the matrix size: 3 gives a 4 by 4 matrix and a vector of 4, one
    // more than the number passed.
    zones.AddZone(3, 2.0, 2.5);
    zones.AddZone(2, 2.5, 3.4);
    EXPECT_EQ(zones.Min(), 2.0);
    EXPECT_EQ(zones.Max(), 3.4);
    EXPECT_EQ(zones.GetZone(0)->Matrix().Rows(), 4);
    EXPECT_EQ(zones.GetZone(0)->Matrix().Cols(), 4);
    EXPECT_EQ(zones.GetZone(0)->Vector().Length(), 4);
    // An index outside the list gives a null pointer at either end instead of an exception, so
    // callers have to test the result.
    EXPECT_EQ(zones.GetZone(-1), nullptr);
    EXPECT_EQ(zones.GetZone(zones.Count()), nullptr);

    zones.AddZone(2, 3.4, 3.6);
    zones.SetRightBound(1, 3.45); // a middle zone: Min and Max stay
    EXPECT_EQ(zones.Max(), 3.6);
    zones.SetRightBound(2, 3.7);
    EXPECT_EQ(zones.Max(), 3.7);
    // Zones go from the end, and Max falls back to the right bound of the zone that is now last:
    // 2.5 once only the first is left.
    zones.DeleteZone(2);
    zones.DeleteZone(1);
    EXPECT_EQ(zones.Max(), 2.5);
    zones.DeleteZone(0);
    // Removing the last zone leaves the bounds at their former values; they are not reset to 0.
    EXPECT_EQ(zones.Min(), 2.0);
    EXPECT_EQ(zones.Max(), 2.5);
    EXPECT_THROW(TZonesList::Copy(nullptr), EArgumentNil);
    // A copy is built from the zones and does not take over the stored bounds, so copying the
    // emptied list gives 0 and 0 where the original still says 2.0 and 2.5.
    const auto empty = TZonesList::Copy(&zones);
    EXPECT_EQ(empty->Min(), 0);
    EXPECT_EQ(empty->Max(), 0);
}

TEST(EffRegModel, LinesNuclidesAndSectionsCopy)
{
    // A default line has zero energy and efficiency. The logarithms return 0 for it, not minus
    // infinity, which would spoil later sums.
    TNuclLine zero;
    EXPECT_EQ(zero.LgLibEnergy(), 0);
    EXPECT_EQ(zero.LgEffReg(), 0);
    EXPECT_EQ(zero.LgDEffReg(), 0);
    TNuclLine line(661.657);
    line.SetEffReg(0.01);
    line.SetDEffReg(4.6);
    line.Selected = true;
    EXPECT_DOUBLE_EQ(line.LgEffReg(), -2);
    // 4.6 per cent becomes 0.02, a divisor of 230. With the exact 100 ln 10, about 230.26, the
    // result would be 0.01998 and this check would fail.
    EXPECT_DOUBLE_EQ(line.LgDEffReg(), 0.02);
    EXPECT_FALSE(TNuclLine::Copy(&line)->Selected);
    EXPECT_THROW(TNuclLine::Copy(nullptr), EArgumentNil);
    EXPECT_THROW(TNuclide::Copy(nullptr), EArgumentNil);
    EXPECT_THROW(TSection::Copy(nullptr), EArgumentNil);

    TSection s;
    s.Nuclide.NuclName = QStringLiteral("Cs-137");
    s.Nuclide.AddLine(TNuclLine::Copy(&line));
    s.CommonData.Material.SetShortNameEn(QStringLiteral("Water"));
    // Both the lines held by pointer and the material must be separate objects, so the copy is
    // changed and the original examined.
    auto copy = TSection::Copy(&s);
    copy->Nuclide.LinesList.front()->SetEffReg(0.5);
    copy->CommonData.Material.SetShortNameEn(QStringLiteral("Sand"));
    EXPECT_EQ(s.Nuclide.LinesList.front()->EffReg(), 0.01);
    EXPECT_EQ(s.CommonData.Material.ShortNameEn(), QStringLiteral("Water"));
}

TEST(EffRegModel, HousekeepingOfTheDocument)
{
    // The words match in any letter case, and an empty text also means not given (-1). Other text
    // that is no number gives 0 instead.
    EXPECT_EQ(TEffEngine::EssentialValue(QStringLiteral("NOT Essential")), -1);
    EXPECT_EQ(TEffEngine::EssentialValue(QString()), -1);
    EXPECT_EQ(TEffEngine::EssentialValue(QStringLiteral("abc")), 0);
    EXPECT_EQ(TEffEngine::EssentialValue(QStringLiteral("12.5")), 12.5);

    TEffEngine e;
    EXPECT_FALSE(e.CheckAllEffLines());
    for (int i = 0; i < 2; ++i)
        e.EffNuclideList.push_back(std::make_unique<TSection>());
    // Sections without lines are removed by the check itself, so it changes the document and can
    // leave it empty.
    EXPECT_FALSE(e.CheckAllEffLines());
    EXPECT_TRUE(e.EffNuclideList.empty());

    // A copy is complete and independent, and never carries the colour scheme.
    e.ColorScheme = std::make_unique<TColorScheme>();
    auto s = std::make_unique<TSection>();
    s->SectNo = 7;
    s->Nuclide.AddLine(std::make_unique<TNuclLine>(100));
    e.EffNuclideList.push_back(std::move(s));
    e.NuclLinesList.push_back(std::make_unique<TNuclLine>(200));
    e.ZonesList.AddZone(2, 1.5, 3.5);
    auto copy = TEffEngine::Copy(e);
    EXPECT_EQ(copy->ColorScheme, nullptr);
    ASSERT_TRUE(copy->ValidGeometry.has_value());
    EXPECT_EQ(copy->EffNuclideList.size(), 1u);
    EXPECT_EQ(copy->ZonesList.Max(), 3.5);
    copy->EffNuclideList.front()->Nuclide.LinesList.front()->Valid = false;
    EXPECT_TRUE(e.EffNuclideList.front()->Nuclide.LinesList.front()->Valid);
    // The next number is one past the 7 in use, not the count of sections plus one, which would be
    // 2.
    EXPECT_EQ(e.NextSectNo(), 8);
}
