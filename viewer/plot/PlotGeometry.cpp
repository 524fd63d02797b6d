#include "PlotGeometry.h"

#include <cstdint>
#include <limits>
#include <tuple>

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

namespace {

// The mantissa and exponent of V > 0: V = M * 10^E with 1 <= M < 10.
std::pair<double, int> SplitDecimal(double V)
{
    int e = static_cast<int>(std::floor(std::log10(V)));
    double m = V / std::pow(10.0, e);
    // log10 of an exact power of ten may land just below it.
    if (m >= 10 - 1e-9) {
        m /= 10;
        ++e;
    } else if (m < 1) {
        m *= 10;
        --e;
    }
    return {m, e};
}

// The plot's decimal channel ticks: from the round value at or above XMax downwards in steps of a
// tenth of the view's power of ten (1 for views under 100 channels), every tenth candidate (fifth,
// or every one in views of ten channels or less) below XMax a tick, ascending.
std::vector<double> DecimalChannelTicks(double Lo, double Hi)
{
    std::vector<double> ticks;
    const double d = Hi - Lo;
    if (!(d > 0) || !(Hi > 0) || !std::isfinite(d))
        return ticks;
    const auto [m, e] = SplitDecimal(Hi);
    const double p = std::pow(10.0, e);
    const int e2 = static_cast<int>(std::floor(std::log10(d) + 1e-12));
    const double step = e2 < 2 ? 1.0 : std::floor(std::nearbyint(std::pow(10.0, e2)) / 10);
    const int every = step >= 2 ? 10 : (d > 10 ? 5 : 1);
    long long k = 0;
    for (double t = std::ceil(m - 1e-12) * p; t >= Lo; t -= step, ++k)
        if (k % every == 0 && t < Hi)
            ticks.push_back(t);
    std::reverse(ticks.begin(), ticks.end());
    return ticks;
}

// The logarithmic count ticks: from the round value at or above YMax downwards, a step of the
// candidate's power of ten that drops a decade after each decade value (not below 10); every
// candidate up to YMax is a tick, the decades from 10 up carry labels and a last tick lies at
// count 0 when the view starts there. Ascending.
std::vector<TAxisTick> LogCountTicks(const TViewRange& Range, double Pixels)
{
    std::vector<TAxisTick> ticks;
    const double hi = Range.YMax;
    if (!(hi > 1) || !std::isfinite(hi) || Pixels <= 0)
        return ticks;
    const double lo = std::nearbyint(Range.YMin);
    const double span = SignedLog10(hi) - SignedLog10(Range.YMin);
    double m = 0;
    int e = 0;
    std::tie(m, e) = SplitDecimal(hi);
    double t = std::nearbyint(std::ceil(m - 1e-12) * std::pow(10.0, e));
    double step = std::max(1.0, std::nearbyint(std::pow(10.0, e)));
    while (t >= lo && t >= 0) {
        // A round top (an empty plot's 10) is a tick too: the axis' only decade.
        if (t <= hi && span > 0) {
            TAxisTick tick;
            tick.Value = t;
            tick.Pos = (SignedLog10(t) - SignedLog10(Range.YMin)) / span * Pixels;
            const bool decade = t >= 10 && m == 1.0;
            tick.Major = decade;
            if (decade)
                tick.Label = QString::number(static_cast<qlonglong>(t));
            ticks.push_back(tick);
        }
        if (m == 1.0) // a decade: the next candidates step by a tenth of it
            step = std::pow(10.0, std::max(e - 1, 1));
        t -= step;
        if (t <= 0) {
            m = 0;
            if (t < 0)
                break;
        } else {
            std::tie(m, e) = SplitDecimal(t);
            m = std::nearbyint(m * 1e9) / 1e9; // 1000 - 900 splits to exactly 1 x 10^2
        }
    }
    std::reverse(ticks.begin(), ticks.end());
    // Under a hundred counts one decade label alone would not tell the scale: every tick speaks.
    if (std::count_if(ticks.begin(), ticks.end(), [](const TAxisTick& t) { return !t.Label.isEmpty(); }) < 2)
        for (TAxisTick& t : ticks)
            t.Label = QString::number(static_cast<qlonglong>(t.Value));
    return ticks;
}

} // namespace

std::vector<TAxisTick> ChannelAxisTicks(const TViewRange& Range, bool Binary, double Pixels,
                                        const std::function<double(const QString&)>& Width, double Gap)
{
    if (!Binary) {
        // Round decimal ticks by the view's power of ten while they give a readable axis (four
        // ticks or more); wider views, whose decimal ticks would be one or two, take the round
        // ticks chosen for the labels' room below.
        const std::vector<double> values = DecimalChannelTicks(Range.XMin, Range.XMax);
        const auto labels = [](const std::vector<TAxisTick>& ticks) {
            return std::count_if(ticks.begin(), ticks.end(), [](const TAxisTick& t) { return !t.Label.isEmpty(); });
        };
        TAxisSpan a;
        a.Lo = Range.XMin;
        a.Hi = Range.XMax;
        a.MinStep = 1; // channels are whole numbers
        a.Pixels = Pixels;
        a.Extent = Width;
        a.Gap = Gap;
        std::vector<TAxisTick> chosen;
        if (values.size() < 4)
            chosen = ChooseTicks(a);
        if (values.size() >= 4 || (labels(chosen) < 2 && values.size() > std::size_t(labels(chosen)))) {
            std::vector<TAxisTick> ticks;
            const double span = Range.XMax - Range.XMin;
            for (const double v : values) {
                TAxisTick t;
                t.Value = v;
                t.Pos = (v - Range.XMin) / span * Pixels;
                t.Major = true;
                t.Label = QString::number(static_cast<qlonglong>(v));
                t.LabelFrom = std::clamp(t.Pos - Width(t.Label) / 2, 0.0, std::max(0.0, Pixels - Width(t.Label)));
                ticks.push_back(t);
            }
            return ticks;
        }
        return chosen;
    }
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
    if (Scale == stLog)
        return LogCountTicks(Range, Pixels);
    TAxisSpan a;
    a.Lo = Range.YMin;
    a.Hi = Range.YMax;
    a.Pixels = Pixels;
    a.Extent = [LabelHeight](const QString&) { return LabelHeight; };
    a.Gap = Gap;
    return ChooseTicks(a);
}

// ---- range rules

TViewRange ValidateRange(TViewRange r, double XEnd, double MaxCount, double MinCount, double Headroom)
{
    if (r.XMin < 1)
        r.XMin = 1;
    if (r.XMax > XEnd)
        r.XMax = XEnd;
    if (r.XMax - r.XMin >= 8) {
        if (r.XMax - r.XMin > XEnd - 1) {
            r.XMin = 1;
            r.XMax = XEnd;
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

void AppendColumnTrace(const TPlotGeometry& G, const TPlotColumn& Column, QPolygon& Trace)
{
    const int x = Column.X;
    const int first = G.CountToY(Column.First), last = G.CountToY(Column.Last);
    const int high = G.CountToY(Column.Max), low = G.CountToY(Column.Min);
    Trace << QPoint(x, first);
    // Through the extreme nearer the first value, then the other one, to the last value.
    const bool highFirst = std::abs(first - high) <= std::abs(first - low);
    for (const int y : {highFirst ? high : low, highFirst ? low : high, last})
        if (Trace.back().y() != y)
            Trace << QPoint(x, y);
}
