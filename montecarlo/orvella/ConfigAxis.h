#pragma once
// The detector's axis as a stored configuration (table Config) keeps it, and the tilt the transport
// takes from it. Plain arithmetic in a header, so that the modelling program that writes the row and
// the physical spectrum program that reads it share one definition without sharing a library.
//
// The row holds the crystal's centre P relative to the object's origin (X, Y, Z, cm), two angles
// (Phi, Theta, radians) and the view (Vector: above or below the object, else beside it). The
// modelling program stands the detector in one of two ways: its axis along the view (beside: -y;
// above: -z; below, the object standing on it: +z) or aimed from the crystal at the object's origin.
// Its angles are not a tilt: Theta is the arcsine of the cosine between the axis and the line of
// sight (so an axis on the line of sight gives ±pi/2), with the sign turned on one half of space,
// and Phi the arcsine of the axis's share across the line of sight in the vertical plane through it;
// a crystal straight above or below the origin gives 0 and 0. The transport instead turns the axis
// away from the line of sight by its theta and phi (0 and 0: at the origin). The reader therefore
// finds which of the two axes the angles were computed from and gives the transport the tilt of
// that axis.

#include <algorithm>
#include <cmath>

namespace orvella::config {

struct Vector
{
    double X = 0, Y = 0, Z = 0;
};

struct Angles
{
    double Phi = 0, Theta = 0; // radians
};

namespace detail {

inline double Dot(const Vector& a, const Vector& b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

inline Vector Scaled(const Vector& a, double k)
{
    return {a.X * k, a.Y * k, a.Z * k};
}

inline Vector Normalised(const Vector& a)
{
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? Scaled(a, 1 / l) : Vector{};
}

inline Vector Cross(const Vector& a, const Vector& b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// Rounded to the given decimals, halves up.
inline double Rounded(double x, int decimals)
{
    const double k = std::pow(10.0, decimals);
    return std::trunc(x * k + 0.5) / k;
}

inline double ArcSin(double x)
{
    x = std::clamp(x, -1.0, 1.0);
    return std::atan2(x, std::sqrt(1 - x * x));
}

} // namespace detail

// The axis aimed from the crystal at the object's origin (the zero vector when P is the origin).
inline Vector AimedAxis(const Vector& crystal)
{
    return detail::Normalised(detail::Scaled(crystal, -1));
}

// The axis along the view: beside the object -y; above it -z; below it (P.Z < 0 in the top view)
// +z.
inline Vector ViewAxis(const Vector& crystal, bool topView)
{
    if (!topView)
        return {0, -1, 0};
    return crystal.Z < 0 ? Vector{0, 0, 1} : Vector{0, 0, -1};
}

// The angles the modelling program stores for a unit axis at the crystal's centre P. Double
// precision throughout; a cosine that rounding puts just beyond 1 counts as 1.
inline Angles StoredAngles(const Vector& crystal, const Vector& axis)
{
    using namespace detail;
    Angles r;
    const Vector& v = crystal;
    const Vector& a = axis;
    const Vector n = Normalised(Scaled(v, -1)); // the line of sight, from the crystal to the origin
    if (n.X == 0 && n.Y == 0)
        return r;
    const double h = std::hypot(n.X, n.Y);
    const double t = n.Z / h;
    const Vector pv{t * n.X, t * n.Y, -h}; // across the line of sight in its vertical plane
    const Vector qv = Cross(n, pv);         // across it, horizontal
    double d = std::clamp(Dot(a, n), -1.0, 1.0);
    if (Rounded(d, 3) == 1)
        d = 1;
    r.Theta = ArcSin(d);
    const bool negative = (v.Z > 0 && v.X <= 0) || (v.Z <= 0 && v.X < 0);
    if (negative)
        r.Theta = -r.Theta;
    if (Rounded(r.Theta, 3) == 0)
        r.Theta = 0;
    const double A = Dot(a, pv);
    const double B = Dot(a, qv);
    // An axis along the line of sight has no component across it: A and B are rounding noise then,
    // and their ratio says nothing.
    const double norm = std::hypot(A, B);
    if (A + B == 0 || norm < 1e-9)
        return r;
    double s = A / norm;
    if (negative)
        s = -s;
    r.Phi = Rounded(std::fabs(s), 4) == 1 ? 0 : ArcSin(s);
    return r;
}

enum class AxisKind
{
    Aimed,     // from the crystal at the object's origin
    AlongView, // along the view
    Tilted     // angles the modelling program does not write: the transport's own tilt
};

struct StoredAxis
{
    AxisKind Kind = AxisKind::Aimed;
    Vector Axis; // unit; the zero vector for Tilted and for an aimed crystal at the origin
};

// Which axis stored angles were computed from. Phi = Theta = 0 is aimed: so the modelling program
// has always shown such a row, and so rows it wrote before its angles were computed in double
// precision hold an aimed detector. Angles that the axis along the view gives come next (where the
// rounding of the stored angles leaves both axes possible, the two lie within 2 degrees of each
// other), then those of the aimed axis. Angles of neither are taken as the transport's tilt.
inline StoredAxis ReadStoredAxis(const Vector& crystal, const Angles& stored, bool topView)
{
    // Angles recomputed from the row's own numbers agree to rounding; a row written in single
    // precision still agrees far closer than this.
    constexpr double tolerance = 1e-6; // radians
    const auto same = [&](const Angles& a) {
        return std::fabs(a.Phi - stored.Phi) <= tolerance && std::fabs(a.Theta - stored.Theta) <= tolerance;
    };
    if (stored.Phi == 0 && stored.Theta == 0)
        return {AxisKind::Aimed, AimedAxis(crystal)};
    const Vector view = ViewAxis(crystal, topView);
    if (same(StoredAngles(crystal, view)))
        return {AxisKind::AlongView, view};
    const Vector aimed = AimedAxis(crystal);
    if (detail::Dot(aimed, aimed) > 0 && same(StoredAngles(crystal, aimed)))
        return {AxisKind::Aimed, aimed};
    return {AxisKind::Tilted, {}};
}

// The transport's tilt (theta, phi) that turns its axis, which points from P at the origin, onto a
// unit axis: with the transport's matrices M1 (from P) and M2 (the tilt), M2 e_z = M1^T axis =
// (-cos phi sin theta, -sin phi sin theta, cos theta). An axis on the line of sight, or P at the
// origin, gives exactly 0 and 0.
inline Angles TransportTilt(const Vector& crystal, const Vector& axis)
{
    const Vector& P = crystal;
    const double d = std::sqrt(detail::Dot(P, P));
    if (d == 0)
        return {};
    const Vector aimed = AimedAxis(P);
    const Vector off{axis.X - aimed.X, axis.Y - aimed.Y, axis.Z - aimed.Z};
    if (detail::Dot(off, off) <= 1e-24)
        return {};
    const double cosA = P.Z / d;
    const double sinA = std::sqrt(std::max(0.0, 1.0 - cosA * cosA));
    double cosB = 1.0, sinB = 0.0;
    if (sinA != 0.0) {
        cosB = P.X / (d * sinA);
        sinB = P.Y / (d * sinA);
    }
    // M1^T axis, M1's rows (-cosA cosB, -sinB, -sinA cosB), (-cosA sinB, cosB, -sinA sinB),
    // (sinA, 0, -cosA).
    const double w0 = -cosA * cosB * axis.X - cosA * sinB * axis.Y + sinA * axis.Z;
    const double w1 = -sinB * axis.X + cosB * axis.Y;
    const double w2 = -sinA * cosB * axis.X - sinA * sinB * axis.Y - cosA * axis.Z;
    const double across = std::hypot(w0, w1);
    Angles tilt;
    tilt.Theta = std::atan2(across, w2);
    tilt.Phi = across > 0 ? std::atan2(-w1, -w0) : 0.0;
    return tilt;
}

// The transport's tilt for a stored row: the tilt of the axis the angles were computed from, or the
// stored angles themselves when they are the transport's own.
inline Angles TransportTiltOfRow(const Vector& crystal, const Angles& stored, bool topView)
{
    const StoredAxis axis = ReadStoredAxis(crystal, stored, topView);
    if (axis.Kind == AxisKind::Tilted)
        return stored;
    return TransportTilt(crystal, axis.Axis);
}

} // namespace orvella::config
