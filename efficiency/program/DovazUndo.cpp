/*
 * Keeps undo and redo as two lists of whole document copies and swaps a restored copy into the
 * session. Put must be given the document before it changes; Undo and Redo each store the current
 * document in the opposite list before handing back the newest entry of their own. ReplaceEngine
 * then completes the restored document.
 */
#include "DovazUndo.h"

#include "DovazSession.h"

namespace dovaz {

void TUndoStack::Push(std::deque<std::unique_ptr<effreg::TEffEngine>>& list, const effreg::TEffEngine& current)
{
    auto copy = effreg::TEffEngine::Copy(current);
    // Stored copies carry neither colour scheme nor materials pointer; ReplaceEngine supplies both
    // on return.
    copy->ColorScheme.reset();
    copy->MaterialsDb = nullptr;
    list.push_back(std::move(copy));
    while (static_cast<int>(list.size()) > Capacity)
        list.pop_front();
}

void TUndoStack::Put(const effreg::TEffEngine& current)
{
    Push(FUndo, current);
    // A new change makes the undone states unreachable. Undo and Redo call Push directly, since
    // Put would empty the redo list.
    FRedo.clear();
}

std::unique_ptr<effreg::TEffEngine> TUndoStack::Undo(const effreg::TEffEngine& current)
{
    if (FUndo.empty())
        return nullptr;
    Push(FRedo, current);
    auto restored = std::move(FUndo.back());
    FUndo.pop_back();
    return restored;
}

std::unique_ptr<effreg::TEffEngine> TUndoStack::Redo(const effreg::TEffEngine& current)
{
    if (FRedo.empty())
        return nullptr;
    Push(FUndo, current);
    auto restored = std::move(FRedo.back());
    FRedo.pop_back();
    return restored;
}

void TUndoStack::Clear()
{
    FUndo.clear();
    FRedo.clear();
}

} // namespace dovaz

// ---- the session's document exchange

namespace dovaz {

void TDovazSession::ReplaceEngine(std::unique_ptr<effreg::TEffEngine> doc)
{
    if (!doc)
        return;
    // The document that goes writes its colour scheme to the settings file; the new one reads it.
    TMaterialsData* materials = FEngine ? FEngine->MaterialsDb : nullptr;
    // The materials pointer had to be fetched first, as this assignment destroys the old document.
    FEngine = std::move(doc);
    FEngine->ColorScheme = std::make_unique<TColorScheme>(FIni.get());
    FEngine->ColorScheme->SetMainColor(Settings.FirstColor);
    FEngine->MaterialsDb = materials;
}

bool TDovazSession::Undo()
{
    auto restored = FUndo.Undo(*FEngine);
    if (!restored)
        return false;
    ReplaceEngine(std::move(restored));
    return true;
}

bool TDovazSession::Redo()
{
    auto restored = FUndo.Redo(*FEngine);
    if (!restored)
        return false;
    ReplaceEngine(std::move(restored));
    return true;
}

} // namespace dovaz
