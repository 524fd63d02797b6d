#pragma once
// What a cross-section view shows, in panel pixels, and how it answers the pointer: the view state
// both views share (zoom, pan, label spacing), the one mapping from drawing units to pixels that
// serves both painting and hit testing, the value labels with their boxes, the hover order, and the
// fit of a view to its panel.
//
// Mapping: sx = (x + px) · z / 100 + cx, sy = −(y + py) · z / 100 + cy (cx, cy the panel's centre),
// so at zoom 1 one pixel is 100 drawing units (1 mm). A label is drawn with the left end of its base
// line at the pixel of its anchor, and its box is the text's cell there; the pointer is tested
// against the same boxes, so a box lies on its label at every zoom and pan.

#include "DimensionLines.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace bovral {

struct TViewState
{
    double Zoom = 1;         // z, shared by both views
    double LabelSpacing = 0; // t: 4.8 after a fit of the detector view, 3.7 of the collimator view
    int PanX = 0, PanY = 0;  // drawing units
    bool Started = false;    // zoom in is ignored before start-up has finished
    bool Closing = false;    // and once closing has begun
    // The zoom and pan are a fit's, not the user's: a changed dimension fits the drawing again, so
    // a growing cap never leaves the view until "Fit window" is pressed. Zooming or panning by hand
    // keeps the user's view from then on.
    bool Fitted = false;

    void ZoomIn();  // z + 2.5 % of z
    void ZoomOut(); // z − 2.5 % of z
    // A pan drag: the pan at the button press plus the pointer's movement (pixels, upward positive).
    void Drag(int panX0, int panY0, QPointF from, QPointF to);
};

class TViewMapping
{
public:
    TViewMapping(const TViewState& state, QSizeF panel)
        : FZoom(state.Zoom), FPanX(state.PanX), FPanY(state.PanY), FCentre(panel.width() / 2, panel.height() / 2)
    {
    }
    double Zoom() const { return FZoom; }
    QPointF ToPixel(double x, double y) const
    {
        return {(x + FPanX) * FZoom / 100 + FCentre.x(), -(y + FPanY) * FZoom / 100 + FCentre.y()};
    }
    QPointF ToPixel(TDrawPoint p) const { return ToPixel(p.X, p.Y); }
    // Pixels per drawing unit.
    double Scale() const { return FZoom / 100; }

private:
    double FZoom;
    int FPanX, FPanY;
    QPointF FCentre;
};

// The label font's cell in pixels: the advance of one character and the extent above and below the
// base line.
struct TLabelCell
{
    double CharWidth = 10;
    double Ascent = 15;
    double Descent = 4;
};

struct TLabel
{
    TEditField Field;
    QString Text;
    QPointF Baseline; // pixels: the left end of the base line
    QRectF Box;       // pixels: the text's cell
};

// Everything a view paints, in the order it paints it.
struct TViewPicture
{
    TViewCode View = ViewNoCollimator;
    std::vector<TRegion> Regions; // drawing units
    std::vector<TDimension> Dimensions;
    std::vector<TDimensionShape> Shapes; // drawing units
    std::vector<TLabel> Labels;
    // Nothing to draw: no collimator, or every region without area (all dimensions 0).
    bool Empty() const { return Regions.empty(); }
};

using TLabelText = std::function<QString(TEditField)>;

// panel: the view's size in pixels.
TViewPicture ComposeView(const TBovralModel& model, TViewCode view, const TViewState& state, QSizeF panel,
                         const TLabelCell& cell, const TLabelText& text);

// The dimension captions of a view in the order the pointer tests their labels (the first label whose
// box holds the pointer wins), with the caption's object name.
struct THoverEntry
{
    TEditField Field;
    const char* Caption;
};
const std::vector<THoverEntry>& HoverOrder(TViewCode view);
// The field whose label lies under the pixel, by the hover order.
std::optional<TEditField> LabelAt(const TViewPicture& picture, QPointF pixel);

// Fitting a view to its panel: the zoom (nothing when the drawing has no extent, so the zoom stays as
// it was), the label spacing and the pan.
struct TFit
{
    std::optional<double> Zoom;
    double LabelSpacing = 0;
    int PanX = 0, PanY = 0;
};
// panel: the view's size in pixels; text: the edits' current texts (the labels on the right widen the
// margin the fit leaves).
TFit FitView(const TBovralModel& model, TViewCode view, QSizeF panel, const TLabelText& text);
// Applies a fit to the state (the zoom only when the fit gives one).
void ApplyFit(TViewState& state, const TFit& fit);

} // namespace bovral
