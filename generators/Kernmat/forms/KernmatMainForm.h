#pragma once
// Kernmat's main form (Form1): the detector, analyzer and matrix labels, the buttons Detector,
// Analyzer, Calculate, Save and Reset, the status bar and the menus. It shows what the session
// reports and calls its operations; it holds no program state of its own.

#include "KernmatSession.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QPushButton;
class TKernmatProgressForm;

class TKernmatMainForm final : public QMainWindow
{
    Q_OBJECT
public:
    TKernmatMainForm(TKernmatSession& session, QString placementFile, QWidget* parent = nullptr);

    void RestorePlacement();
    TKernmatProgressForm* Progress() const { return FProgress; }

    void ClickCalculate();
    void ClickSave();
    void ClickReset();
    void OpenDetectorChooser();
    void OpenAnalyzerChooser();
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
    void OpenWarning(bool closing);

    TKernmatSession& FSession;
    const TKernmatTexts& FTexts;
    QString FPlacementFile;
    bool FActivated = false;
    bool FCloseAccepted = false;

    QLabel* FDetector = nullptr;
    QLabel* FAnalyzer = nullptr;
    QLabel* FMatrix = nullptr;
    QPushButton* FDetectorButton = nullptr;
    QPushButton* FAnalyzerButton = nullptr;
    QPushButton* FCalculate = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FReset = nullptr;
    QAction* FFileMenu = nullptr;
    QAction* FDatabaseItem = nullptr;
    QAction* FAboutMenu = nullptr;
    QPointer<TKernmatProgressForm> FProgress;
};
