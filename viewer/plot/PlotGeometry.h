#pragma once
// The spectrum plot's geometry without any widget: channel <-> pixel and count <-> pixel on the
// linear and the logarithmic scale, the choice of axis ticks, the range rules of the view, the hit
// shapes of zone flags, peak arrows, processing-range handles and the overview pane's rectangle, and
// the reduction of many channels to one min/max pair per pixel column.
//
// Pixel rectangles follow the painter's integer grid: Left/Top inclusive, Right/Bottom the far
// edges (Right - Left pixels wide). Rounding is to the nearest integer with halves to even.

#include "ChartTicks.h"
#include "SpectrumViewTypes.h"

#include <QPoint>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

// log10(x) for x > 1, 0 for -1 <= x <= 1, -log10(|x|) for x < -1: the logarithmic axis of counts.
double SignedLog10(double x);
// The inverse of SignedLog10 on its range (0 gives 0).
double SignedPow10(double s);

struct TPlotRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TPlotRect&) const = default;
};

// The mapping of one paint: a plot rectangle, the view range, the Y scale and the bin width.
class TPlotGeometry
{
public:
    TPlotGeometry() = default;
    TPlotGeometry(const TPlotRect& Rect, const TViewRange& Range, TScaleType Scale, double BinWidth = 1.0);

    const TPlotRect& Rect() const { return FRect; }
    const TViewRange& Range() const { return FRange; }
    TScaleType Scale() const { return FScale; }

    double PixelsPerChannel() const;
    double ChannelsPerPixel() const;
    // Half a bin in pixels (the bin width times pixels per channel, rounded, halved by integer
    // division): every channel is drawn at the middle of its bin.
    int HalfBinOffset() const;

    // Data -> pixel.
    int ChannelToX(double Channel) const;        // with the half-bin offset
    int ChannelToXNoOffset(double Channel) const; // the left edge of the channel's bin
    int CountToY(double Value) const;
    int ZeroLineY() const { return CountToY(0); }

    // Pixel -> data (the mouse).
    int XToChannel(int X) const;
    double XToFractionalChannel(int X) const;
    double YToCount(int Y) const;
    double CountsPerPixel() const;   // linear scale
    double LogUnitsPerPixel() const; // decades per pixel on the logarithmic scale

private:
    TPlotRect FRect;
    TViewRange FRange;
    TScaleType FScale = stLinear;
    double FBinWidth = 1.0;
};

// ---- axis ticks

// The channel axis over Pixels. Decimal: from the round value at or above XMax down in steps of a
// tenth of the view's power of ten, every tenth (fifth, or every one in views of ten channels or
// less) below XMax a tick, as long as that gives four ticks or more (800, 700 ... 100 on 100 .. 900)
// or more than the other choice; else, and with Binary (powers-of-two steps), round channels with
// labels Width(text) wide at least Gap apart.
std::vector<TAxisTick> ChannelAxisTicks(const TViewRange& Range, bool Binary, double Pixels,
                                        const std::function<double(const QString&)>& Width, double Gap);
// The count axis over Pixels on the view's scale. Linear: round counts, labels LabelHeight high at
// least Gap apart. Logarithmic: from the round value at or above YMax down, a tenth of each decade
// as the step below it (1000, 900 ... 100, 90 ... 10 under YMax 1234), the decades from 10 labelled
// and a last tick at count 0 (where the scale puts every count up to 1); with fewer than two
// decades every tick is labelled. The plot leaves out a label that would touch the one below it.
std::vector<TAxisTick> CountAxisTicks(const TViewRange& Range, TScaleType Scale, double Pixels, double LabelHeight,
                                      double Gap);

// ---- range rules

// Clamps a range to the data: X within 1 .. XEnd (the far edge of the last channel's bin, the
// channel count + 1) and at least 8 channels wide, Y within MinCount .. MaxCount * Headroom and at
// least 10 counts high.
TViewRange ValidateRange(TViewRange Range, double XEnd, double MaxCount, double MinCount, double Headroom);
// The range of a keyboard zoom by N channels about the marker (positive narrows by 2N).
TViewRange ZoomXRange(const TViewRange& Range, int Marker, int N);

// ---- hit shapes

// Code of a point against a rectangle with tolerance T: 0 outside the rectangle grown by T,
// 1 inside it shrunk by T, else the grip: 9 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right,
// 6 bottom, 7 bottom-left, 8 left.
int RectHitTest(const TPlotRect& Rect, int X, int Y, int T);
// The grip after an edge has passed the opposite one (mirrored along that axis).
int MirrorGripVertically(int Grip);
int MirrorGripHorizontally(int Grip);

// A zone's edge flag planted on the curve at (X, Y): a pole 23 pixels high with a 9 x 9 block
// pointing into the zone (right of the pole for a left edge, left of it for a right edge).
QPolygon ZoneFlagPolygon(int X, int Y, bool LeftEdge);
// The flag's inner square (left edge: (X + 1, Y - 22) .. (X + 8, Y - 15), mirrored on the right).
TPlotRect ZoneFlagInnerSquare(int X, int Y, bool LeftEdge);
bool HitZoneFlag(int FlagX, int FlagY, bool LeftEdge, int X, int Y);

// The outline of the active peak's arrow with its tip at (X, Y).
QPolygon PeakArrowPolygon(int X, int Y);

// The grab regions of the processing range: the first channel's handle at pixel P, the last
// channel's at pixel Q; the pentagons are clipped at the plot's side.
QPolygon FirstChannelHandle(int P, int Top, int PlotRight);
QPolygon LastChannelHandle(int Q, int Top, int PlotLeft);
bool PolygonContains(const QPolygon& Polygon, int X, int Y);

// ---- many channels on few pixels

// One pixel column of the spectrum: the smallest and largest value of its channels, the values of
// its first and last channel, and the first channel (whose zone flag colours the column).
struct TPlotColumn
{
    int X = 0;
    double Min = 0;
    double Max = 0;
    int FirstChannel = 0;
    double First = 0;
    double Last = 0;
};

// Appends a column to a trace drawn as one polyline: its first value (joined to the previous
// column's last), its extremes and its last value, so that a peak a pixel or two wide stays one
// unbroken line at any number of channels per pixel.
void AppendColumnTrace(const TPlotGeometry& G, const TPlotColumn& Column, QPolygon& Trace);

// The channels First .. Last (clipped to the view) merged by pixel column. Value(channel) gives the
// counts of a channel (1-based). One pass, no allocation beyond Out's capacity.
template <typename TValueAt>
void ReduceToColumns(const TPlotGeometry& G, int First, int Last, TValueAt&& Value, std::vector<TPlotColumn>& Out)
{
    Out.clear();
    const TViewRange& r = G.Range();
    const int from = std::max(First, static_cast<int>(std::floor(r.XMin)));
    const int to = std::min(Last, static_cast<int>(std::ceil(r.XMax)));
    // The mapping of ChannelToX, kept in registers for the loop.
    const double sx = G.PixelsPerChannel();
    const int base = G.Rect().Left + G.HalfBinOffset();
    for (int ch = from; ch <= to; ++ch) {
        const double v = Value(ch);
        const double dx = (ch - r.XMin) * sx;
        const int x = base + static_cast<int>(std::nearbyint(dx)); // halves to even
        if (!Out.empty() && Out.back().X == x) {
            TPlotColumn& c = Out.back();
            if (v < c.Min)
                c.Min = v;
            if (v > c.Max)
                c.Max = v;
            c.Last = v;
        } else {
            Out.push_back({x, v, v, ch, v, v});
        }
    }
}
