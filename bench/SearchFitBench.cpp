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
//
// PreciseAgainstSimpleRealShaped does the same on a spectrum shaped like a real one: 16384 channels
// of 0.2 keV holding the natural background lines of the uranium and thorium chains and K-40 with a
// fission-product and Co-60 source, dense below 400 keV, with doublets 1 to 2 FWHM apart, on a
// continuum falling from the low energies and carrying the Compton plateau and edge of every strong
// line. Its counter ratio is the precise driver's time over the simple one's; aim is 20 and vsAim
// their quotient (1 or less: the aim is met).
#include "LSpectrum.h"

#include "SyntheticSpectrum.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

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

// A line of the real-shaped spectrum: energy (keV) and area (counts).
struct TBenchLine
{
    double Energy, Area;
};

// Natural background (U-238 and Th-232 chains, K-40, annihilation), a Cs-137 and Co-60 source and
// fission products: dense below 400 keV, with doublets 1 to 2 FWHM apart (238.6/241.0,
// 338.3/340.4, 964.8/968.9, 1588.2/1592.5, 1120.3/1124.5).
const std::vector<TBenchLine>& RealShapedLines()
{
    static const std::vector<TBenchLine> lines = {
        {46.5, 3000},    {53.2, 800},    {59.5, 5000},    {63.3, 2500},   {72.8, 4000},    {75.0, 6000},
        {77.1, 8000},    {84.9, 2500},   {87.3, 3000},    {92.6, 4500},   {99.5, 1200},    {105.3, 900},
        {129.1, 1500},   {143.8, 900},   {154.2, 700},    {163.4, 600},   {186.2, 3500},   {205.3, 800},
        {209.3, 1500},   {238.6, 20000}, {241.0, 2500},   {270.2, 1800},  {277.4, 900},    {295.2, 12000},
        {300.1, 1500},   {328.0, 1700},  {338.3, 5500},   {340.4, 800},   {351.9, 20000},  {409.5, 900},
        {463.0, 2000},   {510.8, 6000},  {583.2, 12000},  {609.3, 18000}, {661.7, 40000},  {665.4, 600},
        {727.3, 3500},   {768.4, 2000},  {785.4, 600},    {794.9, 2000},  {835.7, 900},    {860.6, 1700},
        {911.2, 11000},  {934.1, 1200},  {964.8, 2500},   {968.9, 6500},  {1120.3, 5000},  {1124.5, 800},
        {1173.2, 25000}, {1238.1, 2000}, {1332.5, 22000}, {1377.7, 1300}, {1460.8, 30000}, {1588.2, 1200},
        {1592.5, 600},   {1630.6, 500},  {1729.6, 1000},  {1764.5, 5000}, {1847.4, 700},   {2118.6, 400},
        {2204.2, 1500},  {2447.9, 400},  {2614.5, 6000},
    };
    return lines;
}

// The Compton edge of a line of energy E (keV).
double ComptonEdge(double E)
{
    const double k = 2 * E / 510.999;
    return E * k / (1 + k);
}

// Expected counts per channel index of the real-shaped spectrum.
std::vector<double> RealShapedMean(const synthetic::TBinning& b)
{
    std::vector<double> mean(static_cast<std::size_t>(b.Channels), 0.0);
    for (int i = 0; i < b.Channels; ++i) {
        const double E = (i + 1) * b.KeVPerChannel;
        mean[static_cast<std::size_t>(i)] = 40 + 1500 * std::exp(-E / 80) + 300 * std::exp(-E / 400);
    }
    for (const TBenchLine& l : RealShapedLines()) {
        synthetic::AddLine(mean, l.Energy, l.Area, b);
        if (l.Area < 4000)
            continue;
        // The Compton plateau of the line: flat up to its edge, which the resolution rounds off, with
        // a backscatter hump near 200 keV.
        const double edge = ComptonEdge(l.Energy), sigma = b.Fwhm(edge) / 2.3548;
        const double plateau = 0.6 * l.Area / edge * b.KeVPerChannel;
        for (int i = 0; i < b.Channels; ++i) {
            const double E = (i + 1) * b.KeVPerChannel;
            if (E > edge + 6 * sigma)
                break;
            mean[static_cast<std::size_t>(i)] +=
                plateau * synthetic::Phi((edge - E) / sigma) *
                (1 + 0.4 * std::exp(-std::pow((E - (l.Energy - edge)) / 30, 2)));
        }
    }
    return mean;
}

synthetic::TBinning RealShapedBinning()
{
    synthetic::TBinning b;
    b.Channels = 16384;
    b.KeVPerChannel = 0.2;
    b.FwhmA = 0.85;
    b.FwhmB = 0.035;
    return b;
}

std::unique_ptr<TSpectrum> RealShapedSpectrum()
{
    static const std::vector<std::uint32_t> counts =
        synthetic::Noisy(RealShapedMean(RealShapedBinning()), synthetic::kSeed);
    return synthetic::Dressed(counts, RealShapedBinning());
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

// The processor time of the calling thread, s: unlike the wall time, a machine busy with other work
// leaves it nearly as it is.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Both drivers on fresh copies of one spectrum in every iteration: the counters ratio (the precise
// driver's time over the simple one's), simple_ms and precise_ms, and the reference ratio under
// the given name with vs<Name>, the ratio over it; cpu_ratio, simple_cpu_ms and precise_cpu_ms the
// same in the thread's processor time, the figures to read on a busy machine.
void TimeBothDrivers(benchmark::State& state, std::unique_ptr<TSpectrum> (*Make)(), const char* Reference,
                     double ReferenceRatio)
{
    using Clock = std::chrono::steady_clock;
    double simple = 0, precise = 0, simpleCpu = 0, preciseCpu = 0;
    for (auto _ : state) {
        std::unique_ptr<TSpectrum> a = Make();
        std::unique_ptr<TSpectrum> b = Make();
        const auto t0 = Clock::now();
        const double c0 = ThreadSeconds();
        a->SimpleSearchAndFit(a->Config().SearchSens());
        const auto t1 = Clock::now();
        const double c1 = ThreadSeconds();
        b->PrecisionSearchAndFit(b->Config().SearchSens());
        const auto t2 = Clock::now();
        const double c2 = ThreadSeconds();
        simple += std::chrono::duration<double>(t1 - t0).count();
        precise += std::chrono::duration<double>(t2 - t1).count();
        simpleCpu += c1 - c0;
        preciseCpu += c2 - c1;
        benchmark::DoNotOptimize(a->PeakCount() + b->PeakCount());
    }
    const double ratio = simple > 0 ? precise / simple : 0;
    std::string vs = std::string("vs") + Reference;
    vs[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(vs[2])));
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ratio"] = ratio;
    state.counters[Reference] = ReferenceRatio;
    state.counters[vs] = ratio / ReferenceRatio;
    state.counters["simple_ms"] = 1e3 * simple / iterations;
    state.counters["precise_ms"] = 1e3 * precise / iterations;
    state.counters["cpu_ratio"] = simpleCpu > 0 ? preciseCpu / simpleCpu : 0;
    state.counters["simple_cpu_ms"] = 1e3 * simpleCpu / iterations;
    state.counters["precise_cpu_ms"] = 1e3 * preciseCpu / iterations;
}

// The precise driver's time over the simple driver's in the last release.
constexpr double kReleaseRatio = 22;

void PreciseAgainstSimple(benchmark::State& state)
{
    TimeBothDrivers(
        state, [] { return synthetic::MakeSpectrum(); }, "release", kReleaseRatio);
}

// The aim for the precise driver's time over the simple driver's on the real-shaped spectrum.
constexpr double kAimRatio = 20;

void PreciseAgainstSimpleRealShaped(benchmark::State& state)
{
    TimeBothDrivers(state, RealShapedSpectrum, "aim", kAimRatio);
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
// The ratios sum several runs of each driver: one run of the simple driver takes a few tens of
// milliseconds, which a busy machine easily doubles.
BENCHMARK(PreciseAgainstSimple)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(PreciseAgainstSimpleRealShaped)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(SearchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOnlyQuadraticCalibration)->Unit(benchmark::kMillisecond);
