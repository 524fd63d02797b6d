// Group minimisation: one pass of the engine. It sets up the factors, solves the linear stage,
// settles the zone ranges of the peaks, groups the nonlinear parameters by zone (steps, lone
// positions, position groups, width groups) and minimises all groups at once with the lock-step
// trust-region minimiser, every trial point evaluated through the linear stage and the objective.
// Then it turns the factor results into nuclide activities, applies the intervals of degenerate
// groups and undoes the yield scaling.
#include "DegenerateNuclides.h"
#include "TrustRegMin.h"
#include "UfFitZonesEngine.h"
#include "nonLinearDispers_New.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace uf_engine {

namespace {

// A finite value that stands for no bound; only the step parameters keep it.
constexpr double kNoBound = 1e300;
constexpr TFitPeakOptionBits kShapeOptions =
    fit_bits::PosAlone | fit_bits::PosTogether | fit_bits::FwTogether;

bool ZoneHasStep(const TZoneUf& zone)
{
    return (zone.zMinOpts & fit_bits::Step) != 0;
}

// The sum follows the layout of every group's parameter vector: steps, lone positions, position
// groups, width groups. Code that walks the vector must keep this order.
int ParameterCount(const TSpFitGroup& g)
{
    return g.nFactStep + g.nFactPosAlone + g.nFactPosGroup + g.nFactFwGroup;
}

// Members stay in the order they were added, so the front one is the group's first peak;
// CurrentGroupParams reads the parameter of the whole group from it.
void AddToIdGroup(TFitGroups& groups, int id, int member)
{
    for (TFitGroup& g : groups)
        if (g.idfGroup == id) {
            g.groupLineIdxs.push_back(member);
            return;
        }
    groups.push_back({id, {member}});
}

} // namespace

// Builds the groups from the present option bits of zones and peaks. It must be called again after
// any change of those bits, because the groups do not follow them by themselves.
void TUfFitEngine::BuildSpFitGroups(std::vector<TReal1DArray>& params)
{
    s.fitGroups.clear();
    params.clear();
    if (s.peaks.empty())
        return;
    // The flags are cleared for all peaks and set again below only for the peaks that belong to a
    // group.
    for (TPeakDatum& p : s.peaks)
        p.flChange = false;
    // In a zone with steps every peak qualifies, even one with fixed position and width; elsewhere
    // a peak needs a position or width option. Peaks without a zone never take part.
    auto qualifies = [&](const TPeakDatum& p) {
        return p.ownZoneIdx >= 0 && (ZoneHasStep(s.zones[static_cast<std::size_t>(p.ownZoneIdx)]) ||
                                     (p.fitPeakOptions & kShapeOptions));
    };
    // One group per zone, in order of the zones' first qualifying peak; members in peak order.
    std::vector<int> zoneOrder;
    for (const TPeakDatum& p : s.peaks)
        if (qualifies(p) && std::find(zoneOrder.begin(), zoneOrder.end(), p.ownZoneIdx) == zoneOrder.end())
            zoneOrder.push_back(p.ownZoneIdx);
    for (int z : zoneOrder) {
        TSpFitGroup g;
        g.ownZoneIdx = z;
        const TZoneUf& zone = s.zones[static_cast<std::size_t>(z)];
        for (std::size_t i = 0; i < s.peaks.size(); ++i) {
            TPeakDatum& p = s.peaks[i];
            if (p.ownZoneIdx != z || !qualifies(p))
                continue;
            p.flChange = true;
            const int idx = static_cast<int>(i);
            if (ZoneHasStep(zone))
                g.fitStepIdxs.push_back(idx);
            if (p.fitPeakOptions & fit_bits::PosAlone)
                g.posAloneIdxs.push_back(idx);
            if (p.fitPeakOptions & fit_bits::PosTogether)
                AddToIdGroup(g.fitPosGroups, p.idfPosPeakGroup, idx);
            if (p.fitPeakOptions & fit_bits::FwTogether)
                AddToIdGroup(g.fitFwGroups, p.idfFwPeakGroup, idx);
        }
        // One parameter per step coefficient, so the length of stepCoeff decides how many steps
        // are fitted.
        g.nFactStep = ZoneHasStep(zone) ? static_cast<int>(zone.stepCoeff.size()) : 0;
        g.nFactPosAlone = static_cast<int>(g.posAloneIdxs.size());
        g.nFactPosGroup = static_cast<int>(g.fitPosGroups.size());
        g.nFactFwGroup = static_cast<int>(g.fitFwGroups.size());
        // A group without parameters (a zone with steps switched on but no step degree) has
        // nothing to minimise.
        if (ParameterCount(g) == 0)
            continue;
        // The parameter vectors count from one: slot 0 is not a parameter. The typical sizes and
        // bounds count from zero.
        params.emplace_back(static_cast<std::size_t>(ParameterCount(g)) + 1, 0.0);
        s.fitGroups.push_back(std::move(g));
    }
}

// Drops the groups of zones whose mean absolute residual gradient is practically zero, where no
// move could improve the fit. It reads residualGrad, so the objective must have been evaluated for
// the present model. Returns false when no group is left.
bool TUfFitEngine::DropIdleGroups()
{
    TSpFitGroups kept;
    for (const TSpFitGroup& g : s.fitGroups) {
        const TZoneUf& zone = s.zones[static_cast<std::size_t>(g.ownZoneIdx)];
        double sum = 0;
        for (int i = zone.zOffset; i < zone.zOffset + zone.zLength; ++i)
            sum += std::abs(s.residualGrad[static_cast<std::size_t>(i)]);
        if (sum / zone.zLength >= kTinyUncertainty)
            kept.push_back(g);
    }
    s.fitGroups = std::move(kept);
    return !s.fitGroups.empty();
}

// The two kinds need not occur in the same zone; one zone with steps and another with free
// positions are enough to split the minimisation into phases.
bool TUfFitEngine::HasStepAndShapeGroups() const
{
    bool steps = false, shapes = false;
    for (const TSpFitGroup& g : s.fitGroups) {
        steps = steps || g.nFactStep > 0;
        shapes = shapes || g.nFactPosAlone + g.nFactPosGroup + g.nFactFwGroup > 0;
    }
    return steps && shapes;
}

// A position is loose when its uncertainty is more than ten times the smallest one in its zone's
// group. With dP of 0.02, 0.05 and 0.3 the ratio 0.02 / 0.3 is below 0.1, and only the last peak
// is marked, as 0.03 > 0.02 but 0.005 is not. When nothing is loose, marks is left untouched and
// the result is false.
bool TUfFitEngine::MarkLoosePositions(std::vector<bool>& marks) const
{
    // Peaks that move together are as well determined as their best member, so the smallest dP
    // speaks for the group.
    auto groupMinDp = [&](const TFitGroup& fg) {
        double m = 1e300;
        for (int idx : fg.groupLineIdxs)
            m = std::min(m, s.peaks[static_cast<std::size_t>(idx)].dP);
        return m;
    };
    auto smallest = [&](const TSpFitGroup& g, double& lo, double& hi) {
        // Without any position these start values stay, lo / hi overflows to infinity, and the
        // group does not count as loose.
        lo = 1e300;
        hi = 1e-300;
        for (int idx : g.posAloneIdxs) {
            lo = std::min(lo, s.peaks[static_cast<std::size_t>(idx)].dP);
            hi = std::max(hi, s.peaks[static_cast<std::size_t>(idx)].dP);
        }
        for (const TFitGroup& fg : g.fitPosGroups) {
            lo = std::min(lo, groupMinDp(fg));
            hi = std::max(hi, groupMinDp(fg));
        }
    };
    bool loose = false;
    for (const TSpFitGroup& g : s.fitGroups) {
        double lo = 0, hi = 0;
        smallest(g, lo, hi);
        loose = loose || lo / hi < 0.1;
    }
    if (!loose)
        return false;
    marks.assign(s.peaks.size(), false);
    for (const TSpFitGroup& g : s.fitGroups) {
        double lo = 0, hi = 0;
        smallest(g, lo, hi);
        for (int idx : g.posAloneIdxs)
            if (0.1 * s.peaks[static_cast<std::size_t>(idx)].dP > lo)
                marks[static_cast<std::size_t>(idx)] = true;
        // A position group is marked as a whole, since its members share one parameter.
        for (const TFitGroup& fg : g.fitPosGroups)
            if (0.1 * groupMinDp(fg) > lo)
                for (int idx : fg.groupLineIdxs)
                    marks[static_cast<std::size_t>(idx)] = true;
    }
    return true;
}

// Prepares the second pass, in which the marked peaks move and all others stand still. It reads
// s.fitGroups of the first pass, so it must run before the groups are rebuilt.
void TUfFitEngine::RestoreMarkedOptions(const TPeaksData& kept, const std::vector<bool>& marks)
{
    for (std::size_t i = 0; i < s.peaks.size(); ++i) {
        TPeakDatum& p = s.peaks[i];
        if (!marks[i]) {
            p.fitPeakOptions = 0;
            continue;
        }
        p.fitPeakOptions = kept[i].fitPeakOptions;
        if (!(p.fitPeakOptions & fit_bits::FwTogether))
            continue;
        // If the first pass had no group in this zone, the loop finds nothing and the width option
        // stays, so the width is fitted in the second pass.
        for (const TSpFitGroup& g : s.fitGroups)
            if (g.ownZoneIdx == p.ownZoneIdx) {
                // The width stays at the scale the first phase found for its zone.
                double r = 1;
                if (!g.fitFwGroups.empty() && !g.fitFwGroups.front().groupLineIdxs.empty()) {
                    const TPeakDatum& first =
                        s.peaks[static_cast<std::size_t>(g.fitFwGroups.front().groupLineIdxs.front())];
                    // With a first peak of Fw0 2.0 now at FW 2.4 the ratio is 1.2, so a marked
                    // peak with Fw0 2.5 is set to 3.0. Without a width group the ratio stays 1.
                    r = first.FW / first.Fw0;
                }
                p.FW = r * p.Fw0;
                p.fitPeakOptions &= static_cast<TFitPeakOptionBits>(~fit_bits::FwTogether);
                break;
            }
    }
}

// Gives the position that bounds the shift of a position group on one side: the first significant
// peak met from that side. Left and right refer to the order of the member list, so the members
// must be ordered by position.
double TUfFitEngine::GroupEdgePosition(const TIntVectr& members, bool fromLeft) const
{
    auto significant = [&](const TPeakDatum& p) {
        // Significant means an area above two standard deviations or, without a usable
        // uncertainty, any area other than zero.
        return p.dS > kTinyUncertainty ? std::abs(p.S) / p.dS > 2 : p.S != 0;
    };
    const std::size_t n = members.size();
    for (std::size_t k = 0; k < n; ++k) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(members[fromLeft ? k : n - 1 - k])];
        if (significant(p))
            return p.P0;
    }
    // With no significant member both sides get the same mean, weighted by |S| / dS. Positions 100
    // and 104 with weights 1.5 and 0.5 give 101. If all weights are zero the plain mean is used.
    double sum = 0, weights = 0, plain = 0;
    for (int idx : members) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
        const double w = p.dS > kTinyUncertainty ? std::abs(p.S) / p.dS : 0.0;
        sum += w * p.P0;
        weights += w;
        plain += p.P0;
    }
    return weights > 0 ? sum / weights : plain / static_cast<double>(std::max<std::size_t>(n, 1));
}

// Sets starting points, typical sizes and bounds for every group, in the order of ParameterCount.
// All parameters start at zero. It needs a finished linear solve, because the step sizes are taken
// from the background factors and the scales from the peak areas.
void TUfFitEngine::PrepareGroupMinimisation(std::vector<TReal1DArray>& params, TReal2DArray& typsizes,
                                            TReal2DArray& lower, TReal2DArray& upper)
{
    const std::size_t G = s.fitGroups.size();
    s.groupScales.assign(G, 1.0);
    params.assign(G, {});
    typsizes.assign(G, {});
    lower.assign(G, {});
    upper.assign(G, {});
    // Index of each zone's first background factor, as the zones' coefficients follow one another:
    // 3, 2 and 4 coefficients give 0, 3 and 5.
    std::vector<int> bOffset(s.zones.size(), 0);
    for (std::size_t z = 1; z < s.zones.size(); ++z)
        bOffset[z] = bOffset[z - 1] + static_cast<int>(s.zones[z - 1].backgrCoeff.size());
    for (std::size_t b = 0; b < G; ++b) {
        TSpFitGroup& g = s.fitGroups[b];
        const TZoneUf& zone = s.zones[static_cast<std::size_t>(g.ownZoneIdx)];
        // The largest absolute area in the zone, but at least 1, so that it can be divided by.
        double scale = 1;
        for (const TPeakDatum& p : s.peaks)
            if (p.ownZoneIdx == g.ownZoneIdx)
                scale = std::max(scale, std::abs(p.S));
        s.groupScales[b] = scale;
        const auto n = static_cast<std::size_t>(ParameterCount(g));
        params[b].assign(n + 1, 0.0);
        typsizes[b].assign(n, 1.0);
        if (g.nFactStep > 0) {
            auto background = [&](int i) {
                double v = 0;
                for (std::size_t k = 0; k < zone.backgrCoeff.size(); ++k) {
                    const auto f =
                        static_cast<std::size_t>(bOffset[static_cast<std::size_t>(g.ownZoneIdx)]) + k;
                    v += s.factorValues[f] * s.basis[f][static_cast<std::size_t>(i)];
                }
                return v;
            };
            // The size of a step is judged by the change of the background across the zone,
            // relative to the scale. A fall from 500 to 300 with scale 1000 gives 0.2, and the
            // coefficients then get the sizes 0.2, 0.02, 0.002 and so on.
            double d =
                std::abs(background(zone.zOffset) - background(zone.zOffset + zone.zLength - 1)) / scale;
            // A flat background gives no size; the steps then start from the unit size.
            if (!(d > kTinyUncertainty) || !std::isfinite(d))
                d = 1;
            for (int k = 0; k < g.nFactStep; ++k)
                typsizes[b][static_cast<std::size_t>(k)] = d / std::pow(10.0, k);
        }
        // The common unit for the shifts of all position groups in this zone. CurrentGroupParams
        // divides by it too, so it must be set first.
        g.maxFw0 = 0;
        for (const TFitGroup& fg : g.fitPosGroups)
            for (int idx : fg.groupLineIdxs)
                g.maxFw0 = std::max(g.maxFw0, s.peaks[static_cast<std::size_t>(idx)].Fw0);
        lower[b].assign(n, -kNoBound);
        upper[b].assign(n, kNoBound);
        std::size_t e = static_cast<std::size_t>(g.nFactStep);
        for (int idx : g.posAloneIdxs) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            // A lone position is a shift from P0 in units of Fw0, and the bounds keep the peak
            // within its zone. A peak at channel 230 with Fw0 4 in a zone from 200 to 260 may move
            // from -7.5 to 7.5.
            lower[b][e] = (zone.zBeg - PeakChannelIndex(p.P0)) / p.Fw0;
            upper[b][e] = (zone.zEnd - PeakChannelIndex(p.P0)) / p.Fw0;
            ++e;
        }
        for (const TFitGroup& fg : g.fitPosGroups) {
            // The leftmost significant peak limits the shift to the left and the rightmost the
            // shift to the right. Insignificant peaks outside them do not narrow the range.
            lower[b][e] = (zone.zBeg - PeakChannelIndex(GroupEdgePosition(fg.groupLineIdxs, true))) / g.maxFw0;
            upper[b][e] = (zone.zEnd - PeakChannelIndex(GroupEdgePosition(fg.groupLineIdxs, false))) / g.maxFw0;
            ++e;
        }
        for (std::size_t k = 0; k < g.fitFwGroups.size(); ++k, ++e) {
            lower[b][e] = -0.4; // FW between 0.6 and 3 times Fw0
            upper[b][e] = 2.0;
        }
    }
}

// Inverts the parameter definitions: a shift is (P - P0) over its unit and a width is FW / Fw0 -
// 1. It must follow PrepareGroupMinimisation, which sizes the vectors and sets maxFw0.
void TUfFitEngine::CurrentGroupParams(std::vector<TReal1DArray>& params) const
{
    for (std::size_t b = 0; b < s.fitGroups.size() && b < params.size(); ++b) {
        const TSpFitGroup& g = s.fitGroups[b];
        TReal1DArray& x = params[b];
        // Step parameters are fitted in a phase of their own and start from their pass's values.
        std::size_t e = static_cast<std::size_t>(g.nFactStep) + 1;
        // An index past the end lands on the last element instead of outside the vector; x must
        // therefore not be empty.
        const auto at = [&](std::size_t i) -> double& { return x[std::min(i, x.size() - 1)]; };
        for (int idx : g.posAloneIdxs) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            // Example: P 101, P0 100 and Fw0 4 give 0.25. A width of zero cannot serve as a unit,
            // so the parameter then starts at 0.
            at(e++) = p.Fw0 > 0 ? (p.P - p.P0) / p.Fw0 : 0;
        }
        for (const TFitGroup& fg : g.fitPosGroups) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(fg.groupLineIdxs.front())];
            at(e++) = g.maxFw0 > 0 ? (p.P - p.P0) / g.maxFw0 : 0;
        }
        for (const TFitGroup& fg : g.fitFwGroups) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(fg.groupLineIdxs.front())];
            at(e++) = p.Fw0 > 0 ? p.FW / p.Fw0 - 1 : 0;
        }
    }
}

// Minimises all current groups together and leaves the state at the points found. The groups must
// be up to date with the option bits. The parameter vectors are made here, so the ones a caller
// got from BuildSpFitGroups play no part.
void TUfFitEngine::MinimisePhase(bool FromCurrent)
{
    if (s.fitGroups.empty())
        return;
    std::vector<TReal1DArray> params;
    TReal2DArray typsizes, lower, upper;
    PrepareGroupMinimisation(params, typsizes, lower, upper);
    if (FromCurrent)
        CurrentGroupParams(params);
    TInteger1DArray iterations, codes;
    // The trial points need no variances; the final solve below computes them.
    struct TValuesOnly
    {
        bool& Flag;
        explicit TValuesOnly(bool& F) : Flag(F) { Flag = true; }
        ~TValuesOnly() { Flag = false; }
        TValuesOnly(const TValuesOnly&) = delete;
        TValuesOnly& operator=(const TValuesOnly&) = delete;
    };
    // Held in an optional so that the flag can be dropped before the function ends, while the
    // destructor still clears it if the minimiser throws.
    std::optional<TValuesOnly> valuesOnly(std::in_place, s.flValuesOnly);
    if (s.options.BoundedLockstep)
        MinimiseGroupsLockstep(params, lower, upper, codes);
    else
        TrustRegMinimize(
            params, typsizes, lower, upper,
            [this](const std::vector<TReal1DArray>& Xs, const std::vector<bool>& Active, TReal1DArray& Values) {
                GroupValues(Xs, Active, Values);
            },
            [this](int n, TReal1DArray& G, int Index) { GroupGradient(n, G, Index); }, iterations, codes);
    // The model is brought to the returned points of every group, so that the areas, shapes and
    // residuals belong to the parameters the minimiser reports.
    for (const TSpFitGroup& g : s.fitGroups) {
        for (int idx : g.fitStepIdxs)
            s.peaks[static_cast<std::size_t>(idx)].flChange = true;
        for (int idx : g.posAloneIdxs)
            s.peaks[static_cast<std::size_t>(idx)].flChange = true;
        for (const TFitGroups* list : {&g.fitPosGroups, &g.fitFwGroups})
            for (const TFitGroup& fg : *list)
                for (int idx : fg.groupLineIdxs)
                    s.peaks[static_cast<std::size_t>(idx)].flChange = true;
    }
    // Has to come before the evaluation below, or that solve would leave the factor variances at
    // their old values.
    valuesOnly.reset();
    TReal1DArray values;
    // All groups are marked active, including those that finished early, so the whole model is
    // evaluated at once.
    GroupValues(params, std::vector<bool>(s.fitGroups.size(), true), values);
    // The flag is only set here, never cleared, so a zone stays marked even if a later phase
    // converges.
    for (std::size_t b = 0; b < s.fitGroups.size() && b < codes.size(); ++b)
        if (codes[b] == trmIterationLimit || codes[b] == trmMaxSteps || codes[b] == trmEvaluationFailed)
            s.zoneNotConverged[static_cast<std::size_t>(s.fitGroups[b].ownZoneIdx)] = true;
}

// Runs one complete pass and returns the reduced chi-square. Everything up to step 10 works with
// normalised yields; steps 11 and 12 turn yields and activities back, so code that needs the
// scaled values belongs before them.
double TUfFitEngine::UfMinimizeGroups(TLibNucs& LibNucs)
{
    // 1.-4. Factors, first linear solve.
    for (TPeakDatum& p : s.peaks)
        p.flChange = true;
    if (!s.flDegDone)
        AnalyseDegeneracy();
    SetupFactors();
    // The factors have just been numbered anew, so sparsity patterns from an earlier pass no
    // longer fit.
    s.flPatternActValid = s.flPatternLineValid = false;
    s.lastLinearCode = SolveLinearStage();
    ComputeObjective(nullptr, s.reducedChi2);
    // The positions and widths are minimised with weights from this first model already, so that
    // they do not lean towards channels that fluctuated low either.
    ReweightFromModel();
    for (TPeakDatum& p : s.peaks)
        p.flChange = false;
    // 5. First uncertainties of positions and widths, where none is known.
    FillMissingPeakErrors();

    // 6. Zone ranges settled by the size of the peaks at the sewn joints.
    if (s.flSeveralZones) {
        // Guards against ranges that keep moving to and fro; 3 zones allow at most 8 rounds.
        const std::size_t limit = 2 * s.zones.size() + 2; // a range moves one zone per round
        for (std::size_t round = 0; round < limit && AdjustPeakZones(); ++round) {
            // A changed range alters which zones a peak's factor reaches. The pattern is rebuilt
            // and the areas solved again, because the next round judges the joints by the new
            // areas.
            s.flPatternActValid = s.flPatternLineValid = false;
            s.lastLinearCode = SolveLinearStage();
            ComputeObjective(nullptr, s.reducedChi2);
        }
    }

    // 7. Minimisation phases; the final solve with weights from the model before the uncertainties
    // of positions and widths.
    bool reweighted = false;
    if (!s.peaks.empty()) {
        std::vector<TReal1DArray> params;
        BuildSpFitGroups(params);
        if (!s.fitGroups.empty() && DropIdleGroups()) {
            // Decided once, before the phases change any options; the later branches rely on this
            // value and not on the current bits.
            const bool steps = HasStepAndShapeGroups();
            std::vector<bool> marks;
            const bool loose = MarkLoosePositions(marks);
            // The phases overwrite fitPeakOptions, and this copy is the only record of the
            // original choice.
            TPeaksData kept;
            if (steps || loose)
                kept = s.peaks;
            std::vector<bool> savedSteps(s.zones.size(), false);
            // Each call records the step options anew before clearing them. Two calls without
            // restoreSteps between them would record cleared bits and lose the steps.
            auto suspendSteps = [&]() {
                for (std::size_t z = 0; z < s.zones.size(); ++z) {
                    savedSteps[z] = ZoneHasStep(s.zones[z]);
                    s.zones[z].zMinOpts &= static_cast<TMinimizeOptionBits>(~fit_bits::Step);
                }
            };
            auto restoreSteps = [&]() {
                for (std::size_t z = 0; z < s.zones.size(); ++z)
                    if (savedSteps[z])
                        s.zones[z].zMinOpts |= fit_bits::Step;
            };
            // Positions and widths are fitted first, with the steps held and the sewing switched
            // off; the steps follow in a phase of their own.
            if (steps) {
                s.flSewActive = false;
                suspendSteps();
                BuildSpFitGroups(params);
            }
            if (loose) {
                // First pass: the loose peaks stand still while the well-determined ones settle.
                // The second pass swaps the roles.
                for (std::size_t i = 0; i < s.peaks.size(); ++i)
                    if (marks[i])
                        s.peaks[i].fitPeakOptions = 0;
                BuildSpFitGroups(params);
                MinimisePhase();
                RestoreMarkedOptions(kept, marks);
                BuildSpFitGroups(params);
                MinimisePhase();
                // The two passes above minimise by turns: a loose peak that shares its channels with
                // a well-determined one (a satellite on a strong line's tail, whose width it trades
                // against) moves only part of the way, and so does the line given the satellite.
                // One joint pass from where they stand, in the zones that hold a loose peak, ends at
                // the minimum of both.
                std::vector<bool> looseZone(s.zones.size(), false);
                for (std::size_t i = 0; i < s.peaks.size(); ++i)
                    if (marks[i] && s.peaks[i].ownZoneIdx >= 0)
                        looseZone[static_cast<std::size_t>(s.peaks[i].ownZoneIdx)] = true;
                for (std::size_t i = 0; i < s.peaks.size(); ++i) {
                    TPeakDatum& p = s.peaks[i];
                    p.fitPeakOptions = p.ownZoneIdx >= 0 && looseZone[static_cast<std::size_t>(p.ownZoneIdx)]
                                           ? kept[i].fitPeakOptions
                                           : TFitPeakOptionBits{0};
                }
                BuildSpFitGroups(params);
                MinimisePhase(true);
            } else {
                MinimisePhase();
            }
            if (steps) {
                restoreSteps();
                s.flSewActive = s.flSewRequested;
                // With all position and width options gone, the rebuilt groups hold step
                // parameters only.
                for (TPeakDatum& p : s.peaks)
                    p.fitPeakOptions &= static_cast<TFitPeakOptionBits>(~kShapeOptions);
                BuildSpFitGroups(params);
                MinimisePhase();
            }
            // The fitted steps go back into the zones before the groups are rebuilt, since
            // BuildSpFitGroups counts the step parameters from stepCoeff.
            for (std::size_t z = 0; z < s.zones.size(); ++z)
                s.zones[z].stepCoeff.assign(s.stepParams[z].begin(), s.stepParams[z].end());
            // The dispersions need groups with the original position and width options, whatever
            // the last phase worked on. The steps are suspended again so that these groups carry
            // no step parameters.
            if (steps || loose) {
                for (std::size_t i = 0; i < s.peaks.size(); ++i)
                    s.peaks[i].fitPeakOptions = kept[i].fitPeakOptions;
                if (steps)
                    suspendSteps();
                BuildSpFitGroups(params);
            }
            ReweightFromModel();
            reweighted = true;
            NonLinearDispersions(*s.pattern, s.zones, s.allWeights, s.peaks, s.fitGroups,
                                 s.options.BoundedLockstep);
            if (steps)
                restoreSteps();
        }
    }
    // Without peaks or groups worth minimising the branch above was skipped, but the final solve
    // with model weights is still needed.
    if (!reweighted)
        ReweightFromModel();

    // 8.-9. Activities of single-line and fitted nuclides.
    auto setNamed = [](TNucData& list, const std::u16string& name, double act, double dAct) {
        for (TNucDatum& d : list)
            if (d.Name == name) {
                d.act = act;
                d.dAct = dAct;
                return;
            }
    };
    for (const TSimpleFactor& sf : s.singleLineFactors) {
        TPeakDatum& p = s.peaks[static_cast<std::size_t>(sf.lineIdx)];
        if (p.I > 0) {
            // The area over the yield gives the activity, and the relative errors of both add in
            // quadrature. S = 1000 +- 30 with I = 1 +- 0.05 gives 1000 with hypot(50, 30) = 58.3.
            p.A = p.S / p.I;
            p.dA = std::hypot(p.dI * p.S / (p.I * p.I), p.dS / p.I);
        }
        setNamed(s.singleLineNucs, p.NuclName, p.A, p.dA);
        setNamed(s.nucs, p.NuclName, p.A, p.dA);
    }
    for (const TNucDatum& nuc : s.fitNucs)
        setNamed(s.nucs, nuc.Name, nuc.act, nuc.dAct);

    // 10. Intervals of the members of degenerate groups.
    const bool degenerate = !s.degGroups.empty();
    TFactorLists columns;
    if (degenerate) {
        // Brings the copies up to the fitted state by peak id. A copy whose peak is no longer
        // among the fitted peaks keeps its old values.
        for (const TPeakDatum& p : s.peaks)
            for (TPeakDatum& d : s.degPeaks)
                if (d.peakId == p.peakId)
                    d = p;
        const TFactorLists values = CurrentFactorLists(false);
        // The estimates are lined up with the factor lists in values: first the peaks of List1 and
        // List2, entered without a name, then List3 and the nuclides. This order must not change.
        TBriefNucs estimates;
        for (const TSimpleFactors* list : {&values.List1, &values.List2})
            for (const TSimpleFactor& sf : *list)
                estimates.push_back({u"", s.peaks[static_cast<std::size_t>(sf.lineIdx)].S,
                                     s.peaks[static_cast<std::size_t>(sf.lineIdx)].dS});
        for (const TSimpleFactor& sf : values.List3) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(sf.lineIdx)];
            estimates.push_back({p.NuclName, p.S, p.dS});
        }
        for (const TNucDatum& nuc : values.Nucs)
            estimates.push_back({nuc.Name, nuc.act, nuc.dAct});
        // These are the columns saved when the degeneracy was analysed, whereas values describes
        // the factors as fitted now; the range calculation takes both.
        columns = SavedColumnLists();
        TMinMax2DArray ranges;
        DegenerateActivityRanges(s.degGroups, columns, ranges, estimates, values);
        ApplyDegenerateRanges(s.degGroups, ranges, columns, s.degNucs, s.degPeaks);
    }

    // 11. Yields back to their own scale.
    auto unscaleLines = [](TPeaksData& peaks, const TNucDatum& nuc, double scale) {
        for (int l : nuc.nucLineIdxs) {
            TPeakDatum& p = peaks[static_cast<std::size_t>(l)];
            p.A /= scale;
            p.dA /= scale;
            p.I *= scale;
            p.dI *= scale;
        }
    };
    for (TNucDatum& nuc : s.nucs) {
        // A nuclide without a positive maxYeld was never scaled, so it is divided by 1.
        const double scale = nuc.maxYeld > 0 ? nuc.maxYeld : 1;
        nuc.act /= scale;
        nuc.dAct /= scale;
        unscaleLines(s.peaks, nuc, scale);
    }

    // 12. The same for the copies of the degenerate groups; their line lists.
    if (degenerate) {
        for (TNucDatum& nuc : s.degNucs) {
            const double scale = nuc.maxYeld > 0 ? nuc.maxYeld : 1;
            // A nuclide with a positive uncertainty carries its own value, still scaled. The
            // others take the fitted value from s.nucs, which step 11 has already turned back, so
            // it must not be divided again.
            if (nuc.dAct > 0) {
                nuc.act /= scale;
                nuc.dAct /= scale;
            } else {
                for (const TNucDatum& fitted : s.nucs)
                    if (fitted.Name == nuc.Name) {
                        nuc.act = fitted.act;
                        nuc.dAct = fitted.dAct;
                        break;
                    }
            }
            // degPeaks was copied before step 11 and still holds scaled yields, so its lines are
            // turned back here, once.
            unscaleLines(s.degPeaks, nuc, scale);
        }
        ReduceDegenerateFactors(s.degGroups, columns, LibNucs, s.degPeaks);
    }

    // 13. Combined nuclides fitted as one nuclide give their activity as the estimate.
    for (TMegaNuc& mega : s.megas)
        for (const TNucDatum& nuc : s.nucs)
            if (nuc.Name == mega.megaName) {
                // The members' relative activities were divided by the largest, so this is the
                // activity of the member whose relative activity is 1. If the members were coupled
                // instead of renamed, no nuclide has this name and the estimate is left alone.
                mega.estimat = nuc.act;
                mega.dEstimat = nuc.dAct;
                break;
            }
    return s.reducedChi2;
}

} // namespace uf_engine
