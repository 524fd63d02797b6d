/*
 * Checks NonLinearDispersions, which writes the uncertainties of peak positions and widths into
 * the peaks, and the helpers that list and reduce the fit factors. TFixture holds the data of one
 * run: a test adds peaks, puts the returned indexes into the groups, calls Run and reads dP and
 * dFw back. Both start at -7, so a value still at -7 was not written. Expected position
 * uncertainties come from the analytic derivative of the Gaussian.
 */
#include "nonLinearDispers_New.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gaussian peaks of unit area, no step.
class TGaussianShape : public IPeakShapeModel
{
public:
    // At ch - pos = fw / 2 the exponent is -k / 4 = -ln 2, so fw is the full width at half
    // maximum. The factor sqrt(k / pi) / fw makes the area 1. The remaining arguments are ignored.
    double PatternAndStep(int, const std::vector<double>&, TLineTypeOrdinal, double, double fw, double pos,
                          double ch) const override
    {
        const double k = 4 * std::log(2.0);
        return std::sqrt(k / M_PI) / fw * std::exp(-k * (ch - pos) * (ch - pos) / (fw * fw));
    }
};

// Analytic derivative of S * shape with respect to the position.
double PositionDerivative(double S, double fw, double pos, double ch)
{
    const double k = 4 * std::log(2.0);
    return S * std::sqrt(k / M_PI) / fw * std::exp(-k * (ch - pos) * (ch - pos) / (fw * fw)) * 2 * k *
           (ch - pos) / (fw * fw);
}

struct TFixture
{
    TZoneArr zones;
    TDblVectr weights;
    TPeaksData peaks;
    TSpFitGroups groups;

    // Zones of 100 channels each, weight 1/(100 + channel).
    explicit TFixture(int zoneCount)
    {
        for (int z = 0; z < zoneCount; ++z) {
            TZoneUf zone;
            zone.zBeg = 100 * z;
            zone.zEnd = zone.zBeg + 99;
            zone.zLength = 100;
            // Index of the zone's first channel in weights. The weights restart in each zone,
            // because c counts from the zone's beginning.
            zone.zOffset = 100 * z;
            zones.push_back(zone);
            for (int c = 0; c < 100; ++c)
                weights.push_back(1.0 / (100 + c));
        }
    }
    // Returns the index in peaks, which is what the groups store. It differs from peakId, which
    // starts at 1000, so the two cannot be confused unnoticed.
    int AddPeak(double pos, double fw, double area, int zone)
    {
        TPeakDatum p;
        p.P = pos;
        p.FW = fw;
        p.S = area;
        p.dP = -7;
        p.dFw = -7; // marks "never written"
        p.peakId = 1000 + static_cast<int>(peaks.size());
        p.ownZoneIdx = zone;
        peaks.push_back(p);
        return static_cast<int>(peaks.size()) - 1;
    }
    // Finds the zone's group or appends one. Use the reference at once: a later append can move
    // the vector's elements.
    TSpFitGroup& Group(int zone)
    {
        for (TSpFitGroup& g : groups)
            if (g.ownZoneIdx == zone)
                return g;
        groups.emplace_back();
        groups.back().ownZoneIdx = zone;
        return groups.back();
    }
    bool Run() { return NonLinearDispersions(TGaussianShape(), zones, weights, peaks, groups); }

    // Uncertainty of a single fitted parameter, 1 / sqrt(sum of w d^2). It applies to a peak in a
    // larger group only if the others hardly overlap it.
    double ExpectedLoneDp(int peak) const
    {
        const TPeakDatum& p = peaks[peak];
        const TZoneUf& zone = zones[p.ownZoneIdx];
        double sum = 0;
        for (int c = zone.zBeg; c <= zone.zEnd; ++c) {
            const double d = PositionDerivative(p.S, p.FW, p.P, c);
            sum += weights[zone.zOffset + c - zone.zBeg] * d * d;
        }
        return 1 / std::sqrt(sum);
    }
};

TEST(NonLinearDispersions, SingleFactorsAndScaledWidths)
{
    TFixture f(2);
    const int lone = f.AddPeak(40, 5, 1e4, 0);
    const int a = f.AddPeak(130, 4, 5e3, 1), b = f.AddPeak(170, 8, 5e3, 1);
    const int untouched = f.AddPeak(70, 5, 1e3, 0);
    f.Group(0).posAloneIdxs = {lone};
    // One width factor with id 7 drives both peaks. Their positions are not factors, so dP stays
    // unwritten.
    f.Group(1).fitFwGroups = {{7, {a, b}}};
    ASSERT_TRUE(f.Run());
    EXPECT_NEAR(f.peaks[lone].dP, f.ExpectedLoneDp(lone), 1e-5 * f.ExpectedLoneDp(lone));
    EXPECT_EQ(f.peaks[lone].dFw, -7);
    ASSERT_GT(f.peaks[a].dFw, 0);
    EXPECT_NEAR(f.peaks[b].dFw / f.peaks[a].dFw, 8.0 / 4.0, 1e-12); // each member's own FWHM
    EXPECT_EQ(f.peaks[a].dP, -7);
    EXPECT_EQ(f.peaks[untouched].dP, -7);
    EXPECT_EQ(f.peaks[untouched].dFw, -7);
}

TEST(NonLinearDispersions, IdenticalDerivativeRowsShareOneUncertainty)
{
    TFixture f(1);
    const int a = f.AddPeak(50, 5, 1e4, 0), b = f.AddPeak(50, 5, 1e4, 0);
    // Two equal rows would make the normal matrix singular, so both peaks have to be treated as
    // one factor.
    f.Group(0).posAloneIdxs = {a, b};
    ASSERT_TRUE(f.Run());
    // The shared value is that of one peak; adding the two derivatives would have halved it.
    EXPECT_NEAR(f.peaks[a].dP, f.ExpectedLoneDp(a), 1e-5 * f.ExpectedLoneDp(a));
    EXPECT_EQ(f.peaks[a].dP, f.peaks[b].dP);
}

TEST(NonLinearDispersions, ParameterWithoutEffectKeepsItsUncertainty)
{
    // A peak without area in a group with a good one: its position is dependent on nothing else, so
    // no uncertainty can be given to it; the good peak is analysed alone.
    TFixture f(1);
    const int good = f.AddPeak(40, 5, 1e4, 0), empty = f.AddPeak(70, 5, 0.0, 0);
    f.Group(0).posAloneIdxs = {good, empty};
    ASSERT_TRUE(f.Run());
    EXPECT_NEAR(f.peaks[good].dP, f.ExpectedLoneDp(good), 1e-5 * f.ExpectedLoneDp(good));
    EXPECT_EQ(f.peaks[empty].dP, -7);
}

TEST(NonLinearDispersions, CollinearPositionGroupsAreMerged)
{
    TFixture f(1);
    const int a = f.AddPeak(50, 6, 1e4, 0), b = f.AddPeak(50.2, 6, 1e4, 0), c = f.AddPeak(80, 5, 1e4, 0);
    f.Group(0).fitPosGroups = {{1, {a}}, {2, {b}}};
    f.Group(0).posAloneIdxs = {c};
    ASSERT_TRUE(f.Run());
    EXPECT_GT(f.peaks[a].dP, 0);
    EXPECT_EQ(f.peaks[a].dP, f.peaks[b].dP);
    // Merged, the group's uncertainty is that of one peak, not the inflated one of two nearly
    // indistinguishable positions.
    EXPECT_LT(f.peaks[a].dP, 2 * f.ExpectedLoneDp(a));
    // Peak c lies 30 channels away with a width of 5, so its overlap with the merged pair is
    // negligible.
    EXPECT_NEAR(f.peaks[c].dP, f.ExpectedLoneDp(c), 1e-4 * f.ExpectedLoneDp(c));
}

TEST(NonLinearDispersions, FailureInTheLastGroupChangesNoPeak)
{
    TFixture f(2);
    const int good = f.AddPeak(40, 5, 1e4, 0);
    const int empty = f.AddPeak(150, 5, 0.0, 1); // no area: its position has no effect on the model
    f.Group(0).posAloneIdxs = {good};
    f.Group(1).posAloneIdxs = {empty};
    // Unlike the mixed group above, this one has no usable factor left, so the run fails. Group 0
    // comes first and is good, yet it stays unwritten: results are stored only once all groups
    // have succeeded.
    EXPECT_FALSE(f.Run());
    EXPECT_EQ(f.peaks[good].dP, -7);
    EXPECT_EQ(f.peaks[empty].dP, -7);
}

TEST(ReduceFitGroup, DropsFlaggedFactorsInKindOrder)
{
    TSpFitGroup g;
    g.posAloneIdxs = {3, 4};
    g.fitPosGroups = {{10, {5}}, {11, {6}}};
    g.fitFwGroups = {{20, {3, 4}}};
    TSpFitGroup r;
    // Factors are numbered through the kinds: 0 and 1 are lone peaks 3 and 4, 2 and 3 position
    // groups 10 and 11, and 4 width group 20. Dropping 1, 2 and 4 leaves peak 3 and group 11.
    ReduceFitGroup({1, 2, 4}, g, 5, r);
    EXPECT_EQ(r.posAloneIdxs, (TIntVectr{3}));
    ASSERT_EQ(r.fitPosGroups.size(), 1u);
    EXPECT_EQ(r.fitPosGroups[0].idfGroup, 11);
    EXPECT_TRUE(r.fitFwGroups.empty());
    EXPECT_EQ(r.nFactPosAlone + r.nFactPosGroup + r.nFactFwGroup, 2);

    TPeaksData peaks(7);
    peaks[3].peakId = 33;
    const std::vector<TFactorState> states = BuildFactorStates(g, peaks);
    ASSERT_EQ(states.size(), 5u);
    // A lone peak is identified by its peakId, a group by its own id. orderIdx counts within the
    // kind, so overall factor 3 is number 1 among the position groups.
    EXPECT_EQ(states[0].factorId, 33);
    EXPECT_EQ(states[3].factorKind, TFactorKind::fkPosGr);
    EXPECT_EQ(states[3].orderIdx, 1);
    EXPECT_EQ(states[4].factorId, 20);
}

} // namespace
