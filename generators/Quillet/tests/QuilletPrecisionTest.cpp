// The precision a point of the response grid stops on: the full-energy count is a binomial share of
// the histories, and its precision must match the spread of repeated runs (the Poisson figure of the
// response record overstates it several times at low energies on a bare crystal).

#include "CountPrecision.h"

#include "ResponseExamples.h"
#include "ResponseLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(CountPrecision, FormulasAndTheirEdges)
{
    EXPECT_DOUBLE_EQ(PoissonPrecision(400), 5.0);
    EXPECT_EQ(PoissonPrecision(0), 0.0);
    EXPECT_DOUBLE_EQ(CountOfPoissonPrecision(5.0), 400.0);
    EXPECT_EQ(CountOfPoissonPrecision(0.0), 0.0);
    EXPECT_DOUBLE_EQ(BinomialPrecision(400, 500), 100.0 * std::sqrt(0.2 / 400));
    EXPECT_NEAR(BinomialPrecision(1, 1e9), PoissonPrecision(1), 1e-6); // rare events: Poisson
    EXPECT_EQ(BinomialPrecision(0, 1000), 0.0);
    // Every history in the peak: one history's share, never 0 (which stands for no counts).
    EXPECT_DOUBLE_EQ(BinomialPrecision(1000, 1000), 100.0 * std::sqrt(1e-3 / 1000));
}

// Repeated runs of a bare germanium crystal: at each energy the relative spread of the full-energy
// efficiency over the runs matches the mean binomial precision within the spread's own uncertainty.
TEST(CountPrecision, BinomialPrecisionMatchesTheSpreadOfRepeatedRuns)
{
    constexpr int Runs = 30, Histories = 2000;
    struct Case
    {
        double energy;        // MeV
        double overstatement; // the Poisson figure at least this many times the spread (most in the peak)
    };
    const Case cases[] = {{0.0595, 2.5}, {0.3, 1.0}, {1.3325, 1.0}};
    response::LibraryOptions options;
    options.Seed = 59;
    options.Threads = 2;
    response::ResponseLibrary library(options);
    ASSERT_EQ(library.Prepare(response::BareCylinderGeometry(6.0, 6.0, 10.0), response::BareCylinderMaterials(),
                              response::ExampleParameters()),
              response::ResponseReady)
        << library.Message();
    std::vector<std::vector<double>> efficiency(std::size(cases)), binomial(std::size(cases)),
        poisson(std::size(cases));
    // Each run starts new tallies (another energy came in between) on streams that go on: independent.
    for (int run = 0; run < Runs; ++run)
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const response::ResponsePointBlock& b = library.Calculate(Histories, cases[i].energy, 0.001)->Point;
            efficiency[i].push_back(b.FepEfficiency);
            poisson[i].push_back(b.FepPrecision);
            binomial[i].push_back(BinomialPrecision(CountOfPoissonPrecision(b.FepPrecision), Histories));
        }
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return sum / static_cast<double>(v.size());
    };
    // The relative uncertainty of a standard deviation from n runs is 1 / sqrt(2 (n - 1)).
    const double spreadOfSpread = 1.0 / std::sqrt(2.0 * (Runs - 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double m = mean(efficiency[i]);
        double squares = 0;
        for (double e : efficiency[i])
            squares += (e - m) * (e - m);
        const double observed = 100.0 * std::sqrt(squares / (Runs - 1)) / m; // %
        const double predicted = mean(binomial[i]);
        SCOPED_TRACE(cases[i].energy);
        ASSERT_GT(m, 0.0);
        EXPECT_NEAR(observed / predicted, 1.0, 3.0 * spreadOfSpread);
        if (cases[i].overstatement > 1.0) {
            EXPECT_GT(mean(poisson[i]) / observed, cases[i].overstatement);
        }
    }
}

} // namespace
