// The Gaussian correlation filter of the peak search.

#include "LPeakFilter.h"

#include "Rounding.h"

#include <cmath>

bool GaussFilter(double Dsp, TDoubleArray& F, int& HalfWidth)
{
    const double m = RoundHalfEven(2 * 2.3 * Dsp);
    if (!(m >= 1)) {
        F.clear();
        HalfWidth = 0;
        return false;
    }
    HalfWidth = static_cast<int>(m);
    const int n = 2 * HalfWidth + 1;
    // Every element is written below, so an array of the right size is reused as it is.
    F.resize(static_cast<std::size_t>(n));
    // The search builds a filter at every channel, so the Gaussian comes from a recurrence instead
    // of an exponential per point: g(k) = exp(-k^2 / (2 Dsp^2)) = g(k - 1) r(k - 1) with
    // r(k) = exp(-(2k + 1) / (2 Dsp^2)) = r(k - 1) q and q = exp(-1 / Dsp^2). The filter is
    // symmetric, so one half is computed, with the sums its mean and length need.
    const double a = 1 / (Dsp * Dsp);
    const double q = std::exp(-a);
    double g = 1, r = std::exp(-a / 2);
    double sum = 0, squares = 0;
    for (int k = 0; k <= HalfWidth; ++k) {
        const double f = g * (1 - k * k * a);
        F[static_cast<std::size_t>(HalfWidth + k)] = f;
        F[static_cast<std::size_t>(HalfWidth - k)] = f;
        const double times = k == 0 ? 1 : 2;
        sum += times * f;
        squares += times * f * f;
        g *= r;
        r *= q;
    }
    // Zero mean, unit length: sum (f - mean)^2 = sum f^2 - n mean^2.
    const double mean = sum / n;
    const double scale = 1 / std::sqrt(squares - n * mean * mean);
    for (double& f : F)
        f = (f - mean) * scale;
    return true;
}
