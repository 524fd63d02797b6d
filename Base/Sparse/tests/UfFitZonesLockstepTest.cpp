// The viewer's fit: the zone-fit engine minimising its groups with the lockstep bounded minimiser,
// and variances of positions and widths through the pseudo-inverse when the normal matrix is singular.

#include "UfFitZonesEngine.h"
#include "UfSyntheticSpectrum.h"
#include "nonLinearDispers_New.h"

#include <gtest/gtest.h>

#include <cmath>

using uf_test::TSyntheticSpectrum;

namespace {

constexpr TMinimizeOptionBits kPosFw = fit_bits::Position | fit_bits::FWHM;

// One zone of 120 channels with two peaks 1.5 FWHM apart on a sloping background; the fit starts
// 0.4 channel off and 6 % too wide.
TSyntheticSpectrum TwoPeakZone(std::uint64_t seed, bool lockstep)
{
    TSyntheticSpectrum sp;
    sp.options.BoundedLockstep = lockstep;
    sp.AddZone(200, 320, 2, kPosFw, false);
    sp.AddPeak(u"Unidentified", 255, 4, 20000, 1, 0, 0.4, 1.06);
    sp.AddPeak(u"Unidentified", 261, 4, 9000, 1, 0, -0.4, 1.06);
    sp.Generate([](int c) { return 400 - 0.8 * (c - 200); }, seed);
    return sp;
}

TEST(UfFitZonesLockstep, TwoPeakZoneAreasWithinTwoSigma)
{
    for (std::uint64_t seed : {11u, 23u, 57u}) {
        SCOPED_TRACE(seed);
        TSyntheticSpectrum sp = TwoPeakZone(seed, true);
        TPeaksData peaks = sp.peaks, degPeaks;
        TZoneArr zones = sp.zones;
        TNucData nucs, degNucs;
        TLibNucs libNucs;
        const TUfFitReport report =
            UfFitZones(true, false, true, peaks, nucs, zones, {}, {}, sp.options, libNucs, degPeaks, degNucs);
        ASSERT_TRUE(report.Done) << report.Message;
        EXPECT_EQ(report.ZoneStatus.at(0), TZoneFitStatus::zfsOk);
        ASSERT_EQ(peaks.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const TPeakDatum& truth = sp.truePeaks[k];
            EXPECT_GT(peaks[k].dS, 0);
            EXPECT_NEAR(peaks[k].S, truth.S, 2 * peaks[k].dS) << "peak " << k;
            EXPECT_NEAR(peaks[k].P, truth.P, 0.2) << "peak " << k;
            EXPECT_GT(peaks[k].dP, 0);
        }

        // The trust-region road reaches the same minimum.
        TSyntheticSpectrum other = TwoPeakZone(seed, false);
        TPeaksData peaks2 = other.peaks;
        TZoneArr zones2 = other.zones;
        ASSERT_TRUE(UfFitZones(true, false, true, peaks2, nucs, zones2, {}, {}, other.options, libNucs,
                               degPeaks, degNucs)
                        .Done);
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_NEAR(peaks[k].S, peaks2[k].S, 0.1 * peaks[k].dS) << "peak " << k;
    }
}

TEST(UfFitZonesLockstep, SingularNormalMatrixGivesPseudoInverseVariances)
{
    // Two identical derivative rows: N = [[a, a], [a, a]] with a = sum w r^2, whose pseudo-inverse
    // has 1 / (4a) on its diagonal. A third, independent row keeps its ordinary variance 1 / b.
    const TReal2DArray J{{1, 2, 3, 0}, {1, 2, 3, 0}, {0, 0, 0, 2}};
    const TDblVectr W{0.5, 0.25, 1, 2};
    const double a = 0.5 * 1 + 0.25 * 4 + 1 * 9, b = 2 * 4;
    TReal1DArray var;
    ASSERT_TRUE(SvdVariances(J, W, var));
    ASSERT_EQ(var.size(), 3u);
    EXPECT_NEAR(var[0], 1 / (4 * a), 1e-12);
    EXPECT_NEAR(var[1], 1 / (4 * a), 1e-12);
    EXPECT_NEAR(var[2], 1 / b, 1e-12);

    // More parameters than channels: padded, still finite. No information at all: refused.
    ASSERT_TRUE(SvdVariances({{1}, {2}, {0}}, {1}, var));
    for (double v : var)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(var[2], 0.0) << "a parameter outside the kept subspace";
    EXPECT_FALSE(SvdVariances({{0, 0}, {0, 0}}, {1, 1}, var));
}

} // namespace
