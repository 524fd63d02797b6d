#pragma once
// Photon histories in the object with point-flux scoring toward the detector. A source photon is
// emitted and scored; it and every photon it leads to are followed through the object's cells until
// they interact, leave the object or fall below the energy cut-off; each Compton and each coherent
// (Rayleigh) scattering and each pair annihilation is scored too, a scattering with the angular
// density its sampling draws from. Every score is the expected number of photons that leave the
// point toward the detector, pass object, air, collimator and the detector's outer layers and
// interact in the active crystal.

#include "ContainerGeometry.h"
#include "DetectorGeometry.h"
#include "FluxTallies.h"

#include "Matter.h"
#include "Photon.h"
#include "PhotonLibrary.h"
#include "RandomStream.h"

#include <cstdint>
#include <memory>

namespace orvella {

// Everything a calculation shares read-only between its threads.
struct OrvellaModel
{
    std::shared_ptr<const transport::PhotonLibrary> Library;
    std::unique_ptr<DetectorGeometry> Detector;
    std::unique_ptr<DetectorPlacement> Placement;
    std::unique_ptr<ContainerGeometry> Object;
    std::unique_ptr<SourceLines> Lines;
    std::unique_ptr<ContinuumChannels> Channels;
    transport::ExponentialTransform Transform; // preferred direction +z of the object frame
};

enum EventKind : int
{
    EventEmission,    // the source photon at its origin: isotropic, half the weight per crystal crossing
    EventCompton,     // a Compton scattering (bound electrons) of the photon as it was before the collision
    EventCoherent,    // a coherent scattering, likewise: the photon keeps its energy
    EventAnnihilation // a pair annihilation: two 0.511 MeV photons
};

// One thread's share of a calculation: its own generator stream, particle stack and tallies, on cache
// lines of its own.
class alignas(CacheLine) HistoryStream
{
public:
    static constexpr double EnergyCutoff = 0.001; // MeV: photons below it are not followed
    static constexpr std::size_t StackCapacity = 200;

    HistoryStream(const OrvellaModel& model, transport::RandomStream rng,
                  std::size_t stackCapacity = StackCapacity);

    // Runs n histories. Throws EOrvellaHistory when a history cannot be followed (its scores are then
    // incomplete: the stream's tallies must be discarded).
    void Run(std::uint64_t n);
    void RunHistory();

    // The point-flux estimate of one event at the photon's position, added to the open history and
    // returned. A coherent scattering is scored toward several points of the crystal, one for every
    // CoherentPeakPerPoint of its angular density straight ahead (at most MaxCoherentPoints).
    double Score(const transport::Photon& photon, EventKind kind);
    static constexpr double CoherentPeakPerPoint = 4.0;
    static constexpr int MaxCoherentPoints = 32;

    const FluxTally& Tally() const { return FTally; }
    FluxTally& Tally() { return FTally; }
    transport::RandomStream& Generator() { return FRng; }

private:
    // One point of the crystal: the estimate times share. scattering: the material's data for a
    // Compton or coherent scattering.
    double ScoreToward(const transport::Photon& photon, EventKind kind,
                       const transport::GLECS_MATERIAL* scattering, double share);
    transport::Photon Emit();
    void Follow(transport::Photon photon);
    void CheckStack() const;

    const OrvellaModel& FModel;
    transport::RandomStream FRng;
    transport::ParticleStack FStack;
    std::size_t FStackCapacity;
    FluxTally FTally;
    AttenuationMemo FObjectMemo, FDetectorMemo;
};

} // namespace orvella
