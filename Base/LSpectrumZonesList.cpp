// The zones list: ids, look-ups, adding and removing zones, links between the spectrum's peaks and
// the zones, refresh operations, fitting every zone, and the stream form.

#include "LSpectrumZones.h"
#include "LSpectrumFit.h"

#include "LSpectrum.h"

#include "BinaryStream.h"

#include <algorithm>
#include <cmath>
#include <limits>

TZonesList::TZonesList(TSpectrum* ASpectrum) : FSpectrum(ASpectrum) {}

TZonesList::~TZonesList()
{
    // No notifications: the spectrum and its peaks are going away with the list, but the peaks
    // must not keep pointers to freed zones.
    if (TPeaksList* peaks = SpectrumPeaks())
        for (const auto& p : *peaks)
            p->ClearZones();
    while (!FZonesList.empty())
        FZonesList.pop_back();
}

TPeaksList* TZonesList::SpectrumPeaks() const
{
    return FSpectrum ? &FSpectrum->Peaks() : nullptr;
}

// A position outside the list gives null, which is what lets ZoneByChannel and DeleteZoneByIndex
// take the -1 of IndexOfZone without a test of their own.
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

void TZonesList::SetOnZoneChange(const TZoneChangeEvent& Value)
{
    // The same handler again is already on every zone: setting it twice must not call it twice.
    if (Value == FOnZoneChange)
        return;
    // The previous handler leaves every zone, so that its object (a plot that goes away) is never
    // called again.
    if (FOnZoneChange.Assigned())
        for (const auto& z : FZonesList)
            z->RemoveZoneChangeHandler(FOnZoneChange);
    FOnZoneChange = Value;
    if (Value.Assigned())
        for (const auto& z : FZonesList)
            z->AddZoneChangeHandler(Value);
}

// Integrity and HasSew treat adjacent entries as neighbours, so the order must be restored after a
// zone is put in. Only the owning pointers move; a TZone* held elsewhere stays valid.
void TZonesList::SortZones()
{
    std::stable_sort(FZonesList.begin(), FZonesList.end(), [](const auto& a, const auto& b) {
        return a->ChBegin() != b->ChBegin() ? a->ChBegin() < b->ChBegin() : a->ChEnd() < b->ChEnd();
    });
}

// ---- look-up

int TZonesList::IndexOfZone(int ACh) const
{
    // A zone owns its left limit but not its right one, so a channel shared by two touching zones
    // goes to the right-hand one. Among overlapping zones the narrowest wins: channel 120 in zones
    // 100-200 and 110-130 gives spans 100 and 20, so the second is chosen.
    int best = -1;
    int bestSpan = std::numeric_limits<int>::max();
    for (int i = 0; i < ZonesCount(); ++i) {
        const TZone& z = *FZonesList[i];
        if (z.ChBegin() <= ACh && ACh < z.ChEnd()) {
            const int span = (z.ChEnd() - ACh) + (ACh - z.ChBegin());
            if (span < bestSpan) {
                best = i;
                bestSpan = span;
            }
        }
    }
    return best;
}

int TZonesList::IndexOfZone(const TZone* Zone) const
{
    for (int i = 0; i < ZonesCount(); ++i)
        if (FZonesList[i].get() == Zone)
            return i;
    return -1;
}

TZone* TZonesList::ZoneByChannel(int ACh) const
{
    return GetZone(IndexOfZone(ACh));
}

// The right limit counts here, unlike in IndexOfZone: with a single zone 100-200, channel 200
// gives true while ZoneByChannel(200) gives null.
bool TZonesList::ChannelInZone(int ACh) const
{
    return std::any_of(FZonesList.begin(), FZonesList.end(),
                       [&](const auto& z) { return z->ChBegin() <= ACh && ACh <= z->ChEnd(); });
}

int TZonesList::GetZoneEdge(int ACh, TZoneEdge& ZoneEdge) const
{
    // Edges are searched before interiors. Where zones 100-200 and 200-300 touch, channel 200 is
    // reported as the right edge of the first, because that entry is met first.
    for (int i = 0; i < ZonesCount(); ++i) {
        if (FZonesList[i]->ChBegin() == ACh) {
            ZoneEdge = zeLeft;
            return i;
        }
        if (FZonesList[i]->ChEnd() == ACh) {
            ZoneEdge = zeRight;
            return i;
        }
    }
    // There is no break, so of several overlapping zones the last in the list is returned, not the
    // narrowest as in IndexOfZone.
    int inside = -1;
    for (int i = 0; i < ZonesCount(); ++i)
        if (FZonesList[i]->ChBegin() < ACh && ACh < FZonesList[i]->ChEnd())
            inside = i;
    ZoneEdge = inside >= 0 ? zeInside : zeOutside;
    return inside;
}

// Returns a zone id, not a list index. With zones 100-200 and 300-400 and channel 250, zeRight
// looks back and finds the first, any other value looks ahead and finds the second. An edge
// exactly at ACh has distance 0 and is passed over.
int TZonesList::GetNearestZone(int ACh, TZoneEdge ZoneEdge) const
{
    int bestId = -1;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& z : FZonesList) {
        const int d = ZoneEdge == zeRight ? ACh - z->ChEnd() : z->ChBegin() - ACh;
        if (d > 0 && d < bestDistance) {
            bestDistance = d;
            bestId = z->ZoneId();
        }
    }
    return bestId;
}

TZone* TZonesList::ZoneByPeakEnergy(double AEnergy) const
{
    // The window is the starting best distance, so a peak must lie strictly closer than it.
    // Without a spectrum it is 0 and no peak can match.
    const double window = FSpectrum ? FSpectrum->Config().IdWindow() : 0;
    TZone* best = nullptr;
    double bestDistance = window;
    for (const auto& z : FZonesList)
        for (const auto& p : z->Peaks()) {
            const double d = std::fabs(AEnergy - p->Energy);
            if (d < bestDistance) {
                bestDistance = d;
                best = z.get();
            }
        }
    return best;
}

// Zones with the same limits as Zone, Zone itself among them, and zones reaching past its left
// limit are skipped. A touching zone has distance 0 and cannot be beaten. Zone must not be null.
TZone* TZonesList::NearestLeftZone(const TZone* Zone) const
{
    TZone* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& z : FZonesList) {
        if ((z->ChBegin() == Zone->ChBegin() && z->ChEnd() == Zone->ChEnd()) || z->ChEnd() > Zone->ChBegin())
            continue;
        const int d = Zone->ChBegin() - z->ChEnd();
        if (d < bestDistance) {
            bestDistance = d;
            best = z.get();
        }
    }
    return best;
}

TZone* TZonesList::NearestRightZone(const TZone* Zone) const
{
    TZone* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& z : FZonesList) {
        if ((z->ChBegin() == Zone->ChBegin() && z->ChEnd() == Zone->ChEnd()) || z->ChBegin() < Zone->ChEnd())
            continue;
        const int d = z->ChBegin() - Zone->ChEnd();
        if (d < bestDistance) {
            bestDistance = d;
            best = z.get();
        }
    }
    return best;
}

int TZonesList::NearestLeftEdge(const TZone* Zone) const
{
    const TZone* z = NearestLeftZone(Zone);
    return z ? z->ChEnd() : (FSpectrum ? FSpectrum->ChBegin() : 0);
}

int TZonesList::NearestRightEdge(const TZone* Zone) const
{
    const TZone* z = NearestRightZone(Zone);
    return z ? z->ChBegin() : (FSpectrum ? FSpectrum->ChEnd() : 0);
}

// True when the zones tile the whole spectrum without gaps or overlaps, each right limit being the
// next left limit. This relies on the order SortZones makes; an empty list or a missing spectrum
// fails.
bool TZonesList::Integrity() const
{
    if (FZonesList.empty() || !FSpectrum)
        return false;
    if (FZonesList.front()->ChBegin() != FSpectrum->ChBegin() || FZonesList.back()->ChEnd() != FSpectrum->ChEnd())
        return false;
    for (std::size_t i = 0; i + 1 < FZonesList.size(); ++i)
        if (FZonesList[i]->ChEnd() != FZonesList[i + 1]->ChBegin())
            return false;
    return true;
}

bool TZonesList::HasSew() const
{
    for (std::size_t i = 0; i + 1 < FZonesList.size(); ++i)
        if (FZonesList[i]->RightSew())
            return true;
    return false;
}

// Ids is replaced only when a zone was found; otherwise it keeps what the caller put there, so its
// contents alone do not tell whether anything matched.
void TZonesList::SinglePeakZoneIds(int PeakId, std::vector<int>& Ids) const
{
    std::vector<int> found;
    for (const auto& z : FZonesList)
        if (ZoneHasPeak(*z, PeakId) && z->Peaks().Count() == 1)
            found.push_back(z->ZoneId());
    if (!found.empty())
        Ids = std::move(found);
}

void TZonesList::MultiPeakZoneIds(int PeakId, std::vector<int>& Ids) const
{
    std::vector<int> found;
    for (const auto& z : FZonesList)
        if (ZoneHasPeak(*z, PeakId) && z->Peaks().Count() > 1)
            found.push_back(z->ZoneId());
    if (!found.empty())
        Ids = std::move(found);
}

// ---- adding and removing

void TZonesList::SpectrumZoneHandler(TZone* Zone, TZoneChangeType ChangeType)
{
    // InstallHandlers puts this on each zone, so announcing zcDelete already reaches ForgetZone,
    // before the removal methods call it themselves.
    if (ChangeType == zcDelete)
        ForgetZone(Zone);
}

void TZonesList::ForgetZone(TZone* Zone)
{
    if (TPeaksList* peaks = SpectrumPeaks())
        for (const auto& p : *peaks)
            p->DeleteZone(Zone);
    // The other zones' copies of peaks may still point at the zone; they lose the pointer only.
    for (const auto& z : FZonesList) {
        if (z.get() == Zone)
            continue;
        for (const auto& p : z->Peaks()) {
            // Both values are written back after DeleteZone, so these copies come out with them
            // unchanged. The spectrum's own peaks, handled above, keep whatever DeleteZone leaves.
            const TPeakState state = p->PeakState;
            const int zoneIdx = p->ZoneIdx;
            p->DeleteZone(Zone);
            p->PeakState = state;
            p->ZoneIdx = zoneIdx;
        }
    }
}

void TZonesList::InstallHandlers(TZone& Zone)
{
    if (FOnZoneChange.Assigned())
        Zone.AddZoneChangeHandler(FOnZoneChange);
    Zone.AddZoneChangeHandler(TZoneChangeEvent::Of<&TZonesList::SpectrumZoneHandler>(*this));
}

TZone* TZonesList::Add(std::unique_ptr<TZone> Zone)
{
    TZone* zone = Zone.get();
    FZonesList.push_back(std::move(Zone));
    zone->SetSpectrum(FSpectrum);
    zone->SetPattern(FSpectrum ? FSpectrum->PeakPattern() : nullptr);
    zone->CheckZone();
    // An id of -1 means none was given. The search starts from 0, so ids 3 and 7 give 8, and the
    // first zone of an empty list gets 1.
    if (zone->ZoneId() == -1) {
        int largest = 0;
        for (const auto& z : FZonesList)
            largest = std::max(largest, z->ZoneId());
        zone->SetZoneId(largest + 1);
    }
    for (const auto& p : zone->Peaks())
        if (p->ZoneIdx == -1)
            p->ZoneIdx = zone->ZoneId();
    InstallHandlers(*zone);
    // The handlers must be in place by now or they would miss zcAdd. They run while the new zone
    // is still at the end of the list, before sorting.
    zone->DoZoneChange(zcAdd);
    SortZones();
    if (FSpectrum)
        FSpectrum->RunZonesHandlers();
    return zone;
}

// Hands the zone over without notifying anybody or touching peak links; that is left to the
// caller. Null means the zone was not in the list.
std::unique_ptr<TZone> TZonesList::Extract(TZone* Zone)
{
    const int idx = IndexOfZone(Zone);
    if (idx < 0)
        return nullptr;
    std::unique_ptr<TZone> owned = std::move(FZonesList[idx]);
    FZonesList.erase(FZonesList.begin() + idx);
    return owned;
}

void TZonesList::ResetZoneLinks(const TZone& Zone)
{
    if (TPeaksList* peaks = SpectrumPeaks())
        peaks->ResetZoneIdx(Zone.Peaks());
}

void TZonesList::RemoveZone(TZone* AZone)
{
    if (IndexOfZone(AZone) < 0)
        return;
    ResetZoneLinks(*AZone);
    AZone->DoZoneChange(zcDelete);
    ForgetZone(AZone);
    // The returned owner is dropped at once, which frees the zone, so the caller's pointer dangles
    // afterwards.
    Extract(AZone);
}

void TZonesList::RefitNeighbour(TZone* Zone)
{
    if (!Zone)
        return;
    Zone->RemovePeaks(-1);
    if (auto* scd = dynamic_cast<TSCDZone*>(Zone))
        scd->UpdateStep();
    Zone->FitZone();
}

// ID is a position in the list, not a zone id.
void TZonesList::DeleteZoneByIndex(int ID)
{
    TZone* zone = GetZone(ID);
    if (!zone)
        return;
    // Both searches need the zone's limits, so they come before it is freed. Extract moves only
    // owning pointers, so left and right stay valid.
    TZone* left = NearestLeftZone(zone);
    TZone* right = NearestRightZone(zone);
    zone->DoZoneChange(zcDelete);
    // Keeps the zone alive outside the list, since ForgetZone and ResetZoneLinks still need it; it
    // is freed before the neighbours are refitted.
    std::unique_ptr<TZone> owned = Extract(zone);
    ForgetZone(zone);
    ResetZoneLinks(*zone);
    owned.reset();
    RefitNeighbour(left);
    RefitNeighbour(right);
}

void TZonesList::DeleteZoneByChannel(int ACh)
{
    DeleteZoneByIndex(IndexOfZone(ACh));
}

void TZonesList::DeleteZonesById(const std::vector<int>& Ids)
{
    // The inner loop runs backwards so that an extraction does not shift entries still to be
    // visited, and goes on after a match so that duplicate ids all go. Neighbours are not
    // refitted.
    for (int id : Ids)
        for (int i = ZonesCount() - 1; i >= 0; --i) {
            TZone* zone = FZonesList[i].get();
            if (zone->ZoneId() != id)
                continue;
            zone->DoZoneChange(zcDelete);
            std::unique_ptr<TZone> owned = Extract(zone);
            ForgetZone(zone);
        }
}

int TZonesList::DeleteEmptyZones()
{
    int removed = 0;
    for (int i = ZonesCount() - 1; i >= 0; --i) {
        TZone* zone = FZonesList[i].get();
        if (zone->OwnPeakCount() != 0)
            continue;
        zone->DoZoneChange(zcDelete);
        std::unique_ptr<TZone> owned = Extract(zone);
        ForgetZone(zone);
        ++removed;
    }
    return removed;
}

void TZonesList::Clear()
{
    // Each zone is still in the list when its deletion is announced, and is freed only after
    // ForgetZone has unlinked the peaks.
    while (!FZonesList.empty()) {
        TZone* zone = FZonesList.back().get();
        zone->DoZoneChange(zcDelete);
        ForgetZone(zone);
        FZonesList.pop_back();
    }
}

void TZonesList::ClearAll()
{
    if (TPeaksList* peaks = SpectrumPeaks())
        for (const auto& p : *peaks)
            p->ClearZones();
    Clear();
    if (FSpectrum)
        FSpectrum->RunZonesHandlers();
}

void TZonesList::DeletePeakWithIdx(int PeakIdx)
{
    for (const auto& z : FZonesList) {
        const int i = z->Peaks().IByIndex(PeakIdx);
        if (i >= 0)
            z->Peaks().Delete(i);
    }
}

void TZonesList::RemoveHigherPeaks(int Zid)
{
    for (const auto& z : FZonesList)
        z->RemovePeaks(Zid);
}

// ---- peak links and refresh

void TZonesList::SetPeaksZoneIndex(TPeaksList& PeakList) const
{
    // Only unlinked peaks are taken, so where zones overlap the first in list order wins. Both
    // limits are excluded: in zone 100-200 a peak at channel index 100 or 200 stays unlinked.
    for (const auto& z : FZonesList)
        for (const auto& p : PeakList)
            if (p->ZoneIdx == -1 && PeakChannelIndex(p->Channel) > z->ChBegin() &&
                PeakChannelIndex(p->Channel) < z->ChEnd())
                p->ZoneIdx = z->ZoneId();
}

void TZonesList::UpdateZonesPeaks()
{
    TPeaksList* peaks = SpectrumPeaks();
    if (!peaks)
        return;
    // Old links are wiped first because SetPeaksZoneIndex fills only those equal to -1. The zones'
    // own refresh waits until the links are complete.
    for (const auto& p : *peaks)
        p->ZoneIdx = -1;
    SetPeaksZoneIndex(*peaks);
    for (const auto& z : FZonesList)
        z->UpdateZonePeaks();
}

void TZonesList::UpdatePeaksData()
{
    if (TPeaksList* peaks = SpectrumPeaks())
        for (const auto& p : *peaks)
            p->PeakState = p->Zones().empty() ? psInvalid : psValid;
}

void TZonesList::UpdateZonesInfo()
{
    if (!FSpectrum)
        return;
    // Peaks the fit moved below zero energy are meaningless.
    TPeaksList& peaks = FSpectrum->Peaks();
    // Counts down because Delete shifts the peaks that follow; the zones' own lists need the same
    // sweep below.
    for (int i = peaks.Count() - 1; i >= 0; --i)
        if (peaks.Peak(i)->Energy <= 0)
            peaks.Delete(i);
    for (const auto& z : FZonesList)
        for (int i = z->Peaks().Count() - 1; i >= 0; --i)
            if (z->Peaks().Peak(i)->Energy <= 0)
                z->Peaks().Delete(i);
    UpdatePeaksData();
    if (FSpectrum->ActivityCalcType() == acNone)
        FSpectrum->SetActivityCalcType(acAfterFit);
    FSpectrum->RunZonesHandlers();
    FSpectrum->RunPeaksHandlers();
}

void TZonesList::UpdateZones()
{
    for (const auto& z : FZonesList)
        z->CheckZone();
}

void TZonesList::UpdateZonesStep()
{
    for (const auto& z : FZonesList)
        if (auto* scd = dynamic_cast<TSCDZone*>(z.get()))
            scd->UpdateStep();
}

void TZonesList::SetZonesBackground()
{
    for (const auto& z : FZonesList)
        z->SetBackground();
}

void TZonesList::DoZonesChange(TZoneChangeType Zc)
{
    // Counts by index and rereads the size on each pass, so a handler that adds or removes zones
    // does not leave the loop with invalid iterators.
    for (std::size_t i = 0; i < FZonesList.size(); ++i)
        FZonesList[i]->DoZoneChange(Zc);
}

void TZonesList::SetMinimizeOptions(TMinimizeOptions AMinimizeOptions)
{
    for (const auto& z : FZonesList)
        z->WriteMinimizeOptions(AMinimizeOptions);
}

void TZonesList::CorrectMinimizeOptions()
{
    for (const auto& z : FZonesList) {
        bool any = false, all1 = true, all01 = true, all005 = true;
        for (const auto& p : z->Peaks()) {
            if (p->ZoneIdx != z->ZoneId())
                continue;
            any = true;
            // A peak without a positive area counts as 2, above every limit. Area 200 with error
            // 30 gives 0.15, which passes 0.1 and 0.05 but not 1; if all the zone's own peaks are
            // like that, moFWHM and moStep are both excluded.
            const double r = p->Area > 0 ? p->dArea / p->Area : 2;
            all1 = all1 && r >= 1;
            all01 = all01 && r >= 0.1;
            all005 = all005 && r >= 0.05;
        }
        TMinimizeOptions o = z->MinimizeOptions();
        if (!any || all1) {
            o = TMinimizeOptions();
        } else {
            // Whatever passes 0.1 passes 0.05 too, so excluding moFWHM brings the exclusion of
            // moStep with it.
            if (all01)
                o.Exclude(moFWHM);
            if (all005)
                o.Exclude(moStep);
        }
        z->WriteMinimizeOptions(o);
    }
}

// ---- fitting

void TZonesList::FitZones()
{
    for (int i = ZonesCount() - 1; i >= 0; --i)
        FZonesList[i]->FitZone();
    FFitType = ftSimple;
    UpdateZonesInfo();
}

void TZonesList::FitZonesWithSew(bool Separate)
{
    if (!FSpectrum)
        return;
    // A refused or failed joint fit has told the user and changed nothing.
    if (!FitSpectrumZonesWithSew(*FSpectrum, Separate).Done)
        return;
    // Set only after success, so a failed joint fit leaves the previous fit type.
    FFitType = Separate ? ftSeparate : ftAllSpectrum;
    UpdateZonesInfo();
    // Peaks at or below zero energy are gone by now, so only the remaining ones are linked again;
    // zcFit is announced last, with the links up to date.
    UpdateZonesPeaks();
    DoZonesChange(zcFit);
}

// ---- stream

void TZonesList::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(ZonesCount());
    for (const auto& z : FZonesList)
        z->SaveToStream(Stream);
}

void TZonesList::LoadFromStream(TStream& Stream)
{
    ClearAll();
    const std::int32_t n = Stream.ReadInt32();
    if (n < 0)
        throw EZoneError(QStringLiteral("Negative zone count %1 in the stream").arg(n).toStdString());
    // Every zone is read before any enters the list, so a bad record leaves the list empty.
    std::vector<std::unique_ptr<TSCDZone>> loaded;
    for (std::int32_t i = 0; i < n; ++i) {
        auto zone = std::make_unique<TSCDZone>(0, 0);
        zone->LoadFromStream(Stream);
        loaded.push_back(std::move(zone));
    }
    for (auto& zone : loaded) {
        zone->SetSpectrum(FSpectrum);
        zone->SetPattern(FSpectrum ? FSpectrum->PeakPattern() : nullptr);
        // Must precede zcAdd for the handlers to hear of it. Unlike in Add, the zone enters the
        // list only after that notification.
        InstallHandlers(*zone);
        // The stored step is the one the zone was fitted with: the set-up of a new zone's step
        // must not replace it.
        const int power = zone->StepPower();
        const std::vector<double> params = zone->StepParameters();
        zone->DoZoneChange(zcAdd);
        zone->SetStepPower(power);
        for (int k = 0; k <= power; ++k)
            zone->SetStepParameters(k, params[k]);
        FZonesList.push_back(std::move(zone));
    }
    // One sort and one call of the spectrum's handlers serve the whole load. No ids are assigned
    // here, as Add would do.
    SortZones();
    if (FSpectrum)
        FSpectrum->RunZonesHandlers();
}
