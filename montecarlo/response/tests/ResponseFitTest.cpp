// Continuum regions, the weighted polynomial fits, the inversion of the normal matrix and the
// evaluation of the fitted curves.
#include "ResponseFit.h"
#include "ResponseResults.h"
#include "ResponseTally.h"

#include "ResponseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace response::fit {
namespace {

TEST(ResponseFit, RegionBoundariesSortTheCharacteristicEnergies)
{
    const double m = ElectronRestEnergy;
    // 0.8 MeV: no escape energies, and the double-escape energy is negative.
    const auto low = ContinuumBoundaries(0.8);
    const double Eb = m / (m / 0.8 + 2.0), Ec = 2.0 * 0.8 / (m / 0.8 + 2.0);
    const double expectedLow[] = {-2.0, -1.0, 0.8 - 1.022016, 0.0, Eb, Ec, 0.8};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(low[static_cast<std::size_t>(i)], expectedLow[i]) << i;
    // 2 MeV: all seven in order of their physics.
    const auto high = ContinuumBoundaries(2.0);
    const double Eb2 = m / (m / 2.0 + 2.0), Ec2 = 2.0 * 2.0 / (m / 2.0 + 2.0);
    const double expectedHigh[] = {0.0, Eb2, 2.0 - 1.022016, 2.0 - 0.681344, 2.0 - m, Ec2, 2.0};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(high[static_cast<std::size_t>(i)], expectedHigh[i]) << i;
    const auto back = BackscatterBoundaries(2.0);
    EXPECT_DOUBLE_EQ(back[1], Eb2);
    EXPECT_EQ(back[2], 2.0);
}

TEST(ResponseFit, CoefficientCountGrowsWithTheRegion)
{
    const std::pair<int, int> cases[] = {{1, 1}, {4, 1}, {5, 2}, {12, 3}, {40, 9}, {50, 9}, {1000, 9}};
    for (const auto& [M, K] : cases)
        EXPECT_EQ(CoefficientCount(M), K) << M;
}

TEST(ResponseFit, InversionOfTheNormalMatrix)
{
    // A symmetric positive definite matrix (Hilbert-like, well conditioned at this size) and its inverse.
    const int K = 4;
    std::vector<double> a(K * K);
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j)
            a[static_cast<std::size_t>(i * K + j)] = 1.0 / (i + j + 1) + (i == j ? 1.0 : 0.0);
    std::vector<double> inverse = a;
    ASSERT_TRUE(InvertSymmetric(inverse, K));
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) {
            double sum = 0.0;
            for (int k = 0; k < K; ++k)
                sum += a[static_cast<std::size_t>(i * K + k)] * inverse[static_cast<std::size_t>(k * K + j)];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
        }
    // A zero matrix stops at once.
    std::vector<double> zero(9, 0.0);
    EXPECT_FALSE(InvertSymmetric(zero, 3));
}

// Weighted least squares by the textbook route (normal equations solved by Gaussian elimination), for
// comparison.
std::vector<double> Reference(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<double>& weight, int K)
{
    std::vector<std::vector<double>> A(static_cast<std::size_t>(K),
                                       std::vector<double>(static_cast<std::size_t>(K) + 1));
    for (std::size_t p = 0; p < x.size(); ++p)
        for (int r = 0; r < K; ++r) {
            for (int c = 0; c < K; ++c)
                A[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] +=
                    weight[p] * std::pow(x[p], r + c);
            A[static_cast<std::size_t>(r)][static_cast<std::size_t>(K)] +=
                weight[p] * y[p] * std::pow(x[p], r);
        }
    for (int i = 0; i < K; ++i)
        for (int j = i + 1; j < K; ++j) {
            const double f = A[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] /
                             A[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
            for (int c = i; c <= K; ++c)
                A[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)] -=
                    f * A[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
        }
    std::vector<double> a(static_cast<std::size_t>(K));
    for (int i = K - 1; i >= 0; --i) {
        double s = A[static_cast<std::size_t>(i)][static_cast<std::size_t>(K)];
        for (int c = i + 1; c < K; ++c)
            s -= A[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] * a[static_cast<std::size_t>(c)];
        a[static_cast<std::size_t>(i)] = s / A[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
    }
    return a;
}

TEST(ResponseFit, EveryChannelOfTheRegionEntersTheFit)
{
    // Channels of width 2^-7 MeV; the region [10 w, 19.5 w] covers channels 10..19 (K = 3). The first
    // channel lies far above the others: a fit that left it out would not see it at all.
    const double w = 0.0078125, S = 1000.0;
    std::vector<double> counts(25, 0.0);
    const double region[] = {400, 100, 110, 90, 105, 95, 100, 98, 102, 100};
    for (int p = 0; p < 10; ++p)
        counts[static_cast<std::size_t>(10 + p)] = region[p];
    std::vector<double> density(counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k)
        density[k] = counts[k] / S / w;

    const RegionFit f = FitRegion(10 * w, 19.5 * w, {density, counts, S, w});
    ASSERT_EQ(f.CoefficientsUsed, 3);
    std::vector<double> x, y, weight;
    for (int p = 0; p < 10; ++p) {
        x.push_back(p / 9.0);
        y.push_back(density[static_cast<std::size_t>(10 + p)]);
        const double sigma = std::sqrt(region[p]) / S / w;
        weight.push_back(1.0 / (sigma * sigma));
    }
    const std::vector<double> expected = Reference(x, y, weight, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(f.Coefficients[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)],
                    1e-9 * std::fabs(expected[0]))
            << c;
    for (int c = 3; c < FitCoefficients; ++c)
        EXPECT_EQ(f.Coefficients[static_cast<std::size_t>(c)], 0.0);
    // The fitted curve starts near the first channel's height, not near the others'.
    EXPECT_GT(Polynomial(f.Coefficients, 0.0), 1.5 * density[11]);
}

TEST(ResponseFit, RegionPrecisionIsThatOfTheMeanChannelOfTheRegion)
{
    const double w = 0.001, S = 500.0;
    const struct
    {
        std::vector<double> counts; // channels 0..4 form the region [0, 0.0049]
        double precision;
    } cases[] = {
        // One full channel and four nearly empty ones: the mean channel holds 104/5 counts.
        {{100, 1, 1, 1, 1}, 100.0 * std::sqrt(5.0 / 104.0)},
        {{25, 25, 25, 25, 25}, 20.0},
        {{0, 0, 0, 0, 0}, 0.0},
    };
    for (const auto& c : cases) {
        std::vector<double> density(c.counts.size());
        for (std::size_t k = 0; k < density.size(); ++k)
            density[k] = c.counts[k] / S / w;
        const RegionFit f = FitRegion(0.0, 0.0049, {density, c.counts, S, w});
        EXPECT_NEAR(f.Precision, c.precision, 1e-12) << c.counts[0];
    }
    // A region below channel 0 is skipped.
    const std::vector<double> counts(5, 10.0), density(5, 1.0);
    const RegionFit skipped = FitRegion(-1.0, -0.5, {density, counts, S, w});
    EXPECT_EQ(skipped.CoefficientsUsed, 0);
    EXPECT_EQ(skipped.Precision, 0.0);
}

TEST(ResponseFit, CurvesAreEvaluatedRegionByRegionAndNeverNegative)
{
    const double boundaries[] = {0.0, 0.01, 0.03};
    std::array<std::array<double, FitCoefficients>, 2> coefficients{};
    coefficients[0][0] = 2.0; // constant 2 on [0, 0.01]
    coefficients[1][0] = 1.0; // 1 - 3t on [0.01, 0.03]: negative beyond t = 1/3
    coefficients[1][1] = -3.0;
    std::vector<double> out(30);
    EvaluateCurve(boundaries, coefficients, 0.001, out);
    EXPECT_DOUBLE_EQ(out[0], 0.002);
    EXPECT_DOUBLE_EQ(out[9], 0.002);
    EXPECT_NEAR(out[10], 0.001 * (1.0 - 3.0 * 0.0005 / 0.02), 1e-15);
    EXPECT_EQ(out[20], 0.0);
    EXPECT_EQ(out[29], 0.0);
}

// The fast forms the result uses at every call against the plain forms, bit for bit: sums from a
// table of powers against sums formed point by point (every coefficient count, pieces of any length,
// empty channels, regions up to the last channel, no counts at all), and curves four channels at a
// time against the polynomial channel by channel.
TEST(ResponseFit, FastFormsEqualThePlainFormsBitForBit)
{
    const double w = 0.001;
    std::vector<double> counts(40);
    for (std::size_t k = 0; k < counts.size(); ++k)
        counts[k] = static_cast<double>((k * 7919) % 13 == 0 ? 0 : (k * 104729) % 97 + 1);
    for (const double S : {1234.0, 0.0}) {
        std::vector<double> density(counts.size());
        for (std::size_t k = 0; k < counts.size(); ++k)
            density[k] = S != 0.0 ? counts[k] / S / w : 0.0;
        const FitInput input{density, counts, S, w};
        // Regions of 2 to 46 points from channel 3: from K = 1 to 9, the last ones cut at channel 39.
        for (int M = 2; M <= 46; ++M) {
            const RegionPlan plan = PlanRegion(3 * w, (3 + M - 1 + 0.5) * w, input);
            ASSERT_EQ(plan.M, std::min(M, 37)) << M;
            const PowerTable powers = Powers(plan);
            for (const int piece : {1, 3, 128}) {
                RegionSums plain, fast;
                for (int from = 0; from < plan.M; from += piece) {
                    const int to = std::min(from + piece, plan.M);
                    AddRegionSums(plan, input, from, to, plain);
                    AddRegionSums(plan, powers, input, from, to, fast);
                }
                EXPECT_EQ(std::memcmp(&plain, &fast, sizeof plain), 0) << "M " << M << " piece " << piece << " S " << S;
            }
        }
    }

    const auto bounds = ContinuumBoundaries(1.7);
    std::array<std::array<double, FitCoefficients>, ContinuumRegions> coefficients{};
    for (std::size_t j = 0; j < coefficients.size(); ++j)
        for (std::size_t c = 0; c < FitCoefficients; ++c)
            coefficients[j][c] = std::sin(static_cast<double>(7 * j + c + 1)) * 1e3;
    std::vector<double> out(1701);
    EvaluateCurve(bounds, coefficients, w, out, 5, 1699);
    std::size_t j = 0;
    for (std::size_t k = 5; k < 1699; ++k) {
        const double x = (static_cast<double>(k) + 0.5) * w;
        while (j + 1 < coefficients.size() && !(bounds[j + 1] > x))
            ++j;
        const double value = w * Polynomial(coefficients[j], (x - bounds[j]) / (bounds[j + 1] - bounds[j]));
        ASSERT_EQ(out[k], value > 0.0 ? value : 0.0) << k;
    }
    EXPECT_EQ(out[4], 0.0);
    EXPECT_EQ(out[1699], 0.0);
}

TEST(ResponseFit, ResultOfHandMadeTalliesAndNoStaleXRayEntries)
{
    // 0.1 MeV, 1 keV channels, one X-ray line: counts placed by hand, 1000 histories in a cone of
    // cosine 0.9.
    const std::vector<double> lines = {0.009886};
    ResponseTally tally(0.1, 0.001, lines, test::Thresholds(0.0, 1.022, 0.2));
    for (int i = 0; i < 40; ++i)
        tally.Score(0.1, 1);
    for (int i = 0; i < 4; ++i)
        tally.Score(0.1 - 0.009886, 1);
    for (int i = 0; i < 6; ++i)
        tally.Score(0.0305, 1);
    tally.Score(0.0505, 0);

    ResponseResult result{};
    for (double& e : result.Point.XepEnergy)
        e = 7.0; // left by an earlier calculation
    for (double& e : result.Point.XepEfficiency)
        e = 7.0;
    ResultArrays arrays;
    ComputeResult(tally, 1000.0, 0.9, arrays, result);
    const double perPhoton = 0.1 / 1000.0 * 0.5;
    EXPECT_DOUBLE_EQ(result.Point.FepEfficiency, 40 * perPhoton);
    EXPECT_DOUBLE_EQ(result.Point.FepPrecision, 100.0 / std::sqrt(40.0));
    EXPECT_EQ(result.Point.XepCount, 1);
    EXPECT_DOUBLE_EQ(result.Point.XepEnergy[0], 0.1 - 0.009886);
    EXPECT_DOUBLE_EQ(result.Point.XepEfficiency[0], 4 * perPhoton);
    EXPECT_DOUBLE_EQ(result.Point.XepTotalEfficiency, 4 * perPhoton);
    for (int i = 1; i < MaxXRayEscapeLines; ++i) {
        EXPECT_EQ(result.Point.XepEnergy[i], 0.0) << i;
        EXPECT_EQ(result.Point.XepEfficiency[i], 0.0) << i;
    }
    // S leaves the backscatter continuum out: 7 continuum - 1 backscatter + 4 + 40.
    EXPECT_DOUBLE_EQ(result.Point.FepFraction, 40.0 / 50.0);
    EXPECT_DOUBLE_EQ(result.Point.XepTotalFraction, 4.0 / 50.0);
    EXPECT_DOUBLE_EQ(result.TotalPrecision, 100.0 / std::sqrt(7.0));
    EXPECT_EQ(result.LastChannel, 100);
    EXPECT_DOUBLE_EQ(result.Spectrum[30], 6 * perPhoton / 0.001);
    EXPECT_DOUBLE_EQ(result.Spectrum[50], perPhoton / 0.001);
    EXPECT_EQ(result.ChannelEnergy, arrays.ChannelEnergy.data());

    // No histories yet: nothing divides by zero.
    ComputeResult(tally.EmptyCopy(), 0.0, 0.9, arrays, result);
    EXPECT_EQ(result.Point.FepEfficiency, 0.0);
    EXPECT_EQ(result.Point.FepFraction, 0.0);
    for (int k = 0; k <= result.LastChannel; ++k)
        ASSERT_EQ(result.Spectrum[k], 0.0);
}

// The record tells which share of the full-energy peak the normalising count leaves out: the
// peak's indirect events only, not those of the other windows, and S stays the count without them.
TEST(ResponseFit, ResultTellsTheFullEnergyEventsTheNormalisingCountLeavesOut)
{
    const std::vector<double> lines = {0.009886};
    const struct
    {
        const char* what;
        int direct, indirect, escapeIndirect;
        double share, fraction; // continuum 10 direct events, escape 5 direct ones
    } cases[] = {
        {"no indirect events", 40, 0, 0, 0.0, 40.0 / 55.0},
        {"a fifth of the peak", 40, 10, 0, 0.2, 50.0 / 55.0},
        {"indirect escape events only", 40, 0, 3, 0.0, 40.0 / 55.0},
        {"both", 30, 10, 3, 0.25, 40.0 / 45.0},
        {"no peak events", 0, 0, 3, 0.0, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ResponseTally tally(0.1, 0.001, lines, test::Thresholds(0.0, 1.022, 0.2));
        for (int i = 0; i < k.direct; ++i)
            tally.Score(0.1, 1);
        for (int i = 0; i < k.indirect; ++i)
            tally.Score(0.1, 1, true);
        for (int i = 0; i < 5; ++i)
            tally.Score(0.1 - 0.009886, 1);
        for (int i = 0; i < k.escapeIndirect; ++i)
            tally.Score(0.1 - 0.009886, 1, true);
        for (int i = 0; i < 10; ++i)
            tally.Score(0.0305 + 0.001 * i, 1);
        ResponseResult result{};
        result.FepOutsideShare = 7.0; // left by an earlier calculation
        ResultArrays arrays;
        ComputeResult(tally, 1000.0, 0.9, arrays, result);
        EXPECT_DOUBLE_EQ(result.FepOutsideShare, k.share);
        EXPECT_DOUBLE_EQ(result.Point.FepFraction, k.fraction);
    }
}

// Below ContinuumEmin the continuum is counted into the spectrum and the normalising count but not
// fitted: region precisions, coefficients and fitted curves stay 0.
TEST(ResponseFit, BelowContinuumEminTheContinuumCountsWithoutAFit)
{
    ResponseTally tally(0.05, 0.001, std::vector<double>{}, test::Thresholds(0.1));
    for (int i = 0; i < 30; ++i)
        tally.Score(0.05, 1);
    for (int i = 0; i < 10; ++i)
        tally.Score(0.0205 + 0.001 * i, 1);
    ResponseResult result{};
    ResultArrays arrays;
    ComputeResult(tally, 1000.0, 0.9, arrays, result);
    EXPECT_DOUBLE_EQ(result.Point.FepFraction, 30.0 / 40.0);
    EXPECT_GT(result.Spectrum[25], 0.0);
    for (int j = 0; j < ContinuumRegions; ++j) {
        EXPECT_EQ(result.RegionPrecision[j], 0.0) << j;
        for (double c : result.Point.ContinuumCoefficients[j])
            EXPECT_EQ(c, 0.0) << j;
    }
    for (int k = 0; k <= result.LastChannel; ++k) {
        ASSERT_EQ(result.ContinuumFit[k], 0.0) << k;
        ASSERT_EQ(result.BackscatterFit[k], 0.0) << k;
    }
}

} // namespace
} // namespace response::fit
