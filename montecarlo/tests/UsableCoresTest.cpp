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

// The free time of the cores: the idle time (and the time waiting for input and output) of the
// cores of the mask only, and the time of niced programs unless the process is niced itself (a thread
// at nice 19 gets about 1.5 % of a core beside a normal one: it takes no core from the calculation).
TEST(CoreShare, FreeTimeOfTheCoresOfTheMask)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    int inMask = 0;
    while (!CPU_ISSET(inMask, &mask))
        ++inMask;
    // cpuN user nice system idle iowait ...; the "cpu " line sums every core, a core outside the
    // mask counts nothing.
    const std::string stat = "cpu  9 9 9 9999 9\ncpu" + std::to_string(inMask) + " 1 250 3 400 100 0 0\ncpu" +
                             std::to_string(CPU_SETSIZE - 1) + " 1 2 3 7000 0\nintr 5\n";
    const double outside = CPU_ISSET(CPU_SETSIZE - 1, &mask) ? 70.02 : 0.0;
    EXPECT_DOUBLE_EQ(transport::CoreShare::FreeSeconds(stat, 100.0, true), 7.5 + outside);
    EXPECT_DOUBLE_EQ(transport::CoreShare::FreeSeconds(stat, 100.0, false), 5.0 + (outside > 0 ? 70.0 : 0.0));
    EXPECT_LT(transport::CoreShare::FreeSeconds("intr 5\n", 100.0, true), 0.0);
    EXPECT_LT(transport::CoreShare::FreeSeconds("cpu0 1 2\n", 100.0, true), 0.0);
}

// The share after each look, for a pool of `cores`: the first look sets it (rounded, 1 .. cores); it
// is held while the looks scatter around it, as they do with half the cores busy, and changes only
// when two looks in a row ask for the same direction, to the mean of the two; never below one core.
TEST(CoreShare, ShareHeldWhileTheCoresStayAsTheyAre)
{
    struct Case
    {
        const char* what;
        int cores;
        std::vector<double> looks; // cores measured (free plus own)
        std::vector<int> shares;   // after each look
    };
    const Case cases[] = {
        {"the first look sets it", 8, {3.4}, {3}},
        {"the first look, rounded, at least one core", 8, {0.2}, {1}},
        {"the first look, no more than the pool", 4, {7.6}, {4}},
        {"scatter around two of four cores", 4, {2.0, 1.4, 2.6, 1.3, 2.7, 1.45, 2.0}, {2, 2, 2, 2, 2, 2, 2}},
        {"cores come free: two looks say so", 8, {2.0, 4.1, 3.9, 4.2}, {2, 2, 4, 4}},
        {"one look alone changes nothing", 8, {2.0, 4.1, 2.2, 4.1, 2.0}, {2, 2, 2, 2, 2}},
        {"looks that disagree change nothing", 8, {3.0, 4.9, 1.1, 4.9, 1.1}, {3, 3, 3, 3, 3}},
        {"others take cores", 8, {6.0, 3.2, 2.8, 3.0}, {6, 6, 3, 3}},
        {"never below one core", 4, {2.0, 0.0, 0.0, 0.0}, {2, 2, 1, 1}},
        {"never above the pool", 4, {4.0, 7.0, 7.0}, {4, 4, 4}},
    };
    for (const Case& c : cases) {
        transport::CoreShare::Rule rule(c.cores);
        std::vector<int> shares;
        for (const double measured : c.looks)
            shares.push_back(rule.Look(measured));
        EXPECT_EQ(shares, c.shares) << c.what;
    }
}

// Not following the load, or a pool of one core: the cores given, at once and at every call.
TEST(CoreShare, EveryCoreWhenNotFollowingTheLoad)
{
    transport::CoreShare every(6, false), one(1);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(every.Cores(), 6);
        EXPECT_EQ(one.Cores(), 1);
    }
    transport::CoreShare following(4);
    const int share = following.Cores();
    EXPECT_GE(share, 1);
    EXPECT_LE(share, 4);
}

} // namespace
