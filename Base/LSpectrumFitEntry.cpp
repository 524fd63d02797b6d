// The three procedures through which the spectrum model calls the zone-fit engine. Each converts
// the spectrum into the engine's records, runs the engine and writes the results back — unless the
// engine refused the call or its final linear solve failed: then the user is told and nothing of the
// spectrum changes besides the zones' fit status.
#include "LSpectrumFit.h"

#include "LCalibrated.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"
#include "MessageBox.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kFitZoneError = QStringLiteral("Fit zone error");

struct TEngineResult
{
    TUfFitReport report;
    TSpectrumFitData data;
    TNucData nucs, degNucs;
    TLibNucs libNucs;
    TPeaksData degPeaks;
};

bool FinalSolveFailed(const TUfFitReport& report)
{
    return std::any_of(report.ZoneStatus.begin(), report.ZoneStatus.end(),
                       [](TZoneFitStatus s) { return s == TZoneFitStatus::zfsSingular; });
}

// Weights from the counts (1 / n) make a least-squares fit lean towards channels that fluctuated
// low: areas come out short by about a count per channel, which a small peak on a low background
// feels at once, and its uncertainty comes out too large. The engine's final solve therefore takes
// its weights from the model fitted so far (1 / mu, widened by the differential non-linearity):
// that solves the Poisson likelihood's own equations to first order, and its chi-square is
// Pearson's.
TEngineResult RunEngine(TSpectrum& Spectrum, const TZoneArray& Zones, bool Separate)
{
    TEngineResult r;
    SpectrumToFitData(Spectrum, Zones, r.data);
    r.data.Options.FinalWeightsFromModel = true;
    r.data.Options.WeightNonlinearity = Spectrum.Config().DiffNonlin() / 100;
    r.report =
        UfFitZones(true, Separate, r.data.UseIntRatio, r.data.PeaksData, r.nucs, r.data.ZoneArr,
                   r.data.BriefNucs, r.data.NucRatios, r.data.Options, r.libNucs, r.degPeaks, r.degNucs);
    return r;
}

// The refusal or failure told to the user; false when the results may be written back.
bool ReportFailure(const TUfFitReport& report)
{
    if (!report.Done) {
        MessageBox::Error(kFitZoneError, QString::fromStdString(report.Message));
        return true;
    }
    if (FinalSolveFailed(report)) {
        QString text = QStringLiteral("The zones could not be fitted: the final linear system is singular.");
        for (const std::string& w : report.Warnings)
            text += QStringLiteral("\n") + QString::fromStdString(w);
        MessageBox::Error(kFitZoneError, text);
        return true;
    }
    return false;
}

} // namespace

TUfFitReport FitSpectrumZonesWithSew(TSpectrum& Spectrum, bool Separate)
{
    TZonesList& list = Spectrum.Zones();
    if (list.ZonesCount() == 0)
        return {};
    TZoneArray zones;
    for (int z = 0; z < list.ZonesCount(); ++z)
        zones.push_back(list.GetZone(z));
    TEngineResult r = RunEngine(Spectrum, zones, Separate);
    if (ReportFailure(r.report)) {
        if (r.report.Done)
            for (std::size_t z = 0; z < zones.size() && z < r.report.ZoneStatus.size(); ++z) {
                zones[z]->SetFitStatus(r.report.ZoneStatus[z]);
                zones[z]->SetDoneFitting(false);
            }
        r.report.Done = false;
        return r.report;
    }
    RenewSpectrumPeaks(Spectrum, r.data.ZoneArr, r.data.PeaksData, r.libNucs, r.report.ZoneStatus);
    return r.report;
}

TUfFitReport FitZoneArray(TSpectrum& Spectrum, const TZoneArray& Zones)
{
    if (Zones.empty() || !Zones.front())
        return {};
    TEngineResult r = RunEngine(Spectrum, Zones, false);
    TZone& first = *Zones.front();
    if (ReportFailure(r.report)) {
        if (r.report.Done && !r.report.ZoneStatus.empty()) {
            first.SetFitStatus(r.report.ZoneStatus.front());
            first.SetDoneFitting(false);
        }
        r.report.Done = false;
        return r.report;
    }
    const TPeaksData& source = r.degPeaks.empty() ? r.data.PeaksData : r.degPeaks;
    for (int k = 0; k < first.Peaks().Count(); ++k) {
        TPeak& peak = *first.Peaks().Peak(k);
        const auto d = std::find_if(source.begin(), source.end(),
                                    [&](const TPeakDatum& e) { return e.peakId == peak.PeakId; });
        if (d == source.end())
            continue;
        peak.Area = d->S;
        peak.dArea = d->dS;
        peak.Activity = d->A;
        peak.dActivity = d->dA;
        peak.Channel = d->P;
        if (d->dP > 0)
            peak.dChannel = d->dP;
        peak.Energy = ChannelToEnergy(&Spectrum.EnCLbr(), d->P);
        if (d->dE > 0)
            peak.dEnergy = d->dE;
        peak.FWHMChannel = d->FW;
        if (d->dFw > 0)
            peak.dFWHMChannel = d->dFw;
        peak.FWHM = EnergyWidthOfChannels(Spectrum, d->FW, d->P);
        if (d->dFw > 0)
            peak.dFWHM = peak.FWHM * d->dFw / d->FW;
    }
    const TZoneUf& record = r.data.ZoneArr.front();
    first.SetBackFactor(static_cast<int>(record.backgrCoeff.size()) - 1);
    first.SetBackgrCoeff(std::vector<double>(record.backgrCoeff.begin(), record.backgrCoeff.end()));
    if (auto* scd = dynamic_cast<TSCDZone*>(&first)) {
        scd->SetStepPower(static_cast<int>(record.stepCoeff.size()) - 1);
        for (std::size_t k = 0; k < record.stepCoeff.size(); ++k)
            scd->SetStepParameters(static_cast<int>(k), static_cast<double>(record.stepCoeff[k]));
    }
    first.SetChiSquare(record.zChi2);
    first.SetFitStatus(r.report.ZoneStatus.empty() ? TZoneFitStatus::zfsOk : r.report.ZoneStatus.front());
    for (int k = 0; k < first.Peaks().Count(); ++k)
        first.Peaks().Peak(k)->ChiSquare = record.zChi2;
    return r.report;
}

double FitSingleZoneUf(TSpectrum* Spectrum, TZone* Zone)
{
    if (!Spectrum || !Zone)
        return -1;
    const TUfFitReport report = FitZoneArray(*Spectrum, {Zone});
    if (!report.Done || Zone->Peaks().Count() == 0)
        return 0;
    return Zone->Peaks().Peak(0)->ChiSquare;
}
