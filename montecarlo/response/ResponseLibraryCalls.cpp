// The calls of a response calculation on the workers: a call's histories split over the random
// streams, the scores added up, the result computed.
//
// Callers such as the generators call again at once with the same histories and energy, reading the
// result in between. In short calls the workers do not wait while the caller computes a result and
// comes back: they go on to the streams of the next call, as it would be with the same arguments, in
// a task that spans calls. A stream's histories are the same whichever call runs them, so the results
// are those of calls run one after the other; a call with other arguments (or Reset, or Prepare)
// first sets the streams run ahead back to where they were.
//
// In those calls a worker the system takes off its core in the middle of a stream does not hold the
// call up: the caller, out of streams, runs such a stream again from where it started once it has
// waited its patience (transport::StreamReruns); the first copy to finish claims the run, the other
// takes its codes off its list. A call ends when every stream's run is claimed and its codes added.
#include "ResponseLibrary.h"

#include <algorithm>
#include <exception>

namespace response {

using Clock = std::chrono::steady_clock;

namespace {

// The histories of stream s in a call: history i of the energy belongs to stream i mod streams, so
// that batches of any size continue the same per-stream sequences.
std::int64_t Share(std::int64_t before, std::int64_t histories, std::int64_t streams, std::int64_t s)
{
    const auto runBy = [&](std::int64_t n) { return n / streams + (s < n % streams ? 1 : 0); };
    return runBy(before + histories) - runBy(before);
}

} // namespace

void ResponseLibrary::ApplyCodes(std::span<const ResponseTally::Code> codes)
{
    constexpr std::size_t PerLine = 64 / sizeof(ResponseTally::Code);
    for (std::size_t i = 0; i < codes.size(); i += PerLine)
        __builtin_prefetch(codes.data() + i);
    FTally->Apply(codes);
}

void ResponseLibrary::MergeScoresOf(int w, int p)
{
    WorkerScores& scores = *FWorkerScores[static_cast<std::size_t>(w)];
    std::vector<ResponseTally::Code>& codes = scores.Of[p].Codes;
    ApplyCodes(codes);
    codes.clear();
    if (scores.OverflowUsed) {
        FTally->Add(*scores.Overflow);
        scores.Overflow->ClearCounts();
        scores.OverflowUsed = false;
    }
}

void ResponseLibrary::OpenCall(std::uint64_t c, std::int64_t before, std::int64_t histories, std::uint64_t runs,
                               int runners)
{
    CallPlan& plan = FPlans[c & 1];
    plan.Before = before;
    plan.Histories = histories;
    plan.Streams = histories > 0 ? static_cast<std::int64_t>(FStreams.size()) : 0;
    plan.Runs = runs;
    // Each history scores once at most: a call of no more histories than a list holds never fills one.
    plan.Publish = histories <= static_cast<std::int64_t>(WorkerScores::ListLength);
    const std::int64_t streams = plan.Streams;
    for (int b = 0; b < FPool->Size(); ++b) {
        StreamBlock& block = Block(c, b);
        block.Start = b < runners ? streams * b / runners : streams;
        block.End.store(b < runners ? streams * (b + 1) / runners : streams, std::memory_order_relaxed);
        block.Next.store(c << CallShift | static_cast<std::uint64_t>(block.Start), std::memory_order_release);
    }
}

namespace {

// Runs the histories of a stream's run runs + 1 from rng on, passing the code of each score to
// store, while no other copy of the run has claimed it; false when one has.
template <typename Store>
bool RunCopy(HistoryRunner& runner, const ResponseTally& grid, double E0, transport::RandomStream& rng,
             std::int64_t histories, const transport::StreamClaim& claim, std::uint64_t runs, Store&& store)
{
    for (std::int64_t h = histories; h > 0; --h) {
        if (claim.Overtaken(runs))
            return false;
        const HistoryScore score = runner.Run(E0, rng);
        if (score.Deposit == 0.0)
            continue;
        const ResponseTally::Code code = grid.ScoreCode(score.Deposit, score.EntryMark, score.Indirect);
        if (code != ResponseTally::NoScore)
            store(code);
    }
    return true;
}

} // namespace

bool ResponseLibrary::RunStream(int w, std::uint64_t c, std::int64_t s)
{
    CallPlan& plan = FPlans[c & 1];
    const auto at = static_cast<std::size_t>(s);
    // What this thread needs of the plan, read before the run starts: from then on the caller may run
    // the stream again and end the call, and the plan be set up for a later call.
    const std::uint64_t before = plan.Runs;
    const std::int64_t histories = Share(plan.Before, plan.Histories, plan.Streams, s);
    const bool publish = plan.Publish;
    // The stream's run of the call before may still be going on (the next call run ahead).
    std::atomic<std::uint64_t>& runs = FStreamRuns[at];
    if (runs.load(std::memory_order_acquire) != before) {
        const auto stopped = [this] {
            return FCall->Aborted.load(std::memory_order_relaxed) || FAhead->Stop.load(std::memory_order_relaxed);
        };
        FCall->Bell.Wait([&] { return runs.load(std::memory_order_acquire) == before || stopped(); });
        if (runs.load(std::memory_order_acquire) != before)
            return false;
    }
    HistoryRunner& runner = *FRunners[static_cast<std::size_t>(w)];
    WorkerScores& scores = *FWorkerScores[static_cast<std::size_t>(w)];
    CallScores& list = scores.Of[c & 1];
    if (list.Call != c) {
        list.Codes.clear();
        list.Call = c;
        list.Claimed = 0;
    }
    const ResponseTally& grid = *FTally;
    const std::size_t mark = list.Codes.size();
    transport::RandomStream rng = FStreams[at];
    // One reading of the clock a stream (a call of 1000 histories runs a few histories a stream), none
    // on one worker: nobody runs a stream again there.
    const bool timed = FPool->Size() > 1;
    const auto start = timed ? Clock::now() : Clock::time_point{};
    FReruns.Start(w, at, before, rng, start);
    const bool finished = RunCopy(runner, grid, FE0, rng, histories, FReruns[at], before, [&](ResponseTally::Code code) {
        if (list.Codes.size() == WorkerScores::ListLength) {
            if (!scores.Overflow)
                scores.Overflow = std::make_unique<ResponseTally>(grid.EmptyCopy());
            scores.Overflow->Apply(list.Codes);
            scores.OverflowUsed = true;
            list.Codes.clear();
        }
        list.Codes.push_back(code);
    });
    // Overtaken: the caller ran the stream again and its copy counts. (Only in calls whose lists
    // never fill up: their codes since the mark are all this run's.)
    if (!finished || !FReruns[at].Claim(before)) {
        list.Codes.resize(mark);
        return true;
    }
    FStreams[at] = rng;
    runs.store(before + 1, std::memory_order_release);
    ++list.Claimed;
    if (publish) // the call may end from here on: nothing of its plan is read after this
        list.Published.store(c * WorkerScores::PublishedCall +
                                 static_cast<std::uint64_t>(list.Claimed) * WorkerScores::PublishedStream +
                                 list.Codes.size(),
                             std::memory_order_release);
    if (w == 0 && timed)
        FReruns.Timed(Clock::now() - start);
    return true;
}

void ResponseLibrary::RunStreamsAlone(std::uint64_t c)
{
    // Nobody runs a stream again and nobody waits for one: the streams run one after the other
    // without the claims, counters and signals that let threads share them (in calls of a thousand
    // histories a stream runs a few histories, and those cost as much as the histories' scoring).
    // The codes go to the tally when the list is full and at the end; the tally's sums are whole
    // numbers, so the result is that of the shared calls to the bit.
    const CallPlan& plan = FPlans[c & 1];
    HistoryRunner& runner = *FRunners[0];
    std::vector<ResponseTally::Code>& codes = FWorkerScores[0]->Of[c & 1].Codes;
    codes.clear();
    const ResponseTally& grid = *FTally;
    for (std::int64_t s = 0; s < plan.Streams; ++s) {
        const auto at = static_cast<std::size_t>(s);
        transport::RandomStream rng = FStreams[at];
        for (std::int64_t h = Share(plan.Before, plan.Histories, plan.Streams, s); h > 0; --h) {
            const HistoryScore score = runner.Run(FE0, rng);
            if (score.Deposit == 0.0)
                continue;
            const ResponseTally::Code code = grid.ScoreCode(score.Deposit, score.EntryMark, score.Indirect);
            if (code == ResponseTally::NoScore)
                continue;
            if (codes.size() == WorkerScores::ListLength) {
                FTally->Apply(codes);
                codes.clear();
            }
            codes.push_back(code);
        }
        FStreams[at] = rng;
        FStreamRuns[at].store(plan.Runs + 1, std::memory_order_relaxed);
    }
    FTally->Apply(codes);
    codes.clear();
    if (plan.Streams > 0)
        ++FRuns;
}

void ResponseLibrary::RerunStream(std::uint64_t c, std::size_t s)
{
    CallPlan& plan = FPlans[c & 1];
    const std::uint64_t before = plan.Runs;
    transport::RandomStream rng = FReruns[s].StartState();
    FRerunCodes.clear();
    if (!RunCopy(*FRunners[0], *FTally, FE0, rng, Share(plan.Before, plan.Histories, plan.Streams, static_cast<std::int64_t>(s)),
                 FReruns[s], before, [this](ResponseTally::Code code) { FRerunCodes.push_back(code); }) ||
        !FReruns[s].Claim(before))
        return;
    FStreams[s] = rng;
    FStreamRuns[s].store(before + 1, std::memory_order_release);
    FTally->Apply(FRerunCodes);
    ++FRerunsClaimed;
    FCall->Bell.Ring(); // a worker may wait for the stream's run to take its next one
}

bool ResponseLibrary::RunStreamsOf(int w, std::uint64_t c)
{
    const int blocks = FPool->Size();
    CallState& call = *FCall;
    std::int64_t run = 0;
    // false: stopped
    const auto runBlock = [&](StreamBlock& block) {
        std::uint64_t next = block.Next.load(std::memory_order_acquire);
        for (;;) {
            const auto s = static_cast<std::int64_t>(next & StreamMask);
            if (next >> CallShift != c || s >= block.End.load(std::memory_order_relaxed))
                return true; // taken, or a block of another call by now
            if (FAhead->Stop.load(std::memory_order_relaxed))
                return false;
            if (!block.Next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            if (!RunStream(w, c, s))
                return false;
            ++run;
            if (w == 0 && FWidenTo > 0)
                Widen();
            next = block.Next.load(std::memory_order_acquire);
        }
    };
    if (!runBlock(Block(c, w % blocks)))
        return false;
    for (int i = 1; i < blocks; ++i) {
        if (call.Exhausted.load(std::memory_order_relaxed) >= c)
            break;
        if (!runBlock(Block(c, (w + i) % blocks)))
            return false;
    }
    if (call.Exhausted.load(std::memory_order_relaxed) < c)
        call.Exhausted.store(c, std::memory_order_relaxed);
    if (run > 0) {
        CallScores& list = FWorkerScores[static_cast<std::size_t>(w)]->Of[c & 1];
        list.StreamsRun = run;
        list.RanOut = Clock::now();
        list.DoneCall.store(c, std::memory_order_release);
        FCall->Bell.Ring();
    }
    return true;
}

bool ResponseLibrary::AddUpScores(std::uint64_t c, Clock::time_point& firstOut, bool rerun)
{
    const int p = static_cast<int>(c & 1);
    const CallPlan& plan = FPlans[p];
    if (!plan.Publish)
        return AddUpLists(c, firstOut);
    const std::uint64_t tag = c * WorkerScores::PublishedCall;
    constexpr std::uint64_t CodeMask = WorkerScores::PublishedStream - 1;
    std::fill(FMerged.begin(), FMerged.end(), 0);
    std::fill(FMergedCodes.begin(), FMergedCodes.end(), 0);
    FRerunsClaimed = 0;
    std::int64_t claimed = 0; // streams whose codes a worker published and the caller added
    // The codes each worker has published, as they come: those of the streams it has finished (and
    // claimed); the histories are done once every stream's run is claimed and its codes added.
    const auto news = [&] {
        if (FCall->Aborted.load(std::memory_order_relaxed))
            return true;
        for (int v = 0; v < FPool->Size(); ++v) {
            const auto at = static_cast<std::size_t>(v);
            if (FWorkerScores[at]->Of[p].Published.load(std::memory_order_acquire) > tag + FMergedCodes[at])
                return true;
        }
        return false;
    };
    for (;;) {
        if (FCall->Aborted.load(std::memory_order_relaxed))
            return false;
        bool merged = false;
        for (int v = 0; v < FPool->Size(); ++v) {
            const auto at = static_cast<std::size_t>(v);
            CallScores& list = FWorkerScores[at]->Of[p];
            const std::uint64_t published = list.Published.load(std::memory_order_acquire);
            if (published > tag + FMergedCodes[at]) {
                const std::uint64_t now = published - tag, was = FMergedCodes[at];
                const auto from = static_cast<std::size_t>(was & CodeMask), to = static_cast<std::size_t>(now & CodeMask);
                ApplyCodes(std::span<const ResponseTally::Code>(list.Data + from, to - from));
                claimed += static_cast<std::int64_t>(now / WorkerScores::PublishedStream - was / WorkerScores::PublishedStream);
                FMergedCodes[at] = now;
                merged = true;
            }
            if (!FMerged[at] && list.DoneCall.load(std::memory_order_acquire) == c) {
                firstOut = std::min(firstOut, list.RanOut);
                FMerged[at] = 1;
            }
        }
        if (claimed + FRerunsClaimed == plan.Streams)
            break;
        if (merged)
            continue;
        if (rerun)
            FReruns.WaitOrRerun(plan.Runs, FCall->Bell, news, [&](std::size_t s) { RerunStream(c, s); });
        else
            FCall->Bell.Wait(news);
    }
    if (plan.Streams > 0)
        ++FRuns;
    return true;
}

bool ResponseLibrary::AddUpLists(std::uint64_t c, Clock::time_point& firstOut)
{
    const int p = static_cast<int>(c & 1);
    const CallPlan& plan = FPlans[p];
    std::fill(FMerged.begin(), FMerged.end(), 0);
    // The scores of the workers that are done are added up; the histories are done when the streams
    // of the workers done make up all the streams.
    std::int64_t done = 0;
    const auto news = [&] {
        if (FCall->Aborted.load(std::memory_order_relaxed))
            return true;
        for (int v = 0; v < FPool->Size(); ++v) {
            const auto at = static_cast<std::size_t>(v);
            if (!FMerged[at] && FWorkerScores[at]->Of[p].DoneCall.load(std::memory_order_acquire) == c)
                return true;
        }
        return false;
    };
    while (done != plan.Streams) {
        if (FCall->Aborted.load(std::memory_order_relaxed))
            return false;
        bool merged = false;
        for (int v = 0; v < FPool->Size(); ++v) {
            const auto at = static_cast<std::size_t>(v);
            CallScores& list = FWorkerScores[at]->Of[p];
            if (!FMerged[at] && list.DoneCall.load(std::memory_order_acquire) == c) {
                done += list.StreamsRun;
                firstOut = std::min(firstOut, list.RanOut);
                MergeScoresOf(v, p);
                FMerged[at] = 1;
                merged = true;
            }
        }
        if (!merged)
            FCall->Bell.Wait(news);
    }
    if (plan.Streams > 0)
        ++FRuns;
    return true;
}

void ResponseLibrary::CountCallTimes(Clock::time_point start, Clock::time_point firstOut,
                                     Clock::time_point historiesEnd)
{
    FTimes.Calls += 1.0;
    FTimes.Histories += std::chrono::duration<double>(historiesEnd - start).count();
    // A worker may have run out of this call's streams before the call (the call run ahead).
    firstOut = std::max(firstOut, start);
    if (firstOut < historiesEnd)
        FTimes.LastStreams += std::chrono::duration<double>(historiesEnd - firstOut).count();
    FTimes.AfterHistories += std::chrono::duration<double>(Clock::now() - historiesEnd).count();
}

void ResponseLibrary::RunCall(std::int64_t histories)
{
    if (FPool->Size() > 1 && histories > 0 && histories <= AheadHistories)
        RunAheadCall(histories);
    else
        RunSharedCall(histories);
}

void ResponseLibrary::RunSharedCall(std::int64_t histories)
{
    StopAhead(true);
    const auto callStart = Clock::now();
    const double C = FGeometry->ConeCosine();
    CallState& call = *FCall;
    call.Aborted = false;
    // Workers that run histories: those of the pool, fewer when their tallies of long calls would not
    // fit the memory budget.
    const std::size_t tallyBytes = 2 * sizeof(double) * static_cast<std::size_t>(FTally->Channels()) + 4096;
    const int cores = FShare.Cores(true);
    const auto most = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(FPool->Size()), std::max<std::size_t>(1, TallyMemoryBudget / tallyBytes)));
    const int runners = std::min(most, cores);
    const std::uint64_t c = ++call.Number;
    OpenCall(c, static_cast<std::int64_t>(FRequested) - histories, histories, FRuns, runners);
    Clock::time_point historiesEnd, firstOut = Clock::time_point::max();
    if (FPool->Size() == 1) {
        FTaking = 1;
        RunStreamsAlone(c);
        const auto start = Clock::now();
        FCompleted = FRequested;
        FStages.Run(*FTally, FCompleted, C, FArrays, FResult);
        FTimes.Calls += 1.0;
        FTimes.AfterHistories += std::chrono::duration<double>(Clock::now() - start).count();
        return;
    }

    // One task for the histories and the result: the workers that run histories go on to the pieces
    // of the result as soon as the caller has added up the scores, rather than waiting for the next
    // call while the caller computes it alone. The caller alone adds up the scores, so that the
    // tally's channels stay in one core's cache: workers adding their own scores each fetched the
    // lines they touched from another core, which made the calls slower.
    call.Stage = 0;
    // Waits for ready() while no worker has failed; false when one has.
    const auto waitFor = [&](auto ready) {
        call.Bell.Wait([&] { return ready() || call.Aborted.load(std::memory_order_relaxed); });
        return ready();
    };
    // A long call takes the cores that come free while it runs: the workers it lets in take streams
    // left in the blocks of the others.
    FWidenTo = most;
    FEngaged = runners;
    struct WidenEnd
    {
        int& To;
        ~WidenEnd() { To = 0; }
    } widenEnd{FWidenTo};
    try {
        FPool->Share(
            [&](int w) {
                try {
                    if (w < most && !RunStreamsOf(w, c))
                        return;
                    if (w == 0) {
                        FWidenTo = 0; // the streams are all taken
                        if (!AddUpScores(c, firstOut, false))
                            return;
                        historiesEnd = Clock::now();
                        FCompleted = FRequested;
                        FStages.Begin(*FTally, FCompleted, C, FArrays, FResult);
                        call.Stage.store(1, std::memory_order_release);
                        call.Bell.Ring();
                    } else if (!waitFor([&] { return call.Stage.load(std::memory_order_acquire) != 0; })) {
                        return;
                    }
                    FStages.Help(w, FPool->Size());
                    call.Bell.Ring(); // the caller may wait for the pieces to be done
                    if (w == 0) {
                        if (!waitFor([&] { return FStages.Done(); }))
                            return;
                        FStages.Finish();
                    }
                } catch (...) {
                    call.Aborted = true; // nobody waits for this worker any longer
                    call.Bell.Ring();
                    throw;
                }
            },
            cores);
    } catch (...) {
        Resynchronise();
        throw;
    }
    FTaking = FEngaged;
    CountCallTimes(callStart, firstOut, historiesEnd);
}

void ResponseLibrary::Widen()
{
    const int cores = std::min(FShare.Cores(), FWidenTo);
    if (cores > FEngaged) {
        FEngaged = cores;
        FPool->Engage(cores);
    }
}

bool ResponseLibrary::AheadMatches(std::int32_t histories, double energy) const
{
    return !FAhead->Running || FAhead->Opened == 0 ||
           (histories == FAhead->Histories && energy == FE0 && FRequested != 0.0);
}

void ResponseLibrary::RunAheadCall(std::int64_t histories)
{
    const auto callStart = Clock::now();
    AheadState& ahead = *FAhead;
    CallState& call = *FCall;
    // The workers that take part: those the machine's other load leaves cores for.
    const int workers = FShare.Cores();
    FTaking = workers;
    if (workers != ahead.Active.load(std::memory_order_relaxed)) {
        ahead.Active.store(workers, std::memory_order_seq_cst);
        ahead.Capped.Ring();
        FPool->Engage(workers); // when the task runs: the workers it adds are woken
    }
    const auto before = static_cast<std::int64_t>(FRequested) - histories;
    // This call, unless the workers have started it already as the one after the last.
    std::uint64_t c = ahead.Opened;
    if (c == 0) {
        c = ++call.Number;
        OpenCall(c, before, histories, FRuns, workers);
    }
    // The next one, as it would be with the same arguments: its blocks were those of the call before
    // this one, which has ended.
    const std::uint64_t next = ++call.Number;
    OpenCall(next, before + histories, histories, FRuns + 1, workers);
    ahead.Opened = next;
    ahead.Histories = histories;
    ahead.Confirmed.store(c, std::memory_order_release);
    ahead.Limit.store(next, std::memory_order_seq_cst);
    if (ahead.Running) {
        ahead.Limits.Ring();
    } else {
        FPool->Begin(FAheadTask, workers); // Stop is false: StopAhead left it so
        ahead.Running = true;
    }

    Clock::time_point firstOut = Clock::time_point::max();
    bool complete = false;
    try {
        complete = RunStreamsOf(0, c) && AddUpScores(c, firstOut, true);
    } catch (...) {
        call.Aborted = true;
        call.Bell.Ring();
        StopAhead(false);
        Resynchronise();
        throw;
    }
    if (!complete) { // a worker failed
        std::exception_ptr failure;
        {
            const std::lock_guard lock(ahead.Mutex);
            failure = ahead.Failure;
            ahead.Failure = nullptr;
        }
        StopAhead(false);
        Resynchronise();
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    // The result on this thread alone: the workers meanwhile run the next call's streams.
    const auto historiesEnd = Clock::now();
    FCompleted = FRequested;
    FStages.Run(*FTally, FCompleted, FGeometry->ConeCosine(), FArrays, FResult);
    CountCallTimes(callStart, firstOut, historiesEnd);
}

void ResponseLibrary::RunAhead(int w)
{
    AheadState& ahead = *FAhead;
    std::uint64_t c = ahead.Confirmed.load(std::memory_order_acquire);
    try {
        for (;;) {
            const auto stopped = [&] { return ahead.Stop.load(std::memory_order_seq_cst); };
            if (w >= ahead.Active.load(std::memory_order_seq_cst)) {
                // Not taking part while others keep the cores busy: asleep until that changes.
                ahead.Capped.Wait([&] { return stopped() || w < ahead.Active.load(std::memory_order_seq_cst); });
                if (stopped())
                    return;
            }
            const auto ready = [&] {
                return stopped() || ahead.Limit.load(std::memory_order_seq_cst) >= c;
            };
            if (!ready())
                ahead.Limits.Wait(ready);
            if (ahead.Stop.load(std::memory_order_acquire))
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
        FCall->Aborted = true;
        FCall->Bell.Ring();
    }
}

void ResponseLibrary::StopAhead(bool rollback)
{
    if (!FAhead->Running)
        return;
    AheadState& ahead = *FAhead;
    ahead.Stop.store(true, std::memory_order_seq_cst);
    ahead.Limits.Ring();
    FCall->Bell.Ring();
    ahead.Capped.Ring();
    FPool->End(); // the task catches its own failures: nothing to rethrow
    ahead.Running = false;
    ahead.Stop = false;
    // A failure still kept here came from a call run ahead that does not come (a caller takes the
    // failures of its own call before it stops the task): it must not fail a later call.
    {
        const std::lock_guard lock(ahead.Mutex);
        ahead.Failure = nullptr;
    }
    FCall->Aborted = false;
    if (rollback && ahead.Opened != 0)
        RollBack(ahead.Opened);
    ahead.Opened = 0;
}

void ResponseLibrary::RollBack(std::uint64_t c)
{
    const CallPlan& plan = FPlans[c & 1];
    for (int b = 0; b < FPool->Size(); ++b) {
        StreamBlock& block = Block(c, b);
        const std::uint64_t next = block.Next.load(std::memory_order_relaxed);
        if (next >> CallShift != c)
            continue;
        const auto taken = std::min(static_cast<std::int64_t>(next & StreamMask), block.End.load(std::memory_order_relaxed));
        for (std::int64_t s = block.Start; s < taken; ++s) {
            const auto at = static_cast<std::size_t>(s);
            if (FStreamRuns[at].load(std::memory_order_relaxed) == plan.Runs + 1) {
                FStreams[at] = FReruns[at].StartState();
                FStreamRuns[at].store(plan.Runs, std::memory_order_relaxed);
                FReruns[at].Reset(plan.Runs);
            }
        }
    }
    for (const std::unique_ptr<WorkerScores>& scores : FWorkerScores)
        scores->Of[c & 1].Codes.clear();
}

void ResponseLibrary::Resynchronise()
{
    for (std::size_t s = 0; s < FStreams.size(); ++s)
        FStreamRuns[s].store(FRuns, std::memory_order_relaxed);
    FReruns.Reset(FRuns);
    for (const std::unique_ptr<WorkerScores>& scores : FWorkerScores) {
        for (CallScores& list : scores->Of)
            list.Codes.clear();
        if (scores->Overflow)
            scores->Overflow->ClearCounts();
        scores->OverflowUsed = false;
    }
    FCall->Aborted = false;
    FAhead->Opened = 0;
}

} // namespace response
