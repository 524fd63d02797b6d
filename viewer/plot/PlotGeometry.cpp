#include "PlotGeometry.h"

#include <cstdint>
#include <limits>

namespace {

int RoundInt(double x)
{
    return static_cast<int>(std::nearbyint(x)); // the default rounding mode: halves to even
}

} // namespace

double SignedLog10(double x)
{
    if (x > 1)
        return std::log10(x);
    if (x < -1)
        return -std::log10(-x);
    return 0;
}

double SignedPow10(double s)
{
    if (s > 0)
        return std::pow(10.0, s);
    if (s < 0)
        return -std::pow(10.0, -s);
    return 0;
}

// ---- TPlotGeometry

TPlotGeometry::TPlotGeometry(const TPlotRect& Rect, const TViewRange& Range, TScaleType Scale, double BinWidth)
    : FRect(Rect), FRange(Range), FScale(Scale), FBinWidth(BinWidth)
{
}

double TPlotGeometry::PixelsPerChannel() const
{
    const double span = FRange.XMax - FRange.XMin;
    return span != 0 ? FRect.Width() / span : 0;
}

double TPlotGeometry::ChannelsPerPixel() const
{
    return FRect.Width() != 0 ? (FRange.XMax - FRange.XMin) / FRect.Width() : 0;
}

int TPlotGeometry::HalfBinOffset() const
{
    return RoundInt(FBinWidth * PixelsPerChannel()) / 2;
}

int TPlotGeometry::ChannelToX(double Channel) const
{
    return FRect.Left + RoundInt((Channel - FRange.XMin) * PixelsPerChannel()) + HalfBinOffset();
}

int TPlotGeometry::ChannelToXNoOffset(double Channel) const
{
    return FRect.Left + RoundInt((Channel - FRange.XMin) * PixelsPerChannel());
}

int TPlotGeometry::CountToY(double Value) const
{
    if (FScale == stLog) {
        const double den = SignedLog10(FRange.YMin) - SignedLog10(FRange.YMax);
        if (den == 0)
            return FRect.Bottom;
        const double sy = FRect.Height() / den;
        const double y = FRect.Top + std::nearbyint((SignedLog10(Value) - SignedLog10(FRange.YMax)) * sy);
        return static_cast<int>(std::clamp(y, -1e6, 1e6));
    }
    const double den = FRange.YMin - FRange.YMax;
    if (den == 0)
        return FRect.Bottom;
    const double sy = FRect.Height() / den;
    const double y = FRect.Top + std::nearbyint((Value - FRange.YMax) * sy);
    // Far-off values stay far off without overflowing the painter's integers.
    return static_cast<int>(std::clamp(y, -1e6, 1e6));
}

int TPlotGeometry::XToChannel(int X) const
{
    return RoundInt(XToFractionalChannel(X));
}

double TPlotGeometry::XToFractionalChannel(int X) const
{
    return FRange.XMin + (X - FRect.Left - HalfBinOffset()) * ChannelsPerPixel();
}

double TPlotGeometry::CountsPerPixel() const
{
    return FRect.Height() != 0 ? (FRange.YMax - FRange.YMin) / FRect.Height() : 0;
}

double TPlotGeometry::LogUnitsPerPixel() const
{
    return FRect.Height() != 0 ? (SignedLog10(FRange.YMax) - SignedLog10(FRange.YMin)) / FRect.Height() : 0;
}

double TPlotGeometry::YToCount(int Y) const
{
    const int fromBottom = FRect.Bottom - Y;
    if (FScale == stLog)
        return SignedPow10(SignedLog10(FRange.YMin) + fromBottom * LogUnitsPerPixel());
    return FRange.YMin + fromBottom * CountsPerPixel();
}

// ---- ticks

std::vector<TAxisTick> ChannelAxisTicks(const TViewRange& Range, bool Binary, double Pixels,
                                        const std::function<double(const QString&)>& Width, double Gap)
{
    TAxisSpan a;
    a.Lo = Range.XMin;
    a.Hi = Range.XMax;
    a.BinarySteps = Binary;
    a.MinStep = 1; // channels are whole numbers
    a.Pixels = Pixels;
    a.Extent = Width;
    a.Gap = Gap;
    return ChooseTicks(a);
}

std::vector<TAxisTick> CountAxisTicks(const TViewRange& Range, TScaleType Scale, double Pixels, double LabelHeight,
                                      double Gap)
{
    TAxisSpan a;
    a.Lo = Range.YMin;
    a.Hi = Range.YMax;
    if (Scale == stLog) {
        a.Scale = TAxisScale::Logarithmic;
        a.Lo = std::max(a.Lo, 1.0);
    }
    a.Pixels = Pixels;
    a.Extent = [LabelHeight](const QString&) { return LabelHeight; };
    a.Gap = Gap;
    return ChooseTicks(a);
}

// ---- range rules

TViewRange ValidateRange(TViewRange r, int ChannelCount, double MaxCount, double MinCount, double Headroom)
{
    if (r.XMin < 1)
        r.XMin = 1;
    if (r.XMax > ChannelCount)
        r.XMax = ChannelCount;
    if (r.XMax - r.XMin >= 8) {
        if (r.XMax - r.XMin > ChannelCount) {
            r.XMin = 1;
            r.XMax = ChannelCount;
        }
    } else {
        r.XMax = r.XMin + 8;
    }
    const double top = MaxCount * Headroom;
    if (r.YMax > top)
        r.YMax = top;
    if (r.YMin < MinCount)
        r.YMin = MinCount;
    if (r.YMax - r.YMin >= 10) {
        if (r.YMax - r.YMin > top) {
            r.YMin = MinCount;
            r.YMax = top;
        }
    } else {
        r.YMax = r.YMin + 10;
    }
    return r;
}

TViewRange ZoomXRange(const TViewRange& Range, int Marker, int N)
{
    TViewRange r = Range;
    const double span = Range.XMax - Range.XMin;
    const double b = span != 0 ? std::nearbyint((Range.XMax - Marker) * N / span) : 0;
    r.XMin = Range.XMin + (2.0 * N - b);
    r.XMax = Range.XMax - b;
    return r;
}

// ---- hit shapes

int RectHitTest(const TPlotRect& R, int X, int Y, int T)
{
    if (X < R.Left - T || X >= R.Right + T || Y < R.Top - T || Y >= R.Bottom + T)
        return 0;
    const bool nearLeft = X < R.Left + T;
    const bool nearRight = X >= R.Right - T;
    const bool nearTop = Y < R.Top + T;
    const bool nearBottom = Y >= R.Bottom - T;
    if (!nearLeft && !nearRight && !nearTop && !nearBottom)
        return 1;
    if (nearTop && nearLeft)
        return 9;
    if (nearTop && !nearRight)
        return 2;
    if (nearTop)
        return 3;
    if (nearRight && !nearBottom)
        return 4;
    if (nearRight)
        return 5;
    if (nearBottom && !nearLeft)
        return 6;
    if (nearBottom)
        return 7;
    return 8;
}

int MirrorGripVertically(int Grip)
{
    switch (Grip) {
    case 2: return 6;
    case 6: return 2;
    case 3: return 5;
    case 5: return 3;
    case 9: return 7;
    case 7: return 9;
    default: return Grip;
    }
}

int MirrorGripHorizontally(int Grip)
{
    switch (Grip) {
    case 8: return 4;
    case 4: return 8;
    case 9: return 3;
    case 3: return 9;
    case 7: return 5;
    case 5: return 7;
    default: return Grip;
    }
}

QPolygon ZoneFlagPolygon(int X, int Y, bool LeftEdge)
{
    const int s = LeftEdge ? 1 : -1;
    return QPolygon({QPoint(X, Y), QPoint(X, Y - 23), QPoint(X + s * 9, Y - 23), QPoint(X + s * 9, Y - 14),
                     QPoint(X + s * 1, Y - 14), QPoint(X + s * 1, Y)});
}

TPlotRect ZoneFlagInnerSquare(int X, int Y, bool LeftEdge)
{
    if (LeftEdge)
        return {X + 1, Y - 22, X + 8, Y - 15};
    return {X - 8, Y - 22, X - 1, Y - 15};
}

bool HitZoneFlag(int FlagX, int FlagY, bool LeftEdge, int X, int Y)
{
    // The block (inner square and outline) and the pole, edges included: a flag is small.
    const int bl = LeftEdge ? FlagX : FlagX - 9;
    const int br = LeftEdge ? FlagX + 9 : FlagX;
    if (X >= bl && X <= br && Y >= FlagY - 23 && Y <= FlagY - 14)
        return true;
    const int pl = LeftEdge ? FlagX : FlagX - 1;
    return X >= pl && X <= pl + 1 && Y >= FlagY - 23 && Y <= FlagY;
}

QPolygon PeakArrowPolygon(int X, int Y)
{
    return QPolygon({QPoint(X, Y), QPoint(X - 6, Y - 12), QPoint(X - 2, Y - 12), QPoint(X - 2, Y - 24),
                     QPoint(X + 2, Y - 24), QPoint(X + 2, Y - 12), QPoint(X + 6, Y - 12), QPoint(X, Y)});
}

QPolygon FirstChannelHandle(int P, int Top, int PlotRight)
{
    const int f = std::min(PlotRight, P + 12);
    return QPolygon({QPoint(P - 12, Top), QPoint(f, Top), QPoint(f, Top + 12), QPoint(P, Top + 24),
                     QPoint(P - 12, Top + 12)});
}

QPolygon LastChannelHandle(int Q, int Top, int PlotLeft)
{
    const int e = std::max(PlotLeft, Q - 12);
    return QPolygon({QPoint(e, Top), QPoint(Q + 12, Top), QPoint(Q + 12, Top + 12), QPoint(Q, Top + 24),
                     QPoint(e, Top + 12)});
}

bool PolygonContains(const QPolygon& Polygon, int X, int Y)
{
    return Polygon.containsPoint(QPoint(X, Y), Qt::OddEvenFill);
}
