// Peak renewal after a joint fit of all zones: the spectrum's peaks and zones are not patched but
// rebuilt from the fitted records. Every new peak and zone is built before the spectrum is touched,
// so a bad record leaves the old peaks and zones in place.
#include "LSpectrumFit.h"

#include "LCalibrated.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include <cmath>
#include <string>

namespace {

// A fitted line's record; the line's Area and dArea hold the activity, not the peak area.
void DatumToNuclideLine(const TPeakDatum& d, TNuclideLine& line)
{
    // Sets the same fields as LibLineToNuclideLine, so the scratch line NewPeak reuses carries
    // nothing over from a previous line.
    line.Energy = d.E;
    line.dEnergy = d.dE;
    line.LibYeld = d.lib_I;
    line.dLibYeld = d.lib_dI;
    line.Yeld = d.I;
    line.dYeld = d.dI;
    line.LineType = static_cast<TLineType>(d.LineType);
    line.Treat = d.presens;
    line.LineIndex = d.libIdx;
    line.Area = d.A;
    line.dArea = d.dA;
}

// The library line's energy is taken as exact, with zero uncertainty, and its activity goes into
// Area and dArea.
void LibLineToNuclideLine(const TLibLine& l, TNuclideLine& line)
{
    line.Energy = l.En;
    line.dEnergy = 0;
    line.LibYeld = l.lib_Yeld;
    line.dLibYeld = l.lib_dYeld;
    line.Yeld = l.Yeld;
    line.dYeld = l.dYeld;
    line.LineType = static_cast<TLineType>(l.LineType);
    line.Treat = l.presens;
    line.LineIndex = l.libIdx;
    line.Area = l.Act;
    line.dArea = l.dAct;
}

// Builds a peak from its record without changing the spectrum, which only supplies calibration,
// widths, bounds and counts. The caller can therefore still give up at this stage.
std::unique_ptr<TPeak> NewPeak(const TSpectrum& Spectrum, const TPeakDatum& d, const TLibNucs& LibNucs)
{
    auto peak = std::make_unique<TPeak>();
    TNuclideLine scratch;
    // This is the name FillPeakDatum gives a peak without a single line. Such a peak gets no
    // nuclide line, so the next fit treats it as unidentified again.
    if (d.NuclName != u"Unidentified") {
        const TLibNuc* entry = nullptr;
        // An entry belongs to the peak when its idxMinMDA equals the peak's id; the first match
        // wins.
        for (const TLibNuc& e : LibNucs)
            if (e.idxMinMDA == d.peakId) {
                entry = &e;
                break;
            }
        if (entry) {
            // The loop is held by both LineCount and the real size of Lines, so a count larger
            // than the list cannot read past its end.
            for (int k = 0; k < entry->LineCount && k < static_cast<int>(entry->Lines.size()); ++k) {
                const TLibLine& l = entry->Lines[static_cast<std::size_t>(k)];
                LibLineToNuclideLine(l, scratch);
                peak->AddNuclideLine(QString::fromStdU16String(l.NuclName), scratch);
            }
        } else {
            // With no matching entry the peak gets one line from its own record, and only then are
            // the intensities filled from the library yield.
            DatumToNuclideLine(d, scratch);
            peak->AddNuclideLine(QString::fromStdU16String(d.NuclName), scratch);
            peak->Intensity = d.lib_I;
            peak->dIntensity = d.lib_dI;
        }
    }
    const TClEnergy& cal = Spectrum.EnCLbr();
    peak->Energy = ChannelToEnergy(&cal, d.P);
    // The position uncertainty is scaled by the calibration's keV per channel: 0.2 channels at 0.5
    // keV per channel give 0.1 keV.
    peak->dEnergy = cal.keVChannel() * d.dP;
    peak->OrgEnergy = peak->Energy;
    peak->OrgdEnergy = peak->dEnergy;
    peak->LibraryEnergy = d.E;
    peak->dLibraryEnergy = d.dE;
    peak->Channel = peak->OrgChannel = d.P;
    peak->dChannel = peak->OrgdChannel = d.dP;
    peak->FWHMChannel = d.FW;
    peak->dFWHMChannel = d.dFw;
    // The original width is the spectrum's width at the fitted position, not the fitted width.
    // FillPeakDatum reads it as the starting width of the next fit.
    peak->OrgFWHMChannel = Spectrum.GetFWN(d.P);
    peak->OrgdFWHMChannel = d.dFw;
    peak->FWHM = EnergyWidthOfChannels(Spectrum, peak->FWHMChannel, peak->Channel);
    // The width has the same relative uncertainty in keV as in channels: 4 channels with 0.2
    // uncertainty and 2 keV give 0.1 keV. A width of zero would divide by zero, so it gives 0.
    peak->dFWHM = peak->FWHMChannel > 0 ? peak->FWHM * peak->dFWHMChannel / peak->FWHMChannel : 0;
    peak->OrgFWHM = EnergyWidthOfChannels(Spectrum, d.Fw0, peak->Channel);
    peak->OrgdFWHM = peak->dFWHM;
    peak->LeftBound = Spectrum.PeakLeftBound(peak->Channel, peak->FWHMChannel);
    peak->RightBound = Spectrum.PeakRightBound(peak->Channel, peak->FWHMChannel);
    // The sum runs in 64 bits over both bounds and is capped when stored, so a huge total becomes
    // the 32-bit maximum instead of wrapping round.
    std::uint64_t gross = 0;
    for (int c = peak->LeftBound; c <= peak->RightBound; ++c)
        gross += Spectrum.GetChannel(c);
    peak->GrossArea = static_cast<std::uint32_t>(std::min<std::uint64_t>(gross, UINT32_MAX));
    peak->Area = d.S;
    peak->dArea = d.dS;
    peak->ChiSquare = d.pChi2;
    peak->PeakId = d.peakId;
    peak->LineType = static_cast<TLineType>(d.LineType);
    peak->Ident = QString::fromStdU16String(d.Ident);
    peak->Activity = d.A;
    peak->dActivity = d.dA;
    // The same threshold as in FillPeakDatum, so an a priori area that went into the fit is still
    // there for the next one.
    if (d.dSaprior > 5e-16) {
        peak->AprioriArea = d.Saprior;
        peak->dAprioriArea = d.dSaprior;
    }
    return peak;
}

std::unique_ptr<TSCDZone> NewZone(const TZoneUf& z, TZoneFitStatus status)
{
    // A zone needs at least two channels: 100..101 passes, 100..100 is refused. The throw comes
    // before the spectrum is touched.
    if (z.zEnd < z.zBeg + 1 || z.backgrCoeff.empty())
        throw EUfFitError("Zone fit: the fitted zone " + std::to_string(z.zBeg) + ".." +
                          std::to_string(z.zEnd) + " has no channels or no background");
    auto zone = std::make_unique<TSCDZone>(z.zBeg, z.zEnd);
    zone->SetBackFactor(static_cast<int>(z.backgrCoeff.size()) - 1);
    zone->SetBackgrCoeff(std::vector<double>(z.backgrCoeff.begin(), z.backgrCoeff.end()));
    // The power is the number of coefficients less one, so an empty list gives -1, the value
    // FillZoneUf turns back into no step.
    zone->SetStepPower(static_cast<int>(z.stepCoeff.size()) - 1);
    for (std::size_t k = 0; k < z.stepCoeff.size(); ++k)
        zone->SetStepParameters(static_cast<int>(k), static_cast<double>(z.stepCoeff[k]));
    zone->SetMinimizeOptions(TMinimizeOptions::FromByte(z.zMinOpts));
    zone->SetDoneFitting(status != TZoneFitStatus::zfsSingular);
    zone->SetFitStatus(status);
    zone->SetChiSquare(z.zChi2);
    zone->SetLeftSew(z.flSewL);
    zone->SetRightSew(z.flSewR);
    zone->SetLeftCmpt(z.LeftCompton);
    zone->SetRightCmpt(z.RightCompton);
    // -1 is the only "no identifier": a zone numbered 0 keeps its number.
    zone->SetZoneId(z.zId);
    return zone;
}

} // namespace

void RenewSpectrumPeaks(TSpectrum& Spectrum, const TZoneArr& ZoneArr, const TPeaksData& PeaksData,
                        const TLibNucs& LibNucs, const std::vector<TZoneFitStatus>& ZoneStatus)
{
    // Everything new first.
    std::vector<std::unique_ptr<TPeak>> peaks;
    // The new peaks keep the order of PeaksData; the loop that sets the side zones pairs them by
    // position.
    for (const TPeakDatum& d : PeaksData)
        peaks.push_back(NewPeak(Spectrum, d, LibNucs));
    std::vector<std::unique_ptr<TSCDZone>> zones;
    // A zone beyond the end of ZoneStatus counts as fitted well, which makes an empty status list
    // acceptable.
    for (std::size_t z = 0; z < ZoneArr.size(); ++z)
        zones.push_back(NewZone(ZoneArr[z], z < ZoneStatus.size() ? ZoneStatus[z] : TZoneFitStatus::zfsOk));

    // Then the swap.
    Spectrum.DeleteAllPeaks();
    for (auto& peak : peaks)
        Spectrum.Peaks().Add(std::move(peak));
    for (auto& zone : zones)
        Spectrum.AddZone(std::move(zone), false);

    TZonesList& list = Spectrum.Zones();
    // Turns a position in the new zone list into that zone's id, or -1 if there is no zone there.
    auto zoneId = [&](int idx) {
        const TZone* zone = list.GetZone(idx);
        return zone ? zone->ZoneId() : -1;
    };
    for (std::size_t k = 0; k < PeaksData.size(); ++k) {
        const TPeakDatum& d = PeaksData[k];
        TPeak* peak = Spectrum.Peaks().Peak(static_cast<int>(k));
        peak->ZoneIdx = -1;
        // The records name side zones by position, but the peak stores their ids. A side equal to
        // the peak's own zone is no neighbour: with own zone 2, left 1 and right 2, the left gets
        // the id of zone 1 and the right -1.
        peak->LeftZoneIdx = d.lZone != d.ownZoneIdx && d.lZone != -1 ? zoneId(d.lZone) : -1;
        peak->RightZoneIdx = d.rZone != d.ownZoneIdx && d.rZone != -1 ? zoneId(d.rZone) : -1;
    }
    // Runs last, when all peaks and zones are in the spectrum and each peak's ZoneIdx has been
    // cleared.
    for (int z = 0; z < list.ZonesCount(); ++z)
        list.GetZone(z)->UpdateZonePeaks();
}
