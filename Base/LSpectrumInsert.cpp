// Peaks inserted by rule or request: the annihilation peak, Compton-edge and backscatter
// pseudo-peaks, peaks at library lines, peaks placed at a channel, copied peaks and zones, and the
// "Unidentified" result nuclide.

#include "LSpectrum.h"

#include "LPattern.h"
#include "LSpectrumUtils.h"

#include "NumberFormat.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAnnihilation = 511; // keV

// Significance tables: x in keV, y for ctPPD and for any other configuration type.
constexpr double kTableX[] = {661, 1836, 2614};
constexpr double kEscapeX[] = {1400, 1836, 2614};
constexpr double kComptonPPD[] = {40, 25, 20};
constexpr double kBackscatterPPD[] = {6, 6, 6};
constexpr double kOther[] = {10, 5, 4};

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int Round(double x)
{
    return static_cast<int>(RoundHalfEven(x));
}

// The text form "####0.0##" read back: at most three decimals.
double ThreeDecimals(double x)
{
    // One settings object both formats and parses, so the decimal separator written is the one
    // read back.
    const TFormatSettings dot;
    return StrToFloat(FormatFloat(u"####0.0##", x, dot), dot);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Placing

int TSpectrum::PlacePeak(TPeak& Peak, bool Merge, bool Rough, bool InNewZone, bool Fit)
{
    // The Org fields keep the position and widths as placed, so a later fit can change the working
    // values without losing them.
    Peak.OrgChannel = Peak.Channel;
    Peak.OrgEnergy = Peak.Energy;
    Peak.OrgFWHMChannel = Peak.FWHMChannel;
    Peak.OrgFWHM = Peak.FWHM;
    Peak.LeftBound = PeakLeftBound(Peak.Channel, Peak.FWHMChannel);
    Peak.RightBound = PeakRightBound(Peak.Channel, Peak.FWHMChannel);
    // The area is estimated from the spectrum only on request; a copied peak can keep the area it
    // came with.
    if (Rough) {
        RoughArea(Peak);
        Peak.SetErrors();
    }
    // AddPeak stores a copy and takes its id from CreatePeakIndex itself. The lookup below counts
    // on both calls giving the same number, so nothing may be added to the list between them.
    const int id = FPeaks->CreatePeakIndex();
    AddPeak(Peak);
    TPeak* added = FPeaks->GetPeakByIndex(id);
    added->Ident = Peak.Ident; // a copy leaves the free text behind

    // From here on the list's own copy is used, not the argument. InNewZone skips the search, so
    // the peak gets a zone of its own even where one already covers its channel.
    TZone* zone = InNewZone ? nullptr : FZones->ZoneByChannel(Round(added->Channel));
    if (zone) {
        const int L = FZones->NearestLeftEdge(zone);
        const int R = FZones->NearestRightEdge(zone);
        const TPeaksList& own = zone->Peaks();
        // The left edge moves only if the new peak would be the leftmost of the zone, and never
        // past the limit set by the neighbour: with a left bound of 92 and a limit of 95, the zone
        // starts at 95. The peak joins the zone later, so this compares it with the others alone.
        if (added->LeftBound < zone->ChBegin() &&
            (own.Count() == 0 || own.Peak(0)->Channel > added->Channel)) {
            zone->SetChBegin(std::max(added->LeftBound, L));
            zone->CheckZone();
        }
        if (added->RightBound > zone->ChEnd() &&
            (own.Count() == 0 || own.Peak(own.Count() - 1)->Channel < added->Channel)) {
            zone->SetChEnd(std::min(added->RightBound, R));
            zone->CheckZone();
        }
        zone->AddPeak(*added);
        zone->UpdateZonePeaks();
        if (auto* scd = dynamic_cast<TSCDZone*>(zone))
            scd->UpdateStep();
        // Only a simple fit runs at once. Otherwise the zone is marked as not fitted, which lets
        // callers such as InsertLinesFromLibrary find it and fit it after all peaks are in.
        if (Fit && FZones->FitType() == ftSimple)
            zone->FitZone();
        else
            zone->SetDoneFitting(false);
        zone->UpdateSpectrumPeaks();
        FZones->UpdatePeaksData();
    } else if (std::unique_ptr<TZone> created = CreateZone(added->LeftBound, added->RightBound)) {
        // Reached only if CreateZone supports the configuration type; for other types it returns
        // null and the peak stays in the list without a zone.
        created->AddPeak(*added);
        TZone* z = FZones->Add(std::move(created));
        z->SetBackground();
        FZones->RearrangeZones(z, Merge, true, Fit);
    }
    NoteActivityChange(ascPeaks);
    return id;
}

// ---------------------------------------------------------------------------------------------
// Special peaks

bool TSpectrum::InsertAnniglPeak()
{
    // Adds the 511 keV peak to the list without creating a zone. The peak is refused as a whole if
    // either bound leaves the processing range.
    TPeak p;
    p.LibraryEnergy = p.Energy = kAnnihilation;
    p.LineType = lnAnnigl;
    p.Channel = EnergyToChannel(FEnClbr.get(), kAnnihilation);
    p.FWHM = EnergyToFWHM(FFWClbr.get(), kAnnihilation);
    const double w = GetFWN(p.Channel);
    p.FWHMChannel = w;
    p.OrgChannel = p.Channel;
    p.OrgEnergy = p.Energy;
    p.OrgFWHMChannel = w;
    // The bound lies at least 10 keV from the centre, because the farther of two candidates wins.
    // At 0.5 keV per channel from zero the peak is at 1022; a width-based bound of 1014 gives way
    // to 1002.
    p.LeftBound = std::min(Round(p.Channel - w * FConfig->PeakLeftEdge()),
                           Round(EnergyToChannel(FEnClbr.get(), kAnnihilation - 10)));
    if (p.LeftBound < FChBegin)
        return false;
    p.RightBound = std::max(Round(p.Channel + w * FConfig->PeakRightEdge()),
                            Round(EnergyToChannel(FEnClbr.get(), kAnnihilation + 10)));
    if (p.RightBound > FChEnd)
        return false;
    p.PeakState = psValid;
    AddPeak(p);
    return true;
}

bool TSpectrum::InsertSpecialPeak(double E, TLineType LineType, double WidthFactor, double Area)
{
    // The range is tested twice, first in energy and then in channels after the conversion, so the
    // stored channel is sure to lie inside the processing range.
    if (E < ChannelToEnergy(FEnClbr.get(), FChBegin) || E > ChannelToEnergy(FEnClbr.get(), FChEnd))
        return false;
    TPeak p;
    p.LibraryEnergy = p.Energy = E;
    p.LineType = LineType;
    p.Channel = EnergyToChannel(FEnClbr.get(), E);
    if (p.Channel < FChBegin || p.Channel > FChEnd)
        return false;
    p.FWHM = EnergyToFWHM(FFWClbr.get(), E);
    p.FWHMChannel = GetFWN(p.Channel);
    p.OrgChannel = p.Channel;
    p.OrgEnergy = p.Energy;
    p.OrgFWHMChannel = p.FWHMChannel;
    p.OrgFWHM = p.FWHM;
    // The factor widens only the bounds; the stored FWHM stays that of an ordinary peak at this
    // energy.
    p.LeftBound = PeakLeftBound(p.Channel, WidthFactor * p.FWHMChannel);
    p.RightBound = PeakRightBound(p.Channel, WidthFactor * p.FWHMChannel);
    // Only a backscatter peak takes the area passed in, with an uncertainty as large as the area
    // itself. For other line types the argument is ignored.
    if (LineType == lnBackScattering) {
        p.Area = Area;
        p.dArea = Area;
    }
    p.PeakState = psValid;
    AddPeak(p);
    return true;
}

bool TSpectrum::InsertComptonPeak(double E)
{
    // The bounds are computed from three times the FWHM. The zero area is not used for this line
    // type.
    return InsertSpecialPeak(E, lnCompton, 3, 0);
}

bool TSpectrum::InsertBackScatteringPeak(double E, double Area)
{
    return InsertSpecialPeak(E, lnBackScattering, 10, Area);
}

double TSpectrum::NoiseAround(double E, double Centre) const
{
    // The window is centred on Centre, but its half-width is the FWHM at E, the energy of the
    // source peak.
    const double w = EnergyToFWHM(FFWClbr.get(), E);
    return GetIntegralError(Centre - w, Centre + w);
}

bool TSpectrum::ComptonSignificant(const TPeak& Peak, double& Sign) const
{
    Sign = 0;
    const double E = Peak.Energy;
    // Pseudo-peaks are turned away, so a Compton edge or backscatter peak never gives rise to
    // another one.
    if (E < 260 || Peak.LineType == lnCompton || Peak.LineType == lnBackScattering)
        return false;
    const double a = InterpolateTable(kTableX, FConfig->ConfigType() == ctPPD ? kComptonPPD : kOther, E);
    const double N = NoiseAround(E, ComptonEdgeEnergy(E)) * a * FConfig->Sigma();
    const double sens = FConfig->SearchSens();
    // The area must exceed the noise level by the search sensitivity, and the level itself must
    // exceed that sensitivity. With a sensitivity of 3 and N of 50, an area of 200 passes with
    // Sign 4, while 120 fails.
    if (Peak.Area > sens * N && N > sens) {
        Sign = Peak.Area / N;
        return true;
    }
    return false;
}

bool TSpectrum::BackScatteringSignificant(const TPeak& Peak, double& Sign, double& Area) const
{
    Sign = 0;
    const double E = Peak.Energy;
    if (E < 30 || Peak.LineType == lnCompton || Peak.LineType == lnBackScattering)
        return false;
    const double a = InterpolateTable(kTableX, FConfig->ConfigType() == ctPPD ? kBackscatterPPD : kOther, E);
    const double N = NoiseAround(E, ComptonEdgeEnergy(E)) * a * FConfig->Sigma();
    // Area is written only on success, so callers must set it beforehand or check the result. At
    // 661 keV outside ctPPD the table gives 10, and a peak of 5000 predicts a backscatter area of
    // 500.
    if (Peak.Area > 3 * N && N > 10) {
        Sign = Peak.Area / N;
        Area = Peak.Area / a;
        return true;
    }
    return false;
}

bool TSpectrum::EscapeSingleSignificant(const TPeak& Peak, double& Sign) const
{
    Sign = 0;
    const double E = Peak.Energy;
    if (!(E >= 1400 || Peak.LineType == lnGamma))
        return false;
    const double a = InterpolateTable(kEscapeX, FConfig->ConfigType() == ctPPD ? kBackscatterPPD : kOther, E);
    // The noise is taken where the escape peak would lie, 511 keV below the source: at 949 for a
    // peak at 1460.
    const double N = FConfig->Sigma() * NoiseAround(E, E - kAnnihilation);
    const double p = 0.5;
    // The factor 2p(1 - p) is the chance that exactly one of two quanta escapes; with p at 0.5 it
    // is 0.5, so an area of 100 and a table value of 6 give 300.
    const double S = Peak.Area * a * 2 * p * (1 - p);
    if (N < S && S > 1) {
        Sign = S / N;
        return true;
    }
    return false;
}

bool TSpectrum::AddCompton()
{
    // The result tells whether there were peaks to look at, not whether a pseudo-peak was
    // inserted.
    const bool any = FPeaks->Count() > 0;
    for (int i = 0; i < FPeaks->Count(); ++i) {
        const TPeak& p = *FPeaks->Peak(i);
        double sign = 0;
        if (!ComptonSignificant(p, sign))
            continue;
        // The pseudo-peak sits below the computed edge, by one FWHM for ctScinti and by 7 keV
        // otherwise: an edge at 477 is marked at 470.
        const double offset = FConfig->ConfigType() == ctScinti ? EnergyToFWHM(FFWClbr.get(), p.Energy) : 7;
        // Without the extra step the loop would meet the same source peak again and insert its
        // edge without end.
        if (InsertComptonPeak(ComptonEdgeEnergy(p.Energy) - offset))
            ++i; // the new peak sorts before the current one
    }
    return any;
}

bool TSpectrum::AddBackScattering()
{
    // Earlier backscatter peaks go first, so repeated calls do not pile them up. Running from the
    // end keeps the remaining indexes valid while deleting.
    for (int i = FPeaks->Count() - 1; i >= 0; --i)
        if (FPeaks->Peak(i)->LineType == lnBackScattering)
            FPeaks->Delete(i);
    for (int i = 0; i < FPeaks->Count(); ++i) {
        const TPeak& p = *FPeaks->Peak(i);
        double sign = 0, area = 0;
        if (!BackScatteringSignificant(p, sign, area))
            continue;
        const double b = BackscatterEnergy(p.Energy);
        // The peak is placed about 3.9 % above the computed energy: 184 becomes about 191.2. The
        // index step counts on that still being below the source peak, so that the new peak sorts
        // before it.
        if (InsertBackScatteringPeak(b + b * 10 / 256, area))
            ++i;
    }
    bool examined = false;
    for (int b = 0; b < FPeaks->Count(); ++b) {
        if (FPeaks->Peak(b)->LineType != lnBackScattering)
            continue;
        examined = true;
        const TPeak* B = FPeaks->Peak(b);
        const double EB = B->Energy, AB = B->Area;
        // The window grows with the square root of the energy: at 661 keV it is three times
        // IdWindow, at a quarter of that energy half as much.
        const double d = 3 * FConfig->IdWindow() * std::sqrt(EB / 661);
        for (int k = 0; k < FPeaks->Count();) {
            const TPeak* q = FPeaks->Peak(k);
            // A backscatter peak removes the weaker peaks around it, other backscatter peaks
            // included. Equal areas both stay.
            if (q != B && std::fabs(q->Energy - EB) <= d && q->Area < AB) {
                FPeaks->Delete(k);
                // Deleting a peak below b shifts the backscatter peak down by one, so b must
                // follow before B is fetched again.
                if (k < b)
                    --b;
            } else
                ++k;
            B = FPeaks->Peak(b);
        }
    }
    return examined;
}

// ---------------------------------------------------------------------------------------------
// Peaks at a channel, copies and library lines

int TSpectrum::InsertPeak(double Channel, bool Merge, bool InNewZone, TLineType PeakLineType)
{
    // A channel outside the processing range gives -2; otherwise the result is the id of the new
    // peak, not its index in the list.
    if (Channel < FChBegin || Channel > FChEnd)
        return -2;
    TPeak p;
    p.LineType = PeakLineType;
    p.Channel = Channel;
    p.Energy = ChannelToEnergy(FEnClbr.get(), Channel);
    p.FWHMChannel = GetFWN(Channel);
    p.FWHM = EnergyWidthOfChannels(*this, p.FWHMChannel, Channel);
    // The relative uncertainty of the width is the same in keV as in channels; a zero width would
    // otherwise divide by zero.
    p.dFWHM = p.FWHMChannel != 0 ? p.FWHM * p.dFWHMChannel / p.FWHMChannel : 0;
    const int id = PlacePeak(p, Merge, true, InNewZone, true);
    // PlacePeak fits an existing zone itself only for ftSimple, so the other fit types are run
    // over the spectrum here.
    if (FZones->FitType() != ftSimple)
        FitSpectrum(FZones->FitType());
    return id;
}

int TSpectrum::InsertPeak(const TPeak& APeak, bool Merge, bool InNewZone)
{
    if (APeak.Channel < FChBegin || APeak.Channel > FChEnd)
        return -2;
    // Works on a copy, whose links to the source's zones are cut. The widths are recomputed from
    // this spectrum's calibrations, while channel, energy and area stay those of the source.
    std::unique_ptr<TPeak> p = TPeak::Copy(APeak);
    p->ClearZones();
    p->FWHM = EnergyToFWHM(FFWClbr.get(), p->Energy);
    p->FWHMChannel = GetFWN(p->Channel);
    const int id = PlacePeak(*p, Merge, false, InNewZone, true);
    if (FZones->FitType() != ftSimple)
        FitSpectrum(FZones->FitType());
    return id;
}

int TSpectrum::InsertPeakInList(double Channel)
{
    if (Channel < FChBegin || Channel > FChEnd)
        return -2;
    // This variant only lists the peak: no zone is created and nothing is fitted. A channel that
    // converts to a negative energy is refused like one outside the range.
    const double energy = ChannelToEnergy(FEnClbr.get(), Channel);
    if (energy < 0)
        return -2;
    TPeak p;
    p.Channel = Channel;
    p.Energy = energy;
    p.FWHMChannel = GetFWN(Channel);
    p.FWHM = EnergyWidthOfChannels(*this, p.FWHMChannel, Channel);
    p.OrgChannel = p.Channel;
    p.OrgEnergy = p.Energy;
    p.OrgFWHMChannel = p.FWHMChannel;
    p.OrgFWHM = p.FWHM;
    p.LeftBound = PeakLeftBound(Channel, p.FWHMChannel);
    p.RightBound = PeakRightBound(Channel, p.FWHMChannel);
    RoughArea(p);
    p.SetErrors();
    const int id = FPeaks->CreatePeakIndex();
    AddPeak(p);
    return id;
}

int TSpectrum::InsertPeaks(const TPeaksList& APeaks)
{
    int placed = 0;
    for (const auto& src : APeaks) {
        if (src->Channel < FChBegin || src->Channel > FChEnd)
            continue;
        std::unique_ptr<TPeak> p = TPeak::Copy(*src);
        p->ClearZones();
        p->FWHM = EnergyToFWHM(FFWClbr.get(), p->Energy);
        p->FWHMChannel = GetFWN(p->Channel);
        // Areas are estimated anew from this spectrum and fitting is left to the caller. Peaks
        // outside the processing range are skipped and not counted.
        PlacePeak(*p, true, true, false, false);
        ++placed;
    }
    return placed;
}

int TSpectrum::InsertFromLibLine(const TNuclideLine& aNucLine, const QString& aNucName, bool Merge,
                                 bool CheckExistence, bool CheckZone)
{
    // Returns the peak id, -1 if the line is already there, or -2 if it lies out of range. The
    // test by energy is optional; the test by nuclide and line is always made.
    const double E = aNucLine.Energy;
    if (CheckExistence && FPeaks->FindPeakByEnergy(E, 0.0005) >= 0)
        return -1;
    if (FPeaks->FindPeakByNuclideLine(aNucName, E) >= 0)
        return -1;
    // The usable range is the overlap of the processing range, the calibration's bounds and the
    // spectrum size: a processing start of 10 and a calibration start of 20 give 20.
    const int lo = std::max(FChBegin, FEnClbr->ClBeg());
    const int hi = std::min({FEnClbr->ClEnd(), FSize, FChEnd});
    if (E < ChannelToEnergy(FEnClbr.get(), lo) || E > ChannelToEnergy(FEnClbr.get(), hi))
        return -2;
    const double channel = EnergyToChannel(FEnClbr.get(), E);
    if (channel < FChBegin || channel > FChEnd)
        return -2;
    TPeak p;
    p.Channel = channel;
    p.Energy = p.LibraryEnergy = E;
    p.dLibraryEnergy = aNucLine.dEnergy;
    p.AddNuclideLine(aNucName, aNucLine);
    p.Intensity = aNucLine.LibYeld;
    p.dIntensity = aNucLine.dLibYeld;
    p.FWHMChannel = GetFWN(channel);
    p.FWHM = EnergyToFWHM(FFWClbr.get(), E);
    p.Ident = aNucName;
    // CheckZone set to false gives the line a zone of its own, even inside an existing one.
    const int id = PlacePeak(p, Merge, true, !CheckZone, false);
    if (aNucName == QLatin1String("Background"))
        FBackgrSubType = bstPeaks;
    return id;
}

void TSpectrum::InsertLinesFromLibrary(const TLibrary& NucLibrary, bool CheckPosition, bool flMergeZones)
{
    // Noted before the insertions, because a list that was empty gets a complete new mark-up
    // afterwards.
    const bool wasEmpty = FPeaks->Count() == 0;
    for (int n = 0; n < NucLibrary.NucCount(); ++n) {
        const TLibNuclide& nuc = *NucLibrary.GetNuclideByIdx(n);
        for (int l = 0; l < nuc.LineCount(); ++l) {
            const TNuclideLine& line = nuc[l];
            if (CheckPosition) {
                const double ch = EnergyToChannel(FEnClbr.get(), line.Energy);
                for (int i = 0; i < FPeaks->Count(); ++i) {
                    const TPeak& p = *FPeaks->Peak(i);
                    // A peak without nuclide lines that lies within its own channel uncertainty of
                    // the library line makes way for it. The loop must end after the deletion,
                    // since p then refers to a removed peak.
                    if (std::fabs(p.Channel - ch) < p.dChannel) {
                        if (p.LinesCount() == 0)
                            FPeaks->Delete(i);
                        break;
                    }
                }
            }
            InsertFromLibLine(line, nuc.Name(), flMergeZones, false, true);
        }
    }
    FPeaks->SortByChannel();
    if (FPeaks->Count() == 0)
        return;
    if (wasEmpty)
        ReMarkup();
    if (FZones->FitType() == ftAllSpectrum)
        FitAllZones(false);
    else {
        // Peaks were placed without fitting, so the zones still marked as not fitted are fitted
        // here once, after all lines are in.
        for (int z = 0; z < FZones->ZonesCount(); ++z)
            if (!FZones->GetZone(z)->DoneFitting())
                FZones->GetZone(z)->FitZone();
        RunZonesHandlers();
        RunPeaksHandlers();
    }
}

void TSpectrum::InsertZone(std::unique_ptr<TZone> AZone)
{
    if (!AZone)
        return;
    // The first pass only asks whether the zone overlaps an existing one. If not, it goes in
    // unchanged.
    bool overlapsAny = false;
    for (int i = 0; i < FZones->ZonesCount() && !overlapsAny; ++i) {
        int P = 0, Q = 0;
        const TZoneOverlap o = GetZonesOverlap(*AZone, *FZones->GetZone(i), 5, P, Q);
        overlapsAny = o == zoConsist || o == zoLeft || o == zoRight || o == zoInside;
    }
    if (!overlapsAny) {
        TZone* z = AddZone(std::move(AZone), false);
        z->UpdateZonePeaks();
        return;
    }
    bool add = false;
    for (int i = 0; i < FZones->ZonesCount(); ++i) {
        TZone* existing = FZones->GetZone(i);
        int P = 0, Q = 0;
        switch (GetZonesOverlap(*AZone, *existing, 5, P, Q)) {
        // The existing zone is stretched to P and Q instead of adding the new one.
        case zoConsist:
            existing->ChangeZone(P, zeLeft);
            existing->ChangeZone(Q, zeRight);
            existing->CheckZone();
            existing->UpdateZonePeaks();
            break;
        case zoLeft: {
            // The two zones meet in the middle of the overlap: P of 100 and Q of 110 make 105 the
            // edge of both. Later zones in the loop are compared with the trimmed zone.
            const int M = (P + Q) / 2;
            existing->SetChEnd(M);
            existing->CheckZone();
            AZone->SetChBegin(M);
            add = true;
            break;
        }
        case zoRight: {
            const int M = (P + Q) / 2;
            existing->SetChBegin(M);
            existing->CheckZone();
            AZone->SetChEnd(M);
            add = true;
            break;
        }
        case zoInside:
            existing->UpdateZonePeaks();
            break;
        default:
            break;
        }
    }
    // Added after the loop, because the zone is still compared with the others until then; if
    // trimmed on both sides it is still added once.
    if (add) {
        TZone* z = AddZone(std::move(AZone), false);
        z->CheckZone();
        z->UpdateZonePeaks();
    }
}

void TSpectrum::ChangeOrg()
{
    for (const auto& p : *FPeaks) {
        p->OrgChannel = p->Channel;
        p->OrgEnergy = p->Energy;
        p->OrgFWHMChannel = p->FWHMChannel;
        p->OrgFWHM = p->FWHM;
    }
}

void TSpectrum::ChangePosOrg()
{
    // The Org widths are left alone here, unlike in ChangeOrg.
    for (const auto& p : *FPeaks) {
        p->OrgChannel = p->Channel;
        p->OrgEnergy = p->Energy;
    }
}

void TSpectrum::AddUnidentLines()
{
    const QString name = QStringLiteral("Unidentified");
    // The former entry is removed first, so the nuclide is rebuilt on each call rather than
    // doubled.
    const int old = FCalcLibrary->GetNuclideIdx(name);
    if (old >= 0)
        FCalcLibrary->DelNuclide(old);
    auto nuc = std::make_unique<TLibNuclide>(name, 0, 0);
    nuc->IdentificationState = TIdentificationState::isUnidentified;
    // The peaks left after subtraction are preferred, but an empty list of them falls back on the
    // spectrum's own peaks.
    const TPeaksList& source = FSubPeaks && FSubPeaks->Count() > 0 ? *FSubPeaks : *FPeaks;
    double sumArea = 0, sumVar = 0;
    for (const auto& p : source) {
        if (p->LinesCount() > 0)
            continue;
        auto line = std::make_unique<TNuclideLine>();
        line->Energy = ThreeDecimals(p->Energy);
        line->Area = ThreeDecimals(p->Area);
        line->dArea = ThreeDecimals(p->dArea);
        line->Activity = 0;
        line->IdentificationState = TIdentificationState::isUnidentified;
        line->LineType = p->LineType;
        // The sums use the unrounded values, so rounding the lines does not add up in the total.
        // Uncertainties are added in quadrature: 3 and 4 give 5.
        sumArea += p->Area;
        sumVar += p->dArea * p->dArea;
        nuc->AddLine(std::move(line));
    }
    nuc->Area = sumArea;
    nuc->dArea = std::sqrt(sumVar);
    if (nuc->LineCount() > 0)
        FCalcLibrary->AddNuclide(std::move(nuc));
}
