#pragma once
// The state of the Response library and its three operations. The exported functions work on one
// instance per process; tests and benchmarks create their own with explicit data folders, seed and
// thread count.

#include "Response.h"
#include "ResponseGeometry.h"
#include "ResponseResults.h"
#include "ResponseTally.h"

#include "ResponseTransport.h"

#include "PhotonDataError.h"
#include "RandomStream.h"
#include "StreamReruns.h"
#include "UsableCores.h"
#include "WorkerPool.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace response {

struct LibraryOptions
{
    // The photon data folders; Prepare uses LIB beside the running program when unset.
    std::optional<transport::PhotonDataFolders> Folders;
    // A positive whole number starts the generators there; 0 seeds them afresh at every Prepare.
    std::uint64_t Seed = 0;
    // Worker threads: 0 takes every usable core. Fixed at Prepare; the results of a seed do not
    // depend on it.
    int Threads = 0;
    // In calls run ahead: how long the caller, out of streams, waits for a stream another thread is
    // running before it runs that stream's histories itself (the first to finish them counts, the
    // other's are dropped: the same histories either way). Negative: twice the time a stream takes
    // the caller. A thread the system has taken off its core then holds the call up no longer than
    // that. Taken at Prepare.
    int RerunAfterMicroseconds = -1;
    // Whether the workers that take part in a call are those the machine's other load leaves cores
    // for (transport::CoreShare); false: every worker, whatever the load (tests that must run on
    // several threads).
    bool FollowLoad = true;
};

class ResponseLibrary
{
public:
    // Workers per calculation are capped so that their tallies stay within this budget.
    static constexpr std::size_t TallyMemoryBudget = std::size_t{1} << 30; // bytes
    // Random streams of a calculation, whatever the workers: history i of an energy is one of stream
    // i mod StreamCount, so that the results of a seed are the same for any number of workers and
    // any batches. A call's histories come in as many small blocks, one per stream, which the workers
    // take one at a time as they come free: all finish within about one block of each other, and a
    // worker the system has left off its core holds up no more than the block it is in (in calls run
    // ahead no longer than the caller's patience, see LibraryOptions::RerunAfterMicroseconds).
    static constexpr int StreamCount = 256;
    // Calls of up to this many histories on several workers: the workers run the next call's streams
    // while the caller computes the result, which is a good part of such a call. (Longer calls gain
    // little by it, and a call with other arguments would discard more.)
    static constexpr std::int64_t AheadHistories = 16384;

    explicit ResponseLibrary(LibraryOptions options = {});
    ~ResponseLibrary();
    ResponseLibrary(const ResponseLibrary&) = delete;
    ResponseLibrary& operator=(const ResponseLibrary&) = delete;

    void SetOptions(const LibraryOptions& options) { FOptions = options; }
    const LibraryOptions& Options() const { return FOptions; }

    // Response_Prepare: returns a ResponseCode; Message() tells what failed.
    int Prepare(const GeometrySettings& geometry, const MaterialSettings& materials,
                const CalculationParameters& parameters);
    // Response_Calculate. histories <= 0 runs none; an energy or width that is not a positive finite
    // number (or that needs more than ResponseTally::MaxChannels channels) discards the tallies and
    // leaves a result without channels. Before a successful Prepare it returns the record unchanged.
    ResponseResult* Calculate(std::int32_t histories, double energy, double width);
    // Response_Reset.
    void Reset();

    bool Prepared() const { return FGeometry != nullptr; }
    const std::string& Message() const { return FMessage; }
    const MeasurementGeometry* Geometry() const { return FGeometry.get(); }
    const ResponseTally* Tally() const { return FTally.get(); }
    const ResponseResult& Result() const { return FResult; }
    int Streams() const { return static_cast<int>(FStreams.size()); }
    int Workers() const { return FPool ? FPool->Size() : 0; }
    // Of them, those that took part in the last call (the cores the machine's other load leaves, see
    // transport::CoreShare; in a long call, the most it let in).
    int WorkersTakingPart() const { return FTaking; }
    double RequestedHistories() const { return FRequested; }
    double CompletedHistories() const { return FCompleted; }
    // Where the time of the calls on several workers goes, summed over the calls since Prepare: the
    // histories (from the start of a call to the end of its last stream), of which the end, while
    // workers that ran out of streams wait for the last ones (from the first worker that ran out);
    // then the time after the histories (adding up the scores and computing the result, with the
    // workers' help): the share of a call that does not divide over the cores. One worker: the time
    // after the histories alone.
    struct CallTimes
    {
        double Calls = 0.0;
        double Histories = 0.0, LastStreams = 0.0, AfterHistories = 0.0; // s
    };
    const CallTimes& Times() const { return FTimes; }
    // Streams the caller has run again since Prepare, because the thread that ran them was held up.
    std::uint64_t Reruns() const { return FReruns.Reruns(); }
    // The calculation parameters in effect (AnnihilationEscapeEmin raised to 1.5 once a tally raised it).
    const CalculationParameters& Parameters() const { return FParameters; }

private:
    // The caller's hold on the workers' task that spans calls.
    struct AheadState
    {
        // The call the caller is in, and the last call the workers may run (the one after it when
        // the next call may be run ahead).
        alignas(64) std::atomic<std::uint64_t> Confirmed{0};
        std::atomic<std::uint64_t> Limit{0};
        alignas(64) std::atomic<bool> Stop{false};
        // The workers that take part (those numbered below it: the cores the calculation gets now,
        // see transport::CoreShare); the others sleep on Capped until it rises or the task ends.
        alignas(64) std::atomic<int> Active{1};
        transport::Doorbell Capped;
        // Rung when Limit rises or the task ends: workers that found nothing to run sleep on it.
        transport::Doorbell Limits;
        std::mutex Mutex;
        std::exception_ptr Failure; // the first of a worker's (under Mutex)
        // The caller's own: whether the task runs, the call opened ahead (0: none) and its histories.
        bool Running = false;
        std::uint64_t Opened = 0;
        std::int64_t Histories = 0;
    };
    void FreeTallies();
    // A call's histories split over the streams: adds the workers' scores to FTally and computes the
    // result. Calls of no more histories than a list of scores holds run on the workers' task that
    // spans calls (RunAheadCall); others, and one worker, start and end their task within the call.
    void RunCall(std::int64_t histories);
    void RunAheadCall(std::int64_t histories);
    // Adds a call on several workers to Times(): started at start, its first worker out of streams at
    // firstOut, its last stream ended at historiesEnd, its result complete now.
    void CountCallTimes(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point firstOut,
                        std::chrono::steady_clock::time_point historiesEnd);
    void RunSharedCall(std::int64_t histories);
    // In a call that RunSharedCall runs, between the caller's streams: lets in the workers of cores
    // that have come free since the call began, up to FWidenTo.
    void Widen();
    // Sets up the streams of call c: before histories of the energy ran before it, of which `runs`
    // calls ran every stream.
    void OpenCall(std::uint64_t c, std::int64_t before, std::int64_t histories, std::uint64_t runs, int runners);
    // Worker w runs streams of call c, those of its own block first, then those left in the others,
    // until none is left; false when it stopped because the task ends or a worker failed.
    bool RunStreamsOf(int w, std::uint64_t c);
    bool RunStream(int w, std::uint64_t c, std::int64_t s);
    // The streams of call c on the one worker of a pool of one, its scores added to FTally.
    void RunStreamsAlone(std::uint64_t c);
    // The caller adds up the scores of call c as the workers finish its streams, running itself (when
    // rerun) a stream another thread holds too long; false when a worker failed.
    bool AddUpScores(std::uint64_t c, std::chrono::steady_clock::time_point& firstOut, bool rerun);
    // The same for calls whose lists may fill up: each worker's lists once it is out of streams.
    bool AddUpLists(std::uint64_t c, std::chrono::steady_clock::time_point& firstOut);
    // The caller runs stream s of call c again from where it started, and makes its histories the
    // stream's unless the thread that runs it finishes first.
    void RerunStream(std::uint64_t c, std::size_t s);
    // Adds the scores of a worker in the calls of parity p to FTally and empties its lists.
    void MergeScoresOf(int worker, int p);
    // Adds codes of another core's list: their cache lines are fetched together before they are read.
    void ApplyCodes(std::span<const ResponseTally::Code> codes);
    // The workers' task that spans calls (w >= 1): runs the streams of the caller's current call, then
    // those of the next one, and waits for the caller to come back.
    void RunAhead(int w);
    // Ends that task. rollback: the streams the workers ran for a call that did not come are set
    // back to where they were, so that the next call runs their histories again.
    void StopAhead(bool rollback);
    // Whether a call of these arguments is the one the workers may have run ahead (or none was).
    bool AheadMatches(std::int32_t histories, double energy) const;
    void RollBack(std::uint64_t c);
    // After a failure: every stream counts as having run the calls so far, the lists are emptied.
    void Resynchronise();

    LibraryOptions FOptions;
    // Copies of the caller's records; example values until the first Prepare.
    GeometrySettings FGeometrySettings;
    MaterialSettings FMaterialSettings;
    CalculationParameters FParameters;
    std::unique_ptr<MeasurementGeometry> FGeometry;
    std::vector<transport::RandomStream> FStreams;
    // Per stream: how many calls it has run (a worker that takes a stream of a call waits until the
    // stream's run of the call before has ended), and its runs as the caller that runs one again sees
    // them, with the state each started from; the codes of the caller's copy.
    std::unique_ptr<std::atomic<std::uint64_t>[]> FStreamRuns;
    transport::StreamReruns FReruns;
    std::vector<ResponseTally::Code> FRerunCodes;
    std::uint64_t FRuns = 0; // calls that ran every stream, since Prepare
    // The workers from Prepare to Reset, each with its history runner and its tally, and how many of
    // them the machine's other load leaves cores for.
    std::unique_ptr<transport::WorkerPool> FPool;
    transport::CoreShare FShare{1};
    // In a call RunSharedCall runs: the most workers it may take (0 in other calls), and how many it
    // has let in.
    int FWidenTo = 0, FEngaged = 0;
    int FTaking = 0; // the workers that took part in the last call
    std::vector<std::unique_ptr<HistoryRunner>> FRunners;
    // What a worker scored in a call: the codes of its histories' scores (the tally adds them up after
    // the call, in time proportional to the histories, whatever the channels), and for long calls a
    // tally of its own that takes the codes whenever the list is full. A worker may run the streams of
    // the next call while the caller adds up the scores of the current one: the lists and what tells
    // about them go by the parity of the call's number. The fields the worker changes at every score
    // on a cache line of their own, apart from those the caller reads while it waits.
    struct alignas(64) CallScores
    {
        std::vector<ResponseTally::Code> Codes;
        // The call whose codes the list holds: its worker empties it when it starts a later one (in
        // calls that publish their codes, the caller only reads the list).
        std::uint64_t Call = 0;
        // The number of the last call of this parity whose streams this worker ran out of, and before
        // it, how many streams it ran in that call and when it ran out of them. In calls whose lists
        // may fill up, its scores of that call are then complete, and the caller adds them up while
        // other workers still run streams.
        alignas(64) std::atomic<std::uint64_t> DoneCall{0};
        std::int64_t StreamsRun = 0;
        std::chrono::steady_clock::time_point RanOut;
        // In calls whose codes cannot fill the list: the call's number times PublishedCall, plus the
        // streams this worker has finished and claimed in it times PublishedStream, plus their codes,
        // which the caller adds up as they come, while the worker still runs its next one. One word
        // tells the caller both, so that a worker changes no line the others change at every stream
        // (a shared count of the streams done cost more than the histories of a stream in calls of
        // a thousand histories on several cores). The list never grows beyond its reserve in such
        // calls, so the codes published stay where they are; the codes of a run another copy claimed
        // first are taken off the end before anything after them is published.
        std::atomic<std::uint64_t> Published{0};
        std::int64_t Claimed = 0; // the worker's own: streams it has claimed in Call
        // The list's storage, reserved once and never moved: read here, the caller leaves the line
        // the worker changes at every score alone.
        const ResponseTally::Code* Data = nullptr;
    };
    struct WorkerScores
    {
        static constexpr std::size_t ListLength = std::size_t{1} << 16;
        static constexpr std::uint64_t PublishedStream = std::uint64_t{1} << 17;
        static constexpr std::uint64_t PublishedCall = PublishedStream << 9;
        static_assert(ListLength < PublishedStream && AheadHistories <= static_cast<std::int64_t>(ListLength));
        static_assert(static_cast<std::uint64_t>(StreamCount) < PublishedCall / PublishedStream);
        CallScores Of[2];
        std::unique_ptr<ResponseTally> Overflow;
        bool OverflowUsed = false;
    };
    std::vector<std::unique_ptr<WorkerScores>> FWorkerScores; // made by each worker's own thread
    std::vector<unsigned char> FMerged; // per worker: scores of the current call added up
    // Per worker: what of its Published word of the current call the caller has added up (without
    // the call's number), and the streams the caller has run again and claimed in that call.
    std::vector<std::uint64_t> FMergedCodes;
    std::int64_t FRerunsClaimed = 0;
    // The streams of a call in blocks, one per worker, by the parity of the call's number: each
    // worker runs the streams of its own block first, then takes those left in the others. A worker's
    // counter is changed by others only at the end of a call, so taking a stream rarely waits for a
    // cache line. The counter holds the call's number above CallShift bits and the next stream below:
    // a worker still looking for streams of a call that has ended takes none of a later call's.
    static constexpr int CallShift = 24;
    static constexpr std::uint64_t StreamMask = (std::uint64_t{1} << CallShift) - 1;
    struct alignas(64) StreamBlock
    {
        std::atomic<std::uint64_t> Next{0};
        std::atomic<std::int64_t> End{0};
        std::int64_t Start = 0;
    };
    std::unique_ptr<StreamBlock[]> FBlocks; // 2 x workers
    StreamBlock& Block(std::uint64_t c, int b)
    {
        return FBlocks[static_cast<std::size_t>((c & 1) * static_cast<std::uint64_t>(FPool->Size()) +
                                                static_cast<std::uint64_t>(b))];
    }
    // What a worker needs of a call to run its streams, by parity; read after a stream of the call is
    // taken, and written again only for the call after next.
    struct alignas(64) CallPlan
    {
        std::int64_t Before = 0, Histories = 0, Streams = 0;
        std::uint64_t Runs = 0; // calls every stream has run before this one
        bool Publish = false;
    };
    CallPlan FPlans[2];
    // What a call's workers share, each on its own cache line.
    struct CallState
    {
        alignas(64) std::atomic<int> Stage{0}; // 1: the scores are added up, the result's pieces open
        alignas(64) std::atomic<bool> Aborted{false};
        // The number of the last call in which a worker found every block taken: the others then
        // stop without looking at every block again (each on a line another worker changes).
        alignas(64) std::atomic<std::uint64_t> Exhausted{0};
        std::uint64_t Number = 0; // of the last call set up
        // Rung when a worker runs out of streams, the caller's copy of a stream claims its run, the
        // scores are added up or a worker fails: the threads that wait for one of these sleep on it
        // after a short poll. (Not at the end of every stream: a worker that waits for a stream's run
        // of the call before wakes when the thread that ran it runs out of the call's streams, a few
        // streams later.)
        transport::Doorbell Bell;
    };
    std::unique_ptr<CallState> FCall = std::make_unique<CallState>();
    std::unique_ptr<AheadState> FAhead = std::make_unique<AheadState>();
    // The task of the workers that spans calls.
    struct AheadTask
    {
        ResponseLibrary* Library;
        void operator()(int w) const { Library->RunAhead(w); }
    };
    AheadTask FAheadTask{this};
    ResultStages FStages;
    CallTimes FTimes;
    std::unique_ptr<ResponseTally> FTally;
    ResultArrays FArrays;
    ResponseResult FResult{};
    double FE0 = 0.0;
    double FRequested = 0.0, FCompleted = 0.0;
    std::string FMessage;
};

// The number of streams for a thread setting: the setting when positive, else the cores of the
// machine, capped by the environment variable RESPONSE_THREADS when it holds a positive number.
int ThreadsFromEnvironment(int setting);

// The options of the exported operations: the data beside the program, every core (capped by
// RESPONSE_THREADS), and the seed of RESPONSE_SEED when it holds a positive whole number,
// else a fresh seed at every Prepare.
LibraryOptions OptionsFromEnvironment();

} // namespace response
