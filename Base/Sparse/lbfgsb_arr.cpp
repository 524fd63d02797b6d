// Driver of the lockstep L-BFGS-B minimiser: validation, the start, and the evaluation cycles in
// which every running problem continues its line search and, at its end, tests for termination,
// updates its limited-memory matrices and computes its next search direction.

#include "lbfgsb_arr.h"

#include "lbfgsb_arrInternal.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace lbfgsb_detail;

namespace {

// A line search that has asked for this many trial points past its first is not continued.
constexpr int kMaxBacktracks = 20;

bool ValidProblem(const TReal1DArray& x, int m, const TInteger1DArray& nbd, const TReal1DArray& l,
                  const TReal1DArray& u)
{
    const int n = static_cast<int>(x.size()) - 1;
    if (n <= 0 || m <= 0 || m > n)
        return false;
    const auto need = static_cast<std::size_t>(n + 1);
    if (nbd.size() < need || l.size() < need || u.size() < need)
        return false;
    for (int i = 1; i <= n; ++i) {
        if (nbd[i] < lbbFree || nbd[i] > lbbUpper)
            return false;
        if (nbd[i] == lbbBoth && l[i] > u[i])
            return false;
    }
    return true;
}

// Cauchy point, free and active sets, and the subspace step: z, then d = z - x. Returns false on
// a numerical failure.
bool NextDirection(TLbProblem& P)
{
    if (!P.cnstnd && P.col > 0) {
        std::copy(P.x + 1, P.x + P.n + 1, P.z.begin() + 1);
        P.wrk = P.updatd;
    } else {
        if (Cauchy(P) != 0)
            return false;
        Freev(P);
    }
    if (P.nfree > 0 && P.col > 0) {
        if (P.wrk && Formk(P) != 0)
            return false;
        if (Cmprlb(P) != 0 || Subsm(P) != 0)
            return false;
    }
    for (int i = 1; i <= P.n; ++i)
        P.d[i] = P.z[i] - P.x[i];
    return true;
}

// Starts a line search along d; false when d does not descend. The start is the best point of
// the new line search so far.
bool StartLineSearch(TLbProblem& P)
{
    std::copy(P.x + 1, P.x + P.n + 1, P.xbest.begin() + 1);
    P.gbest = P.g;
    P.fbest = P.f;
    P.stpbest = 0.0;
    P.task = ltStart;
    return Lnsrlb(P) == 0;
}

bool Finite(const TLbProblem& P)
{
    if (!std::isfinite(P.f))
        return false;
    for (int i = 1; i <= P.n; ++i)
        if (!std::isfinite(P.g[i]))
            return false;
    return true;
}

// Continues the line search with the evaluated trial point. A trial whose value or gradient is not
// finite (a model that failed there) is not shown to the line search: the step is halved instead.
void ContinueLineSearch(TLbProblem& P)
{
    if (!Finite(P)) {
        P.stp *= 0.5;
        for (int i = 1; i <= P.n; ++i)
            P.x[i] = P.stp * P.d[i] + P.t[i];
        ++P.ifun;
        P.iback = P.ifun - 1;
        P.task = ltTrial;
        return;
    }
    if (P.f < P.fbest) {
        std::copy(P.x + 1, P.x + P.n + 1, P.xbest.begin() + 1);
        P.gbest = P.g;
        P.fbest = P.f;
        P.stpbest = P.stp;
    }
    Lnsrlb(P);
}

// A line search given up: the iteration ends at its lowest evaluated point, with that point's own
// value, gradient and step (the start of the line search when no trial point was lower).
void ReturnToBestPoint(TLbProblem& P)
{
    std::copy(P.xbest.begin() + 1, P.xbest.end(), P.x + 1);
    P.g = P.gbest;
    P.f = P.fbest;
    P.stp = P.stpbest;
    P.gd = 0.0;
    for (int i = 1; i <= P.n; ++i)
        P.gd += P.g[i] * P.d[i];
}

// Stores the newest correction pair and refactors the middle matrix; false on a failure.
bool UpdatePairs(TLbProblem& P)
{
    const int n = P.n;
    std::copy(P.x + 1, P.x + n + 1, P.xprev.begin() + 1);
    double rr = 0.0;
    for (int i = 1; i <= n; ++i) {
        P.r[i] = P.g[i] - P.r[i];
        rr += P.r[i] * P.r[i];
    }
    double dr, ddum;
    if (P.stp == 1.0) {
        dr = P.gd - P.gdold;
        ddum = -P.gdold;
    } else {
        dr = (P.gd - P.gdold) * P.stp;
        for (int i = 1; i <= n; ++i)
            P.d[i] *= P.stp;
        ddum = -P.gdold * P.stp;
    }
    if (dr <= kEps * ddum) {
        P.updatd = false; // too little curvature: the pair is skipped
        return true;
    }
    P.updatd = true;
    ++P.iupdat;
    Matupd(P, rr, dr);
    return Formt(P) == 0;
}

double StepNorm(const TLbProblem& P)
{
    double s = 0.0;
    for (int i = 1; i <= P.n; ++i)
        s += (P.x[i] - P.xprev[i]) * (P.x[i] - P.xprev[i]);
    return std::sqrt(s);
}

} // namespace

void LbfgsbMinimizeGroups(std::vector<TReal1DArray>& X, const TInteger1DArray& M,
                          const TGroupsEvaluator& Evaluate, double PgTol, double RedTol,
                          double StepTol, int IterLimit, const TInteger2DArray& Nbd,
                          const TReal2DArray& L, const TReal2DArray& U, TInteger1DArray& Status,
                          TInteger1DArray& Iterations)
{
    const std::size_t K = X.size();
    if (Status.size() < K)
        Status.resize(K, 0);
    if (Iterations.size() < K)
        Iterations.resize(K, 0);
    const bool settingsValid = !(PgTol < 0.0 || RedTol < 0.0 || StepTol < 0.0 || IterLimit < 0) &&
                                M.size() >= K && Nbd.size() >= K && L.size() >= K && U.size() >= K;

    std::vector<std::unique_ptr<TLbProblem>> problems(K);
    std::vector<bool> active(K, false);
    bool anyValid = false;
    for (std::size_t k = 0; k < K; ++k) {
        if (!settingsValid || !ValidProblem(X[k], M[k], Nbd[k], L[k], U[k])) {
            Status[k] = lbsInvalid;
            continue;
        }
        auto P = std::make_unique<TLbProblem>();
        P->Allocate(static_cast<int>(X[k].size()) - 1, M[k]);
        P->x = X[k].data();
        P->l = L[k].data();
        P->u = U[k].data();
        P->nbd = Nbd[k].data();
        ProjectStart(*P);
        std::copy(P->x + 1, P->x + P->n + 1, P->xprev.begin() + 1);
        problems[k] = std::move(P);
        active[k] = anyValid = true;
    }
    if (!anyValid)
        return;

    TReal1DArray F(K, 0.0);
    std::vector<TReal1DArray> G(K);
    for (std::size_t k = 0; k < K; ++k)
        if (problems[k])
            G[k].assign(X[k].size(), 0.0);
    auto takeEvaluation = [&](TLbProblem& P, std::size_t k) {
        P.f = F[k];
        std::copy(G[k].begin() + 1, G[k].begin() + P.n + 1, P.g.begin() + 1);
    };
    auto stop = [&](std::size_t k, int status) {
        Status[k] = status;
        active[k] = false;
    };

    // Start: one evaluation of every valid problem, then the first direction and line search.
    Evaluate(X, active, F, G);
    for (std::size_t k = 0; k < K; ++k) {
        if (!active[k])
            continue;
        TLbProblem& P = *problems[k];
        takeEvaluation(P, k);
        if (!Finite(P)) {
            stop(k, lbsNumericalFailure); // no value or gradient at the start
            continue;
        }
        P.sbgnrm = ProjectedGradientNorm(P);
        if (P.sbgnrm <= PgTol) {
            stop(k, lbsProjectedGradient);
            continue;
        }
        P.nfree = P.n;
        Iterations[k] = 0;
        if (!NextDirection(P) || !StartLineSearch(P))
            stop(k, lbsNumericalFailure);
    }

    while (std::find(active.begin(), active.end(), true) != active.end()) {
        Evaluate(X, active, F, G);
        for (std::size_t k = 0; k < K; ++k) {
            if (!active[k])
                continue;
            TLbProblem& P = *problems[k];
            takeEvaluation(P, k);
            ContinueLineSearch(P);
            if (P.task == ltTrial) {
                if (P.iback < kMaxBacktracks)
                    continue; // wait for the next cycle
                ReturnToBestPoint(P);
            }
            // Iteration end.
            ++P.iter;
            Iterations[k] = P.iter;
            P.sbgnrm = ProjectedGradientNorm(P);
            if (P.sbgnrm <= PgTol) {
                stop(k, lbsProjectedGradient);
                continue;
            }
            if (StepNorm(P) <= StepTol) {
                stop(k, lbsStep);
                continue;
            }
            if (std::abs(P.fold - P.f) <= RedTol * std::max({1.0, std::abs(P.fold), std::abs(P.f)})) {
                stop(k, lbsReduction);
                continue;
            }
            if (IterLimit > 0 && P.iter > IterLimit) {
                stop(k, lbsIterationLimit);
                continue;
            }
            if (!UpdatePairs(P) || !NextDirection(P) || !StartLineSearch(P))
                stop(k, lbsNumericalFailure);
        }
    }
}
