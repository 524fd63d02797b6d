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
    double mean = 0;
    for (int j = 0; j < n; ++j) {
        const double t = (j - HalfWidth) / Dsp;
        F[static_cast<std::size_t>(j)] = std::exp(-t * t / 2) * (1 - t * t);
        mean += F[static_cast<std::size_t>(j)];
    }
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
