/*
 * Holds the registered callbacks in a heap list that AddHandler creates on demand and that a
 * removal frees once it is empty, so a null pointer simply means nobody to call.
 */
#include "StrPropHandler.h"

#include <algorithm>

void TStringPropertyHandler::AddHandler(const TStringPropertyChange& handler)
{
    if (!FList)
        FList = std::make_unique<std::vector<TStringPropertyChange>>();
    if (handler.Assigned())
        FList->push_back(handler);
}

void TStringPropertyHandler::RemoveHandler(const TStringPropertyChange& handler)
{
    if (!FList)
        return;
    const auto it = std::find(FList->begin(), FList->end(), handler);
    if (it != FList->end())
        FList->erase(it);
    if (FList->empty())
        FList.reset();
}

void TStringPropertyHandler::RemoveAllHandlers()
{
    FList.reset();
}

void TStringPropertyHandler::Invoke(void* sender, const QString& oldValue, const QString& newValue,
                                    bool& allowChange) const
{
    if (!FList)
        return;
    // Looping over FList itself would break when a handler adds a record, as the vector may
    // reallocate.
    const std::vector<TStringPropertyChange> handlers = *FList;
    for (const TStringPropertyChange& handler : handlers)
        handler.Code(handler.Object, sender, oldValue, newValue, allowChange);
}
