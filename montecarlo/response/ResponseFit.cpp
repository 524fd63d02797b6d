#include "ResponseFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace response::fit {

std::array<double, ContinuumRegions + 1> ContinuumBoundaries(double E0)
{
    const double m = ElectronRestEnergy;
    std::array<double, ContinuumRegions + 1> e = {
        0.0,
        m / (m / E0 + 2.0),     // backscatter peak
        E0 - DoubleEscapeShift, // double escape
        E0 - RaisedDoubleEscapeShift,
        E0 - m,                    // single escape
        2.0 * E0 / (m / E0 + 2.0), // Compton edge
        E0,
    };
    if (E0 - DoubleEscapeShift < 0.0) {
        e[3] = -2.0;
        e[4] = -1.0;
    }
    // Selection sort, ascending: the smallest remaining value is swapped to the front; on equal
    // values the earlier stays.
    for (std::size_t i = 0; i + 1 < e.size(); ++i) {
        std::size_t smallest = i;
        for (std::size_t j = i + 1; j < e.size(); ++j)
            if (e[j] < e[smallest])
                smallest = j;
        std::swap(e[i], e[smallest]);
    }
    return e;
}

std::array<double, BackscatterRegions + 1> BackscatterBoundaries(double E0)
{
    const double m = ElectronRestEnergy;
    return {0.0, m / (m / E0 + 2.0), E0};
}

int CoefficientCount(int M)
{
    if (M < 5)
        return 1;
    return std::min(M / 5 + 1, FitCoefficients);
}

bool InvertSymmetric(std::span<double> a, int K)
{
    const auto at = [&](int row, int column) -> double& {
        return a[static_cast<std::size_t>(row) * static_cast<std::size_t>(K) +
                 static_cast<std::size_t>(column)];
    };
    std::array<bool, FitCoefficients> open{};
    std::array<double, FitCoefficients> p{}, q{};
    if (K < 1 || K > FitCoefficients)
        return false;
    for (int i = 0; i < K; ++i)
        open[static_cast<std::size_t>(i)] = true;

    for (int step = 0; step < K; ++step) {
        // Pivot: the open index with the largest diagonal element in absolute value (first on ties).
        int k = -1;
        double largest = 0.0;
        for (int i = 0; i < K; ++i)
            if (open[static_cast<std::size_t>(i)] && std::fabs(at(i, i)) > largest) {
                largest = std::fabs(at(i, i));
                k = i;
            }
        if (k < 0)
            return false;
        const auto kk = static_cast<std::size_t>(k);
        open[kk] = false;
        q[kk] = 1.0 / at(k, k);
        p[kk] = 1.0;
        at(k, k) = 0.0;
        for (int j = 0; j < k; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            p[jj] = at(j, k);
            q[jj] = at(j, k) * q[kk];
            if (open[jj])
                q[jj] = -q[jj];
            at(j, k) = 0.0;
        }
        for (int j = k + 1; j < K; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            p[jj] = at(k, j);
            q[jj] = -at(k, j) * q[kk];
            if (!open[jj])
                p[jj] = -p[jj];
            at(k, j) = 0.0;
        }
        for (int l = 0; l < K; ++l)
            for (int r = l; r < K; ++r)
                at(l, r) += p[static_cast<std::size_t>(l)] * q[static_cast<std::size_t>(r)];
    }
    for (int l = 0; l < K; ++l)
        for (int r = l + 1; r < K; ++r)
            at(r, l) = at(l, r);
    return true;
}

namespace {

// The weighted sums of x^m (m < 2K - 1) and of y x^m (m < K) over the M points x = p/(M - 1) of a
// region, channel p of the given counts and densities (the last channel standing for the points
// beyond it). Weight 1/sigma^2 = (S w)^2 / count, 1 for an empty channel.
template <int K>
void Moments(std::span<const double> counts, std::span<const double> density, double S, double w, int M,
             std::array<double, 2 * FitCoefficients - 1>& moments, std::array<double, FitCoefficients>& rhs)
{
    constexpr int Orders = 2 * K - 1;
    double sum[Orders] = {}, ySum[K] = {};
    const double weightScale = S * w * S * w;
    const double step = 1.0 / (M - 1);
    const auto last = static_cast<int>(counts.size()) - 1;
    for (int p = 0; p < M; ++p) {
        const auto at = static_cast<std::size_t>(std::min(p, last));
        const double x = static_cast<double>(p) * step;
        const double count = counts[at];
        const double weight = (count > 0.0 && S != 0.0) ? weightScale / count : 1.0;
        const double wy = weight * density[at];
        double xm = 1.0;
        for (int m = 0; m < K; ++m, xm *= x) {
            sum[m] += weight * xm;
            ySum[m] += wy * xm;
        }
        for (int m = K; m < Orders; ++m, xm *= x)
            sum[m] += weight * xm;
    }
    for (int m = 0; m < Orders; ++m)
        moments[static_cast<std::size_t>(m)] = sum[m];
    for (int m = 0; m < K; ++m)
        rhs[static_cast<std::size_t>(m)] = ySum[m];
}

} // namespace

RegionFit FitRegion(double a, double b, const FitInput& input)
{
    RegionFit fit;
    const double w = input.Width;
    const int n = static_cast<int>(input.Counts.size());
    const int lo = static_cast<int>(std::trunc(a / w));
    int hi = static_cast<int>(std::trunc(b / w));
    if (hi > n - 1)
        hi = n - 1; // every channel, the last one included, can hold counts
    if (lo < 0 || n == 0)
        return fit;
    const int M = std::max(hi - lo + 1, 1);
    const auto channel = [&](int p) { return static_cast<std::size_t>(std::min(lo + p, n - 1)); };

    // Precision of the region: the relative uncertainty of its mean count per channel.
    double regionCounts = 0.0;
    for (int p = 0; p < M; ++p)
        regionCounts += input.Counts[channel(p)];
    if (regionCounts > 0.0)
        fit.Precision = 100.0 * std::sqrt(static_cast<double>(M) / regionCounts);

    const int K = CoefficientCount(M);
    const auto mean = [&] {
        double sum = 0.0;
        for (int p = 0; p < M; ++p)
            sum += input.Density[channel(p)];
        return sum / M;
    };
    fit.CoefficientsUsed = K;
    if (K == 1) {
        fit.Coefficients[0] = mean();
        return fit;
    }

    // Normal equations of the weighted least squares over all M points. The normal matrix of a
    // polynomial is a Hankel matrix: element (r, c) is the weighted sum of x^(r + c), so 2K - 1 sums
    // of powers make all of it (the Compton continuum is fitted at every call of the library).
    std::array<double, FitCoefficients * FitCoefficients> normal{};
    std::array<double, FitCoefficients> rhs{};
    std::array<double, 2 * FitCoefficients - 1> moments{};
    const auto kk = static_cast<std::size_t>(K);
    const std::size_t first = static_cast<std::size_t>(lo);
    const std::size_t points = static_cast<std::size_t>(std::min(M, n - lo)); // channels beyond n - 1 repeat it
    const std::span<const double> counts = input.Counts.subspan(first, points);
    const std::span<const double> density = input.Density.subspan(first, points);
    switch (K) {
    case 2: Moments<2>(counts, density, input.S, w, M, moments, rhs); break;
    case 3: Moments<3>(counts, density, input.S, w, M, moments, rhs); break;
    case 4: Moments<4>(counts, density, input.S, w, M, moments, rhs); break;
    case 5: Moments<5>(counts, density, input.S, w, M, moments, rhs); break;
    case 6: Moments<6>(counts, density, input.S, w, M, moments, rhs); break;
    case 7: Moments<7>(counts, density, input.S, w, M, moments, rhs); break;
    case 8: Moments<8>(counts, density, input.S, w, M, moments, rhs); break;
    default: Moments<FitCoefficients>(counts, density, input.S, w, M, moments, rhs); break;
    }
    for (std::size_t r = 0; r < kk; ++r)
        for (std::size_t c = r; c < kk; ++c)
            normal[r * kk + c] = moments[r + c];
    if (!InvertSymmetric(std::span<double>(normal.data(), kk * kk), K)) {
        // Not reached with tallied data (at least K distinct abscissae with positive weights); the mean
        // is the safe approximation.
        fit.Coefficients = {};
        fit.Coefficients[0] = mean();
        fit.CoefficientsUsed = 1;
        fit.FellBackToMean = true;
        return fit;
    }
    for (std::size_t r = 0; r < kk; ++r) {
        double sum = 0.0;
        for (std::size_t c = 0; c < kk; ++c)
            sum += normal[r * kk + c] * rhs[c];
        fit.Coefficients[r] = sum;
    }
    return fit;
}

double Polynomial(std::span<const double> coefficients, double t)
{
    double value = 0.0;
    for (std::size_t c = coefficients.size(); c-- > 0;)
        value = value * t + coefficients[c];
    return value;
}

void EvaluateCurve(std::span<const double> boundaries,
                   std::span<const std::array<double, FitCoefficients>> coefficients, double w,
                   std::span<double> out)
{
    const std::size_t regions = coefficients.size();
    // Channels come in ascending energy, so the region only moves forward.
    std::size_t j = 0;
    const auto advance = [&](double x) {
        while (j + 1 < regions && !(boundaries[j + 1] > x))
            ++j;
    };
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double x = (static_cast<double>(k) + 0.5) * w;
        advance(x);
        const double span = boundaries[j + 1] - boundaries[j];
        const double t = span != 0.0 ? (x - boundaries[j]) / span : 0.0;
        const double value = w * Polynomial(coefficients[j], t);
        out[k] = value > 0.0 ? value : 0.0;
    }
}

} // namespace response::fit
