#include "ChartTicks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 10^e, exact for the powers a double holds exactly and as close as pow gets otherwise.
double Pow10(int e)
{
    return std::pow(10.0, e);
}

// m * 10^e computed so that 3 * 0.1 reads 0.3: dividing by an exact power of ten is exact where
// multiplying by an inexact tenth is not.
double Scaled(double m, int e)
{
    return e >= 0 ? m * Pow10(e) : m / Pow10(-e);
}

// The decimals that show x whole (at most 12): 0.25 needs 2, 0.125 needs 3.
int DecimalsOf(double x)
{
    x = std::fabs(x);
    for (int d = 0; d < 12; ++d) {
        const double s = x * Pow10(d);
        if (std::fabs(s - std::nearbyint(s)) <= 1e-6 * std::max(1.0, s))
            return d;
    }
    return 12;
}

int DecadeOf(double x)
{
    return static_cast<int>(std::floor(std::log10(std::fabs(x)) + 1e-9));
}

// "1.5e6", "-2e8", "5e-5": the mantissa with the digits that tell the tick from its neighbours
// (Digits, at most 12) and no trailing zeros, then the exponent.
QString ExponentText(double v, int digits)
{
    int e = DecadeOf(v);
    digits = std::clamp(digits, 0, 12);
    const double scale = Pow10(digits);
    double m = std::nearbyint(v / Pow10(e) * scale) / scale;
    if (std::fabs(m) >= 10) {
        m /= 10;
        ++e;
    }
    QString text = QString::number(m, 'f', digits);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text + QLatin1Char('e') + QString::number(e);
}

// Data -> pixels from the axis' low end.
struct TMap
{
    double A = 0, B = 1, Pixels = 0;
    bool Log = false;
    double operator()(double v) const { return ((Log ? std::log10(v) : v) - A) / (B - A) * Pixels; }
};

TMap MapOf(const TAxisSpan& a)
{
    const bool log = a.Scale == TAxisScale::Logarithmic;
    return {log ? std::log10(a.Lo) : a.Lo, log ? std::log10(a.Hi) : a.Hi, a.Pixels, log};
}

// Puts every label centred on its tick and kept inside the axis; false when a label does not fit
// on the axis or comes nearer its neighbour than the gap.
bool PlaceLabels(std::vector<TAxisTick>& ticks, const TAxisSpan& a)
{
    double end = -std::numeric_limits<double>::infinity();
    for (TAxisTick& t : ticks) {
        if (t.Label.isEmpty())
            continue;
        const double w = a.Extent ? std::max(0.0, a.Extent(t.Label)) : 0.0;
        if (w > a.Pixels)
            return false;
        t.LabelFrom = std::clamp(t.Pos - w / 2, 0.0, a.Pixels - w);
        if (t.LabelFrom < end + a.Gap)
            return false;
        end = t.LabelFrom + w;
    }
    return true;
}

int LabelCount(const std::vector<TAxisTick>& ticks)
{
    return static_cast<int>(std::count_if(ticks.begin(), ticks.end(), [](const TAxisTick& t) { return !t.Label.isEmpty(); }));
}

void DropLabels(std::vector<TAxisTick>& ticks)
{
    for (TAxisTick& t : ticks)
        t.Label.clear();
}

// A step of a linear axis: Mantissa * 10^Exponent (decimal) or 2^Exponent (binary).
struct TStep
{
    int Mantissa = 1;
    int Exponent = 0;
    bool Binary = false;
    double Value() const { return Binary ? std::ldexp(1.0, Exponent) : Scaled(Mantissa, Exponent); }
    double Multiple(double k) const { return Binary ? std::ldexp(k, Exponent) : Scaled(k * Mantissa, Exponent); }
    void Next()
    {
        if (Binary)
            ++Exponent;
        else if (Mantissa == 1)
            Mantissa = 2;
        else if (Mantissa == 2)
            Mantissa = 5;
        else {
            Mantissa = 1;
            ++Exponent;
        }
    }
};

// The smallest step of the kind not below least.
TStep FirstStep(double least, bool binary)
{
    TStep s;
    s.Binary = binary;
    if (binary) {
        s.Exponent = static_cast<int>(std::ceil(std::log2(least) - 1e-9));
        return s;
    }
    s.Exponent = static_cast<int>(std::floor(std::log10(least)));
    s.Mantissa = 1;
    while (s.Value() < least * (1 - 1e-9))
        s.Next();
    return s;
}

std::vector<TAxisTick> TicksOfStep(const TAxisSpan& a, const TMap& map, const TStep& step)
{
    std::vector<TAxisTick> ticks;
    const double s = step.Value();
    const double k0 = std::ceil(a.Lo / s - 1e-9), k1 = std::floor(a.Hi / s + 1e-9);
    if (k1 < k0)
        return ticks;
    const double maxAbs = std::max(std::fabs(step.Multiple(k0)), std::fabs(step.Multiple(k1)));
    for (double k = k0; k <= k1; ++k) {
        double v = step.Multiple(k);
        if (k == 0)
            v = 0; // never "-0"
        if (map.Log && !(v > 0))
            continue;
        ticks.push_back({v, map(v), true, LinearTickLabel(v, s, maxAbs), 0});
    }
    return ticks;
}

// Places the labels of a step; where only a label at either end, pushed back inside the axis,
// comes too near its neighbour, that label goes and its tick stays.
bool PlaceLabelsDroppingEnds(std::vector<TAxisTick>& ticks, const TAxisSpan& a, int needLabels)
{
    if (ticks.size() < 3)
        return false;
    for (const int drop : {1, 2, 3}) { // the last label, the first, both
        std::vector<TAxisTick> trial = ticks;
        if (drop & 1)
            trial.back().Label.clear();
        if (drop & 2)
            trial.front().Label.clear();
        if (PlaceLabels(trial, a) && LabelCount(trial) >= std::max(needLabels, 2)) {
            ticks = std::move(trial);
            return true;
        }
    }
    return false;
}

// Round linear steps, finest first, until the labels fit. The first step whose labels all fit, at least two of them, wins; failing
// that the first that fits with a label at either end left out; failing that the first that fits
// with needLabels labels, or (needLabels 0) the coarsest ticks without labels.
std::vector<TAxisTick> LinearTicks(const TAxisSpan& a, const TMap& map, int needLabels = 1)
{
    const double span = a.Hi - a.Lo;
    // At most one tick per two pixels, and never more than a few thousand.
    const TStep first = FirstStep(std::max(span / std::clamp(a.Pixels / 2, 1.0, 5000.0), a.MinStep), a.BinarySteps);
    std::vector<TAxisTick> coarsest;
    for (int pass = 0; pass < 3; ++pass) {
        TStep step = first;
        for (int guard = 0; guard < 200; ++guard, step.Next()) {
            std::vector<TAxisTick> ticks = TicksOfStep(a, map, step);
            if (ticks.empty())
                break; // the step has grown past the whole range
            const bool fits = pass == 1 ? PlaceLabelsDroppingEnds(ticks, a, 2) : PlaceLabels(ticks, a);
            if (fits && LabelCount(ticks) >= (pass < 2 ? std::max(needLabels, 2) : needLabels))
                return ticks;
            coarsest = std::move(ticks);
            if (step.Value() > span)
                break;
        }
    }
    if (needLabels > 0)
        return {};
    DropLabels(coarsest);
    return coarsest;
}

// Keeps the labels that find room, decades first, then fives, then twos; the others go, their
// ticks stay.
void KeepLabelsThatFit(std::vector<TAxisTick>& ticks, const TAxisSpan& a)
{
    std::vector<std::pair<double, double>> taken; // label intervals
    const auto mantissa = [](double v) {
        return static_cast<int>(std::lround(v / Pow10(static_cast<int>(std::floor(std::log10(v) + 1e-9)))));
    };
    std::vector<bool> keep(ticks.size(), false);
    for (const int wanted : {1, 5, 2})
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            TAxisTick& t = ticks[i];
            if (t.Label.isEmpty() || mantissa(t.Value) != wanted)
                continue;
            const double w = a.Extent ? std::max(0.0, a.Extent(t.Label)) : 0.0;
            if (w > a.Pixels)
                continue;
            const double from = std::clamp(t.Pos - w / 2, 0.0, a.Pixels - w);
            const bool clear = std::all_of(taken.begin(), taken.end(), [&](const std::pair<double, double>& r) {
                return from >= r.second + a.Gap || from + w + a.Gap <= r.first;
            });
            if (clear) {
                taken.push_back({from, from + w});
                keep[i] = true;
            }
        }
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (!keep[i])
            ticks[i].Label.clear();
    PlaceLabels(ticks, a);
}

struct TLogCandidate
{
    double Value;
    int Mantissa, Exponent;
};

std::vector<TAxisTick> LogTicks(const TAxisSpan& a)
{
    const TMap map = MapOf(a);
    const double perDecade = a.Pixels / (map.B - map.A);
    std::vector<TLogCandidate> candidates;
    for (int e = static_cast<int>(std::floor(map.A)); e <= static_cast<int>(std::floor(map.B)); ++e)
        for (int m = 1; m <= 9; ++m) {
            const double v = Scaled(m, e);
            if (v >= a.Lo * (1 - 1e-12) && v <= a.Hi * (1 + 1e-12))
                candidates.push_back({v, m, e});
        }
    // Unlabelled ticks between the decades: all of 2 .. 9 while 9 and 10 stay three pixels apart,
    // 2 and 5 while 1 and 2 do, none on a crowded axis.
    const bool allMinor = perDecade * std::log10(10.0 / 9.0) >= 3;
    const bool minor25 = perDecade * std::log10(2.0) >= 3;
    const auto build = [&](auto&& labelled) {
        std::vector<TAxisTick> ticks;
        for (const TLogCandidate& c : candidates) {
            const bool label = labelled(c);
            const bool shown = c.Mantissa == 1 || label || allMinor || (minor25 && (c.Mantissa == 2 || c.Mantissa == 5));
            if (shown)
                ticks.push_back({c.Value, map(c.Value), c.Mantissa == 1, label ? LogTickLabel(c.Value) : QString(), 0});
        }
        return ticks;
    };
    const auto fitting = [&](std::vector<TAxisTick> ticks, int least) {
        return PlaceLabels(ticks, a) && LabelCount(ticks) >= least ? ticks : std::vector<TAxisTick>{};
    };
    const auto decades = [](const TLogCandidate& c) { return c.Mantissa == 1; };
    const int decadeCount = static_cast<int>(std::count_if(candidates.begin(), candidates.end(), decades));

    if (decadeCount >= 3) {
        if (auto t = fitting(build(decades), 1); !t.empty())
            return t;
    } else {
        // Fewer than three decades in view: their 2 and 5 read too; within a decade every
        // mantissa or round values of a linear step; else as many of the decades, fives and twos
        // as find room, in that order.
        if (auto t = fitting(build([](const TLogCandidate& c) { return c.Mantissa == 1 || c.Mantissa == 2 || c.Mantissa == 5; }), 2);
            !t.empty())
            return t;
        if (decadeCount == 0) {
            if (auto t = fitting(build([](const TLogCandidate&) { return true; }), 2); !t.empty())
                return t;
            if (auto t = LinearTicks(a, map, 2); !t.empty())
                return t;
        }
        std::vector<TAxisTick> some = build([](const TLogCandidate& c) { return c.Mantissa == 1 || c.Mantissa == 2 || c.Mantissa == 5; });
        KeepLabelsThatFit(some, a);
        if (LabelCount(some) >= 2)
            return some;
        if (auto t = LinearTicks(a, map, 2); !t.empty())
            return t;
        if (LabelCount(some) >= 1)
            return some;
    }
    // Too many decades for a label each: every k-th one, k = 2, 3, 5, 10, 20, 50 ...
    for (int k : {2, 3, 5, 10, 20, 50, 100}) {
        const auto every = [k](const TLogCandidate& c) { return c.Mantissa == 1 && ((c.Exponent % k) + k) % k == 0; };
        if (auto t = fitting(build(every), 1); !t.empty())
            return t;
    }
    return build([](const TLogCandidate&) { return false; });
}

} // namespace

double RoundStep(double Least)
{
    if (!(Least > 0) || !std::isfinite(Least))
        return 1;
    return FirstStep(Least, false).Value();
}

QString LinearTickLabel(double Value, double Step, double MaxAbs)
{
    Step = std::fabs(Step);
    if (std::fabs(Value) <= Step * 1e-6)
        return QStringLiteral("0");
    if (std::fabs(MaxAbs) < 1e6 && Step >= 1e-4 * (1 - 1e-9))
        return QString::number(Value, 'f', DecimalsOf(Step));
    return ExponentText(Value, DecadeOf(Value) - DecadeOf(Step) + DecimalsOf(Step / Pow10(DecadeOf(Step))));
}

QString LogTickLabel(double Value)
{
    if (!(Value > 0) || !std::isfinite(Value))
        return QString::number(Value);
    const int e = DecadeOf(Value);
    if (e >= -3 && e <= 3)
        return QString::number(Value, 'f', std::max(0, std::min(DecimalsOf(Value), 12)));
    return ExponentText(Value, 6);
}

std::vector<TAxisTick> ChooseTicks(const TAxisSpan& Axis)
{
    if (!std::isfinite(Axis.Lo) || !std::isfinite(Axis.Hi) || !(Axis.Hi > Axis.Lo) || !(Axis.Pixels > 0) ||
        !std::isfinite(Axis.Pixels))
        return {};
    if (Axis.Scale == TAxisScale::Logarithmic) {
        if (!(Axis.Lo > 0))
            return {};
        return LogTicks(Axis);
    }
    return LinearTicks(Axis, MapOf(Axis), 0);
}
