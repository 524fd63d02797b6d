#pragma once
// A fixed set of worker threads that run one task after another: the transport libraries keep one
// from Prepare to Reset, so that a calculation called with a few hundred histories at a time does
// not start and join threads at every call. Between tasks the workers wait briefly by polling, so
// that the next call of a busy calculation starts them within microseconds, then sleep.
//
// Share is the form for work taken from a shared counter: only the workers that come free while the
// caller still works on the task join it, so a worker the system has not scheduled (a loaded machine)
// never holds a call up, and the caller waits only for workers that are running.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace transport {

class WorkerPool
{
public:
    // How long an idle worker (and the caller waiting for the workers) polls before it sleeps.
    static constexpr int SpinMicroseconds = 200;

    // workers >= 1 (fewer are taken as 1): the calling thread is worker 0, and workers - 1 threads
    // are started here and wait for tasks.
    explicit WorkerPool(int workers);
    ~WorkerPool(); // stops and joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Size() const { return static_cast<int>(FThreads.size()) + 1; }

    // Runs task(w) for every worker w = 0 .. Size() - 1, worker 0 on the calling thread, and returns
    // when all have finished. An exception thrown by a task is rethrown here (the first one, after
    // every worker has finished). Not reentrant: one Run at a time.
    void Run(const std::function<void(int)>& task);

    // Runs task(0) on the calling thread and task(w) on every other worker w that takes the task up
    // before task(0) has returned; returns when all those have finished, rethrowing the first
    // exception as Run does. The tasks must share their work by a counter, never assign it by w.
    void Share(const std::function<void(int)>& task);

    // Runs task(i) for i = 0 .. count - 1 on the workers (Share), each taking the next index as it
    // comes free.
    void For(int count, const std::function<void(int)>& task);

private:
    void Work(int worker);
    void Start(const std::function<void(int)>& task, bool shared);
    void Finish(std::exception_ptr own);
    // Joins the shared task of the given generation unless the caller has closed it.
    bool Join(std::uint64_t generation);
    void Leave();

    std::vector<std::thread> FThreads;
    std::mutex FMutex;
    std::condition_variable FStart, FDone;
    const std::function<void(int)>* FTask = nullptr;
    std::atomic<std::uint64_t> FGeneration{0};
    std::atomic<int> FRunning{0};
    bool FShared = false; // the task of the current generation is shared (under FMutex)
    // The shared task's gate: the low 32 bits of its generation above, the closed flag, the number of
    // workers in it below.
    static constexpr std::uint64_t GateClosed = std::uint64_t{1} << 31, GateCount = GateClosed - 1;
    std::atomic<std::uint64_t> FGate{GateClosed};
    std::atomic<bool> FStop{false};
    int FSleeping = 0;       // workers waiting on FStart (under FMutex)
    bool FCallerWaits = false; // the caller waits on FDone (under FMutex)
    std::exception_ptr FFailure;
};

} // namespace transport
