/*
 * Turns numerical derivatives of the peak model into uncertainties of positions and widths.
 * NonLinearDispersions runs one TGroupAnalysis over the groups in turn; Run builds a derivative
 * row per factor, takes out dependent rows, inverts the weighted normal matrix and stores the
 * results in the shared TWork, with SvdVariances as an optional second way. The caller's peaks are
 * written only after all groups have succeeded. A factor is addressed by a running index: lone
 * positions first, then position groups, then width groups. An index into a reduced group
 * therefore differs from one into the full group and has to be mapped back through kind and id.
 */
#include "nonLinearDispers_New.h"

#include "inverseSVDMatr.h"

#include "MNK_Util.h"
#include "NullSpaceGroups.h"
#include "VIF_Utils.h"

#include <algorithm>
#include <cmath>

namespace {

// Inflation factor above which two position groups are merged.
constexpr double kCollinearInflation = 10;
// Relative steps of the central differences: position by 0.001 FWHM, width by 0.1 %.
constexpr double kPositionStep = 0.001;
constexpr double kWidthStep = 0.001;

int FactorCount(const TSpFitGroup& g)
{
    return static_cast<int>(g.posAloneIdxs.size() + g.fitPosGroups.size() + g.fitFwGroups.size());
}

// Names a factor independently of its running index, so that it can be found again after other
// factors have been removed.
struct TIdentity
{
    TFactorKind kind;
    int order;
    int id;
};

// Splits the running index into kind and order. With 2 lone positions, 1 position group and 2
// width groups, index 2 is position group 0 and index 4 is width group 1. The index must be below
// FactorCount, because the last branch takes whatever is left as a width group.
TIdentity FactorIdentity(const TSpFitGroup& g, const TPeaksData& peaks, int index)
{
    const auto lone = static_cast<int>(g.posAloneIdxs.size());
    const auto pos = static_cast<int>(g.fitPosGroups.size());
    if (index < lone)
        return {TFactorKind::fkPosAlone, index,
                peaks[static_cast<std::size_t>(g.posAloneIdxs[index])].peakId};
    if (index < lone + pos)
        return {TFactorKind::fkPosGr, index - lone,
                g.fitPosGroups[static_cast<std::size_t>(index - lone)].idfGroup};
    return {TFactorKind::fkFwGr, index - lone - pos,
            g.fitFwGroups[static_cast<std::size_t>(index - lone - pos)].idfGroup};
}

// Kind and id are compared together, so a position group and a width group with equal ids stay
// distinct. Gives -1 when the group has no such factor.
int FactorIndexInGroup(const TSpFitGroup& g, const TPeaksData& peaks, TFactorKind kind, int id)
{
    for (int k = 0; k < FactorCount(g); ++k) {
        const TIdentity f = FactorIdentity(g, peaks, k);
        if (f.kind == kind && f.id == id)
            return k;
    }
    return -1;
}

// The peak lines a factor moves.
TIntVectr FactorPeaks(const TSpFitGroup& g, int index)
{
    const auto lone = static_cast<int>(g.posAloneIdxs.size());
    const auto pos = static_cast<int>(g.fitPosGroups.size());
    if (index < lone)
        return {g.posAloneIdxs[static_cast<std::size_t>(index)]};
    if (index < lone + pos)
        return g.fitPosGroups[static_cast<std::size_t>(index - lone)].groupLineIdxs;
    return g.fitFwGroups[static_cast<std::size_t>(index - lone - pos)].groupLineIdxs;
}

// The working copy of the peaks with flags of the uncertainties this analysis set.
struct TWork
{
    TPeaksData peaks;
    // One flag per peak. They separate a value computed in this run from the initial one, since
    // the old dP and dFw are not copied into the working peaks.
    std::vector<char> dPSet, dFwSet;
};

// Analyses one group per call of Run. It keeps references to its inputs and to the working copy,
// so these must outlive it; flags and uncertainties in FWork accumulate from group to group.
class TGroupAnalysis
{
public:
    TGroupAnalysis(const IPeakShapeModel& pattern, const TZoneArr& zones, const TDblVectr& weights,
                   const std::vector<std::vector<double>>& stepParams, TWork& work, bool svdWhenSingular)
        : FPattern(pattern), FZones(zones), FWeights(weights), FStepParams(stepParams), FWork(work),
          FSvdWhenSingular(svdWhenSingular)
    {
    }
    bool Run(const TSpFitGroup& g);

private:
    double Model(const TSpFitGroup& g, const TPeakDatum& p, double pos, double fw, double channel) const;
    std::vector<double> DerivativeRow(const TSpFitGroup& g, int index) const;
    void FindDependencies(const TReal2DArray& rows, TIntVectr& dependent, TDegenerGroupes& groups) const;
    void AssignFactorErrors(const TSpFitGroup& reduced, const TReal1DArray& var);
    void CopyFactorError(const TSpFitGroup& g, int dependent, int partner);

    const IPeakShapeModel& FPattern;
    const TZoneArr& FZones;
    const TDblVectr& FWeights;
    const std::vector<std::vector<double>>& FStepParams;
    TWork& FWork;
    const bool FSvdWhenSingular;
    // Refilled at the start of Run and indexed from 0 at the zone's first channel, like the
    // derivative rows.
    TDblVectr FW; // weights of the group's zone
};

// Shape of one line at a channel for a trial position and width, without the factor p.S, which
// DerivativeRow applies. The first argument passed on is the number of step coefficients less one,
// so a zone without any passes -1.
double TGroupAnalysis::Model(const TSpFitGroup& g, const TPeakDatum& p, double pos, double fw,
                             double channel) const
{
    const std::vector<double>& step = FStepParams[static_cast<std::size_t>(g.ownZoneIdx)];
    return FPattern.PatternAndStep(static_cast<int>(step.size()) - 1, step, p.LineType, p.E, fw, pos,
                                   channel);
}

// Central differences over the channels of the zone, summed over the lines the factor moves,
// because they shift or widen together. Entry 0 belongs to channel zBeg, and zLength must cover
// zBeg to zEnd inclusive.
std::vector<double> TGroupAnalysis::DerivativeRow(const TSpFitGroup& g, int index) const
{
    const TZoneUf& zone = FZones[static_cast<std::size_t>(g.ownZoneIdx)];
    std::vector<double> row(static_cast<std::size_t>(zone.zLength), 0.0);
    const bool width = FactorIdentity(g, FWork.peaks, index).kind == TFactorKind::fkFwGr;
    for (int k : FactorPeaks(g, index)) {
        const TPeakDatum& p = FWork.peaks[static_cast<std::size_t>(k)];
        for (int c = zone.zBeg; c <= zone.zEnd; ++c) {
            double d;
            if (width) {
                // The divisor is the relative step, not a width in channels, so this is the
                // derivative by the relative change of the width. One factor can thus serve lines
                // of different widths, and its sigma comes out relative too.
                d = (Model(g, p, p.P, (1 + kWidthStep) * p.FW, c) -
                     Model(g, p, p.P, (1 - kWidthStep) * p.FW, c)) *
                    p.S / (2 * kWidthStep);
            } else {
                // The step follows the line's width: a FWHM of 5 gives h = 0.005, and the
                // difference is taken over 0.01.
                const double h = kPositionStep * p.FW;
                d = (Model(g, p, p.P + h, p.FW, c) - Model(g, p, p.P - h, p.FW, c)) * p.S / (2 * h);
            }
            row[static_cast<std::size_t>(c - zone.zBeg)] += d;
        }
    }
    return row;
}

// Looks for linear relations between the rows through a sparse LU factorisation. Factor f gets
// column f, so the column numbers returned in dependent and groups are factor indices of the group
// whose rows were passed.
void TGroupAnalysis::FindDependencies(const TReal2DArray& rows, TIntVectr& dependent,
                                      TDegenerGroupes& groups) const
{
    const int S = static_cast<int>(rows.size());
    // The rows and FW already begin at the zone's first channel, so a single artificial zone with
    // offset 0 stands for the real one; the real zOffset would point past these short arrays.
    TZoneArr zone(1);
    zone[0].zOffset = 0;
    zone[0].zLength = static_cast<int>(FW.size());
    TInteger2DArray zoneFactors(1);
    TInteger1DArray factorColumn(static_cast<std::size_t>(S));
    for (int f = 0; f < S; ++f) {
        zoneFactors[0].push_back(f);
        factorColumn[static_cast<std::size_t>(f)] = f;
    }
    TReal1DArray scale, a;
    TInteger1DArray iA, jA;
    BuildWeightedDesignTriplets(rows, FW, zoneFactors, scale, a, jA, iA, factorColumn, zone);
    TLUSOLrec LU;
    // A factorisation that failed gives no groups: the analysis goes on without them and the
    // inversion below decides.
    if (!LuNullSpaceGroups(iA, jA, a, LU, dependent, groups)) {
        dependent.clear();
        groups.clear();
    }
    // Reached after success and failure alike, so the arrays of the factorisation are released on
    // both paths.
    FreeLuArrays(LU);
    ScaleGroupRelations(scale, groups);
}

// Needs var in the factor order of the reduced group. All lines of a factor receive its sigma, and
// the flags record that CopyFactorError may use them.
void TGroupAnalysis::AssignFactorErrors(const TSpFitGroup& reduced, const TReal1DArray& var)
{
    for (int i = 0; i < FactorCount(reduced); ++i) {
        // A variance of 0 (a parameter the data say nothing about) leaves the old uncertainty.
        if (!(var[static_cast<std::size_t>(i)] > 0))
            continue;
        const double sigma = std::sqrt(var[static_cast<std::size_t>(i)]);
        const bool width = FactorIdentity(reduced, FWork.peaks, i).kind == TFactorKind::fkFwGr;
        for (int k : FactorPeaks(reduced, i)) {
            TPeakDatum& p = FWork.peaks[static_cast<std::size_t>(k)];
            if (width) {
                // The width derivative was relative, so sigma is a fraction: 0.02 on a width of 5
                // gives dFw = 0.1.
                p.dFw = sigma * p.FW;
                FWork.dFwSet[static_cast<std::size_t>(k)] = 1;
            } else {
                p.dP = sigma;
                FWork.dPSet[static_cast<std::size_t>(k)] = 1;
            }
        }
    }
}

// Both indices refer to the full group g, as the relations do. The value comes from the partner's
// first line and is given unchanged to all lines of the dependent factor.
void TGroupAnalysis::CopyFactorError(const TSpFitGroup& g, int dependent, int partner)
{
    const TIntVectr from = FactorPeaks(g, partner);
    if (from.empty())
        return;
    const auto first = static_cast<std::size_t>(from.front());
    const bool partnerWidth = FactorIdentity(g, FWork.peaks, partner).kind == TFactorKind::fkFwGr;
    // A partner without a result of its own, for example one whose variance was 0, has nothing to
    // pass on; the dependent factor then stays unflagged and its old uncertainty survives.
    if ((partnerWidth && !FWork.dFwSet[first]) || (!partnerWidth && !FWork.dPSet[first]))
        return;
    const double value = partnerWidth ? FWork.peaks[first].dFw : FWork.peaks[first].dP;
    const bool width = FactorIdentity(g, FWork.peaks, dependent).kind == TFactorKind::fkFwGr;
    for (int k : FactorPeaks(g, dependent)) {
        if (width) {
            FWork.peaks[static_cast<std::size_t>(k)].dFw = value;
            FWork.dFwSet[static_cast<std::size_t>(k)] = 1;
        } else {
            FWork.peaks[static_cast<std::size_t>(k)].dP = value;
            FWork.dPSet[static_cast<std::size_t>(k)] = 1;
        }
    }
}

// The order matters: dependent factors leave first, since the inflation factors and the inverse
// need independent rows, and they get their uncertainties last, when those of their partners are
// known. False means that the normal matrix could not be handled, and the caller then gives up the
// whole run.
bool TGroupAnalysis::Run(const TSpFitGroup& g)
{
    const TZoneUf& zone = FZones[static_cast<std::size_t>(g.ownZoneIdx)];
    FW.assign(FWeights.begin() + zone.zOffset, FWeights.begin() + zone.zOffset + zone.zLength);
    const int full = FactorCount(g);
    if (full == 0)
        return true;
    TReal2DArray rows(static_cast<std::size_t>(full));
    for (int i = 0; i < full; ++i)
        rows[static_cast<std::size_t>(i)] = DerivativeRow(g, i);

    // reduced and J must stay in step: row i of J belongs to factor i of reduced. The full set in
    // g and rows is kept for the second pass and for the copying at the end.
    TSpFitGroup reduced = g;
    TReal2DArray J = rows;
    TIntVectr dependent;
    TDegenerGroupes degenerate;
    // Linear dependence removed: the dependent factors leave the inversion.
    auto removeDependent = [&](const TReal2DArray& source) {
        FindDependencies(source, dependent, degenerate);
        if (degenerate.empty()) {
            reduced = g;
            J = source;
            return;
        }
        // Starts from g on each call, so a second pass replaces the result of the first instead of
        // removing more factors from it.
        ReduceFitGroup(dependent, g, full, reduced);
        J.clear();
        for (int i = 0; i < full; ++i)
            if (std::find(dependent.begin(), dependent.end(), i) == dependent.end())
                J.push_back(source[static_cast<std::size_t>(i)]);
    };
    if (full > 1) {
        removeDependent(rows);
        const int S = FactorCount(reduced);
        if (S > 1) {
            TReal1DArray vif;
            VarianceInflationAnalysis(S, static_cast<int>(FW.size()), J, FW, vif);
            // Too collinear position groups: the strongest one and its nearest partner are merged.
            int M = -1, N = -1;
            // With factors 40, 35 and 12 for three position groups, M is the first and N, the one
            // closest in value, the second. Lone positions and widths are not considered for
            // merging, and if no other position group remains N stays -1 and nothing is merged.
            for (int i = 0; i < S; ++i)
                if (FactorIdentity(reduced, FWork.peaks, i).kind == TFactorKind::fkPosGr &&
                    vif[static_cast<std::size_t>(i)] > kCollinearInflation &&
                    (M < 0 || vif[static_cast<std::size_t>(i)] > vif[static_cast<std::size_t>(M)]))
                    M = i;
            if (M >= 0) {
                double nearest = 1e300;
                for (int i = 0; i < S; ++i) {
                    const double distance =
                        std::abs(vif[static_cast<std::size_t>(i)] - vif[static_cast<std::size_t>(M)]);
                    if (i != M && FactorIdentity(reduced, FWork.peaks, i).kind == TFactorKind::fkPosGr &&
                        distance < nearest) {
                        nearest = distance;
                        N = i;
                    }
                }
            }
            if (M >= 0 && N >= 0) {
                const TIdentity m = FactorIdentity(reduced, FWork.peaks, M);
                const TIdentity n = FactorIdentity(reduced, FWork.peaks, N);
                // M gets a copy of N's row, which makes the two exactly dependent, so that the
                // next search can take one of them out and record the relation. The full rows are
                // used, because dependent holds indices of g; M and N are indices of reduced and
                // have to be translated first.
                TReal2DArray merged = rows;
                merged[static_cast<std::size_t>(FactorIndexInGroup(g, FWork.peaks, m.kind, m.id))] =
                    rows[static_cast<std::size_t>(FactorIndexInGroup(g, FWork.peaks, n.kind, n.id))];
                removeDependent(merged);
            }
        }
    }

    // Scaled normal matrix J W J^T and its inverse.
    const int S = FactorCount(reduced);
    // The extra row makes room for the inverse: the normal matrix fills the upper triangle, while
    // the inverse is read one row lower, its diagonal element i at A[i+1][i].
    TReal2DArray A(static_cast<std::size_t>(S) + 1, TReal1DArray(static_cast<std::size_t>(S), 0.0));
    for (int i = 0; i < S; ++i)
        for (int j = i; j < S; ++j) {
            double s = 0;
            for (std::size_t c = 0; c < FW.size(); ++c)
                s += J[static_cast<std::size_t>(i)][c] * J[static_cast<std::size_t>(j)][c] * FW[c];
            A[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = s;
        }
    TReal1DArray d, x;
    int errRow = -1;
    // A negative return means that the scaling found no bad row. Only then is the factorisation
    // tried, and errRow stays negative if that works as well.
    bool inverted = JacobiScale(S, A, nullptr, d) < 0;
    if (inverted) {
        CholeskySolveInverse(S, A, TReal1DArray(static_cast<std::size_t>(S), 0.0), x, errRow);
        inverted = errRow < 0;
    }
    // Scaling by d on both sides is undone by multiplying the diagonal of the inverse by d
    // squared: d = 0.5 and a scaled inverse of 1 give a variance of 0.25. The SVD path works from
    // J, so the changes already made to A do not affect it.
    TReal1DArray var(static_cast<std::size_t>(S));
    if (inverted) {
        for (int i = 0; i < S; ++i)
            var[static_cast<std::size_t>(i)] = d[static_cast<std::size_t>(i)] * d[static_cast<std::size_t>(i)] *
                                               A[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(i)];
    } else if (!FSvdWhenSingular || !SvdVariances(J, FW, var)) {
        return false;
    }
    AssignFactorErrors(reduced, var);

    // A dependent factor takes the uncertainty of the first other factor of its first relation.
    for (const TDegenerGroupe& group : degenerate)
        for (int e : group.delMembers)
            for (const TInteger1DArray& relation : group.relationsI) {
                if (std::find(relation.begin(), relation.end(), e) == relation.end())
                    continue;
                // For relation {0, 2} with dependent factor 2 the partner is 0. A relation that
                // holds only e itself finds none, and nothing is copied.
                for (int partner : relation)
                    if (partner != e) {
                        CopyFactorError(g, e, partner);
                        break;
                    }
                break;
            }
    return true;
}

} // namespace

// With 2 lone positions, 1 position group and 1 width group, Dependent = {1, 2} leaves the first
// lone position and the width group. Reduced must be a different object from Group, since its
// lists are emptied before those of Group are read.
void ReduceFitGroup(const TIntVectr& Dependent, const TSpFitGroup& Group, int S, TSpFitGroup& Reduced)
{
    // Indices outside 0 to S-1 are ignored here, and factors numbered S or higher are kept.
    std::vector<char> flagged(static_cast<std::size_t>(std::max(S, 0)), 0);
    for (int d : Dependent)
        if (d >= 0 && d < S)
            flagged[static_cast<std::size_t>(d)] = 1;
    Reduced = Group;
    Reduced.posAloneIdxs.clear();
    Reduced.fitPosGroups.clear();
    Reduced.fitFwGroups.clear();
    int index = 0;
    // index runs on through the three loops, so their order has to match the numbering in
    // FactorIdentity.
    auto keep = [&] { return index >= S || !flagged[static_cast<std::size_t>(index)]; };
    for (int k : Group.posAloneIdxs) {
        if (keep())
            Reduced.posAloneIdxs.push_back(k);
        ++index;
    }
    for (const TFitGroup& f : Group.fitPosGroups) {
        if (keep())
            Reduced.fitPosGroups.push_back(f);
        ++index;
    }
    for (const TFitGroup& f : Group.fitFwGroups) {
        if (keep())
            Reduced.fitFwGroups.push_back(f);
        ++index;
    }
    Reduced.nFactPosAlone = static_cast<int>(Reduced.posAloneIdxs.size());
    Reduced.nFactPosGroup = static_cast<int>(Reduced.fitPosGroups.size());
    Reduced.nFactFwGroup = static_cast<int>(Reduced.fitFwGroups.size());
}

std::vector<TFactorState> BuildFactorStates(const TSpFitGroup& Group, const TPeaksData& Peaks)
{
    std::vector<TFactorState> states;
    for (int i = 0; i < FactorCount(Group); ++i) {
        const TIdentity f = FactorIdentity(Group, Peaks, i);
        states.push_back({f.kind, f.order, f.id, false});
    }
    return states;
}

// For one parameter with derivatives 3 and 4 and unit weights the singular value is 5 and the
// variance 1/25 = 0.04, the same as the inverse of the normal matrix.
bool SvdVariances(const TReal2DArray& J, const TDblVectr& W, TReal1DArray& Var)
{
    const int P = static_cast<int>(J.size());
    const int C = static_cast<int>(W.size());
    Var.assign(static_cast<std::size_t>(P), 0.0);
    if (P == 0)
        return true;
    // One row per parameter, one column per channel, zero columns up to P when the channels are fewer.
    const int N = std::max(C, P);
    // Weights enter as square roots, so that the product of this matrix with its transpose is the
    // weighted normal matrix; they must not be negative.
    TReal2DArray A(static_cast<std::size_t>(P), TReal1DArray(static_cast<std::size_t>(N), 0.0));
    for (int j = 0; j < P; ++j)
        for (int i = 0; i < C; ++i)
            A[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                std::sqrt(W[static_cast<std::size_t>(i)]) * J[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
    TReal1DArray S;
    TReal2DArray VT;
    SvdRightVectors(A, N, P, S, VT);
    // S[0] is taken as the largest singular value and sets the scale of the cut-off below. The
    // negated comparison also rejects NaN.
    if (!(S[0] > 0))
        return false;
    const double threshold = 5e-15 * std::sqrt(static_cast<double>(P)) * S[0];
    for (int i = 0; i < P; ++i) {
        const double s = S[static_cast<std::size_t>(i)];
        if (!(s > threshold))
            continue;
        for (int j = 0; j < P; ++j) {
            const double v = VT[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            Var[static_cast<std::size_t>(j)] += v * v / (s * s);
        }
    }
    return true;
}

bool NonLinearDispersions(const IPeakShapeModel& Pattern, const TZoneArr& Zones, const TDblVectr& Weights,
                          TPeaksData& Peaks, const TSpFitGroups& Groups, bool SvdWhenSingular)
{
    std::vector<std::vector<double>> stepParams;
    for (const TZoneUf& zone : Zones)
        stepParams.emplace_back(zone.stepCoeff.begin(), zone.stepCoeff.end());

    // Only the fields the analysis needs are copied; results are collected here, so a group that
    // fails late leaves no trace of the earlier ones in Peaks.
    TWork work;
    work.peaks.resize(Peaks.size());
    for (std::size_t k = 0; k < Peaks.size(); ++k) {
        const TPeakDatum& p = Peaks[k];
        TPeakDatum& w = work.peaks[k];
        w.NuclName = p.NuclName;
        w.LineType = p.LineType;
        w.E = p.E;
        w.P = p.P;
        w.FW = p.FW;
        w.S = p.S;
        w.dS = p.dS;
        w.lZone = p.lZone;
        w.rZone = p.rZone;
        w.ownZoneIdx = p.ownZoneIdx;
        w.peakId = p.peakId;
    }
    work.dPSet.assign(Peaks.size(), 0);
    work.dFwSet.assign(Peaks.size(), 0);

    TGroupAnalysis analysis(Pattern, Zones, Weights, stepParams, work, SvdWhenSingular);
    for (const TSpFitGroup& g : Groups)
        if (!analysis.Run(g))
            return false;

    // All groups have succeeded. Writing goes factor by factor and only where the flag is set, so
    // a position factor cannot touch dFw and a peak without a result keeps its old value.
    for (const TSpFitGroup& g : Groups)
        for (int i = 0; i < FactorCount(g); ++i) {
            const bool width = FactorIdentity(g, work.peaks, i).kind == TFactorKind::fkFwGr;
            for (int k : FactorPeaks(g, i)) {
                const auto kk = static_cast<std::size_t>(k);
                if (width && work.dFwSet[kk])
                    Peaks[kk].dFw = work.peaks[kk].dFw;
                else if (!width && work.dPSet[kk])
                    Peaks[kk].dP = work.peaks[kk].dP;
            }
        }
    return true;
}
