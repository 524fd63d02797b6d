// The response calculation against its floor, and its speed-up over the cores.
//
// The floor is a bare analog transport of the same set-up written out here: a germanium cylinder
// (radius 3 cm, length 6 cm) in vacuum, a point source on its axis 10 cm from its face, photons
// emitted into the cone of the face as Response emits them; photoabsorption and Compton scattering
// on free electrons (Klein-Nishina) only, cross sections from the same photon data tabulated on a
// log-energy grid, the deposit of each history tallied. Response does more per photon (coherent
// scattering, bound-electron Compton scattering with Doppler broadening, K fluorescence, general
// cells, the full tallies), so it may cost more, within a small factor.
//
// Printed: histories per second per core of both on one thread and their ratio (in the thread's
// processor time, so that other load on the machine counts less); then Response called as the
// generators call it (1000 histories a call) on one thread (on each core in turn, the median core
// the reference) and on every usable core, and the speed-up, with where the time of a call goes;
// then the speed-up of calls so large that only their histories count, which the processor bounds.
// The best of several rounds is taken, so other load on the machine counts less; the speed-up is
// meaningful only on an otherwise idle machine.
//
// Run build/bench/bench_response_floor [seconds per measurement] from anywhere;
// build/bench/bench_response_floor --profile N runs N histories of each on one thread and nothing
// else, for a profiler (valgrind --tool=callgrind counts the instructions of each apart:
// response::HistoryRunner::Run and the floor's History); --profile-result N computes the result of
// 100000 histories N times on one thread; --profile-calls N [THREADS] makes N calls of 1000 histories
// on one thread (or THREADS); --digest prints digests of the results of several set-ups,
// which a change that must not alter any number leaves as they are; --spread N times N calls of 1000
// histories on every core one by one and prints how their times spread.
#include "ResponseExamples.h"
#include "ResponseLibrary.h"

#include "Matter.h"
#include "PhotonLibrary.h"
#include "RandomStream.h"
#include "UsableCores.h"
#include "WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Radius = 3.0, Length = 6.0, Distance = 10.0, Density = 5.323;
constexpr double E0 = 0.6617;                 // MeV
constexpr double ElectronMass = 0.51099895; // MeV
constexpr double Cutoff = 0.001;              // MeV

transport::PhotonDataFolders Folders()
{
    return transport::PhotonDataFolders::UnderRoot(std::filesystem::path(SUITE_BIN_DIR) / "LIB");
}

// The bare cylinder for Response: every layer but the germanium crystal of zero thickness, vacuum.
response::GeometrySettings CylinderGeometry()
{
    return response::BareCylinderGeometry(2.0 * Radius, Length, Distance);
}

response::MaterialSettings CylinderMaterials()
{
    return response::BareCylinderMaterials(response::MaterialOf({{32, 1.0}}, Density));
}

// The floor: photoabsorption and free-electron Compton scattering in a cylinder, analog.
class Floor
{
public:
    explicit Floor(const transport::PhotonLibrary& library)
    {
        const int zs[] = {32};
        const double fractions[] = {1.0};
        const transport::matter ge({zs, fractions, 0, Density}, library, transport::CoherentScattering::Ignored);
        FLogLow = std::log(Cutoff);
        FStep = (std::log(E0 * 1.01) - FLogLow) / (GridPoints - 1);
        for (int i = 0; i < GridPoints; ++i) {
            const double E = std::exp(FLogLow + i * FStep);
            FPhoto[i] = ge.Photoelectric(E);
            FCompton[i] = ge.Incoherent(E);
        }
        FCone = Distance / std::sqrt(Distance * Distance + Radius * Radius);
    }

    // One history: the energy it leaves in the cylinder. Not inlined, so that a profiler (callgrind)
    // counts its instructions apart.
    [[gnu::noinline]] double History(transport::RandomStream& rng) const
    {
        // Into the cone of the face, as Response emits: -w uniform between C and 1, no azimuth.
        double w = rng.Next() * (1.0 - FCone) - 1.0;
        double u = std::sqrt(1.0 - w * w), v = 0.0;
        // The entry point on the face.
        const double t0 = Distance / -w;
        double x = u * t0, y = 0.0, z = Length;
        double E = E0, deposit = 0.0;
        for (;;) {
            const double exit = Exit(x, y, z, u, v, w);
            double photo, compton;
            CrossSections(E, photo, compton);
            const double s = -std::log(rng.Next()) / (photo + compton);
            if (s >= exit)
                return deposit; // escaped
            x += s * u;
            y += s * v;
            z += s * w;
            if (rng.Next() * (photo + compton) < photo)
                return deposit + E;
            // Klein-Nishina: the energy ratio by the mixture of 1/eps and eps with rejection.
            const double k = E / ElectronMass, a = 1.0 + 2.0 * k, logA = std::log(a);
            double eps, oneMinusCos, sin2;
            for (;;) {
                if (rng.Next() * (logA + 0.5 * (1.0 - 1.0 / (a * a))) > logA) {
                    double r = rng.Next();
                    if (rng.Next() * (k + 1.0) <= k)
                        r = std::max(r, rng.Next());
                    eps = 1.0 / a + (1.0 - 1.0 / a) * r;
                } else {
                    eps = std::exp(rng.Next() * logA) / a;
                }
                oneMinusCos = (1.0 - eps) / (eps * k);
                sin2 = std::max(0.0, oneMinusCos * (2.0 - oneMinusCos));
                if (rng.Next() <= 1.0 - eps * sin2 / (1.0 + eps * eps))
                    break;
            }
            deposit += E * (1.0 - eps);
            E *= eps;
            if (E < Cutoff)
                return deposit + E;
            Turn(1.0 - oneMinusCos, 2.0 * std::numbers::pi * rng.Next(), u, v, w);
        }
    }

private:
    static constexpr int GridPoints = 2048;

    void CrossSections(double E, double& photo, double& compton) const
    {
        const double at = (std::log(E) - FLogLow) / FStep;
        const int i = std::clamp(static_cast<int>(at), 0, GridPoints - 2);
        const double f = at - i;
        photo = FPhoto[i] + f * (FPhoto[i + 1] - FPhoto[i]);
        compton = FCompton[i] + f * (FCompton[i + 1] - FCompton[i]);
    }

    // Distance to the cylinder's surface from a point inside it.
    static double Exit(double x, double y, double z, double u, double v, double w)
    {
        double t = w > 0.0 ? (Length - z) / w : w < 0.0 ? -z / w : 1e30;
        const double a = u * u + v * v;
        if (a > 0.0) {
            const double b = x * u + y * v, c = x * x + y * y - Radius * Radius;
            const double side = (-b + std::sqrt(std::max(0.0, b * b - a * c))) / a;
            t = std::min(t, side);
        }
        return std::max(0.0, t);
    }

    static void Turn(double cosTheta, double phi, double& u, double& v, double& w)
    {
        const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
        const double c = std::cos(phi), s = std::sin(phi);
        if (std::fabs(w) < 0.99999) {
            const double h = std::sqrt(1.0 - w * w);
            const double nu = sinTheta * (u * w * c - v * s) / h + u * cosTheta;
            const double nv = sinTheta * (v * w * c + u * s) / h + v * cosTheta;
            w = -sinTheta * c * h + w * cosTheta;
            u = nu;
            v = nv;
        } else {
            u = sinTheta * c;
            v = sinTheta * s;
            w = (w > 0.0 ? 1.0 : -1.0) * cosTheta;
        }
    }

    double FLogLow = 0.0, FStep = 0.0, FCone = 0.0;
    double FPhoto[GridPoints]{}, FCompton[GridPoints]{};
};

// Seconds of the fastest of rounds runs of f.
template <typename F> double Best(int rounds, F&& f)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The processor time of the calling thread, s: unlike the clock it does not run on while other load
// holds the thread off its core.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The processor time of the whole process, s: every thread's.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Processor seconds of the fastest of rounds runs of f on the calling thread.
template <typename F> double BestOnThread(int rounds, F&& f)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double start = ThreadSeconds();
        f();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

// The library on the bench: the photon data folders, a fixed seed, the given number of threads.
response::LibraryOptions BenchOptions(int threads)
{
    response::LibraryOptions options;
    options.Folders = Folders();
    options.Seed = 1;
    options.Threads = threads;
    return options;
}

// Prepares the library for the cylinder; false, with the library's message on stderr, when it cannot.
bool PrepareCylinder(response::ResponseLibrary& library)
{
    if (library.Prepare(CylinderGeometry(), CylinderMaterials(), response::ExampleParameters()) == response::ResponseReady)
        return true;
    std::fprintf(stderr, "Response: %s\n", library.Message().c_str());
    return false;
}

// N histories of Response and of the floor on one thread.
int Profile(int histories)
{
    const response::LibraryOptions options = BenchOptions(1);
    response::ResponseLibrary single(options);
    if (!PrepareCylinder(single))
        return 1;
    single.Calculate(histories, E0, 0.001);
    const auto library = transport::PhotonLibrary::Load(Folders(), std::vector<int>{32});
    const Floor floor(*library);
    transport::RandomStream rng(1);
    double sum = 0.0;
    for (int h = 0; h < histories; ++h)
        sum += floor.History(rng);
    std::printf("%d histories each; floor mean deposit %.4f MeV\n", histories, sum / histories);
    return 0;
}

// N calls of 1000 histories on one thread, as the generators call: for a profiler, which then shows
// what a call costs beside its histories.
int ProfileCalls(int calls, int threads)
{
    response::ResponseLibrary single(BenchOptions(threads));
    if (!PrepareCylinder(single))
        return 1;
    double sum = 0.0;
    const double start = ThreadSeconds();
    for (int c = 0; c < calls; ++c)
        sum += single.Calculate(1000, E0, 0.001)->ContinuumFit[100];
    std::printf("%d calls of 1000 histories, %.2f us of the caller's processor time each; %g\n", calls,
                (ThreadSeconds() - start) / calls * 1e6, sum);
    return 0;
}

// N calls of no histories after 100000 histories on one thread: the result alone, for a profiler.
int ProfileResult(int calls)
{
    response::ResponseLibrary single(BenchOptions(1));
    if (!PrepareCylinder(single))
        return 1;
    single.Calculate(100000, E0, 0.001);
    double sum = 0.0;
    const double start = ThreadSeconds();
    for (int c = 0; c < calls; ++c)
        sum += single.Calculate(0, E0, 0.001)->ContinuumFit[100];
    std::printf("%d results, %.2f us each; %g\n", calls, (ThreadSeconds() - start) / calls * 1e6, sum);
    return 0;
}

// FNV-1a over bytes.
std::uint64_t Mix(std::uint64_t h, const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

std::uint64_t Digest(const response::ResponseResult& r)
{
    std::uint64_t h = 1469598103934665603ull;
    h = Mix(h, &r.Point, sizeof(r.Point));
    h = Mix(h, r.RegionPrecision, sizeof(r.RegionPrecision));
    h = Mix(h, &r.TotalPrecision, sizeof(double));
    h = Mix(h, &r.LastChannel, sizeof(int));
    const auto n = static_cast<std::size_t>(r.LastChannel + 1);
    if (r.Spectrum) {
        h = Mix(h, r.ChannelEnergy, n * 8);
        h = Mix(h, r.Spectrum, n * 8);
        h = Mix(h, r.ContinuumFit, n * 8);
        h = Mix(h, r.BackscatterFit, n * 8);
    }
    return h;
}

// Digests of the results of calls in several set-ups (seed 1): a change that must leave every number
// as it was prints the same lines before and after.
int Digests()
{
    for (int threads : {1, 3, 8})
        for (double e : {0.6617, 0.05, 2.0, 0.1})
            for (double w : {0.001, 0.00005}) {
                response::ResponseLibrary lib(BenchOptions(threads));
                if (lib.Prepare(response::ExampleCoaxialGeometry(5.0), response::ExampleCoaxialMaterials(),
                                response::ExampleParameters()) != 0)
                    return 1;
                std::uint64_t h = 0;
                for (int c = 0; c < 12; ++c)
                    h ^= Digest(*lib.Calculate(c % 4 == 3 ? 0 : 1000 + 37 * c, e, w)) + c;
                std::printf("%d threads, %g MeV, %g MeV channels: %016llx\n", threads, e, w,
                            static_cast<unsigned long long>(h));
            }
    return 0;
}
} // namespace

// N calls of 1000 histories on every usable core, each timed: how the time of a call spreads (a call
// held up by a worker the system left off its core counts in the mean, not in the median).
int CallSpread(int calls)
{
    const int cores = transport::UsableCores();
    response::ResponseLibrary lib(BenchOptions(cores));
    if (!PrepareCylinder(lib))
        return 1;
    for (int c = 0; c < std::max(100, calls / 10); ++c)
        lib.Calculate(1000, E0, 0.001);
    std::vector<double> times(static_cast<std::size_t>(calls));
    for (double& t : times) {
        const auto start = Clock::now();
        lib.Calculate(1000, E0, 0.001);
        t = std::chrono::duration<double>(Clock::now() - start).count() * 1e6;
    }
    double mean = 0.0;
    for (const double t : times)
        mean += t;
    mean /= static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
    std::printf("%d calls of 1000 histories on %d threads, us a call: mean %.1f; 10 %% %.1f, median %.1f, 90 %% %.1f, "
                "99 %% %.1f, 99.9 %% %.1f, longest %.1f\n",
                calls, cores, mean, at(0.1), at(0.5), at(0.9), at(0.99), at(0.999), times.back());
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 2 && std::string_view(argv[1]) == "--spread")
        return CallSpread(std::max(1, std::atoi(argv[2])));
    if (argc > 1 && std::string_view(argv[1]) == "--digest")
        return Digests();
    if (argc > 2 && std::string_view(argv[1]) == "--profile")
        return Profile(std::max(1, std::atoi(argv[2])));
    if (argc > 2 && std::string_view(argv[1]) == "--profile-calls")
        return ProfileCalls(std::max(1, std::atoi(argv[2])), argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
    if (argc > 2 && std::string_view(argv[1]) == "--profile-result")
        return ProfileResult(std::max(1, std::atoi(argv[2])));
    const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;
    constexpr int Rounds = 5;

    // Response on one thread, called with large batches, and the floor, all on the core the thread
    // is on now: the cores of a virtual machine need not run alike, and a thread that moved between
    // them would weigh the comparisons by where it happened to run.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const bool pinned = sched_getaffinity(0, sizeof usable, &usable) == 0 && [] {
        cpu_set_t here;
        CPU_ZERO(&here);
        CPU_SET(sched_getcpu(), &here);
        return sched_setaffinity(0, sizeof here, &here) == 0;
    }();
    const response::LibraryOptions options = BenchOptions(1);
    response::ResponseLibrary single(options);
    if (!PrepareCylinder(single))
        return 1;
    single.Calculate(2000, E0, 0.001);
    // Histories of about the given time.
    const double trial = Best(1, [&] { single.Calculate(20000, E0, 0.001); });
    const int histories = std::max(1000, static_cast<int>(20000 * seconds / Rounds / trial) / 1000 * 1000);
    const auto library = transport::PhotonLibrary::Load(Folders(), std::vector<int>{32});
    const Floor floor(*library);
    transport::RandomStream rng(1);
    double sum = 0.0;
    // Response and the floor in turn, round by round, so that a change of the other load on the
    // machine weighs on both alike; the fastest round of each.
    double response = 1e300, analog = 1e300, shortCalls = 1e300;
    for (int r = 0; r < Rounds; ++r) {
        response = std::min(response, BestOnThread(1, [&] { single.Calculate(histories, E0, 0.001); }));
        shortCalls = std::min(shortCalls, BestOnThread(1, [&] {
                                  for (int c = 0; c < histories / 1000; ++c)
                                      single.Calculate(1000, E0, 0.001);
                              }));
        analog = std::min(analog, BestOnThread(1, [&] {
                               for (int h = 0; h < histories; ++h)
                                   sum += floor.History(rng);
                           }));
    }

    std::printf("Germanium cylinder 3 cm x 6 cm, point source at 10 cm, %.1f keV, %d histories a run\n",
                E0 * 1000.0, histories);
    std::printf("  floor (analog photoabsorption + free-electron Compton): %10.0f histories/s per core\n",
                histories / analog);
    std::printf("  Response:                                              %10.0f histories/s per core\n",
                histories / response);
    std::printf("  Response over the floor: %.2f times the processor time per history (mean deposit %.4f MeV)\n",
                response / analog, sum / (Rounds * static_cast<double>(histories)));
    std::printf("  Response in calls of 1000 histories: %.2f times the floor, %.3f times one call of them all\n",
                shortCalls / analog, shortCalls / response);
    if (pinned)
        sched_setaffinity(0, sizeof usable, &usable);

    // The generators' call pattern: 1000 histories a call, reading the result after each, on one
    // thread, two, four ... and every usable core. What a call does after its histories (adding up
    // the scores, the result) is the caller's alone; on several threads the workers meanwhile run the
    // streams of the next call. On several threads, the time of a call's histories (from the call to
    // the end of its last stream: streams the workers ran before the call do not count), and how
    // much of it passes while workers that ran out of the call's streams wait for the last ones.
    const int cores = transport::UsableCores();
    struct CallTimes
    {
        double PerHistory = 0.0;  // s
        double Processor = 0.0;   // s of the process's processor time a history, every thread's
        double Result = 0.0, Histories = 0.0, LastStreams = 0.0, AfterHistories = 0.0; // s a call
    };
    const auto calls = [&](int threads, int perCall, int count) {
        response::LibraryOptions o = options;
        o.Threads = threads;
        response::ResponseLibrary lib(o);
        lib.Prepare(CylinderGeometry(), CylinderMaterials(), response::ExampleParameters());
        lib.Calculate(perCall, E0, 0.001);
        CallTimes t;
        const response::ResponseLibrary::CallTimes before = lib.Times();
        t.PerHistory = t.Processor = 1e300;
        for (int r = 0; r < Rounds; ++r) {
            const double cpu = ProcessSeconds();
            const auto start = Clock::now();
            for (int c = 0; c < count; ++c)
                lib.Calculate(perCall, E0, 0.001);
            const double histories = count * static_cast<double>(perCall);
            t.PerHistory = std::min(t.PerHistory, std::chrono::duration<double>(Clock::now() - start).count() / histories);
            t.Processor = std::min(t.Processor, (ProcessSeconds() - cpu) / histories);
        }
        const response::ResponseLibrary::CallTimes after = lib.Times();
        const double n = after.Calls - before.Calls;
        t.Histories = (after.Histories - before.Histories) / n;
        t.LastStreams = (after.LastStreams - before.LastStreams) / n;
        t.AfterHistories = (after.AfterHistories - before.AfterHistories) / n;
        t.Result = Best(Rounds, [&] {
                       for (int c = 0; c < 100; ++c)
                           lib.Calculate(0, E0, 0.001);
                   }) /
                   100.0;
        return t;
    };
    std::vector<int> counts{1};
    for (int t = 2; t < cores; t *= 2)
        counts.push_back(t);
    if (cores > 1)
        counts.push_back(cores);
    const auto oneThousand = [&](int threads) { return calls(threads, 1000, std::max(1, histories / 1000) * threads); };
    // One thread on each usable core in turn: the cores of a virtual machine need not run alike (a
    // core whose host also serves other guests runs slower), and a single thread left to the
    // scheduler would make the reference of the speed-up depend on where it happened to run. The
    // median core is the reference.
    std::vector<CallTimes> perCore;
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (!CPU_ISSET(cpu, &allowed))
                    continue;
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                if (sched_setaffinity(0, sizeof one, &one) == 0)
                    perCore.push_back(oneThousand(1));
            }
            sched_setaffinity(0, sizeof allowed, &allowed);
        }
        if (perCore.empty())
            perCore.push_back(oneThousand(1));
    }
    std::sort(perCore.begin(), perCore.end(),
              [](const CallTimes& a, const CallTimes& b) { return a.PerHistory < b.PerHistory; });
    const CallTimes one = perCore[perCore.size() / 2];
    std::printf("Calls of 1000 histories (the result alone: %.1f us a call on 1 thread)\n", one.Result * 1e6);
    if (perCore.size() > 1)
        std::printf("  1 thread on each of %zu cores: %.0f to %.0f histories/s; the median core is the reference\n",
                    perCore.size(), 1.0 / perCore.back().PerHistory, 1.0 / perCore.front().PerHistory);
    const double call1 = 1000.0 * one.PerHistory; // s a call on one thread
    for (int threads : counts) {
        const CallTimes t = threads == 1 ? one : oneThousand(threads);
        std::printf("  %2d threads: %10.0f histories/s, speed-up %5.2f (%.2f per core); after the histories "
                    "%.1f us a call; the result alone %.1f us\n",
                    threads, 1.0 / t.PerHistory, one.PerHistory / t.PerHistory, one.PerHistory / t.PerHistory / threads,
                    t.AfterHistories * 1e6, t.Result * 1e6);
        if (threads > 1)
            std::printf("              the histories %.1f us a call (%.1f us on 1 thread / %d = %.1f us), of which "
                        "%.1f us after the first worker ran out of streams\n",
                        t.Histories * 1e6, (call1 - one.AfterHistories) * 1e6, threads,
                        (call1 - one.AfterHistories) / threads * 1e6, t.LastStreams * 1e6);
    }
    // Large calls, whose histories dwarf the rest: how far the processor itself scales the histories
    // (clock rates under load, shared caches), the bound of any speed-up of small calls.
    if (cores > 1) {
        constexpr int Large = 100000;
        const int count = std::max(1, histories / Large);
        const CallTimes single = calls(1, Large, count), all = calls(cores, Large, count * cores);
        std::printf("Calls of %d histories: 1 thread %.0f histories/s, %d threads %.0f histories/s, speed-up %.2f "
                    "(%.2f per core)\n",
                    Large, 1.0 / single.PerHistory, cores, 1.0 / all.PerHistory, single.PerHistory / all.PerHistory,
                    single.PerHistory / all.PerHistory / cores);
        // What calls of 1000 cost beyond their histories when every core takes part (waiting workers,
        // the hand-off, the result): the processor time of the process a history, against these
        // calls' on as many threads, which run alike on the processor.
        const CallTimes small = oneThousand(cores);
        std::printf("  processor time a history on %d threads, calls of 1000 against calls of %d: %.3f\n", cores,
                    Large, small.Processor / all.Processor);
    }
    // The hand-off alone: how soon after the start of a shared task the workers join it (the caller
    // waits up to 100 us for them, as a call's histories would keep it busy), and the time of a task
    // of no work from start to return.
    for (int threads : counts) {
        if (threads == 1)
            continue;
        transport::WorkerPool pool(threads);
        constexpr int Tasks = 2000;
        double latency = 0.0, joins = 0.0, full = 0.0;
        for (int i = 0; i < Tasks; ++i) {
            std::atomic<int> joined{0};
            std::atomic<std::int64_t> sum{0};
            const auto start = Clock::now();
            pool.Share([&](int w) {
                if (w > 0) {
                    sum += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                    ++joined;
                    return;
                }
                while (joined.load() < threads - 1 && Clock::now() - start < std::chrono::microseconds(100))
                    transport::WorkerPool::Pause(0);
            });
            joins += joined.load();
            latency += static_cast<double>(sum.load()) * 1e-9;
            full += joined.load() == threads - 1 ? 1.0 : 0.0;
        }
        std::atomic<int> none{0};
        const double empty = Best(3, [&] {
                                 for (int i = 0; i < 20000; ++i)
                                     pool.Share([&](int) { none.fetch_add(1, std::memory_order_relaxed); });
                             }) /
                             20000;
        std::printf("  %2d threads: workers join a shared task %.2f us after its start (all of them in %.0f %% "
                    "of the tasks); a task of no work %.2f us from start to return\n",
                    threads, joins > 0.0 ? latency / joins * 1e6 : 0.0, 100.0 * full / Tasks, empty * 1e6);
    }
    double load[3] = {0.0, 0.0, 0.0};
    if (getloadavg(load, 3) > 0)
        std::printf("  load average %.1f on %d usable cores: the speed-up is meaningful only on an idle machine\n",
                    load[0], cores);
    return 0;
}
