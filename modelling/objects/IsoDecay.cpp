#include "IsoDecay.h"

TNuclides::TNuclides(const TNuclides& other)
{
    *this = other;
}

TNuclides& TNuclides::operator=(const TNuclides& other)
{
    if (this == &other)
        return *this;
    std::vector<std::unique_ptr<TNuclide>> copy;
    copy.reserve(other.FItems.size());
    for (const auto& n : other.FItems)
        copy.push_back(std::make_unique<TNuclide>(*n));
    FItems = std::move(copy);
    return *this;
}

TNuclide* TNuclides::GetItem(int index)
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

const TNuclide* TNuclides::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TNuclides::Add(std::unique_ptr<TNuclide> nuclide)
{
    if (nuclide)
        FItems.push_back(std::move(nuclide));
}

void TNuclides::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

const TNuclide* TNuclides::FindByNumber(int number) const
{
    for (const auto& n : FItems)
        if (n->Number == number)
            return n.get();
    return nullptr;
}

const TNuclide* TNuclides::FindByName(const QString& name) const
{
    for (const auto& n : FItems)
        if (n->Name.compare(name, Qt::CaseInsensitive) == 0)
            return n.get();
    return nullptr;
}
