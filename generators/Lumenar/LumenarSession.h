#pragma once
// Lumenar's program state and run control, without windows: the keys it was started with, its
// logs and databases, the loaded configuration, the calculation on its worker thread, the result,
// saving, resetting and closing. The main form and the progress window show what it reports and
// call its operations; a hidden run drives it with no main form at all.
//
// States: no configuration -> ready (a configuration loaded) -> calculating -> results unsaved ->
// results saved; only Reset leads back to ready. Closing is refused while calculating and asks first
// when results are unsaved. An automatic run (CALC= not 0, or VI=0) calculates at the first
// activation, saves without asking and ends; its exit status tells the caller how it went.

#include "GeneratorSession.h"
#include "LumenarCalculation.h"
#include "LumenarConfiguration.h"
#include "LumenarGeometryLog.h"
#include "LumenarStart.h"
#include "LumenarTexts.h"
#include "NumericEdit.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

// The rules of the five parameter edits.
namespace LumenarEdits {
extern const TEditRule ConversionGain; // keV/chn, 0.1..100
extern const TEditRule MinTrials;      // thousands, 0..the maximum shown
extern const TEditRule MaxTrials;      // thousands, the minimum shown..1000000
extern const TEditRule Precision;      // %, 0.01..100
} // namespace LumenarEdits

// The keys whose values are no number of their kind, lie outside the edits' bounds, or come in the
// wrong order (NMIN= above NMAX=): one line each.
QStringList RefusedLumenarKeys(const TCommandLineKeys& keys, TEdition edition);

// Which controls of the main form are enabled.
struct TLumenarControls
{
    bool Calculate = false;
    bool Terminate = false;
    bool Save = false;
    bool Reset = false;
    bool LoadConfiguration = false;
    bool Parameters = false; // the five edits and the menus File, Parameters and About
};

class TLumenarSession final : public TGeneratorSession
{
    Q_OBJECT
public:
    // programFolder: the folder of the program (links, logs); arguments: the program's arguments, its
    // path first.
    TLumenarSession(QString programFolder, const QStringList& arguments, TEdition edition,
                    QObject* parent = nullptr);
    ~TLumenarSession() override;

    const TLumenarTexts& Texts() const { return FTexts; }
    const TLumenarStart& Start() const { return FStart; }
    QString LogPath() const { return FLog.Path(); }
    QString GeometryLogPath() const { return FGeometryLog.Path(); }

    // Creation: both logs started anew, the databases opened, the configuration named by the keys
    // loaded. False when a database cannot be opened: the message has been given and the program
    // ends with the status InputMissing.
    bool Create();
    // The first activation of a keyed start (a hidden run is always keyed): a named configuration
    // that was not found is reported and the program ends; with AutoCalculate the calculation starts
    // with the parameter texts shown.
    void FirstActivation(const TRunTexts& texts);

    bool ConfigurationLoaded() const { return FConfiguration != nullptr; }
    const TLumenarConfiguration* Configuration() const { return FConfiguration.get(); }
    bool Idle() const { return !FCalculation; }
    bool HasResults() const { return FResult.has_value(); }
    bool ResultsSaved() const { return FResultsSaved; }
    bool AutoCalculate() const { return FAutoCalculate; }
    const std::optional<TPhysicalSpectrum>& Result() const { return FResult; }
    TLumenarControls Controls() const;
    // The calculation parameters of the library (threshold, transform) that the Parameters window
    // edits; the channel width and the highest line energy are set at each start.
    orvella::CalculationParameters& Parameters() { return FParameters; }

    // Starts a calculation with the parameter texts (read by the edits' rules). False when no
    // configuration is loaded, a calculation runs or results wait for a reset.
    bool Calculate(const TRunTexts& texts);
    // Asks the running calculation to stop after the library call in progress.
    void Terminate();
    // Stores the result in the Orvellas table, replacing a stored one: asked first unless the run is
    // automatic. False when nothing was stored.
    bool Save();


    // The configuration chooser.
    struct TConfigRow
    {
        int Id = 0;
        QString Name, Detector, Collimator, Object;
        bool Stored = false; // a physical spectrum is stored for it
    };
    std::vector<TConfigRow> ListConfigurations();
    bool LoadConfiguration(int configId);

    // The spectra browser.
    struct TSpectrumRow
    {
        int ConfigId = 0;
        QString Configuration;
        bool InstrumentSpectrum = false; // an instrument spectrum was derived from it: kept
    };
    std::vector<TSpectrumRow> ListPhysicalSpectra();
    bool DeletePhysicalSpectrum(int configId);


signals:
    void LogListLine(const QString& line);
    // A calculation starts: charts cleared, their energy axes from 0 to highestLineEnergy (MeV).
    void CalculationStarted(double highestLineEnergy);
    void ResultShown(const TPhysicalSpectrum& result, qint64 total);
    void ResultDisplayReset();
    void ProgressChanged(qint64 total, int percent, const QString& elapsed);

private:
    void OnPrepared();
    void OnProgress(const TPhysicalSpectrum& result, long long total, qint64 milliseconds);
    void OnFinished(const TLumenarCalculation::TEnd& end);
    bool WorkRunning() const override;
    bool WorkUnsaved() const override;
    void ClearWork() override;
    void EndWork() override;
    // A hidden run's messages go to the calculation log.
    void LogLine(const QString& line) override { WriteLog(FLog, line); }
    TLoaderBases Bases();
    QString ReferencedName(TDbConnection& db, const QString& sql, int key);

    TLumenarTexts FTexts;
    TLumenarStart FStart;
    QStringList FRefusedKeys;
    TGeneratorLog FLog;
    TGeneratorLog FGeometryLog;
    std::unique_ptr<TLumenarConfiguration> FConfiguration;
    QString FLoadFailure; // why the configuration named by the keys could not be loaded
    orvella::CalculationParameters FParameters;

    bool FKeysGiven = false;
    bool FAutoCalculate = false;
    bool FStartHandled = false;

    std::unique_ptr<TLumenarCalculation> FCalculation;
    int FCalculationCount = 0;
    TRunLimits FLimits;
    TPhysicalSpectrum FRunSettings; // the settings columns of the row the run will store
    std::optional<TPhysicalSpectrum> FResult;
    bool FResultsSaved = true;
};
