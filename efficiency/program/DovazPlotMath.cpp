/*
 * Maps a rectangle of lg energy and lg efficiency to pixels and back, and works out which range to
 * show. EntriesExtent gathers linear energies and efficiencies, while FitBounds expects their
 * logarithms. FitBounds and ZoomToRectangle change only the bounds, so ComputeScales has to run
 * after either of them before Px, Py or another zoom uses the scales. The rest are stateless
 * helpers for picking points, colouring them and placing the energy read-out.
 */
#include "DovazPlotMath.h"

#include "LEfficiency.h"
#include "LEfficiencyFunc.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dovaz {

namespace {

// Nearest integer with halves to even (the rounding of the classic runtime).
int RoundEven(double v)
{
    // NaN fails the comparison with zero and so ends at the smallest int, together with minus
    // infinity.
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    const double r = std::nearbyint(v); // the default rounding mode rounds halves to even
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// Keeps the sign of v: Frac(-2.35) is -0.35, so trunc plus Frac gives v back for negative
// logarithms too.
double Frac(double v) { return v - std::trunc(v); }

} // namespace

void TPlotView::ComputeScales()
{
    const double spanX = MaxX - MinX;
    // A 600 pixel width over 3 decades gives 200. The fallback of 1 also covers W = 0, so the
    // scale is never zero and can be divided by.
    ScX = spanX > 0 && spanX < W ? W / spanX : 1.0;
    const double spanY = MaxY - MinY;
    ScY = spanY != 0 && H > std::fabs(spanY) ? H / spanY : 1.0;
}

int TPlotView::Px(double lgE) const { return RoundEven((lgE - MinX) * ScX); }
// Pixel rows grow downwards, so MinY lies on row H. With H = 400, MinY = -3 and ScY = 200, lgEff =
// -2 falls on row 200.
int TPlotView::Py(double lgEff) const { return H - RoundEven((lgEff - MinY) * ScY); }

void FitBounds(TPlotView& view, double p1, double p2, double q1, double q2, double u)
{
    // For p1 = -2.35 and u = 0.02 the tenths are floor(-3.7) - 1 = -5, which gives -2.5.
    view.MinY = std::trunc(p1) + (std::floor((Frac(p1) - Frac(u)) * 10) - 1) / 10;
    view.MaxY = std::trunc(p2) + (std::ceil((Frac(p2) + Frac(u)) * 10) + 1) / 10;
    view.MinX = std::trunc(q1) + (std::floor(Frac(q1) * 10) - 1) / 10;
    // For q2 = 3.12 the tenths are ceil(1.2) + 1 = 3, which gives 3.3.
    view.MaxX = std::trunc(q2) + (std::ceil(Frac(q2) * 10) + 1) / 10;
}

bool ZoomToRectangle(TPlotView& view, int sx, int sy, int ex, int ey)
{
    if (sx == ex || sy == ey)
        return false;
    const int left = std::min(sx, ex), right = std::max(sx, ex);
    const int top = std::min(sy, ey), bottom = std::max(sy, ey);
    // The old minima are copied because both new bounds of an axis are measured from them.
    const double minX = view.MinX, minY = view.MinY;
    view.MinX = minX + left / view.ScX;
    view.MaxX = minX + right / view.ScX;
    // The upper edge of the rectangle gives the larger efficiency. With H = 400, MinY = -3 and ScY
    // = 200, rows 100 to 300 become -1.5 to -2.5.
    view.MaxY = minY + (view.H - top) / view.ScY;
    view.MinY = minY + (view.H - bottom) / view.ScY;
    return true;
}

bool DragIsClick(const TPlotView& view, int sx, int sy, int ex, int ey)
{
    // One short side is enough, so a drag of 300 by 15 pixels is a click.
    return std::abs(sx - ex) <= 20 || std::abs(sy - ey) <= 20 || view.ScX >= 3000 || view.ScY >= 3000;
}

int NearestPoint(const std::vector<TPixelPoint>& points, int x, int y)
{
    int best = -1;
    double bestDistance = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].X - x, dy = points[i].Y - y;
        const double d = dx * dx + dy * dy;
        // The squared distance orders points as the distance does, and the strict comparison keeps
        // the first of equals.
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

namespace {
int Channel(TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
} // namespace

TColor LightenColor(TColor color, int n)
{
    if (n <= 0)
        return color;
    // Integer division: v = 100 with n = 3 gives 100 + 51 = 151. The result cannot pass 255, which
    // n = 1 reaches exactly.
    auto lift = [n](int v) { return v + (255 - v) / n; };
    return RGBColor(lift(Channel(color, 0)), lift(Channel(color, 8)), lift(Channel(color, 16)));
}

TColor ContrastTextColor(TColor color)
{
    auto flip = [](int v) { return v < 128 ? 255 : 0; };
    return RGBColor(flip(Channel(color, 0)), flip(Channel(color, 8)), flip(Channel(color, 16)));
}

std::vector<TColor> PointRingColors(TColor color, int r)
{
    std::vector<TColor> rings;
    // Keeps the divisor at 1 or more for radii 0 and 1.
    const int div = r > 1 ? r - 1 : 1;
    for (int i = 0; i <= r; ++i) {
        // The last ring can step past 255 and wrap: c = 55 with r = 5 moves by 50, reaching 255 at
        // i = 4 and 305 & 0xFF = 49 at i = 5.
        auto step = [&](int c) { return (c + i * ((255 - c) / div)) & 0xFF; };
        rings.push_back(RGBColor(step(Channel(color, 0)), step(Channel(color, 8)), step(Channel(color, 16))));
    }
    return rings;
}

int EnergyHintLeft(int d, int hintWidth, int plotWidth)
{
    // At d = 100 with a hint of 80 in a plot of 200, 204 does not fit, so the left edge becomes
    // 12.
    return d + hintWidth + 24 < plotWidth ? d + 24 : d - hintWidth - 8;
}

QString EnergyHintText(double lgE) { return FormatFloat(u"0.##", std::pow(10.0, lgE), TFormatSettings()); }

std::optional<TEntriesExtent> EntriesExtent(const TEffEntryList& list, const std::vector<int>& indexes,
                                            TSpectrum* spectrum)
{
    std::optional<TEntriesExtent> extent;
    auto usable = [](const TEffPoint& p) { return p.Energy() > 0 && p.Eff() > 0; };
    if (spectrum) {
        const TEffEntry* entry = nullptr;
        for (const int i : indexes)
            if ((entry = list.GetEffEntry(i)))
                break;
        if (!entry)
            return extent;
        double first = 0, last = 0;
        bool any = false;
        const TEffPoints& points = entry->EffPoints();
        for (int k = 0; k < points.Count(); ++k) {
            const TEffPoint& p = *points.GetEffPoint(k);
            if (!usable(p))
                continue;
            // Points need not be sorted by energy; the first usable one seeds both ends.
            first = any ? std::min(first, p.Energy()) : p.Energy();
            last = any ? std::max(last, p.Energy()) : p.Energy();
            any = true;
        }
        if (!any)
            return extent;
        for (int i = 0; i <= 30; ++i) {
            const double energy = first + i * (last - first) / 30;
            double eff = 0, dEff = 0;
            try {
                if (GetEntryEfficiency(*spectrum, entry, 1, eff, dEff, energy) != EffOk)
                    continue;
            } catch (const std::exception&) {
                continue;
            }
            // Written as a negation so that NaN is rejected too; the division by eff below relies
            // on it.
            if (!(eff > 0) || !std::isfinite(eff) || !std::isfinite(dEff))
                continue;
            // The energy range is that of the points, even if the samples at its ends were passed
            // over.
            if (!extent)
                extent = TEntriesExtent{first, last, eff, eff, 0};
            extent->MinEff = std::min(extent->MinEff, eff);
            extent->MaxEff = std::max(extent->MaxEff, eff);
            // Here dEff is absolute: 0.001 on an efficiency of 0.02 counts as 5 per cent.
            extent->MaxDEff = std::max(extent->MaxDEff, dEff * 100 / eff);
        }
        return extent;
    }
    for (const int i : indexes) {
        const TEffEntry* entry = list.GetEffEntry(i);
        if (!entry)
            continue;
        const TEffPoints& points = entry->EffPoints();
        for (int k = 0; k < points.Count(); ++k) {
            const TEffPoint& p = *points.GetEffPoint(k);
            if (!usable(p))
                continue;
            const double d = p.dEff(); // a point's uncertainty is in per cent already
            // Seeding from a real point keeps the zero defaults of the struct out of the minima.
            if (!extent)
                extent = TEntriesExtent{p.Energy(), p.Energy(), p.Eff(), p.Eff(), d};
            extent->MinE = std::min(extent->MinE, p.Energy());
            extent->MaxE = std::max(extent->MaxE, p.Energy());
            extent->MinEff = std::min(extent->MinEff, p.Eff());
            extent->MaxEff = std::max(extent->MaxEff, p.Eff());
            extent->MaxDEff = std::max(extent->MaxDEff, d);
        }
    }
    return extent;
}

} // namespace dovaz
