// Peak-shape pattern: sections, their evaluation, the choice of sections by energy and the step.

#include "LPattern.h"

#include "LCalibratedFormat.h"

#include "Rounding.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 2/pi, as the step function has always used it.
constexpr double kTwoOverPi = 0.636619772367581;

// Shared failure path of the checked accessors. As it does not return, the array access after
// their range test is reached only with a valid index.
[[noreturn]] void PatternIndexError(int Index)
{
    throw EPatternError(QStringLiteral("Index %1 is out of pattern range").arg(Index).toStdString());
}

// Any arithmetic failure of a section evaluation gives 0.
double FiniteOrZero(double x)
{
    // Floating-point division by zero gives an infinity or NaN and does not throw, so the result
    // itself has to be tested.
    return std::isfinite(x) ? x : 0.0;
}

// Distance of channel index ACh from the step's midpoint under a peak at channel number PeakPos:
// the step falls where the shape is centred, at the peak's own channel index PeakPos - 1.
double PatternStepDistance(double ACh, double PeakPos)
{
    // For PeakPos 101 the midpoint is channel index 100; index 98 gives -2, and negative distances
    // lie left of the peak.
    return ACh - (PeakPos - 1);
}

} // namespace

// Interpolates linearly in the logarithm of x through the points (x1, y1) and (x2, y2); outside
// them the same line is continued. With 1 at x1 = 100 and 3 at x2 = 400, the value at 200 is 2,
// since 200 is the logarithmic middle. x1 and x2 must differ, because the difference of their
// logarithms is the divisor. Note the argument order: the second point comes first.
double LnInterpolate(double y2, double y1, double x2, double x1, double x)
{
    // The negated comparisons reject NaN as well as zero and negative values.
    if (!(x > 0) || !(x1 > 0) || !(x2 > 0))
        throw std::invalid_argument("Values must be greather then 0");
    const double lx = std::log(x);
    const double l1 = std::log(x1);
    const double l2 = std::log(x2);
    return (y1 * (l2 - lx) + y2 * (lx - l1)) / (l2 - l1);
}

// A step smoothed by an arctangent: it tends to the height h far left of the peak, is h / 2 at the
// midpoint and falls to 0 far right. PeakFW sets how steep it is: at a distance of PeakFW / 4 to
// the right the arctangent is pi/4 and the value h / 4.
double PatternStep(int StepPow, std::span<const double> StepParam, double ACh, double PeakPos, double PeakFW)
{
    if (StepPow < 0 || PeakFW <= 0 || StepParam.empty())
        return 0;
    const double d = PatternStepDistance(ACh, PeakPos);
    double h = StepParam[0];
    // Only left of the midpoint is the height a polynomial in the distance; to the right it stays
    // StepParam[0], and the two parts meet at distance 0. The loop also stops at the end of the
    // span, so missing coefficients count as 0.
    if (d < 0)
        for (int e = 1; e <= StepPow && e < static_cast<int>(StepParam.size()); ++e)
            h += StepParam[e] * calibrated_format::IntPower(d, e);
    const double value = (1 - kTwoOverPi * std::atan(4 * d / PeakFW)) * h / 2;
    // Where the polynomial swings to the sign opposite to StepParam[0], the step is cut to 0.
    return value * StepParam[0] < 0 ? 0 : value;
}

// The contribution of one coefficient of 1 to PatternStep. Adding these terms, each multiplied by
// its StepParam, gives the step before its sign cut, so the step is linear in its coefficients.
// Exponent 0 acts on both sides of the midpoint, higher ones only on the left. PeakFW has to be
// above 0.
double PatternStepBasis(int Exponent, double PeakFW, double PeakPos, double ACh)
{
    const double d = PatternStepDistance(ACh, PeakPos);
    double w = 1;
    if (Exponent > 0)
        w = d < 0 ? calibrated_format::IntPower(d, Exponent) : 0;
    return (1 - kTwoOverPi * std::atan(4 * d / PeakFW)) * w / 2;
}

// ---------------------------------------------------------------------------------------------
// TPatternSection

TPatternSection::TPatternSection(int ALength)
{
    // The shape gets three points per raw point, so a third of the limit is the most that fits;
    // testing before the multiplication leaves no oversized product to handle.
    if (ALength < 0 || ALength > kMaxPatternLength / 3)
        throw EPatternError("Invalid pattern section length " + std::to_string(ALength));
    FRawData.assign(static_cast<std::size_t>(ALength), 0.0);
    FRawWeight.assign(static_cast<std::size_t>(ALength), 0.0);
    FPatternData.assign(static_cast<std::size_t>(ALength) * 3, 0.0);
}

TPatternSection::TPatternSection(const TPatternSection& Source)
{
    CopyFrom(Source);
}

// Takes over the shape and the common fields. The raw data and raw weights are not among them and
// stay as the target has them, so a caller that wants a certain raw length sets it itself, as
// TPeakPattern::Assign does.
void TPatternSection::CopyFrom(const TPatternSection& Source)
{
    if (&Source == this)
        return;
    FPatternData = Source.FPatternData;
    Position = Source.Position;
    Fw = Source.Fw;
    Energy = Source.Energy;
    Max = Source.Max;
    SmoothPoint = Source.SmoothPoint;
    Background = Source.Background;
    LeftBound = Source.LeftBound;
    RightBound = Source.RightBound;
    LeftPoint = Source.LeftPoint;
    RightPoint = Source.RightPoint;
    FSectionType = Source.FSectionType;
    SplinePower = Source.SplinePower;
    FScaling = Source.FScaling;
    Loading = Source.Loading;
    SectionLineType = Source.SectionLineType;
    PatCalibr = Source.PatCalibr;
}

// Outside the shape the value is 0, where SetPatValue and the raw accessors throw. CalcFwAndPos
// depends on this when the maximum lies at an edge and it reads the point beyond.
double TPatternSection::GetPatValue(int Index) const
{
    return Index >= 0 && Index < PatLength() ? FPatternData[Index] : 0.0;
}

void TPatternSection::SetPatValue(int Index, double Value)
{
    if (Index < 0 || Index >= PatLength())
        PatternIndexError(Index);
    FPatternData[Index] = Value;
}

double TPatternSection::GetRawData(int Index) const
{
    if (Index < 0 || Index >= RawDataLength())
        PatternIndexError(Index);
    return FRawData[Index];
}

void TPatternSection::SetRawData(int Index, double Value)
{
    if (Index < 0 || Index >= RawDataLength())
        PatternIndexError(Index);
    FRawData[Index] = Value;
}

double TPatternSection::GetRawWeight(int Index) const
{
    if (Index < 0 || Index >= RawDataLength())
        PatternIndexError(Index);
    return FRawWeight[Index];
}

void TPatternSection::SetRawWeight(int Index, double Value)
{
    if (Index < 0 || Index >= RawDataLength())
        PatternIndexError(Index);
    FRawWeight[Index] = Value;
}

// Shortening cuts points off the end, lengthening adds zeros there; the points that remain are not
// resampled.
void TPatternSection::SetPatLength(int Value)
{
    if (Value < 0 || Value > kMaxPatternLength)
        throw EPatternError("Invalid pattern length " + std::to_string(Value));
    FPatternData.resize(static_cast<std::size_t>(Value), 0.0);
}

void TPatternSection::SetRawDataLength(int Value)
{
    if (Value < 0 || Value > kMaxPatternLength)
        throw EPatternError("Invalid raw data length " + std::to_string(Value));
    // Both arrays change together, because the weight accessors test their index against the raw
    // data length.
    FRawData.resize(static_cast<std::size_t>(Value), 0.0);
    FRawWeight.resize(static_cast<std::size_t>(Value), 0.0);
}

void TPatternSection::SetScaling(int Value)
{
    // The product is formed in 64 bits so that the limit sees the true length: 100000 raw points
    // with a scaling of 100000 would overflow an int. Nothing is changed until the test has
    // passed.
    const long long length = static_cast<long long>(RawDataLength()) * Value;
    if (length < 0 || length > kMaxPatternLength)
        throw EPatternError("Invalid pattern scaling " + std::to_string(Value));
    FScaling = Value;
    SetPatLength(static_cast<int>(length));
}

// Converts Position from shape points to raw points, FScaling shape points making one raw point.
// With a scaling of 4, position 23 gives (23 - 4 + 1) / 4 = 5.
double TPatternSection::TruePosition() const
{
    return FScaling <= 0 ? 0.0 : (Position - FScaling + 1) / FScaling;
}

double TPatternSection::TrueFw() const
{
    return FScaling <= 0 ? 0.0 : Fw / FScaling;
}

bool TPatternSection::Normalize()
{
    double sum = 0;
    for (double v : FPatternData)
        sum += v;
    // The negated test also catches a NaN sum. An empty shape has sum 0 and ends here too, with
    // values and Max untouched.
    if (!(sum > 0))
        return false;
    double m = -std::numeric_limits<double>::infinity();
    for (double& v : FPatternData) {
        v /= sum;
        m = std::max(m, v);
    }
    // Max belongs to the scaled values: the shape 1, 2, 1 becomes 0.25, 0.5, 0.25 and Max 0.5.
    Max = m;
    return true;
}

// Measures the shape in units of its points: the position from a parabola through the top, the
// width from the two crossings of half height. Where RescalesShape holds, it then divides the
// values by an area, which alters neither position nor width. For the shape 0, 1, 4, 3, 0 the
// maximum is at index 2 and the vertex at 2 - 0.5 * (3 - 1) / (1 + 3 - 8) = 2.25.
void TPatternSection::CalcFwAndPos()
{
    const int N = PatLength();
    const auto v = [this](int i) { return GetPatValue(i); };

    double M = 0;
    int I = 0;
    // The strict comparison keeps the first of several equal maxima. A shape without a positive
    // value leaves the index and the height at 0.
    for (int i = 0; i < N; ++i)
        if (v(i) > M) {
            M = v(i);
            I = i;
        }
    // Vertex of the parabola through the maximum and its neighbours.
    Position = I - 0.5 * (v(I + 1) - v(I - 1)) / (v(I - 1) + v(I + 1) - 2 * v(I));

    const double H = M / 2;
    // L becomes the last point below half height before the maximum, so the left crossing is the
    // one nearest the peak.
    int L = 0;
    for (int i = 1; i <= I; ++i)
        if (v(i) < H)
            L = i;
    // R becomes the last point above half height up to the end of the shape, so the right crossing
    // is the one farthest from the peak.
    int R = 0;
    for (int i = I; i < N; ++i)
        if (v(i) > H)
            R = i;
    // Each crossing is interpolated linearly between two points. For 0, 1, 4, 3, 0 half height is
    // 2, L is 1 and R is 3: the right crossing is 3 + 1/3, the left one 1 + 1/3, and the width 2.
    Fw = (R + (H - v(R)) / (v(R + 1) - v(R))) - (L + (H - v(L)) / (v(L + 1) - v(L)));

    if (!RescalesShape())
        return;
    // Without a step the shape is scaled by its area above the deepest useful level left of the
    // peak.
    double level = H;
    // An excess area has to be larger than this to count; if none is, u stays 0 and the shape
    // keeps its scale.
    double best = 0.05;
    int u = 0;
    // Walks outwards from the left half-height point. A point is a candidate only if it is lower
    // than half height and every point visited before it.
    for (int j = L; j >= 1; --j) {
        if (v(j) < level) {
            level = v(j);
            // The area by which the points left of j rise above the level v(j). The candidate with
            // the largest such area wins, and the one nearer the peak on a tie.
            double S = 0;
            for (int w = 0; w <= j; ++w)
                if (v(w) > v(j))
                    S += v(w) - v(j);
            if (S > best) {
                best = S;
                u = j;
            }
        }
    }
    if (u >= 1) {
        double sum = 0;
        for (int w = u; w < N; ++w)
            sum += v(w);
        // Sums the shape from u to its end, less a flat base of height v(u) under the points u to
        // I - 1: with u 2 and I 10 that is 8 times v(u). The divisor must be complete before the
        // loop, which overwrites the values it is made of. Points left of u do not enter it but
        // are divided as well.
        const double divisor = sum - v(u) * (I - u);
        for (double& x : FPatternData)
            x /= divisor;
    }
}

// ---------------------------------------------------------------------------------------------
// TPPDPatternSection

TPPDPatternSection::TPPDPatternSection(int ALength) : TPatternSection(ALength)
{
    FSectionType = ctPPD;
}

TPPDPatternSection::TPPDPatternSection(const TPPDPatternSection& Source)
    : TPatternSection(Source), FStepParameters(Source.FStepParameters), FStepPower(Source.FStepPower),
      FkeVChannel(Source.FkeVChannel)
{
}

// The copy goes through CopyFrom for the common part, so it has the shape and the step but not the
// raw points.
std::unique_ptr<TPatternSection> TPPDPatternSection::Copy() const
{
    return std::make_unique<TPPDPatternSection>(*this);
}

// The power is derived from the number of coefficients taken over, which keeps the two in step. A
// source of another section class leaves the step data alone, and FkeVChannel remains the target's
// own in either case.
void TPPDPatternSection::Assign(const TPatternSection& Source)
{
    CopyFrom(Source);
    if (const auto* src = dynamic_cast<const TPPDPatternSection*>(&Source)) {
        FStepPower = static_cast<int>(src->FStepParameters.size()) - 1;
        FStepParameters = src->FStepParameters;
    }
}

// A power of n needs n + 1 coefficients, and -1 stands for no step with an empty list. Changing
// the power sets the coefficients to 0, so they must be filled in after it; setting the power it
// already has keeps them.
void TPPDPatternSection::SetStepPower(int Value)
{
    if (Value == FStepPower)
        return;
    if (Value < -1 || Value > 64)
        throw EPatternError("Invalid step power " + std::to_string(Value));
    FStepPower = Value;
    FStepParameters.assign(static_cast<std::size_t>(Value + 1), 0.0);
}

double TPPDPatternSection::GetStepParameters(int Index) const
{
    if (Index < 0 || Index > FStepPower || Index >= static_cast<int>(FStepParameters.size()))
        PatternIndexError(Index);
    return FStepParameters[Index];
}

void TPPDPatternSection::SetStepParameters(int Index, double Value)
{
    if (Index < 0 || Index > FStepPower || Index >= static_cast<int>(FStepParameters.size()))
        PatternIndexError(Index);
    FStepParameters[Index] = Value;
}

// Stretches the stored shape to the width PeakFW, centres it on the peak and returns the part of
// it that falls into channel ACh. A channel covers k shape points, so the result scales with k.
// Depending on k, the content comes from a sum over points or from a local parabola.
double TPPDPatternSection::Pattern(double ACh, double PeakPos, double PeakFW, double /*PeakEn*/) const
{
    const int N = PatLength();
    // k shape points per channel; the channel ACh sits at shape coordinate x = k ACh + g.
    const double k = PeakFW > 0.01 ? Fw / PeakFW : 1.0;
    // The offset puts the peak's own channel index, PeakPos - 1, at shape coordinate Position - 1.
    // With Fw 20 and PeakFW 10, k is 2 and each further channel moves two points on.
    const double g = Position - k * PeakPos + k - 1;
    const double x = k * ACh + g;
    // Must come before the conversions to int below, which are undefined for infinities and NaN.
    if (!std::isfinite(x))
        return 0;
    const double n = RoundHalfEven(x);
    // Left of the shape its first point continues as a flat tail without end, scaled to one
    // channel.
    if (n < 1)
        return FiniteOrZero(k * GetPatValue(0));
    // Right of the shape there is nothing. Together with the test above, this limit makes sure
    // that the points n - 1 and n + 1 both exist.
    if (n > N - 2)
        return 0;
    double xl = k * (ACh - 0.5) + g;
    double xr = k * (ACh + 0.5) + g;
    if (k > 2) {
        // The shape is finer than a channel: sum the shape over the channel. Shape point i stands
        // for the cell i -+ 0.5, as in the parabola below; with the limits moved up by half a point
        // that cell runs from i to i + 1, which is what the sum takes it to be.
        xl = std::max(xl + 0.5, 0.0);
        xr = std::min(xr + 0.5, static_cast<double>(N - 2));
        const int i0 = static_cast<int>(xl);
        const int i1 = static_cast<int>(xr);
        double s = 0;
        // Whole cells are added here and the cut cells at both ends below. For xl 3.25 and xr 6.5
        // these are points 4 and 5, then 0.75 of point 3 and 0.5 of point 6. The range is already
        // k points wide, so no factor k follows.
        for (int i = i0 + 1; i < i1; ++i)
            s += GetPatValue(i);
        s += (1 - (xl - i0)) * GetPatValue(i0) + (xr - i1) * GetPatValue(i1);
        return FiniteOrZero(s);
    }
    // The mean over the channel of the parabola through the three shape points around n.
    const int in = static_cast<int>(n);
    const double dm = GetPatValue(in - 1);
    const double d0 = GetPatValue(in);
    const double dp = GetPatValue(in + 1);
    const double A = (dm + dp) / 2 - d0;
    const double B = (dp - dm) / 2;
    // Antiderivative of the parabola A * t * t + B * t + d0, with t counted from point n. The
    // points 1, 4, 3 give A = -2, B = 1 and d0 = 4, which returns 1 at t = -1 and 3 at t = 1. The
    // difference over the channel divided by its width is the mean, and k turns that into the
    // channel's content.
    const auto F = [&](double t) { return t * (d0 + t * (t * A / 3 + B / 2)); };
    return FiniteOrZero(k * (F(xr - n) - F(xl - n)) / (xr - xl));
}

double TPPDPatternSection::Step(double ACh, double PeakPos, double PeakFW, double /*PeakEn*/) const
{
    return FiniteOrZero(PatternStep(FStepPower, FStepParameters, ACh, PeakPos, PeakFW));
}

double TPPDPatternSection::PatternAndStep(double ACh, double PeakPos, double PeakFW, double PeakEn) const
{
    return FiniteOrZero(Pattern(ACh, PeakPos, PeakFW, PeakEn) + Step(ACh, PeakPos, PeakFW, PeakEn));
}

// The step passed in replaces the section's own coefficients; the shape still comes from the
// section.
double TPPDPatternSection::PatternAndStep(int StepPow, std::span<const double> StepParam, double ACh,
                                          double PeakPos, double PeakFW, double PeakEn) const
{
    return FiniteOrZero(Pattern(ACh, PeakPos, PeakFW, PeakEn) +
                        PatternStep(StepPow, StepParam, ACh, PeakPos, PeakFW));
}

double TPPDPatternSection::PatternParameter(double ACh, std::span<const double> /*Parameters*/) const
{
    return ACh;
}

// ---------------------------------------------------------------------------------------------
// TPeakPattern

TPeakPattern::TPeakPattern(TConfigType PatternType) : FPatternType(PatternType) {}

std::unique_ptr<TPatternSection> TPeakPattern::CreatePatternSection(int ALength) const
{
    // These two types share one section class. Other types give null, which a caller has to test
    // for.
    if (FPatternType == ctPPD || FPatternType == ctAlpha)
        return std::make_unique<TPPDPatternSection>(ALength);
    return nullptr;
}

TPatternSection* TPeakPattern::GetPatternSection(int Idx)
{
    return Idx >= 0 && Idx < SectionCount() ? FSections[Idx].get() : nullptr;
}

const TPatternSection* TPeakPattern::GetPatternSection(int Idx) const
{
    return Idx >= 0 && Idx < SectionCount() ? FSections[Idx].get() : nullptr;
}

void TPeakPattern::SortSections()
{
    // GetSectionsIndexes relies on ascending energies. The stable sort leaves sections of equal
    // energy in the order in which they were added.
    std::stable_sort(FSections.begin(), FSections.end(),
                     [](const auto& a, const auto& b) { return a->Energy < b->Energy; });
}

void TPeakPattern::AddSection(const TPatternSection& Section)
{
    if (Section.SectionType() != FPatternType)
        throw EPatternError("Trying to add section with invalid pattern type");
    // The pattern keeps its own copy, so the argument stays with the caller. Sorting may shift the
    // sections, so indexes obtained earlier may no longer hold; pointers to sections do, because
    // only the owning pointers move.
    FSections.push_back(Section.Copy());
    SortSections();
    FChanged = true;
}

void TPeakPattern::DeleteSection(const TPatternSection* Section)
{
    if (!Section)
        return;
    // A section is recognised by its address, so a copy with equal contents does not match. After
    // the erase the pointer passed in dangles.
    const auto it = std::find_if(FSections.begin(), FSections.end(),
                                 [Section](const auto& s) { return s.get() == Section; });
    if (it != FSections.end())
        FSections.erase(it);
    FChanged = true;
}

void TPeakPattern::ReplaceSection(int SecIdx, const TPatternSection& Section)
{
    // The section object stays and only its contents are overwritten, so pointers to it remain
    // valid.
    if (SecIdx >= 0 && SecIdx < SectionCount() && FSections[SecIdx].get() != &Section)
        FSections[SecIdx]->Assign(Section);
    FChanged = true;
}

void TPeakPattern::ClearAllSections()
{
    FSections.clear();
    FChanged = true;
}

void TPeakPattern::Assign(const TPeakPattern& Source)
{
    if (&Source == this)
        return;
    // The new list is completed before it replaces the old one, so an exception during copying
    // leaves this pattern as it was.
    std::vector<std::unique_ptr<TPatternSection>> sections;
    for (const auto& src : Source.FSections) {
        // A new section with a raw length of the source's shape length, then the source's values.
        auto s = std::make_unique<TPPDPatternSection>(0);
        s->SetRawDataLength(src->PatLength());
        s->Assign(*src);
        sections.push_back(std::move(s));
    }
    FSections = std::move(sections);
    FPatternType = Source.FPatternType;
    FVersion = Source.FVersion;
    FChanged = Source.FChanged;
}

// Works like Assign but calls CopyFrom on each section, which in TPatternSection covers the shape
// and the common fields, not the step coefficients.
void TPeakPattern::CopyFrom(const TPeakPattern& APattern)
{
    if (&APattern == this)
        return;
    std::vector<std::unique_ptr<TPatternSection>> sections;
    for (const auto& src : APattern.FSections) {
        // A new section with a raw length of the source's shape length, then the source's values.
        auto s = std::make_unique<TPPDPatternSection>(0);
        s->SetRawDataLength(src->PatLength());
        s->CopyFrom(*src);
        sections.push_back(std::move(s));
    }
    FSections = std::move(sections);
    FPatternType = APattern.FPatternType;
    FVersion = APattern.FVersion;
    FChanged = APattern.FChanged;
}

// Finds the neighbours of an energy: RightIdx is the first section at or above it, LeftIdx the one
// before, and -1 means none. For gamma sections at 100, 500 and 1000, a gamma energy of 600 gives
// 1 and 2, 50 gives -1 and 0, and 2000 gives 2 and -1. The indexes count all sections, not only
// those of the line type.
void TPeakPattern::GetSectionsIndexes(double AEnergy, TLineType LineType, int& LeftIdx, int& RightIdx) const
{
    // The sections of one line type are scanned in order (they are sorted by energy).
    const auto scan = [&](TLineType type, bool extrapolateAbove) {
        LeftIdx = -1;
        RightIdx = -1;
        int previous = -1;
        int beforePrevious = -1;
        bool any = false;
        for (int i = 0; i < SectionCount(); ++i) {
            if (FSections[i]->SectionLineType != type)
                continue;
            any = true;
            if (FSections[i]->Energy >= AEnergy) {
                RightIdx = i;
                LeftIdx = previous;
                return true;
            }
            beforePrevious = previous;
            previous = i;
        }
        // In a fallback to gamma with the same sections, 2000 gives LeftIdx 2 and RightIdx 1, so
        // the line through the two highest is continued upwards.
        LeftIdx = previous;
        // Above all gamma sections of a fallback: extrapolate from the two highest.
        RightIdx = extrapolateAbove ? beforePrevious : -1;
        return any;
    };
    // The first scan fails only when the line type has no section at all. If there is no gamma
    // section either, both indexes end as -1.
    if (!scan(LineType, false))
        scan(lnGamma, true);
}

void TPeakPattern::GetSectionsIndexesWithLoading(double AEnergy, TLineType LineType, double /*Loading*/,
                                                 int& LeftIdx, int& RightIdx) const
{
    const bool fallback =
        LineType == lnXRay || LineType == lnAnnigl || LineType == lnSummation || LineType == lnXEscape;
    // The four types listed may borrow gamma sections. Another type gets indexes only if it has a
    // section of its own, so the gamma fallback is not reached for it.
    if (fallback || HasSectionWithType(LineType)) {
        GetSectionsIndexes(AEnergy, LineType, LeftIdx, RightIdx);
        return;
    }
    LeftIdx = -1;
    RightIdx = -1;
}

int TPeakPattern::SectionWithEnergy(double AEnergy, double AEnWindow) const
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < SectionCount(); ++i) {
        const double d = std::fabs(FSections[i]->Energy - AEnergy);
        // The window is exclusive and ties go to the lower index: with sections at 661 and 663,
        // the energy 662 and a window of 2 find the one at 661, while a window of 1 finds none.
        if (d < AEnWindow && (best < 0 || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool TPeakPattern::HasSectionWithType(TLineType SectionLineType) const
{
    return std::any_of(FSections.begin(), FSections.end(),
                       [&](const auto& s) { return s->SectionLineType == SectionLineType; });
}

const TPatternSection* TPeakPattern::NearestGammaSection(double AEnergy) const
{
    const TPatternSection* best = nullptr;
    // At equal distance the earlier section wins, and without a gamma section the result is null.
    for (const auto& s : FSections)
        if (s->SectionLineType == lnGamma &&
            (!best || std::fabs(s->Energy - AEnergy) < std::fabs(best->Energy - AEnergy)))
            best = s.get();
    return best;
}

void TPeakPattern::SetkeVChannel(double keVChannel)
{
    // A value of 0 counts as not set; sections that already have a value keep it.
    for (const auto& s : FSections)
        if (auto* ppd = dynamic_cast<TPPDPatternSection*>(s.get()); ppd && ppd->keVChannel() == 0)
            ppd->SetkeVChannel(keVChannel);
}

void TPeakPattern::AddGaussSection(double AEnergy, int AFwChannel)
{
    if (AFwChannel < 1)
        throw EPatternError("A Gaussian pattern section needs a width of at least one point");
    // The shape is ten widths long, five on each side of the centre; the product is formed in 64
    // bits so that it cannot overflow before the test.
    if (static_cast<long long>(AFwChannel) * 10 > kMaxPatternLength)
        throw EPatternError("Gaussian pattern section too wide");
    TPPDPatternSection s(0);
    s.SetPatLength(10 * AFwChannel);
    s.Fw = AFwChannel;
    s.Position = s.PatLength() / 2;
    // The full width at half maximum of a Gaussian is about 2.35482 sigma, so a width of 10 points
    // means a sigma of about 4.25.
    const double sigma = s.Fw / 2.35482;
    for (int i = 0; i < s.PatLength(); ++i) {
        // Puts the top at index Position - 1, the shape coordinate to which
        // TPPDPatternSection::Pattern maps the peak's own channel.
        const double t = i - s.Position + 1;
        s.SetPatValue(i, std::exp(-t * t / (2 * sigma * sigma)));
    }
    // Scales the points to a sum of 1 and sets Max, which the loop above leaves alone.
    s.Normalize();
    s.Energy = AEnergy;
    s.SectionLineType = lnGamma;
    AddSection(s);
}

// Evaluates eval on the sections around PeakEn and combines the results, not the shapes
// themselves. Each section has by then fitted itself to the position and width of the peak, so the
// values belong to the same channel.
template <typename Eval> double TPeakPattern::Interpolated(double PeakEn, TLineType LineType, Eval eval) const
{
    if (FSections.empty())
        return 0;
    int left = -1;
    int right = -1;
    GetSectionsIndexes(PeakEn, LineType, left, right);
    // In the gamma fallback the left section may be the higher one; the formula does not need
    // PeakEn to lie between the two. With two sections, PeakEn and both energies must be above 0,
    // or LnInterpolate throws.
    if (left >= 0 && right >= 0)
        return LnInterpolate(eval(*FSections[right]), eval(*FSections[left]), FSections[right]->Energy,
                             FSections[left]->Energy, PeakEn);
    // With a neighbour on one side only, its value is used without any correction for energy.
    if (right >= 0)
        return eval(*FSections[right]);
    if (left >= 0)
        return eval(*FSections[left]);
    return 0;
}

double TPeakPattern::Pattern(double ACh, double PeakPos, double PeakFW, double PeakEn,
                             TLineType LineType) const
{
    if (FSections.empty())
        return 0;
    const auto eval = [&](const TPatternSection& s) { return s.Pattern(ACh, PeakPos, PeakFW, PeakEn); };
    if (FPatternType == ctPPD)
        return Interpolated(PeakEn, LineType, eval);
    // For this type the section with the lowest energy serves every peak, whatever its energy and
    // line type.
    if (FPatternType == ctAlpha)
        return eval(*FSections.front());
    return 0;
}

double TPeakPattern::PatternAndStep(double ACh, double PeakPos, double PeakFW, double PeakEn,
                                    TLineType LineType) const
{
    // Shape and step are added within each section, so one look-up serves both and they share the
    // same neighbours.
    return Interpolated(PeakEn, LineType, [&](const TPatternSection& s) {
        return s.PatternAndStep(ACh, PeakPos, PeakFW, PeakEn);
    });
}

double TPeakPattern::PatternAndStep(int StepPow, std::span<const double> StepParam, double ACh,
                                    double PeakPos, double PeakFW, double PeakEn, TLineType LineType) const
{
    // Both neighbours get the same step, and the two interpolation weights add up to 1, so apart
    // from rounding only the shape varies with energy.
    return Interpolated(PeakEn, LineType, [&](const TPatternSection& s) {
        return s.PatternAndStep(StepPow, StepParam, ACh, PeakPos, PeakFW, PeakEn);
    });
}

double TPeakPattern::Step(double ACh, double PeakPos, double PeakFW, double PeakEn, TLineType LineType) const
{
    return Interpolated(PeakEn, LineType,
                        [&](const TPatternSection& s) { return s.Step(ACh, PeakPos, PeakFW, PeakEn); });
}

double TPeakPattern::Pattern(double ACh, std::span<const double> Parameters, TLineType /*LineType*/) const
{
    if (FSections.empty())
        return 0;
    return FSections.front()->PatternParameter(ACh, Parameters);
}
