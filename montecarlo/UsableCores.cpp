#include "UsableCores.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

CoreShare::CoreShare(int cores, bool followLoad) : FCores(cores), FShare(std::max(1, cores)), FFollow(followLoad)
{
    if (cores <= 1 || !followLoad)
        return;
    // The calling thread runs; a thread of another program that runs at one look and not at the
    // next (a short command, a compiler's start) is no load that lasts.
    int others = -1;
    for (int look = 0; look < FirstLooks; ++look) {
        if (look > 0)
            std::this_thread::sleep_for(FirstLooksApart);
        const std::optional<std::string> text = ReadText("/proc/loadavg");
        const int running = text ? RunningThreads(*text) : -1;
        if (running < 0)
            return; // no figures: every core
        others = others < 0 ? running - 1 : std::min(others, running - 1);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int usable = UsableCores();
    FShare = CoresLeft(others, usable, online > 0 ? static_cast<int>(online) : usable, cores);
}

int CoreShare::RunningThreads(std::string_view loadavg)
{
    std::istringstream in{std::string(loadavg)};
    std::string one, five, fifteen;
    int running = -1, total = -1;
    char slash = 0;
    if (!(in >> one >> five >> fifteen >> running >> slash >> total) || slash != '/' || running < 0)
        return -1;
    return running;
}

int CoreShare::CoresLeft(int others, int usable, int online, int cores)
{
    const double onOurs = online > usable && online > 0 ? static_cast<double>(others) * usable / online : others;
    const int left = usable - static_cast<int>(std::lround(onOurs));
    return std::clamp(left, 1, std::max(1, cores));
}

int CoreShare::CoresOf(double idle, double own, int cores)
{
    const double share = std::max(0.0, idle) + std::max(0.0, own);
    return std::clamp(static_cast<int>(std::lround(share)), 1, std::max(1, cores));
}

double CoreShare::IdleSeconds(std::string_view stat, double ticks)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool masked = sched_getaffinity(0, sizeof set, &set) == 0;
    std::istringstream lines{std::string(stat)};
    double idle = 0.0;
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
        idle += idleTicks + iowait;
        found = true;
    }
    return found && ticks > 0 ? idle / ticks : -1.0;
}

int CoreShare::Cores()
{
    if (FCores <= 1)
        return 1;
    if (!FFollow)
        return FCores;
    const auto now = std::chrono::steady_clock::now();
    if (FSampled && now - FAt < Interval)
        return FShare;
    const std::optional<std::string> stat = ReadText("/proc/stat");
    const double idle = stat ? IdleSeconds(*stat, static_cast<double>(sysconf(_SC_CLK_TCK))) : -1.0;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const double own = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
    if (idle < 0) // no machine-wide figures: every core
        return FShare = FCores;
    // After a long pause (no calls) the figures of the pause say nothing of now: sample afresh.
    if (FSampled && now - FAt < 10 * Interval) {
        const double seconds = std::chrono::duration<double>(now - FAt).count();
        FShare = CoresOf((idle - FIdle) / seconds, (own - FOwn) / seconds, FCores);
    }
    FSampled = true;
    FAt = now;
    FIdle = idle;
    FOwn = own;
    return FShare;
}

} // namespace transport
