/*
 * Keeps the list of approximation zones consistent while zones are added, deleted and dragged, and
 * turns the document's valid lines into a curve entry. Bounds are held as lg energies, while
 * default places, margins and snapping are reckoned in pixels through TPlotView. AddZones notes
 * the room that older zones give up for a new one, and DeleteZone hands it back by the same zone
 * count, so the two must change together. Point counts are stored in the zones: after bounds or
 * lines change, UpdateZonePoints has to run before FitCurve, as its result tells whether a
 * piecewise fit is possible.
 */
#include "DovazZones.h"

#include "LEfficiency.h"

#include <algorithm>
#include <cmath>

namespace dovaz {

std::vector<double> ValidPointsLgE(const effreg::TEffEngine& engine)
{
    std::vector<double> points;
    for (const auto& s : engine.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid)
                points.push_back(l->LgLibEnergy());
    return points;
}

int DefaultZonePower(int zoneIndex, int pointsCount)
{
    // With 4 points zone 0 gets 3, with 8 points 5; a later zone with 8 points gets 3. No points
    // or one point give -1 or 0, which the last step lifts to 1.
    const int most = zoneIndex == 0 ? 5 : 3;
    const int power = pointsCount < most ? pointsCount - 1 : most;
    return std::max(power, 1);
}

namespace {

// A missing entry, a text that is no number, and a parsed infinity or NaN all come back as 0,
// which AddZones reads as a bound that is not given.
double NumberOf(const QStringList& list, qsizetype i)
{
    bool ok = false;
    const double v = i < list.size() ? list[i].trimmed().toDouble(&ok) : 0;
    return ok && std::isfinite(v) ? v : 0;
}

int IntegerOf(const QStringList& list, qsizetype i)
{
    bool ok = false;
    const int v = i < list.size() ? list[i].trimmed().toInt(&ok) : 0;
    return ok ? v : 0;
}

// Moves the right bound of every zone that ends within 16 pixels of the next one (and of the last
// zone) 16 pixels to the left, to make room for a new zone.
void ShrinkZones(effreg::TZonesList& zones, const TPlotView& view)
{
    const double step = 16 / view.ScX;
    for (int i = 0; i < zones.Count(); ++i) {
        const effreg::TZone* zone = zones.GetZone(i);
        const effreg::TZone* next = zones.GetZone(i + 1);
        // Going up the list matters: a zone is compared with the next one before that one is
        // moved, so a run of close zones at the end shifts as a whole and keeps its spacing.
        if (!next || next->RightBound() - zone->RightBound() <= step + 0.01) {
            const double before = zone->RightBound();
            zones.SetRightBound(i, before - step);
            // The old bound is filed under the zone count that holds once the new zone is in;
            // DeleteZone asks for it with that same count.
            zones.GetZone(i)->GiveRoom(zones.Count() + 1, before);
        }
    }
}

} // namespace

// One zone is added per pass, its place worked out from the zones already there. A file bound that
// does not fit is replaced by a pixel position and clears more, so that zone is still added but
// the series ends with it.
int AddZones(effreg::TZonesList& zones, const QStringList& fileBounds, const TPlotView& view,
             const std::vector<double>& pointsLgE, const std::function<void()>& beforeEach)
{
    const qsizetype fileZones = fileBounds.size() / 3;
    int added = 0;
    bool more = true;
    while (more) {
        if (beforeEach)
            beforeEach();
        const int n = zones.Count();
        int power = 0;
        int left = 0, right = 0;
        if (n == 0 && fileZones > 0) {
            const double l = NumberOf(fileBounds, 0), r = NumberOf(fileBounds, 1);
            if (l != 0 && view.MinX < l && l < view.MaxX) {
                left = view.Px(l);
            } else {
                left = 16;
                more = false;
            }
            if (r != 0 && view.MinX < r && r < view.MaxX) {
                right = view.Px(r);
            } else {
                right = view.W - 32;
                more = false;
            }
            power = IntegerOf(fileBounds, 2);
        } else if (n == 0) {
            left = 16;
            right = view.W - 32;
            more = false;
        } else if (n < fileZones) {
            const effreg::TZone* last = zones.GetZone(n - 1);
            const double l = NumberOf(fileBounds, 3 * n), r = NumberOf(fileBounds, 3 * n + 1);
            if (l != 0 && l > last->LeftBound()) {
                left = view.Px(l);
            } else {
                left = view.Px(last->LeftBound()) + 16;
                more = false;
            }
            if (r != 0 && r < view.MaxX && r > last->RightBound()) {
                right = view.Px(r);
            } else {
                // The older zones shift left first. With the last end at pixel 500, that zone goes
                // to 484 and the new one ends at 500 again, up to rounding to whole pixels.
                ShrinkZones(zones, view);
                right = view.Px(zones.GetZone(n - 1)->RightBound()) + 16;
                more = false;
            }
            power = IntegerOf(fileBounds, 3 * n + 2);
        } else {
            const effreg::TZone* last = zones.GetZone(n - 1);
            left = view.Px(last->LeftBound() + (last->RightBound() - last->LeftBound()) / 2);
            right = view.W - 32;
            if (right / view.ScX + view.MinX - last->RightBound() - 16 / view.ScX <= 0.01)
                ShrinkZones(zones, view);
            more = false;
        }
        zones.AddZone(power, view.LgE(left), view.LgE(right));
        ++added;
        // Without this stop the next pass would add a default zone after the last zone of the
        // file.
        if (fileZones > 0 && fileZones == zones.Count())
            more = false;
    }
    // Counting waits until all zones are in: ShrinkZones can still move earlier bounds, and the
    // default powers below depend on the counts.
    CountZonePoints(zones, pointsLgE);
    for (int i = 0; i < zones.Count(); ++i) {
        effreg::TZone* zone = zones.GetZone(i);
        if (zone->Power() <= 0)
            zone->SetPower(DefaultZonePower(i, zone->PointsCount()));
    }
    return added;
}

void DeleteZone(effreg::TZonesList& zones, int k)
{
    const int n = zones.Count();
    if (k < 0 || k >= n)
        return;
    if (k == n - 1) {
        // The zones that moved aside for this one take their room back, and the zone before it
        // reaches at least as far as it did: what the zones covered stays covered.
        const double end = zones.GetZone(k)->RightBound();
        // n still includes the zone being deleted, the count its room was filed under. In a list
        // of two, the first zone gets back what it gave up when the second was added.
        for (int i = 0; i < k; ++i)
            if (const std::optional<double> before = zones.GetZone(i)->TakeRoomBack(n))
                zones.SetRightBound(i, *before);
        if (k > 0 && zones.GetZone(k - 1)->RightBound() < end)
            zones.SetRightBound(k - 1, end);
    } else {
        // The zones move down a place: the room a zone gave up no longer belongs to a zone count.
        for (int i = 0; i < n; ++i)
            zones.GetZone(i)->ForgetRoom();
        const effreg::TZone* before = zones.GetZone(k - 1);
        const effreg::TZone* after = zones.GetZone(k + 1);
        effreg::TZone* zone = zones.GetZone(k);
        // Take the bounds 1 to 2, 2 to 2.5 and 2.5 to 3: deleting the middle zone keeps its left
        // bound 2 and takes the right bound 3. Taking over 2.5 as well would leave 2 to 2.5
        // uncovered.
        const bool keepLeft = before && before->RightBound() < after->LeftBound();
        if (!keepLeft)
            zone->SetLeftBound(after->LeftBound());
        zone->SetRightBound(after->RightBound());
        zone->SetPower(after->Power());
        for (int j = k + 1; j < n - 1; ++j) {
            effreg::TZone* z = zones.GetZone(j);
            const effreg::TZone* next = zones.GetZone(j + 1);
            z->SetLeftBound(next->LeftBound());
            z->SetRightBound(next->RightBound());
            z->SetPower(next->Power());
        }
    }
    // The last place is either the zone to delete or, after the shift, a second copy of the zone
    // before it, so both branches drop it.
    zones.DeleteZone(n - 1);
}

void CountZonePoints(effreg::TZonesList& zones, const std::vector<double>& pointsLgE)
{
    for (int i = 0; i < zones.Count(); ++i) {
        effreg::TZone* zone = zones.GetZone(i);
        int count = 0;
        for (const double x : pointsLgE)
            if (zone->LeftBound() < x && x < zone->RightBound())
                ++count;
        zone->SetPointsCount(count);
    }
}

// Change this test together with the one in CountZonePoints, or a point could be listed as outside
// and still be counted in a zone.
bool InsideAnyZone(const effreg::TZonesList& zones, double lgE)
{
    for (int i = 0; i < zones.Count(); ++i)
        if (const effreg::TZone* zone = zones.GetZone(i); zone->LeftBound() < lgE && lgE < zone->RightBound())
            return true;
    return false;
}

std::vector<double> EnergiesOutsideZones(const effreg::TEffEngine& engine)
{
    std::vector<double> outside;
    if (engine.ZonesList.Count() == 0)
        return outside;
    for (const auto& s : engine.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid && !InsideAnyZone(engine.ZonesList, l->LgLibEnergy()))
                outside.push_back(l->LibEnergy());
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    return outside;
}

bool UpdateZonePoints(effreg::TEffEngine& engine)
{
    effreg::TZonesList& zones = engine.ZonesList;
    CountZonePoints(zones, ValidPointsLgE(engine));
    bool fittable = zones.Count() > 0;
    for (int i = 0; i < zones.Count(); ++i) {
        effreg::TZone* zone = zones.GetZone(i);
        if (zone->PointsCount() > 0 && zone->Power() > 0) {
            // The lower power replaces the old one: a zone cut from 5 to 3 for want of points
            // stays at 3 when more points come in.
            zone->SetPower(std::min(zone->Power(), zone->PointsCount()));
        } else {
            zone->SetPower(1);
            fittable = false;
        }
    }
    return fittable;
}

effreg::TEffState ApproximationState(effreg::TEffEngine& engine, bool approximating)
{
    if (!engine.CheckEffNuclideList() || !approximating)
        return effreg::TEffState::esNormal;
    switch (engine.CheckRelativeNucls()) {
    case 0:
        return effreg::TEffState::esApprox;
    case 1:
        return effreg::TEffState::esSew;
    default:
        return effreg::TEffState::esNormal;
    }
}

std::unique_ptr<TEffEntry> FitCurve(effreg::TEffEngine& engine, double k, const QString& language, bool fittable)
{
    auto entry = std::make_unique<TEffEntry>();
    engine.AddEffPointsToEntry(*entry, k, language);
    if (entry->EffPoints().Count() == 0)
        return nullptr;
    entry->SetEffDataList(engine.ZonesList.ToEffDataList());
    if (fittable) {
        entry->SetEntryType(effCurve);
        // A result other than 0 is taken as a failed fit. The entry is still returned, as a list
        // of values, so null is left to mean that there are no points.
        if (entry->Recalibrate(&entry->EffPoints(), true) != 0)
            entry->SetEntryType(effValues);
    } else {
        entry->EffPoints().Sort();
        entry->SetEntryType(effValues);
    }
    return entry;
}

// The limits form one chain: the first that applies sets the position, and the later ones,
// snapping included, are passed over. An index without a zone returns the wanted position
// unchanged.
int CorrectMarkerLeft(const effreg::TZonesList& zones, TMarkerKind kind, int i, int left, int W, int plotWidth,
                      bool snap, const TPlotView& view)
{
    const int n = zones.Count();
    const effreg::TZone* own = zones.GetZone(i);
    if (!own)
        return left;
    auto px = [&view](double v) { return view.Px(v); };
    const effreg::TZone* prev = zones.GetZone(i - 1);
    const effreg::TZone* next = zones.GetZone(i + 1);
    if (kind == TMarkerKind::Right) {
        if (prev && left < px(prev->LeftBound()) + 8)
            left = px(prev->RightBound()) + 8;
        else if (prev && left < px(prev->RightBound()) + 8 && left + W / 2 > 0)
            left = px(prev->RightBound()) + 8;
        else if (next && left > px(next->RightBound()) - 8)
            left = px(next->RightBound()) - 8;
        else if (left < px(own->LeftBound()) + 8)
            left = px(own->LeftBound()) + 8;
        else if (left + W / 2 < 0)
            left = 8 - W / 2;
        else if (left + W > plotWidth)
            left = plotWidth - W;
        else if (i < n - 1 && snap)
            for (int j = i + 1; j < n; ++j) {
                // With a bound at pixel 400, positions 393 to 407 go to 400, while 392 and 408
                // stay where they are.
                const int bound = px(zones.GetZone(j)->LeftBound());
                if (bound - 8 < left && left < bound + 8)
                    left = bound;
            }
    } else {
        if (prev && left < px(prev->LeftBound()) + 8)
            left = px(prev->LeftBound()) + 8;
        else if (next && left > px(next->LeftBound()) - 8)
            left = px(next->LeftBound()) - 8;
        else if (left > px(own->RightBound()) - 8)
            left = px(own->RightBound()) - 8;
        else if (left + W / 2 < 8)
            left = 8 - W / 2;
        else if (left + W > plotWidth)
            left = plotWidth - W;
        else if (i > 0 && snap)
            for (int j = 0; j <= i; ++j) {
                const int bound = px(zones.GetZone(j)->RightBound());
                if (bound - 8 < left && left < bound + 8)
                    left = bound;
            }
    }
    return left;
}

void MoveZoneBound(effreg::TZonesList& zones, TMarkerKind kind, int index, int left, const TPlotView& view)
{
    if (!zones.GetZone(index))
        return;
    if (kind == TMarkerKind::Left) {
        zones.SetLeftBound(index, view.LgE(left));
    } else {
        zones.SetRightBound(index, view.LgE(left));
        // A right bound set by dragging cancels the noted one; otherwise deleting the last zone
        // could put this bound back to where it was before the drag.
        zones.GetZone(index)->ForgetRoom();
    }
}

} // namespace dovaz
