// Histories per second of the detector-response calculation: a coaxial HPGe (7.4 cm x 5.3 cm in an
// aluminium cap) with a point source on the axis at 25 cm, 661.7 keV, on one thread and on every core.
// Run build/bench/bench_response from the build folder; LIB/ is the generated photon data.
#include "ResponseExamples.h"
#include "ResponseLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using namespace response;

void BM_Response662keV(benchmark::State& state)
{
    const GeometrySettings g = ExampleCoaxialGeometry(25.0);
    const MaterialSettings m = ExampleCoaxialMaterials();
    const CalculationParameters p = ExampleParameters();

    LibraryOptions options;
    options.Folders = transport::PhotonDataFolders::UnderRoot(std::filesystem::path(SUITE_BIN_DIR) / "LIB");
    options.Seed = 1;
    options.Threads = static_cast<int>(state.range(0));
    ResponseLibrary library(options);
    if (library.Prepare(g, m, p) != ResponseReady) {
        state.SkipWithError(library.Message().c_str());
        return;
    }
    const int batch = 20000;
    library.Calculate(1, 0.6617, 0.001);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.Calculate(batch, 0.6617, 0.001));
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["threads"] = library.Workers();
}

BENCHMARK(BM_Response662keV)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
