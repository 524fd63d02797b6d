// Interaction sampling of the transport engine: cross sections, free paths, the choice of interaction,
// Compton and Rayleigh sampling and cell location, each on the innermost path of a history.
#include "Cell.h"
#include "Matter.h"
#include "PhotonLibrary.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace transport;

// Times single steps of a photon history on germanium and sodium iodide. The library and both
// materials are function-local statics: the first call builds them and later calls return the same
// object. Building a material calls Library(), so the library is finished first and destroyed
// last. Random streams have fixed seeds, so the benchmarks start from the same state on each run.
const PhotonLibrary& Library()
{
    // Lists the atomic numbers both materials use, 32 and 11 with 53; a material with another
    // element needs it added here.
    static const auto library =
        PhotonLibrary::Load(PhotonDataFolders::UnderRoot(std::filesystem::path(SUITE_BIN_DIR) / "LIB"),
                            std::vector<int>{11, 32, 53});
    return *library;
}

const matter& Germanium()
{
    static const int z[] = {32};
    static const double f[] = {1.0};
    static const matter m({z, f, 0, 5.323}, Library(), CoherentScattering::Sampled);
    return m;
}

const matter& SodiumIodide()
{
    static const int z[] = {11, 53};
    static const double f[] = {1.0, 1.0};
    static const matter m({z, f, 1, 3.67}, Library(), CoherentScattering::Ignored);
    return m;
}

void CrossSectionsOfSodiumIodide(benchmark::State& state)
{
    double E = 0.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SodiumIodide().CrossSections(E));
        // Rises by 1 % a call, about 412 steps from 0.05 to 3.0, then starts over, so successive
        // calls differ in energy.
        E = E < 3.0 ? E * 1.01 : 0.05;
    }
}
BENCHMARK(CrossSectionsOfSodiumIodide);

void FreePathAndInteraction(benchmark::State& state)
{
    RandomStream rng(1);
    const Vec3 up{0.0, 0.0, 1.0};
    for (auto _ : state) {
        const MacroscopicCrossSections xs = Germanium().CrossSections(0.662);
        benchmark::DoNotOptimize(Germanium().DistanceToInteraction(Germanium().FreePathCoefficient(xs), rng));
        benchmark::DoNotOptimize(Germanium().ChooseInteraction(xs, rng));
        benchmark::DoNotOptimize(up);
    }
}
BENCHMARK(FreePathAndInteraction);

void ComptonOfGermanium(benchmark::State& state)
{
    RandomStream rng(2);
    // Fetched before the loop, so building the material on first use stays outside the timing.
    const GLECS_MATERIAL& scattering = *Germanium().Scattering();
    // Arg takes integers, so energies come in thousandths: 662 gives 0.662.
    const double E = static_cast<double>(state.range(0)) * 0.001;
    for (auto _ : state)
        benchmark::DoNotOptimize(scattering.SampleCompton(E, rng));
}
BENCHMARK(ComptonOfGermanium)->Arg(100)->Arg(662)->Arg(3000);

void RayleighOfGermanium(benchmark::State& state)
{
    RandomStream rng(3);
    const GLECS_MATERIAL& scattering = *Germanium().Scattering();
    for (auto _ : state)
        benchmark::DoNotOptimize(scattering.SampleRayleigh(0.1, rng));
}
BENCHMARK(RayleighOfGermanium);

void LocateInACoaxialDetector(benchmark::State& state)
{
    CellGeometry g;
    // The cells name surfaces by their order here, so inserting one shifts all later numbers:
    // radius 0.53, the second cylinder, is 12 + 1 = 13.
    for (double z : {0.0, 0.2, 0.5, 0.57, 4.5, 4.53, 6.45, 6.5, 7.0, 7.1, -1.9, 8.1})
        g.AddSurface(surface::Make(PlaneZ, z));
    for (double r : {0.5, 0.53, 2.93, 3.0, 3.1, 3.9, 4.0, 1.9999, 6.0})
        g.AddSurface(surface::Make(CylinderZ, r));
    // The detector geometry of the tests, surfaces renumbered: planes 0-11, cylinders 12-20.
    for (const char* e :
         {" 3 -6 -14 ( 5 : 13 ) ", " 2 -7 -15 ( 14 : 6 : ( -3 13 ) ) ", " -13 -5 2 ( 12 : 4 ) ",
          " 15 -16 -7 2 ", " -4 -12 2 ", " 1 -8 -17 ( 16 : 7 ) ", " 1 -2 -16 ", " 0 -18 -9 ( -1 : 17 : 8 ) ",
          " 10 -0 -18 ", " 9 -11 -19 ", " 10 -11 -20 19 ( 18 : 9 ) ", " -10 : 11 : 20 "})
        g.AddCell(e);
    RandomStream rng(4);
    for (auto _ : state) {
        // Braces evaluate left to right, so x, y and z take their draws in that order.
        const Vec3 p{8.0 * rng.Next() - 4.0, 8.0 * rng.Next() - 4.0, 10.0 * rng.Next() - 2.0};
        benchmark::DoNotOptimize(g.Locate(p));
        benchmark::DoNotOptimize(g.DistanceToBoundary(0, p, Vec3{0.0, 0.0, 1.0}));
    }
}
BENCHMARK(LocateInACoaxialDetector);

} // namespace
