#include "WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace transport {

namespace {

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls done() for up to WorkerPool::SpinMicroseconds; true when it became true.
template <typename F> bool Spin(F&& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(WorkerPool::SpinMicroseconds);
    for (int i = 0;; ++i) {
        if (done())
            return true;
        Pause();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() > until)
            return false;
    }
}

} // namespace

WorkerPool::WorkerPool(int workers)
{
    const int threads = std::max(1, workers) - 1;
    FThreads.reserve(static_cast<std::size_t>(threads));
    try {
        for (int w = 1; w <= threads; ++w)
            FThreads.emplace_back([this, w] { Work(w); });
    } catch (...) {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FStart.notify_all();
        for (std::thread& t : FThreads)
            t.join();
        throw;
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FStart.notify_all();
    for (std::thread& t : FThreads)
        t.join();
}

void WorkerPool::Run(const std::function<void(int)>& task)
{
    {
        const std::lock_guard lock(FMutex);
        FTask = &task;
        FFailure = nullptr;
        FRunning.store(static_cast<int>(FThreads.size()), std::memory_order_relaxed);
        FGeneration.fetch_add(1, std::memory_order_release);
        if (FSleeping > 0)
            FStart.notify_all();
    }
    std::exception_ptr own;
    try {
        task(0);
    } catch (...) {
        own = std::current_exception();
    }
    const auto finished = [this] { return FRunning.load(std::memory_order_acquire) == 0; };
    if (!Spin(finished)) {
        std::unique_lock lock(FMutex);
        FCallerWaits = true;
        FDone.wait(lock, finished);
        FCallerWaits = false;
    }
    const std::lock_guard lock(FMutex);
    FTask = nullptr;
    if (own)
        std::rethrow_exception(own);
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void WorkerPool::For(int count, const std::function<void(int)>& task)
{
    if (count <= 0)
        return;
    if (count == 1 || Size() == 1) {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::atomic<int> next{0};
    Run([&](int) {
        for (int i = next++; i < count; i = next++)
            task(i);
    });
}

void WorkerPool::Work(int worker)
{
    std::uint64_t seen = 0;
    for (;;) {
        const auto ready = [&] { return FStop.load() || FGeneration.load(std::memory_order_acquire) != seen; };
        if (!Spin(ready)) {
            std::unique_lock lock(FMutex);
            ++FSleeping;
            FStart.wait(lock, ready);
            --FSleeping;
        }
        if (FStop.load())
            return;
        const std::function<void(int)>* task;
        {
            const std::lock_guard lock(FMutex);
            seen = FGeneration.load(std::memory_order_acquire);
            task = FTask;
        }
        std::exception_ptr failure;
        try {
            (*task)(worker);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const std::lock_guard lock(FMutex);
            if (!FFailure)
                FFailure = failure;
        }
        if (FRunning.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard lock(FMutex);
            if (FCallerWaits)
                FDone.notify_one();
        }
    }
}

} // namespace transport
