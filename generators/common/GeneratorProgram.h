#pragma once
// A generator as a program: the session with its windows. A shown run gets the main form; a hidden
// run (VI=0) only the progress window. Finished carries the exit status when the program is to end.
// The window placement is written at every end, shown or hidden, as the main form leaves it.

#include "GeneratorDialogs.h"
#include "GeneratorMainForm.h"

#include <QObject>
#include <QPointer>

#include <functional>

class TGeneratorProgram : public QObject
{
    Q_OBJECT
public:
    ~TGeneratorProgram() override;

signals:
    void Finished(int status);

protected:
    TGeneratorProgram(QString placementFile, QObject* parent) : QObject(parent), FPlacementFile(std::move(placementFile)) {}

    // A shown run: the main form, placed and shown; its closing ends the program with exitStatus().
    void ShowMainForm(TGeneratorMainForm* form, const std::function<int()>& exitStatus);
    // A hidden run: the progress window, shown (raised, and activated when asked) when the work
    // the keys name was found.
    void SetProgress(TGeneratorProgressForm* progress, bool show, bool activate);
    // The end of a hidden run: the progress window closes without asking, and the placement file is
    // written as a main form that was never shown leaves it (the placement it was given, else the
    // default one), so a hidden run never loses the place the user gave the window.
    void Quit(int status);

    const QString FPlacementFile;
    QPointer<TGeneratorMainForm> FMainForm;
    QPointer<TGeneratorProgressForm> FProgress;
};
