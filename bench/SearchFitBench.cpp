// The search and fit of a 16384-channel HPGe spectrum (Am-241, Cs-137, Co-60 and a doublet on a
// falling continuum with Poisson noise): the simple driver (peak search, mark-up, zone fits and the
// removal of unreliable peaks until a pass removes none), the precise driver, and the peak search
// alone, with the spectrum's linear energy calibration and with a quadratic one (whose inversion
// from energy to channel is iterative, as for most real detectors).
//
// PreciseAgainstSimple runs both drivers on the same spectrum in one run: its counter ratio is the
// precise driver's time over the simple one's, release the same ratio in the last release (22) and
// vsRelease their quotient (below 1: the precise driver gained on the simple one; the aim is a
// ratio of 20 or less).

#include "LSpectrum.h"

#include "SyntheticSpectrum.h"

#include <benchmark/benchmark.h>

#include <chrono>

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

// The precise driver's time over the simple driver's in the last release.
constexpr double kReleaseRatio = 22;

void PreciseAgainstSimple(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    double simple = 0, precise = 0;
    for (auto _ : state) {
        std::unique_ptr<TSpectrum> a = synthetic::MakeSpectrum();
        std::unique_ptr<TSpectrum> b = synthetic::MakeSpectrum();
        const auto t0 = Clock::now();
        a->SimpleSearchAndFit(a->Config().SearchSens());
        const auto t1 = Clock::now();
        b->PrecisionSearchAndFit(b->Config().SearchSens());
        const auto t2 = Clock::now();
        simple += std::chrono::duration<double>(t1 - t0).count();
        precise += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(a->PeakCount() + b->PeakCount());
    }
    const double ratio = simple > 0 ? precise / simple : 0;
    state.counters["ratio"] = ratio;
    state.counters["release"] = kReleaseRatio;
    state.counters["vsRelease"] = ratio / kReleaseRatio;
    state.counters["simple_ms"] = 1e3 * simple / static_cast<double>(state.iterations());
    state.counters["precise_ms"] = 1e3 * precise / static_cast<double>(state.iterations());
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
BENCHMARK(PreciseAgainstSimple)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOnlyQuadraticCalibration)->Unit(benchmark::kMillisecond);
