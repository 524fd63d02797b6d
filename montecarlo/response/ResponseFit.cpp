#include "ResponseFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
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

namespace {

// Two doubles side by side (SSE2 on x86-64): the same operations on each, bit for bit as one by one.
using Pair = double __attribute__((vector_size(16)));

Pair LoadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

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
        // The upper triangle row by row, two elements side by side (the same product and sum each).
        for (int l = 0; l < K; ++l) {
            double* row = a.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(K);
            const double pl = p[static_cast<std::size_t>(l)];
            const Pair pp = {pl, pl};
            int r = l;
            for (; r + 2 <= K; r += 2) {
                const Pair v = LoadPair(row + r) + pp * LoadPair(q.data() + r);
                std::memcpy(row + r, &v, sizeof v);
            }
            for (; r < K; ++r)
                row[r] += pl * q[static_cast<std::size_t>(r)];
        }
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

// Moments with the powers of a table (rows of 2K values) and the densities count / S / w: the same
// products and sums as Moments, two powers side by side, the divisions of two points at once.
template <int K>
void TableMoments(std::span<const double> counts, double S, double w, const double* powers, int from, int to,
                  RegionSums& sums)
{
    constexpr int Orders = 2 * K - 1, Pairs = K, RhsPairs = (K + 1) / 2;
    Pair sum[Pairs] = {}, ySum[RhsPairs] = {};
    const double weightScale = S * w * S * w;
    const auto last = static_cast<int>(counts.size()) - 1;
    const auto add = [&](int p, double weight, double wy) {
        const Pair wp = {weight, weight}, yp = {wy, wy};
        const double* row = powers + static_cast<std::size_t>(p) * (2 * K);
#pragma GCC unroll 16
        for (int i = 0; i < Pairs; ++i)
            sum[i] += wp * LoadPair(row + 2 * i);
#pragma GCC unroll 16
        for (int i = 0; i < RhsPairs; ++i)
            ySum[i] += yp * LoadPair(row + 2 * i);
    };
    int p = from;
    if (S != 0.0) {
        const Pair scale = {weightScale, weightScale}, sp = {S, S}, wp = {w, w};
        for (; p + 2 <= to; p += 2) {
            const Pair c = {counts[static_cast<std::size_t>(std::min(p, last))],
                            counts[static_cast<std::size_t>(std::min(p + 1, last))]};
            const Pair q = scale / c, density = c / sp / wp;
            const double w0 = c[0] > 0.0 ? q[0] : 1.0, w1 = c[1] > 0.0 ? q[1] : 1.0;
            add(p, w0, w0 * density[0]);
            add(p + 1, w1, w1 * density[1]);
        }
    }
    for (; p < to; ++p) {
        const double count = counts[static_cast<std::size_t>(std::min(p, last))];
        const double weight = (count > 0.0 && S != 0.0) ? weightScale / count : 1.0;
        add(p, weight, weight * (S != 0.0 ? count / S / w : 0.0));
    }
    for (int m = 0; m < Orders; ++m)
        sums.Moments[static_cast<std::size_t>(m)] += sum[m / 2][m % 2];
    for (int m = 0; m < K; ++m)
        sums.Rhs[static_cast<std::size_t>(m)] += ySum[m / 2][m % 2];
}

} // namespace

RegionPlan ShapeRegion(double a, double b, double w, int n)
{
    RegionPlan plan;
    const int lo = static_cast<int>(std::trunc(a / w));
    int hi = static_cast<int>(std::trunc(b / w));
    if (hi > n - 1)
        hi = n - 1; // every channel, the last one included, can hold counts
    if (lo < 0 || n == 0)
        return plan;
    plan.Lo = lo;
    plan.M = std::max(hi - lo + 1, 1);
    plan.K = CoefficientCount(plan.M);
    return plan;
}

double RegionPrecision(const RegionPlan& plan, std::span<const double> counts)
{
    // The relative uncertainty of the region's mean count per channel. Whole counts add up exactly in
    // any order: four sums run side by side.
    const int n = static_cast<int>(counts.size());
    if (plan.M == 0 || n == 0)
        return 0.0;
    const int inside = std::clamp(n - plan.Lo, 0, plan.M); // points beyond n - 1 count the last channel
    const double* c = counts.data() + std::min(plan.Lo, n);
    double s[4] = {};
    int p = 0;
    for (; p + 4 <= inside; p += 4)
        for (int i = 0; i < 4; ++i)
            s[i] += c[p + i];
    for (; p < inside; ++p)
        s[0] += c[p];
    const double regionCounts = (s[0] + s[1]) + (s[2] + s[3]) +
                                static_cast<double>(plan.M - inside) * counts[static_cast<std::size_t>(n - 1)];
    return regionCounts > 0.0 ? 100.0 * std::sqrt(static_cast<double>(plan.M) / regionCounts) : 0.0;
}

RegionPlan PlanRegion(double a, double b, const FitInput& input)
{
    RegionPlan plan = ShapeRegion(a, b, input.Width, static_cast<int>(input.Counts.size()));
    plan.Precision = RegionPrecision(plan, input.Counts);
    return plan;
}

PowerTable Powers(const RegionPlan& plan)
{
    PowerTable table;
    if (plan.K < 2)
        return table;
    const int orders = 2 * plan.K - 1;
    table.Stride = orders + 1;
    table.Values.assign(static_cast<std::size_t>(plan.M) * static_cast<std::size_t>(table.Stride), 0.0);
    const double step = 1.0 / (plan.M - 1);
    for (int p = 0; p < plan.M; ++p) {
        const double x = static_cast<double>(p) * step;
        double* row = table.Values.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(table.Stride);
        double xm = 1.0;
        for (int m = 0; m < orders; ++m, xm *= x)
            row[m] = xm;
    }
    return table;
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

void AddRegionSums(const RegionPlan& plan, const PowerTable& powers, const FitInput& input, int from, int to,
                   RegionSums& sums)
{
    if (plan.K < 2)
        return;
    const int n = static_cast<int>(input.Counts.size());
    const auto first = static_cast<std::size_t>(plan.Lo);
    const auto points = static_cast<std::size_t>(std::min(plan.M, n - plan.Lo));
    const std::span<const double> counts = input.Counts.subspan(first, points);
    const double S = input.S, w = input.Width;
    const double* table = powers.Values.data();
    switch (plan.K) {
    case 2: TableMoments<2>(counts, S, w, table, from, to, sums); break;
    case 3: TableMoments<3>(counts, S, w, table, from, to, sums); break;
    case 4: TableMoments<4>(counts, S, w, table, from, to, sums); break;
    case 5: TableMoments<5>(counts, S, w, table, from, to, sums); break;
    case 6: TableMoments<6>(counts, S, w, table, from, to, sums); break;
    case 7: TableMoments<7>(counts, S, w, table, from, to, sums); break;
    case 8: TableMoments<8>(counts, S, w, table, from, to, sums); break;
    default: TableMoments<FitCoefficients>(counts, S, w, table, from, to, sums); break;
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

namespace {

// The curve over channels from .. to - 1, all in the region [a, b] with the given coefficients: the
// operations of Polynomial channel by channel, four channels side by side.
void EvaluateRegion(const std::array<double, FitCoefficients>& c, double a, double b, double w, std::size_t from,
                    std::size_t to, std::span<double> out)
{
    const double span = b - a;
    const auto value = [&](double t) {
        const double v = w * Polynomial(c, t);
        return v > 0.0 ? v : 0.0;
    };
    std::size_t k = from;
    if (span != 0.0) {
        const Pair wp = {w, w}, ap = {a, a}, sp = {span, span};
        for (; k + 4 <= to; k += 4) {
            const double k0 = static_cast<double>(k);
            const Pair k01 = {k0, k0 + 1.0}, k23 = {k0 + 2.0, k0 + 3.0};
            const Pair t0 = ((k01 + 0.5) * wp - ap) / sp;
            const Pair t1 = ((k23 + 0.5) * wp - ap) / sp;
            Pair v0 = {0.0, 0.0}, v1 = {0.0, 0.0};
#pragma GCC unroll 16
            for (std::size_t i = c.size(); i-- > 0;) {
                v0 = v0 * t0 + c[i];
                v1 = v1 * t1 + c[i];
            }
            v0 = wp * v0;
            v1 = wp * v1;
            for (int l = 0; l < 2; ++l) {
                out[k + static_cast<std::size_t>(l)] = v0[l] > 0.0 ? v0[l] : 0.0;
                out[k + 2 + static_cast<std::size_t>(l)] = v1[l] > 0.0 ? v1[l] : 0.0;
            }
        }
    }
    for (; k < to; ++k) {
        const double x = (static_cast<double>(k) + 0.5) * w;
        out[k] = value(span != 0.0 ? (x - a) / span : 0.0);
    }
}

} // namespace

void EvaluateCurve(std::span<const double> boundaries,
                   std::span<const std::array<double, FitCoefficients>> coefficients, double w,
                   std::span<double> out, std::size_t from, std::size_t to)
{
    const std::size_t regions = coefficients.size();
    to = std::min(to, out.size());
    // Channels come in ascending energy, so the region only moves forward: the channel centre x =
    // (k + 0.5) w belongs to the first region whose upper boundary exceeds it.
    std::size_t j = 0;
    for (std::size_t k = from; k < to;) {
        const double x = (static_cast<double>(k) + 0.5) * w;
        while (j + 1 < regions && !(boundaries[j + 1] > x))
            ++j;
        std::size_t end = to;
        if (j + 1 < regions)
            for (end = k + 1; end < to && boundaries[j + 1] > (static_cast<double>(end) + 0.5) * w;)
                ++end;
        EvaluateRegion(coefficients[j], boundaries[j], boundaries[j + 1], w, k, end, out);
        k = end;
    }
}

} // namespace response::fit
