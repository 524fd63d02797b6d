#pragma once
// Lumenar's main form (Form1): the loaded configuration, the five run parameters, the buttons
// Calculate, Terminate, Save and Reset, the calculation log, the result values and the two charts
// (the uncollided line fluxes and the collided-photon spectrum). It shows what the session reports
// and calls its operations; it holds no program state of its own.

#include "GeneratorMainForm.h"
#include "LumenarSession.h"


class QAbstractSeries;
class QAction;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class TNumericEdit;

class TLumenarMainForm final : public TGeneratorMainForm
{
    Q_OBJECT
public:
    // placementFile: the settings file of the window placement ("Lumenar.ini").
    TLumenarMainForm(TLumenarSession& session, QString placementFile, QWidget* parent = nullptr);

    TRunTexts RunTexts() const;

    // Buttons and dialogs, for the program and its tests.
    void ClickCalculate();
    void ClickTerminate();
    void ClickSave();
    void OpenChooser();
    void OpenBrowser();
    void OpenParameters();
    void OpenAbout();

protected:
    void Reset() override;
    QDialog* NewWarning() override;
    void FirstActivation() override;
    void CloseSession() override;

private:
    void BuildForm();
    QChartView* BuildChart(const QString& name, const QString& title, const QString& axisTitle, QAbstractSeries* series,
                           QValueAxis*& axisX);
    void UpdateControls();
    void ShowConfiguration();
    void InitFields();
    void ShowResult(const TPhysicalSpectrum& result);
    void StartCharts(double highestLineEnergy);

    TLumenarSession& FSession;
    const TLumenarTexts& FTexts;

    QLabel* FConfigName = nullptr;
    QLabel* FDetector = nullptr;
    QLabel* FCollimator = nullptr;
    QLabel* FObject = nullptr;
    TNumericEdit* FMinTrials = nullptr;
    TNumericEdit* FMaxTrials = nullptr;
    TNumericEdit* FUncollidedPrecision = nullptr;
    TNumericEdit* FCollidedPrecision = nullptr;
    TNumericEdit* FConversionGain = nullptr;
    QPlainTextEdit* FLogList = nullptr;
    QLabel* FUncollidedFlux = nullptr;
    QLabel* FCollidedFlux = nullptr;
    QLabel* FUncollidedError = nullptr;
    QLabel* FCollidedError = nullptr;
    QPushButton* FCalculate = nullptr;
    QPushButton* FTerminate = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FReset = nullptr;
    QPushButton* FLoad = nullptr;
    QAction* FFileMenu = nullptr;
    QAction* FParametersMenu = nullptr;
    QAction* FAboutMenu = nullptr;
    QLineSeries* FPeaks = nullptr;
    QScatterSeries* FContinuum = nullptr;
    QValueAxis* FLinesAxisX = nullptr;
    QValueAxis* FContinuumAxisX = nullptr;
};
