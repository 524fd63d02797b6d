#pragma once
// The simulated acquisition channel behind the device library of this folder.
//
// A resource is a source spectrum (the shape of what reaches the detector), an input count rate
// and a non-paralysable dead time per recorded event. While the channel runs, every advance to the
// present moment draws, for each channel inside the discriminator window, a Poisson number of
// counts with the mean (recorded rate) x (elapsed real time) x (the channel's share of the window):
//   n  = Rate x (share of the source inside the window)       input rate in the window, 1/s
//   m  = n / (1 + n tau)                                      recorded rate, 1/s
//   real time += dt;  live time += dt - k tau                 k the counts recorded in dt
// so that counts / live time estimates n and (real - live) / real estimates n tau / (1 + n tau).
//
// The channel keeps its state in a file (see SimStatePath), so that an acquisition goes on when
// its program ends: a later open finds it running and advances it over the time in between.

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

struct TSimResource
{
    std::string Name;
    std::vector<double> Source; // shape per channel; its length is the default buffer size
    double Rate = 2500;         // counts per second reaching the detector (whole source)
    double DeadTimeUs = 6;      // per recorded event
    std::uint64_t Seed = 1;
    // Parameters the channel does not accept (its setters fail).
    bool RefuseLLD = false, RefuseULD = false, RefuseAmplification = false, RefuseBufferSize = false;
    bool FailLock = false; // every lock fails (for the proxy's tests)
    bool RefuseRun = false; // start and stop are refused (a channel that is out of order)
};

// The resources: those of the configuration file (SCAR_SIM_CONFIG, else "SCAR002.cfg" beside the
// library), or the one built-in "Simulated detector" when there is no file. A file that cannot be
// read gives no resource and a reason in *error.
std::vector<TSimResource> LoadSimResources(std::string* error = nullptr);
// Parses the configuration text; baseDir resolves relative source files.
std::vector<TSimResource> ParseSimResources(const std::string& text, const std::string& baseDir, std::string* error);
// The built-in spectrum: a continuum with a few lines over 4096 channels.
std::vector<double> BuiltInSource();

// Where the channel of a resource keeps its state: SCAR_SIM_STATE, else the per-user runtime
// folder ($XDG_RUNTIME_DIR/gammasuite/scar002, mode 0700).
std::string SimStatePath(const std::string& resourceName);

class TSimChannel
{
public:
    explicit TSimChannel(TSimResource Resource);
    ~TSimChannel(); // saves the state

    std::mutex& Mutex() { return FMutex; }

    // All below expect the caller to hold Mutex().
    void Advance(); // to the present moment
    void Save() const;

    const TSimResource& Resource() const { return FResource; }
    bool Running = false;
    std::int32_t LLD = 0, ULD = 0, Amplification = 1000, BufferSize = 0;
    std::int64_t RealPresetMs = 0, LivePresetMs = 0;
    double RealUs = 0, LiveUs = 0;
    std::vector<std::uint32_t> Counts;

    void SetRunning(bool On);
    void SetBufferSize(std::int32_t Channels);
    void Clear();

    // The lock of SCAR_Lock: its holder (a handle) and depth.
    const void* LockOwner = nullptr;
    int LockDepth = 0;

private:
    void Load();
    void AdvanceBy(double dtUs);

    TSimResource FResource;
    std::string FStatePath;
    std::mutex FMutex;
    std::int64_t FSyncNs = 0; // wall-clock time the state is current at
    std::mt19937_64 FRng;
};
