// Spectrum corrections on a full 32768-channel spectrum: the pile-up model in its default variant
// (tails and sum events) and its logarithmic-kernel variant.

#include "LSpectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<std::uint32_t> FullSpectrum()
{
    std::mt19937 rng(11);
    std::vector<std::uint32_t> counts(MaxChannels);
    for (int i = 0; i < MaxChannels; ++i) {
        std::poisson_distribution<int> p(5000 * std::exp(-i / 3000.0) + 20);
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(p(rng));
    }
    return counts;
}

void PileUp(benchmark::State& state)
{
    const std::vector<std::uint32_t> counts = FullSpectrum();
    for (auto _ : state) {
        state.PauseTiming();
        TSpectrum s(counts.data(), MaxChannels);
        s.SetChBegin(30);
        s.SetOriginalLiveTime(1000);
        s.Parameters()->Add(QStringLiteral("CorrLoad"), QString::number(state.range(0)));
        s.Parameters()->Add(QStringLiteral("T0"), QStringLiteral("2"));
        state.ResumeTiming();
        s.CorrectOnHighLoadNew();
        benchmark::DoNotOptimize(s.GetChannel(1000));
    }
}

} // namespace

BENCHMARK(PileUp)->Arg(1)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);
