/*
 * Each operation wraps one or more calls into the device's function table: it takes the proxy's
 * mutex, makes the call, keeps the result in a cached field and turns a negative answer into a
 * numeric code. Getters need the mutex only, while setters, start, stop, reading and clearing go
 * through TDeviceLock and so hold the device's own lock too. The mutex is recursive because
 * methods that hold it call others that take it again, as Poll does with ReadChannels. The handle
 * obtained in the constructor serves every call until the destructor releases it.
 */
#include "CoAn2.h"

#include <algorithm>
#include <numeric>

namespace {

std::vector<uint16_t> Utf16Name(const QString& name)
{
    // The device's name buffer: 512 UTF-16 units with the terminating zero.
    std::vector<uint16_t> buffer(512, 0);
    // At most 511 units are copied, so the last element stays the terminating zero; a name of 600
    // units is cut to its first 511.
    const int n = std::min<int>(int(name.size()), 511);
    for (int i = 0; i < n; ++i)
        buffer[std::size_t(i)] = name.at(i).unicode();
    return buffer;
}

} // namespace

// The function table is kept by reference, so it must outlive the proxy.
TTract::TTract(const TScarApi& Api, const QString& ResourceName)
    : FApi(Api), FName(ResourceName)
{
    if (!FApi.GetResource)
        throw EDeviceOpenError("the acquisition device library is not loaded");
    const std::vector<uint16_t> name = Utf16Name(ResourceName);
    const int32_t hr = FApi.GetResource(name.data(), &FTract);
    // A null handle counts as a refusal even when the code is not negative.
    if (hr < 0 || !FTract) {
        FTract = nullptr;
        throw EDeviceOpenError(QStringLiteral("the device library refused the resource %1 (code %2)")
                                   .arg(ResourceName)
                                   .arg(hr)
                                   .toStdString());
    }
    // The destructor does not run for a constructor that throws, so the handle is released here
    // before the exception leaves.
    if (GetBufferSize() != tcOk) {
        FApi.Release(FTract);
        FTract = nullptr;
        throw EANSIError("Error connecting to device!");
    }
    // Sized by the capped count: a device reporting 65536 channels gets a buffer of 32768 zeros.
    FBuffer.assign(std::size_t(ChannelCount()), 0u);
}

TTract::~TTract()
{
    if (FTract)
        FApi.Release(FTract);
}

// The device's own lock for one operation, taken under the proxy's mutex and always given back
// (the device first, then the mutex).
class TTract::TDeviceLock
{
public:
    // The guard is built in the initializer list, so the mutex is already held when the device's
    // lock is asked for.
    explicit TDeviceLock(TTract& Tract) : FOwner(Tract), FGuard(Tract.FMutex)
    {
        FHeld = FOwner.FApi.Lock(FOwner.FTract) >= 0;
        if (FHeld)
            FOwner.FLocked = true;
    }
    ~TDeviceLock()
    {
        // A lock that was never obtained must not be given back, and FLocked was not set either.
        if (!FHeld)
            return;
        FOwner.FApi.Unlock(FOwner.FTract);
        FOwner.FLocked = false;
    }
    TDeviceLock(const TDeviceLock&) = delete;
    TDeviceLock& operator=(const TDeviceLock&) = delete;

    bool Held() const { return FHeld; }

private:
    TTract& FOwner;
    // Members are destroyed after the destructor's body, so the device is unlocked and FLocked
    // cleared while the mutex is still held.
    std::lock_guard<std::recursive_mutex> FGuard;
    bool FHeld = false;
};

// Call runs with both locks held and returns whether the device accepted; true becomes tcOk, false
// becomes FailCode.
template <typename F> int TTract::WithDeviceLock(int FailCode, F Call)
{
    const TDeviceLock lock(*this);
    if (!lock.Held())
        return tcLock;
    return Call() ? tcOk : FailCode;
}

// Unlike TDeviceLock, this leaves the device locked on return, and the caller pairs it with
// Unlock. The mutex is held only during the call.
int TTract::Lock()
{
    std::lock_guard guard(FMutex);
    if (FApi.Lock(FTract) < 0)
        return tcLock;
    FLocked = true;
    return tcOk;
}

int TTract::Unlock()
{
    std::lock_guard guard(FMutex);
    if (FApi.Unlock(FTract) < 0)
        return tcUnlock;
    FLocked = false;
    return tcOk;
}

// Defines a getter that changes the field and the caller's value only when the device answers;
// after a failure both keep what they had. Value may be null when only the cache is to be
// refreshed.
#define TRACT_GET_INT(NAME, FIELD, CODE)                  \
    int TTract::Get##NAME(std::int32_t* Value)            \
    {                                                     \
        std::lock_guard guard(FMutex);                    \
        std::int32_t v = 0;                               \
        if (FApi.Get##NAME(FTract, &v) < 0)               \
            return CODE;                                  \
        FIELD = v;                                        \
        if (Value)                                        \
            *Value = v;                                   \
        return tcOk;                                      \
    }
TRACT_GET_INT(LLD, FLLD, tcGetLLD)
TRACT_GET_INT(ULD, FULD, tcGetULD)
TRACT_GET_INT(Amplification, FAmplification, tcGetAmplification)
#undef TRACT_GET_INT

int TTract::SetLLD(std::int32_t Value)
{
    // Levels are channel numbers counted from 0, so 32767 is the highest accepted.
    if (Value < 0 || Value >= MaxDeviceChannels)
        return tcOutOfRange;
    return WithDeviceLock(tcSetLLD, [&] {
        if (FApi.SetLLD(FTract, Value) < 0)
            return false;
        // Cached only after the device accepted it, so a refused value never shows up in LLD().
        FLLD = Value;
        return true;
    });
}

int TTract::SetULD(std::int32_t Value)
{
    if (Value < 0 || Value >= MaxDeviceChannels)
        return tcOutOfRange;
    return WithDeviceLock(tcSetULD, [&] {
        if (FApi.SetULD(FTract, Value) < 0)
            return false;
        FULD = Value;
        return true;
    });
}

int TTract::SetAmplification(std::int32_t Value)
{
    // No range is checked here; the device decides, and its refusal comes back as
    // tcSetAmplification.
    return WithDeviceLock(tcSetAmplification, [&] {
        if (FApi.SetAmplification(FTract, Value) < 0)
            return false;
        FAmplification = Value;
        return true;
    });
}

int TTract::GetState(std::uint8_t* Value)
{
    std::lock_guard guard(FMutex);
    std::int32_t v = 0;
    if (FApi.GetState(FTract, &v) < 0)
        return tcGetState;
    FState = (v == 1 || v == 2) ? std::uint8_t(v) : 0;
    if (Value)
        *Value = FState;
    return tcOk;
}

// The device reports milliseconds. With MS true the field keeps them, otherwise it keeps whole
// seconds; the caller's value is in seconds either way. An answer of 2500 gives FRealMs 2500 but
// *Seconds 2.
#define TRACT_GET_TIME(NAME, FIELD, CODE, MS)             \
    int TTract::Get##NAME(std::int64_t* Seconds)          \
    {                                                     \
        std::lock_guard guard(FMutex);                    \
        std::int64_t ms = 0;                              \
        if (FApi.Get##NAME(FTract, &ms) < 0)              \
            return CODE;                                  \
        FIELD = MS ? ms : ms / 1000;                      \
        if (Seconds)                                      \
            *Seconds = ms / 1000;                         \
        return tcOk;                                      \
    }
TRACT_GET_TIME(RealTime, FRealMs, tcGetRealTime, true)
TRACT_GET_TIME(LiveTime, FLiveMs, tcGetLiveTime, true)
TRACT_GET_TIME(RealPreset, FRealPreset, tcGetRealPreset, false)
TRACT_GET_TIME(LivePreset, FLivePreset, tcGetLivePreset, false)
#undef TRACT_GET_TIME

int TTract::SetRealPreset(std::int64_t Seconds)
{
    if (Seconds < 0)
        return tcOutOfRange;
    return WithDeviceLock(tcSetRealPreset, [&] {
        // The interface takes seconds and the device milliseconds: 60 is sent as 60000, while the
        // cache keeps 60.
        if (FApi.SetRealPreset(FTract, Seconds * 1000) < 0)
            return false;
        FRealPreset = Seconds;
        return true;
    });
}

int TTract::SetLivePreset(std::int64_t Seconds)
{
    if (Seconds < 0)
        return tcOutOfRange;
    return WithDeviceLock(tcSetLivePreset, [&] {
        if (FApi.SetLivePreset(FTract, Seconds * 1000) < 0)
            return false;
        FLivePreset = Seconds;
        return true;
    });
}

int TTract::GetBufferSize(std::int32_t* Value)
{
    std::lock_guard guard(FMutex);
    std::int32_t v = 0;
    // A size below 1 is treated as a failed read, so the cached size keeps its last value.
    if (FApi.GetBufferSize(FTract, &v) < 0 || v < 1)
        return tcGetBufferSize;
    // The size is stored uncapped and the buffer is left alone; Refresh resizes it afterwards, and
    // ChannelCount applies the cap.
    FBufferSize = v;
    if (Value)
        *Value = v;
    return tcOk;
}

void TTract::ResizeBuffer(std::int32_t Size)
{
    FBuffer.resize(std::size_t(std::clamp(Size, 0, MaxDeviceChannels)), 0u);
}

int TTract::SetBufferSize(std::int32_t Value)
{
    if (Value < 1 || Value > MaxDeviceChannels)
        return tcOutOfRange;
    return WithDeviceLock(tcSetBufferSize, [&] {
        if (FApi.SetBufferSize(FTract, Value) < 0)
            return false;
        // Size and buffer change under the same mutex hold, so no reader sees one without the
        // other.
        FBufferSize = Value;
        ResizeBuffer(Value);
        return true;
    });
}

// The caller must hold the mutex; SwitchRunning calls this inside its device lock.
int TTract::GetRunningLocked(bool* Value)
{
    std::int32_t v = 0;
    if (FApi.GetRunning(FTract, &v) < 0)
        return tcGetRunning;
    // Only the low byte counts: 0x0100 reads as stopped, 0x0101 as running.
    FRunning = (v & 0xFF) != 0;
    if (Value)
        *Value = FRunning;
    return tcOk;
}

int TTract::GetRunning(bool* Value)
{
    std::lock_guard guard(FMutex);
    return GetRunningLocked(Value);
}

// Decides on the state freshly read from the device, not on the cached one. When that already
// equals Run, no command is sent and the result is tcOk.
int TTract::SwitchRunning(bool Run, int FailCode)
{
    const TDeviceLock lock(*this);
    if (!lock.Held())
        return tcLock;
    bool running = false;
    int result = GetRunningLocked(&running);
    if (result == tcOk && running != Run) {
        const int32_t hr = FApi.SetRunning(FTract, Run ? 1 : 0);
        // Read back even when the command failed, so that FRunning follows the device's real
        // state.
        const int readBack = GetRunningLocked(&running);
        if (hr < 0 || readBack != tcOk || running != Run)
            result = FailCode;
    }
    return result;
}

int TTract::Start()
{
    return SwitchRunning(true, tcStart);
}

int TTract::Stop()
{
    return SwitchRunning(false, tcStop);
}

int TTract::ReadData(std::int32_t First, std::int32_t Count, std::int32_t* Read)
{
    std::lock_guard guard(FMutex);
    // Both numbers are widened before the addition, so a large First and Count cannot overflow 32
    // bits and slip under the buffer's size. The mutex taken above keeps that size valid until the
    // read is done.
    if (First < 0 || Count < 0 || std::size_t(First) + std::size_t(Count) > FBuffer.size())
        return tcOutOfRange;
    return WithDeviceLock(tcReadData, [&] {
        std::int32_t read = 0;
        if (FApi.ReadData(FTract, First, Count, &read, FBuffer.data() + First) < 0)
            return false;
        // The delivered count is clamped before it is used as an offset. With First 0, Count 4096
        // and 4000 delivered, channels 4000 to 4095 are zeroed.
        read = std::clamp(read, 0, Count);
        std::fill(FBuffer.begin() + First + read, FBuffer.begin() + First + Count, 0u);
        if (Read)
            *Read = read;
        return true;
    });
}

int TTract::Clear()
{
    return WithDeviceLock(tcClear, [&] {
        const bool ok = FApi.Clear(FTract) >= 0;
        // The buffer is zeroed whatever the device said: it shows nothing stale afterwards.
        std::fill(FBuffer.begin(), FBuffer.end(), 0u);
        // The cached times drop to 0 only when the device really cleared; otherwise they still
        // describe its acquisition.
        if (ok) {
            FRealMs = 0;
            FLiveMs = 0;
        }
        return ok;
    });
}

// The mutex is held throughout, so other threads see the fields change as one set. A getter that
// fails leaves its field at the last value, and its code is not passed on.
int TTract::Refresh()
{
    std::lock_guard guard(FMutex);
    GetULD();
    GetLLD();
    GetAmplification();
    GetState();
    GetRealTime();
    GetRealPreset();
    GetLiveTime();
    GetLivePreset();
    if (GetBufferSize() == tcOk)
        ResizeBuffer(FBufferSize);
    return GetRunning();
}

// Changes the cache only; the next successful GetRunning overwrites it.
void TTract::SetRunningFlag(bool Value)
{
    std::lock_guard guard(FMutex);
    FRunning = Value;
}

std::int32_t TTract::LLD() const { std::lock_guard g(FMutex); return FLLD; }
std::int32_t TTract::ULD() const { std::lock_guard g(FMutex); return FULD; }
std::int32_t TTract::Amplification() const { std::lock_guard g(FMutex); return FAmplification; }
std::uint8_t TTract::State() const { std::lock_guard g(FMutex); return FState; }
std::int64_t TTract::RealTimeMs() const { std::lock_guard g(FMutex); return FRealMs; }
std::int64_t TTract::LiveTimeMs() const { std::lock_guard g(FMutex); return FLiveMs; }
std::int64_t TTract::RealPreset() const { std::lock_guard g(FMutex); return FRealPreset; }
std::int64_t TTract::LivePreset() const { std::lock_guard g(FMutex); return FLivePreset; }
std::int32_t TTract::BufferSize() const { std::lock_guard g(FMutex); return FBufferSize; }
bool TTract::Locked() const { std::lock_guard g(FMutex); return FLocked; }
bool TTract::Running() const { std::lock_guard g(FMutex); return FRunning; }

std::int32_t TTract::ChannelCount() const
{
    std::lock_guard g(FMutex);
    return std::min(FBufferSize, MaxDeviceChannels);
}

std::vector<std::uint32_t> TTract::Buffer() const
{
    std::lock_guard g(FMutex);
    return FBuffer;
}

// Sum and live time come from one mutex hold, so they belong to the same read, as the count rate
// needs.
long double TTract::BufferSum(std::int64_t* LiveMs) const
{
    std::lock_guard g(FMutex);
    if (LiveMs)
        *LiveMs = FLiveMs;
    return std::accumulate(FBuffer.begin(), FBuffer.end(), static_cast<long double>(0));
}

// The codes of the single reads are not reported: after a failure the poll carries what the cache
// holds.
TTract::TPoll TTract::Poll()
{
    std::lock_guard guard(FMutex);
    TPoll poll;
    ReadChannels();
    GetRealTime();
    GetLiveTime();
    GetRunning();
    poll.Counts = FBuffer;
    poll.Sum = std::accumulate(FBuffer.begin(), FBuffer.end(), static_cast<long double>(0));
    poll.RealMs = FRealMs;
    poll.LiveMs = FLiveMs;
    poll.Running = FRunning;
    return poll;
}
