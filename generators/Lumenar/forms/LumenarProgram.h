#pragma once
// Lumenar as a program: the session with its windows. A shown run gets the main form; a hidden run
// (VI=0) only the progress window, shown when the configuration named by the keys was loaded.
// Finished carries the exit status when the program is to end.

#include "GeneratorProgram.h"
#include "LumenarDialogs.h"
#include "LumenarMainForm.h"

class TLumenarProgram final : public TGeneratorProgram
{
    Q_OBJECT
public:
    TLumenarProgram(TLumenarSession& session, QString placementFile, QObject* parent = nullptr);

    // Creates the windows and schedules the first activation. False when the program must end at
    // once (a database could not be opened); the session holds the exit status.
    bool Start();

    TLumenarMainForm* MainForm() const { return static_cast<TLumenarMainForm*>(FMainForm.data()); }
    TProgressForm* Progress() const { return static_cast<TProgressForm*>(FProgress.data()); }

private:
    TLumenarSession& FSession;
};
