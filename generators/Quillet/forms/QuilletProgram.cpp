/*
 * Opens the windows for a session: a visible one gets the main form, a hidden one the progress
 * window, whose quit request closes the session before the program ends with its status.
 */
#include "QuilletProgram.h"

#include "CommandGuard.h"

#include <QTimer>

TQuilletProgram::TQuilletProgram(TQuilletSession& session, QString placementFile, QObject* parent)
    : TGeneratorProgram(std::move(placementFile), parent), FSession(session)
{
}

bool TQuilletProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        ShowMainForm(new TQuilletMainForm(FSession, FPlacementFile), [this] { return FSession.ExitStatus(); });
        return true;
    }
    SetProgress(new TProgressForm(FSession), FSession.DetectorLoaded(), true);
    CommandGuard::Connect(&FSession, &TQuilletSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        Quit(status);
    });
    // Connected first, so a quit requested during activation is not missed.
    CommandGuard::Post(&FSession, [this] { FSession.FirstActivation(FSession.Start().Texts); });
    return true;
}
