// Pictures of the spectrum plot for scripts/screenshots: the synthetic 1024-channel spectrum with
// two fitted zones, whole and zoomed under half the spectrum (zone flags, the active peak's arrow),
// on the logarithmic scale with the overview pane, and the colour and settings dialogs.

#include "ColorSelectDialog.h"
#include "PlotSettingsDialog.h"
#include "SpectrumView.h"

#include "PlotTestSpectra.h"
#include "Screenshots.h"

#include "IniFile.h"
#include "LSpectrum.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The plot as a program shows it: the settings file's defaults, axis titles with units.
void Prepare(TSpectrumView& View, TSpectrum& Spectrum)
{
    TIniFile empty;
    View.LoadSettings(empty, QStringLiteral("SpeWindow"));
    View.SetZoomTime(0);
    View.SetAxisTitles(QStringLiteral("Channel"), QStringLiteral("Counts"));
    View.resize(900, 520);
    View.SetSpectrum(&Spectrum, 3);
}

} // namespace

TEST(Screenshots, SpectrumPlot)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    auto s = plottest::MakeFittedSpectrum();
    TSpectrumView view;
    Prepare(view, *s);
    view.SetMarker(501);
    EXPECT_FALSE(suite::test::SaveScreenshot(view, QStringLiteral("Peakview"), QStringLiteral("plot-full")).isEmpty());

    // Under half the spectrum: zone flags; the peak at 700 active, its arrow at the line's top.
    view.SetViewRange({260, s->GetMaxCount(260, 740, true) * 1.15, 740, 0});
    view.SetActivePeak(3);
    view.SetMarker(313);
    EXPECT_FALSE(suite::test::SaveScreenshot(view, QStringLiteral("Peakview"), QStringLiteral("plot-zones")).isEmpty());

    view.SetScaleType(stLog);
    view.SetShowPane(true);
    view.SetDrawStyle(dsHist);
    view.SetGridStyle(gsBoth);
    view.SetViewRange({270, s->MaxCount() * 1.2, 350, 0});
    EXPECT_FALSE(suite::test::SaveScreenshot(view, QStringLiteral("Peakview"), QStringLiteral("plot-log-pane")).isEmpty());
}

TEST(Screenshots, SpectrumPlotRanges)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    // An empty plot, and 32768 channels with a billion counts on the logarithmic scale.
    TSpectrumView empty;
    TIniFile none;
    empty.LoadSettings(none, QStringLiteral("SpeWindow"));
    empty.SetAxisTitles(QStringLiteral("Channel"), QStringLiteral("Counts"));
    empty.resize(900, 520);
    EXPECT_FALSE(suite::test::SaveScreenshot(empty, QStringLiteral("Peakview"), QStringLiteral("plot-empty")).isEmpty());

    std::vector<std::uint32_t> counts = plottest::Counts(32768);
    for (std::uint32_t& c : counts)
        c = static_cast<std::uint32_t>(std::min<double>(c * 1e5, 4e9));
    const std::unique_ptr<TSpectrum> large = zonetest::MakeSpectrum(counts);
    TSpectrumView view;
    Prepare(view, *large);
    view.SetScaleType(stLog);
    view.SetGridStyle(gsBoth);
    EXPECT_FALSE(suite::test::SaveScreenshot(view, QStringLiteral("Peakview"), QStringLiteral("plot-large-log")).isEmpty());
    view.SetScaleType(stLinear);
    EXPECT_FALSE(suite::test::SaveScreenshot(view, QStringLiteral("Peakview"), QStringLiteral("plot-large")).isEmpty());
}

TEST(Screenshots, PlotDialogs)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    // Both dialogs belong to a window, as they do in the program (a window manager keeps an owned
    // dialog over its window).
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Peakview"));
    owner.resize(400, 300);
    owner.show();
    for (const int language : {1033, 1049}) {
        const QString suffix = language == 1049 ? QStringLiteral("ru") : QStringLiteral("en");
        TColorSelect colours(language, &owner);
        colours.SetColours({clYellow, clBlack, clBlue, clSilver, clGreen, bgsSolid});
        EXPECT_FALSE(suite::test::SaveScreenshot(colours, QStringLiteral("Peakview"), QStringLiteral("colors"), suffix)
                         .isEmpty());
        TLSettings settings(language, &owner);
        settings.SetRecord({true, true, false, static_cast<std::uint32_t>(language)});
        EXPECT_FALSE(suite::test::SaveScreenshot(settings, QStringLiteral("Peakview"), QStringLiteral("settings"), suffix)
                         .isEmpty());
    }
}
