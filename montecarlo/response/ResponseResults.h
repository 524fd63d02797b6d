#pragma once
// The result record of a response calculation, computed from the tallies of one source energy.

#include "Response.h"
#include "ResponseFit.h"
#include "ResponseTally.h"

#include "WorkerPool.h"

#include <array>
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

// Computes every field of the result from the tallies after N histories emitted into the cone of
// cosine C: efficiencies per photon emitted into the full sphere (the cone holds (1 - C)/2 of it),
// precisions 100/sqrt(count), fractions over the normalising count, the continuum and backscatter fits
// and their evaluation. X-ray escape entries beyond XepCount are set to 0. With N = 0 every
// efficiency and density is 0. The result points into arrays, which are resized to the channels.
// With a pool and many channels, the region fits and the fitted curves are computed on its workers.
// The result depends on the tally alone, not on what arrays held before.
void ComputeResult(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                   ResponseResult& result, transport::WorkerPool* pool = nullptr);

// Sets the channel pointers to null and LastChannel to -1, keeping every other value.
void DetachArrays(ResponseResult& result);

} // namespace response
