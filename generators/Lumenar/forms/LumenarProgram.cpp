#include "LumenarProgram.h"

#include <QTimer>

TLumenarProgram::TLumenarProgram(TLumenarSession& session, QString placementFile, QObject* parent)
    : QObject(parent), FSession(session), FPlacementFile(std::move(placementFile))
{
}

TLumenarProgram::~TLumenarProgram()
{
    delete FMainForm.data();
    delete FProgress.data();
}

bool TLumenarProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        FMainForm = new TLumenarMainForm(FSession, FPlacementFile);
        connect(FMainForm, &TLumenarMainForm::Closed, this, [this] { emit Finished(FSession.ExitStatus()); });
        FMainForm->RestorePlacement();
        FMainForm->show();
        return true;
    }
    FProgress = new TProgressForm(FSession);
    connect(&FSession, &TLumenarSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        if (FProgress)
            FProgress->Finish();
        emit Finished(status);
    });
    if (FSession.ConfigurationLoaded()) {
        FProgress->show();
        FProgress->raise();
        FProgress->activateWindow();
    }
    QTimer::singleShot(0, &FSession, [this] { FSession.FirstActivation(FSession.Start().Texts); });
    return true;
}
