#pragma once
// The efficiency plot of the Dovazovizi main window: the valid lines of every section as points
// with error bars in their nuclide's colour, the logarithmic scale, the fitted curve with its
// error curves and the approximation zones with their draggable markers; while calibration files
// are shown, their selected entries' curves. Drawing reads the document and the curve fitted by
// TMainActions; the arithmetic is DovazPlotMath. Zoom by dragging a rectangle, select the nearest
// point by a click, back to the whole view by a double click.

#include "DovazPlotMath.h"
#include "DovazZones.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class TEffEntry;
class TSpectrum;

namespace dovaz {

class TMainActions;
class TZoneMarker;

class TDovazPlot final : public QWidget {
    Q_OBJECT
public:
    explicit TDovazPlot(TMainActions& actions, QWidget* parent = nullptr);
    ~TDovazPlot() override;

    enum class TZoom { ZAll, ZNone, ZZoom };
    TZoom Zoom() const { return FZoom; }
    // "Cancel zoom": the whole view again.
    void ZoomAll();
    // The mapping of the last paint (for adding zones at the plot's scale).
    const TPlotView& View() const { return FView; }
    // The mapping for the current size and document, as the next paint will use it.
    TPlotView CurrentView();
    // The plot's texts: the unit of the energy labels.
    void SetEnergyUnit(const QString& keV) { FKeV = keV; }
    const QString& EnergyUnit() const { return FKeV; }
    // The titles of the axes with their units ("Energy, keV", "Efficiency").
    void SetAxisTitles(const QString& energy, const QString& efficiency)
    {
        FEnergyTitle = energy;
        FEfficiencyTitle = efficiency;
    }
    const QString& EnergyTitle() const { return FEnergyTitle; }
    const QString& EfficiencyTitle() const { return FEfficiencyTitle; }
    // The scale's labels and titles as the last paint drew them, left to right and bottom up.
    const QStringList& ScaleTexts() const { return FScaleTexts; }

    // Markers follow the document's zones (created, freed, placed).
    void SyncMarkers();

    // The energies (keV) of the points the last paint drew as outside every zone (hollow).
    std::vector<double> OutsideDrawn() const;

    // Selects the lines nearest to a pixel (the click of the plot); false without points.
    bool SelectNearestPoint(QPoint p);

    // The marker drag, driven by the markers (and tests).
    void MarkerPressed(TZoneMarker* marker, int x, Qt::MouseButton button);
    void MarkerMoved(TZoneMarker* marker, int x);
    void MarkerReleased(TZoneMarker* marker, Qt::MouseButton button);

signals:
    // A click selected the line of this section, energy and efficiency.
    void PointSelected(int sectNo, double libEnergy, double effReg);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TPlotted {
        TPixelPoint Pixel;
        double Energy = 0, EffReg = 0;
        bool Outside = false; // outside every zone: drawn hollow, left out of the curve
    };
    void ComputeView();
    // The grid with its labels and the axis titles over the picture of the view.
    void DrawScale(class QPainter& p, const TPlotView& view);
    void DrawPoint(class QPainter& p, int x, int y, bool selected, TColor color, double halfBar, bool outside);
    // With a handed-over spectrum the curve is the calibration applied to it (its corrections).
    void DrawCurve(class QPainter& p, const TEffEntry& entry, double from, double to, TColor color, bool edge,
                   TSpectrum* spectrum);
    void DrawZones(class QPainter& p);

    TMainActions& FActions;
    TPlotView FView;
    double FFirstMinX = 0, FFirstScX = 1;
    TZoom FZoom = TZoom::ZAll;
    QPoint FStart, FEnd;
    bool FCapturing = false;
    std::vector<TPlotted> FPoints;
    std::vector<TZoneMarker*> FLeft, FRight;
    QString FKeV = QStringLiteral("keV");
    QString FEnergyTitle = QStringLiteral("Energy, keV"), FEfficiencyTitle = QStringLiteral("Efficiency");
    QStringList FScaleTexts;
    // The marker drag: the marker, the press position inside it, the guide and the other bound.
    TZoneMarker* FDragged = nullptr;
    int FX0 = 0, FGuide = -1, FOtherBound = -1;
    QLabel* FEnergyHint = nullptr;
};

// A zone's marker: a 16 x 16 numbered square above the plot at the pixel of a zone's bound.
class TZoneMarker final : public QWidget {
    Q_OBJECT
public:
    TZoneMarker(TDovazPlot& plot, TMarkerKind kind, int index);
    TMarkerKind Kind() const { return FKind; }
    int Index() const { return FIndex; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDovazPlot& FPlot;
    TMarkerKind FKind;
    int FIndex;
};

// The view an empty plot draws its scale in: 10 .. 3000 keV and efficiencies 1e-4 .. 1 over a
// w x h picture.
TPlotView EmptyScaleView(int w, int h);

// A colour of the settings (red in the lowest byte) as Qt's.
QColor ToQColor(TColor color);

} // namespace dovaz
