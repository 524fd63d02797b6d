#include "QuilletProgram.h"

#include <QTimer>

TQuilletProgram::TQuilletProgram(TQuilletSession& session, QString placementFile, QObject* parent)
    : QObject(parent), FSession(session), FPlacementFile(std::move(placementFile))
{
}

TQuilletProgram::~TQuilletProgram()
{
    delete FMainForm.data();
    delete FProgress.data();
}

bool TQuilletProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        FMainForm = new TQuilletMainForm(FSession, FPlacementFile);
        connect(FMainForm, &TQuilletMainForm::Closed, this, [this] { emit Finished(FSession.ExitStatus()); });
        FMainForm->RestorePlacement();
        FMainForm->show();
        return true;
    }
    FProgress = new TProgressForm(FSession);
    connect(&FSession, &TQuilletSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        if (FProgress)
            FProgress->Finish();
        emit Finished(status);
    });
    if (FSession.DetectorLoaded()) {
        FProgress->show();
        FProgress->raise();
        FProgress->activateWindow();
    }
    QTimer::singleShot(0, &FSession, [this] { FSession.FirstActivation(FSession.Start().Texts); });
    return true;
}
