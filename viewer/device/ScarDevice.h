/* The acquisition device library: the C interface through which Peakview drives one acquisition
 * channel of a multichannel analyzer. A device maker (or the simulated device of this suite)
 * builds a shared library "SCAR002" exporting these functions; Peakview loads it at start-up from
 * its program folder and hides its analyzer functions when it is absent.
 *
 * Conventions:
 *  - every function returns 0 (SCAR_OK) on success and a negative SCAR_E_* code on failure; out
 *    arguments are written only on success;
 *  - resource names are zero-terminated UTF-16 (host byte order);
 *  - times are 64-bit milliseconds (an acquisition may run for months);
 *  - channels are counted from 0; a count is an unsigned 32-bit number;
 *  - a channel handle may be used from several threads; the library serialises its own calls, and
 *    SCAR_Lock/SCAR_Unlock bracket a change or a read that must not be interleaved with another
 *    client's.
 */
#ifndef SCAR_DEVICE_H
#define SCAR_DEVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define SCAR_API __declspec(dllexport)
#else
#define SCAR_API __attribute__((visibility("default")))
#endif

#define SCAR_ABI_VERSION 1

enum {
    SCAR_OK = 0,
    SCAR_E_FAIL = -1,         /* the device did not do it */
    SCAR_E_INVALIDARG = -2,   /* a null pointer, a bad index, a value the device cannot take */
    SCAR_E_NOTSUPPORTED = -3, /* the channel has no such parameter */
    SCAR_E_NORESOURCE = -4,   /* no resource of that name */
    SCAR_E_BUSY = -5          /* another client holds the channel's lock */
};

/* States of SCAR_GetState. */
enum { SCAR_STATE_RUNNING = 1, SCAR_STATE_STOPPED = 2 };

typedef struct ScarTract ScarTract; /* one acquisition channel, opened by SCAR_GetResource */

typedef int32_t (*ScarAbiVersionFn)(void);
typedef int32_t (*ScarResourceCountFn)(void);
typedef int32_t (*ScarResourceNameFn)(int32_t index, uint16_t* buffer, int32_t length);
typedef int32_t (*ScarGetResourceFn)(const uint16_t* name, ScarTract** tract);
typedef void (*ScarReleaseFn)(ScarTract* tract);
typedef int32_t (*ScarCallFn)(ScarTract* tract);
typedef int32_t (*ScarSetIntFn)(ScarTract* tract, int32_t value);
typedef int32_t (*ScarGetIntFn)(ScarTract* tract, int32_t* value);
typedef int32_t (*ScarSetTimeFn)(ScarTract* tract, int64_t milliseconds);
typedef int32_t (*ScarGetTimeFn)(ScarTract* tract, int64_t* milliseconds);
typedef int32_t (*ScarReadDataFn)(ScarTract* tract, int32_t first, int32_t count, int32_t* read,
                                  uint32_t* buffer);

/* The version of this interface the library implements (SCAR_ABI_VERSION). */
SCAR_API int32_t SCAR_AbiVersion(void);

/* The acquisition resources installed: their number, and the name of one of them copied into a
 * buffer of length UTF-16 units (terminating zero included; SCAR_E_INVALIDARG when it does not
 * fit). Peakview's device chooser lists them. */
SCAR_API int32_t SCAR_ResourceCount(void);
SCAR_API int32_t SCAR_ResourceName(int32_t index, uint16_t* buffer, int32_t length);

/* Opens the acquisition channel of a resource; *tract receives a handle that SCAR_Release frees.
 * Opening neither starts, stops nor clears the channel: an acquisition that runs goes on, and a
 * later open finds it running. */
SCAR_API int32_t SCAR_GetResource(const uint16_t* name, ScarTract** tract);
SCAR_API void SCAR_Release(ScarTract* tract);

SCAR_API int32_t SCAR_Lock(ScarTract* tract);
SCAR_API int32_t SCAR_Unlock(ScarTract* tract);

/* Lower and upper level discriminators, in channels; amplification in microvolts per channel. */
SCAR_API int32_t SCAR_SetLLD(ScarTract* tract, int32_t value);
SCAR_API int32_t SCAR_GetLLD(ScarTract* tract, int32_t* value);
SCAR_API int32_t SCAR_SetULD(ScarTract* tract, int32_t value);
SCAR_API int32_t SCAR_GetULD(ScarTract* tract, int32_t* value);
SCAR_API int32_t SCAR_SetAmplification(ScarTract* tract, int32_t value);
SCAR_API int32_t SCAR_GetAmplification(ScarTract* tract, int32_t* value);

SCAR_API int32_t SCAR_GetState(ScarTract* tract, int32_t* state);

/* Elapsed times and presets (0: no preset; the channel stops itself when a preset is reached). */
SCAR_API int32_t SCAR_GetRealTime(ScarTract* tract, int64_t* milliseconds);
SCAR_API int32_t SCAR_SetRealPreset(ScarTract* tract, int64_t milliseconds);
SCAR_API int32_t SCAR_GetRealPreset(ScarTract* tract, int64_t* milliseconds);
SCAR_API int32_t SCAR_GetLiveTime(ScarTract* tract, int64_t* milliseconds);
SCAR_API int32_t SCAR_SetLivePreset(ScarTract* tract, int64_t milliseconds);
SCAR_API int32_t SCAR_GetLivePreset(ScarTract* tract, int64_t* milliseconds);

/* Number of channels of the channel's buffer. */
SCAR_API int32_t SCAR_SetBufferSize(ScarTract* tract, int32_t channels);
SCAR_API int32_t SCAR_GetBufferSize(ScarTract* tract, int32_t* channels);

/* 1 starts acquisition, 0 stops it; GetRunning gives 1 while it runs, else 0. */
SCAR_API int32_t SCAR_SetRunning(ScarTract* tract, int32_t running);
SCAR_API int32_t SCAR_GetRunning(ScarTract* tract, int32_t* running);

/* Copies the counts of count channels from first on into buffer (from its start); *read receives
 * the number of channels copied, fewer when the range passes the end of the channel's buffer. */
SCAR_API int32_t SCAR_ReadData(ScarTract* tract, int32_t first, int32_t count, int32_t* read,
                               uint32_t* buffer);

/* Clears the counts and both elapsed times. */
SCAR_API int32_t SCAR_Clear(ScarTract* tract);

#ifdef __cplusplus
}
#endif

#endif
