// Peak extents and zone ranges: how far a peak's shape reaches (from the pattern and the
// configuration), over which zones it is modelled and which zone owns its nonlinear parameters. A
// peak may extend into a neighbouring zone only across a sewn joint.
#include "UfFitZonesEngine.h"

#include <cmath>

namespace uf_engine {

namespace {

int RoundHalfEven(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

// Linear interpolation in the logarithm of x through (x1, y1) and (x2, y2); the nearer value when
// an energy is not positive or the two energies coincide.
double LnInterpolate(double y2, double y1, double x2, double x1, double x)
{
    if (!(x > 0) || !(x1 > 0) || !(x2 > 0) || x1 == x2)
        return std::abs(x - x1) <= std::abs(x - x2) ? y1 : y2;
    return ((std::log(x) - std::log(x1)) * y2 + (std::log(x2) - std::log(x)) * y1) /
           (std::log(x2) - std::log(x1));
}

} // namespace

bool TUfFitEngine::JointSewn(int leftZone) const
{
    if (leftZone < 0 || static_cast<std::size_t>(leftZone) + 1 >= s.zones.size())
        return false;
    const TZoneUf& a = s.zones[static_cast<std::size_t>(leftZone)];
    const TZoneUf& b = s.zones[static_cast<std::size_t>(leftZone) + 1];
    return a.zEnd == b.zBeg && a.flSewR && b.flSewL;
}

void TUfFitEngine::PeakExtent(TLineTypeOrdinal LineType, double& Right, double& Left, double Energy) const
{
    int lo = -1, hi = -1;
    s.pattern->GetSectionsIndexes(LineType, Energy, lo, hi);
    Left = Right = 0;
    if (lo >= 0 && hi >= 0) {
        double e1 = 0, l1 = 0, r1 = 0, e2 = 0, l2 = 0, r2 = 0;
        s.pattern->GetSectionExtent(lo, e1, l1, r1);
        s.pattern->GetSectionExtent(hi, e2, l2, r2);
        Left = LnInterpolate(l2, l1, e2, e1, Energy);
        Right = LnInterpolate(r2, r1, e2, e1, Energy);
    } else if (lo >= 0 || hi >= 0) {
        double e = 0;
        s.pattern->GetSectionExtent(lo >= 0 ? lo : hi, e, Left, Right);
    }
    Left = std::max(Left, s.options.PeakLeftEdge);
    Right = std::max(Right, s.options.PeakRightEdge);
}

void TUfFitEngine::AssignPeakZones()
{
    const int n = static_cast<int>(s.zones.size());
    auto zBeg = [&](int z) { return s.zones[static_cast<std::size_t>(z)].zBeg; };
    auto zEnd = [&](int z) { return s.zones[static_cast<std::size_t>(z)].zEnd; };
    for (TPeakDatum& p : s.peaks) {
        if (n == 1) {
            p.lZone = p.rZone = p.ownZoneIdx = 0;
            continue;
        }
        double left = 0, right = 0;
        PeakExtent(p.LineType, right, left, p.E);
        const double eL = left * p.FW, eR = right * p.FW;
        // Zone bounds are channel indices; so are the peak's place and the ends of its extent.
        const double at = PeakChannelIndex(p.P);
        const int h = std::max(RoundHalfEven(at - eL), zBeg(0));
        const int t = std::min(RoundHalfEven(at + eR), zEnd(n - 1));

        // Left zone.
        int u = 1;
        while (u < n && !(zBeg(u) > h))
            ++u;
        if (u == n) {
            p.lZone = p.rZone = p.ownZoneIdx = n - 1;
            continue;
        }
        p.lZone = (zBeg(u) - h < 0.1 * eL || zEnd(u - 1) - h < 0.1 * eL) ? u : u - 1;
        for (int k = p.lZone; k < n - 1 && zEnd(k) < at && zBeg(k + 1) < at; ++k)
            if (!JointSewn(k))
                p.lZone = k + 1;

        // Right zone.
        if (p.lZone == n - 1) {
            p.rZone = n - 1;
        } else {
            int v = p.lZone;
            while (v < n - 1 && !(zEnd(v) > t))
                ++v;
            while (v > p.lZone - 1 && v >= 0 && zEnd(v) >= t)
                --v;
            if (v == p.lZone - 1)
                p.rZone = p.lZone;
            else
                p.rZone = (t - zEnd(v) < 0.1 * eR || v + 1 >= n || t - zBeg(v + 1) < 0.1 * eR) ? v : v + 1;
            for (int k = p.rZone; k > 0 && zBeg(k) > at && zEnd(k - 1) > at; --k)
                if (!JointSewn(k - 1))
                    p.rZone = k - 1;
        }

        // Own zone.
        if (p.lZone == p.rZone) {
            p.ownZoneIdx = p.lZone;
            continue;
        }
        p.ownZoneIdx = -1;
        for (int j = p.lZone; j <= p.rZone && p.ownZoneIdx < 0; ++j)
            if (zBeg(j) <= at && at <= zEnd(j))
                p.ownZoneIdx = j;
        if (p.ownZoneIdx < 0)
            p.ownZoneIdx = zEnd(p.rZone - 1) >= at ? p.rZone - 1 : p.rZone;
    }
}

bool TUfFitEngine::AdjustPeakZones()
{
    const int n = static_cast<int>(s.zones.size());
    bool changed = false;
    auto counts = [&](const TPeakDatum& p, int channel) {
        return p.S * s.pattern->Pattern(channel, p.P, p.FW, p.E, p.LineType);
    };
    for (TPeakDatum& p : s.peaks) {
        if (p.lZone > 0 && JointSewn(p.lZone - 1) &&
            std::abs(counts(p, s.zones[static_cast<std::size_t>(p.lZone)].zBeg)) > 1) {
            --p.lZone;
            p.flChange = changed = true;
        }
        if (p.rZone >= 0 && p.rZone < n - 1 && JointSewn(p.rZone) &&
            std::abs(counts(p, s.zones[static_cast<std::size_t>(p.rZone)].zEnd)) > 1) {
            ++p.rZone;
            p.flChange = changed = true;
        }
        if (p.ownZoneIdx < p.rZone &&
            std::abs(counts(p, s.zones[static_cast<std::size_t>(p.rZone)].zBeg)) < 0.001) {
            --p.rZone;
            p.flChange = changed = true;
        }
    }
    return changed;
}

} // namespace uf_engine
