#pragma once
// TTract: the viewer's proxy of one acquisition channel of the device library (ScarLibrary.h). It
// calls the channel, keeps the last values read or written, reports failures as the numeric codes
// below and owns the buffer into which the channel's counts are read.
//
// The proxy is used by the user-interface thread and by the polling thread at once. One mutex of
// its own guards every cached field, the buffer and each call into the device, so a reader of the
// buffer never sees it half-written and a stop never falls between the reads of one poll.
// Locked operations also take the device's own lock (SCAR_Lock/SCAR_Unlock) around their call.

#include "ScarLibrary.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// The spectrum model's largest number of channels: a device buffer is read up to this many.
constexpr std::int32_t MaxDeviceChannels = 32768;

// A device that cannot be opened ("Cannot connect to device %s!") ...
class EDeviceOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// ... or whose buffer size cannot be read ("Error connecting to device!").
class EANSIError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Result codes of the operations (0 success).
enum TTractCode : int {
    tcOk = 0,
    tcGetRunning = 2,
    tcClear = 3,
    tcGetBufferSize = 5,
    tcGetAmplification = 6,
    tcGetLiveTime = 7,
    tcGetLLD = 8,
    tcGetState = 9,
    tcGetLivePreset = 10,
    tcGetRealPreset = 11,
    tcGetRealTime = 12,
    tcReadData = 13,
    tcGetULD = 14,
    tcLock = 16,
    tcStart = 17, // the device refused to start
    tcStop = 18,  // the device refused to stop
    tcSetBufferSize = 19,
    tcSetAmplification = 20,
    tcSetLLD = 22,
    tcSetLivePreset = 24,
    tcSetRealPreset = 25,
    tcSetULD = 28,
    tcUnlock = 30,
    tcOutOfRange = 31, // a value refused before it reached the device
};

class TTract
{
public:
    // Opens the channel of a resource: EDeviceOpenError when the library refuses the name,
    // EANSIError "Error connecting to device!" when its buffer size cannot be read. Neither
    // starts, stops nor clears the device.
    TTract(const TScarApi& Api, const QString& ResourceName);
    // Releases the channel; the device is neither stopped nor cleared.
    ~TTract();
    TTract(const TTract&) = delete;
    TTract& operator=(const TTract&) = delete;

    const QString& Name() const { return FName; }

    int Lock();
    int Unlock();
    int GetLLD(std::int32_t* Value = nullptr);
    int SetLLD(std::int32_t Value);
    int GetULD(std::int32_t* Value = nullptr);
    int SetULD(std::int32_t Value);
    int GetAmplification(std::int32_t* Value = nullptr);
    int SetAmplification(std::int32_t Value);
    // 1 or 2 as the device reports them, 0 for any other value.
    int GetState(std::uint8_t* Value = nullptr);
    int GetRealTime(std::int64_t* Seconds = nullptr);
    int GetRealPreset(std::int64_t* Seconds = nullptr);
    int SetRealPreset(std::int64_t Seconds);
    int GetLiveTime(std::int64_t* Seconds = nullptr);
    int GetLivePreset(std::int64_t* Seconds = nullptr);
    int SetLivePreset(std::int64_t Seconds);
    int GetBufferSize(std::int32_t* Value = nullptr);
    // 1 .. MaxDeviceChannels; the buffer keeps its first counts, new ones are 0.
    int SetBufferSize(std::int32_t Value);
    int GetRunning(bool* Value = nullptr);
    // Start and Stop send the command only when the device is not yet in that state, and report
    // what the device says afterwards: Running is the state read back.
    int Start();
    int Stop();
    // Reads the channels First .. First + Count - 1 into the buffer; channels the device did not
    // deliver are zeroed (never left stale).
    int ReadData(std::int32_t First, std::int32_t Count, std::int32_t* Read = nullptr);
    // Reads every channel of the buffer.
    int ReadChannels() { return ReadData(0, ChannelCount()); }
    int Clear();
    // Reads every cached field; the result is GetRunning's code.
    int Refresh();
    // Marks the acquisition stopped without asking the device (the stop path, after Stop).
    void SetRunningFlag(bool Value);

    // ---- cached values (read under the proxy's mutex)
    std::int32_t LLD() const;
    std::int32_t ULD() const;
    std::int32_t Amplification() const;
    std::uint8_t State() const;
    std::int64_t RealTimeMs() const;
    std::int64_t LiveTimeMs() const;
    std::int64_t RealTime() const { return RealTimeMs() / 1000; } // whole seconds
    std::int64_t LiveTime() const { return LiveTimeMs() / 1000; }
    std::int64_t RealPreset() const;
    std::int64_t LivePreset() const;
    std::int32_t BufferSize() const;
    bool Locked() const;
    bool Running() const;
    // The channels the viewer reads and shows: the buffer size, at most MaxDeviceChannels.
    std::int32_t ChannelCount() const;

    // ---- the buffer
    std::vector<std::uint32_t> Buffer() const;
    // The sum of the buffer's counts and the cached live time, read together.
    long double BufferSum(std::int64_t* LiveMs = nullptr) const;
    // One consistent poll: reads the channels, the real and live times and the running state, and
    // copies the buffer out, all under the mutex (the polling thread's pass).
    struct TPoll
    {
        std::vector<std::uint32_t> Counts;
        long double Sum = 0;
        std::int64_t RealMs = 0, LiveMs = 0;
        bool Running = false;
    };
    TPoll Poll();

private:
    class TDeviceLock;
    // Runs Call between the device's lock and unlock; tcLock when the lock fails.
    template <typename F> int WithDeviceLock(int FailCode, F Call);
    // Start (Run) or Stop under the device's lock: FailCode when the state read back is not Run.
    int SwitchRunning(bool Run, int FailCode);
    int GetRunningLocked(bool* Value);
    void ResizeBuffer(std::int32_t Size);

    const TScarApi& FApi;
    QString FName;
    ScarTract* FTract = nullptr;
    mutable std::recursive_mutex FMutex;
    std::int32_t FLLD = 0, FULD = 0, FAmplification = 0, FBufferSize = 0;
    std::int64_t FRealMs = 0, FLiveMs = 0, FRealPreset = 0, FLivePreset = 0;
    std::uint8_t FState = 0;
    bool FLocked = false;
    bool FRunning = false;
    std::vector<std::uint32_t> FBuffer;
};
