// The search and fit of a 16384-channel HPGe spectrum (Am-241, Cs-137, Co-60 and a doublet on a
// falling continuum with Poisson noise): the simple driver (peak search, mark-up, zone fits and the
// removal of unreliable peaks until a pass removes none), the precise driver, and the peak search
// alone, with the spectrum's linear energy calibration and with a quadratic one (whose inversion
// from energy to channel is iterative, as for most real detectors).

#include "LSpectrum.h"

#include "SyntheticSpectrum.h"

#include <benchmark/benchmark.h>

namespace {

// The synthetic spectrum with a small quadratic term in its energy calibration.
std::unique_ptr<TSpectrum> QuadraticSpectrum()
{
    std::unique_ptr<TSpectrum> s = synthetic::MakeSpectrum();
    TClEnRec r = s->EnCLbr().ClEnRec();
    r.LowPow = 2;
    r.LowCoeff[2] = 1e-7;
    s->EnCLbr().SetClEnRec(r);
    s->CheckCalibrations();
    return s;
}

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

void PrecisionSearchAndFit(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TSpectrum> s = synthetic::MakeSpectrum();
        state.ResumeTiming();
        s->PrecisionSearchAndFit(s->Config().SearchSens());
        benchmark::DoNotOptimize(s->PeakCount());
    }
}

void Search(benchmark::State& state, std::unique_ptr<TSpectrum> s)
{
    for (auto _ : state) {
        s->Peaks().Clear();
        s->SearchPeaksInZone(s->Config().SearchSens(), s->ChBegin(), s->ChEnd());
        benchmark::DoNotOptimize(s->PeakCount());
    }
}

void SearchOnly(benchmark::State& state)
{
    Search(state, synthetic::MakeSpectrum());
}

void SearchOnlyQuadraticCalibration(benchmark::State& state)
{
    Search(state, QuadraticSpectrum());
}

} // namespace

BENCHMARK(SimpleSearchAndFit)->Unit(benchmark::kMillisecond);
BENCHMARK(PrecisionSearchAndFit)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOnlyQuadraticCalibration)->Unit(benchmark::kMillisecond);
