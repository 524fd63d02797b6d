// The zones list: merging neighbours, splitting a zone and rearranging the zones around a zone that
// was added or edited.

#include "LSpectrumZones.h"

#include "LSpectrum.h"

// Edits the zone list so that peaks and fits follow a change of zone borders. A merge stretches
// the left zone over the right one and takes the right one out; a split shortens a zone and adds a
// new one for the remainder; a rearrangement walks the list and settles overlaps with a changed
// zone. A zone that goes is unlinked, announced with zcDelete and forgotten before Extract, and
// UpdateZonesPeaks runs once the borders are final, ahead of any fit. CanMerge and MergeZones
// share one search, which accepts only channels strictly inside an overlap and keeps the last
// matching pair.
void TZonesList::FindJoint(int ACh, int& I, int& J) const
{
    I = -1;
    J = -1;
    for (int i = 0; i + 1 < ZonesCount(); ++i)
        if (ACh < FZonesList[i]->ChEnd() && FZonesList[i + 1]->ChBegin() < ACh) {
            I = i;
            J = i + 1;
        }
}

bool TZonesList::CanMerge(int ACh) const
{
    int i, j;
    FindJoint(ACh, i, j);
    return i >= 0;
}

void TZonesList::MergeZones(int ACh)
{
    int i, j;
    FindJoint(ACh, i, j);
    if (i < 0)
        return;
    TZone* left = FZonesList[i].get();
    TZone* right = FZonesList[j].get();
    ResetZoneLinks(*right);
    left->SetChEnd(right->ChEnd());
    left->CheckZone();
    left->DoZoneChange(zcResize);
    right->DoZoneChange(zcDelete);
    ForgetZone(right);
    Extract(right);
    UpdateZonesPeaks();
    left->FitZone();
    UpdateZonesInfo();
    left->DoZoneChange(zcMerge);
}

void TZonesList::MergeTwoZones(int Idx1, int Idx2)
{
    MergePair(Idx1, Idx2, std::nullopt);
}

void TZonesList::MergeTwoZones(int Idx1, int Idx2, int BcFc)
{
    MergePair(Idx1, Idx2, BcFc);
}

// Only the right end of the first zone moves, so Idx1 has to name the left zone of the pair. A
// missing zone or twice the same zone leaves the list unchanged. Unlike MergeZones, nothing is
// fitted here, so the caller has to do that.
void TZonesList::MergePair(int Idx1, int Idx2, std::optional<int> BcFc)
{
    TZone* first = GetZone(Idx1);
    TZone* second = GetZone(Idx2);
    if (!first || !second || first == second)
        return;
    ResetZoneLinks(*second);
    first->SetChEnd(second->ChEnd());
    first->CheckZone();
    first->DoZoneChange(zcResize);
    second->DoZoneChange(zcDelete);
    if (BcFc)
        first->SetBackFactor(*BcFc);
    // A Compton edge at the right end needs the most flexible background.
    first->SetRightCmpt(second->RightCmpt());
    // Runs after the optional BcFc has been applied, so with a Compton edge the 5 replaces
    // whatever the caller asked for.
    if (first->RightCmpt() > 0)
        first->SetBackFactor(5);
    ForgetZone(second);
    Extract(second);
    UpdateZonesPeaks();
}

bool TZonesList::CanSplit(int ACh) const
{
    const TZone* zone = ZoneByChannel(ACh);
    // Leaves both parts a few channels and refuses a channel inside an overlap, where it would
    // belong to two zones. In a zone from 100 to 110 the accepted channels are 102 to 107: 101
    // fails the first test and 108 the second.
    return zone && ACh - zone->ChBegin() > 1 && zone->ChEnd() - ACh > 2 && !CanMerge(ACh);
}

bool TZonesList::SplitZone(int ACh)
{
    TZone* zone = ZoneByChannel(ACh);
    if (!zone || !FSpectrum)
        return false;
    // Created while the old zone still has its full range, because its end becomes the end of the
    // new zone. A failure here returns before anything has been changed.
    std::unique_ptr<TZone> created = FSpectrum->CreateZone(ACh, zone->ChEnd());
    if (!created)
        return false;
    ResetZoneLinks(*zone);
    created->SetRightCmpt(zone->RightCmpt());
    zone->SetChEnd(ACh);
    TZone* added = Add(std::move(created));
    zone->CheckZone();
    zone->DoZoneChange(zcResize);
    UpdateZonesPeaks();
    added->SetBackground();
    // UpdateStep works from the strongest peak of a zone, so it has to follow UpdateZonesPeaks.
    for (TZone* z : {added, zone})
        if (auto* scd = dynamic_cast<TSCDZone*>(z))
            scd->UpdateStep();
    if (FFitType == ftAllSpectrum) {
        FitZonesWithSew(false);
    } else {
        added->FitZone();
        zone->FitZone();
        UpdateZonesInfo();
    }
    return true;
}

bool TZonesList::SplitAutoZone(int ACh)
{
    TZone* zone = ZoneByChannel(ACh);
    if (!zone || !FSpectrum)
        return false;
    std::unique_ptr<TZone> created = FSpectrum->CreateZone(ACh, zone->ChEnd());
    if (!created)
        return false;
    ResetZoneLinks(*zone);
    created->SetRightCmpt(zone->RightCmpt());
    // With ftAllSpectrum the two parts share channel ACh; otherwise the left part stops one
    // channel earlier. Splitting 100 to 200 at 150 gives 100 to 150 or 100 to 149, and the new
    // zone starts at 150 either way.
    zone->SetChEnd(FFitType == ftAllSpectrum ? ACh : ACh - 1);
    TZone* added = Add(std::move(created));
    zone->CheckZone();
    zone->DoZoneChange(zcResize);
    UpdateZonesPeaks();
    added->SetBackground();
    if (added->RightCmpt() > 0)
        added->SetBackFactor(5);
    for (TZone* z : {added, zone})
        if (auto* scd = dynamic_cast<TSCDZone*>(z))
            scd->UpdateStep();
    return true;
}

TZone* TZonesList::RearrangeZones(TZone*& ChangedZone, bool Merge, bool ResetFW, bool Fit)
{
    if (!ChangedZone)
        return nullptr;
    TZone* toRefit = nullptr;
    TZone* neighbour = nullptr;
    TZoneOverlap lastKind = zoNoOverlap;
    // A zone that another absorbs leaves the list at once; the changed zone is only taken out when
    // it is the one absorbed, and then ChangedZone moves on to the zone that holds it.
    const auto absorb = [&](TZone* into, TZone* victim) {
        victim->DoZoneChange(zcDelete);
        ResetZoneLinks(*victim);
        into->StrongestMinParameters(victim);
        ForgetZone(victim);
        Extract(victim);
    };
    // Walking from the end keeps the indexes of the zones still to be visited valid when Extract
    // shortens the list.
    for (int idx = ZonesCount() - 1; idx >= 0; --idx) {
        if (idx >= ZonesCount())
            continue;
        TZone* Z = FZonesList[idx].get();
        const TZone& C = *ChangedZone;
        const int B = Z->ChBegin(), E = Z->ChEnd();
        // Read again on each turn, because a merge in an earlier turn may have widened the changed
        // zone.
        const int b = C.ChBegin(), e = C.ChEnd();
        TZoneOverlap kind = zoNoOverlap;
        // For a changed zone of 100 to 200, a zone of 120 to 150 is zoConsist, 80 to 120 is
        // zoLeft, 150 to 250 is zoRight and 90 to 210 is zoInside. Equal borders count as
        // zoConsist, which is also how the changed zone meets itself. A zone of 200 to 250 only
        // touches and is no overlap.
        if (B >= b && E <= e)
            kind = zoConsist;
        else if (b > B && b < E && e > E)
            kind = zoLeft;
        else if (b < B && e > B && e < E)
            kind = zoRight;
        else if (b >= B && e <= E)
            kind = zoInside;
        lastKind = kind;
        switch (kind) {
        case zoConsist:
            if (Z != ChangedZone)
                absorb(ChangedZone, Z);
            toRefit = ChangedZone;
            break;
        case zoLeft:
        case zoRight:
            if (Merge) {
                if (kind == zoLeft)
                    ChangedZone->SetChBegin(B);
                else
                    ChangedZone->SetChEnd(E);
                ChangedZone->CheckZone();
                absorb(ChangedZone, Z);
            } else {
                neighbour = Z;
            }
            toRefit = ChangedZone;
            break;
        case zoInside: {
            if (IndexOfZone(ChangedZone) >= 0) {
                TZone* changed = ChangedZone;
                ResetZoneLinks(*changed);
                Z->StrongestMinParameters(changed);
                changed->DoZoneChange(zcDelete);
                ForgetZone(changed);
                if (neighbour == changed)
                    neighbour = nullptr;
                Extract(changed);
                // ChangedZone is a reference to the caller's pointer, so this also moves the
                // caller on to the zone that survives.
                ChangedZone = Z;
            }
            toRefit = Z;
            break;
        }
        default:
            ResetZoneLinks(C);
            toRefit = ChangedZone;
            break;
        }
        if (kind == zoInside)
            break;
    }
    UpdateZonesPeaks();
    for (TZone* z : {toRefit, neighbour}) {
        // The loop may have taken a remembered zone out of the list, so membership is tested
        // before the pointer is used.
        if (!z || IndexOfZone(z) < 0)
            continue;
        if (Fit) {
            z->RemovePeaks(-1);
            if (ResetFW)
                z->RestoreOrgWidths();
            if (auto* scd = dynamic_cast<TSCDZone*>(z); scd && scd->StepPower() != -1 && lastKind != zoNoOverlap)
                scd->UpdateStep();
            z->FitZone();
            if (FFitType == ftNone)
                FFitType = ftSimple;
        } else {
            z->UpdateSpectrumPeaks();
        }
    }
    UpdateZonesInfo();
    return ChangedZone;
}
