/*
 * Holds the zones of an efficiency curve and keeps the overall range in step with them. The list
 * owns each zone through its own pointer, so a zone's address survives additions and the removal
 * of others, and copying a list duplicates the zones. Adding, deleting and moving bounds through
 * the list all end in RenewBounds; a bound set directly on a zone bypasses it and leaves Min and
 * Max as they were.
 */
#include "UEffRegZones.h"

#include <string>

namespace effreg {

TZone::TZone(int APower, double ALeftBound, double ARightBound)
    : FMatrix(APower + 1, APower + 1), FVector(APower + 1), FRightBound(ARightBound), FLeftBound(ALeftBound),
      FPower(APower)
{
}

std::unique_ptr<TZone> TZone::Copy(const TZone* AZone)
{
    if (!AZone)
        throw EArgumentNil();
    return std::make_unique<TZone>(*AZone);
}

std::optional<double> TZone::TakeRoomBack(int zonesAfter)
{
    std::optional<double> before;
    std::erase_if(FGivenRoom, [&](const TGivenRoom& r) {
        if (r.ZonesAfter != zonesAfter)
            return false;
        // Only the earliest record for this count supplies the bound, though all of them are
        // dropped: 2.5 and then 2.8 stored for 3 zones give back 2.5.
        if (!before)
            before = r.Before;
        return true;
    });
    return before;
}

std::unique_ptr<TEffData> TZone::ToEffData() const
{
    return std::make_unique<TEffData>(FPower, FLeftBound, FRightBound, FQuality, &FMatrix, &FVector);
}

TZonesList::TZonesList(const TZonesList& Other) : FMin(Other.FMin), FMax(Other.FMax)
{
    FZonesList.reserve(Other.FZonesList.size());
    for (const auto& z : Other.FZonesList)
        FZonesList.push_back(TZone::Copy(z.get()));
}

TZonesList& TZonesList::operator=(const TZonesList& Other)
{
    if (this != &Other) {
        // The copy is complete before this list is touched, so a failure while copying leaves it
        // unchanged.
        TZonesList copy(Other);
        *this = std::move(copy);
    }
    return *this;
}

std::unique_ptr<TZonesList> TZonesList::Copy(const TZonesList* AZonesList)
{
    if (!AZonesList)
        throw EArgumentNil();
    auto copy = std::make_unique<TZonesList>(*AZonesList);
    // A cleared list still carries its old Min and Max; unlike the copy constructor, this copy
    // starts from 0.
    if (copy->FZonesList.empty())
        copy->FMin = copy->FMax = 0;
    return copy;
}

void TZonesList::RenewBounds()
{
    if (FZonesList.empty())
        return;
    // Looks only at the first and last zone, so it relies on zones being added in ascending order.
    FMin = FZonesList.front()->LeftBound();
    FMax = FZonesList.back()->RightBound();
}

TZone& TZonesList::ZoneAt(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        throw std::out_of_range("Zone index " + std::to_string(Idx) + " out of range");
    return *FZonesList[static_cast<std::size_t>(Idx)];
}

TZone* TZonesList::AddZone(std::unique_ptr<TZone> AZone)
{
    if (!AZone)
        throw EArgumentNil();
    FZonesList.push_back(std::move(AZone));
    RenewBounds();
    return FZonesList.back().get();
}

TZone* TZonesList::AddZone(int APower, double ALeftBound, double ARightBound)
{
    return AddZone(std::make_unique<TZone>(APower, ALeftBound, ARightBound));
}

void TZonesList::DeleteZone(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        return;
    FZonesList.erase(FZonesList.begin() + Idx);
    RenewBounds();
}

void TZonesList::SetLeftBound(int Idx, double ALeftBound)
{
    ZoneAt(Idx).SetLeftBound(ALeftBound);
    RenewBounds();
}

void TZonesList::SetRightBound(int Idx, double ARightBound)
{
    ZoneAt(Idx).SetRightBound(ARightBound);
    RenewBounds();
}

TZone* TZonesList::GetZone(int Idx)
{
    return Idx < 0 || Idx >= Count() ? nullptr : FZonesList[static_cast<std::size_t>(Idx)].get();
}

const TZone* TZonesList::GetZone(int Idx) const
{
    return Idx < 0 || Idx >= Count() ? nullptr : FZonesList[static_cast<std::size_t>(Idx)].get();
}

std::unique_ptr<TEffDataList> TZonesList::ToEffDataList() const
{
    auto list = std::make_unique<TEffDataList>();
    for (const auto& z : FZonesList)
        list->AddData(z->ToEffData());
    return list;
}

} // namespace effreg
