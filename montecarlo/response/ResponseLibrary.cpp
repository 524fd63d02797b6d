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

ResponseLibrary::~ResponseLibrary()
{
    StopAhead(false); // before the workers' task and the state it works on go
}

void ResponseLibrary::FreeTallies()
{
    FTally.reset();
    for (const std::unique_ptr<WorkerScores>& scores : FWorkerScores) {
        for (CallScores& list : scores->Of)
            list.Codes.clear();
        scores->Overflow.reset();
        scores->OverflowUsed = false;
    }
    FArrays = {};
    DetachArrays(FResult);
    FRequested = FCompleted = 0.0;
}

void ResponseLibrary::Reset()
{
    StopAhead(false);
    FPool.reset(); // stops the workers
    FRunners.clear();
    FWorkerScores.clear();
    FBlocks.reset();
    FGeometry.reset(); // releases the materials and the photon data with them
    FStreams.clear();
    FStreamRuns.reset();
    FRuns = 0;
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
        // same numbers; as many whatever the workers, so that these do not change the results.
        const int threads = std::min(ThreadsFromEnvironment(FOptions.Threads), StreamCount);
        FStreams = transport::RandomStream::Streams(FOptions.Seed, StreamCount);
        FStreamRuns = std::make_unique<std::atomic<std::uint64_t>[]>(FStreams.size());
        FReruns.Restart(FStreams.size(), threads);
        FReruns.SetPatience(FOptions.RerunAfterMicroseconds);
        FRerunCodes.reserve(static_cast<std::size_t>(AheadHistories / StreamCount + 1));
        FShare = transport::CoreShare(threads, FOptions.FollowLoad); // before the workers start
        FPool = std::make_unique<transport::WorkerPool>(threads);
        FAhead->Active.store(threads, std::memory_order_relaxed);
        FBlocks = std::make_unique<StreamBlock[]>(2 * static_cast<std::size_t>(threads));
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
            for (CallScores& list : scores->Of) {
                list.Codes.reserve(WorkerScores::ListLength);
                list.Data = list.Codes.data();
            }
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
    // The workers may have run the streams of a call like the last one: another call sets them back.
    if (!AheadMatches(histories, energy))
        StopAhead(true);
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

} // namespace response
