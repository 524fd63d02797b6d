#pragma once
// Quadric surfaces of the engine's geometries: planes normal to an axis, cylinders parallel to an
// axis, spheres and cones about an axis. Coordinates in cm.

#include "Photon.h"

namespace transport {

enum SurfaceKind : int
{
    PlaneX = 1,
    PlaneY = 2,
    PlaneZ = 3,
    CylinderX = 4,
    CylinderY = 5,
    CylinderZ = 6,
    Sphere = 7,
    ConeX = 8,
    ConeY = 9,
    ConeZ = 10
};

struct surface
{
    static constexpr double Nudge = 1e-8; // cm: a crossing lands this far beyond the surface

    int Kind = PlaneZ;
    int Sheet = 1; // cones: +1 the nappe on the positive side of the apex, -1 the negative side
    double X0 = 0.0, Y0 = 0.0, Z0 = 0.0; // reference point: axis, centre or apex coordinate
    double D = 0.0;                      // plane position
    double R = 0.0;                      // radius
    double T = 0.0;                      // cones: squared tangent of the half-angle

    // From a kind and up to four numbers: planes (d); cylinders (R, then the two centre coordinates in
    // the order x, y, z); the sphere (R, x0, y0, z0); cones (apex coordinate, t, sheet sign truncated).
    // Throws std::invalid_argument for a kind outside 1..10.
    static surface Make(int kind, double a, double b = 0.0, double c = 0.0, double d = 0.0);

    // True on the positive side: at or beyond a plane, at or outside a cylinder or sphere, anywhere
    // but strictly inside the selected nappe of a cone.
    bool Side(const Vec3& p) const
    {
        // Planes normal to z bound most cells of the detectors: answered here, the rest out of line.
        return Kind == PlaneZ ? p.z >= D : CurvedSide(p);
    }
    // Distance along the unit direction to the crossing, NoCrossing (1e10) when there is none.
    double Distance(const Vec3& p, const Vec3& direction) const
    {
        if (Kind != PlaneZ)
            return CurvedDistance(p, direction);
        if (direction.z == 0.0)
            return 1e10; // NoCrossing
        const double target = D > p.z ? D + Nudge : D - Nudge;
        const double distance = (target - p.z) / direction.z;
        return distance < 0.0 ? 1e10 : distance;
    }
    // Side and Distance of every kind.
    bool CurvedSide(const Vec3& p) const;
    double CurvedDistance(const Vec3& p, const Vec3& direction) const;
    // |cos| between the direction and the surface normal at a point on the surface.
    double CosineToNormal(const Vec3& p, const Vec3& direction) const;
};

} // namespace transport
