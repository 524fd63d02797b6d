#pragma once
// Wendal as a program: the session with its windows. A shown run gets the main form; a hidden run
// ("VI=0" or a non-zero "CALC=") only the progress window, shown when the keys found the physical
// spectrum and what the run needs besides. Finished carries the exit status when the program is to
// end.

#include "WendalDialogs.h"
#include "WendalMainForm.h"

#include <QObject>
#include <QPointer>

class TWendalProgram final : public QObject
{
    Q_OBJECT
public:
    TWendalProgram(TWendalSession& session, QString placementFile, QObject* parent = nullptr);
    ~TWendalProgram() override;

    bool Start();

    TWendalMainForm* MainForm() const { return FMainForm; }
    TWendalProgressForm* Progress() const { return FProgress; }

signals:
    void Finished(int status);

private:
    TWendalSession& FSession;
    QString FPlacementFile;
    QPointer<TWendalMainForm> FMainForm;
    QPointer<TWendalProgressForm> FProgress;
};
