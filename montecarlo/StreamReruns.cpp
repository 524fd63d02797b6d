/*
 * Tracks per stream which run has started and which is claimed, so that two threads may compute
 * the same run while one result counts. Start publishes a run and its generator state, and Claim
 * settles who finished first. Timed feeds the mean that Patience doubles, and Oldest picks the
 * stream to run again. Restart comes first: it allocates the claims and thread slots.
 */
#include "StreamReruns.h"

#include <algorithm>

namespace transport {

void StreamClaim::Start(std::uint64_t runs, const RandomStream& rng, Clock::time_point at)
{
    for (std::size_t i = 0; i < FStart.size(); ++i)
        FStart[i].store(rng.Current()[i], std::memory_order_relaxed);
    FStartedAt.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    // Stored last, with release: a thread that sees this count through Running also sees the state
    // and time above.
    FStarted.store(runs + 1, std::memory_order_release);
}

RandomStream StreamClaim::StartState() const
{
    RandomStream::State state{};
    for (std::size_t i = 0; i < FStart.size(); ++i)
        state[i] = FStart[i].load(std::memory_order_relaxed);
    return RandomStream::FromState(state);
}

bool StreamClaim::Claim(std::uint64_t runs)
{
    std::uint64_t expected = runs;
    // The loser finds runs + 1 instead of runs, so the exchange fails and changes nothing.
    return FClaimed.compare_exchange_strong(expected, runs + 1, std::memory_order_acq_rel);
}

void StreamClaim::Reset(std::uint64_t runs)
{
    FStarted.store(runs, std::memory_order_relaxed);
    FClaimed.store(runs, std::memory_order_relaxed);
}

void StreamReruns::Restart(std::size_t streams, int threads)
{
    FClaims = std::make_unique<StreamClaim[]>(streams);
    FThreads = std::make_unique<ThreadSlot[]>(static_cast<std::size_t>(std::max(threads, 1)));
    FStreams = streams;
    FThreadCount = std::max(threads, 1);
    FSeconds = 0.0;
    FReruns = 0;
}

void StreamReruns::Reset(std::uint64_t runs)
{
    for (std::size_t t = 0; t < FStreams; ++t)
        FClaims[t].Reset(runs);
}

void StreamReruns::Timed(Clock::duration d)
{
    const double seconds = std::chrono::duration<double>(d).count();
    // The first timing is taken whole; later a mean of 4 ms and a stream of 8 ms give 5 ms.
    FSeconds = FSeconds > 0.0 ? 0.75 * FSeconds + 0.25 * seconds : seconds;
}

StreamReruns::Clock::duration StreamReruns::Patience() const
{
    if (FFixed >= 0)
        return std::chrono::microseconds(FFixed);
    if (FSeconds <= 0.0)
        return Clock::duration(-1);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2.0 * FSeconds));
}

std::size_t StreamReruns::Oldest(std::uint64_t runs) const
{
    std::size_t oldest = FStreams;
    Clock::time_point first = Clock::time_point::max();
    for (int w = 0; w < FThreadCount; ++w) {
        const std::size_t t = FThreads[static_cast<std::size_t>(w)].Stream.load(std::memory_order_relaxed);
        // A slot keeps its last stream after that run ends, so Running has to filter out the
        // claimed ones.
        if (t < FStreams && FClaims[t].Running(runs) && FClaims[t].StartedAt() < first) {
            first = FClaims[t].StartedAt();
            oldest = t;
        }
    }
    return oldest;
}

} // namespace transport
