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

// The weighted sums of x^m (m < 2K - 1) and of y x^m (m < K) over the points p = from .. to - 1 of a
// region of M points, x = p/(M - 1), channel p of the given counts and densities (the last channel
// standing for the points beyond it), added to sums. Weight 1/sigma^2 = (S w)^2 / count, 1 for an
// empty channel.
template <int K>
void Moments(std::span<const double> counts, std::span<const double> density, double S, double w, int M, int from,
             int to, RegionSums& sums)
{
    constexpr int Orders = 2 * K - 1;
    double sum[Orders] = {}, ySum[K] = {};
    const double weightScale = S * w * S * w;
    const double step = 1.0 / (M - 1);
    const auto last = static_cast<int>(counts.size()) - 1;
    for (int p = from; p < to; ++p) {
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
        sums.Moments[static_cast<std::size_t>(m)] += sum[m];
    for (int m = 0; m < K; ++m)
        sums.Rhs[static_cast<std::size_t>(m)] += ySum[m];
}

} // namespace

RegionPlan PlanRegion(double a, double b, const FitInput& input)
{
    RegionPlan plan;
    const double w = input.Width;
    const int n = static_cast<int>(input.Counts.size());
    const int lo = static_cast<int>(std::trunc(a / w));
    int hi = static_cast<int>(std::trunc(b / w));
    if (hi > n - 1)
        hi = n - 1; // every channel, the last one included, can hold counts
    if (lo < 0 || n == 0)
        return plan;
    plan.Lo = lo;
    plan.M = std::max(hi - lo + 1, 1);
    plan.K = CoefficientCount(plan.M);
    // Precision of the region: the relative uncertainty of its mean count per channel.
    double regionCounts = 0.0;
    for (int p = 0; p < plan.M; ++p)
        regionCounts += input.Counts[static_cast<std::size_t>(std::min(lo + p, n - 1))];
    if (regionCounts > 0.0)
        plan.Precision = 100.0 * std::sqrt(static_cast<double>(plan.M) / regionCounts);
    return plan;
}

void AddRegionSums(const RegionPlan& plan, const FitInput& input, int from, int to, RegionSums& sums)
{
    if (plan.K < 2)
        return;
    const int n = static_cast<int>(input.Counts.size());
    const auto first = static_cast<std::size_t>(plan.Lo);
    const auto points = static_cast<std::size_t>(std::min(plan.M, n - plan.Lo)); // beyond n - 1: the last
    const std::span<const double> counts = input.Counts.subspan(first, points);
    const std::span<const double> density = input.Density.subspan(first, points);
    const double S = input.S, w = input.Width;
    switch (plan.K) {
    case 2: Moments<2>(counts, density, S, w, plan.M, from, to, sums); break;
    case 3: Moments<3>(counts, density, S, w, plan.M, from, to, sums); break;
    case 4: Moments<4>(counts, density, S, w, plan.M, from, to, sums); break;
    case 5: Moments<5>(counts, density, S, w, plan.M, from, to, sums); break;
    case 6: Moments<6>(counts, density, S, w, plan.M, from, to, sums); break;
    case 7: Moments<7>(counts, density, S, w, plan.M, from, to, sums); break;
    case 8: Moments<8>(counts, density, S, w, plan.M, from, to, sums); break;
    default: Moments<FitCoefficients>(counts, density, S, w, plan.M, from, to, sums); break;
    }
}

RegionFit SolveRegion(const RegionPlan& plan, const RegionSums& sums, const FitInput& input)
{
    RegionFit fit;
    if (plan.M == 0)
        return fit; // skipped
    fit.Precision = plan.Precision;
    fit.CoefficientsUsed = plan.K;
    const int n = static_cast<int>(input.Counts.size());
    const auto mean = [&] {
        double sum = 0.0;
        for (int p = 0; p < plan.M; ++p)
            sum += input.Density[static_cast<std::size_t>(std::min(plan.Lo + p, n - 1))];
        return sum / plan.M;
    };
    if (plan.K == 1) {
        fit.Coefficients[0] = mean();
        return fit;
    }
    // Normal equations of the weighted least squares over all M points. The normal matrix of a
    // polynomial is a Hankel matrix: element (r, c) is the weighted sum of x^(r + c), so the 2K - 1
    // sums of powers make all of it (the Compton continuum is fitted at every call of the library).
    std::array<double, FitCoefficients * FitCoefficients> normal{};
    const auto kk = static_cast<std::size_t>(plan.K);
    for (std::size_t r = 0; r < kk; ++r)
        for (std::size_t c = r; c < kk; ++c)
            normal[r * kk + c] = sums.Moments[r + c];
    if (!InvertSymmetric(std::span<double>(normal.data(), kk * kk), plan.K)) {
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
            sum += normal[r * kk + c] * sums.Rhs[c];
        fit.Coefficients[r] = sum;
    }
    return fit;
}

RegionFit FitRegion(double a, double b, const FitInput& input)
{
    const RegionPlan plan = PlanRegion(a, b, input);
    RegionSums sums;
    AddRegionSums(plan, input, 0, plan.M, sums);
    return SolveRegion(plan, sums, input);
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
                   std::span<double> out, std::size_t from, std::size_t to)
{
    const std::size_t regions = coefficients.size();
    to = std::min(to, out.size());
    // Channels come in ascending energy, so the region only moves forward.
    std::size_t j = 0;
    for (std::size_t k = from; k < to; ++k) {
        const double x = (static_cast<double>(k) + 0.5) * w;
        while (j + 1 < regions && !(boundaries[j + 1] > x))
            ++j;
        const double span = boundaries[j + 1] - boundaries[j];
        const double t = span != 0.0 ? (x - boundaries[j]) / span : 0.0;
        const double value = w * Polynomial(coefficients[j], t);
        out[k] = value > 0.0 ? value : 0.0;
    }
}

} // namespace response::fit
