// The Gaussian correlation filter of the peak search.

#include "LPeakFilter.h"

#include "Rounding.h"

#include <cmath>

bool GaussFilter(double Dsp, TDoubleArray& F, int& HalfWidth)
{
    F.clear();
    const double m = RoundHalfEven(2 * 2.3 * Dsp);
    if (!(m >= 1)) {
        HalfWidth = 0;
        return false;
    }
    HalfWidth = static_cast<int>(m);
    const int n = 2 * HalfWidth + 1;
    F.resize(static_cast<std::size_t>(n));
    // The search builds a filter at every channel, so the Gaussian comes from a recurrence instead
    // of an exponential per point: g(k) = exp(-k^2 / (2 Dsp^2)) = g(k - 1) r(k - 1) with
    // r(k) = exp(-(2k + 1) / (2 Dsp^2)) = r(k - 1) q and q = exp(-1 / Dsp^2). The filter is
    // symmetric, so one half is computed.
    const double a = 1 / (Dsp * Dsp);
    const double q = std::exp(-a);
    double g = 1, r = std::exp(-a / 2);
    for (int k = 0; k <= HalfWidth; ++k) {
        const double t2 = k * k * a;
        const double f = g * (1 - t2);
        F[static_cast<std::size_t>(HalfWidth + k)] = f;
        F[static_cast<std::size_t>(HalfWidth - k)] = f;
        g *= r;
        r *= q;
    }
    double mean = 0;
    for (double f : F)
        mean += f;
    mean /= n;
    double norm = 0;
    for (double& f : F) {
        f -= mean;
        norm += f * f;
    }
    norm = std::sqrt(norm);
    for (double& f : F)
        f /= norm;
    return true;
}
