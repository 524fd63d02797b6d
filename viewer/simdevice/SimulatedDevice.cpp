// The simulated acquisition device: the device library's interface (ScarDevice.h) over simulated
// channels (SimChannel.h). Handles of one resource share one channel; the channel is saved when
// its last handle is released.

#include "ScarDevice.h"
#include "SimChannel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// A handle given to one client. Its address also serves as the client's identity for the device
// lock, since SCAR_Lock and SCAR_Unlock compare it with the channel's LockOwner.
struct ScarTract
{
    // Shared by the handles opened under the same name, so a setting made through one handle is
    // seen through the others.
    std::shared_ptr<TSimChannel> Channel;
};

namespace {

// Guards the registry, and also the destruction of a handle in SCAR_Release, which may destroy its
// channel.
std::mutex gRegistryMutex;
// Maps a UTF-8 resource name to its open channel. The pointers are weak so that the registry never
// keeps a channel alive: only handles do, and the last release really ends it.
std::map<std::string, std::weak_ptr<TSimChannel>>& Registry()
{
    static std::map<std::string, std::weak_ptr<TSimChannel>> registry;
    return registry;
}

// Reads up to the terminating zero, so p must be non-null and zero-terminated. SCAR_GetResource
// checks for null before it calls this.
std::u16string FromUtf16(const uint16_t* p)
{
    std::u16string s;
    for (; *p; ++p)
        s.push_back(char16_t(*p));
    return s;
}

// UTF-8 <-> UTF-16 for the names (the configuration file is UTF-8).
std::string ToUtf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate joins with the low one after it, and ++i consumes that second unit.
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
        // partner is encoded alone, as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

std::u16string ToUtf16(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t c = b;
        int extra = 0;
        // The lead byte tells how many continuation bytes follow, and the mask keeps its payload
        // bits. Each continuation byte then adds six bits: C3 A9 starts with c = 3 and extra = 1,
        // and becomes (3 << 6) | 0x29 = 0xE9.
        if (b >= 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        }
        ++i;
        // The test on i keeps a sequence cut off by the end of the string from reading past it.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        if (c >= 0x10000) {
            // The reverse of the joining in ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper
            // bits 0x3D and lower ten bits 0x200 give D83D DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// Runs f on the channel, advanced to now, under its mutex.
template <typename F> int32_t With(ScarTract* t, F f)
{
    // Null handles are refused here, so the functions built on With need no check of their own.
    if (!t || !t->Channel)
        return SCAR_E_INVALIDARG;
    std::lock_guard lock(t->Channel->Mutex());
    // Advancing first means that f sees the counts, times and running state of this moment, and
    // that a change made by f applies only from now on.
    t->Channel->Advance();
    return f(*t->Channel);
}

} // namespace

extern "C" {

SCAR_API int32_t SCAR_AbiVersion(void) { return SCAR_ABI_VERSION; }

SCAR_API int32_t SCAR_ResourceCount(void) { return int32_t(LoadSimResources().size()); }

SCAR_API int32_t SCAR_ResourceName(int32_t index, uint16_t* buffer, int32_t length)
{
    // The resource list is loaded anew on each call, so an index is checked against the list as it
    // is now, not as it was when SCAR_ResourceCount was called.
    const auto resources = LoadSimResources();
    if (index < 0 || std::size_t(index) >= resources.size() || !buffer)
        return SCAR_E_INVALIDARG;
    const std::u16string name = ToUtf16(resources[std::size_t(index)].Name);
    // The length counts 16-bit units and includes the terminating zero: "Fast" needs 5. Zero and
    // negative lengths fail here too, and nothing is written to the buffer.
    if (int32_t(name.size()) + 1 > length)
        return SCAR_E_INVALIDARG;
    for (std::size_t i = 0; i < name.size(); ++i)
        buffer[i] = uint16_t(name[i]);
    buffer[name.size()] = 0;
    return SCAR_OK;
}

SCAR_API int32_t SCAR_GetResource(const uint16_t* name, ScarTract** tract)
{
    if (!name || !tract)
        return SCAR_E_INVALIDARG;
    const std::string wanted = ToUtf8(FromUtf16(name));
    // Held from the lookup to the insertion; otherwise two clients opening the same name at once
    // could each create a channel.
    std::lock_guard lock(gRegistryMutex);
    // A name not seen before gets an empty entry here, and lock() gives null for it just as for a
    // channel that has ended. Both cases go on to create a channel.
    std::shared_ptr<TSimChannel> channel = Registry()[wanted].lock();
    if (!channel) {
        for (TSimResource& r : LoadSimResources()) {
            if (r.Name == wanted) {
                // Moving out of r is fine because the list is a temporary of this loop and the
                // loop ends at once. The registry key is the separate string wanted.
                channel = std::make_shared<TSimChannel>(std::move(r));
                break;
            }
        }
        if (!channel)
            return SCAR_E_NORESOURCE;
        Registry()[wanted] = channel;
    }
    *tract = new ScarTract{std::move(channel)};
    return SCAR_OK;
}

SCAR_API void SCAR_Release(ScarTract* tract)
{
    if (!tract)
        return;
    {
        // The inner block gives the channel's mutex back before the delete below, which may
        // destroy the channel and that mutex with it.
        std::lock_guard lock(tract->Channel->Mutex());
        // A handle released while it holds the device lock gives it up at any depth. Otherwise the
        // other handles would get SCAR_E_BUSY from then on.
        if (tract->Channel->LockOwner == tract) {
            tract->Channel->LockOwner = nullptr;
            tract->Channel->LockDepth = 0;
        }
    }
    // With the registry held, a client reopening the name waits until the ending channel has
    // saved, and so loads the saved state.
    std::lock_guard lock(gRegistryMutex);
    delete tract; // the last handle's channel saves itself
}

// Never waits: a lock held by another handle gives SCAR_E_BUSY at once. The same handle may lock
// repeatedly and must unlock as many times.
SCAR_API int32_t SCAR_Lock(ScarTract* t)
{
    return With(t, [t](TSimChannel& c) {
        if (c.Resource().FailLock)
            return int32_t(SCAR_E_FAIL);
        if (c.LockOwner && c.LockOwner != t)
            return int32_t(SCAR_E_BUSY);
        c.LockOwner = t;
        ++c.LockDepth;
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_Unlock(ScarTract* t)
{
    return With(t, [t](TSimChannel& c) {
        // Also catches an unlock of a channel nobody holds, since LockOwner is then null and t is
        // not. The depth therefore cannot fall below zero.
        if (c.LockOwner != t)
            return int32_t(SCAR_E_FAIL);
        if (--c.LockDepth == 0)
            c.LockOwner = nullptr;
        return int32_t(SCAR_OK);
    });
}

// Makes a setter and getter pair for an integer field of the channel. REFUSE names the resource's
// flag that turns both off, and it is tested before the range. CHECK is an expression over the
// parameter, so it must use the name value. An accepted value is saved at once.
#define SCAR_INT_PARAM(NAME, FIELD, REFUSE, CHECK)                                          \
    SCAR_API int32_t SCAR_Set##NAME(ScarTract* t, int32_t value)                            \
    {                                                                                       \
        return With(t, [&](TSimChannel& c) {                                                \
            if (c.Resource().REFUSE)                                                        \
                return int32_t(SCAR_E_NOTSUPPORTED);                                        \
            if (!(CHECK))                                                                   \
                return int32_t(SCAR_E_INVALIDARG);                                          \
            c.FIELD = value;                                                                \
            c.Save();                                                                       \
            return int32_t(SCAR_OK);                                                        \
        });                                                                                 \
    }                                                                                       \
    SCAR_API int32_t SCAR_Get##NAME(ScarTract* t, int32_t* value)                           \
    {                                                                                       \
        if (!value)                                                                         \
            return SCAR_E_INVALIDARG;                                                       \
        return With(t, [&](TSimChannel& c) {                                                \
            if (c.Resource().REFUSE)                                                        \
                return int32_t(SCAR_E_NOTSUPPORTED);                                        \
            *value = c.FIELD;                                                               \
            return int32_t(SCAR_OK);                                                        \
        });                                                                                 \
    }

SCAR_INT_PARAM(LLD, LLD, RefuseLLD, value >= 0 && value <= 32767)
SCAR_INT_PARAM(ULD, ULD, RefuseULD, value >= 0 && value <= 32767)
SCAR_INT_PARAM(Amplification, Amplification, RefuseAmplification, value > 0)
#undef SCAR_INT_PARAM

SCAR_API int32_t SCAR_GetState(ScarTract* t, int32_t* state)
{
    if (!state)
        return SCAR_E_INVALIDARG;
    return With(t, [&](TSimChannel& c) {
        *state = c.Running ? SCAR_STATE_RUNNING : SCAR_STATE_STOPPED;
        return int32_t(SCAR_OK);
    });
}

// VALUE is evaluated inside the lambda, after the channel has advanced, so it must refer to the
// channel as c.
#define SCAR_TIME(GETTER, VALUE)                                       \
    SCAR_API int32_t GETTER(ScarTract* t, int64_t* ms)                 \
    {                                                                  \
        if (!ms)                                                       \
            return SCAR_E_INVALIDARG;                                  \
        return With(t, [&](TSimChannel& c) {                           \
            *ms = int64_t(VALUE);                                      \
            return int32_t(SCAR_OK);                                   \
        });                                                            \
    }
// The running times are divided down to milliseconds and the fraction is dropped: 1999 gives 1.
// The presets are already kept in milliseconds.
SCAR_TIME(SCAR_GetRealTime, c.RealUs / 1000.0)
SCAR_TIME(SCAR_GetLiveTime, c.LiveUs / 1000.0)
SCAR_TIME(SCAR_GetRealPreset, c.RealPresetMs)
SCAR_TIME(SCAR_GetLivePreset, c.LivePresetMs)
#undef SCAR_TIME

SCAR_API int32_t SCAR_SetRealPreset(ScarTract* t, int64_t ms)
{
    return With(t, [&](TSimChannel& c) {
        if (ms < 0)
            return int32_t(SCAR_E_INVALIDARG);
        c.RealPresetMs = ms;
        c.Save();
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_SetLivePreset(ScarTract* t, int64_t ms)
{
    return With(t, [&](TSimChannel& c) {
        if (ms < 0)
            return int32_t(SCAR_E_INVALIDARG);
        c.LivePresetMs = ms;
        c.Save();
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_SetBufferSize(ScarTract* t, int32_t channels)
{
    return With(t, [&](TSimChannel& c) {
        if (c.Resource().RefuseBufferSize)
            return int32_t(SCAR_E_NOTSUPPORTED);
        if (channels < 1 || channels > 32768)
            return int32_t(SCAR_E_INVALIDARG);
        // Goes through the channel's method rather than a plain assignment, because SCAR_ReadData
        // indexes Counts by BufferSize and the two must change together.
        c.SetBufferSize(channels);
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_GetBufferSize(ScarTract* t, int32_t* channels)
{
    if (!channels)
        return SCAR_E_INVALIDARG;
    return With(t, [&](TSimChannel& c) {
        *channels = c.BufferSize;
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_SetRunning(ScarTract* t, int32_t running)
{
    return With(t, [&](TSimChannel& c) {
        // The flag refuses stops as well as starts, and with SCAR_E_FAIL, not the
        // SCAR_E_NOTSUPPORTED of the parameters.
        if (c.Resource().RefuseRun)
            return int32_t(SCAR_E_FAIL);
        c.SetRunning(running != 0);
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_GetRunning(ScarTract* t, int32_t* running)
{
    if (!running)
        return SCAR_E_INVALIDARG;
    return With(t, [&](TSimChannel& c) {
        *running = c.Running ? 1 : 0;
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_ReadData(ScarTract* t, int32_t first, int32_t count, int32_t* read, uint32_t* buffer)
{
    if (!read || !buffer || first < 0 || count < 0)
        return SCAR_E_INVALIDARG;
    return With(t, [&](TSimChannel& c) {
        // Cuts the request to what the buffer holds. With a BufferSize of 100, a read of 1024 from
        // 0 delivers 100, and a read from 200 delivers 0 and still succeeds. The caller's buffer
        // beyond n is left untouched, so callers must look at *read.
        const int32_t n = std::max(0, std::min(count, c.BufferSize - first));
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = c.Counts[std::size_t(first + i)];
        *read = n;
        return int32_t(SCAR_OK);
    });
}

SCAR_API int32_t SCAR_Clear(ScarTract* t)
{
    return With(t, [&](TSimChannel& c) {
        c.Clear();
        return int32_t(SCAR_OK);
    });
}

} // extern "C"
