/*
 * Keeps 32-bit integers in a vector and guards access by position. Members that take an index
 * check it before they change anything, so a call that throws EListError leaves the list as it
 * was. Insert and Move each let one case past that check.
 */
#include "IntList.h"

#include <algorithm>
#include <functional>

void TIntegerList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
}

std::int32_t TIntegerList::GetItem(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)];
}

void TIntegerList::SetItem(int index, std::int32_t value)
{
    CheckIndex(index);
    FItems[static_cast<std::size_t>(index)] = value;
}

int TIntegerList::Add(std::int32_t value)
{
    FItems.push_back(value);
    return Count() - 1;
}

void TIntegerList::Insert(int index, std::int32_t value)
{
    // An index equal to Count appends; any other must name an existing item.
    if (index != Count())
        CheckIndex(index);
    FItems.insert(FItems.begin() + index, value);
}

void TIntegerList::AddIntegers(const TIntegerList& list)
{
    const std::vector<std::int32_t> copy = list.FItems; // the list may be this one
    FItems.insert(FItems.end(), copy.begin(), copy.end());
}

void TIntegerList::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TIntegerList::Clear() { FItems.clear(); }

void TIntegerList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[static_cast<std::size_t>(index1)], FItems[static_cast<std::size_t>(index2)]);
}

// Equal indexes return before the check, so they do not throw even outside the list. newIndex is
// the position in the finished list: with 10, 20, 30, 40, moving 0 to 2 gives 20, 30, 10, 40.
void TIntegerList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    // Saved first, because erase shifts the later items over its place.
    const std::int32_t value = FItems[static_cast<std::size_t>(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, value);
}

bool TIntegerList::Find(std::int32_t n, int& index) const
{
    index = IndexOf(n);
    return index >= 0;
}

int TIntegerList::IndexOf(std::int32_t n) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), n);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

bool TIntegerList::EqualsTo(const TIntegerList& list) const { return FItems == list.FItems; }

void TIntegerList::SortAsc() { std::sort(FItems.begin(), FItems.end()); }

void TIntegerList::SortDesc() { std::sort(FItems.begin(), FItems.end(), std::greater<>()); }

void TIntegerList::Assign(const TIntegerList& source)
{
    if (&source != this)
        FItems = source.FItems;
}
