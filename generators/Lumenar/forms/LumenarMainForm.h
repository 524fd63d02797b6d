#pragma once
// Lumenar's main form (Form1): the loaded configuration, the five run parameters, the buttons
// Calculate, Terminate, Save and Reset, the calculation log, the result values and the two charts
// (the uncollided line fluxes and the collided-photon spectrum). It shows what the session reports
// and calls its operations; it holds no program state of its own.

#include "LumenarSession.h"

#include <QMainWindow>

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

class TLumenarMainForm final : public QMainWindow
{
    Q_OBJECT
public:
    // placementFile: the settings file of the window placement ("Lumenar.ini").
    TLumenarMainForm(TLumenarSession& session, QString placementFile, QWidget* parent = nullptr);

    TRunTexts RunTexts() const;
    // Restores the window placement of the settings file (visible runs, before the first show).
    void RestorePlacement();

    // Buttons and dialogs, for the program and its tests.
    void ClickCalculate();
    void ClickTerminate();
    void ClickSave();
    void ClickReset();
    void OpenChooser();
    void OpenBrowser();
    void OpenParameters();
    void OpenAbout();

signals:
    // The form closed for good: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    QChartView* BuildChart(const QString& name, const QString& title, QAbstractSeries* series,
                           QValueAxis*& axisX);
    void UpdateControls();
    void ShowConfiguration();
    void InitFields();
    void ShowResult(const TPhysicalSpectrum& result);
    void StartCharts(double highestLineEnergy);
    void OpenWarning(bool closing);

    TLumenarSession& FSession;
    const TLumenarTexts& FTexts;
    QString FPlacementFile;
    bool FActivated = false;
    bool FCloseAccepted = false;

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
