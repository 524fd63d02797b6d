/*
 * Ties the lifetime of a run's windows to the program object and turns the end of either kind of
 * run into Finished. A shown run ends through the main form's Closed signal, a hidden one through
 * Quit.
 */
#include "GeneratorProgram.h"

#include "CommandGuard.h"
#include "WindowPlacement.h"

TGeneratorProgram::~TGeneratorProgram()
{
    // The guarded pointers are null if a window is already gone, and deleting null does nothing.
    delete FMainForm.data();
    delete FProgress.data();
}

void TGeneratorProgram::ShowMainForm(TGeneratorMainForm* form, const std::function<int()>& exitStatus)
{
    FMainForm = form;
    // The status is asked for when the form closes, so it reflects how the run went.
    CommandGuard::Connect(form, &TGeneratorMainForm::Closed, this, [this, exitStatus] { emit Finished(exitStatus()); });
    form->RestorePlacement();
    form->show();
}

void TGeneratorProgram::SetProgress(TGeneratorProgressForm* progress, bool show, bool activate)
{
    FProgress = progress;
    if (!show)
        return;
    progress->show();
    progress->raise();
    if (activate)
        progress->activateWindow();
}

void TGeneratorProgram::Quit(int status)
{
    if (FProgress)
        FProgress->Finish();
    if (!FMainForm) {
        WWindowPlacement placement;
        ReadPlacementFile(FPlacementFile, placement);
        WritePlacementFile(FPlacementFile, placement);
    }
    emit Finished(status);
}
