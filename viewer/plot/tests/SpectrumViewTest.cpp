// The plot widget driven headless: attaching a spectrum, the gestures of the mouse, zone drawing and
// editing through the spectrum model, the events, the handlers it leaves in the spectrum, settings.

#include "SpectrumView.h"

#include "PlotTestSpectra.h"

#include "IniFile.h"
#include "LSpectrum.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A shown 800 x 400 plot of the spectrum, everything in view, without animation.
struct TShownView
{
    explicit TShownView(TSpectrum* Spectrum)
    {
        View.resize(800, 400);
        View.SetZoomTime(0);
        View.SetSpectrum(Spectrum, 3);
        View.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
        View.Render();
    }
    QPoint At(double Channel, double Count) const
    {
        const TPlotGeometry g = View.Geometry();
        return QPoint(g.ChannelToX(Channel), g.CountToY(Count));
    }
    TSpectrumView View;
};

struct TZoneEvent
{
    int Channel;
    TZoneSelectState State;
    int Idx;
};

void Drag(TSpectrumView& View, QPoint From, QPoint To, Qt::KeyboardModifiers Modifiers, int Steps = 4)
{
    QTest::mousePress(&View, Qt::LeftButton, Modifiers, From);
    for (int i = 1; i <= Steps; ++i)
        QTest::mouseMove(&View, From + (To - From) * i / Steps);
    QTest::mouseRelease(&View, Qt::LeftButton, Modifiers, To);
}

} // namespace

TEST(TSpectrumView, CtrlDragAcrossAPeakAddsAFittedZoneAndFiresStartMoveEnd)
{
    auto s = plottest::MakeFittedSpectrum();
    ASSERT_EQ(s->Zones().ZonesCount(), 2);
    TShownView shown(s.get());
    std::vector<TZoneEvent> events;
    QObject::connect(&shown.View, &TSpectrumView::zoneSelect, [&](int ch, TZoneSelectState st, int idx, bool*) {
        events.push_back({ch, st, idx});
    });
    // The peak at channel index 500 is plot channel 501: drag from 486 to 516 across it. Several
    // channels share a pixel: the zone spans the channels under the pointer's first and last point.
    const QPoint from = shown.At(486, 100), to = shown.At(516, 100);
    const int first = shown.View.Geometry().XToChannel(from.x()) - 1;
    const int last = shown.View.Geometry().XToChannel(to.x()) - 1;
    Drag(shown.View, from, to, Qt::ControlModifier);

    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().State, ssStart);
    EXPECT_EQ(events.front().Idx, -1);
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].State, ssMove) << i;
    EXPECT_EQ(events.back().State, ssEnd);

    ASSERT_EQ(s->Zones().ZonesCount(), 3);
    const TZone* zone = s->Zones().ZoneByChannel(500);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->ChBegin(), first);
    EXPECT_EQ(zone->ChEnd(), last);
    EXPECT_EQ(shown.View.ZoneUnderWork(), zone);
    // Marked up: the zone holds the peak and has been fitted.
    ASSERT_EQ(zone->Peaks().Count(), 1);
    EXPECT_NEAR(zone->Peaks().Peak(0)->Channel, 500, 0.5);
    EXPECT_TRUE(zone->DoneFitting());
}

TEST(TSpectrumView, CtrlDragOutsideTheProcessingRangeFiresOneStartAndNothingMore)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    std::vector<TZoneEvent> events;
    QObject::connect(&shown.View, &TSpectrumView::zoneSelect, [&](int ch, TZoneSelectState st, int idx, bool*) {
        events.push_back({ch, st, idx});
    });
    // The processing range starts at index 20 (plot channel 21).
    Drag(shown.View, shown.At(5, 100), shown.At(60, 100), Qt::ControlModifier);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].State, ssStart);
    EXPECT_EQ(events[0].Idx, -1);
    EXPECT_EQ(s->Zones().ZonesCount(), 2);
}

TEST(TSpectrumView, DraggingAZoneFlagMovesThatEdgeAndRefits)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    // Flags are drawn only when less than half the spectrum is in view.
    shown.View.SetViewRange({250, s->GetMaxCount(250, 400, true) * 1.2, 400, 0});
    shown.View.Render();
    TZone* zone = s->Zones().ZoneByChannel(300);
    ASSERT_NE(zone, nullptr);
    const TPlotGeometry g = shown.View.Geometry();
    // The right flag's block lies left of its pole, 23 .. 14 pixels above the curve.
    const QPoint flag(g.ChannelToX(zone->ChEnd() + 1) - 4, g.CountToY(zone->Data().back()) - 18);
    std::vector<TZoneEvent> events;
    QObject::connect(&shown.View, &TSpectrumView::zoneSelect, [&](int ch, TZoneSelectState st, int idx, bool*) {
        events.push_back({ch, st, idx});
    });
    Drag(shown.View, flag, QPoint(g.ChannelToX(341), flag.y()), Qt::ControlModifier);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().Idx, zone->ZoneId());
    EXPECT_EQ(events.back().State, ssEnd);
    const TZone* edited = s->Zones().ZoneByChannel(300);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->ChBegin(), 285);
    EXPECT_EQ(edited->ChEnd(), 340);
    EXPECT_TRUE(edited->DoneFitting());
}

TEST(TSpectrumView, ALockedSpectrumRefusesZoneDrawingButStillReports)
{
    auto s = plottest::MakeFittedSpectrum();
    s->SetLocked(true);
    TShownView shown(s.get());
    int ends = 0;
    QObject::connect(&shown.View, &TSpectrumView::zoneSelect, [&](int, TZoneSelectState st, int idx, bool*) {
        ends += st == ssEnd;
        EXPECT_EQ(idx, -1);
    });
    Drag(shown.View, shown.At(486, 100), shown.At(516, 100), Qt::ControlModifier);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(s->Zones().ZonesCount(), 2);
}

TEST(TSpectrumView, ASpectrumOutlivingItsViewCallsNothing)
{
    auto s = plottest::MakeFittedSpectrum();
    TZone* zone = s->Zones().GetZone(0);
    const int ownHandlers = zone->ZoneChangeHandlersCount();
    {
        TSpectrumView view;
        view.SetSpectrum(s.get(), 3);
        view.SetSpectrum(s.get(), 2); // attached twice: still one handler on every zone
        EXPECT_EQ(zone->ZoneChangeHandlersCount(), ownHandlers + 1);
        EXPECT_TRUE(s->Zones().OnZoneChange().Assigned());
    }
    EXPECT_EQ(zone->ZoneChangeHandlersCount(), ownHandlers);
    EXPECT_FALSE(s->Zones().OnZoneChange().Assigned());
    // Every notification of the spectrum after the view has gone.
    s->RunPeaksHandlers();
    s->RunZonesHandlers();
    zone->DoZoneChange(zcResize);
    s->AddZone(s->CreateZone(490, 510), true);
    s->DeleteZoneByChannel(500);
}

TEST(TSpectrumView, ASpectrumFreedBeforeItsViewIsForgotten)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    s.reset();
    // Painting, the mouse and the view's own end touch nothing of the freed spectrum.
    const QImage picture = shown.View.Picture();
    EXPECT_FALSE(picture.isNull());
    QTest::mouseClick(&shown.View, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    EXPECT_EQ(shown.View.Spectrum(), nullptr);
}

TEST(TSpectrumView, AnotherSpectrumTakesTheHandlersOffTheFirst)
{
    auto a = plottest::MakeFittedSpectrum();
    auto b = plottest::MakeFittedSpectrum();
    TSpectrumView view;
    view.SetSpectrum(a.get(), 3);
    view.SetSpectrum(b.get(), 3);
    EXPECT_FALSE(a->Zones().OnZoneChange().Assigned());
    EXPECT_TRUE(b->Zones().OnZoneChange().Assigned());
    view.SetSpectrum(nullptr, 0);
    EXPECT_FALSE(b->Zones().OnZoneChange().Assigned());
}

TEST(TSpectrumView, AClickMovesTheMarkerSelectsTheNearestPeakAndKeepsTheRange)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    const TViewRange before = shown.View.ViewRange();
    QSignalSpy markers(&shown.View, &TSpectrumView::markerChange);
    QSignalSpy peaks(&shown.View, &TSpectrumView::peakChange);
    const QPoint click = shown.At(490, 100);
    const int channel = shown.View.Geometry().XToChannel(click.x());
    ASSERT_NEAR(channel, 490, 1);
    QTest::mouseClick(&shown.View, Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_EQ(shown.View.Marker(), channel);
    EXPECT_FALSE(shown.View.MarkerFractional());
    EXPECT_EQ(shown.View.ActivePeak(), 2); // the peak at index 500
    EXPECT_EQ(peaks.count(), 1);
    EXPECT_GE(markers.count(), 1);
    const auto status = markers.last().at(0).value<TMarkerStatusRec>();
    EXPECT_EQ(status.Channel, channel);
    EXPECT_EQ(status.Counts, static_cast<int>(s->GetChannel(channel - 1)));
    EXPECT_DOUBLE_EQ(status.Energy, channel); // 1 keV per channel number: the plot's channel
    EXPECT_DOUBLE_EQ(status.FWHM, plottest::kFwhm);
    EXPECT_EQ(shown.View.ViewRange(), before);
}

TEST(TSpectrumView, ZoomRectanglesShiftPanAndFractionalMarker)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    shown.View.SetAutoScale(true);
    // A rectangle of 8 channels or less is not applied.
    Drag(shown.View, shown.At(400, 300), shown.At(406, 50), Qt::NoModifier);
    EXPECT_EQ(shown.View.ViewRange().XMax, 1025); // the far edge of the last channel's bin
    // A wider one is, at once with ZoomTime 0, with YMax from the data.
    Drag(shown.View, shown.At(480, 300), shown.At(520, 50), Qt::NoModifier);
    const TViewRange zoomed = shown.View.ViewRange();
    EXPECT_NEAR(zoomed.XMin, 480, 1.5);
    EXPECT_NEAR(zoomed.XMax, 520, 1.5);
    EXPECT_NEAR(zoomed.YMax, 1.1 * s->GetMaxCount(480, 520, true), 1.1 * 0.02 * s->GetMaxCount(480, 520, true));
    // Shift-click: a fractional marker, the range kept.
    QTest::mouseClick(&shown.View, Qt::LeftButton, Qt::ShiftModifier, shown.At(500.5, 100));
    EXPECT_TRUE(shown.View.MarkerFractional());
    EXPECT_NEAR(shown.View.MarkerPos(), 500.5, 0.05);
    EXPECT_EQ(shown.View.ViewRange(), zoomed);
    // Shift-drag pans left by the pointer's motion.
    const int px = shown.View.Geometry().ChannelToX(500);
    Drag(shown.View, QPoint(px, 200), QPoint(px + 200, 200), Qt::ShiftModifier, 5);
    EXPECT_NEAR(shown.View.ViewRange().XMin, zoomed.XMin - 200 * shown.View.Geometry().ChannelsPerPixel(), 1);
    EXPECT_LT(shown.View.ViewRange().XMax, zoomed.XMax);
}

TEST(TSpectrumView, KeyboardOperationsOfTheHosts)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    shown.View.SetMarkerPosition(100.4);
    shown.View.MoveMarker(-1);
    EXPECT_EQ(shown.View.Marker(), 100);
    shown.View.SetMarkerPosition(100.4);
    shown.View.MoveMarker(1);
    EXPECT_EQ(shown.View.Marker(), 101);
    shown.View.MoveMarker(-5000);
    EXPECT_EQ(shown.View.Marker(), 1);

    QSignalSpy peaks(&shown.View, &TSpectrumView::peakChange);
    shown.View.SetActivePeak(-1);
    EXPECT_EQ(shown.View.ActivePeak(), s->PeakCount() - 1);
    shown.View.SetActivePeak(s->PeakCount());
    EXPECT_EQ(shown.View.ActivePeak(), 0);
    const TViewRange range = shown.View.ViewRange();
    shown.View.SetActivePeak(0);
    EXPECT_EQ(peaks.count(), 3); // the repeated index fires again
    EXPECT_EQ(shown.View.ViewRange(), range);

    shown.View.SetViewRange({400, 1000, 600, 0});
    shown.View.SetActivePeak(3); // at channel 700, outside the view: the view follows with its width
    EXPECT_NEAR(shown.View.ViewRange().XMin, 600, 1e-9);
    EXPECT_NEAR(shown.View.ViewRange().XMax, 800, 1e-9);

    shown.View.ResetZoom();
    EXPECT_EQ(shown.View.ViewRange().XMin, 1);
    EXPECT_EQ(shown.View.ViewRange().XMax, 1025);
    EXPECT_DOUBLE_EQ(shown.View.ViewRange().YMax, s->MaxCount() * 1.2);
}

TEST(TSpectrumView, ProcessingRangeHandlesStopSixteenChannelsApart)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    const TPlotGeometry g = shown.View.Geometry();
    const QPoint handle(g.ChannelToXNoOffset(s->ChBegin() + 1), shown.View.PlotRect().Top + 8);
    QTest::mouseMove(&shown.View, handle);
    QTest::mousePress(&shown.View, Qt::LeftButton, Qt::NoModifier, handle);
    for (int x = handle.x(); x < shown.View.PlotRect().Right - 2; x += 40)
        QTest::mouseMove(&shown.View, QPoint(x, handle.y()));
    QTest::mouseRelease(&shown.View, Qt::LeftButton, Qt::NoModifier, QPoint(shown.View.PlotRect().Right - 2, handle.y()));
    EXPECT_EQ(s->ChBegin(), s->ChEnd() - 16);
}

TEST(TSpectrumView, PeakTopsFollowTheFitOrTheCounts)
{
    auto s = plottest::MakeFittedSpectrum();
    TSpectrumView view;
    view.SetSpectrum(s.get(), 3);
    // Outside any zone: the counts interpolated at the peak's channel number (index + 1).
    s->SetChannel(99, 40);
    s->SetChannel(100, 80);
    const auto free = plottest::MakePeak(100.25, 10);
    EXPECT_DOUBLE_EQ(view.PeakTop(*free), 50);
    // In a fitted zone: the zone's model at the peak.
    const TPeak& fitted = *s->GetPeak(3);
    const TZone* z = s->Zones().ZoneByChannel(700);
    ASSERT_TRUE(z && z->DoneFitting());
    const double t = fitted.Channel - 1 - z->ChBegin(); // the model runs over indexes
    EXPECT_DOUBLE_EQ(view.PeakTop(fitted), z->BackgroundModel(t) + z->PeaksModel(t) + z->StepModel(t));
}

TEST(TSpectrumView, RangeModesOfAttachingAndAnEmptyRegion)
{
    std::vector<std::uint32_t> zeros(1024, 0);
    TSpectrum s(zeros.data(), 1024);
    TSpectrumView view;
    view.SetViewRange({100, 50, 200, 0});
    view.SetSpectrum(&s, 1); // all channels, Y kept
    EXPECT_EQ(view.ViewRange(), (TViewRange{1, 50, 1025, 0})); // channel 1024's bin ends at 1025
    view.SetViewRange({100, 50, 200, 0});
    view.SetSpectrum(&s, 2); // X kept, Y from the data: a region of zeros
    EXPECT_EQ(view.ViewRange().YMax, 0);
    EXPECT_EQ(view.ViewRange().YMin, 0);
    EXPECT_EQ(view.Validated(view.ViewRange()).YMax, 10);
    EXPECT_EQ(view.FullRange().XMax, 1025);
}

TEST(TSpectrumView, AnimatedZoomArrivesAtTheValidatedTarget)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    shown.View.SetZoomTime(120);
    QSignalSpy vis(&shown.View, &TSpectrumView::visChange);
    shown.View.ZoomTo({300, 2000, 302, 0}); // narrower than 8 channels: 300 .. 308
    EXPECT_TRUE(shown.View.Animating());
    // A new zoom ends the running one and starts from where it stands.
    shown.View.ZoomTo({300, 2000, 340, 0});
    QTRY_VERIFY_WITH_TIMEOUT(!shown.View.Animating(), 5000);
    EXPECT_EQ(shown.View.ViewRange(), (TViewRange{300, 2000, 340, 0}));
    EXPECT_GE(vis.count(), 2);
}

TEST(TSpectrumView, SettingsKeysRoundTripAndDefaults)
{
    TIniFile ini;
    ini.SetText(QStringLiteral("[SpeWindow]\nSpeStyle=9\nBkgndColor=255\nLabels=1\nPaneHeight=0.3\n"
                               "[Preferences]\nMergeZones=0\n"));
    TSpectrumView view;
    view.LoadSettings(ini, QStringLiteral("SpeWindow"));
    const TSpectrumViewSettings& st = view.Settings();
    EXPECT_EQ(st.DrawStyle, dsSpots); // 9 is no draw style: the default
    EXPECT_EQ(st.BgColor, clRed);
    EXPECT_EQ(st.LabelStyle, lsX);
    EXPECT_DOUBLE_EQ(st.PaneHeight, 0.3);
    EXPECT_FALSE(st.MergeZones);
    EXPECT_EQ(st.SpectrumColor, clYellow); // missing keys: the table's defaults
    EXPECT_EQ(st.ScaleColor, clSilver);
    EXPECT_EQ(st.ZonesColor, clLime);
    EXPECT_FALSE(st.BinScaleX); // round decimal channel ticks unless a file asks for binary ones
    EXPECT_TRUE(st.DrawZoneEdge);

    // A fresh view draws white points on a gray scale until settings are loaded.
    const TSpectrumViewSettings fresh = TSpectrumView().Settings();
    EXPECT_EQ(fresh.SpectrumColor, clWhite);
    EXPECT_EQ(fresh.DrawStyle, dsPoints);
    EXPECT_EQ(fresh.ScaleColor, clGray);

    view.SetGridStyle(gsBoth);
    view.SetSpectrumColor(RGBColor(1, 2, 3));
    TIniFile out;
    view.SaveSettings(out, QStringLiteral("AnalyzerWindow"));
    EXPECT_EQ(out.ReadInteger(QStringLiteral("AnalyzerWindow"), QStringLiteral("SpeColor"), 0), 0x030201);
    EXPECT_EQ(out.ReadInteger(QStringLiteral("AnalyzerWindow"), QStringLiteral("Grids"), 0), 3);
    EXPECT_EQ(out.ReadString(QStringLiteral("Preferences"), QStringLiteral("MergeZones"), QString()), "0");
    TSpectrumView again;
    again.LoadSettings(out, QStringLiteral("AnalyzerWindow"));
    EXPECT_EQ(again.Settings().SpectrumColor, RGBColor(1, 2, 3));
    EXPECT_EQ(again.Settings().GridStyle, gsBoth);
    EXPECT_DOUBLE_EQ(again.Settings().PaneHeight, 0.3);
}

TEST(TSpectrumView, PicturesAreWrittenWholeOrNotAtAll)
{
    auto s = plottest::MakeFittedSpectrum();
    TSpectrumView view;
    view.resize(400, 300);
    view.SetSpectrum(s.get(), 3);
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("plot.bmp"));
    ASSERT_TRUE(view.SaveToBitmap(bmp));
    EXPECT_EQ(QImage(bmp).size(), QSize(400, 300));
    ASSERT_TRUE(view.SaveToJPEG(dir.filePath(QStringLiteral("plot.jpg"))));
    EXPECT_FALSE(view.SaveToBitmap(dir.filePath(QStringLiteral("missing/folder/plot.bmp"))));
}

TEST(TSpectrumView, OverviewPaneHeightAndItsViewRectangle)
{
    auto s = plottest::MakeFittedSpectrum();
    TShownView shown(s.get());
    shown.View.SetShowPane(true);
    // The pane's height is a fraction of the control, kept within 0.1 .. 0.5 when used.
    for (const auto& [set, used] : {std::pair{0.05, 0.1}, std::pair{0.8, 0.5}, std::pair{0.3, 0.3}}) {
        shown.View.SetPaneHeight(set);
        shown.View.Render();
        EXPECT_DOUBLE_EQ(shown.View.Settings().PaneHeight, used);
        EXPECT_EQ(shown.View.PaneRect().Bottom, static_cast<int>(std::nearbyint(400 * used)));
    }
    shown.View.SetViewRange({300, 3000, 700, 0});
    shown.View.Render();
    const QRect frame = shown.View.PaneViewRect();
    ASSERT_GT(frame.width(), 10);
    ASSERT_GT(frame.height(), 10);
    // Dragging the frame's top-right corner down past its bottom edge continues as the
    // bottom-right corner: the view keeps its X and takes the Y range below the old bottom.
    const QPoint corner = frame.topRight();
    QTest::mouseMove(&shown.View, corner);
    QTest::mousePress(&shown.View, Qt::LeftButton, Qt::NoModifier, corner);
    const QPoint below(corner.x(), std::min(frame.bottom() + 20, shown.View.PaneRect().Bottom - 5));
    QTest::mouseMove(&shown.View, QPoint(corner.x(), frame.bottom() - 2));
    QTest::mouseMove(&shown.View, below);
    QTest::mouseRelease(&shown.View, Qt::LeftButton, Qt::NoModifier, below);
    const QRect after = shown.View.PaneViewRect();
    EXPECT_EQ(after.top(), frame.bottom());
    EXPECT_EQ(after.bottom(), below.y());
    EXPECT_NEAR(after.right(), frame.right(), 1);
    EXPECT_LT(shown.View.ViewRange().YMax, 3000);
}

TEST(TSpectrumView, JoinedZonesMoveTheirSharedEdgeAndASqueezedZoneGoes)
{
    auto s = plottest::MakeFittedSpectrum();
    s->ClearZones();
    for (const auto& [b, e] : {std::pair{285, 330}, std::pair{330, 370}, std::pair{370, 400}})
        s->AddZone(s->CreateZone(b, e), false);
    s->Zones().UpdateZonesPeaks();
    s->Zones().SetFitType(ftAllSpectrum);
    TShownView shown(s.get());
    shown.View.SetViewRange({260, s->GetMaxCount(260, 420, true) * 1.2, 420, 0});
    shown.View.Render();
    TZone* middle = s->Zones().GetZone(1);
    const TPlotGeometry g = shown.View.Geometry();
    // The middle zone's left flag: its block right of the shared edge's pole.
    const QPoint flag(g.ChannelToX(middle->ChBegin() + 1) + 4, g.CountToY(middle->Data().front()) - 18);
    std::vector<TZoneEvent> events;
    QObject::connect(&shown.View, &TSpectrumView::zoneSelect, [&](int ch, TZoneSelectState st, int idx, bool*) {
        events.push_back({ch, st, idx});
    });
    // Squeezed against its right edge the middle zone goes; the zone right of it takes its place
    // and the shared edge goes on moving.
    const int target = 380; // plot channel: index 379
    Drag(shown.View, flag, QPoint(g.ChannelToX(target), flag.y()), Qt::ControlModifier, 6);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().State, ssStart);
    EXPECT_GE(events.front().Idx, 0);
    ASSERT_EQ(s->Zones().ZonesCount(), 2);
    const int edge = g.XToChannel(g.ChannelToX(target)) - 1;
    EXPECT_EQ(s->Zones().GetZone(0)->ChBegin(), 285);
    EXPECT_EQ(s->Zones().GetZone(0)->ChEnd(), edge);
    EXPECT_EQ(s->Zones().GetZone(1)->ChBegin(), edge);
    EXPECT_EQ(s->Zones().GetZone(1)->ChEnd(), 400);

    // A start away from every flag draws nothing in joined mode.
    events.clear();
    Drag(shown.View, shown.At(300, 20), shown.At(320, 20), Qt::ControlModifier);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Idx, -1);
    EXPECT_EQ(s->Zones().ZonesCount(), 2);
}

TEST(TSpectrumView, HistogramBarsSpanTheirChannelsBinsAndAWholeProcessingRangeShadesNothing)
{
    // Counts 10, 20, ... 90 in channels 1 .. 9; no labels, so the plot fills the control.
    std::vector<std::uint32_t> counts(64, 0);
    for (int i = 0; i < 9; ++i)
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(10 * (i + 1));
    TSpectrum s(counts.data(), 64);
    s.SetChBegin(0);
    s.SetChEnd(63);
    TSpectrumView view;
    view.resize(800, 200);
    view.SetLabelStyle(lsNone);
    view.SetDrawStyle(dsHist);
    view.SetSpectrumColor(clYellow);
    view.SetBgColor(clBlack);
    view.SetSpectrum(&s, 0);
    view.SetViewRange({1, 100, 9, 0}); // 8 channels over 800 pixels: bars of 100 pixels
    view.SetMarker(60);                  // out of the view
    const QImage picture = view.Picture();
    const TPlotGeometry g = view.Geometry();
    ASSERT_EQ(g.Rect(), (TPlotRect{0, 0, 800, 200}));
    for (int ch = 1; ch <= 8; ++ch) {
        SCOPED_TRACE(ch);
        const int middle = (ch - 1) * 100 + 50;
        const int top = g.CountToY(10 * ch);
        EXPECT_EQ(QColor(picture.pixel(middle, top + 2)), QColor(Qt::yellow));
        EXPECT_EQ(QColor(picture.pixel(middle, top - 3)), QColor(Qt::black));
        // The bar's edges are the bin's edges.
        EXPECT_EQ(QColor(picture.pixel((ch - 1) * 100 + 1, 195)), QColor(Qt::yellow));
        EXPECT_EQ(QColor(picture.pixel(ch * 100 - 2, 195)), QColor(Qt::yellow));
    }
}

TEST(TSpectrumView, ZoneFlagsUnderHalfTheSpectrumAndTheActivePeaksArrow)
{
    auto s = plottest::MakeFittedSpectrum();
    TSpectrumView view;
    view.resize(900, 500);
    view.SetZoomTime(0);
    view.SetSpectrum(s.get(), 3);
    view.SetActivePeak(2); // the peak at index 500, outside every zone
    const TZone* zone = s->Zones().ZoneByChannel(700);
    ASSERT_NE(zone, nullptr);
    // The block of a zone's left flag, and the arrow's shoulder left of the active peak's top.
    const auto flagPixel = [&](const TSpectrumView& v) {
        const TPlotGeometry g = v.Geometry();
        return QPoint(g.ChannelToX(zone->ChBegin() + 1) + 5, g.CountToY(zone->Data().front()) - 23);
    };
    const auto arrowPixel = [&](const TSpectrumView& v) {
        const TPlotGeometry g = v.Geometry();
        const TPeak& p = *s->GetPeak(2);
        return QPoint(g.ChannelToX(p.Channel) - 4, g.CountToY(view.PeakTop(p)) - 12);
    };
    QImage full = view.Picture();
    EXPECT_NE(QColor(full.pixel(flagPixel(view))), QColor(Qt::green)); // the whole spectrum: no flags
    EXPECT_EQ(QColor(full.pixel(arrowPixel(view))), QColor(Qt::red));

    view.SetViewRange({450, s->GetMaxCount(450, 750, true) * 1.2, 750, 0}); // under half
    const QImage zoomed = view.Picture();
    EXPECT_EQ(QColor(zoomed.pixel(flagPixel(view))), QColor(Qt::green)); // clLime
    EXPECT_EQ(QColor(zoomed.pixel(arrowPixel(view))), QColor(Qt::red));
}

namespace {

// The counts of the synthetic spectrum spread over Size channels and scaled to reach about Top.
std::unique_ptr<TSpectrum> ScaledSpectrum(int Size, double Top)
{
    std::vector<std::uint32_t> counts = plottest::Counts(Size);
    const double max = *std::max_element(counts.begin(), counts.end());
    for (std::uint32_t& c : counts)
        c = static_cast<std::uint32_t>(std::min(4.0e9, std::nearbyint(c * Top / max)));
    return zonetest::MakeSpectrum(counts);
}

double Mantissa(double v)
{
    return std::fabs(v) / std::pow(10.0, std::floor(std::log10(std::fabs(v)) + 1e-9));
}

bool Whole(double v)
{
    return std::fabs(v - std::nearbyint(v)) < 1e-6;
}

// Labelled values evenly spaced by 1, 2 or 5 times a power of ten, or on a logarithmic axis each a
// whole mantissa times a power of ten.
bool RoundLabels(const std::vector<double>& v, bool log)
{
    if (v.size() < 2)
        return true;
    if (log && std::all_of(v.begin(), v.end(), [](double x) { return x > 0 && Whole(Mantissa(x)); }))
        return true;
    const double step = v[1] - v[0];
    bool even = true;
    for (std::size_t i = 1; i < v.size(); ++i)
        even = even && std::fabs(v[i] - v[i - 1] - step) <= 1e-9 * std::max(1.0, std::fabs(step));
    if (even) {
        const double m = Mantissa(step);
        const bool roundStep = Whole(m) && (std::nearbyint(m) == 1 || std::nearbyint(m) == 2 || std::nearbyint(m) == 5);
        return roundStep && std::all_of(v.begin(), v.end(), [step](double x) { return Whole(x / step); });
    }
    return false;
}

} // namespace

TEST(TSpectrumView, AxesReadRoundValuesWithLabelsApartAtEverySizeRangeAndScale)
{
    const struct
    {
        const char* Name;
        int Channels; // 0: no spectrum
        double Top;
    } spectra[] = {
        {"8 channels", 8, 50},       {"1024 channels", 1024, 5000}, {"32768 channels", 32768, 1e9},
        {"zero counts", 4096, 0},    {"no spectrum", 0, 0},
    };
    for (const auto& sp : spectra)
        for (const QSize size : {QSize(320, 200), QSize(900, 520), QSize(1360, 740)})
            for (const TScaleType scale : {stLinear, stLog}) {
                SCOPED_TRACE(std::string(sp.Name) + (scale == stLog ? ", log " : ", linear ") +
                             std::to_string(size.width()) + "x" + std::to_string(size.height()));
                std::unique_ptr<TSpectrum> s = sp.Channels > 0 ? ScaledSpectrum(sp.Channels, sp.Top) : nullptr;
                TSpectrumView view;
                view.resize(size);
                view.SetZoomTime(0);
                view.SetAxisTitles(QStringLiteral("Channel"), QStringLiteral("Counts"));
                view.SetScaleType(scale);
                view.SetShowPane(true);
                if (s)
                    view.SetSpectrum(s.get(), 3);
                std::vector<TViewRange> ranges{view.ViewRange()};
                if (s && sp.Channels > 8) {
                    // Zoomed into a middle part and panned off round bounds.
                    const double n = sp.Channels;
                    ranges.push_back({n * 0.3137, view.ViewRange().YMax / 3, n * 0.4421, 0});
                    ranges.push_back({n * 0.3137 + 7, view.ViewRange().YMax / 3 + 3, n * 0.4421 + 7, 3});
                }
                for (const TViewRange& r : ranges) {
                    view.SetViewRange(r);
                    view.Render();
                    const std::vector<TSpectrumView::TDrawnText>& texts = view.AxisTexts();
                    for (std::size_t i = 0; i < texts.size(); ++i) {
                        EXPECT_TRUE(view.rect().contains(texts[i].Box)) << texts[i].Text.toStdString() << " is cut";
                        for (std::size_t j = i + 1; j < texts.size(); ++j)
                            EXPECT_FALSE(texts[i].Box.intersects(texts[j].Box))
                                << texts[i].Text.toStdString() << " covers " << texts[j].Text.toStdString();
                    }
                    for (const auto* ticks : {&view.XTicks(), &view.YTicks()}) {
                        std::vector<double> labelled;
                        std::string shown;
                        for (const TAxisTick& t : *ticks)
                            if (!t.Label.isEmpty()) {
                                labelled.push_back(t.Value);
                                shown += t.Label.toStdString() + ' ';
                            }
                        const char* axis = ticks == &view.XTicks() ? "channels" : "counts";
                        EXPECT_GE(labelled.size(), 2u) << axis << ": " << shown;
                        EXPECT_TRUE(RoundLabels(labelled, scale == stLog && ticks == &view.YTicks())) << axis << ": " << shown;
                    }
                }
            }
}

TEST(TSpectrumView, TheChannelAxisReadsRoundEnergiesWhereTheSpectrumIsCalibrated)
{
    // 2048 channels of 0.5 keV, and a spectrum without an energy calibration.
    const std::unique_ptr<TSpectrum> calibrated = plottest::MakeSpectrum(2048);
    std::unique_ptr<TSpectrum> bare = plottest::MakeSpectrum(2048);
    bare->EnCLbr().SetClEnRec(TClEnRec());
    const struct
    {
        const char* Name;
        TSpectrum* Spectrum;
        TViewRange Range; // YMax 0: the whole spectrum
        bool Energy;
    } cases[] = {
        {"whole calibrated spectrum", calibrated.get(), {}, true},
        {"zoomed calibrated spectrum", calibrated.get(), {1203.7, 400, 1377.2, 0}, true},
        {"no calibration", bare.get(), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSpectrumView view;
        view.resize(900, 400);
        view.SetZoomTime(0);
        view.SetAxisTitles(QStringLiteral("Channel"), QStringLiteral("Counts"));
        view.SetEnergyAxisTitle(QStringLiteral("Energy, keV"));
        view.SetSpectrum(c.Spectrum, 3);
        if (c.Range.YMax > 0)
            view.SetViewRange(c.Range);
        view.Render();
        EXPECT_EQ(view.EnergyAxisShown(), c.Energy);
        const QString title = c.Energy ? QStringLiteral("Energy, keV") : QStringLiteral("Channel");
        EXPECT_TRUE(std::any_of(view.AxisTexts().begin(), view.AxisTexts().end(),
                                [&](const TSpectrumView::TDrawnText& t) { return t.Text == title; }));
        std::vector<double> labelled;
        for (const TAxisTick& t : view.XTicks())
            if (!t.Label.isEmpty())
                labelled.push_back(t.Value);
        EXPECT_GE(labelled.size(), 4u);
        EXPECT_TRUE(RoundLabels(labelled, false));
        if (!c.Energy)
            continue;
        // Each energy sits on its channel: 0.5 keV a channel number, channel 1 at 0.5 keV.
        const TPlotGeometry g = view.Geometry();
        for (const TSpectrumView::TDrawnText& t : view.AxisTexts()) {
            bool number = false;
            const double e = t.Text.toDouble(&number);
            if (number && t.Box.top() > g.Rect().Bottom) {
                EXPECT_NEAR(t.Box.center().x(), g.ChannelToX(e / 0.5), t.Box.width() / 2 + 1) << e;
            }
        }
    }
}

namespace {

// The whole spectrum in yellow on black, 800 x 400, in a draw style.
void YellowOnBlack(TSpectrumView& View, TSpectrum& Spectrum, TDrawStyle Style)
{
    View.resize(800, 400);
    View.SetZoomTime(0);
    View.SetColours({clYellow, clBlack, clBlue, clSilver, clGreen, bgsSolid}, false);
    View.SetDrawStyle(Style);
    View.SetSpectrum(&Spectrum, 3);
}

} // namespace

// The "Line" style at one channel per pixel or more is one unbroken trace: every pixel column meets
// the next, down the steep sides of peaks a few channels wide too (one min/max stroke per column,
// unjoined, left them as dashes).
TEST(TSpectrumView, TheLineStyleIsOneTraceAtManyChannelsPerPixel)
{
    for (const int size : {1700, 2048, 16384}) {
        SCOPED_TRACE(size);
        std::vector<std::uint32_t> counts(static_cast<std::size_t>(size), 20);
        for (const double at : {0.21, 0.37, 0.52, 0.8}) {
            const double centre = size * at + 0.37;
            for (int i = 0; i < size; ++i)
                counts[std::size_t(i)] += static_cast<std::uint32_t>(5000 * std::exp(-0.5 * std::pow((i - centre) / 1.3, 2)));
        }
        auto s = zonetest::MakeSpectrum(counts);
        TSpectrumView view;
        YellowOnBlack(view, *s, dsLines);
        const QImage picture = view.Picture();
        const TPlotGeometry g = view.Geometry();
        ASSERT_GE(g.ChannelsPerPixel(), 1.0);
        const plottest::TTraceBreaks b =
            plottest::TraceBreaks(picture, g.Rect(), QColor(Qt::yellow), g.ChannelToX(view.Marker()));
        EXPECT_EQ(b.Empty, 0);
        EXPECT_EQ(b.Broken, 0) << "pixel columns whose stroke does not meet the previous one";
    }
}

// A short spectrum shown whole: every channel, the last one too, lies inside the plot in every style.
TEST(TSpectrumView, EveryChannelOfAShortSpectrumLiesInsideThePlot)
{
    const std::vector<std::uint32_t> counts{30, 50, 80, 120, 90, 60, 40, 100};
    auto s = zonetest::MakeSpectrum(counts);
    for (const TDrawStyle style : {dsPoints, dsSpots, dsLines, dsHist}) {
        SCOPED_TRACE(int(style));
        TSpectrumView view;
        YellowOnBlack(view, *s, style);
        const QImage picture = view.Picture();
        const TPlotGeometry g = view.Geometry();
        const TPlotRect plot = g.Rect();
        for (int ch = 1; ch <= 8; ++ch) {
            const int x = g.ChannelToX(ch);
            EXPECT_GT(x, plot.Left) << ch;
            EXPECT_LT(x, plot.Right - 1) << ch;
        }
        // The last channel is drawn where it belongs.
        const int x = g.ChannelToX(8), y = g.CountToY(100);
        EXPECT_EQ(QColor(picture.pixel(x, style == dsHist ? y + 3 : y)), QColor(Qt::yellow));
        // The whole spectrum view is eight bins wide: equal bars in the histogram.
        EXPECT_EQ(view.ViewRange().XMax - view.ViewRange().XMin, 8);
    }
}
