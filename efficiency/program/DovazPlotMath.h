#pragma once
// The arithmetic of the efficiency plot, without a window: logarithmic axes (x = lg(E / keV),
// y = lg(efficiency)) mapped to pixels of a W x H picture, the full view rounded outwards to tenths
// of a decade, the zoom rectangle, the nearest plotted point and the plot's colour helpers. The
// plot widget draws with these and keeps no arithmetic of its own; its axes' ticks and labels come
// from the suite's chart ticks (ChartTicks).

#include "LContrastColor.h"

#include <QString>

#include <optional>
#include <vector>

class TEffEntryList;
class TSpectrum;

namespace dovaz {

// The visible range and the scales of the plot.
struct TPlotView {
    double MinX = -0.1, MaxX = 0.1; // lg(E / keV)
    double MinY = -0.1, MaxY = 0.1; // lg(efficiency)
    double ScX = 1, ScY = 1;        // pixels per decade
    int W = 0, H = 0;               // picture size, pixels

    // Pixels per decade for the size: a span of zero or wider than the picture gives 1.
    void ComputeScales();
    int Px(double lgE) const;   // nearest integer, halves to even
    int Py(double lgEff) const; // H - nearest integer
    double LgE(double x) const { return MinX + x / ScX; }
};

// The full view of data spanning lg efficiency p1 .. p2 and lg energy q1 .. q2, the efficiency
// range widened by the largest lg uncertainty u: every bound rounded outwards to a tenth of a
// decade with at least a tenth of margin. Changes only the four bounds.
void FitBounds(TPlotView& view, double p1, double p2, double q1, double q2, double u);

// The bounds of the rectangle dragged from (sx, sy) to (ex, ey) (pixels of the picture); a
// rectangle without width or height changes nothing. False when nothing changed.
bool ZoomToRectangle(TPlotView& view, int sx, int sy, int ex, int ey);

// A drag that is a click rather than a zoom: 20 pixels or less in a direction, or a scale that has
// reached 3000 pixels per decade.
bool DragIsClick(const TPlotView& view, int sx, int sy, int ex, int ey);

// What the calibration-file view spans: energies (keV) and efficiencies of the selected entries and
// their largest uncertainty in per cent.
struct TEntriesExtent {
    double MinE = 0, MaxE = 0, MinEff = 0, MaxEff = 0, MaxDEff = 0;
};
// Without a spectrum: every point of every selected entry (points without a positive energy and
// efficiency pass unseen; their uncertainties are per cent). With the handed-over spectrum the view shows the calibration applied to
// it, so the extent is that of the first selected entry's efficiency for the spectrum at 31 energies
// spaced evenly from its first to its last point's energy, the uncertainty the largest of those
// evaluations (from 0); a sample that cannot be evaluated is passed over. Nothing when nothing can
// be shown. The entries are only read.
std::optional<TEntriesExtent> EntriesExtent(const TEffEntryList& list, const std::vector<int>& indexes,
                                            TSpectrum* spectrum);

// The index of the point nearest (x, y) by Euclidean pixel distance (the first of equals); -1 for
// no points.
struct TPixelPoint {
    int X = 0, Y = 0;
};
int NearestPoint(const std::vector<TPixelPoint>& points, int x, int y);

// Each channel v becomes v + (255 - v) div n.
TColor LightenColor(TColor color, int n);
// Each channel becomes 255 below 128, else 0.
TColor ContrastTextColor(TColor color);
// The rings of a plotted point from the outside in: ring i of r + 1 moves each channel c by
// i * ((255 - c) div (r - 1)), kept to its low eight bits.
std::vector<TColor> PointRingColors(TColor color, int r);

// The left edge of the energy read-out beside a dragged marker at pixel d of a plot of the given
// width: 24 pixels right of it when it fits, else 8 pixels left of it.
int EnergyHintLeft(int d, int hintWidth, int plotWidth);
// The read-out's text: the energy 10^lgE in keV, "0.##".
QString EnergyHintText(double lgE);

} // namespace dovaz
