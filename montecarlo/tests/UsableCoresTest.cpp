// The libraries start one thread per core the process may use: a process pinned to fewer cores than
// the machine has (taskset, a CI runner's cpuset) must not start a thread for every core of the machine.

#include "UsableCores.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(UsableCores, FollowTheAffinityMask)
{
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // At most the cores of the mask (fewer under a CPU quota).
    EXPECT_LE(transport::UsableCores(), CPU_COUNT(&saved));
    EXPECT_GE(transport::UsableCores(), 1);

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

// A container's CPU quota caps the cores as its cpuset does: the smallest quota of the group and of
// those above it, rounded up, in either version of the control groups.
TEST(UsableCores, FollowTheQuotaOfTheControlGroups)
{
    struct File
    {
        const char* path;
        const char* text;
    };
    struct Case
    {
        const char* what;
        std::vector<File> files; // under the mount point of the control groups
        const char* cgroup;      // /proc/self/cgroup
        int cores;
    };
    const Case cases[] = {
        {"version 2, no limit", {{"job/cpu.max", "max 100000\n"}}, "0::/job\n", 0},
        {"version 2, 2.5 cores", {{"job/cpu.max", "250000 100000\n"}}, "0::/job\n", 3},
        {"version 2, the parent's smaller limit",
         {{"a/cpu.max", "200000 100000\n"}, {"a/b/cpu.max", "600000 100000\n"}},
         "0::/a/b\n",
         2},
        {"version 2, the host's path in a container", {{"cpu.max", "100000 100000\n"}}, "0::/host/job\n", 1},
        {"version 1, the cpu controller's own mount",
         {{"cpu/job/cpu.cfs_quota_us", "400000\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
         "4:memory:/job\n1:cpu:/job\n0::/\n",
         4},
        {"version 1, controllers mounted together, no quota",
         {{"cpu,cpuacct/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         "3:cpu,cpuacct:/\n",
         0},
        {"no control group files", {}, "0::/\n", 0},
    };
    const std::filesystem::path base = std::filesystem::path(::testing::TempDir()) / "usable-cores";
    for (const Case& c : cases) {
        std::filesystem::remove_all(base);
        for (const File& f : c.files) {
            std::filesystem::create_directories((base / f.path).parent_path());
            std::ofstream(base / f.path) << f.text;
        }
        EXPECT_EQ(transport::QuotaCores(base, c.cgroup), c.cores) << c.what;
    }
    std::filesystem::remove_all(base);
    EXPECT_EQ(transport::CoresOfQuota(50000, 100000), 1);
}

// The workers that take part in a call: the idle cores and the process's own, rounded, within 1 ..
// the pool; the idle time of the cores of the mask only.
TEST(UsableCores, ShareOfTheCoresOthersLeave)
{
    const struct
    {
        double idle, own;
        int cores, expected;
    } cases[] = {{8.0, 0.0, 8, 8}, {0.1, 3.8, 8, 4}, {2.4, 1.0, 8, 3}, {0.0, 0.0, 8, 1}, {12.0, 4.0, 8, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(transport::CoreShare::CoresOf(c.idle, c.own, c.cores), c.expected) << c.idle << " " << c.own;

    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    int inMask = 0;
    while (!CPU_ISSET(inMask, &mask))
        ++inMask;
    const std::string stat = "cpu  9 9 9 9999 9\ncpu" + std::to_string(inMask) + " 1 2 3 400 100 0 0\ncpu" +
                             std::to_string(CPU_SETSIZE - 1) + " 1 2 3 7000 0\nintr 5\n";
    const double outside = CPU_ISSET(CPU_SETSIZE - 1, &mask) ? 70.0 : 0.0;
    EXPECT_DOUBLE_EQ(transport::CoreShare::IdleSeconds(stat, 100.0), 5.0 + outside);
    EXPECT_LT(transport::CoreShare::IdleSeconds("intr 5\n", 100.0), 0.0);
}

// Before the first interval: the cores the threads of other programs running leave, those on other
// cores than the calculation's in proportion, within 1 .. the pool; the running threads read from
// /proc/loadavg.
TEST(UsableCores, CoresOthersLeaveAtTheStart)
{
    const struct
    {
        int others, usable, online, cores, expected;
    } cases[] = {{0, 8, 8, 8, 8}, {4, 8, 8, 8, 4}, {4, 8, 8, 2, 2}, {12, 8, 8, 8, 1},
                 {8, 4, 16, 4, 2}, {3, 8, 8, 4, 4}, {0, 8, 8, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(transport::CoreShare::CoresLeft(c.others, c.usable, c.online, c.cores), c.expected)
            << c.others << " others, " << c.usable << " of " << c.online << " cores, pool " << c.cores;

    EXPECT_EQ(transport::CoreShare::RunningThreads("0.50 0.40 0.30 3/200 123\n"), 3);
    EXPECT_EQ(transport::CoreShare::RunningThreads("11.71 6.35 2.62 12/241 12250"), 12);
    EXPECT_LT(transport::CoreShare::RunningThreads("0.50 0.40 0.30"), 0);
    EXPECT_LT(transport::CoreShare::RunningThreads(""), 0);
}

} // namespace
