#pragma once
// Kernmat's main form (Form1): the detector, analyzer and matrix labels, the buttons Detector,
// Analyzer, Calculate, Save and Reset, the status bar and the menus. It shows what the session
// reports and calls its operations; it holds no program state of its own.

#include "GeneratorMainForm.h"
#include "KernmatSession.h"

#include <QPointer>

class QAction;
class QLabel;
class QPushButton;
class TKernmatProgressForm;

class TKernmatMainForm final : public TGeneratorMainForm
{
    Q_OBJECT
public:
    TKernmatMainForm(TKernmatSession& session, QString placementFile, QWidget* parent = nullptr);

    TKernmatProgressForm* Progress() const { return FProgress; }

    void ClickCalculate();
    void ClickSave();
    void OpenDetectorChooser();
    void OpenAnalyzerChooser();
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

    TKernmatSession& FSession;
    const TKernmatTexts& FTexts;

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
