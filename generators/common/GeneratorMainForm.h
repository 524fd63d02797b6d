#pragma once
// The frame of a generator program's main form: the window placement kept in the program's
// settings file, the first activation once the window is up, and the guard before results are
// lost: Reset and closing go on, ask first through the Warning window, or are refused, as the
// session answers.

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
    enum class TGuard
    {
        Proceed,
        Ask,
        Refuse
    };
    // The session's answer (each session has its own enum of the same three values).
    template <class TSessionGuard> static TGuard Guard(TSessionGuard guard)
    {
        return guard == TSessionGuard::Proceed ? TGuard::Proceed
               : guard == TSessionGuard::Ask   ? TGuard::Ask
                                               : TGuard::Refuse;
    }

    // placementFile: the settings file of the window placement ("Lumenar.ini").
    TGeneratorMainForm(QString placementFile, QWidget* parent);

    virtual TGuard QueryReset() const = 0;
    virtual TGuard QueryClose() const = 0;
    // No calculation runs: a close the Warning window accepted goes on without asking again.
    virtual bool Idle() const = 0;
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

    QString FPlacementFile;
    bool FActivated = false;
    bool FCloseAccepted = false;
};
