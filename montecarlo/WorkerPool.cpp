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

} // namespace

void WorkerPool::Pause(unsigned step)
{
    if (step < 1024)
        transport::Pause();
    else
        std::this_thread::yield();
}

WorkerPool::WorkerPool(int workers)
{
    const int threads = std::max(1, workers) - 1;
    FSlots = std::make_unique<Slot[]>(static_cast<std::size_t>(threads) + 1);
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

void WorkerPool::Start(const TaskRef& task, bool shared)
{
    const std::lock_guard lock(FMutex);
    FTask.store(&task, std::memory_order_relaxed);
    FFailure = nullptr;
    FRunning.store(shared ? 0 : static_cast<int>(FThreads.size()), std::memory_order_relaxed);
    const std::uint64_t generation =
        ((FGeneration.load(std::memory_order_relaxed) >> 1) + 1) << 1 | (shared ? 1u : 0u);
    FGeneration.store(generation, std::memory_order_release);
    if (FSleeping > 0)
        FStart.notify_all();
}

void WorkerPool::Finish(std::exception_ptr own)
{
    const std::lock_guard lock(FMutex);
    FTask.store(nullptr, std::memory_order_relaxed);
    if (own)
        std::rethrow_exception(own);
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void WorkerPool::Run(TaskRef task)
{
    Start(task, false);
    std::exception_ptr own;
    try {
        task(0);
    } catch (...) {
        own = std::current_exception();
    }
    const auto finished = [this] { return FRunning.load(std::memory_order_acquire) == 0; };
    if (!Spin(finished)) {
        std::unique_lock lock(FMutex);
        FCallerWaits.store(true, std::memory_order_seq_cst);
        FDone.wait(lock, finished);
        FCallerWaits.store(false, std::memory_order_relaxed);
    }
    Finish(own);
}

void WorkerPool::Share(TaskRef task)
{
    if (FThreads.empty()) {
        task(0);
        return;
    }
    Start(task, true);
    const std::uint64_t generation = FGeneration.load(std::memory_order_relaxed);
    std::exception_ptr own;
    try {
        task(0);
    } catch (...) {
        own = std::current_exception();
    }
    CloseAndWait(generation);
    Finish(own);
}

void WorkerPool::CloseAndWait(std::uint64_t generation)
{
    // No worker joins from here on; wait for those in the task.
    FClosed.store(generation, std::memory_order_seq_cst);
    const auto finished = [this, generation] { return AllLeft(generation); };
    if (!Spin(finished)) {
        std::unique_lock lock(FMutex);
        FCallerWaits.store(true, std::memory_order_seq_cst);
        FDone.wait(lock, finished);
        FCallerWaits.store(false, std::memory_order_relaxed);
    }
}

void WorkerPool::Begin(TaskRef task)
{
    if (FThreads.empty() || FOpenTask)
        return;
    FOpenTask.emplace(task);
    Start(*FOpenTask, true);
    FOpenGeneration = FGeneration.load(std::memory_order_relaxed);
}

void WorkerPool::End()
{
    if (!FOpenTask)
        return;
    CloseAndWait(FOpenGeneration);
    FOpenTask.reset();
    Finish(nullptr);
}

bool WorkerPool::Join(int worker, std::uint64_t generation)
{
    FSlots[static_cast<std::size_t>(worker)].In.store(generation, std::memory_order_seq_cst);
    if (FClosed.load(std::memory_order_seq_cst) < generation)
        return true;
    Leave(worker); // too late: the caller may already wait for this worker
    return false;
}

void WorkerPool::Leave(int worker)
{
    FSlots[static_cast<std::size_t>(worker)].In.store(0, std::memory_order_seq_cst);
    // A caller that went to sleep set its flag before it looked at the workers: either it saw this
    // worker out, or this worker sees the flag.
    if (FCallerWaits.load(std::memory_order_seq_cst)) {
        const std::lock_guard lock(FMutex);
        FDone.notify_one();
    }
}

bool WorkerPool::AllLeft(std::uint64_t generation) const
{
    for (std::size_t w = 1; w <= FThreads.size(); ++w)
        if (FSlots[w].In.load(std::memory_order_seq_cst) == generation)
            return false;
    return true;
}

void WorkerPool::For(int count, TaskRef task)
{
    if (count <= 0)
        return;
    if (count == 1 || Size() == 1) {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::atomic<int> next{0};
    Share([&](int) {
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
        // The generation's task, published before the generation. A shared task may have been
        // finished and replaced meanwhile: the caller closed it before that, which keeps this worker
        // out of it; once in it, the task cannot change before this worker has left. A task run by
        // every worker cannot be replaced before this worker ran it.
        seen = FGeneration.load(std::memory_order_acquire);
        const bool shared = (seen & 1u) != 0;
        if (shared && !Join(worker, seen))
            continue; // the caller finished the task alone
        const TaskRef* task = FTask.load(std::memory_order_relaxed);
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
        if (shared) {
            Leave(worker);
        } else if (FRunning.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard lock(FMutex);
            if (FCallerWaits.load(std::memory_order_relaxed))
                FDone.notify_one();
        }
    }
}

} // namespace transport
