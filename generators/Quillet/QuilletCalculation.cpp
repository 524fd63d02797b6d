/*
 * Carries a detector through an energy grid on a worker thread, adding passes of library calls at
 * a point until the run rules or a stop request end it. Reports leave through Post as calls for
 * the receiver's thread, and the results gathered in TEnd go out last, also when preparation
 * fails. Two atomic flags are shared between the threads: one ends the work, the other holds back
 * pass displays until the receiver has caught up.
 */
#include "QuilletCalculation.h"

#include "CountPrecision.h"
#include "PostedCall.h"

#include <QElapsedTimer>

using namespace response;

TQuilletCalculation::TQuilletCalculation(QObject* receiver, TInput input, TCallbacks callbacks)
    : FReceiver(receiver), FInput(input), FCallbacks(std::move(callbacks))
{
}

TQuilletCalculation::~TQuilletCalculation()
{
    // The request must come before the wait, which would otherwise last for the rest of the grid.
    // The wait keeps the members alive for run, which reads them to its end.
    RequestStop();
    wait();
}

template <typename F> void TQuilletCalculation::Post(F&& f)
{
    PostCall(FReceiver, std::forward<F>(f));
}

void TQuilletCalculation::ShowPass(const ResponseResult& r, int point, double energy, long long histories,
                                   qint64 ms)
{
    // The exchange tests and raises the flag in one step. It comes second, so without a PassDone
    // callback the flag stays down.
    if (!FCallbacks.PassDone || FDisplayPending.exchange(true))
        return;
    TPassDisplay d;
    d.Point = point;
    d.Energy = energy;
    d.Histories = histories;
    d.Block = r.Point;
    std::copy(std::begin(r.RegionPrecision), std::end(r.RegionPrecision), d.RegionPrecision);
    d.TotalPrecision = r.TotalPrecision;
    // LastChannel 4 gives 5 values, channels 0 to 4; a negative one gives empty arrays.
    const std::size_t n = r.LastChannel >= 0 ? static_cast<std::size_t>(r.LastChannel) + 1 : 0;
    auto copy = [n](const double* values) {
        return values ? std::vector<double>(values, values + n) : std::vector<double>();
    };
    d.ChannelEnergy = copy(r.ChannelEnergy);
    d.Spectrum = copy(r.Spectrum);
    d.ContinuumFit = copy(r.ContinuumFit);
    d.BackscatterFit = copy(r.BackscatterFit);
    d.RunMilliseconds = ms;
    Post([cb = FCallbacks.PassDone, d = std::move(d)] { cb(d); });
}

void TQuilletCalculation::run()
{
    setObjectName(QStringLiteral("QuilletThread"));
    TEnd end;
    QElapsedTimer clock;
    clock.start();
    end.PrepareCode = Response_Prepare(&FInput.Geometry, &FInput.Materials, &FInput.Parameters);
    if (end.PrepareCode != ResponseReady) {
        // Finished is posted without a test, so the receiver must supply it; the other callbacks
        // may be empty.
        Post([cb = FCallbacks.Finished, end] { cb(end); });
        return;
    }
    if (FCallbacks.Prepared)
        Post(FCallbacks.Prepared);

    const TQuilletGrid& grid = FInput.Grid;
    for (int i = 0; i < grid.Points && !end.Terminated; ++i) {
        const double energy = GridEnergy(grid.Emin, grid.Emax, grid.Points, i, grid.Logarithmic);
        if (FCallbacks.PointStarted)
            Post([cb = FCallbacks.PointStarted, i, energy] { cb(i, energy); });
        QElapsedTimer pointClock;
        pointClock.start();
        TPointEnd point;
        point.Point = i;
        point.Energy = energy;
        for (;;) {
            const ResponseResult* r = nullptr;
            int calls = 0;
            while (calls < CallsPerPass) {
                r = Response_Calculate(HistoriesPerCall, energy, ChannelWidth);
                ++calls;
                // calls counts only the calls made: a stop during the second one of a pass adds 2
                // * HistoriesPerCall. A stop that arrives between two points still costs one call
                // at the next point, which is then recorded as terminated.
                if (FStop)
                    break;
            }
            point.Histories += static_cast<long long>(calls) * HistoriesPerCall;
            point.Block = r->Point;
            point.FepOutsideShare = r->FepOutsideShare;
            ShowPass(*r, i, energy, point.Histories, clock.elapsed());
            if (FStop) {
                end.Terminated = true;
                break;
            }
            const TPointLimits& limits = FInput.Limits;
            // The full-energy peak's precision as a share of the histories (the record's is a
            // Poisson count's, far larger where most histories end in the peak).
            response::ResponsePointBlock stop = r->Point;
            // Only this copy is changed; point.Block keeps the precision the library gave.
            stop.FepPrecision = BinomialPrecision(CountOfPoissonPrecision(stop.FepPrecision),
                                                  static_cast<double>(point.Histories));
            if (!AnotherPass(point.Histories, limits,
                             ContinuumRuleHolds(*r, limits.ContinuumLimit, limits.AllRegions),
                             PeakRuleHolds(stop, limits.PeakLimit, limits.AllPeaks)))
                break;
        }
        point.Terminated = end.Terminated;
        point.PointMilliseconds = pointClock.elapsed();
        point.RunMilliseconds = clock.elapsed();
        end.Energies.push_back(energy);
        end.Blocks.push_back(point.Block);
        end.FepOutsideShares.push_back(point.FepOutsideShare);
        if (FCallbacks.PointDone)
            Post([cb = FCallbacks.PointDone, point] { cb(point); });
    }
    Response_Reset();
    end.RunMilliseconds = clock.elapsed();
    Post([cb = FCallbacks.Finished, end] { cb(end); });
}
