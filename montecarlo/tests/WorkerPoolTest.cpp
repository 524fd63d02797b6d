#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
} // namespace transport
