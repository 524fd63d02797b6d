#pragma once
// The undo history of the Dovazovizi main window: whole copies of the calculation document, taken
// before every change the user can take back. "Undo" and "Redo" exchange the document with the
// newest copy of one list. A copy carries no colour scheme and no materials database; whoever
// takes a restored document gives it those again.

#include "UEffRegTypes.h"

#include <deque>
#include <memory>

namespace dovaz {

class TUndoStack {
public:
    // The depth of the history: at most Capacity undo steps are kept, the oldest going first.
    static constexpr int Capacity = 10;

    // A copy of the document before a change; the redo list is emptied.
    void Put(const effreg::TEffEngine& current);
    // The newest undo copy (removed from the list), after a copy of current went to the redo list;
    // null when there is nothing to undo (nothing changes then).
    std::unique_ptr<effreg::TEffEngine> Undo(const effreg::TEffEngine& current);
    // The newest redo copy, after a copy of current went to the undo list; null when there is
    // nothing to redo.
    std::unique_ptr<effreg::TEffEngine> Redo(const effreg::TEffEngine& current);
    void Clear();

    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    int UndoCount() const { return static_cast<int>(FUndo.size()); }
    int RedoCount() const { return static_cast<int>(FRedo.size()); }

private:
    static void Push(std::deque<std::unique_ptr<effreg::TEffEngine>>& list, const effreg::TEffEngine& current);

    std::deque<std::unique_ptr<effreg::TEffEngine>> FUndo, FRedo; // oldest first
};

} // namespace dovaz
