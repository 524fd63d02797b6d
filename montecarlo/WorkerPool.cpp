#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <climits>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

void Doorbell::WakeAll(std::uint32_t word)
{
    // One ringer moves the word on and wakes; the others find no sleepers left.
    while (!FWord.compare_exchange_weak(word, (word & ~SleeperMask) + RingStep, std::memory_order_seq_cst,
                                        std::memory_order_relaxed))
        if ((word & SleeperMask) == 0)
            return;
#if defined(__linux__)
    // A futex of this process alone: the kernel finds it without looking up the page.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&FWord), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
    FWord.notify_all();
#endif
}

void Doorbell::Sleep(std::uint32_t word)
{
#if defined(__linux__)
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&FWord), FUTEX_WAIT_PRIVATE, word, nullptr, nullptr, 0);
#else
    FWord.wait(word, std::memory_order_acquire);
#endif
}

void Doorbell::SignOff(std::uint32_t word)
{
    // Others signing on or off meanwhile change the count, not the ring; after a ring there is
    // nothing to take back.
    for (std::uint32_t now = word; SameRing(now, word);)
        if (FWord.compare_exchange_weak(now, now - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            return;
}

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
        FStop = true;
        WakeWorkers(1, static_cast<int>(FThreads.size()) + 1);
        for (std::thread& t : FThreads)
            t.join();
        throw;
    }
}

WorkerPool::~WorkerPool()
{
    FStop = true;
    WakeWorkers(1, Size());
    for (std::thread& t : FThreads)
        t.join();
}

void WorkerPool::WakeWorkers(int from, int to)
{
    for (int w = std::max(from, 1); w < to; ++w)
        FSlots[static_cast<std::size_t>(w)].Start.Ring();
}

void WorkerPool::Start(const TaskRef& task, bool shared, int workers)
{
    const int engaged = shared && workers > 0 ? std::min(workers, Size()) : Size();
    {
        const std::lock_guard lock(FMutex);
        FFailure = nullptr;
    }
    FTask.store(&task, std::memory_order_relaxed);
    FRunning.store(shared ? 0 : static_cast<int>(FThreads.size()), std::memory_order_relaxed);
    FEngaged.store(engaged, std::memory_order_relaxed);
    const std::uint64_t generation =
        ((FGeneration.load(std::memory_order_relaxed) >> 1) + 1) << 1 | (shared ? 1u : 0u);
    FGeneration.store(generation, std::memory_order_release);
    WakeWorkers(1, engaged);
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
    Start(task, false, 0);
    std::exception_ptr own;
    try {
        task(0);
    } catch (...) {
        own = std::current_exception();
    }
    FDoneBell.Wait([this] { return FRunning.load(std::memory_order_acquire) == 0; });
    Finish(own);
}

void WorkerPool::Share(TaskRef task, int workers)
{
    // One worker asked for still opens the task: its caller may widen it.
    if (FThreads.empty()) {
        task(0);
        return;
    }
    Start(task, true, workers);
    const std::uint64_t generation = FGeneration.load(std::memory_order_relaxed);
    std::exception_ptr own;
    FSharing = true;
    try {
        task(0);
    } catch (...) {
        own = std::current_exception();
    }
    FSharing = false;
    CloseAndWait(generation);
    Finish(own);
}

void WorkerPool::CloseAndWait(std::uint64_t generation)
{
    // No worker joins from here on; wait for those in the task.
    FClosed.store(generation, std::memory_order_seq_cst);
    FDoneBell.Wait([this, generation] { return AllLeft(generation); });
}

void WorkerPool::Begin(TaskRef task, int workers)
{
    if (FThreads.empty() || FOpenTask)
        return;
    FOpenTask.emplace(task);
    Start(*FOpenTask, true, workers);
    FOpenGeneration = FGeneration.load(std::memory_order_relaxed);
}

void WorkerPool::Engage(int workers)
{
    if (!FOpenTask && !FSharing)
        return;
    const int engaged = workers > 0 ? std::min(workers, Size()) : Size();
    const int before = FEngaged.exchange(engaged, std::memory_order_seq_cst);
    WakeWorkers(before, engaged);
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
    FDoneBell.Ring();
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
    Doorbell& bell = FSlots[static_cast<std::size_t>(worker)].Start;
    for (;;) {
        // A new task, unless it is a shared one this worker is not engaged in (it may be engaged
        // later, or the next task may be for it).
        std::uint64_t generation = seen;
        bell.Wait([&] {
            if (FStop.load())
                return true;
            generation = FGeneration.load(std::memory_order_acquire);
            return generation != seen &&
                   ((generation & 1u) == 0 || worker < FEngaged.load(std::memory_order_seq_cst));
        });
        if (FStop.load())
            return;
        // The generation's task, published before the generation. A shared task may have been
        // finished and replaced meanwhile: the caller closed it before that, which keeps this worker
        // out of it; once in it, the task cannot change before this worker has left. A task run by
        // every worker cannot be replaced before this worker ran it.
        seen = generation;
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
            FDoneBell.Ring();
        }
    }
}

} // namespace transport
