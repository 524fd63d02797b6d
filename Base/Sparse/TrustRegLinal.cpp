// Linear algebra of the trust-region minimiser on 1-based vectors and the factored secant update
// (UNCMIN's mvmltl, mvmltu, qraux1, qraux2, qrupdt, secfac).

#include "TrustRegMin.h"

#include <cmath>

namespace trust_region {

// Keeps the model Hessian as a lower factor L, so a Newton step costs two triangular solves and no
// fresh factorisation. The driver solves for the Newton step, DoubleDoglegStep fits it to the
// trust radius, and after an accepted trial SecantUpdateFactor corrects L through QRUpdate. They
// share the TDogState, whose x and g must still hold the old point when the update runs.
double MachineEpsilon()
{
    return kMachinePrecision;
}

double DotProduct(int n, const TReal1DArray& x, const TReal1DArray& y)
{
    double s = 0;
    for (int i = 1; i <= n; ++i)
        s += x[i] * y[i];
    return s;
}

double VectorNorm2(int n, const TReal1DArray& x)
{
    return std::sqrt(DotProduct(n, x, x));
}

// Row i reads only x[i..n], so ascending order lets y be the same vector as x.
void LowerTransposedTimes(int n, const TReal2DArray& A, const TReal1DArray& x, TReal1DArray& y)
{
    for (int i = 1; i <= n; ++i) {
        double s = 0;
        for (int j = i; j <= n; ++j)
            s += A[j][i] * x[j];
        y[i] = s;
    }
}

void LowerTimes(int n, const TReal2DArray& A, const TReal1DArray& x, TReal1DArray& y)
{
    // Descending order keeps x[1..i] unread-over when y is x.
    for (int i = n; i >= 1; --i) {
        double s = 0;
        for (int j = 1; j <= i; ++j)
            s += A[i][j] * x[j];
        y[i] = s;
    }
}

void SwapRowPair(int n, TReal2DArray& A, int i)
{
    for (int j = i; j <= n; ++j)
        std::swap(A[i][j], A[i + 1][j]);
}

// Maps the pair (a, -b) to (hypot(a, b), 0): a = 3, b = -4 gives c = 0.6, s = -0.8 and turns (3,
// 4) into (5, 0). Columns before i must already be zero in both rows, and a and b must not both be
// zero.
void RotateRowPair(int n, TReal2DArray& A, int i, double a, double b)
{
    const double den = std::hypot(a, b);
    const double c = a / den, s = b / den;
    for (int j = i; j <= n; ++j) {
        const double y = A[i][j], z = A[i + 1][j];
        A[i][j] = c * y - s * z;
        A[i + 1][j] = s * y + c * z;
    }
}

// Overwrites A with the triangular factor of Q(A + u v^T); Q is not kept. u is destroyed, and
// afterwards only u[1] has meaning.
void QRUpdate(int n, TReal2DArray& A, TReal1DArray& u, const TReal1DArray& v)
{
    // Trailing zeros of u need no rotation, so work is limited to the first k rows.
    int k = n;
    while (k > 1 && u[k] == 0)
        --k;
    // Rotations from the bottom turn u into a multiple of e_1 and R into upper Hessenberg form.
    for (int i = k - 1; i >= 1; --i) {
        if (u[i] == 0) {
            SwapRowPair(n, A, i);
            u[i] = u[i + 1];
        } else {
            RotateRowPair(n, A, i, u[i], -u[i + 1]);
            u[i] = std::hypot(u[i], u[i + 1]);
        }
    }
    for (int j = 1; j <= n; ++j)
        A[1][j] += u[1] * v[j];
    // Rotations from the top restore the upper triangular form.
    for (int i = 1; i < k; ++i) {
        if (A[i][i] == 0)
            SwapRowPair(n, A, i);
        else
            RotateRowPair(n, A, i, A[i][i], -A[i + 1][i]);
    }
}

// Reads only the lower triangle; every diagonal element must be nonzero.
void ForwardSolve(int n, const TReal2DArray& A, const TReal1DArray& b, TReal1DArray& y)
{
    for (int i = 1; i <= n; ++i) {
        double s = b[i];
        for (int j = 1; j < i; ++j)
            s -= A[i][j] * y[j];
        y[i] = s / A[i][i];
    }
}

void BackSolve(int n, const TReal2DArray& A, const TReal1DArray& y, TReal1DArray& x)
{
    for (int i = n; i >= 1; --i) {
        double s = y[i];
        for (int j = i + 1; j <= n; ++j)
            s -= A[j][i] * x[j];
        x[i] = s / A[i][i];
    }
}

void CholeskyFactorSolve(int n, const TReal2DArray& A, const TReal1DArray& b, TReal1DArray& x)
{
    TReal1DArray y(static_cast<std::size_t>(n) + 1, 0.0);
    ForwardSolve(n, A, b, y);
    BackSolve(n, A, y, x);
}

void SecantUpdateFactor(TDogState& s)
{
    const int n = s.n;
    // The flag stays set until an update passes the curvature test, so the rescaling may happen
    // later than the first iteration.
    if (s.itncnt == 1)
        s.noupdt = true;
    TReal1DArray& step = s.wrk0;
    TReal1DArray& y = s.wrk1;
    TReal1DArray& u = s.wrk2;
    TReal1DArray& w = s.wrk3;
    for (int i = 1; i <= n; ++i) {
        step[i] = s.xpls[i] - s.x[i];
        y[i] = s.gpls[i] - s.g[i];
    }
    const double den1 = DotProduct(n, step, y);
    if (den1 < std::sqrt(s.epsm) * VectorNorm2(n, step) * VectorNorm2(n, y))
        return; // curvature too small: no update keeps L positive definite
    LowerTransposedTimes(n, s.A, step, u);
    // Makes alpha^2 times the model curvature along the step equal the observed one: den1 = 4 and
    // u.u = 1 give alpha = 2.
    double alpha = std::sqrt(den1 / DotProduct(n, u, u));
    if (s.noupdt) {
        // First update: rescale the initial factor to the observed curvature.
        for (int j = 1; j <= n; ++j) {
            u[j] *= alpha;
            for (int i = j; i <= n; ++i)
                s.A[i][j] *= alpha;
        }
        s.noupdt = false;
        alpha = 1;
    }
    LowerTimes(n, s.A, u, w);
    // When every component of y - H step is below the gradient noise, the model already explains
    // the change and L stays as it is.
    const double tol = s.iagflg != 0 ? s.rnf : std::sqrt(s.rnf);
    bool skip = true;
    for (int i = 1; i <= n && skip; ++i)
        skip = std::abs(y[i] - w[i]) < tol * std::max(std::abs(s.g[i]), std::abs(s.gpls[i]));
    if (skip)
        return;
    // With these vectors the new factor satisfies L L^T step = y, the secant condition.
    for (int i = 1; i <= n; ++i) {
        w[i] = y[i] - alpha * w[i];
        u[i] *= alpha / den1;
    }
    // L^T into the upper triangle, QR update of L^T + u w^T there, and back into the lower.
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            s.A[j][i] = s.A[i][j];
            s.A[i][j] = 0;
        }
    QRUpdate(n, s.A, u, w);
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j)
            s.A[i][j] = s.A[j][i];
}

void DoubleDoglegStep(TDogState& s)
{
    const int n = s.n;
    // An unset radius of -1 never passes this test, so the first call goes on to set it.
    if (s.rnwtln <= s.dlt) {
        s.nwtake = true;
        for (int i = 1; i <= n; ++i)
            s.sc[i] = s.p[i];
        s.dlt = s.rnwtln;
        return;
    }
    s.nwtake = false;
    // These values depend on the Newton step, not the radius, so retries with a smaller radius
    // reuse them.
    if (s.fstdog) {
        // The Cauchy point and the double-dogleg direction of the current Newton step.
        s.fstdog = false;
        double alpha = 0;
        for (int i = 1; i <= n; ++i)
            alpha += (s.g[i] / s.sx[i]) * (s.g[i] / s.sx[i]);
        double beta = 0;
        for (int i = 1; i <= n; ++i) {
            double t = 0;
            for (int j = i; j <= n; ++j)
                t += s.A[j][i] * s.g[j] / (s.sx[j] * s.sx[j]);
            beta += t * t;
        }
        for (int i = 1; i <= n; ++i)
            s.ssd[i] = -(alpha / beta) * s.g[i] / s.sx[i];
        s.cln = alpha * std::sqrt(alpha) / beta;
        // g.p is negative, which makes the denominator positive; alpha = 2, beta = 4, g.p = -2
        // give eta = 0.6.
        s.eta = 0.2 + 0.8 * alpha * alpha / (-beta * DotProduct(n, s.g, s.p));
        for (int i = 1; i <= n; ++i)
            s.v[i] = s.eta * s.sx[i] * s.p[i] - s.ssd[i];
        if (s.dlt == -1)
            s.dlt = std::min(s.cln, s.stepmx);
    }
    if (s.eta * s.rnwtln <= s.dlt) {
        // The radius lies between eta times the Newton length and the full length, so the Newton
        // direction is cut to length dlt.
        for (int i = 1; i <= n; ++i)
            s.sc[i] = (s.dlt / s.rnwtln) * s.p[i];
    } else if (s.cln >= s.dlt) {
        for (int i = 1; i <= n; ++i)
            s.sc[i] = (s.dlt / s.cln) * s.ssd[i] / s.sx[i];
    } else {
        const double t = DotProduct(n, s.v, s.ssd);
        const double w = DotProduct(n, s.v, s.v);
        // Positive root of |ssd + lambda v| = dlt; cln < dlt here makes it positive. With t = 0, w
        // = 64, cln = 3, dlt = 5, lambda is 0.5.
        const double lambda = (-t + std::sqrt(t * t - w * (s.cln * s.cln - s.dlt * s.dlt))) / w;
        for (int i = 1; i <= n; ++i)
            s.sc[i] = (s.ssd[i] + lambda * s.v[i]) / s.sx[i];
    }
}

} // namespace trust_region
