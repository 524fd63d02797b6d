// Folding a physical spectrum with a response matrix: the continuum rebinning, the lines folded
// through a matrix built from a pure Gaussian response (which must give back the line's area and
// the analyzer's FWHM), the streamed matrix against the one in memory, and the efficiencies.

#include "InstrumentFolding.h"
// The transport library's own headers, by their folder: the response tables have a header of the
// same name.
#include "response/ResponseExamples.h"
#include "response/ResponseLibrary.h"
#include "ResponseMatrix.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <optional>
#include <vector>

using namespace folding;
using namespace respmatrix;

namespace {

// The example analyzer: 0.5 keV channels, 1.0 keV FWHM at 122 keV and 2.2 keV at 1332 keV.
constexpr double W = 0.0005;
const TAnalyzerResolution Resolution(W, 0.0010, 0.0022);

std::vector<TResponsePoint> GaussianPoints(int count)
{
    std::vector<TResponsePoint> points(static_cast<std::size_t>(count));
    for (auto& p : points)
        p.FepFraction = 1;
    return points;
}

// The matrix of a pure Gaussian response up to emax (MeV), row after row.
std::vector<double> GaussianMatrix(double emax, int& n)
{
    static const TDetectorResponse response(TResponseGrid{10, 0.02, 2.0, 10, true}, GaussianPoints(10));
    n = MatrixSize(emax, W);
    TResponseMatrixBuilder builder(response, Resolution, n);
    builder.PrepareBand();
    std::vector<double> values(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        builder.Row(i, std::span<double>(values.data() + static_cast<std::size_t>(i) * n, static_cast<std::size_t>(n)));
    return values;
}

struct TPeak
{
    double Area = 0, Mean = 0, Fwhm = 0; // MeV
};

// Area, centroid and FWHM (from the variance less the w²/12 of the channels) of a spectrum.
TPeak Measure(const std::vector<double>& spectrum)
{
    double a = 0, s1 = 0, s2 = 0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double e = (k + 0.5) * W;
        a += spectrum[k];
        s1 += spectrum[k] * e;
        s2 += spectrum[k] * e * e;
    }
    const double mean = s1 / a;
    return {a, mean, 2.3548200450309493 * std::sqrt(s2 / a - mean * mean - W * W / 12)};
}

// A peak's fraction f = c/S: the peak's d events in S, its i events outside S, S's o other events;
// over the histories Var(f) S^2 = d (1 - f)^2 + i + o f^2 whatever f is (binomial when i = 0).
TEST(InstrumentFolding, PeakFractionUncertaintyOfTwoCountsThatShareEvents)
{
    const struct
    {
        const char* what;
        double c, S, outside;
    } cases[] = {
        {"binomial share", 400, 2000, 0},   {"most in the peak", 950, 1000, 0},
        {"just above 1", 104, 100, 4},      {"above 1, others in S", 104, 100, 10},
        {"below 1 with events outside", 90, 100, 12},
    };
    for (const auto& k : cases) {
        const double f = k.c / k.S, i = k.outside, d = k.c - i, o = k.S - d;
        const double expected = std::sqrt(d * (1 - f) * (1 - f) + i + o * f * f) / k.S / f;
        EXPECT_NEAR(PeakFractionRelativeUncertainty(k.c, k.S, k.outside), expected, 1e-12 * expected) << k.what;
    }
    // Every event of S in the peak: one count's share, never exactly.
    EXPECT_DOUBLE_EQ(PeakFractionRelativeUncertainty(100, 100, 0), 0.01);
    EXPECT_EQ(PeakFractionRelativeUncertainty(0, 100, 0), 0.0);
    EXPECT_EQ(PeakFractionRelativeUncertainty(10, 0, 0), 0.0);
    // More outside than in the peak cannot be: taken as all of it.
    EXPECT_DOUBLE_EQ(PeakFractionRelativeUncertainty(10, 20, 50), PeakFractionRelativeUncertainty(10, 20, 10));
}

// Repeated runs of the example HPGe: the spread of the full-energy fraction over the runs matches
// the mean uncertainty Wendal gives a point within 1.25 times, at 59.5 keV (the fraction above 1:
// photons scattered coherently outside the crystal add to the peak, not to the normalising count),
// around 90 and 120 keV (near and below 1, yet with many such photons in the peak) and at 662 keV. A
// point stored without the share of those events takes the largest share its fractions allow: never
// below the spread at any of these energies (the least share gave 0.4 to 0.75 of it around 90 and
// 120 keV).
TEST(InstrumentFolding, FepFractionUncertaintyMatchesTheSpreadOfRepeatedRuns)
{
    constexpr int Runs = 80, Histories = 2000;
    const struct
    {
        double energy; // MeV
    } cases[] = {{0.0595}, {0.09}, {0.12}, {0.662}};
    response::LibraryOptions options;
    options.Seed = 71;
    options.Threads = 2;
    response::ResponseLibrary library(options);
    ASSERT_EQ(library.Prepare(response::ExampleCoaxialGeometry(25.0), response::ExampleCoaxialMaterials(),
                              response::ExampleParameters()),
              response::ResponseReady)
        << library.Message();
    std::vector<std::vector<double>> fractions(std::size(cases)), predicted(std::size(cases)),
        estimated(std::size(cases));
    // Each run starts new tallies (another energy came in between) on streams that go on: independent.
    for (int run = 0; run < Runs; ++run)
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const response::ResponseResult& r = *library.Calculate(Histories, cases[i].energy, 0.001);
            TResponsePoint p;
            p.DFep = r.Point.FepPrecision;
            p.FepFraction = r.Point.FepFraction;
            p.EscapeTotalFraction = r.Point.XepTotalFraction;
            estimated[i].push_back(FepFractionRelativeUncertainty(p));
            p.FepOutsideShare = r.FepOutsideShare;
            fractions[i].push_back(r.Point.FepFraction);
            predicted[i].push_back(FepFractionRelativeUncertainty(p));
        }
    const auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].energy);
        const double m = mean(fractions[i]);
        double squares = 0;
        for (const double f : fractions[i])
            squares += (f - m) * (f - m);
        const double observed = std::sqrt(squares / (Runs - 1)) / m;
        const double ratio = mean(predicted[i]) / observed;
        EXPECT_GT(ratio, 1 / 1.25) << "fraction " << m;
        EXPECT_LT(ratio, 1.25) << "fraction " << m;
        // The spread of 80 runs is itself known to about 8 %.
        const double older = mean(estimated[i]) / observed;
        EXPECT_GT(older, 0.9) << "a point without the share, fraction " << m;
    }
    EXPECT_GT(mean(fractions[0]), 1.0) << "the case of a fraction above 1";
    EXPECT_LT(mean(fractions[2]), 1.0) << "the case of a fraction below 1";
}

} // namespace

TEST(InstrumentFolding, ContinuumIsIntegratedOverEachChannel)
{
    // A density rising linearly, 1000 per MeV per MeV, sampled every 1 keV: each channel gets the
    // exact integral of the line over it, whatever the ratio of channel to sample width.
    std::vector<double> s(200);
    for (std::size_t m = 0; m < s.size(); ++m)
        s[m] = 1000.0 * (m * 0.001);
    for (double w : {0.0005, 0.001, 0.0025, 0.0007}) {
        for (int i : {0, 1, 7, 30}) {
            const double e1 = i * w, e2 = (i + 1) * w;
            const double exact = 500.0 * (e2 * e2 - e1 * e1);
            EXPECT_NEAR(ContinuumChannel(s, 0.001, w, i), exact, 1e-9) << w << " " << i;
        }
    }
    // Beyond the last sample there is nothing; a negative polyline never gives a negative content.
    EXPECT_EQ(ContinuumChannel(s, 0.001, 0.0005, 500), 0.0);
    const std::vector<double> negative(50, -1.0);
    EXPECT_EQ(ContinuumChannel(negative, 0.001, 0.0005, 10), 0.0);
}

TEST(InstrumentFolding, LineThroughAGaussianMatrixKeepsItsAreaAndTheAnalyzerWidth)
{
    int n = 0;
    TMemoryMatrix matrix(n, GaussianMatrix(1.5, n));
    ASSERT_EQ(n, 3000);
    // A line at a channel centre is the analyzer's line itself. Between centres the rows are moved by
    // parts of channels, which keeps the area and the centroid and widens the line by at most a
    // quarter channel squared in variance.
    for (double e : {0.0595409, 0.121782, 0.661657, 1.173228, 1.332492}) {
        for (double at : {std::floor(e / W) + 0.5, e / W}) {
            const double line = at * W;
            std::vector<double> spectrum(static_cast<std::size_t>(n), 0.0);
            FoldLine(matrix, W, line, 2.5e-3, spectrum);
            const TPeak p = Measure(spectrum);
            EXPECT_NEAR(p.Area / 2.5e-3, 1.0, 1e-4) << line;
            EXPECT_NEAR(p.Mean, line, 0.01 * W) << line;
            const double sigma = Resolution.Sigma(line);
            const double fwhm = sigma / 0.42466090826475057;
            const double centre = std::abs(at - std::floor(at) - 0.5) < 1e-9 ? 1 : 0;
            if (centre) {
                EXPECT_NEAR(p.Fwhm, fwhm, 0.01 * fwhm) << line;
            } else {
                EXPECT_GE(p.Fwhm, 0.99 * fwhm) << line;
                EXPECT_LE(p.Fwhm, 1.01 * fwhm * std::sqrt(1 + W * W / 4 / (sigma * sigma))) << line;
            }
        }
    }
    // A line of no flux adds nothing; a line above the matrix takes its last row, moved to the line,
    // which puts it beyond the matrix's channels.
    std::vector<double> spectrum(static_cast<std::size_t>(n), 0.0);
    FoldLine(matrix, W, 0.5, 0.0, spectrum);
    EXPECT_EQ(std::accumulate(spectrum.begin(), spectrum.end(), 0.0), 0.0);
    FoldLine(matrix, W, 1.6, 1.0, spectrum);
    EXPECT_EQ(std::accumulate(spectrum.begin(), spectrum.end(), 0.0), 0.0);
}

TEST(InstrumentFolding, ContinuumFoldsThroughTheMatrixRows)
{
    int n = 0;
    TMemoryMatrix matrix(n, GaussianMatrix(0.3, n));
    std::vector<double> c(static_cast<std::size_t>(n), 0.0);
    for (int r = 100; r < 400; ++r)
        c[static_cast<std::size_t>(r)] = 2.0;
    std::vector<double> spectrum(static_cast<std::size_t>(n), 0.0);
    for (int r = 0; r < n; ++r)
        FoldContinuumRow(matrix, r, c[static_cast<std::size_t>(r)], spectrum);
    EXPECT_NEAR(std::accumulate(spectrum.begin(), spectrum.end(), 0.0), 600.0, 0.1);
    EXPECT_NEAR(spectrum[250], 2.0, 1e-5);
    EXPECT_NEAR(spectrum[50], 0.0, 1e-12);
}

TEST(InstrumentFolding, StreamedMatrixFoldsLikeTheOneInMemory)
{
    int n = 0;
    std::vector<double> values = GaussianMatrix(0.4, n);
    QTemporaryDir dir;
    const std::string path = dir.filePath("d1a1.mtx").toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        std::vector<unsigned char> bytes;
        AppendLittleEndian(values, bytes);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TMemoryMatrix memory(n, ReadMatrixFile(path, n));
    TFileMatrix file(path, n);
    std::vector<double> a(static_cast<std::size_t>(n), 0.0), b(static_cast<std::size_t>(n), 0.0);
    for (double e : {0.0595409, 0.3, 0.41}) {
        FoldLine(memory, W, e, 1.0, a);
        FoldLine(file, W, e, 1.0, b);
    }
    for (int r = 0; r < n; r += 7) {
        FoldContinuumRow(memory, r, 0.5, a);
        FoldContinuumRow(file, r, 0.5, b);
    }
    EXPECT_EQ(a, b);

    // A file that does not hold n × n doubles is refused before anything is read.
    EXPECT_THROW(TFileMatrix(path, n + 1), EMatrixFileError);
    EXPECT_THROW(ReadMatrixFile(path, n - 1), EMatrixFileError);
    EXPECT_THROW(ReadMatrixFile(dir.filePath("missing.mtx").toStdString(), n), EMatrixFileError);
}

TEST(InstrumentFolding, EfficienciesComeFromTheFluxAndTheFullEnergyFraction)
{
    std::vector<TResponsePoint> points(2);
    points[0].FepFraction = 0.2;
    points[1].FepFraction = 0.1;
    const TDetectorResponse linear(TResponseGrid{2, 0.1, 1.1, 2, false}, points);
    struct
    {
        TLine Line;
        double Efficiency, DEfficiency;
    } cases[] = {
        {{0.6, 0.5, 1e-3, 2e-5}, 1e-3 * 0.15 / 0.5, 2e-5 * 0.15 / 0.5},
        {{0.1, 1.0, 1e-3, 1e-5}, 2e-4, 2e-6},
        {{3.0, 1.0, 1e-3, 1e-5}, 1e-4, 1e-6}, // far above the grid: the last point
        {{0.6, 0.0, 1e-3, 1e-5}, 0, 0},       // no intensity: no efficiency
        {{0.6, 0.5, 0.0, 0.0}, 0, 0},
    };
    for (const auto& c : cases) {
        const TEfficiency e = LineEfficiency(linear, c.Line);
        EXPECT_DOUBLE_EQ(e.Energy, c.Line.Energy);
        EXPECT_NEAR(e.Efficiency, c.Efficiency, 1e-15);
        EXPECT_NEAR(e.DEfficiency, c.DEfficiency, 1e-15);
    }
    // The response's own precision adds to the flux's: a point of 400 counts (precision 5 %) and
    // fraction 0.2 is known to 5 % x sqrt(0.8); halfway to a point of fraction 0.1 and precision 10 %
    // each weighs half: absolutely on a linear grid, relatively on a logarithmic one.
    points[0].DFep = 5.0;
    points[1].DFep = 10.0;
    points[0].FepOutsideShare = points[1].FepOutsideShare = 0.0; // none of the peak outside: binomial
    const double r0 = 0.05 * std::sqrt(0.8), r1 = 0.1 * std::sqrt(0.9);
    const TDetectorResponse counted(TResponseGrid{2, 0.1, 1.1, 2, false}, points);
    const double halfway = std::hypot(0.5 * 0.2 * r0, 0.5 * 0.1 * r1) / 0.15;
    EXPECT_NEAR(FepFractionRelativeUncertainty(counted, 0.1), r0, 1e-15);
    EXPECT_NEAR(FepFractionRelativeUncertainty(counted, 0.6), halfway, 1e-15);
    const TEfficiency combined = LineEfficiency(counted, {0.6, 0.5, 1e-3, 2e-5});
    EXPECT_NEAR(combined.DEfficiency, combined.Efficiency * std::hypot(0.02, halfway), 1e-15);
    EXPECT_EQ(LineEfficiency(counted, {0.6, 0.0, 1e-3, 1e-5}).DEfficiency, 0.0);
    const TDetectorResponse logarithmic(TResponseGrid{2, 0.1, 1.6, 2, true}, points);
    EXPECT_NEAR(FepFractionRelativeUncertainty(logarithmic, 0.4), std::hypot(0.5 * r0, 0.5 * r1), 1e-15);
    // On a logarithmic grid a point without counts (fraction 0) beside a counted one: the fraction
    // and its absolute uncertainty go linearly across the interval, not to 0 over all of it.
    std::vector<TResponsePoint> empty = points;
    empty[1].FepFraction = 0.0;
    empty[1].DFep = 0.0;
    const TDetectorResponse gap(TResponseGrid{2, 0.1, 1.6, 2, true}, empty);
    const TEfficiency quarter = LineEfficiency(gap, {0.2, 1.0, 1e-3, 0.0});
    EXPECT_NEAR(quarter.Efficiency, 1e-3 * 0.75 * 0.2, 1e-15);
    EXPECT_NEAR(quarter.DEfficiency, 1e-3 * 0.75 * 0.2 * r0, 1e-15);
    EXPECT_TRUE(FepOutsideShareKnown(counted, 0.6));
    // Points stored by an older version, without the share: the largest share the fractions allow,
    // all of the peak, c (1 + f) over c^2; said for any energy they give.
    std::vector<TResponsePoint> older = points;
    older[0].FepOutsideShare = older[1].FepOutsideShare = std::nullopt;
    const TDetectorResponse olderResponse(TResponseGrid{2, 0.1, 1.1, 2, false}, older);
    EXPECT_NEAR(FepFractionRelativeUncertainty(olderResponse, 0.1), 0.05 * std::sqrt(1.2), 1e-15);
    EXPECT_NEAR(FepFractionRelativeUncertainty(olderResponse, 0.6),
                std::hypot(0.5 * 0.2 * 0.05 * std::sqrt(1.2), 0.5 * 0.1 * 0.1 * std::sqrt(1.1)) / 0.15, 1e-15);
    for (const double e : {0.1, 0.6, 3.0})
        EXPECT_FALSE(FepOutsideShareKnown(olderResponse, e)) << e;
    // Points without counts have no uncertainty for the share to change.
    EXPECT_TRUE(FepOutsideShareKnown(linear, 0.6));
    // A fraction of 1 or more (peak events the normalising count leaves out) is no exact figure: a
    // point of 4 counts all in the peak is known to one count's share at least.
    for (const double f : {1.0, 1.03}) {
        std::vector<TResponsePoint> low(2);
        low[0].FepFraction = f;
        low[0].DFep = 50.0;
        const TDetectorResponse few(TResponseGrid{2, 0.1, 1.1, 2, false}, low);
        EXPECT_GE(FepFractionRelativeUncertainty(few, 0.1), 0.25 * std::sqrt(f) - 1e-15) << f;
    }

    std::vector<TEfficiency> lines = {{1.33, 1, 0}, {0.66, 2, 0}, {1.17, 3, 0}, {0.66, 4, 0}};
    SortByEnergy(lines);
    EXPECT_EQ(lines[0].Efficiency, 2);
    EXPECT_EQ(lines[1].Efficiency, 4);
    EXPECT_EQ(lines[2].Efficiency, 3);
    EXPECT_EQ(lines[3].Efficiency, 1);
}
