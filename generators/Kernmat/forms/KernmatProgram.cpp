#include "KernmatProgram.h"

#include <QTimer>

TKernmatProgram::TKernmatProgram(TKernmatSession& session, QString placementFile, QObject* parent)
    : QObject(parent), FSession(session), FPlacementFile(std::move(placementFile))
{
}

TKernmatProgram::~TKernmatProgram()
{
    delete FMainForm.data();
    delete FProgress.data();
}

bool TKernmatProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        FMainForm = new TKernmatMainForm(FSession, FPlacementFile);
        connect(FMainForm, &TKernmatMainForm::Closed, this, [this] { emit Finished(FSession.ExitStatus()); });
        FMainForm->RestorePlacement();
        FMainForm->show();
        return true;
    }
    FProgress = new TKernmatProgressForm(FSession);
    connect(&FSession, &TKernmatSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        if (FProgress)
            FProgress->Finish();
        emit Finished(status);
    });
    if (FSession.InputsFound()) {
        FProgress->show();
        FProgress->raise();
    }
    QTimer::singleShot(0, &FSession, [this] { FSession.FirstActivation(); });
    return true;
}
