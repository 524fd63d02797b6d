#include "OrvellaLibrary.h"

#include "RandomStream.h"
#include "UsableCores.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <limits>
#include <set>

namespace orvella {

namespace {

// Seed of the generator that tries the emission of each cell at Prepare, apart from the streams.
constexpr std::uint64_t CheckSeed = 12345;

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

LibraryOptions OptionsFromEnvironment()
{
    LibraryOptions options;
    if (const auto threads = EnvironmentNumber("ORVELLA_THREADS", 1, 4096))
        options.Threads = static_cast<int>(std::min<long long>(*threads, transport::UsableCores()));
    if (const auto seed = EnvironmentNumber("ORVELLA_SEED", 1, std::numeric_limits<long long>::max()))
        options.Seed = static_cast<std::uint64_t>(*seed);
    return options;
}

OrvellaLibrary::OrvellaLibrary(LibraryOptions options) : FOptions(std::move(options)) {}

OrvellaLibrary::~OrvellaLibrary()
{
    StopAhead(false); // before the workers' task and the state it works on go
}

void OrvellaLibrary::Reset()
{
    StopAhead(false);
    FPool.reset(); // stops the workers
    FStreams.clear();
    FRunners.clear();
    FModel.reset(); // geometries, materials and photon data
    FFailed = false;
}

std::int32_t OrvellaLibrary::Prepare(const GeometrySettings& geometry, const MaterialSettings& materials,
                                     const CalculationParameters& parameters)
{
    Reset();
    FMessage.clear();
    FGeometry = geometry;
    FMaterials = materials;
    FParameters = parameters;
    try {
        const std::vector<ObjectCellData> cells = CopyObjectCells(FGeometry);
        FGeometry.Cells = nullptr; // the copies above stand for the caller's cells from here on
        if (std::none_of(cells.begin(), cells.end(),
                         [&](const ObjectCellData& c) { return Emits(c, FParameters.EnergyThreshold); })) {
            FMessage = "No gamma line above the energy threshold of " +
                       std::to_string(FParameters.EnergyThreshold) + " MeV";
            return OrvellaNoLines;
        }
        CheckParameters(FParameters);
        CheckEmittingCells(cells, FParameters.EnergyThreshold);
        Build(cells);
    } catch (const EOrvellaSettings& e) {
        Reset();
        FMessage = e.what();
        return OrvellaInvalidSettings;
    } catch (const transport::EPhotonDataError& e) {
        Reset();
        FMessage = e.what();
        return e.Code();
    } catch (const std::bad_alloc&) {
        Reset();
        FMessage = "Not enough memory for the calculation";
        return OrvellaMemoryError;
    } catch (const std::exception& e) {
        Reset();
        FMessage = e.what();
        return OrvellaInvalidSettings;
    }
    return OrvellaReady;
}

void OrvellaLibrary::Build(const std::vector<ObjectCellData>& cells)
{
    DetectorGeometry::CheckKinds(FGeometry);

    // The photon data of every element a material of the set-up is made of.
    std::set<int> elements;
    for (int block : DetectorGeometry::BlocksInUse(FGeometry)) {
        const transport::MaterialDescription m =
            DescribeBlock(FMaterials.Blocks[block], "MaterialSettings block " + std::to_string(block));
        elements.insert(m.Z.begin(), m.Z.end());
    }
    for (const ObjectCellData& c : cells)
        elements.insert(c.ElementZ.begin(), c.ElementZ.end());
    const std::vector<int> inUse(elements.begin(), elements.end());
    const transport::PhotonDataFolders folders =
        FOptions.Folders ? *FOptions.Folders : transport::PhotonDataFolders::BesideProgram();

    auto model = std::make_unique<OrvellaModel>();
    model->Library = transport::PhotonLibrary::Load(folders, inUse);
    model->Detector = std::make_unique<DetectorGeometry>(FGeometry, FMaterials, *model->Library);
    model->Placement = std::make_unique<DetectorPlacement>(FGeometry);
    model->Object =
        std::make_unique<ContainerGeometry>(cells, FMaterials.Blocks[BlockEnvironment], *model->Library);

    // Compton scattering needs the scattering data of every material a photon can interact in.
    const auto checkScattering = [](const transport::matter& m, const std::string& where) {
        if (m.ElementCount() > 0 && m.ScatteringStatus() != 0)
            throw transport::EPhotonDataError(transport::DataGlecsMissing,
                                              where + ": " + m.ScatteringMessage());
    };
    for (int j = 0; j < model->Object->CellCount(); ++j)
        checkScattering(model->Object->Material(j), "Object cell " + std::to_string(j));

    // Every emitting cell must yield emission positions: its inner cells must not fill it.
    transport::RandomStream check(CheckSeed);
    for (std::size_t j = 0; j < cells.size(); ++j)
        if (Emits(cells[j], FParameters.EnergyThreshold) &&
            !model->Object->CanEmit(static_cast<int>(j), check, ContainerGeometry::EmissionCheckTries))
            throw EOrvellaSettings("ObjectCell " + std::to_string(j) +
                                   " emits lines but no emission position " +
                                   "was found in it: its inner cells fill it");

    model->Lines = std::make_unique<SourceLines>(cells, FParameters.EnergyThreshold);
    model->Channels =
        std::make_unique<ContinuumChannels>(FParameters.MaxLineEnergy, FParameters.ChannelWidth);
    model->Transform.Enabled = FParameters.ExpTransform != 0;
    if (model->Transform.Enabled)
        model->Transform.P = FParameters.ExpTransformP;

    // New tallies and result arrays; the previous result is freed only here.
    FModel = std::move(model);
    FResult.Start(*FModel->Lines, *FModel->Channels);
    StartStreams();
    FRequested = FCompleted = 0.0;
}

void OrvellaLibrary::StartStreams()
{
    const int threads = std::min(FOptions.Threads > 0 ? FOptions.Threads : transport::UsableCores(), StreamCount);
    // Stream t is the seed's generator jumped t times, 2^128 numbers after stream t - 1: no two
    // streams draw the same numbers.
    FStreams.clear();
    for (const transport::RandomStream& rng : transport::RandomStream::Streams(FOptions.Seed, StreamCount))
        FStreams.push_back(std::make_unique<HistoryStream>(*FModel, rng, FOptions.StackCapacity));
    FShare = transport::CoreShare(threads, FOptions.FollowLoad); // before the workers start
    FPool = std::make_unique<transport::WorkerPool>(threads);
    FAhead->Active.store(threads, std::memory_order_relaxed);
    FStreamRuns = std::make_unique<std::atomic<std::uint64_t>[]>(FStreams.size());
    FReruns.Restart(FStreams.size(), threads);
    FReruns.SetPatience(FOptions.RerunAfterMicroseconds);
    FRunners.clear();
    for (int w = 0; w < threads; ++w) {
        FRunners.push_back(std::make_unique<HistoryStream>(*FModel, transport::RandomStream(1), FOptions.StackCapacity));
        FRunners.back()->Tally().Hold(true);
    }
    FRuns = 0;
}

void OrvellaLibrary::RunStreams(std::uint64_t histories)
{
    // History i of the calculation belongs to stream i mod streams, so that batches of any size
    // continue the same per-stream sequences. The workers take the streams one after another as they
    // come free: whichever runs a stream, its histories and tallies are the same. Only the workers
    // the machine's other load leaves cores for take part; between its streams the caller lets in
    // the workers of cores that have come free meanwhile.
    const auto streams = static_cast<std::uint64_t>(FStreams.size());
    const auto before = static_cast<std::uint64_t>(FRequested) - histories;
    const auto runBy = [&](std::uint64_t n, std::uint64_t t) { return n / streams + (t < n % streams ? 1 : 0); };
    int active = FShare.Cores(true);
    std::atomic<std::uint64_t> next{0};
    FPool->Share(
        [&](int w) {
            for (std::uint64_t t = next++; t < streams; t = next++) {
                FStreams[t]->Run(runBy(before + histories, t) - runBy(before, t));
                if (w == 0 && active < FPool->Size()) {
                    const int cores = FShare.Cores();
                    if (cores > active) {
                        active = cores;
                        FPool->Engage(cores);
                    }
                }
            }
        },
        active);
    ++FRuns;
    for (std::size_t t = 0; t < FStreams.size(); ++t)
        FStreamRuns[t].store(FRuns, std::memory_order_relaxed);
    FReruns.Reset(FRuns);
}

const FluxSpectrumResult* OrvellaLibrary::Calculate(std::int32_t histories, bool finish)
{
    if (FFailed)
        return nullptr;
    if (!Prepared())
        return &FResult.Record();
    if (histories > 0) {
        FRequested += histories;
        try {
            RunCall(static_cast<std::uint64_t>(histories), finish);
        } catch (const std::exception& e) {
            FFailed = true;
            FMessage = e.what();
            return nullptr;
        }
        FCompleted += histories;
    } else if (finish) {
        StopAhead(true); // the histories run ahead do not count
    }
    if (finish)
        Finish();
    return &FResult.Record();
}

void OrvellaLibrary::Finish()
{
    // No worker runs a stream now (a finishing call opens none ahead): the held histories, all of
    // calls that came, go into the sums first.
    FluxTally merged(FModel->Lines->Count(), FModel->Channels->Reported());
    for (const auto& stream : FStreams) {
        stream->Tally().Release();
        merged.Add(stream->Tally());
    }
    FResult.Compute(merged, FRequested, FModel->Lines->TotalIntensity(), FModel->Channels->Width());
}

} // namespace orvella
