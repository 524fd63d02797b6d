// The fit zone: bounds, counts and weights, own peaks, change handlers, copies and the stream
// record shared by every zone.

#include "LSpectrumZones.h"

#include "LMatrixDin.h"
#include "LPattern.h"
#include "LSpectrum.h"

#include "BinaryStream.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Every zone's own library is created under this name; FillNucLibrary puts its nuclides there.
const QString kTempResults = QStringLiteral("Temp results");

// Writes a 32-bit count and then the values, the layout ReadArray expects.
void WriteArray(TStream& Stream, const std::vector<double>& Values)
{
    Stream.WriteInt32(static_cast<std::int32_t>(Values.size()));
    for (double v : Values)
        Stream.WriteDouble(v);
}

// Reads what WriteArray wrote. The count is checked before the vector is sized from it, so a
// damaged record is refused before memory is claimed for it. A count of zero gives an empty array.
std::vector<double> ReadArray(TStream& Stream, const char* what)
{
    const std::int32_t n = Stream.ReadInt32();
    if (n < 0)
        throw EZoneError(std::string("Negative count of zone ") + what + " in the stream");
    Stream.RequireAvailable(n, sizeof(double), what);
    std::vector<double> values(static_cast<std::size_t>(n));
    for (double& v : values)
        v = Stream.ReadDouble();
    return values;
}

} // namespace

// Both bounds belong to the zone, so channels 10 to 14 give a length of 5. Reversed bounds give a
// length of zero or less, and the arrays are then empty. The arrays hold zeros until CheckZone
// fills them from a spectrum.
TZone::TZone(int AChBegin, int AChEnd)
    : FChBegin(AChBegin), FChEnd(AChEnd), FLength(AChEnd - AChBegin + 1),
      FLibrary(std::make_unique<TLibrary>(kTempResults))
{
    const auto n = static_cast<std::size_t>(std::max(FLength, 0));
    for (auto* a : {&FData, &FWeights, &FBgData, &FPeakData, &FDeviations})
        a->assign(n, 0.0);
}

TZone::~TZone() = default;

// Null while the zone has no spectrum, so callers test the result before using any setting.
const TConfig* TZone::Config() const
{
    return FSpectrum ? &FSpectrum->Config() : nullptr;
}

// The previous degree is replaced only on a real change: setting the same value twice keeps the
// older one remembered.
void TZone::SetBackFactor(int Value)
{
    if (Value != FBackFactor) {
        FPrevBackFactor = FBackFactor;
        FBackFactor = Value;
    }
}

// The length comes from FBackFactor, so the degree has to be set first. With degree 2 there are
// three coefficients: a shorter input leaves the rest zero, a longer one is cut.
void TZone::SetBackgrCoeff(const std::vector<double>& Value)
{
    FBackgrCoeff.assign(static_cast<std::size_t>(FBackFactor + 1), 0.0);
    for (std::size_t k = 0; k < FBackgrCoeff.size() && k < Value.size(); ++k)
        FBackgrCoeff[k] = Value[k];
}

// Remembers one earlier set for RevertMinimizeOptions. Unlike SetBackFactor it does so on every
// call, even when the options are unchanged.
void TZone::SetMinimizeOptions(TMinimizeOptions Value)
{
    FPrevMinimizeOptions = FMinimizeOptions;
    FMinimizeOptions = Value;
}

// The remembered set stays as it is, so a second call in a row changes nothing.
void TZone::RevertMinimizeOptions()
{
    FMinimizeOptions = FPrevMinimizeOptions;
}

// Each channel is rounded by itself before it is added, because background-subtracted data need
// not be whole numbers. The sum is 64-bit, so that large channels cannot overflow it.
std::int64_t TZone::Counts() const
{
    std::int64_t sum = 0;
    for (double v : FData)
        sum += static_cast<std::int64_t>(std::nearbyint(v));
    return sum;
}

// Brings the length, data and weights into line with the current bounds; it has to run after a
// bound has moved. The background, peak and deviation arrays are only resized: values already
// there stay at their old offsets until they are computed again.
void TZone::CheckZone()
{
    FLength = FChEnd - FChBegin + 1;
    const auto n = static_cast<std::size_t>(std::max(FLength, 0));
    for (auto* a : {&FData, &FWeights, &FBgData, &FPeakData, &FDeviations})
        a->resize(n, 0.0);
    if (!FSpectrum)
        return;
    const bool subtracted = FSpectrum->ChannelsSubtracted();
    for (int x = 0; x < FLength; ++x) {
        const int ch = FChBegin + x;
        // A channel outside the spectrum gets weight zero, so it adds nothing to the weighted sums
        // of the fit.
        if (ch < 0 || ch >= FSpectrum->Size()) {
            FData[x] = 0;
            FWeights[x] = 0;
        } else if (subtracted) {
            FData[x] = FSpectrum->GetSubData(ch);
            FWeights[x] = FSpectrum->GetSubWeights(ch);
        } else {
            FData[x] = FSpectrum->GetChannel(ch);
            FWeights[x] = FSpectrum->GetWeights(ch);
        }
    }
}

// Moves one edge to channel ACnt and tells the handlers. In a zone 100 to 110, a left edge asked
// to go to 115 stops at 109. Only the bound moves here; FLength and the arrays follow when
// CheckZone runs. Clearing FDoneFitting keeps CalcDeviations from using the old model.
void TZone::ChangeZone(int ACnt, TZoneEdge AZoneEdge)
{
    FDoneFitting = false;
    // The zone keeps at least two channels and stays within the spectrum.
    const int last = FSpectrum ? FSpectrum->Size() - 1 : std::max(FChEnd, ACnt);
    if (AZoneEdge == zeLeft)
        FChBegin = std::max(0, std::min(ACnt, FChEnd - 1));
    else if (AZoneEdge == zeRight)
        FChEnd = std::min(last, std::max(ACnt, FChBegin + 1));
    DoZoneChange(zcResize);
}

// Moves an edge by Delta channels, outwards when positive, then refills the arrays and peaks
// without calling the handlers. A step that would leave fewer than three channels is ignored, not
// shortened: for 100 to 110, a left Delta of -8 gives 108 to 110, while -9 changes nothing.
void TZone::Resize(int Delta, TZoneEdge AZoneEdge)
{
    const int last = FSpectrum ? FSpectrum->Size() - 1 : FChEnd + std::max(Delta, 0);
    if (AZoneEdge == zeLeft) {
        const int b = FChBegin - Delta;
        if (b < FChEnd - 1)
            FChBegin = std::max(0, b);
    } else if (AZoneEdge == zeRight) {
        const int e = FChEnd + Delta;
        if (FChBegin + 1 < e)
            FChEnd = std::min(last, e);
    }
    CheckZone();
    UpdateZonePeaks();
}

// Searches from ABeg up to but not including AEnd, after both are limited to the zone. Idx is an
// offset from FChBegin, not a channel. The first of equal maxima wins; when no count is above
// zero, Idx is -1 and the result 0.
double TZone::GetMaxCount(int ABeg, int AEnd, int& Idx) const
{
    ABeg = std::max(ABeg, FChBegin);
    AEnd = std::min(AEnd, FChEnd);
    Idx = -1;
    double best = 0;
    for (int ch = ABeg; ch < AEnd; ++ch) {
        const int x = ch - FChBegin;
        if (x < 0 || x >= static_cast<int>(FData.size()))
            continue;
        if (FData[x] > best) {
            best = FData[x];
            Idx = x;
        }
    }
    return Idx < 0 ? 0 : best;
}

// The zone keeps its own copy, so later changes to the argument do not reach it. The new peak may
// be the largest, hence the recalculation.
void TZone::AddPeak(const TPeak& Peak)
{
    FPeaks.Add(TPeak::Copy(Peak));
    RecalcMaxPeakIdx();
}

// FMaxPeakIdx is a position in FPeaks and goes stale whenever that list changes, so the methods
// that add or remove peaks call this afterwards.
void TZone::RecalcMaxPeakIdx()
{
    FMaxPeakIdx = FPeaks.Count() > 0 ? GetMaxPeakIndex() : -1;
}

// A single peak is returned without looking at the bounds, its owner or its area. Among several,
// only this zone's own peaks with a positive area, strictly between the bounds, compete; the first
// of equal areas wins, and -1 means that none qualified.
int TZone::GetMaxPeakIdxBounds(int Left, int Right) const
{
    const int n = FPeaks.Count();
    if (n < 2)
        return n == 1 ? 0 : -1;
    int best = -1;
    for (int i = 0; i < n; ++i) {
        const TPeak* p = FPeaks.Peak(i);
        // A peak's channel is a channel number, one above the index of the channel it lies in.
        const double at = PeakChannelIndex(p->Channel);
        if (at > Left && at < Right && p->ZoneIdx == FZoneId && p->Area > 0 &&
            (best < 0 || p->Area > FPeaks.Peak(best)->Area))
            best = i;
    }
    return best;
}

int TZone::GetMaxPeakIndex() const
{
    return GetMaxPeakIdxBounds(FChBegin, FChEnd);
}

// Removes the peaks from the spectrum's list as well, including those UpdateZonePeaks brought in
// from neighbouring zones. The loop runs backwards so that a deletion does not shift the positions
// still to be visited, and the handlers run once, when both lists are done.
void TZone::ClearPeaks()
{
    for (int i = FPeaks.Count() - 1; i >= 0; --i) {
        if (FSpectrum) {
            TPeaksList& sp = FSpectrum->Peaks();
            const int idx = sp.IByIndex(FPeaks.Peak(i)->PeakId);
            if (idx >= 0)
                sp.Delete(idx);
        }
        FPeaks.Delete(i);
    }
    FMaxPeakIdx = -1;
    if (FSpectrum)
        FSpectrum->RunPeaksHandlers();
}

// Drops copies of peaks owned by other zones and leaves the spectrum's list alone. Zid of -1 drops
// all of them, otherwise those whose owner's id is Zid or higher: in zone 3 with Zid 5, owners 2,
// 3, 5 and 6 leave 2 and 3.
void TZone::RemovePeaks(int Zid)
{
    for (int i = FPeaks.Count() - 1; i >= 0; --i) {
        const int z = FPeaks.Peak(i)->ZoneIdx;
        if (z != FZoneId && (Zid == -1 || z >= Zid))
            FPeaks.Delete(i);
    }
    RecalcMaxPeakIdx();
}

// FPeaks also holds peaks that neighbouring zones own; these and summation lines are left out of
// the count.
int TZone::OwnPeakCount() const
{
    int n = 0;
    for (const auto& p : FPeaks)
        if (p->ZoneIdx == FZoneId && p->LineType != lnSummation)
            ++n;
    return n;
}

// The list is created on first use. Duplicates are not filtered, so a handler added twice is
// called twice.
void TZone::AddZoneChangeHandler(const TZoneChangeEvent& Handler)
{
    if (!FZoneChangeHandlers)
        FZoneChangeHandlers = std::make_unique<std::vector<TZoneChangeEvent>>();
    if (Handler.Assigned())
        FZoneChangeHandlers->push_back(Handler);
}

// Takes out one matching entry per call and frees the list once it is empty.
void TZone::RemoveZoneChangeHandler(const TZoneChangeEvent& Handler)
{
    if (!FZoneChangeHandlers)
        return;
    auto& list = *FZoneChangeHandlers;
    const auto it = std::find(list.begin(), list.end(), Handler);
    if (it != list.end())
        list.erase(it);
    if (list.empty())
        FZoneChangeHandlers.reset();
}

// The deviations are computed before the handlers run, so that after a fit they see current
// values. A change other than zcFit and zcMinimize is reported to the spectrum even when the zone
// has no handlers.
void TZone::DoZoneChange(TZoneChangeType ChangeType)
{
    if (ChangeType == zcFit)
        CalcDeviations();
    if (FSpectrum && ChangeType != zcFit && ChangeType != zcMinimize)
        FSpectrum->NoteActivityChange(ascZoneEdge);
    if (!FZoneChangeHandlers)
        return;
    // A handler may change the handler list (a deletion handler may remove itself): the call goes to
    // the handlers present when the notification started.
    const std::vector<TZoneChangeEvent> handlers = *FZoneChangeHandlers;
    // A handler removed by an earlier one during this round is still called.
    for (const TZoneChangeEvent& h : handlers)
        h(this, ChangeType);
}

// The deviation is the data minus the model, scaled by the square root of the weight: with weight
// 0.04, 125 counts against a model of 100 give 0.2 x 25 = 5. Does nothing until a fit has
// succeeded, as there is no model to compare with.
void TZone::CalcDeviations()
{
    if (!FDoneFitting)
        return;
    FDeviations.resize(static_cast<std::size_t>(std::max(FLength, 0)), 0.0);
    for (int x = 0; x < FLength && x < static_cast<int>(FData.size()); ++x) {
        const double model = PeaksModel(x) + StepModel(x) + BackgroundModel(x);
        // A negative weight counts as zero, since its square root would make the deviation and the
        // extremes not a number.
        const double d = std::sqrt(std::max(FWeights[x], 0.0)) * (FData[x] - model);
        FDeviations[x] = d;
        if (x == 0) {
            FMaxDev = d;
            FMinDev = d;
        } else if (d > FMaxDev)
            FMaxDev = d;
        else if (d < FMinDev)
            FMinDev = d;
    }
}

// Weighted linear least squares. Row i of XMatrix holds the shape of unknown i over the zone's
// channels; the caller must have set Rang and XMatrix, and the data and weights must match
// FLength. Returns the solver's code, where 0 is success.
int TZone::SolveNormalEquations()
{
    const int n = Rang;
    TMatrix normal(n + 1, n);
    TVector rhs(n);
    for (int i = 0; i < n; ++i) {
        // The matrix is symmetric, so only the half from the diagonal on is filled.
        for (int a = i; a < n; ++a) {
            double s = 0;
            for (int j = 0; j < FLength; ++j)
                s += XMatrix->GetValue(i, j) * XMatrix->GetValue(a, j) * FWeights[j];
            normal.SetValue(i, a, s);
        }
        double r = 0;
        for (int j = 0; j < FLength; ++j)
            r += XMatrix->GetValue(i, j) * FData[j] * FWeights[j];
        rhs.SetValue(i, r);
    }
    // Replaced before solving, so a failed solve also discards the previous solution.
    XSolution = std::make_unique<TVector>(n);
    XdSolution = std::make_unique<TVector>(n);
    const int code = CholeskySolve(normal, rhs, *XSolution, XdSolution.get(), true);
    if (code != 0) {
        // A negative value marks the failure; ErrorArea turns it into a very large error.
        FChiSquare = -1;
    } else {
        FChiSquare = CalcChiSquare();
        FDoneFitting = true;
    }
    return code;
}

// Mean weighted squared miss per channel, so XSolution must be solved first. The divisor is the
// number of channels, not reduced by the number of unknowns: three channels of weight 1 missing by
// 1, 0 and 2 give 5/3.
double TZone::CalcChiSquare() const
{
    double s = 0;
    for (int j = 0; j < FLength; ++j) {
        double m = 0;
        for (int k = 0; k < Rang; ++k)
            m += XMatrix->GetValue(k, j) * XSolution->GetValue(k);
        s += FWeights[j] * (m - FData[j]) * (m - FData[j]);
    }
    return FLength > 0 ? s / FLength : 0;
}

// Raises this zone's settings to cover both zones: the higher background degree and the union of
// the options. The fields are set directly, so the remembered previous values stay untouched.
void TZone::StrongestMinParameters(const TZone* AZone)
{
    if (!AZone)
        return;
    if (AZone->FBackFactor > FBackFactor)
        FBackFactor = AZone->FBackFactor;
    TMinimizeOptions sum = FMinimizeOptions;
    for (TMinimizeOption o : {moFWHM, moPosition, moStep, moLinear, moYeld})
        if (AZone->FMinimizeOptions.Contains(o))
            sum.Include(o);
    FMinimizeOptions = sum;
}

// A zone is short when it is narrower than one peak with its configured edges, or has fewer
// channels than the fit asks for. Two peaks with free positions and a free width need 8 + 2 + 2 +
// 1 = 13 channels, so 12 are too few. Without a configuration the answer is false.
bool TZone::ShortZone() const
{
    const TConfig* cfg = Config();
    if (!cfg)
        return false;
    const double fwn = FSpectrum->GetFWN(FChEnd);
    if (FLength < fwn * (cfg->PeakLeftEdge() + cfg->PeakRightEdge()))
        return true;
    const int n = FPeaks.Count();
    const int need = 8 + n + (FMinimizeOptions.Contains(moPosition) ? n : 0) +
                     (FMinimizeOptions.Contains(moFWHM) ? 1 : 0) + (FMinimizeOptions.Contains(moStep) ? 1 : 0);
    return FLength < need;
}

// A figure for comparing fits, smaller being better. A failed fit gets 1e22, so it loses to any
// ordinary one. Chi-square 4 with area errors 3 and 4 gives sqrt(4 x 25) = 10; without peaks,
// chi-square itself is used.
double TZone::ErrorArea() const
{
    if (FChiSquare <= 0)
        return 1e22;
    if (FPeaks.Count() == 0)
        return FChiSquare;
    double s = 0;
    for (const auto& p : FPeaks)
        s += p->dArea * p->dArea;
    return std::sqrt(FChiSquare * s);
}

// Sums the spectrum's channels directly, both bounds included, so the result does not depend on
// FData. The error is multiplied by the configured Sigma: 400 counts at Sigma 2 give 20 x 2 = 40.
void TZone::CalcAreaAndError(double& Area, double& dArea) const
{
    Area = 0;
    dArea = 0;
    if (!FSpectrum)
        return;
    const int sigma = FSpectrum->Config().Sigma();
    if (!FSpectrum->ChannelsSubtracted()) {
        for (int ch = FChBegin; ch <= FChEnd; ++ch)
            Area += FSpectrum->GetChannel(ch);
        dArea = std::sqrt(std::fabs(Area)) * sigma;
        return;
    }
    // The variance of a net count is its gross count plus the subtracted background.
    double var = 0;
    for (int ch = FChBegin; ch <= FChEnd; ++ch) {
        const double s = FSpectrum->GetSubData(ch);
        Area += s;
        // The background is gross minus net, so gross plus background is twice the gross minus the
        // net: gross 100 and net 70 give 130, that is 100 + 30.
        var += 2.0 * FSpectrum->GetChannel(ch) - s;
    }
    dArea = std::sqrt(std::fabs(var)) * sigma;
}

// Carries the zone's peak values back to the spectrum's peaks, matched by PeakId. A peak the
// spectrum no longer has is skipped, not added again.
void TZone::UpdateSpectrumPeaks()
{
    if (!FSpectrum)
        return;
    TPeaksList& sp = FSpectrum->Peaks();
    for (const auto& own : FPeaks) {
        TPeak* target = sp.GetPeakByIndex(own->PeakId);
        if (!target)
            continue;
        own->CopyTo(target);
        if (FDoneFitting && own->PeakState == psInvalid)
            own->PeakState = psValid;
    }
}

// Channel and energy widths are put back together, so that the two stay in step.
void TZone::RestoreOrgWidths()
{
    for (const auto& p : FPeaks) {
        p->FWHMChannel = p->OrgFWHMChannel;
        p->dFWHMChannel = p->OrgdFWHMChannel;
        p->FWHM = p->OrgFWHM;
        p->dFWHM = p->OrgdFWHM;
    }
}

// True when the spectrum uses intensity ratios and at least one peak has exactly one line
// assigned.
void TZone::UpdateCanYeldsRatio()
{
    FCanYeldsRatio = false;
    if (!FSpectrum || !FSpectrum->UseIntensityRatio())
        return;
    for (const auto& p : FPeaks)
        if (p->LinesCount() == 1)
            FCanYeldsRatio = true;
}

// Adds up areas, errors and yields per nuclide and stores the quotients: areas 300 and 100 with
// yields 30 and 10 give 400 / 40 = 10. A peak with several lines counts its whole area for each of
// them.
void TZone::FillNucLibrary()
{
    struct Sums {
        double Area = 0, dArea = 0, Yeld = 0;
    };
    std::vector<QString> order;
    std::map<QString, Sums> sums;
    for (const auto& p : FPeaks)
        for (int l = 0; l < p->LinesCount(); ++l) {
            const TNuclideLineRef ref = p->GetNuclideLine(l);
            // Tested before the lookup below, which creates the entry. The separate list keeps the
            // order of first appearance, as the map sorts by name.
            if (!sums.contains(ref.NuclideName))
                order.push_back(ref.NuclideName);
            Sums& s = sums[ref.NuclideName];
            s.Area += p->Area;
            s.dArea += p->dArea;
            s.Yeld += ref.NuclideLine->Yeld;
        }
    if (!FSpectrum || FSpectrum->LiveTime() <= 0)
        return;
    for (const QString& name : order) {
        const Sums& s = sums[name];
        // A nuclide without yield is left out, which also avoids dividing by zero.
        if (s.Yeld > 0)
            FLibrary->AddNuclide(std::make_unique<TLibNuclide>(name, s.Area / s.Yeld, s.dArea / s.Yeld));
    }
}

// Rebuilds the zone's copies from the spectrum's peaks. Values held only in the old copies are
// lost, so fitted results have to go through UpdateSpectrumPeaks first. Peaks without an owner
// inside the bounds are claimed before the selection, so that it finds them.
void TZone::UpdateZonePeaks()
{
    FPeaks.Clear();
    if (!FSpectrum) {
        FMaxPeakIdx = -1;
        return;
    }
    TPeaksList& sp = FSpectrum->Peaks();
    const TZonesList& zones = FSpectrum->Zones();
    for (const auto& p : sp)
        if (p->ZoneIdx == -1 && FChBegin <= PeakChannelIndex(p->Channel) && PeakChannelIndex(p->Channel) <= FChEnd)
            p->ZoneIdx = FZoneId;
    for (const auto& p : sp) {
        bool belongs = p->ZoneIdx == FZoneId || p->LeftZoneIdx == FZoneId || p->RightZoneIdx == FZoneId;
        // A peak can span several zones, and a zone between its outermost ones takes part too:
        // with a left zone 10 to 20 and a right zone 60 to 70, zone 30 to 40 belongs. Where one
        // side is not set, the owner stands in for it.
        if (!belongs && p->ZoneIdx != -1 && (p->LeftZoneIdx != -1 || p->RightZoneIdx != -1)) {
            const TZone* left = zones.GetZoneById(p->LeftZoneIdx != -1 ? p->LeftZoneIdx : p->ZoneIdx);
            const TZone* right = zones.GetZoneById(p->RightZoneIdx != -1 ? p->RightZoneIdx : p->ZoneIdx);
            belongs = left && right && left->ChBegin() <= FChBegin && right->ChEnd() >= FChEnd;
        }
        if (belongs) {
            p->AddZone(this);
            FPeaks.Add(TPeak::Copy(*p));
        } else {
            p->DeleteZone(this);
        }
    }
    RecalcMaxPeakIdx();
}

// Chooses the background degree from the configuration or from the zone's width relative to its
// energy. From 600 to 700, r is 400 / sqrt(1300), about 11: degree 2, or 1 for ctScinti.
// FPrevBackFactor is not updated here.
void TZone::SetBackground()
{
    const TConfig* cfg = Config();
    if (!cfg)
        return;
    if (!cfg->AutoBackgr()) {
        FBackFactor = cfg->Backgr();
        return;
    }
    const double e1 = ChannelToEnergy(&FSpectrum->EnCLbr(), FChBegin);
    const double e2 = ChannelToEnergy(&FSpectrum->EnCLbr(), FChEnd);
    const double d = std::sqrt(std::fabs(e1 + e2));
    const double w = EnergyToFWHM(&FSpectrum->FWClbr(), (e1 + e2) / 2);
    if (d <= 0) {
        FBackFactor = cfg->Backgr();
        return;
    }
    const double r = (e2 - e1) * 4 / d;
    int degree;
    if (cfg->ConfigType() == ctScinti)
        degree = r > 50 ? 3 : r > 30 ? 2 : 1;
    else
        degree = r > 15 ? 3 : r > 10 ? 2 : 1;
    // Too narrow a zone gets a straight line whatever r says: with a width of 2 and edges adding
    // up to 3, that is below 9.
    if (e2 - e1 < w * (cfg->PeakLeftEdge() + cfg->PeakRightEdge()) * 1.5)
        degree = 1;
    FBackFactor = degree;
}

// Copies the zone's contents but not its change handlers; the neighbours come along only with
// CopyCmpt.
void TZone::AssignFrom(const TZone& AZone, bool CopyCmpt)
{
    FSpectrum = AZone.FSpectrum;
    FPattern = AZone.FPattern;
    FChBegin = AZone.FChBegin;
    FChEnd = AZone.FChEnd;
    FLength = AZone.FLength;
    FData = AZone.FData;
    FWeights = AZone.FWeights;
    FBgData = AZone.FBgData;
    FPeakData = AZone.FPeakData;
    FDeviations = AZone.FDeviations;
    FBackgrCoeff = AZone.FBackgrCoeff;
    // The degree follows the copied coefficients, not the source's own field: three give 2, none
    // gives -1.
    FBackFactor = static_cast<int>(FBackgrCoeff.size()) - 1;
    FPrevBackFactor = AZone.FPrevBackFactor;
    // The copies keep the ids of their zones; the owner of the copy relinks them (FixupZones), so
    // that they never point at the source's zones.
    AZone.FPeaks.CopyTo(FPeaks);
    for (const auto& p : FPeaks) {
        p->XZoneId.clear();
        for (const TZone* z : p->Zones())
            p->XZoneId.push_back(z->ZoneId());
        // Only after the ids have been collected, as they are read through these links.
        p->ClearZones();
    }
    FZoneId = AZone.FZoneId;
    FChiSquare = AZone.FChiSquare;
    if (CopyCmpt) {
        FLeftCmpt = AZone.FLeftCmpt;
        FRightCmpt = AZone.FRightCmpt;
    }
    FMaxPeakIdx = AZone.FMaxPeakIdx;
    FMinimizeOptions = AZone.FMinimizeOptions;
    FGroupByNucl = AZone.FGroupByNucl;
    FLibrary->CopyFrom(AZone.FLibrary.get());
    // The copy counts as not fitted, so CalcDeviations does nothing until it is solved again.
    FDoneFitting = false;
}

// Null and the zone itself are ignored. The neighbours stay as they were, and the source's
// handlers replace this zone's only when both have a list.
void TZone::CopyFrom(const TZone* AZone)
{
    if (!AZone || AZone == this)
        return;
    AssignFrom(*AZone, false);
    if (FZoneChangeHandlers && AZone->FZoneChangeHandlers && !AZone->FZoneChangeHandlers->empty())
        *FZoneChangeHandlers = *AZone->FZoneChangeHandlers;
}

// The order and widths of the fields are the format: a change here needs the same change in
// LoadFromStream. The spectrum, neighbours, handlers and library are not part of the record.
void TZone::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(FChBegin);
    Stream.WriteInt32(FChEnd);
    Stream.WriteInt32(FLength);
    Stream.WriteInt32(FBackFactor);
    Stream.WriteInt32(FPrevBackFactor);
    Stream.WriteInt32(FZoneId);
    Stream.WriteDouble(FChiSquare);
    Stream.WriteBool(FDoneFitting);
    Stream.WriteByte(FMinimizeOptions.ToByte());
    Stream.WriteByte(FPrevMinimizeOptions.ToByte());
    Stream.WriteInt32(FMaxPeakIdx);
    Stream.WriteBool(FCanYeldsRatio);
    Stream.WriteBool(FGroupByNucl);
    Stream.WriteBool(FLeftSew);
    Stream.WriteBool(FRightSew);
    WriteArray(Stream, FData);
    WriteArray(Stream, FWeights);
    WriteArray(Stream, FBgData);
    WriteArray(Stream, FPeakData);
    WriteArray(Stream, FDeviations);
    WriteArray(Stream, FBackgrCoeff);
    FPeaks.SaveToStream(Stream);
}

void TZone::LoadFromStream(TStream& Stream)
{
    const int chBegin = Stream.ReadInt32();
    const int chEnd = Stream.ReadInt32();
    const int length = Stream.ReadInt32();
    // Checked before any field is assigned, so a record with refused bounds leaves the zone
    // unchanged. A zone of one channel is accepted.
    if (chBegin < 0 || chEnd < chBegin || chEnd >= MaxChannels)
        throw EZoneError(QStringLiteral("Zone record with channels %1 .. %2 refused")
                             .arg(chBegin)
                             .arg(chEnd)
                             .toStdString());
    FChBegin = chBegin;
    FChEnd = chEnd;
    FLength = length;
    FBackFactor = Stream.ReadInt32();
    FPrevBackFactor = Stream.ReadInt32();
    FZoneId = Stream.ReadInt32();
    FChiSquare = Stream.ReadDouble();
    FDoneFitting = Stream.ReadBool();
    FMinimizeOptions = TMinimizeOptions::FromByte(Stream.ReadByte());
    FPrevMinimizeOptions = TMinimizeOptions::FromByte(Stream.ReadByte());
    FMaxPeakIdx = Stream.ReadInt32();
    FCanYeldsRatio = Stream.ReadBool();
    FGroupByNucl = Stream.ReadBool();
    FLeftSew = Stream.ReadBool();
    FRightSew = Stream.ReadBool();
    FData = ReadArray(Stream, "data");
    FWeights = ReadArray(Stream, "weights");
    FBgData = ReadArray(Stream, "background");
    FPeakData = ReadArray(Stream, "peak data");
    FDeviations = ReadArray(Stream, "deviations");
    FBackgrCoeff = ReadArray(Stream, "background coefficients");
    FPeaks.LoadFromStream(Stream);
}

// Looks among the zone's copies, so a peak owned by a neighbour but shared with this zone counts
// too.
bool ZoneHasPeak(const TZone& Zone, int PeakId)
{
    return Zone.Peaks().IByIndex(PeakId) >= 0;
}

// Tells how Other lies relative to Zone. For Zone 100 to 200, Other 80 to 120 gives zoLeft with
// 100 to 120, and Other 80 to 90 with Gap 15 gives zoNearLeft with the space 90 to 100. When one
// contains the other, the range is the outer zone's. The order matters: identical zones meet the
// first test and give zoConsist.
TZoneOverlap GetZonesOverlap(const TZone& Zone, const TZone& Other, int Gap, int& OvBegin, int& OvEnd)
{
    const int B = Zone.ChBegin(), E = Zone.ChEnd();
    const int b = Other.ChBegin(), e = Other.ChEnd();
    const auto result = [&](TZoneOverlap kind, int lo, int hi) {
        OvBegin = lo;
        OvEnd = hi;
        return kind;
    };
    if (b >= B && E >= e)
        return result(zoConsist, B, E);
    if (B >= b && B < e && e < E)
        return result(zoLeft, B, e);
    if (B < b && b < E && E < e)
        return result(zoRight, b, E);
    if (B >= b && e >= E)
        return result(zoInside, b, e);
    if (e < B && B - e < Gap)
        return result(zoNearLeft, e, B);
    if (E < b && b - E < Gap)
        return result(zoNearRight, E, b);
    return result(zoNoOverlap, -1, -1);
}

// Takes the energy difference between the two ends of a width W centred on C, so a curved
// calibration is followed. At 0.5 keV per channel, a width of 4 gives 2 keV.
double EnergyWidthOfChannels(const TSpectrum& Spectrum, double W, double C)
{
    return ChannelToEnergy(&Spectrum.EnCLbr(), C + W / 2) - ChannelToEnergy(&Spectrum.EnCLbr(), C - W / 2);
}
