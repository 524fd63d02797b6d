#include "LSpectrumZones.h"

#include "LSpectrum.h"

#include "BinaryStream.h"

#include <algorithm>

TZone* TZonesList::GetZone(int Idx) const
{
    return Idx >= 0 && Idx < ZonesCount() ? FZonesList[Idx].get() : nullptr;
}

TZone* TZonesList::GetZoneById(int Id) const
{
    for (const auto& z : FZonesList)
        if (z->ZoneId() == Id)
            return z.get();
    return nullptr;
}

int TZonesList::IndexOfZone(const TZone* Zone) const
{
    for (int i = 0; i < ZonesCount(); ++i)
        if (FZonesList[i].get() == Zone)
            return i;
    return -1;
}

TZone* TZonesList::AddZone(std::unique_ptr<TZone> Zone)
{
    if (Zone->ZoneId() == -1) {
        int largest = 0;
        for (const auto& z : FZonesList)
            largest = std::max(largest, z->ZoneId());
        Zone->SetZoneId(largest + 1);
    }
    TZone* added = Zone.get();
    FZonesList.push_back(std::move(Zone));
    SortZones();
    return added;
}

void TZonesList::SortZones()
{
    std::stable_sort(FZonesList.begin(), FZonesList.end(), [](const auto& a, const auto& b) {
        return a->ChBegin() != b->ChBegin() ? a->ChBegin() < b->ChBegin() : a->ChEnd() < b->ChEnd();
    });
}

void TZonesList::SaveToStream(TStream& Stream) const
{
    // The zone record belongs to the fitted zone; a list of bare zones has none to write.
    if (!FZonesList.empty())
        throw EZoneError("Zones without a fit record cannot be written to a stream");
    Stream.WriteInt32(0);
}

void TZonesList::LoadFromStream(TStream& Stream)
{
    ClearAll();
    const std::int32_t n = Stream.ReadInt32();
    if (n > 0)
        throw EZoneError("The stream holds fit zone records, which this build cannot read");
}

std::unique_ptr<TZone> TZone::Clone() const
{
    auto zone = std::make_unique<TZone>(FChBegin, FChEnd);
    zone->FZoneId = FZoneId;
    FPeaks.CopyTo(zone->FPeaks);
    return zone;
}

void TZonesList::ClearAll()
{
    if (FSpectrum)
        for (const auto& p : FSpectrum->Peaks())
            p->ClearZones();
    while (!FZonesList.empty())
        FZonesList.pop_back();
}
