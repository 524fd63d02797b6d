// Linear stage of the zone-fit engine: for fixed positions, widths and steps the model is linear
// in the background coefficients, peak areas and nuclide activities. The stage computes the peak
// shapes, builds the weighted normal equations zone by zone, adds the priors and ties, and solves:
// densely for one zone, with the sparse constrained solver (which also enforces the sewing) for
// several. Nuclides whose activity is at least its uncertainty ("good") are solved a second time
// with a free area per line, each held near yield x activity.
#include "MNK_Util.h"
#include "UfFitZonesEngine.h"
#include "uf_demo.h"

#include <algorithm>
#include <cmath>

namespace uf_engine {

namespace {

// Appends f to the list unless it is its last element (factors are appended in rising order).
void AppendFactor(TIntVectr& list, int f)
{
    // Only the last element is compared, which is enough when several lines of one nuclide fall
    // into the same zone and bring the same factor in a row.
    if (list.empty() || list.back() != f)
        list.push_back(f);
}

} // namespace

// Rows are filled zone by zone and coefficient by coefficient, in the order in which
// BuildZoneFactorsLine numbers the background factors, so row r belongs to factor r. Changing one
// loop means changing the other.
void TUfFitEngine::FillBackgroundBasis()
{
    int row = 0;
    for (const TZoneUf& zone : s.zones) {
        const int L = zone.zLength;
        for (std::size_t j = 0; j < zone.backgrCoeff.size(); ++j, ++row) {
            TChannelRow& b = s.basis[static_cast<std::size_t>(row)];
            b.Reset(b.size());
            b.Cover(static_cast<std::size_t>(zone.zOffset), static_cast<std::size_t>(zone.zOffset + L));
            for (int d = 0; d < L; ++d) {
                // Maps the zone's channels to -1..1, the interval of the Chebyshev polynomials:
                // with L = 5, d = 0, 2, 4 give x = -1, 0, 1.
                const double x = 2.0 / (L - 1) * d - 1;
                double t0 = 1, t1 = x, t = j == 0 ? 1 : x;
                // Chebyshev recurrence T_k = 2x T_(k-1) - T_(k-2). For j = 0 and 1 the loop does
                // not run and t keeps its start value; for j = 2 and x = 0.5 it gives 2 * 0.5 *
                // 0.5 - 1 = -0.5.
                for (std::size_t k = 2; k <= j; ++k) {
                    t = 2 * x * t1 - t0;
                    t0 = t1;
                    t1 = t;
                }
                b.At(static_cast<std::size_t>(zone.zOffset + d)) = t;
            }
        }
    }
}

// The step parameters come from the peak's own zone even when the channel lies in a neighbouring
// one, so a peak reaching over several zones keeps a single shape.
double TUfFitEngine::ShapeAt(const TPeakDatum& p, double pos, double fw, int channel) const
{
    const TDblVectr& step = s.stepParams[static_cast<std::size_t>(p.ownZoneIdx)];
    return s.pattern->PatternAndStep(static_cast<int>(step.size()) - 1, step, p.LineType, p.E, fw, pos,
                                     channel);
}

void TUfFitEngine::ComputePeakShapes()
{
    for (std::size_t k = 0; k < s.peaks.size(); ++k) {
        const TPeakDatum& p = s.peaks[k];
        // An unchanged peak keeps the row of an earlier call. Code that alters a peak's position,
        // width, step parameters or zone range must therefore set flChange, or the fit goes on
        // with the old shape. The flag is not cleared here.
        if (!p.flChange)
            continue;
        // The whole row is cleared, so that no value of a former zone range stays in the model.
        TChannelRow& row = s.shapes[k];
        row.Reset(row.size());
        for (int z = p.lZone; z <= p.rZone; ++z) {
            const TZoneUf& zone = s.zones[static_cast<std::size_t>(z)];
            const auto offset = static_cast<std::size_t>(zone.zOffset);
            row.Cover(offset, offset + static_cast<std::size_t>(zone.zLength));
            // Channel numbers become row positions through the zone's offset: with zBeg = 100 and
            // zOffset = 40, channel 103 is stored at 43.
            for (int c = zone.zBeg; c <= zone.zEnd; ++c)
                row.At(offset + static_cast<std::size_t>(c - zone.zBeg)) = ShapeAt(p, p.P, p.FW, c);
        }
    }
}

// Sums the line shapes weighted by yield, so that the coefficient of the row is the activity
// itself and each line contributes the area activity x yield. It reads s.shapes and so must run
// after ComputePeakShapes. Every row is rebuilt, because there is no flag per nuclide to tell
// whether one of its lines has changed.
void TUfFitEngine::ComputeNucShapes()
{
    for (std::size_t k = 0; k < s.fitNucs.size(); ++k) {
        TChannelRow& row = s.nucShapes[k];
        row.Reset(row.size());
        for (int l : s.fitNucs[k].nucLineIdxs) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(l)];
            const TChannelRow& shape = s.shapes[static_cast<std::size_t>(l)];
            for (int z = p.lZone; z <= p.rZone; ++z) {
                const TZoneUf& zone = s.zones[static_cast<std::size_t>(z)];
                const auto offset = static_cast<std::size_t>(zone.zOffset);
                const auto end = offset + static_cast<std::size_t>(zone.zLength);
                row.Cover(offset, end);
                for (std::size_t i = offset; i < end; ++i)
                    row.At(i) += shape[i] * p.I;
            }
        }
    }
}

// The shared builder yields the activity layout only if every flBadAct is true and nLineFactors is
// 0, which SolveLinearStage sets beforehand. The nuclide factors then start right at
// firstNucFactor.
void TUfFitEngine::BuildZoneFactorsAct()
{
    BuildZoneFactorsLine();
}

// Lists for each zone the factors that have a shape in it. The numbering must match the basis rows
// set by SolveLinearStage: background, a priori peaks, the three simple lists, then nuclide
// factors. Activities of good nuclides and the mega factors are not listed, since they have no
// shape in the data and enter only through priors and ties.
void TUfFitEngine::BuildZoneFactorsLine()
{
    s.zoneFactors.assign(s.zones.size(), {});
    int f = 0;
    for (std::size_t z = 0; z < s.zones.size(); ++z)
        for (std::size_t k = 0; k < s.zones[z].backgrCoeff.size(); ++k)
            s.zoneFactors[z].push_back(f++);
    auto appendPeak = [&](int peak, int factor) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(peak)];
        for (int z = p.lZone; z <= p.rZone; ++z)
            AppendFactor(s.zoneFactors[static_cast<std::size_t>(z)], factor);
    };
    // With flPeakPriors off, the a priori peaks keep their factor numbers but touch no zone, so
    // only their prior terms enter the normal equations. The numbers after them do not shift.
    f = s.nBackFactors;
    if (s.flPeakPriors)
        for (int i = 0; i < s.nAprioriPeaks; ++i)
            appendPeak(s.aprioriPeakIdxs[static_cast<std::size_t>(i)], f + i);
    f = s.nBackFactors + s.nAprioriPeaks;
    for (const TSimpleFactors* list : {&s.unidentFactors, &s.specialFactors, &s.singleLineFactors})
        for (const TSimpleFactor& sf : *list)
            appendPeak(sf.lineIdx, f++);
    // Activity layout: every nuclide is bad here (one activity factor over all its lines). Line
    // layout: a good nuclide's lines have area factors of their own.
    int lineFactor = s.firstNucFactor;
    // Line areas come first, then bad activities, then good activities. With firstNucFactor = 10,
    // one good nuclide of three lines and one bad one, the lines get 10 to 12, the bad activity 13
    // and the good activity 14.
    int badFactor = s.firstNucFactor + s.nLineFactors;
    for (const TNucDatum& nuc : s.fitNucs) {
        if (nuc.flBadAct) {
            for (int l : nuc.nucLineIdxs)
                appendPeak(l, badFactor);
            ++badFactor;
        } else {
            for (int l : nuc.nucLineIdxs)
                appendPeak(l, lineFactor++);
        }
    }
    // Nuclides are visited in their own order, so a bad one ahead of a good one can put factor 13
    // before factor 10. Sorting restores the rising order.
    for (TIntVectr& list : s.zoneFactors) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

// Splits the nuclides by the activities and uncertainties just written back, so it must follow the
// first solve. Equality counts as good, and a negative activity is bad because the uncertainty is
// not below zero.
void TUfFitEngine::ClassifyNucActivities()
{
    s.nLineFactors = s.nGoodNucs = s.nBadNucs = 0;
    for (TNucDatum& nuc : s.fitNucs) {
        nuc.flBadAct = nuc.act < nuc.dAct;
        if (nuc.flBadAct) {
            ++s.nBadNucs;
        } else {
            ++s.nGoodNucs;
            // LineCount must equal the length of nucLineIdxs: the factor blocks are sized by the
            // one and filled by walking the other.
            s.nLineFactors += nuc.LineCount;
        }
    }
    // nucOrder gives a nuclide's place among the activity factors of the line layout, bad ones
    // first. For good, bad, good it becomes 1, 0, 2.
    s.nucOrder.assign(s.fitNucs.size(), 0);
    int order = 0;
    for (std::size_t k = 0; k < s.fitNucs.size(); ++k)
        if (s.fitNucs[k].flBadAct)
            s.nucOrder[k] = order++;
    for (std::size_t k = 0; k < s.fitNucs.size(); ++k)
        if (!s.fitNucs[k].flBadAct)
            s.nucOrder[k] = order++;
}

// The floor, relative to the target, keeps a zero or tiny uncertainty from producing an infinite
// or overwhelming weight; it also replaces a sigma that is not finite. A result of 0, as for zero
// sigma with zero target, tells AddPrior and AddTie to add nothing.
double TUfFitEngine::TieSigma(double sigma, double target)
{
    const double floor = kMinRelativeSigma * std::abs(target);
    const double value = std::isfinite(sigma) ? std::max(sigma, floor) : floor;
    return value > 0 && std::isfinite(value) ? value : 0.0;
}

// Adds the term (x - target)^2 / sigma^2 to the sum of squares. With target 10 and sigma 0.5 the
// diagonal grows by 4 and the right side by 40, which alone would give x = 10.
void TUfFitEngine::AddPrior(int factor, double target, double sigma)
{
    if (!(sigma > 0))
        return;
    const auto f = static_cast<std::size_t>(factor);
    s.normalMatrix[f][f] += 1 / (sigma * sigma);
    s.normalRhs[f] += target / (sigma * sigma);
}

// Adds (x_u - c x_v)^2 / sigma^2. The target is zero, so the right side stays as it is. With c =
// 0.2 and sigma = 0.1, u's diagonal gains 100, v's gains 4 and the mixed element gets -20.
void TUfFitEngine::AddTie(int u, int v, double c, double sigma)
{
    if (!(sigma > 0))
        return;
    const double w = 1 / (sigma * sigma);
    const auto uu = static_cast<std::size_t>(u), vv = static_cast<std::size_t>(v);
    s.normalMatrix[vv][vv] += c * c * w;
    s.normalMatrix[uu][uu] += w;
    // Only the upper triangle is filled, hence the smaller index goes first whichever of u and v
    // it is.
    s.normalMatrix[std::min(uu, vv)][std::max(uu, vv)] += -c * w;
}

// Returns -1 on success, otherwise the solver's code, and then leaves factorValues and factorVar
// untouched. The dense branch overwrites the normal matrix, so the equations must be built anew
// before another solve.
int TUfFitEngine::SolveNormalSystem(bool activityLayout)
{
    const int n = s.nFactors;
    TReal1DArray x, var;
    int code = -1;
    if (s.flSeveralZones) {
        // Each layout has its own cached pattern and columns, because the same factor number can
        // mean different things in the two.
        bool& patternValid = activityLayout ? s.flPatternActValid : s.flPatternLineValid;
        bool& colsValid = activityLayout ? s.flSewColsActValid : s.flSewColsLineValid;
        TInteger2DArray& pattern = activityLayout ? s.patternAct : s.patternLine;
        TInteger2DArray& cols = activityLayout ? s.sewColsAct : s.sewColsLine;
        if (!patternValid) {
            BuildNormalPattern(pattern, activityLayout);
            patternValid = true;
            colsValid = false;
        }
        if (s.flSewActive) {
            // The columns of the constraint rows depend only on which factors touch the joints;
            // their values change with every shape.
            BuildSewRows(colsValid ? nullptr : &cols);
            colsValid = true;
        } else {
            s.sewRows.clear();
        }
        static const TInteger2DArray kNoColumns;
        SparseConstrainedLsq(n, s.normalMatrix, s.sewRows, s.normalRhs, pattern,
                             s.flSewActive ? cols : kNoColumns, x, var, code, !s.flValuesOnly);
        if (code != -1)
            return code;
        // Here factorVar keeps what it held before the call, and uncertainties read from it
        // afterwards are those older ones. The single-zone branch ignores flValuesOnly and
        // computes variances each time.
        if (s.flValuesOnly) {
            for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
                s.factorValues[k] = x[k];
            return -1;
        }
    } else {
        TReal1DArray scale;
        code = JacobiScale(n, s.normalMatrix, &s.normalRhs, scale);
        if (code != -1)
            return code;
        CholeskySolveInverse(n, s.normalMatrix, s.normalRhs, x, code);
        if (code != -1)
            return code;
        var.assign(static_cast<std::size_t>(n), 0.0);
        // Undoes the scaling: values take the factor once, variances twice. With scale 0.5, a
        // solved 6 becomes 3 and an inverse element 4 becomes 1. The inverse lies in the lower
        // triangle shifted down by one row, so its diagonal is at [k + 1][k].
        for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
            x[k] *= scale[k];
            var[k] = s.normalMatrix[k + 1][k] * scale[k] * scale[k];
        }
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        s.factorValues[k] = x[k];
        s.factorVar[k] = var[k];
    }
    return -1;
}

// Returns -1 on success. If the first solve fails, peaks, nuclides and megas keep their former
// results; if the second fails, they hold those of the first, while the lines' A and dA are not
// updated.
int TUfFitEngine::SolveLinearStage()
{
    auto sd = [&](int f) { return std::sqrt(std::max(s.factorVar[static_cast<std::size_t>(f)], 0.0)); };
    auto value = [&](int f) { return s.factorValues[static_cast<std::size_t>(f)]; };
    const int megaCount = s.flMegaActive ? s.nMegas : 0;

    // 1.-2. Activity layout; shapes.
    for (TNucDatum& nuc : s.fitNucs)
        nuc.flBadAct = true;
    // BuildZoneFactorsLine reads these counts, so values left by a former call's line layout must
    // be replaced before it runs.
    s.nLineFactors = s.nGoodNucs = 0;
    s.nBadNucs = s.nFitNucs;
    for (std::size_t k = 0; k < s.fitNucs.size(); ++k)
        s.nucOrder[k] = static_cast<int>(k);
    ComputePeakShapes();
    ComputeNucShapes();

    // 3.-4. Basis rows of the peak and nuclide factors.
    s.nPeakPriors = s.nAprioriPeaks;
    s.peakPriors.assign(static_cast<std::size_t>(s.nAprioriPeaks), {});
    for (int i = 0; i < s.nAprioriPeaks; ++i) {
        const int peak = s.aprioriPeakIdxs[static_cast<std::size_t>(i)];
        if (s.flPeakPriors)
            s.basis[static_cast<std::size_t>(s.nBackFactors + i)] = s.shapes[static_cast<std::size_t>(peak)];
        s.peakPriors[static_cast<std::size_t>(i)] = {peak, s.nBackFactors + i};
    }
    auto simpleRows = [&]() {
        int f = s.nBackFactors + s.nAprioriPeaks;
        for (const TSimpleFactors* list : {&s.unidentFactors, &s.specialFactors, &s.singleLineFactors})
            for (const TSimpleFactor& sf : *list)
                s.basis[static_cast<std::size_t>(f++)] = s.shapes[static_cast<std::size_t>(sf.lineIdx)];
    };
    // Factors below firstNucFactor have the same numbers in both layouts, so the second solve
    // reuses these rows and replaces only those of the nuclides.
    simpleRows();
    for (int k = 0; k < s.nFitNucs; ++k)
        s.basis[static_cast<std::size_t>(s.firstNucFactor + k)] = s.nucShapes[static_cast<std::size_t>(k)];

    // 5.-6. Normal equations.
    s.nFactors = s.firstNucFactor + s.nFitNucs;
    BuildZoneFactorsAct();
    // The system is sized for the mega factors too, although nFactors does not count them yet;
    // addMegaTies raises it just before the solve.
    ZoneNormalEquations(s.nFactors + megaCount, s.allData, s.allWeights, s.normalRhs, s.normalMatrix,
                        s.zoneFactors, s.basis, s.zones);

    // 7. Priors and ties.
    auto addPeakPriors = [&]() {
        for (const TPeakFactor& pf : s.peakPriors) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(pf.peakIdx)];
            AddPrior(pf.factorIdx, p.Saprior, TieSigma(p.dSaprior, p.Saprior));
        }
    };
    addPeakPriors();
    auto addAprioriActs = [&](auto factorOf) {
        if (!s.flAprioriAct)
            return;
        // A negative index marks a nuclide that has no factor in this fit, so its prior is passed
        // over.
        for (std::size_t i = 0; i < s.aprioriNucs.size(); ++i) {
            const int idx = s.aprioriNucIdxs[i];
            if (idx < 0)
                continue;
            const TBriefNuc& a = s.aprioriNucs[i];
            AddPrior(factorOf(idx), a.act, TieSigma(a.dAct, a.act));
        }
    };
    addAprioriActs([&](int idx) { return s.firstNucFactor + idx; });
    auto addMegaTies = [&](int firstMegaFactor, auto memberFactor) {
        if (!s.flMegaActive)
            return;
        s.nFactors += s.nMegas;
        for (int m = 0; m < s.nMegas; ++m) {
            const TMegaNuc& mega = s.megas[static_cast<std::size_t>(m)];
            for (std::size_t k = 0; k < mega.nucs.size() && k < mega.nucIdxs.size(); ++k) {
                if (mega.nucIdxs[k] < 0)
                    continue;
                const TBriefNuc& member = mega.nucs[k];
                // Holds the member's activity near member.act x mega value. The mega value is
                // still unknown, so its estimate scales the sigma: member.act = 0.5, dAct = 0.01
                // and estimate 200 give a sigma of 2, unless the floor is higher.
                AddTie(memberFactor(mega.nucIdxs[k]), firstMegaFactor + m, member.act,
                       TieSigma(member.dAct * mega.estimat, member.act * mega.estimat));
            }
        }
    };
    addMegaTies(s.firstNucFactor + s.nFitNucs, [&](int idx) { return s.firstNucFactor + idx; });

    // 8.-9. Solve and write back.
    int code = SolveNormalSystem(true);
    if (code != -1)
        return code;
    auto writeSimple = [&]() {
        for (const TPeakFactor& pf : s.peakPriors) {
            TPeakDatum& p = s.peaks[static_cast<std::size_t>(pf.peakIdx)];
            p.S = value(pf.factorIdx);
            p.dS = sd(pf.factorIdx);
        }
        int f = s.nBackFactors + s.nAprioriPeaks;
        for (const TSimpleFactors* list : {&s.unidentFactors, &s.specialFactors, &s.singleLineFactors})
            for (const TSimpleFactor& sf : *list) {
                TPeakDatum& p = s.peaks[static_cast<std::size_t>(sf.lineIdx)];
                p.S = value(f);
                p.dS = sd(f);
                ++f;
            }
    };
    writeSimple();
    for (int k = 0; k < s.nFitNucs; ++k) {
        s.fitNucs[static_cast<std::size_t>(k)].act = value(s.firstNucFactor + k);
        s.fitNucs[static_cast<std::size_t>(k)].dAct = sd(s.firstNucFactor + k);
    }
    auto writeMegas = [&](int firstMegaFactor) {
        if (!s.flMegaActive)
            return;
        for (int m = 0; m < s.nMegas; ++m) {
            s.megas[static_cast<std::size_t>(m)].value = value(firstMegaFactor + m);
            s.megas[static_cast<std::size_t>(m)].dValue = sd(firstMegaFactor + m);
        }
    };
    writeMegas(s.firstNucFactor + s.nFitNucs);

    // 10.-11. Good nuclides: their lines are solved again, each with an area of its own.
    ClassifyNucActivities();
    if (s.nGoodNucs > 0) {
        int lineFactor = s.firstNucFactor;
        int badFactor = s.firstNucFactor + s.nLineFactors;
        for (std::size_t k = 0; k < s.fitNucs.size(); ++k) {
            if (s.fitNucs[k].flBadAct) {
                s.basis[static_cast<std::size_t>(badFactor++)] = s.nucShapes[k];
            } else {
                for (int l : s.fitNucs[k].nucLineIdxs)
                    s.basis[static_cast<std::size_t>(lineFactor++)] = s.shapes[static_cast<std::size_t>(l)];
            }
        }
        BuildZoneFactorsLine();
        s.nFactors = s.firstNucFactor + s.nLineFactors + s.nBadNucs + s.nGoodNucs;
        ZoneNormalEquations(s.nFactors + megaCount, s.allData, s.allWeights, s.normalRhs, s.normalMatrix,
                            s.zoneFactors, s.basis, s.zones);
        addPeakPriors();
        // Line ties: each line's area near yield x activity of its (good) nuclide.
        lineFactor = s.firstNucFactor;
        int good = 0;
        for (const TNucDatum& nuc : s.fitNucs) {
            if (nuc.flBadAct)
                continue;
            // Counting good nuclides in list order gives the same factor as activityBase +
            // nucOrder, which the priors, mega ties and write-back use.
            const int v = s.firstNucFactor + s.nLineFactors + s.nBadNucs + good++;
            for (int l : nuc.nucLineIdxs) {
                const TPeakDatum& p = s.peaks[static_cast<std::size_t>(l)];
                // The sigma uses the activity of the first solve: yield 0.2 +- 0.01 and activity
                // 50 let the area deviate from its tie by about 0.5.
                AddTie(lineFactor++, v, p.I, TieSigma(p.dI * nuc.act, p.I * nuc.act));
            }
        }
        const int activityBase = s.firstNucFactor + s.nLineFactors;
        addAprioriActs([&](int idx) { return activityBase + s.nucOrder[static_cast<std::size_t>(idx)]; });
        addMegaTies(s.firstNucFactor + s.nLineFactors + s.nBadNucs + s.nGoodNucs,
                    [&](int idx) { return activityBase + s.nucOrder[static_cast<std::size_t>(idx)]; });
        // The line pattern depends on which nuclides are good, so it is dropped when that split
        // differs from the last one. SolveNormalSystem then renews the constraint columns as well.
        if (s.flSeveralZones) {
            bool changed = s.lastBadAct.size() != s.fitNucs.size();
            for (std::size_t k = 0; !changed && k < s.fitNucs.size(); ++k)
                changed = s.lastBadAct[k] != s.fitNucs[k].flBadAct;
            if (changed)
                s.flPatternLineValid = false;
            s.lastBadAct.assign(s.fitNucs.size(), false);
            for (std::size_t k = 0; k < s.fitNucs.size(); ++k)
                s.lastBadAct[k] = s.fitNucs[k].flBadAct;
        }
        code = SolveNormalSystem(false);
        if (code != -1)
            return code;
        writeSimple();
        lineFactor = s.firstNucFactor;
        for (const TNucDatum& nuc : s.fitNucs)
            if (!nuc.flBadAct)
                for (int l : nuc.nucLineIdxs) {
                    TPeakDatum& p = s.peaks[static_cast<std::size_t>(l)];
                    p.S = value(lineFactor);
                    p.dS = sd(lineFactor);
                    ++lineFactor;
                }
        // Both groups get new activities, but flBadAct keeps the first solve's verdict, and the
        // line results below go by it.
        for (std::size_t k = 0; k < s.fitNucs.size(); ++k) {
            const int f = activityBase + s.nucOrder[k];
            s.fitNucs[k].act = value(f);
            s.fitNucs[k].dAct = sd(f);
        }
        writeMegas(s.firstNucFactor + s.nLineFactors + s.nBadNucs + s.nGoodNucs);
    }

    // 12. Line results.
    for (const TNucDatum& nuc : s.fitNucs)
        for (int l : nuc.nucLineIdxs) {
            TPeakDatum& p = s.peaks[static_cast<std::size_t>(l)];
            // A good nuclide's line without yield keeps its fitted S and dS; dividing by its yield
            // is avoided.
            if (nuc.flBadAct || !(p.I > 0)) {
                // A line without yield says nothing of the activity: it takes the nuclide's.
                p.A = nuc.act;
                p.dA = nuc.dAct;
                if (nuc.flBadAct) {
                    p.S = p.A * p.I;
                    // Error of a product, with yield and activity taken as independent: activity
                    // 50 +- 60 and yield 0.2 +- 0.01 give hypot(0.5, 12), about 12.01.
                    p.dS = std::hypot(p.A * p.dI, p.I * p.dA);
                }
            } else {
                p.A = p.S / p.I;
                // Error of a quotient: S = 10 +- 1 and yield 0.2 +- 0.01 give A = 50 and dA =
                // hypot(5, 2.5), about 5.59.
                p.dA = std::hypot(p.dS / p.I, p.dI * p.S / (p.I * p.I));
            }
        }
    return -1;
}

} // namespace uf_engine
