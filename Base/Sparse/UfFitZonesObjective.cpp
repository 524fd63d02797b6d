// Objective, parameter application and gradients. The minimiser sees each fit group (one per zone)
// as one objective over the group's parameters: the weighted sum of squared residuals over its zone
// plus the share of the prior and penalty terms that belongs to its zone's peaks, divided by the
// zone length. The gradient treats the linear factors as constants (at the linear optimum the
// derivative of the re-solved objective equals the partial derivative of the model), with
// analytical step derivatives and forward differences for positions and widths.
#include "UfFitZonesEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace uf_engine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPenaltyWeight = 10; // weight of the penalty on a significantly negative activity

// Shares Term among the lines in proportion to Weight(line); equal shares when no weight is defined.
template <typename WeightFn, typename AddFn>
void ShareAmongLines(const TIntVectr& lines, double term, WeightFn weight, AddFn add)
{
    double sum = 0;
    bool defined = true;
    for (int l : lines) {
        const double w = weight(l);
        defined = defined && std::isfinite(w) && w > 0;
        sum += w;
    }
    for (int l : lines)
        add(l, defined && sum > 0 ? term * weight(l) / sum : term / static_cast<double>(lines.size()));
}

} // namespace

double TUfFitEngine::StepShape(double FW, double d)
{
    return (1 - (2 / kPi) * std::atan(4 * d / FW)) / 2;
}

void TUfFitEngine::ApplyGroupParams(const std::vector<TReal1DArray>& Params, const std::vector<bool>& Active)
{
    for (std::size_t i = 0; i < s.fitGroups.size(); ++i) {
        const TSpFitGroup& g = s.fitGroups[i];
        const auto z = static_cast<std::size_t>(g.ownZoneIdx);
        if (!Active[i]) {
            for (TPeakDatum& p : s.peaks)
                if (p.ownZoneIdx == g.ownZoneIdx)
                    p.flChange = false;
            continue;
        }
        const TReal1DArray& x = Params[i];
        const int m = g.nFactStep;
        if (m > 0) {
            // Chebyshev coefficients over channel - position in [-zLength, 0].
            std::vector<double> cheb(x.begin() + 1, x.begin() + 1 + m);
            std::vector<double> power;
            ChebyshevToPowerSeries(cheb, m - 1, power, -s.zones[z].zLength, 0);
            for (std::size_t k = 0; k < static_cast<std::size_t>(m) && k < s.stepParams[z].size(); ++k)
                s.stepParams[z][k] = s.stepParams0[z][k] + power[k];
        }
        std::size_t e = static_cast<std::size_t>(m) + 1;
        for (int idx : g.posAloneIdxs) {
            TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            p.P = p.P0 + p.Fw0 * x[e++];
        }
        for (const TFitGroup& fg : g.fitPosGroups) {
            for (int idx : fg.groupLineIdxs) {
                TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
                p.P = p.P0 + g.maxFw0 * x[e];
            }
            ++e;
        }
        for (const TFitGroup& fg : g.fitFwGroups) {
            for (int idx : fg.groupLineIdxs) {
                TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
                p.FW = p.Fw0 * (1 + x[e]);
            }
            ++e;
        }
    }
}

void TUfFitEngine::ComputeObjective(TReal1DArray* PerGroup, double& ReducedChi2)
{
    std::vector<int> zoneGroup(s.zones.size(), -1);
    if (PerGroup) {
        PerGroup->assign(s.fitGroups.size(), 0.0);
        for (std::size_t g = 0; g < s.fitGroups.size(); ++g)
            zoneGroup[static_cast<std::size_t>(s.fitGroups[g].ownZoneIdx)] = static_cast<int>(g);
    }
    auto addToZone = [&](int zone, double term) {
        if (PerGroup && zone >= 0 && zoneGroup[static_cast<std::size_t>(zone)] >= 0)
            (*PerGroup)[static_cast<std::size_t>(zoneGroup[static_cast<std::size_t>(zone)])] += term;
    };
    auto addToLine = [&](int line, double term) {
        addToZone(s.peaks[static_cast<std::size_t>(line)].ownZoneIdx, term);
    };

    // Data term, zone by zone over the factors with a basis row there.
    double total = 0;
    for (std::size_t z = 0; z < s.zones.size(); ++z) {
        TZoneUf& zone = s.zones[z];
        double q = 0;
        for (int i = zone.zOffset; i < zone.zOffset + zone.zLength; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            double model = 0;
            for (int f : s.zoneFactors[z])
                model +=
                    s.factorValues[static_cast<std::size_t>(f)] * s.basis[static_cast<std::size_t>(f)][ii];
            const double w = s.allWeights[ii];
            s.residualGrad[ii] = 2 * w * (model - s.allData[ii]);
            q += w * (s.allData[ii] - model) * (s.allData[ii] - model);
        }
        zone.zChi2 = q / zone.zLength;
        total += q;
        addToZone(static_cast<int>(z), q);
    }
    int m = s.nPeakPriors;

    // A-priori areas.
    for (const TPeakFactor& pf : s.peakPriors) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(pf.peakIdx)];
        const double sigma = TieSigma(p.dSaprior, p.Saprior);
        if (!(sigma > 0))
            continue;
        const double t = (p.S - p.Saprior) / sigma;
        total += t * t;
        addToZone(p.ownZoneIdx, t * t);
    }

    // Fitted nuclides: line ties of good nuclides, a penalty on significantly negative bad ones.
    for (const TNucDatum& nuc : s.fitNucs) {
        if (!nuc.flBadAct) {
            for (int l : nuc.nucLineIdxs) {
                const TPeakDatum& p = s.peaks[static_cast<std::size_t>(l)];
                const double sigma = TieSigma(nuc.act * p.dI, nuc.act * p.I);
                if (!(sigma > 0))
                    continue;
                const double t = (p.S - nuc.act * p.I) / sigma;
                total += t * t;
                addToLine(l, t * t);
            }
            m += nuc.LineCount;
        } else if (nuc.act < 0 && nuc.dAct > 0 && -nuc.act / nuc.dAct > kSignificance) {
            const double z = -nuc.act / nuc.dAct;
            const double t = kPenaltyWeight * (z - kSignificance) * (z - kSignificance);
            total += t;
            ShareAmongLines(
                nuc.nucLineIdxs, t,
                [&](int l) {
                    const TPeakDatum& p = s.peaks[static_cast<std::size_t>(l)];
                    return p.dS > 0 ? (p.S / p.dS) * (p.S / p.dS) : 0.0;
                },
                addToLine);
        }
    }

    // Single-line nuclides.
    for (const TSimpleFactor& sf : s.singleLineFactors) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(sf.lineIdx)];
        if (p.S < 0 && p.dS > 0 && -p.S / p.dS > kSignificance) {
            const double z = -p.S / p.dS;
            const double t = kPenaltyWeight * (z - kSignificance) * (z - kSignificance);
            total += t;
            addToZone(p.ownZoneIdx, t);
        }
    }

    auto inverseVariance = [&](int l) {
        const double dA = s.peaks[static_cast<std::size_t>(l)].dA;
        return dA > 0 ? 1 / (dA * dA) : 0.0;
    };
    // A-priori activities.
    if (s.flAprioriAct) {
        for (std::size_t i = 0; i < s.aprioriNucs.size(); ++i) {
            const int idx = s.aprioriNucIdxs[i];
            if (idx < 0)
                continue;
            const TNucDatum& nuc = s.fitNucs[static_cast<std::size_t>(idx)];
            const double sigma = TieSigma(s.aprioriNucs[i].dAct, s.aprioriNucs[i].act);
            if (!(sigma > 0))
                continue;
            const double t = (nuc.act - s.aprioriNucs[i].act) / sigma;
            total += t * t;
            ShareAmongLines(nuc.nucLineIdxs, t * t, inverseVariance, addToLine);
        }
        m += static_cast<int>(s.aprioriNucs.size());
    }

    // Combined nuclides: members held near their prescribed proportions.
    if (s.flMegaActive) {
        for (const TMegaNuc& mega : s.megas) {
            const double tScale = std::abs(mega.estimat) + mega.dEstimat;
            double term = 0;
            for (std::size_t k = 0; k < mega.nucs.size() && k < mega.nucIdxs.size(); ++k) {
                if (mega.nucIdxs[k] < 0)
                    continue;
                const TBriefNuc& member = mega.nucs[k];
                const double sigma = TieSigma(tScale * member.dAct, tScale * member.act);
                if (!(sigma > 0))
                    continue;
                const double t =
                    (mega.value * member.act - s.fitNucs[static_cast<std::size_t>(mega.nucIdxs[k])].act) /
                    sigma;
                term += t * t;
            }
            total += term;
            for (std::size_t k = 0; k < mega.nucIdxs.size(); ++k)
                if (mega.nucIdxs[k] >= 0)
                    ShareAmongLines(s.fitNucs[static_cast<std::size_t>(mega.nucIdxs[k])].nucLineIdxs,
                                    term / mega.nucCount, inverseVariance, addToLine);
            m += mega.nucCount;
        }
    }

    const int dof = s.nChannels + m - s.nFactors;
    ReducedChi2 = dof > 0 ? total / dof : total / s.nChannels;
    if (PerGroup)
        for (std::size_t g = 0; g < s.fitGroups.size(); ++g)
            (*PerGroup)[g] /= s.zones[static_cast<std::size_t>(s.fitGroups[g].ownZoneIdx)].zLength;
}

void TUfFitEngine::ReweightFromModel()
{
    if (!s.options.FinalWeightsFromModel || s.lastLinearCode != -1)
        return;
    const double k = s.options.WeightNonlinearity;
    for (std::size_t z = 0; z < s.zones.size(); ++z) {
        const TZoneUf& zone = s.zones[z];
        for (int i = zone.zOffset; i < zone.zOffset + zone.zLength; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            double mu = 0;
            for (int f : s.zoneFactors[z])
                mu += s.factorValues[static_cast<std::size_t>(f)] * s.basis[static_cast<std::size_t>(f)][ii];
            mu = std::isfinite(mu) ? std::max(mu, 1.0) : 1.0;
            s.allWeights[ii] = 1 / (mu + (k * mu) * (k * mu));
        }
    }
    s.lastLinearCode = SolveLinearStage();
    ComputeObjective(nullptr, s.reducedChi2);
}

int TUfFitEngine::GroupValues(const std::vector<TReal1DArray>& Params, const std::vector<bool>& Active,
                              TReal1DArray& Values)
{
    ApplyGroupParams(Params, Active);
    s.lastLinearCode = SolveLinearStage();
    if (s.lastLinearCode != -1) {
        // A trial point whose linear system cannot be solved is no point at all: an infinite value
        // makes the minimiser reject the step and shrink its radius.
        Values.assign(s.fitGroups.size(), std::numeric_limits<double>::infinity());
        return -1;
    }
    ComputeObjective(&Values, s.reducedChi2);
    return 0;
}

void TUfFitEngine::GroupGradient(int n, TReal1DArray& Grad, int GroupIdx) const
{
    const TSpFitGroup& g = s.fitGroups[static_cast<std::size_t>(GroupIdx)];
    const double x = s.groupScales[static_cast<std::size_t>(GroupIdx)];
    const TZoneUf& zone = s.zones[static_cast<std::size_t>(g.ownZoneIdx)];
    const double L = zone.zLength;
    Grad.assign(static_cast<std::size_t>(n) + 1, 0.0);
    // sum over the zone's channels of (shape at the moved peak - shape) x residual derivative / h
    auto difference = [&](int idx, double pos, double fw, double h) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
        double sum = 0;
        for (int c = zone.zBeg; c <= zone.zEnd; ++c) {
            const auto l = static_cast<std::size_t>(zone.zOffset + c - zone.zBeg);
            sum +=
                (ShapeAt(p, pos, fw, c) - s.shapes[static_cast<std::size_t>(idx)][l]) * s.residualGrad[l] / h;
        }
        return sum;
    };

    const int m = g.nFactStep;
    if (m > 0) {
        // The step's parameters are Chebyshev coefficients over d in [-L, 0], d the channel index
        // less the peak's own (the step's midpoint, as in the pattern's step); the constant term acts
        // at every channel (there y = 1 and every T_i = 1), the others below the midpoint.
        for (int idx : g.fitStepIdxs) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            const double a = p.S / x;
            for (int c = zone.zBeg; c <= zone.zEnd; ++c) {
                const auto l = static_cast<std::size_t>(zone.zOffset + c - zone.zBeg);
                const double d = c - PeakChannelIndex(p.P);
                const double base = StepShape(p.FW, d) * a * s.residualGrad[l];
                const double y = d < 0 ? 2 * d / L + 1 : 1.0;
                double tPrev = 1, tCur = 1; // T_(i-2), T_(i-1)
                Grad[1] += base;
                for (int i = 1; i < m; ++i) {
                    const double t = i == 1 ? y : 2 * y * tCur - tPrev;
                    tPrev = tCur;
                    tCur = t;
                    Grad[static_cast<std::size_t>(i) + 1] += base * t;
                }
            }
        }
        for (int i = 1; i <= m; ++i)
            Grad[static_cast<std::size_t>(i)] *= x / L;
    }
    std::size_t e = static_cast<std::size_t>(m) + 1;
    for (int idx : g.posAloneIdxs) {
        const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
        const double h = 1e-6 * p.Fw0;
        Grad[e++] = difference(idx, p.P + h, p.FW, h) / L * p.Fw0 * p.S;
    }
    for (const TFitGroup& fg : g.fitPosGroups) {
        double sum = 0;
        for (int idx : fg.groupLineIdxs) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            const double h = 1e-6 * p.Fw0;
            sum += difference(idx, p.P + h, p.FW, h) * p.S / x;
        }
        Grad[e++] = g.maxFw0 * (x * sum / L);
    }
    for (const TFitGroup& fg : g.fitFwGroups) {
        double sum = 0;
        for (int idx : fg.groupLineIdxs) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(idx)];
            sum += difference(idx, p.P, p.FW + 1e-6, 1e-6) * (p.S / x) * p.Fw0;
        }
        Grad[e++] = x * sum / L;
    }
}

} // namespace uf_engine
