#pragma once
// Wendal's program state without windows: the keys it was started with, its databases, the loaded
// physical spectrum with the detector's response, the loaded response matrix and analyzer, the
// folding and efficiency calculation, saving, resetting and closing.
//
// The calculation runs on the calling (user-interface) thread and lets the event pump run before
// every step (channel, matrix row, line) so that the windows stay alive; closing the progress
// window requests a stop, which discards the partial results. A failure of any step (memory, a
// matrix file that does not hold n × n doubles, a response that cannot be used, an instrument
// spectrum that comes out empty) is reported and leaves no result; an automatic run then ends
// with a non-zero status without saving.
//
// Saving writes the AppSpecs row first and then eff.txt from the same efficiencies: a refused row
// leaves both as they were, and eff.txt never holds a result the database does not.

#include "AppSpecsTable.h"
#include "GeneratorSession.h"
#include "OrvellasTable.h"
#include "ResponseLibrary.h"
#include "WendalStart.h"
#include "WendalTexts.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

struct TWendalControls
{
    bool PhysicalSpectrum = false;
    bool ResponseMatrix = false;
    bool Calculate = false;
    bool Save = false;
    bool Reset = false;
    bool LogY = false;
    bool Menus = false; // File and About
};

// The loaded physical spectrum of a configuration with the names of its parts and the response of
// its detector.
struct TLoadedSpectrum
{
    TPhysicalSpectrum Physical;
    QString ConfigName, DetectorName, CollimatorName, SampleName;
    int Detector = 0;
    std::optional<respmatrix::TDetectorResponse> Response;
    QString ResponseFailure; // why the response could not be read
};

struct TLoadedMatrix
{
    QString Path, FileName;
    int Size = 0;                       // n
    ResponseLibrary::TAnalyzer Analyzer; // its channel width replaces the register's
};

class TWendalSession final : public TGeneratorSession
{
    Q_OBJECT
public:
    TWendalSession(QString programFolder, const QStringList& arguments, TEdition edition, QObject* parent = nullptr);
    ~TWendalSession() override;

    const TWendalTexts& Texts() const { return FTexts; }
    const TWendalStart& Start() const { return FStart; }
    // The file eff.txt is written to: in the folder "EFFDIR=" names, else in the program folder.
    QString EffFilePath() const;

    void SetEventPump(std::function<void()> pump) { FPump = std::move(pump); }
    // Called by Save between the committed row and the replaced eff.txt: what a stop there would
    // leave on disk.
    void SetSaveProbe(std::function<void()> probe) { FSaveProbe = std::move(probe); }
    // Caps the memory the whole matrix may take (bytes); beyond it the matrix is read row by row.
    // By default the free physical memory.
    void SetMatrixMemoryLimit(std::uint64_t bytes) { FMemoryLimit = bytes; }

    bool Create();
    // Whether the keys found what the run needs (the progress window of a hidden run shows then).
    // An efficiencies-only run ("CALC=1") needs no matrix.
    bool InputsFound() const { return FSpectrum.has_value() && (FMatrix.has_value() || FStart.Calc == 1); }
    void FirstActivation();

    TWendalControls Controls() const;
    const std::optional<TLoadedSpectrum>& Spectrum() const { return FSpectrum; }
    const std::optional<TLoadedMatrix>& Matrix() const { return FMatrix; }
    const std::optional<TAppSpectrum>& Result() const { return FResult; }
    bool Calculating() const { return FCalculating; }
    bool Unsaved() const { return FUnsaved; }
    bool Automatic() const { return FAutomatic; }
    // The efficiencies only: an automatic run whose "CALC=" is not 2.
    bool EfficienciesOnly() const { return FAutomatic && FStart.Calc != 2; }

    TRunOutcome Calculate();
    void RequestStop() { FStopRequested = true; }
    bool Save();


    // The physical-spectrum chooser.
    struct TSpectrumRow
    {
        int ConfigId = 0;
        QString Configuration, Detector, Collimator, Sample;
    };
    std::vector<TSpectrumRow> ListPhysicalSpectra();
    bool ChooseSpectrum(int configId);
    // The matrix chooser: the matrices of the loaded spectrum's detector.
    struct TMatrixChoice
    {
        int Analyzer = 0;
        QString Name;
    };
    std::vector<TMatrixChoice> ListMatrices();
    bool ChooseMatrix(int analyzer);
    // The results browser.
    struct TResultRow
    {
        AppSpecsTable::TKey Key;
        QString Configuration, Analyzer;
    };
    std::vector<TResultRow> ListResults();
    bool DeleteResult(const AppSpecsTable::TKey& key);

signals:
    // A stage of the calculation starts: the progress caption and the gauge's maximum.
    void ProgressStage(const QString& caption, int maximum);
    void ProgressChanged(int value);
    void CalculationEnded(bool completed);

private:
    // Loaders; false with the reason in failure when the data cannot be used.
    std::optional<TLoadedSpectrum> LoadSpectrum(int configId, QString& failure);
    // Why no spectrum of the configuration was loaded: it has no physical spectrum, or it is not there.
    QString SpectrumMissing(int configId);
    std::optional<TLoadedMatrix> LoadMatrix(int detector, int analyzer);
    bool Step(int& gauge);
    TRunOutcome Fail(const QString& reason, TExitStatus status);
    TRunOutcome Stopped();
    bool WorkRunning() const override { return FCalculating; }
    bool WorkUnsaved() const override { return FUnsaved; }
    void ClearWork() override;
    void EndWork() override { FStopRequested = true; }
    QString Name(SuiteSchema::TSuiteBase base, const QString& sql, int key);

    const TWendalTexts& FTexts;
    TWendalStart FStart;
    QStringList FRefusedKeys;
    std::function<void()> FPump;
    std::function<void()> FSaveProbe;
    std::uint64_t FMemoryLimit = 0;

    std::optional<TLoadedSpectrum> FSpectrum;
    QString FSpectrumFailure;
    std::optional<TLoadedMatrix> FMatrix;
    std::optional<TAppSpectrum> FResult;

    bool FCalculating = false;
    bool FStopRequested = false;
    bool FUnsaved = false;
    bool FAutomatic = false;
    bool FAutoDone = false;
    TExitStatus FFailStatus = TExitStatus::CalculationFailed;
};
