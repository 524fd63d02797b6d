#pragma once
// The result record of a response calculation, computed from the tallies of one source energy.

#include "Response.h"
#include "ResponseTally.h"

#include "WorkerPool.h"

#include <vector>

namespace response {

// The four channel arrays the result record points to; n doubles each.
struct ResultArrays
{
    std::vector<double> ChannelEnergy, Spectrum, ContinuumFit, BackscatterFit;
};

// Computes every field of the result from the tallies after N histories emitted into the cone of
// cosine C: efficiencies per photon emitted into the full sphere (the cone holds (1 - C)/2 of it),
// precisions 100/sqrt(count), fractions over the normalising count, the continuum and backscatter fits
// and their evaluation. X-ray escape entries beyond XepCount are set to 0. With N = 0 every
// efficiency and density is 0. The result points into arrays, which are resized to the channels.
// With a pool and many channels, the region fits and the fitted curves are computed on its workers.
void ComputeResult(const ResponseTally& tally, double N, double C, ResultArrays& arrays,
                   ResponseResult& result, transport::WorkerPool* pool = nullptr);

// Sets the channel pointers to null and LastChannel to -1, keeping every other value.
void DetachArrays(ResponseResult& result);

} // namespace response
