#pragma once
// An owned list of 32-bit integers. A bad index throws EListError "List index out of bounds (%d)".

#include "LCommon.h"

#include <cstdint>
#include <vector>

class TIntegerList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    std::int32_t GetItem(int index) const;
    void SetItem(int index, std::int32_t value);
    std::int32_t operator[](int index) const { return GetItem(index); }

    int Add(std::int32_t value);                 // returns the new index
    void Insert(int index, std::int32_t value);  // before index (0 .. Count)
    void AddIntegers(const TIntegerList& list);  // appends all values in order
    void Delete(int index);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);

    // Linear search from the start: the first position holding n, or false and index -1.
    bool Find(std::int32_t n, int& index) const;
    int IndexOf(std::int32_t n) const;
    bool EqualsTo(const TIntegerList& list) const; // same count, equal values at every position
    void SortAsc();
    void SortDesc();
    // Replaces the contents with a copy of the source's values.
    void Assign(const TIntegerList& source);

    const std::vector<std::int32_t>& Items() const { return FItems; }

private:
    void CheckIndex(int index) const;

    std::vector<std::int32_t> FItems;
};
