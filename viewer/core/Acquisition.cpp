/*
 * Links a counting device to the spectrum shown: attaching, starting, stopping and clearing it,
 * and taking over what a polling thread reads. Passes from that thread are posted to this object,
 * which stores the counts and emits the signals. FGeneration tells current passes from outdated
 * ones; EndPolling raises it, and StartPolling hands its value to the new thread's callback.
 * Methods returning QString give an empty string on success.
 */
#include "Acquisition.h"

#include "PeakviewSettings.h"

#include "DateTimeFormat.h"
#include "IniFile.h"
#include "PostedCall.h"

TAcquisition::TAcquisition(TIniFile& Ini, QObject* Parent)
    : QObject(Parent), FIni(Ini), FSpectrum(std::make_unique<TSpectrum>(nullptr, 1024))
{
}

// The thread's callback holds this object's pointer, so the thread must be joined before the
// members go.
TAcquisition::~TAcquisition()
{
    EndPolling();
}

void TAcquisition::EndPolling()
{
    ++FGeneration; // passes already posted by the old thread are dropped
    if (!FThread)
        return;
    FThread->RequestEnd();
    FThread->Join();
    FThread.reset();
}

// An empty read leaves the last spectrum in place.
void TAcquisition::StoreCounts(const std::vector<std::uint32_t>& Counts)
{
    if (Counts.empty())
        return;
    const int size = int(Counts.size());
    const bool resized = size != FSpectrum->Size();
    FSpectrum->SetSpeData(Counts.data(), size);
    if (resized) {
        // A spectrum of the device's counts is processed whole, as one made from them afresh.
        FSpectrum->SetChBegin(0);
        FSpectrum->SetChEnd(size - 1);
    }
}

void TAcquisition::TakeBuffer()
{
    StoreCounts(FTract->Buffer());
}

void TAcquisition::SetStatus(const TDeviceStatus& Status)
{
    FStatus = Status;
    emit statusChanged(FStatus);
}

// A null tract just detaches the old one. A device found running is polled from here; if its start
// time cannot be read, it stays attached but unpolled.
QString TAcquisition::Attach(std::shared_ptr<TTract> Tract)
{
    EndPolling();
    FTract = std::move(Tract);
    if (!FTract)
        return {};
    FTract->Refresh();
    FTract->ReadChannels();
    TakeBuffer();
    TDeviceStatus status;
    status.RealMs = FTract->RealTimeMs();
    status.LiveMs = FTract->LiveTimeMs();
    status.DeadPercent = DeadPercent(status.RealMs, status.LiveMs);
    SetStatus(status);
    emit spectrumChanged();
    if (!FTract->Running())
        return {};
    const QString error = RecordStartTime(true);
    if (!error.isEmpty())
        return error;
    StartPolling();
    return {};
}

void TAcquisition::Detach()
{
    EndPolling();
    FTract.reset();
}

QString TAcquisition::RecordStartTime(bool WasRunning)
{
    // A measurement already under way began at a time the clock no longer gives, so it comes from
    // the settings, where the other branch stored it.
    if (WasRunning) {
        QString error;
        const std::optional<TDateTime> start = ReadLastStart(FIni, &error);
        if (!start)
            return error;
        FSpectrum->SetMesDateTime(*start);
        return {};
    }
    const TDateTime now = Now();
    FSpectrum->SetMesDateTime(now);
    WriteLastStart(FIni, now);
    return {};
}

QString TAcquisition::StartDevice()
{
    if (!FTract)
        return QStringLiteral("No device is open.");
    bool wasRunning = false;
    FTract->GetRunning(&wasRunning);
    // Presets are reset only on an idle device; one already counting is picked up without
    // disturbing its measurement.
    if (!wasRunning) {
        FTract->SetLivePreset(0);
        FTract->SetRealPreset(0);
        if (const int code = FTract->Start(); code != tcOk)
            return QStringLiteral("The device %1 did not start (code %2).").arg(FTract->Name()).arg(code);
    }
    const QString error = RecordStartTime(wasRunning);
    if (!error.isEmpty())
        return error;
    StartPolling();
    return {};
}

void TAcquisition::StartPolling()
{
    EndPolling();
    // Taken after EndPolling has raised the counter. If polling starts at 5 and is ended, the
    // counter becomes 6, and a pass still queued with 5 returns without touching the spectrum.
    const unsigned generation = FGeneration;
    FThread = std::make_unique<TDeviceThread>(FTract, [this, generation](TTract::TPoll&& Poll,
                                                                         const TDeviceStatus& Status) {
        // Holding the pass by shared pointer lets the posted call be copied without copying the
        // counts.
        auto poll = std::make_shared<TTract::TPoll>(std::move(Poll));
        PostCall(this, [this, generation, poll, Status] {
            if (generation != FGeneration)
                return;
            StoreCounts(poll->Counts);
            ++FAppliedPasses;
            emit spectrumChanged();
            SetStatus(Status);
        });
    }, FPeriod);
}

void TAcquisition::StopDevice()
{
    if (!FTract)
        return;
    // The thread is asked to end before the device stops and joined afterwards. The final read
    // comes after the join, so no polling overlaps it and the spectrum gets the closing counts.
    if (FThread)
        FThread->RequestEnd();
    FTract->Stop();
    EndPolling();
    FTract->ReadChannels();
    TakeBuffer();
    FTract->GetRealTime();
    FTract->GetLiveTime();
    // The device's milliseconds, not whole seconds: the zone table's rates divide by them.
    FSpectrum->SetLiveTime(double(FTract->LiveTimeMs()) / 1000.0);
    FSpectrum->SetRealTime(double(FTract->RealTimeMs()) / 1000.0);
    // Starts from the last status so that fields not set here keep their polled values.
    TDeviceStatus status = FStatus;
    status.RealMs = FTract->RealTimeMs();
    status.LiveMs = FTract->LiveTimeMs();
    status.DeadPercent = DeadPercent(status.RealMs, status.LiveMs);
    emit spectrumChanged();
    SetStatus(status);
}

void TAcquisition::ClearDevice()
{
    if (!FTract)
        return;
    FTract->Clear();
    // While polling, the measurement in effect starts anew, so the stored start time moves to now
    // for a later Attach to find.
    if (FThread) {
        FThread->ResetRate();
        RecordStartTime(false);
    }
    FTract->ReadChannels();
    TakeBuffer();
    FSpectrum->SetLiveTime(0);
    FSpectrum->SetRealTime(0);
    FSpectrum->SetMesDateTime(Now());
    emit spectrumChanged();
    SetStatus(TDeviceStatus());
}
