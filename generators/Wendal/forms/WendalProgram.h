#pragma once
// Wendal as a program: the session with its windows. A shown run gets the main form; a hidden run
// ("VI=0" or a non-zero "CALC=") only the progress window, shown when the keys found the physical
// spectrum and what the run needs besides. Finished carries the exit status when the program is to
// end.

#include "GeneratorProgram.h"
#include "WendalDialogs.h"
#include "WendalMainForm.h"

class TWendalProgram final : public TGeneratorProgram
{
    Q_OBJECT
public:
    TWendalProgram(TWendalSession& session, QString placementFile, QObject* parent = nullptr);

    bool Start();

    TWendalMainForm* MainForm() const { return static_cast<TWendalMainForm*>(FMainForm.data()); }
    TWendalProgressForm* Progress() const { return static_cast<TWendalProgressForm*>(FProgress.data()); }

private:
    TWendalSession& FSession;
};
