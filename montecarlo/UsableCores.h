#pragma once
// The number of cores the process may run on: the cores of its CPU affinity mask (taskset, a
// container's cpuset), capped by the CPU quota of its control group (a container given 2.5 CPUs may
// use three cores at a time, for 2.5 cores' worth of time), not every core of the machine. Both
// transport libraries start one thread per usable core; more threads than that only share the same
// cores (or the same quota) and leave the calls waiting for threads that are not running.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace transport {

int UsableCores();

// The cores a CPU quota of quota per period microseconds allows, rounded up; 0 when it sets no limit
// (a quota that is not positive).
int CoresOfQuota(long long quota, long long period);

// The cores the CPU quotas of the process's control groups allow (the smallest over the group and
// those above it), 0 when none sets a limit. root is where the control groups are mounted, cgroup
// the text of /proc/self/cgroup: version 2 ("0::/path", cpu.max) or version 1 (the hierarchy of the
// "cpu" controller, cpu.cfs_quota_us and cpu.cfs_period_us).
int QuotaCores(const std::filesystem::path& root, std::string_view cgroup);

// The cores a calculation gets now, on a machine others use too: the cores of its pool that other
// programs leave it. A thread more than that only waits for a core, and a call waits for the thread
// that the system has left off its core; the pools let that many of their workers take part.
//
// Measured over the last interval of at least Interval: the idle time of the usable cores plus this
// process's own processor time, in cores, rounded to the nearest. Sampled at most once an interval
// (reading /proc/stat), so that a library can ask at every call. Until the first interval has
// passed (a short run of calls lasts less), the cores that the threads others had running when it
// was made leave: it looks a few times within a couple of milliseconds (/proc/loadavg) and takes
// the least, so that a program that runs for a moment takes no core from the calculation.
class CoreShare
{
public:
    static constexpr std::chrono::milliseconds Interval{100};
    static constexpr int FirstLooks = 8;
    static constexpr std::chrono::microseconds FirstLooksApart{250};

    // Looks at the others' threads now when cores > 1: make it while none of the calculation's
    // workers runs. Not following the load, it always gives every core (tests that must run on
    // several threads whatever else the machine does).
    explicit CoreShare(int cores, bool followLoad = true);
    // The cores to use now, 1 .. the cores given.
    int Cores();

    // The cores to use with idle cores idle and the process taking own cores, of cores at most.
    static int CoresOf(double idle, double own, int cores);
    // The idle time (s) of the cores of the affinity mask from the text of /proc/stat (idle and
    // waiting for input and output), with ticks clock ticks a second; negative when unreadable.
    static double IdleSeconds(std::string_view stat, double ticks);
    // The threads running on the machine from the text of /proc/loadavg ("0.50 0.40 0.30 3/200 123":
    // the fourth field's first number); negative when unreadable.
    static int RunningThreads(std::string_view loadavg);
    // The cores left with `others` threads of other programs running on a machine of online cores, of
    // which usable are the calculation's, for a pool of cores: the others' threads on the usable cores
    // in proportion, 1 .. cores.
    static int CoresLeft(int others, int usable, int online, int cores);

private:
    int FCores, FShare;
    bool FFollow = true;
    bool FSampled = false;
    std::chrono::steady_clock::time_point FAt;
    double FIdle = 0.0, FOwn = 0.0; // s, at FAt
};

} // namespace transport
