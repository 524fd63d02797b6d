#pragma once
// Kernmat's program state without windows: the keys it was started with, its databases, the loaded
// detector response and analyzer, the matrix calculation, saving, resetting and closing. The main
// form and the small windows show what it reports and call its operations; a hidden run drives it
// with no main form at all.
//
// The calculation runs on the calling (user-interface) thread, row after row, and lets the event
// pump run between steps so the windows stay alive; closing the progress window requests a stop,
// which is seen between rows. The matrix is written row by row into the temporary matrix file
// (program folder + "d<detector>a<analyzer>.mtx"); saving registers it in Matrix_Main and moves it
// into DRMatrix in one step that either completes or leaves the register and the files as they
// were.
//
// States: inputs missing -> ready (response and analyzer loaded) -> calculating -> calculated and
// unsaved -> saved; Reset leads back to the start. Closing is refused while calculating and asks
// first when results are unsaved.

#include "GeneratorSession.h"
#include "KernmatStart.h"
#include "KernmatTexts.h"
#include "ResponseLibrary.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

struct TKernmatControls
{
    bool Detector = false;
    bool Analyzer = false;
    bool Calculate = false;
    bool Save = false;
    bool Reset = false;
    bool FileAndAbout = false; // the menus File and About
    bool DatabaseItem = false; // File / Response matrix database
};

// A value label of the main form.
struct TValueLabel
{
    QString Text;
    bool Loaded = false; // blue when set, red otherwise
};

class TKernmatSession final : public TGeneratorSession
{
    Q_OBJECT
public:
    TKernmatSession(QString programFolder, const QStringList& arguments, TEdition edition,
                    QObject* parent = nullptr);
    ~TKernmatSession() override;

    const TKernmatTexts& Texts() const { return FTexts; }
    const TKernmatStart& Start() const { return FStart; }

    // The event pump run between the steps of a calculation (QCoreApplication::processEvents by
    // default).
    void SetEventPump(std::function<void()> pump) { FPump = std::move(pump); }
    // Called by Save once the new matrix file is in its place and before its row is committed:
    // what a stop there would leave on disk.
    void SetSaveProbe(std::function<void()> probe) { FSaveProbe = std::move(probe); }

    // Creation: the databases opened and the detector and analyzer named by the keys loaded. False
    // when a database cannot be opened: the message has been given, the status is InputMissing.
    bool Create();
    // Whether the keys found what they name (the progress window of a hidden run shows itself then).
    bool InputsFound() const { return FResponse.has_value() && FAnalyzer.has_value(); }
    // The first activation: an automatic run reports what is missing or calculates and saves, then
    // asks to end the program. Runs once.
    void FirstActivation();

    TKernmatControls Controls() const;
    TValueLabel DetectorLabel() const;
    TValueLabel AnalyzerLabel() const;
    TValueLabel MatrixLabel() const;
    bool Calculating() const { return FCalculating; }
    bool Calculated() const { return FCalculated; }
    bool Unsaved() const { return FUnsaved; }
    // The matrix file of the last calculation (temporary until saved, then under DRMatrix).
    const QString& MatrixPath() const { return FMatrixPath; }
    int MatrixSize() const { return FMatrixSize; }

    // Builds the matrix into the temporary file. Failures (no usable response, a zero-sized matrix,
    // a file that cannot be written) are reported and leave the state of before the run.
    TRunOutcome Calculate();
    // Asks the running calculation to stop before its next row.
    void RequestStop() { FStopRequested = true; }
    // Registers the calculated matrix and moves its file into DRMatrix; an existing matrix of the
    // pair is replaced, asked first unless the run is automatic. False when nothing was saved.
    bool Save();


    // The detector chooser.
    struct TDetectorRow
    {
        int Number = 0;
        QString Name, Type;
        bool Response = false;
    };
    std::vector<TDetectorRow> ListDetectors();
    bool ChooseDetector(int number);
    // The analyzer chooser.
    std::vector<ResponseLibrary::TAnalyzer> ListAnalyzers();
    bool ChooseAnalyzer(int number);
    // The matrix browser.
    struct TMatrixListRow
    {
        int Number = 0; // N_Matrix
        QString Detector, Analyzer, Size;
        bool Spectrum = false; // an instrument spectrum was computed with it: kept
    };
    std::vector<TMatrixListRow> ListMatrices();
    // Deletes the matrix file and its row (a missing file is ignored); refused for a matrix that
    // an instrument spectrum uses.
    bool ClearMatrix(int number);

signals:
    // A calculation starts (progress caption and rows label).
    void CalculationStarted(int rows);
    void ProgressChanged(int done, int rows, const QString& remaining);
    void CalculationEnded();

private:
    bool LoadDetectorResponse(int number, const QString& name);
    bool LoadAnalyzerData(int number, const QString& name);
    bool SetDetector(int number, const QString& name);
    bool SpectrumUses(int detector, int analyzer);
    void DeleteTemporaryMatrix();
    bool WorkRunning() const override;
    bool WorkUnsaved() const override;
    void ClearWork() override;
    void EndWork() override;
    void Pump();
    TRunOutcome Fail(const QString& reason, TExitStatus status);

    const TKernmatTexts& FTexts;
    TKernmatStart FStart;
    QStringList FRefusedKeys;
    std::function<void()> FPump;
    std::function<void()> FSaveProbe;

    int FDetectorNumber = -1;
    QString FDetectorName;
    bool FDetectorFound = false;
    std::optional<respmatrix::TDetectorResponse> FResponse;
    QString FResponseFailure; // why the detector's response could not be read
    std::optional<ResponseLibrary::TAnalyzer> FAnalyzer;

    bool FCalculating = false;
    bool FStopRequested = false;
    bool FCalculated = false;
    bool FUnsaved = false;
    bool FSaved = false;
    QString FMatrixPath;
    int FMatrixSize = 0;

    bool FAutomatic = false;
    bool FAutoDone = false;
    TExitStatus FFailStatus = TExitStatus::InputMissing;
};
