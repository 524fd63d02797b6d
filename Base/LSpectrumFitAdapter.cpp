// The records of a fit call from a spectrum and some of its zones, and the views of the spectrum's
// peak-shape pattern and energy calibration that the zone-fit engine reads.
#include "LSpectrumFit.h"

#include "LCalibrated.h"
#include "LEfficiency.h"
#include "LNuclideRatio.h"
#include "LPattern.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

namespace {

// The spectrum model's pattern as the engine sees it.
class TPatternView final : public IZoneFitPattern
{
public:
    // Keeps only a reference, so the pattern must outlive the view. The shared pointer in
    // TSpectrumFitData owns this small adapter, not the pattern behind it.
    explicit TPatternView(const TPeakPattern& Pattern) : FPattern(Pattern) {}

    double PatternAndStep(int StepPow, const std::vector<double>& StepParam, TLineTypeOrdinal LineType,
                          double PeakEn, double PeakFW, double PeakPos, double ACh) const override
    {
        // The engine's interface and the spectrum model take the same values in different orders.
        // Most of them are plain doubles, so a swapped pair would still compile and only spoil the
        // peak shape.
        return FPattern.PatternAndStep(StepPow, std::span<const double>(StepParam), ACh, PeakPos, PeakFW,
                                       PeakEn, static_cast<TLineType>(LineType));
    }
    double Pattern(double ACh, double PeakPos, double PeakFW, double PeakEn,
                   TLineTypeOrdinal LineType) const override
    {
        return FPattern.Pattern(ACh, PeakPos, PeakFW, PeakEn, static_cast<TLineType>(LineType));
    }
    void GetSectionsIndexes(TLineTypeOrdinal LineType, double Energy, int& Left, int& Right) const override
    {
        FPattern.GetSectionsIndexes(Energy, static_cast<TLineType>(LineType), Left, Right);
    }
    void GetSectionExtent(int Index, double& Energy, double& LeftBound, double& RightBound) const override
    {
        // An index without a section yields zeros in all three outputs, so they are set on either
        // path.
        const TPatternSection* section = FPattern.GetPatternSection(Index);
        Energy = section ? section->Energy : 0;
        LeftBound = section ? section->LeftBound : 0;
        RightBound = section ? section->RightBound : 0;
    }
    bool HasAnniglSection() const override { return FPattern.HasAnniglSection(); }

private:
    const TPeakPattern& FPattern;
};

class TCalibrationView final : public IFitEnergyCalibration
{
public:
    explicit TCalibrationView(const TClEnergy& Calibration) : FCalibration(Calibration) {}
    double EnergyOfChannel(double Channel) const override { return ChannelToEnergy(&FCalibration, Channel); }
    // The linear coefficient of the classic record's low polynomial.
    double KeVPerChannel() const override { return FCalibration.ClEnRec().LowCoeff[1]; }

private:
    const TClEnergy& FCalibration;
};

// Copies the zone's bounds, data and flags into a record the engine can change freely. The
// background and step come back through the same record when the fit is written back.
TZoneUf FillZoneUf(const TZone& Zone, TFitType FitType)
{
    TZoneUf z;
    z.zBeg = Zone.ChBegin();
    z.zEnd = Zone.ChEnd();
    // Both bounds belong to the zone: channels 100 to 109 give a length of 10.
    z.zLength = z.zEnd - z.zBeg + 1;
    // A background of degree n needs n + 1 coefficients, so degree 2 gives three zeros. A negative
    // degree is raised to 0 and still leaves one constant term; NewZone rejects a record with
    // none.
    z.backgrCoeff.assign(static_cast<std::size_t>(std::max(Zone.BackFactor(), 0)) + 1, 0.0L);
    // A step power of -1 runs the loop zero times. The empty coefficient list then means no step,
    // as it does for a zone that is not a TSCDZone.
    if (const auto* scd = dynamic_cast<const TSCDZone*>(&Zone))
        for (int k = 0; k <= scd->StepPower(); ++k)
            z.stepCoeff.push_back(scd->GetStepParameters(k));
    z.zMinOpts = Zone.MinimizeOptions().ToByte();
    // The zone's own sewing flags count only under ftSew. With any other fit type both sides are
    // marked as sewable.
    z.flSewL = FitType == ftSew ? Zone.LeftSew() : true;
    z.flSewR = FitType == ftSew ? Zone.RightSew() : true;
    z.zId = Zone.ZoneId();
    z.LeftCompton = Zone.LeftCmpt();
    z.RightCompton = Zone.RightCmpt();
    z.zData = Zone.Data();
    z.zWeights = Zone.Weights();
    // Data and weights are cut or padded with zeros to exactly zLength, so an index of channel
    // minus zBeg stays inside both vectors for every channel of the zone.
    z.zData.resize(static_cast<std::size_t>(std::max(z.zLength, 0)), 0.0);
    z.zWeights.resize(static_cast<std::size_t>(std::max(z.zLength, 0)), 0.0);
    return z;
}

// Only a peak with exactly one nuclide line is fitted as that line. A peak with no line or with
// several goes in as an unidentified one, placed by its own energy and channel.
TPeakDatum FillPeakDatum(const TSpectrum& Spectrum, const TPeak& Peak)
{
    TPeakDatum d;
    d.Ident = Peak.Ident.toStdU16String();
    if (Peak.LinesCount() == 1) {
        const TNuclideLineRef line = Peak.GetNuclideLine(0);
        d.presens = line.NuclideLine->Treat;
        d.NuclName = line.NuclideName.toStdU16String();
        d.LineType = static_cast<TLineTypeOrdinal>(Peak.LineType);
        d.E = line.NuclideLine->Energy;
        // The starting position comes from the line's library energy through the calibration, not
        // from the channel where the peak was last found.
        d.P = EnergyToChannel(&Spectrum.EnCLbr(), d.E);
        d.libIdx = line.NuclideLine->LineIndex;
        // A line of a virtual nuclide counts as special: it gets no yields here, but may carry an
        // a priori area below.
        d.flSpecialLine = IsVirtualNuclideName(line.NuclideName);
        if (!d.flSpecialLine) {
            d.lib_I = line.NuclideLine->LibYeld;
            d.lib_dI = line.NuclideLine->dLibYeld;
            // With efficiency entries the fit uses the line's own (registered) yield, else the
            // library yield.
            const bool withEfficiency = Spectrum.EffEntries().Count() > 0;
            d.I = withEfficiency ? line.NuclideLine->Yeld : d.lib_I;
            d.dI = withEfficiency ? line.NuclideLine->dYeld : d.lib_dI;
        }
    } else {
        d.NuclName = u"Unidentified";
        d.LineType = static_cast<TLineTypeOrdinal>(Peak.LineType);
        d.E = Peak.Energy;
        d.P = Peak.Channel;
        d.flSpecialLine = true;
    }
    // The tiny threshold stands for zero: an a priori area without a real uncertainty is not
    // passed on. Ordinary nuclide lines never get one here.
    if (d.flSpecialLine && Peak.dAprioriArea > 5e-16) {
        d.Saprior = Peak.AprioriArea;
        d.dSaprior = Peak.dAprioriArea;
    }
    // The width starts from OrgFWHMChannel, not from the last fitted FWHMChannel, while area and
    // position uncertainty do start from the current values.
    d.FW = Peak.OrgFWHMChannel;
    d.dP = Peak.dChannel;
    d.S = Peak.Area;
    d.dS = Peak.dArea;
    d.peakId = Peak.PeakId;
    // Position and width are stored twice, because the engine's results come back in P and FW.
    // NewPeak later reads Fw0 for the peak's original width in energy.
    d.P0 = d.P;
    d.Fw0 = d.FW;
    d.lZone = Peak.LeftZoneIdx;
    d.rZone = Peak.RightZoneIdx;
    d.ownZoneIdx = Peak.ZoneIdx;
    d.identPeakId = 0;
    return d;
}

// Removes from a single zone's data the neighbours' peaks that it lists, with their current areas;
// the result holds their positions in the zone's peak list.
std::vector<int> SubtractForeignPeaks(const TSpectrum& Spectrum, const TZone& Zone,
                                      const TPeakPattern& Pattern, TDblVectr& ZoneData)
{
    std::vector<int> removed;
    const TZonesList& zones = Spectrum.Zones();
    for (int k = 0; k < Zone.Peaks().Count(); ++k) {
        const TPeak& peak = *Zone.Peaks().Peak(k);
        // The peak's position as a channel index, comparable with zone bounds.
        const double at = PeakChannelIndex(peak.Channel);
        // A peak whose position lies within the zone, bounds included, belongs to it and stays in
        // the fit.
        if (at >= Zone.ChBegin() && at <= Zone.ChEnd())
            continue;
        const TZone* host = nullptr;
        for (int z = 0; z < zones.ZonesCount() && !host; ++z) {
            const TZone* c = zones.GetZone(z);
            if (c->ChBegin() <= at && at <= c->ChEnd())
                host = c;
        }
        double nearest = 1e300;
        for (int z = 0; z < zones.ZonesCount() && !host; ++z) {
            const TZone* c = zones.GetZone(z);
            for (int edge : {c->ChBegin(), c->ChEnd()})
                if (std::abs(edge - at) < nearest) {
                    nearest = std::abs(edge - at);
                    host = c;
                }
        }
        std::vector<double> step;
        // Power -1 with an empty parameter list stands for a host without a step. The step is
        // taken from the host because that is where the peak was fitted.
        int stepPower = -1;
        if (const auto* scd = dynamic_cast<const TSCDZone*>(host)) {
            stepPower = scd->StepPower();
            for (int j = 0; j <= stepPower; ++j)
                step.push_back(scd->GetStepParameters(j));
        }
        // The data index is the channel minus ChBegin, so ZoneData must cover the whole zone;
        // FillZoneUf has sized it that way. The shape is scaled by the peak's area, so each
        // channel loses that peak's share of counts.
        for (int c = Zone.ChBegin(); c <= Zone.ChEnd(); ++c)
            ZoneData[static_cast<std::size_t>(c - Zone.ChBegin())] -=
                Pattern.PatternAndStep(stepPower, std::span<const double>(step), c, peak.Channel,
                                       peak.FWHMChannel, peak.Energy, peak.LineType) *
                peak.Area;
        // Stores the place in the zone's peak list rather than the peak's id; the caller uses it
        // to drop the matching record.
        removed.push_back(k);
    }
    return removed;
}

} // namespace

namespace {

// Atomic, so the setting can be read by a fit on one thread while another thread sets it.
std::atomic<bool> ProgramFitsInLockstep{false};

} // namespace

void SetBoundedLockstepFit(bool On)
{
    ProgramFitsInLockstep = On;
}

bool BoundedLockstepFit()
{
    return ProgramFitsInLockstep;
}

void SpectrumToFitData(TSpectrum& Spectrum, const TZoneArray& Zones, TSpectrumFitData& Data)
{
    // Starting from an empty record keeps zones, peaks or views of an earlier call from mixing
    // with the new ones.
    Data = TSpectrumFitData();
    const TFitType fitType = Spectrum.Zones().FitType();
    for (const TZone* zone : Zones)
        Data.ZoneArr.push_back(FillZoneUf(*zone, fitType));

    // A peak listed by two zones gets one record, from the first zone that lists it.
    for (const TZone* zone : Zones)
        for (int k = 0; k < zone->Peaks().Count(); ++k) {
            const TPeak& peak = *zone->Peaks().Peak(k);
            // Peaks are told apart by PeakId alone, so ids must be unique within the spectrum.
            const bool known = std::any_of(Data.PeaksData.begin(), Data.PeaksData.end(),
                                           [&](const TPeakDatum& d) { return d.peakId == peak.PeakId; });
            if (!known)
                Data.PeaksData.push_back(FillPeakDatum(Spectrum, peak));
        }

    const TConfig& config = Spectrum.Config();
    Data.UseIntRatio = config.UseIntRatio();
    TLibrary& library = Spectrum.CalcLibrary();
    // Only nuclides with a positive a priori activity are handed over; zero means none is known.
    for (int k = 0; k < library.NucCount(); ++k)
        if (const TLibNuclide* nuc = library.GetNuclideByIdx(k); nuc && nuc->AprActivity > 0)
            Data.BriefNucs.push_back({nuc->Name().toStdU16String(), nuc->AprActivity, nuc->dAprActivity});
    // The cast is needed to call NuclideRatios() on a const configuration; the ratios are only
    // read here.
    const TNuclideRatios& ratios = const_cast<TConfig&>(config).NuclideRatios();
    for (int k = 0; k < ratios.Count(); ++k)
        if (const TNuclideRatio* r = ratios.GetRatioByIdx(k))
            Data.NucRatios.push_back(
                {r->FirstNuclide.toStdU16String(), r->SecondNuclide.toStdU16String(), r->Ratio, r->dRatio});

    Data.Options.NoEfficiency = Spectrum.EffEntries().Count() <= 0;
    Data.Options.PeakLeftEdge = config.PeakLeftEdge();
    Data.Options.PeakRightEdge = config.PeakRightEdge();
    Data.Options.IdWindow = config.IdWindow();
    Data.Options.BoundedLockstep = BoundedLockstepFit();
    Data.Calibration = std::make_shared<TCalibrationView>(Spectrum.EnCLbr());
    // Options holds a bare pointer, while the shared pointer in Data keeps the view alive. Copying
    // or moving Data leaves the pointer valid, as the view itself does not move.
    Data.Options.EnergyCalibration = Data.Calibration.get();

    const TPeakPattern* pattern = Spectrum.PeakPattern();
    if (Zones.size() == 1) {
        TZone& zone = *Zones.front();
        TZoneUf& record = Data.ZoneArr.front();
        // The only zone of a spectrum has no neighbour to be sewn to, so this overrides the flags
        // set by FillZoneUf.
        if (Spectrum.Zones().ZonesCount() < 2) {
            record.flSewL = record.flSewR = false;
        } else if (pattern) {
            // Only the data change; the weights stay those of the original counts. This uses the
            // spectrum's pattern and so comes before the zone's own pattern may replace it below.
            const std::vector<int> removed = SubtractForeignPeaks(Spectrum, zone, *pattern, record.zData);
            // The single zone's records were built in its list order, so positions match.
            TPeaksData kept;
            // With five records and removed positions 0 and 3, records 1, 2 and 4 are kept in
            // their order.
            for (std::size_t k = 0; k < Data.PeaksData.size(); ++k)
                if (std::find(removed.begin(), removed.end(), static_cast<int>(k)) == removed.end())
                    kept.push_back(Data.PeaksData[k]);
            Data.PeaksData = std::move(kept);
        }
        // A zone's own pattern takes precedence, but only when it is fitted alone; several zones
        // share the spectrum's pattern.
        if (zone.Pattern())
            pattern = zone.Pattern();
    }
    if (pattern)
        Data.Pattern = std::make_shared<TPatternView>(*pattern);
    // Without a pattern this is null, and it is set last because the choice of pattern is final
    // only here.
    Data.Options.Pattern = Data.Pattern.get();
}
