// Stages of the zone-fit engine driven one by one: zone ranges of peaks, sewing rows, combined
// nuclides from ratios, sewing degrees, and the analytic gradients of the group objectives against
// finite differences of the re-solved objective.
#include "UfFitZonesEngine.h"
#include "UfSyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace uf_engine;
using uf_test::TSyntheticSpectrum;

namespace {

// An engine prepared on the spectrum (switches, channels, zone ranges, fit switches).
TUfFitEngine Prepared(const TSyntheticSpectrum& sp, const TNucRatios& ratios = {})
{
    TUfFitEngine e;
    EXPECT_TRUE(e.Prepare(true, false, true, sp.peaks, sp.zones, {}, ratios, sp.options));
    return e;
}

// The engine after its first linear solve, with the fit groups built: where the minimiser starts.
void FirstSolveAndGroups(TUfFitEngine& e, std::vector<TReal1DArray>& params)
{
    e.s.flDegDone = true;
    for (TPeakDatum& p : e.s.peaks)
        p.flChange = true;
    e.SetupFactors();
    ASSERT_EQ(e.SolveLinearStage(), -1);
    e.ComputeObjective(nullptr, e.s.reducedChi2);
    e.BuildSpFitGroups(params);
}

} // namespace

TEST(UfFitStages, PeakZoneRanges)
{
    struct TCase
    {
        const char* what;
        bool sewn;
        double position;
        int lZone, rZone, own;
    };
    // Positions are channel numbers, zone bounds channel indices: a peak at 200.2 sits in channel
    // index 199, the left zone's last but one; its extent is 3 x 4 channels either side.
    const TCase cases[] = {
        {"reaches into the sewn neighbour", true, 198, 0, 1, 0},
        {"cut back at an unsewn joint", false, 198, 0, 0, 0},
        {"a tenth of its extent is not enough", true, 189.7, 0, 0, 0},
        {"owned by the zone holding it", true, 203, 0, 1, 1},
        {"sits in the left zone at an unsewn joint", false, 200.2, 0, 0, 0},
        {"left tail two channels into the sewn neighbour", true, 211.3, 0, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSyntheticSpectrum sp;
        sp.pattern.Extent = 3;
        sp.AddZone(100, 200, 1, 0, c.sewn);
        sp.AddZone(200, 300, 1, 0, c.sewn);
        sp.AddPeak(u"Unidentified", c.position, 4, 1000);
        sp.Generate([](int) { return 10.0; }, 0);
        TUfFitEngine e = Prepared(sp);
        const TPeakDatum& p = e.s.peaks[0];
        EXPECT_EQ(p.lZone, c.lZone);
        EXPECT_EQ(p.rZone, c.rZone);
        EXPECT_EQ(p.ownZoneIdx, c.own);
    }
    // One zone: every index 0, whatever the width.
    TSyntheticSpectrum one;
    one.AddZone(100, 120, 1, 0);
    one.AddPeak(u"Unidentified", 110, 40, 1000);
    one.Generate([](int) { return 10.0; }, 0);
    TUfFitEngine e = Prepared(one);
    EXPECT_EQ(e.s.peaks[0].lZone, 0);
    EXPECT_EQ(e.s.peaks[0].rZone, 0);
}

TEST(UfFitStages, SewingDegreesAndRows)
{
    struct TCase
    {
        int zones;
        std::vector<std::size_t> lengths;
    };
    for (const TCase& c : {TCase{2, {3, 3}}, TCase{3, {3, 4, 2}}}) {
        TSyntheticSpectrum sp;
        for (int z = 0; z < c.zones; ++z)
            sp.AddZone(100 + 50 * z, 150 + 50 * z, 1, 0);
        sp.Generate([](int) { return 10.0; }, 0);
        TUfFitEngine e = Prepared(sp);
        for (int z = 0; z < c.zones; ++z)
            EXPECT_EQ(e.s.zones[static_cast<std::size_t>(z)].backgrCoeff.size(),
                      c.lengths[static_cast<std::size_t>(z)]);
    }

    // Two sewn zones with 3 coefficients each, no peak at the joint.
    TSyntheticSpectrum sp;
    sp.AddZone(100, 150, 3, 0);
    sp.AddZone(150, 180, 3, 0);
    sp.Generate([](int) { return 10.0; }, 0);
    TUfFitEngine e = Prepared(sp);
    e.s.flDegDone = true;
    e.SetupFactors();
    e.s.nFactors = 6;
    TInteger2DArray cols;
    e.BuildSewRows(&cols);
    ASSERT_EQ(e.s.sewRows.size(), 2u);
    const double L1 = 51, L2 = 31;
    const std::vector<double> value = {1, 1, 1, -1, 1, -1};
    const std::vector<double> slope = {0, 2 / (L1 - 1), 8 / (L1 - 1), 0, -2 / (L2 - 1), 8 / (L2 - 1)};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(e.s.sewRows[0][k], value[k]);
        EXPECT_DOUBLE_EQ(e.s.sewRows[1][k], slope[k]);
    }
    EXPECT_EQ(cols[0], (TIntVectr{0}));
    EXPECT_EQ(cols[1], (TIntVectr{0, 1}));

    // An unsewn joint gives no rows.
    sp.zones[1].flSewL = false;
    TUfFitEngine unsewn = Prepared(sp);
    unsewn.s.flDegDone = true;
    unsewn.SetupFactors();
    unsewn.BuildSewRows(&cols);
    EXPECT_TRUE(unsewn.s.sewRows.empty());
}

TEST(UfFitStages, CombinedNuclidesFromRatios)
{
    TSyntheticSpectrum sp;
    sp.AddZone(100, 300, 2, 0);
    for (const char16_t* name : {u"A", u"B", u"C", u"D"})
        sp.AddPeak(name, 120 + 30 * (sp.peaks.size()), 4, 1000);
    sp.Generate([](int) { return 10.0; }, 0);
    const TNucRatios ratios = {
        {u"A", u"B", 2, 0.2}, {u"B", u"C", 0.5, 0.1}, {u"A", u"A", 1, 0.1}, {u"X", u"D", 1, 0.1}};
    TUfFitEngine e = Prepared(sp, ratios);
    e.BuildNucData(e.s.nucs);
    ASSERT_TRUE(e.SelectUsableRatios());
    EXPECT_EQ(e.s.usableRatios.size(), 2u); // a nuclide with itself, and one no peak names, are not used
    e.BuildMegaNuclides();
    ASSERT_EQ(e.s.megas.size(), 1u);
    const TMegaNuc& m = e.s.megas[0];
    EXPECT_EQ(m.megaName, u"mega0");
    ASSERT_EQ(m.nucCount, 3);
    const double expected[3][2] = {{1, 0.0707107}, {0.5, 0.0353553}, {1, 0.1414214}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m.nucs[static_cast<std::size_t>(k)].act, expected[k][0], 1e-6);
        EXPECT_NEAR(m.nucs[static_cast<std::size_t>(k)].dAct, expected[k][1], 1e-6);
    }
    e.RenameMegaPeaks();
    EXPECT_EQ(e.s.peaks[1].NuclName, u"mega0");
    EXPECT_DOUBLE_EQ(e.s.peaks[1].I, 0.5);
    EXPECT_EQ(e.s.peaks[3].NuclName, u"D");
}

// The gradient of every kind of group parameter agrees with central differences of the group's
// value, each evaluated with the linear factors solved afresh, at random parameter points.
TEST(UfFitStages, AnalyticGradientsMatchFiniteDifferences)
{
    struct TCase
    {
        const char* what;
        TMinimizeOptionBits opts;
        const char16_t* names[2];
        int zones;
    };
    const TCase cases[] = {
        {"lone positions", fit_bits::Position, {u"Unidentified", u"Unidentified"}, 1},
        {"position group", fit_bits::Position, {u"XESC", u"XESC"}, 1},
        {"width group", fit_bits::FWHM, {u"Unidentified", u"Summation"}, 1},
        {"step", fit_bits::Step, {u"Unidentified", u"Unidentified"}, 1},
        {"everything, two zones",
         fit_bits::Position | fit_bits::FWHM | fit_bits::Step,
         {u"Unidentified", u"XESC"},
         2},
    };
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> around(-0.08, 0.08);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSyntheticSpectrum sp;
        for (int z = 0; z < c.zones; ++z)
            sp.AddZone(100 + 80 * z, 179 + 80 * z, 3, c.opts, false, TVectr{0.004L, 2e-5L, 1e-7L});
        for (int z = 0; z < c.zones; ++z) {
            sp.AddPeak(c.names[0], 130.3 + 80 * z, 4.5, 20000, 1, 0, 0.4, 1.1);
            sp.AddPeak(c.names[1], 142.6 + 80 * z, 4.5, 12000, 1, 0, -0.3, 0.9);
        }
        sp.Generate([](int ch) { return 200.0 - 0.3 * (ch - 100); }, 77);
        TUfFitEngine e = Prepared(sp);
        std::vector<TReal1DArray> params;
        FirstSolveAndGroups(e, params);
        ASSERT_EQ(e.s.fitGroups.size(), static_cast<std::size_t>(c.zones));
        TReal2DArray typ, lo, hi;
        e.PrepareGroupMinimisation(params, typ, lo, hi);
        const std::vector<bool> all(params.size(), true);
        for (int point = 0; point < 3; ++point) {
            for (std::size_t g = 0; g < params.size(); ++g)
                for (std::size_t i = 1; i < params[g].size(); ++i)
                    params[g][i] =
                        around(rng) * (i <= static_cast<std::size_t>(e.s.fitGroups[g].nFactStep) ? 0.005 : 1);
            for (std::size_t g = 0; g < params.size(); ++g) {
                const int n = static_cast<int>(params[g].size()) - 1;
                for (int i = 1; i <= n; ++i) {
                    const double h = 1e-5;
                    TReal1DArray values;
                    std::vector<TReal1DArray> moved = params;
                    moved[g][static_cast<std::size_t>(i)] += h;
                    ASSERT_EQ(e.GroupValues(moved, all, values), 0);
                    const double up = values[g];
                    moved[g][static_cast<std::size_t>(i)] -= 2 * h;
                    ASSERT_EQ(e.GroupValues(moved, all, values), 0);
                    const double down = values[g];
                    ASSERT_EQ(e.GroupValues(params, all, values), 0);
                    TReal1DArray grad;
                    e.GroupGradient(n, grad, static_cast<int>(g));
                    const double fd = (up - down) / (2 * h);
                    EXPECT_NEAR(grad[static_cast<std::size_t>(i)], fd, 2e-3 * std::abs(fd) + 1e-6)
                        << "group " << g << " parameter " << i << " point " << point;
                }
            }
        }
    }
}

// A trial point whose linear system cannot be solved (its only peak moved out of the zone) is worth
// nothing to the minimiser: an infinite value, so that the step is rejected.
TEST(UfFitStages, FailedTrialPointHasInfiniteValue)
{
    TSyntheticSpectrum sp;
    sp.AddZone(100, 160, 2, fit_bits::Position);
    sp.AddPeak(u"Unidentified", 130, 4, 5000);
    sp.Generate([](int) { return 40.0; }, 9);
    TUfFitEngine e = Prepared(sp);
    std::vector<TReal1DArray> params;
    FirstSolveAndGroups(e, params);
    ASSERT_EQ(params.size(), 1u);
    TReal1DArray values;
    ASSERT_EQ(e.GroupValues(params, {true}, values), 0);
    EXPECT_TRUE(std::isfinite(values[0]));
    params[0][1] = 1000; // 4000 channels away
    EXPECT_EQ(e.GroupValues(params, {true}, values), -1);
    EXPECT_TRUE(std::isinf(values[0]));
}
