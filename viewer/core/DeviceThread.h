#pragma once
// The polling of a running acquisition: every half second a thread reads the device's channels and
// times through the proxy (one consistent poll under the proxy's mutex), estimates the count rate
// and the dead time, and hands the counts and the status to its host. Between passes the thread
// sleeps on a condition variable, so it costs nothing while it waits and ends at once when asked.
// It never waits for the host: its host copies what it is given on its own thread.

#include "CoAn2.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The status bar's record of a running acquisition.
struct TDeviceStatus
{
    std::int64_t LiveMs = 0;
    std::int64_t RealMs = 0;
    double DeadPercent = 0; // (real - live) / real x 100, 0 below 1 s of real time
    double CountRate = 0;   // counts per second of live time
    std::int64_t Live() const { return LiveMs / 1000; } // whole seconds, as shown
    std::int64_t Real() const { return RealMs / 1000; }
    bool operator==(const TDeviceStatus&) const = default;
};

// (real - live) / real x 100 when the real time is at least 1 s, else 0.
double DeadPercent(std::int64_t RealMs, std::int64_t LiveMs);

// The count rate from the counts gained over live time, measured over as many passes as it takes
// to collect at least 100 new counts (a relative statistical uncertainty of at most 10 per cent).
class TCountRateEstimator
{
public:
    // One pass: the buffer's sum and the live time (s) before the poll (S0, L0) and after it.
    void Update(long double S0, double L0, long double S1, double L1);
    void Reset();
    double Rate() const { return FRate; }
    bool Accumulating() const { return FAccumulating; }

private:
    bool FAccumulating = false;
    double FAccumulatedLive = 0;
    long double FWindowStart = 0;
    double FRate = 0;
};

class TDeviceThread
{
public:
    // Called on the polling thread after every pass with the counts read and the status.
    using TCallback = std::function<void(TTract::TPoll&& Poll, const TDeviceStatus& Status)>;

    TDeviceThread(std::shared_ptr<TTract> Tract, TCallback Callback,
                  std::chrono::milliseconds Period = std::chrono::milliseconds(500));
    // Asks the thread to end and waits for it.
    ~TDeviceThread();
    TDeviceThread(const TDeviceThread&) = delete;
    TDeviceThread& operator=(const TDeviceThread&) = delete;

    void RequestEnd();
    void Join();
    bool Ended() const;
    // The count rate starts again from 0 (after a clear).
    void ResetRate();
    int Passes() const;
    const std::shared_ptr<TTract>& Tract() const { return FTract; }

private:
    void Execute();

    std::shared_ptr<TTract> FTract;
    TCallback FCallback;
    std::chrono::milliseconds FPeriod;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    bool FEndRequested = false;
    bool FEnded = false;
    bool FResetRate = false;
    int FPasses = 0;
    TCountRateEstimator FRate;
    std::thread FThread;
};
