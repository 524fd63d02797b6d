#pragma once
// Quillet's main form (Form1): the detector, the energy grid, the history limits and required
// precisions, the buttons Calculate, Terminate, Save and Reset, the calculation log, the achieved
// efficiencies and precisions and the chart that shows the energy grid before a run and the
// continuum of the point being calculated during it. It shows what the session reports and calls
// its operations; it holds no program state of its own.

#include "GeneratorMainForm.h"
#include "QuilletSession.h"


class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class TNumericEdit;

class TQuilletMainForm final : public TGeneratorMainForm
{
    Q_OBJECT
public:
    // placementFile: the settings file of the window placement ("Quillet.ini").
    TQuilletMainForm(TQuilletSession& session, QString placementFile, QWidget* parent = nullptr);

    TRunTexts RunTexts() const;
    // Clears the chart and shows the bars of the grid the edits describe.
    void DrawEnergyGrid();
    bool LogarithmicAxis() const { return FLogAxis; }

    // Buttons and windows, for the program and its tests.
    void ClickCalculate();
    void ClickTerminate();
    void ClickSave();
    void ClickLogX();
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
    QWidget* BuildChart();
    void UpdateControls();
    void ShowDetector();
    void InitFields();
    void ShowPass(const TPassDisplay& pass);
    void StartChart(double emaxKeV);
    void AttachAxisX(bool logarithmic);

    TQuilletSession& FSession;
    const TQuilletTexts& FTexts;
    bool FLogAxis = true;

    QLabel* FDetector = nullptr;
    TNumericEdit* FEmin = nullptr;
    TNumericEdit* FEmax = nullptr;
    TNumericEdit* FPoints = nullptr;
    TNumericEdit* FNmin = nullptr;
    TNumericEdit* FNmax = nullptr;
    TNumericEdit* FPeakPrecision = nullptr;
    TNumericEdit* FContinuumPrecision = nullptr;
    QCheckBox* FLogarithmic = nullptr;
    QCheckBox* FAllPeaks = nullptr;
    QCheckBox* FAllRegions = nullptr;
    QPlainTextEdit* FLogList = nullptr;
    QLabel* FEfficiency[5] = {}; // FEP, SEP, DEP, 511 keV, XEP
    QLabel* FPeakPrecisionValue[5] = {};
    QLabel* FRegionPrecision[6] = {};
    QLabel* FWholeRange = nullptr;
    QPushButton* FLoad = nullptr;
    QPushButton* FCalculate = nullptr;
    QPushButton* FTerminate = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FReset = nullptr;
    QPushButton* FLogX = nullptr;
    QAction* FFileMenu = nullptr;
    QAction* FParametersMenu = nullptr;
    QAction* FAboutMenu = nullptr;
    QChartView* FChartView = nullptr;
    QChart* FChart = nullptr;
    QScatterSeries* FCalc = nullptr;
    QLineSeries* FApprox = nullptr;
    QLineSeries* FGrid = nullptr;
    QLineSeries* FBackScat = nullptr;
    QValueAxis* FLinearX = nullptr;
    QLogValueAxis* FLogX10 = nullptr;
    QValueAxis* FAxisY = nullptr;
};
