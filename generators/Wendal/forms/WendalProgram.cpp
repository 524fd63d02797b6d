/*
 * Runs the session behind one of two windows: a visible session gets the main form, a hidden one a
 * progress window, and there QuitRequested closes the session before its status goes to Quit.
 */
#include "WendalProgram.h"

#include "CommandGuard.h"

#include <QTimer>

TWendalProgram::TWendalProgram(TWendalSession& session, QString placementFile, QObject* parent)
    : TGeneratorProgram(std::move(placementFile), parent), FSession(session)
{
}

bool TWendalProgram::Start()
{
    if (!FSession.Create())
        return false;
    if (FSession.Visible()) {
        ShowMainForm(new TWendalMainForm(FSession, FPlacementFile), [this] { return FSession.ExitStatus(); });
        return true;
    }
    SetProgress(new TWendalProgressForm(FSession), FSession.InputsFound(), false);
    CommandGuard::Connect(&FSession, &TWendalSession::QuitRequested, this, [this](int status) {
        FSession.Close();
        Quit(status);
    });
    // Comes after the connection above, so a quit requested during this activation finds its
    // handler.
    CommandGuard::Post(&FSession, [this] { FSession.FirstActivation(); });
    return true;
}
