#pragma once
// Quillet's program state and run control, without windows: the keys it was started with, its
// logs and databases, the loaded detector, the calculation on its worker thread, the responses of
// the grid points, saving, resetting and closing. The main form and the progress window show what
// it reports and call its operations; a hidden run drives it with no main form at all.
//
// States: no detector -> ready (a detector loaded) -> calculating -> results unsaved -> results
// saved; only Reset leads back to ready. Closing is refused while calculating and asks first when
// results are unsaved. An automatic run (CALC= not 0, or VI=0) calculates at the first activation,
// saves without asking and ends; its exit status tells the caller how it went.
//
// The source lies on the detector axis SourceDistance() cm from the cap: 1000 cm for a detector the
// keys name, 25 cm for one loaded from the chooser; the distance is stored with the response.

#include "GeneratorSession.h"
#include "QuilletCalculation.h"
#include "QuilletDetector.h"
#include "QuilletResponseTables.h"
#include "QuilletStart.h"
#include "QuilletTexts.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

// Which controls of the main form are enabled.
struct TQuilletControls
{
    bool Calculate = false;
    bool Terminate = false;
    bool Save = false;
    bool Reset = false;
    bool Load = false;
    bool Inputs = false; // the seven edits and the three boxes
    bool Menus = false;  // File, Parameters and About
};

// What the progress window shows.
struct TQuilletProgress
{
    QString CurrentPoint; // "40 keV"
    int Done = 0;
    int Points = 0;
    long long Trials = 0;
    QString Time; // since the start of the run, empty before the first pass
};

class TQuilletSession final : public TGeneratorSession
{
    Q_OBJECT
public:
    // programFolder: the folder of the program (links, logs); arguments: the program's arguments, its
    // path first.
    TQuilletSession(QString programFolder, const QStringList& arguments, TEdition edition,
                    QObject* parent = nullptr);
    ~TQuilletSession() override;

    const TQuilletTexts& Texts() const { return FTexts; }
    const TQuilletStart& Start() const { return FStart; }
    QString LogPath() const { return FLog.Path(); }
    QString GeometryLogPath() const { return FGeometryLog.Path(); }

    // Creation: both logs started anew, the keys checked, the databases opened, the detector named by
    // the keys loaded. False when a key's value is refused (status KeyRefused) or a database cannot
    // be opened (InputMissing): the message has been given and the program ends.
    bool Create();
    // The first activation of a keyed start (a hidden run is always keyed): a detector that was not
    // found is reported and the program ends; with AutoCalculate the calculation starts with the
    // texts shown.
    void FirstActivation(const TRunTexts& texts);

    bool DetectorLoaded() const { return FDetector.has_value(); }
    const TQuilletDetector* Detector() const { return FDetector ? &*FDetector : nullptr; }
    bool Idle() const { return !FCalculation; }
    bool HasResults() const { return FResult.has_value(); }
    bool ResultsSaved() const { return FResultsSaved; }
    bool AutoCalculate() const { return FAutoCalculate; }
    const std::optional<TStoredResponse>& Result() const { return FResult; }
    TQuilletControls Controls() const;

    // The thresholds of the library and the source distance, which the Parameters window edits.
    response::CalculationParameters& Parameters() { return FParameters; }
    double SourceDistance() const { return FSourceDistance; }

    // Starts a calculation with the texts (held to the edits' bounds). False when no detector is
    // loaded, a calculation runs or results wait for a reset.
    bool Calculate(const TRunTexts& texts);
    // Asks the running calculation to stop after the library call in progress.
    void Terminate();
    // Stores the response, replacing a stored one of the detector: asked first, unless the run is
    // automatic, when the detector has a stored response, a response matrix or an instrument
    // spectrum. A result without a full-energy event at any point is refused with a message. False
    // when nothing was stored.
    bool Save();


    // The detector chooser, in table order.
    struct TDetectorRow
    {
        int Number = 0;
        QString Name, Type;
        bool Response = false; // a response is stored
        bool Matrix = false;   // a response matrix was made for it
        bool Spectrum = false; // an instrument spectrum was computed with it
    };
    std::vector<TDetectorRow> ListDetectors();
    bool LoadDetector(int number);

    // The response browser: the detectors with a stored response, in table order.
    struct TResponseRow
    {
        int Detector = 0;
        QString Name;
        int Points = 0;
        double Emin = 0, Emax = 0; // MeV
        bool Matrix = false;
        bool Spectrum = false;
    };
    std::vector<TResponseRow> ListResponses();
    // Refused (false) for a response a matrix or an instrument spectrum was made from.
    bool DeleteResponse(int detector);

signals:
    void LogListLine(const QString& line);
    // A calculation starts: the chart's energy axis from 0 to emaxKeV.
    void CalculationStarted(double emaxKeV);
    void PassShown(const TPassDisplay& pass);
    void ResultDisplayReset();
    void ProgressChanged(const TQuilletProgress& progress);

private:
    void OnPrepared();
    void OnPointStarted(int point, double energy);
    void OnPass(const TPassDisplay& pass);
    void OnPointDone(const TPointEnd& point);
    void OnFinished(const TQuilletCalculation::TEnd& end);
    // Why the texts cannot make an energy grid, if they cannot.
    std::optional<QString> GridRefusal(const TRunTexts& texts) const;
    bool WorkRunning() const override;
    bool WorkUnsaved() const override;
    void ClearWork() override;
    void EndWork() override;
    // A hidden run's messages go to the calculation log.
    void LogLine(const QString& line) override { WriteLog(FLog, line); }
    bool HasMatrix(int detector);
    bool HasInstrumentSpectrum(int detector);

    TQuilletTexts FTexts;
    TQuilletStart FStart;
    QStringList FRefusedKeys;
    TGeneratorLog FLog;
    TGeneratorLog FGeometryLog;
    std::optional<TQuilletDetector> FDetector;
    QString FLoadFailure; // why the detector named by the keys could not be loaded
    response::CalculationParameters FParameters;
    double FSourceDistance = DefaultSourceDistance;

    bool FKeysGiven = false;
    bool FAutoCalculate = false;
    bool FStartHandled = false;

    std::unique_ptr<TQuilletCalculation> FCalculation;
    int FCalculationCount = 0;
    TStoredResponse FRun; // the settings of the running calculation, then its result
    TQuilletProgress FProgress;
    bool FTerminated = false;
    std::optional<TStoredResponse> FResult;
    bool FResultsSaved = true;
};
