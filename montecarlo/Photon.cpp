/*
 * Turns and draws unit directions for the photon histories. The angle form of RotateDirection
 * passes on to the cosine and sine form, which does the turning; PushAnnihilationPair takes its
 * first direction from IsotropicDirection. The sector table is filled once at start-up.
 */
#include "Photon.h"

#include <cmath>
#include <numbers>

namespace transport {

void RotateDirection(double cosTheta, double phi, Vec3& d)
{
    RotateDirection(cosTheta, std::cos(phi), std::sin(phi), d);
}

void RotateDirection(double cosTheta, double cosPhi, double sinPhi, Vec3& d)
{
    const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    // Copied first, since d is overwritten while the old components are still needed.
    const double u = d.x, v = d.y, w = d.z;
    // At v = 1 or -1, h would be 0 and the divisions below would fail, so the poles have their own
    // formula.
    if (std::fabs(v) != 1.0) {
        const double h = std::sqrt(1.0 - v * v);
        d.x = sinTheta * (u * v * cosPhi - w * sinPhi) / h + u * cosTheta;
        d.y = v * cosTheta - sinTheta * cosPhi * h;
        d.z = sinTheta * (v * w * cosPhi + u * sinPhi) / h + w * cosTheta;
    } else {
        d.x = sinTheta * cosPhi;
        d.y = cosTheta * (v > 0.0 ? 1.0 : -1.0);
        d.z = sinTheta * sinPhi;
    }
}

namespace {

AzimuthSectorTable MakeAzimuthSectors()
{
    AzimuthSectorTable table;
    for (int j = 0; j < AzimuthSectorTable::Sectors; ++j) {
        const double phi = (j + 0.5) * (2.0 * std::numbers::pi / AzimuthSectorTable::Sectors);
        table.Cos[j] = std::cos(phi);
        table.Sin[j] = std::sin(phi);
    }
    return table;
}

} // namespace

const AzimuthSectorTable AzimuthSectors = MakeAzimuthSectors();

Vec3 IsotropicDirection(RandomStream& rng)
{
    double a, b, s;
    do {
        a = 2.0 * rng.Next() - 1.0;
        b = 2.0 * rng.Next() - 1.0;
        s = a * a + b * b;
    } while (s > 1.0);
    // s is uniform in 0..1, which makes u uniform in -1..1. With a = 0.6, b = 0: s = 0.36, u =
    // -0.28, r = 1.6, giving (-0.28, 0.96, 0).
    const double u = 2.0 * s - 1.0;
    const double r = std::sqrt((1.0 - u * u) / s);
    return {u, a * r, b * r};
}

void PushAnnihilationPair(const Photon& at, RandomStream& rng, ParticleStack& stack)
{
    // Copied before any push: at may refer to a record in the stack, which a push can move.
    Photon first = at;
    first.Energy = AnnihilationEnergy;
    first.Direction = IsotropicDirection(rng);
    Photon second = first;
    second.Direction = -1.0 * first.Direction;
    stack.Push(first);
    stack.Push(second);
}

} // namespace transport
