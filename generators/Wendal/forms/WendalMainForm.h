#pragma once
// Wendal's main form (Form1): the physical spectrum and response matrix with their buttons, the
// parts of the current configuration, Calculate, Save and Reset, the chart of the instrument
// spectrum with its linear or logarithmic axis, the status bar and the menus. It shows what the
// session reports and calls its operations; it holds no program state of its own.

#include "GeneratorMainForm.h"
#include "WendalSession.h"

#include <QPointer>

class QAction;
class QChart;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QValueAxis;
class TWendalProgressForm;

class TWendalMainForm final : public TGeneratorMainForm
{
    Q_OBJECT
public:
    TWendalMainForm(TWendalSession& session, QString placementFile, QWidget* parent = nullptr);

    TWendalProgressForm* Progress() const { return FProgress; }
    bool LogarithmicAxis() const { return FLogarithmic; }
    QLineSeries* Series() const { return FSeries; }

    void ClickCalculate();
    void ClickSave();
    void ClickLogY();
    void OpenSpectrumChooser();
    void OpenMatrixChooser();
    void OpenBrowser();
    void OpenAbout();

protected:
    void Reset() override;
    QDialog* NewWarning() override;
    void FirstActivation() override;
    void CloseSession() override;

private:
    void BuildForm();
    void UpdateState();
    void PlotSpectrum();
    void ApplyAxis();

    TWendalSession& FSession;
    const TWendalTexts& FTexts;
    bool FLogarithmic = false;
    double FLinearMax = 1, FLogMax = 1, FLogMin = 1e-6;

    QLabel* FSpectrumLabel = nullptr;
    QLabel* FMatrixLabel = nullptr;
    QLabel* FDetector = nullptr;
    QLabel* FCollimator = nullptr;
    QLabel* FSample = nullptr;
    QLabel* FAnalyzer = nullptr;
    QPushButton* FSpectrumButton = nullptr;
    QPushButton* FMatrixButton = nullptr;
    QPushButton* FCalculate = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FReset = nullptr;
    QPushButton* FLogY = nullptr;
    QAction* FFileMenu = nullptr;
    QAction* FAboutMenu = nullptr;
    QChart* FChart = nullptr;
    QLineSeries* FSeries = nullptr;
    QValueAxis* FAxisX = nullptr;
    QValueAxis* FLinearAxis = nullptr;
    QLogValueAxis* FLogAxis = nullptr;
    QPointer<TWendalProgressForm> FProgress;
};
