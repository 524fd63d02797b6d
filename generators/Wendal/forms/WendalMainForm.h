#pragma once
// Wendal's main form (Form1): the physical spectrum and response matrix with their buttons, the
// parts of the current configuration, Calculate, Save and Reset, the chart of the instrument
// spectrum with its linear or logarithmic axis, the status bar and the menus. It shows what the
// session reports and calls its operations; it holds no program state of its own.

#include "WendalSession.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QChart;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QValueAxis;
class TWendalProgressForm;

class TWendalMainForm final : public QMainWindow
{
    Q_OBJECT
public:
    TWendalMainForm(TWendalSession& session, QString placementFile, QWidget* parent = nullptr);

    void RestorePlacement();
    TWendalProgressForm* Progress() const { return FProgress; }
    bool LogarithmicAxis() const { return FLogarithmic; }
    QLineSeries* Series() const { return FSeries; }

    void ClickCalculate();
    void ClickSave();
    void ClickReset();
    void ClickLogY();
    void OpenSpectrumChooser();
    void OpenMatrixChooser();
    void OpenBrowser();
    void OpenAbout();

signals:
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void UpdateState();
    void PlotSpectrum();
    void ApplyAxis();
    void OpenWarning(bool closing);

    TWendalSession& FSession;
    const TWendalTexts& FTexts;
    QString FPlacementFile;
    bool FActivated = false;
    bool FCloseAccepted = false;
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
