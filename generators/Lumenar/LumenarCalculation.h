#pragma once
// The worker thread of one physical-spectrum calculation. It is the only caller of the Orvella
// library: it prepares the library with the records of the loaded configuration, runs histories by
// the run rule until the precision or history limits are met or a stop is requested, and releases
// the library. Everything it reports (prepared, progress, the end) is handed to the receiver's
// thread as a copy, so windows and databases are only ever touched there. A display update is not
// queued while the previous one is still waiting to be shown.

#include "LumenarRun.h"
#include "Orvella.h"
#include "OrvellasTable.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>

// The values of a result, copied out of the library's record.
TPhysicalSpectrum CopyResult(const orvella::FluxSpectrumResult& result);

class TLumenarCalculation final : public QThread
{
public:
    struct TInput
    {
        const orvella::GeometrySettings* Geometry = nullptr; // the loaded configuration's records
        const orvella::MaterialSettings* Materials = nullptr;
        orvella::CalculationParameters Parameters{};
        TRunLimits Limits;
    };

    struct TEnd
    {
        int PrepareCode = 0;        // not 0: the library refused; nothing ran
        bool HistoryFailed = false; // the library could not follow a history; the run stopped
        TRunOutcome Outcome;
        TPhysicalSpectrum Result; // the result of the histories run
        qint64 RunMilliseconds = 0;
    };

    // Called on the receiver's thread.
    struct TCallbacks
    {
        std::function<void()> Prepared;
        std::function<void(const TPhysicalSpectrum& result, long long total, qint64 milliseconds)> Progress;
        std::function<void(const TEnd& end)> Finished;
    };

    TLumenarCalculation(QObject* receiver, TInput input, TCallbacks callbacks);
    ~TLumenarCalculation() override; // asks a running calculation to stop and waits for it

    // Asked from any thread; honoured after the library call in progress.
    void RequestStop() { FStop = true; }
    bool StopRequested() const { return FStop; }
    // The receiver calls this when it has shown a progress update.
    void ProgressShown() { FDisplayPending = false; }

protected:
    void run() override;

private:
    template <typename F> void Post(F&& f);

    QObject* FReceiver;
    TInput FInput;
    TCallbacks FCallbacks;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDisplayPending{false};
};
