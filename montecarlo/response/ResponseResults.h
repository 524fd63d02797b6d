#pragma once
// The result record of a response calculation, computed from the tallies of one source energy.

#include "Response.h"
#include "ResponseFit.h"
#include "ResponseTally.h"

#include "WorkerPool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace response {

// The four channel arrays the result record points to (n doubles each), and what the result keeps
// from call to call for the grid they were made for: the normalised densities, the regions of the
// fits and the powers of their abscissae.
struct ResultArrays
{
    std::vector<double> ChannelEnergy, Spectrum, ContinuumFit, BackscatterFit;

    std::vector<double> Density, BackscatterDensity;
    std::array<fit::RegionPlan, ContinuumRegions + BackscatterRegions> Shapes{};
    std::array<fit::PowerTable, ContinuumRegions + BackscatterRegions> Powers{};
    double GridE0 = 0.0, GridWidth = 0.0; // the grid of the above; Width 0: none yet
};

// The result computed in stages that several threads can share (the workers of a calculation, once
// their histories are done), so that the fits of every call hold the workers up as little as
// possible. Begin, on one thread, computes only what the pieces need (the normalising count) and
// plans the pieces, once per grid; Help, on any number of threads at once, takes pieces until none is
// left: the sums of the fits (the regions of the most pieces first; the thread that completes a
// region's last piece solves the region), the spectrum and the point block, then the pieces of the
// fitted curves, region by region as soon as the region is solved, so that no thread waits for the
// slowest region before it evaluates the curve of another. Once Done(), Finish, on one thread,
// completes the record. The pieces of a region are added in their order whatever threads form them,
// so the result never depends on the threads. Begin allocates only when the grid changes.
class ResultStages
{
public:
    void Begin(const ResponseTally& tally, double N, double C, ResultArrays& arrays, ResponseResult& result);
    // Returns when every piece has been taken (not necessarily finished: see Done). worker (0 ..
    // workers - 1) chooses the pieces it takes first, the same at every call.
    void Help(int worker, int workers);
    bool Done() const { return FFinished.load(std::memory_order_acquire) == FFinishedTarget; }
    void Finish();

    // Every stage on the calling thread, or the pieces on the pool's workers.
    void Run(const ResponseTally& tally, double N, double C, ResultArrays& arrays, ResponseResult& result,
             transport::WorkerPool* pool = nullptr);

    static constexpr int Regions = ContinuumRegions + BackscatterRegions;

private:
    int Pieces() const { return static_cast<int>(FPieces.size()); }
    int Curves() const { return static_cast<int>(FCurvePieces.size()); }
    // Forms piece i; the thread that completes a region's sums solves it and draws its curve pieces
    // at once (no other thread need wait to see it solved). Returns the pieces and curve pieces done.
    int Piece(int i);
    // Claims piece or curve piece `item` for the current round; false when another thread has.
    bool Take(int item);
    // Takes and draws curve piece c unless another thread has; true when this thread drew it.
    bool DrawCurve(int c);
    void Solve(int region);
    void Curve(int i);
    // Plans the pieces for a grid (kept while it stays): those of the sums in FPieces, then the
    // pieces of the fitted curves, each within the channels of one region.
    void PlanPieces(int channels, double w, double E0, bool fitted);
    void PlanCurves(int channels, double w);
    // The point block of the result (a piece).
    void Point();
    const fit::FitInput& Input(int region) const
    {
        return region < ContinuumRegions ? FContinuumInput : FBackscatterInput;
    }

    static constexpr int SpectrumPiece = -1, PointPiece = -2;
    struct PieceOf
    {
        int Region; // or SpectrumPiece, PointPiece
        int From;   // point of the region, or channel of the spectrum
    };
    struct CurvePiece
    {
        int Region;   // the region whose coefficients it evaluates (a backscatter region after the others)
        int From, To; // channels
    };
    // What the threads of a region share, on a cache line of its own. The counts run on from call to
    // call (each call's targets set by Begin), so that no call has to clear what other cores wrote
    // last before the threads can start.
    struct alignas(64) RegionState
    {
        std::atomic<std::uint64_t> Formed{0}; // pieces of sums formed since the plan
        std::atomic<std::uint32_t> Solved{0}; // the round whose coefficients are known
    };
    const ResponseTally* FTally = nullptr;
    ResultArrays* FArrays = nullptr;
    ResponseResult* FResult = nullptr;
    double FPerPhoton = 0.0, FScale = 0.0, FS = 0.0;
    // The grid of the plans (Channels 0: none yet).
    double FPlanE0 = 0.0, FPlanWidth = 0.0;
    int FPlanChannels = 0;
    bool FFitted = false;
    fit::FitInput FContinuumInput, FBackscatterInput;
    std::array<double, ContinuumRegions + 1> FContinuumBounds{};
    std::array<double, BackscatterRegions + 1> FBackscatterBounds{};
    std::array<fit::RegionPlan, Regions> FPlans{};
    std::array<std::array<double, FitCoefficients>, ContinuumRegions> FContinuum{};
    std::array<std::array<double, FitCoefficients>, BackscatterRegions> FBackscatter{};
    std::array<int, Regions> FFirstPiece{}, FRegionPieces{};
    // The round of the current call (from 1; claims and solved regions hold the round they were
    // taken or solved in), the count of formed pieces of each region that completes it, and whether
    // a call began and has not finished (its counts are then unknown: the next call plans afresh).
    std::uint32_t FRound = 0;
    std::array<std::uint64_t, Regions> FRegionTarget{};
    std::uint64_t FFinishedTarget = 0;
    bool FOpen = false;
    std::vector<PieceOf> FPieces;
    std::vector<CurvePiece> FCurvePieces; // by region
    std::array<int, Regions> FFirstCurve{}, FRegionCurves{};
    std::vector<fit::RegionSums> FPartial;
    std::array<RegionState, Regions> FRegions{};
    transport::Doorbell FSolvedBell; // rung when a region is solved
    // Per piece, then per piece of the curves: the round in which a thread took it last. Each on a
    // cache line of its own, so that a worker takes its own pieces without waiting for the line.
    struct alignas(64) Claim
    {
        std::atomic<std::uint32_t> Taken{0};
    };
    std::unique_ptr<Claim[]> FTaken;
    alignas(64) std::atomic<std::uint64_t> FFinished{0}; // pieces and curve pieces done since the plan
};

// Computes every field of the result from the tallies after N histories emitted into the cone of
// cosine C: efficiencies per photon emitted into the full sphere (the cone holds (1 - C)/2 of it),
// precisions 100/sqrt(count), fractions over the normalising count, the continuum and backscatter fits
// and their evaluation. X-ray escape entries beyond XepCount are set to 0. With N = 0 every
// efficiency and density is 0. The result points into arrays, which are resized to the channels.
// With a pool, the pieces of the fits and curves are computed on its workers (ResultStages). The
// result depends on the tally alone, not on the pool nor on what arrays held before.
void ComputeResult(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                   ResponseResult& result, transport::WorkerPool* pool = nullptr);

// Sets the channel pointers to null and LastChannel to -1, keeping every other value.
void DetachArrays(ResponseResult& result);

} // namespace response
