#pragma once
// The frame every generator session shares: the program folder, the messages of the edition, the
// database links, the guard before work is lost (Reset and closing go on, ask first, or are
// refused), the clearing of Reset, the one-time end of Close and the run's outcome as the exit
// status. A program's session adds what is its own through the protected hooks.

#include "GeneratorFrame.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TGeneratorSession : public QObject
{
    Q_OBJECT
public:
    enum class TGuard
    {
        Proceed,
        Ask, // unsaved results would be lost: the Warning window asks first
        Refuse
    };
    // How a calculation run ended.
    enum class TRunOutcome
    {
        Completed,
        Terminated,
        Failed
    };

    const QString& ProgramFolder() const { return FProgramFolder; }
    bool Visible() const { return FVisible; }
    int ExitStatus() const { return static_cast<int>(FExitStatus); }
    const TGeneratorMessages& Messages() const { return FMessages; }
    TGeneratorMessages& Messages() { return FMessages; }
    // Work runs (a calculation): Reset and closing are refused.
    bool Busy() const { return WorkRunning(); }

    // Reset is refused while work runs and asks first when results would be lost; so is closing,
    // except while the program is ending.
    TGuard QueryReset() const;
    TGuard QueryClose() const;
    // Back to the program's idle state (nothing while work runs).
    void Reset();
    // The program closes: the session's end (logs ended, work stopped), once.
    void Close();

signals:
    void StateChanged();
    void StatusText(const QString& text);
    // The program should end with this exit status.
    void QuitRequested(int status);

protected:
    // program: the name of the program in message captions ("Lumenar"); visible: the run shows its
    // main form (a hidden run's messages also go to the log and the standard error stream).
    TGeneratorSession(QString programFolder, const QString& program, TEdition edition, bool visible,
                      QObject* parent);

    // Work runs: Reset and closing are refused.
    virtual bool WorkRunning() const = 0;
    // Results would be lost by Reset or closing.
    virtual bool WorkUnsaved() const = 0;
    // What Reset clears, besides the status line.
    virtual void ClearWork() = 0;
    // What Close ends: a running calculation, the logs' end lines.
    virtual void EndWork() {}
    // A line for the program's log (or, without one, the standard error stream).
    virtual void LogLine(const QString& line);

    // Appends text to a log of the run. A log that cannot be written is told once (on the standard
    // error stream and the status line) and the run goes on without it.
    void WriteLog(TGeneratorLog& log, const QString& text);

    // The keys' refusals (KeyRules.h): none, true; else they are told in one message and logged, the
    // status becomes KeyRefused, and false is returned: the program ends before it does anything.
    bool AcceptKeys(const QStringList& refused);
    // Opens the databases in order. A failure is logged and told (the base's name, the path and
    // the reason), the status becomes InputMissing, and false is returned.
    bool OpenBases(const std::vector<TLinkedBase>& bases);
    bool BasesOpen() const { return FBasesOpen; }
    // The end of an automatic run whose calculation completed: the result is saved and the program
    // ends. When the save fails (a database locked by another program) while a person is there,
    // the question whether to try again; a shown run that still could not save keeps its results
    // for the user to save or drop, a hidden one ends with SaveFailed for its caller to retry.
    void FinishAutomaticRun(const std::function<bool()>& save);
    // The end of an automatic run by its outcome: a completed one is saved and ends as above, a
    // terminated one ends Terminated, a failed one with failed.
    void EndAutomaticRun(TRunOutcome outcome, TExitStatus failed, const std::function<bool()>& save);
    // The run ends with status: the program is asked to quit.
    void EndProgram(TExitStatus status);
    bool Ending() const { return FEnding; }
    void SetExitStatus(TExitStatus status) { FExitStatus = status; }

    QString FProgramFolder;
    TGeneratorMessages FMessages;
    TLinkedDatabases FBases;

private:
    bool FVisible;
    bool FBasesOpen = false;
    bool FClosed = false;
    bool FEnding = false;
    TExitStatus FExitStatus = TExitStatus::Success;
    QStringList FLogFailures; // the paths of the logs whose failure was told
};
