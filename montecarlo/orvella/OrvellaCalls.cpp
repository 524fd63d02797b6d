// The calls of an Orvella calculation on the workers, run ahead between calls.
//
// A caller such as Lumenar calls again at once with the same histories, finishing the result every
// so many calls. In short calls the workers do not wait while the caller is away between calls: they
// go on to the streams of the next call, as it would be with the same histories, in a task that
// spans calls. A stream's histories are the same whichever call runs them; while the task runs, each
// stream's tallies hold its histories aside (FluxTally::Hold) and add them up at its next run, when
// the call they belong to has certainly come, or at the finish of a result. A call with other
// histories (or a finish without histories, Reset, Prepare) first sets the streams run ahead back to
// where they were and drops what they held of that call, so the results are those of calls run one
// after the other. A finishing call opens no call ahead: the caller adds the tallies up while no
// worker runs a stream.
#include "OrvellaLibrary.h"

#include <algorithm>
#include <chrono>

namespace orvella {

namespace {

// The histories of stream t in a call: history i of the calculation belongs to stream i mod streams.
std::uint64_t Share(std::uint64_t before, std::uint64_t histories, std::uint64_t streams, std::uint64_t t)
{
    const auto runBy = [&](std::uint64_t n) { return n / streams + (t < n % streams ? 1 : 0); };
    return runBy(before + histories) - runBy(before);
}

} // namespace

void OrvellaLibrary::RunCall(std::uint64_t histories, bool finish)
{
    if (FPool->Size() > 1 && histories <= static_cast<std::uint64_t>(AheadHistories)) {
        RunAheadCall(histories, finish);
        return;
    }
    StopAhead(true);
    RunStreams(histories);
}

void OrvellaLibrary::OpenCall(std::uint64_t c, std::uint64_t before, std::uint64_t histories, std::uint64_t runs)
{
    CallPlan& plan = FPlans[c & 1];
    plan.Before = before;
    plan.Histories = histories;
    plan.Runs = runs;
    plan.Done.store(c << CallShift, std::memory_order_relaxed);
    plan.Next.store(c << CallShift, std::memory_order_release);
}

void OrvellaLibrary::RunAheadCall(std::uint64_t histories, bool finish)
{
    AheadState& ahead = *FAhead;
    if (ahead.Running && ahead.Opened != 0 && ahead.Histories != histories)
        StopAhead(true);
    const int workers = FShare.Cores();
    if (workers != ahead.Active.load(std::memory_order_relaxed)) {
        ahead.Active.store(workers, std::memory_order_seq_cst);
        ahead.Capped.Ring();
        FPool->Engage(workers); // when the task runs: the workers it adds are woken
    }
    const std::uint64_t before = static_cast<std::uint64_t>(FRequested) - histories;
    // This call, unless the workers have started it already as the one after the last; then the
    // next one, as it would be with the same histories, unless this call finishes a result.
    std::uint64_t c = ahead.Opened;
    if (c == 0) {
        c = ++ahead.Number;
        OpenCall(c, before, histories, FRuns);
    }
    std::uint64_t limit = c;
    ahead.Opened = 0;
    if (!finish) {
        limit = ++ahead.Number;
        OpenCall(limit, before + histories, histories, FRuns + 1);
        ahead.Opened = limit;
    }
    ahead.Histories = histories;
    ahead.Confirmed.store(c, std::memory_order_release);
    ahead.Limit.store(limit, std::memory_order_seq_cst);
    if (ahead.Running) {
        ahead.LimitBell.Ring();
    } else {
        for (const auto& stream : FStreams)
            stream->Tally().Hold(true);
        FPool->Begin(FAheadTask, workers); // Stop is false: StopAhead left it so
        ahead.Running = true;
    }

    // The caller runs streams too, then waits until every stream of the call has run.
    bool complete = false;
    try {
        complete = RunStreamsOf(0, c) && AwaitStreams(c);
    } catch (...) {
        StopAhead(false);
        throw;
    }
    if (!complete) { // a worker failed
        std::exception_ptr failure;
        {
            const std::lock_guard lock(ahead.Mutex);
            failure = ahead.Failure;
        }
        StopAhead(false);
        if (failure)
            std::rethrow_exception(failure);
        throw EOrvellaHistory("A history could not be followed");
    }
    ++FRuns;
}

bool OrvellaLibrary::RunStreamsOf(int w, std::uint64_t c)
{
    CallPlan& plan = FPlans[c & 1];
    const auto streams = static_cast<std::uint64_t>(FStreams.size());
    std::uint64_t next = plan.Next.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t t = next & StreamMask;
        if (next >> CallShift != c || t >= streams)
            return true; // all taken, or a counter of another call by now
        if (FAhead->Stop.load(std::memory_order_relaxed) || FAhead->Failed.load(std::memory_order_relaxed))
            return false;
        if (!plan.Next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        if (!RunStream(w, c, static_cast<std::size_t>(t)))
            return false;
        next = plan.Next.load(std::memory_order_acquire);
    }
}

bool OrvellaLibrary::RunStream(int w, std::uint64_t c, std::size_t t)
{
    AheadState& ahead = *FAhead;
    CallPlan& plan = FPlans[c & 1];
    // The stream's run of the call before may still be going on (this call run ahead).
    std::atomic<std::uint64_t>& runs = FStreamRuns[t];
    if (runs.load(std::memory_order_acquire) != plan.Runs) {
        ahead.StreamBell.Wait([&] {
            return runs.load(std::memory_order_acquire) == plan.Runs || ahead.Stop.load(std::memory_order_acquire) ||
                   ahead.Failed.load(std::memory_order_acquire);
        });
        if (runs.load(std::memory_order_acquire) != plan.Runs)
            return false;
    }
    HistoryStream& stream = *FStreams[t];
    // What it holds belongs to calls that have come: this one is at most the one after the caller's.
    stream.Tally().Release();
    // Once it counts as started, the caller may finish it, and the call may end and its plan be
    // set up for a later call: what this thread needs of it is read before.
    const transport::RandomStream rng = stream.Generator();
    const std::uint64_t before = plan.Runs, histories = Share(plan.Before, plan.Histories, FStreams.size(), t);
    // One reading of the clock a stream (a call of a few histories a stream reads it often), none on
    // one worker: nobody runs a stream again there.
    const bool timed = FPool->Size() > 1;
    const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    FReruns.Start(w, t, before, rng, start);
    RunCopy(w, c, t, before, histories, rng);
    if (w == 0 && timed)
        FReruns.Timed(std::chrono::steady_clock::now() - start);
    return true;
}

void OrvellaLibrary::RunCopy(int w, std::uint64_t c, std::size_t t, std::uint64_t runs, std::uint64_t histories,
                             const transport::RandomStream& start)
{
    AheadState& ahead = *FAhead;
    const transport::StreamClaim& claim = FReruns[t];
    HistoryStream& runner = *FRunners[static_cast<std::size_t>(w)];
    runner.Generator() = start;
    // Histories one by one, so that a thread another has overtaken stops within one history.
    for (std::uint64_t h = histories; h > 0; --h) {
        if (claim.Overtaken(runs)) {
            runner.Tally().Drop();
            return;
        }
        runner.RunHistory();
    }
    if (!FReruns[t].Claim(runs)) {
        runner.Tally().Drop();
        return;
    }
    HistoryStream& stream = *FStreams[t];
    stream.Tally().TakeHeld(runner.Tally());
    stream.Generator() = runner.Generator();
    FStreamRuns[t].store(runs + 1, std::memory_order_release);
    // The call cannot end before this stream has run: its plan is still its own.
    FPlans[c & 1].Done.fetch_add(1, std::memory_order_acq_rel);
    ahead.StreamBell.Ring();
}

bool OrvellaLibrary::AwaitStreams(std::uint64_t c)
{
    AheadState& ahead = *FAhead;
    const CallPlan& plan = FPlans[c & 1];
    const std::uint64_t all = c << CallShift | static_cast<std::uint64_t>(FStreams.size());
    const auto done = [&] {
        return plan.Done.load(std::memory_order_acquire) == all || ahead.Failed.load(std::memory_order_acquire);
    };
    while (!done())
        FReruns.WaitOrRerun(plan.Runs, ahead.StreamBell, done, [&](std::size_t t) {
            RunCopy(0, c, t, plan.Runs, Share(plan.Before, plan.Histories, FStreams.size(), t), FReruns[t].StartState());
        });
    return plan.Done.load(std::memory_order_acquire) == all;
}

void OrvellaLibrary::RunAhead(int w)
{
    AheadState& ahead = *FAhead;
    const auto stopped = [&] { return ahead.Stop.load(std::memory_order_seq_cst); };
    std::uint64_t c = ahead.Confirmed.load(std::memory_order_acquire);
    try {
        for (;;) {
            if (w >= ahead.Active.load(std::memory_order_seq_cst)) {
                // Not taking part while others keep the cores busy: asleep until that changes.
                ahead.Capped.Wait([&] { return stopped() || w < ahead.Active.load(std::memory_order_seq_cst); });
                if (stopped())
                    return;
            }
            const auto ready = [&] { return stopped() || ahead.Limit.load(std::memory_order_seq_cst) >= c; };
            if (!ready())
                ahead.LimitBell.Wait(ready);
            if (stopped())
                return;
            // A worker that fell behind (its thread left off its core) joins the caller's call.
            c = std::max(c, ahead.Confirmed.load(std::memory_order_acquire));
            if (!RunStreamsOf(w, c))
                return;
            ++c;
        }
    } catch (...) {
        {
            const std::lock_guard lock(ahead.Mutex);
            if (!ahead.Failure)
                ahead.Failure = std::current_exception();
        }
        ahead.Failed.store(true, std::memory_order_seq_cst);
        ahead.StreamBell.Ring();
    }
}

void OrvellaLibrary::StopAhead(bool rollback)
{
    AheadState& ahead = *FAhead;
    if (!ahead.Running)
        return;
    ahead.Stop.store(true, std::memory_order_seq_cst);
    ahead.LimitBell.Ring();
    ahead.StreamBell.Ring();
    ahead.Capped.Ring();
    FPool->End(); // the task keeps its own failures: nothing to rethrow
    ahead.Running = false;
    ahead.Stop = false;
    ahead.Failed = false;
    {
        const std::lock_guard lock(ahead.Mutex);
        ahead.Failure = nullptr;
    }
    // The streams that ran for the call opened ahead go back; what they held of it goes.
    if (rollback && ahead.Opened != 0) {
        const CallPlan& plan = FPlans[ahead.Opened & 1];
        for (std::size_t t = 0; t < FStreams.size(); ++t)
            if (FStreamRuns[t].load(std::memory_order_relaxed) == plan.Runs + 1) {
                FStreams[t]->Generator() = FReruns[t].StartState();
                FStreams[t]->Tally().Drop();
                FStreamRuns[t].store(plan.Runs, std::memory_order_relaxed);
                FReruns[t].Reset(plan.Runs);
            }
    }
    ahead.Opened = 0;
    for (const auto& stream : FStreams) {
        stream->Tally().Release();
        stream->Tally().Hold(false);
    }
}

} // namespace orvella
