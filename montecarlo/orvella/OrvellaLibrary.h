#pragma once
// The state of one Orvella calculation behind the three exported operations: the copied records, the
// geometries and photon data, the generator streams and tallies of the threads, and the result record.

#include "Orvella.h"
#include "OrvellaInput.h"
#include "PhotonHistory.h"

#include "PhotonDataError.h"
#include "StreamReruns.h"
#include "UsableCores.h"
#include "WorkerPool.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

struct LibraryOptions
{
    int Threads = 0;   // threads of one Calculate; 0: every usable core. The results do not depend on it.
    std::uint64_t Seed = 0; // generator seed; 0: a fresh seed at every Prepare
    std::optional<transport::PhotonDataFolders> Folders;      // default: LIB beside the running program
    std::size_t StackCapacity = HistoryStream::StackCapacity; // particles one history may hold at once
    // In calls run ahead: how long the caller, out of streams, waits for a stream another thread is
    // running before it runs that stream's histories itself (the first to finish them counts, the
    // other's are dropped: the same histories either way). Negative: twice the time a stream takes the
    // caller. A thread the system has taken off its core then holds the call up no longer than that.
    int RerunAfterMicroseconds = -1;
    // Whether the threads that take part in a call are those the machine's other load leaves cores
    // for (transport::CoreShare); false: every thread, whatever the load (tests that must run on
    // several threads).
    bool FollowLoad = true;
};

// Options from the environment: ORVELLA_THREADS caps the threads, ORVELLA_SEED fixes the seed
// (values that are not whole numbers in range are ignored).
LibraryOptions OptionsFromEnvironment();

class OrvellaLibrary
{
public:
    // Random streams of a calculation, whatever the threads: history i is one of stream
    // i mod StreamCount, each stream with tallies of its own, added up in the order of the streams,
    // so that the results of a seed are the same for any number of threads and any batches. A call's
    // histories come in as many blocks, one per stream, which the threads take one at a time as they
    // come free, so that a thread the system has left off its core holds up no more than its block.
    static constexpr int StreamCount = 64;
    // Calls of up to this many histories on several workers run ahead: while the caller is away
    // between calls, the workers run the streams of a next call like the last one (see
    // OrvellaCalls.cpp). Longer calls gain little by it.
    static constexpr std::int64_t AheadHistories = 16384;

    explicit OrvellaLibrary(LibraryOptions options = {});
    ~OrvellaLibrary();
    OrvellaLibrary(const OrvellaLibrary&) = delete;
    OrvellaLibrary& operator=(const OrvellaLibrary&) = delete;

    void SetOptions(LibraryOptions options) { FOptions = std::move(options); }

    // The exported operations (see Orvella.h). Prepare returns an OrvellaCode; Message() then says
    // what was wrong. Calculate returns null when a history could not be followed.
    std::int32_t Prepare(const GeometrySettings& geometry, const MaterialSettings& materials,
                         const CalculationParameters& parameters);
    const FluxSpectrumResult* Calculate(std::int32_t histories, bool finish);
    void Reset();

    const FluxSpectrumResult& Result() const { return FResult.Record(); }
    const std::string& Message() const { return FMessage; }
    bool Prepared() const { return FModel != nullptr; }
    int Threads() const { return FPool ? FPool->Size() : 0; }
    // Of them, those that took part in the last call run ahead (the cores the machine's other load
    // leaves, see transport::CoreShare).
    int ThreadsTakingPart() const { return FAhead->Active.load(std::memory_order_relaxed); }
    double RequestedHistories() const { return FRequested; }
    const OrvellaModel* Model() const { return FModel.get(); }

private:
    void Build(const std::vector<ObjectCellData>& cells);
    void StartStreams();
    // A call's histories over the streams: run ahead (RunAheadCall) or within the call (RunStreams).
    void RunCall(std::uint64_t histories, bool finish);
    void RunStreams(std::uint64_t histories);
    void RunAheadCall(std::uint64_t histories, bool finish);
    // Sets up the streams of call c: before histories ran before it, in `runs` calls of every stream.
    void OpenCall(std::uint64_t c, std::uint64_t before, std::uint64_t histories, std::uint64_t runs);
    // Thread w (0: the caller) runs streams of call c until none is left to take; false when the task
    // stops or a worker failed.
    bool RunStreamsOf(int w, std::uint64_t c);
    bool RunStream(int w, std::uint64_t c, std::size_t t);
    // Thread w runs the histories of stream t in call c (its run `runs` + 1) from the generator state
    // start on its own runner, and makes them the stream's unless another thread has finished them
    // first (then, or as soon as it sees that, it drops them).
    void RunCopy(int w, std::uint64_t c, std::size_t t, std::uint64_t runs, std::uint64_t histories,
                 const transport::RandomStream& start);
    // The caller, out of streams of call c, waits until every stream of it has run, running itself
    // those that another thread has held too long; false when a worker failed or the task stops.
    bool AwaitStreams(std::uint64_t c);
    // The workers' task that spans calls (w >= 1), and its end; rollback: the streams run for a call
    // that did not come go back to where they were, their held histories dropped.
    void RunAhead(int w);
    void StopAhead(bool rollback);
    void Finish();

    // The task that spans calls: the caller's current call, the last one the workers may run (the
    // next one while it is run ahead), and what they wait on.
    struct AheadState
    {
        alignas(64) std::atomic<std::uint64_t> Confirmed{0};
        std::atomic<std::uint64_t> Limit{0};
        alignas(64) std::atomic<bool> Stop{false};
        std::atomic<bool> Failed{false};
        // The workers that take part (numbered below it), as for a call within the call.
        alignas(64) std::atomic<int> Active{1};
        transport::Doorbell LimitBell;  // Limit raised, or the task ends
        transport::Doorbell StreamBell; // a stream's run ended, a worker failed, or the task ends
        transport::Doorbell Capped;     // Active changed, or the task ends
        std::mutex Mutex;
        std::exception_ptr Failure; // a worker's first (under Mutex)
        // The caller's own: whether the task runs, the call opened ahead (0: none), its histories,
        // and the number of the last call set up.
        bool Running = false;
        std::uint64_t Opened = 0, Histories = 0, Number = 0;
    };
    // A call by the parity of its number: what a worker needs to run a stream of it (written for the
    // call after next only), the counter of its streams (the call's number above CallShift bits, the
    // next stream below) and of the streams run.
    static constexpr int CallShift = 24;
    static constexpr std::uint64_t StreamMask = (std::uint64_t{1} << CallShift) - 1;
    struct alignas(64) CallPlan
    {
        std::uint64_t Before = 0, Histories = 0, Runs = 0;
        alignas(64) std::atomic<std::uint64_t> Next{0};
        alignas(64) std::atomic<std::uint64_t> Done{0};
    };
    struct AheadTask
    {
        OrvellaLibrary* Library;
        void operator()(int w) const { Library->RunAhead(w); }
    };

    LibraryOptions FOptions;
    GeometrySettings FGeometry{};
    MaterialSettings FMaterials{};
    CalculationParameters FParameters{};
    std::unique_ptr<OrvellaModel> FModel;
    std::vector<std::unique_ptr<HistoryStream>> FStreams;
    // Per stream: the calls it has run (a stream's run waits for its run of the call before); the
    // calls every stream has run.
    std::unique_ptr<std::atomic<std::uint64_t>[]> FStreamRuns;
    std::uint64_t FRuns = 0;
    // Per stream in calls run ahead: the runs started and claimed, for the caller that runs a stream
    // again (its patience from the options).
    transport::StreamReruns FReruns;
    // Per thread of the pool: where it runs the histories of a stream in calls run ahead (its own
    // particle stack and held tallies).
    std::vector<std::unique_ptr<HistoryStream>> FRunners;
    CallPlan FPlans[2];
    std::unique_ptr<AheadState> FAhead = std::make_unique<AheadState>();
    AheadTask FAheadTask{this};
    std::unique_ptr<transport::WorkerPool> FPool; // from Prepare to Reset
    transport::CoreShare FShare{1};                // how many of its workers take part in a call
    double FRequested = 0.0, FCompleted = 0.0;
    bool FFailed = false;
    std::string FMessage;
    FluxResult FResult;
};

} // namespace orvella
