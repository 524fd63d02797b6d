// The step-and-pattern zone: model functions, design matrices, the linear and step fits, the
// parabola searches on the peak widths and positions, and the fit driver.
//
// Counts are modelled as a background polynomial in the zone-relative channel x, one pattern shape
// per peak (per unit area, so the linear coefficient of a peak row is its area in counts) and a
// step under each peak. Areas, background and (in the step fit) step coefficients come from
// weighted linear least squares; widths and positions are refined around it by one-dimensional
// parabola searches on the reduced chi-square.

#include "LSpectrumZones.h"
#include "LSpectrumFit.h"

#include "LMatrixDin.h"
#include "LPattern.h"
#include "LRebinning.h"
#include "LSpectrum.h"

#include "BinaryStream.h"

#include <algorithm>
#include <cmath>

namespace {

// Ratio of successive width factors tried by the width search.
constexpr double kWidthStep = 1.1;
// The width search gives up when its running factor leaves this range.
constexpr double kMinWidthFactor = 0.3;
// The running factor starts at 1 and moves by 1.1 a time, so upwards it makes at most 11 moves
// (1.1^11 is about 2.85, 1.1^12 about 3.14) and downwards at most 12 (about 0.32, the next being
// 0.29).
constexpr double kMaxWidthFactor = 3.0;
// Smallest step of the position search, channels.
constexpr double kMinPositionStep = 0.01;
// Passes of the refinements stop when the chi-square changes by less than this, or after
// kMaxPasses passes.
constexpr double kChiTolerance = 0.1;
constexpr int kMaxPasses = 11;

// A peak's channel number relative to the zone: the pattern takes the peak's position as a channel
// number and the channel it is evaluated at as an index, so both are shifted by the same ChBegin.
double Relative(const TPeak& p, int chBegin)
{
    return p.Channel - chBegin;
}

} // namespace

TSCDZone::TSCDZone(int AChBegin, int AChEnd) : TZone(AChBegin, AChEnd) {}

TSCDZone::~TSCDZone() = default;

// Accepts any kind of zone. The step degree and coefficients are taken over only from another
// TSCDZone; from a different zone type the copy keeps its initial step.
std::unique_ptr<TSCDZone> TSCDZone::Copy(const TZone* AZone)
{
    if (!AZone)
        throw EZoneError("Cannot copy nil to TSCDZone");
    auto zone = std::make_unique<TSCDZone>(AZone->ChBegin(), AZone->ChEnd());
    zone->AssignFrom(*AZone, true);
    if (const auto* scd = dynamic_cast<const TSCDZone*>(AZone)) {
        zone->FStepPower = scd->FStepPower;
        zone->FStepParameters = scd->FStepParameters;
    }
    return zone;
}

std::unique_ptr<TZone> TSCDZone::Clone() const
{
    return Copy(this);
}

void TSCDZone::CopyFrom(const TZone* AZone)
{
    if (!AZone)
        throw EZoneError("Cannot copy nil to TSCDZone");
    TZone::CopyFrom(AZone);
    if (const auto* scd = dynamic_cast<const TSCDZone*>(AZone)) {
        FStepPower = scd->FStepPower;
        FStepParameters = scd->FStepParameters;
    }
}

// Keeps the vector at Value + 1 coefficients: degree 2 has three, degree -1 has none and means no
// step. Lower coefficients survive a change of degree and added ones start at 0.
void TSCDZone::SetStepPower(int Value)
{
    if (Value == FStepPower)
        return;
    FStepPower = Value;
    FStepParameters.resize(static_cast<std::size_t>(std::max(Value + 1, 0)), 0.0);
}

double TSCDZone::GetStepParameters(int Index) const
{
    // With degree -1 no index passes this test, so an empty vector is never read.
    if (Index < 0 || Index > FStepPower)
        throw EZoneError(QStringLiteral("Index %1 is out of zone parameters").arg(Index).toStdString());
    return FStepParameters[static_cast<std::size_t>(Index)];
}

void TSCDZone::SetStepParameters(int Index, double Value)
{
    if (Index < 0 || Index > FStepPower)
        throw EZoneError(QStringLiteral("Index %1 is out of zone parameters").arg(Index).toStdString());
    FStepParameters[static_cast<std::size_t>(Index)] = Value;
}

// ACh is relative to the start of the zone, and coefficient k multiplies ACh^k. Coefficients 10, 2
// and 0.5 at channel 4 give 10 + 8 + 8 = 26.
double TSCDZone::BackgroundModel(double ACh) const
{
    double s = 0, power = 1;
    for (double c : FBackgrCoeff) {
        s += c * power;
        power *= ACh;
    }
    return s;
}

double TSCDZone::PeaksModel(double ACh) const
{
    if (!FPattern)
        return 0;
    double s = 0;
    for (const auto& p : FPeaks)
        s += p->Area * FPattern->Pattern(ACh, Relative(*p, FChBegin), p->FWHMChannel, p->Energy, p->LineType);
    return s;
}

// Adds the step under each peak, scaled by the area of that peak. Outside ftSimple the list may
// hold peaks that belong to another zone; their step shape comes from that zone, while the
// position stays relative to this one, as ACh is. A peak whose zone cannot be found as a TSCDZone
// adds nothing.
double TSCDZone::StepModel(double ACh) const
{
    if (!FPattern)
        return 0;
    const TZonesList* zones = FSpectrum ? &FSpectrum->Zones() : nullptr;
    const bool fromPattern = FSpectrum && FSpectrum->Config().StepFromPattern();
    double s = 0;
    for (const auto& p : FPeaks) {
        const TSCDZone* zone = this;
        if (zones && zones->FitType() != ftSimple && p->ZoneIdx != FZoneId)
            zone = dynamic_cast<const TSCDZone*>(zones->GetZoneById(p->ZoneIdx));
        if (!zone)
            continue;
        if (zone->FMinimizeOptions.Contains(moStep) || fromPattern)
            s += p->Area * PatternStep(zone->FStepPower, zone->FStepParameters, ACh, Relative(*p, FChBegin),
                                       p->FWHMChannel);
    }
    return s;
}

// Stores the value in the peak as well as returning it. A zone that fits its own step takes
// precedence over the step of the pattern, and a null Zone means this one.
double TSCDZone::PeakStepValue(TPeak& Peak, const TSCDZone* Zone) const
{
    if (!Zone)
        Zone = this;
    if (Zone->FMinimizeOptions.Contains(moStep))
        Peak.StepValue = Zone->FStepPower < 0 ? 0 : Zone->FStepParameters[0];
    else if (FSpectrum && FSpectrum->Config().StepFromPattern() && FPattern) {
        // Twice the step at the peak's own channel index, where it has fallen to half its height.
        const double x0 = Relative(Peak, Zone->FChBegin);
        Peak.StepValue = 2 * FPattern->Step(x0 - 1, x0, Peak.FWHMChannel, Peak.Energy, Peak.LineType);
    } else
        Peak.StepValue = 0;
    return Peak.StepValue;
}

void TSCDZone::UpdatePeaksStepValue()
{
    for (const auto& p : FPeaks)
        PeakStepValue(*p, nullptr);
}

// Takes the step from the pattern sections on either side of the strongest peak's energy. One
// section, or one at practically the same energy, is copied as it stands; between two the
// coefficients are interpolated. Without a peak, a pattern or a suitable section the current step
// stays.
void TSCDZone::UpdateStep()
{
    RecalcMaxPeakIdx();
    if (FMaxPeakIdx < 0 || !FPattern)
        return;
    const TPeak& strongest = *FPeaks.Peak(FMaxPeakIdx);
    const double E = strongest.Energy;
    int left = -1, right = -1;
    FPattern->GetSectionsIndexes(E, strongest.LineType, left, right);
    const auto* ls = dynamic_cast<const TPPDPatternSection*>(FPattern->GetPatternSection(left));
    const auto* rs = dynamic_cast<const TPPDPatternSection*>(FPattern->GetPatternSection(right));
    const auto take = [&](const TPPDPatternSection& s) {
        FStepPower = s.StepPower();
        FStepParameters = s.StepParameters();
        FStepParameters.resize(static_cast<std::size_t>(std::max(FStepPower + 1, 0)), 0.0);
    };
    if (!ls && !rs)
        return;
    if (!ls || !rs) {
        take(ls ? *ls : *rs);
        return;
    }
    constexpr double kSameEnergy = 5e-4; // keV
    if (std::fabs(E - ls->Energy) < kSameEnergy) {
        take(*ls);
        return;
    }
    if (std::fabs(E - rs->Energy) < kSameEnergy) {
        take(*rs);
        return;
    }
    if (E <= 0 || ls->Energy <= 0 || rs->Energy <= 0)
        throw std::invalid_argument("Values must be greather then 0");
    const int power = std::max(ls->StepPower(), rs->StepPower());
    const double lnE = std::log(E), lnL = std::log(ls->Energy), lnR = std::log(rs->Energy);
    std::vector<double> params(static_cast<std::size_t>(std::max(power + 1, 0)), 0.0);
    for (int k = 0; k <= power; ++k) {
        // The section of lower degree counts as having zeros for the coefficients it lacks, so
        // both can be combined up to the higher degree.
        const double pl = k <= ls->StepPower() ? ls->StepParameters()[k] : 0;
        const double pr = k <= rs->StepPower() ? rs->StepParameters()[k] : 0;
        // Linear in the logarithm of the energy. Between sections at 100 and 400 keV, a peak at
        // 200 keV lies halfway, as ln 2 separates it from each, so coefficients 0.02 and 0.04 give
        // 0.03.
        params[k] = (pr * (lnE - lnL) + pl * (lnR - lnE)) / (lnR - lnL);
    }
    FStepPower = power;
    FStepParameters = std::move(params);
}

// Sizes the per-channel arrays to the zone, both end channels included, and gives all channels one
// common weight, the inverse of the mean count. Channels 100 to 109 with 2500 counts in total have
// a mean of 250 and a weight of 0.004. A mean that is not positive falls back to 1/3, which avoids
// a division by zero.
void TSCDZone::ReWeights()
{
    FLength = FChEnd - FChBegin + 1;
    const auto n = static_cast<std::size_t>(std::max(FLength, 0));
    for (auto* a : {&FData, &FWeights, &FBgData, &FPeakData, &FDeviations})
        a->resize(n, 0.0);
    double m = 0;
    if (FSpectrum && FLength > 0) {
        for (int ch = FChBegin; ch <= FChEnd; ++ch)
            m += FSpectrum->GetChannel(ch);
        m /= FLength;
    }
    std::fill(FWeights.begin(), FWeights.end(), m > 0 ? 1 / m : 1.0 / 3);
}

void TSCDZone::StrongestMinParameters(const TZone* AZone)
{
    TZone::StrongestMinParameters(AZone);
    const auto* other = dynamic_cast<const TSCDZone*>(AZone);
    if (!other)
        return;
    // The higher degree wins, and the vector grows along with it so that the loop below stays
    // within both vectors.
    if (other->FStepPower > FStepPower) {
        FStepPower = other->FStepPower;
        FStepParameters.resize(static_cast<std::size_t>(FStepPower + 1), 0.0);
    }
    // A zone that fits its own step keeps its coefficients. Otherwise those of the other zone
    // replace them up to the lower of the two degrees, and any higher ones stay.
    if (!FMinimizeOptions.Contains(moStep))
        for (int k = 0; k <= std::min(FStepPower, other->FStepPower); ++k)
            FStepParameters[k] = other->FStepParameters[k];
}

// Settles the step when the zone is added, before the base class handles the change. A configured
// degree of -1 switches the step off ahead of all else. Without automatic update the zone keeps
// its own degree and only the vector is brought to the matching size; otherwise the degree comes
// from the configuration or the step from the pattern.
void TSCDZone::DoZoneChange(TZoneChangeType ChangeType)
{
    if (ChangeType == zcAdd && FSpectrum) {
        const TConfig& cfg = FSpectrum->Config();
        if (cfg.StepDegree() == -1) {
            FStepPower = -1;
            FStepParameters.clear();
        } else if (!FAutoupdateStep) {
            FStepParameters.resize(static_cast<std::size_t>(std::max(FStepPower + 1, 0)), 0.0);
        } else if (!cfg.StepFromPattern()) {
            SetStepPower(cfg.StepDegree());
        } else if (FPattern && FPattern->SectionCount() > 0 && FPeaks.Count() > 0 && FStepPower != -1) {
            UpdateStep();
        }
    }
    TZone::DoZoneChange(ChangeType);
}

// Writes the base zone, the degree, then degree + 1 coefficients. LoadFromStream reads in the same
// order, so the two must change together; degree -1 writes no coefficients.
void TSCDZone::SaveToStream(TStream& Stream) const
{
    TZone::SaveToStream(Stream);
    Stream.WriteInt32(FStepPower);
    for (int k = 0; k <= FStepPower; ++k)
        Stream.WriteDouble(FStepParameters[k]);
}

void TSCDZone::LoadFromStream(TStream& Stream)
{
    TZone::LoadFromStream(Stream);
    const std::int32_t power = Stream.ReadInt32();
    // The lowest valid degree is -1, which stands for an empty coefficient vector.
    if (power < -1)
        throw EZoneError(QStringLiteral("Zone step degree %1 refused").arg(power).toStdString());
    Stream.RequireAvailable(power + 1, sizeof(double), "zone step");
    FStepPower = power;
    FStepParameters.assign(static_cast<std::size_t>(power + 1), 0.0);
    for (double& v : FStepParameters)
        v = Stream.ReadDouble();
}

// ---- designs

void TSCDZone::EndSolve()
{
    // The solution is gone after this, so LinearFit and StepFit copy areas, errors and
    // coefficients out first.
    XMatrix.reset();
    XSolution.reset();
    XdSolution.reset();
}

void TSCDZone::SetBackgroundRows(int x)
{
    double power = 1; // x^k, with 0^0 = 1
    for (int k = 0; k <= FBackFactor; ++k) {
        XMatrix->SetValue(k, x, power);
        power *= x;
    }
}

// One row per unknown and one column per channel: background powers first, then the peaks. Two
// peaks with FBackFactor 1 give four rows, the peaks being rows 2 and 3, and LinearFit reads the
// solution by the same layout. The step with its present coefficients is part of each peak row, so
// it grows with the area and is not fitted here. FPattern must be set.
void TSCDZone::BuildDesignMatrix()
{
    const int peaks = FPeaks.Count();
    Rang = peaks + FBackFactor + 1;
    XMatrix = std::make_unique<TMatrix>(Rang, FLength);
    for (int x = 0; x < FLength; ++x) {
        SetBackgroundRows(x);
        for (int p = 0; p < peaks; ++p) {
            const TPeak& pk = *FPeaks.Peak(p);
            XMatrix->SetValue(FBackFactor + 1 + p, x,
                              FPattern->PatternAndStep(FStepPower, FStepParameters, x, Relative(pk, FChBegin),
                                                       pk.FWHMChannel, pk.Energy, pk.LineType));
        }
    }
}

// Separates the step from the peaks: the peak rows hold the pattern alone, and each step
// coefficient gets a row of its own after them. StepFit checks beforehand that the strongest area
// is not zero, since the step rows are divided by it.
void TSCDZone::BuildStepDesignMatrix()
{
    const int peaks = FPeaks.Count();
    const int steps = std::max(FStepPower + 1, 0);
    Rang = peaks + FBackFactor + 1 + steps;
    XMatrix = std::make_unique<TMatrix>(Rang, FLength);
    const double strongest = FMaxPeakIdx >= 0 ? FPeaks.Peak(FMaxPeakIdx)->Area : 0;
    for (int x = 0; x < FLength; ++x) {
        SetBackgroundRows(x);
        for (int p = 0; p < peaks; ++p) {
            const TPeak& pk = *FPeaks.Peak(p);
            XMatrix->SetValue(FBackFactor + 1 + p, x,
                              FPattern->Pattern(x, Relative(pk, FChBegin), pk.FWHMChannel, pk.Energy, pk.LineType));
        }
        for (int k = 0; k < steps; ++k) {
            double s = 0;
            // All peaks share one step shape, weighted by their areas from before this solve.
            // Areas of 1000 and 250 enter with weights 1 and 0.25.
            for (const auto& pk : FPeaks)
                s += pk->Area / strongest * PatternStepBasis(k, pk->FWHMChannel, Relative(*pk, FChBegin), x);
            XMatrix->SetValue(peaks + FBackFactor + 1 + k, x, s);
        }
    }
}

// Adds to the linear design one position row per peak and a single width row for all peaks. With
// two peaks and FBackFactor 1 the four rows become seven. The rows already filled have to survive
// ReSize.
void TSCDZone::BuildDesignMatrixPosAlone()
{
    if (!FPattern)
        return;
    const int peaks = FPeaks.Count();
    BuildDesignMatrix();
    const int base = Rang;
    Rang = 2 * peaks + FBackFactor + 2;
    XMatrix->ReSize(Rang, FLength);
    for (int x = 0; x < FLength; ++x) {
        double width = 0;
        for (int p = 0; p < peaks; ++p) {
            const TPeak& pk = *FPeaks.Peak(p);
            const auto f = [&](double x0, double w) {
                return FPattern->PatternAndStep(FStepPower, FStepParameters, x, x0, w, pk.Energy, pk.LineType);
            };
            const double x0 = Relative(pk, FChBegin), w = pk.FWHMChannel;
            // Forward difference over 0.1 channel, so the solved coefficient is a shift in
            // channels. The width row below uses a 10% wider peak, which makes its coefficient a
            // relative change: 0.05 stands for widths 5% larger.
            XMatrix->SetValue(base + p, x, pk.Area * (f(x0 + 0.1, w) - f(x0, w)) / 0.1);
            width += pk.Area * (f(x0, 1.1 * w) - f(x0, w)) / 0.1;
        }
        XMatrix->SetValue(base + peaks, x, width);
    }
}

// Like the design above, but the position changes are summed too, so the peaks share one shift and
// one relative change of width, adding two rows however many peaks there are.
void TSCDZone::BuildDesignMatrixPosTogether()
{
    if (!FPattern)
        return;
    BuildDesignMatrix();
    const int base = Rang;
    Rang = base + 2;
    XMatrix->ReSize(Rang, FLength);
    for (int x = 0; x < FLength; ++x) {
        double pos = 0, width = 0;
        for (const auto& pk : FPeaks) {
            const auto f = [&](double x0, double w) {
                return FPattern->PatternAndStep(FStepPower, FStepParameters, x, x0, w, pk->Energy, pk->LineType);
            };
            const double x0 = Relative(*pk, FChBegin), w = pk->FWHMChannel;
            pos += pk->Area * (f(x0 + 0.1, w) - f(x0, w)) / 0.1;
            width += pk->Area * (f(x0, 1.1 * w) - f(x0, w)) / 0.1;
        }
        XMatrix->SetValue(base, x, pos);
        XMatrix->SetValue(base + 1, x, width);
    }
}

// Has a third shared row for stretching the positions, besides the common shift and width.
void TSCDZone::BuildDesignMatrixScale()
{
    if (!FPattern)
        return;
    BuildDesignMatrix();
    const int base = Rang;
    Rang = base + 3;
    XMatrix->ReSize(Rang, FLength);
    for (int x = 0; x < FLength; ++x) {
        double pos = 0, scale = 0, width = 0;
        for (const auto& pk : FPeaks) {
            const auto f = [&](double x0, double w) {
                return FPattern->PatternAndStep(FStepPower, FStepParameters, x, x0, w, pk->Energy, pk->LineType);
            };
            const double x0 = Relative(*pk, FChBegin), w = pk->FWHMChannel;
            pos += pk->Area * (f(x0 + 0.1, w) - f(x0, w)) / 0.1;
            // Moves each peak in proportion to its distance from the start of the zone: at x0 = 50
            // the trial shift is 0.05 channel, at x0 = 10 only 0.01.
            scale += pk->Area * (f(1.001 * x0, w) - f(x0, w)) / 0.001;
            width += pk->Area * (f(x0, 1.1 * w) - f(x0, w)) / 0.1;
        }
        XMatrix->SetValue(base, x, pos);
        XMatrix->SetValue(base + 1, x, scale);
        XMatrix->SetValue(base + 2, x, width);
    }
}

// ---- fits

double TSCDZone::KeVPerChannel() const
{
    // Without a spectrum the result is 0, which makes the energy errors derived from it 0 as well.
    return FSpectrum ? FSpectrum->EnCLbr().keVChannel() : 0;
}

// Solves for areas and background with widths, positions and step held fixed; the searches below
// call it for every trial. Without a pattern it returns -1, the value they test for. Peaks and
// background change only when the solver returns 0, while zcFit is sent in either case.
double TSCDZone::LinearFit()
{
    if (!FPattern)
        return -1;
    BuildDesignMatrix();
    const int code = SolveNormalEquations();
    if (code == 0) {
        const int peaks = FPeaks.Count();
        for (int p = 0; p < peaks; ++p) {
            TPeak& pk = *FPeaks.Peak(p);
            pk.Area = XSolution->GetValue(FBackFactor + 1 + p);
            // XdSolution is used as a squared error; fabs keeps a slightly negative value from
            // turning the root into NaN.
            pk.dArea = std::sqrt(std::fabs(XdSolution->GetValue(FBackFactor + 1 + p)));
        }
        FBackgrCoeff.assign(static_cast<std::size_t>(FBackFactor + 1), 0.0);
        for (int k = 0; k <= FBackFactor; ++k)
            FBackgrCoeff[k] = XSolution->GetValue(k);
        // The chi-square rounded to an integer, at least 1, widens the position error: 2.6 counts
        // as 3, and 1.4 as 1, so a good fit does not shrink the error.
        int n = static_cast<int>(std::nearbyint(FChiSquare));
        if (n < 2)
            n = 1;
        const double kev = KeVPerChannel();
        for (const auto& pk : FPeaks) {
            pk->ChiSquare = FChiSquare;
            // The relative area error, where the added 1 avoids a division by zero. An area of 999
            // with error 50 gives 0.05; with a width of 6 channels the width error is 0.3 and, for
            // n = 1, the position error 0.15.
            const double q = pk->dArea / (std::fabs(pk->Area) + 1);
            pk->dFWHMChannel = q * pk->FWHMChannel;
            pk->dFWHM = q * pk->FWHM;
            pk->dChannel = std::sqrt(static_cast<double>(n)) * q * pk->FWHMChannel / 2;
            pk->dEnergy = kev * pk->dChannel;
        }
    }
    EndSolve();
    DoZoneChange(zcFit);
    return FChiSquare;
}

// Fits areas, background and step coefficients in one solve, with widths and positions fixed. On
// failure it returns false before any area or coefficient is replaced.
bool TSCDZone::StepFit()
{
    if (!FPattern)
        return false;
    RecalcMaxPeakIdx();
    // The step rows are scaled by the strongest peak's area; without one they are undefined.
    if (FMaxPeakIdx < 0 || FPeaks.Peak(FMaxPeakIdx)->Area == 0)
        return false;
    // Kept from before the solve, because the step rows were scaled with this area and the new
    // areas overwrite it below.
    const double strongest = FPeaks.Peak(FMaxPeakIdx)->Area;
    BuildStepDesignMatrix();
    if (SolveNormalEquations() != 0) {
        EndSolve();
        return false;
    }
    const int peaks = FPeaks.Count();
    for (int p = 0; p < peaks; ++p) {
        TPeak& pk = *FPeaks.Peak(p);
        pk.Area = XSolution->GetValue(FBackFactor + 1 + p);
        pk.dArea = std::sqrt(std::fabs(XdSolution->GetValue(FBackFactor + 1 + p)));
    }
    FBackgrCoeff.assign(static_cast<std::size_t>(FBackFactor + 1), 0.0);
    for (int k = 0; k <= FBackFactor; ++k)
        FBackgrCoeff[k] = XSolution->GetValue(k);
    // The solved value belongs to a row scaled to the strongest peak. Dividing by that area gives
    // the coefficient per unit area that StepModel multiplies by each peak's area.
    for (int k = 0; k <= FStepPower; ++k)
        FStepParameters[k] = XSolution->GetValue(peaks + FBackFactor + 1 + k) / strongest;
    for (const auto& pk : FPeaks) {
        pk->ChiSquare = FChiSquare;
        if (!FStepParameters.empty())
            pk->StepValue = FStepParameters[0];
    }
    EndSolve();
    DoZoneChange(zcFit);
    return true;
}

// Widths holds the widths from the start of the search, in the order of FPeaks, so trial factors
// do not pile up on each other. Only the channel widths change here.
void TSCDZone::ScaleWidths(const std::vector<double>& Widths, double Factor)
{
    for (int p = 0; p < FPeaks.Count(); ++p)
        FPeaks.Peak(p)->FWHMChannel = Factor * Widths[p];
}

bool TSCDZone::FitAtScale(const std::vector<double>& Widths, double Factor, bool WithStep, double& Chi)
{
    ScaleWidths(Widths, Factor);
    if (WithStep) {
        if (!StepFit())
            return false;
    } else if (LinearFit() < 0) {
        return false;
    }
    Chi = FChiSquare;
    return true;
}

// Searches for one factor common to all widths, which keeps their ratios. It fits at 1/1.1, 1 and
// 1.1, moves the three points towards the lower chi-square until the middle one is lowest, and
// takes the vertex of the parabola through them. WithStep refits the step at every trial.
bool TSCDZone::FitWidthScaleImpl(bool WithStep)
{
    if (!FPattern)
        return false;
    std::vector<double> widths;
    for (const auto& p : FPeaks)
        widths.push_back(p->FWHMChannel);
    const double q = kWidthStep;
    double s[3] = {1 / q, 1, q};
    double y[3];
    for (int i = 0; i < 3; ++i)
        if (!FitAtScale(widths, s[i], WithStep, y[i]))
            return false;
    double a = 1;
    for (;;) {
        if (y[0] >= y[1] && y[1] <= y[2]) {
            double best = q;
            if (!ParabolaVertex(best, s[0], s[1], s[2], y[0], y[1], y[2]))
                best = q;
            ScaleWidths(widths, best);
            // The trials touched only the channel widths, so the energy widths are brought into
            // line once the factor is settled.
            if (FSpectrum)
                for (const auto& p : FPeaks)
                    p->FWHM = EnergyWidthOfChannels(*FSpectrum, p->FWHMChannel, p->Channel);
            // One more solve at the chosen factor, so that areas and background belong to the
            // final widths and not to the last trial.
            if (WithStep)
                return StepFit() && FChiSquare > 0;
            return LinearFit() > 0;
        }
        if (y[1] <= y[0]) {
            a *= q;
            if (a > kMaxWidthFactor)
                return false;
            // Two of the three points are reused, so a move costs a single fit. Chi-squares 5, 4,
            // 3 move the factors from 0.91, 1, 1.1 to 1, 1.1, 1.21.
            s[0] = s[1];
            y[0] = y[1];
            s[1] = s[2];
            y[1] = y[2];
            s[2] = q * a;
            if (!FitAtScale(widths, s[2], WithStep, y[2]))
                return false;
        } else {
            a /= q;
            if (a < kMinWidthFactor)
                return false;
            s[2] = s[1];
            y[2] = y[1];
            s[1] = s[0];
            y[1] = y[0];
            s[0] = a / q;
            if (!FitAtScale(widths, s[0], WithStep, y[0]))
                return false;
        }
        DoZoneChange(zcMinimize);
    }
}

bool TSCDZone::FitWidthScale()
{
    return FitWidthScaleImpl(false);
}

bool TSCDZone::FitWidthScaleWithStep()
{
    return FitWidthScaleImpl(true);
}

// Moves one peak and solves again for the areas of all peaks and the background, so the chi-square
// compared is the best for that position.
bool TSCDZone::FitAtPosition(TPeak& Peak, double Channel, double& Chi)
{
    Peak.Channel = Channel;
    Chi = LinearFit();
    return Chi >= 0;
}

// Refines the position of one peak while the others stay in place. A found minimum also updates
// the energy and the errors; otherwise the peak goes to the middle point of the search and the
// result is false.
bool TSCDZone::FitPeakPosition(int PeakIdx)
{
    TPeak* peak = FPeaks.Peak(PeakIdx);
    if (!peak || !FPattern)
        return false;
    const double c = peak->Channel;
    // The search step is the position error from the last fit. It has to be computed before the
    // trials, since LinearFit overwrites the area, its error and the chi-square. Chi-square 4,
    // area 999 with error 50 and width 6 give 2 * 0.05 * 3 = 0.3 channel.
    const double sigma =
        std::sqrt(std::fabs(peak->ChiSquare)) * peak->dArea / (std::fabs(peak->Area) + 1) * peak->FWHMChannel / 2;
    double h = std::min(sigma, peak->FWHMChannel / 2);
    // Written as a negated comparison so that a NaN also ends up at the smallest step.
    if (!(h > kMinPositionStep))
        h = kMinPositionStep;
    double x[3] = {c - h, c, c + h};
    double y[3];
    const auto giveUp = [&]() {
        peak->Channel = x[1];
        return false;
    };
    for (int i = 0; i < 3; ++i)
        if (!FitAtPosition(*peak, x[i], y[i]))
            return giveUp();
    // The search moves the three points by h towards the lower chi-square until they bracket a
    // minimum. It gives up when the next point would leave the zone or after as many moves as take
    // it one peak width away (at least kMaxPositionMoves): a peak that far off is not this peak.
    const int maxMoves =
        std::max(kMaxPositionMoves, static_cast<int>(std::ceil(std::fabs(peak->FWHMChannel) / h)));
    for (int moves = 0;; ++moves) {
        if (y[0] >= y[1] && y[1] <= y[2]) {
            double best = x[1];
            // Where the three points give no usable vertex, the middle one is kept, which is the
            // lowest of them.
            if (!ParabolaVertex(best, x[0], x[1], x[2], y[0], y[1], y[2]))
                best = x[1];
            peak->Channel = best;
            peak->dChannel = std::sqrt(std::fabs(y[1])) * peak->dArea / (std::fabs(peak->Area) + 1) *
                             peak->FWHMChannel / 2;
            if (FSpectrum) {
                peak->Energy = ChannelToEnergy(&FSpectrum->EnCLbr(), best);
                peak->dEnergy = KeVPerChannel() * peak->dChannel;
            }
            return LinearFit() > 0;
        }
        const bool right = y[1] <= y[0];
        const double next = right ? x[2] + h : x[0] - h;
        // Tested before the fit, so no trial is made with the peak outside the zone.
        if (moves >= maxMoves || PeakChannelIndex(next) < FChBegin || PeakChannelIndex(next) > FChEnd) {
            LinearFit();
            return giveUp();
        }
        if (right) {
            x[0] = x[1], y[0] = y[1];
            x[1] = x[2], y[1] = y[2];
            x[2] = next;
            if (!FitAtPosition(*peak, x[2], y[2]))
                return giveUp();
        } else {
            x[2] = x[1], y[2] = y[1];
            x[1] = x[0], y[1] = y[0];
            x[0] = next;
            if (!FitAtPosition(*peak, x[0], y[0]))
                return giveUp();
        }
        DoZoneChange(zcMinimize);
    }
}

// Refines the peaks one after another and repeats, because moving one peak shifts the best place
// of its neighbours. The result of a single peak is not looked at, so one failed search does not
// stop the others.
bool TSCDZone::FitPositions()
{
    if (!FPattern || LinearFit() < 0)
        return false;
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        // LinearFit gives all peaks the same chi-square, so the first one can speak for the zone.
        const double remembered = FPeaks.Count() > 0 ? FPeaks.Peak(0)->ChiSquare : FChiSquare;
        for (int p = 0; p < FPeaks.Count(); ++p)
            FitPeakPosition(p);
        // Replaces the errors left by LinearFit, which used the rounded chi-square of at least 1.
        // Here it enters unrounded: for 0.25 the factor is 0.5 instead of 1.
        for (const auto& pk : FPeaks)
            pk->dChannel = std::sqrt(std::fabs(pk->ChiSquare)) * pk->dArea / (std::fabs(pk->Area) + 1) *
                           pk->FWHMChannel / 2;
        if (std::fabs(remembered - FChiSquare) < kChiTolerance)
            break;
    }
    return true;
}

// Repeats the chosen refinements in a fixed order, widths, positions, then step, until the
// chi-square settles. WithStep affects only the width search; FitPositions keeps the step as it
// is. The result is that of the last refinement run in the last pass, and false when none of the
// three options is set.
bool TSCDZone::MinimizeImpl(bool WithStep)
{
    if (FPeaks.Count() == 0)
        return false;
    bool result = false;
    const auto strongestChi = [&]() {
        // Determined anew each time, as the fits change the areas and another peak may have become
        // the strongest.
        RecalcMaxPeakIdx();
        return FMaxPeakIdx >= 0 ? FPeaks.Peak(FMaxPeakIdx)->ChiSquare : FChiSquare;
    };
    for (int pass = 0; pass <= kMaxPasses - 1; ++pass) {
        const double before = strongestChi();
        result = false;
        if (FMinimizeOptions.Contains(moFWHM))
            result = WithStep ? FitWidthScaleWithStep() : FitWidthScale();
        if (FMinimizeOptions.Contains(moPosition))
            result = FitPositions();
        if (FMinimizeOptions.Contains(moStep))
            result = StepFit();
        if (std::fabs(strongestChi() - before) < kChiTolerance)
            break;
    }
    return result;
}

bool TSCDZone::Minimize()
{
    return MinimizeImpl(false);
}

bool TSCDZone::MinimizeWithStep()
{
    return MinimizeImpl(true);
}

// Hands the zone to FitSingleZoneUf when the spectrum's pattern has at least one section. Only a
// positive result counts as a fit; otherwise the stored chi-square stays and no zcFit is sent from
// here.
bool TSCDZone::EngineFit()
{
    UpdateCanYeldsRatio();
    double value = -1;
    if (FSpectrum && FSpectrum->PeakPattern() && FSpectrum->PeakPattern()->SectionCount() > 0) {
        value = FitSingleZoneUf(FSpectrum, this);
    }
    if (value > 0) {
        FChiSquare = value;
        FDoneFitting = true;
        DoZoneChange(zcFit);
    }
    return value > 0;
}

// Translates the options of the zone into options per peak for the engine. Peaks with nuclide
// lines move together and the others alone, while a peak already marked to go alone keeps that
// mark. Switching an option off for the zone removes both forms of it from each peak.
void TSCDZone::SetFitPeakOptions()
{
    std::vector<QString> names;
    for (const auto& p : FPeaks) {
        TFitPeakOptions& o = p->fitPeakOptions;
        const bool identified = p->LinesCount() > 0;
        if (!FMinimizeOptions.Contains(moPosition)) {
            o.Exclude(fpoPosAlone);
            o.Exclude(fpoPosTogether);
        } else if (!o.Contains(fpoPosAlone)) {
            o.Include(identified ? fpoPosTogether : fpoPosAlone);
        }
        if (!FMinimizeOptions.Contains(moFWHM)) {
            o.Exclude(fpoFwAlone);
            o.Exclude(fpoFwTogether);
        } else if (!o.Contains(fpoFwAlone)) {
            o.Include(fpoFwTogether);
        }
        if (!identified) {
            p->fitIdfPeakGroup = 0;
            continue;
        }
        const QString name = p->GetNuclideLine(0).NuclideName;
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) {
            names.push_back(name);
            it = names.end() - 1;
        }
        // Groups are numbered from 1 in the order the nuclides first appear, and 0 means no
        // nuclide. Peaks of Co-60, none, Cs-137 and Co-60 get 1, 0, 2, 1; without FGroupByNucl
        // they get 1, 0, 1, 1.
        p->fitIdfPeakGroup = FGroupByNucl ? static_cast<int>(it - names.begin()) + 1 : 1;
    }
}

// Entry point of the fit, which picks one method from the options. With none set, only areas and
// background are solved. moLinear takes precedence and leads to the engine, even when moStep is
// set too; after that moStep decides whether the width search refits the step.
bool TSCDZone::FitZone()
{
    FDoneFitting = false;
    // A zone needs a pattern, a peak, positive counts and more channels than the first peak is
    // wide; otherwise it returns without touching the peaks.
    if (FPeaks.Count() == 0 || Counts() <= 0 || FLength <= FPeaks.Peak(0)->FWHMChannel || !FPattern)
        return false;
    bool ok;
    if (FMinimizeOptions.IsEmpty()) {
        ok = LinearFit() > 0;
    } else {
        SetFitPeakOptions();
        if (FMinimizeOptions.Contains(moLinear))
            ok = EngineFit();
        else if (FMinimizeOptions.Contains(moStep))
            ok = MinimizeWithStep();
        else
            ok = Minimize();
    }
    if (ok) {
        // Step values are refreshed before UpdateSpectrumPeaks and only after a successful fit.
        UpdatePeaksStepValue();
        UpdateSpectrumPeaks();
    }
    return ok;
}
