#pragma once
// A fixed set of worker threads that run one task after another: the transport libraries keep one
// from Prepare to Reset, so that a calculation called with a few hundred histories at a time does
// not start and join threads at every call. Between tasks the workers poll for a few microseconds
// only, then sleep: on a machine others use too, a worker that polls takes a core that another
// worker of the same call, or another program, needs.
//
// Share is the form for work taken from a shared counter: only the workers that come free while the
// caller still works on the task join it, so a worker the system has not scheduled (a loaded machine)
// never holds a call up, and the caller waits only for workers that are running. A shared task
// engages only as many workers as the caller asks for (the cores others leave it): the others are not
// woken at all, so that on a machine whose other cores are busy no thread of the pool takes a turn
// on them only to find the work gone. Each worker sleeps on a doorbell of its own for that.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define SUITE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUITE_THREAD_SANITIZER 1
#endif
#endif
#ifndef SUITE_THREAD_SANITIZER
#define SUITE_THREAD_SANITIZER 0
#endif

namespace transport {

// A task of the pool by reference: any callable with an int argument, which must outlive the call
// that runs it (Run, Share and For return only when it has finished). Unlike std::function it never
// allocates, so a calculation called thousands of times a second allocates nothing per call.
class TaskRef
{
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TaskRef> && std::is_invocable_v<F&, int>)
    TaskRef(F&& f) // NOLINT: converts from any callable, as std::function does
        : FObject(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          FCall([](void* object, int w) { (*static_cast<std::remove_reference_t<F>*>(object))(w); })
    {
    }
    void operator()(int w) const { FCall(FObject, w); }

private:
    void* FObject;
    void (*FCall)(void*, int);
};

// A wait for a condition that other threads make true: it polls for WorkerPool::SpinMicroseconds,
// then sleeps on a futex until a thread rings. Ring costs a fence and a load while nobody sleeps, and
// one wake-up call for all the sleepers of the moment however many threads ring before they are up:
// the first ring takes every sleeper off the bell (they sign on again if they sleep once more), so
// that the threads that ring after it, one per stream of a call, say, make no system call.
class Doorbell
{
public:
    // Returns when ready() holds. ready() must read only atomics that the threads that make it true
    // change before they ring.
    template <typename F> void Wait(F&& ready);
    // After a change that may make a waiter's condition true: wakes the sleeping waiters.
    void Ring()
    {
#if SUITE_THREAD_SANITIZER
        // ThreadSanitizer models no fences: the same order by a read-modify-write of the word.
        const std::uint32_t word = FWord.fetch_add(0, std::memory_order_seq_cst);
#else
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const std::uint32_t word = FWord.load(std::memory_order_relaxed);
#endif
        if ((word & SleeperMask) != 0)
            WakeAll(word);
    }

private:
    // The word holds the sleepers signed on (low bits) and the rings that found sleepers (above).
    static constexpr std::uint32_t SleeperMask = (1u << 12) - 1;
    static constexpr std::uint32_t RingStep = 1u << 12;
    static bool SameRing(std::uint32_t a, std::uint32_t b) { return ((a ^ b) & ~SleeperMask) == 0; }
    // Takes the sleepers of the word off the bell and wakes them, unless another ring has.
    void WakeAll(std::uint32_t word);
    // Sleeps while the word is still `word` (returns at a ring, and now and then without one).
    void Sleep(std::uint32_t word);
    // A waiter that signed on at `word` and did not sleep signs off, unless a ring took it off.
    void SignOff(std::uint32_t word);

    alignas(64) std::atomic<std::uint32_t> FWord{0};
};

class WorkerPool
{
public:
    // How long an idle worker (and the caller waiting for the workers) polls before it sleeps: about
    // the time a sleeping thread takes to wake, so that a wait that ends at once costs no sleep.
    static constexpr int SpinMicroseconds = 5;

    // workers >= 1 (fewer are taken as 1): the calling thread is worker 0, and workers - 1 threads
    // are started here and wait for tasks.
    explicit WorkerPool(int workers);
    ~WorkerPool(); // stops and joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Size() const { return static_cast<int>(FThreads.size()) + 1; }

    // One step of a wait by polling, for tasks whose workers wait for each other: a pause of the
    // processor, and from the thousandth step on a yield of the thread, so that a long wait on a
    // loaded machine leaves the core to the thread it waits for.
    static void Pause(unsigned step);
    // Polls done() with the processor's pause for up to SpinMicroseconds; true when it became true
    // (false: the caller goes to sleep until woken).
    template <typename F> static bool Spin(F&& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SpinMicroseconds);
        for (unsigned i = 0;; ++i) {
            if (done())
                return true;
            Pause(0);
            if ((i & 63) == 63 && std::chrono::steady_clock::now() > until)
                return false;
        }
    }

    // Runs task(w) for every worker w = 0 .. Size() - 1, worker 0 on the calling thread, and returns
    // when all have finished. An exception thrown by a task is rethrown here (the first one, after
    // every worker has finished). Not reentrant: one Run at a time.
    void Run(TaskRef task);

    // Runs task(0) on the calling thread and task(w) on every other worker w < workers (0: every
    // worker) that takes the task up before task(0) has returned; returns when all those have
    // finished, rethrowing the first exception as Run does. The tasks must share their work by a
    // counter, never assign it by w. task(0) may call Engage to let more workers in (a long task
    // that finds cores come free).
    void Share(TaskRef task, int workers = 0);

    // Runs task(i) for i = 0 .. count - 1 on the workers (Share), each taking the next index as it
    // comes free.
    void For(int count, TaskRef task);

    // Starts task(w) on every other worker w that takes it up, and returns at once: a task that spans
    // several calls of the caller's, which tells it by its own means when to return. End waits until
    // every worker in it has left, rethrowing the first exception as Run does; nothing else runs on
    // the pool in between. With no threads besides the caller's, Begin starts nothing. As in Share,
    // only workers w < workers (0: every worker) take the task up; Engage changes that number while
    // the task is open: the workers it adds are woken, those it leaves out that are in the task stay
    // until the task tells them to leave, those not yet in it stay out.
    void Begin(TaskRef task, int workers = 0);
    void Engage(int workers);
    void End();

private:
    void Work(int worker);
    void Start(const TaskRef& task, bool shared, int workers);
    // Wakes the workers from..to - 1 that sleep for a task.
    void WakeWorkers(int from, int to);
    void Finish(std::exception_ptr own);
    // Enters the shared task of the given generation unless the caller has closed it; Leave marks the
    // worker out of it again.
    bool Join(int worker, std::uint64_t generation);
    void Leave(int worker);
    // No worker in the shared task of the given generation.
    bool AllLeft(std::uint64_t generation) const;
    // Closes the shared task of the given generation to workers that have not joined it yet and waits
    // until those in it have left.
    void CloseAndWait(std::uint64_t generation);

    std::vector<std::thread> FThreads;
    std::mutex FMutex; // the first failure
    // Rung when a worker is done with a task, for the caller that waits for the workers.
    Doorbell FDoneBell;
    // The task of the current generation, written before the generation is published: a worker that
    // sees the generation reads it without the mutex. A task run by every worker cannot change before
    // each has run it; a shared one can, but only after it was closed, which keeps a late worker out.
    // The generation's lowest bit tells a shared task, so that a worker reads the two together. Each
    // of the words the workers poll or change at every task on a cache line of its own.
    std::atomic<const TaskRef*> FTask{nullptr};
    alignas(64) std::atomic<std::uint64_t> FGeneration{0};
    // The workers that take up the current shared task: those numbered below it.
    std::atomic<int> FEngaged{0};
    alignas(64) std::atomic<int> FRunning{0};
    // Shared tasks: the generation of the last one the caller closed, and per worker (1 ..) the
    // generation of the shared task it is in (0: none), each on its own cache line, so that workers
    // join a task without waiting for each other: a worker enters, then looks whether the task is
    // closed; the caller closes, then waits until no worker is in (both in one total order, so that
    // either the worker sees the task closed or the caller sees the worker in).
    alignas(64) std::atomic<std::uint64_t> FClosed{0};
    struct alignas(64) Slot
    {
        std::atomic<std::uint64_t> In{0};
        Doorbell Start; // rung when a task for this worker starts, or the pool stops
    };
    std::unique_ptr<Slot[]> FSlots;
    alignas(64) std::atomic<bool> FStop{false};
    std::exception_ptr FFailure; // under FMutex
    // The task started by Begin, kept here until End, and its generation.
    std::optional<TaskRef> FOpenTask;
    std::uint64_t FOpenGeneration = 0;
    bool FSharing = false; // in Share, on the caller's thread: Engage may add workers
};

template <typename F> void Doorbell::Wait(F&& ready)
{
    if (WorkerPool::Spin(ready))
        return;
    for (;;) {
        // Either the ringer sees this sleeper (both fences order the word and the ringer's change;
        // under ThreadSanitizer both change the word), or this waiter sees the change: a ring is
        // never lost.
        std::uint32_t word = FWord.fetch_add(1, std::memory_order_seq_cst) + 1;
#if !SUITE_THREAD_SANITIZER
        std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
        if (ready()) {
            SignOff(word);
            return;
        }
        // Asleep until a ring takes this waiter off (others signing on or off change the word too).
        for (;;) {
            Sleep(word);
            const std::uint32_t now = FWord.load(std::memory_order_acquire);
            if (!SameRing(now, word))
                break;
            word = now;
        }
        if (ready())
            return;
    }
}

} // namespace transport
