#include "UsableCores.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace transport {

namespace {

std::optional<std::string> ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<long long> ReadNumber(const std::filesystem::path& path)
{
    const std::optional<std::string> text = ReadText(path);
    if (!text)
        return std::nullopt;
    std::istringstream in(*text);
    long long value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

// The limit of one group's folder: cpu.max ("max 100000" or "250000 100000"), or the two files of
// version 1; 0 when it sets none.
int FolderLimit(const std::filesystem::path& folder, bool version2)
{
    if (version2) {
        const std::optional<std::string> text = ReadText(folder / "cpu.max");
        if (!text)
            return 0;
        std::istringstream in(*text);
        std::string quota;
        long long period = 0;
        if (!(in >> quota >> period) || quota == "max")
            return 0;
        try {
            return CoresOfQuota(std::stoll(quota), period);
        } catch (const std::exception&) {
            return 0;
        }
    }
    const std::optional<long long> quota = ReadNumber(folder / "cpu.cfs_quota_us");
    const std::optional<long long> period = ReadNumber(folder / "cpu.cfs_period_us");
    return quota && period ? CoresOfQuota(*quota, *period) : 0;
}

// The smallest limit from the folder of the group up to the mount point (in a container the group's
// path may be the host's, of which only the mount point itself is seen).
int SmallestLimit(const std::filesystem::path& mount, const std::string& group, bool version2)
{
    int smallest = 0;
    std::filesystem::path relative = std::filesystem::path(group).relative_path();
    for (;;) {
        const int limit = FolderLimit(mount / relative, version2);
        if (limit > 0)
            smallest = smallest > 0 ? std::min(smallest, limit) : limit;
        if (relative.empty())
            return smallest;
        relative = relative.parent_path();
    }
}

} // namespace

int CoresOfQuota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

int QuotaCores(const std::filesystem::path& root, std::string_view cgroup)
{
    int smallest = 0;
    const auto take = [&](int limit) {
        if (limit > 0)
            smallest = smallest > 0 ? std::min(smallest, limit) : limit;
    };
    std::istringstream lines{std::string(cgroup)};
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controllers:path
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            take(SmallestLimit(root, path, true));
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "cpu") {
                // Mounted by the controller's name, or by the names of the controllers it shares with.
                for (const std::string& mount : {std::string("cpu"), controllers, std::string("cpu,cpuacct")})
                    if (std::error_code error; std::filesystem::is_directory(root / mount, error)) {
                        take(SmallestLimit(root / mount, path, false));
                        break;
                    }
                break;
            }
    }
    return smallest;
}

int UsableCores()
{
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    if (cores <= 0)
        cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const std::optional<std::string> cgroup = ReadText("/proc/self/cgroup")) {
        const int quota = QuotaCores("/sys/fs/cgroup", *cgroup);
        if (quota > 0)
            cores = std::min(cores, quota);
    }
    return cores;
}

CoreShare::CoreShare(int cores, bool followLoad)
    : FCores(std::max(1, cores)), FFollow(followLoad && cores > 1), FRule(cores)
{
    if (!FFollow)
        return;
    // A process that runs niced itself competes with other niced work as an equal, and its own time
    // counts as niced time.
    errno = 0;
    const int priority = getpriority(PRIO_PROCESS, 0);
    FNiceIsFree = errno != 0 || priority <= 0;
    FBased = Read(FFree, FOwn);
    FAt = std::chrono::steady_clock::now();
}

int CoreShare::Rule::Rounded(double measured) const
{
    return std::clamp(static_cast<int>(std::lround(std::max(0.0, measured))), 1, FCores);
}

int CoreShare::Rule::Look(double measured)
{
    if (FShare == 0) {
        FShare = Rounded(measured);
        return FShare;
    }
    const int direction = measured >= FShare + Margin ? 1 : measured <= FShare - Margin ? -1 : 0;
    const int target = Rounded(measured);
    if (direction == 0 || target == FShare) {
        FPending = 0;
        return FShare;
    }
    if (FPending != direction) { // the first look that asks for it: wait for the next
        FPending = direction;
        FAsked = measured;
        return FShare;
    }
    const int mean = Rounded((measured + FAsked) / 2.0);
    if ((mean - FShare) * direction > 0)
        FShare = mean;
    FPending = 0;
    return FShare;
}

double CoreShare::FreeSeconds(std::string_view stat, double ticks, bool niceIsFree)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool masked = sched_getaffinity(0, sizeof set, &set) == 0;
    std::istringstream lines{std::string(stat)};
    double free = 0.0;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        // "cpuN user nice system idle iowait ..."; the line "cpu " sums them all.
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        double user = 0, nice = 0, system = 0, idleTicks = 0, iowait = 0;
        if (!(fields >> cpu >> user >> nice >> system >> idleTicks))
            continue;
        if (!(fields >> iowait))
            iowait = 0;
        if (masked && (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &set)))
            continue;
        free += idleTicks + iowait + (niceIsFree ? nice : 0.0);
        found = true;
    }
    return found && ticks > 0 ? free / ticks : -1.0;
}

bool CoreShare::Read(double& free, double& own) const
{
    const std::optional<std::string> stat = ReadText("/proc/stat");
    free = stat ? FreeSeconds(*stat, static_cast<double>(sysconf(_SC_CLK_TCK)), FNiceIsFree) : -1.0;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    own = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
    return free >= 0.0;
}

int CoreShare::Cores(bool waitForFirstLook)
{
    if (!FFollow)
        return FCores;
    auto now = std::chrono::steady_clock::now();
    const bool first = FRule.Share() == 0;
    if (!first && now - FAt < Interval)
        return FRule.Share();
    if (!FBased) { // no figures: every core, until there are
        FBased = Read(FFree, FOwn);
        FAt = now;
        return FRule.Share() > 0 ? FRule.Share() : FCores;
    }
    // Before the first look can measure: a long call waits for it (a few hundredths of a second of
    // a long calculation, and its workers stay as it lets them in); a short call takes every core
    // rather than wait longer than its histories take, and a later look takes back the cores others
    // use.
    if (first && now - FAt < FirstWindow) {
        if (!waitForFirstLook)
            return FCores;
        std::this_thread::sleep_until(FAt + FirstWindow);
        now = std::chrono::steady_clock::now();
    }
    double free = 0.0, own = 0.0;
    if (!Read(free, own))
        return FRule.Share() > 0 ? FRule.Share() : FCores;
    const double seconds = std::chrono::duration<double>(now - FAt).count();
    // After a long pause (no calls) the figures of the pause say nothing of now: the share is held
    // and the next look measures afresh.
    if (first || now - FAt < 10 * Interval)
        FRule.Look(((free - FFree) + (own - FOwn)) / seconds);
    FAt = now;
    FFree = free;
    FOwn = own;
    return FRule.Share();
}

} // namespace transport
