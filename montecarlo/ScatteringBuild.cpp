// Construction of GLECS_MATERIAL: grids, element records, the cumulative Compton-profile and Rayleigh
// distributions.
#include "Scattering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace transport {

namespace {

// Value of a tabulated function at x, interpolated linearly in log10 of both coordinates. The interval
// is the first point above x from index 1 upward, clamped to the last interval. In the first interval
// a non-positive abscissa or argument falls back to linear interpolation, and so does any interval
// whose ordinates are not both positive (logarithms undefined).
double Interpolate(std::span<const double> xs, std::span<const double> ys, double x)
{
    const std::size_t n = xs.size();
    std::size_t i = 1;
    while (i < n - 1 && !(xs[i] > x))
        ++i;
    const double x0 = xs[i - 1], x1 = xs[i], y0 = ys[i - 1], y1 = ys[i];
    const bool linear = (i == 1 && (x0 <= 0.0 || x <= 0.0)) || y0 <= 0.0 || y1 <= 0.0 || x <= 0.0;
    if (linear)
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    const double f = std::log10(x / x0) / std::log10(x1 / x0);
    return std::pow(10.0, std::log10(y0) + f * (std::log10(y1) - std::log10(y0)));
}

// Boole's rule on four equal sub-intervals of [a, b].
double Integrate(std::span<const double> xs, std::span<const double> ys, double a, double b)
{
    const double h = (b - a) / 4.0;
    double f[5];
    for (int k = 0; k < 5; ++k)
        f[k] = Interpolate(xs, ys, a + k * h);
    return (2.0 * h / 45.0) * (7.0 * f[0] + 32.0 * f[1] + 12.0 * f[2] + 32.0 * f[3] + 7.0 * f[4]);
}

// Cumulative integral over grid: from 0 to grid[0], then interval by interval; normalised to 1 at
// the end (left as is when the total is not positive). The total before normalising goes to *total.
std::vector<double> CumulativeIntegral(std::span<const double> grid, std::span<const double> xs,
                                       std::span<const double> ys, double* total = nullptr)
{
    std::vector<double> cdf(grid.size());
    cdf[0] = Integrate(xs, ys, 0.0, grid[0]);
    for (std::size_t k = 1; k < grid.size(); ++k)
        cdf[k] = cdf[k - 1] + Integrate(xs, ys, grid[k - 1], grid[k]);
    const double sum = cdf.back();
    if (total)
        *total = sum;
    if (sum > 0.0)
        for (double& c : cdf)
            c /= sum;
    return cdf;
}

std::vector<double> LogSpaced(double first, double last, int points)
{
    std::vector<double> grid(static_cast<std::size_t>(points));
    const double lf = std::log10(first), ll = std::log10(last);
    for (int k = 0; k < points; ++k)
        grid[static_cast<std::size_t>(k)] = std::pow(10.0, lf + (ll - lf) * k / (points - 1));
    return grid;
}

} // namespace

GLECS_MATERIAL::GLECS_MATERIAL(std::span<const int> Z, std::span<const double> A, std::span<const double> w,
                               double density, const GlecsLibrary& files, const IncoherentPart& incoherent)
    : FDensity(density)
{
    if (!Build(Z, A, w, files, incoherent))
        FElements.clear();
}

bool GLECS_MATERIAL::Build(std::span<const int> Z, std::span<const double> A, std::span<const double> w,
                           const GlecsLibrary& files, const IncoherentPart& incoherent)
{
    const auto fail = [&](int code, const std::string& message) {
        FStatus = code;
        FStatusMessage = message;
        return false;
    };
    // 1. The momentum-transfer grid comes from hydrogen's file.
    const GlecsElementFile* hydrogen = files.Find(1);
    if (!hydrogen)
        return fail(files.Code(1), files.Message(1));
    const int nX = static_cast<int>(hydrogen->ScatteringFunction.size());
    if (static_cast<int>(hydrogen->FormFactor.size()) != nX)
        return fail(GlecsGridMismatch, "Scattering data file " +
                                           (files.Folder() / GlecsFileName(1)).string() +
                                           ": the form factor and the scattering function have different "
                                           "point counts");
    FX = LogSpaced(hydrogen->ScatteringXMin, hydrogen->ScatteringXMax, nX);
    FLogX.resize(FX.size());
    for (std::size_t k = 0; k < FX.size(); ++k)
        FLogX[k] = std::log10(FX[k]);
    FBinsPerDecade = (nX - 1) / std::log10(hydrogen->ScatteringXMax / hydrogen->ScatteringXMin);
    const auto squareBin = [](double x) {
        return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(x * x) >> SquareBinShift);
    };
    FSquareBinFirst = squareBin(FX.front());
    FSquareBins = squareBin(FX.back()) - FSquareBinFirst + 1;

    // 2. The electron-momentum grid.
    FP = LogSpaced(0.01, 100.0, MomentumPoints);
    FLogP.resize(FP.size());
    for (std::size_t k = 0; k < FP.size(); ++k)
        FLogP[k] = std::log10(FP[k]);

    // 3.-5. Element records.
    const std::size_t n = Z.size();
    FElements.assign(n, Element{});
    for (std::size_t i = 0; i < n; ++i) {
        Element& e = FElements[i];
        if (Z[i] < 1 || Z[i] > 100)
            continue;
        const GlecsElementFile* file = files.Find(Z[i]);
        if (!file)
            return fail(files.Code(Z[i]), files.Message(Z[i]));
        if (static_cast<int>(file->ScatteringFunction.size()) != nX ||
            static_cast<int>(file->FormFactor.size()) != nX)
            return fail(GlecsGridMismatch, "Scattering data file " +
                                               (files.Folder() / GlecsFileName(Z[i])).string() +
                                               ": its grids do not have the point count of hydrogen's file");
        e.Z = Z[i];
        e.A = A[i];
        e.MassFraction = w[i];
        e.Binding = file->ShellBinding;
        e.Sampler = file->ShellSampler;
        e.LogS.resize(static_cast<std::size_t>(nX));
        for (std::size_t k = 0; k < e.LogS.size(); ++k)
            e.LogS[k] = std::log10(file->ScatteringFunction[k]);
        for (const std::vector<double>& profile : file->ComptonProfiles)
            e.ProfileCdf.push_back(CumulativeIntegral(FP, file->MomentumGrid, profile));
        std::vector<double> g(static_cast<std::size_t>(nX));
        for (std::size_t k = 0; k < g.size(); ++k)
            g[k] = FX[k] * file->FormFactor[k] * file->FormFactor[k];
        e.RayleighCdf = CumulativeIntegral(FX, FX, g, &e.RayleighIntegral);
        e.LogRayleighCdf.resize(e.RayleighCdf.size());
        for (std::size_t k = 0; k < e.RayleighCdf.size(); ++k)
            e.LogRayleighCdf[k] = std::log10(e.RayleighCdf[k]);
        e.RayleighIntegral *= static_cast<double>(Z[i]) * Z[i]; // the files hold F / Z
        e.RayleighWeight = A[i] > 0.0 ? w[i] / A[i] * e.RayleighIntegral : 0.0;
        BuildRayleighMoments(e);
        BuildSamplingAids(e);
        constexpr int decades = 6; // ComptonTableFirst to ComptonTableLast
        e.LogComptonIntegral.resize(decades * ComptonTablePerDecade + 1);
        for (std::size_t k = 0; k < e.LogComptonIntegral.size(); ++k) {
            const double energy =
                ComptonTableFirst * std::pow(10.0, static_cast<double>(k) / ComptonTablePerDecade);
            e.LogComptonIntegral[k] = std::log10(ComptonQuadrature(e, energy));
        }
    }
    // 6. The choice of the element a Compton scattering strikes.
    BuildElementChoice(A, w, incoherent);
    return true;
}

void GLECS_MATERIAL::BuildElementChoice(std::span<const double> A, std::span<const double> w,
                                        const IncoherentPart& incoherent)
{
    const std::size_t n = FElements.size();
    if (n <= 1)
        return; // one element takes every scattering: no table, no draw
    const auto index = [](double E) { return std::bit_cast<std::uint64_t>(E) >> ChoiceShift; };
    FChoiceFirst = index(ComptonTableFirst);
    FChoiceIntervals = index(ComptonTableLast) + 1 - FChoiceFirst; // the last node at or above it
    FChoiceTable.assign((FChoiceIntervals + 1) * n, 0.0);
    for (std::uint64_t k = 0; k <= FChoiceIntervals; ++k) {
        const double energy = std::bit_cast<double>((FChoiceFirst + k) << ChoiceShift);
        double* cumulated = FChoiceTable.data() + k * n;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const Element& e = FElements[i];
            double part = 0.0;
            if (e.Z != 0 && A[i] > 0.0) { // elements without data are never chosen
                const int element = static_cast<int>(i);
                part = incoherent ? incoherent(element, energy) : w[i] / A[i] * e.Z * ComptonIntegral(element, energy);
            }
            if (std::isfinite(part) && part > 0.0)
                sum += part;
            cumulated[i] = sum;
        }
        if (sum > 0.0)
            for (std::size_t i = 0; i < n; ++i)
                cumulated[i] /= sum; // the last one exactly 1
    }
}

double GLECS_MATERIAL::ComptonQuadrature(const Element& e, double energy) const
{
    // With c = 1 - 2 (x / xMax)^2 the integral over the cosine is the one over the momentum transfer
    // x from 0 to xMax of KN(c) S(x) 4 x / xMax^2. The lookup holds S at its first value below the
    // grid, goes as a power of x between grid points and holds the last value beyond the grid: the
    // pieces are the span below the grid (in x), the grid's intervals and doublings of x beyond it
    // (in ln x), each smooth enough for eight Gauss-Legendre points.
    static constexpr double Node[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                       0.9602898564975363};
    static constexpr double Weight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                         0.1012285362903763};
    const double E = energy * 0.001, k = E / ElectronMass, xMax = E / HC;
    const auto integrand = [&](double x) {
        const double r = x / xMax;
        return KleinNishina(k, 1.0 - 2.0 * r * r) * LogGridLookup(e.LogS, x) * 4.0 * r / xMax;
    };
    const auto linear = [&](double a, double b) {
        const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
        double sum = 0.0;
        for (int n = 0; n < 4; ++n)
            sum += Weight[n] * (integrand(mid - half * Node[n]) + integrand(mid + half * Node[n]));
        return sum * half;
    };
    const auto logarithmic = [&](double a, double b) {
        const double mid = 0.5 * std::log(a * b), half = 0.5 * std::log(b / a);
        double sum = 0.0;
        for (int n = 0; n < 4; ++n)
            for (const double u : {mid - half * Node[n], mid + half * Node[n]}) {
                const double x = std::exp(u);
                sum += Weight[n] * integrand(x) * x;
            }
        return sum * half;
    };
    double from = std::min(FX[0], xMax);
    double sum = linear(0.0, from);
    for (std::size_t j = 1; from < xMax; ++j) {
        const double to = std::min(j < FX.size() ? FX[j] : 2.0 * from, xMax);
        if (to > from)
            sum += logarithmic(from, to);
        from = to;
    }
    return sum;
}

void GLECS_MATERIAL::BuildRayleighMoments(Element& e) const
{
    // Over an interval where C = C0 (x / x0)^s, the integral of x^k dC is s / (s + k) times the
    // difference of C x^k between its ends; below the grid s = 2.
    const std::vector<double>& C = e.RayleighCdf;
    const std::size_t n = C.size();
    e.RayleighMoment2.assign(n, 0.0);
    e.RayleighMoment4.assign(n, 0.0);
    const double x2 = FX[0] * FX[0];
    e.RayleighMoment2[0] = 0.5 * C[0] * x2;
    e.RayleighMoment4[0] = C[0] * x2 * x2 / 3.0;
    for (std::size_t k = 1; k < n; ++k) {
        const double s = C[k] > C[k - 1] && C[k - 1] > 0.0
                             ? (e.LogRayleighCdf[k] - e.LogRayleighCdf[k - 1]) / (FLogX[k] - FLogX[k - 1])
                             : 0.0;
        const double a2 = FX[k - 1] * FX[k - 1], b2 = FX[k] * FX[k];
        e.RayleighMoment2[k] = e.RayleighMoment2[k - 1] + s / (s + 2.0) * (C[k] * b2 - C[k - 1] * a2);
        e.RayleighMoment4[k] =
            e.RayleighMoment4[k - 1] + s / (s + 4.0) * (C[k] * b2 * b2 - C[k - 1] * a2 * a2);
    }
}

void GLECS_MATERIAL::BuildSamplingAids(Element& e) const
{
    // The lookup interpolates log10 S linearly between grid points and holds the end values outside
    // the grid, so over a range of x it lies between its values at the range's ends and at the grid
    // points inside; the margins cover the rounding of the interpolation and of x.
    constexpr double Margin = 1e-12;
    const std::size_t n = e.LogS.size();
    e.SBounds.assign(static_cast<std::size_t>(FSquareBins), Element::Bounds{});
    if (n != 0) {
        std::size_t k = 0; // the first grid point not below the bin's start
        for (std::int64_t b = 0; b < FSquareBins; ++b) {
            const auto edge = [&](std::int64_t bin) {
                return std::sqrt(std::bit_cast<double>(static_cast<std::uint64_t>(FSquareBinFirst + bin)
                                                       << SquareBinShift));
            };
            const double from = edge(b), to = edge(b + 1);
            double low = std::min(LogGridLookup(e.LogS, from), LogGridLookup(e.LogS, to));
            double high = std::max(LogGridLookup(e.LogS, from), LogGridLookup(e.LogS, to));
            while (k < n && FX[k] < from)
                ++k;
            for (std::size_t j = k; j < n && FX[j] <= to; ++j) {
                low = std::min(low, LogGridLookup(e.LogS, FX[j]));
                high = std::max(high, LogGridLookup(e.LogS, FX[j]));
            }
            // Bin 0 holds every x below the grid, the last bin every x beyond it: the end values.
            if (b == 0) {
                low = std::min(low, LogGridLookup(e.LogS, 0.0));
                high = std::max(high, LogGridLookup(e.LogS, 0.0));
            }
            if (b == FSquareBins - 1) {
                low = std::min(low, LogGridLookup(e.LogS, FX[n - 1]));
                high = std::max(high, LogGridLookup(e.LogS, FX[n - 1]));
            }
            e.SBounds[static_cast<std::size_t>(b)] = {low * (1.0 - Margin), high * (1.0 + Margin)};
        }
    }

    e.RayleighGuide = GuidedSearch(e.RayleighCdf);

    // The segments of the shell and momentum draw. A shell of no share is never chosen and has none.
    // Below the profile's first point the first interval's line goes on, and the shell's last
    // segment reaches the end of its share: the profile's first and last intervals extended.
    e.MomentumEnd.clear();
    e.MomentumSegments.clear();
    for (std::size_t s = 0; s < e.Sampler.size() && s < e.ProfileCdf.size(); ++s) {
        const double start = s == 0 ? 0.0 : e.Sampler[s - 1], width = e.Sampler[s] - start;
        const std::vector<double>& cdf = e.ProfileCdf[s];
        if (!(width > 0.0) || cdf.size() < 2)
            continue;
        const auto slope = [&](std::size_t i) {
            return (FP[i] - FP[i - 1]) / (cdf[i] - cdf[i - 1]) / width * FineStructure;
        };
        const auto at = [&](double c) { return std::min(start + width * c, e.Sampler[s]); };
        const auto add = [&](double end, double reference, double momentum, double rise) {
            e.MomentumEnd.push_back(end);
            e.MomentumSegments.push_back({reference, momentum, rise, static_cast<int>(s)});
        };
        if (cdf[0] > 0.0) {
            if (cdf[1] > cdf[0])
                add(at(cdf[0]), at(cdf[0]), FP[0] * FineStructure, slope(1));
            else
                add(at(cdf[0]), 0.0, 0.5 * (FP[0] + FP[1]) * FineStructure, 0.0);
        }
        for (std::size_t i = 1; i < cdf.size(); ++i)
            if (cdf[i] > cdf[i - 1])
                add(at(cdf[i]), at(cdf[i - 1]), FP[i - 1] * FineStructure, slope(i));
        if (!e.MomentumSegments.empty() && e.MomentumSegments.back().Shell == static_cast<int>(s))
            e.MomentumEnd.back() = e.Sampler[s];
    }
    if (!e.MomentumEnd.empty())
        e.MomentumEnd.back() = std::numeric_limits<double>::infinity(); // every search ends
    // About four bins a segment: the search from the guide's start mostly takes one step.
    e.MomentumGuide = GuidedSearch(e.MomentumEnd, static_cast<int>(std::min<std::size_t>(4 * e.MomentumEnd.size(), 16384)));
}

} // namespace transport
