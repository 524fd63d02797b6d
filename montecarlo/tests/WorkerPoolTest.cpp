#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace transport {
namespace {

// Every worker runs every task once, the caller as worker 0, call after call; an exception of any
// worker reaches the caller after all have finished, and the pool goes on working.
TEST(WorkerPool, RunsEveryWorkerOncePerCallAndReportsFailures)
{
    for (int size : {1, 2, 5}) {
        WorkerPool pool(size);
        ASSERT_EQ(pool.Size(), size);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(size));
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> workerZeroOnCaller{false};
        for (int call = 0; call < 200; ++call)
            pool.Run([&](int w) {
                ++runs[static_cast<std::size_t>(w)];
                if (w == 0)
                    workerZeroOnCaller = std::this_thread::get_id() == caller;
            });
        for (const auto& r : runs)
            EXPECT_EQ(r.load(), 200) << size;
        EXPECT_TRUE(workerZeroOnCaller);

        std::atomic<int> finished{0};
        EXPECT_THROW(pool.Run([&](int w) {
            ++finished;
            if (w == size - 1)
                throw std::runtime_error("worker failed");
        }),
                     std::runtime_error);
        EXPECT_EQ(finished.load(), size);
        pool.Run([&](int w) { ++runs[static_cast<std::size_t>(w)]; });
        EXPECT_EQ(runs[0].load(), 201);
    }
    EXPECT_EQ(WorkerPool(0).Size(), 1);
}

// Shared tasks: every index of a counter is taken exactly once whichever workers join, the caller
// always works, a failure reaches the caller, and shared and per-worker tasks follow each other.
TEST(WorkerPool, SharedTasksTakeEveryIndexOnce)
{
    for (int size : {1, 3, 8}) {
        WorkerPool pool(size);
        constexpr int Items = 500;
        for (int call = 0; call < 300; ++call) {
            std::vector<std::atomic<int>> taken(Items);
            std::atomic<int> next{0};
            std::atomic<bool> callerWorked{false};
            const std::thread::id caller = std::this_thread::get_id();
            pool.Share([&](int w) {
                if (w == 0)
                    callerWorked = std::this_thread::get_id() == caller;
                for (int i = next++; i < Items; i = next++)
                    ++taken[static_cast<std::size_t>(i)];
            });
            for (const auto& t : taken)
                ASSERT_EQ(t.load(), 1) << size << " " << call;
            ASSERT_TRUE(callerWorked);
            if (call % 50 == 0) {
                std::atomic<int> runs{0};
                pool.Run([&](int) { ++runs; });
                ASSERT_EQ(runs.load(), size);
            }
        }
        EXPECT_THROW(pool.Share([&](int w) {
            if (w == 0)
                throw std::runtime_error("caller failed");
        }),
                     std::runtime_error);
        std::atomic<int> sum{0};
        pool.For(100, [&](int i) { sum += i; });
        EXPECT_EQ(sum.load(), 4950);
    }
}

// Tasks follow each other closely, each a different object that ends with its call: a worker never
// runs a task other than the one of the call it joins (a stale task would see another call's number),
// and a worker that saw a task's start too late for it stays out of the next one until it starts.
TEST(WorkerPool, WorkersRunOnlyTheTaskOfTheCurrentCall)
{
    for (int size : {2, 8}) {
        WorkerPool pool(size);
        std::atomic<int> current{-1}, stale{0}, joined{0};
        for (int call = 0; call < 3000; ++call) {
            current = call;
            const auto task = [&, call](int w) {
                if (current.load() != call)
                    ++stale;
                if (w > 0)
                    ++joined;
            };
            if (call % 3 == 0)
                pool.Run(task);
            else
                pool.Share(task);
            current = -1;
        }
        EXPECT_EQ(stale.load(), 0) << size;
        EXPECT_GE(joined.load(), 1000 * (size - 1)) << size; // every worker in every Run
    }
}

// A task that spans calls (Begin .. End) runs on the workers that take it up until the caller tells it
// to stop, and End returns only once every worker has left it: what the workers wrote in it is then
// the caller's to read (plain values, so that ThreadSanitizer sees an End that returned too early),
// and Run and Share go on as before. A worker's failure in it comes back from End.
TEST(WorkerPool, ATaskThatSpansCallsHasEndedWhenEndReturns)
{
    for (int size : {1, 2, 8}) {
        WorkerPool pool(size);
        for (int round = 0; round < 300; ++round) {
            std::atomic<bool> stop{false};
            std::atomic<int> inside{0}, joined{0};
            std::vector<long> spins(static_cast<std::size_t>(size), 0);
            const auto task = [&](int w) {
                ++inside;
                ++joined;
                for (unsigned i = 0; !stop.load(); ++i) {
                    ++spins[static_cast<std::size_t>(w)];
                    WorkerPool::Pause(i);
                }
                --inside;
            };
            pool.Begin(task);
            // Every few rounds the caller waits for a worker to come in; otherwise it ends at once,
            // while workers may still be on their way.
            for (unsigned i = 0; size > 1 && round % 4 == 0 && joined.load() == 0; ++i)
                WorkerPool::Pause(i);
            stop = true;
            pool.End();
            EXPECT_EQ(inside.load(), 0) << size;
            EXPECT_EQ(spins[0], 0) << "the caller is no worker of the task";
            EXPECT_LE(joined.load(), size - 1) << size;
            spins.assign(spins.size(), 0); // would race with a worker still in the task
            std::atomic<int> ran{0};
            pool.Run([&](int) { ++ran; });
            EXPECT_EQ(ran.load(), size);
        }

        std::atomic<bool> stop{false};
        std::atomic<int> joined{0};
        const auto failing = [&](int) {
            ++joined;
            while (!stop.load())
                WorkerPool::Pause(0);
            throw std::runtime_error("worker");
        };
        pool.Begin(failing);
        for (unsigned i = 0; size > 1 && joined.load() == 0; ++i)
            WorkerPool::Pause(i);
        stop = true;
        if (size > 1)
            EXPECT_THROW(pool.End(), std::runtime_error) << size;
        else
            EXPECT_NO_THROW(pool.End()) << "one worker: Begin starts nothing";
        std::atomic<int> sum{0};
        pool.For(100, [&](int i) { sum += i; });
        EXPECT_EQ(sum.load(), 4950) << size;
    }
}

// Shared tasks engage only the workers asked for: a worker numbered at or above the number never runs
// the task, in Share or in a task that spans calls; Engage lets more in while such a task is open (they
// come without anything else waking them), and fewer after it: those left out that were not in stay
// out. The caller's part of Share widens it the same way.
TEST(WorkerPool, SharedTasksEngageOnlyTheWorkersAskedFor)
{
    struct Case
    {
        int size, engaged, widened, narrowed;
    };
    for (const Case c : {Case{2, 1, 2, 1}, Case{5, 2, 4, 3}, Case{8, 4, 8, 2}, Case{8, 0, 0, 5}}) {
        WorkerPool pool(c.size);
        const int engaged = c.engaged > 0 ? c.engaged : c.size, widened = c.widened > 0 ? c.widened : c.size;
        std::vector<std::atomic<int>> ran(static_cast<std::size_t>(c.size));
        for (int call = 0; call < 200; ++call)
            pool.Share([&](int w) { ++ran[static_cast<std::size_t>(w)]; }, c.engaged);
        for (int w = engaged; w < c.size; ++w)
            EXPECT_EQ(ran[static_cast<std::size_t>(w)].load(), 0) << c.size << " " << w;

        // A task that spans calls: every worker in it stays until stop, so that each one engaged
        // comes in.
        std::atomic<bool> stop{false};
        std::vector<std::atomic<int>> in(static_cast<std::size_t>(c.size));
        const auto task = [&](int w) {
            ++in[static_cast<std::size_t>(w)];
            for (unsigned i = 0; !stop.load(); ++i)
                WorkerPool::Pause(i);
        };
        const auto joined = [&](int below) {
            int n = 0;
            for (int w = 1; w < below; ++w)
                n += in[static_cast<std::size_t>(w)].load();
            return n;
        };
        const auto awaitJoined = [&](int below) { // at most a few seconds
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (unsigned i = 0; joined(below) < below - 1 && std::chrono::steady_clock::now() < until; ++i)
                WorkerPool::Pause(i);
        };
        pool.Begin(task, c.engaged);
        awaitJoined(engaged);
        pool.Engage(c.widened);
        awaitJoined(widened);
        EXPECT_EQ(joined(widened), widened - 1) << c.size;
        pool.Engage(c.narrowed);
        stop = true;
        pool.End();
        EXPECT_EQ(joined(c.size), widened - 1) << c.size << ": only the workers engaged came in";

        // Share: the caller's own part widens the task (a long call that finds cores come free).
        for (auto& n : in)
            n = 0;
        stop = false;
        pool.Share(
            [&](int w) {
                if (w != 0)
                    return task(w);
                awaitJoined(engaged);
                pool.Engage(c.widened);
                awaitJoined(widened);
                stop = true;
            },
            c.engaged);
        EXPECT_EQ(joined(c.size), widened - 1) << c.size << ": Share widened by its caller";
    }
}

// Waiters of a doorbell, each for a condition of its own, while other threads make the conditions
// true and ring, often long after the waiters went to sleep, often while they are still signing on
// or off: no wake-up is lost (a lost one leaves a waiter asleep and the test hanging), and every
// waiter returns with its condition true. Rounds with a pause before the rings let the waiters sleep.
TEST(Doorbell, NoWakeUpIsLostWhateverTheOrderOfWaitsAndRings)
{
    struct Case
    {
        int waiters, ringers;
        bool pause; // the ringers wait before they change the conditions: the waiters sleep by then
    };
    for (const Case c : {Case{1, 1, true}, Case{4, 1, false}, Case{4, 3, true}, Case{7, 2, false}}) {
        Doorbell bell;
        constexpr int Rounds = 300;
        // Round r is over for waiter i once progress[i] >= r; a ringer moves its waiters on.
        std::vector<std::atomic<int>> progress(static_cast<std::size_t>(c.waiters));
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < c.waiters; ++i)
            threads.emplace_back([&, i] {
                for (int r = 1; r <= Rounds; ++r) {
                    bell.Wait([&] { return progress[static_cast<std::size_t>(i)].load() >= r; });
                    if (progress[static_cast<std::size_t>(i)].load() < r)
                        ++wrong;
                }
            });
        for (int k = 0; k < c.ringers; ++k)
            threads.emplace_back([&, k] {
                for (int r = 1; r <= Rounds; ++r) {
                    if (c.pause && r % 16 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    for (int i = k; i < c.waiters; i += c.ringers) {
                        progress[static_cast<std::size_t>(i)].store(r);
                        bell.Ring();
                    }
                }
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0) << c.waiters << " waiters, " << c.ringers << " ringers";
    }
}

} // namespace
} // namespace transport
