#pragma once
// The spectrum plot: one TSpectrum (not owned) with its peaks, fit zones, fitted curves and
// processing range, counts on a linear or logarithmic scale, an optional overview pane, a marker,
// zooming (animated), panning, zone drawing and editing with Ctrl, dragging the processing range's
// handles and dragging peaks out with Alt. Its look is kept in a section of a settings file.
//
// Channels of the plot are numbered 1 .. Size; channel n shows the spectrum's channel index n - 1,
// which is the spectrum model's channel number n: the number its energy calibration and its peak
// positions use. Zones and the processing range are held by index in the model. Every energy the
// plot reports or draws (marker reports, zoom rectangle, energy axis) goes through ChannelToUnit.
//
// Files: SpectrumView.cpp (state, operations, settings, events), SpectrumViewRender.cpp (the
// picture), SpectrumViewOverlays.cpp (fits, zone flags, peaks, processing range, models),
// SpectrumViewMouse.cpp (gestures, zone editing, zoom animation).

#include "PeakHints.h"
#include "PlotGeometry.h"
#include "SpectrumViewSettings.h"
#include "SpectrumViewTypes.h"
#include "ZoomAnimation.h"

#include "LModelData.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPolygon>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class TIniFile;
class TPeak;
class TPeaksList;
class TSpectrum;
class TZone;
class TZonesList;
enum TZoneChangeType : std::uint8_t;

// The colour set of the colour dialog, in its order.
struct TViewColours
{
    TColor SpectrumColor = clWhite;
    TColor BgColor = clBlack;
    TColor BgColor2 = clBlue;
    TColor ScaleColor = clGray;
    TColor PeaksColor = clGreen;
    TBgStyle BgStyle = bgsSolid;
    bool operator==(const TViewColours&) const = default;
};

class TSpectrumView : public QWidget
{
    Q_OBJECT

public:
    explicit TSpectrumView(QWidget* Parent = nullptr);
    // Stops a running zoom animation and takes the view's handlers off the spectrum, so that a
    // spectrum outliving its view calls nothing. A spectrum freed before the view is not touched.
    ~TSpectrumView() override;

    // ---- the spectrum
    // Attaches a spectrum (nullptr detaches). Mode: 0 keeps the range, 1 takes all channels and
    // keeps Y, 2 keeps X and scales Y to the data in it, 3 shows everything. The range is kept
    // while a zoom animation runs. The full range is recomputed always.
    void SetSpectrum(TSpectrum* Spectrum, int Mode);
    TSpectrum* Spectrum() const { return FSpectrumAlive.expired() ? nullptr : FSpectrum; }
    // The curves drawn over the spectrum (owned by the view; a host fills it).
    TModelDataList& Models() { return FModels; }
    TPeakHints& Hints() { return FHints; }

    // ---- ranges
    const TViewRange& ViewRange() const { return FRange; }
    const TViewRange& FullRange() const { return FFullRange; }
    // Shows the range at once, without validation; an empty X or Y span is ignored, reversed
    // bounds are swapped.
    void SetViewRange(TViewRange Range);
    // Validates the range and shows it, animated over ZoomTime ms when that is positive.
    void ZoomTo(const TViewRange& Range);
    void ResetZoom();
    // Narrows the view by 2N channels about the marker (negative N widens it).
    void ZoomX(int N);
    // Lowers YMax by Percent per cent.
    void ZoomY(double Percent);
    TViewRange Validated(const TViewRange& Range) const;
    bool Animating() const { return FAnimation.has_value(); }
    double Headroom() const { return FHeadroom; }

    // ---- X units
    // The plot's one conversion of its channels into another X unit: xuChannel gives X itself,
    // xuEnergy the energy (keV) the spectrum's energy calibration gives channel X (0 without a
    // spectrum or a calibration).
    double ChannelToUnit(TXUnit Unit, double X) const;
    // The inverse: the (fractional) channel of Value given in Unit.
    double UnitToChannel(TXUnit Unit, double Value) const;

    // ---- marker and peaks
    void SetMarker(int Channel);
    void SetMarkerPosition(double Position);
    // The keyboard step of hosts: moves the marker by Delta channels, shifting the view when the
    // marker leaves it.
    void MoveMarker(int Delta);
    int Marker() const { return FMarker; }
    double MarkerPos() const { return FMarkerPos; }
    bool MarkerFractional() const { return FMarkerFractional; }
    // Index below 0 selects the last peak, past the last the first; the view follows the peak.
    void SetActivePeak(int Index);
    int ActivePeak() const { return FActivePeak; }
    // The zone last created or edited, or the one under the marker.
    TZone* ZoneUnderWork() const { return FZoneUnderWork; }

    // ---- look and options
    const TSpectrumViewSettings& Settings() const { return FSettings; }
    void SetSpectrumColor(TColor Value);
    void SetBgColor(TColor Value);
    void SetBgColor2(TColor Value);
    void SetBgStyle(TBgStyle Value);
    void SetBgImage(const QString& Value);
    void SetScaleColor(TColor Value);
    void SetPeaksColor(TColor Value);
    void SetActivePeakColor(TColor Value);
    void SetZonesColor(TColor Value);
    void SetLabelStyle(TLabelStyle Value);
    void SetGridStyle(TGridStyle Value);
    void SetDrawStyle(TDrawStyle Value);
    void SetScaleType(TScaleType Value);
    void SetBinScaleX(bool Value);
    void SetFullSelect(bool Value) { FSettings.FullSelect = Value; }
    void SetAutoScale(bool Value) { FSettings.AutoScale = Value; }
    void SetZoomTime(int Ms) { FSettings.ZoomTime = Ms; }
    void SetShowPane(bool Value);
    void SetPaneHeight(double Value);
    void SetDragAllPeaks(bool Value) { FSettings.DragAllPeaks = Value; }
    void SetDrawZoneEdge(bool Value);
    void SetMergeZones(bool Value) { FSettings.MergeZones = Value; }
    void SetShowFitting(bool Value);
    void SetShowBackground(bool Value);
    void SetHintColors(TColor Fg, TColor Bg, TColor ActiveBg);
    void SetAxisTitles(const QString& XTitle, const QString& YTitle);
    // With a title ("Energy, keV") the channel axis reads energies at round steps wherever the
    // spectrum has a usable energy calibration; an empty title keeps channels.
    void SetEnergyAxisTitle(const QString& Title);
    // Whether the last render labelled the channel axis with energies.
    bool EnergyAxisShown() const { return FEnergyAxisShown; }
    TViewColours GetColours() const;
    void SetColours(const TViewColours& Colours, bool Repaint);
    // Reads or writes the settings keys; loading stores the values without events or repaint
    // (the host repaints).
    void LoadSettings(const TIniFile& Ini, const QString& Section);
    void SaveSettings(TIniFile& Ini, const QString& Section) const;

    // ---- pictures
    // The plot as shown (marker included), rendered first when out of date.
    QImage Picture();
    // Writes the picture as BMP or JPEG through a temporary file; false (the old file kept) when
    // it cannot be written.
    bool SaveToBitmap(const QString& FileName);
    bool SaveToJPEG(const QString& FileName);
    // Renders the back buffer now (the zoom animation paces itself by its duration).
    void Render();
    double LastRenderTime() const { return FLastRenderMs; }

    // ---- geometry of the last layout (plot rectangle and mapping), for hosts and tests
    TPlotGeometry Geometry() const;
    TPlotRect PlotRect() const { return FPlot; }
    TPlotRect PaneRect() const { return FPane; }
    // The axis ticks of the last render (labels included): channels and counts.
    const std::vector<TAxisTick>& XTicks() const { return FXTicks; }
    const std::vector<TAxisTick>& YTicks() const { return FYTicks; }
    // The axis labels and titles of the last render with the rectangles they cover.
    struct TDrawnText
    {
        QString Text;
        QRect Box;
    };
    const std::vector<TDrawnText>& AxisTexts() const { return FAxisTexts; }
    // The view range framed in the overview pane, as last drawn or dragged.
    QRect PaneViewRect() const { return FPaneView; }
    // The peak copies of a running Alt-drag (nullptr otherwise), for the host's drop handler.
    const TPeaksList* DraggedPeaks() const { return FDragPeaks.get(); }

    // The count at the top of a peak's line: the fitted zone's model at the peak, else the counts
    // interpolated at its channel.
    double PeakTop(const TPeak& Peak) const;
    // Spectrum data as the plot reads it (1-based channels).
    int ChannelCount() const;
    double ChannelValue(int Channel) const;
    bool InZone(int Channel) const;

signals:
    // The marker was set or moved, a zoom rectangle is being drawn, a pan or click ended.
    void markerChange(const TMarkerStatusRec& Status);
    // A Ctrl-drag zone selection: start, every move and the end, with the channel under the
    // pointer and the zone number (-1 for a new zone). Set *NeedRedraw false to skip the repaint.
    void zoneSelect(int MarkerPosition, TZoneSelectState SelectState, int Idx, bool* NeedRedraw);
    void peakChange(TPeak* ActivePeak, int Number);
    // The view range changed or the background was rebuilt.
    void visChange();
    // A look property changed.
    void change();
    // The spectrum model refused a zone edit; the gesture has ended, nothing was half-done by the
    // view (the host shows the message).
    void error(const QString& Message);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    // Edge flags of one zone as last drawn.
    struct TEdgeFlags
    {
        TZone* Zone = nullptr;
        int ZoneId = -1;
        QPoint Left, Right;
        bool LeftShown = false, RightShown = false;
    };

    // ---- spectrum handlers
    void PeaksChanged(TSpectrum* Sender, TPeaksList* Peaks);
    void ZonesListChanged(TSpectrum* Sender, TZonesList* Zones);
    void ZoneChanged(TZone* Zone, TZoneChangeType ChangeType);
    void Detach();
    // A spectrum destroyed before its view (the host freed it first) is forgotten, never touched.
    void ForgetIfGone();

    // ---- state changes
    void VisChanged();
    void MarkDirty() { FDirty = true; }
    void RebuildBackground()
    {
        FBgDirty = true;
        FDirty = true;
    }
    void LookChanged(bool Rebuild);
    void PaintNow();
    void RecomputeFullRange();
    // The right end of the whole spectrum's view: the far edge of the last channel's bin (the
    // channel count + 1), so that the last channel is drawn inside the plot like every other.
    double XEnd() const;
    double RangeMax(int From, int To) const;
    double RangeMin(int From, int To) const;
    void FillMarkerStatus(TMarkerStatusRec& S, int Channel, double Position, bool Fractional) const;
    void FireMarker();
    void SetZoneUnderWork(TZone* Zone);
    TZone* ZoneAtChannel(int Channel) const;

    // ---- render (SpectrumViewRender.cpp)
    void Layout(QPainter& P);
    void DrawBackground(QPainter& P);
    void DrawSpectrum(QPainter& P, const TPlotGeometry& G);
    void DrawColumns(QPainter& P, const TPlotGeometry& G); // FColumns, all styles but lines
    // The energy range of the view when the channel axis is to read energies and the spectrum's
    // calibration rises over the view; nothing otherwise.
    std::optional<std::pair<double, double>> EnergyAxisRange() const;
    void DrawXAxis(QPainter& P, const TPlotGeometry& G);
    void DrawYAxis(QPainter& P, const TPlotGeometry& G);
    void DrawPane(QPainter& P);
    void DrawOverlay(QPainter& P) const; // marker and zoom rectangle, over the back buffer
    TPlotGeometry PaneGeometry() const;
    // ---- overlays (SpectrumViewOverlays.cpp)
    void DrawFits(QPainter& P, const TPlotGeometry& G);
    void DrawZoneEdges(QPainter& P, const TPlotGeometry& G);
    void DrawPeaks(QPainter& P, const TPlotGeometry& G);
    void DrawProcessingRange(QPainter& P, const TPlotGeometry& G);
    void DrawModels(QPainter& P, const TPlotGeometry& G);
    // The zone number and edge kind (3 left, 4 right) of a flag under the point; -1 for none.
    int HitEdgeFlag(QPoint Point, int& Kind) const;

    // ---- mouse (SpectrumViewMouse.cpp)
    void ZoneSelect(QPoint Point, int Channel, int& Idx, TZoneSelectState State);
    void ApplyZoomRect(QPoint A, QPoint B);
    void PanBy(QPoint Point);
    void DragPane(QPoint Point);
    void DragRangeHandle(QPoint Point, bool First);
    void StartPeakDrag();
    void AnimationStep();
    void StopAnimation();

    TSpectrum* FSpectrum = nullptr;
    std::weak_ptr<const void> FSpectrumAlive; // expires when the spectrum is destroyed
    TSpectrumViewSettings FSettings;
    TViewRange FRange{1, 10, 1024, 0};
    TViewRange FFullRange{1, 10, 1024, 0};
    double FHeadroom = 12.0;
    double FBinWidth = 1.0;
    QString FXTitle, FYTitle, FEnergyTitle;
    bool FEnergyAxisShown = false;

    int FMarker = 1;
    double FMarkerPos = 1;
    bool FMarkerFractional = false;
    int FActivePeak = -1;
    TZone* FZoneUnderWork = nullptr;
    TModelDataList FModels;
    TPeakHints FHints;

    // Picture
    QImage FBuffer;
    QImage FBgCache;
    bool FDirty = true;
    bool FBgDirty = true;
    double FLastRenderMs = 0;
    TPlotRect FPlot, FYLabels, FXLabels, FPane, FPanePlot, FPaneLabels, FSplitter;
    QRect FPaneView; // the view range framed in the pane
    int FXStrip = 0, FYColumn = 0;
    std::vector<TAxisTick> FXTicks, FYTicks;
    std::vector<TDrawnText> FAxisTexts;
    std::vector<TEdgeFlags> FEdges;
    std::vector<TPlotColumn> FColumns; // reused by every paint
    QPolygon FFirstHandle, FLastHandle;
    mutable QPolygon FMarkerGrab; // the marker's triangle as last drawn

    // Mouse
    int FMode = 0;
    int FMoves = 0;
    QPoint FLast;
    QPoint FRectA, FRectB;
    bool FRectShown = false;
    int FPaneGrip = 0;
    bool FPaneDragging = false;
    int FAltPeak = -1;
    std::unique_ptr<TPeaksList> FDragPeaks;
    // Zone editing: a new zone's channel pair (indexes, -1 when none), the edited zone and its
    // joined neighbour, the edge kind (3 left, 4 right).
    int FNewZoneA = -1, FNewZoneB = -1;
    TZone* FEditZone = nullptr;
    TZone* FEditNeighbour = nullptr;
    int FEditKind = 0;

    // Zoom animation and the redraw timer of the range handles
    std::optional<TZoomAnimation> FAnimation;
    QTimer FAnimationTimer;
    QTimer FRedrawTimer;
    bool FZoomBusy = false;
};
