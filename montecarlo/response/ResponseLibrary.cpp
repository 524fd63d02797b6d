#include "ResponseLibrary.h"

#include "ResponseExamples.h"
#include "ResponseTransport.h"

#include "PhotonLibrary.h"
#include "UsableCores.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

namespace response {

namespace {

// Below this AnnihilationEscapeEmin the 511 keV and escape peaks could not exist: it becomes 1.5 MeV.
constexpr double PairThreshold = 1.022;
constexpr double RaisedAnnihilationEscapeEmin = 1.5;

} // namespace

namespace {

// A whole number in [low, high] from an environment variable, or nothing.
std::optional<long long> EnvironmentNumber(const char* name, long long low, long long high)
{
    const char* text = std::getenv(name);
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int ThreadsFromEnvironment(int setting)
{
    if (setting > 0)
        return setting;
    int threads = transport::UsableCores();
    if (const auto cap = EnvironmentNumber("RESPONSE_THREADS", 1, 4096))
        threads = static_cast<int>(std::min<long long>(threads, *cap));
    return threads;
}

LibraryOptions OptionsFromEnvironment()
{
    LibraryOptions options;
    if (const auto seed = EnvironmentNumber("RESPONSE_SEED", 1, std::numeric_limits<long long>::max()))
        options.Seed = static_cast<std::uint64_t>(*seed);
    return options;
}

ResponseLibrary::ResponseLibrary(LibraryOptions options)
    : FOptions(std::move(options)), FGeometrySettings(ExampleCoaxialGeometry(25.0)),
      FMaterialSettings(ExampleCoaxialMaterials()), FParameters(ExampleParameters())
{
    DetachArrays(FResult);
}

ResponseLibrary::~ResponseLibrary() = default;

void ResponseLibrary::FreeTallies()
{
    FTally.reset();
    FWorkerScores.clear();
    FArrays = {};
    DetachArrays(FResult);
    FRequested = FCompleted = 0.0;
}

void ResponseLibrary::Reset()
{
    FPool.reset(); // stops the workers
    FRunners.clear();
    FGeometry.reset(); // releases the materials and the photon data with them
    FStreams.clear();
    FreeTallies();
    FE0 = 0.0;
    FTimes = {};
}

int ResponseLibrary::Prepare(const GeometrySettings& geometry, const MaterialSettings& materials,
                             const CalculationParameters& parameters)
{
    Reset();
    FMessage.clear();
    FGeometrySettings = geometry;
    FMaterialSettings = materials;
    FParameters = parameters;
    try {
        ValidateSettings(FGeometrySettings, FMaterialSettings);
        const transport::PhotonDataFolders folders =
            FOptions.Folders ? *FOptions.Folders : transport::PhotonDataFolders::BesideProgram();
        const std::vector<int> elements = ElementsInUse(FGeometrySettings, FMaterialSettings);
        auto library = transport::PhotonLibrary::Load(folders, elements);
        FGeometry =
            std::make_unique<MeasurementGeometry>(FGeometrySettings, FMaterialSettings, std::move(library));

        // Streams: the seed's generator and its jumps, 2^128 numbers apart, so that no two draw the
        // same numbers; several per worker, so that the workers share a call's histories evenly.
        const int threads = ThreadsFromEnvironment(FOptions.Threads);
        FStreams = transport::RandomStream::Streams(FOptions.Seed, threads > 1 ? threads * StreamsPerWorker : 1);
        FPool = std::make_unique<transport::WorkerPool>(threads);
        for (int w = 0; w < threads; ++w)
            FRunners.push_back(std::make_unique<HistoryRunner>(*FGeometry));
        return ResponseReady;
    } catch (const EResponseSettings& e) {
        FMessage = e.what();
        Reset();
        return e.Code();
    } catch (const transport::EPhotonDataError& e) {
        FMessage = e.what();
        Reset();
        return e.Code();
    } catch (const std::bad_alloc&) {
        FMessage = "Not enough memory for the geometry";
        Reset();
        return ResponseMemoryError;
    } catch (const std::exception& e) {
        FMessage = e.what();
        Reset();
        return ResponseInvalidSettings;
    }
}

ResponseResult* ResponseLibrary::Calculate(std::int32_t histories, double energy, double width)
{
    if (!FGeometry)
        return &FResult;
    if (energy != FE0 || FRequested == 0.0) {
        FreeTallies();
        FE0 = energy;
        if (FParameters.AnnihilationEscapeEmin < PairThreshold)
            FParameters.AnnihilationEscapeEmin = RaisedAnnihilationEscapeEmin;
        try {
            const std::vector<double> lines = FGeometry->CrystalKLines();
            FTally = std::make_unique<ResponseTally>(energy, width, lines, FParameters);
        } catch (const std::exception& e) {
            FMessage = e.what();
            FreeTallies();
            return &FResult;
        }
    }
    if (!FTally)
        return &FResult;
    if (histories > 0)
        FRequested += histories;
    RunCall(std::max<std::int64_t>(histories, 0));
    return &FResult;
}

void ResponseLibrary::MergeScoresOf(int w)
{
    WorkerScores* scores = FWorkerScores[static_cast<std::size_t>(w)].get();
    if (!scores || !scores->Ran)
        return;
    for (const ResponseTally::Code code : scores->Codes)
        FTally->Apply(code);
    scores->Codes.clear();
    if (scores->OverflowUsed) {
        FTally->Add(*scores->Overflow);
        scores->Overflow->ClearCounts();
        scores->OverflowUsed = false;
    }
    scores->Ran = false;
}

void ResponseLibrary::MergeScores(int workers)
{
    for (int w = 0; w < workers; ++w)
        if (!FMerged[static_cast<std::size_t>(w)])
            MergeScoresOf(w);
}

void ResponseLibrary::RunCall(std::int64_t histories)
{
    const auto streams = histories > 0 ? static_cast<std::int64_t>(FStreams.size()) : 0;
    // History i of the energy belongs to stream i mod streams, so that batches of any size continue
    // the same per-stream sequences: stream s runs its histories between the counts before and after.
    const auto before = static_cast<std::int64_t>(FRequested) - histories;
    const auto runBy = [&](std::int64_t n, std::int64_t s) { return n / streams + (s < n % streams ? 1 : 0); };
    const auto share = [&](std::int64_t s) { return runBy(before + histories, s) - runBy(before, s); };
    const double E0 = FE0, C = FGeometry->ConeCosine();

    // Workers of the pool, fewer when their tallies of long calls would not fit the memory budget.
    const std::size_t tallyBytes = 2 * sizeof(double) * static_cast<std::size_t>(FTally->Channels()) + 4096;
    const auto affordable = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(FPool->Size()), std::max<std::size_t>(1, TallyMemoryBudget / tallyBytes)));
    FWorkerScores.resize(static_cast<std::size_t>(FPool->Size()));
    for (int w = 0; w < affordable; ++w)
        if (!FWorkerScores[static_cast<std::size_t>(w)])
            FWorkerScores[static_cast<std::size_t>(w)] = std::make_unique<WorkerScores>();
    FMerged.assign(FWorkerScores.size(), 0);

    // The workers that come free take the streams one after another (the caller takes them all when
    // none does); each keeps its runner and its scores (allocated by its own thread), so no cache line
    // is shared. Whatever worker runs a stream, the stream's histories are the same, and whole counts
    // sum exactly in any order.
    CallState& call = *FCall;
    const ResponseTally& grid = *FTally;
    const auto runStreams = [&](int w) {
        HistoryRunner& runner = *FRunners[static_cast<std::size_t>(w)];
        WorkerScores& scores = *FWorkerScores[static_cast<std::size_t>(w)];
        bool ran = false;
        for (std::int64_t s = call.NextStream++; s < streams; s = call.NextStream++) {
            // A worker touches its scores only once it has a stream, before the stream counts as done:
            // one that comes too late for the streams leaves them to the caller, who adds them up.
            if (!ran) {
                if (scores.Codes.capacity() == 0)
                    scores.Codes.reserve(WorkerScores::ListLength); // by the worker's own thread
                scores.Ran = ran = true;
            }
            transport::RandomStream rng = FStreams[static_cast<std::size_t>(s)];
            for (std::int64_t h = share(s); h > 0; --h) {
                const HistoryScore score = runner.Run(E0, rng);
                if (score.Deposit == 0.0)
                    continue;
                const ResponseTally::Code code = grid.ScoreCode(score.Deposit, score.EntryMark, score.Indirect);
                if (code == ResponseTally::NoScore)
                    continue;
                if (scores.Codes.size() == WorkerScores::ListLength) {
                    if (!scores.Overflow)
                        scores.Overflow = std::make_unique<ResponseTally>(grid.EmptyCopy());
                    for (const ResponseTally::Code c : scores.Codes)
                        scores.Overflow->Apply(c);
                    scores.OverflowUsed = true;
                    scores.Codes.clear();
                }
                scores.Codes.push_back(code);
            }
            FStreams[static_cast<std::size_t>(s)] = rng;
            call.StreamsDone.fetch_add(1, std::memory_order_release);
        }
        if (ran)
            scores.DoneCall.store(call.Number, std::memory_order_release);
    };
    call.NextStream = 0;
    call.StreamsDone = 0;
    ++call.Number;
    using Clock = std::chrono::steady_clock;
    const auto clockResult = [this](Clock::time_point start) {
        FTimes.Calls += 1.0;
        FTimes.AfterHistories += std::chrono::duration<double>(Clock::now() - start).count();
    };
    if (FPool->Size() == 1) {
        runStreams(0);
        const auto start = Clock::now();
        MergeScores(1);
        FCompleted = FRequested;
        FStages.Run(*FTally, FCompleted, C, FArrays, FResult);
        clockResult(start);
        return;
    }

    // One task for the histories and the result: the workers that run histories go on to the pieces
    // of the result (the sums of the fits, the spectrum, then the fitted curves) as soon as the caller
    // has added up the scores, rather than waiting for the next call while the caller computes it alone.
    call.Stage = 0;
    call.NextPiece = 0;
    call.NextCurve = 0;
    call.CurvesDone = 0;
    call.Aborted = false;
    // Waits for ready() while no worker has failed; false when one has.
    const auto waitFor = [&](auto ready) {
        for (unsigned i = 0;; ++i) {
            if (ready())
                return true;
            if (call.Aborted.load(std::memory_order_relaxed))
                return false;
            transport::WorkerPool::Pause(i);
        }
    };
    Clock::time_point start;
    FPool->Share([&](int w) {
        try {
            if (w < affordable)
                runStreams(w);
            if (w == 0) {
                // While the last streams run, the scores of the workers that are done are added up.
                for (unsigned i = 0; call.StreamsDone.load(std::memory_order_acquire) != streams; ++i) {
                    if (call.Aborted.load(std::memory_order_relaxed))
                        return;
                    bool merged = false;
                    for (int v = 0; v < affordable; ++v) {
                        const auto at = static_cast<std::size_t>(v);
                        if (!FMerged[at] && FWorkerScores[at]->DoneCall.load(std::memory_order_acquire) == call.Number) {
                            MergeScoresOf(v);
                            FMerged[at] = 1;
                            merged = true;
                        }
                    }
                    if (!merged)
                        transport::WorkerPool::Pause(i);
                }
                start = Clock::now();
                MergeScores(affordable);
                FCompleted = FRequested;
                FStages.Begin(*FTally, FCompleted, C, FArrays, FResult);
                call.Stage.store(1, std::memory_order_release);
            } else if (!waitFor([&] { return call.Stage.load(std::memory_order_acquire) != 0; })) {
                return;
            }
            const int pieces = FStages.Pieces();
            for (int i = call.NextPiece++; i < pieces; i = call.NextPiece++)
                FStages.Piece(i);
            if (!waitFor([&] { return FStages.Solved(); }))
                return;
            const int curves = FStages.Curves();
            for (int i = call.NextCurve++; i < curves; i = call.NextCurve++) {
                FStages.Curve(i);
                call.CurvesDone.fetch_add(1, std::memory_order_release);
            }
            if (w == 0) {
                if (!waitFor([&] { return call.CurvesDone.load(std::memory_order_acquire) == curves; }))
                    return;
                FStages.Finish();
                clockResult(start);
            }
        } catch (...) {
            call.Aborted = true; // nobody waits for this worker any longer
            throw;
        }
    });
}

} // namespace response
