#include "Spline.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace transport {

spline::spline(int points, const double* x, const double* y, int endMode)
    : FIntervals(points - 1), FX(x), FY(y)
{
    if (endMode != Natural && endMode != ThirdDifference)
        throw std::invalid_argument("Unknown spline end mode " + std::to_string(endMode));
    if (FIntervals < 1) {
        FIntervals = 0;
        return;
    }
    FSigma.assign(static_cast<std::size_t>(points), 0.0);
    // A segment ends at the first point whose successor has the same abscissa; the next segment
    // starts at that successor, so an edge point belongs below and its twin above.
    int first = 0;
    for (int i = 0; i <= FIntervals; ++i) {
        if (i == FIntervals || FX[i + 1] == FX[i]) {
            SolveSegment(first, i, endMode);
            first = i + 1;
        }
    }
}

// Tridiagonal system for sigma = S''/6 on points first..last (the right-hand side carries no factor
// 6), eliminated from the upper end downward and back-substituted upward.
void spline::SolveSegment(int first, int last, int endMode)
{
    const int count = last - first + 1;
    if (count < 3)
        return; // one or two points: the segment is a line, sigma stays 0
    const double* x = FX + first;
    const double* y = FY + first;
    double* sigma = FSigma.data() + first;
    const int n = count - 1; // last index inside the segment

    // Rows i = 0..n: lower[i] sigma[i-1] + diag[i] sigma[i] + upper[i] sigma[i+1] = rhs[i].
    std::vector<double> lower(count, 0.0), diag(count, 0.0), upper(count, 0.0), rhs(count, 0.0);
    for (int i = 1; i < n; ++i) {
        const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
        lower[i] = h0;
        diag[i] = 2.0 * (h0 + h1);
        upper[i] = h1;
        rhs[i] = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
    }
    if (endMode == Natural) {
        diag[0] = diag[n] = 1.0; // sigma = 0 at both ends
    } else {
        const double h0 = x[1] - x[0], hn = x[n] - x[n - 1];
        diag[0] = -h0;
        upper[0] = h0;
        lower[n] = hn;
        diag[n] = -hn;
        if (count > 3) {
            auto third = [&](int a) { // third divided difference of points a..a+3
                const double d1 = (y[a + 1] - y[a]) / (x[a + 1] - x[a]);
                const double d2 = (y[a + 2] - y[a + 1]) / (x[a + 2] - x[a + 1]);
                const double d3 = (y[a + 3] - y[a + 2]) / (x[a + 3] - x[a + 2]);
                const double s1 = (d2 - d1) / (x[a + 2] - x[a]);
                const double s2 = (d3 - d2) / (x[a + 3] - x[a + 1]);
                return (s2 - s1) / (x[a + 3] - x[a]);
            };
            rhs[0] = h0 * h0 * third(0);
            rhs[n] = -hn * hn * third(n - 3);
        }
    }
    // Elimination from the upper end: row i keeps only sigma[i-1] and sigma[i].
    for (int i = n - 1; i >= 0; --i) {
        const double factor = upper[i] / diag[i + 1];
        diag[i] -= factor * lower[i + 1];
        rhs[i] -= factor * rhs[i + 1];
    }
    sigma[0] = rhs[0] / diag[0];
    for (int i = 1; i <= n; ++i)
        sigma[i] = (rhs[i] - lower[i] * sigma[i - 1]) / diag[i];
}

double spline::operator()(double x) const
{
    if (FIntervals < 1)
        return 0.0;
    // First index i in 1..n whose abscissa is not below x (n when there is none).
    const double* found = std::lower_bound(FX + 1, FX + FIntervals + 1, x);
    const int i = found == FX + FIntervals + 1 ? FIntervals : static_cast<int>(found - FX);
    const double h = FX[i] - FX[i - 1];
    if (h == 0.0)
        return FY[i - 1]; // x at an edge that starts the table: the value below the edge
    const double t = (x - FX[i - 1]) / h;
    const double s = 1.0 - t;
    return s * FY[i - 1] + t * FY[i] +
           h * h * ((s * s - 1.0) * s * FSigma[i - 1] + (t * t - 1.0) * t * FSigma[i]);
}

} // namespace transport
