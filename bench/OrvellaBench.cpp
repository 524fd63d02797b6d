// Histories per second of the physical-spectrum calculation: a coaxial HPGe (6 x 6 cm in an aluminium
// cap, in air) with a point source on its axis at 25 cm, and with a litre of water (a cylinder of
// 5.42 cm radius and 10.84 cm height, 1 cm from the cap) holding a mixed source; on one thread and on
// every core. Run build/bench/bench_orvella from the build folder; LIB/ is the generated photon data.
#include "OrvellaTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

using namespace orvella;
using namespace orvella::test;

constexpr int Batch = 20000; // histories per Calculate

void Run(benchmark::State& state, Measurement& s)
{
    s.Materials.Blocks[BlockEnvironment] = Air();
    LibraryOptions options;
    options.Threads = static_cast<int>(state.range(0));
    options.Seed = 1;
    options.Folders = Folders();
    OrvellaLibrary library(options);
    if (library.Prepare(s.Geometry, s.Materials, s.Parameters) != OrvellaReady) {
        state.SkipWithError(library.Message().c_str());
        return;
    }
    for (auto _ : state) {
        const FluxSpectrumResult* r = library.Calculate(Batch, true);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["threads"] = static_cast<double>(library.Threads());
}

void BM_PointSourceAt25cm(benchmark::State& state)
{
    Measurement s;
    s.CoaxialDetector();
    s.PlaceOnAxis(25.0 + s.CoaxialCentreToFront());
    s.AddPoint({0.0, 0.0, 0.0}, {{0.662}, {1.0}});
    Run(state, s);
}

void BM_WaterLitre(benchmark::State& state)
{
    Measurement s;
    s.CoaxialDetector();
    s.AddWaterCylinder(5.42, 10.84, {{0.0595, 0.122, 0.662, 1.173, 1.332}, {0.36, 0.86, 0.85, 1.0, 1.0}});
    s.PlaceOnAxis(10.84 / 2.0 + 1.0 + s.CoaxialCentreToFront());
    Run(state, s);
}

// One thread, then doubling up to every core.
void Threads(benchmark::internal::Benchmark* b)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads = 1; threads < cores; threads *= 2)
        b->Arg(threads);
    b->Arg(cores);
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PointSourceAt25cm)->Apply(Threads);
BENCHMARK(BM_WaterLitre)->Apply(Threads);

} // namespace
