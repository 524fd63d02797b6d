#include "WendalProgram.h"

#include <QTimer>

TWendalProgram::TWendalProgram(TWendalSession& session, QString placementFile, QObject* parent)
    : QObject(parent), FSession(session), FPlacementFile(std::move(placementFile))
{
}

TWendalProgram::~TWendalProgram()
{
    delete FMainForm.data();
    delete FProgress.data();
}

bool TWendalProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        FMainForm = new TWendalMainForm(FSession, FPlacementFile);
        connect(FMainForm, &TWendalMainForm::Closed, this, [this] { emit Finished(FSession.ExitStatus()); });
        FMainForm->RestorePlacement();
        FMainForm->show();
        return true;
    }
    FProgress = new TWendalProgressForm(FSession);
    connect(&FSession, &TWendalSession::QuitRequested, this, [this](int status) {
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
