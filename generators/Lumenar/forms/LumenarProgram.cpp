#include "LumenarProgram.h"

#include <QTimer>

TLumenarProgram::TLumenarProgram(TLumenarSession& session, QString placementFile, QObject* parent)
    : TGeneratorProgram(std::move(placementFile), parent), FSession(session)
{
}

bool TLumenarProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        ShowMainForm(new TLumenarMainForm(FSession, FPlacementFile), [this] { return FSession.ExitStatus(); });
        return true;
    }
    SetProgress(new TProgressForm(FSession), FSession.ConfigurationLoaded(), true);
    connect(&FSession, &TLumenarSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        Quit(status);
    });
    QTimer::singleShot(0, &FSession, [this] { FSession.FirstActivation(FSession.Start().Texts); });
    return true;
}
