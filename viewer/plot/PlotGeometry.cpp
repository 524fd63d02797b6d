#include "PlotGeometry.h"

#include <cstdint>
#include <limits>

namespace {

int RoundInt(double x)
{
    return static_cast<int>(std::nearbyint(x)); // the default rounding mode: halves to even
}

std::int64_t RoundInt64(double x)
{
    return static_cast<std::int64_t>(std::nearbyint(x));
}

std::int64_t Pow10Int(int e)
{
    std::int64_t p = 1;
    for (int i = 0; i < e; ++i)
        p *= 10;
    return p;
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

void SplitDecimal(double x, double& m, int& e)
{
    if (x == 0 || !std::isfinite(x)) {
        m = x == 0 ? 0 : x;
        e = 0;
        return;
    }
    e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    m = x / std::pow(10.0, e);
    // log10 may land one short or over at exact powers of ten.
    if (std::fabs(m) >= 10) {
        m /= 10;
        ++e;
    } else if (std::fabs(m) < 1) {
        m *= 10;
        --e;
    }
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

std::vector<int> BinaryXTicks(double XMin, double XMax)
{
    std::vector<int> ticks;
    const std::int64_t s = RoundInt64(XMax - XMin + 1) / 2;
    int b = 0;
    for (std::int64_t v = s; v > 0; v >>= 1)
        ++b;
    const int k = b - 2;
    const std::int64_t step = k < 1 ? 1 : std::int64_t{1} << k;
    std::int64_t c = RoundInt64(XMin);
    if (k >= 1)
        c &= ~((std::int64_t{1} << k) - 1);
    for (; c <= XMax; c += step)
        if (c > XMin)
            ticks.push_back(static_cast<int>(c));
    return ticks;
}

std::vector<double> DecimalXTicks(double XMin, double XMax)
{
    std::vector<double> ticks;
    const double d = XMax - XMin;
    if (d <= 0)
        return ticks;
    double m;
    int e;
    SplitDecimal(XMax, m, e);
    const double first = std::ceil(m) * std::pow(10.0, e);
    double md;
    int e2;
    SplitDecimal(d, md, e2);
    const double step = e2 < 2 ? 1.0 : static_cast<double>(RoundInt64(std::pow(10.0, e2)) / 10);
    const int l = step >= 2 ? 10 : (d > 10 ? 5 : 1);
    for (std::int64_t i = 0;; ++i) {
        const double c = first - static_cast<double>(i) * step;
        if (c < XMin)
            break;
        if (i % l == 0 && c < XMax)
            ticks.push_back(c);
    }
    return ticks;
}

std::vector<TYTick> LinearYTicks(double YMin, double YMax, double Headroom)
{
    std::vector<TYTick> ticks;
    if (!(YMax > YMin))
        return ticks;
    double m;
    int e;
    SplitDecimal(YMax, m, e);
    double md;
    int e2;
    SplitDecimal(YMax - YMin, md, e2);
    if (YTicksFractional(YMin, YMax, Headroom)) {
        const double t0 = std::ceil(m) * std::pow(10.0, e);
        const double step = std::pow(10.0, e2) / 10;
        // Candidates above YMax are never ticks: start at the first multiple of five below it.
        std::int64_t i = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil((t0 - YMax) / step)));
        i = (i + 4) / 5 * 5;
        for (;; i += 5) {
            double t = t0 - static_cast<double>(i) * step;
            if (t < YMin)
                break;
            if (std::fabs(t) < 1e-5)
                t = 0;
            if (t < YMax)
                ticks.push_back({t, true});
        }
        return ticks;
    }
    const std::int64_t t0 = RoundInt64(std::ceil(m) * std::pow(10.0, e));
    std::int64_t step = RoundInt64(std::pow(10.0, e2)) / 10;
    int every = 5;
    if (step == 0) {
        step = 1;
        every = 1;
    }
    std::int64_t i = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil((t0 - YMax) / static_cast<double>(step))));
    i = (i + every - 1) / every * every;
    for (;; i += every) {
        const std::int64_t t = t0 - i * step;
        if (static_cast<double>(t) < YMin)
            break;
        if (static_cast<double>(t) < YMax)
            ticks.push_back({static_cast<double>(t), true});
    }
    return ticks;
}

std::vector<TYTick> LogYTicks(double YMin, double YMax)
{
    std::vector<TYTick> ticks;
    if (!(YMax > YMin))
        return ticks;
    double m;
    int e;
    SplitDecimal(YMax, m, e);
    std::int64_t t = RoundInt64(std::ceil(m) * std::pow(10.0, e));
    int exponent = std::max(e, 0);
    std::int64_t step = std::max<std::int64_t>(1, Pow10Int(exponent));
    const std::int64_t last = RoundInt64(YMin);
    double mantissa = m;
    while (t >= last) {
        const bool below = static_cast<double>(t) < YMax;
        if (below) {
            const bool labelled = std::nearbyint(mantissa) == 1;
            ticks.push_back({static_cast<double>(t), labelled});
            if (labelled) {
                // A power of ten: the next decade is stepped ten times finer.
                exponent = std::max(1, exponent - 1);
                step = Pow10Int(exponent);
            }
        }
        t -= step;
        int te;
        SplitDecimal(static_cast<double>(t), mantissa, te);
    }
    return ticks;
}

int YLabelChars(double YMax, double Headroom)
{
    if (YMax > Headroom)
        return static_cast<int>(std::floor(SignedLog10(YMax))) + 1;
    return 4;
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
