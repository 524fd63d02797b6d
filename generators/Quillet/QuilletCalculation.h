#pragma once
// The worker thread of one detector-response calculation. It is the only caller of the Response
// library: it prepares the library with copies of the detector's records, walks the energy grid
// point by point, runs passes of histories at each point by the run rules and releases the library.
// Everything it reports (prepared, a point begun, a pass, a point done, the end) is handed to the
// receiver's thread as a copy, so windows and databases are only ever touched there. A pass display
// is not queued while the previous one is still waiting to be shown.

#include "QuilletRun.h"
#include "Response.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

struct TQuilletGrid
{
    double Emin = 0; // MeV
    double Emax = 0; // MeV
    int Points = 2;
    bool Logarithmic = true;
};

// What a pass shows: the latest result of the point, with copies of its arrays.
struct TPassDisplay
{
    int Point = 0;           // from 0
    double Energy = 0;       // MeV
    long long Histories = 0; // of the point so far
    response::ResponsePointBlock Block{};
    double RegionPrecision[response::ContinuumRegions] = {};
    double TotalPrecision = 0;
    std::vector<double> ChannelEnergy; // MeV, channels 0..LastChannel
    std::vector<double> Spectrum;
    std::vector<double> ContinuumFit;
    std::vector<double> BackscatterFit;
    qint64 RunMilliseconds = 0;
};

struct TPointEnd
{
    int Point = 0;
    double Energy = 0;
    long long Histories = 0;
    qint64 PointMilliseconds = 0;
    qint64 RunMilliseconds = 0;
    bool Terminated = false; // the point was cut short: its block holds its last pass
    response::ResponsePointBlock Block{};
    double FepOutsideShare = 0; // ResponseResult::FepOutsideShare of the same pass
};

class TQuilletCalculation final : public QThread
{
public:
    struct TInput
    {
        response::GeometrySettings Geometry{};
        response::MaterialSettings Materials{};
        response::CalculationParameters Parameters{};
        TQuilletGrid Grid;
        TPointLimits Limits;
    };

    struct TEnd
    {
        int PrepareCode = 0; // not 0: the library refused; nothing ran
        bool Terminated = false;
        std::vector<double> Energies; // of the points done, MeV
        std::vector<response::ResponsePointBlock> Blocks;
        std::vector<double> FepOutsideShares; // one per block
        qint64 RunMilliseconds = 0;
    };

    // Called on the receiver's thread.
    struct TCallbacks
    {
        std::function<void()> Prepared;
        std::function<void(int point, double energy)> PointStarted;
        std::function<void(const TPassDisplay& pass)> PassDone;
        std::function<void(const TPointEnd& point)> PointDone;
        std::function<void(const TEnd& end)> Finished;
    };

    TQuilletCalculation(QObject* receiver, TInput input, TCallbacks callbacks);
    ~TQuilletCalculation() override; // asks a running calculation to stop and waits for it

    // Asked from any thread; honoured after the library call in progress.
    void RequestStop() { FStop = true; }
    bool StopRequested() const { return FStop; }
    // The receiver calls this when it has shown a pass.
    void PassShown() { FDisplayPending = false; }

protected:
    void run() override;

private:
    template <typename F> void Post(F&& f);
    void ShowPass(const response::ResponseResult& r, int point, double energy, long long histories,
                  qint64 ms);

    QObject* FReceiver;
    TInput FInput;
    TCallbacks FCallbacks;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDisplayPending{false};
};
