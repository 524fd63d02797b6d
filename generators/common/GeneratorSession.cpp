/*
 * Carries a run from its keys and databases to its exit status, with the program's own work
 * reached through virtual hooks. Failures in the keys or databases set the status and return
 * false, leaving the caller to stop. An automatic run ends through EndProgram, which asks the
 * program to quit by signal.
 */
#include "GeneratorSession.h"

#include <cstdio>

TGeneratorSession::TGeneratorSession(QString programFolder, const QString& program, TEdition edition,
                                     bool visible, QObject* parent)
    : QObject(parent), FProgramFolder(std::move(programFolder)), FMessages(program, edition), FVisible(visible)
{
    FMessages.SetHidden(!visible);
    // LogLine is virtual and called only when a message is written, so a finished session's own
    // override receives it.
    FMessages.SetSink([this](const QString& line) { LogLine(line); });
}

void TGeneratorSession::WriteLog(TGeneratorLog& log, const QString& text)
{
    // The append is tried every time, so a log that becomes writable again is continued; only the
    // repeated notice for the same path is held back.
    if (log.Append(text) || FLogFailures.contains(log.Path()))
        return;
    FLogFailures << log.Path();
    const QString message = EditionText(FMessages.Edition(), "The log cannot be written: %1",
                                        "Протокол не может быть записан: %1")
                                .arg(log.LastError());
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    emit StatusText(message);
}

void TGeneratorSession::LogLine(const QString& line)
{
    // Without a log of its own a program's hidden messages reach the standard error stream, which
    // the messages write themselves.
    Q_UNUSED(line);
}

TGeneratorSession::TGuard TGeneratorSession::QueryReset() const
{
    if (WorkRunning())
        return TGuard::Refuse;
    return WorkUnsaved() ? TGuard::Ask : TGuard::Proceed;
}

TGeneratorSession::TGuard TGeneratorSession::QueryClose() const
{
    if (WorkRunning())
        return TGuard::Refuse;
    // Once EndProgram has marked the run as ending, unsaved results no longer raise a question
    // that would hold up the quit. Running work still refuses.
    return WorkUnsaved() && !FEnding ? TGuard::Ask : TGuard::Proceed;
}

void TGeneratorSession::Reset()
{
    if (WorkRunning())
        return;
    ClearWork();
    emit StatusText(QString());
    emit StateChanged();
}

void TGeneratorSession::Close()
{
    if (FClosed)
        return;
    // Marked before EndWork, so a Close called from within it returns at once.
    FClosed = true;
    EndWork();
}

bool TGeneratorSession::AcceptKeys(const QStringList& refused)
{
    if (refused.isEmpty())
        return true;
    const QString text = refused.join(u'\n');
    // A hidden run's message reaches the log by itself.
    if (!FMessages.Hidden())
        LogLine(text + u'\n');
    FMessages.Error(text);
    FExitStatus = TExitStatus::KeyRefused;
    return false;
}

bool TGeneratorSession::OpenBases(const std::vector<TLinkedBase>& bases)
{
    const TLinkedDatabases::TOpenResult opened = FBases.Open(FProgramFolder, bases);
    // The bases count as open only when the whole list opened; one failure leaves BasesOpen
    // unchanged.
    if (!opened.FailedBase) {
        FBasesOpen = true;
        return true;
    }
    const QString& reason = opened.Failure;
    // A hidden run's message reaches the log by itself.
    if (!FMessages.Hidden())
        LogLine(reason + u'\n');
    FMessages.Error(DatabaseFailureText(FMessages.Edition(), opened.FailedBase->MessageName, reason,
                                        opened.Missing));
    FExitStatus = TExitStatus::InputMissing;
    return false;
}

void TGeneratorSession::EndAutomaticRun(TRunOutcome outcome, TExitStatus failed, const std::function<bool()>& save)
{
    switch (outcome) {
    case TRunOutcome::Completed:
        FinishAutomaticRun(save);
        break;
    case TRunOutcome::Terminated:
        EndProgram(TExitStatus::Terminated);
        break;
    case TRunOutcome::Failed:
        EndProgram(failed);
        break;
    }
}

void TGeneratorSession::EndProgram(TExitStatus status)
{
    FExitStatus = status;
    // The status and the mark are set before the signal, because a directly connected receiver may
    // close the form or read the status during the emit.
    FEnding = true;
    emit QuitRequested(static_cast<int>(status));
}

void TGeneratorSession::FinishAutomaticRun(const std::function<bool()>& save)
{
    bool saved = save();
    const bool personThere = FVisible || FMessages.Interactive();
    // Each Yes calls save once more. With nobody to answer, the loop is never entered, so such a
    // run ends after a single attempt.
    while (!saved && personThere && FMessages.Confirm(SaveRetryText(FMessages.Edition())))
        saved = save();
    // A shown run that failed to save does not pass through EndProgram: it is not marked as
    // ending, so closing still asks while the work is unsaved.
    if (saved)
        EndProgram(TExitStatus::Success);
    else if (FVisible)
        emit StateChanged();
    else
        EndProgram(TExitStatus::SaveFailed);
}
