#pragma once
// The analyzer window's logic without the window: the live spectrum of one acquisition channel,
// its start, stop and clear, the start time kept in the settings file, and the polling thread that
// feeds the spectrum and the status while the acquisition runs.
//
// Threads: the polling thread reads the device through the proxy (whose mutex every reader and
// writer of the buffer holds) and posts each pass to this object's thread; only this object's
// thread touches the spectrum. A polling thread always ends, and is waited for, before another is
// started, before the proxy is replaced or let go, and when this object is destroyed; passes it
// posted before it ended are dropped.

#include "CoAn2.h"
#include "DeviceThread.h"

#include "LSpectrum.h"

#include <QObject>
#include <QString>

#include <memory>

class TIniFile;

class TAcquisition : public QObject
{
    Q_OBJECT

public:
    explicit TAcquisition(TIniFile& Ini, QObject* Parent = nullptr);
    ~TAcquisition() override;

    // Takes a proxy (the previous one's polling ends first): refreshes it, reads the channels into
    // the spectrum, sets the status from the device's times and, when the device runs, attaches to
    // the acquisition with its stored start time and starts polling. Returns an error text when the
    // stored start time cannot be read (the spectrum is shown, no polling starts).
    QString Attach(std::shared_ptr<TTract> Tract);
    // Ends polling and lets the proxy go (the device goes on).
    void Detach();

    // Presets 0 and start when the device does not run; then records the start time and polls.
    // An error text when the device did not start or the start time cannot be read.
    QString StartDevice();
    // Stops the device and the polling and takes the final counts and times into the spectrum.
    void StopDevice();
    // Clears the device and the spectrum; while acquisition runs a new start time is stored and
    // the count rate measured afresh.
    void ClearDevice();

    TSpectrum* Spectrum() const { return FSpectrum.get(); }
    const std::shared_ptr<TTract>& Tract() const { return FTract; }
    const TDeviceStatus& Status() const { return FStatus; }
    bool Polling() const { return FThread != nullptr; }
    bool Running() const { return FTract && FTract->Running(); }
    // Asks the polling thread to end and waits for it (posted passes are dropped).
    void EndPolling();
    // The polling period (half a second; tests take less).
    void SetPollPeriod(std::chrono::milliseconds Period) { FPeriod = Period; }
    // Number of polling passes applied to the spectrum so far (for tests).
    int AppliedPasses() const { return FAppliedPasses; }

signals:
    void spectrumChanged();
    void statusChanged(const TDeviceStatus& Status);

private:
    QString RecordStartTime(bool WasRunning);
    void StartPolling();
    void StoreCounts(const std::vector<std::uint32_t>& Counts);
    void TakeBuffer();
    void SetStatus(const TDeviceStatus& Status);

    TIniFile& FIni;
    std::shared_ptr<TTract> FTract;
    std::unique_ptr<TSpectrum> FSpectrum;
    std::unique_ptr<TDeviceThread> FThread;
    TDeviceStatus FStatus;
    std::chrono::milliseconds FPeriod{500};
    unsigned FGeneration = 0;
    int FAppliedPasses = 0;
};
