#include "ResponseResults.h"

#include "ResponseFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace response {

namespace {

double Precision(double count)
{
    return count > 0.0 ? 100.0 / std::sqrt(count) : 0.0;
}

using Coefficients = std::array<double, FitCoefficients>;

// Fewer channels than this are fitted and evaluated on the calling thread: the whole result then takes
// some tens of microseconds, less than handing it to the workers and back costs.
constexpr std::size_t ParallelChannels = 16384;

// Runs task(i) for i < count: on the pool's workers when there is one, else one after another.
void ForEach(transport::WorkerPool* pool, int count, const std::function<void(int)>& task)
{
    if (pool)
        pool->For(count, task);
    else
        for (int i = 0; i < count; ++i)
            task(i);
}

} // namespace

void DetachArrays(ResponseResult& result)
{
    result.LastChannel = -1;
    result.ChannelEnergy = nullptr;
    result.Spectrum = nullptr;
    result.ContinuumFit = nullptr;
    result.BackscatterFit = nullptr;
}

namespace {

// Region plans of the fits beyond this many points keep no table of powers (8 bytes a power): larger
// tables would not stay in the caches, and such grids are fitted on the workers.
constexpr std::size_t PowerTableBudget = std::size_t{1} << 18;

// Makes the arrays fit the tally's grid: sizes, channel energies, region shapes and power tables,
// kept while the grid stays the same.
void FitArraysToGrid(const ResponseTally& tally, ResultArrays& arrays)
{
    const auto un = static_cast<std::size_t>(tally.Channels());
    const double w = tally.Width(), E0 = tally.E0();
    if (arrays.GridWidth == w && arrays.GridE0 == E0 && arrays.ChannelEnergy.size() == un)
        return;
    arrays.GridWidth = 0.0; // until complete
    for (std::vector<double>* v : {&arrays.ChannelEnergy, &arrays.Spectrum, &arrays.ContinuumFit,
                                   &arrays.BackscatterFit, &arrays.Density, &arrays.BackscatterDensity})
        v->assign(un, 0.0);
    for (std::size_t k = 0; k < un; ++k)
        arrays.ChannelEnergy[k] = (static_cast<double>(k) + 0.5) * w;
    const auto continuumBounds = fit::ContinuumBoundaries(E0);
    const auto backscatterBounds = fit::BackscatterBoundaries(E0);
    std::size_t powers = 0;
    for (int r = 0; r < ContinuumRegions + BackscatterRegions; ++r) {
        const auto j = static_cast<std::size_t>(r < ContinuumRegions ? r : r - ContinuumRegions);
        fit::RegionPlan& shape = arrays.Shapes[static_cast<std::size_t>(r)];
        shape = r < ContinuumRegions
                    ? fit::ShapeRegion(continuumBounds[j], continuumBounds[j + 1], w, static_cast<int>(un))
                    : fit::ShapeRegion(backscatterBounds[j], backscatterBounds[j + 1], w, static_cast<int>(un));
        powers += static_cast<std::size_t>(shape.M) * static_cast<std::size_t>(2 * shape.K);
    }
    for (int r = 0; r < ContinuumRegions + BackscatterRegions; ++r) {
        const auto at = static_cast<std::size_t>(r);
        arrays.Powers[at] = powers <= PowerTableBudget ? fit::Powers(arrays.Shapes[at]) : fit::PowerTable{};
    }
    arrays.GridE0 = E0;
    arrays.GridWidth = w;
}

} // namespace

void ComputeResult(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                   ResponseResult& result, transport::WorkerPool* pool)
{
    const int n = tally.Channels();
    const auto un = static_cast<std::size_t>(n);
    const double w = tally.Width();
    const double E0 = tally.E0();
    const std::span<const double> counts = tally.Counts();
    const std::span<const double> backscatter = tally.BackscatterCounts();
    // Per history emitted into the cone, times the share of the full sphere the cone holds.
    const double perPhoton = N > 0.0 ? (1.0 - C) / N * 0.5 : 0.0;
    if (un < ParallelChannels)
        pool = nullptr;
    FitArraysToGrid(tally, arrays);

    // 1. The continuum as an efficiency density per MeV.
    for (std::size_t k = 0; k < un; ++k)
        arrays.Spectrum[k] = perPhoton * counts[k] / w;

    // 2-3. Peaks.
    const double c511 = tally.WindowCounts(ResponseTally::Window511);
    const double cDep = tally.WindowCounts(ResponseTally::WindowDoubleEscape);
    const double cSep = tally.WindowCounts(ResponseTally::WindowSingleEscape);
    const double cFep = tally.WindowCounts(ResponseTally::WindowFullEnergy);
    result.Point.FepEfficiency = perPhoton * cFep;
    result.Point.SepEfficiency = perPhoton * cSep;
    result.Point.DepEfficiency = perPhoton * cDep;
    result.Point.AnnihilationEfficiency = perPhoton * c511;
    result.Point.FepPrecision = Precision(cFep);
    result.Point.SepPrecision = Precision(cSep);
    result.Point.DepPrecision = Precision(cDep);
    result.Point.AnnihilationPrecision = Precision(c511);

    // 4. X-ray escape peaks; entries beyond the lines of this crystal are cleared so that nothing of
    // an earlier calculation remains in the stored block.
    const int lines = tally.XRayLines();
    result.Point.XepCount = lines;
    result.Point.Padding0 = 0;
    double T = 0.0;
    for (int i = 0; i < MaxXRayEscapeLines; ++i) {
        const bool used = i < lines;
        const double c = used ? tally.WindowCounts(ResponseTally::FirstXRayWindow + i) : 0.0;
        result.Point.XepEnergy[i] = used ? tally.XRayEscapeEnergies()[static_cast<std::size_t>(i)] : 0.0;
        result.Point.XepEfficiency[i] = perPhoton * c;
        result.Point.XepPrecision[i] = Precision(c);
        result.Point.XepFraction[i] = 0.0;
        T += c;
    }
    result.Point.XepTotalPrecision = Precision(T);
    result.Point.XepTotalEfficiency = perPhoton * T;

    // 5. Precision of the whole continuum (the tally keeps the sums of its whole counts).
    const double sumCounts = tally.ContinuumTotal(), sumBackscatter = tally.BackscatterTotal();
    result.TotalPrecision = sumCounts > 0.0 ? 100.0 * std::sqrt(1.0 / sumCounts) : 0.0;

    // 6-7. The normalising count and the fractions.
    const double S = sumCounts - sumBackscatter + T + c511 + cDep + cSep + cFep - tally.IndirectPeakCounts();
    result.Point.XepTotalFraction = 0.0;
    if (S != 0.0) {
        result.Point.FepFraction = cFep / S;
        result.Point.SepFraction = cSep / S;
        result.Point.DepFraction = cDep / S;
        result.Point.AnnihilationFraction = c511 / S;
        for (int i = 0; i < lines; ++i) {
            result.Point.XepFraction[i] = tally.WindowCounts(ResponseTally::FirstXRayWindow + i) / S;
            result.Point.XepTotalFraction += result.Point.XepFraction[i];
        }
    } else {
        result.Point.FepFraction = result.Point.SepFraction = result.Point.DepFraction =
            result.Point.AnnihilationFraction = 0.0;
    }

    // 8-9. Continuum and backscatter fits, only from ContinuumEmin on (the continuum is tallied below
    // it too, for the normalising count).
    std::array<Coefficients, ContinuumRegions> continuum{};
    std::array<Coefficients, BackscatterRegions> back{};
    std::fill(std::begin(result.RegionPrecision), std::end(result.RegionPrecision), 0.0);
    const auto continuumBounds = fit::ContinuumBoundaries(E0);
    const auto backscatterBounds = fit::BackscatterBoundaries(E0);
    // The regions are fitted independently of each other, and the sums of a region's points split
    // into pieces: on the workers of the calculation, so that the fits of every call hold them up as
    // little as possible. The pieces of a region are added in their order, so the result does not
    // depend on the workers.
    const bool fitted = E0 >= tally.Thresholds().ContinuumEmin;
    if (fitted) {
        constexpr int Regions = ContinuumRegions + BackscatterRegions;
        constexpr int PiecePoints = 128;
        const fit::FitInput continuumInput{arrays.Density, counts, S, w};
        const fit::FitInput backscatterInput{arrays.BackscatterDensity, backscatter, S, w};
        const auto input = [&](int region) -> const fit::FitInput& {
            return region < ContinuumRegions ? continuumInput : backscatterInput;
        };
        std::array<fit::RegionPlan, Regions> plans = arrays.Shapes;
        // The normalised densities (0 while nothing is counted) of a region's channels, for the sums
        // and the mean that read them; the sums from a table of powers form them as they go.
        const auto fillDensity = [&](int r) {
            const fit::RegionPlan& plan = plans[static_cast<std::size_t>(r)];
            std::vector<double>& density = r < ContinuumRegions ? arrays.Density : arrays.BackscatterDensity;
            const std::span<const double> c = input(r).Counts;
            const auto to = std::min(un, static_cast<std::size_t>(plan.Lo) + static_cast<std::size_t>(plan.M));
            for (auto k = std::min(static_cast<std::size_t>(plan.Lo), un - 1); k < to; ++k)
                density[k] = S != 0.0 ? c[k] / S / w : 0.0;
        };
        for (int r = 0; r < Regions; ++r) {
            const auto at = static_cast<std::size_t>(r);
            fit::RegionPlan& plan = plans[at];
            plan.Precision = fit::RegionPrecision(plan, input(r).Counts);
            if (plan.M > 0 && (plan.K < 2 || arrays.Powers[at].Stride == 0))
                fillDensity(r);
        }
        // The sums of a region piece by piece, the pieces added in their order.
        const auto addPiece = [&](int r, int from, fit::RegionSums& sums) {
            const auto at = static_cast<std::size_t>(r);
            const int to = std::min(from + PiecePoints, plans[at].M);
            if (arrays.Powers[at].Stride > 0)
                fit::AddRegionSums(plans[at], arrays.Powers[at], input(r), from, to, sums);
            else
                fit::AddRegionSums(plans[at], input(r), from, to, sums);
        };
        const auto addUp = [](fit::RegionSums& total, const fit::RegionSums& piece) {
            for (std::size_t m = 0; m < total.Moments.size(); ++m)
                total.Moments[m] += piece.Moments[m];
            for (std::size_t m = 0; m < total.Rhs.size(); ++m)
                total.Rhs[m] += piece.Rhs[m];
        };
        std::array<fit::RegionSums, Regions> sums{};
        if (pool) {
            struct Piece
            {
                int Region, From;
            };
            std::vector<Piece> pieces;
            for (int r = 0; r < Regions; ++r)
                for (int from = 0; from < plans[static_cast<std::size_t>(r)].M; from += PiecePoints)
                    pieces.push_back({r, from});
            std::vector<fit::RegionSums> partial(pieces.size());
            ForEach(pool, static_cast<int>(pieces.size()), [&](int i) {
                const Piece& piece = pieces[static_cast<std::size_t>(i)];
                addPiece(piece.Region, piece.From, partial[static_cast<std::size_t>(i)]);
            });
            for (std::size_t i = 0; i < pieces.size(); ++i)
                addUp(sums[static_cast<std::size_t>(pieces[i].Region)], partial[i]);
        } else {
            for (int r = 0; r < Regions; ++r)
                for (int from = 0; from < plans[static_cast<std::size_t>(r)].M; from += PiecePoints) {
                    fit::RegionSums piece;
                    addPiece(r, from, piece);
                    addUp(sums[static_cast<std::size_t>(r)], piece);
                }
        }
        for (int r = 0; r < Regions; ++r) {
            const auto at = static_cast<std::size_t>(r);
            fit::RegionFit f = fit::SolveRegion(plans[at], sums[at], input(r));
            if (f.FellBackToMean && arrays.Powers[at].Stride > 0) {
                fillDensity(r); // the mean reads them
                f = fit::SolveRegion(plans[at], sums[at], input(r));
            }
            if (r < ContinuumRegions) {
                continuum[at] = f.Coefficients;
                result.RegionPrecision[r] = f.Precision;
            } else {
                back[at - ContinuumRegions] = f.Coefficients;
            }
        }
    }
    for (int j = 0; j < ContinuumRegions; ++j)
        std::copy(continuum[static_cast<std::size_t>(j)].begin(),
                  continuum[static_cast<std::size_t>(j)].end(), result.Point.ContinuumCoefficients[j]);
    for (int j = 0; j < BackscatterRegions; ++j)
        std::copy(back[static_cast<std::size_t>(j)].begin(), back[static_cast<std::size_t>(j)].end(),
                  result.Point.BackscatterCoefficients[j]);

    // 10. The fitted curves channel by channel, in the unit of the spectrum (0 where nothing was fitted).
    const double scale = perPhoton * S / w;
    constexpr std::size_t PieceChannels = 256;
    const int pieces = fitted ? static_cast<int>((un + PieceChannels - 1) / PieceChannels) : 0;
    if (!fitted) {
        std::fill(arrays.ContinuumFit.begin(), arrays.ContinuumFit.end(), 0.0);
        std::fill(arrays.BackscatterFit.begin(), arrays.BackscatterFit.end(), 0.0);
    }
    ForEach(pool, 2 * pieces, [&](int i) {
        const bool first = i < pieces;
        const std::size_t from = static_cast<std::size_t>(first ? i : i - pieces) * PieceChannels;
        const std::size_t to = std::min(un, from + PieceChannels);
        std::vector<double>& out = first ? arrays.ContinuumFit : arrays.BackscatterFit;
        if (first)
            fit::EvaluateCurve(continuumBounds, continuum, w, out, from, to);
        else
            fit::EvaluateCurve(backscatterBounds, back, w, out, from, to);
        for (std::size_t k = from; k < to; ++k)
            out[k] *= scale;
    });

    // 11.
    result.LastChannel = n - 1;
    result.ChannelEnergy = arrays.ChannelEnergy.data();
    result.Spectrum = arrays.Spectrum.data();
    result.ContinuumFit = arrays.ContinuumFit.data();
    result.BackscatterFit = arrays.BackscatterFit.data();
}

} // namespace response
