/*
 * Opens the session and gives it either the main form or, in a hidden run, only a progress window
 * and its own quit handling.
 */
#include "KernmatProgram.h"

#include "CommandGuard.h"

#include <QTimer>

TKernmatProgram::TKernmatProgram(TKernmatSession& session, QString placementFile, QObject* parent)
    : TGeneratorProgram(std::move(placementFile), parent), FSession(session)
{
}

bool TKernmatProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        ShowMainForm(new TKernmatMainForm(FSession, FPlacementFile), [this] { return FSession.ExitStatus(); });
        return true;
    }
    SetProgress(new TKernmatProgressForm(FSession), FSession.InputsFound(), false);
    // No main form exists here to close the session, so this handler does it before quitting. It
    // must be connected before the activation below, which may lead to a quit request.
    CommandGuard::Connect(&FSession, &TKernmatSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        Quit(status);
    });
    CommandGuard::Post(&FSession, [this] { FSession.FirstActivation(); });
    return true;
}
