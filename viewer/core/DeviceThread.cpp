/*
 * Runs the polling loop of an acquisition on its own thread and derives the count rate and dead
 * time from each poll. Other threads steer it only through flags under FMutex, which the loop
 * looks at between and during passes.
 */
#include "DeviceThread.h"

#include <cmath>

double DeadPercent(std::int64_t RealMs, std::int64_t LiveMs)
{
    // Also keeps the division away from zero. Real 2000 ms and live 1900 ms give 5 per cent.
    if (RealMs < 1000)
        return 0;
    return double(RealMs - LiveMs) / double(RealMs) * 100.0;
}

// A pass gaining 40 counts in 0.5 s is too uncertain (1/sqrt(40) is 0.16), so a window opens at
// its S0. If the next gains 70 in 0.5 s, the window holds 110 counts over 1 s: the rate becomes
// 110 and the window closes. Until then the old rate stands.
void TCountRateEstimator::Update(long double S0, double L0, long double S1, double L1)
{
    long double dN;
    double dT;
    if (FAccumulating) {
        dN = S1 - FWindowStart;
        dT = FAccumulatedLive + (L1 - L0);
    } else {
        dN = S1 - S0;
        dT = L1 - L0;
    }
    FAccumulatedLive = dT;
    if (!(dN > 0 && dT > 0))
        return;
    if (1.0L / std::sqrt(dN) <= 0.1L) {
        FRate = double(dN / dT);
        FAccumulating = false;
    } else if (!FAccumulating) {
        FAccumulating = true;
        FWindowStart = S0;
    }
}

void TCountRateEstimator::Reset()
{
    *this = TCountRateEstimator();
}

TDeviceThread::TDeviceThread(std::shared_ptr<TTract> Tract, TCallback Callback, std::chrono::milliseconds Period)
    : FTract(std::move(Tract)), FCallback(std::move(Callback)), FPeriod(Period)
{
    FThread = std::thread([this] { Execute(); });
}

TDeviceThread::~TDeviceThread()
{
    RequestEnd();
    Join();
}

void TDeviceThread::RequestEnd()
{
    {
        std::lock_guard lock(FMutex);
        FEndRequested = true;
    }
    FWake.notify_all();
}

void TDeviceThread::Join()
{
    // A thread cannot join itself, and a second Join finds nothing to join.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TDeviceThread::Ended() const
{
    std::lock_guard lock(FMutex);
    return FEnded;
}

void TDeviceThread::ResetRate()
{
    std::lock_guard lock(FMutex);
    FResetRate = true;
}

int TDeviceThread::Passes() const
{
    std::lock_guard lock(FMutex);
    return FPasses;
}

void TDeviceThread::Execute()
{
    auto next = std::chrono::steady_clock::now() + FPeriod;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            if (FWake.wait_until(lock, next, [this] { return FEndRequested; }))
                break;
            if (FResetRate) {
                FRate.Reset();
                FResetRate = false;
            }
        }
        // Counted from the start of the pass, so its duration does not lengthen the period.
        next = std::chrono::steady_clock::now() + FPeriod;
        std::int64_t liveBefore = 0;
        const long double s0 = FTract->BufferSum(&liveBefore);
        const double l0 = double(liveBefore) / 1000.0;
        TTract::TPoll poll = FTract->Poll();
        TDeviceStatus status;
        {
            std::lock_guard lock(FMutex);
            // A reset requested during the poll discards this pass, whose starting sum may predate
            // the clear.
            if (FResetRate) {
                FRate.Reset();
                FResetRate = false;
            } else {
                FRate.Update(s0, l0, poll.Sum, double(poll.LiveMs) / 1000.0);
            }
            ++FPasses;
            status.CountRate = FRate.Rate();
        }
        status.LiveMs = poll.LiveMs;
        status.RealMs = poll.RealMs;
        status.DeadPercent = DeadPercent(poll.RealMs, poll.LiveMs);
        // Called without FMutex, so the callback may itself call RequestEnd or ResetRate.
        if (FCallback)
            FCallback(std::move(poll), status);
    }
    std::lock_guard lock(FMutex);
    FEnded = true;
}
