/*
 * Checks the routines that move spectrum counts from one energy calibration to another, and the
 * polynomial fitting and smoothing helpers beside them. The rebinning tests build linear
 * calibrations and a synthetic spectrum, run RebinSpectrum, and compare the target bins with sums
 * worked out directly from the source. The channel range goes in and comes back through the same
 * two variables, so the tests set it before a call and read the usable range afterwards. The
 * fitting and smoothing tests feed in curves with known coefficients or slopes, so results can be
 * compared with exact values.
 */
#include "LRebinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// Builds a calibration with energy = offset + keVPerChannel * channel, valid from clBeg to clEnd.
// With offset 10.37 and 1.15 keV per channel, channel 2 lies at 12.67 keV.
TClEnergy Linear(double offset, double keVPerChannel, int clBeg, int clEnd)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{1, 0, 0, {offset, keVPerChannel}, {}});
    cal.SetClBeg(clBeg);
    cal.SetClEnd(clEnd);
    return cal;
}

// The slow sine plus the i % 7 sawtooth keeps values positive (between 50 and 156) and makes
// neighbours differ, so a result shifted by one channel would not pass.
std::vector<double> Counts(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = 100 + 50 * std::sin(i * 0.3) + i % 7;
    return v;
}

TEST(Rebinning, SameCalibrationCopiesEachChannel)
{
    const TClEnergy cal = Linear(0, 0.5, 0, 100);
    const std::vector<double> src = Counts(101);
    std::vector<double> dst(101, 0.0);
    int from = 0;
    int to = 100;
    RebinSpectrum(rmReplace, src, dst, &cal, &cal, from, to, 1);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 100);
    // The returned upper limit is an edge, not a bin: bins from..to-1 are filled, hence the loop
    // ends before 100.
    for (int j = 0; j < 100; ++j)
        EXPECT_NEAR(dst[j], src[j], 1e-9) << j;

    // In place: the same array as source and destination.
    std::vector<double> same = src;
    from = 0;
    to = 100;
    RebinSpectrum(rmReplace, same, same, &cal, &cal, from, to, 1);
    for (int j = 0; j < 100; ++j)
        EXPECT_NEAR(same[j], src[j], 1e-9) << j;
}

TEST(Rebinning, TwiceTheKeVPerChannelSumsPairs)
{
    const TClEnergy fine = Linear(0, 0.5, 0, 200);
    const TClEnergy coarse = Linear(0, 1.0, 0, 200);
    const std::vector<double> src = Counts(201);
    std::vector<double> dst(201, 0.0);
    int from = 0;
    int to = 200;
    RebinSpectrum(rmReplace, src, dst, &fine, &coarse, from, to, 1);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 100); // the next edge (channel 202 of the source) is past the range
    for (int j = 0; j < to; ++j)
        EXPECT_NEAR(dst[j], src[2 * j] + src[2 * j + 1], 1e-9) << j;
}

TEST(Rebinning, FractionalEdgesTakeTheirShares)
{
    // Target channel i sits at source position 10.37 + 1.15 (i - 0).
    const TClEnergy source = Linear(0, 1, 0, 100);
    const TClEnergy target = Linear(10.37, 1.15, 0, 60);
    std::vector<double> src(101, 0.0);
    src[10] = 100;
    src[11] = 200;
    std::vector<double> dst(101, 0.0);
    int from = 0;
    int to = 60;
    RebinSpectrum(rmReplace, src, dst, &source, &target, from, to, 1);
    // Target channel 0 spans source positions 10.37 to 11.52, so it takes 0.63 of channel 10 and
    // 0.52 of channel 11: 63 + 104 = 167.
    EXPECT_NEAR(dst[0], 0.63 * 100 + 0.52 * 200, 1e-9);
}

// Counts are conserved: the target bins hold exactly what Source holds between the first and the
// last edge, and nothing is read outside Source even when the calibrations reach beyond it.
TEST(Rebinning, ConservesCountsAndStaysInsideTheArrays)
{
    struct TCase
    {
        const char* Name;
        double Offset, KeV; // target calibration
        int SourceSize;
    };
    const TCase cases[] = {
        {"shifted", 3.3, 0.5, 4096},
        {"stretched", -2.0, 0.61, 4096},
        {"compressed", 1.0, 0.37, 4096},
        {"source shorter than the calibrated range", 0.7, 0.45, 1500},
    };
    const TClEnergy from = Linear(0, 0.5, 0, 4095);
    for (const TCase& c : cases) {
        const TClEnergy to = Linear(c.Offset, c.KeV, 0, 4095);
        const std::vector<double> src = Counts(c.SourceSize);
        std::vector<double> dst(4096, 0.0);
        int lo = 0;
        int hi = 4095;
        RebinSpectrum(rmReplace, src, dst, &from, &to, lo, hi, 1);
        ASSERT_LT(lo, hi) << c.Name;
        const double first = EnergyToChannel(&from, ChannelToEnergy(&to, lo));
        const double last = EnergyToChannel(&from, ChannelToEnergy(&to, hi));
        // In the short-source case the data end at position 1500, which allows an upper edge of at
        // most 1665: (0.7 + 0.45 * 1665) / 0.5 = 1499.9.
        ASSERT_LE(last, c.SourceSize) << c.Name;
        // Counts of Source between the two outer edges, channel k covering [k, k + 1).
        const auto cumulative = [&](double x) {
            // Whole channels below x plus the covered part of channel k: x = 3.25 gives src[0] +
            // src[1] + src[2] + 0.25 * src[3]. When x equals the source size there is no channel
            // k, so the fraction is skipped.
            const int k = static_cast<int>(std::floor(x));
            double s = std::accumulate(src.begin(), src.begin() + std::min(k, c.SourceSize), 0.0);
            if (k < c.SourceSize)
                s += (x - k) * src[k];
            return s;
        };
        // All four calibrations put their edges on whole hundredths of a source channel (for
        // "stretched", channel 4 starts at (-2 + 0.61 * 4) / 0.5 = 0.88), so the rounding only
        // strips floating-point noise.
        const double expected =
            cumulative(std::round(last * 100) / 100) - cumulative(std::round(first * 100) / 100);
        const double got = std::accumulate(dst.begin() + lo, dst.begin() + hi, 0.0);
        EXPECT_NEAR(got, expected, 1e-6 * expected) << c.Name;
    }
}

TEST(Rebinning, AddAndSubtractWithAndWithoutCalibrations)
{
    const std::vector<double> src = Counts(50);
    std::vector<double> dst(50, 10.0);
    int from = 5;
    int to = 20;
    // Without calibrations channels map one to one. Bins 5 to 19 change, while 4 and 20 keep their
    // 10.
    RebinSpectrum(rmSubtract, src, dst, nullptr, nullptr, from, to, 0.5);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 20);
    EXPECT_DOUBLE_EQ(dst[4], 10);
    EXPECT_DOUBLE_EQ(dst[5], 10 - 0.5 * src[5]);
    EXPECT_DOUBLE_EQ(dst[19], 10 - 0.5 * src[19]);
    EXPECT_DOUBLE_EQ(dst[20], 10);
    RebinSpectrum(rmReplace, src, dst, nullptr, nullptr, from, to, 1);
    EXPECT_DOUBLE_EQ(dst[5], 10 - 0.5 * src[5]); // replace needs both calibrations

    const TClEnergy cal = Linear(0, 1, 0, 49);
    std::vector<double> sum(50, 1.0);
    from = 0;
    to = 49;
    RebinSpectrum(rmAdd, src, sum, &cal, &cal, from, to, 2);
    EXPECT_NEAR(sum[7], 1 + 2 * src[7], 1e-9);
    // A range beyond the destination is cut to it.
    std::vector<double> small(10, 0.0);
    from = 0;
    to = 49;
    RebinSpectrum(rmAdd, src, small, &cal, &cal, from, to, 1);
    EXPECT_LE(to, 10);
}

TEST(Rebinning, FixedStartPolynomial)
{
    std::vector<double> y(20);
    const std::vector<double> w(20, 1.0);
    for (int i = 0; i < 20; ++i) {
        const double t = i - 5;
        // Written in powers of t = i - 5, so the value at channel 5 is 2 and the slope 0.5. These
        // are the fixed terms passed to the fit, leaving only the quadratic and cubic coefficients
        // free.
        y[i] = 2 + 0.5 * t - 0.1 * t * t + 0.01 * t * t * t;
    }
    TVector c(4);
    double chi2 = 0;
    ASSERT_TRUE(FitFixedStartPolynomial(c, chi2, y, w, 2, 0.5, 5, 15, 5, 4));
    EXPECT_NEAR(c.GetValue(2), -0.1, 1e-10);
    EXPECT_NEAR(c.GetValue(3), 0.01, 1e-10);
    EXPECT_NEAR(chi2, 0, 1e-15);

    // No free coefficient: only the fixed line and its chi-square.
    TVector line(2);
    ASSERT_TRUE(FitFixedStartPolynomial(line, chi2, y, w, 2, 0.5, 5, 6, 5, 2));
    EXPECT_EQ(line.GetValue(0), 2);
    // The residual is 0 at channel 5 and 2.41 - 2.5 = -0.09 at channel 6, so chi-square is 0.0081
    // / 2 = 0.00405.
    EXPECT_NEAR(chi2, std::pow(-0.1 + 0.01, 2) / 2, 1e-12); // two channels, no free coefficient

    // Five coefficients leave three free for two channels, which is reported by false and a
    // chi-square of -1e21. A range running past the 20 values throws instead.
    EXPECT_FALSE(FitFixedStartPolynomial(c, chi2, y, w, 2, 0.5, 5, 6, 5, 5));
    EXPECT_EQ(chi2, -1e21);
    EXPECT_THROW(FitFixedStartPolynomial(c, chi2, y, w, 2, 0.5, 15, 25, 5, 4), ERebinError);
}

TEST(Rebinning, SmoothingFollowsTheWidthAndJoinsSmoothly)
{
    const TClEnergy en = Linear(0, 0.5, 0, 999);
    TClFw fw;
    fw.SetPower(0);
    fw.SetCoeff(TClArray{5.0}); // 10 channels everywhere
    std::vector<double> y(1000);
    for (int i = 0; i < 1000; ++i)
        y[i] = 1000 * std::exp(-i / 300.0);
    const std::vector<double> w(1000, 1.0);
    std::vector<double> out(1000, 0.0);
    std::vector<double> deriv(1000, 0.0);
    int last = 0;
    double chi2 = 0;
    double slope = 0;
    double value = 0;
    // The curve starts at channel 100 with the exact value and slope of the exponential, whose
    // derivative is -y / 300, and runs up to 900.
    ASSERT_TRUE(SmoothByWidthWindows(&en, &fw, out, 50, 3, 900, 100, -1000 / 300.0 * std::exp(-100 / 300.0),
                                     y[100], w, y, last, chi2, slope, value, deriv));
    EXPECT_EQ(last, 900);
    for (int i = 101; i <= 900; ++i) {
        EXPECT_NEAR(out[i], y[i], 0.05) << i;
        EXPECT_NEAR(deriv[i], -y[i] / 300, 0.01) << i;
    }

    // Going down from 900 to 100.
    std::fill(out.begin(), out.end(), 0.0);
    ASSERT_TRUE(SmoothByWidthWindows(&en, &fw, out, 50, 3, 100, 900, -y[900] / 300, y[900], w, y, last, chi2,
                                     slope, value, deriv));
    EXPECT_LT(last, 900);
    EXPECT_GE(last, 100);
    EXPECT_NEAR(out[500], y[500], 0.05);

    // A zero weight stops the curve where the window reaches it.
    std::vector<double> holes = w;
    holes[300] = 0;
    // Meeting the zero weight still counts as success; the caller learns from last how far the
    // curve is valid.
    ASSERT_TRUE(SmoothByWidthWindows(&en, &fw, out, 50, 3, 900, 100, 0, y[100], holes, y, last, chi2, slope,
                                     value, deriv));
    EXPECT_LT(last, 300);
}

TEST(Rebinning, ParabolaVertex)
{
    double x = -1;
    // The abscissas come first, then the ordinates: (1, 1), (2, 0), (3, 1) has its vertex at 2.
    // The second set of points lies on a straight line, so there is no vertex and x keeps its old
    // value.
    ASSERT_TRUE(ParabolaVertex(x, 1, 2, 3, 1, 0, 1));
    EXPECT_DOUBLE_EQ(x, 2);
    x = -1;
    EXPECT_FALSE(ParabolaVertex(x, 1, 2, 3, 1, 2, 3));
    EXPECT_EQ(x, -1);
}

} // namespace
