// The transport libraries called as the generators call them, on 1, 2, 4 and every usable core (the
// cores of the process's affinity mask: run it under taskset to give it cores of its own), with
// those cores idle, with a busy program at full priority on half of them, and with one at nice 19 on
// all of them.
//
// Quillet's pattern: Response called with 1000 histories at a time, a run of calls at each energy of
// a grid from 26 keV to 3 MeV. Lumenar's: Orvella called with 1000 histories at a time, the result
// finished every 20th call, for a litre of water with a mixed source in front of a coaxial HPGe. And
// one long call: Response asked for 4e6 histories at once (BENCH_LONG_HISTORIES sets another number).
//
// Printed, in one run: the wall time of each pattern for each number of cores, idle and loaded, and
// the speed-ups over one idle core as ratios, with the targets: idle, at least 0.8 times the cores;
// with half the cores busy at full priority, at least 0.8 times the free cores and never slower than
// one core; with every core busy at nice 19, at least 0.8 times the cores (niced work gives way).
// Also the processor time per history against one core's (what the waiting workers cost), and
// whether the results at a fixed seed are the same, bit for bit, on 1, 2 and every core, idle and
// loaded. Beside them, what the machine itself allows: as many one-core calculations as there are
// usable cores, run at once without a pool, against one alone (on a virtual machine whose cores
// share physical ones, or with a clock that drops as more cores work, no pool can do better than
// that). The best of several rounds is taken, each round running every number of cores in turn, so
// that the load of others counts less and alike for all; the machine's load average is printed
// first and last, as the figures mean little without it.
//
// Beside each time, the workers that took part in the last call ("took": the cores the libraries
// found free of other load). The busy program is this one started again with --busy: a thread per
// core it is given that counts until it is stopped, and ends by itself after a time limit in any
// case.
//
// Run build/bench/bench_generator_calls [rounds] from anywhere (default 5 rounds). With
// --pattern quillet|lumenar|long THREADS [REPEATS [BUSY]] it runs one pattern alone, repeated, on a
// pool of THREADS with the busy program on BUSY cores, and prints the wall time (s), the workers that
// took part and the cores used of each repeat: for runs of two builds in alternation, or under a
// profiler (BENCH_EVERY_WORKER set: every worker takes part whatever the load). With --phases it
// prints where the time of Quillet's calls goes, energy by energy, on one core and on every usable
// core: the histories (to the end of the last stream), the end of them while workers out of streams
// wait for the last ones, and the result after them; and the streams the caller ran again because
// the thread that ran them was held up.
#include "OrvellaLibrary.h"
#include "OrvellaTestSupport.h"
#include "ResponseExamples.h"
#include "ResponseLibrary.h"

#include "UsableCores.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CallHistories = 1000;

// BENCH_EVERY_WORKER set: every worker of a pool takes part in the calls whatever the machine's other
// load (the libraries' FollowLoad off), to look at the pool itself on a machine others use.
bool EveryWorker()
{
    static const bool every = std::getenv("BENCH_EVERY_WORKER") != nullptr;
    return every;
}
constexpr int BusySecondsLimit = 600; // the busy program ends by itself after this in any case

// --busy: threads that count until the process is stopped (or the limit is reached), at the given
// nice value (the threads inherit it from the thread that starts them).
int Busy(int threads, int nice)
{
    alarm(BusySecondsLimit);
    if (nice != 0 && setpriority(PRIO_PROCESS, 0, nice) != 0)
        std::perror("setpriority");
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int t = 0; t < threads; ++t)
        spinners.emplace_back([&stop] {
            volatile std::uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed))
                n = n + 1;
        });
    for (std::thread& t : spinners)
        t.join();
    return 0;
}

// The busy program on `threads` cores while it lives.
class BusyProgram
{
public:
    explicit BusyProgram(int threads, int nice = 0)
    {
        if (threads <= 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            const std::string count = std::to_string(threads), niceness = std::to_string(nice);
            execl("/proc/self/exe", "bench_generator_calls", "--busy", count.c_str(), niceness.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its threads running
    }
    ~BusyProgram()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    BusyProgram(const BusyProgram&) = delete;
    BusyProgram& operator=(const BusyProgram&) = delete;

private:
    pid_t FPid = -1;
};

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Timing
{
    double Wall = 0, Processor = 0; // s
    int Taking = 0;                 // the workers that took part in the last call
};

// The best wall time of the calls (the preparation left out) for each number of cores over the
// rounds, with the processor time of the same round. Each round runs every number of cores once, in
// turn, so that a change of the machine's other load meanwhile counts alike for all of them rather
// than for the numbers measured while it lasted.
std::vector<Timing> Measure(const std::function<Timing(int)>& once, const std::vector<int>& counts, int rounds)
{
    std::vector<Timing> best(counts.size(), Timing{1e300, 0, 0});
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const Timing t = once(counts[i]);
            if (t.Wall < best[i].Wall)
                best[i] = t;
        }
    return best;
}

// Quillet: energies of a logarithmic grid from 26 keV to 3 MeV, 20 calls at each.
const std::vector<double>& QuilletEnergies()
{
    static const std::vector<double> energies = [] {
        std::vector<double> e;
        const int n = 8;
        for (int i = 0; i < n; ++i)
            e.push_back(0.026 * std::pow(3.0 / 0.026, i / double(n - 1)));
        return e;
    }();
    return energies;
}
constexpr int QuilletCallsPerEnergy = 20;

// Response on the example HPGe with the source at 25 cm, prepared, on a pool of `threads`.
std::unique_ptr<response::ResponseLibrary> PreparedResponse(int threads)
{
    response::LibraryOptions options;
    options.Folders = orvella::test::Folders();
    options.Seed = 59;
    options.Threads = threads;
    options.FollowLoad = !EveryWorker();
    auto library = std::make_unique<response::ResponseLibrary>(options);
    if (library->Prepare(response::ExampleCoaxialGeometry(25.0), response::ExampleCoaxialMaterials(),
                         response::ExampleParameters()) != response::ResponseReady) {
        std::fprintf(stderr, "Response: %s\n", library->Message().c_str());
        std::exit(1);
    }
    return library;
}

// The numbers of a result that must not depend on the threads: its point block and its spectrum.
void AddToDigest(const response::ResponseResult& r, std::vector<double>& digest)
{
    const auto* point = reinterpret_cast<const double*>(&r.Point);
    digest.insert(digest.end(), point, point + sizeof r.Point / sizeof(double));
    for (int k = 0; k <= r.LastChannel; ++k)
        digest.push_back(r.Spectrum[k]);
}

// together: the threads of one-core calculations run at once start their calls together.
Timing RunQuillet(int threads, std::vector<double>* digest, std::barrier<>* together)
{
    const std::unique_ptr<response::ResponseLibrary> library = PreparedResponse(threads);
    if (together)
        together->arrive_and_wait();
    const auto start = Clock::now();
    const double cpu = ProcessorSeconds();
    for (double E : QuilletEnergies()) {
        const response::ResponseResult* r = nullptr;
        for (int c = 0; c < QuilletCallsPerEnergy; ++c)
            r = library->Calculate(CallHistories, E, 0.001);
        if (digest)
            AddToDigest(*r, *digest);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), ProcessorSeconds() - cpu,
            library->WorkersTakingPart()};
}

// One long call, as a caller asking for all its histories at once makes: longer than the libraries'
// looks at the machine's load apart, so that it takes cores that come free while it runs.
std::int32_t LongHistories()
{
    static const std::int32_t histories = [] {
        const char* text = std::getenv("BENCH_LONG_HISTORIES");
        return text ? std::max(1000, std::atoi(text)) : 4000000;
    }();
    return histories;
}

Timing RunLong(int threads, std::vector<double>* digest, std::barrier<>* together)
{
    const std::unique_ptr<response::ResponseLibrary> library = PreparedResponse(threads);
    if (together)
        together->arrive_and_wait();
    const auto start = Clock::now();
    const double cpu = ProcessorSeconds();
    const response::ResponseResult* r = library->Calculate(LongHistories(), 0.662, 0.001);
    const Timing t{std::chrono::duration<double>(Clock::now() - start).count(), ProcessorSeconds() - cpu,
                   library->WorkersTakingPart()};
    if (digest)
        AddToDigest(*r, *digest);
    return t;
}

constexpr int LumenarCalls = 120, LumenarFinishEvery = 20;

Timing RunLumenar(int threads, std::vector<double>* digest, std::barrier<>* together)
{
    using namespace orvella;
    test::Measurement s;
    s.CoaxialDetector();
    s.AddWaterCylinder(5.42, 10.84, {{0.0595, 0.122, 0.662, 1.173, 1.332}, {0.36, 0.86, 0.85, 1.0, 1.0}});
    s.PlaceOnAxis(10.84 / 2.0 + 1.0 + s.CoaxialCentreToFront());
    s.Materials.Blocks[BlockEnvironment] = test::Air();
    LibraryOptions options;
    options.Threads = threads;
    options.FollowLoad = !EveryWorker();
    options.Seed = 59;
    options.Folders = test::Folders();
    OrvellaLibrary library(options);
    if (library.Prepare(s.Geometry, s.Materials, s.Parameters) != OrvellaReady) {
        std::fprintf(stderr, "Orvella: %s\n", library.Message().c_str());
        std::exit(1);
    }
    if (together)
        together->arrive_and_wait();
    const auto start = Clock::now();
    const double cpu = ProcessorSeconds();
    const FluxSpectrumResult* r = nullptr;
    for (int c = 1; c <= LumenarCalls; ++c)
        r = library.Calculate(CallHistories, c % LumenarFinishEvery == 0);
    const Timing t{std::chrono::duration<double>(Clock::now() - start).count(), ProcessorSeconds() - cpu,
                   library.ThreadsTakingPart()};
    if (digest && r) {
        digest->insert(digest->end(), {r->UncollidedFlux, r->UncollidedError, r->CollidedFlux, r->CollidedError});
        for (int i = 0; i < r->LineCount; ++i)
            digest->push_back(r->LineFlux[i]);
        for (int k = 0; k < r->ChannelCount; ++k)
            digest->push_back(r->CollidedSpectrum[k]);
    }
    return t;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

using Pattern = std::function<Timing(int, std::vector<double>*, std::barrier<>*)>;

// What the machine itself allows: `cores` calculations of one core each at once, each on a thread of
// its own, with no pool and nothing shared between them; the mean wall time of one, best of the
// rounds. Against one such calculation alone it tells how much slower a core runs the histories
// when every core is busy (cores that share a physical core, a shared cache, a lower clock).
double Independent(const Pattern& run, int cores, int rounds)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        std::barrier together(cores);
        std::vector<double> walls(static_cast<std::size_t>(cores));
        std::vector<std::thread> threads;
        for (int i = 0; i < cores; ++i)
            threads.emplace_back([&, i] { walls[static_cast<std::size_t>(i)] = run(1, nullptr, &together).Wall; });
        for (std::thread& t : threads)
            t.join();
        double sum = 0.0;
        for (double w : walls)
            sum += w;
        best = std::min(best, sum / cores);
    }
    return best;
}

void Report(const char* name, const Pattern& run, int rounds)
{
    const int usable = transport::UsableCores();
    std::vector<int> counts = {1};
    for (int c = 2; c < usable; c *= 2)
        counts.push_back(c);
    if (usable > 1)
        counts.push_back(usable);
    const int busy = usable / 2, free = usable - busy;
    if (std::find(counts.begin(), counts.end(), free) == counts.end()) {
        counts.push_back(free);
        std::sort(counts.begin(), counts.end());
    }

    // Bit for bit on 1, 2 and every core, and in every run measured below, idle or loaded.
    std::vector<double> one, two, all;
    run(1, &one, nullptr);
    run(std::min(2, usable), &two, nullptr);
    run(usable, &all, nullptr);
    bool same = SameBits(one, two) && SameBits(one, all);
    const auto once = [&](int t) {
        std::vector<double> digest;
        const Timing timing = run(t, &digest, nullptr);
        same = same && SameBits(one, digest);
        return timing;
    };
    const std::vector<Timing> idle = Measure(once, counts, rounds);
    const double independent = usable > 1 ? Independent(run, usable, rounds) : idle.front().Wall;
    std::vector<Timing> loaded, niced;
    {
        const BusyProgram program(busy);
        loaded = Measure(once, counts, rounds);
    }
    {
        // Every usable core busy at nice 19: the scheduler gives such work about 1.5 % of a core
        // beside the calculation, which takes every core.
        const BusyProgram program(usable, 19);
        niced = Measure(once, {usable}, rounds);
    }

    std::printf("\n%s (%zu results compared)\n", name, one.size());
    std::printf("  same results on 1, 2 and %d cores, idle and loaded, bit for bit: %s\n", usable,
                same ? "yes" : "NO");
    std::printf("  %5s  %10s  %8s  %8s  %6s  %10s  %8s  %6s  %8s\n", "cores", "idle s", "speed-up", "per core", "took",
                "loaded s", "speed-up", "took", "cpu/1");
    const Timing base = idle.front(), baseLoaded = loaded.front();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double speedup = base.Wall / idle[i].Wall;
        std::printf("  %5d  %10.3f  %8.2f  %8.2f  %6d  %10.3f  %8.2f  %6d  %8.2f\n", counts[i], idle[i].Wall, speedup,
                    speedup / counts[i], idle[i].Taking, loaded[i].Wall, baseLoaded.Wall / loaded[i].Wall,
                    loaded[i].Taking, idle[i].Processor / base.Processor);
    }
    const std::size_t last = counts.size() - 1;
    const auto at = [&](int c) { return static_cast<std::size_t>(std::find(counts.begin(), counts.end(), c) - counts.begin()); };
    const double idleRatio = base.Wall / idle[last].Wall / usable;
    const double overFree = loaded[at(free)].Wall / loaded[last].Wall;
    const double overOne = loaded.front().Wall / loaded[last].Wall;
    std::printf("  idle: speed-up on %d cores / %d = %.2f (target >= 0.80)\n", usable, usable, idleRatio);
    std::printf("  what the machine allows: %d one-core calculations at once, each %.2f as fast as one alone; "
                "the pool reaches %.2f of that\n",
                usable, base.Wall / independent, idleRatio / (base.Wall / independent));
    std::printf("  %d cores busy at full priority: speed-up on %d cores (against one idle core) / the %d free "
                "cores = %.2f (target >= 0.80); against one core under the same load %.2f (target >= 1.00); "
                "against a pool of the %d free cores alone %.2f; took %d\n",
                busy, usable, free, base.Wall / loaded[last].Wall / free, overOne, free, overFree,
                loaded[last].Taking);
    std::printf("  %d cores busy at nice 19: speed-up on %d cores / %d = %.2f (target >= 0.80); took %d\n", usable,
                usable, usable, base.Wall / niced.front().Wall / usable, niced.front().Taking);
}

} // namespace

// --phases: Response's own account of its calls (ResponseLibrary::Times), 100 calls per energy.
int Phases()
{
    for (int threads : {1, transport::UsableCores()}) {
        std::printf("%d core(s)\n  %9s  %9s  %11s  %12s  %9s  %9s\n", threads, "keV", "call us", "histories",
                    "last streams", "after", "reruns");
        for (double E : QuilletEnergies()) {
            const std::unique_ptr<response::ResponseLibrary> library = PreparedResponse(threads);
            const auto start = Clock::now();
            for (int c = 0; c < 100; ++c)
                library->Calculate(CallHistories, E, 0.001);
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            const response::ResponseLibrary::CallTimes& t = library->Times();
            const double us = 1e6 / t.Calls;
            std::printf("  %9.1f  %9.1f  %11.1f  %12.1f  %9.1f  %9llu\n", E * 1000.0, wall * us, t.Histories * us,
                        t.LastStreams * us, t.AfterHistories * us, static_cast<unsigned long long>(library->Reruns()));
        }
    }
    return 0;
}

// --pattern: one pattern on one pool size, repeated.
int OnePattern(std::string_view name, int threads, int repeats, int busy)
{
    const Pattern run = name == "lumenar" ? Pattern(RunLumenar) : name == "long" ? Pattern(RunLong) : Pattern(RunQuillet);
    const BusyProgram program(busy);
    for (int r = 0; r < repeats; ++r) {
        const Timing t = run(threads, nullptr, nullptr);
        std::printf("%.4f %d %.3f\n", t.Wall, t.Taking, t.Processor / t.Wall);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--phases")
        return Phases();
    if (argc >= 4 && std::string_view(argv[1]) == "--pattern")
        return OnePattern(argv[2], std::atoi(argv[3]), argc > 4 ? std::max(1, std::atoi(argv[4])) : 1,
                          argc > 5 ? std::atoi(argv[5]) : 0);
    if (argc == 4 && std::string_view(argv[1]) == "--busy")
        return Busy(std::atoi(argv[2]), std::atoi(argv[3]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("usable cores %d; load average at the start %s\n", transport::UsableCores(), LoadAverage().c_str());
    std::printf("Quillet: %zu energies x %d calls of %d histories; Lumenar: %d calls of %d histories, "
                "finished every %d\n",
                QuilletEnergies().size(), QuilletCallsPerEnergy, CallHistories, LumenarCalls, CallHistories,
                LumenarFinishEvery);
    std::printf("(cpu/1: processor time against one core's, idle)\n");
    Report("Response, Quillet's calls", RunQuillet, rounds);
    Report("Orvella, Lumenar's calls", RunLumenar, rounds);
    char longName[96];
    std::snprintf(longName, sizeof longName, "Response, one call of %d histories at 662 keV", LongHistories());
    Report(longName, RunLong, rounds);
    std::printf("\nload average at the end %s\n", LoadAverage().c_str());
    return 0;
}
