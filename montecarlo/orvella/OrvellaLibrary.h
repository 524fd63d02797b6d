#pragma once
// The state of one Orvella calculation behind the three exported operations: the copied records, the
// geometries and photon data, the generator streams and tallies of the threads, and the result record.

#include "Orvella.h"
#include "OrvellaInput.h"
#include "PhotonHistory.h"

#include "PhotonDataError.h"
#include "WorkerPool.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

struct LibraryOptions
{
    int Threads = 0;   // threads of one Calculate; 0: every core
    std::uint64_t Seed = 0; // generator seed; 0: a fresh seed at every Prepare
    std::optional<transport::PhotonDataFolders> Folders;      // default: LIB beside the running program
    std::size_t StackCapacity = HistoryStream::StackCapacity; // particles one history may hold at once
};

// Options from the environment: ORVELLA_THREADS caps the threads, ORVELLA_SEED fixes the seed
// (values that are not whole numbers in range are ignored).
LibraryOptions OptionsFromEnvironment();

class OrvellaLibrary
{
public:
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
    int Threads() const { return static_cast<int>(FStreams.size()); }
    double RequestedHistories() const { return FRequested; }
    const OrvellaModel* Model() const { return FModel.get(); }

private:
    void Build(const std::vector<ObjectCellData>& cells);
    void StartStreams();
    void RunStreams(std::uint64_t histories);
    void Finish();

    LibraryOptions FOptions;
    GeometrySettings FGeometry{};
    MaterialSettings FMaterials{};
    CalculationParameters FParameters{};
    std::unique_ptr<OrvellaModel> FModel;
    std::vector<std::unique_ptr<HistoryStream>> FStreams;
    std::unique_ptr<transport::WorkerPool> FPool; // one worker per stream, from Prepare to Reset
    double FRequested = 0.0, FCompleted = 0.0;
    bool FFailed = false;
    std::string FMessage;
    FluxResult FResult;
};

} // namespace orvella
