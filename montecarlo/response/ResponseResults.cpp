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

    arrays.ChannelEnergy.assign(un, 0.0);
    arrays.Spectrum.assign(un, 0.0);
    arrays.ContinuumFit.assign(un, 0.0);
    arrays.BackscatterFit.assign(un, 0.0);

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

    // 5. Precision of the whole continuum.
    double sumCounts = 0.0, sumBackscatter = 0.0;
    for (std::size_t k = 0; k < un; ++k) {
        sumCounts += counts[k];
        sumBackscatter += backscatter[k];
    }
    result.TotalPrecision = sumCounts > 0.0 ? 100.0 * std::sqrt(1.0 / sumCounts) : 0.0;

    // 6-7. The normalising count and the fractions.
    const double S = sumCounts - sumBackscatter + T + c511 + cDep + cSep + cFep - tally.IndirectPeakCounts();
    std::vector<double> density(un, 0.0), backscatterDensity(un, 0.0);
    result.Point.XepTotalFraction = 0.0;
    if (S != 0.0) {
        for (std::size_t k = 0; k < un; ++k) {
            density[k] = counts[k] / S / w;
            backscatterDensity[k] = backscatter[k] / S / w;
        }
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
    if (E0 >= tally.Thresholds().ContinuumEmin) {
        constexpr int Regions = ContinuumRegions + BackscatterRegions;
        constexpr int PiecePoints = 128;
        const fit::FitInput continuumInput{density, counts, S, w};
        const fit::FitInput backscatterInput{backscatterDensity, backscatter, S, w};
        const auto input = [&](int region) -> const fit::FitInput& {
            return region < ContinuumRegions ? continuumInput : backscatterInput;
        };
        std::array<fit::RegionPlan, Regions> plans;
        for (int r = 0; r < Regions; ++r) {
            const auto j = static_cast<std::size_t>(r < ContinuumRegions ? r : r - ContinuumRegions);
            plans[static_cast<std::size_t>(r)] =
                r < ContinuumRegions ? fit::PlanRegion(continuumBounds[j], continuumBounds[j + 1], continuumInput)
                                     : fit::PlanRegion(backscatterBounds[j], backscatterBounds[j + 1], backscatterInput);
        }
        struct Piece
        {
            int Region, From, To;
        };
        std::vector<Piece> pieces;
        for (int r = 0; r < Regions; ++r)
            for (int from = 0; from < plans[static_cast<std::size_t>(r)].M; from += PiecePoints)
                pieces.push_back({r, from, std::min(from + PiecePoints, plans[static_cast<std::size_t>(r)].M)});
        std::vector<fit::RegionSums> partial(pieces.size());
        ForEach(pool, static_cast<int>(pieces.size()), [&](int i) {
            const Piece& piece = pieces[static_cast<std::size_t>(i)];
            fit::AddRegionSums(plans[static_cast<std::size_t>(piece.Region)], input(piece.Region), piece.From,
                               piece.To, partial[static_cast<std::size_t>(i)]);
        });
        std::array<fit::RegionSums, Regions> sums{};
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            fit::RegionSums& total = sums[static_cast<std::size_t>(pieces[i].Region)];
            for (std::size_t m = 0; m < total.Moments.size(); ++m)
                total.Moments[m] += partial[i].Moments[m];
            for (std::size_t m = 0; m < total.Rhs.size(); ++m)
                total.Rhs[m] += partial[i].Rhs[m];
        }
        for (int r = 0; r < Regions; ++r) {
            const auto at = static_cast<std::size_t>(r);
            const fit::RegionFit f = fit::SolveRegion(plans[at], sums[at], input(r));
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

    // 10. The fitted curves channel by channel, in the unit of the spectrum.
    for (std::size_t k = 0; k < un; ++k)
        arrays.ChannelEnergy[k] = (static_cast<double>(k) + 0.5) * w;
    const double scale = perPhoton * S / w;
    constexpr std::size_t PieceChannels = 256;
    const int pieces = static_cast<int>((un + PieceChannels - 1) / PieceChannels);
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
