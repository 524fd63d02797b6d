#pragma once
// The number of cores the process may run on: the cores of its CPU affinity mask (taskset, a
// container's cpuset), capped by the CPU quota of its control group (a container given 2.5 CPUs may
// use three cores at a time, for 2.5 cores' worth of time), not every core of the machine. Both
// transport libraries start one thread per usable core; more threads than that only share the same
// cores (or the same quota) and leave the calls waiting for threads that are not running.

#include <algorithm>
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
// Counted core by core over the cores of the process's affinity mask (/proc/stat), never from the
// machine's running threads: a thread bound to a core this process may not use is no load on its
// cores. A core's free time is its idle time (and its time waiting for input and output) and, while
// this process runs at normal priority, the time of niced programs: the scheduler shares a core by
// weight, so a thread at nice 19 gets about 1.5 % of a core beside one of ours and takes none from
// the calculation. The cores measured are the free time plus this process's own processor time,
// over the time between two looks.
//
// The first look spans at least FirstWindow from the construction (the counters advance in clock
// ticks of 10 ms, too coarse for a shorter span); make the share while none of the calculation's
// workers runs. A short call asking before then gets every core rather than wait. Later looks come
// at most once an Interval, so that a library can ask at every call, and during a long call too (it
// takes cores that come free). A share is held while the cores stay
// as they are: it changes only when two looks in a row measure at least Margin more, or Margin less,
// than it (the share then the rounded mean of the two), so that the noise of the counters and the
// scheduler's moves do not make it swing between two numbers. It is never less than one core.
class CoreShare
{
public:
    static constexpr std::chrono::milliseconds Interval{100};
    static constexpr std::chrono::milliseconds FirstWindow{40};
    static constexpr double Margin = 0.75;

    // Not following the load, it always gives every core (tests that must run on several threads
    // whatever else the machine does).
    explicit CoreShare(int cores, bool followLoad = true);
    // The cores to use now, 1 .. the cores given. Before the first look has measured, every core,
    // unless waitForFirstLook (a long call, whose workers only grow): then it waits for that look.
    int Cores(bool waitForFirstLook = false);

    // The held share and the rule that changes it, apart from the clock and the counters.
    class Rule
    {
    public:
        explicit Rule(int cores) : FCores(std::max(1, cores)) {}
        // The share after a look that measured `measured` cores (free plus own); the first look
        // sets it outright.
        int Look(double measured);
        int Share() const { return FShare; }

    private:
        int Rounded(double measured) const;
        int FCores;
        int FShare = 0;      // 0 before the first look
        int FPending = 0;    // the direction a look before asked for (+1, -1), 0: none
        double FAsked = 0.0; // what that look measured
    };

    // The free time (s) of the cores of the affinity mask from the text of /proc/stat, with ticks
    // clock ticks a second: idle and waiting for input and output, and the time of niced programs
    // when niceIsFree; negative when unreadable.
    static double FreeSeconds(std::string_view stat, double ticks, bool niceIsFree);

private:
    // Reads the counters now; false when /proc/stat cannot be read.
    bool Read(double& free, double& own) const;

    int FCores;
    bool FFollow = true;
    bool FNiceIsFree = true;
    bool FBased = false; // a reading to measure from
    Rule FRule;
    std::chrono::steady_clock::time_point FAt;
    double FFree = 0.0, FOwn = 0.0; // s, at FAt
};

} // namespace transport
