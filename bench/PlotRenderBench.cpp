// A full repaint of the spectrum plot at full width: 1024 channels against 32768 (one pixel column
// holds about 27 channels of the larger spectrum, merged into one min/max pair). The two should
// cost about the same in every draw style; the ratio of the two, measured in one run, is the counter
// vs1024 of the larger spectrum.

#include "SpectrumView.h"

#include "PlotTestSpectra.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_spectrum_plot";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

std::unique_ptr<TSpectrumView> MakeView(TSpectrum& Spectrum, TDrawStyle Style)
{
    auto view = std::make_unique<TSpectrumView>();
    view->resize(1200, 600);
    view->SetZoomTime(0);
    view->SetDrawStyle(Style);
    view->SetSpectrum(&Spectrum, 3);
    view->Render();
    return view;
}

double MeanRenderNs(TSpectrumView& View, int Times)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Times; ++i)
        View.Render();
    return static_cast<double>(clock.nsecsElapsed()) / Times;
}

void FullRepaint(benchmark::State& state)
{
    EnsureApplication();
    const int channels = static_cast<int>(state.range(0));
    const auto style = static_cast<TDrawStyle>(state.range(1));
    auto s = plottest::MakeFittedSpectrum(channels);
    const auto view = MakeView(*s, style);
    for (auto _ : state)
        view->Render();
    if (channels != 1024) {
        // The same repaint of the 1024-channel spectrum, measured in this run.
        auto small = plottest::MakeFittedSpectrum(1024);
        const auto smallView = MakeView(*small, style);
        state.counters["vs1024"] = MeanRenderNs(*view, 50) / MeanRenderNs(*smallView, 50);
    }
}

} // namespace

BENCHMARK(FullRepaint)
    ->ArgsProduct({{1024, 32768}, {dsPoints, dsSpots, dsLines, dsHist}})
    ->ArgNames({"channels", "style"})
    ->Unit(benchmark::kMicrosecond);
