#pragma once
// Quillet as a program: the session with its windows. A shown run gets the main form; a hidden run
// (VI=0) only the progress window, shown when the detector named by the keys was loaded. Finished
// carries the exit status when the program is to end.

#include "QuilletDialogs.h"
#include "QuilletMainForm.h"

#include <QObject>
#include <QPointer>

class TQuilletProgram final : public QObject
{
    Q_OBJECT
public:
    TQuilletProgram(TQuilletSession& session, QString placementFile, QObject* parent = nullptr);
    ~TQuilletProgram() override;

    // Creates the windows and schedules the first activation. False when the program must end at
    // once (a database could not be opened); the session holds the exit status.
    bool Start();

    TQuilletMainForm* MainForm() const { return FMainForm; }
    TProgressForm* Progress() const { return FProgress; }

signals:
    void Finished(int status);

private:
    TQuilletSession& FSession;
    QString FPlacementFile;
    QPointer<TQuilletMainForm> FMainForm;
    QPointer<TProgressForm> FProgress;
};
