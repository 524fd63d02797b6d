// Histories per second of the detector-response calculation: a coaxial HPGe (7.4 cm x 5.3 cm in an
// aluminium cap) with a point source on the axis at 25 cm, 661.7 keV, on one thread and on every core.
// Run build/bench/bench_response from the build folder; LIB/ is the generated photon data.
#include "ResponseLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using namespace response;

MaterialBlock Block(int Z, double density)
{
    MaterialBlock b{};
    b.ElementCount = 1;
    b.Z[0] = Z;
    b.Fraction[0] = 1.0;
    b.Density = density;
    return b;
}

MaterialBlock Air(double density)
{
    MaterialBlock b{};
    const int Z[] = {6, 7, 8, 18};
    const double f[] = {0.000124, 0.755268, 0.231781, 0.012827};
    b.ElementCount = 4;
    for (int i = 0; i < 4; ++i) {
        b.Z[i] = Z[i];
        b.Fraction[i] = f[i];
    }
    b.Density = density;
    return b;
}

void BM_Response662keV(benchmark::State& state)
{
    GeometrySettings g{};
    g.DetectorType = DetectorCoaxial;
    g.DC_CrystalDiameter = 7.4;
    g.DC_CrystalHeight = 5.3;
    g.DC_CrystalHoleDiameter = 0.86;
    g.DC_CrystalHoleHeight = 4.0;
    g.DC_CrystalFrontDeadLayer = g.DC_CrystalSideDeadLayer = g.DC_CrystalBackDeadLayer = 0.07;
    g.DC_CrystalHoleBottomDeadLayer = g.DC_CrystalHoleSideDeadLayer = 0.0003;
    g.DC_CrystalSideCladdingThickness = 0.1;
    g.DC_CapToCrystalDistance = 0.35;
    g.DC_DetectorCapDiameter = 9.0;
    g.DC_DetectorCapFrontThickness = g.DC_DetectorCapSideThickness = g.DC_DetectorCapBackThickness = 0.15;
    g.DC_DetectorMountingThickness = 0.5;
    g.SourceDistance = 25.0;
    MaterialSettings m{};
    m.Blocks[BlockCoaxialCrystal] = Block(32, 5.323);
    m.Blocks[BlockCoaxialCladding] = m.Blocks[BlockCoaxialMounting] = m.Blocks[BlockCoaxialCap] =
        Block(13, 2.699);
    m.Blocks[BlockCoaxialInsideCap] = Air(1e-6);
    m.Blocks[BlockEnvironment] = Air(0.001205);
    const CalculationParameters p{0.0, 1.5, 0.2};

    LibraryOptions options;
    options.Folders = transport::PhotonDataFolders::UnderRoot(std::filesystem::path(SUITE_BIN_DIR) / "LIB");
    options.Seed = 1.0;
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
    state.counters["threads"] = library.Streams();
}

BENCHMARK(BM_Response662keV)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
