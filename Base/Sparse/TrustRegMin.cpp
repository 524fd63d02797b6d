// Driver and stages of the lock-step trust-region minimiser (UNCMIN's optdrv, optchk, optstp and
// tregup, arranged so that one joint evaluation serves every active problem).

#include "TrustRegMin.h"

#include <algorithm>
#include <cmath>

using namespace trust_region;

namespace {

bool AllFinite(int n, const TReal1DArray& v)
{
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

void DefaultOptions(TDogState& s)
{
    for (int i = 1; i <= s.n; ++i)
        s.typsiz[i] = 1;
    s.fscale = 1;
    s.dlt = -1;
    s.gradtl = std::cbrt(kMachinePrecision);
    s.stepmx = 0;
    s.steptl = std::sqrt(kMachinePrecision);
    s.method = 2;
    s.iexp = 1;
    s.msg = 0;
    s.ndigit = -1;
    s.itnlim = 150;
    s.iagflg = 1;
    s.iahflg = 0;
    s.iprint = 1;
    s.lounit = 6;
}

void CheckOptions(TDogState& s)
{
    if (s.method < 1 || s.method > 3)
        s.method = 1;
    if (s.iagflg != 1)
        s.iagflg = 0;
    if (s.iahflg != 1)
        s.iahflg = 0;
    if (s.iexp != 0)
        s.iexp = 1;
    if (s.n <= 0) {
        s.msg = -1;
        return;
    }
    for (int i = 1; i <= s.n; ++i) {
        if (s.typsiz[i] == 0)
            s.typsiz[i] = 1;
        s.typsiz[i] = std::abs(s.typsiz[i]);
        s.sx[i] = 1 / s.typsiz[i];
    }
    if (s.stepmx <= 0) {
        double sum = 0;
        for (int i = 1; i <= s.n; ++i)
            sum += (s.sx[i] * s.x[i]) * (s.sx[i] * s.x[i]);
        s.stepmx = std::max(1000 * std::sqrt(sum), 1000.0);
    }
    if (s.fscale == 0)
        s.fscale = 1;
    s.fscale = std::abs(s.fscale);
    if (s.gradtl < 0) {
        s.msg = -3;
        return;
    }
    if (s.itnlim <= 0) {
        s.msg = -4;
        return;
    }
    if (s.ndigit == 0) {
        s.msg = -5;
        return;
    }
    if (s.ndigit < 0)
        s.ndigit = static_cast<int>(std::lround(-std::log10(s.epsm)));
    if (s.dlt <= 0)
        s.dlt = -1;
    if (s.dlt > s.stepmx)
        s.dlt = s.stepmx;
}

void SetupDogState(TDogState& s, const TReal1DArray& start, const TReal1DArray& typSizes,
                   const TReal1DArray& low, const TReal1DArray& up, int index,
                   const TTrustRegOptions& options)
{
    s.n = static_cast<int>(start.size()) - 1;
    const auto size = static_cast<std::size_t>(std::max(s.n, 0)) + 1;
    for (TReal1DArray* v : {&s.typsiz, &s.sx, &s.x, &s.g, &s.xpls, &s.gpls, &s.sc, &s.p, &s.ssd, &s.v,
                            &s.wrk0, &s.wrk1, &s.wrk2, &s.wrk3, &s.lowB, &s.upB})
        v->assign(size, 0.0);
    s.A.assign(size, TReal1DArray(size, 0.0));
    DefaultOptions(s);
    s.iexp = 1;
    s.gradtl = options.gradtl;
    s.itnlim = options.itnlim;
    s.stepmx = options.stepmx;
    s.steptl = options.steptl;
    for (int i = 1; i <= s.n; ++i) {
        s.x[i] = start[i];
        s.typsiz[i] = static_cast<std::size_t>(i) <= typSizes.size() ? typSizes[i - 1] : 1.0;
        s.lowB[i] = static_cast<std::size_t>(i) <= low.size() ? low[i - 1] : -HUGE_VAL;
        s.upB[i] = static_cast<std::size_t>(i) <= up.size() ? up[i - 1] : HUGE_VAL;
    }
    s.flFinish = false;
    s.ownIdx = index;
}

void PrepareDogState(TDogState& s)
{
    std::fill(s.p.begin(), s.p.end(), 0.0);
    s.itncnt = 0;
    s.iretcd = stpNone;
    s.epsm = MachineEpsilon();
    CheckOptions(s);
    if (s.msg < 0) {
        s.flFinish = true;
        return;
    }
    s.rnf = std::max(std::pow(10.0, -s.ndigit), s.epsm);
    s.analtl = std::max(0.01, std::sqrt(s.rnf));
    s.xpls = s.x;
}

// One-line stopping rules.
double RelativeGradient(const TDogState& s)
{
    double mx = 0;
    const double scale = std::max(std::abs(s.fpls), s.fscale);
    for (int i = 1; i <= s.n; ++i)
        mx = std::max(mx, std::abs(s.gpls[i]) * std::max(std::abs(s.xpls[i]), 1 / s.sx[i]) / scale);
    return mx;
}

double RelativeStep(const TDogState& s)
{
    double mx = 0;
    for (int i = 1; i <= s.n; ++i)
        mx = std::max(mx, std::abs(s.xpls[i] - s.x[i]) / std::max(std::abs(s.xpls[i]), 1 / s.sx[i]));
    return mx;
}

void StopTest(TDogState& s)
{
    s.itrmcd = trmNone;
    if (s.iretcd == stpTooSmall) {
        s.itrmcd = trmNoLowerPoint;
        return;
    }
    if (RelativeGradient(s) <= s.gradtl) {
        s.itrmcd = trmGradient;
        return;
    }
    if (s.itncnt == 0)
        return;
    if (RelativeStep(s) <= s.steptl) {
        s.itrmcd = trmStep;
        return;
    }
    if (s.itncnt >= s.itnlim) {
        s.itrmcd = trmIterationLimit;
        return;
    }
    if (!s.mxtake) {
        s.icscmx = 0;
        return;
    }
    if (++s.icscmx >= 5)
        s.itrmcd = trmMaxSteps;
}

void InitialStopTest(TDogState& s)
{
    s.itrmcd = RelativeGradient(s) <= s.gradtl ? trmGradient : trmNone;
    if (s.itrmcd != trmNone) {
        s.xpls = s.x;
        s.msg = 0;
        s.flFinish = true;
    }
}

void InitialHessian(TDogState& s)
{
    for (int i = 1; i <= s.n; ++i) {
        std::fill(s.A[i].begin(), s.A[i].end(), 0.0);
        s.A[i][i] = s.sx[i] * std::sqrt(std::max(s.fscale, std::abs(s.f)));
    }
}

// The Newton step -(L L^T)^-1 g and its scaled length.
void NewtonStep(TDogState& s)
{
    for (int i = 1; i <= s.n; ++i)
        s.wrk0[i] = -s.g[i];
    CholeskyFactorSolve(s.n, s.A, s.wrk0, s.p);
    double sum = 0;
    for (int i = 1; i <= s.n; ++i)
        sum += (s.sx[i] * s.p[i]) * (s.sx[i] * s.p[i]);
    s.rnwtln = std::sqrt(sum);
    s.iretcd = stpNewNewton;
    s.fstdog = true;
}

// A step-test stop is a stop at the minimum only when the model Hessian is near the true one. The
// secant updates learn it from the first long steps, along the stiff directions of a strong line's
// position and width; a weak peak beside it (a satellite on the line's tail) then gets a model
// curvature thousands of times its own, its Newton steps shrink below the step tolerance while its
// gradient is still large, and the problem stopped a few channels short of its minimum. Such a
// stop, with the relative gradient above kRestartGradient, starts the model afresh from the point
// reached (a diagonal Hessian and the radius of a first step), at most kMaxRestarts times.
constexpr double kRestartGradient = 0.1;
constexpr int kMaxRestarts = 2;

bool RestartAfterShortStep(TDogState& s)
{
    if (s.restarts >= kMaxRestarts || RelativeGradient(s) <= kRestartGradient)
        return false;
    ++s.restarts;
    s.x = s.xpls;
    s.g = s.gpls;
    s.f = s.fpls;
    s.itrmcd = trmNone;
    ++s.itncnt;
    InitialHessian(s);
    s.dlt = -1;
    NewtonStep(s);
    return true;
}

// Ends the problem at its last accepted point (a step that is not a number cannot be tried).
void StopAtAcceptedPoint(TDogState& s, int code)
{
    s.xpls = s.x;
    s.gpls = s.g;
    s.fpls = s.f;
    s.itrmcd = code;
    s.msg = 0;
    s.flFinish = true;
}

// The next trial point xpls := x + sc; false when the step is not finite.
bool NextTrialPoint(TDogState& s)
{
    DoubleDoglegStep(s);
    s.mxtake = false;
    if (!AllFinite(s.n, s.sc))
        return false;
    for (int i = 1; i <= s.n; ++i)
        s.xpls[i] = s.x[i] + s.sc[i];
    return true;
}

bool InsideBounds(const TDogState& s)
{
    for (int i = 1; i <= s.n; ++i)
        if (s.xpls[i] < s.lowB[i] || s.xpls[i] > s.upB[i])
            return false;
    return true;
}

void FirstDoglegStep(TDogState& s)
{
    ++s.itncnt;
    NewtonStep(s);
    for (int trial = 1; trial <= 3; ++trial) {
        if (!NextTrialPoint(s)) {
            StopAtAcceptedPoint(s, trmNoLowerPoint);
            return;
        }
        if (InsideBounds(s))
            return;
        s.iretcd = stpReduced;
        s.dlt *= 0.1;
    }
    // Three trials outside the bounds: the problem keeps its start point.
    s.xpls = s.x;
    s.itrmcd = trmNone;
    s.flFinish = true;
}

void UpdateTrustRegion(TDogState& s, const TGradFn& gradFn)
{
    const int n = s.n;
    const double dltf = s.fpls - s.f;
    const double slp = DotProduct(n, s.g, s.sc);
    if (!(dltf <= 1e-4 * slp)) {
        // Insufficient decrease, or a trial point whose value could not be computed.
        double rln = 0;
        for (int i = 1; i <= n; ++i)
            rln = std::max(rln, std::abs(s.sc[i]) / std::max(std::abs(s.xpls[i]), 1 / s.sx[i]));
        if (rln < s.steptl) {
            s.iretcd = stpTooSmall;
        } else {
            s.iretcd = stpReduced;
            const double fit = -slp * s.dlt / (2 * (dltf - slp));
            s.dlt = std::isfinite(dltf) && fit > 0.1 * s.dlt ? fit : 0.1 * s.dlt;
        }
    } else {
        double quad = 0;
        for (int i = 1; i <= n; ++i) {
            double t = 0;
            for (int j = i; j <= n; ++j)
                t += s.A[j][i] * s.sc[j];
            quad += t * t;
        }
        const double dltfp = slp + quad / 2; // predicted change of the model
        if (s.iretcd != stpReduced && std::abs(dltfp - dltf) <= 0.1 * std::abs(dltf) && !s.nwtake &&
            s.dlt <= 0.99 * s.stepmx) {
            // A very good step: accepted, and the larger radius serves the next one.
            s.iretcd = stpAccepted;
            s.dlt = std::min(2 * s.dlt, s.stepmx);
        } else {
            s.iretcd = stpAccepted;
            s.mxtake = s.dlt > 0.99 * s.stepmx;
            if (dltf >= 0.1 * dltfp)
                s.dlt /= 2;
            else if (dltf <= 0.75 * dltfp)
                s.dlt = std::min(2 * s.dlt, s.stepmx);
        }
    }
    if (s.iretcd <= stpTooSmall) {
        for (int i = 1; i <= n; ++i)
            s.p[i] = s.xpls[i] - s.x[i];
        gradFn(n, s.gpls, s.ownIdx);
        if (s.iretcd == stpAccepted && !AllFinite(n, s.gpls)) {
            StopAtAcceptedPoint(s, trmNoLowerPoint);
            return;
        }
        StopTest(s);
        if (s.itrmcd == trmStep && RestartAfterShortStep(s)) {
            if (!NextTrialPoint(s))
                StopAtAcceptedPoint(s, trmNoLowerPoint);
            return;
        }
        if (s.itrmcd != trmNone) {
            if (s.itrmcd == trmNoLowerPoint)
                StopAtAcceptedPoint(s, trmNoLowerPoint);
            s.flFinish = true;
            return;
        }
        SecantUpdateFactor(s);
        s.x = s.xpls;
        s.g = s.gpls;
        s.f = s.fpls;
        ++s.itncnt;
        NewtonStep(s);
    }
    if (!NextTrialPoint(s))
        StopAtAcceptedPoint(s, trmNoLowerPoint);
}

class TLockStep
{
public:
    TLockStep(TDogStates& states, std::vector<TReal1DArray>& xs, const TValueFn& valueFn)
        : FStates(states), FXs(xs), FValueFn(valueFn), FActive(states.size()), FValues(states.size(), 0.0)
    {
    }

    // PutTrialPoints, one joint evaluation, TakeTrialValues.
    void Evaluate()
    {
        for (std::size_t k = 0; k < FStates.size(); ++k) {
            FXs[k] = FStates[k].xpls;
            FActive[k] = !FStates[k].flFinish;
        }
        FValueFn(FXs, FActive, FValues);
        for (std::size_t k = 0; k < FStates.size(); ++k)
            if (FActive[k])
                FStates[k].fpls = FValues[k];
    }

    bool AllStopped() const
    {
        return std::all_of(FStates.begin(), FStates.end(), [](const TDogState& s) { return s.flFinish; });
    }

private:
    TDogStates& FStates;
    std::vector<TReal1DArray>& FXs;
    const TValueFn& FValueFn;
    std::vector<bool> FActive;
    TReal1DArray FValues;
};

} // namespace

void TrustRegMinimize(std::vector<TReal1DArray>& Xs, const TReal2DArray& TypSizes,
                      const TReal2DArray& LowBounds, const TReal2DArray& UpBounds, const TValueFn& ValueFn,
                      const TGradFn& GradFn, TInteger1DArray& IterCounts, TInteger1DArray& TermCodes,
                      const TTrustRegOptions& Options)
{
    const std::size_t problems = Xs.size();
    TDogStates states(problems);
    auto row = [](const TReal2DArray& a, std::size_t k) { return k < a.size() ? a[k] : TReal1DArray(); };
    for (std::size_t k = 0; k < problems; ++k) {
        if (Xs[k].empty())
            Xs[k].assign(1, 0.0);
        SetupDogState(states[k], Xs[k], row(TypSizes, k), row(LowBounds, k), row(UpBounds, k),
                      static_cast<int>(k), Options);
        PrepareDogState(states[k]);
    }
    TLockStep lockStep(states, Xs, ValueFn);

    lockStep.Evaluate();
    for (TDogState& s : states) {
        if (s.flFinish)
            continue;
        if (!std::isfinite(s.fpls)) {
            s.xpls = s.x;
            s.itrmcd = trmEvaluationFailed;
            s.flFinish = true;
            continue;
        }
        GradFn(s.n, s.gpls, s.ownIdx);
        s.x = s.xpls;
        s.g = s.gpls;
        s.f = s.fpls;
        if (!AllFinite(s.n, s.g)) {
            s.itrmcd = trmEvaluationFailed;
            s.flFinish = true;
            continue;
        }
        InitialStopTest(s);
    }

    if (!lockStep.AllStopped()) {
        for (TDogState& s : states)
            if (!s.flFinish) {
                InitialHessian(s);
                FirstDoglegStep(s);
            }
        lockStep.Evaluate();
        while (true) {
            for (TDogState& s : states)
                if (!s.flFinish)
                    UpdateTrustRegion(s, GradFn);
            if (lockStep.AllStopped())
                break;
            lockStep.Evaluate();
        }
        // Problems returned to their last accepted point are evaluated there once more, so that
        // the caller's model matches the returned points.
        bool restored = false;
        for (TDogState& s : states)
            if (s.itrmcd == trmNoLowerPoint) {
                s.flFinish = false;
                restored = true;
            }
        if (restored) {
            lockStep.Evaluate();
            for (TDogState& s : states)
                s.flFinish = true;
        }
    }
    IterCounts.assign(problems, 0);
    TermCodes.assign(problems, trmNone);
    for (std::size_t k = 0; k < problems; ++k) {
        Xs[k] = states[k].xpls;
        IterCounts[k] = states[k].itncnt;
        TermCodes[k] = states[k].itrmcd;
    }
}
