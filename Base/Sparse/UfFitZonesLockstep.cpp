// The viewer's minimisation of the fit groups: every group with nonlinear parameters is one
// bounded problem of the lockstep L-BFGS-B minimiser, and one model evaluation per cycle serves
// them all (the linear stage is solved once for the current points of every group).

#include "UfFitZonesEngine.h"

#include "TrustRegMin.h"
#include "lbfgsb_arr.h"

#include <algorithm>

namespace uf_engine {

namespace {

// The settings of the viewer's fit: at most four stored pairs, 30 iterations, a step of 0.001
// (positions in FWHM, widths as relative changes), relative reduction 1e-5, projected gradient 1e-4.
constexpr int kMemory = 4;
constexpr int kIterationLimit = 30;
constexpr double kStepTolerance = 1e-3;
constexpr double kReductionTolerance = 1e-5;
constexpr double kGradientTolerance = 1e-4;
// Bounds at or beyond this size are no bounds.
constexpr double kUnbounded = 1e299;

} // namespace

void TUfFitEngine::MinimiseGroupsLockstep(std::vector<TReal1DArray>& params, const TReal2DArray& lower,
                                          const TReal2DArray& upper, TInteger1DArray& codes)
{
    const std::size_t G = params.size();
    TInteger1DArray memory(G);
    TInteger2DArray kinds(G);
    TReal2DArray l(G), u(G);
    for (std::size_t b = 0; b < G; ++b) {
        const int n = static_cast<int>(params[b].size()) - 1;
        memory[b] = std::max(1, std::min(n, kMemory));
        kinds[b].assign(params[b].size(), lbbFree);
        l[b].assign(params[b].size(), 0.0);
        u[b].assign(params[b].size(), 0.0);
        for (int i = 1; i <= n; ++i) {
            const double lo = lower[b][static_cast<std::size_t>(i - 1)];
            const double hi = upper[b][static_cast<std::size_t>(i - 1)];
            const bool hasLower = lo > -kUnbounded, hasUpper = hi < kUnbounded;
            kinds[b][static_cast<std::size_t>(i)] =
                hasLower ? (hasUpper ? lbbBoth : lbbLower) : (hasUpper ? lbbUpper : lbbFree);
            l[b][static_cast<std::size_t>(i)] = lo;
            u[b][static_cast<std::size_t>(i)] = hi;
        }
    }
    TInteger1DArray status(G, 0), iterations(G, 0);
    LbfgsbMinimizeGroups(
        params, memory,
        [this](const std::vector<TReal1DArray>& X, const std::vector<bool>& Active, TReal1DArray& F,
               std::vector<TReal1DArray>& Grad) {
            TReal1DArray values;
            const bool solved = GroupValues(X, Active, values) == 0;
            for (std::size_t b = 0; b < X.size(); ++b) {
                if (!Active[b])
                    continue;
                F[b] = values[b];
                if (solved) {
                    GroupGradient(static_cast<int>(X[b].size()) - 1, Grad[b], static_cast<int>(b));
                } else {
                    Grad[b].assign(X[b].size(), 0.0); // the value is infinite: the step is halved
                }
            }
        },
        kGradientTolerance, kReductionTolerance, kStepTolerance, kIterationLimit, kinds, l, u, status,
        iterations);
    // A group that ran out of iterations or failed numerically has not converged; a group
    // without nonlinear parameters (refused as a problem) had nothing to minimise.
    codes.assign(G, 0);
    for (std::size_t b = 0; b < G; ++b)
        if (status[b] == lbsIterationLimit)
            codes[b] = trmIterationLimit;
        else if (status[b] == lbsNumericalFailure)
            codes[b] = trmEvaluationFailed;
}

} // namespace uf_engine
