// The keys Lumenar reads and the run rule of its calculations (with a scripted library: the cycles,
// not the physics, are under test here).

#include "LumenarRun.h"
#include "LumenarStart.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(LumenarStart, KeysOfTheCommandLine)
{
    struct
    {
        const char* Line;
        bool Visible;
        int Number;
        const char* Name;
        bool KeysGiven;
        bool Auto;
        TRunTexts Texts;
    } cases[] = {
        {"/opt/bin/Lumenar", true, -1, "", false, false, {}},
        {"/opt/bin/Lumenar CN=12 ON=3", true, 12, "", true, false, {}},
        {"/opt/bin/Lumenar CN=12 ON=3 VI=0 CALC=1", false, 12, "", true, true, {}},
        {"/opt/bin/Lumenar VI=0", false, -1, "", false, false, {}},
        {"/opt/bin/Lumenar CT=\"Point source\"", true, -1, "Point source", true, false, {}},
        {"/opt/bin/Lumenar CT=abc", true, -1, "abc", true, false, {}}, // a name of one word needs no quotes
        {"/opt/bin/Lumenar CALC=0", true, -1, "", true, false, {}},
        {"/opt/bin/Lumenar CN=1 DE=2.5 NMIN=5 NMAX=50 PPREC=0.5 CPREC=3",
         true,
         1,
         "",
         true,
         false,
         {"2.50", "5", "50", "0.50", "3.00"}},
        {"/opt/bin/Lumenar CN=1 DE=-1 NMIN=-3",
         true,
         1,
         "",
         true,
         false,
         {"-1.00", "-3", "10000", "1.00", "10.00"}},
    };
    for (const auto& c : cases) {
        const TLumenarStart s = ReadLumenarStart(TCommandLineKeys(QString::fromLatin1(c.Line)));
        EXPECT_EQ(s.Visible, c.Visible) << c.Line;
        EXPECT_EQ(s.ConfigurationNumber, c.Number) << c.Line;
        EXPECT_EQ(s.ConfigurationName, QString::fromLatin1(c.Name)) << c.Line;
        EXPECT_EQ(s.KeysGiven, c.KeysGiven) << c.Line;
        EXPECT_EQ(s.AutoCalculate, c.Auto) << c.Line;
        EXPECT_EQ(s.Texts.ConversionGain, c.Texts.ConversionGain) << c.Line;
        EXPECT_EQ(s.Texts.MinTrials, c.Texts.MinTrials) << c.Line;
        EXPECT_EQ(s.Texts.MaxTrials, c.Texts.MaxTrials) << c.Line;
        EXPECT_EQ(s.Texts.UncollidedPrecision, c.Texts.UncollidedPrecision) << c.Line;
        EXPECT_EQ(s.Texts.CollidedPrecision, c.Texts.CollidedPrecision) << c.Line;
    }
}

// A library whose precisions follow a script: errors reached after a number of histories.
struct TScript
{
    long long PreciseAfter = -1; // histories after which both errors are 0.5 %; -1 never
    long long StopAfter = -1;    // histories after which a stop is requested; -1 never
    long long Histories = 0;
    std::vector<std::pair<int, bool>> Calls;

    TPrecisions Calculate(int n, bool finish)
    {
        Histories += n;
        Calls.push_back({n, finish});
        if (!finish)
            return {};
        if (PreciseAfter >= 0 && Histories >= PreciseAfter)
            return {0.5, 0.5};
        return {50, 50};
    }
};

TRunOutcome RunScript(TScript& script, TRunLimits limits, std::vector<long long>* cycles = nullptr)
{
    return RunCycles(
        limits, [&](int n, bool finish) { return script.Calculate(n, finish); },
        [&] { return script.StopAfter >= 0 && script.Histories >= script.StopAfter; },
        [&](long long total) {
            if (cycles)
                cycles->push_back(total);
        });
}

TEST(LumenarRun, CyclesStopAtTheLimitsOrThePrecision)
{
    struct
    {
        const char* Name;
        TRunLimits Limits;
        long long PreciseAfter;
        long long Expected;
    } cases[] = {
        // Never before the minimum, even when the precision is met earlier.
        {"MinimumFirst", {100000, 1000000, 1, 10}, 20000, 100000},
        // Never beyond the cycle that reaches the maximum.
        {"MaximumLast", {100000, 1000000, 1, 10}, -1, 1000000},
        {"MaximumInsideACycle", {0, 50000, 1, 10}, -1, 60000},
        {"PrecisionAfterTheMinimum", {20000, 1000000, 1, 10}, 140000, 140000},
        // A maximum below the minimum stops at the first cycle that reaches the minimum.
        {"MaximumBelowMinimum", {60000, 10000, 1, 10}, -1, 60000},
        {"NothingRequired", {0, 0, 1, 10}, -1, 20000},
    };
    for (const auto& c : cases) {
        TScript script;
        script.PreciseAfter = c.PreciseAfter;
        const TRunOutcome outcome = RunScript(script, c.Limits);
        EXPECT_EQ(outcome.End, TRunEnd::Completed) << c.Name;
        EXPECT_EQ(outcome.Total, c.Expected) << c.Name;
        EXPECT_EQ(script.Histories, c.Expected) << c.Name;
    }
}

TEST(LumenarRun, ZeroErrorIsNotAPrecisionMet)
{
    EXPECT_FALSE(PrecisionMet(0.0, 1.0));
    EXPECT_TRUE(PrecisionMet(0.99, 1.0));
    EXPECT_FALSE(PrecisionMet(1.0, 1.0));

    // A library that reports 0 % (nothing tallied) runs to the maximum.
    int calls = 0;
    const TRunOutcome outcome = RunCycles(
        {0, 40000, 1, 1},
        [&](int, bool) {
            ++calls;
            return TPrecisions{0, 0};
        },
        [] { return false; }, [](long long) {});
    EXPECT_EQ(outcome.Total, 40000);
    EXPECT_EQ(calls, 40);
}

TEST(LumenarRun, TerminationCountsTheBatchInProgress)
{
    TScript script;
    script.StopAfter = 23500; // requested during the fourth batch of the second cycle
    std::vector<long long> cycles;
    const TRunOutcome outcome = RunScript(script, {0, 1000000, 1, 10}, &cycles);
    EXPECT_EQ(outcome.End, TRunEnd::Terminated);
    EXPECT_EQ(outcome.Total, 24000);
    EXPECT_EQ(cycles, (std::vector<long long>{20000, 24000}));
    // The result is recomputed from the histories done: a last call of 0 histories with finish.
    ASSERT_FALSE(script.Calls.empty());
    EXPECT_EQ(script.Calls.back(), (std::pair<int, bool>{0, true}));
    // Every full cycle ends with a finishing call of its last batch.
    EXPECT_EQ(script.Calls[19], (std::pair<int, bool>{1000, true}));
    EXPECT_EQ(script.Calls[18], (std::pair<int, bool>{1000, false}));
}

TEST(LumenarRun, ElapsedTimeAsHoursMinutesSeconds)
{
    EXPECT_EQ(ElapsedText(0), "00:00:00");
    EXPECT_EQ(ElapsedText(3723999), "01:02:03");
    EXPECT_EQ(ElapsedText(100LL * 3600 * 1000), "100:00:00");
}

} // namespace
