// Whole calculations: a pure absorber against its closed form, germanium and sodium iodide detectors
// against physics, the life of the tallies between calls and the reproducibility of the thread
// streams.
#include "ResponseTransport.h"
#include "ResponseLibrary.h"

#include "ResponseTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace response {
namespace {

// Every deposit of a result, as an efficiency: peaks, X-ray escapes and the continuum.
double TotalEfficiency(const ResponseResult& r)
{
    double continuum = 0.0;
    const double w = r.ChannelEnergy[1] - r.ChannelEnergy[0];
    for (int k = 0; k <= r.LastChannel; ++k)
        continuum += r.Spectrum[k] * w;
    return continuum + r.Point.FepEfficiency + r.Point.SepEfficiency + r.Point.DepEfficiency +
           r.Point.AnnihilationEfficiency + r.Point.XepTotalEfficiency;
}

// Efficiency of a window count c among N histories into a cone of cosine C, and its standard error.
double Sigma(double efficiency, double N, double C)
{
    const double cone = (1.0 - C) / 2.0;
    const double p = efficiency / cone;
    return cone * std::sqrt(p * (1.0 - p) / N);
}

TEST(ResponseTransport, PureAbsorberGivesTheConeAveragedAbsorption)
{
    // A cylinder of a photoelectric-only absorber (mu = 0.5 /cm), every other layer of zero thickness
    // or of negligible density: each photon entering the front face is absorbed with probability
    // 1 - exp(-mu L), L its chord, and leaves its whole energy; nothing else can happen.
    transport::test::TempFolder folder;
    test::WritePureAbsorberData(folder.Path());
    const double r = 2.5, H = 4.0, d = 5.0, mu = 0.5;
    GeometrySettings g{};
    g.DetectorType = DetectorScintillation;
    g.DS_CrystalDiameter = 2 * r;
    g.DS_CrystalHeight = H;
    g.DS_DetectorMountingThickness = 1.0;
    g.SourceDistance = d;
    MaterialSettings m{};
    for (int block : BlocksInUse(g))
        m.Blocks[block] = MaterialOf({{1, 1.0}}, 1e-10);
    m.Blocks[BlockScintillationCrystal] = MaterialOf({{1, 1.0}}, mu);

    ResponseLibrary library(
        test::Options(12345, 2, transport::PhotonDataFolders::UnderRoot(folder.Path())));
    ASSERT_EQ(library.Prepare(g, m, test::Thresholds()), ResponseReady) << library.Message();
    const double N = 100000;
    const ResponseResult& result = *library.Calculate(static_cast<int>(N), 0.6617, 0.001);

    // The closed form, integrated over the cosine of the flight: 0.5 * int_C^1 (1 - exp(-mu L(c))) dc.
    const double C = d / std::sqrt(d * d + r * r);
    const auto absorbed = [&](double c) {
        const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
        double L = H / c;
        if (s > 0.0)
            L = std::min(L, (r - d * s / c) / s);
        return 1.0 - std::exp(-mu * std::max(0.0, L));
    };
    const int steps = 20000;
    double integral = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double c = C + (1.0 - C) * i / steps;
        const double weight = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        integral += weight * absorbed(c);
    }
    const double expected = 0.5 * integral * (1.0 - C) / steps / 3.0;

    EXPECT_DOUBLE_EQ(library.Geometry()->ConeCosine(), C);
    EXPECT_NEAR(result.Point.FepEfficiency, expected, 3.0 * Sigma(expected, N, C));
    EXPECT_EQ(std::accumulate(result.Spectrum, result.Spectrum + result.LastChannel + 1, 0.0), 0.0);
    EXPECT_EQ(result.TotalPrecision, 0.0);
    EXPECT_EQ(result.Point.XepTotalEfficiency, 0.0);
    EXPECT_EQ(result.Point.SepEfficiency + result.Point.DepEfficiency + result.Point.AnnihilationEfficiency,
              0.0);
    EXPECT_EQ(result.Point.FepFraction, 1.0);
}

TEST(ResponseTransport, CoaxialGermaniumAt662keV)
{
    ResponseLibrary library(test::Options(2024, 4));
    ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(25.0), ExampleCoaxialMaterials(), test::Thresholds()),
              ResponseReady)
        << library.Message();
    // Enough histories to fill the continuum's channels: the fit weighs each channel by its own count,
    // which pulls it low where the counts are few.
    const ResponseResult& r = *library.Calculate(100000, 0.6617, 0.001);
    ASSERT_EQ(r.LastChannel, 661);
    // About 0.52 % of the photons fly toward the crystal face; of those a large coaxial crystal (about
    // 70 % relative efficiency) keeps the whole energy of roughly a quarter.
    EXPECT_GT(r.Point.FepEfficiency, 1.0e-3);
    EXPECT_LT(r.Point.FepEfficiency, 2.0e-3);
    EXPECT_LT(r.Point.FepPrecision, 3.0);
    const double peakToTotal = r.Point.FepEfficiency / TotalEfficiency(r);
    EXPECT_GT(peakToTotal, 0.25);
    EXPECT_LT(peakToTotal, 0.5);
    // Below the pair threshold no escape or annihilation peak is counted.
    EXPECT_EQ(r.Point.SepEfficiency + r.Point.DepEfficiency + r.Point.AnnihilationEfficiency, 0.0);
    // The Compton edge at 477 keV: the continuum just below it stands well above the gap up to E0.
    const auto mean = [&](int from, int to) {
        return std::accumulate(r.Spectrum + from, r.Spectrum + to, 0.0) / (to - from);
    };
    EXPECT_GT(mean(420, 470), 3.0 * mean(500, 640));
    // The fitted continuum follows the tallied one where both are well filled.
    EXPECT_NEAR(mean(200, 400), std::accumulate(r.ContinuumFit + 200, r.ContinuumFit + 400, 0.0) / 200,
                0.1 * mean(200, 400));
    for (int j = 0; j < ContinuumRegions; ++j)
        EXPECT_GE(r.RegionPrecision[j], 0.0);
}

TEST(ResponseTransport, GermaniumKXRayEscapePeaks)
{
    // A thin front dead layer lets 100 keV photons reach the active volume near its surface, from
    // which germanium's K X-rays (Ka 9.88 keV, Kb 10.98 keV) escape.
    ResponseLibrary library(test::Options(77, 4));
    ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(10.0, 0.0005), ExampleCoaxialMaterials(),
                              test::Thresholds(0.0, 1.5, 0.2)),
              ResponseReady);
    const ResponseResult& r = *library.Calculate(100000, 0.1, 0.001);
    ASSERT_EQ(r.Point.XepCount, 8);
    const auto escape = [&](double lineKeV) {
        double efficiency = 0.0;
        for (int i = 0; i < r.Point.XepCount; ++i)
            if (std::fabs(r.Point.XepEnergy[i] - (0.1 - lineKeV * 1e-3)) < 0.03e-3)
                efficiency += r.Point.XepEfficiency[i];
        return efficiency;
    };
    const double ka = escape(9.88), kb = escape(10.98);
    EXPECT_GT(ka, 0.0);
    EXPECT_GT(kb, 0.0);
    EXPECT_GT(ka, 3.0 * kb); // Ka is about seven times as likely as Kb
    // The rest is the weak K-N line at 11.10 keV.
    EXPECT_GT(ka + kb, 0.95 * r.Point.XepTotalEfficiency);
    // 100 keV photons are absorbed 3.4 mm deep on average (mu = 2.95 /cm) and Ka X-rays travel 50 um
    // (mu = 206 /cm): of the half that head for the front face about 1.5 % get out, 0.38 % of all;
    // with the fluorescence yield (0.55) and the photoelectric share of the interactions (0.69), about
    // 0.15 % of the photons that interact, a quarter of a per cent of the full-energy peak.
    EXPECT_GT(r.Point.XepTotalEfficiency, 0.0012 * r.Point.FepEfficiency);
    EXPECT_LT(r.Point.XepTotalEfficiency, 0.005 * r.Point.FepEfficiency);
    // Energies descend with the line energies: the largest line first.
    for (int i = 1; i < r.Point.XepCount; ++i)
        EXPECT_LE(r.Point.XepEnergy[i - 1], r.Point.XepEnergy[i]);
}

TEST(ResponseTransport, EscapePeaksAbovePairThreshold)
{
    ResponseLibrary library(test::Options(99, 4));
    ASSERT_EQ(
        library.Prepare(ExampleCoaxialGeometry(10.0), ExampleCoaxialMaterials(), test::Thresholds(0.0, 1.5)),
        ResponseReady);
    const ResponseResult& high = *library.Calculate(20000, 2.6145, 0.002);
    EXPECT_GT(high.Point.SepEfficiency, 0.0);
    EXPECT_GT(high.Point.DepEfficiency, 0.0);
    EXPECT_LT(high.Point.SepPrecision, 20.0);
    EXPECT_LT(high.Point.DepPrecision, 30.0);
    EXPECT_LT(high.Point.SepEfficiency, high.Point.FepEfficiency);
    EXPECT_LT(high.Point.DepEfficiency, high.Point.FepEfficiency);

    // At 1.3 MeV the escape peaks are not counted (AnnihilationEscapeEmin 1.5): their deposits stay in
    // the continuum, where the single-escape energy (mid-channel 789) stands out of its neighbours.
    const ResponseResult& low = *library.Calculate(40000, 1.3005, 0.001);
    EXPECT_EQ(low.Point.SepEfficiency, 0.0);
    EXPECT_EQ(low.Point.DepEfficiency, 0.0);
    const int sep = 789;
    double around = 0.0;
    for (int k = sep - 12; k <= sep + 12; ++k)
        if (std::abs(k - sep) > 2)
            around += low.Spectrum[k] / 20.0;
    EXPECT_GT(low.Spectrum[sep], 1.5 * around);
}

TEST(ResponseTransport, ScintillatorAt662keV)
{
    ResponseLibrary library(test::Options(31, 4));
    ASSERT_EQ(library.Prepare(ExampleScintillationGeometry(25.0), ExampleScintillationMaterials(),
                              test::Thresholds()),
              ResponseReady);
    const ResponseResult& r = *library.Calculate(20000, 0.6617, 0.001);
    // 3" x 3" NaI at 25 cm: about 0.56 % of the photons hit the face; peak-to-total near one half.
    EXPECT_GT(r.Point.FepEfficiency, 1.5e-3);
    EXPECT_LT(r.Point.FepEfficiency, 4.0e-3);
    const double peakToTotal = r.Point.FepEfficiency / TotalEfficiency(r);
    EXPECT_GT(peakToTotal, 0.35);
    EXPECT_LT(peakToTotal, 0.7);
    // Iodine K X-rays (28.6 and 32.3 keV) escape from the sodium iodide.
    EXPECT_EQ(r.Point.XepCount, 16);
}

TEST(ResponseTransport, SourceBeyondTheSphereStartsOutside)
{
    ResponseLibrary near(test::Options(5, 4)), far(test::Options(6, 4));
    ASSERT_EQ(near.Prepare(ExampleCoaxialGeometry(25.0), ExampleCoaxialMaterials(), test::Thresholds()),
              ResponseReady);
    ASSERT_EQ(far.Prepare(ExampleCoaxialGeometry(1000.0), ExampleCoaxialMaterials(), test::Thresholds()),
              ResponseReady);
    transport::RandomStream rng(1);
    EXPECT_EQ(far.Geometry()->EmitSourcePhoton(0.6617, rng).Cell, far.Geometry()->OuterCell());
    EXPECT_EQ(near.Geometry()->EmitSourcePhoton(0.6617, rng).Cell, near.Geometry()->OuterCell() - 1);
    const double fepNear = near.Calculate(10000, 0.6617, 0.001)->Point.FepEfficiency;
    const double fepFar = far.Calculate(10000, 0.6617, 0.001)->Point.FepEfficiency;
    // The inverse square of the distance to the crystal (about 2 cm deep into it), with the air of
    // ten metres (mu = 9.3e-5 /cm) in between.
    const double expected = fepNear * std::pow(27.5 / 1002.5, 2) * std::exp(-9.3e-5 * 975.0);
    EXPECT_NEAR(fepFar, expected, 0.15 * expected);
}

TEST(ResponseTransport, TalliesAccumulateAtOneEnergyAndStartAnewAtAnother)
{
    const auto prepared = [](int threads) {
        auto library = std::make_unique<ResponseLibrary>(test::Options(4242, threads));
        EXPECT_EQ(
            library->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
            ResponseReady);
        return library;
    };
    for (int threads : {1, 3}) {
        auto once = prepared(threads), twice = prepared(threads);
        const ResponseResult a = *once->Calculate(2000, 0.6617, 0.001);
        twice->Calculate(1000, 0.6617, 0.001);
        const ResponseResult b = *twice->Calculate(1000, 0.6617, 0.002); // width ignored
        EXPECT_EQ(twice->CompletedHistories(), 2000.0);
        EXPECT_EQ(b.LastChannel, 661);
        EXPECT_EQ(a.Point.FepEfficiency, b.Point.FepEfficiency) << threads;
        EXPECT_EQ(std::memcmp(&a.Point, &b.Point, PointBlockSize), 0) << threads;
        for (int k = 0; k <= a.LastChannel; ++k)
            ASSERT_EQ(once->Result().Spectrum[k], twice->Result().Spectrum[k]) << k;

        // Another energy, however close, discards what was tallied.
        twice->Calculate(500, 0.66170001, 0.001);
        EXPECT_EQ(twice->CompletedHistories(), 500.0);
        // A new Prepare discards everything; the same energy then starts new tallies.
        ASSERT_EQ(twice->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
                  ResponseReady);
        twice->Calculate(300, 0.66170001, 0.001);
        EXPECT_EQ(twice->CompletedHistories(), 300.0);
    }
}

// A worker keeps the scores of a short call in a list the caller adds up while the last streams run,
// and those of a long call (more than a list holds) in a tally of its own: both ways add the same
// counts, whichever thread finishes when.
TEST(ResponseTransport, ShortAndLongCallsAddUpTheSameScores)
{
    const auto prepared = [] {
        auto library = std::make_unique<ResponseLibrary>(test::Options(1717, 3));
        EXPECT_EQ(library->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
                  ResponseReady);
        return library;
    };
    auto longCall = prepared(), shortCalls = prepared();
    longCall->Calculate(70000, 0.1, 0.001);
    for (int c = 0; c < 35; ++c)
        shortCalls->Calculate(2000, 0.1, 0.001);
    const ResponseResult& a = longCall->Result();
    const ResponseResult& b = shortCalls->Result();
    ASSERT_EQ(a.LastChannel, b.LastChannel);
    EXPECT_EQ(std::memcmp(&a.Point, &b.Point, PointBlockSize), 0);
    for (int k = 0; k <= a.LastChannel; ++k)
        ASSERT_EQ(a.Spectrum[k], b.Spectrum[k]) << k;
}

// Everything a caller reads of a result: the record, its four arrays and the histories behind it.
struct ReadResult
{
    ResponseResult Record{};
    std::vector<double> ChannelEnergy, Spectrum, ContinuumFit, BackscatterFit;
    double Histories = 0.0;
};

ReadResult Read(const ResponseResult& r, double histories)
{
    ReadResult read;
    read.Record = r;
    const std::size_t n = r.LastChannel >= 0 ? static_cast<std::size_t>(r.LastChannel) + 1 : 0;
    const auto copy = [n](const double* v) { return v ? std::vector<double>(v, v + n) : std::vector<double>(); };
    read.ChannelEnergy = copy(r.ChannelEnergy);
    read.Spectrum = copy(r.Spectrum);
    read.ContinuumFit = copy(r.ContinuumFit);
    read.BackscatterFit = copy(r.BackscatterFit);
    read.Histories = histories;
    return read;
}

void ExpectSameResult(const ReadResult& a, const ReadResult& b, const std::string& what)
{
    EXPECT_EQ(a.Histories, b.Histories) << what;
    EXPECT_EQ(a.Record.LastChannel, b.Record.LastChannel) << what;
    EXPECT_EQ(std::memcmp(&a.Record.Point, &b.Record.Point, PointBlockSize), 0) << what;
    EXPECT_EQ(std::memcmp(a.Record.RegionPrecision, b.Record.RegionPrecision, sizeof a.Record.RegionPrecision), 0)
        << what;
    EXPECT_EQ(a.Record.TotalPrecision, b.Record.TotalPrecision) << what;
    EXPECT_EQ(a.ChannelEnergy, b.ChannelEnergy) << what;
    EXPECT_EQ(a.Spectrum, b.Spectrum) << what;
    EXPECT_EQ(a.ContinuumFit, b.ContinuumFit) << what;
    EXPECT_EQ(a.BackscatterFit, b.BackscatterFit) << what;
}

// While the caller reads a result, the workers run the streams of a next call like the last one. A
// call that differs (histories, energy), a pause long enough for the workers to fall asleep, and a
// new Prepare each leave the streams where calls run one after the other leave them: the histories
// of a second energy come out the same as after a single call of the first.
TEST(ResponseTransport, StreamsRunAheadAreSetBackForAnotherCall)
{
    struct Case
    {
        const char* what;
        std::vector<int> batches; // at the first energy, 0: a pause of 2 ms
        bool prepareAgain;        // Prepare once more before the second energy
    };
    const Case cases[] = {
        {"same calls", {1000, 1000, 1000, 1000}, false},
        {"calls of other sizes", {1000, 1000, 500, 1500}, false},
        {"pauses between calls", {1000, 0, 1000, 0, 2000}, false},
        {"Prepare while running ahead", {1000, 1000}, true},
    };
    const auto prepared = [] {
        auto library = std::make_unique<ResponseLibrary>(test::Options(4242, 3));
        EXPECT_EQ(library->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
                  ResponseReady);
        return library;
    };
    for (const Case& c : cases) {
        auto reference = prepared(), library = prepared();
        int histories = 0;
        for (int n : c.batches) {
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else
                library->Calculate(n, 0.6617, 0.001);
            histories += n;
        }
        const ReadResult first = Read(library->Result(), library->CompletedHistories());
        if (c.prepareAgain) {
            ASSERT_EQ(library->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
                      ResponseReady);
        } else {
            reference->Calculate(histories, 0.6617, 0.001);
            ExpectSameResult(first, Read(reference->Result(), reference->CompletedHistories()), c.what);
        }
        reference->Calculate(3000, 0.3, 0.001);
        library->Calculate(3000, 0.3, 0.001);
        ExpectSameResult(Read(library->Result(), library->CompletedHistories()),
                         Read(reference->Result(), reference->CompletedHistories()),
                         std::string(c.what) + ", second energy");
    }
}

// A fixed seed gives the same result whatever threads run the histories and whatever batches they
// come in (calls of no histories between them, a call long enough for the workers' lists of scores to
// overflow), also when the caller runs again at once every stream still running when it runs out of
// streams (rerun after 0 microseconds: the first copy of a stream's histories to finish counts, the
// other is dropped), and what a caller reads after any sequence of calls, energies and widths is the
// result computed afresh from the tallies.
TEST(ResponseTransport, ResultsDependOnTheHistoriesNotOnTheirBatches)
{
    struct Case
    {
        int threads;
        std::vector<int> batches;
        int rerunAfter = -1;
    };
    const Case cases[] = {
        {1, {3000}},
        {1, {1000, 0, 1, 999, 1000}},
        {3, {3000}},
        {3, {7, 1000, 0, 993, 1, 999}},
        {3, {1000, 1000, 1000}},
        {1, {250000}},
        {1, std::vector<int>(5, 50000)},
        {2, {250000}},
        {2, {50000, 0, 200000}},
        {4, {1000, 1000, 1000}, 0},
        {8, {500, 500, 1000, 0, 7, 993}, 0},
    };
    std::map<int, ReadResult> first; // by histories
    for (const Case& c : cases) {
        LibraryOptions options = test::Options(99, c.threads);
        options.RerunAfterMicroseconds = c.rerunAfter;
        ResponseLibrary library(options);
        ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
                  ResponseReady);
        const ResponseResult* r = nullptr;
        int histories = 0;
        for (int n : c.batches) {
            r = library.Calculate(n, 1.4, 0.001);
            histories += n;
        }
        const ReadResult read = Read(*r, library.CompletedHistories());
        const std::string what = std::to_string(c.threads) + " threads, " + std::to_string(c.batches.size()) +
                                 " calls, rerun after " + std::to_string(c.rerunAfter);
        const auto [at, inserted] = first.try_emplace(histories, read);
        if (!inserted)
            ExpectSameResult(read, at->second, what);

        // The result afresh from the library's tally.
        ResponseResult fresh{};
        ResultArrays arrays;
        ComputeResult(*library.Tally(), library.CompletedHistories(), library.Geometry()->ConeCosine(), arrays, fresh);
        ExpectSameResult(read, Read(fresh, library.CompletedHistories()), what + ", afresh");
    }

    // Energies and widths that come and go: each result equals the one computed afresh.
    ResponseLibrary library(test::Options(5, 3));
    ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds(0.3)),
              ResponseReady);
    const struct
    {
        int histories;
        double energy, width;
    } calls[] = {{500, 0.6617, 0.001}, {500, 0.6617, 0.001}, {300, 0.2, 0.0005}, {0, 0.2, 0.0005},
                 {400, 0.6617, 0.002}, {400, 1.2, 0.001},    {200, 0.6617, 0.001}};
    for (const auto& call : calls) {
        const ResponseResult& r = *library.Calculate(call.histories, call.energy, call.width);
        const ReadResult read = Read(r, library.CompletedHistories());
        ResponseResult fresh{};
        ResultArrays arrays;
        ComputeResult(*library.Tally(), library.CompletedHistories(), library.Geometry()->ConeCosine(), arrays, fresh);
        ExpectSameResult(read, Read(fresh, library.CompletedHistories()),
                         std::to_string(call.energy) + " MeV, " + std::to_string(call.width) + " MeV channels");
    }
}

// A caller out of streams that runs again at once every stream another thread still runs (rerun
// after 0 microseconds): whichever copy of a stream finishes first counts, the other is dropped, and
// the results are those of one thread. Calls of 1000 histories, run ahead, and of 999 (the streams
// run ahead set back) until the caller has run a few streams again (a worker held up while the
// caller is out of streams: often on a busy machine, now and then on an idle one), 300 at most.
TEST(ResponseTransport, StreamsTheCallerRunsAgainLeaveTheResultsAsTheyAre)
{
    LibraryOptions options = test::Options(99, 8);
    options.RerunAfterMicroseconds = 0;
    ResponseLibrary library(options), one(test::Options(99, 1));
    for (ResponseLibrary* l : {&library, &one})
        ASSERT_EQ(l->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()), ResponseReady);
    int calls = 0, histories = 0;
    for (; calls < 300 && library.Reruns() < 5; ++calls) {
        const int n = calls % 4 == 3 ? 999 : 1000;
        library.Calculate(n, 0.6617, 0.001);
        histories += n;
    }
    one.Calculate(histories, 0.6617, 0.001);
    ExpectSameResult(Read(library.Result(), library.CompletedHistories()), Read(one.Result(), one.CompletedHistories()),
                     std::to_string(calls) + " calls, " + std::to_string(library.Reruns()) + " streams run again");
}

// History i of an energy is one of stream i mod StreamCount, the seed's generator jumped that many
// times, whichever thread runs it.
TEST(ResponseTransport, HistoriesFollowTheirStreamsWhateverTheThreads)
{
    constexpr int Histories = 3000;
    ResponseLibrary one(test::Options(777, 1)), four(test::Options(777, 4));
    for (ResponseLibrary* library : {&one, &four}) {
        ASSERT_EQ(library->Prepare(ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials(), test::Thresholds()),
                  ResponseReady);
        library->Calculate(Histories, 0.6617, 0.001);
    }

    // The library's streams against a hand-run loop over the same generators.
    ResponseTally tally(0.6617, 0.001, one.Geometry()->CrystalKLines(), one.Parameters());
    HistoryRunner runner(*one.Geometry());
    std::vector<transport::RandomStream> streams =
        transport::RandomStream::Streams(777, ResponseLibrary::StreamCount);
    for (int h = 0; h < Histories; ++h) {
        const HistoryScore s = runner.Run(0.6617, streams[static_cast<std::size_t>(h % ResponseLibrary::StreamCount)]);
        if (s.Deposit != 0.0)
            tally.Score(s.Deposit, s.EntryMark);
    }
    for (const ResponseLibrary* library : {&one, &four}) {
        for (int i = 0; i < tally.WindowCount(); ++i)
            EXPECT_EQ(library->Tally()->WindowCounts(i), tally.WindowCounts(i)) << library->Workers() << ", " << i;
        for (int k = 0; k < tally.Channels(); ++k)
            ASSERT_EQ(library->Tally()->Counts()[static_cast<std::size_t>(k)],
                      tally.Counts()[static_cast<std::size_t>(k)])
                << library->Workers() << ", " << k;
    }
    EXPECT_EQ(std::memcmp(&one.Result().Point, &four.Result().Point, PointBlockSize), 0);
}

TEST(ResponseTransport, AnotherCrystalLeavesNoXRayEntriesOfTheFirst)
{
    ResponseLibrary library(test::Options(8, 2));
    // Germanium with some lithium: sixteen lines; then pure germanium: eight.
    ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(10.0),
                              ExampleCoaxialMaterials(MaterialOf({{32, 0.99}, {3, 0.01}}, 5.3)),
                              test::Thresholds()),
              ResponseReady);
    EXPECT_EQ(library.Calculate(200, 0.1, 0.001)->Point.XepCount, 16);
    ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(10.0), ExampleCoaxialMaterials(), test::Thresholds()),
              ResponseReady);
    const ResponseResult& r = *library.Calculate(200, 0.1, 0.001);
    EXPECT_EQ(r.Point.XepCount, 8);
    for (int i = 8; i < MaxXRayEscapeLines; ++i) {
        EXPECT_EQ(r.Point.XepEnergy[i], 0.0) << i;
        EXPECT_EQ(r.Point.XepPrecision[i], 0.0) << i;
    }
}

TEST(ResponseTransport, HistoriesThatAreNotPositiveRunNothing)
{
    ResponseLibrary library(test::Options(3, 2));
    ASSERT_EQ(library.Prepare(ExampleCoaxialGeometry(25.0), ExampleCoaxialMaterials(), test::Thresholds()),
              ResponseReady);
    for (int n : {0, -5}) {
        const ResponseResult& r = *library.Calculate(n, 0.5, 0.001);
        EXPECT_EQ(r.LastChannel, 500);
        EXPECT_EQ(r.Point.FepEfficiency, 0.0);
        EXPECT_TRUE(std::isfinite(r.Point.FepFraction));
    }
    const ResponseResult& bad = *library.Calculate(100, 0.5, 0.0);
    EXPECT_EQ(bad.LastChannel, -1);
    EXPECT_EQ(bad.Spectrum, nullptr);
    EXPECT_FALSE(library.Message().empty());
}

} // namespace
} // namespace response
