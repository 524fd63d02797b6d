// The device library, the proxy and the count-rate estimate.
#include "SimDeviceFixture.h"

#include "DeviceThread.h"

#include <QTemporaryDir>

#include <numeric>
#include <thread>

using namespace pvtest;
using namespace std::chrono_literals;

TEST(ScarLibrary, AFolderWithoutTheLibrarySaysSoAndOffersNothing)
{
    QTemporaryDir empty;
    // Construction must succeed without the library; the failure shows only through Available()
    // and Error().
    TScarLibrary library(empty.path());
    EXPECT_FALSE(library.Available());
    EXPECT_TRUE(library.Error().contains(QStringLiteral("SCAR002"))) << library.Error().toStdString();
    EXPECT_TRUE(library.Error().contains(QStringLiteral("not available")));
    EXPECT_TRUE(library.Resources().isEmpty());
}

TEST_F(SimDevice, TheLibraryListsItsResourcesAndRefusesUnknownNames)
{
    // The comparison of string lists takes order into account, so the names must come in exactly
    // this order.
    EXPECT_EQ(Library().Resources(), (QStringList{"Fast", "Slow", "Refusing", "NoLock", "OutOfOrder"}));
    // An unknown name throws from the constructor, so no proxy exists without a device behind it.
    EXPECT_THROW(TTract(Library().Api(), QStringLiteral("No such device")), EDeviceOpenError);
}

TEST_F(SimDevice, TheProxyConvertsTimesAndKeepsItsCachesOnFailure)
{
    auto tract = Open("Slow");
    EXPECT_EQ(tract->BufferSize(), 1024);
    EXPECT_EQ(tract->ChannelCount(), 1024);
    // Presets go to the device in milliseconds and come back in whole seconds.
    ASSERT_EQ(tract->SetRealPreset(3), tcOk);
    // Starts at a value the call cannot give, so a getter that returns tcOk without writing is
    // noticed.
    std::int64_t seconds = -1;
    ASSERT_EQ(tract->GetRealPreset(&seconds), tcOk);
    EXPECT_EQ(seconds, 3);
    // A second handle taken straight from the library shares the channel with the proxy, and so
    // shows what the device really stores, without the proxy's conversion to seconds.
    TScarApi api = Library().Api();
    ScarTract* raw = nullptr;
    const std::u16string name = u"Slow";
    ASSERT_EQ(api.GetResource(reinterpret_cast<const uint16_t*>(name.c_str()), &raw), SCAR_OK);
    std::int64_t ms = 0;
    ASSERT_EQ(api.GetRealPreset(raw, &ms), SCAR_OK);
    EXPECT_EQ(ms, 3000);
    // Each raw handle has to be released by hand. The channel stays open, since the proxy still
    // holds its own handle.
    api.Release(raw);
    // Times are 64-bit milliseconds: a preset of 40 days passes 2^31 ms whole.
    ASSERT_EQ(tract->SetLivePreset(40 * 86400), tcOk);
    ASSERT_EQ(api.GetResource(reinterpret_cast<const uint16_t*>(name.c_str()), &raw), SCAR_OK);
    ASSERT_EQ(api.GetLivePreset(raw, &ms), SCAR_OK);
    // 3,456,000 s are 3,456,000,000 ms, above the 2,147,483,647 a 32-bit int can hold. The ll
    // suffix makes this product 64-bit as well.
    EXPECT_EQ(ms, 40ll * 86400 * 1000);
    api.Release(raw);
    ASSERT_EQ(tract->GetLivePreset(&seconds), tcOk);
    EXPECT_EQ(seconds, 40 * 86400);
    // The device saves its presets, so they are set back to zero rather than left behind.
    ASSERT_EQ(tract->SetRealPreset(0), tcOk);
    ASSERT_EQ(tract->SetLivePreset(0), tcOk);

    // Values the device must never see are refused before the call, the cache unchanged.
    ASSERT_EQ(tract->SetLLD(10), tcOk);
    // Refusals by the proxy itself have their own code, tcOutOfRange, distinct from the codes for
    // a refusal by the device. 0 and 32769 lie just outside the buffer sizes the device accepts, 1
    // to 32768.
    EXPECT_EQ(tract->SetLLD(-1), tcOutOfRange);
    EXPECT_EQ(tract->SetBufferSize(0), tcOutOfRange);
    EXPECT_EQ(tract->SetBufferSize(32769), tcOutOfRange);
    EXPECT_EQ(tract->LLD(), 10);
    EXPECT_EQ(tract->BufferSize(), 1024);
}

TEST_F(SimDevice, ARefusedParameterAndAFailedLockGiveTheirCodes)
{
    auto refusing = Open("Refusing");
    EXPECT_EQ(refusing->SetAmplification(2000), tcSetAmplification);
    EXPECT_EQ(refusing->GetAmplification(), tcGetAmplification);
    // The refusal concerns one parameter only: another one on the same device still goes through,
    // and the lock is free afterwards.
    EXPECT_EQ(refusing->SetLLD(5), tcOk);
    EXPECT_FALSE(refusing->Locked());

    // A start the device refuses is reported, and the running state is the one read back.
    auto outOfOrder = Open("OutOfOrder");
    EXPECT_EQ(outOfOrder->Start(), tcStart);
    EXPECT_FALSE(outOfOrder->Running());
    EXPECT_FALSE(outOfOrder->Locked()) << "the device's lock is given back after a refusal";
    // A stop of a stopped device sends nothing, so nothing is refused.
    EXPECT_EQ(outOfOrder->Stop(), tcOk);

    auto noLock = Open("NoLock");
    // The cached value is remembered instead of a fixed number, because the test depends only on
    // its not changing.
    const std::int32_t before = noLock->LLD();
    // The code names the step that failed: the lock is taken before the parameter is sent, so
    // tcLock comes back and not a code of the LLD.
    EXPECT_EQ(noLock->SetLLD(7), tcLock);
    EXPECT_EQ(noLock->LLD(), before);
    EXPECT_EQ(noLock->Start(), tcLock);
    EXPECT_FALSE(noLock->Running());
    EXPECT_FALSE(noLock->Locked());
}

TEST_F(SimDevice, ResizingKeepsTheFirstCountsAndClearZeroesEverything)
{
    auto tract = Open("Slow");
    ASSERT_EQ(tract->Start(), tcOk);
    EXPECT_TRUE(tract->Running());
    // Start on a running device sends nothing and keeps it running.
    EXPECT_EQ(tract->Start(), tcOk);
    EXPECT_TRUE(tract->Running());
    std::this_thread::sleep_for(300ms);
    // Stopped before reading, so that the counts stand still and the later reads can be compared
    // with this one exactly.
    ASSERT_EQ(tract->Stop(), tcOk);
    EXPECT_FALSE(tract->Running());
    EXPECT_EQ(tract->Stop(), tcOk);
    ASSERT_EQ(tract->ReadChannels(), tcOk);
    const std::vector<std::uint32_t> first = tract->Buffer();
    // Without any counts the comparisons below would hold trivially between zeros. The 0ull makes
    // the sum 64-bit.
    ASSERT_GT(std::accumulate(first.begin(), first.end(), 0ull), 0ull);

    ASSERT_EQ(tract->SetBufferSize(4096), tcOk);
    ASSERT_EQ(tract->ReadChannels(), tcOk);
    std::vector<std::uint32_t> grown = tract->Buffer();
    ASSERT_EQ(grown.size(), 4096u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), grown.begin()));
    EXPECT_TRUE(std::all_of(grown.begin() + 1024, grown.end(), [](std::uint32_t c) { return c == 0; }));

    // Shrinking below the first size of 1024 keeps the lowest 512 channels.
    ASSERT_EQ(tract->SetBufferSize(512), tcOk);
    ASSERT_EQ(tract->ReadChannels(), tcOk);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 512, tract->Buffer().begin()));

    ASSERT_EQ(tract->Clear(), tcOk);
    const auto cleared = tract->Buffer();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](std::uint32_t c) { return c == 0; }));
    EXPECT_EQ(tract->RealTimeMs(), 0);
    EXPECT_EQ(tract->LiveTimeMs(), 0);
    // Asks for the device's counts apart from this proxy's buffer. Equality of vectors also
    // requires equal length, here 512.
    EXPECT_EQ(DeviceCounts("Slow"), cleared);
}

TEST_F(SimDevice, AReadOfMoreChannelsThanTheDeviceDeliversZeroesTheRest)
{
    auto tract = Open("Slow");
    ASSERT_EQ(tract->Start(), tcOk);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(tract->Stop(), tcOk);
    // Fills the proxy's 1024 channels with real counts first, so that zeros found beyond channel
    // 100 later must have been written by the short read.
    ASSERT_EQ(tract->ReadChannels(), tcOk);
    // Another client shrinks the device's buffer; the proxy still reads its 1024 channels.
    auto other = Open("Slow");
    ASSERT_EQ(other->SetBufferSize(100), tcOk);
    std::int32_t read = -1;
    ASSERT_EQ(tract->ReadData(0, 1024, &read), tcOk);
    // The device cuts the request to its own buffer: min(1024, 100 - 0) = 100.
    EXPECT_EQ(read, 100);
    const auto counts = tract->Buffer();
    EXPECT_TRUE(std::all_of(counts.begin() + 100, counts.end(), [](std::uint32_t c) { return c == 0; }));
}

TEST(CountRate, IsSetOnceAtLeastAHundredNewCountsAreIn)
{
    struct Row
    {
        const char* Name;
        double CountsPerPass, LivePerPass;
        // The pass, counted from 1, at which the rate first becomes positive; 0 means that it
        // never does.
        int PassOfFirstRate;
        double Rate;
    };
    // At 60 counts a pass the first pass is short of 100; the second reaches 120 over 2 s of live
    // time, giving 60. At 10 counts and 0.5 s a pass, the tenth reaches 100 over 5 s, giving 20.
    // Without live time there is nothing to divide by, and the rate stays 0.
    const Row rows[] = {
        {"60 counts a pass: two passes", 60, 1, 2, 60},
        {"100 counts a pass: at once", 100, 1, 1, 100},
        {"10 counts a pass: ten passes", 10, 0.5, 10, 20},
        {"no live time: never", 200, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TCountRateEstimator e;
        long double s = 0;
        double l = 0;
        int first = 0;
        for (int pass = 1; pass <= 12; ++pass) {
            // Update takes running totals, before and after the pass, not the pass's increments.
            // The end of one pass must therefore be the start of the next.
            e.Update(s, l, s + row.CountsPerPass, l + row.LivePerPass);
            s += row.CountsPerPass;
            l += row.LivePerPass;
            if (!first && e.Rate() > 0)
                first = pass;
        }
        EXPECT_EQ(first, row.PassOfFirstRate);
        EXPECT_NEAR(e.Rate(), row.Rate, 1e-9);
    }
    // A live time that did not advance in a pass changes nothing while not accumulating.
    TCountRateEstimator e;
    e.Update(0, 0, 500, 1);
    EXPECT_DOUBLE_EQ(e.Rate(), 500);
    e.Update(500, 1, 520, 1);
    EXPECT_DOUBLE_EQ(e.Rate(), 500);
    e.Reset();
    EXPECT_EQ(e.Rate(), 0);
}

TEST(DeadTime, IsTheLostShareOfTheRealTimeFromOneSecondOn)
{
    EXPECT_EQ(DeadPercent(0, 0), 0);
    // One millisecond short of a second gives 0, although half the time was lost. From 1000 ms on
    // the share is given: (2000 - 1500) / 2000 = 25 %.
    EXPECT_EQ(DeadPercent(999, 500), 0);
    EXPECT_DOUBLE_EQ(DeadPercent(2000, 1500), 25);
    EXPECT_DOUBLE_EQ(DeadPercent(1000, 1000), 0);
}

TEST_F(SimDevice, ThePollingThreadSleepsBetweenPassesAndEndsAtOnce)
{
    auto tract = Open("Slow");
    {
        TDeviceThread thread(tract, nullptr, 100ms);
        std::this_thread::sleep_for(550ms);
        // About five passes fit into 550 ms at a period of 100 ms; the lower bound leaves room for
        // a slow machine.
        EXPECT_GE(thread.Passes(), 2);
        EXPECT_LE(thread.Passes(), 6); // one pass per period, not a busy loop
    }
    // A thread asleep for two seconds ends as soon as it is asked to.
    TDeviceThread sleeper(tract, nullptr, 2000ms);
    std::this_thread::sleep_for(50ms);
    const auto asked = std::chrono::steady_clock::now();
    sleeper.RequestEnd();
    sleeper.Join();
    EXPECT_TRUE(sleeper.Ended());
    // The thread sleeps a period before its first pass, so one ended during that sleep has made
    // none.
    EXPECT_EQ(sleeper.Passes(), 0);
    // Some 1950 ms of the sleep were left, so a Join that waited them out would exceed this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms);
}

TEST_F(SimDevice, TheSimulatedChannelStopsItselfAtItsPresets)
{
    struct Row
    {
        const char* Name;
        std::int64_t Live, Real; // presets, s
    };
    // Each row sets one preset and leaves the other at zero, which must not stop the channel.
    for (const Row row : {Row{"live", 1, 0}, Row{"real", 0, 1}}) {
        SCOPED_TRACE(row.Name);
        auto tract = Open("Slow");
        // Times left from an earlier run would count towards the preset, so each row starts from
        // zero.
        ASSERT_EQ(tract->Clear(), tcOk);
        ASSERT_EQ(tract->SetLivePreset(row.Live), tcOk);
        ASSERT_EQ(tract->SetRealPreset(row.Real), tcOk);
        ASSERT_EQ(tract->Start(), tcOk);
        // Longer than the preset because live time runs slower than real time: one second of live
        // time is reached within 1400 ms as long as the live share is above about 71 %.
        std::this_thread::sleep_for(1400ms);
        bool running = true;
        // Asks the device, since the channel stopped by itself and not through the proxy.
        ASSERT_EQ(tract->GetRunning(&running), tcOk);
        EXPECT_FALSE(running);
        tract->Refresh();
        // The time must stand at the preset within 5 ms although about 1400 ms have passed: the
        // channel ends at the preset itself, not at the moment it is next asked.
        EXPECT_NEAR(double(row.Live ? tract->LiveTimeMs() : tract->RealTimeMs()), 1000.0, 5.0);
        EXPECT_LE(tract->LiveTimeMs(), tract->RealTimeMs());
        tract->SetLivePreset(0);
        tract->SetRealPreset(0);
    }
}
