// The line search of the lockstep L-BFGS-B minimiser: the driver along the search direction
// (lnsrlb) over the safeguarded step of Moré and Thuente (dcsrch, dcstep; MINPACK-2), with the
// constants of the published minimiser: ftol 1e-3, gtol 0.9, xtol 0.1.

#include "lbfgsb_arrInternal.h"

#include <algorithm>
#include <cmath>

namespace lbfgsb_detail {

namespace {

// Scales the initial slope into the sufficient decrease line. With finit 10, ginit -4 and step
// 0.5, gtest is -0.004 and ftest is 9.998, so nearly any real decrease passes.
constexpr double kFtol = 1e-3;
// With ginit -4 the search accepts a step once the slope magnitude is at most 3.6, a loose test
// that usually lets the first good trial through.
constexpr double kGtol = 0.9;
constexpr double kXtol = 0.1;
constexpr double kStpMin = 0.0;
constexpr double kBigStep = 1e10;

// One safeguarded step: updates the interval [stx, sty] that holds a step with sufficient
// decrease and small slope, and gives the next trial step in stp.
void Dcstep(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp,
            double fp, double dp, bool& brackt, double stpmin, double stpmax)
{
    // Sign of dp relative to dx, formed from the sign of dx alone so that the two slopes are not
    // multiplied. dx must not be zero.
    const double sgnd = dp * (dx / std::abs(dx));
    double stpf;
    if (fp > fx) {
        // Higher value: the minimum is bracketed.
        const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
        // Dividing by the largest magnitude keeps the squares under the root from overflowing or
        // underflowing.
        const double s = std::max({std::abs(theta), std::abs(dx), std::abs(dp)});
        double gamma = s * std::sqrt((theta / s) * (theta / s) - (dx / s) * (dp / s));
        if (stp < stx)
            gamma = -gamma;
        const double p = (gamma - dx) + theta;
        const double q = ((gamma - dx) + gamma) + dp;
        const double r = p / q;
        const double stpc = stx + r * (stp - stx);
        // Minimiser of the parabola through fx, dx and fp. For values 0 and 1 at steps 0 and 1
        // with slopes -1 and 3, both this and the cubic give 0.25.
        const double stpq = stx + ((dx / ((fx - fp) / (stp - stx) + dx)) / 2.0) * (stp - stx);
        // The cubic step wins when it lies nearer stx, the better end. Otherwise the midpoint of
        // the two is taken, which leans less on the high value at stp.
        stpf = std::abs(stpc - stx) < std::abs(stpq - stx) ? stpc : stpc + (stpq - stpc) / 2.0;
        brackt = true;
    } else if (sgnd < 0.0) {
        // Lower value, slopes of opposite sign: bracketed.
        const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
        const double s = std::max({std::abs(theta), std::abs(dx), std::abs(dp)});
        double gamma = s * std::sqrt((theta / s) * (theta / s) - (dx / s) * (dp / s));
        if (stp > stx)
            gamma = -gamma;
        const double p = (gamma - dp) + theta;
        const double q = ((gamma - dp) + gamma) + dx;
        const double r = p / q;
        const double stpc = stp + r * (stx - stp);
        // Secant step to the zero of the slope. Slopes -1.5 at step 0 and 0.5 at step 1 give 1 -
        // 0.25 = 0.75.
        const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
        // The candidate farther from stp is taken; both lie back towards stx, since the slope
        // changes sign between the two steps.
        stpf = std::abs(stpc - stp) > std::abs(stpq - stp) ? stpc : stpq;
        brackt = true;
    } else if (std::abs(dp) < std::abs(dx)) {
        // Lower value, same sign, slope falling in magnitude.
        const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
        const double s = std::max({std::abs(theta), std::abs(dx), std::abs(dp)});
        // The cubic may have no minimiser here, which makes the radicand negative; clamping it to
        // zero avoids a NaN, and the test of gamma below then rejects the cubic step.
        double gamma =
            s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
        if (stp > stx)
            gamma = -gamma;
        const double p = (gamma - dp) + theta;
        const double q = (gamma + (dx - dp)) + gamma;
        const double r = p / q;
        double stpc;
        // r is negative only when the cubic's minimiser lies beyond stp as seen from stx. Without
        // such a minimiser the step goes to the limit in the direction of travel.
        if (r < 0.0 && gamma != 0.0)
            stpc = stp + r * (stx - stp);
        else if (stp > stx)
            stpc = stpmax;
        else
            stpc = stpmin;
        const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
        if (brackt) {
            // Keep within 0.66 of the way to sty.
            stpf = std::abs(stpc - stp) < std::abs(stpq - stp) ? stpc : stpq;
            // With stp 1 and sty 2 the new step cannot pass 1.66, so the interval is sure to
            // shrink.
            if (stp > stx)
                stpf = std::min(stp + 0.66 * (sty - stp), stpf);
            else
                stpf = std::max(stp + 0.66 * (sty - stp), stpf);
        } else {
            // Without a bracket the farther candidate is taken, to reach a bracket sooner, and is
            // then held within [stpmin, stpmax].
            stpf = std::abs(stpc - stp) > std::abs(stpq - stp) ? stpc : stpq;
            stpf = std::min(stpmax, stpf);
            stpf = std::max(stpmin, stpf);
        }
    } else {
        // Lower value, same sign, slope not falling.
        if (brackt) {
            // The slope at stp gives no sign of a minimum towards stx's trend, so the cubic is
            // fitted between stp and the far end sty instead.
            const double theta = 3.0 * (fp - fy) / (sty - stp) + dy + dp;
            const double s = std::max({std::abs(theta), std::abs(dy), std::abs(dp)});
            double gamma = s * std::sqrt((theta / s) * (theta / s) - (dy / s) * (dp / s));
            if (stp > sty)
                gamma = -gamma;
            const double p = (gamma - dp) + theta;
            const double q = ((gamma - dp) + gamma) + dy;
            const double r = p / q;
            stpf = stp + r * (sty - stp);
        } else {
            stpf = stp > stx ? stpmax : stpmin;
        }
    }
    // The interval that holds a minimiser.
    if (fp > fx) {
        sty = stp;
        fy = fp;
        dy = dp;
    } else {
        // The old stx has to move to sty before it is overwritten below. In both branches stx ends
        // as the end with the lower value, which later steps rely on.
        if (sgnd < 0.0) {
            sty = stx;
            fy = fx;
            dy = dx;
        }
        stx = stp;
        fx = fp;
        dx = dp;
    }
    stp = stpf;
}

// One call of the inner line search with the value f and slope g at stp.
void Dcsrch(double f, double g, double& stp, double stpmax, TLineSearch& s)
{
    constexpr double xtrapl = 1.1, xtrapu = 4.0;
    if (s.task == TLineSearch::Start) {
        // The first call only checks its input and records f and g as the values at step 0. It
        // leaves stp alone, so the caller evaluates that step next.
        if (stp < kStpMin || stp > stpmax || g >= 0.0 || stpmax < kStpMin) {
            s.task = TLineSearch::Error;
            return;
        }
        s.brackt = false;
        s.stage = 1;
        s.finit = f;
        s.ginit = g;
        s.gtest = kFtol * s.ginit;
        s.width = stpmax - kStpMin;
        // Twice the full width, so the bisection test cannot fire at the first bracket: no
        // interval inside [0, stpmax] reaches 0.66 * 2 * stpmax.
        s.width1 = s.width / 0.5;
        s.stx = 0.0;
        s.fx = s.finit;
        s.gx = s.ginit;
        s.sty = 0.0;
        s.fy = s.finit;
        s.gy = s.ginit;
        s.stmin = 0.0;
        s.stmax = stp + xtrapu * stp;
        s.task = TLineSearch::Evaluate;
        return;
    }
    const double ftest = s.finit + stp * s.gtest;
    // Stage 2 starts at the first step with enough decrease and a non-negative slope, and is kept
    // for the rest of the search. From then on the step is predicted from f itself.
    if (s.stage == 1 && f <= ftest && g >= 0.0)
        s.stage = 2;
    int task = TLineSearch::Evaluate;
    if (s.brackt && (stp <= s.stmin || stp >= s.stmax))
        task = TLineSearch::Warning; // rounding errors prevent progress
    if (s.brackt && s.stmax - s.stmin <= kXtol * s.stmax)
        task = TLineSearch::Warning; // xtol test satisfied
    if (stp == stpmax && f <= ftest && g <= s.gtest)
        task = TLineSearch::Warning; // stp = stpmax
    if (stp == kStpMin && (f > ftest || g >= s.gtest))
        task = TLineSearch::Warning; // stp = stpmin
    // Tested last so that convergence overrides any of the warnings above.
    if (f <= ftest && std::abs(g) <= kGtol * (-s.ginit))
        task = TLineSearch::Convergence;
    if (task != TLineSearch::Evaluate) {
        s.task = task;
        return;
    }
    // The line stp * gtest is subtracted from the values and gtest from the slopes. Dcstep works
    // on these copies, and they are converted back afterwards because the state holds values of f
    // itself, at ends that may have moved.
    if (s.stage == 1 && f <= s.fx && f > ftest) {
        // A modified function predicts the step while the decrease is not yet sufficient.
        const double fm = f - stp * s.gtest;
        double fxm = s.fx - s.stx * s.gtest;
        double fym = s.fy - s.sty * s.gtest;
        const double gm = g - s.gtest;
        double gxm = s.gx - s.gtest;
        double gym = s.gy - s.gtest;
        Dcstep(s.stx, fxm, gxm, s.sty, fym, gym, stp, fm, gm, s.brackt, s.stmin, s.stmax);
        s.fx = fxm + s.stx * s.gtest;
        s.fy = fym + s.sty * s.gtest;
        s.gx = gxm + s.gtest;
        s.gy = gym + s.gtest;
    } else {
        Dcstep(s.stx, s.fx, s.gx, s.sty, s.fy, s.gy, stp, f, g, s.brackt, s.stmin, s.stmax);
    }
    if (s.brackt) {
        // width1 is the width two updates back. If the bracket has not shrunk below 0.66 of it,
        // interpolation is too slow and the midpoint is used.
        if (std::abs(s.sty - s.stx) >= 0.66 * s.width1)
            stp = s.stx + 0.5 * (s.sty - s.stx); // bisection
        s.width1 = s.width;
        s.width = std::abs(s.sty - s.stx);
    }
    if (s.brackt) {
        s.stmin = std::min(s.stx, s.sty);
        s.stmax = std::max(s.stx, s.sty);
    } else {
        // Before a bracket exists the next step must extrapolate. With stx 1 and new stp 5 the
        // limits become 9.4 and 21.
        s.stmin = stp + xtrapl * (stp - s.stx);
        s.stmax = stp + xtrapu * (stp - s.stx);
    }
    stp = std::max(stp, kStpMin);
    stp = std::min(stp, stpmax);
    // stx is an end of the bracket, so the next call finds stp at stmin or stmax and ends the
    // search there, unless it converges.
    if ((s.brackt && (stp <= s.stmin || stp >= s.stmax)) ||
        (s.brackt && s.stmax - s.stmin <= kXtol * s.stmax))
        stp = s.stx; // no further progress: the best step so far
    s.task = TLineSearch::Evaluate;
}

} // namespace

// The caller evaluates f and g at x after each ltTrial and calls again with the rest of the state
// untouched. The step length comes from Dcsrch; this routine sets its limit and turns it into a
// point.
int Lnsrlb(TLbProblem& P)
{
    const int n = P.n;
    double* x = P.x;
    if (P.task == ltStart) {
        P.dtd = 0.0;
        for (int i = 1; i <= n; ++i)
            P.dtd += P.d[i] * P.d[i];
        P.dnorm = std::sqrt(P.dtd);
        // The largest step that keeps every bounded variable in its box.
        P.stpmx = kBigStep;
        if (P.cnstnd) {
            // z already lies in the box, so in the first iteration a step of at most 1 along d = z
            // - x stays inside.
            if (P.iter == 0) {
                P.stpmx = 1.0;
            } else {
                for (int i = 1; i <= n; ++i) {
                    const double a1 = P.d[i];
                    if (P.nbd[i] == 0)
                        continue;
                    // Kinds 1 and 2 have a lower bound, 2 and 3 an upper one. With x 1, l 0 and d
                    // -2 the limit drops to 0.5; a variable already at the bound it moves towards
                    // makes it 0.
                    if (a1 < 0.0 && P.nbd[i] <= 2) {
                        const double a2 = P.l[i] - x[i];
                        if (a2 >= 0.0)
                            P.stpmx = 0.0;
                        else if (a1 * P.stpmx < a2)
                            P.stpmx = a2 / a1;
                    } else if (a1 > 0.0 && P.nbd[i] >= 2) {
                        const double a2 = P.u[i] - x[i];
                        if (a2 <= 0.0)
                            P.stpmx = 0.0;
                        else if (a1 * P.stpmx > a2)
                            P.stpmx = a2 / a1;
                    }
                }
            }
        }
        // The first direction has no curvature behind it, so the first trial moves a distance of
        // at most 1: a dnorm of 4 gives 0.25.
        P.stp = P.iter == 0 ? std::min(1.0 / P.dnorm, P.stpmx) : 1.0;
        // t and r keep the starting point and gradient. Their earlier contents, the breakpoints of
        // Cauchy and the step of Subsm, are no longer needed at this point.
        std::copy(x + 1, x + n + 1, P.t.begin() + 1);
        std::copy(P.g.begin() + 1, P.g.end(), P.r.begin() + 1);
        P.fold = P.f;
        P.ifun = 0;
        P.iback = 0;
        P.ls = TLineSearch{};
    }
    P.gd = 0.0;
    for (int i = 1; i <= n; ++i)
        P.gd += P.g[i] * P.d[i];
    // ifun is zero only on the opening call, so gdold stays the slope at the start of the search.
    if (P.ifun == 0) {
        P.gdold = P.gd;
        if (P.gd >= 0.0)
            return -4; // not a descent direction
    }
    Dcsrch(P.f, P.gd, P.stp, P.stpmx, P.ls);
    if (P.ls.task != TLineSearch::Convergence && P.ls.task != TLineSearch::Warning) {
        P.task = ltTrial;
        ++P.ifun;
        P.iback = P.ifun - 1;
        // Copying z instead of computing t + d keeps variables exactly on their bounds, free of
        // rounding. It relies on d being z minus the starting point.
        if (P.stp == 1.0)
            std::copy(P.z.begin() + 1, P.z.end(), x + 1);
        else
            for (int i = 1; i <= n; ++i)
                x[i] = P.stp * P.d[i] + P.t[i];
    } else {
        // x is not changed here, so it still matches the f and g just passed in.
        P.task = ltNewX;
    }
    return 0;
}

} // namespace lbfgsb_detail
