#pragma once
// Kernmat as a program: the session with its windows. A shown run gets the main form; a hidden run
// (VI=0) only the progress window, shown when the detector, its response and the analyzer named by
// the keys were found. Finished carries the exit status when the program is to end.

#include "GeneratorProgram.h"
#include "KernmatDialogs.h"
#include "KernmatMainForm.h"

class TKernmatProgram final : public TGeneratorProgram
{
    Q_OBJECT
public:
    TKernmatProgram(TKernmatSession& session, QString placementFile, QObject* parent = nullptr);

    // Creates the windows and schedules the first activation. False when the program must end at
    // once (a database could not be opened); the session holds the exit status.
    bool Start();

    TKernmatMainForm* MainForm() const { return static_cast<TKernmatMainForm*>(FMainForm.data()); }
    TKernmatProgressForm* Progress() const { return static_cast<TKernmatProgressForm*>(FProgress.data()); }

private:
    TKernmatSession& FSession;
};
