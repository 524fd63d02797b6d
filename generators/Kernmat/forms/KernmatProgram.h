#pragma once
// Kernmat as a program: the session with its windows. A shown run gets the main form; a hidden run
// (VI=0) only the progress window, shown when the detector, its response and the analyzer named by
// the keys were found. Finished carries the exit status when the program is to end.

#include "KernmatDialogs.h"
#include "KernmatMainForm.h"

#include <QObject>
#include <QPointer>

class TKernmatProgram final : public QObject
{
    Q_OBJECT
public:
    TKernmatProgram(TKernmatSession& session, QString placementFile, QObject* parent = nullptr);
    ~TKernmatProgram() override;

    // Creates the windows and schedules the first activation. False when the program must end at
    // once (a database could not be opened); the session holds the exit status.
    bool Start();

    TKernmatMainForm* MainForm() const { return FMainForm; }
    TKernmatProgressForm* Progress() const { return FProgress; }

signals:
    void Finished(int status);

private:
    TKernmatSession& FSession;
    QString FPlacementFile;
    QPointer<TKernmatMainForm> FMainForm;
    QPointer<TKernmatProgressForm> FProgress;
};
