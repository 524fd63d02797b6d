// The libraries start one thread per core the process may use: a process pinned to fewer cores than
// the machine has (taskset, a CI runner's cpuset) must not start a thread for every core of the machine.

#include "UsableCores.h"

#include <sched.h>

#include <gtest/gtest.h>

namespace {

TEST(UsableCores, FollowTheAffinityMask)
{
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(transport::UsableCores(), CPU_COUNT(&saved));

    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = transport::UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(pinned, 1);
}

} // namespace
