#include "ResponseResults.h"

#include "ResponseFit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace response {

namespace {

double Precision(double count)
{
    return count > 0.0 ? 100.0 / std::sqrt(count) : 0.0;
}

using Coefficients = std::array<double, FitCoefficients>;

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

namespace {

constexpr int PiecePoints = 128;    // points of a region's piece of sums: fixed, the order of the sums
constexpr int SpectrumChannels = 256; // channels of a piece of the spectrum
constexpr int CurveChannels = 128;    // channels of a piece of a fitted curve

} // namespace

void ResultStages::Begin(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                         ResponseResult& result)
{
    // Only what the pieces need: the threads that compute them wait for it. The point block is a
    // piece of its own.
    FTally = &tally;
    FArrays = &arrays;
    FResult = &result;
    const int n = tally.Channels();
    const auto un = static_cast<std::size_t>(n);
    const double w = tally.Width();
    const double E0 = tally.E0();
    // Per history emitted into the cone, times the share of the full sphere the cone holds.
    FPerPhoton = N > 0.0 ? (1.0 - C) / N * 0.5 : 0.0;
    FitArraysToGrid(tally, arrays);

    // 6. The normalising count (the tally keeps the sums of its whole counts).
    double T = 0.0;
    for (int i = 0; i < tally.XRayLines(); ++i)
        T += tally.WindowCounts(ResponseTally::FirstXRayWindow + i);
    const double S = tally.ContinuumTotal() - tally.BackscatterTotal() + T +
                     tally.WindowCounts(ResponseTally::Window511) +
                     tally.WindowCounts(ResponseTally::WindowDoubleEscape) +
                     tally.WindowCounts(ResponseTally::WindowSingleEscape) +
                     tally.WindowCounts(ResponseTally::WindowFullEnergy) - tally.IndirectPeakCounts();
    FS = S;
    FScale = FPerPhoton * S / w;

    // 8-9. Continuum and backscatter fits, only from ContinuumEmin on (the continuum is tallied below
    // it too, for the normalising count). The regions are fitted independently of each other, and
    // the sums of a region's points split into pieces.
    const bool fitted = E0 >= tally.Thresholds().ContinuumEmin;
    FContinuumInput = {arrays.Density, tally.Counts(), S, w};
    FBackscatterInput = {arrays.BackscatterDensity, tally.BackscatterCounts(), S, w};
    if (++FRound == 0 || FOpen || FPlanE0 != E0 || FPlanWidth != w || FPlanChannels != n || FFitted != fitted ||
        FPieces.empty())
        PlanPieces(n, w, E0, fitted);
    FOpen = true;
    FFinishedTarget += static_cast<std::uint64_t>(Pieces() + Curves());
    if (!FFitted) {
        FContinuum = {};
        FBackscatter = {};
        std::fill(std::begin(result.RegionPrecision), std::end(result.RegionPrecision), 0.0);
        return;
    }
    // Every region is solved below or by its last piece, which sets its coefficients and precision.
    for (int r = 0; r < Regions; ++r) {
        const auto at = static_cast<std::size_t>(r);
        const fit::RegionPlan& plan = FPlans[at];
        // The normalised densities (0 while nothing is counted) of the channels of a region whose
        // sums or mean read them; the sums from a table of powers form them as they go.
        if (plan.M > 0 && (plan.K < 2 || arrays.Powers[at].Stride == 0)) {
            std::vector<double>& density = r < ContinuumRegions ? arrays.Density : arrays.BackscatterDensity;
            const std::span<const double> c = Input(r).Counts;
            const auto to = std::min(un, static_cast<std::size_t>(plan.Lo) + static_cast<std::size_t>(plan.M));
            for (auto k = std::min(static_cast<std::size_t>(plan.Lo), un - 1); k < to; ++k)
                density[k] = S != 0.0 ? c[k] / S / w : 0.0;
        }
        FRegionTarget[at] += static_cast<std::uint64_t>(FRegionPieces[at]);
    }
    for (int r = 0; r < Regions; ++r)
        if (FRegionPieces[static_cast<std::size_t>(r)] == 0)
            Solve(r); // skipped
}

void ResultStages::PlanPieces(int n, double w, double E0, bool fitted)
{
    FPlanE0 = E0;
    FPlanWidth = w;
    FPlanChannels = n;
    FFitted = fitted;
    // The counts start again (no thread is in the stages while a call plans).
    FRound = 1;
    FOpen = false;
    FRegionTarget = {};
    for (RegionState& region : FRegions) {
        region.Formed.store(0, std::memory_order_relaxed);
        region.Solved.store(0, std::memory_order_relaxed);
    }
    FFinished.store(0, std::memory_order_relaxed);
    FFinishedTarget = 0;
    FContinuumBounds = fit::ContinuumBoundaries(E0);
    FBackscatterBounds = fit::BackscatterBoundaries(E0);
    FPieces.clear();
    if (fitted) {
        FPlans = FArrays->Shapes;
        // The regions of the most pieces first: they are solved last, and their curves wait for them.
        std::array<int, Regions> order{};
        for (int r = 0; r < Regions; ++r)
            order[static_cast<std::size_t>(r)] = r;
        const auto pieces = [&](int r) { return (FPlans[static_cast<std::size_t>(r)].M + PiecePoints - 1) / PiecePoints; };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pieces(a) > pieces(b); });
        for (const int r : order) {
            const auto at = static_cast<std::size_t>(r);
            FFirstPiece[at] = Pieces();
            for (int from = 0; from < FPlans[at].M; from += PiecePoints)
                FPieces.push_back({r, from});
            FRegionPieces[at] = Pieces() - FFirstPiece[at];
        }
        FPartial.resize(FPieces.size());
    }
    // The spectrum's pieces and the point block last: the regions, which wait for all their pieces,
    // start first.
    for (int k = 0; k < n; k += SpectrumChannels)
        FPieces.push_back({SpectrumPiece, k});
    FPieces.push_back({PointPiece, 0});
    PlanCurves(n, w);
    FTaken = std::make_unique<Claim[]>(static_cast<std::size_t>(Pieces() + Curves()));
}

void ResultStages::Point()
{
    const ResponseTally& tally = *FTally;
    ResponseResult& result = *FResult;
    const double perPhoton = FPerPhoton, S = FS;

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
    // The peak's events that S leaves out (step 6), as a share of the peak.
    result.FepOutsideShare = cFep > 0.0 ? tally.IndirectFullEnergyCounts() / cFep : 0.0;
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
    const double sumCounts = tally.ContinuumTotal();
    result.TotalPrecision = sumCounts > 0.0 ? 100.0 * std::sqrt(1.0 / sumCounts) : 0.0;

    // 7. The fractions of the normalising count.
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
}

void ResultStages::PlanCurves(int n, double w)
{
    FCurvePieces.clear();
    FFirstCurve = {};
    FRegionCurves = {};
    if (!FFitted)
        return;
    // The channels whose centres (k + 0.5) w lie below b: a first part of the channels, as the curves
    // assign a channel to the first region whose upper boundary exceeds its centre.
    const auto below = [n, w](double b) {
        const double guess = std::clamp(std::ceil(b / w - 0.5), 0.0, static_cast<double>(n));
        int k = static_cast<int>(guess);
        while (k > 0 && (static_cast<double>(k - 1) + 0.5) * w >= b)
            --k;
        while (k < n && (static_cast<double>(k) + 0.5) * w < b)
            ++k;
        return k;
    };
    const auto plan = [&](std::span<const double> bounds, int firstRegion) {
        const int regions = static_cast<int>(bounds.size()) - 1;
        int from = 0;
        for (int j = 0; j < regions; ++j) {
            const auto at = static_cast<std::size_t>(firstRegion + j);
            FFirstCurve[at] = Curves();
            const int to = j + 1 < regions ? std::max(from, below(bounds[static_cast<std::size_t>(j + 1)])) : n;
            for (int k = from; k < to; k += CurveChannels)
                FCurvePieces.push_back({firstRegion + j, k, std::min(to, k + CurveChannels)});
            FRegionCurves[at] = Curves() - FFirstCurve[at];
            from = to;
        }
    };
    plan(FContinuumBounds, 0);
    plan(FBackscatterBounds, ContinuumRegions);
}

bool ResultStages::Take(int item)
{
    std::atomic<std::uint32_t>& taken = FTaken[static_cast<std::size_t>(item)].Taken;
    return taken.load(std::memory_order_relaxed) != FRound && taken.exchange(FRound, std::memory_order_acquire) != FRound;
}

bool ResultStages::DrawCurve(int c)
{
    if (!Take(Pieces() + c))
        return false;
    Curve(c);
    return true;
}

void ResultStages::Help(int worker, int workers)
{
    const std::uint32_t round = FRound;
    // Each worker first takes its own pieces, the same at every call (every workers-th from its
    // number on), then any left: the tables of powers and the channels a piece reads and writes
    // then stay in the cache of one core from call to call instead of moving between the cores.
    const int pieces = Pieces(), curves = Curves();
    int done = 0; // counted once on leaving, so that the threads rarely change the same cache line
    for (int pass = 0; pass < 2; ++pass)
        for (int i = pass == 0 ? worker : 0; i < pieces; i += pass == 0 ? workers : 1)
            if (Take(i))
                done += Piece(i);
    // The curves of the solved regions, while others are still being solved. A thread that waits for
    // a region sleeps until a region is solved: the thread solving it may have been taken off its
    // core, and one that polled would hold a core it may need.
    const auto solved = [this, round] {
        int n = 0;
        for (const RegionState& region : FRegions)
            n += region.Solved.load(std::memory_order_acquire) == round ? 1 : 0;
        return n;
    };
    for (;;) {
        const int seen = solved();
        bool waiting = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int c = pass == 0 ? worker : 0; c < curves; c += pass == 0 ? workers : 1) {
                // The region first: its line changes once a call, a piece's claim whenever a thread
                // takes it.
                const auto region = static_cast<std::size_t>(FCurvePieces[static_cast<std::size_t>(c)].Region);
                if (FRegions[region].Solved.load(std::memory_order_acquire) != round) {
                    waiting = true;
                    continue;
                }
                if (DrawCurve(c))
                    ++done;
            }
        if (!waiting)
            break;
        FSolvedBell.Wait([&] { return solved() > seen; });
    }
    FFinished.fetch_add(done, std::memory_order_release);
}

int ResultStages::Piece(int i)
{
    const PieceOf piece = FPieces[static_cast<std::size_t>(i)];
    if (piece.Region == PointPiece) {
        Point();
        return 1;
    }
    if (piece.Region == SpectrumPiece) {
        // 1. The continuum as an efficiency density per MeV.
        const std::span<const double> counts = FTally->Counts();
        const double w = FTally->Width(), perPhoton = FPerPhoton;
        const auto to = std::min(counts.size(), static_cast<std::size_t>(piece.From + SpectrumChannels));
        for (auto k = static_cast<std::size_t>(piece.From); k < to; ++k)
            FArrays->Spectrum[k] = perPhoton * counts[k] / w;
        return 1;
    }
    const auto at = static_cast<std::size_t>(piece.Region);
    const fit::RegionPlan& plan = FPlans[at];
    const int to = std::min(piece.From + PiecePoints, plan.M);
    fit::RegionSums& sums = FPartial[static_cast<std::size_t>(i)];
    sums = {};
    if (FArrays->Powers[at].Stride > 0)
        fit::AddRegionSums(plan, FArrays->Powers[at], Input(piece.Region), piece.From, to, sums);
    else
        fit::AddRegionSums(plan, Input(piece.Region), piece.From, to, sums);
    // The thread that completes the region's last piece solves it (and sees every piece's sums), then
    // draws the region's curve pieces that no thread has taken meanwhile.
    if (FRegions[at].Formed.fetch_add(1, std::memory_order_acq_rel) + 1 != FRegionTarget[at])
        return 1;
    Solve(piece.Region);
    int done = 1;
    for (int c = FFirstCurve[at]; c < FFirstCurve[at] + FRegionCurves[at]; ++c)
        if (DrawCurve(c))
            ++done;
    return done;
}

void ResultStages::Solve(int r)
{
    const auto at = static_cast<std::size_t>(r);
    fit::RegionPlan& plan = FPlans[at];
    plan.Precision = fit::RegionPrecision(plan, Input(r).Counts);
    // The pieces added in their order.
    fit::RegionSums sums{};
    for (int p = FFirstPiece[at]; p < FFirstPiece[at] + FRegionPieces[at]; ++p) {
        const fit::RegionSums& piece = FPartial[static_cast<std::size_t>(p)];
        for (std::size_t m = 0; m < sums.Moments.size(); ++m)
            sums.Moments[m] += piece.Moments[m];
        for (std::size_t m = 0; m < sums.Rhs.size(); ++m)
            sums.Rhs[m] += piece.Rhs[m];
    }
    fit::RegionFit f = fit::SolveRegion(plan, sums, Input(r));
    if (f.FellBackToMean && FArrays->Powers[at].Stride > 0) {
        // The mean of the region's densities, which the sums from the table formed as they went.
        const fit::FitInput& input = Input(r);
        const int n = static_cast<int>(input.Counts.size());
        double sum = 0.0;
        for (int p = 0; p < plan.M; ++p) {
            const double c = input.Counts[static_cast<std::size_t>(std::min(plan.Lo + p, n - 1))];
            sum += input.S != 0.0 ? c / input.S / input.Width : 0.0;
        }
        f.Coefficients[0] = sum / plan.M;
    }
    if (r < ContinuumRegions) {
        FContinuum[at] = f.Coefficients;
        FResult->RegionPrecision[r] = f.Precision;
    } else {
        FBackscatter[at - ContinuumRegions] = f.Coefficients;
    }
    FRegions[at].Solved.store(FRound, std::memory_order_release);
    FSolvedBell.Ring();
}

void ResultStages::Curve(int i)
{
    // 10. The fitted curves channel by channel, in the unit of the spectrum.
    const CurvePiece& piece = FCurvePieces[static_cast<std::size_t>(i)];
    const bool continuum = piece.Region < ContinuumRegions;
    const double w = FTally->Width();
    std::vector<double>& out = continuum ? FArrays->ContinuumFit : FArrays->BackscatterFit;
    const auto from = static_cast<std::size_t>(piece.From), to = static_cast<std::size_t>(piece.To);
    if (continuum)
        fit::EvaluateCurve(FContinuumBounds, FContinuum, w, out, from, to);
    else
        fit::EvaluateCurve(FBackscatterBounds, FBackscatter, w, out, from, to);
    for (std::size_t k = from; k < to; ++k)
        out[k] *= FScale;
}

void ResultStages::Finish()
{
    FOpen = false;
    ResponseResult& result = *FResult;
    ResultArrays& arrays = *FArrays;
    for (int j = 0; j < ContinuumRegions; ++j)
        std::copy(FContinuum[static_cast<std::size_t>(j)].begin(), FContinuum[static_cast<std::size_t>(j)].end(),
                  result.Point.ContinuumCoefficients[j]);
    for (int j = 0; j < BackscatterRegions; ++j)
        std::copy(FBackscatter[static_cast<std::size_t>(j)].begin(),
                  FBackscatter[static_cast<std::size_t>(j)].end(), result.Point.BackscatterCoefficients[j]);
    if (!FFitted) { // no curves: 0 everywhere
        std::fill(arrays.ContinuumFit.begin(), arrays.ContinuumFit.end(), 0.0);
        std::fill(arrays.BackscatterFit.begin(), arrays.BackscatterFit.end(), 0.0);
    }
    // 11.
    result.LastChannel = FTally->Channels() - 1;
    result.ChannelEnergy = arrays.ChannelEnergy.data();
    result.Spectrum = arrays.Spectrum.data();
    result.ContinuumFit = arrays.ContinuumFit.data();
    result.BackscatterFit = arrays.BackscatterFit.data();
}

void ResultStages::Run(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                       ResponseResult& result, transport::WorkerPool* pool)
{
    Begin(tally, N, C, arrays, result);
    if (pool)
        pool->Share([this, pool](int w) { Help(w, pool->Size()); });
    else
        Help(0, 1);
    Finish();
}

void ComputeResult(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                   ResponseResult& result, transport::WorkerPool* pool)
{
    ResultStages stages;
    stages.Run(tally, N, C, arrays, result, pool);
}

} // namespace response
