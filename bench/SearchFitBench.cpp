// The full search-and-fit of a 16384-channel HPGe spectrum (Am-241, Cs-137, Co-60 and a doublet on
// a falling continuum with Poisson noise): peak search, mark-up, zone fits and the removal of
// unreliable peaks until a pass removes none.

#include "LSpectrum.h"

#include "SyntheticSpectrum.h"

#include <benchmark/benchmark.h>

namespace {

void SimpleSearchAndFit(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TSpectrum> s = synthetic::MakeSpectrum();
        state.ResumeTiming();
        s->SimpleSearchAndFit(s->Config().SearchSens());
        benchmark::DoNotOptimize(s->PeakCount());
    }
}

void SearchOnly(benchmark::State& state)
{
    std::unique_ptr<TSpectrum> s = synthetic::MakeSpectrum();
    for (auto _ : state) {
        s->Peaks().Clear();
        s->SearchPeaksInZone(s->Config().SearchSens(), s->ChBegin(), s->ChEnd());
        benchmark::DoNotOptimize(s->PeakCount());
    }
}

} // namespace

BENCHMARK(SimpleSearchAndFit)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOnly)->Unit(benchmark::kMillisecond);
