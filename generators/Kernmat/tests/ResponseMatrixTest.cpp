// The construction of response matrix rows from a detector response and an analyzer's resolution:
// the error function, the resolution model, the region edges, the grid interpolation and the rows
// of synthetic responses whose matrices are known in closed form.

#include "ResponseMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace respmatrix;

namespace {

// The example analyzer: 0.5 keV channels, 1.0 keV FWHM at 122 keV and 2.2 keV at 1332 keV.
const TAnalyzerResolution Analyzer(0.0005, 0.0010, 0.0022);
constexpr double W = 0.0005;

struct TMoments
{
    double Area = 0, Mean = 0, Sigma = 0; // MeV
};

// Area, centroid and standard deviation of a row over channel centres, corrected for the channel
// width (a uniform channel adds w²/12 to the variance).
TMoments Moments(const std::vector<double>& row, int from = 0, int to = -1)
{
    if (to < 0)
        to = static_cast<int>(row.size());
    TMoments m;
    double s1 = 0, s2 = 0;
    for (int k = from; k < to; ++k) {
        const double e = (k + 0.5) * W;
        m.Area += row[static_cast<std::size_t>(k)];
        s1 += row[static_cast<std::size_t>(k)] * e;
        s2 += row[static_cast<std::size_t>(k)] * e * e;
    }
    m.Mean = s1 / m.Area;
    m.Sigma = std::sqrt(s2 / m.Area - m.Mean * m.Mean - W * W / 12);
    return m;
}

std::vector<TResponsePoint> Points(int count, double fep)
{
    std::vector<TResponsePoint> p(static_cast<std::size_t>(count));
    for (auto& x : p)
        x.FepFraction = fep;
    return p;
}

} // namespace

TEST(ResponseMatrix, ApproximateErrorFunctionFollowsTheExactOne)
{
    for (double x : {0.0, 1e-6, 0.1, 0.5, 1.0, 1.5, 2.5, 4.0, 6.0, 40.0})
        EXPECT_NEAR(ApproxErf(x), std::erf(x), 1.5e-7) << x;
    // Far out the exponential is dropped rather than underflowing.
    EXPECT_DOUBLE_EQ(ApproxErf(1e3), 1.0);
}

TEST(ResponseMatrix, ResolutionPassesThroughBothAnalyzerWidths)
{
    EXPECT_NEAR(Analyzer.Sigma(0.122), 0.0010 * 0.42466090826475057, 1e-15);
    EXPECT_NEAR(Analyzer.Sigma(1.3325), 0.0022 * 0.42466090826475057, 1e-15);
    // The fractions of all channels of a line sum to 1.
    double sum = 0;
    for (int k = 0; k < 4000; ++k)
        sum += Analyzer.ChannelFraction(k, 0.6617, Analyzer.Sigma(0.6617));
    EXPECT_NEAR(sum, 1.0, 1e-6);
    // A width extrapolated below zero puts the line into its channel instead of dividing by it.
    const TAnalyzerResolution shrinking(0.0005, 0.0030, 0.0005);
    const double e = 3.00025; // the centre of channel 6000
    ASSERT_LT(shrinking.Sigma(e), 0);
    EXPECT_EQ(shrinking.ChannelFraction(6000, e, shrinking.Sigma(e)), 1.0);
    EXPECT_EQ(shrinking.ChannelFraction(6001, e, shrinking.Sigma(e)), 0.0);
}

TEST(ResponseMatrix, MatrixSizeComesFromTheResponseRange)
{
    struct
    {
        double Emax, W;
        int N;
    } cases[] = {{3.0, 0.0005, 6000}, {4.096, 0.0005, 8192}, {0.5, 0.001, 500}, {0.0004, 0.0005, 0},
                 {1.0, 0.000001, 0}, {-1.0, 0.0005, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MatrixSize(c.Emax, c.W), c.N) << c.Emax << " " << c.W;
}

TEST(ResponseMatrix, RegionEdgesAreSortedAndLoseThePairEdgesBelowThreshold)
{
    const double m = 0.511008;
    const auto high = RegionEdges(2.0);
    EXPECT_TRUE(std::is_sorted(high.begin(), high.end()));
    EXPECT_DOUBLE_EQ(high[0], 0.0);
    EXPECT_DOUBLE_EQ(high[6], 2.0);
    EXPECT_NE(std::find(high.begin(), high.end(), 2.0 - 1.022016), high.end());
    EXPECT_NE(std::find(high.begin(), high.end(), 2 * 2.0 / (m / 2.0 + 2)), high.end());

    const auto low = RegionEdges(0.6617);
    EXPECT_TRUE(std::is_sorted(low.begin(), low.end()));
    EXPECT_DOUBLE_EQ(low[0], -2.0);
    EXPECT_DOUBLE_EQ(low[1], -1.0);
    EXPECT_DOUBLE_EQ(low[3], 0.0);
    EXPECT_DOUBLE_EQ(low[4], m / (m / 0.6617 + 2));
    EXPECT_DOUBLE_EQ(low[5], 2 * 0.6617 / (m / 0.6617 + 2));
}

TEST(ResponseMatrix, UnusableResponsesAreRefused)
{
    EXPECT_THROW(TDetectorResponse(TResponseGrid{0, 0.05, 3, 10, false}, {}), EResponseError);
    EXPECT_THROW(TDetectorResponse(TResponseGrid{1, 0.05, 3, 1, false}, Points(1, 1)), EResponseError);
    EXPECT_THROW(TDetectorResponse(TResponseGrid{2, 0, 3, 2, true}, Points(2, 1)), EResponseError);
    EXPECT_THROW(TDetectorResponse(TResponseGrid{2, 3, 3, 2, false}, Points(2, 1)), EResponseError);
    EXPECT_THROW(TDetectorResponse(TResponseGrid{3, 0.05, 3, 3, false}, Points(2, 1)), EResponseError);
    auto bad = Points(2, 1);
    bad[1].EscapeCount = 161;
    EXPECT_THROW(TDetectorResponse(TResponseGrid{2, 0.05, 3, 2, false}, bad), EResponseError);
    const TDetectorResponse empty;
    EXPECT_THROW(TResponseMatrixBuilder(empty, Analyzer, 10), EResponseError);
    const TDetectorResponse one(TResponseGrid{2, 0.05, 3, 2, false}, Points(2, 1));
    EXPECT_THROW(TResponseMatrixBuilder(one, Analyzer, 0), EResponseError);
}

TEST(ResponseMatrix, PureGaussianResponseGivesTheAnalyzerLineOnTheDiagonal)
{
    for (bool logScale : {false, true}) {
        const TDetectorResponse response(TResponseGrid{20, 0.01, 0.6, 20, logScale}, Points(20, 1.0));
        const int n = MatrixSize(0.6, W);
        ASSERT_EQ(n, 1200);
        TResponseMatrixBuilder builder(response, Analyzer, n);
        builder.PrepareBand();
        std::vector<double> row(static_cast<std::size_t>(n));
        for (int i : {100, 243, 800, 1100}) {
            builder.Row(i, row);
            const TMoments m = Moments(row);
            const double e0 = (i + 0.5) * W;
            EXPECT_NEAR(m.Area, 1.0, 1e-4) << i;
            EXPECT_NEAR(m.Mean, e0, 1e-4 * W) << i;
            EXPECT_NEAR(m.Sigma, Analyzer.Sigma(e0), 0.002 * Analyzer.Sigma(e0)) << i;
            EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](double v) { return v >= 0; }));
        }
    }
}

TEST(ResponseMatrix, RowsBeyondTheLastPointFadeTowardTheNextPlannedPoint)
{
    // Five points calculated of ten planned between 0.1 and 1.0 MeV: the zero point past the last
    // calculated one is the upper neighbour of the rows above it, and they fade linearly toward it
    // on either grid (a geometric mean with 0 would drop them to 0 at once).
    std::vector<double> row(2000);
    for (bool logScale : {false, true}) {
        SCOPED_TRACE(logScale ? "logarithmic" : "linear");
        const TResponseGrid grid{5, 0.1, 1.0, 10, logScale};
        const double last = grid.PointEnergy(4), next = grid.PointEnergy(5); // 0.5 and 0.6, or 0.278 and 0.359
        const int i = static_cast<int>((last + 0.3 * (next - last)) / W);
        const double e0 = (i + 0.5) * W;
        const TDetectorResponse response(grid, Points(5, 1.0));
        TResponseMatrixBuilder builder(response, Analyzer, 2000);
        builder.PrepareBand();
        builder.Row(i, row);
        const double p = logScale ? std::log(e0 / last) / std::log(next / last) : (e0 - last) / (next - last);
        EXPECT_NEAR(Moments(row).Area, 1 - p, 1e-4);
    }

    // Above the last planned point both neighbours are the last calculated point.
    const TDetectorResponse full(TResponseGrid{10, 0.1, 1.0, 10, false}, Points(10, 1.0));
    TResponseMatrixBuilder fb(full, Analyzer, 2400);
    fb.PrepareBand();
    row.resize(2400);
    fb.Row(2300, row);
    EXPECT_NEAR(Moments(row).Area, 1.0, 1e-4);
}

// On a logarithmic grid a value that is 0 at one neighbour and positive at the other (an escape peak
// that sets in above an absorption edge between two points, a point without counts, a continuum fit
// that reaches 0) goes linearly across the interval; between two positive values the mean stays
// geometric. Peaks, escape peaks and the continuum alike.
TEST(ResponseMatrix, ValuesZeroAtOneNeighbourGoLinearlyAcrossTheInterval)
{
    // Two points at 0.05 and 0.2 MeV; the row sits a third of the way (in log E) between them.
    const TResponseGrid grid{2, 0.05, 0.2, 2, true};
    const int n = 400;
    const int i = static_cast<int>(0.05 * std::pow(4.0, 1.0 / 3.0) / W);
    const double e0 = (i + 0.5) * W;
    const double p = std::log(e0 / 0.05) / std::log(4.0);
    struct
    {
        const char* Name;
        double Lo, Hi, Expected;
    } cases[] = {
        {"zero below", 0.0, 0.3, p * 0.3},
        {"zero above", 0.3, 0.0, (1 - p) * 0.3},
        {"negative below", -0.1, 0.3, (1 - p) * -0.1 + p * 0.3},
        {"both positive", 0.1, 0.4, 0.1 * std::pow(4.0, p)},
    };
    std::vector<double> row(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const double expected = std::max(c.Expected, 0.0);
        auto points = Points(2, 0.0);
        points[0].FepFraction = c.Lo;
        points[1].FepFraction = c.Hi;
        const TDetectorResponse response(grid, points);
        EXPECT_NEAR(response.FepFractionAt(e0), c.Expected, 1e-12);
        TResponseMatrixBuilder fep(response, Analyzer, n);
        fep.PrepareBand();
        fep.Row(i, row);
        EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), expected, 1e-4);

        // The germanium K escape peak 9.89 keV below the row energy, and nothing else.
        points = Points(2, 0.0);
        for (int k = 0; k < 2; ++k) {
            points[k].EscapeCount = 1;
            points[k].EscapeEnergy[0] = grid.PointEnergy(k) - 0.00989;
        }
        points[0].EscapeFraction[0] = c.Lo;
        points[1].EscapeFraction[0] = c.Hi;
        const TDetectorResponse escapes(grid, points);
        TResponseMatrixBuilder escape(escapes, Analyzer, n);
        escape.PrepareBand();
        escape.Row(i, row);
        EXPECT_NEAR(Moments(row).Area, expected, 1e-4);
        if (expected > 0) {
            EXPECT_NEAR(Moments(row).Mean, e0 - 0.00989, 0.05 * W);
        }

        // A flat continuum density in every region: each channel below the row energy gets w times
        // the interpolated density.
        points = Points(2, 0.0);
        for (int k = 0; k < 2; ++k)
            for (auto& region : points[k].ContinuumCoefficients)
                region[0] = k == 0 ? c.Lo : c.Hi;
        const TDetectorResponse continua(grid, points);
        TResponseMatrixBuilder continuum(continua, Analyzer, n);
        continuum.PrepareBand();
        continuum.Row(i, row);
        EXPECT_NEAR(row[static_cast<std::size_t>(i) / 2], W * expected, 1e-6 * W);
    }
}

TEST(ResponseMatrix, EscapeAndAnnihilationPeaksSitWhereThePhysicsPutsThem)
{
    auto points = Points(2, 0.5);
    for (auto& p : points) {
        p.DepFraction = 0.1;
        p.SepFraction = 0.2;
        p.P511Fraction = 0.05;
        p.EscapeCount = 1;
        p.EscapeEnergy[0] = 0; // filled below: E0 minus the germanium K line
        p.EscapeFraction[0] = 0.01;
    }
    const TResponseGrid grid{2, 0.5, 2.0, 2, false};
    points[0].EscapeEnergy[0] = 0.5 - 0.00989;
    points[1].EscapeEnergy[0] = 2.0 - 0.00989;
    const TDetectorResponse response(grid, points);
    const int n = 4000;
    TResponseMatrixBuilder builder(response, Analyzer, n);
    builder.PrepareBand();
    std::vector<double> row(n);
    const int i = 3000; // 1.50025 MeV
    const double e0 = (i + 0.5) * W;
    builder.Row(i, row);
    auto areaAround = [&](double e) {
        const int c = static_cast<int>(e / W);
        return Moments(row, c - 10, c + 11);
    };
    struct
    {
        double Energy, Area;
    } peaks[] = {{e0, 0.5}, {e0 - 1.022016, 0.1}, {e0 - 0.511008, 0.2}, {0.511008, 0.05}, {e0 - 0.00989, 0.01}};
    for (const auto& p : peaks) {
        const TMoments m = areaAround(p.Energy);
        EXPECT_NEAR(m.Area, p.Area, 2e-3) << p.Energy;
    }
    EXPECT_NEAR(areaAround(e0 - 0.511008).Mean, e0 - 0.511008, 0.05 * W);

    // Below 511 keV the pair escape peaks would lie below zero and are skipped.
    builder.Row(400, row);
    EXPECT_NEAR(Moments(row).Area, 0.5 + 0.05 + 0.01, 2e-3);
}

TEST(ResponseMatrix, ContinuumFillsTheChannelsBelowTheRowEnergyOnly)
{
    // A flat continuum density c in every region of both points: each channel centre below the row
    // energy gets w·c before spreading, none above.
    auto points = Points(2, 0.0);
    for (auto& p : points)
        for (auto& region : p.ContinuumCoefficients)
            region[0] = 2.0;
    const TDetectorResponse response(TResponseGrid{2, 0.1, 1.0, 2, false}, points);
    const int n = 2000;
    TResponseMatrixBuilder builder(response, Analyzer, n);
    builder.PrepareBand();
    std::vector<double> row(n);
    const int i = 1000;
    builder.Row(i, row);
    const double expected = 2.0 * W * (i + 1);
    EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), expected, 1e-3 * expected);
    EXPECT_NEAR(row[500], 2.0 * W, 1e-6);
    EXPECT_LT(row[static_cast<std::size_t>(i) + 20], 1e-9);
}

TEST(ResponseMatrix, RowsAreWrittenAsLittleEndianDoubles)
{
    std::vector<unsigned char> bytes;
    const double row[] = {1.0, -2.5};
    AppendLittleEndian(row, bytes);
    const std::vector<unsigned char> expected = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0x04, 0xc0};
    EXPECT_EQ(bytes, expected);
}
