// Speed of the matrix and spectrum generators for the example 8192-channel analyzer (0.5 keV
// channels): building rows of the response matrix, and folding a physical spectrum (continuum over
// every row, lines) through the whole matrix in memory.

#include "InstrumentFolding.h"
#include "ResponseMatrix.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Channels = 8192;
constexpr double W = 0.0005;
const respmatrix::TAnalyzerResolution Resolution(W, 0.0010, 0.0022);

// A response of 40 points up to 4.096 MeV with peaks and a continuum in every region.
const respmatrix::TDetectorResponse& Response()
{
    static const respmatrix::TDetectorResponse response = [] {
        std::vector<respmatrix::TResponsePoint> points(40);
        for (auto& p : points) {
            p.FepFraction = 0.2;
            p.SepFraction = 0.02;
            p.DepFraction = 0.01;
            p.P511Fraction = 0.005;
            for (auto& region : p.ContinuumCoefficients) {
                region[0] = 0.5;
                region[1] = -0.2;
                region[2] = 0.05;
            }
        }
        return respmatrix::TDetectorResponse({40, 0.02, 4.096, 40, true}, points);
    }();
    return response;
}

// The 8192 x 8192 matrix of the response (512 MB), built once.
folding::TMemoryMatrix& Matrix()
{
    static const std::unique_ptr<folding::TMemoryMatrix> matrix = [] {
        respmatrix::TResponseMatrixBuilder builder(Response(), Resolution, Channels);
        builder.PrepareBand();
        std::vector<double> values(static_cast<std::size_t>(Channels) * Channels);
        for (int i = 0; i < Channels; ++i)
            builder.Row(i, std::span<double>(values.data() + static_cast<std::size_t>(i) * Channels, Channels));
        return std::make_unique<folding::TMemoryMatrix>(Channels, std::move(values));
    }();
    return *matrix;
}

void BM_MatrixRows(benchmark::State& state)
{
    respmatrix::TResponseMatrixBuilder builder(Response(), Resolution, Channels);
    builder.PrepareBand();
    std::vector<double> row(Channels);
    int i = 0;
    for (auto _ : state) {
        builder.Row(i, row);
        benchmark::DoNotOptimize(row.data());
        i = (i + 997) % Channels; // rows of every energy
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixRows);

void BM_FoldContinuum(benchmark::State& state)
{
    folding::TMemoryMatrix& matrix = Matrix();
    std::vector<double> s(4096);
    for (std::size_t m = 0; m < s.size(); ++m)
        s[m] = 1.0 / (1 + 0.01 * static_cast<double>(m));
    std::vector<double> c(Channels), result(Channels);
    for (auto _ : state) {
        for (int i = 0; i < Channels; ++i)
            c[static_cast<std::size_t>(i)] = folding::ContinuumChannel(s, 0.001, W, i);
        std::fill(result.begin(), result.end(), 0.0);
        for (int r = 0; r < Channels; ++r)
            folding::FoldContinuumRow(matrix, r, c[static_cast<std::size_t>(r)], result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_FoldContinuum)->Unit(benchmark::kMillisecond);

void BM_FoldLines(benchmark::State& state)
{
    folding::TMemoryMatrix& matrix = Matrix();
    const double lines[] = {0.0595409, 0.121782, 0.344279, 0.661657, 1.173228, 1.332492, 2.614533};
    std::vector<double> result(Channels);
    for (auto _ : state) {
        std::fill(result.begin(), result.end(), 0.0);
        for (double e : lines)
            folding::FoldLine(matrix, W, e, 1e-3, result);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_FoldLines)->Unit(benchmark::kMicrosecond);

} // namespace
