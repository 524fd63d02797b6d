#include "UEffRegSewing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace effreg {

namespace {

bool InsideSomeZone(const TZonesList& Zones, double X)
{
    for (int i = 0; i < Zones.Count(); ++i) {
        const TZone* z = Zones.GetZone(i);
        if (z->LeftBound() < X && X < z->RightBound())
            return true;
    }
    return false;
}

bool TakesPart(const TNuclide& Nuclide, const TZonesList& Zones)
{
    if (Nuclide.RelativeNucl == 1)
        return true;
    for (const auto& l : Nuclide.LinesList)
        if (InsideSomeZone(Zones, l->LgLibEnergy()))
            return true;
    return false;
}

} // namespace

T4PointArr BuildSewPoints(const TEffEngine& Calc)
{
    // The fit needs the relative groups numbered 1 .. G without gaps, while the document numbers
    // every relative nuclide with a valid line, also those without a line inside a zone, which take
    // no part: the groups that take part are numbered afresh in the order they come.
    std::vector<int> groups;
    auto group = [&groups](int relative) {
        if (relative == 1)
            return 0;
        auto it = std::find(groups.begin(), groups.end(), relative);
        if (it == groups.end())
            it = groups.insert(groups.end(), relative);
        return static_cast<int>(it - groups.begin()) + 1;
    };
    T4PointArr points;
    for (const auto& s : Calc.EffNuclideList) {
        if (!TakesPart(s->Nuclide, Calc.ZonesList))
            continue;
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid)
                points.push_back({l->LgLibEnergy(), l->LgEffReg(), l->LgDEffReg(), group(s->Nuclide.RelativeNucl)});
    }
    return points;
}

T4PointArr BuildSewZones(const TEffEngine& Calc)
{
    T4PointArr zones;
    for (int i = 0; i < Calc.ZonesList.Count(); ++i) {
        const TZone* z = Calc.ZonesList.GetZone(i);
        zones.push_back({z->LeftBound(), z->RightBound(), 0, z->Power()});
    }
    return zones;
}

void ApplySewResult(const T4PointArr& Points, TEffEngine& Calc)
{
    std::size_t index = 0;
    for (auto& s : Calc.EffNuclideList) {
        if (!TakesPart(s->Nuclide, Calc.ZonesList))
            continue;
        const bool relative = s->Nuclide.RelativeNucl != 1;
        for (auto& l : s->Nuclide.LinesList) {
            if (!l->Valid)
                continue;
            if (index >= Points.size())
                return;
            const T4Point& p = Points[index++];
            if (relative) {
                l->SetEffReg(std::pow(10.0, p.Y));
                l->SetDEffReg(230.0 * p.W);
            }
        }
        if (relative)
            s->Nuclide.RelativeNucl = 1;
    }
}

} // namespace effreg
