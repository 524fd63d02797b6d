/*
 * Runs one calculation from preparing the library to resetting it. RunCycles decides how many
 * histories each call gets and when to end; the two lambdas give it the precisions reached and
 * post snapshots, sharing the pointer to the latest result and the end record. The Finished
 * callback is posted on both ways out, after a refusal as well as after a run.
 */
#include "LumenarCalculation.h"

#include "PostedCall.h"

using namespace orvella;

TPhysicalSpectrum CopyResult(const FluxSpectrumResult& r)
{
    TPhysicalSpectrum s;
    // A null array or a count of 0 or less becomes an empty vector.
    auto copy = [](const double* values, std::int32_t count) {
        return values && count > 0 ? std::vector<double>(values, values + count) : std::vector<double>();
    };
    s.EPeaks = copy(r.LineEnergy, r.LineCount);
    s.IPeaks = copy(r.LineIntensity, r.LineCount);
    s.SPeaks = copy(r.LineFlux, r.LineCount);
    s.DSPeaks = copy(r.LineFluxError, r.LineCount);
    s.EContinuum = copy(r.ChannelEnergy, r.ChannelCount);
    s.SContinuum = copy(r.CollidedSpectrum, r.ChannelCount);
    s.Func = r.UncollidedFlux;
    s.DFunc = r.UncollidedError;
    s.Fcol = r.CollidedFlux;
    s.DFcol = r.CollidedError;
    return s;
}

TLumenarCalculation::TLumenarCalculation(QObject* receiver, TInput input, TCallbacks callbacks)
    : FReceiver(receiver), FInput(input), FCallbacks(std::move(callbacks))
{
}

TLumenarCalculation::~TLumenarCalculation()
{
    // A QThread must not be destroyed while it runs, and run() uses the members until it returns.
    RequestStop();
    wait();
}

template <typename F> void TLumenarCalculation::Post(F&& f)
{
    PostCall(FReceiver, std::forward<F>(f));
}

void TLumenarCalculation::run()
{
    TEnd end;
    QElapsedTimer clock;
    clock.start();
    end.PrepareCode = Orvella_Prepare(FInput.Geometry, FInput.Materials, &FInput.Parameters);
    if (end.PrepareCode != OrvellaReady) {
        Post([cb = FCallbacks.Finished, end] { cb(end); });
        return;
    }
    if (FCallbacks.Prepared)
        Post(FCallbacks.Prepared);

    const FluxSpectrumResult* last = nullptr;
    auto calculate = [&](int histories, bool finish) {
        // After a failure, further calls return zeros without entering the library again.
        if (end.HistoryFailed)
            return TPrecisions{};
        const FluxSpectrumResult* r = Orvella_Calculate(histories, finish);
        if (!r) {
            // The library cannot go on: end the run as if stopped, keeping the last good result.
            end.HistoryFailed = true;
            FStop = true;
            return TPrecisions{};
        }
        last = r;
        return TPrecisions{r->UncollidedError, r->CollidedError};
    };
    auto cycleDone = [&](long long total) {
        // The exchange comes last so that the pending flag is set only when an update is really
        // posted.
        if (!last || !FCallbacks.Progress || FDisplayPending.exchange(true))
            return;
        Post([cb = FCallbacks.Progress, snapshot = CopyResult(*last), total, ms = clock.elapsed()] {
            cb(snapshot, total, ms);
        });
    };
    end.Outcome = RunCycles(
        FInput.Limits, calculate, [this] { return FStop.load(); }, cycleDone);
    // The copy has to precede the reset, because last points into the library's own record.
    if (last)
        end.Result = CopyResult(*last);
    Orvella_Reset();
    end.RunMilliseconds = clock.elapsed();
    Post([cb = FCallbacks.Finished, end] { cb(end); });
}
