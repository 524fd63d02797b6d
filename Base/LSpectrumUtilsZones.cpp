// Automatic corrections of a spectrum's zones: the background degree of each zone, joints of close
// neighbours, merging of neighbours that fit well together, splits at Compton edges and before
// source peaks, and short zones.

#include "LSpectrumUtils.h"

#include "FitSignificance.h"
#include "LSpectrum.h"

#include <algorithm>
#include <cmath>

namespace {

int Round(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

// A zone fits its data acceptably when its reduced chi-square stays below this.
double ChiLimit(const TZone& Zone)
{
    return 1 + 2 / std::sqrt(static_cast<double>(std::max(Zone.Length(), 1)));
}

// A higher background degree is tried only where the zone keeps this many degrees of freedom.
constexpr int kBackgroundTrialDof = 3;

// The zone's area error with its chi-square taken per degree of freedom: the chi-square per
// channel falls with every term a model adds, and a zone that its model follows channel by channel
// (as a cubic background and a peak do in the six channels of a peak two channels wide) would look
// best with its least certain areas.
double AreaErrorPerDof(const TZone& Zone)
{
    const double error = Zone.ErrorArea();
    const int dof = TSpectrum::ZoneDegreesOfFreedom(Zone);
    if (error >= 1e22 || dof <= 0)
        return error;
    return error * std::sqrt(static_cast<double>(Zone.Length()) / dof);
}

// Whether the chi-square falls by more than chance would let it with the extra terms. The weights
// come from the counts, so the chi-square has an absolute scale and its fall is a chi-square of the
// extra terms' degrees of freedom. The F test alone divides by the larger model's chi-square per
// degree of freedom, which in the few degrees of freedom of a short zone comes out near 0 by chance
// now and then: a quadratic under a line three channels wide in ten channels took the chi-square
// from 8.5 to 0.5, an F of 80, and left the area's uncertainty 1.7 times the straight line's.
bool BackDegreeChiSquareFalls(double Chi1, int P1, double Chi2, int P2, double Alpha)
{
    return P2 > P1 && ChiSquareUpperTail(P2 - P1, Chi1 - Chi2) < Alpha;
}

} // namespace

void SelectZonesBackFactor(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    const double alpha = NormalUpperTail(Spectrum.Config().SearchSens());
    for (int i = 0; i < zones.ZonesCount(); ++i) {
        TZone& zone = *zones.GetZone(i);
        zone.SetBackFactor(1);
        Spectrum.FitOneZone(&zone);
        if (zone.ChiSquare() > ChiLimit(zone))
            continue;
        double best = AreaErrorPerDof(zone);
        double bestChi = zone.ChiSquare() * zone.Length();
        int bestParameters = zone.Length() - TSpectrum::ZoneDegreesOfFreedom(zone);
        int degree = 1;
        for (int trial = 2; trial <= 3; ++trial) {
            zone.SetBackFactor(trial);
            if (TSpectrum::ZoneDegreesOfFreedom(zone) < kBackgroundTrialDof)
                break;
            Spectrum.FitOneZone(&zone);
            const double chi = zone.ChiSquare() * zone.Length();
            const int parameters = zone.Length() - TSpectrum::ZoneDegreesOfFreedom(zone);
            if (AreaErrorPerDof(zone) < best &&
                FitSignificantlyBetter(bestChi, bestParameters, chi, parameters, zone.Length(), alpha) &&
                BackDegreeChiSquareFalls(bestChi, bestParameters, chi, parameters, alpha)) {
                best = AreaErrorPerDof(zone);
                bestChi = chi;
                bestParameters = parameters;
                degree = trial;
            }
            if (zone.ChiSquare() > ChiLimit(zone))
                break;
        }
        zone.SetBackFactor(degree);
        // The trials fitted the zone's own copies of its peaks: the next fit starts from the
        // peaks as they were, not from where a rejected degree moved them (a peak that a cubic
        // background pushed aside, to a negative area, would stay there).
        zone.UpdateZonePeaks();
    }
}

void JoinCloseZones(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    const TConfig& cfg = Spectrum.Config();
    for (int i = 0; i + 1 < zones.ZonesCount(); ++i) {
        TZone& a = *zones.GetZone(i);
        TZone& b = *zones.GetZone(i + 1);
        const int gap = b.ChBegin() - a.ChEnd();
        const double limit =
            (Spectrum.GetFWN(a.ChEnd()) * cfg.PeakLeftEdge() + Spectrum.GetFWN(a.ChBegin()) * cfg.PeakRightEdge()) / 2;
        if (gap < limit) {
            a.SetChEnd(a.ChEnd() + gap / 2);
            b.SetChBegin(a.ChEnd());
            a.CheckZone();
            b.CheckZone();
        }
    }
}

bool CanMergeZones(TSpectrum& Spectrum, int i, int j, int& BackFactor)
{
    TZonesList& zones = Spectrum.Zones();
    const TZone* a = zones.GetZone(i);
    const TZone* b = zones.GetZone(j);
    if (!a || !b)
        return false;
    constexpr int kMaxMergedPeaks = 20;
    constexpr double kMaxChi = 1.5;
    constexpr int kMaxBackFactor = 5;
    if (a->Peaks().Count() + b->Peaks().Count() >= kMaxMergedPeaks)
        return false;
    if (a->Length() + b->Length() > 2 * Spectrum.GetFWN(a->ChEnd()) * Spectrum.Config().MaxZoneLength())
        return false;
    if (a->ChiSquare() > kMaxChi || b->ChiSquare() > kMaxChi)
        return false;
    if (a->RightCmpt() > 0 || b->LeftCmpt() > 0)
        return false;
    if (a->BackFactor() == kMaxBackFactor && b->BackFactor() == kMaxBackFactor)
        return false;
    std::unique_ptr<TZone> trial = Spectrum.CreateZone(a->ChBegin(), b->ChEnd());
    if (!trial)
        return false;
    // The trial zone holds copies of the two zones' own peaks; the spectrum's peaks keep their links.
    int largestId = 0;
    for (int k = 0; k < zones.ZonesCount(); ++k)
        largestId = std::max(largestId, zones.GetZone(k)->ZoneId());
    trial->SetZoneId(largestId + 1);
    trial->SetPattern(Spectrum.PeakPattern());
    trial->CheckZone();
    for (const TZone* z : {a, b})
        for (const auto& p : z->Peaks())
            if (p->ZoneIdx == z->ZoneId()) {
                trial->AddPeak(*p);
                TPeak* copy = trial->Peaks().Peak(trial->Peaks().Count() - 1);
                copy->ClearZones();
                copy->ZoneIdx = trial->ZoneId();
            }
    BackFactor = std::max(a->BackFactor(), b->BackFactor());
    trial->SetBackFactor(BackFactor);
    Spectrum.FitOneZone(trial.get());
    const double chiMean =
        (a->ChiSquare() * a->Length() + b->ChiSquare() * b->Length()) / (a->Length() + b->Length());
    const double threshold =
        std::max(chiMean, 1.2) + 2 / std::sqrt(static_cast<double>(std::max(trial->Length(), 1)));
    if (trial->ChiSquare() > threshold)
        return false;
    BackFactor = std::max(BackFactor - 2, 1);
    return true;
}

bool MergeNeighbourZones(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    bool merged = true;
    while (merged) {
        merged = false;
        int a = zones.ZonesCount() - 1;
        while (a >= 1) {
            int b = 1;
            if (!CanMergeZones(Spectrum, a - 1, a, b)) {
                --a;
                continue;
            }
            zones.MergeTwoZones(a - 1, a);
            zones.UpdateZonesPeaks();
            zones.UpdateZonesStep();
            TZone& zone = *zones.GetZone(a - 1);
            const bool first = a - 1 == 0;
            const bool last = a - 1 == zones.ZonesCount() - 1;
            zone.SetBackFactor(first ? std::min(b + 1, 5) : last ? b : std::min(b + 2, 5));
            Spectrum.FitOneZone(&zone);
            merged = true;
            a -= 2;
        }
    }
    zones.UpdateZonesPeaks();
    zones.UpdateZonesStep();
    return false;
}

void SplitZonesAtComptonEdges(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    const int peaks = Spectrum.PeakCount();
    for (int p = 0; p < peaks && p < Spectrum.PeakCount(); ++p) {
        double s = 0;
        if (!Spectrum.ComptonSignificant(*Spectrum.GetPeak(p), s))
            continue;
        const double energy = Spectrum.GetPeak(p)->Energy;
        const double ec = ComptonEdgeEnergy(energy);
        double w = EnergyToFWHM(&Spectrum.FWClbr(), energy);
        if (Spectrum.Config().ConfigType() == ctPPD)
            w += 7; // keV
        const int q = Round(EnergyToChannel(&Spectrum.EnCLbr(), ec - w));
        if (!zones.SplitAutoZone(q))
            continue;
        const int k = zones.IndexOfZone(q + 1);
        if (k < 0)
            continue;
        zones.GetZone(k)->SetLeftCmpt(s);
        if (TZone* before = zones.GetZone(k - 1))
            before->SetRightCmpt(s);
        int degree = 0;
        if (k < zones.ZonesCount() - 2 && !(zones.GetZone(k + 1)->LeftCmpt() > 0) &&
            CanMergeZones(Spectrum, k, k + 1, degree))
            zones.MergeTwoZones(k, k + 1);
        if (k >= 2 && !(zones.GetZone(k - 1)->LeftCmpt() > 0) && CanMergeZones(Spectrum, k - 2, k - 1, degree))
            zones.MergeTwoZones(k - 2, k - 1);
        for (int ch : {q + 1, q - 1})
            if (TZone* z = zones.ZoneByChannel(ch))
                z->SetBackFactor(5);
    }
}

bool SplitZonesAtSourcePeaks(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    bool split = false;
    for (int i = 0; i < zones.ZonesCount(); ++i) {
        TZone& zone = *zones.GetZone(i);
        if (!(zone.LeftCmpt() > 0))
            continue;
        const double es = EnergyFromComptonEdge(ChannelToEnergy(&Spectrum.EnCLbr(), zone.ChBegin()));
        const int q = Round(EnergyToChannel(&Spectrum.EnCLbr(), es));
        if (q >= zone.ChEnd())
            continue;
        const int from = (q + zone.ChBegin()) / 2;
        int ch = from;
        if (!FindValleyChannel(Spectrum, from, q, ch))
            ch = from;
        if (zones.SplitAutoZone(ch)) {
            split = true;
            TZone& left = *zones.GetZone(i);
            left.SetRightCmpt(left.LeftCmpt());
        }
    }
    return split;
}

bool FixShortZone(TSpectrum& Spectrum, int Index)
{
    TZonesList& zones = Spectrum.Zones();
    TZone* zone = zones.GetZone(Index);
    if (!zone)
        return false;
    const int count = zones.ZonesCount();
    const TConfig& cfg = Spectrum.Config();
    if (count == 1) {
        const int oldBegin = zone->ChBegin(), oldEnd = zone->ChEnd();
        const int wl = Round(Spectrum.GetFWN(oldBegin) + 1);
        const int wr = Round(Spectrum.GetFWN(oldEnd) + 1);
        zone->SetChBegin(std::max(oldBegin - wl, Spectrum.ChBegin()));
        zone->SetChEnd(std::min(oldEnd + wr, Spectrum.ChEnd()));
        zone->CheckZone();
        return zone->ChBegin() < oldBegin || zone->ChEnd() > oldEnd;
    }
    if (Index == count - 1) {
        zones.MergeTwoZones(Index - 1, Index);
        return true;
    }
    const bool L = zone->LeftCmpt() > 0, R = zone->RightCmpt() > 0;
    if (Index > 0) {
        const TZone* leftZone = zones.GetZone(Index - 1);
        const TZone* rightZone = zones.GetZone(Index + 1);
        const bool mergeLeft = (R && !L) || (L && R && zone->LeftCmpt() < zone->RightCmpt()) ||
                               (!L && !R && rightZone->Length() >= leftZone->Length());
        if (mergeLeft)
            zones.MergeTwoZones(Index - 1, Index);
        else
            zones.MergeTwoZones(Index, Index + 1);
        return true;
    }
    const double d = Spectrum.GetFWN(zone->ChBegin()) * (cfg.PeakLeftEdge() + cfg.PeakRightEdge());
    if (R && Spectrum.ChBegin() < zone->ChBegin() - d) {
        zone->SetChBegin(zone->ChBegin() - Round(d));
        zone->CheckZone();
    } else {
        zones.MergeTwoZones(Index, Index + 1);
    }
    return true;
}

bool FixShortZones(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    bool any = false;
    int i = 0;
    while (i < zones.ZonesCount()) {
        if (!zones.GetZone(i)->ShortZone()) {
            ++i;
            continue;
        }
        any = true;
        const bool changed = FixShortZone(Spectrum, i);
        zones.UpdateZonesPeaks();
        zones.UpdateZonesStep();
        if (!changed)
            ++i;
    }
    return any;
}
