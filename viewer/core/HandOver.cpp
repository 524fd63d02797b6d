/*
 * Picks the file names out of a start's arguments and opens queued batches of them first in, first
 * out, one at a time. A call of OpenAll made while Open runs returns at once, and the outer loop
 * takes up what was added.
 */
#include "HandOver.h"

TInstanceLockFailure InstanceLockFailure(const QString& Reason)
{
    return {QStringLiteral("Peakview: Start error"),
            QStringLiteral("Peakview cannot start: it cannot find out whether Peakview is running already, because "
                           "its instance lock cannot be taken.\n%1\nCheck that the runtime folder exists, belongs "
                           "to you and has room, then start Peakview again.")
                .arg(Reason.trimmed())};
}

QStringList FilesToOpen(const QStringList& Arguments)
{
    QStringList files;
    for (const QString& argument : Arguments)
        if (!argument.trimmed().isEmpty())
            files << argument;
    return files;
}

void THandOverQueue::Add(const QStringList& Files)
{
    if (!Files.isEmpty())
        FBatches.push_back(Files);
}

void THandOverQueue::OpenAll(const TOpener& Open)
{
    if (FOpening)
        return;
    FOpening = true;
    // Cleared however the opening ends.
    struct TGuard
    {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FOpening};
    while (!FBatches.empty()) {
        const QStringList batch = FBatches.front();
        // Popped before Open runs, so an Open that throws loses only this batch and the later ones
        // stay queued.
        FBatches.pop_front();
        Open(batch);
    }
}
