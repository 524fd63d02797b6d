/*
 * Answers, for planes, cylinders, spheres and single cone nappes, which side a point is on, how
 * far a flight goes before it crosses, and at what angle it meets the surface. Make fills the
 * fields a kind needs, and the queries switch on Kind to read them. Side and distance depend on
 * each other: the distance is measured to a surface shifted by Nudge away from the point's current
 * side, so a point moved that far should test as on the other side. Directions must have unit
 * length.
 */
#include "Surface.h"

#include "Matter.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace transport {

namespace {

// Components of a point or direction along (axial) and across (a, b) the axis of a cylinder or cone
// of the given axis kind (1 x, 2 y, 3 z): across components in the order x, y, z.
struct AxisFrame
{
    double Axial, A, B;
};

// Lets one set of formulas serve three axes. Callers compute the axis from the kind, as in ConeY -
// ConeX + 1 = 2, so the X, Y and Z kinds must stay consecutive.
AxisFrame Split(int axis, const Vec3& v)
{
    switch (axis) {
    case 1:
        return {v.x, v.y, v.z};
    case 2:
        return {v.y, v.x, v.z};
    default:
        return {v.z, v.x, v.y};
    }
}

// The apex coordinate of a cone about the given axis.
double Apex(const surface& s, int axis)
{
    return axis == 1 ? s.X0 : axis == 2 ? s.Y0 : s.Z0;
}

// The first root if positive, else none; the second replaces it when positive and smaller.
double SmallerPositive(double first, double second)
{
    double result = first > 0.0 ? first : NoCrossing;
    if (second > 0.0 && second < result)
        result = second;
    return result;
}

} // namespace

surface surface::Make(int kind, double a, double b, double c, double d)
{
    surface s;
    s.Kind = kind;
    switch (kind) {
    case PlaneX:
    case PlaneY:
    case PlaneZ:
        s.D = a;
        break;
    case CylinderX:
        s.R = a, s.Y0 = b, s.Z0 = c;
        break;
    case CylinderY:
        s.R = a, s.X0 = b, s.Z0 = c;
        break;
    case CylinderZ:
        s.R = a, s.X0 = b, s.Y0 = c;
        break;
    case Sphere:
        s.R = a, s.X0 = b, s.Y0 = c, s.Z0 = d;
        break;
    case ConeX:
    case ConeY:
    case ConeZ:
        (kind == ConeX ? s.X0 : kind == ConeY ? s.Y0 : s.Z0) = a;
        s.T = b;
        // Sheet multiplies axial offsets in the cone tests, so c has to truncate to +1 or -1.
        s.Sheet = static_cast<int>(c);
        break;
    default:
        throw std::invalid_argument("Unknown surface kind " + std::to_string(kind));
    }
    return s;
}

bool surface::CurvedSide(const Vec3& p) const
{
    switch (Kind) {
    case PlaneX:
        return p.x >= D;
    case PlaneY:
        return p.y >= D;
    case PlaneZ:
        return p.z >= D;
    case CylinderX:
        return (p.y - Y0) * (p.y - Y0) + (p.z - Z0) * (p.z - Z0) >= R * R;
    case CylinderY:
        return (p.x - X0) * (p.x - X0) + (p.z - Z0) * (p.z - Z0) >= R * R;
    case CylinderZ:
        return (p.x - X0) * (p.x - X0) + (p.y - Y0) * (p.y - Y0) >= R * R;
    case Sphere: {
        const Vec3 d = p - Vec3{X0, Y0, Z0};
        return Dot(d, d) >= R * R;
    }
    default: {
        const int axis = Kind - ConeX + 1;
        const AxisFrame f = Split(axis, p);
        const double apex = Apex(*this, axis);
        const double s = f.Axial - apex;
        const double q = f.A * f.A + f.B * f.B;
        // With apex 0, T = 1 and Sheet = 1, a point at axial 2 and 1 off the axis has 4 > 1 and is
        // inside; at axial -2 it lies in the other nappe and gives true.
        return !(s * s * T > q && s * Sheet > 0.0);
    }
    }
}

double surface::CurvedDistance(const Vec3& p, const Vec3& dir) const
{
    switch (Kind) {
    case PlaneX:
    case PlaneY:
    case PlaneZ: {
        const double coordinate = Kind == PlaneX ? p.x : Kind == PlaneY ? p.y : p.z;
        const double component = Kind == PlaneX ? dir.x : Kind == PlaneY ? dir.y : dir.z;
        if (component == 0.0)
            return NoCrossing;
        // A point exactly on the plane counts as its positive side, so it aims below D. From 2 to
        // D = 5 with component 0.5 the distance is 6.00000002; with -0.5 it is negative, a miss.
        const double target = D > coordinate ? D + Nudge : D - Nudge;
        const double distance = (target - coordinate) / component;
        return distance < 0.0 ? NoCrossing : distance;
    }
    case CylinderX:
    case CylinderY:
    case CylinderZ: {
        const int axis = Kind - CylinderX + 1;
        const AxisFrame point = Split(axis, p);
        const AxisFrame d = Split(axis, dir);
        // Flight along the axis never meets the wall, and would make the divisor k zero.
        if (d.Axial == 1.0 || d.Axial == -1.0)
            return NoCrossing;
        const AxisFrame centre = Split(axis, Vec3{X0, Y0, Z0});
        const double a = point.A - centre.A, b = point.B - centre.B;
        const bool inside = R * R > a * a + b * b;
        // The clamp matters for radii below Nudge: a negative r would turn positive again when
        // squared.
        const double r = std::max(0.0, inside ? R + Nudge : R - Nudge);
        const double cross = d.B * a - d.A * b;
        const double D2 = r * r * (d.A * d.A + d.B * d.B) - cross * cross;
        if (D2 < 0.0)
            return NoCrossing;
        const double k = 1.0 - d.Axial * d.Axial;
        const double along = d.A * a + d.B * b;
        const double root = std::sqrt(D2);
        // Flying straight at the axis from 3 away with R = 1, along is -3 and root about 1: the
        // candidates are 2 and 4, and the near wall wins.
        return SmallerPositive(-(root + along) / k, -(along - root) / k);
    }
    case Sphere: {
        const Vec3 delta = p - Vec3{X0, Y0, Z0};
        const double distance2 = Dot(delta, delta);
        const double r = std::max(0.0, R * R > distance2 ? R + Nudge : R - Nudge);
        const double J = Dot(dir, delta);
        const double D2 = r * r + J * J - distance2;
        if (D2 < 0.0)
            return NoCrossing;
        const double root = std::sqrt(D2);
        // From 5 away, heading for the centre of a sphere with R = 2, J is -5 and D2 about 4, so
        // the roots are about 7 and 3.
        return SmallerPositive(root - J, -J - root);
    }
    default: {
        const int axis = Kind - ConeX + 1;
        const AxisFrame point = Split(axis, p);
        const AxisFrame d = Split(axis, dir);
        const double apex = Apex(*this, axis);
        // Nudge divided by the sine of the half-angle: sliding the apex this far moves the wall by
        // Nudge at right angles to itself (1.414e-8 for T = 1). From inside the apex moves back,
        // which widens the cone.
        const double shift = std::sqrt(1.0 / T + 1.0) * Nudge * Sheet;
        const bool inside = !CurvedSide(p);
        const double za = inside ? apex - shift : apex + shift;
        const double s = point.Axial - za;
        const double c = d.Axial;
        const double Q = point.A * point.A + point.B * point.B;
        const double across = d.A * point.A + d.B * point.B;
        const double O = 1.0 - c * c * (T + 1.0);
        double g;
        if (O == 0.0) {
            // Flight parallel to a generator: one root of the linear equation.
            g = (c * c * (Q + s * s) - s * s) / (s * (1.0 - c * c) - c * across) / (2.0 * c);
            // The divisor can vanish even though c cannot when O is 0; the negated comparison
            // rejects NaN as well as roots that are not positive.
            if (!(g > 0.0) || !std::isfinite(g))
                return NoCrossing;
        } else {
            const double N = s * c * T - across;
            const double D2 = N * N - O * (Q - s * s * T);
            if (D2 < 0.0)
                return NoCrossing;
            const double root = std::sqrt(D2);
            // O is negative when the flight is closer to the axis direction than the wall is,
            // which reverses the order of the roots.
            const double first = (N + root) / O, second = (N - root) / O;
            g = SmallerPositive(first, second);
            if (g == NoCrossing)
                return NoCrossing;
            // A line through both nappes meets the other one first: the crossing of the selected
            // nappe is then the other root.
            const double other = g == first ? second : first;
            // With apex 0, T = 1 and Sheet = 1, flight along the axis from axial -5, 1 off it, has
            // roots of about 4 and 6: the first lands at -1 on the wrong nappe, the second at 1.
            if ((point.Axial + c * g - za) * Sheet < 0.0 && other > g &&
                (point.Axial + c * other - za) * Sheet >= 0.0)
                return other;
        }
        // Only a crossing on the selected nappe counts.
        return (point.Axial + c * g - za) * Sheet >= 0.0 ? g : NoCrossing;
    }
    }
}

double surface::CosineToNormal(const Vec3& p, const Vec3& dir) const
{
    switch (Kind) {
    case PlaneX:
        return std::fabs(dir.x);
    case PlaneY:
        return std::fabs(dir.y);
    case PlaneZ:
        return std::fabs(dir.z);
    case CylinderX:
    case CylinderY:
    case CylinderZ: {
        const int axis = Kind - CylinderX + 1;
        const AxisFrame point = Split(axis, p);
        const AxisFrame d = Split(axis, dir);
        const AxisFrame centre = Split(axis, Vec3{X0, Y0, Z0});
        // R is the length of the radius vector only for a point on the surface, hence the
        // precondition.
        return std::fabs(d.A * (point.A - centre.A) + d.B * (point.B - centre.B)) / R;
    }
    case Sphere:
        return std::fabs(Dot(dir, p - Vec3{X0, Y0, Z0})) / R;
    default: {
        const int axis = Kind - ConeX + 1;
        const AxisFrame point = Split(axis, p);
        const AxisFrame d = Split(axis, dir);
        const double apex = Apex(*this, axis);
        const double s = point.Axial - apex;
        const double r = std::sqrt(point.A * point.A + point.B * point.B + s * s);
        // B is where the normal through the point meets the axis, and r the slant distance from
        // the apex. For T = 1 and a point at axial 1, 1 off the axis, r is 1.414 and B is 2; the
        // vector from the point to B has length r * sqrt(T), the divisor below.
        const double B = apex + Sheet * r * std::sqrt(T + 1.0);
        return std::fabs(-point.A * d.A - point.B * d.B + (B - point.Axial) * d.Axial) / (r * std::sqrt(T));
    }
    }
}

} // namespace transport
