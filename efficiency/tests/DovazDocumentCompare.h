/*
 * Compares two engines from the top down: state, zones, optional name lists, common data and
 * number of source sets, then the measured lines and the sections with their own lines. One lambda
 * compares every line, whether measured or in a section. Mismatched values are recorded with
 * EXPECT and the comparison goes on, while mismatched counts use ASSERT and end it, since the
 * loops index both documents with the same number.
 */
#pragma once
// Two calculation documents compared field by field: what an undo step must restore and what
// painting must leave alone.

#include "UEffRegTypes.h"

#include <gtest/gtest.h>

namespace dovaztest {

// Two documents compared field by field (what a snapshot must restore).
inline void ExpectSameDocument(const effreg::TEffEngine& a, const effreg::TEffEngine& b)
{
    EXPECT_EQ(a.EffState, b.EffState);
    // A fatal failure returns from this function only; the calling test runs on unless it checks
    // for it.
    ASSERT_EQ(a.ZonesList.Count(), b.ZonesList.Count());
    for (int i = 0; i < a.ZonesList.Count(); ++i) {
        EXPECT_EQ(a.ZonesList.GetZone(i)->LeftBound(), b.ZonesList.GetZone(i)->LeftBound());
        EXPECT_EQ(a.ZonesList.GetZone(i)->RightBound(), b.ZonesList.GetZone(i)->RightBound());
        EXPECT_EQ(a.ZonesList.GetZone(i)->Power(), b.ZonesList.GetZone(i)->Power());
        EXPECT_EQ(a.ZonesList.GetZone(i)->PointsCount(), b.ZonesList.GetZone(i)->PointsCount());
    }
    EXPECT_EQ(a.ZonesList.Min(), b.ZonesList.Min());
    EXPECT_EQ(a.ZonesList.Max(), b.ZonesList.Max());
    // Pointers to members let one loop walk six optional lists in both documents. A list that is
    // not set counts as equal to one that is set but empty.
    for (const auto list : {&effreg::TEffEngine::GeometrList, &effreg::TEffEngine::ValidGeometry,
                            &effreg::TEffEngine::MaterialList, &effreg::TEffEngine::ValidMaterial,
                            &effreg::TEffEngine::DetectorList, &effreg::TEffEngine::ValidDetector})
        EXPECT_EQ((a.*list).value_or(QStringList()), (b.*list).value_or(QStringList()));
    EXPECT_EQ(a.CommonData.Geometry, b.CommonData.Geometry);
    EXPECT_EQ(a.CommonData.Detector, b.CommonData.Detector);
    EXPECT_EQ(a.CommonData.SRCFile, b.CommonData.SRCFile);
    EXPECT_EQ(a.SourceSets->SetsCount(), b.SourceSets->SetsCount());
    // Numbers are compared exactly, without tolerance, because a restored copy must carry the very
    // same values. A NaN would fail here even when both sides hold it.
    auto sameLine = [](const effreg::TNuclLine& x, const effreg::TNuclLine& y) {
        EXPECT_EQ(x.Energy, y.Energy);
        EXPECT_EQ(x.LibEnergy(), y.LibEnergy());
        EXPECT_EQ(x.EffReg(), y.EffReg());
        EXPECT_EQ(x.DEffReg(), y.DEffReg());
        EXPECT_EQ(x.NuclName, y.NuclName);
        EXPECT_EQ(x.Area, y.Area);
        EXPECT_EQ(x.LibIntensity, y.LibIntensity);
        EXPECT_EQ(x.IfIdent, y.IfIdent);
        EXPECT_EQ(x.AddToEff, y.AddToEff);
        EXPECT_EQ(x.Valid, y.Valid);
        EXPECT_EQ(x.Filtred, y.Filtred);
        EXPECT_EQ(x.ContainerDEff, y.ContainerDEff);
    };
    ASSERT_EQ(a.NuclLinesList.size(), b.NuclLinesList.size());
    for (std::size_t i = 0; i < a.NuclLinesList.size(); ++i)
        sameLine(*a.NuclLinesList[i], *b.NuclLinesList[i]);
    ASSERT_EQ(a.EffNuclideList.size(), b.EffNuclideList.size());
    for (std::size_t i = 0; i < a.EffNuclideList.size(); ++i) {
        // Sections are paired by position, so the same sections in another order count as a
        // difference.
        const effreg::TSection& x = *a.EffNuclideList[i];
        const effreg::TSection& y = *b.EffNuclideList[i];
        EXPECT_EQ(x.SectNo, y.SectNo);
        EXPECT_EQ(x.SectName, y.SectName);
        EXPECT_EQ(x.SourceName, y.SourceName);
        EXPECT_EQ(x.FEdgeCorrection, y.FEdgeCorrection);
        EXPECT_EQ(x.Thick, y.Thick);
        EXPECT_EQ(x.CommonData.Geometry, y.CommonData.Geometry);
        EXPECT_EQ(x.CommonData.Detector, y.CommonData.Detector);
        EXPECT_EQ(x.Nuclide.NuclName, y.Nuclide.NuclName);
        EXPECT_EQ(x.Nuclide.Activity, y.Nuclide.Activity);
        EXPECT_EQ(x.Nuclide.DActivity, y.Nuclide.DActivity);
        EXPECT_EQ(x.Nuclide.RelativeNucl, y.Nuclide.RelativeNucl);
        EXPECT_EQ(x.Nuclide.Color, y.Nuclide.Color);
        ASSERT_EQ(x.Nuclide.LinesList.size(), y.Nuclide.LinesList.size());
        // Section lines are compared by value; whether they are the same objects as those in
        // NuclLinesList is not looked at.
        for (std::size_t j = 0; j < x.Nuclide.LinesList.size(); ++j)
            sameLine(*x.Nuclide.LinesList[j], *y.Nuclide.LinesList[j]);
    }
}

} // namespace dovaztest
