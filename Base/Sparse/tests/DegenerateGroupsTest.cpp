/*
 * Checks the search for linear dependencies between design columns and the steps that use its
 * result: activity ranges, line groups and marks, the splitting of combined nuclides and the
 * restoring of peaks. The NullSpaceGroups tests mostly pass small designs through triplet building
 * and LU factorisation; TDesignCase also rescales the relations, so that they can be tested
 * against the original rows. The DegenerateNuclides tests write their groups by hand instead,
 * which keeps the expected numbers simple enough to work out on paper.
 */
#include "DegenerateNuclides.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One zone over all points, every factor acting in it, factor f in column f.
struct TDesignCase
{
    TDoubleMatrixe design;
    TDblVectr w;
    TZoneArr zones;
    TInteger2DArray zoneFactors;
    TInteger1DArray factorColumn;

    // Reads the size from the member design, because rows has been moved from by then. The design
    // needs at least one row.
    explicit TDesignCase(TDoubleMatrixe rows) : design(std::move(rows))
    {
        const int points = static_cast<int>(design[0].size());
        w.assign(design[0].size(), 1.0);
        for (int k = 0; k < points; ++k)
            w[k] = 1 + 0.5 * (k % 3); // uneven weights: relations must not depend on them
        zones.resize(1);
        zones[0].zOffset = 0;
        zones[0].zLength = points;
        zoneFactors.resize(1);
        for (int f = 0; f < static_cast<int>(design.size()); ++f) {
            zoneFactors[0].push_back(f);
            factorColumn.push_back(f);
        }
    }

    // Builds, factorises and rescales; returns the groups and the dependent columns.
    bool Analyse(TDegenerGroupes& groups, TInteger1DArray& dependent, TReal1DArray& scale) const
    {
        TReal1DArray a;
        TInteger1DArray iA, jA;
        BuildWeightedDesignTriplets(design, w, zoneFactors, scale, a, jA, iA, factorColumn, zones);
        TLUSOLrec LU;
        const bool ok = LuNullSpaceGroups(iA, jA, a, LU, dependent, groups);
        FreeLuArrays(LU);
        ScaleGroupRelations(scale, groups);
        return ok;
    }
};

// Samples f at the points 0 to points-1.
std::vector<double> Row(int points, double (*f)(int))
{
    std::vector<double> r(static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k)
        r[static_cast<std::size_t>(k)] = f(k);
    return r;
}

// Linear combination of two rows, used to plant dependencies; Combine(a, 1, a, 0) is a plain copy.
std::vector<double> Combine(const std::vector<double>& a, double ca, const std::vector<double>& b, double cb)
{
    std::vector<double> r(a.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        r[k] = ca * a[k] + cb * b[k];
    return r;
}

// Every relation, applied to the unscaled design rows, is zero, with coefficient 1 at its dependent column.
void ExpectRelationsHold(const TDesignCase& c, const TDegenerGroupes& groups)
{
    for (const TDegenerGroupe& g : groups)
        for (std::size_t r = 0; r < g.relationsI.size(); ++r) {
            int ownDependent = 0;
            for (std::size_t k = 0; k < g.relationsI[r].size(); ++k)
                if (std::find(g.delMembers.begin(), g.delMembers.end(), g.relationsI[r][k]) !=
                    g.delMembers.end()) {
                    ++ownDependent;
                    EXPECT_DOUBLE_EQ(g.relationsR[r][k], 1.0);
                }
            EXPECT_EQ(ownDependent, 1);
            for (std::size_t p = 0; p < c.design[0].size(); ++p) {
                double s = 0, size = 0;
                for (std::size_t k = 0; k < g.relationsI[r].size(); ++k) {
                    s += g.relationsR[r][k] * c.design[g.relationsI[r][k]][p];
                    size += std::abs(g.relationsR[r][k] * c.design[g.relationsI[r][k]][p]);
                }
                // The bound grows with the size of the terms that cancel; the added 1 keeps it
                // above zero where all terms vanish, as for a zero column.
                EXPECT_LE(std::abs(s), 1e-12 * (size + 1));
            }
        }
}

// The shapes below are linearly independent over these points, so the dependencies in the tests
// are just those planted on purpose.
const int kPoints = 12;
double Peak1(int k)
{
    return std::exp(-0.5 * (k - 3) * (k - 3));
}
double Peak2(int k)
{
    return std::exp(-0.3 * (k - 8) * (k - 8));
}
double Flat(int)
{
    return 1.0;
}
double Slope(int k)
{
    return k / 11.0;
}
double Wiggle(int k)
{
    return std::sin(1.7 * k);
}

TEST(NullSpaceGroups, GroupsOfPlantedDependencies)
{
    const auto p1 = Row(kPoints, Peak1), p2 = Row(kPoints, Peak2), flat = Row(kPoints, Flat),
               slope = Row(kPoints, Slope), wig = Row(kPoints, Wiggle);
    const std::vector<double> zero(kPoints, 0.0);
    struct Case
    {
        const char* name;
        TDoubleMatrixe rows;
        std::vector<std::size_t> groupSizes; // members per group
    };
    // In the joined case p1 + p2 in column 6 links the pair 0 and 2 with the pair 3 and 5, giving
    // one group of five; flat and wig take part in no relation and stay outside. A zero column is
    // dependent by itself and forms a group of one.
    const Case cases[] = {
        {"independent", {p1, p2, flat, slope}, {}},
        {"two identical columns", {p1, p2, Combine(p1, 1, p1, 0)}, {2}},
        {"two unrelated dependencies",
         {p1, flat, Combine(p1, 1, p1, 0), p2, wig, Combine(p2, 1, wig, 0)},
         {2, 2}},
        {"a third relation joins them",
         {p1, flat, Combine(p1, 1, p1, 0), p2, wig, Combine(p2, 1, wig, 0), Combine(p1, 1, p2, 1)},
         {5}},
        {"zero column", {p1, zero, p2}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDesignCase d(c.rows);
        TDegenerGroupes groups;
        TInteger1DArray dependent;
        TReal1DArray scale;
        ASSERT_TRUE(d.Analyse(groups, dependent, scale));
        ASSERT_EQ(groups.size(), c.groupSizes.size());
        std::size_t relations = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].members.size(), c.groupSizes[g]);
            relations += groups[g].relationsI.size();
        }
        // One dependent column per relation over all groups: the joined case has seven columns of
        // rank 4, hence three of each.
        EXPECT_EQ(dependent.size(), relations);
        ExpectRelationsHold(d, groups);
    }
}

TEST(NullSpaceGroups, RelationOfProportionalColumnsAndZeroColumnScale)
{
    const auto p1 = Row(kPoints, Peak1), p2 = Row(kPoints, Peak2);
    const TDesignCase d({p1, Combine(p1, 2, p1, 0), p2, std::vector<double>(kPoints, 0.0)});
    TDegenerGroupes groups;
    TInteger1DArray dependent;
    TReal1DArray scale;
    ASSERT_TRUE(d.Analyse(groups, dependent, scale));
    ASSERT_EQ(groups.size(), 2u);
    // The order of the groups is not fixed by the test, so the pair is recognised by its size.
    const TDegenerGroupe& pair = groups[0].members.size() == 2 ? groups[0] : groups[1];
    const TDegenerGroupe& zero = groups[0].members.size() == 2 ? groups[1] : groups[0];
    ASSERT_EQ(pair.relationsI.size(), 1u);
    EXPECT_EQ(pair.relationsI[0], (TInteger1DArray{0, 1}));
    ASSERT_EQ(pair.delMembers.size(), 1u);
    // Column 1 is twice column 0: the relation reads (1, -0.5) when column 1 is the dependent one
    // and (-2, 1) ... written with 1 at the dependent column either way.
    if (pair.delMembers[0] == 1) {
        EXPECT_NEAR(pair.relationsR[0][0], -2, 1e-12);
        EXPECT_NEAR(pair.relationsR[0][1], 1, 1e-12);
    } else {
        EXPECT_NEAR(pair.relationsR[0][0], 1, 1e-12);
        EXPECT_NEAR(pair.relationsR[0][1], -0.5, 1e-12);
    }
    // The relation of a zero column names only that column, with coefficient 1. Its scale is 1
    // rather than the inverse of a zero norm, so rescaling leaves the relation finite.
    EXPECT_EQ(zero.members, (TInteger1DArray{3}));
    EXPECT_EQ(zero.relationsR[0], (TReal1DArray{1.0}));
    EXPECT_EQ(scale[3], 1.0);
}

TEST(NullSpaceGroups, FactorOnlyInANeglectedZoneIsDependentWhereverItsColumnLies)
{
    // Zone 0 holds factors 0 and 1, the neglected zone 1 factor 2 (the last column) and factor 3.
    TDoubleMatrixe design(4, std::vector<double>(8, 0.0));
    for (int k = 0; k < 4; ++k) {
        design[0][k] = 1;
        design[1][k] = k;
    }
    for (int k = 4; k < 8; ++k)
        design[2][k] = design[3][k] = 1;
    TZoneArr zones(2);
    zones[0].zOffset = 0, zones[0].zLength = 4;
    zones[1].zOffset = 4, zones[1].zLength = 4, zones[1].flNeglect = true;
    // The value for factor f is its column, and -1 means that it has none, so three columns remain
    // for four factors. The two layouts put factor 2 in the last column and then in the middle
    // one.
    for (const TInteger1DArray& columns : {TInteger1DArray{0, 1, 2, -1}, TInteger1DArray{0, 2, 1, -1}}) {
        TReal1DArray scale, a;
        TInteger1DArray iA, jA, dependent;
        BuildWeightedDesignTriplets(design, TDblVectr(8, 1.0), {{0, 1}, {2, 3}}, scale, a, jA, iA, columns,
                                    zones);
        ASSERT_EQ(scale.size(), 3u);
        // Factor 2 has nonzero derivatives, but only in the neglected zone; its column must
        // therefore be treated like an empty one, with scale 1 and as the single dependent column.
        EXPECT_EQ(scale[columns[2]], 1.0);
        TLUSOLrec LU;
        TDegenerGroupes groups;
        ASSERT_TRUE(LuNullSpaceGroups(iA, jA, a, LU, dependent, groups));
        EXPECT_EQ(dependent, (TInteger1DArray{columns[2]}));
        FreeLuArrays(LU);
    }
}

TEST(NullSpaceGroups, FailedFactorisationAbortsTheAnalysis)
{
    // A repeated triplet: the factors cannot be trusted, so no relation is reported.
    const TInteger1DArray iA = {0, 1, 2, 1}, jA = {0, 1, 1, 1};
    const TReal1DArray a = {0, 1.0, 1.0, 2.0};
    TLUSOLrec LU;
    // Both outputs start non-empty, so the test shows that a failure clears them and does not
    // merely leave them alone.
    TInteger1DArray dependent = {7};
    TDegenerGroupes groups(1);
    EXPECT_FALSE(LuNullSpaceGroups(iA, jA, a, LU, dependent, groups));
    EXPECT_EQ(LU.luparm[luInform], luDuplicate);
    EXPECT_TRUE(dependent.empty());
    EXPECT_TRUE(groups.empty());
}

// A group of one relation over columns e (dependent), i and t of list 1.
TDegenerGroupe OneRelation(TInteger1DArray cols, TReal1DArray coef, int dependent)
{
    TDegenerGroupe g;
    g.members = cols;
    g.delMembers = {dependent};
    g.nRelation = 1;
    g.relationsI = {cols};
    g.relationsR = {coef};
    return g;
}

// Entry k points to line k and has the id 100 + k, which ReduceAndMarkLines also uses as peakId.
TFactorLists SimpleList(int count)
{
    TFactorLists lists;
    for (int k = 0; k < count; ++k)
        lists.List1.push_back({k, 100 + k});
    return lists;
}

TEST(DegenerateNuclides, RangesFromTheRelation)
{
    const TFactorLists lists = SimpleList(3);
    // Coefficients 1 (e, column 0), -2 (i, upper end 10), +1 (t, upper end 3).
    const TDegenerGroupes groups = {OneRelation({0, 1, 2}, {1, -2, 1}, 0)};
    const TBriefNucs fitted = {{u"", 1, 0}, {u"", 10, 0}, {u"", 3, 0}};
    TMinMax2DArray ranges;
    DegenerateActivityRanges(groups, lists, ranges, fitted, lists);
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_EQ(ranges[0].size(), 3u);
    EXPECT_DOUBLE_EQ(ranges[0][0].maxR, 5);
    EXPECT_DOUBLE_EQ(ranges[0][1].maxR, 10);
    EXPECT_DOUBLE_EQ(ranges[0][2].maxR, 8);
    for (const TMinMaxDouble& r : ranges[0])
        EXPECT_EQ(r.minR, 0);

    // A negative fitted value (-2 + 1.96 < 0) has upper end 0, and so has the dependent member it
    // bounds; without a negative coefficient the dependent member keeps 1e300.
    const TBriefNucs negative = {{u"", -2, 1}, {u"", -2, 1}};
    DegenerateActivityRanges({OneRelation({0, 1}, {1, -1}, 0)}, SimpleList(2), ranges, negative,
                             SimpleList(2));
    EXPECT_EQ(ranges[0][0].maxR, 0);
    EXPECT_EQ(ranges[0][1].maxR, 0);
    // With both coefficients positive no member has to shrink when the dependent one grows, so the
    // relation sets no upper limit.
    DegenerateActivityRanges({OneRelation({0, 1}, {1, 1}, 0)}, SimpleList(2), ranges, negative,
                             SimpleList(2));
    EXPECT_EQ(ranges[0][0].maxR, 1e300);
}

TEST(DegenerateNuclides, ApplyRangesToLinesAndNuclides)
{
    TFactorLists lists;
    lists.List3 = {{0, 10}, {1, 11}};
    TNucDatum nuc;
    nuc.Name = u"Co-60";
    nuc.nucLineIdxs = {2, 3};
    nuc.factId = 12;
    lists.Nucs = {nuc};
    TPeaksData peaks(4);
    peaks[0].I = 0.5, peaks[0].dI = 0.05, peaks[0].NuclName = u"Cs-137";
    peaks[1].I = 0, peaks[1].A = 7, peaks[1].NuclName = u"Am-241"; // no yield: its activity stays
    peaks[2].I = 1, peaks[2].dI = 0.1;
    peaks[3].I = 0.5;
    // The order differs from that of the peaks and nuclides, so results have to be matched by
    // name.
    TNucData results(3);
    results[0].Name = u"Cs-137";
    results[1].Name = u"Co-60";
    results[2].Name = u"Am-241";
    TDegenerGroupe g;
    g.members = {0, 1, 2};
    // A range from 0 to 3.92 becomes its middle, 1.96, with the uncertainty 1.96 / 1.96 = 1. The
    // empty range of member 1 gives the value 0, yet its uncertainty is still expected to be 1.
    const TMinMax2DArray ranges = {{{0, 3.92}, {0, 0}, {0, 3.92}}};
    ApplyDegenerateRanges({g}, ranges, lists, results, peaks);
    EXPECT_DOUBLE_EQ(peaks[0].S, 1.96);
    EXPECT_DOUBLE_EQ(peaks[0].dS, 1);
    EXPECT_DOUBLE_EQ(peaks[0].A, 1.96 / 0.5);
    // Activity is S / I = 3.92. Its uncertainty adds two parts in quadrature: dS / I = 2 and S dI
    // / I^2 = 0.392.
    EXPECT_DOUBLE_EQ(peaks[0].dA, std::hypot(1 / 0.5, 1.96 * 0.05 / 0.25));
    EXPECT_EQ(peaks[1].S, 0);
    EXPECT_EQ(peaks[1].dS, 1);
    EXPECT_EQ(peaks[1].A, 7);
    EXPECT_TRUE(std::isfinite(peaks[1].dA));
    EXPECT_DOUBLE_EQ(lists.Nucs[0].act, 1.96);
    EXPECT_DOUBLE_EQ(peaks[3].S, 1.96 * 0.5);
    EXPECT_DOUBLE_EQ(peaks[2].dS, std::hypot(1.0, 1.96 * 0.1));
    EXPECT_DOUBLE_EQ(results[0].act, peaks[0].A);
    EXPECT_DOUBLE_EQ(results[1].act, 1.96);
    EXPECT_EQ(results[2].act, 7);
}

TEST(DegenerateNuclides, ReduceAndMarkLines)
{
    // Lines 0 and 1 are independent members (list 1), line 2 the dependent one; line 3 is in no group.
    TFactorLists lists = SimpleList(4);
    TPeaksData peaks(4);
    const double energies[] = {100, 300, 280, 500};
    for (int k = 0; k < 4; ++k) {
        peaks[k].E = energies[k];
        peaks[k].peakId = 100 + k;
        peaks[k].NuclName = u"X";
    }
    const TDegenerGroupes groups = {OneRelation({0, 1, 2}, {-1, -1, 1}, 2)};
    TLibNucs lineGroups;
    ReduceDegenerateFactors(groups, lists, lineGroups, peaks);
    ASSERT_EQ(lineGroups.size(), 2u);
    EXPECT_EQ(lineGroups[0].idxMinMDA, 100);
    EXPECT_EQ(lineGroups[0].LineCount, 1);
    EXPECT_EQ(lineGroups[1].idxMinMDA, 101);
    ASSERT_EQ(lineGroups[1].LineCount, 2); // 280 keV is nearer to 300 than to 100
    EXPECT_EQ(lineGroups[1].Lines[1].En, 280);

    TBoolVectr nucMarks, lineMarks;
    MarkDegenerateLines(groups, lists, nucMarks, lineMarks, peaks, TNucData(1));
    EXPECT_EQ(lineMarks, (TBoolVectr{true, true, true, false}));

    // An empty list of groups must also clear what the previous call left in lineGroups.
    ReduceDegenerateFactors({}, lists, lineGroups, peaks);
    EXPECT_TRUE(lineGroups.empty());
}

TEST(DegenerateNuclides, MegaNuclidesAndRestoring)
{
    TMegaNucs megas(1);
    megas[0].megaName = u"Mega";
    megas[0].nucCount = 2;
    megas[0].nucs = {{u"A", 1.0, 0.1}, {u"B", 0.5, 0.0}};
    megas[0].nucIdxs = {3, 4};
    TNucData list(3);
    list[0].Name = u"X";
    list[1].Name = u"Mega";
    list[1].act = 10, list[1].dAct = 1;
    list[2].Name = u"Y";
    EXPECT_FALSE(MegaNamesAbsent(list, megas));
    // A mega nuclide found in the list keeps its member indices; the absent one below has them
    // reset to -1.
    EXPECT_EQ(megas[0].nucIdxs, (TIntVectr{3, 4}));
    TMegaNucs none;
    EXPECT_TRUE(MegaNamesAbsent(list, none));
    TMegaNucs absent = megas;
    absent[0].megaName = u"Other";
    EXPECT_TRUE(MegaNamesAbsent(list, absent));
    EXPECT_EQ(absent[0].nucIdxs, (TIntVectr{-1, -1}));

    TPeaksData peaks(3);
    peaks[0].NuclName = u"B";
    peaks[1].NuclName = u"A";
    peaks[2].NuclName = u"B";
    ExpandMegaNuclides(absent, peaks, peaks, list, {}); // no mega in the list: nothing changes
    EXPECT_EQ(list.size(), 3u);
    TNucData saved(2);
    saved[0].Name = u"A";
    saved[1].Name = u"B";
    // The first member takes the place of the mega nuclide and the second goes to the end, so X,
    // Mega, Y becomes X, A, Y, B.
    ExpandMegaNuclides(megas, peaks, peaks, list, saved); // members copied from the saved list
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].Name, u"A");
    EXPECT_EQ(list[3].Name, u"B");

    // Puts back the three-entry list with Mega in the middle. With the indices at -1 and no saved
    // list, the members must now be computed from the mega activity.
    list.resize(3);
    list[1].Name = u"Mega";
    list[1].act = 10, list[1].dAct = 1;
    megas[0].nucIdxs = {-1, -1};
    ExpandMegaNuclides(megas, peaks, peaks, list, {});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].Name, u"A");
    EXPECT_DOUBLE_EQ(list[1].act, 10);
    // Member activity is the mega activity times the member's ratio, 10 for A and 5 for B.
    // Relative uncertainties add in quadrature: 0.1 of the ratio and 0.1 of the activity give
    // about 1.41 on 10.
    EXPECT_DOUBLE_EQ(list[1].dAct, std::hypot(0.1 / 1.0, 1.0 / 10) * 10);
    EXPECT_EQ(list[1].nucLineIdxs, (TIntVectr{1}));
    EXPECT_EQ(list[3].Name, u"B");
    EXPECT_DOUBLE_EQ(list[3].act, 5);
    EXPECT_EQ(list[3].nucLineIdxs, (TIntVectr{0, 2}));
    EXPECT_EQ(list[3].LineCount, 2);

    TPeaksData current(2), savedPeaks(1);
    current[0].peakId = 1, current[0].S = 5;
    current[1].peakId = 2, current[1].S = 6;
    savedPeaks[0].peakId = 1, savedPeaks[0].S = 50;
    // Saved lines are matched by peakId, so the saved list may be shorter than the current one.
    RestorePeakData({false, false}, savedPeaks, current);
    EXPECT_EQ(current[0].S, 50);
    EXPECT_EQ(current[1].S, 6); // no saved line with its peakId
}

} // namespace
