// The zone-fit engine's driver: input checks, switches, sewing degrees, channel concatenation, the
// per-peak fit switches, the passes of the group minimisation and the post-processing of results.
#include "DegenerateNuclides.h"
#include "UfFitZonesEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace uf_engine {

// ScaleResults recomputes the energy of separately positioned peaks with this name, and
// StripAndMergeNuclides leaves library lines with it unchanged.
const std::u16string kUnidentified = u"Unidentified";

namespace {

const std::u16string kBackground = u"Background";
const std::u16string kXesc = u"XESC";
// Marks of fit-time nuclide names: a separator no library name holds, then the mark's letter.
const std::u16string kZoneMark = u"\x1Fz";
// The literal is split because E is a hexadecimal digit: written in one piece, the escape would
// swallow it and yield the single character 0x1FE. The z of the zone mark has no such problem.
const std::u16string kEnergyMark = u"\x1F"
                                   u"E";

// Meant for message texts only: each UTF-16 unit outside ASCII becomes a question mark, so the
// result cannot be turned back into the name.
std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Widens char by char, which is right for ASCII only; the callers pass formatted numbers.
std::u16string ToU16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double x)
{
    // The rule for halves (2.5 gives 2, 3.5 gives 4) depends on the floating-point rounding mode
    // being the default one.
    return static_cast<int>(std::nearbyint(x));
}

// Peaks are matched by peakId, since the two lists may differ in length and order. The yield and
// its uncertainty return together with the name; a peak without a match stays as it is.
void RestorePeakNames(const TPeaksData& saved, TPeaksData& target)
{
    for (TPeakDatum& p : target)
        for (const TPeakDatum& q : saved)
            if (q.peakId == p.peakId) {
                p.NuclName = q.NuclName;
                p.I = q.I;
                p.dI = q.dI;
                break;
            }
}

// Despite its name, line.peakIdx is compared with peakId and must not be used as a position in a
// list.
void UpdateLibLineNames(const TPeaksData& saved, TLibNucs& libNucs)
{
    for (TLibNuc& entry : libNucs)
        for (TLibLine& line : entry.Lines)
            for (const TPeakDatum& q : saved)
                if (q.peakId == line.peakIdx) {
                    line.NuclName = q.NuclName;
                    break;
                }
}

// Inverse-variance mean of two estimates; an estimate without uncertainty is exact and wins.
void MergeActivity(double& act, double& dAct, double act2, double dAct2)
{
    // The negated tests also count a NaN uncertainty as missing. Two exact values of 10 and 12
    // give 11 with uncertainty 0; an exact 10 merged with 12 ± 1 stays 10 with uncertainty 0.
    if (!(dAct > 0) || !(dAct2 > 0)) {
        if (!(dAct > 0) && !(dAct2 > 0))
            act = (act + act2) / 2;
        else if (!(dAct2 > 0))
            act = act2;
        dAct = 0;
        return;
    }
    // Example: 10 ± 1 and 13 ± 2 have weights 1 and 0.25, which gives 10.6 ± 0.894.
    const double w1 = 1 / (dAct * dAct), w2 = 1 / (dAct2 * dAct2);
    act = (w1 * act + w2 * act2) / (w1 + w2);
    dAct = 1 / std::sqrt(w1 + w2);
}

// Gives the further lines of a degenerate entry the position, energy and width of its first line,
// with their uncertainties; areas are not touched. If the first line is not among the fitted
// peaks, the entry is skipped.
void ShareFirstLinePosition(const TLibNucs& libNucs, const TPeaksData& peaks, TPeaksData& degPeaks)
{
    for (const TLibNuc& entry : libNucs) {
        if (entry.Lines.empty())
            continue;
        const auto first = std::find_if(peaks.begin(), peaks.end(), [&](const TPeakDatum& p) {
            return p.peakId == entry.Lines.front().peakIdx;
        });
        if (first == peaks.end())
            continue;
        for (std::size_t l = 1; l < entry.Lines.size(); ++l)
            for (TPeakDatum& d : degPeaks)
                if (d.peakId == entry.Lines[l].peakIdx) {
                    d.P = first->P;
                    d.dP = first->dP;
                    d.E = first->E;
                    d.dE = first->dE;
                    d.FW = first->FW;
                    d.dFw = first->dFw;
                }
    }
}

} // namespace

// Returns 0 without a calibration, so callers check for one before writing dE; otherwise they
// would overwrite it with 0.
double TUfFitEngine::KeVPerChannel() const
{
    return s.options.EnergyCalibration ? s.options.EnergyCalibration->KeVPerChannel() : 0.0;
}

// Lines of nuclides without a positive yield count as special too. The comparison by name keeps
// working after the renaming in Prepare, because exactly these peaks are left out of it.
bool TUfFitEngine::IsSpecialForFit(const TPeakDatum& peak) const
{
    return peak.flSpecialLine || std::find(s.zeroYieldNames.begin(), s.zeroYieldNames.end(), peak.NuclName) !=
                                     s.zeroYieldNames.end();
}

// Checks the input, resets the state and fills it for the first pass. Bad input throws, mostly
// before the state is touched; false is returned only for overlapping zones. The numbered steps
// build on each other, so their order matters.
bool TUfFitEngine::Prepare(bool Sew, bool Separate, bool UseIntRatio, const TPeaksData& Peaks,
                           const TZoneArr& Zones, const TBriefNucs& BriefNucs, const TNucRatios& NucRatios,
                           const TFitOptions& Options)
{
    if (!Options.Pattern)
        throw EUfFitError("Zone fit: no peak-shape pattern given");
    if (Zones.empty())
        throw EUfFitError("Zone fit: no zone given");
    for (std::size_t z = 0; z < Zones.size(); ++z) {
        const TZoneUf& zone = Zones[z];
        const std::string name = "Zone fit: zone " + std::to_string(z) + " (channels " +
                                 std::to_string(zone.zBeg) + ".." + std::to_string(zone.zEnd) + ")";
        // The channel range includes both ends: 100..101 has length 2. A single channel would make
        // the interval in ChebyshevToPowerSeries zero wide, and its scale factor divides by that
        // width.
        if (zone.zLength != zone.zEnd - zone.zBeg + 1 || zone.zLength < 2)
            throw EUfFitError(
                name + ": a zone needs at least 2 channels, zLength = " + std::to_string(zone.zLength));
        if (zone.zData.size() != static_cast<std::size_t>(zone.zLength) ||
            zone.zWeights.size() != static_cast<std::size_t>(zone.zLength))
            throw EUfFitError(name + ": zData and zWeights must hold zLength values");
        // The weight test is written as a negated comparison so that NaN fails it as well; a
        // weight of 0 is allowed.
        for (int k = 0; k < zone.zLength; ++k)
            if (!std::isfinite(zone.zData[static_cast<std::size_t>(k)]) ||
                !(zone.zWeights[static_cast<std::size_t>(k)] >= 0) ||
                !std::isfinite(zone.zWeights[static_cast<std::size_t>(k)]))
                throw EUfFitError(name + ": channel " + std::to_string(zone.zBeg + k) +
                                  " has no finite count or no finite, non-negative weight");
    }
    for (const TPeakDatum& p : Peaks)
        if (!(p.FW > 0) || !std::isfinite(p.FW) || !std::isfinite(p.P))
            throw EUfFitError("Zone fit: peak " + std::to_string(p.peakId) +
                              " has no finite position or no positive width");
    for (const TNucRatio& r : NucRatios)
        if (!(r.ratio > 0) || !std::isfinite(r.ratio) || !(r.dRatio >= 0) || !std::isfinite(r.dRatio))
            throw EUfFitError("Zone fit: the activity ratio " + Utf8(r.Name1) + "/" + Utf8(r.Name2) +
                              " must be greater than 0 with a non-negative uncertainty (ratio " +
                              std::to_string(r.ratio) + ", uncertainty " + std::to_string(r.dRatio) + ")");

    // 1. Switches. The arrays of the linear stage keep their storage from the engine's previous call
    // (every value is written anew before it is read).
    TUfFitState fresh;
    // The four arrays have to be moved out before s is replaced, or the storage handed over by
    // UfFitZones would be lost. Everything else starts from its default.
    fresh.basis = std::move(s.basis);
    fresh.shapes = std::move(s.shapes);
    fresh.nucShapes = std::move(s.nucShapes);
    fresh.normalMatrix = std::move(s.normalMatrix);
    s = std::move(fresh);
    s.options = Options;
    // A single zone has no joint, so a request to sew is dropped.
    s.flSewRequested = Sew && Zones.size() != 1;
    s.flSeveralZones = Zones.size() != 1;
    s.flSewActive = s.flSewRequested;
    s.pattern = Options.Pattern;
    // Without an efficiency, two or more zones force separate nuclides even if the caller passed
    // false.
    s.separate = Separate || (Options.NoEfficiency && Zones.size() >= 2);
    s.useIntRatio = UseIntRatio;
    s.flAprioriAct = !BriefNucs.empty();
    s.inAprioriNucs = BriefNucs;
    s.flMegaActive = !NucRatios.empty();
    s.inRatios = NucRatios;

    // 2. Overlap: zones may share their boundary channel, no more.
    for (std::size_t z = 0; z + 1 < Zones.size(); ++z)
        if (Zones[z + 1].zBeg < Zones[z].zEnd)
            return false;
    s.zones = Zones;

    // 3. Background degrees for sewing: value and slope continuity need spare coefficients.
    if (s.flSewRequested) {
        // JointSewn(z) concerns the joint between zones z and z + 1. Four zones sewn at every
        // joint get at least 3, 4, 4 and 2 coefficients: 13 in all against 6 continuity
        // conditions.
        const int n = static_cast<int>(s.zones.size());
        std::vector<std::size_t> minLength(s.zones.size(), 0);
        if (n == 2) {
            if (JointSewn(0))
                minLength[0] = minLength[1] = 3;
        } else {
            for (int z = 0; z < n; ++z) {
                const bool left = z > 0 && JointSewn(z - 1);
                const bool right = z + 1 < n && JointSewn(z);
                if (z == 0)
                    minLength[0] = right ? 3 : 0;
                else if (z == n - 1)
                    minLength[static_cast<std::size_t>(z)] = left ? 2 : 0;
                else
                    minLength[static_cast<std::size_t>(z)] = left && right ? 4 : (left || right ? 3 : 0);
            }
        }
        // Coefficient lists are only lengthened, with zeros; a longer list from the caller keeps
        // its degree.
        for (std::size_t z = 0; z < s.zones.size(); ++z)
            if (s.zones[z].backgrCoeff.size() < minLength[z])
                s.zones[z].backgrCoeff.resize(minLength[z], 0.0L);
    }
    // Has to follow the lengthening: an inner zone of 3 channels sewn on both sides now has 4
    // coefficients and is refused here.
    for (std::size_t z = 0; z < s.zones.size(); ++z)
        if (static_cast<int>(s.zones[z].backgrCoeff.size()) > s.zones[z].zLength)
            throw EUfFitError("Zone fit: zone " + std::to_string(z) + " has " +
                              std::to_string(s.zones[z].zLength) + " channels, fewer than its " +
                              std::to_string(s.zones[z].backgrCoeff.size()) + " background coefficients");

    // 4. Offsets and data.
    for (TZoneUf& zone : s.zones) {
        // The offset is the index of the zone's first channel in the joined arrays. Zones 100..149
        // and 149..200 get offsets 0 and 50, and nChannels becomes 102, because the shared channel
        // is stored once for each zone.
        zone.zOffset = s.nChannels;
        s.nChannels += zone.zLength;
        s.allData.insert(s.allData.end(), zone.zData.begin(), zone.zData.end());
        s.allWeights.insert(s.allWeights.end(), zone.zWeights.begin(), zone.zWeights.end());
    }
    // 5. Steps.
    for (const TZoneUf& zone : s.zones)
        s.stepParams.emplace_back(zone.stepCoeff.begin(), zone.stepCoeff.end());
    s.stepParams0 = s.stepParams;
    s.residualGrad.assign(static_cast<std::size_t>(s.nChannels), 0.0);
    s.zoneNotConverged.assign(s.zones.size(), false);

    // 6. Zone ranges of the peaks.
    s.peaks = Peaks;
    // Steps 7 and 8 read ownZoneIdx, so the zones must be assigned before them.
    AssignPeakZones();

    // Nuclides whose lines all have no positive yield cannot be scaled by their largest yield:
    // their lines are fitted as plain peaks and the nuclide gets no activity.
    {
        // Has to run under the original names, before step 7 splits a nuclide by zone or line. One
        // positive yield among the lines is enough to keep the nuclide ordinary.
        std::vector<std::u16string> seen;
        for (const TPeakDatum& p : s.peaks) {
            if (p.flSpecialLine || std::find(seen.begin(), seen.end(), p.NuclName) != seen.end())
                continue;
            seen.push_back(p.NuclName);
            double largest = -1;
            for (const TPeakDatum& q : s.peaks)
                if (!q.flSpecialLine && q.NuclName == p.NuclName)
                    largest = std::max(largest, q.I);
            if (!(largest > 0)) {
                s.zeroYieldNames.push_back(p.NuclName);
                s.warnings.push_back("Nuclide " + Utf8(p.NuclName) +
                                     " has no line with a positive yield: its lines are fitted as peaks "
                                     "without an activity");
            }
        }
    }

    // 7. Fit-time names: a nuclide per zone (Separate) and per line (no intensity ratios). The
    // names are marked, never parsed: the original name is kept beside every fit-time name.
    for (TPeakDatum& p : s.peaks) {
        if (IsSpecialForFit(p))
            continue;
        // With both splits active, a Co-60 line of 1332.5 keV in zone 2 becomes Co-60, the
        // separator, z2, the separator, E1332.5. Lines sharing a name are fitted as one nuclide,
        // so each suffix cuts a tie between them.
        const std::u16string original = p.NuclName;
        if (s.separate)
            p.NuclName += kZoneMark + ToU16(std::to_string(p.ownZoneIdx));
        if (!s.useIntRatio) {
            char text[40];
            std::snprintf(text, sizeof text, "%.15g", p.E);
            p.NuclName += kEnergyMark + ToU16(text);
        }
        // An entry is made even if the name did not change. StripAndMergeNuclides relies on this
        // map to undo the renaming.
        s.originalNames[p.NuclName] = original;
    }

    // 8. Fit switches from the zones' options.
    for (TPeakDatum& p : s.peaks) {
        // The order of the tests matters: IsWeakBackgroundLine also clears the fit options of a
        // weak line, and peaks outside all zones are to keep theirs.
        if (p.ownZoneIdx < 0 || IsWeakBackgroundLine(p))
            continue;
        const TMinimizeOptionBits opts = s.zones[static_cast<std::size_t>(p.ownZoneIdx)].zMinOpts;
        if (opts & fit_bits::Position) {
            // Position groups are numbered in pairs: zone 3 uses 6 for nuclide and X-ray escape
            // lines and 7 for background lines, so the two kinds shift independently. Other
            // special lines move alone.
            if (!p.flSpecialLine || p.NuclName == kXesc) {
                p.fitPeakOptions |= fit_bits::PosTogether;
                p.idfPosPeakGroup = 2 * p.ownZoneIdx;
            } else if (p.NuclName == kBackground) {
                p.fitPeakOptions |= fit_bits::PosTogether;
                p.idfPosPeakGroup = 2 * p.ownZoneIdx + 1;
            } else {
                p.fitPeakOptions |= fit_bits::PosAlone;
            }
            // These line types lose the separate position fit even if the caller had set the bit
            // on the peak itself.
            if (p.LineType == kLnBackScattering || p.LineType == kLnSummation || p.LineType == kLnXEscape)
                p.fitPeakOptions &= static_cast<TFitPeakOptionBits>(~fit_bits::PosAlone);
        }
        if (opts & fit_bits::FWHM) {
            p.fitPeakOptions |= fit_bits::FwTogether;
            p.idfFwPeakGroup = p.ownZoneIdx;
            // Peaks near 511 leave the width group of their zone and share group 5110, across
            // zones too, unless the pattern has its own section for them. The number must stay
            // above every zone index.
            if (std::abs(p.E - 511) <= s.options.IdWindow && !s.pattern->HasAnniglSection())
                p.idfFwPeakGroup = 5110;
        }
    }

    // 9. Zone factor lists and the number of background factors.
    s.zoneFactors.assign(s.zones.size(), {});
    // Counted after step 3, so the coefficients added for sewing are included; the count fixes
    // where the factors of the peaks begin.
    s.nBackFactors = 0;
    for (const TZoneUf& zone : s.zones)
        s.nBackFactors += static_cast<int>(zone.backgrCoeff.size());
    return true;
}

// Tells whether a background line's a-priori area is below its uncertainty, including the counts
// under the window. It also changes the peak: a weak line loses all fit options. Lines of other
// names return false untouched.
bool TUfFitEngine::IsWeakBackgroundLine(TPeakDatum& peak) const
{
    if (peak.NuclName != kBackground)
        return false;
    const TZoneUf& first = s.zones.front();
    const TZoneUf& last = s.zones.back();
    const double at = PeakChannelIndex(peak.P);
    // The window is cut to the range from the first zone's start to the last zone's end.
    const int e = std::max(RoundHalfEven(at - peak.FW * s.options.PeakLeftEdge), first.zBeg);
    const int h = std::min(RoundHalfEven(at + peak.FW * s.options.PeakRightEdge), last.zEnd);
    // A channel in a gap is read from a neighbouring zone's edge. With zones ending at 150 and
    // starting at 160, channel 155 gives the value at 160 for the left end of the window and the
    // value at 150 for the right end.
    auto valueAt = [&](int channel, bool fromLeft) {
        if (fromLeft) {
            for (const TZoneUf& zone : s.zones)
                if (zone.zEnd >= channel) {
                    const int idx = std::clamp(channel - zone.zBeg, 0, zone.zLength - 1);
                    return zone.zData[static_cast<std::size_t>(idx)];
                }
        } else {
            for (auto zone = s.zones.rbegin(); zone != s.zones.rend(); ++zone)
                if (zone->zBeg <= channel) {
                    const int idx = std::clamp(channel - zone->zBeg, 0, zone->zLength - 1);
                    return zone->zData[static_cast<std::size_t>(idx)];
                }
        }
        return 0.0;
    };
    // Trapezoid estimate: end values 100 and 60 over 10 channels give 800 counts. With dSaprior
    // 10, v is 30, so an a-priori area of 25 is weak (1.2) and one of 40 is kept (0.75).
    const double counts = (valueAt(e, true) + valueAt(h, false)) / 2 * (h - e);
    const double v = std::sqrt(peak.dSaprior * peak.dSaprior + std::max(counts, 0.0));
    // No a-priori area at all is no more significant than the counts under the window.
    if (!(peak.Saprior > 0) || v / peak.Saprior > 1) {
        peak.fitPeakOptions = 0;
        return true;
    }
    return false;
}

// Peaks without fit options have no fitted position or width errors, so these are estimated from
// the relative area uncertainty and the peak width.
void TUfFitEngine::SetUnfittedPeakErrors()
{
    const double k = KeVPerChannel();
    for (TPeakDatum& p : s.peaks) {
        if (p.fitPeakOptions != 0)
            continue;
        // The added 1 keeps the quotient finite for an area of 0. With S 99, dS 50 and FW 4, x is
        // 0.5, dP is 1 and dFw is 2. Both branches agree at x = 2, so the cap causes no jump.
        const double x = p.dS / (std::abs(p.S) + 1);
        if (x > 2) {
            p.dP = p.FW;
            p.dFw = 2 * p.FW;
        } else {
            p.dP = x * p.FW / 2;
            p.dFw = x * p.FW;
        }
        if (s.options.EnergyCalibration)
            p.dE = k * p.dP;
    }
}

// Applies the estimates of SetUnfittedPeakErrors to every peak, but fills only fields that are
// exactly 0 and so leaves errors from a fit alone.
void TUfFitEngine::FillMissingPeakErrors()
{
    const double k = KeVPerChannel();
    for (TPeakDatum& p : s.peaks) {
        const double x = p.dS / (std::abs(p.S) + 1);
        const double dP = x > 2 ? p.FW : x * p.FW / 2;
        const double dFw = x > 2 ? 2 * p.FW : x * p.FW;
        if (p.dP == 0)
            p.dP = dP;
        if (p.dFw == 0)
            p.dFw = dFw;
        // Comes after dP has been filled, because the energy error is derived from it.
        if (p.dE == 0 && s.options.EnergyCalibration)
            p.dE = k * p.dP;
    }
}

// Widens the position and width errors of fitted peaks by the zone's chi-square and renews the
// energy errors that follow from them.
void TUfFitEngine::ScaleResults()
{
    if (s.peaks.empty())
        return;
    std::vector<double> zoneArea(s.zones.size(), 0.0);
    for (const TPeakDatum& p : s.peaks)
        if (p.ownZoneIdx >= 0)
            zoneArea[static_cast<std::size_t>(p.ownZoneIdx)] += std::abs(p.S) + p.dS;
    // Peaks taken out of the fit also get the chi-square of their zone, after a check that the
    // zone index is valid.
    for (TPeaksData* list : {&s.peaks, &s.degPeaks})
        for (TPeakDatum& p : *list)
            if (p.ownZoneIdx >= 0 && static_cast<std::size_t>(p.ownZoneIdx) < s.zones.size())
                p.pChi2 = s.zones[static_cast<std::size_t>(p.ownZoneIdx)].zChi2;
    const double k = KeVPerChannel();
    const IFitEnergyCalibration* cal = s.options.EnergyCalibration;
    for (const TSpFitGroup& g : s.fitGroups) {
        // Errors are widened but not narrowed: a zChi2 of 4 gives a factor of 2, one of 0.25 gives
        // 1.
        const double chiFactor =
            std::max(1.0, std::sqrt(std::max(s.zones[static_cast<std::size_t>(g.ownZoneIdx)].zChi2, 0.0)));
        for (int idx : g.posAloneIdxs) {
            TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            p.dP *= chiFactor;
            // Only an unidentified peak takes its energy from the fitted position; other peaks in
            // this list keep both E and dE.
            if (p.NuclName == kUnidentified && cal) {
                p.E = cal->EnergyOfChannel(p.P);
                p.dE = k * p.dP;
            }
        }
        for (const TFitGroup& fg : g.fitPosGroups)
            for (int idx : fg.groupLineIdxs) {
                TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
                p.dP *= chiFactor;
                if (cal)
                    p.dE = k * p.dP;
            }
        for (const TFitGroup& fg : g.fitFwGroups)
            for (int idx : fg.groupLineIdxs) {
                TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
                const double own = std::abs(p.S) + p.dS;
                // A common width is known less well for a weak peak: if the zone's sum is 1000 and
                // the peak's own part 250, the factor is 2.
                const double share =
                    own > 0 ? std::sqrt(zoneArea[static_cast<std::size_t>(p.ownZoneIdx)] / own) : 1;
                p.dFw *= chiFactor * share;
            }
    }
    // Called after the loops so that chiFactor does not widen these estimates.
    SetUnfittedPeakErrors();
}

// Undoes the fit-time names in peaks, library lines and nuclides, then joins the parts of a
// nuclide that was split by zone or line into one entry.
void TUfFitEngine::StripAndMergeNuclides(TLibNucs& LibNucs)
{
    // Names without an entry, such as those of special lines, come back unchanged.
    auto original = [&](const std::u16string& name) {
        const auto found = s.originalNames.find(name);
        return found == s.originalNames.end() ? name : found->second;
    };
    for (TPeaksData* list : {&s.peaks, &s.degPeaks})
        for (TPeakDatum& p : *list)
            if (!IsSpecialForFit(p))
                p.NuclName = original(p.NuclName);
    for (TLibNuc& entry : LibNucs)
        for (TLibLine& line : entry.Lines)
            if (line.NuclName != kUnidentified)
                line.NuclName = original(line.NuclName);
    auto merge = [&](TNucData& list) {
        TNucData merged;
        std::vector<int> parts;
        for (TNucDatum nuc : list) {
            nuc.Name = original(nuc.Name);
            const auto same = std::find_if(merged.begin(), merged.end(),
                                           [&](const TNucDatum& m) { return m.Name == nuc.Name; });
            if (same == merged.end()) {
                merged.push_back(std::move(nuc));
                parts.push_back(1);
                continue;
            }
            // For positive uncertainties the running merge equals the joint weighted mean, because
            // the weights simply add up.
            MergeActivity(same->act, same->dAct, nuc.act, nuc.dAct);
            same->nucLineIdxs.insert(same->nucLineIdxs.end(), nuc.nucLineIdxs.begin(), nuc.nucLineIdxs.end());
            same->LineCount = static_cast<int>(same->nucLineIdxs.size());
            ++parts[static_cast<std::size_t>(same - merged.begin())];
        }
        for (std::size_t k = 0; k < merged.size(); ++k)
            if (parts[k] > 1) {
                // These fields describe a single fit-time nuclide and have no meaning for a merged
                // one, so they are reset.
                merged[k].maxYeld = 0;
                merged[k].flBadAct = false;
                merged[k].factId = 0;
            }
        list = std::move(merged);
    };
    merge(s.nucs);
    if (!s.degNucs.empty())
        merge(s.degNucs);
}

// The caller's arguments are written only at the very end. An overlap of zones returns just the
// message, and an exception also leaves the arguments as they were.
TUfFitReport TUfFitEngine::Run(bool Sew, bool Separate, bool UseIntRatio, TPeaksData& Peaks,
                               TNucData& NucData, TZoneArr& Zones, const TBriefNucs& BriefNucs,
                               const TNucRatios& NucRatios, const TFitOptions& Options, TLibNucs& LibNucs,
                               TPeaksData& DegPeaks, TNucData& DegNucs)
{
    TUfFitReport report;
    if (!Prepare(Sew, Separate, UseIntRatio, Peaks, Zones, BriefNucs, NucRatios, Options)) {
        report.Message = kZoneIntersectionMessage;
        return report;
    }

    // 10.-11. First pass (with the degeneracy stage).
    TLibNucs libNucs;
    s.megas.clear();
    // The flag is cleared for the first pass and set afterwards, so that the stage counts as done
    // when the members are fitted again.
    s.flDegDone = false;
    s.reducedChi2 = UfMinimizeGroups(libNucs);
    s.flDegDone = true;

    // 12. Combined nuclides: expand them, or fit their members again tied by the ratios.
    if (!s.megas.empty()) {
        if (MegaNamesAbsent(s.fitNucs, s.megas)) {
            RestorePeakNames(s.peaksBeforeMega, s.degPeaks);
            ExpandMegaNuclides(s.megas, s.degPeaks, s.peaks, s.degNucs, s.nucs);
            UpdateLibLineNames(s.peaksBeforeMega, libNucs);
        } else {
            // The groups and library entries of the first pass are set aside, so that the second
            // fit starts without them.
            s.degGroupsSaved.clear();
            TLibNucs setAside;
            if (!s.degGroups.empty()) {
                s.degGroupsSaved = s.degGroups;
                s.degGroups.clear();
                setAside = libNucs;
                libNucs.clear();
            }
            // The peaks take back their members' names and yields before the fit in which the
            // ratios tie them.
            RestorePeakNames(s.peaksBeforeMega, s.peaks);
            s.flMegaActive = true;
            s.reducedChi2 = UfMinimizeGroups(libNucs);
            // If the first pass found groups, its degenerate lines and nuclides are put back into
            // the new results, and its library entries replace those of the second fit. Without
            // groups the second fit stands as it is.
            if (!s.degGroupsSaved.empty()) {
                RestorePeakNames(s.peaksBeforeMega, s.degPeaks);
                TBoolVectr nucMarks, lineMarks;
                const TFactorLists columns = SavedColumnLists();
                MarkDegenerateLines(s.degGroupsSaved, columns, nucMarks, lineMarks, s.degPeaks, s.degNucs);
                RestorePeakData(lineMarks, s.peaks, s.degPeaks);
                RestoreNucData(nucMarks, s.degPeaks, s.peaks, s.degNucs, s.nucs);
                ExpandMegaNuclides(s.megas, s.degPeaks, s.peaks, s.degNucs, s.nucs);
                UpdateLibLineNames(s.peaksBeforeMega, setAside);
                libNucs = std::move(setAside);
            }
        }
    }

    // 13.-15. Result scaling, backgrounds as power series in channel - zBeg, steps.
    ScaleResults();
    // s.factorValues starts with the background coefficients, zone after zone; j must move on by
    // each zone's count to stay in step.
    int j = 0;
    for (TZoneUf& zone : s.zones) {
        const int n = static_cast<int>(zone.backgrCoeff.size());
        if (n >= 1) {
            std::vector<double> cheb(s.factorValues.begin() + j, s.factorValues.begin() + j + n);
            std::vector<double> power;
            // The last coefficient index n - 1 is the degree, and channels count from the zone's
            // start, so the power series is in x = 0..zLength - 1.
            ChebyshevToPowerSeries(cheb, n - 1, power, 0, zone.zLength - 1);
            zone.backgrCoeff.assign(power.begin(), power.end());
        }
        j += n;
    }
    for (std::size_t z = 0; z < s.zones.size(); ++z)
        s.zones[z].stepCoeff.assign(s.stepParams[z].begin(), s.stepParams[z].end());

    // 16.-17. Own names back, nuclides of one name merged; positions shared in degenerate groups.
    StripAndMergeNuclides(libNucs);
    // Done after ScaleResults, so the copied position and width errors are the widened ones.
    if (!libNucs.empty())
        ShareFirstLinePosition(libNucs, s.peaks, s.degPeaks);

    // 18. Outputs, and the state of every zone.
    report.Done = true;
    report.ZoneStatus.assign(s.zones.size(), TZoneFitStatus::zfsOk);
    for (std::size_t z = 0; z < s.zones.size(); ++z)
        if (s.zoneNotConverged[z])
            report.ZoneStatus[z] = TZoneFitStatus::zfsNotConverged;
    // A code of -1 stands for success. A failed solve concerns all zones and overrides their
    // single states. The values are still handed out and Done stays true, so callers have to look
    // at ZoneStatus.
    if (s.lastLinearCode != -1) {
        for (TZoneFitStatus& st : report.ZoneStatus)
            st = TZoneFitStatus::zfsSingular;
        report.Warnings.push_back("The final linear solve failed (factor " +
                                  std::to_string(s.lastLinearCode) +
                                  "): the areas and backgrounds are not fitted values");
    }
    report.Warnings.insert(report.Warnings.end(), s.warnings.begin(), s.warnings.end());
    Peaks = s.peaks;
    DegPeaks = s.degPeaks;
    NucData = s.nucs;
    DegNucs = s.degNucs;
    Zones = s.zones;
    LibNucs = std::move(libNucs);
    return report;
}

} // namespace uf_engine

TUfFitReport UfFitZones(bool Sew, bool Separate, bool UseIntRatio, TPeaksData& Peaks, TNucData& NucData,
                        TZoneArr& Zones, const TBriefNucs& BriefNucs, const TNucRatios& NucRatios,
                        const TFitOptions& Options, TLibNucs& LibNucs, TPeaksData& DegPeaks,
                        TNucData& DegNucs)
{
    // The linear stage's rows and normal matrix keep their storage between the calls of a thread
    // (see Prepare); each call still has a state of its own.
    struct TBuffers
    {
        TChannelRows basis, shapes, nucShapes;
        TReal2DArray normalMatrix;
    };
    // Being thread_local, the buffers need no lock between concurrent calls.
    thread_local TBuffers buffers;
    uf_engine::TUfFitEngine engine;
    // The storage goes in through engine.s because Prepare carries exactly these four members over
    // into the new state.
    engine.s.basis = std::move(buffers.basis);
    engine.s.shapes = std::move(buffers.shapes);
    engine.s.nucShapes = std::move(buffers.nucShapes);
    engine.s.normalMatrix = std::move(buffers.normalMatrix);
    TUfFitReport report = engine.Run(Sew, Separate, UseIntRatio, Peaks, NucData, Zones, BriefNucs, NucRatios,
                                     Options, LibNucs, DegPeaks, DegNucs);
    // An exception from Run skips these moves; that gives up the kept storage but no results.
    buffers.basis = std::move(engine.s.basis);
    buffers.shapes = std::move(engine.s.shapes);
    buffers.nucShapes = std::move(engine.s.nucShapes);
    buffers.normalMatrix = std::move(engine.s.normalMatrix);
    return report;
}

// Rewrites the sum of Coeffs[k] T_k(y), with y running from -1 to 1 over Lower..Upper, so that
// Power[i] belongs to x^i. Here n is the degree; a negative one counts as 0, and absent
// coefficients count as zero. Lower and Upper must differ.
void ChebyshevToPowerSeries(const std::vector<double>& Coeffs, int n, std::vector<double>& Power,
                            double Lower, double Upper)
{
    const auto size = static_cast<std::size_t>(std::max(n, 0) + 1);
    // Coefficients in y: T_k as rows of a triangular table, T_k = 2y T_(k-1) - T_(k-2).
    std::vector<std::vector<double>> T(size, std::vector<double>(size, 0.0));
    T[0][0] = 1;
    if (size > 1)
        T[1][1] = 1;
    // Row 2 becomes {-1, 0, 2}, that is 2y² - 1. Entries above the diagonal are zero, so reading
    // T[k - 2][i] beyond its degree does no harm.
    for (std::size_t k = 2; k < size; ++k)
        for (std::size_t i = 0; i <= k; ++i)
            T[k][i] = (i > 0 ? 2 * T[k - 1][i - 1] : 0.0) - T[k - 2][i];
    std::vector<double> inY(size, 0.0);
    for (std::size_t k = 0; k < size && k < Coeffs.size(); ++k)
        for (std::size_t i = 0; i <= k; ++i)
            inY[i] += Coeffs[k] * T[k][i];
    // y = a x + b; y^k expanded by binomial sums.
    const double a = 2 / (Upper - Lower);
    const double b = -(Upper + Lower) / (Upper - Lower);
    Power.assign(size, 0.0);
    for (std::size_t k = 0; k < size; ++k) {
        double binom = 1; // C(k, i)
        for (std::size_t i = 0; i <= k; ++i) {
            // For i = k the last factor is b to the power 0, which is 1 even when b is 0, so a
            // range symmetric about zero works too.
            Power[i] += inY[k] * binom * std::pow(a, static_cast<double>(i)) *
                        std::pow(b, static_cast<double>(k - i));
            // Steps from C(k, i) to C(k, i + 1) without factorials: for k = 4 it runs through 1,
            // 4, 6, 4, 1.
            binom = binom * static_cast<double>(k - i) / static_cast<double>(i + 1);
        }
    }
}
