#pragma once
// A stream's histories run again by the caller of a calculation when the thread that runs them is held
// up. On a machine others use, the system takes a worker off its core for milliseconds, and a call of
// a millisecond would wait for it: the caller, out of streams of its own, waits for a stream that
// another thread runs no longer than its patience (twice the time a stream takes the caller itself,
// or a time set by the library's options), then runs the stream's histories itself from where the
// stream started. The first copy to finish claims the run and makes it the stream's; the other drops
// what it scored as soon as it sees the claim (within a history). A stream's histories are the same
// whichever copy runs them, so the results do not change.
//
// Both transport libraries use it in their calls run ahead.

#include "RandomStream.h"
#include "WorkerPool.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace transport {

// The runs of one stream as two threads may both make them. Run r + 1 of the stream (after r made
// and claimed): the thread that takes it calls Start(r, generator); any thread may then run it from
// StartState(), looking at Overtaken(r) as it goes, and calls Claim(r) when done, which only the
// first does successfully. On a cache line of its own: the copies of a run read it at every history.
class alignas(64) StreamClaim
{
public:
    using Clock = std::chrono::steady_clock;

    // at: the time the run starts (the caller's reading of the clock, which it times the run by too).
    void Start(std::uint64_t runs, const RandomStream& rng, Clock::time_point at);
    // The generator as run runs + 1 started; read after a Running(runs) that was true.
    RandomStream StartState() const;
    // Run runs + 1 was claimed: a copy still running it drops what it scored.
    bool Overtaken(std::uint64_t runs) const { return FClaimed.load(std::memory_order_relaxed) != runs; }
    // Makes the calling copy's run runs + 1 the stream's; false when another copy was first.
    bool Claim(std::uint64_t runs);
    // Run runs + 1 has started and nobody has claimed it yet.
    bool Running(std::uint64_t runs) const
    {
        return FStarted.load(std::memory_order_acquire) == runs + 1 && FClaimed.load(std::memory_order_acquire) == runs;
    }
    Clock::time_point StartedAt() const
    {
        return Clock::time_point(Clock::duration(FStartedAt.load(std::memory_order_relaxed)));
    }
    // The stream at `runs` runs made and claimed (a run set back, or every stream set in step); the
    // generator of the last start stays.
    void Reset(std::uint64_t runs);

private:
    std::atomic<std::uint64_t> FStarted{0}, FClaimed{0};
    std::atomic<Clock::rep> FStartedAt{0};
    // The generator's state: a copy that reruns the stream reads it while the thread that started the
    // run may start the next one once this one is claimed (then the copy's claim fails anyway).
    std::array<std::atomic<std::uint64_t>, 4> FStart{};
};

// The runs of a calculation's streams as the caller sees them: a claim per stream, the stream each
// thread runs now, and how long the caller waits for a stream another thread runs before it runs it
// again. The caller's side (Restart, SetPatience, Timed, WaitOrRerun) is for one thread; Start for
// any.
class StreamReruns
{
public:
    using Clock = StreamClaim::Clock;

    // For streams streams run by threads threads (0: the caller), every stream at 0 runs; forgets the
    // streams timed so far.
    void Restart(std::size_t streams, int threads);
    std::size_t Streams() const { return FStreams; }
    StreamClaim& operator[](std::size_t t) { return FClaims[t]; }
    // Every stream at `runs` runs made and claimed.
    void Reset(std::uint64_t runs);

    // Thread w starts run runs + 1 of stream t from rng.
    void Start(int w, std::size_t t, std::uint64_t runs, const RandomStream& rng, StreamClaim::Clock::time_point at)
    {
        FClaims[t].Start(runs, rng, at);
        FThreads[static_cast<std::size_t>(w)].Stream.store(t, std::memory_order_relaxed);
    }

    // microseconds >= 0: a fixed patience (0: every stream still running when the caller looks);
    // negative: twice the time a stream has taken the caller lately, once it has timed one.
    void SetPatience(int microseconds) { FFixed = microseconds; }
    // The caller ran a stream in this time.
    void Timed(Clock::duration d);
    // Streams the caller has run again since Restart.
    std::uint64_t Reruns() const { return FReruns; }

    // Waits until ready() holds, or until the run runs + 1 of a stream another thread runs has gone on
    // for longer than the patience: then runs rerun(t) for the one that started first (a copy of its
    // histories from its StartState(), claimed as above) and returns. Before the caller has timed a
    // stream (no fixed patience), or with no stream running, it only waits on bell, which the threads
    // ring when a stream's run ends. ready() reads only atomics changed before such a ring.
    template <typename Ready, typename Rerun>
    void WaitOrRerun(std::uint64_t runs, Doorbell& bell, Ready&& ready, Rerun&& rerun);

private:
    // The patience, or a negative duration when unknown.
    Clock::duration Patience() const;
    // Of the streams the threads run now, the one whose run runs + 1 started first and is not
    // claimed; Streams() when none.
    std::size_t Oldest(std::uint64_t runs) const;

    struct alignas(64) ThreadSlot
    {
        std::atomic<std::size_t> Stream{0};
    };
    std::unique_ptr<StreamClaim[]> FClaims;
    std::unique_ptr<ThreadSlot[]> FThreads;
    std::size_t FStreams = 0;
    int FThreadCount = 0;
    int FFixed = -1;
    double FSeconds = 0.0; // s, a running mean of the caller's streams
    std::uint64_t FReruns = 0;
};

template <typename Ready, typename Rerun>
void StreamReruns::WaitOrRerun(std::uint64_t runs, Doorbell& bell, Ready&& ready, Rerun&& rerun)
{
    const Clock::duration patience = Patience();
    // While the other threads finish streams, news comes every few microseconds: the caller looks
    // at the runs only after a quiet spell. A look reads the lines of the claims of the streams
    // being run, and each thread's claim at the end of its stream then waited for its line to come
    // back: in calls of a few histories a stream that cost as much as a history. (A fixed patience
    // of 0 looks at once.)
    if (patience > Clock::duration::zero() && WorkerPool::Spin(ready))
        return;
    const std::size_t oldest = patience < Clock::duration::zero() ? FStreams : Oldest(runs);
    if (oldest == FStreams) { // nothing to run again: the streams end on their own
        bell.Wait(ready);
        return;
    }
    // Polls until the oldest run is overdue, yielding the core now and then to a thread that waits
    // for it, perhaps the one that runs the stream: a wait of a few stream times at most.
    const Clock::time_point due = FClaims[oldest].StartedAt() + patience;
    for (unsigned step = 0; !ready(); ++step) {
        if ((step & 63) == 0 && Clock::now() >= due) {
            if (FClaims[oldest].Running(runs)) {
                ++FReruns;
                rerun(oldest);
            }
            return;
        }
        WorkerPool::Pause(step);
    }
}

} // namespace transport
