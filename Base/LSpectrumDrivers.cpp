// Search-and-fit drivers of a spectrum: peak search, special peaks, mark-up into fit zones, the zone
// fits, removal of peaks that did not survive, and activities from the fitted areas.

#include "LSpectrum.h"

#include "IntList.h"
#include "LEfficiencyFunc.h"
#include "LMarkUp.h"
#include "LPattern.h"
#include "LSpectrumFit.h"
#include "LSpectrumUtils.h"
#include "LSpectrumZones.h"
#include "Rounding.h"

#include <cmath>
#include <algorithm>
#include <vector>

namespace {

// The method "AllSpectrum" of the mark-up manager.
const QString kAllSpectrum = QStringLiteral("AllSpectrum");

} // namespace

void TSpectrum::ConfiguredMarkUp()
{
    TMarkUpManager& manager = MarkUpManager();
    manager.SetCurrentMarkUp(FConfig->MarkupMethod());
    manager.MarkUp(*this, FConfig->MaxZoneLength());
    AfterMarkUp();
}

void TSpectrum::InsertSpecialPeaks()
{
    if (!FPeakPattern)
        return;
    if (FPeakPattern->HasAnniglSection())
        InsertAnniglPeak();
    if (FPeakPattern->HasComptonSection())
        AddCompton();
    if (FPeakPattern->HasBackScatteringSection())
        AddBackScattering();
}

void TSpectrum::Search(bool Fit, TFitType FitType, TPeakSearchType SearchType)
{
    const double S = FConfig->SearchSens();
    if (!Fit) {
        Search(S);
        return;
    }
    switch (FitType) {
    case ftSimple:
        if (SearchType == psSimple)
            SimpleSearchAndFit(S);
        else
            PrecisionSearchAndFit(S);
        break;
    case ftSew:
        if (SearchType == psPrecision)
            PrecisionSearchAndFit(S);
        break;
    case ftAllSpectrum:
        if (SearchType == psSimple)
            SimpleSearchAndFitAllZones(S);
        else
            PrecisionSearchAndFitAllZones(S);
        break;
    default:
        break;
    }
}

namespace {

// How often a driver tries the residual peak of its poor zones before it accepts them.
constexpr int kResidualRounds = 2;

bool IsPoorFit(const TZone& zone, double limit)
{
    return zone.DoneFitting() && zone.FitStatus() != TZoneFitStatus::zfsSingular &&
           TSpectrum::ZoneChiSquarePerDof(zone) > limit;
}

} // namespace

double TSpectrum::ZoneChiSquarePerDof(const TZone& Zone)
{
    const int parameters = Zone.BackFactor() + 1 + 2 * Zone.Peaks().Count();
    const int dof = std::max(Zone.Length() - parameters, 1);
    return Zone.ChiSquare() * Zone.Length() / dof;
}

int TSpectrum::MarkPoorZones()
{
    const double limit = FConfig->PoorFitChiSquare();
    int marked = 0;
    for (int z = 0; z < FZones->ZonesCount(); ++z) {
        TZone& zone = *FZones->GetZone(z);
        if (IsPoorFit(zone, limit)) {
            zone.SetFitStatus(TZoneFitStatus::zfsPoorFit);
            ++marked;
        } else if (zone.FitStatus() == TZoneFitStatus::zfsPoorFit) {
            zone.SetFitStatus(TZoneFitStatus::zfsOk);
        }
    }
    return marked;
}

int TSpectrum::InsertResidualPeaks()
{
    const double limit = FConfig->PoorFitChiSquare();
    std::vector<double> channels;
    for (int z = 0; z < FZones->ZonesCount(); ++z) {
        const TZone& zone = *FZones->GetZone(z);
        if (!IsPoorFit(zone, limit))
            continue;
        const std::vector<double>& d = zone.Deviations();
        const int length = std::min(zone.Length(), static_cast<int>(d.size()));
        const int n = std::max(static_cast<int>(RoundHalfEven(GetFWN(zone.ChBegin() + length / 2))), 2);
        double best = 0, centre = -1;
        for (int i = 0; i + n <= length; ++i) {
            double S = 0, M = 0, P = 0;
            for (int k = i; k < i + n; ++k) {
                S += d[static_cast<std::size_t>(k)];
                if (d[static_cast<std::size_t>(k)] > 0) {
                    M += d[static_cast<std::size_t>(k)] * k;
                    P += d[static_cast<std::size_t>(k)];
                }
            }
            if (S > best && P > 0) {
                best = S;
                centre = M / P;
            }
        }
        // Channel numbers are one above the zone's channel indices.
        if (centre >= 0)
            channels.push_back(zone.ChBegin() + centre + 1);
    }
    int inserted = 0;
    for (double c : channels)
        if (InsertPeakInList(c) >= 0)
            ++inserted;
    return inserted;
}

void TSpectrum::SimpleSearchAndFit(double Sens)
{
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    if (FPeaks->Count() == 0)
        return;
    InsertSpecialPeaks();
    for (int residualRounds = 0;;) {
        ConfiguredMarkUp();
        FZones->FitZones();
        const int n = FPeaks->Count();
        DeleteUnreliablePeaks(true);
        if (FPeaks->Count() == 0)
            break;
        if (FPeaks->Count() != n)
            continue;
        // The fits stand; a zone that its peaks do not describe gets the peak its residuals show
        // before it is accepted.
        if (residualRounds < kResidualRounds && InsertResidualPeaks() > 0) {
            ++residualRounds;
            continue;
        }
        break;
    }
    MarkPoorZones();
}

void TSpectrum::FitAllZones(bool ReMarkup)
{
    if (FPeaks->Count() == 0)
        return;
    TMarkUpManager& manager = MarkUpManager();
    if (ReMarkup) {
        manager.SetCurrentMarkUp(kAllSpectrum);
        manager.MarkUp(*this, FConfig->MaxZoneLength());
        AfterMarkUp();
    }
    FZones->FitZonesWithSew(false);
    manager.SetCurrentMarkUp(FConfig->MarkupMethod());
}

void TSpectrum::FitAllZones_Empty(bool ReMarkup)
{
    if (FPeaks->Count() == 0)
        return;
    TMarkUpManager& manager = MarkUpManager();
    if (ReMarkup) {
        manager.SetCurrentMarkUp(kAllSpectrum);
        manager.MarkUp(*this, FConfig->MaxZoneLength());
        FZones->UpdateZonesPeaks();
        if (FZones->FitType() != ftAllSpectrum) {
            FZones->DeleteEmptyZones();
            JoinCloseZones(*this);
        }
        AfterMarkUp();
    }
    FZones->FitZonesWithSew(false);
    FZones->UpdateZonesPeaks();
    manager.SetCurrentMarkUp(FConfig->MarkupMethod());
}

void TSpectrum::FitSpectrum(TFitType FitType)
{
    if (FZones->ZonesCount() == 0)
        return;
    switch (FitType) {
    case ftSimple:
        FZones->FitZones();
        break;
    case ftAllSpectrum:
    case ftSew:
        FZones->FitZonesWithSew(false);
        break;
    case ftSeparate:
        FZones->FitZonesWithSew(true);
        break;
    case ftNone:
        break;
    }
}

void TSpectrum::FitOneZone(TZone* OneZone)
{
    FitSingleZoneUf(this, OneZone);
}

void TSpectrum::PrecisionSearchAndFit(double Sens)
{
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    if (FPeaks->Count() == 0)
        return;
    InsertSpecialPeaks();
    const auto sew = [this] { FZones->FitZonesWithSew(false); };
    const TFitType saved = FZones->FitType();
    FZones->SetFitType(ftAllSpectrum);
    FitAllZones(true);
    FZones->SetFitType(saved);
    DeleteUnreliablePeaks(false);
    FitAllZones(true);
    InsertPeaksFromDeviations(*this);
    FitAllZones(true);
    MergeClosePeaks(*this);
    FitAllZones(true);
    DeleteInsignificantPeaks(*this);
    FitAllZones(true);
    ConfiguredMarkUp();
    sew();
    InsertPeaksFromDeviations(*this);
    sew();
    MergeClosePeaks(*this);
    ConfiguredMarkUp();
    SelectZonesBackFactor(*this);
    JoinCloseZones(*this);
    sew();
    DeleteInsignificantPeaks(*this);
    DeleteInadequatePeaks(*this);
    FZones->UpdateZonesPeaks();
    FZones->DeleteEmptyZones();
    if (FZones->ZonesCount() > 0) {
        SelectZonesBackFactor(*this);
        sew();
        FZones->SetFitType(ftSew);
    }
    MarkPoorZones();
}

void TSpectrum::SimpleSearchAndFitAllZones(double Sens)
{
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    if (FPeaks->Count() == 0)
        return;
    InsertSpecialPeaks();
    FitAllZones(true);
    DeleteUnreliablePeaks(false);
    FitAllZones(true);
    FZones->SetFitType(ftAllSpectrum);
    MarkPoorZones();
}

void TSpectrum::PrecisionSearchAndFitAllZones(double Sens)
{
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    if (FPeaks->Count() == 0)
        return;
    if (FPeakPattern && FPeakPattern->HasAnniglSection())
        InsertAnniglPeak();
    const auto sew = [this] { FZones->FitZonesWithSew(false); };
    DeleteUnreliablePeaks(false);
    FitAllZones(true);
    FZones->UpdateZonesPeaks();
    SelectZonesBackFactor(*this);
    InsertPeaksFromDeviations(*this);
    FitAllZones(true);
    DeleteInsignificantGammaPeaks(*this);
    SplitZonesAtComptonEdges(*this);
    FixShortZones(*this);
    sew();
    MergeNeighbourZones(*this);
    SplitZonesAtSourcePeaks(*this);
    FZones->SetMinimizeOptions(FConfig->Minimize());
    FZones->CorrectMinimizeOptions();
    if (FPeakPattern && FPeakPattern->HasBackScatteringSection())
        AddBackScattering();
    sew();
    DeleteInsignificantGammaPeaks(*this);
    DeleteInadequatePeaks(*this);
    FZones->UpdateZonesPeaks();
    sew();
    FZones->SetFitType(ftAllSpectrum);
    MarkPoorZones();
}

void TSpectrum::DeleteUnreliablePeaks(bool DeleteZones)
{
    if (FPeaks->Count() == 0)
        return;
    const double sens = FConfig->SearchSens();
    TIntegerList deleted;
    for (int i = 0; i < FPeaks->Count();) {
        const TPeak& p = *FPeaks->Peak(i);
        const bool special = p.LineType == lnCompton || p.LineType == lnBackScattering;
        if (!special && (p.dArea * sens > p.Area || p.Channel >= FChEnd || p.Channel <= FChBegin)) {
            deleted.Add(p.PeakId);
            FPeaks->Delete(i);
        } else
            ++i;
    }
    if (!DeleteZones)
        return;
    for (int k = 0; k < deleted.Count(); ++k)
        FZones->DeletePeakWithIdx(deleted[k]);
    FZones->DeleteEmptyZones();
    RunPeaksHandlers();
    RunZonesHandlers();
}

// ---------------------------------------------------------------------------------------------
// Activities

void TSpectrum::RecalcLibraryActivity(TLibrary& ALibrary, double Eff, double dEff)
{
    // Every divisor is checked before any nuclide changes, so a refused call leaves the library as
    // it was.
    if (!(FLiveTime > 0))
        throw ESpectrumDomainError(
            QStringLiteral("Activities need a positive live time (%1 s given)").arg(FLiveTime).toStdString());
    if (!(Eff > 0))
        throw ESpectrumDomainError(
            QStringLiteral("Activities need a positive efficiency (%1 given)").arg(Eff).toStdString());
    std::vector<double> sumYields(static_cast<std::size_t>(ALibrary.NucCount()));
    for (int n = 0; n < ALibrary.NucCount(); ++n) {
        const TLibNuclide& nuc = *ALibrary.GetNuclideByIdx(n);
        double sumY = 0;
        for (int l = 0; l < nuc.LineCount(); ++l)
            sumY += nuc[l].LibYeld;
        if (!(sumY > 0))
            throw ESpectrumDomainError(
                QStringLiteral("Nuclide %1: the yields of its lines add up to %2 per cent, a positive sum is needed")
                    .arg(nuc.Name())
                    .arg(sumY)
                    .toStdString());
        sumYields[static_cast<std::size_t>(n)] = sumY;
    }
    const double chi = FConfig->UseChiSquare() && FChiSquare > 1 ? FChiSquare : 1;
    const double c = std::sqrt(chi) * SigmaCoefficient(FConfig->Sigma());
    for (int n = 0; n < ALibrary.NucCount(); ++n) {
        TLibNuclide& nuc = *ALibrary.GetNuclideByIdx(n);
        const double sumY = sumYields[static_cast<std::size_t>(n)];
        double sumA = 0, V = 0;
        for (int l = 0; l < nuc.LineCount(); ++l) {
            const TNuclideLine& line = nuc[l];
            sumA += line.Area;
            V += line.dLibYeld * line.dLibYeld;
        }
        nuc.Activity = sumA / sumY / Eff / FLiveTime * 100;
        const double r = std::sqrt(V / (sumY * sumY) + std::pow(dEff / Eff, 2));
        const double statistical = c * nuc.dArea / sumY / Eff / FLiveTime * 100;
        const double systematic = nuc.Activity * (r + FConfig->SysEffErr() / 100);
        nuc.dActivity = std::sqrt(statistical * statistical + systematic * systematic);
        nuc.dArea = c * nuc.dArea;
        for (int l = 0; l < nuc.LineCount(); ++l) {
            TNuclideLine& line = nuc[l];
            line.Activity = nuc.Activity;
            line.dActivity = nuc.dActivity;
            line.dArea = c * line.dArea;
        }
    }
}

void TSpectrum::UpdateActivities(const TLibrary* ALib)
{
    // 1. Zone activities combined per nuclide, weighted by 1/dA^2.
    struct TSum
    {
        QString Name;
        std::vector<std::pair<double, double>> Values; // activity, weight
    };
    std::vector<TSum> sums;
    for (int z = 0; z < FZones->ZonesCount(); ++z) {
        TZone* zone = FZones->GetZone(z);
        if (zone->NucLibrary().NucCount() == 0)
            zone->FillNucLibrary();
        const TLibrary& lib = zone->NucLibrary();
        for (int n = 0; n < lib.NucCount(); ++n) {
            const TLibNuclide& nuc = *lib.GetNuclideByIdx(n);
            auto it = std::find_if(sums.begin(), sums.end(), [&](const TSum& s) { return s.Name == nuc.Name(); });
            if (it == sums.end()) {
                sums.push_back({nuc.Name(), {}});
                it = sums.end() - 1;
            }
            const double w = nuc.dActivity > 0 ? 1 / (nuc.dActivity * nuc.dActivity) : 1;
            it->Values.emplace_back(nuc.Activity, w);
        }
    }
    FCalcLibrary->Clear();
    for (const TSum& s : sums) {
        double sw = 0, swa = 0;
        for (const auto& [a, w] : s.Values) {
            sw += w;
            swa += w * a;
        }
        const double A = swa / sw;
        double dA = std::sqrt(1 / sw);
        const std::size_t n = s.Values.size();
        if (n >= 2) {
            double spread = 0;
            for (const auto& [a, w] : s.Values)
                spread += w * (a - A) * (a - A);
            dA = std::max(dA, std::sqrt(spread / (sw * double(n - 1))));
        }
        auto nuc = std::make_unique<TLibNuclide>(s.Name, A, dA);
        if (ALib)
            if (const TLibNuclide* src = ALib->GetNuclide(s.Name)) {
                nuc->HalfLife = src->HalfLife;
                nuc->HLUnit = src->HLUnit;
                nuc->NaturalConcentration = src->NaturalConcentration;
            }
        FCalcLibrary->AddNuclide(std::move(nuc));
    }

    // 2. The peaks of every nuclide become its result lines.
    const bool alpha = FConfig->ConfigType() == ctAlpha;
    for (int n = 0; n < FCalcLibrary->NucCount(); ++n) {
        TLibNuclide& nuc = *FCalcLibrary->GetNuclideByIdx(n);
        nuc.Area = 0;
        nuc.dArea = 0;
        double alphaEff = 0, alphaDEff = 0;
        if (alpha)
            CalcEfficiency(*this, 1, alphaEff, alphaDEff, 0);
        for (const auto& peak : *FPeaks) {
            if (!peak->HasNuclide(nuc.Name()))
                continue;
            auto line = std::make_unique<TNuclideLine>();
            line->Energy = peak->LibraryEnergy;
            line->Area = peak->Area;
            line->dArea = peak->dArea;
            line->LibYeld = peak->Intensity;
            line->dLibYeld = peak->dIntensity;
            double eff = alphaEff, dEff = alphaDEff;
            if (!alpha)
                CalcEfficiency(*this, 1, eff, dEff, line->Energy);
            line->Yeld = line->LibYeld * 0.01 * eff * FLiveTime;
            line->dYeld =
                std::sqrt(std::pow(line->dLibYeld * eff, 2) + std::pow(line->LibYeld * dEff, 2)) * 0.01 * FLiveTime;
            if (FLiveTime > 0)
                CombineUncertainty(line->Activity, line->dActivity, line->Area, line->dArea, line->LibYeld,
                                   line->dLibYeld, eff, dEff, FLiveTime);
            nuc.Area += peak->Area;
            nuc.dArea += peak->dArea * peak->dArea;
            nuc.AddLine(std::move(line));
        }
        nuc.dArea = std::sqrt(nuc.dArea);
    }
    if (alpha)
        FCalcLibrary->RecalcNuclideActivity();

    // 3. Peaks without nuclide.
    AddUnidentLines();
}
