// Factor and solve of zone-fit-sized systems: several zones of a spectrum fitted together, each
// with a background polynomial and peaks, the backgrounds of neighbouring zones sewn by value and
// slope rows. Measures the rank analysis of the weighted design (sparse LU) and the constrained
// sparse least squares of the normal equations.
#include "LUSOL.h"
#include "NullSpaceGroups.h"
#include "uf_demo.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// One synthetic system serves both benchmarks: the rank analysis reads design, weights, zones and
// zoneFactors, while the constrained solve reads the normal equations and the sew rows derived
// from the same layout.
struct TZoneFitSystem
{
    int factors = 0;
    TDoubleMatrixe design; // factor x point
    TDblVectr weights;
    TZoneArr zones;
    TInteger2DArray zoneFactors;
    TReal2DArray normal; // dense rows of the normal matrix
    // For each column, the rows of the upper triangle including the diagonal, in ascending order;
    // the dense matrix holds both halves.
    TInteger2DArray normalPattern;
    TReal2DArray sewRows;
    // For each factor, the indices of the sew rows in which its coefficient is nonzero.
    TInteger2DArray sewPattern;
    TReal1DArray rhs;
};

// zones of `channels` channels, each with `background` Chebyshev terms and `peaks` Gaussian peaks.
TZoneFitSystem MakeSystem(int zoneCount, int channels, int background, int peaks)
{
    TZoneFitSystem s;
    // Factors are numbered zone by zone, background first: with 4 terms and 12 peaks, factor 3 of
    // zone 2 is 2 * 16 + 3 = 35.
    const int perZone = background + peaks;
    s.factors = zoneCount * perZone;
    const int points = zoneCount * channels;
    s.design.assign(static_cast<std::size_t>(s.factors),
                    std::vector<double>(static_cast<std::size_t>(points), 0.0));
    s.weights.assign(static_cast<std::size_t>(points), 0.0);
    s.zones.resize(static_cast<std::size_t>(zoneCount));
    s.zoneFactors.resize(static_cast<std::size_t>(zoneCount));
    for (int z = 0; z < zoneCount; ++z) {
        TZoneUf& zone = s.zones[static_cast<std::size_t>(z)];
        zone.zOffset = z * channels;
        zone.zLength = channels;
        for (int f = 0; f < perZone; ++f) {
            const int factor = z * perZone + f;
            s.zoneFactors[static_cast<std::size_t>(z)].push_back(factor);
            for (int c = 0; c < channels; ++c) {
                // Maps the first channel to -1 and the last to 1, the range acos accepts. At least
                // two channels are needed, or the divisor is zero.
                const double x = 2.0 * c / (channels - 1) - 1;
                double v;
                if (f < background) {
                    v = std::cos(f * std::acos(x)); // Chebyshev T_f
                } else {
                    // Peaks are spread evenly at the middle of equal slots: 12 peaks in 256
                    // channels are centred at 10.67, 32, 53.33 and so on, far apart against the
                    // width of 2.5 channels.
                    const double centre = (f - background + 0.5) * channels / peaks;
                    v = std::exp(-0.5 * std::pow((c - centre) / 2.5, 2));
                }
                s.design[static_cast<std::size_t>(factor)][static_cast<std::size_t>(zone.zOffset + c)] = v;
            }
        }
        for (int c = 0; c < channels; ++c)
            s.weights[static_cast<std::size_t>(zone.zOffset + c)] = 1.0 / (50 + 10 * std::sin(0.1 * c));
    }
    // Normal equations, zone blocks only.
    const auto n = static_cast<std::size_t>(s.factors);
    s.normal.assign(n, TReal1DArray(n, 0.0));
    s.normalPattern.assign(n, {});
    s.rhs.assign(n, 0.0);
    for (const TZoneUf& zone : s.zones)
        for (std::size_t a = 0; a < static_cast<std::size_t>(perZone); ++a) {
            // The integer division recovers the zone number exactly, because every offset is a
            // multiple of channels: offset 512 with 256 channels is zone 2, whose factors start at
            // 32.
            const std::size_t fa = static_cast<std::size_t>(zone.zOffset / channels * perZone) + a;
            // Starting at a computes each symmetric pair once; the sum is then stored in both
            // halves.
            for (std::size_t b = a; b < static_cast<std::size_t>(perZone); ++b) {
                const std::size_t fb = fa - a + b;
                double sum = 0;
                for (int c = 0; c < zone.zLength; ++c) {
                    const auto k = static_cast<std::size_t>(zone.zOffset + c);
                    sum += s.weights[k] * s.design[fa][k] * s.design[fb][k];
                }
                s.normal[fa][fb] = s.normal[fb][fa] = sum;
                // Since a grows in the outer loop, each column's list comes out sorted: column 2
                // of zone 0 receives 0, 1, 2.
                s.normalPattern[fb].push_back(static_cast<int>(fa));
            }
            for (int c = 0; c < zone.zLength; ++c) {
                const auto k = static_cast<std::size_t>(zone.zOffset + c);
                // The bracket depends on the factor itself, so the entry equals 100 times the
                // weighted sum of the factor plus 30 times its diagonal element of the normal
                // matrix.
                s.rhs[fa] += s.weights[k] * s.design[fa][k] * (100 + 30 * s.design[fa][k]);
            }
        }
    // Value and slope of neighbouring backgrounds agree where the zones meet (x = 1 | x = -1).
    s.sewPattern.assign(n, {});
    for (int z = 0; z + 1 < zoneCount; ++z)
        for (int slope = 0; slope < 2; ++slope) {
            // The row is the left zone's background at its end minus the right zone's at its
            // start, so its product with the coefficients is zero when they agree. For four terms
            // the value row holds 1 1 1 1 and -1 1 -1 1, the slope row 0 1 4 9 and 0 -1 4 -9.
            TReal1DArray row(n, 0.0);
            for (int j = 0; j < background; ++j) {
                const double left = slope ? j * j : 1.0; // T_j'(1), T_j(1)
                const double right = slope ? (j % 2 ? 1.0 : -1.0) * j * j : (j % 2 ? -1.0 : 1.0); // at -1
                row[static_cast<std::size_t>(z * perZone + j)] = left;
                row[static_cast<std::size_t>((z + 1) * perZone + j)] = -right;
            }
            // Taken before the push_back, so it is the index this row is about to get.
            const int index = static_cast<int>(s.sewRows.size());
            for (std::size_t c = 0; c < n; ++c)
                if (row[c] != 0)
                    s.sewPattern[c].push_back(index);
            s.sewRows.push_back(std::move(row));
        }
    return s;
}

void BM_ConstrainedSparseLsq(benchmark::State& state)
{
    // Arguments 10 and 25 give 160 and 400 unknowns, with two sew rows per junction: 18 and 48.
    const TZoneFitSystem s = MakeSystem(static_cast<int>(state.range(0)), 256, 4, 12);
    TReal1DArray x, var;
    for (auto _ : state) {
        int code = 0;
        SparseConstrainedLsq(s.factors, s.normal, s.sewRows, s.rhs, s.normalPattern, s.sewPattern, x, var,
                             code);
        // Here -1 is the code for success; any other value marks the run as failed.
        if (code != -1)
            state.SkipWithError("solve failed");
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["unknowns"] = s.factors;
    state.counters["sew rows"] = static_cast<double>(s.sewRows.size());
}
BENCHMARK(BM_ConstrainedSparseLsq)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_DesignRankAnalysis(benchmark::State& state)
{
    const TZoneFitSystem s = MakeSystem(static_cast<int>(state.range(0)), 256, 4, 12);
    TInteger1DArray factorColumn(static_cast<std::size_t>(s.factors));
    // The identity map gives every factor its own column.
    for (int f = 0; f < s.factors; ++f)
        factorColumn[static_cast<std::size_t>(f)] = f;
    TReal1DArray scale, a;
    TInteger1DArray iA, jA;
    // Built once outside the loop, so only the factorisation and the grouping are timed. This call
    // takes jA before iA, LuNullSpaceGroups the reverse; both have the same type, so the compiler
    // would not catch a swap.
    BuildWeightedDesignTriplets(s.design, s.weights, s.zoneFactors, scale, a, jA, iA, factorColumn, s.zones);
    for (auto _ : state) {
        TLUSOLrec LU;
        TInteger1DArray dependent;
        TDegenerGroupes groups;
        if (!LuNullSpaceGroups(iA, jA, a, LU, dependent, groups))
            state.SkipWithError("factorisation failed");
        // Read before FreeLuArrays. LU is declared anew on each pass, so its arrays must be
        // released within the same pass.
        benchmark::DoNotOptimize(LU.luparm[luRank]);
        FreeLuArrays(LU);
    }
    state.counters["unknowns"] = s.factors;
    state.counters["entries"] = static_cast<double>(a.size() - 1);
}
BENCHMARK(BM_DesignRankAnalysis)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace
