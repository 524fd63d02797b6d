// Search-and-fit drivers of a spectrum: peak search, special peaks, mark-up into fit zones, the zone
// fits, removal of peaks that did not survive, and activities from the fitted areas.

#include "LSpectrum.h"

#include "FitSignificance.h"
#include "IntList.h"
#include "LEfficiencyFunc.h"
#include "LMarkUp.h"
#include "LPattern.h"
#include "LSpectrumFit.h"
#include "LSpectrumUtils.h"
#include "LSpectrumZones.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

// How often the simple driver tries the residual peak of its poor zones before it accepts them.
constexpr int kResidualRounds = 2;
// The precise driver's early fits (long sewn zones of cubic backgrounds) only clear away what lies
// this many standard deviations below the search sensitivity: a weak peak's significance moves by
// about that much between those fits and the final zones, and whether it is a peak is decided once,
// by the final fit, as in the simple driver.
constexpr double kEarlyMargin = 1;
// A fitted peak width further than this (relative) from the width calibration's marks its zone.
constexpr double kWidthMismatch = 0.2;
// Own peaks of a zone closer than this many calibration widths are tried as one line of free
// width: a line 2.5 times wider than the calibration says splits into peaks 1.2 to 1.4 such widths
// apart.
constexpr double kSplitReach = 1.5;

double ZoneChiSquareSum(const TZone& Zone)
{
    return Zone.ChiSquare() * Zone.Length();
}

// Background terms, each peak's area and position, and the zone's common width when it is free.
int ZoneParameters(const TZone& Zone)
{
    const int peaks = Zone.Peaks().Count();
    const bool width = Zone.MinimizeOptions().Contains(moFWHM) && peaks > 0;
    return Zone.BackFactor() + 1 + 2 * peaks + (width ? 1 : 0);
}

int ZoneDof(const TZone& Zone)
{
    return std::max(TSpectrum::ZoneDegreesOfFreedom(Zone), 1);
}

// A fitted zone is poor when its chi-square per degree of freedom is beyond the configured limit
// and its chi-square is beyond what its degrees of freedom allow at the search's confidence: the
// chi-square per degree of freedom of a short zone scatters so widely that a limit alone would
// call ordinary fits of narrow peaks poor.
bool PoorChiSquare(double Chi, int Dof, double Limit, double Alpha)
{
    Dof = std::max(Dof, 1);
    return Chi / Dof > Limit && ChiSquareUpperTail(Dof, Chi) < Alpha;
}

bool IsPoorFit(const TZone& Zone, double Limit, double Alpha)
{
    if (!Zone.DoneFitting() || Zone.FitStatus() == TZoneFitStatus::zfsSingular)
        return false;
    return PoorChiSquare(ZoneChiSquareSum(Zone), ZoneDof(Zone), Limit, Alpha);
}

bool Significant(const TPeak& Peak, double Sens)
{
    return !(Peak.dArea * Sens > Peak.Area);
}

// Whether an own gamma peak of the zone has a width more than kWidthMismatch away from the
// calibration's.
bool WidthOffCalibration(const TSpectrum& Spectrum, const TZone& Zone)
{
    for (const auto& p : Zone.Peaks()) {
        if (p->ZoneIdx != Zone.ZoneId() || p->LineType != lnGamma)
            continue;
        const double w = Spectrum.GetFWN(p->Channel);
        if (w > 0 && std::fabs(p->FWHMChannel / w - 1) > kWidthMismatch)
            return true;
    }
    return false;
}

// Whether two own gamma peaks of the zone sit closer than the calibration's FWHM: no fit of such a
// pair tells two lines from one line whose shape is not the calibration's.
bool PeaksUnresolved(const TSpectrum& Spectrum, const TZone& Zone)
{
    std::vector<double> channels;
    for (const auto& p : Zone.Peaks())
        if (p->ZoneIdx == Zone.ZoneId() && p->LineType == lnGamma)
            channels.push_back(p->Channel);
    std::sort(channels.begin(), channels.end());
    for (std::size_t k = 0; k + 1 < channels.size(); ++k)
        if (channels[k + 1] - channels[k] < Spectrum.GetFWN(channels[k]))
            return true;
    return false;
}

// The channel number of the window, one width long, of the zone's largest positive residuals
// (its moment over the positive residuals); -1 when there is none. A window centred within half a
// calibration width of one of the zone's peaks is passed over: residuals there tell that peak's
// shape or width (a line a little narrower than the calibration leaves its largest residuals on
// its own top), and a second peak there is no line of its own.
double ResidualChannel(const TSpectrum& Spectrum, const TZone& Zone)
{
    const std::vector<double>& d = Zone.Deviations();
    const int length = std::min(Zone.Length(), static_cast<int>(d.size()));
    const int n = std::max(static_cast<int>(RoundHalfEven(Spectrum.GetFWN(Zone.ChBegin() + length / 2))), 2);
    // Channel numbers are one above the zone's channel indices.
    const auto channelOf = [&](double index) { return Zone.ChBegin() + index + 1; };
    const auto onPeak = [&](double channel) {
        return std::any_of(Zone.Peaks().begin(), Zone.Peaks().end(), [&](const auto& p) {
            return std::fabs(p->Channel - channel) < 0.5 * Spectrum.GetFWN(p->Channel);
        });
    };
    double best = 0, centre = -1;
    for (int i = 0; i + n <= length; ++i) {
        double S = 0, M = 0, P = 0;
        for (int k = i; k < i + n; ++k) {
            const double v = d[static_cast<std::size_t>(k)];
            S += v;
            if (v > 0) {
                M += v * k;
                P += v;
            }
        }
        if (S > best && P > 0 && !onPeak(channelOf(M / P))) {
            best = S;
            centre = M / P;
        }
    }
    return centre >= 0 ? channelOf(centre) : -1;
}

// A joint of two touching zones is sewn only where a peak's window reaches across it: there the
// mark-up cut a run of overlapping peaks, and the joint fit keeps the model of the cut peaks
// continuous. Zones that merely touch because their peaks' windows end on one channel are separate
// problems; sewing them only raises both short zones' backgrounds to the degree the constraints
// need (a quadratic each), which bends under the peaks: it took a line narrower than the
// calibration's width for a wider one on a dip of the continuum, and a weak neighbour two widths
// away for curvature.
void SewJointsInsidePeaks(TSpectrum& Spectrum)
{
    TZonesList& zones = Spectrum.Zones();
    for (int z = 0; z < zones.ZonesCount(); ++z) {
        TZone& zone = *zones.GetZone(z);
        zone.SetLeftSew(false);
        zone.SetRightSew(false);
    }
    for (int z = 0; z + 1 < zones.ZonesCount(); ++z) {
        TZone& left = *zones.GetZone(z);
        TZone& right = *zones.GetZone(z + 1);
        if (left.ChEnd() != right.ChBegin())
            continue;
        const int joint = left.ChEnd();
        const bool across = std::any_of(Spectrum.Peaks().begin(), Spectrum.Peaks().end(), [&](const auto& p) {
            return p->LeftBound < joint && joint < p->RightBound;
        });
        left.SetRightSew(across);
        right.SetLeftSew(across);
    }
    zones.SetFitType(ftSew);
}

// The processing range of a search and fit, narrowed to the channels that hold counts, and given
// back when the driver ends. Channels below an analyzer's threshold hold nothing: the search's
// filter sees the threshold's edge as half a line, and a zone reaching over it fits a background
// that has to fall to nothing within the zone, which gave a line just above the threshold two or
// three times its counts. The channels just above the threshold are its edge, not a line's: where
// the range began among empty channels it begins one peak window (PeakLeftEdge widths) above the
// first channel with counts, and where it ended among them it ends PeakRightEdge widths below the
// last.
class TCountedRange
{
public:
    TCountedRange(const TSpectrum& Spectrum, int& Begin, int& End)
        : FBegin(Begin), FEnd(End), FSavedBegin(Begin), FSavedEnd(End)
    {
        const int last = std::min(End, Spectrum.Size() - 1);
        int first = std::max(Begin, 0);
        while (first < last && Spectrum.GetChannel(first) == 0)
            ++first;
        int top = last;
        while (top > first && Spectrum.GetChannel(top) == 0)
            --top;
        const auto window = [&](int Channel, double Edge) {
            return static_cast<int>(RoundHalfEven(std::max(3.0, Spectrum.GetFWN(Channel) * Edge)));
        };
        const int begin = first > Begin ? first + window(first, Spectrum.Config().PeakLeftEdge()) : Begin;
        const int end = top < End ? top - window(top, Spectrum.Config().PeakRightEdge()) : End;
        if (begin < end) {
            Begin = begin;
            End = end;
        }
    }
    ~TCountedRange()
    {
        FBegin = FSavedBegin;
        FEnd = FSavedEnd;
    }
    TCountedRange(const TCountedRange&) = delete;
    TCountedRange& operator=(const TCountedRange&) = delete;

private:
    int& FBegin;
    int& FEnd;
    const int FSavedBegin, FSavedEnd;
};

// Moves the zone's edges and relinks its peaks; the zone is to be fitted again.
void SetZoneRange(TZone& Zone, int Begin, int End)
{
    if (Zone.ChBegin() == Begin && Zone.ChEnd() == End)
        return;
    Zone.SetChBegin(Begin);
    Zone.SetChEnd(End);
    Zone.CheckZone();
    Zone.UpdateZonePeaks();
}

} // namespace

int TSpectrum::ZoneDegreesOfFreedom(const TZone& Zone)
{
    return Zone.Length() - ZoneParameters(Zone);
}

double TSpectrum::ZoneChiSquarePerDof(const TZone& Zone)
{
    return ZoneChiSquareSum(Zone) / ZoneDof(Zone);
}

int TSpectrum::MarkPoorZones()
{
    const double limit = FConfig->PoorFitChiSquare();
    const double alpha = NormalUpperTail(FConfig->SearchSens());
    int marked = 0;
    for (int z = 0; z < FZones->ZonesCount(); ++z) {
        TZone& zone = *FZones->GetZone(z);
        const TZoneFitStatus status = zone.FitStatus();
        // The engine's own verdicts and an undone residual step stand until the zone is refitted.
        if (status == TZoneFitStatus::zfsSingular || status == TZoneFitStatus::zfsNotConverged)
            continue;
        if (status == TZoneFitStatus::zfsResidualUndone) {
            ++marked;
            continue;
        }
        if (zone.DoneFitting() && WidthOffCalibration(*this, zone)) {
            zone.SetFitStatus(TZoneFitStatus::zfsWidthMismatch);
            ++marked;
        } else if (zone.DoneFitting() && PeaksUnresolved(*this, zone)) {
            zone.SetFitStatus(TZoneFitStatus::zfsUnresolved);
            ++marked;
        } else if (IsPoorFit(zone, limit, alpha)) {
            zone.SetFitStatus(TZoneFitStatus::zfsPoorFit);
            ++marked;
        } else {
            zone.SetFitStatus(TZoneFitStatus::zfsOk);
        }
    }
    return marked;
}

void TSpectrum::RemoveTrialPeak(int PeakId)
{
    for (int i = 0; i < FPeaks->Count(); ++i)
        if (FPeaks->Peak(i)->PeakId == PeakId) {
            FPeaks->Delete(i);
            break;
        }
    FZones->DeletePeakWithIdx(PeakId);
}

bool TSpectrum::ResidualStepInZone(TZone& Zone, double Channel)
{
    const double sens = FConfig->SearchSens();
    const double alpha = NormalUpperTail(sens);
    // Where the residuals ask for one more peak; none (-1) leaves the free width alone to try.
    const double channel = Channel >= 0 ? Channel : ResidualChannel(*this, Zone);
    // The zone's peaks as they stand: what the step goes back to, and the peaks it may not lose.
    std::vector<std::unique_ptr<TPeak>> before;
    std::vector<int> guarded;
    bool gamma = false;
    for (const auto& own : Zone.Peaks())
        if (TPeak* p = FPeaks->GetPeakByIndex(own->PeakId)) {
            before.push_back(TPeak::Copy(*p));
            if (Significant(*p, sens) && p->LineType != lnCompton && p->LineType != lnBackScattering)
                guarded.push_back(p->PeakId);
            gamma = gamma || (p->ZoneIdx == Zone.ZoneId() && p->LineType == lnGamma);
        }
    const int beginBefore = Zone.ChBegin(), endBefore = Zone.ChEnd();
    const auto restore = [&] {
        for (const auto& b : before)
            if (TPeak* p = FPeaks->GetPeakByIndex(b->PeakId))
                b->CopyTo(p);
        SetZoneRange(Zone, beginBefore, endBefore);
    };
    const auto loses = [&] {
        return std::any_of(guarded.begin(), guarded.end(), [&](int id) {
            const TPeak* p = FPeaks->GetPeakByIndex(id);
            return !p || !Significant(*p, sens);
        });
    };

    // The extra peak's tails must lie in the zone, as the mark-up would give them: a zone cut
    // short under a peak lets its background take part of the peak's area. Both alternatives
    // and the zone as it was are compared on those channels.
    const int trialBegin = channel >= 0 ? PeakLeftBound(channel, GetFWN(channel)) : beginBefore;
    const int trialEnd = channel >= 0 ? PeakRightBound(channel, GetFWN(channel)) : endBefore;
    int lowest = FChBegin, highest = FChEnd;
    for (int z = 0; z < FZones->ZonesCount(); ++z) {
        const TZone& other = *FZones->GetZone(z);
        if (&other == &Zone)
            continue;
        if (other.ChEnd() <= beginBefore)
            lowest = std::max(lowest, other.ChEnd());
        if (other.ChBegin() >= endBefore)
            highest = std::min(highest, other.ChBegin());
    }
    const int begin = std::min(beginBefore, std::max(trialBegin, lowest));
    const int end = std::max(endBefore, std::min(trialEnd, highest));
    if (begin != beginBefore || end != endBefore) {
        SetZoneRange(Zone, begin, end);
        if (!Zone.FitZone()) {
            restore();
            Zone.FitZone();
            return false;
        }
    }

    int n = Zone.Length();
    double chi0 = ZoneChiSquareSum(Zone);
    int p0 = ZoneParameters(Zone);
    const TMinimizeOptions options = Zone.MinimizeOptions();
    TMinimizeOptions withWidth = options;
    withWidth.Include(moFWHM);
    const auto fitWithWidth = [&] {
        Zone.WriteMinimizeOptions(withWidth);
        const bool ok = Zone.FitZone();
        if (!ok)
            Zone.WriteMinimizeOptions(options);
        return ok;
    };
    // Back to the peaks as they stood, on the channels of the comparison.
    const auto restorePeaks = [&] {
        for (const auto& b : before)
            if (TPeak* p = FPeaks->GetPeakByIndex(b->PeakId))
                b->CopyTo(p);
        Zone.UpdateZonePeaks();
    };

    // A: the same peaks with their width refitted. A line wider than the width calibration says
    // leaves residuals that look like a second peak; a free width explains them with one.
    bool widthHelps = false;
    double chiA = chi0;
    int pA = p0;
    if (gamma && !options.Contains(moFWHM)) {
        // Whether the free width costs a significant peak is judged on the channels that width asks
        // for: on a zone cut for the calibration's width, a line twice as wide has no background
        // left beside it and its area looks uncertain whatever it is.
        bool fitted = fitWithWidth();
        // The tails of a line of the width now fitted must lie in the zone too, or its background
        // takes part of the line and its area becomes uncertain: the comparison moves to the
        // channels that width asks for.
        int widthBegin = Zone.ChBegin(), widthEnd = Zone.ChEnd();
        for (const auto& own : Zone.Peaks())
            if (const TPeak* p = FPeaks->GetPeakByIndex(own->PeakId);
                fitted && p && p->ZoneIdx == Zone.ZoneId() && p->LineType == lnGamma) {
                const double w = std::max(p->FWHMChannel, GetFWN(p->Channel));
                widthBegin = std::min(widthBegin, PeakLeftBound(p->Channel, w));
                widthEnd = std::max(widthEnd, PeakRightBound(p->Channel, w));
            }
        widthBegin = std::min(Zone.ChBegin(), std::max(widthBegin, lowest));
        widthEnd = std::max(Zone.ChEnd(), std::min(widthEnd, highest));
        if (fitted && (widthBegin != Zone.ChBegin() || widthEnd != Zone.ChEnd())) {
            Zone.WriteMinimizeOptions(options);
            restorePeaks();
            SetZoneRange(Zone, widthBegin, widthEnd);
            fitted = Zone.FitZone();
            if (fitted) {
                n = Zone.Length();
                chi0 = ZoneChiSquareSum(Zone);
                p0 = ZoneParameters(Zone);
                fitted = fitWithWidth() && !loses();
            } else {
                restore();
                Zone.FitZone();
                return false;
            }
        } else if (fitted) {
            fitted = !loses();
        }
        if (fitted) {
            chiA = ZoneChiSquareSum(Zone);
            pA = ZoneParameters(Zone);
            // In a short zone the F test of one more parameter has too few degrees of freedom to
            // tell anything: there a free width that turns a fit the channels refuse into one they
            // accept is the better model too.
            const double limit = FConfig->PoorFitChiSquare();
            widthHelps = FitSignificantlyBetter(chi0, p0, chiA, pA, n, alpha) ||
                         (PoorChiSquare(chi0, n - p0, limit, alpha) && !PoorChiSquare(chiA, n - pA, limit, alpha));
        }
        Zone.WriteMinimizeOptions(options);
        restorePeaks();
    }
    const double chiRef = widthHelps ? chiA : chi0;
    const int pRef = widthHelps ? pA : p0;

    // B: one more peak where the residuals are largest, kept only when it is significant, costs
    // no significant peak and explains the residuals better than the free width does.
    const int id = channel >= 0 ? InsertPeakInList(channel) : -1;
    bool lost = false;
    if (id >= 0) {
        Zone.UpdateZonePeaks();
        if (Zone.FitZone()) {
            const TPeak* added = FPeaks->GetPeakByIndex(id);
            lost = loses();
            if (added && Significant(*added, sens) && !lost &&
                FitSignificantlyBetter(chiRef, pRef, ZoneChiSquareSum(Zone), ZoneParameters(Zone), n, alpha))
                return true;
        }
        RemoveTrialPeak(id);
        restorePeaks();
    }
    if (widthHelps && fitWithWidth())
        return true;
    restore();
    Zone.FitZone();
    if (lost)
        Zone.SetFitStatus(TZoneFitStatus::zfsResidualUndone);
    return false;
}

bool TSpectrum::JoinSplitLine(TZone& Zone)
{
    // The zone's own gamma peaks, by channel, and the first run of them closer than the
    // calibration's width to the next.
    std::vector<TPeak*> own;
    for (const auto& p : *FPeaks)
        if (p->ZoneIdx == Zone.ZoneId() && p->LineType == lnGamma)
            own.push_back(p.get());
    std::vector<TPeak*> group;
    for (std::size_t k = 0; k + 1 < own.size() && group.empty(); ++k)
        for (std::size_t m = k; m + 1 < own.size() &&
                                own[m + 1]->Channel - own[m]->Channel < kSplitReach * GetFWN(own[m]->Channel);
             ++m) {
            if (group.empty())
                group.push_back(own[m]);
            group.push_back(own[m + 1]);
        }
    // A zone whose width the residual step freed may hold such a run too: peaks of the freed
    // width sharing one line between them.
    if (group.size() < 2 || Zone.ZoneId() < 0)
        return false;
    // The group as one peak at its area-weighted channel, holding its area.
    double area = 0, moment = 0, positive = 0;
    for (const TPeak* p : group) {
        area += p->Area;
        if (p->Area > 0) {
            moment += p->Area * p->Channel;
            positive += p->Area;
        }
    }
    if (!(area > 0) || !(positive > 0))
        return false;
    const double lineChannel = moment / positive;
    const TPeak* largest = *std::max_element(
        group.begin(), group.end(), [](const TPeak* a, const TPeak* b) { return a->Area < b->Area; });
    const int keptId = largest->PeakId;
    std::vector<int> others;
    for (const TPeak* p : group)
        if (p != largest)
            others.push_back(p->PeakId);
    const double first = group.front()->Channel, last = group.back()->Channel;

    const double sens = FConfig->SearchSens();
    const TMinimizeOptions options = Zone.MinimizeOptions();
    TMinimizeOptions withWidth = options;
    withWidth.Include(moFWHM);
    std::vector<std::unique_ptr<TPeak>> before;
    for (const auto& p : Zone.Peaks())
        if (const TPeak* q = FPeaks->GetPeakByIndex(p->PeakId))
            before.push_back(TPeak::Copy(*q));
    const std::unique_ptr<TZone> saved = Zone.Clone();
    const TZoneFitStatus status = Zone.FitStatus();
    const bool done = Zone.DoneFitting();

    // The zone's peaks as they stood, the group's taken back where they were removed.
    const auto asGroup = [&] {
        for (const auto& b : before) {
            if (TPeak* p = FPeaks->GetPeakByIndex(b->PeakId))
                b->CopyTo(p);
            else
                FPeaks->Add(TPeak::Copy(*b));
        }
        FPeaks->SortByChannel();
        Zone.WriteMinimizeOptions(options);
        Zone.UpdateZonePeaks();
    };
    const auto asLine = [&]() -> const TPeak* {
        TPeak* kept = FPeaks->GetPeakByIndex(keptId);
        if (!kept)
            return nullptr;
        kept->Channel = lineChannel;
        kept->Energy = ChannelToEnergy(&EnCLbr(), lineChannel);
        kept->Area = area;
        for (const int id : others)
            RemoveTrialPeak(id);
        Zone.WriteMinimizeOptions(withWidth);
        Zone.UpdateZonePeaks();
        return Zone.FitZone() ? FPeaks->GetPeakByIndex(keptId) : nullptr;
    };

    bool joined = false;
    int satellite = -1;
    // One line of free width first shows how wide the line is: its tails must lie in the zone, as
    // the mark-up would give them to a line of that width, or the background takes part of it and
    // narrow peaks of the calibration's width look the better model. Both models are compared on
    // those channels.
    if (const TPeak* line = asLine()) {
        const double width = std::max(line->FWHMChannel, GetFWN(lineChannel));
        int lowest = FChBegin, highest = FChEnd;
        for (int z = 0; z < FZones->ZonesCount(); ++z) {
            const TZone& other = *FZones->GetZone(z);
            if (&other == &Zone)
                continue;
            if (other.ChEnd() <= saved->ChBegin())
                lowest = std::max(lowest, other.ChEnd());
            if (other.ChBegin() >= saved->ChEnd())
                highest = std::min(highest, other.ChBegin());
        }
        const int begin = std::min(saved->ChBegin(), std::max(PeakLeftBound(first, width), lowest));
        const int end = std::max(saved->ChEnd(), std::min(PeakRightBound(last, width), highest));
        asGroup();
        SetZoneRange(Zone, begin, end);
        if (Zone.FitZone()) {
            const int n = Zone.Length();
            const double chiGroup = ZoneChiSquareSum(Zone);
            const int pGroup = ZoneParameters(Zone);
            line = asLine();
            const double alpha = NormalUpperTail(sens);
            joined = line && Significant(*line, sens) &&
                     !FitSignificantlyBetter(ZoneChiSquareSum(Zone), ZoneParameters(Zone), chiGroup, pGroup, n, alpha);
            // A strong line's shape is not quite a Gaussian: three or more narrow peaks follow its
            // tails closer than one peak of free width can. The line of free width with one
            // satellite where its residuals are largest (the residual step's model, and the simple
            // driver's picture of such a line) is still fewer parameters than the group; it stands
            // when the group does not explain the channels significantly better.
            if (line && !joined && Significant(*line, sens) && ZoneParameters(Zone) + 2 < pGroup) {
                const double channel = ResidualChannel(*this, Zone);
                satellite = channel >= 0 ? InsertPeakInList(channel) : -1;
                if (satellite >= 0) {
                    Zone.UpdateZonePeaks();
                    const TPeak* added = Zone.FitZone() ? FPeaks->GetPeakByIndex(satellite) : nullptr;
                    line = FPeaks->GetPeakByIndex(keptId);
                    joined = added && line && Significant(*added, sens) && Significant(*line, sens) &&
                             !FitSignificantlyBetter(ZoneChiSquareSum(Zone), ZoneParameters(Zone), chiGroup, pGroup,
                                                     n, alpha);
                }
            }
        }
    }
    if (joined)
        return true;
    if (satellite >= 0)
        RemoveTrialPeak(satellite);
    asGroup();
    Zone.CopyFrom(saved.get());
    Zone.SetDoneFitting(done);
    Zone.SetFitStatus(status);
    // The peaks taken back are relinked to every zone that held them.
    FZones->UpdateZonesPeaks();
    return false;
}

bool TSpectrum::FitUntilReliable(const std::function<void()>& Fit)
{
    const double sens = FConfig->SearchSens();
    for (;;) {
        Fit();
        if (MergeUnreliablePairs(sens) > 0)
            Fit();
        const int n = FPeaks->Count();
        DeleteUnreliablePeaks(true);
        if (FPeaks->Count() == 0)
            return false;
        if (FPeaks->Count() == n)
            return true;
    }
}

int TSpectrum::MergeUnreliablePairs(double Sens)
{
    const auto mergeable = [&](const TPeak& p) {
        return p.LineType != lnCompton && p.LineType != lnBackScattering && !Significant(p, Sens);
    };
    int merged = 0;
    for (int i = 0; i + 1 < FPeaks->Count();) {
        TPeak& a = *FPeaks->Peak(i);
        TPeak& b = *FPeaks->Peak(i + 1);
        const double area = a.Area + b.Area;
        if (a.LineType != b.LineType || !mergeable(a) || !mergeable(b) || !(area > 0) ||
            !(std::fabs(b.Channel - a.Channel) < (a.FWHMChannel + b.FWHMChannel) / 2)) {
            ++i;
            continue;
        }
        // The larger keeps its identity and takes the pair's area at the pair's centre.
        TPeak& kept = a.Area >= b.Area ? a : b;
        const TPeak& gone = &kept == &a ? b : a;
        if (a.Area > 0 && b.Area > 0)
            kept.Channel = (a.Channel * a.Area + b.Channel * b.Area) / area;
        kept.Energy = ChannelToEnergy(&EnCLbr(), kept.Channel);
        kept.Area = area;
        kept.dArea = std::hypot(a.dArea, b.dArea);
        RemoveTrialPeak(gone.PeakId);
        ++merged;
    }
    if (merged > 0)
        FZones->UpdateZonesPeaks();
    return merged;
}

int TSpectrum::ResidualPeakStep()
{
    const double limit = FConfig->PoorFitChiSquare();
    const double sens = FConfig->SearchSens();
    const double alpha = NormalUpperTail(sens);
    // A line that the search took for the shoulder of a stronger neighbour may lie beyond the edge
    // of that neighbour's zone, cut for the calibration's width: the zone's own fit then shows
    // nothing wrong, and only the counts less the fitted peaks tell the line.
    const std::vector<double> missed = ResidualSearch(sens);
    const auto reaching = [&](const TZone& Zone) {
        for (const double channel : missed) {
            const double w = GetFWN(channel);
            const bool taken = std::any_of(FPeaks->begin(), FPeaks->end(), [&](const auto& p) {
                return std::fabs(p->Channel - channel) < 0.5 * GetFWN(p->Channel);
            });
            if (!taken && PeakLeftBound(channel, w) <= Zone.ChEnd() && PeakRightBound(channel, w) >= Zone.ChBegin())
                return channel;
        }
        return -1.0;
    };
    int changed = 0;
    for (int z = 0; z < FZones->ZonesCount(); ++z) {
        TZone& zone = *FZones->GetZone(z);
        if (zone.FitStatus() == TZoneFitStatus::zfsResidualUndone)
            continue;
        const double channel = reaching(zone);
        if ((channel >= 0 || IsPoorFit(zone, limit, alpha)) && ResidualStepInZone(zone, channel))
            ++changed;
    }
    return changed;
}

void TSpectrum::SimpleSearchAndFit(double Sens)
{
    const TCountedRange range(*this, FChBegin, FChEnd);
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    if (FPeaks->Count() == 0)
        return;
    InsertSpecialPeaks();
    if (!FitUntilReliable([this] {
            ConfiguredMarkUp();
            FZones->FitZones();
        }))
        return;
    SettleZones();
}

void TSpectrum::SettleZones()
{
    // The fits stand; a zone that its peaks do not describe gets the peak its residuals show, or
    // its width refitted, before it is accepted. Each step keeps every significant peak.
    for (int round = 0; round < kResidualRounds; ++round)
        if (ResidualPeakStep() == 0)
            break;
    // A line wider than the width calibration may reach the fit as two or three candidates that
    // the search found on it, or the residual peaks inserted at it: one peak of free width takes
    // them back unless they explain the channels significantly better.
    for (int z = 0; z < FZones->ZonesCount(); ++z)
        JoinSplitLine(*FZones->GetZone(z));
    if (FZones->ZonesCount() > 0) {
        RunPeaksHandlers();
        RunZonesHandlers();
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
    const TCountedRange range(*this, FChBegin, FChEnd);
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    if (FPeaks->Count() == 0)
        return;
    InsertSpecialPeaks();
    const auto sew = [this] {
        SewJointsInsidePeaks(*this);
        FZones->FitZonesWithSew(false);
    };
    const double early = std::max(FConfig->SearchSens() - kEarlyMargin, 0.0);
    // The first fit only weighs the search's candidates, most of them noise that the deletion
    // after it clears away: their areas at the positions the search gave are enough for that, and
    // fitting the positions of every candidate in the long sewn zones of the whole spectrum took
    // more time than all the rest of the driver.
    const auto firstFit = [this] {
        const TFitType saved = FZones->FitType();
        FZones->SetFitType(ftAllSpectrum);
        TMarkUpManager& manager = MarkUpManager();
        manager.SetCurrentMarkUp(kAllSpectrum);
        manager.MarkUp(*this, FConfig->MaxZoneLength());
        AfterMarkUp();
        FZones->SetMinimizeOptions(TMinimizeOptions{moLinear});
        FZones->FitZonesWithSew(false);
        manager.SetCurrentMarkUp(FConfig->MarkupMethod());
        FZones->SetFitType(saved);
    };
    firstFit();
    // The search may give one line two candidates that share its area: neither alone looks
    // significant, together they may be a strong line.
    if (MergeUnreliablePairs(early) > 0)
        firstFit();
    // A step that changed no peak leaves the fit before it standing: fitting the same peaks on the
    // zones they already have moves nothing that a later fit does not move anyway, and each such
    // fit of the whole spectrum in long sewn zones costs as much as all the simple driver's fits.
    const int count = FPeaks->Count();
    DeleteUnreliablePeaks(false, early);
    if (FPeaks->Count() != count)
        FitAllZones(true);
    if (InsertPeaksFromDeviations(*this) > 0)
        FitAllZones(true);
    const int unmerged = FPeaks->Count();
    if (MergeClosePeaks(*this) != unmerged)
        FitAllZones(true);
    if (DeleteInsignificantPeaks(*this, early) > 0)
        FitAllZones(true);
    ConfiguredMarkUp();
    sew();
    if (InsertPeaksFromDeviations(*this) > 0)
        sew();
    MergeClosePeaks(*this);
    ConfiguredMarkUp();
    SelectZonesBackFactor(*this);
    JoinCloseZones(*this);
    sew();
    DeleteInsignificantPeaks(*this, early);
    DeleteInadequatePeaks(*this);
    FZones->UpdateZonesPeaks();
    FZones->DeleteEmptyZones();
    // The verdict on the peaks is the simple driver's, on the final zones.
    if (FZones->ZonesCount() > 0) {
        SelectZonesBackFactor(*this);
        if (FitUntilReliable(sew))
            FZones->SetFitType(ftSew);
    }
    // Whether a zone's residuals ask for another peak or a free width, and whether close peaks are
    // one line, is weighed as in the simple driver.
    if (FZones->ZonesCount() > 0)
        SettleZones();
    else
        MarkPoorZones();
}

void TSpectrum::SimpleSearchAndFitAllZones(double Sens)
{
    const TCountedRange range(*this, FChBegin, FChEnd);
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
    const TCountedRange range(*this, FChBegin, FChEnd);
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
    DeleteUnreliablePeaks(DeleteZones, FConfig->SearchSens());
}

void TSpectrum::DeleteUnreliablePeaks(bool DeleteZones, double sens)
{
    if (FPeaks->Count() == 0)
        return;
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
