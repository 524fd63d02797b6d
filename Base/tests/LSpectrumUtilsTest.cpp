/*
 * Checks the helpers that work on a spectrum as a whole: photon energy formulas, table look-up,
 * searches for minima, adding, merging and deleting peaks, zone corrections, absorption data and
 * rebinning. The spectrum tests start from simple counts, set the few configuration values that
 * matter and then look at the returned value and the changed peaks or zones. Chosen residuals
 * reach a zone through a stream record written by hand in LoadZoneWithDeviations, with no fit
 * involved.
 */
#include "LSpectrumUtils.h"

#include "CContainers.h"

#include "ZoneTestSpectra.h"

#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zonetest;

namespace {

// A zones-list stream of one fitted zone over First .. First + size - 1 with the given residuals.
void LoadZoneWithDeviations(TSpectrum& s, int first, const std::vector<double>& deviations)
{
    const int n = static_cast<int>(deviations.size());
    TMemoryStream st;
    st.WriteInt32(1);
    // The first two integers are inclusive channel bounds, so 16 residuals from channel 100 give
    // 100 and 115.
    for (int v : {first, first + n - 1, n, 1, 0, 1})
        st.WriteInt32(v);
    st.WriteDouble(1.0); // chi-square
    st.WriteBool(true);  // fitted
    st.WriteByte(0);
    st.WriteByte(0);
    st.WriteInt32(-1);
    for (int k = 0; k < 4; ++k)
        st.WriteBool(false);
    const auto array = [&](const std::vector<double>& values) {
        // The count goes before the values, so an empty array still takes up its place in the
        // record as a 0.
        st.WriteInt32(static_cast<int>(values.size()));
        for (double v : values)
            st.WriteDouble(v);
    };
    array(std::vector<double>(n, 10));
    array(std::vector<double>(n, 0.1));
    array({});
    array({});
    array(deviations);
    array({10, 0});
    // The zone gets an empty peak list, so a peak found later can only come from the residuals.
    TPeaksList().SaveToStream(st);
    st.WriteInt32(-1); // no step
    // Writing leaves the position at the end; loading has to start from the first byte.
    st.Seek(0);
    s.Zones().LoadFromStream(st);
}

} // namespace

TEST(SpectrumUtils, PhotonEnergiesTablesAndAbsorption)
{
    // The edge is E * 2a / (1 + 2a) with a = E / 511 keV. For 661.66 keV, 2a is about 2.59, which
    // gives 477.3 keV; the backscattered photon keeps the rest, 184.3 keV.
    EXPECT_NEAR(ComptonEdgeEnergy(661.66), 477.3, 0.1);
    EXPECT_NEAR(BackscatterEnergy(661.66), 184.3, 0.1);
    EXPECT_NEAR(EnergyFromComptonEdge(ComptonEdgeEnergy(661.66)), 661.66, 1e-9);
    EXPECT_EQ(ComptonEdgeEnergy(0), 0);

    const std::vector<double> X{1, 2, 4}, Y{10, 20, 0};
    // Outside the table the nearest end value holds; nothing is extrapolated.
    EXPECT_EQ(InterpolateTable(X, Y, 0), 10);
    EXPECT_EQ(InterpolateTable(X, Y, 5), 0);
    // Halfway between the knots 1 and 2: 10 + 0.5 * (20 - 10) = 15.
    EXPECT_EQ(InterpolateTable(X, Y, 1.5), 15);
    EXPECT_EQ(InterpolateTable(X, Y, 2), 20); // an inner knot: the interval on its right
    EXPECT_EQ(InterpolateTable({}, {}, 2), 0);

    // For a small product x = 0.5 * 1 * 0.01 = 0.005 the result is the series 1 - x / 2. The full
    // (1 - exp(-x)) / x differs from it by about 4e-6, far more than the tolerance, so this pins
    // the branch; the next check, with x = 1, pins the full formula.
    EXPECT_NEAR(ExtendedSourceFactor(0, 0.5, 1, 0.01), 0.9975, 1e-12);
    EXPECT_NEAR(ExtendedSourceFactor(0, 1, 1, 1), 1 - std::exp(-1.0), 1e-12);
}

TEST(SpectrumUtils, ValleysAndPeakModelMinima)
{
    // Flat counts: the first usable window is the valley.
    auto flat = MakeSpectrum(std::vector<std::uint32_t>(kSize, 100));
    int ch = -1;
    EXPECT_TRUE(FindValleyChannel(*flat, 200, 260, ch));
    EXPECT_EQ(ch, 200);

    // A dip at 240 is found.
    std::vector<std::uint32_t> counts(kSize, 1000);
    for (int c = 236; c <= 244; ++c)
        counts[c] = 100;
    auto dip = MakeSpectrum(counts);
    EXPECT_TRUE(FindValleyChannel(*dip, 200, 260, ch));
    EXPECT_GE(ch, 236);
    EXPECT_LE(ch, 244);

    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 100));
    int pos = -1;
    // Without peaks there is no model to search, yet the output is still written: it becomes the
    // left limit.
    EXPECT_FALSE(FindPeaksModelMinimum(*s, 100, 200, pos));
    EXPECT_EQ(pos, 100);
    AddPeaks(*s, {{130, 1000}, {170, 1000}});
    EXPECT_TRUE(FindPeaksModelMinimum(*s, 125, 175, pos));
    // Two equal peaks at 130 and 170 make a sum that is symmetric about 150.
    EXPECT_NEAR(pos, 150, 3);
}

TEST(SpectrumUtils, PeaksFromResidualsKeepTheWindowMoment)
{
    // The window at 6 .. 9 holds a negative residual, which puts the centroid of its predecessor
    // outside that window; the next window still shows the peak at its own centroid.
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    s->Config().SetSearchSens(1);
    LoadZoneWithDeviations(*s, 100, {0, 0, 9, 0, 0, 0, 6, -3, 0, 0, 0, 0, 0, 3, 0, -3});
    EXPECT_EQ(InsertPeaksFromDeviations(*s), 1);
    ASSERT_EQ(s->PeakCount(), 1);
    // The residual 6 stands at offset 6, so at channel index 106, which is channel number 107.
    EXPECT_NEAR(s->GetPeak(0)->Channel, 107, 1e-9);

    // A refused insertion (the channel lies beyond the processing range) is not counted.
    s->Peaks().Clear();
    s->SetChEnd(104);
    EXPECT_EQ(InsertPeaksFromDeviations(*s), 0);
    EXPECT_EQ(s->PeakCount(), 0);
}

TEST(SpectrumUtils, MergingAndDeletingPeaks)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    AddPeaks(*s, {{100, 1000}, {100.5, 3000}, {300, 500}});
    s->GetPeak(0)->dChannel = 0.5;
    s->GetPeak(1)->dChannel = 0.3;
    EXPECT_EQ(MergeClosePeaks(*s), 2);
    // The position is weighted by area: (100 * 1000 + 100.5 * 3000) / 4000 = 100.375.
    EXPECT_NEAR(s->GetPeak(0)->Channel, 100.375, 1e-12);
    EXPECT_EQ(s->GetPeak(0)->Area, 4000);
    EXPECT_EQ(s->GetPeak(0)->dChannel, 0.3);

    // An uncertainty of 600 on an area of 500 makes the peak at 300 insignificant.
    s->GetPeak(1)->dArea = 600;
    s->Config().SetSearchSens(1);
    EXPECT_EQ(DeleteInsignificantPeaks(*s), 1);
    EXPECT_EQ(s->PeakCount(), 1);
    s->GetPeak(0)->Energy = -1;
    EXPECT_EQ(DeleteNonPositivePeaks(*s), 1);
}

TEST(SpectrumUtils, InadequacyJudgesOnlyOverlappingPeaks)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    EXPECT_FALSE(DeleteInadequatePeaks(*s));
    s->Config().SetUseInadequacy(true);
    // The two weak peaks have the same area and differ in distance to a strong one: 1 channel
    // against 40. Only the near one goes.
    AddPeaks(*s, {{100, 5000}, {101, 100}, {400, 5000}, {440, 100}});
    EXPECT_TRUE(DeleteInadequatePeaks(*s));
    ASSERT_EQ(s->PeakCount(), 3);
    EXPECT_EQ(s->GetPeak(0)->Channel, 100);
    EXPECT_EQ(s->GetPeak(2)->Channel, 440); // its region does not reach the strong peak
}

TEST(SpectrumUtils, ZoneCorrectionsWithoutFitting)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    s->Config().SetPeakLeftEdge(2);
    s->Config().SetPeakRightEdge(2);
    s->AddZone(s->CreateZone(100, 150), false);
    s->AddZone(s->CreateZone(153, 200), false);
    JoinCloseZones(*s);
    // The gap between 150 and 153 closes at its middle, (150 + 153) / 2 = 151 in integers, and
    // both zones then share that channel.
    EXPECT_EQ(s->Zones().GetZone(0)->ChEnd(), 151);
    EXPECT_EQ(s->Zones().GetZone(1)->ChBegin(), 151);

    // Merging is refused across a Compton edge and for two zones of degree 5.
    s->Config().SetMaxZoneLength(100);
    int degree = 0;
    s->Zones().GetZone(1)->SetLeftCmpt(2);
    EXPECT_FALSE(CanMergeZones(*s, 0, 1, degree));
    // The mark is taken back so that it cannot be the cause of the next refusal.
    s->Zones().GetZone(1)->SetLeftCmpt(0);
    s->Zones().GetZone(0)->SetBackFactor(5);
    s->Zones().GetZone(1)->SetBackFactor(5);
    EXPECT_FALSE(CanMergeZones(*s, 0, 1, degree));

    // A single zone over the whole spectrum that is still short ends the scan.
    auto tiny = MakeSpectrum(std::vector<std::uint32_t>(12, 10));
    tiny->Config().SetPeakLeftEdge(2);
    tiny->Config().SetPeakRightEdge(2);
    tiny->AddZone(tiny->CreateZone(0, 11), false);
    EXPECT_TRUE(FixShortZones(*tiny));
    EXPECT_EQ(tiny->Zones().ZonesCount(), 1);
}

TEST(SpectrumUtils, AbsorptionDataWithoutADatabase)
{
    EXPECT_FALSE(LoadMaterialLines(QStringLiteral("Water"), nullptr));
    TLinesList lines;
    EXPECT_TRUE(LoadMaterialLines(QStringLiteral("NOT ESSENTIAL"), &lines));
    EXPECT_EQ(lines.Count(), 0);
    TContainer container;
    EXPECT_EQ(LoadContainerLayerLines(nullptr, &lines), -1);
    EXPECT_EQ(LoadContainerLayerLines(&container, nullptr), -1);
    // An empty container is a valid input with the result 0, as opposed to -1 for a missing
    // argument.
    EXPECT_EQ(LoadContainerLayerLines(&container, &lines), 0);
}

TEST(SpectrumUtils, RebinningOntoACoarserCalibration)
{
    const std::vector<double> src(kSize, 100);
    std::vector<double> out(kSize, -1);
    TClEnergy source, target;
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[1] = 1;
    source.SetClEnRec(rec);
    rec.LowCoeff[1] = 2; // two source channels per target channel
    target.SetClEnRec(rec);
    // The limits go in as source channels and come back as target channels, so 400 becomes 200.
    int lo = 0, hi = 400;
    EXPECT_EQ(RebinToCalibration(src, out, &source, &target, lo, hi), -1);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 200);
    for (int k = 1; k < 200; ++k)
        ASSERT_NEAR(out[k], 200, 1e-9) << k;
    // Channels above the converted upper limit keep their old content.
    EXPECT_EQ(out[300], -1);

    // Equal calibrations change nothing.
    std::vector<double> untouched(kSize, -1);
    int lo2 = 0, hi2 = 400;
    EXPECT_EQ(RebinToCalibration(src, untouched, &target, &target, lo2, hi2), -1);
    EXPECT_EQ(untouched[50], -1);
    EXPECT_EQ(hi2, 400);
}
