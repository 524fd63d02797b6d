#pragma once
// The frame of a generator program's main form: the window placement kept in the program's
// settings file as the window moves, the first activation once the window is up, and the guard before results are
// lost: Reset and closing go on, ask first through the Warning window, or are refused, as the
// program's session answers.

#include "GeneratorSession.h"
#include "SettingsKeeper.h"

#include <QMainWindow>
#include <QString>

class QDialog;

class TGeneratorMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // Restores the window placement of the settings file (visible runs, before the first show).
    void RestorePlacement();
    void ClickReset();

signals:
    // The form closed for good: the program ends.
    void Closed();

protected:
    using TGuard = TGeneratorSession::TGuard;

    // placementFile: the settings file of the window placement ("Lumenar.ini").
    TGeneratorMainForm(TGeneratorSession& session, QString placementFile, QWidget* parent);

    // The session's Reset, and what the form does after it (the focus).
    virtual void Reset() = 0;
    // The Warning window, not yet open.
    virtual QDialog* NewWarning() = 0;
    // A keyed start is handled once the window is up.
    virtual void FirstActivation() = 0;
    // The form closes for good: the session ends (and the form's own progress window closes).
    virtual void CloseSession() = 0;

    // Closes the form as "Yes" of the Warning window does: no question while no calculation runs.
    void CloseAccepted();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OpenWarning(bool closing);

    TGeneratorSession& FFrameSession;
    QString FPlacementFile;
    bool FActivated = false;
    bool FCloseAccepted = false;
    // The placement saved as the user moves the window; the last member, so that it goes first.
    TSettingsKeeper FKeeper;
};
