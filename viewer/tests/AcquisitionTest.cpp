// The live acquisition: start, stop, clear, re-attachment after a restart, and the polling thread's
// life under a loop of starts, stops and device changes.
#include "SimDeviceFixture.h"
#include "TestEvents.h"

#include "Acquisition.h"
#include "PeakviewSettings.h"

#include "DateTimeFormat.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <cmath>
#include <numeric>
#include <thread>

using namespace pvtest;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint32_t> SpectrumCounts(const TSpectrum& s)
{
    std::vector<std::uint32_t> c(static_cast<std::size_t>(s.Size()));
    for (int i = 0; i < s.Size(); ++i)
        c[static_cast<std::size_t>(i)] = s.GetChannel(i);
    return c;
}

} // namespace

class Acquisition : public SimDevice
{
protected:
    void SetUp() override
    {
        SimDevice::SetUp();
        FIni = std::make_unique<TIniFile>(FDir.filePath(QStringLiteral("NIVO.INI")));
    }
    std::unique_ptr<TIniFile> FIni;
};

TEST_F(Acquisition, TwoSecondsShowTheDevicesBufferTimesDeadTimeAndRate)
{
    TAcquisition acquisition(*FIni);
    QSignalSpy statuses(&acquisition, &TAcquisition::statusChanged);
    ASSERT_TRUE(acquisition.Attach(Open("Fast")).isEmpty());
    EXPECT_FALSE(acquisition.Polling());
    EXPECT_EQ(acquisition.Spectrum()->Size(), 8192);

    ASSERT_TRUE(acquisition.StartDevice().isEmpty());
    EXPECT_TRUE(acquisition.Running());
    EXPECT_TRUE(acquisition.Polling());
    RunEvents(2100ms);
    // The passes arrived while it ran: the status shows the device's times.
    EXPECT_GE(acquisition.AppliedPasses(), 2);
    const TDeviceStatus live = acquisition.Status();
    EXPECT_GT(live.RealMs, 1000);
    EXPECT_GT(live.CountRate, 0);

    acquisition.StopDevice();
    EXPECT_FALSE(acquisition.Running());
    EXPECT_FALSE(acquisition.Polling());
    const TSpectrum& spectrum = *acquisition.Spectrum();
    EXPECT_EQ(SpectrumCounts(spectrum), DeviceCounts("Fast"));

    // The device's model: n = 20000/s, tau = 10 us, so live/real = 1/(1 + n tau) = 5/6, and counts
    // per second of live time estimate n.
    const TDeviceStatus& s = acquisition.Status();
    EXPECT_GE(s.RealMs, 2000);
    EXPECT_LT(s.RealMs, 3500);
    EXPECT_NEAR(double(s.LiveMs) / double(s.RealMs), 5.0 / 6.0, 0.01);
    EXPECT_NEAR(s.DeadPercent, 100.0 / 6.0, 1.0);
    const std::vector<std::uint32_t> shown = SpectrumCounts(spectrum);
    const double counts = std::accumulate(shown.begin(), shown.end(), 0.0);
    const double sigma = 20000 / std::sqrt(counts);
    EXPECT_NEAR(counts / (s.LiveMs / 1000.0), 20000, 5 * sigma);
    EXPECT_NEAR(s.CountRate, 20000, 8 * sigma + 300); // measured over a pass's whole-millisecond times
    EXPECT_DOUBLE_EQ(spectrum.LiveTime(), s.LiveMs / 1000.0);
    EXPECT_DOUBLE_EQ(spectrum.RealTime(), s.RealMs / 1000.0);
    EXPECT_GE(statuses.count(), 2);
}

TEST_F(Acquisition, ARestartReattachesWithTheStoredStartTime)
{
    TDateTime started = 0;
    {
        TAcquisition first(*FIni);
        ASSERT_TRUE(first.Attach(Open("Slow")).isEmpty());
        ASSERT_TRUE(first.StartDevice().isEmpty());
        started = first.Spectrum()->MesDateTime();
        RunEvents(600ms);
    } // the viewer ends: the polling stops, the proxy goes, the device runs on
    std::this_thread::sleep_for(400ms);

    TIniFile reread(FIni->FileName());
    EXPECT_EQ(reread.ReadString(kAnalyzerWindowSection, QStringLiteral("LastStartDate"), QString()),
              DateTimeToQDateTime(started).date().toString(Qt::ISODate));
    TAcquisition second(reread);
    ASSERT_TRUE(second.Attach(Open("Slow")).isEmpty());
    EXPECT_TRUE(second.Running());
    EXPECT_TRUE(second.Polling());
    EXPECT_NEAR(second.Spectrum()->MesDateTime(), started, 1.0 / 86400);
    EXPECT_GE(second.Status().RealMs, 900);
    second.StopDevice();
}

TEST_F(Acquisition, AnUnreadableStoredStartShowsTheSpectrumWithoutPolling)
{
    {
        auto tract = Open("Slow");
        ASSERT_EQ(tract->Start(), tcOk);
    }
    FIni->WriteString(kAnalyzerWindowSection, QStringLiteral("LastStartDate"), QStringLiteral("31-31-2026"));
    TAcquisition acquisition(*FIni);
    const QString error = acquisition.Attach(Open("Slow"));
    EXPECT_TRUE(error.contains(QStringLiteral("31-31-2026"))) << error.toStdString();
    EXPECT_FALSE(acquisition.Polling());
    acquisition.StopDevice();
}

TEST_F(Acquisition, ClearDuringAcquisitionZeroesAndStoresANewStart)
{
    TAcquisition acquisition(*FIni);
    acquisition.SetPollPeriod(50ms);
    ASSERT_TRUE(acquisition.Attach(Open("Fast")).isEmpty());
    ASSERT_TRUE(acquisition.StartDevice().isEmpty());
    RunEvents(400ms);
    EXPECT_GT(acquisition.Status().CountRate, 0);
    acquisition.ClearDevice();
    EXPECT_EQ(acquisition.Status(), TDeviceStatus());
    EXPECT_EQ(acquisition.Spectrum()->LiveTime(), 0);
    EXPECT_TRUE(acquisition.Polling());
    RunEvents(300ms);
    EXPECT_LT(acquisition.Status().RealMs, 400); // counted from the clear
    acquisition.StopDevice();
}

TEST_F(Acquisition, StartsStopsAndDeviceChangesNeverLeaveAThreadOnAnOldProxy)
{
    TAcquisition acquisition(*FIni);
    acquisition.SetPollPeriod(5ms);
    std::weak_ptr<TTract> previous;
    for (int round = 0; round < 40; ++round) {
        auto tract = Open(round % 2 ? "Fast" : "Slow");
        std::weak_ptr<TTract> watched = tract;
        ASSERT_TRUE(acquisition.Attach(std::move(tract)).isEmpty());
        // The proxy given up by the device change is gone: no thread holds it.
        EXPECT_TRUE(previous.expired()) << "round " << round;
        previous = watched;
        ASSERT_TRUE(acquisition.StartDevice().isEmpty());
        RunEvents(std::chrono::milliseconds(round % 7));
        if (round % 3 == 0)
            acquisition.ClearDevice();
        if (round % 2)
            acquisition.StopDevice();
    }
    acquisition.Detach();
    EXPECT_TRUE(previous.expired());
    EXPECT_FALSE(acquisition.Polling());
    // Both devices were left as the loop left them; stop them for the next test.
    Open("Fast")->Stop();
    Open("Slow")->Stop();
}
