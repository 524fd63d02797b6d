// The zone-fit engine on a synthetic spectrum of 20 sewn zones of 100 channels, each with a
// background and three peaks of nuclides spread over several zones; positions and widths are
// fitted from a start that is off, so every evaluation re-solves the sparse constrained system.
#include "UfFitZones.h"
#include "UfSyntheticSpectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

uf_test::TSyntheticSpectrum TwentyZoneSpectrum()
{
    uf_test::TSyntheticSpectrum sp;
    const int zones = 20;
    for (int z = 0; z < zones; ++z)
        sp.AddZone(100 + 100 * z, 200 + 100 * z, 2, fit_bits::Position | fit_bits::FWHM);
    for (int z = 0; z < zones; ++z) {
        const std::u16string nuclide = u"N" + std::u16string(1, static_cast<char16_t>(u'a' + z % 7));
        sp.AddPeak(nuclide, 125 + 100 * z, 4, 6000, 0.6, 0.01, 0.3, 1.05);
        sp.AddPeak(u"Unidentified", 150 + 100 * z, 4.2, 2500, 1, 0, -0.2, 0.95);
        sp.AddPeak(u"N" + std::u16string(1, static_cast<char16_t>(u'h' + z % 5)), 176 + 100 * z, 4.4, 4000,
                   0.4, 0.01, 0.25, 1.05);
    }
    sp.Generate([](int c) { return 400 * std::exp(-c / 1500.0) + 30; }, 42);
    return sp;
}

void BM_SewnFitOfTwentyZones(benchmark::State& state)
{
    const uf_test::TSyntheticSpectrum sp = TwentyZoneSpectrum();
    for (auto _ : state) {
        TPeaksData peaks = sp.peaks, degPeaks;
        TZoneArr zones = sp.zones;
        TNucData nucs, degNucs;
        TLibNucs libNucs;
        const TUfFitReport report =
            UfFitZones(true, false, true, peaks, nucs, zones, {}, {}, sp.options, libNucs, degPeaks, degNucs);
        if (!report.Done) {
            state.SkipWithError(report.Message.c_str());
            break;
        }
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_SewnFitOfTwentyZones)->Unit(benchmark::kMillisecond);

} // namespace
