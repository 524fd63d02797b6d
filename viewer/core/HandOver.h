#pragma once
// What a later start of the viewer hands to the running one: its command-line arguments, each one
// whole (a path with blanks stays one path), through the exchange layer's activation message.
// The running instance opens them in order.

#include <QStringList>

#include <deque>
#include <functional>

// The message box of a start that cannot take the single-instance lock (the runtime folder or the
// lock file cannot be used): it says what failed and why, and that the program ends.
struct TInstanceLockFailure
{
    QString Caption;
    QString Text;
};
TInstanceLockFailure InstanceLockFailure(const QString& Reason);

// The names to open from the arguments of an activation: every non-empty argument, unchanged.
QStringList FilesToOpen(const QStringList& Arguments);

// Batches of files to open that arrive by messages (hand-overs of later starts, drops). A message
// handler only queues its batch and returns, so that its sender has the answer at once; the
// batches are opened afterwards, outside every handler. Opening a batch may show a message box,
// whose event loop may deliver further batches: they wait in the queue and are opened after the
// batch in hand, never inside it.
class THandOverQueue
{
public:
    // Opens one batch; false when it stopped at a failure (the rest of that batch is dropped).
    using TOpener = std::function<bool(const QStringList&)>;

    void Add(const QStringList& Files);
    bool Empty() const { return FBatches.empty(); }
    bool Opening() const { return FOpening; }
    // Opens the queued batches in their order, unless a batch is being opened already (further
    // up the stack): that call opens these too when its batch is done.
    void OpenAll(const TOpener& Open);

private:
    std::deque<QStringList> FBatches;
    bool FOpening = false;
};
