/*
 * Start opens the session first, then ties one window to it; in a hidden run the program itself
 * closes the session before it quits.
 */
#include "LumenarProgram.h"

#include "CommandGuard.h"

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
    CommandGuard::Connect(&FSession, &TLumenarSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        Quit(status);
    });
    // Scheduled after the connection above, so a QuitRequested raised during the activation finds
    // its handler.
    CommandGuard::Post(&FSession, [this] { FSession.FirstActivation(FSession.Start().Texts); });
    return true;
}
