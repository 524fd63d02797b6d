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
    for (const std::unique_ptr<WorkerScores>& scores : FWorkerScores) {
        scores->Codes.clear();
        scores->Overflow.reset();
        scores->OverflowUsed = false;
    }
    FArrays = {};
    DetachArrays(FResult);
    FRequested = FCompleted = 0.0;
}

void ResponseLibrary::Reset()
{
    FPool.reset(); // stops the workers
    FRunners.clear();
    FWorkerScores.clear();
    FBlocks.reset();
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
        FBlocks = std::make_unique<StreamBlock[]>(static_cast<std::size_t>(threads));
        FMerged.assign(static_cast<std::size_t>(threads), 0);
        FMergedCodes.assign(static_cast<std::size_t>(threads), 0);
        // Each worker's runner and lists made by its own thread: what the workers change at every
        // history then lies apart in memory (each thread allocates from its own arena), never on a
        // cache line that two workers write.
        FRunners.resize(static_cast<std::size_t>(threads));
        FWorkerScores.resize(static_cast<std::size_t>(threads));
        FPool->Run([this](int w) {
            const auto at = static_cast<std::size_t>(w);
            FRunners[at] = std::make_unique<HistoryRunner>(*FGeometry);
            auto scores = std::make_unique<WorkerScores>();
            scores->Codes.reserve(WorkerScores::ListLength);
            scores->Data = scores->Codes.data();
            FWorkerScores[at] = std::move(scores);
        });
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

void ResponseLibrary::ApplyCodes(std::span<const ResponseTally::Code> codes)
{
    constexpr std::size_t PerLine = 64 / sizeof(ResponseTally::Code);
    for (std::size_t i = 0; i < codes.size(); i += PerLine)
        __builtin_prefetch(codes.data() + i);
    FTally->Apply(codes);
}

void ResponseLibrary::MergeScoresOf(int w, std::size_t from)
{
    WorkerScores& scores = *FWorkerScores[static_cast<std::size_t>(w)];
    if (from < scores.Codes.size())
        ApplyCodes(std::span<const ResponseTally::Code>(scores.Codes).subspan(from));
    scores.Codes.clear();
    if (scores.OverflowUsed) {
        FTally->Add(*scores.Overflow);
        scores.Overflow->ClearCounts();
        scores.OverflowUsed = false;
    }
}

void ResponseLibrary::RunCall(std::int64_t histories)
{
    using Clock = std::chrono::steady_clock;
    const auto callStart = Clock::now();
    const auto streams = histories > 0 ? static_cast<std::int64_t>(FStreams.size()) : 0;
    // History i of the energy belongs to stream i mod streams, so that batches of any size continue
    // the same per-stream sequences: stream s runs its histories between the counts before and after.
    const auto before = static_cast<std::int64_t>(FRequested) - histories;
    const auto runBy = [&](std::int64_t n, std::int64_t s) { return n / streams + (s < n % streams ? 1 : 0); };
    const auto share = [&](std::int64_t s) { return runBy(before + histories, s) - runBy(before, s); };
    const double E0 = FE0, C = FGeometry->ConeCosine();

    // Workers that run histories: those of the pool, fewer when their tallies of long calls would not
    // fit the memory budget. Each has a block of the streams.
    const std::size_t tallyBytes = 2 * sizeof(double) * static_cast<std::size_t>(FTally->Channels()) + 4096;
    const auto runners = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(FPool->Size()), std::max<std::size_t>(1, TallyMemoryBudget / tallyBytes)));
    for (int b = 0; b < runners; ++b) {
        StreamBlock& block = FBlocks[static_cast<std::size_t>(b)];
        block.Next.store(streams * b / runners, std::memory_order_relaxed);
        block.End = streams * (b + 1) / runners;
    }

    // A worker runs the streams of its block, then those left in the others (the caller takes them all
    // when no worker comes); each keeps its runner and its scores, so no cache line is shared. Whatever
    // worker runs a stream, the stream's histories are the same, and whole counts sum exactly in any
    // order.
    CallState& call = *FCall;
    ++call.Number;
    const ResponseTally& grid = *FTally;
    // Each history scores once at most: a call of no more histories than a list holds never fills one.
    const bool publish = histories <= static_cast<std::int64_t>(WorkerScores::ListLength);
    const std::uint64_t publishedCall = call.Number * WorkerScores::PublishedCall;
    const auto runStreams = [&](int w) {
        HistoryRunner& runner = *FRunners[static_cast<std::size_t>(w)];
        WorkerScores& scores = *FWorkerScores[static_cast<std::size_t>(w)];
        std::int64_t run = 0;
        const auto runBlock = [&](StreamBlock& block) {
            if (block.Next.load(std::memory_order_relaxed) >= block.End)
                return; // taken: no change of its cache line
            for (std::int64_t s = block.Next.fetch_add(1, std::memory_order_relaxed); s < block.End;
                 s = block.Next.fetch_add(1, std::memory_order_relaxed)) {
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
                        scores.Overflow->Apply(scores.Codes);
                        scores.OverflowUsed = true;
                        scores.Codes.clear();
                    }
                    scores.Codes.push_back(code);
                }
                FStreams[static_cast<std::size_t>(s)] = rng;
                ++run;
                if (publish)
                    scores.Published.store(publishedCall + scores.Codes.size(), std::memory_order_release);
            }
        };
        runBlock(FBlocks[static_cast<std::size_t>(w % runners)]);
        for (int i = 1; i < runners; ++i) {
            if (call.Exhausted.load(std::memory_order_relaxed) == call.Number)
                break;
            runBlock(FBlocks[static_cast<std::size_t>((w + i) % runners)]);
        }
        if (call.Exhausted.load(std::memory_order_relaxed) != call.Number)
            call.Exhausted.store(call.Number, std::memory_order_relaxed);
        if (run > 0) {
            scores.StreamsRun = run;
            scores.RanOut = Clock::now();
            scores.DoneCall.store(call.Number, std::memory_order_release);
        }
    };
    if (FPool->Size() == 1) {
        runStreams(0);
        const auto start = Clock::now();
        MergeScoresOf(0);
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
    call.Aborted = false;
    std::fill(FMerged.begin(), FMerged.end(), 0);
    std::fill(FMergedCodes.begin(), FMergedCodes.end(), 0);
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
    Clock::time_point historiesEnd, firstOut = Clock::time_point::max();
    FPool->Share([&](int w) {
        try {
            if (w < runners)
                runStreams(w);
            if (w == 0) {
                // While the last streams run, the scores of the workers that are done are added up, and
                // those of the streams the others have finished; the histories are done when the
                // streams of the workers done make up all the streams.
                std::int64_t done = 0;
                for (unsigned i = 0; done != streams; ++i) {
                    if (call.Aborted.load(std::memory_order_relaxed))
                        return;
                    bool merged = false;
                    for (int v = 0; v < runners; ++v) {
                        const auto at = static_cast<std::size_t>(v);
                        if (FMerged[at])
                            continue;
                        WorkerScores& scores = *FWorkerScores[at];
                        if (scores.DoneCall.load(std::memory_order_acquire) == call.Number) {
                            done += scores.StreamsRun;
                            firstOut = std::min(firstOut, scores.RanOut);
                            MergeScoresOf(v, FMergedCodes[at]);
                            FMerged[at] = 1;
                            merged = true;
                        } else if (publish) {
                            const std::uint64_t published = scores.Published.load(std::memory_order_acquire);
                            if (published > publishedCall + FMergedCodes[at]) {
                                const auto to = static_cast<std::size_t>(published - publishedCall);
                                ApplyCodes(std::span<const ResponseTally::Code>(scores.Data + FMergedCodes[at],
                                                                                to - FMergedCodes[at]));
                                FMergedCodes[at] = to;
                                merged = true;
                            }
                        }
                    }
                    if (!merged)
                        transport::WorkerPool::Pause(i);
                }
                historiesEnd = Clock::now();
                FCompleted = FRequested;
                FStages.Begin(*FTally, FCompleted, C, FArrays, FResult);
                call.Stage.store(1, std::memory_order_release);
            } else if (!waitFor([&] { return call.Stage.load(std::memory_order_acquire) != 0; })) {
                return;
            }
            FStages.Help(w, FPool->Size());
            if (w == 0) {
                if (!waitFor([&] { return FStages.Done(); }))
                    return;
                FStages.Finish();
                const auto end = Clock::now();
                FTimes.Calls += 1.0;
                FTimes.Histories += std::chrono::duration<double>(historiesEnd - callStart).count();
                if (firstOut < historiesEnd)
                    FTimes.LastStreams += std::chrono::duration<double>(historiesEnd - firstOut).count();
                FTimes.AfterHistories += std::chrono::duration<double>(end - historiesEnd).count();
            }
        } catch (...) {
            call.Aborted = true; // nobody waits for this worker any longer
            throw;
        }
    });
}

} // namespace response
